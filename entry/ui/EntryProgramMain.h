#pragma once
// The start of a program built on the entry window (WaybillEntry, HandWaybillPrint): one
// copy per PC, the entry settings and files, the waybill paper, the readings, the window.

#include <QApplication>

#include "common/FileSets.h"
#include "common/ui/Program.h"
#include "entry/EntryProgram.h"
#include "entry/EntryServices.h"
#include "printing/PaperForm.h"

namespace krt::ui {

template <class Window>
int RunEntryWindowProgram(int argc, char** argv, const char* name) {
  QApplication app(argc, argv);
  Program program(QString::fromUtf8(name));
  if (program.AnotherCopyRuns()) return 0;
  Session& s = program.Session();
  s.MessageTitle = name;
  entry::EntrySettings settings;
  if (!entry::StartEntryProgram(s, settings)) {
    CloseAllSlots(s);
    return 0;
  }
  // The waybill paper the print engine is to look for: 8 x 4.5 inches, "宅急便送り状".
  print::SetWaybillFormSpec(-1, -1, "");
  entry::SuiteReadings readings(s.ProgramFolder(), settings.pcEntryOptions);
  Window window(s, settings, readings);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}

}  // namespace krt::ui
