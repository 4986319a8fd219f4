/*
 * Adds the import item to the tools menu and, on each click, opens a modal import dialog if the
 * management file check passes; a window without that menu gets no item and a null result.
 */
#include "import/ui/ImportMenu.h"

#include <QMenu>

#include "import/ui/ImportDialog.h"

namespace krt::ui {

QAction* AddImportMenu(AdminMainWindow& window, Session& s) {
  QMenu* tools = window.findChild<QMenu*>(QStringLiteral("MENU_TOOL"));
  if (!tools) return nullptr;
  QAction* a = tools->addAction(QStringLiteral("外部データ取り込み(&G)..."));
  a->setObjectName(QStringLiteral("MENU_GET_OUTDATA"));
  // The handler copies these pointers, so the session must outlive the window.
  AdminMainWindow* w = &window;
  Session* session = &s;
  QObject::connect(a, &QAction::triggered, w, [w, session] {
    // The management file's name must be known, as for every settings item.
    Outcome known = w->Model().CheckKanriFile();
    if (!known.ok) {
      ShowOutcome(*session, known);
      return;
    }
    ImportDialog dialog(*session, w);
    dialog.exec();
  });
  return a;
}

}  // namespace krt::ui
