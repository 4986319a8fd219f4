// The registration windows as an operator drives them: ▼/▲ in number order (also past
// a record whose number entry is missing), zero-fill of the number, the number change
// menu enabled exactly while a stored record is shown, register with its messages
// (another program holding the lock, a number another PC took), values the boxes cut
// kept unless changed, the number dialogs, and the requester's customer list.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../ledgers/LedgerFixture.h"
#include "common/KanriFiles.h"
#include "common/ui/QtText.h"
#include "registration/NumberChange.h"
#include "registration/RecordWrite.h"
#include "registration/ui/NumberDialogs.h"
#include "registration/ui/PartyWindow.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

using krt::ui::PartyWindow;
using krt::ui::Q;

// Once a modal window of that name runs, `act` answers it; a window that never comes
// fails the test instead of hanging it.
void WhenModal(const QString& name, std::function<void(QWidget*)> act) {
  // Both objects live on the heap because this function returns before the dialog exists. The
  // timer fires later, inside the event loop the modal dialog runs, so arm this before the call
  // that opens the dialog: that call does not return until the dialog is closed.
  auto* timer = new QTimer(qApp);
  auto* clock = new QElapsedTimer;
  clock->start();
  // The lambda copies its captures, since `name`, `act` and the two pointers go out of scope as
  // soon as the timer has been started.
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == name && modal->isVisible()) {
      act(modal);
    } else if (clock->elapsed() > 5000) {
      ADD_FAILURE() << "no modal window " << name.toStdString();
      // Closing whatever other modal is up ends its event loop, so the blocked call in the test
      // returns and the failure is reported.
      if (modal) modal->close();
    } else {
      // Neither answered nor out of time: the timer keeps running and looks again in 10 ms.
      return;
    }
    // One answer per call: the polling ends even if `act` left the dialog open, so `act` must
    // close it or the test stays blocked. The timer goes through deleteLater because this code
    // runs inside its own signal; the clock has no parent and is deleted by hand.
    timer->stop();
    timer->deleteLater();
    delete clock;
  });
  timer->start(10);
}

