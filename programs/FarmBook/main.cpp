// FarmBook: registers farms (shipping places) with their designated goods: new ones,
// changes, browsing in number order and renumbering. The word for a farm on the screen
// is the label in "SysCommon.INI".

#include <QApplication>

#include "common/ui/Program.h"
#include "registration/ui/PartyWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("FarmBook"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "FarmBook";
  if (!krt::ui::StartRegistrationProgram(s, krt::LedgerKind::kFarm)) return 0;
  krt::ui::PartyWindow window(s, krt::LedgerKind::kFarm);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
