// The WaybillEntry window over a fixture data folder, on the offscreen platform.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>

#include "../entry/EntryFixture.h"
#include "common/IniFile.h"
#include "common/ui/Twips.h"
#include "entry/ui/WaybillEntryWindow.h"

namespace krt::test {
namespace {

using namespace krt::ui;
using H = WaybillHeadRecord;

class EntryWindow : public ::testing::Test {
 protected:
  explicit EntryWindow(int edition = 0) : h(edition) {}
  WaybillEntryWindow& Open(const std::string& inputState = "") {
    if (!inputState.empty())
      WriteIniString(h.folder.dir / "WaybillEntry.INI", "State", "InputState", inputState);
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
  ByteLimitEdit* Edit(const char* name, int i) { return Find<ByteLimitEdit>(IndexedName(QString::fromUtf8(name), i)); }
  QWidget* Focused() { return QApplication::focusWidget(); }
  void Key(QWidget* w, Qt::Key k) {
    w->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w, k);
  }
  // Typed as an input method commits it (any script), over the whole text.
  void TypeInto(QLineEdit* e, const QString& text) {
    e->setFocus(Qt::TabFocusReason);
    e->selectAll();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(e, &commit);
  }
  // The control Tab goes to from w.
  QWidget* NextTab(QWidget* w) {
    for (QWidget* n = w->nextInFocusChain(); n && n != w; n = n->nextInFocusChain())
      if ((n->focusPolicy() & Qt::TabFocus) && n->isEnabled() && n->isVisibleTo(window.get())) return n;
    return nullptr;
  }
  int TopTwips(QWidget* w) { return w->mapTo(window->centralWidget(), QPoint(0, 0)).y() * kTwipsPerPixel; }

