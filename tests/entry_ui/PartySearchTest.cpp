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

// The search field keeps the focus while the window calls up the next waybill (F10):
// its empty text under E-Mail is what the logic showed for a consignee without an
// e-mail, not a key the operator erased, so Enter keeps the consignee.
TEST_F(PartySearch, EnterOnASearchFieldUntouchedSinceTheCallUpKeepsTheParty) {
  const int32_t withMail = h.folder.AddCustomer("00001", "メールのある客", "", "a@example.com");
  const int32_t without = h.folder.AddCustomer("00002", "メールのない客");
  H a, b;
  a.Set(H::customerRecNo, withMail);
  a.Set(H::consigneeName, "メールのある客");
  b.Set(H::customerRecNo, without);
  b.Set(H::consigneeName, "メールのない客");
  h.folder.AddWaybill(10, a);
  h.folder.AddWaybill(20, b);
  auto& w = Open();
  Find<QComboBox>("Cmb_Kokyaku")->setCurrentIndex(kSearchEmail);
  CallUp(QStringLiteral("10"));
  ASSERT_EQ(w.Core().CurrentRecordNo(), 1);
  auto* search = Edit("Txt_Kokyaku", 0);
  Click(search);
  ASSERT_EQ(search->text(), QStringLiteral("a@example.com"));
  QTest::keyClick(search, Qt::Key_F10);
  ASSERT_EQ(w.Core().CurrentRecordNo(), 2);
  ASSERT_EQ(QApplication::focusWidget(), search);
  ASSERT_EQ(search->text(), QStringLiteral(""));
  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("メールのない客"));
  EXPECT_EQ(Head().Get(H::customerRecNo), without);
  EXPECT_EQ(Head().Trimmed(H::consigneeName), "メールのない客");
}

// A kind change cuts the text to the new kind's limit; a key the operator never typed
// stays untyped, so Enter keeps the linked party. A typed key is looked up as cut.
TEST_F(PartySearch, AKindChangeLeavesAnUntypedKeyUntyped) {
  const int32_t longName = h.folder.AddCustomer("00001", "株式会社ながいなまえ");
  const int32_t byNumber = h.folder.AddCustomer("ABCDEFGH", "番号の客");
  H a;
  a.Set(H::customerRecNo, longName);
  a.Set(H::consigneeName, "株式会社ながいなまえ");
  h.folder.AddWaybill(10, a);
  auto& w = Open();
  auto* kind = Find<QComboBox>("Cmb_Kokyaku");
  kind->setCurrentIndex(kSearchName);
  CallUp(QStringLiteral("10"));
  auto* search = Edit("Txt_Kokyaku", 0);
  Click(search);
  ASSERT_EQ(search->text(), QStringLiteral("株式会社ながいなまえ"));
  QTest::keyClick(search, Qt::Key_PageUp);
  ASSERT_EQ(w.Core().SearchKind(Party::kCustomer), kSearchNo);
  ASSERT_NE(search->text(), QStringLiteral("株式会社ながいなまえ")) << "cut to the number's limit";
  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_EQ(Head().Get(H::customerRecNo), longName);
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("株式会社ながいなまえ"));
  // Typed, then the kind changed: the cut key is looked up.
  Click(search);
  QTest::keyClick(search, Qt::Key_PageDown);
  search->selectAll();
  QTest::keyClicks(search, QStringLiteral("ABCDEFGHIJ"));
  QTest::keyClick(search, Qt::Key_PageUp);
  QTest::keyClick(search, Qt::Key_Return);
  EXPECT_EQ(Head().Get(H::customerRecNo), byNumber);
}

// A requester number typed into the search field: looked up, and a number the ledger
// does not hold is told, the block left empty and the focus kept for another.
TEST_F(PartySearch, ATypedRequesterNumberIsLookedUpOrToldMissing) {
  const int32_t first = h.folder.AddRequester("A0000001", "一番の依頼主");
  Open();
  auto* search = Edit("Txt_Irainushi", 0);
  for (const char* typed : {"A0000001", "A0000009"}) {
    SCOPED_TRACE(typed);
    Click(search);
    search->selectAll();
    QTest::keyClicks(search, QString::fromUtf8(typed));
    QTest::keyClick(search, Qt::Key_Return);
    if (std::string(typed) == "A0000001") {
      EXPECT_EQ(Head().Get(H::requesterRecNo), first);
    }
  }
  ASSERT_FALSE(h.folder.op.Texts().empty());
  EXPECT_EQ(h.folder.op.Texts().back(), "依頼主№「A0000009」が見つかりません。");
  EXPECT_EQ(QApplication::focusWidget(), search);
  EXPECT_EQ(Head().Get(H::requesterRecNo), 0);
}

}  // namespace
}  // namespace krt::test
