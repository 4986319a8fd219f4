#pragma once
// The menus the batch windows (WaybillPrint, the export programs) share: a File menu of
// one command and "閉じる(&X)", and the Help menu of the help page, the maker's page
// (hidden without an address) and the version window.

#include <QKeySequence>
#include <QMenu>
#include <QString>
#include <functional>

class QMainWindow;

namespace krt {
class Session;
}

namespace krt::ui {

// An action named `name` with the caption, running `slot` when triggered.
QAction* AddMenuItem(QMenu* menu, const QString& name, const QString& caption, std::function<void()> slot);

// "ファイル(&F)" ("Mnu_File"): the command as "Mnu_File_Sub(0)" with its shortcut, a
// separator "Mnu_File_Sub(1)", and "閉じる(&X)" as "Mnu_File_Sub(99)", which closes the window.
QMenu* AddFileMenu(QMainWindow& window, const QString& caption, const QKeySequence& shortcut,
                   std::function<void()> command);

// "ヘルプ(&H)" ("Mnu_Help"). `afterAbout` runs when the version window has closed.
QMenu* AddHelpMenu(QMainWindow& window, Session& s, std::function<void()> afterAbout = {});

}  // namespace krt::ui