// The fixture gives each test a fresh ledger folder and an operator whose answers are queued in
// advance. `op` is declared after `f` and so is destroyed first, which is why TearDown takes it
// out of the session while both still exist.
class PartyWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    f.s.MessageTitle = "CustomerBook";
    f.s.SetOperator(&op);
    // Any wait the file layer makes through this function returns at once, so tests with a held
    // lock do not spend real time on it.
    f.s.files.SetPauseFunction([](int) {});
    DefaultFunctionKeys(f.s.FunctionKeyTable, 0);
  }
  void TearDown() override { f.s.SetOperator(nullptr); }

  // Reads the stored options, changes the listed bytes and writes the record back, so options not
  // listed keep their value. {60, 1} sets f[60] to 1. The tests call it before they open a window.
  void Options(std::initializer_list<std::pair<int, int>> bytes) {
    KanriMgmtRecord rec;
    ReadSlotRecord(f.s, 0, kanri::kEntryOptions, rec);
    for (auto [i, v] : bytes) rec.Set(KanriMgmtRecord::f[static_cast<std::size_t>(i)], static_cast<uint8_t>(v));
    ASSERT_EQ(PutSlotRecord(f.s, 0, kanri::kEntryOptions, rec.Bytes()), kErrNone);
  }
  // Registers straight through the ledger code, without a window, as another PC's registration
  // would look to an open one. Starting from r = 0 asks for a new record; the number given comes
  // back in r, counting from 1 in the order of the calls.
  int32_t AddCustomer(const std::string& number, const std::string& name, const std::string& postal = "") {
    CustomerRecord rec;
    CustomerRecord2 rec2;
    rec.Set(CustomerRecord::partyNo, number);
    rec.Set(CustomerRecord::name, name);
    rec2.Set(CustomerRecord2::postal, postal);
    int32_t r = 0;
    RecordWriteFailure why;
    EXPECT_TRUE(RegisterCustomer(f.s, r, rec, rec2, why));
    return r;
  }
  std::unique_ptr<PartyWindow> Open(LedgerKind ledger = LedgerKind::kCustomer) {
    auto w = std::make_unique<PartyWindow>(f.s, ledger);
    w->show();
    // Focus moves count only in the active window, and much of what is tested (lookup on leaving a
    // field, hasFocus) hangs on them, so the window is activated and waited for before use.
    QApplication::setActiveWindow(w.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  QString Text(PartyWindow& w, int i) { return w.FieldBox(i)->text(); }
  bool MenuEnabled(PartyWindow& w) { return w.findChild<QAction*>("MENU_ChangeCode")->isEnabled(); }
  // Leaving the number field is what triggers the zero-fill and the lookup; the name box is just
  // somewhere for the focus to go.
  void Leave(PartyWindow& w) { w.FieldBox(1)->setFocus(); }  // the focus leaves the number field

  LedgerFolder f;
  ScriptedOperator op;
};

TEST_F(PartyWindowTest, BrowseInNumberOrderAndTheChangeMenuFollowsTheRecordShown) {
  auto w0 = Open();
  PartyWindow& empty = *w0;
  empty.Browse(true);
  empty.Browse(false);
  EXPECT_EQ(Text(empty, 0), "") << "an empty ledger leaves the window empty";
  EXPECT_FALSE(MenuEnabled(empty));
  // The first window goes before any record is added; the steps below need one that opens on a
  // filled ledger with nothing shown yet.
  w0.reset();

  // Registered out of order on purpose: the records are B02 = 1, A01 = 2, C03 = 3, B05 = 4, while
  // browsing has to give A01, B02, B05, C03. Stepping by record number would fail at once.
  AddCustomer("B02", "二番");
  AddCustomer("A01", "一番");
  AddCustomer("C03", "三番");
  AddCustomer("B05", "五番");
  // A change that stopped half-way left record 4 without its number entry.
  int32_t zero = 0;
  ASSERT_EQ(PutSlotRecord(f.s, 19, 4, std::span<const uint8_t>(reinterpret_cast<uint8_t*>(&zero), 4)), kErrNone);
  auto w = Open();
  EXPECT_FALSE(MenuEnabled(*w));
  QTest::mouseClick(w->findChild<QPushButton*>("Command2(0)"), Qt::LeftButton);
  EXPECT_EQ(Text(*w, 0), "A01") << "▼ with nothing shown: the lowest number";
  EXPECT_TRUE(MenuEnabled(*w));
  w->Browse(true);
  EXPECT_EQ(Text(*w, 0), "B02");
  w->Browse(true);
  EXPECT_EQ(Text(*w, 0), "B05") << "a record whose mirror lost its entry is still in the order";
  w->Browse(true);
  EXPECT_EQ(Text(*w, 0), "C03") << "and steps on from its number";
  w->Browse(true);
  EXPECT_EQ(Text(*w, 0), "C03") << "the last stays";
  w->Browse(false);
  w->Browse(false);
  w->Browse(false);
  EXPECT_EQ(Text(*w, 0), "A01") << "the first stays";
  // The operator's log has not been cleared since the test began, so this also covers browsing the
  // empty ledger.
  EXPECT_TRUE(op.Shown().empty()) << "no message at either end";

  // Leaving the number field: a number nobody has clears the rest and disables the menu.
  w->FieldBox(0)->setFocus();
  w->FieldBox(0)->setText("Z99");
  Leave(*w);
  EXPECT_EQ(Text(*w, 1), "");
  EXPECT_EQ(Text(*w, 0), "Z99");
  EXPECT_EQ(Text(*w, 11), "1") << "the tax flag of a new customer";
  EXPECT_FALSE(MenuEnabled(*w));
  w->FieldBox(0)->setFocus();
  w->FieldBox(0)->setText("C03");
  Leave(*w);
  EXPECT_EQ(Text(*w, 1), "三番");
  EXPECT_TRUE(MenuEnabled(*w));
  // Answers are queued before the command runs, because the question is asked and answered inside
  // the call.
  op.Script(MsgAnswer::kNo);  // the new button: do not keep the loaded customer
  w->NewCommand();
  EXPECT_FALSE(MenuEnabled(*w));
  EXPECT_EQ(Text(*w, 1), "");
}

TEST_F(PartyWindowTest, ZeroFillOfTheNumber) {
  // With these two bytes a number is filled to five characters: "12" becomes "00012", while
  // "123456" is already longer and stays as it is.
  Options({{60, 1}, {61, 5}});
  AddCustomer("00012", "十二番");
  auto w = Open();
  struct Case {
    const char* typed;
    const char* shown;
  };
  // The cases share one window and the blank one has to come last: the checks after the loop rely
  // on the blank number still being in the box with the focus on it.
  for (const Case& c : std::vector<Case>{{"12", "00012"}, {"123456", "123456"}, {"   ", "   "}}) {
    SCOPED_TRACE(c.typed);
    w->FieldBox(0)->setFocus();
    w->FieldBox(0)->setText(c.typed);
    QTest::keyClick(w->FieldBox(0), Qt::Key_Return);
    EXPECT_EQ(Text(*w, 0), c.shown);
  }
  EXPECT_TRUE(w->FieldBox(0)->hasFocus()) << "Enter on a blank number stays";
  Leave(*w);
  EXPECT_EQ(Text(*w, 0), "") << "leaving a blank number empties it";
  w->FieldBox(0)->setFocus();
  w->FieldBox(0)->setText("12");
  // This time without Enter: leaving the field has to fill first and look up afterwards, since
  // only "00012" is on file and "12" would find nothing.
  Leave(*w);
  EXPECT_EQ(Text(*w, 0), "00012");
  EXPECT_EQ(Text(*w, 1), "十二番") << "the zero-filled number is looked up";
}

TEST_F(PartyWindowTest, RegisterANewCustomerThenChangeIt) {
  auto w = Open();
  w->FieldBox(0)->setText("N1");
  w->FieldBox(1)->setText("山田商店");
  op.Script(MsgAnswer::kYes);
  QTest::mouseClick(w->findChild<QPushButton*>("Command1"), Qt::LeftButton);
  // Texts() is compared as a whole, so an extra message or a changed order fails as well as a
  // missing one.
  ASSERT_EQ(op.Texts(), (std::vector<std::string>{"登録します。\r\nよろしいですか？", "登録しました。"}));
  EXPECT_TRUE(MenuEnabled(*w)) << "f(0) 0: the customer stays on the screen, stored";
  EXPECT_EQ(f.Counter(2, 0), 1);
  // The window now holds record 1. This is what turns the next registration into an update instead
  // of a second customer.
  EXPECT_EQ(w->Form().CurrentRecordNo(), 1);
  w->FieldBox(1)->setText("山田物産");
  op.Clear();
  op.Script(MsgAnswer::kYes);
  w->RegisterCommand();
  EXPECT_EQ(f.Counter(2, 0), 1) << "the stored customer is updated";
  CustomerRecord rec;
  CustomerRecord2 rec2;
  ASSERT_TRUE(ReadCustomerRecord(f.s, 1, rec, rec2));
  EXPECT_EQ(rec.Trimmed(CustomerRecord::name), "山田物産");
  EXPECT_EQ(rec2.Trimmed(CustomerRecord2::postal), "") << "an empty postal code stays empty";
}

TEST_F(PartyWindowTest, ANumberAnotherPcTookAndALockHeldElsewhereAreRefused) {
  auto w = Open();
  // The texts are set without a focus change, so no lookup runs and the window still takes the
  // customer for a new one when the other registration gets in first.
  w->FieldBox(0)->setText("SAME");
  w->FieldBox(1)->setText("こちら");
  AddCustomer("SAME", "あちら");  // another PC registered it after this window looked
  op.Script(MsgAnswer::kYes);
  w->RegisterCommand();
  EXPECT_EQ(op.Shown().back().text, "同一顧客№が存在します。");
  // The one customer counted is the other PC's; the refused registration must not have taken a
  // record.
  EXPECT_EQ(f.Counter(2, 0), 1);
  EXPECT_FALSE(MenuEnabled(*w));

  // A free number, so that the refusal below can come only from the lock and not from the
  // duplicate check.
  w->FieldBox(0)->setText("OTHER");
  const std::string before = f.Snapshot();
  {
    // Holds 256 bytes from offset 256, the second record of the management file, until the end of
    // this block. The registration has to fail while it is held.
    LockHolder other(f.dir / "KANRI.KRT", 1 * 256, 256);
    ASSERT_TRUE(other.Locked());
    op.Clear();
    op.Script(MsgAnswer::kYes);
    w->RegisterCommand();
  }
  EXPECT_EQ(op.Shown().back().text, "登録に失敗しました。\r\n顧客台帳を他で更新中です。");
  EXPECT_EQ(op.Shown().back().icon, MsgIcon::kCritical);
  // Compared inside EXPECT_TRUE so that a difference does not print the whole contents of the
  // files.
  EXPECT_TRUE(f.Snapshot() == before) << "nothing written";
  // A failed registration has to end the registering state too. If it stayed set, the window would
  // take no input and a later register command would stop after its question.
  EXPECT_FALSE(w->Registering());
  EXPECT_TRUE(w->findChild<QPushButton*>("Command1")->isEnabled());
}

TEST_F(PartyWindowTest, AStoredValueTheBoxCutsIsKeptUnlessChanged) {
  const int32_t r = AddCustomer("L1", "", "1234567");
  CustomerRecord rec;
  CustomerRecord2 rec2;
  ASSERT_TRUE(ReadCustomerRecord(f.s, r, rec, rec2));
  const std::string longName = "とても長い名前の株式会社ですよ本当に";  // 36 bytes, the box takes 25
  rec.Set(CustomerRecord::name, longName);
  // Written straight to the slot, because the long name has to be on file without having gone
  // through a box. It has 18 characters of two bytes each; a box of 25 bytes has room for 12 of
  // them.
  ASSERT_EQ(PutSlotRecord(f.s, slot::kCustomer, r, rec.Bytes()), kErrNone);
  auto w = Open();
  w->FieldBox(0)->setText("L1");
  Leave(*w);
  EXPECT_EQ(Text(*w, 3), "123-4567") << "the stored code shown with its hyphen";
  EXPECT_LT(Text(*w, 1).size(), Q(longName).size()) << "shown cut";
  // The name box is not touched, so its cut text must not count as an edit. Writing every box back
  // would shorten the stored name here.
  w->FieldBox(9)->setText("03-0000-0000");  // another field changes
  op.Script(MsgAnswer::kYes);
  w->RegisterCommand();
  ASSERT_TRUE(ReadCustomerRecord(f.s, r, rec, rec2));
  EXPECT_EQ(rec.Trimmed(CustomerRecord::name), longName) << "not cut on save";
  // The hyphen belongs to the display only: the box shows 123-4567 and the file keeps the seven
  // digits.
  EXPECT_EQ(rec2.Trimmed(CustomerRecord2::postal), "1234567");
  // Now the name box itself is changed, and what it holds replaces the long name.
  w->FieldBox(1)->setText("短い名前");
  op.Script(MsgAnswer::kYes);
  w->RegisterCommand();
  ASSERT_TRUE(ReadCustomerRecord(f.s, r, rec, rec2));
  EXPECT_EQ(rec.Trimmed(CustomerRecord::name), "短い名前");
}

TEST_F(PartyWindowTest, AnEmptyNumberAsksForOneAndTheNumberChangeRenumbers) {
  Options({{60, 1}, {61, 4}});
  AddCustomer("0007", "七番");
  auto w = Open();
  w->FieldBox(1)->setText("番号なし");
  op.Script(MsgAnswer::kYes);  // register?
  // Plain pointers for the lambda: std::function needs a copyable callable, which a captured
  // unique_ptr would prevent. The window and the operator both outlive the dialog.
  PartyWindow* window = w.get();
  ScriptedOperator* ops = &op;
  WhenModal("SFrm_CodeInput", [window, ops](QWidget* d) {
    // While the registration runs the window takes no input, and a second register
    // through its key does nothing after its question.
    EXPECT_TRUE(window->Registering());
    EXPECT_FALSE(window->centralWidget()->isEnabled());
    // Queued for the question of the nested register command below, which is asked even though a
    // registration is already running.
    ops->Script(MsgAnswer::kYes);
    const std::size_t shown = ops->Shown().size();
    window->RegisterCommand();
    EXPECT_EQ(ops->Shown().size(), shown + 1) << "only the question";
    auto* text = d->findChild<QLineEdit*>("Text1");
    text->setText("7");
    // "7" is filled to "0007", which record 1 already has.
    QTest::mouseClick(d->findChild<QPushButton*>("Command1(0)"), Qt::LeftButton);  // exists: stays open
    text->setText("8");
    QTest::keyClick(text, Qt::Key_Return);  // zero-fills, moves to 登録
    QTest::mouseClick(d->findChild<QPushButton*>("Command1(0)"), Qt::LeftButton);
  });
  w->RegisterCommand();
  // The five messages in order: the first register's question, the request for a number, the
  // nested register's question, the refusal of 0007, and the success with 0008.
  ASSERT_EQ(op.Texts(), (std::vector<std::string>{"登録します。\r\nよろしいですか？", "顧客№を入力して下さい。",
                                                  "登録します。\r\nよろしいですか？", "同一顧客№が存在します。",
                                                  "登録しました。"}));
  EXPECT_EQ(Text(*w, 0), "") << "the number box stays empty";
  int32_t holder = 0;
  // The window's box is empty, so the ledger itself is asked who holds 0008. It is record 2, the
  // customer registered just now.
  ASSERT_TRUE(RecordHoldingNumber(f.s, LedgerKind::kCustomer, "0008", 0, holder));
  EXPECT_EQ(holder, 2);
  {
    // Registered again with the box still empty, the customer keeps its number: no
    // number is asked for (the dialog would refuse the customer's own).
    QTimer asked;
    // A watchdog for a dialog that should not come. If one opened, its event loop would let this
    // timer fire, report the failure and close it. Otherwise the register command returns and the
    // timer is destroyed with the block.
    asked.setSingleShot(true);
    QObject::connect(&asked, &QTimer::timeout, [] {
      if (QWidget* m = QApplication::activeModalWidget()) {
        ADD_FAILURE() << "asked for a number";
        m->close();
      }
    });
    asked.start(2000);
    w->FieldBox(1)->setText("番号なし二");
    op.Clear();
    op.Script(MsgAnswer::kYes);
    w->RegisterCommand();
    EXPECT_EQ(op.Texts(), (std::vector<std::string>{"登録します。\r\nよろしいですか？", "登録しました。"}));
    // Still two customers: the second registration updated record 2 although the number box was
    // empty.
    EXPECT_EQ(f.Counter(2, 0), 2);
    ASSERT_TRUE(RecordHoldingNumber(f.s, LedgerKind::kCustomer, "0008", 0, holder));
    EXPECT_EQ(holder, 2);
  }

  op.Clear();
  // The old number shown is 0008, so the dialog takes it from the stored record and not from the
  // window's empty box. "9" is then filled to "0009".
  WhenModal("SFrm_CodeChange", [](QWidget* d) {
    EXPECT_EQ(d->findChild<QLineEdit*>("Text1(0)")->text(), "0008");
    auto* text = d->findChild<QLineEdit*>("Text1(1)");
    text->setText("9");
    QTest::keyClick(text, Qt::Key_Return);
    QTest::mouseClick(d->findChild<QPushButton*>("Command1(0)"), Qt::LeftButton);
  });
  w->findChild<QAction*>("MENU_ChangeCode")->trigger();
  EXPECT_EQ(op.Texts(), std::vector<std::string>{"変更しました。"});
  EXPECT_EQ(Text(*w, 0), "0009") << "the window shows the new number";
  EXPECT_EQ(w->Form().CurrentRecordNo(), 2);
}

// Two PCs on one customer: a window loaded before the other's register or renumbering
// says so, writes nothing and keeps its operator's edits; the other window keeps
// pointing at a number that exists.
TEST_F(PartyWindowTest, AStaleWindowIsToldAndKeepsItsEdits) {
  Options({{60, 1}, {61, 5}});
  AddCustomer("00013", "十三番");
  AddCustomer("00041", "四十一番");
  // A second session on the same folder plays the other PC. It gets the same settings as the
  // fixture's session but opens its files itself. Both report to one operator, so `op` logs the
  // messages of both windows in a single sequence.
  Session other(f.dir.Path());
  SetDataFolderPaths(other, f.dir.Path());
  ASSERT_TRUE(OpenKanriFiles(other) && OpenCustomerFileSet(other));
  other.MessageTitle = "CustomerBook";
  other.SetOperator(&op);
  other.files.SetPauseFunction([](int) {});
  DefaultFunctionKeys(other.FunctionKeyTable, 0);
  auto a = Open();
  auto b = std::make_unique<PartyWindow>(other, LedgerKind::kCustomer);
  b->show();
  // Both windows must load the customer before either one writes; that is what makes B's copy
  // stale after A registers. NumberLookup is called directly, because only one window can be
  // active and have the focus.
  for (PartyWindow* w : {a.get(), b.get()}) {
    w->FieldBox(0)->setText("00013");
    w->NumberLookup();  // as leaving the field
    ASSERT_EQ(Text(*w, 1), "十三番");
  }
  a->FieldBox(12)->setText("Aの備考");
  op.Script(MsgAnswer::kYes);
  a->RegisterCommand();
  ASSERT_EQ(op.Shown().back().text, "登録しました。");
  // The comparison point is the state after A's registration; B's refused one must leave exactly
  // this behind.
  const std::string afterA = f.Snapshot();
  b->FieldBox(8)->setText("099-999-9999");
  op.Clear();
  op.Script(MsgAnswer::kYes);
  b->RegisterCommand();
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{"登録します。\r\nよろしいですか？",
                                                  "他で変更されています。\r\n顧客を呼び出し直してから、変更をやり直して下さい。"}));
  EXPECT_TRUE(f.Snapshot() == afterA) << "nothing written";
  EXPECT_EQ(Text(*b, 8), "099-999-9999") << "the edit stays on the screen";
  // A's remark is on file by now, but B's box is still empty: the refusal does not reload the
  // record over the operator's edits.
  EXPECT_EQ(Text(*b, 12), "");
  EXPECT_EQ(b->Form().CurrentRecordNo(), 1);
  EXPECT_TRUE(MenuEnabled(*b));

  // B renumbers 00041 to 00043 through its dialog; A, still showing 00041, changes it.
  for (PartyWindow* w : {a.get(), b.get()}) {
    w->FieldBox(0)->setText("00041");
    w->NumberLookup();
  }
  op.Clear();
  WhenModal("SFrm_CodeChange", [](QWidget* d) {
    auto* text = d->findChild<QLineEdit*>("Text1(1)");
    text->setText("43");
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(d->findChild<QPushButton*>("Command1(0)"), Qt::Key_Return);
    // The polling stops after this one answer, so a dialog still open here would block the test
    // for good; it is closed and reported instead.
    if (d->isVisible()) {
      ADD_FAILURE() << "the second Enter did not register";
      d->close();
    }
  });
  b->findChild<QAction*>("MENU_ChangeCode")->trigger();
  ASSERT_EQ(op.Texts(), std::vector<std::string>{"変更しました。"});
  EXPECT_EQ(Text(*b, 0), "00043");
  a->FieldBox(12)->setText("Aの備考");
  op.Clear();
  op.Script(MsgAnswer::kYes);
  a->RegisterCommand();
  // rfind with position 0 tests whether the text begins with these words; the rest of the message
  // is not compared.
  EXPECT_EQ(op.Shown().back().text.rfind("他で変更されています。", 0), 0u) << op.Shown().back().text;
  EXPECT_EQ(Text(*a, 12), "Aの備考");
  // FindByNumber gives the record number, or 0 when nobody has the number. Record 2 is the same
  // customer as before, now found only under 00043.
  EXPECT_EQ(b->Form().FindByNumber("00043"), 2) << "B's window shows a number that exists";
  EXPECT_EQ(b->Form().FindByNumber("00041"), 0);
  // The window works on `other`, so it goes before that session's files are closed.
  b.reset();
  CloseAllSlots(other);
  other.SetOperator(nullptr);
}

