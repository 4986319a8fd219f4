// GoodsBook: registers goods with their three search keys and cool kind: new ones,
// changes, browsing in number order and renumbering. The spec is offered in the
// standard edition only.

#include <QApplication>

#include "common/ui/Program.h"
#include "registration/ui/PartyWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("GoodsBook"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "GoodsBook";
  if (!krt::ui::StartRegistrationProgram(s, krt::LedgerKind::kGoods)) return 0;
  krt::ui::PartyWindow window(s, krt::LedgerKind::kGoods);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
