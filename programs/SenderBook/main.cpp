// SenderBook: registers requesters (senders) with their lists of customers: new ones,
// changes, browsing in number order and renumbering.

#include <QApplication>

#include "common/ui/Program.h"
#include "registration/ui/PartyWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("SenderBook"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "SenderBook";
  if (!krt::ui::StartRegistrationProgram(s, krt::LedgerKind::kRequester)) return 0;
  krt::ui::PartyWindow window(s, krt::LedgerKind::kRequester);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