// The register key pressed in the number field, without leaving it: the number is
// zero-filled as the dialogs do, and a loaded record is not renumbered by it.
TEST_F(PartyWindowTest, TheRegisterKeyInTheNumberFieldZeroFillsAndDoesNotRenumber) {
  Options({{60, 1}, {61, 5}});
  AddCustomer("00013", "十三番");
  AddCustomer("0205", "短い番号");  // kept as given by an import
  auto w = Open();
  w->FieldBox(0)->setFocus();
  w->FieldBox(0)->setText("00013");
  Leave(*w);
  ASSERT_EQ(w->Form().CurrentRecordNo(), 1);
  const std::string before = f.Snapshot();
  w->FieldBox(0)->setFocus();
  // The focus stays in the number field, so no lookup runs and record 1 is still the one loaded
  // when F7 registers. "99" becomes "00099", which differs from the loaded 00013, and the
  // registration is refused.
  w->FieldBox(0)->setText("99");
  op.Script(MsgAnswer::kYes);
  QTest::keyClick(w->FieldBox(0), Qt::Key_F7);
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{
                            "登録します。\r\nよろしいですか？",
                            "顧客№が呼び出した顧客と違います。\r\n顧客№を変更するときは、ツールメニューの「顧客№変更」で行って下さい。"}));
  EXPECT_TRUE(f.Snapshot() == before) << "nothing written";
  EXPECT_EQ(Text(*w, 0), "00099");
  EXPECT_TRUE(w->FieldBox(0)->hasFocus());
  EXPECT_EQ(w->Form().FindByNumber("00013"), 1);

  // A new customer typed "99": stored as 00099, which the number field then finds.
  op.Script(MsgAnswer::kYes);
  w->ClearCommand();
  w->FieldBox(0)->setText("99");
  w->FieldBox(1)->setText("九十九番");
  w->FieldBox(0)->setFocus();
  op.Clear();
  op.Script(MsgAnswer::kYes);
  QTest::keyClick(w->FieldBox(0), Qt::Key_F7);
  ASSERT_EQ(op.Shown().back().text, "登録しました。");
  EXPECT_EQ(w->Form().FindByNumber("00099"), 3);
  // The lookup takes its argument as it stands. "99" finds nothing, which shows that the customer
  // was stored under the filled number only.
  EXPECT_EQ(w->Form().FindByNumber("99"), 0);

  // A stored number shorter than the fill registers as stored.
  w->Browse(true);  // after 00099 comes 0205
  ASSERT_EQ(w->Form().CurrentRecordNo(), 2);
  ASSERT_EQ(Text(*w, 0), "0205");
  w->FieldBox(12)->setText("備考");
  // Here the fill would turn the loaded 0205 into 00205 and the registration would be refused as a
  // renumbering. A number unchanged since it was loaded therefore has to be left alone.
  w->FieldBox(0)->setFocus();
  op.Clear();
  op.Script(MsgAnswer::kYes);
  QTest::keyClick(w->FieldBox(0), Qt::Key_F7);
  EXPECT_EQ(op.Shown().back().text, "登録しました。");
  EXPECT_EQ(w->Form().FindByNumber("0205"), 2);
}

