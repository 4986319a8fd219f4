// WaybillPrint: prints stored waybills in batches by a key range, marks them printed,
// and edits each waybill kind's print positions and print settings.

#include <QApplication>

#include "batchprint/ui/BatchPrintWindow.h"
#include "common/ui/Program.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("WaybillPrint"));
  if (program.AnotherCopyRuns()) return 0;
  krt::Session& s = program.Session();
  s.MessageTitle = "WaybillPrint";
  if (!krt::ui::StartBatchPrintProgram(s)) return 0;
  krt::ui::BatchPrintWindow window(s);
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
