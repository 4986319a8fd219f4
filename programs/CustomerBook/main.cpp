// CustomerBook: registers customers (consignees): new ones, changes, browsing in number
// order and renumbering.

#include <QApplication>

#include "common/ui/Program.h"
#include "registration/ui/PartyWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("CustomerBook"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "CustomerBook";
  if (!krt::ui::StartRegistrationProgram(s, krt::LedgerKind::kCustomer)) return 0;
  krt::ui::PartyWindow window(s, krt::LedgerKind::kCustomer);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