// In the number dialogs Enter in the box moves to 登録 and the next Enter registers; a
// refused number puts the focus back in the box.
TEST_F(PartyWindowTest, EnterTwiceRegistersInTheNumberDialogs) {
  AddCustomer("C1", "一番");
  // Opened with show(), which does not block, so the test drives the dialog directly and needs no
  // WhenModal.
  krt::ui::NumberChangeDialog change(f.s, LedgerKind::kCustomer, 1, nullptr);
  change.show();
  QApplication::setActiveWindow(&change);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&change));
  auto* box = change.findChild<QLineEdit*>("Text1(1)");
  auto* ok = change.findChild<QPushButton*>("Command1(0)");
  box->setFocus();
  box->setText("C1");
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_TRUE(ok->hasFocus());
  QTest::keyClick(ok, Qt::Key_Return);
  // C1 is the customer's own number. It is refused with its own message, different from the one
  // for a number somebody else has.
  EXPECT_EQ(op.Texts(), std::vector<std::string>{"同じ番号です。"});
  EXPECT_TRUE(box->hasFocus()) << "back in the new-number box";
  EXPECT_FALSE(change.Changed());
  // The same dialog goes on after the refusal, so an operator can correct the number without
  // opening it again.
  box->setText("C2");
  QTest::keyClick(box, Qt::Key_Return);
  QTest::keyClick(ok, Qt::Key_Return);
  EXPECT_EQ(op.Shown().back().text, "変更しました。");
  EXPECT_TRUE(change.Changed());

  krt::ui::NumberEntryDialog entry(f.s, LedgerKind::kCustomer, nullptr);
  entry.show();
  QApplication::setActiveWindow(&entry);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&entry));
  auto* text = entry.findChild<QLineEdit*>("Text1");
  text->setFocus();
  text->setText("C7");
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClick(entry.findChild<QPushButton*>("Command1(0)"), Qt::Key_Return);
  EXPECT_EQ(entry.Entered(), "C7");
}

