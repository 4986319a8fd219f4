/*
 * Builds the File and Help menus on a window's menu bar. Both make their commands through
 * AddMenuItem, which names the action and ties it to a callback. The callbacks hold the window and
 * the session by reference, so both must outlive the menus.
 */
#include "common/ui/WindowMenus.h"

#include <QAction>
#include <QMainWindow>
#include <QMenuBar>

#include "common/ui/AboutWindow.h"
#include "common/ui/Twips.h"
#include "common/ui/HelpLinks.h"

namespace krt::ui {

QAction* AddMenuItem(QMenu* menu, const QString& name, const QString& caption, std::function<void()> slot) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  // The menu is the context of the connection, so the callback goes when the menu is destroyed.
  QObject::connect(a, &QAction::triggered, menu, [slot = std::move(slot)] { slot(); });
  return a;
}

QMenu* AddFileMenu(QMainWindow& window, const QString& caption, const QKeySequence& shortcut,
                   std::function<void()> command) {
  QMenu* file = window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
  file->setObjectName(QStringLiteral("Mnu_File"));
  AddMenuItem(file, IndexedName("Mnu_File_Sub", 0), caption, std::move(command))->setShortcut(shortcut);
  file->addSeparator()->setObjectName(IndexedName("Mnu_File_Sub", 1));
  AddMenuItem(file, IndexedName("Mnu_File_Sub", 99), QStringLiteral("閉じる(&X)"), [&window] { window.close(); });
  return file;
}

QMenu* AddHelpMenu(QMainWindow& window, Session& s, std::function<void()> afterAbout) {
  QMenu* help = window.menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
  help->setObjectName(QStringLiteral("Mnu_Help"));
  AddMenuItem(help, QStringLiteral("MENU_HELP1"), QStringLiteral("ヘルプ(&H)"), [&s] { OpenHelpPage(s); });
  // The maker's page is a setting of the installation; without one the item is hidden.
  const bool page = !MakerPageAddress(s).empty();
  QAction* h1 = help->addSeparator();
  h1->setObjectName(QStringLiteral("MENU_H1"));
  QAction* maker =
      AddMenuItem(help, QStringLiteral("MENU_HELP2"), QStringLiteral("サポートのホームページ(&S)"), [&s] { OpenMakerPage(s); });
  // The separator is hidden with its item, so two separators never stand together.
  h1->setVisible(page);
  maker->setVisible(page);
  help->addSeparator()->setObjectName(QStringLiteral("MENU_H2"));
  AddMenuItem(help, IndexedName("Mnu_Help_Sub", 0), QStringLiteral("バージョン情報(&V)..."),
              [&window, &s, afterAbout = std::move(afterAbout)] {
                AboutWindow::ShowModal(s, &window);
                // Calling an empty std::function would throw, hence the test.
                if (afterAbout) afterAbout();
              });
  return help;
}

}  // namespace krt::ui
