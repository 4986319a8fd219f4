// WaybillExport: writes chosen stored waybills, a row per goods line, into a new spreadsheet workbook.

#include <QApplication>

#include "common/ui/Program.h"
#include "export/ui/ExportWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("WaybillExport"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "WaybillExport";
  if (!krt::StartExportProgram(s, krt::ExportLedger::kWaybill)) return 0;
  krt::ui::ExportWindow window(s, krt::ExportLedger::kWaybill);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
