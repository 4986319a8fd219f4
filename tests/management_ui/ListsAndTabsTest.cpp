// What an operator sees of the settings windows' lists and tabs: every tab of the farm
// edition stands in its strip, and the lists whose last row was cut in half show it
// whole, with the buttons under them clear.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <memory>

#include "WindowTestSupport.h"
#include "management/ui/FunctionKeyDialog.h"
#include "management/ui/ItemSettingsDialog.h"

namespace krt {
namespace {

using test::Control;

// The checks compare pixel positions of widgets that are really shown, because geometry is settled
// only once a window has been laid out.
class ListsAndTabsTest : public test::WindowTest {};

// Both editions and both settings are opened, since the farm edition has to fit five tabs where
// the standard one has four.
TEST_F(ListsAndTabsTest, EveryTabOfTheFarmEditionStandsInItsStrip) {
  for (int edition : {0, 1}) {
    MakeData(edition);
    for (ItemSetting setting : {ItemSetting::kImeMode, ItemSetting::kCharKind}) {
      SCOPED_TRACE(std::to_string(edition) + (setting == ItemSetting::kImeMode ? " input modes" : " kinds"));
      ui::ItemSettingsDialog d(s, kanri(), nullptr, setting);
      ASSERT_TRUE(test::Shown(d));
      auto* tabs = Control<QTabWidget>(&d, "TabStrip1");
      QTabBar* bar = tabs->tabBar();
      ASSERT_EQ(tabs->count(), edition ? 5 : 4);
      EXPECT_EQ(tabs->tabText(tabs->count() - 1).toStdString(), "送り状入力");
      for (int i = 0; i < tabs->count(); ++i) {
        const QRect r = bar->tabRect(i);
        EXPECT_GE(r.left(), 0) << i;
        // QRect::right() is left + width - 1, so a tab that ends exactly at the edge of the strip
        // still passes.
        EXPECT_LE(r.right(), tabs->width() - 1) << "tab " << i << " lies past the strip";
      }
      // Qt keeps the scroll buttons as children of the tab bar even while they are hidden, so
      // their visibility is tested and not their existence.
      for (auto* arrow : bar->findChildren<QWidget*>())
        if (arrow->inherits("QToolButton")) EXPECT_FALSE(arrow->isVisible()) << "no scroll arrows";
    }
  }
}

TEST_F(ListsAndTabsTest, ListsShowWholeRowsSoTheirLastRowIsNotCut) {
  struct Case {
    const char* name;
    // A factory for each case, because the dialogs take different constructor arguments; the
    // caller owns the dialog it returns.
    std::function<std::unique_ptr<QDialog>(Session&, const std::string&)> open;
    const char* list;
    const char* lastRow;
  } cases[] = {
      {"keys", [](Session& s, const std::string& p) { return std::make_unique<ui::FunctionKeyDialog>(s, p, nullptr); },
       "List1", "[閉じる] & [戻る]\t<ESC>"},
      {"input modes",
       [](Session& s, const std::string& p) {
         return std::make_unique<ui::ItemSettingsDialog>(s, p, nullptr, ItemSetting::kImeMode);
       },
       "List2(0)", "9-台帳の設定"},
      {"kinds",
       [](Session& s, const std::string& p) {
         return std::make_unique<ui::ItemSettingsDialog>(s, p, nullptr, ItemSetting::kCharKind);
       },
       "List2(0)", "6-台帳の設定"},
  };
  MakeData(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = c.open(s, kanri());
    ASSERT_TRUE(test::Shown(*d));
    // The list to check in the tabbed dialogs is on the last page, and a page that is not current
    // is not shown. The key dialog has no tabs, so the lookup gives null and the step is skipped.
    if (auto* tabs = d->findChild<QTabWidget*>(QStringLiteral("TabStrip1"))) tabs->setCurrentIndex(tabs->count() - 1);
    // Lets pending layout work finish before sizes are read.
    QApplication::processEvents();
    auto* list = Control<QListWidget>(d.get(), c.list);
    QListWidgetItem* last = list->item(list->count() - 1);
    ASSERT_EQ(last->text().toStdString(), c.lastRow);
    // The height of the first row stands for all rows. With rows of 18 px a viewport of 180
    // passes, while one of 190 leaves 10 px and so a cut row.
    const int row = list->sizeHintForRow(0);
    const int inside = list->viewport()->height();
    EXPECT_EQ(inside % row, 0) << "whole rows only: " << inside << " px of rows of " << row;
    const QRect shown = list->visualItemRect(last);
    EXPECT_GE(shown.top(), 0);
    EXPECT_LE(shown.bottom(), inside - 1) << "the last row is shown whole";
    const QRect listBox = list->geometry();
    for (auto* b : d->findChildren<QPushButton*>()) {
      // geometry() is relative to the parent, so only buttons with the same parent as the list can
      // be compared with it. Hidden buttons cover nothing and are passed over.
      if (b->parentWidget() != list->parentWidget() || !b->isVisible()) continue;
      EXPECT_FALSE(b->geometry().intersects(listBox)) << b->objectName().toStdString() << " is covered";
    }
  }
}

}  // namespace
}  // namespace krt
