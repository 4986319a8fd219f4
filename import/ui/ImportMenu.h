#pragma once
// AdminSetup's item "外部データ取り込み(&G)..." at the end of the tools menu, which opens the
// import dialog once the management file's name is known.

#include <QAction>

#include "management/ui/AdminMainWindow.h"

namespace krt::ui {

// Adds MENU_GET_OUTDATA after the last item of the window's tools menu.
QAction* AddImportMenu(AdminMainWindow& window, Session& s);

}  // namespace krt::ui