  EntryHarness h;
  std::unique_ptr<WaybillEntryWindow> window;
};

TEST_F(EntryWindow, BlocksStackInTheSavedOrder) {
  auto& w = Open("201");
  EXPECT_EQ(w.Core().InputState(), "201");
  EXPECT_EQ(TopTwips(Find("Frm_MeisaiTitle")), 750);
  EXPECT_EQ(TopTwips(Find("Frm_Meisai(0)")), 1125);
  EXPECT_EQ(TopTwips(Find("Frm_Total")), 2475);
  EXPECT_EQ(TopTwips(Find("Frm_Kokyaku")), 3945);
  EXPECT_EQ(TopTwips(Find("Frm_Irainushi")), 6885);
  EXPECT_EQ(w.ClientHeightTwips(), 6885 + 2640 + 315);
  // The goods block's move button: goods to the second place; the height stays.
  const int height = w.ClientHeightTwips();
  Find<QPushButton>("Command7(0)")->click();
  EXPECT_EQ(w.Core().InputState(), "021");
  EXPECT_EQ(TopTwips(Find("Frm_Kokyaku")), 750);
  EXPECT_EQ(TopTwips(Find("Frm_MeisaiTitle")), 3690);
  EXPECT_EQ(w.ClientHeightTwips(), height);
}

TEST_F(EntryWindow, ABlockOrderThatIsNoArrangementFallsBack) {
  auto& w = Open("221");
  EXPECT_EQ(w.Core().InputState(), "102");
  EXPECT_EQ(TopTwips(Find("Frm_Irainushi")), 750);
  EXPECT_EQ(TopTwips(Find("Frm_Kokyaku")), 3390);
  EXPECT_EQ(TopTwips(Find("Frm_MeisaiTitle")), 6330);
  EXPECT_EQ(w.ClientHeightTwips(), 9525 + 315);
}

TEST_F(EntryWindow, ItemSettingsTabOrderAndEnter) {
  h.SetItem(9, 2);
  h.SetItem(21, 2);
  h.SetItem(12, 1);
  Open();
  for (int i : {7, 8, 9}) EXPECT_FALSE(Edit("Txt_Kokyaku", i)->isEnabled());
  EXPECT_FALSE(Edit("MText01", 2)->isEnabled());
  EXPECT_FALSE(Edit("MText01", 16)->isEnabled());
  EXPECT_TRUE(Edit("MText01", 1)->isEnabled());
  EXPECT_EQ(NextTab(Edit("RText01", 1)), Find("Command14"));
  EXPECT_EQ(NextTab(Edit("Txt_Irainushi", 6)), Find("Command6"));
  EXPECT_EQ(NextTab(Edit("Txt_Kokyaku", 6)), Find("Command7(0)"));
  EXPECT_EQ(NextTab(Find("Command7(0)")), Edit("MText01", 0));
  // Enter from the planned date goes to the requester's search field.
  Key(Edit("RText01", 1), Qt::Key_Return);
  EXPECT_EQ(Focused(), Edit("Txt_Irainushi", 0));
  EXPECT_EQ(Edit("Txt_Irainushi", 0)->toolTip(), QStringLiteral("依頼主№を入力して下さい。"));
  // The mandatory check names the field and puts the focus there.
  EXPECT_FALSE(window->CheckBeforeSave());
  EXPECT_EQ(h.folder.op.Texts().back(), kMsgMandatory);
  EXPECT_EQ(Focused(), Edit("Txt_Irainushi", 1));
  EXPECT_EQ(Find<QStatusBar>("StatusBar1")->currentMessage(), QStringLiteral("依頼主名を入力して下さい。"));
}

TEST_F(EntryWindow, ReorderedFocusChainStatusBarAndWindowKeys) {
  // The planned delivery date before the reception date.
  h.SetOrder(0, 1);
  h.SetOrder(1, 0);
  WaybillHeadRecord a;
  a.Set(H::consigneeName, "一番");
  h.folder.AddWaybill(10, a);
  auto& w = Open();
  auto* own = Find<ByteLimitEdit>("Text1");
  Key(own, Qt::Key_Return);
  EXPECT_EQ(Focused(), Edit("RText01", 1));
  QTest::keyClick(Focused(), Qt::Key_Return);
  EXPECT_EQ(Focused(), Edit("RText01", 0));
  // The focused field's tool tip stands in the status bar.
  auto* name = Edit("Txt_Kokyaku", 1);
  name->setFocus(Qt::MouseFocusReason);
  EXPECT_EQ(Find<QStatusBar>("StatusBar1")->currentMessage(), name->toolTip());
  // F10 steps to the next waybill, F6 starts a new one, whichever field has the focus.
  QTest::keyClick(name, Qt::Key_F10);
  EXPECT_EQ(w.Core().CurrentRecordNo(), 1);
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("一番"));
  // New over a stored waybill asks whether to keep its content; No blanks the screen.
  h.folder.op.Script(MsgAnswer::kNo);
  QTest::keyClick(Focused(), Qt::Key_F6);
  EXPECT_EQ(h.folder.op.Texts().back(), "読込伝票の内容を新規データにしますか？");
  EXPECT_EQ(w.Core().CurrentRecordNo(), 0);
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral(""));
  EXPECT_EQ(Focused(), own);
  // The commands stand ready again after one ran.
  EXPECT_TRUE(Find<QPushButton>("Cmd_Action(0)")->isEnabled());
  EXPECT_TRUE(Find<QPushButton>("Cmd_Action(3)")->isEnabled());
}

