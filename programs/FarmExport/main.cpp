// FarmExport: writes chosen farms with their designated goods into a new spreadsheet workbook.

#include <QApplication>

#include "common/ui/Program.h"
#include "export/ui/ExportWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("FarmExport"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "FarmExport";
  if (!krt::StartExportProgram(s, krt::ExportLedger::kFarm)) return 0;
  krt::ui::ExportWindow window(s, krt::ExportLedger::kFarm);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