TEST_F(PartyWindowTest, TheRequestersCustomerListIsStoredAtOnce) {
  f.s.MessageTitle = "SenderBook";
  AddCustomer("C1", "一番");
  AddCustomer("C2", "二番");
  RequesterRecord q;
  q.Set(RequesterRecord::partyNo, "Q1");
  q.Set(RequesterRecord::name, "依頼主");
  int32_t qr = 0;
  RequesterRecord1 list;
  RecordWriteFailure why;
  // The 1 in the last list is the record number of C1, which makes C1 the only row when the
  // requester is loaded.
  ASSERT_TRUE(RegisterRequester(f.s, qr, q, {{}, {1}}, list, why));
  auto w = Open(LedgerKind::kRequester);
  w->FieldBox(0)->setText("Q1");
  Leave(*w);
  auto* rows = w->findChild<QTreeWidget*>("LstView");
  ASSERT_EQ(rows->topLevelItemCount(), 1);
  EXPECT_EQ(rows->topLevelItem(0)->text(1), "一番");
  // The first Enter looks up the typed number, the second, pressed in the list, chooses the row
  // and closes the dialog.
  WhenModal("SFrm_TokuisakiHELP", [](QWidget* d) {
    auto* text = d->findChild<QLineEdit*>("Text1");
    text->setText("C2");
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(d->findChild<QTreeWidget*>("LstView"), Qt::Key_Return);
  });
  w->AddCustomerCommand();
  ASSERT_EQ(rows->topLevelItemCount(), 2);
  RequesterRecord stored;
  RequesterRecord1 onFile;
  ASSERT_TRUE(ReadRequesterRecord(f.s, qr, stored, onFile));
  // The list holds record numbers, not customer numbers: the second place has 2, the record of C2.
  // The requester was not registered in between.
  EXPECT_EQ(onFile.Get(RequesterRecord1::customerList[1]), 2) << "stored at once";
  rows->setCurrentItem(rows->topLevelItem(0));
  op.Script(MsgAnswer::kYes);
  w->DeleteCustomerCommand();
  EXPECT_EQ(op.Shown().back().text, "コード：C1\r\n名前：一番\r\nを顧客リストから削除します。\r\nよろしいですか？");
  ASSERT_TRUE(ReadRequesterRecord(f.s, qr, stored, onFile));
  // The list closes up after a removal: {1, 2} becomes {2, 0}, and the 0 marks a free place.
  EXPECT_EQ(onFile.Get(RequesterRecord1::customerList[0]), 2);
  EXPECT_EQ(onFile.Get(RequesterRecord1::customerList[1]), 0);
}