TEST_F(EntryWindow, InputMethodAndSearchKindsFollowTheSettings) {
  Open();
  // The dates are "off locked" by default; the consignee name follows the customer
  // ledger's name (full-width hiragana): the input method stays on.
  auto* date = Edit("RText01", 0);
  date->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(date->testAttribute(Qt::WA_InputMethodEnabled));
  auto* name = Edit("Txt_Kokyaku", 1);
  name->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(name->testAttribute(Qt::WA_InputMethodEnabled));
  // The search kind list: the search field's tip, limit and the core's kind follow.
  auto* kind = Find<QComboBox>("Cmb_Kokyaku");
  kind->setFocus(Qt::TabFocusReason);
  QTest::keyClick(kind, Qt::Key_Down);
  EXPECT_EQ(window->Core().SearchKind(krt::entry::Party::kCustomer), 1);
  EXPECT_EQ(Edit("Txt_Kokyaku", 0)->toolTip(), QStringLiteral("顧客名を入力して下さい。"));
  EXPECT_EQ(Edit("Txt_Kokyaku", 0)->ByteLimit(), 25);
  // Page Down in the search field pages the kind.
  Key(Edit("Txt_Kokyaku", 0), Qt::Key_PageDown);
  EXPECT_EQ(kind->currentIndex(), 2);
  EXPECT_EQ(Edit("Txt_Kokyaku", 0)->toolTip(), QStringLiteral("電話番号を入力して下さい。"));
}

// A message box or a list taking the window's focus is no leaving of the field.
TEST_F(EntryWindow, FocusTakenByAnotherWindowIsNoLeaving) {
  auto& w = Open();
  auto* name = Edit("Txt_Kokyaku", 1);
  TypeInto(name, QStringLiteral("ABC"));
  QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
  QApplication::sendEvent(name, &away);
  QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
  QApplication::sendEvent(name, &popup);
  EXPECT_EQ(w.Core().Buffers().Edited().Trimmed(H::consigneeName), "");
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(name, &leave);
  EXPECT_EQ(w.Core().Buffers().Edited().Trimmed(H::consigneeName), "ABC");
}

TEST_F(EntryWindow, KeyFilterSeesTypingPastesAndInputMethodCommits) {
  Open();
  auto* date = Edit("RText01", 0);  // a date field: digits, "/" and "-"
  date->setFocus(Qt::TabFocusReason);
  date->clear();
  QTest::keyClicks(date, QStringLiteral("2024a/1x"));
  EXPECT_EQ(date->text(), QStringLiteral("2024/1"));
  QInputMethodEvent commit;
  commit.setCommitString(QStringLiteral("１２"));
  QApplication::sendEvent(date, &commit);
  EXPECT_EQ(date->text(), QStringLiteral("2024/1"));
  date->insert(QStringLiteral("2/x"));  // as a paste inserts
  EXPECT_EQ(date->text(), QStringLiteral("2024/1"));
  date->insert(QStringLiteral("2/3"));
  EXPECT_EQ(date->text(), QStringLiteral("2024/12/3"));
  auto* own = Find<ByteLimitEdit>("Text1");
  own->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(own, QStringLiteral("1234567890"));
  EXPECT_EQ(own->text(), QStringLiteral("12345678"));
  // A name field takes what an input method commits.
  auto* name = Edit("Txt_Kokyaku", 1);
  name->setFocus(Qt::TabFocusReason);
  QInputMethodEvent kana;
  kana.setCommitString(QStringLiteral("山田"));
  QApplication::sendEvent(name, &kana);
  EXPECT_EQ(name->text(), QStringLiteral("山田"));
}

