// HandWaybillPrint: prints what its screen shows, typed or called up from the stored
// waybills, in a chosen number of copies onto the hand-written-style forms; it stores
// nothing.

#include <QApplication>

#include "common/FileSets.h"
#include "common/ui/Program.h"
#include "entry/EntryProgram.h"
#include "handprint/ui/HandWaybillWindow.h"
#include "printing/PaperForm.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("HandWaybillPrint"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "HandWaybillPrint";
  krt::entry::EntrySettings settings;
  if (!krt::entry::StartEntryProgram(s, settings)) {
    krt::CloseAllSlots(s);
    return 0;
  }
  krt::print::SetWaybillFormSpec(-1, -1, "");
  krt::entry::SuiteReadings readings(s.ProgramFolder(), settings.pcEntryOptions);
  krt::ui::HandWaybillWindow window(s, settings, readings);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