// A registration that fails keeps the window as the operator left it, the customer
// list's rows included; registering again stores them.
TEST_F(PartyWindowTest, AFailedRegistrationKeepsTheListsRows) {
  f.s.MessageTitle = "SenderBook";
  AddCustomer("C1", "一番");
  AddCustomer("C2", "二番");
  RequesterRecord q;
  q.Set(RequesterRecord::partyNo, "Q1");
  q.Set(RequesterRecord::name, "依頼主");
  int32_t qr = 0;
  RequesterRecord1 list;
  RecordWriteFailure why;
  ASSERT_TRUE(RegisterRequester(f.s, qr, q, {{}, {1}}, list, why));
  auto w = Open(LedgerKind::kRequester);
  w->FieldBox(0)->setText("Q1");
  w->NumberLookup();
  auto* rows = w->findChild<QTreeWidget*>("LstView");
  ASSERT_EQ(rows->topLevelItemCount(), 1);
  {
    // The lock lasts to the end of the block and so covers both attempts: the store made when the
    // customer is added and the registration after it.
    LockHolder other(f.dir / "KANRI.KRT", 41 * 256, 256);  // record 42
    ASSERT_TRUE(other.Locked());
    WhenModal("SFrm_TokuisakiHELP", [](QWidget* d) {
      auto* text = d->findChild<QLineEdit*>("Text1");
      text->setText("C2");
      QTest::keyClick(text, Qt::Key_Return);
      QTest::keyClick(d->findChild<QTreeWidget*>("LstView"), Qt::Key_Return);
    });
    w->AddCustomerCommand();  // its store fails: the row stays on the screen
    ASSERT_EQ(rows->topLevelItemCount(), 2);
    // A second kind of edit next to the added row, to show that the failure keeps the boxes as
    // well as the list.
    w->FieldBox(9)->setText("q@example.jp");
    op.Script(MsgAnswer::kYes);
    w->RegisterCommand();
    EXPECT_EQ(op.Shown().back().text, "登録に失敗しました。\r\n依頼主台帳を他で更新中です。");
  }
  EXPECT_EQ(rows->topLevelItemCount(), 2) << "the rows as the operator left them";
  EXPECT_EQ(Text(*w, 9), "q@example.jp");
  op.Script(MsgAnswer::kYes);
  // The lock is released by now. Nothing is entered again, so what gets stored can only be what
  // the window had kept.
  w->RegisterCommand();
  EXPECT_EQ(op.Shown().back().text, "登録しました。");
  RequesterRecord stored;
  RequesterRecord1 onFile;
  ASSERT_TRUE(ReadRequesterRecord(f.s, qr, stored, onFile));
  EXPECT_EQ(onFile.Get(RequesterRecord1::customerList[0]), 1);
  EXPECT_EQ(onFile.Get(RequesterRecord1::customerList[1]), 2);
  EXPECT_EQ(stored.Trimmed(RequesterRecord::email), "q@example.jp");
}

