// The party blocks' search fields in the WaybillEntry window, driven by keys and clicks
// on the offscreen platform: what Enter on a key the operator did not type does.
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include "../entry/EntryFixture.h"
#include "common/ui/Twips.h"
#include "entry/ui/WaybillEntryWindow.h"

namespace krt::test {
namespace {

using namespace krt::ui;
using H = WaybillHeadRecord;

class PartySearch : public ::testing::Test {
 protected:
  WaybillEntryWindow& Open() {
    window = std::make_unique<WaybillEntryWindow>(h.folder.s, h.settings, h.readings, &h.dialogs);
    window->show();
    QApplication::setActiveWindow(window.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    return *window;
  }
  template <class W = QWidget>
  W* Find(const QString& name) {
    W* w = window->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name.toStdString();
    return w;
  }
  QLineEdit* Edit(const char* name, int i) { return Find<QLineEdit>(IndexedName(QString::fromUtf8(name), i)); }
  void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
  // The own number typed and Enter: the waybill called up (edits dropped with Yes).
  void CallUp(const QString& ownNo) {
    auto* own = Find<QLineEdit>("Text1");
    Click(own);
    own->selectAll();
    QTest::keyClicks(own, ownNo);
    QTest::keyClick(own, Qt::Key_Return);
  }
  const H& Head() { return window->Core().Buffers().Edited(); }

  EntryHarness h;
  std::unique_ptr<WaybillEntryWindow> window;
};

// A customer numbered shorter than the zero-fill width, picked from the consignee's
// lookup list: Enter in the search field keeps it, as the number shown is its own.
TEST_F(PartySearch, APickedNumberShorterThanTheZeroFillWidthStaysLinked) {
  h.SetOption(60, 1);
  h.SetOption(61, 5);
  const int32_t picked = h.folder.AddCustomer("0205", "顧客0205");
  Open();
  h.dialogs.customer = picked;
  Click(Find<QPushButton>("Cmd_KokyakuSearch"));
  ASSERT_EQ(Head().Get(H::customerRecNo), picked);
  auto* search = Edit("Txt_Kokyaku", 0);
  Click(search);
  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_EQ(search->text(), QStringLiteral("0205"));
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("顧客0205"));
  EXPECT_EQ(Head().Get(H::customerRecNo), picked);
  EXPECT_EQ(Head().Trimmed(H::consigneeName), "顧客0205");
}

}  // namespace
}  // namespace krt::test