TEST_F(EntryWindow, CallingUpAndSteppingThroughWaybills) {
  WaybillHeadRecord a, b;
  a.Set(H::consigneeName, "一番");
  b.Set(H::consigneeName, "二番");
  b.Set(H::collectFlag, kFlagYes);
  h.folder.AddWaybill(10, a);
  h.folder.AddWaybill(20, b);
  auto& w = Open();
  Find<QPushButton>("Cmd_UpDown(0)")->click();
  EXPECT_EQ(Find<ByteLimitEdit>("Text1")->text(), QStringLiteral("10"));
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("一番"));
  Find<QPushButton>("Cmd_UpDown(0)")->click();
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("二番"));
  EXPECT_EQ(Edit("RText02", 0)->text(), QStringLiteral("1"));
  EXPECT_TRUE(Edit("RText02", 14)->isEnabled());
  Find<QPushButton>("Cmd_UpDown(0)")->click();  // the end: nothing changes
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("二番"));
  Find<QPushButton>("Cmd_UpDown(1)")->click();
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("一番"));
  // An edit is not dropped without asking.
  TypeInto(Edit("Txt_Kokyaku", 1), QStringLiteral("変更"));
  h.folder.op.Script(MsgAnswer::kNo);
  Find<QPushButton>("Cmd_UpDown(0)")->click();
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("変更"));
  EXPECT_EQ(h.folder.op.Texts().back(), kMsgDiscardEdits);
  // The own number typed and Enter: that waybill, the focus on the reception date.
  h.folder.op.Script(MsgAnswer::kYes);
  auto* own = Find<ByteLimitEdit>("Text1");
  TypeInto(own, QStringLiteral("20"));
  QTest::keyClick(own, Qt::Key_Return);
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("二番"));
  EXPECT_EQ(Focused(), Edit("RText01", 0));
  EXPECT_EQ(w.Core().CurrentRecordNo(), 2);
}

TEST_F(EntryWindow, GoodsLinesInsertedAndDeletedByTheirKeys) {
  auto& w = Open();
  auto& lines = w.Core().Buffers();
  lines.Line(0, 1).Set(WaybillLineRecord::goodsName, "A");
  lines.Line(1, 1).Set(WaybillLineRecord::goodsName, "B");
  w.Core().ShowWaybill();
  w.Sync();
  Key(Edit("MText01", 0), Qt::Key_F12);  // the last line holds data: refused
  EXPECT_EQ(Edit("MText01", 1)->text(), QStringLiteral("A"));
  Key(Edit("MText01", 0), Qt::Key_F2);
  EXPECT_EQ(Edit("MText01", 1)->text(), QStringLiteral("B"));
  EXPECT_EQ(Edit("MText01", 15)->text(), QStringLiteral(""));
  Key(Edit("MText01", 0), Qt::Key_F12);
  EXPECT_EQ(Edit("MText01", 1)->text(), QStringLiteral(""));
  EXPECT_EQ(Edit("MText01", 15)->text(), QStringLiteral("B"));
  // On another cell the keys do nothing to the lines.
  Key(Edit("MText01", 15), Qt::Key_F2);
  EXPECT_EQ(Edit("MText01", 15)->text(), QStringLiteral("B"));
}

TEST_F(EntryWindow, ClosingAsksAndKeepsTheState) {
  auto& w = Open();
  w.MoveBlock(0);
  h.folder.op.Script(MsgAnswer::kNo);
  EXPECT_FALSE(w.close());
  std::string order;
  ReadIniString(h.folder.dir / "WaybillEntry.INI", "State", "InputState", order);
  EXPECT_EQ(order, "");
  h.folder.op.Script(MsgAnswer::kYes);
  EXPECT_TRUE(w.close());
  ReadIniString(h.folder.dir / "WaybillEntry.INI", "State", "InputState", order);
  EXPECT_EQ(order, "120");
  EXPECT_EQ(h.folder.op.Texts().back(), kMsgQuit);
}

// Enter in a search-kind list goes to the block's search field; Page Down there pages
// the kind, and the field takes the kind's tip, status text and input-method mode at once.
TEST_F(EntryWindow, SearchKindListsAndPagedKinds) {
  struct Case {
    const char* list;
    const char* field;
    const char* nameTip;
  };
  Open();
  auto* status = window->findChild<QStatusBar*>();
  ASSERT_NE(status, nullptr);
  for (const Case& c : {Case{"Cmb_Kokyaku", "Txt_Kokyaku", "顧客名を入力して下さい。"},
                        Case{"Cmb_Irainushi", "Txt_Irainushi", "依頼主名を入力して下さい。"}}) {
    auto* list = Find<QComboBox>(QString::fromUtf8(c.list));
    auto* search = Edit(c.field, 0);
    Key(list, Qt::Key_Return);
    EXPECT_EQ(Focused(), search) << c.list;
    // Kind "No.": the number's input method stays off; the name's is on.
    EXPECT_FALSE(search->testAttribute(Qt::WA_InputMethodEnabled)) << c.list;
    QTest::keyClick(search, Qt::Key_PageDown);
    EXPECT_EQ(list->currentIndex(), 1) << c.list;
    EXPECT_EQ(status->currentMessage(), QString::fromUtf8(c.nameTip)) << c.list;
    EXPECT_TRUE(search->testAttribute(Qt::WA_InputMethodEnabled)) << c.list;
    QTest::keyClick(search, Qt::Key_PageUp);
    EXPECT_EQ(list->currentIndex(), 0) << c.list;
    EXPECT_FALSE(search->testAttribute(Qt::WA_InputMethodEnabled)) << c.list;
  }
}