TEST_F(PartyWindowTest, TheNumberDialogsOfTheFourLedgers) {
  f.s.FarmLabel = "農園";
  struct Case {
    LedgerKind ledger;
    const char* entryCaption;
    const char* changeCaption;
    const char* title;
    int maxLength;
  };
  // Goods numbers are one character shorter than the others, 8 against 9. The farm's messages
  // carry a title made with its label, while the other three use the session's title as it is.
  const std::vector<Case> cases = {
      {LedgerKind::kCustomer, "顧客№入力", "顧客№変更", "CustomerBook", 9},
      {LedgerKind::kRequester, "依頼主№入力", "依頼主№変更", "CustomerBook", 9},
      {LedgerKind::kFarm, "農園№入力", "農園№変更", "農園台帳登録", 9},
      {LedgerKind::kGoods, "商品№入力", "商品№変更", "CustomerBook", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entryCaption);
    op.Clear();
    krt::ui::NumberEntryDialog entry(f.s, c.ledger, nullptr);
    EXPECT_EQ(entry.windowTitle(), Q(c.entryCaption));
    EXPECT_EQ(entry.findChild<QLineEdit*>("Text1")->maxLength(), c.maxLength);
    // Called on a dialog that was never shown. With nothing typed it has to give its message and
    // leave Entered() empty.
    entry.Register();  // nothing typed
    ASSERT_EQ(op.Shown().size(), 1u);
    EXPECT_EQ(op.Shown()[0].caption, c.title);
    EXPECT_EQ(op.Shown()[0].text, LedgerWord(f.s, c.ledger) + "№を入力して下さい。");
    EXPECT_EQ(entry.Entered(), "");
    krt::ui::NumberChangeDialog change(f.s, c.ledger, 1, nullptr);
    EXPECT_EQ(change.windowTitle(), Q(c.changeCaption));
    // The old number is there to be read only; the new one goes into the other box.
    EXPECT_FALSE(change.findChild<QLineEdit*>("Text1(0)")->isEnabled());
  }
}

TEST_F(PartyWindowTest, EnterInThePostalCodeFillsTheAddressLines) {
  std::filesystem::create_directories(f.dir / "Postal");
  // Copied once, outside the loop: copy_file fails if the target exists, and both windows read the
  // same data folder.
  std::filesystem::copy_file(std::string(WS_TEST_FIXTURES) + "/postal/PostalCodes.tsv", f.dir / "Postal/PostalCodes.tsv");
  for (LedgerKind ledger : {LedgerKind::kCustomer, LedgerKind::kRequester}) {
    SCOPED_TRACE(ledger == LedgerKind::kCustomer ? "customer" : "requester");
    auto w = Open(ledger);
    QLineEdit* postal = w->FieldBox(3);
    postal->setFocus();
    // Seven digits typed without the hyphen: Enter puts it in and spreads the address over two
    // lines, town first and district second.
    postal->setText("0287302");
    QTest::keyClick(postal, Qt::Key_Return);
    EXPECT_EQ(postal->text(), "028-7302");
    EXPECT_EQ(Text(*w, 4), "岩手県八幡平市");
    EXPECT_EQ(Text(*w, 5), "八幡平温泉郷");
    // The customer's third line is the first empty one; the requester goes on to line 2.
    EXPECT_TRUE(w->FieldBox(ledger == LedgerKind::kCustomer ? 6 : 5)->hasFocus());
    postal->setFocus();
    // Too short for a postal code, so no hyphen is put in.
    postal->setText("123");
    QTest::keyClick(postal, Qt::Key_Return);
    EXPECT_EQ(postal->text(), "123") << "three characters stay as typed";
  }
}

TEST_F(PartyWindowTest, EnterInTheNameFillsAnEmptyReading) {
  auto w = Open();
  w->FieldBox(1)->setFocus();
  w->FieldBox(1)->setText("山田");
  QTest::keyClick(w->FieldBox(1), Qt::Key_Return);
  EXPECT_TRUE(w->FieldBox(2)->hasFocus());
  EXPECT_EQ(Text(*w, 2), "ﾔﾏﾀﾞ");
  // A reading differing from the one the name gives, so that a second fill would be noticed.
  w->FieldBox(2)->setText("ﾀﾅｶ");
  w->FieldBox(1)->setFocus();
  QTest::keyClick(w->FieldBox(1), Qt::Key_Return);
  EXPECT_EQ(Text(*w, 2), "ﾀﾅｶ") << "a reading present is left alone";
}

