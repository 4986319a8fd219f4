// CustomerExport: writes chosen customers (consignees) into a new spreadsheet workbook.

#include <QApplication>

#include "common/ui/Program.h"
#include "export/ui/ExportWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("CustomerExport"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "CustomerExport";
  if (!krt::StartExportProgram(s, krt::ExportLedger::kCustomer)) return 0;
  // Declared after program and therefore destroyed before it, since the window works on the
  // session obtained from program. A start refused above ends with code 0, as a second copy does.
  krt::ui::ExportWindow window(s, krt::ExportLedger::kCustomer);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