// A key typed into a list field passes its item's character kind first, as in a text
// field: refused, it does not reach the list's search by the typed character.
TEST_F(EntryWindow, ListFieldsFilterTypedKeysByTheirKind) {
  constexpr int kCoolItem = 107;
  for (uint8_t kind : {uint8_t{kCharAll}, uint8_t{kCharDigits}}) {
    h.settings.modes.bytes[1280 + kCoolItem] = kind;
    auto& w = Open();
    auto* cool = Find<QComboBox>("Cmb_Cool");
    cool->setFocus(Qt::TabFocusReason);
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("冷"));
    QApplication::sendEvent(cool, &typed);
    const int chosen = kind == kCharAll ? 1 : 0;
    EXPECT_EQ(cool->currentIndex(), chosen) << int{kind};
    EXPECT_EQ(w.Core().Buffers().Edited().Get(H::coolKind), chosen) << int{kind};
    window.reset();
  }
}

// The Tools menu: the print settings of the edition's kinds; the own-number change is
// never shown and has no shortcut. Help ends in the version window's item.
TEST_F(EntryWindow, ToolsAndHelpMenus) {
  WaybillHeadRecord a;
  h.folder.AddWaybill(10, a);
  Open();
  auto action = [&](const char* name) { return Find<QAction>(QString::fromUtf8(name)); };
  EXPECT_TRUE(action("MENU_PrintInfo(0)")->isVisible());
  EXPECT_EQ(action("MENU_PrintInfo(0)")->text(), QStringLiteral("通常便 印刷設定(&O)..."));
  EXPECT_TRUE(action("MENU_PrintInfo(1)")->isVisible());
  EXPECT_EQ(action("MENU_PrintInfo(1)")->text(), QStringLiteral("コレクト便 印刷設定(&P)..."));
  EXPECT_FALSE(action("MENU_PrintInfo(2)")->isVisible());
  QAction* change = action("MENU_ChangeCode");
  EXPECT_FALSE(change->isVisible());
  EXPECT_TRUE(change->shortcut().isEmpty());
  change->trigger();  // nothing on the screen: nothing happens
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  Find<QPushButton>("Cmd_UpDown(0)")->click();
  ASSERT_EQ(window->Core().CurrentRecordNo(), 1);
  EXPECT_FALSE(change->isVisible()) << "a call-up does not show it";
  EXPECT_EQ(action("MENU_HELP1")->text(), QStringLiteral("ヘルプ(&H)"));
  EXPECT_EQ(action("MENU_HELP_SUB")->text(), QStringLiteral("バージョン情報(&V)"));
}

class FarmEntryWindow : public EntryWindow {
 protected:
  FarmEntryWindow() : EntryWindow(1) {}
};

