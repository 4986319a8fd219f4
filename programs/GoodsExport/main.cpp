// GoodsExport: writes chosen goods into a new spreadsheet workbook.

#include <QApplication>

#include "common/ui/Program.h"
#include "export/ui/ExportWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("GoodsExport"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  // Set before StartExportProgram, so that a message titled from the session during the start
  // already carries this name. A start that returns false ends the process with code 0.
  s.MessageTitle = "GoodsExport";
  if (!krt::StartExportProgram(s, krt::ExportLedger::kGoods)) return 0;
  krt::ui::ExportWindow window(s, krt::ExportLedger::kGoods);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