TEST_F(PartyWindowTest, StartUpNeedsTheManagementFileAdminSetupMade) {
  Session program(f.dir / "prog");
  program.SetOperator(&op);
  program.MessageTitle = "SenderBook";
  std::filesystem::create_directories(f.dir / "prog");
  // The program folder exists but holds no Common.INI, so the data folder is unknown.
  EXPECT_FALSE(krt::ui::StartRegistrationProgram(program, LedgerKind::kRequester));
  EXPECT_EQ(op.Shown().back().text, "管理台帳登録を先に行って下さい。") << "no Common.INI";
  std::filesystem::create_directories(f.dir / "empty");
  {
    std::ofstream ini(f.dir / "prog/Common.INI", std::ios::binary);
    ini << "[FILE]\r\nFOLDER=" << (f.dir / "empty") << "\r\n";
  }
  op.Clear();
  EXPECT_FALSE(krt::ui::StartRegistrationProgram(program, LedgerKind::kRequester));
  ASSERT_FALSE(op.Shown().empty());
  EXPECT_EQ(op.Shown().back().text, "管理台帳登録を先に行って下さい。") << "a data folder without KANRI.KRT";
  // Creating an empty management file here would hide a wrong FOLDER setting: the program would
  // start on blank ledgers.
  EXPECT_FALSE(std::filesystem::exists(f.dir / "empty/KANRI.KRT")) << "no data set is made here";
  {
    std::ofstream ini(f.dir / "prog/Common.INI", std::ios::binary | std::ios::trunc);
    ini << "[FILE]\r\nFOLDER=" << f.dir.Path() << "\r\n";
  }
  op.Clear();
  EXPECT_TRUE(krt::ui::StartRegistrationProgram(program, LedgerKind::kRequester));
  EXPECT_TRUE(op.Shown().empty());
  // The program's files are closed before the management file is cut below.
  CloseAllSlots(program);
  // A management file cut short is not started on: its blank counters would number
  // parties already stored.
  const std::string kanri = ReadFileBytes(f.dir / "KANRI.KRT");
  // 20 * 256 bytes leave records 1 to 20 whole. The first record that cannot be read is 21, the
  // number the message gives.
  std::filesystem::resize_file(f.dir / "KANRI.KRT", 20 * 256);
  op.Clear();
  EXPECT_FALSE(krt::ui::StartRegistrationProgram(program, LedgerKind::kRequester));
  EXPECT_EQ(op.Texts(), (std::vector<std::string>{"管理ファイルの設定を読み込めませんでした。\r\n(KANRI.KRT 21)"}));
  WriteFileBytes(f.dir / "KANRI.KRT", kanri);
  program.SetOperator(nullptr);
}

// A paste or an input-method commit into a registration box or a number dialog passes
// the box's character kind as each typed key does: refused whole when any character is
// not allowed, taken when all are.
TEST_F(PartyWindowTest, PastesAndInputMethodCommitsFollowTheCharacterKind) {
  KanriByteRecord kinds;
  kinds.Set(KanriByteRecord::v[0], 3);  // the number: half-width digits
  kinds.Set(KanriByteRecord::v[1], 1);  // the name: half-width characters
  // The kinds are on file before the window and the dialogs are made further down.
  ASSERT_EQ(PutSlotRecord(f.s, 0, 11, kinds.Bytes()), kErrNone);
  enum How { kPaste, kCommit };
  struct Case {
    const char* name;
    How how;
    const char* text;
    bool taken;
  };
  // The refused texts are mixed on purpose: "AB-1" contains a digit that a filter would let
  // through, so the empty result proves that the whole insertion is refused.
  const Case cases[] = {{"paste into digits", kPaste, "AB-1", false},
                        {"commit into digits", kCommit, "ＡＢ１", false},
                        {"digits pasted", kPaste, "12", true},
                        {"digits committed", kCommit, "34", true}};
  // Clears the box, inserts the text in one of the two ways and returns what the box then holds,
  // so an empty result means refused.
  auto insert = [](QLineEdit* e, How how, const char* text) {
    e->setFocus();
    e->clear();
    if (how == kPaste) {
      QApplication::clipboard()->setText(QString::fromUtf8(text));
      e->paste();
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(QString::fromUtf8(text));
      // sendEvent delivers the commit before it returns, so the text can be read straight away.
      QApplication::sendEvent(e, &commit);
    }
    return e->text().toStdString();
  };
  auto w = Open();
  krt::ui::NumberEntryDialog entry(f.s, LedgerKind::kCustomer, nullptr);
  krt::ui::NumberChangeDialog change(f.s, LedgerKind::kCustomer, 1, nullptr);
  // The dialogs' boxes take a customer number too, so the kind set for the window's number box
  // must hold in all three.
  const std::pair<const char*, QLineEdit*> boxes[] = {{"the window's number", w->FieldBox(0)},
                                                      {"the number entry dialog", entry.findChild<QLineEdit*>("Text1")},
                                                      {"the number change dialog", change.findChild<QLineEdit*>("Text1(1)")}};
  for (const auto& [where, box] : boxes) {
    ASSERT_NE(box, nullptr) << where;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(where) + ": " + c.name);
      EXPECT_EQ(insert(box, c.how, c.text), c.taken ? c.text : "");
    }
  }
  // The name takes half-width text only.
  EXPECT_EQ(insert(w->FieldBox(1), kCommit, "ﾔﾏﾀﾞ"), "ﾔﾏﾀﾞ");
  EXPECT_EQ(insert(w->FieldBox(1), kCommit, "山田"), "");
  // One full-width character refuses the whole paste; the "ab" before it is not kept.
  EXPECT_EQ(insert(w->FieldBox(1), kPaste, "ab山"), "");
}

}  // namespace
}  // namespace krt::test