TEST_F(FarmEntryWindow, FarmBlockAndItsDetailLine) {
  const int32_t g = h.folder.AddGoods("00001", "りんご", 1);
  h.folder.AddFarm("00002", "北の農場", {g});
  auto& w = Open();
  EXPECT_EQ(TopTwips(Find("Frm_Place")), 6330);
  EXPECT_EQ(TopTwips(Find("Frm_PlaceMeisai")), 8085);
  EXPECT_EQ(w.ClientHeightTwips(), 9105 + 315);
  EXPECT_EQ(window->findChild<QWidget*>(QStringLiteral("Frm_MeisaiTitle")), nullptr);
  auto* code = Edit("Txt_Place", 0);
  TypeInto(code, QStringLiteral("00002"));
  QTest::keyClick(code, Qt::Key_Down);  // Down acts as Enter
  EXPECT_EQ(Edit("Txt_Place", 3)->text(), QStringLiteral("北の農場"));
  EXPECT_EQ(Edit("Txt_PlaceMeisai", 3)->text(), QStringLiteral("りんご"));
  EXPECT_EQ(Find<QComboBox>("Cmb_PlaceMeisai_Cool")->currentIndex(), 1);
  // The farm edition's one print-settings item.
  EXPECT_FALSE(Find<QAction>("MENU_PrintInfo(0)")->isVisible());
  EXPECT_FALSE(Find<QAction>("MENU_PrintInfo(1)")->isVisible());
  EXPECT_TRUE(Find<QAction>("MENU_PrintInfo(2)")->isVisible());
  EXPECT_EQ(Find<QAction>("MENU_PrintInfo(2)")->text(), QStringLiteral("印刷設定(&P)"));
}

