// SenderExport: writes chosen requesters with their linked customers into a new spreadsheet workbook.

#include <QApplication>

#include "common/ui/Program.h"
#include "export/ui/ExportWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("SenderExport"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "SenderExport";
  if (!krt::StartExportProgram(s, krt::ExportLedger::kRequester)) return 0;
  krt::ui::ExportWindow window(s, krt::ExportLedger::kRequester);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
