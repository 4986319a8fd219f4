#pragma once
// The maintenance items of AdminSetup's tools menu: the data folder's backup and
// restore, the layout file's, the search-key rebuild and the data initialisation (the
// last hidden while "Common.INI" says so). Each opens its window only when the
// management file's name is known.

#include <QAction>

#include "management/ui/AdminMainWindow.h"

namespace krt::ui {

struct MaintenanceMenuItems {
  QAction* backUp = nullptr;       // MENU_BackUp
  QAction* backUpLayout = nullptr;  // MENU_BackUp2
  QAction* rebuild = nullptr;       // Menu_SearchReNew
  QAction* dataInit = nullptr;      // MENU_DATA_INIT
};

// Adds the items after the last item of the window's tools menu.
MaintenanceMenuItems AddMaintenanceMenus(AdminMainWindow& window, Session& s);

}  // namespace krt::ui
