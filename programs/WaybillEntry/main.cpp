// WaybillEntry: the operators' program for keying in, calling up and stepping through
// waybills.

#include <QApplication>

#include "common/FileSets.h"
#include "common/ui/Program.h"
#include "entry/EntryProgram.h"
#include "entry/ui/WaybillEntryWindow.h"
#include "printing/PaperForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("WaybillEntry"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "WaybillEntry";
  krt::entry::EntrySettings settings;
  if (!krt::entry::StartEntryProgram(s, settings)) {
    krt::CloseAllSlots(s);
    return 0;
  }
  // The waybill paper the print engine is to look for: 8 x 4.5 inches, "宅急便送り状".
  krt::print::SetWaybillFormSpec(-1, -1, "");
  krt::entry::SuiteReadings readings(s.ProgramFolder(), settings.pcEntryOptions);
  krt::ui::WaybillEntryWindow window(s, settings, readings);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
