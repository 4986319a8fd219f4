// AdminSetup: the first program of an installation. Its main window records the data
// folder, makes the management file, opens every settings dialog and the maintenance
// windows (backup, restore, rebuild, initialisation) and the import of ledgers.

#include <QApplication>

#include "common/ui/Program.h"
#include "import/ui/ImportMenu.h"
#include "maintenance/ui/MaintenanceMenus.h"
#include "management/ui/AdminMainWindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  krt::ui::Program program(QStringLiteral("AdminSetup"));
  if (program.AnotherCopyRuns()) return 0;
  krt::ui::AdminMainWindow window(program.Session());
  krt::ui::AddMaintenanceMenus(window, program.Session());
  krt::ui::AddImportMenu(window, program.Session());
  program.SetMainWindow(&window);
  window.show();
  return app.exec();
}
