/*
 * Appends the maintenance entries to the window's existing tools menu and connects each one to a
 * modal dialog. Every entry goes through the same check of the management file's name before its
 * dialog is built. The data initialisation entry and its separator are shown or hidden again each
 * time the menu opens.
 */
#include "maintenance/ui/MaintenanceMenus.h"

#include <QMenu>
#include <QMenuBar>

#include "maintenance/ui/BackupDialog.h"
#include "maintenance/ui/DataInitDialog.h"
#include "maintenance/ui/RebuildDialog.h"

namespace krt::ui {

MaintenanceMenuItems AddMaintenanceMenus(AdminMainWindow& window, Session& s) {
  MaintenanceMenuItems items;
  QMenu* tools = window.findChild<QMenu*>(QStringLiteral("MENU_TOOL"));
  // Without that menu nothing is added and the caller gets four null pointers.
  if (!tools) return items;
  AdminMainWindow* w = &window;
  Session* session = &s;
  // The management file's name must be known, as for every settings item.
  auto known = [w, session] {
    // Asked at each click, not once at start, so a folder registered in the meantime counts at
    // once.
    Outcome k = w->Model().CheckKanriFile();
    if (!k.ok) ShowOutcome(*session, k);
    return k.ok;
  };
  auto add = [&](const char* name, const QString& caption, std::function<void()> open) {
    QAction* a = tools->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    // The handlers run long after this function has returned, so they hold copies of the lambdas
    // and plain pointers; the session must outlive the menu. Using the window as context ends the
    // connection with it.
    QObject::connect(a, &QAction::triggered, w, [known, open] {
      if (known()) open();
    });
    return a;
  };
  tools->addSeparator();
  items.backUp = add("MENU_BackUp", QStringLiteral("バックアップ&&復元(&B)..."), [w, session] {
    {
      // The inner block destroys the dialog before the settings are read again and the fields
      // redrawn.
      BackupDialog dialog(*session, BackupDialog::Of::kDataFolder, w);
      dialog.exec();
    }
    // A restore may have brought other sender data and another folder.
    w->Model().ReadCommonIni();
    w->ShowFields();
  });
  items.backUpLayout = add("MENU_BackUp2", QStringLiteral("レイアウトのバックアップ&&復元(&L)..."), [w, session] {
    BackupDialog dialog(*session, BackupDialog::Of::kLayout, w);
    dialog.exec();
  });
  tools->addSeparator();
  items.rebuild = add("Menu_SearchReNew", QStringLiteral("検索キー再構築(&S)..."), [w, session] {
    RebuildDialog dialog(*session, w);
    dialog.exec();
  });
  QAction* initSeparator = tools->addSeparator();
  items.dataInit = add("MENU_DATA_INIT", QStringLiteral("データ初期化(&Q)..."), [w, session] {
    DataInitDialog dialog(*session, w);
    dialog.exec();
  });
  QAction* init = items.dataInit;
  // "CLEATE" of "Common.INI" as last read (the registration and a restore read it again).
  auto apply = [w, init, initSeparator] {
    // The separator goes with the entry, or a lone line would end the menu.
    const bool hide = w->Model().HideDataInitialisation();
    init->setVisible(!hide);
    init->setEnabled(!hide);
    initSeparator->setVisible(!hide);
  };
  // Run once now, so the state is right before the menu is first opened.
  apply();
  QObject::connect(tools, &QMenu::aboutToShow, w, apply);
  return items;
}

}  // namespace krt::ui