// A search kind with a shorter limit cuts the search field's text for the logic as for
// the box: what Enter searches is what the operator sees.
TEST_F(EntryWindow, ASearchKindChangeCutsTheTextTheLogicSearches) {
  struct Case {
    const char* name;
    const char* field;
    bool byList;
  };
  const int32_t hit = h.folder.AddCustomer("ABCDEFGH", "切られた番号の客");
  h.folder.AddRequester("ABCDEFGH", "切られた番号の依頼主");
  ASSERT_GT(hit, 0);
  for (const Case& c : {Case{"customer, Page Up", "Txt_Kokyaku", false}, Case{"customer, the kind list", "Txt_Kokyaku", true},
                        Case{"requester, Page Up", "Txt_Irainushi", false}}) {
    SCOPED_TRACE(c.name);
    auto& w = Open();
    const bool customer = std::string(c.field) == "Txt_Kokyaku";
    const Party p = customer ? Party::kCustomer : Party::kRequester;
    auto* key = Edit(c.field, 0);
    Key(key, Qt::Key_PageDown);
    ASSERT_EQ(w.Core().SearchKind(p), kSearchName);
    QTest::keyClicks(key, QStringLiteral("ABCDEFGHIJ"));
    ASSERT_EQ(w.Core().Form().Text({customer ? FieldGroup::kCustomer : FieldGroup::kRequester, 0}), "ABCDEFGHIJ");
    if (c.byList) {
      Find<QComboBox>(customer ? "Cmb_Kokyaku" : "Cmb_Irainushi")->setCurrentIndex(kSearchNo);
    } else {
      QTest::keyClick(key, Qt::Key_PageUp);
    }
    ASSERT_EQ(w.Core().SearchKind(p), kSearchNo);
    EXPECT_EQ(key->text(), QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(w.Core().Form().Text({customer ? FieldGroup::kCustomer : FieldGroup::kRequester, 0}), "ABCDEFGH");
    key->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_EQ(Edit(c.field, 1)->text(), QString::fromUtf8(customer ? "切られた番号の客" : "切られた番号の依頼主"))
        << "the number shown was the one looked up";
    window.reset();
  }
}

// The header dates take a date in any written form, however long, when their character
// kind lets it be typed.
TEST_F(EntryWindow, HeaderDatesHaveNoLengthLimit) {
  for (int item : {0, 1}) h.settings.modes.bytes[static_cast<std::size_t>(1280 + item)] = kCharAll;
  auto& w = Open();
  struct Case {
    int index;
    const char* typed;
    const char* shown;
    TextField stored;
  };
  for (const Case& c : {Case{0, "2024年12月30日", "2024/12/30", H::receptionDate},
                        Case{1, "2025年1月5日", "2025/01/05", H::deliveryDate}}) {
    SCOPED_TRACE(c.typed);
    auto* date = Edit("RText01", c.index);
    TypeInto(date, QString::fromUtf8(c.typed));
    EXPECT_EQ(date->text(), QString::fromUtf8(c.typed)) << "nothing cut while typed";
    Edit("Txt_Kokyaku", 1)->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(date->text(), QString::fromUtf8(c.shown));
    EXPECT_EQ(w.Core().Buffers().Edited().Trimmed(c.stored), CompactDateText(c.shown));
  }
}

// A date box emptied on leaving because its text is no date says why: the status line
// says the typed date could not be read, with the box's tip, after the focus has moved
// on, however it moved, and until the operator's next key. A good date leaves the next
// field's tip there.
TEST_F(EntryWindow, ARefusedDateIsEmptiedAndTheStatusLineSaysWhy) {
  enum Leave { kTab, kEnter, kMouse };
  struct Case {
    const char* name;
    const char* field;
    int index;
    const char* typed;
    Leave leave;
    const char* status;  // empty: the next field's tip
  };
  auto& w = Open();
  for (const Case& c : {Case{"reception date, Tab", "RText01", 0, "2024/13/45",
                             kTab, "「2024/13/45」は日付として読み取れませんでした。受付日を入力して下さい。"},
                        Case{"planned date, Enter", "RText01", 1, "2024/02/30",
                             kEnter, "「2024/02/30」は日付として読み取れませんでした。お届け予定日を入力して下さい。"},
                        Case{"desired date, mouse", "RText02", 1, "99/99/99",
                             kMouse, "「99/99/99」は日付として読み取れませんでした。希望日を入力して下さい。"},
                        Case{"a good date", "RText01", 0, "2024/12/01", kTab, ""}}) {
    SCOPED_TRACE(c.name);
    auto* date = Edit(c.field, c.index);
    date->setFocus(Qt::TabFocusReason);
    date->selectAll();
    QTest::keyClicks(date, QString::fromUtf8(c.typed));
    switch (c.leave) {
      case kTab: QTest::keyClick(date, Qt::Key_Tab); break;
      case kEnter: QTest::keyClick(date, Qt::Key_Return); break;
      case kMouse: Edit("Txt_Kokyaku", 1)->setFocus(Qt::MouseFocusReason); break;
    }
    QWidget* now = Focused();
    ASSERT_NE(now, date) << "the focus moved on";
    const QString status = Find<QStatusBar>("StatusBar1")->currentMessage();
    if (*c.status) {
      EXPECT_EQ(date->text(), QStringLiteral(""));
      EXPECT_EQ(status, QString::fromUtf8(c.status));
    } else {
      EXPECT_EQ(date->text(), QString::fromUtf8(c.typed));
      EXPECT_EQ(status, now->toolTip());
    }
  }
  // The note outlasts further focus moves and time; the next key ends it.
  auto* date = Edit("RText01", 0);
  date->setFocus(Qt::TabFocusReason);
  date->selectAll();
  QTest::keyClicks(date, QStringLiteral("2024/13/45"));
  QTest::keyClick(date, Qt::Key_Tab);
  const QString note = QStringLiteral("「2024/13/45」は日付として読み取れませんでした。受付日を入力して下さい。");
  auto* status = Find<QStatusBar>("StatusBar1");
  Edit("Txt_Kokyaku", 2)->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(status->currentMessage(), note);
  QTest::qWait(1600);
  EXPECT_EQ(status->currentMessage(), note);
  QTest::keyClick(Focused(), Qt::Key_End);
  Edit("Txt_Kokyaku", 1)->setFocus(Qt::OtherFocusReason);
  EXPECT_EQ(status->currentMessage(), Edit("Txt_Kokyaku", 1)->toolTip());
  (void)w;
}

}  // namespace
}  // namespace krt::test
