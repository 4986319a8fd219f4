// FarmBook's and GoodsBook's windows as an operator drives them: the farm label in the
// caption, labels, tool tips, menu and message titles of both editions; the goods
// window's layout by edition and its cool kind; the designated goods list added to,
// removed from and reordered (stored at once, a failed store shown), full at 200 rows,
// and a goods item that can no longer be read kept in its place; a phone the record
// cannot hold refused before anything is written.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <functional>

#include "../ledgers/LedgerFixture.h"
#include "common/Cp932.h"
#include "common/KanriFiles.h"
#include "common/ui/QtText.h"
#include "registration/FarmGoodsWrite.h"
#include "registration/ui/PartyWindow.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

using krt::ui::PartyWindow;
using krt::ui::Q;
using krt::ui::U8;

// Once a modal window of that name runs, `act` answers it; a window that never comes
// fails the test instead of hanging it.
void AnswerModal(const QString& name, std::function<void(QWidget*)> act) {
  auto* timer = new QTimer(qApp);
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal->objectName() == name && modal->isVisible()) {
      act(modal);
    } else if (clock->elapsed() > 5000) {
      ADD_FAILURE() << "no modal window " << name.toStdString();
      if (modal) modal->close();
    } else {
      return;
    }
    timer->stop();
    timer->deleteLater();
    delete clock;
  });
  timer->start(10);
}

class FarmGoodsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(OpenFarmFileSet(f.s) && OpenGoodsFileSet(f.s));
    f.s.FarmLabel = "農園";
    f.s.FarmNameLabel = "農園名";
    f.s.MessageTitle = "農園Book";
    f.s.SetOperator(&op);
    f.s.files.SetPauseFunction([](int) {});
    DefaultFunctionKeys(f.s.FunctionKeyTable, 0);
  }
  void TearDown() override { f.s.SetOperator(nullptr); }

  int32_t AddGoods(const std::string& number, const std::string& name) {
    GoodsRecord rec;
    rec.Set(GoodsRecord::goodsNo, number);
    rec.Set(GoodsRecord::goodsName, name);
    int32_t r = 0;
    RecordWriteFailure why;
    EXPECT_TRUE(RegisterGoods(f.s, r, rec, true, why));
    return r;
  }
  int32_t AddFarm(const std::string& number, const std::vector<int32_t>& goods) {
    FarmRecord rec;
    rec.Set(FarmRecord::partyNo, number);
    rec.Set(FarmRecord::name, "農園" + number);
    int32_t r = 0;
    FarmRecord1 list;
    RecordWriteFailure why;
    EXPECT_TRUE(RegisterFarm(f.s, r, rec, goods, list, why));
    return r;
  }
  std::vector<int32_t> StoredList(int32_t r) {
    FarmRecord rec;
    FarmRecord1 list;
    EXPECT_TRUE(ReadFarmRecord(f.s, r, rec, list));
    std::vector<int32_t> v = GoodsListNumbers(list);
    v.erase(std::find(v.begin(), v.end(), 0), v.end());
    return v;
  }
  std::unique_ptr<PartyWindow> Open(LedgerKind ledger) {
    auto w = std::make_unique<PartyWindow>(f.s, ledger);
    w->show();
    QApplication::setActiveWindow(w.get());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  // The farm of that number on the screen, as typing it and leaving the field does.
  void Call(PartyWindow& w, const QString& number) {
    w.FieldBox(0)->setFocus();
    w.FieldBox(0)->setText(number);
    w.FieldBox(1)->setFocus();
  }
  QTreeWidget* Rows(PartyWindow& w) { return w.findChild<QTreeWidget*>("LstView"); }
  QStringList Names(PartyWindow& w) {
    QStringList v;
    for (int i = 0; i < Rows(w)->topLevelItemCount(); ++i) v << Rows(w)->topLevelItem(i)->text(1);
    return v;
  }
  void Select(PartyWindow& w, int row) {
    Rows(w)->setCurrentItem(Rows(w)->topLevelItem(row));
    Rows(w)->topLevelItem(row)->setSelected(true);
  }
  void Options(std::initializer_list<std::pair<int, int>> bytes) {
    KanriMgmtRecord rec;
    ReadSlotRecord(f.s, 0, kanri::kEntryOptions, rec);
    for (auto [i, v] : bytes) rec.Set(KanriMgmtRecord::f[static_cast<std::size_t>(i)], static_cast<uint8_t>(v));
    ASSERT_EQ(PutSlotRecord(f.s, 0, kanri::kEntryOptions, rec.Bytes()), kErrNone);
  }
  void Click(PartyWindow& w, const char* name) { w.findChild<QPushButton*>(name)->click(); }
  QString Tip(PartyWindow& w, const char* name) { return w.findChild<QWidget*>(name)->toolTip(); }

  LedgerFolder f;
  ScriptedOperator op;
};

TEST_F(FarmGoodsWindowTest, TheFarmLabelInBothEditions) {
  struct Case {
    int edition;
    const char *label, *nameLabel;
  };
  for (const Case c : {Case{1, "農園", "農園名"}, Case{0, "場所(農園)", "名前"}, Case{1, "", ""}}) {
    SCOPED_TRACE(c.label);
    // The program reads the labels beside it and titles its messages with its caption.
    Session program(f.dir / "prog");
    std::filesystem::create_directories(f.dir / "prog");
    {
      std::ofstream ini(f.dir / "prog/Common.INI", std::ios::binary | std::ios::trunc);
      ini << "[FILE]\r\nFOLDER=" << f.dir.Path() << "\r\n";
      std::ofstream sys(f.dir / "prog/SysCommon.INI", std::ios::binary | std::ios::trunc);
      sys << ToCp932("[商品情報]\r\n種類=" + std::to_string(c.edition) + "\r\n名称=" + c.label +
                     "\r\n名称の名前用=" + c.nameLabel + "\r\n");
    }
    program.SetOperator(&op);
    program.files.SetPauseFunction([](int) {});
    ASSERT_TRUE(krt::ui::StartRegistrationProgram(program, LedgerKind::kFarm));
    const std::string label = c.label, name = c.nameLabel;
    EXPECT_EQ(program.MessageTitle, label + "Book");
    EXPECT_EQ(program.Edition, c.edition);
    {
      PartyWindow w(program, LedgerKind::kFarm);
      EXPECT_EQ(U8(w.windowTitle()), label + "Book");
      EXPECT_EQ(U8(w.findChild<QLabel*>("Label1(0)")->text()), label + "№(&N):");
      EXPECT_EQ(U8(w.findChild<QLabel*>("Label1(1)")->text()), name + "(&M):");
      EXPECT_EQ(U8(w.FieldBox(0)->toolTip()), label + "№を入力して下さい。");
      EXPECT_EQ(U8(w.FieldBox(1)->toolTip()), name + "を入力して下さい。");
      EXPECT_EQ(U8(Tip(w, "Command2(0)")), label + "№順で次の" + label + "を呼び出します。");
      EXPECT_EQ(U8(Tip(w, "Command2(1)")), label + "№順で前の" + label + "を呼び出します。");
      EXPECT_EQ(U8(Tip(w, "Command4")), label + "一覧画面を開きます。");
      EXPECT_EQ(U8(Tip(w, "Cmd_KokyakuFurigana")), name + "のフリガナを取得します。");
      EXPECT_EQ(U8(w.findChild<QAction*>("MENU_ChangeCode")->text()), label + "№変更(&C)...");
      // A registration's messages carry the caption; so does the new entry's question.
      w.FieldBox(0)->setText("P1");
      w.FieldBox(1)->setText("一番");
      op.Clear();
      w.RegisterCommand();
      ASSERT_FALSE(op.Shown().empty());
      EXPECT_EQ(op.Shown().back().text, "登録しました。");
      EXPECT_EQ(op.Shown().back().caption, label + "Book");
      op.Script(MsgAnswer::kNo);
      w.NewCommand();
      EXPECT_EQ(op.Shown().back().text, "読込" + label + "の内容を新規データにしますか？");
      w.FieldBox(0)->setText("");
      w.FieldBox(1)->setText("二番");
      op.Clear();
      AnswerModal("SFrm_CodeInput", [](QWidget* d) { d->close(); });
      w.RegisterCommand();
      ASSERT_GE(op.Shown().size(), 2u);
      EXPECT_EQ(op.Shown()[1].text, label + "№を入力して下さい。") << "an empty number is asked for";
      EXPECT_EQ(op.Shown()[1].caption, label + "Book");
    }
    CloseAllSlots(program);
    // The next case starts from an empty ledger, and its journal as an initialisation
    // leaves it (the units it holds are of the files emptied).
    for (const char* base : {"PLACE", "PLACE1", "KANRI", "PLACEJ"})
      std::filesystem::resize_file(f.dir / (std::string(base) + ".KRT"), 0);
    std::filesystem::resize_file(f.dir / "KANRI.KRT", 57 * 256);  // a whole management file, blank
    for (int k = 1; k <= 5; ++k)
      for (const char* part : {"", "M", "S"})
        std::filesystem::resize_file(f.dir / ("PLACES" + std::to_string(k) + part + ".KRT"), 0);
  }
}

TEST_F(FarmGoodsWindowTest, TheGoodsWindowByEdition) {
  for (int edition : {0, 1}) {
    SCOPED_TRACE(edition);
    f.s.Edition = edition;
    f.s.MessageTitle = "GoodsBook";
    auto w = Open(LedgerKind::kGoods);
    EXPECT_EQ(w->windowTitle(), "GoodsBook");
    EXPECT_EQ(w->FieldBox(2)->isVisible(), edition == 0) << "the goods size (規格)";
    for (int i = 3; i <= 9; ++i) EXPECT_FALSE(w->FieldBox(i)->isVisible()) << i;
    auto* cool = w->CoolBox();
    ASSERT_NE(cool, nullptr);
    auto* coolLabel = w->findChild<QLabel*>(edition == 0 ? "Label1(3)" : "Label1(2)");
    EXPECT_EQ(coolLabel->text(), "クール(&C):");
    EXPECT_TRUE(coolLabel->isVisible());
    EXPECT_EQ(coolLabel->buddy(), cool);
    EXPECT_EQ(cool->count(), 3);
    EXPECT_EQ(cool->itemText(2), "冷蔵");
    EXPECT_EQ(w->findChild<QPushButton*>("Command5"), nullptr) << "no new button";
  }
}

TEST_F(FarmGoodsWindowTest, GoodsAreRegisteredWithTheirCoolKind) {
  f.s.MessageTitle = "GoodsBook";
  auto w = Open(LedgerKind::kGoods);
  w->FieldBox(0)->setText("10");
  w->CoolBox()->setCurrentIndex(2);
  op.Clear();
  w->RegisterCommand();
  ASSERT_GE(op.Shown().size(), 2u);
  EXPECT_EQ(op.Shown()[1].text, "品名を入力して下さい。");
  EXPECT_EQ(f.Counter(kanri::kGoodsCounter, 0), 0) << "nothing written";
  w->FieldBox(1)->setText("りんご");
  w->FieldBox(2)->setText("5kg");
  w->RegisterCommand();
  EXPECT_EQ(op.Shown().back().text, "登録しました。");
  GoodsRecord stored;
  ASSERT_TRUE(ReadGoodsRecord(f.s, 1, stored));
  EXPECT_EQ(stored.Get(GoodsRecord::coolKind), 2);
  EXPECT_EQ(stored.Trimmed(GoodsRecord::spec), "5kg");
  // The clear key keeps the chosen kind; the new entry starts again from none.
  op.Script(MsgAnswer::kYes);
  w->ClearCommand();
  EXPECT_EQ(w->CoolBox()->currentIndex(), 2);
  EXPECT_EQ(w->FieldBox(5)->text(), "0");
  w->NewCommand();
  EXPECT_EQ(w->CoolBox()->currentIndex(), 0);
  // Browsing shows the stored kind.
  w->Browse(true);
  EXPECT_EQ(w->FieldBox(1)->text(), "りんご");
  EXPECT_EQ(w->CoolBox()->currentIndex(), 2);
  // Enter on the cool kind never changes it.
  w->CoolBox()->setFocus();
  QTest::keyClick(w->CoolBox(), Qt::Key_Down);
  EXPECT_EQ(w->CoolBox()->currentIndex(), 2);
}

TEST_F(FarmGoodsWindowTest, TheDesignatedGoodsAreAddedRemovedAndReordered) {
  for (const char* n : {"1", "2", "3"}) AddGoods(n, std::string("品") + n);
  const int32_t farm = AddFarm("P1", {1});
  auto w = Open(LedgerKind::kFarm);
  Call(*w, "P1");
  EXPECT_EQ(Names(*w), QStringList({"品1"}));
  // Add through the goods lookup: stored at once.
  auto choose = [&](const char* number) {
    AnswerModal("SFrm_SyouhinHELP", [number](QWidget* d) {
      auto* text = d->findChild<QLineEdit*>("Text1");
      text->setText(number);
      QTest::keyClick(text, Qt::Key_Return);
      QTest::keyClick(d->findChild<QTreeWidget*>("LstView"), Qt::Key_Return);
    });
    w->AddGoodsCommand();
  };
  choose("2");
  choose("3");
  EXPECT_EQ(Names(*w), QStringList({"品1", "品2", "品3"}));
  EXPECT_EQ(StoredList(farm), (std::vector<int32_t>{1, 2, 3}));
  op.Clear();
  choose("2");
  EXPECT_EQ(Rows(*w)->topLevelItemCount(), 3) << "listed once";
  EXPECT_TRUE(op.Shown().empty()) << "without a message";
  EXPECT_EQ(w->focusWidget(), w->FieldBox(1)) << "the focus goes to the name";

  // ▼ exchanges the selected row with the next; the selection stays on its place.
  Select(*w, 0);
  Click(*w, "Cmd_SyouhinMove(0)");
  EXPECT_EQ(Names(*w), QStringList({"品2", "品1", "品3"}));
  EXPECT_EQ(StoredList(farm), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(Rows(*w)->indexOfTopLevelItem(Rows(*w)->currentItem()), 0);
  Click(*w, "Cmd_SyouhinMove(0)");
  EXPECT_EQ(StoredList(farm), (std::vector<int32_t>{1, 2, 3})) << "pressed again, back";
  Select(*w, 2);
  Click(*w, "Cmd_SyouhinMove(1)");
  EXPECT_EQ(StoredList(farm), (std::vector<int32_t>{1, 3, 2}));
  // ▲ on the first row and ▼ on the last change nothing.
  Select(*w, 0);
  Click(*w, "Cmd_SyouhinMove(1)");
  Select(*w, 2);
  Click(*w, "Cmd_SyouhinMove(0)");
  EXPECT_EQ(StoredList(farm), (std::vector<int32_t>{1, 3, 2}));

  // Removal asks first.
  Rows(*w)->clearSelection();
  op.Clear();
  Click(*w, "Cmd_SyouhinList(1)");
  EXPECT_EQ(op.Shown().back().text, "商品リストから削除する商品が選択されていません。");
  Select(*w, 1);
  op.Script(MsgAnswer::kNo);
  Click(*w, "Cmd_SyouhinList(1)");
  EXPECT_EQ(op.Shown().back().text, "コード：3\r\n名前：品3\r\nを商品リストから削除します。\r\nよろしいですか？");
  EXPECT_EQ(StoredList(farm), (std::vector<int32_t>{1, 3, 2}));
  Select(*w, 1);
  op.Script(MsgAnswer::kYes);
  Click(*w, "Cmd_SyouhinList(1)");
  EXPECT_EQ(Names(*w), QStringList({"品1", "品2"}));
  EXPECT_EQ(StoredList(farm), (std::vector<int32_t>{1, 2}));

  // Rows given to a farm before its first registration go in with it.
  op.Script(MsgAnswer::kNo);
  w->NewCommand();
  EXPECT_EQ(Rows(*w)->topLevelItemCount(), 0);
  choose("3");
  w->FieldBox(0)->setText("P2");
  w->FieldBox(1)->setText("二番");
  w->RegisterCommand();
  EXPECT_EQ(StoredList(2), (std::vector<int32_t>{3}));
}

TEST_F(FarmGoodsWindowTest, TwoHundredRowsAreTheLimit) {
  std::vector<int32_t> goods;
  for (int i = 1; i <= 200; ++i) goods.push_back(AddGoods(std::to_string(i), "品"));
  AddFarm("P1", goods);
  auto w = Open(LedgerKind::kFarm);
  Call(*w, "P1");
  ASSERT_EQ(Rows(*w)->topLevelItemCount(), 200);
  op.Clear();
  w->AddGoodsCommand();  // no lookup opens: a modal dialog here would hang the test
  EXPECT_EQ(op.Shown().back().text, "これ以上商品リストに追加することはできません。");
  // The last row moves up and all 200 places are stored.
  Select(*w, 199);
  Click(*w, "Cmd_SyouhinMove(1)");
  const std::vector<int32_t> stored = StoredList(1);
  ASSERT_EQ(stored.size(), 200u);
  EXPECT_EQ(stored[198], 200);
  EXPECT_EQ(stored[199], 199);
}

TEST_F(FarmGoodsWindowTest, AGoodsItemGoneMeanwhileKeepsItsPlaceAndAFailedStoreIsShown) {
  for (const char* n : {"1", "2", "3"}) AddGoods(n, std::string("品") + n);
  const int32_t farm = AddFarm("P1", {3, 2, 1});
  auto w = Open(LedgerKind::kFarm);
  Call(*w, "P1");
  ASSERT_EQ(Rows(*w)->topLevelItemCount(), 3);
  // The goods ledger loses its last two items (initialised and one registered again).
  f.SetCounter(kanri::kGoodsCounter, 0, 1);
  Select(*w, 2);
  Click(*w, "Cmd_SyouhinMove(1)");
  EXPECT_EQ(StoredList(farm), (std::vector<int32_t>{3, 1, 2})) << "no number dropped";
  EXPECT_EQ(Names(*w), QStringList({"(商品3を読み込めません)", "品1", "(商品2を読み込めません)"}));
  // A new load shows the same rows.
  Call(*w, "");
  Call(*w, "P1");
  EXPECT_EQ(Rows(*w)->topLevelItemCount(), 3);

  // Another PC holds the farm ledger's lock: the change stays on the screen, the stored
  // list as it was, and the operator is told.
  LockHolder other(f.dir / "KANRI.KRT", 49 * 256, 256);
  ASSERT_TRUE(other.Locked());
  op.Clear();
  Select(*w, 0);
  Click(*w, "Cmd_SyouhinMove(0)");
  ASSERT_FALSE(op.Shown().empty());
  EXPECT_EQ(op.Shown().back().text, "指定商品の登録に失敗しました。");
  EXPECT_EQ(op.Shown().back().icon, MsgIcon::kCritical);
  EXPECT_EQ(Names(*w).at(0), "品1");
  EXPECT_EQ(StoredList(farm), (std::vector<int32_t>{3, 1, 2}));
}

TEST_F(FarmGoodsWindowTest, APhoneTheRecordCannotHoldIsRefusedAsTyped) {
  auto w = Open(LedgerKind::kFarm);
  w->FieldBox(0)->setText("P1");
  w->FieldBox(1)->setText("一番");
  w->FieldBox(5)->setText("03-1234-5678 内線1234");  // 25 bytes: the box takes 30
  op.Clear();
  w->RegisterCommand();
  ASSERT_GE(op.Shown().size(), 2u);
  EXPECT_EQ(op.Shown()[1].text, "電話番号は20バイト以内で入力して下さい。");
  EXPECT_EQ(f.Counter(kanri::kFarmCounter, 0), 0) << "nothing written";
  EXPECT_EQ(w->FieldBox(5)->text(), "03-1234-5678 内線1234") << "kept as typed";
  EXPECT_EQ(w->focusWidget(), w->FieldBox(5));
  w->FieldBox(5)->setText("03-1234-5678");
  w->RegisterCommand();
  EXPECT_EQ(op.Shown().back().text, "登録しました。");
  EXPECT_EQ(f.Counter(kanri::kFarmCounter, 0), 1);
}

TEST_F(FarmGoodsWindowTest, EnterOnTheCoolKindRegistersOnlyWhenTheOptionSaysSo) {
  f.s.MessageTitle = "GoodsBook";
  for (int option : {0, 1}) {
    SCOPED_TRACE(option);
    Options({{1, option}});
    auto w = Open(LedgerKind::kGoods);
    w->FieldBox(0)->setFocus();
    w->FieldBox(0)->setText(QString::number(10 + option));
    w->FieldBox(1)->setFocus();  // leaving the number clears the rest: a new item
    w->FieldBox(1)->setText("りんご");
    w->CoolBox()->setCurrentIndex(1);
    w->CoolBox()->setFocus();
    op.Clear();
    QTest::keyClick(w->CoolBox(), Qt::Key_Return);
    EXPECT_EQ(w->CoolBox()->currentIndex(), 1);
    EXPECT_EQ(f.Counter(kanri::kGoodsCounter, 0), option) << "registered by Enter only with f(1) = 1";
    if (option == 1) {
      ASSERT_FALSE(op.Shown().empty());
      EXPECT_EQ(op.Shown().back().text, "登録しました。");
    }
  }
}

TEST_F(FarmGoodsWindowTest, GoodsNumbersAreZeroFilledAndCalledUp) {
  f.s.MessageTitle = "GoodsBook";
  AddGoods("00012", "みかん");
  Options({{62, 1}, {63, 5}});
  auto w = Open(LedgerKind::kGoods);
  struct Case {
    const char* typed;
    const char* shown;
    bool found;
  };
  for (const Case c : {Case{"12", "00012", true}, Case{"123456", "123456", false}, Case{"   ", "", false}}) {
    SCOPED_TRACE(c.typed);
    w->FieldBox(0)->setFocus();
    w->FieldBox(0)->setText(c.typed);
    w->FieldBox(1)->setFocus();
    EXPECT_EQ(w->FieldBox(0)->text(), c.shown);
    EXPECT_EQ(w->FieldBox(1)->text(), c.found ? "みかん" : "");
    EXPECT_EQ(w->findChild<QAction*>("MENU_ChangeCode")->isEnabled(), c.found);
    EXPECT_EQ(w->FieldBox(5)->text(), "0");
  }
}

TEST_F(FarmGoodsWindowTest, EnterInTheFarmsPostalCodeFillsItsOneAddressLine) {
  std::filesystem::create_directories(f.dir / "Postal");
  std::filesystem::copy_file(std::string(WS_TEST_FIXTURES) + "/postal/PostalCodes.tsv", f.dir / "Postal/PostalCodes.tsv");
  auto w = Open(LedgerKind::kFarm);
  QLineEdit* postal = w->FieldBox(3);
  postal->setFocus();
  postal->setText("0287302");
  QTest::keyClick(postal, Qt::Key_Return);
  EXPECT_EQ(postal->text(), "028-7302");
  EXPECT_EQ(w->FieldBox(4)->text(), "岩手県八幡平市八幡平温泉郷");
  EXPECT_EQ(w->FieldBox(5)->text(), "") << "the phone is left alone";
}

TEST_F(FarmGoodsWindowTest, FarmsAreBrowsedInNumberOrderWithTheirGoods) {
  AddGoods("1", "品1");
  AddFarm("P3", {1});
  AddFarm("P1", {});
  AddFarm("P2", {});
  auto w = Open(LedgerKind::kFarm);
  QStringList seen;
  for (int i = 0; i < 4; ++i) {
    w->Browse(true);
    seen << w->FieldBox(0)->text();
  }
  EXPECT_EQ(seen, QStringList({"P1", "P2", "P3", "P3"})) << "the last stays";
  EXPECT_EQ(Names(*w), QStringList({"品1"}));
  w->Browse(false);
  EXPECT_EQ(w->FieldBox(0)->text(), "P2");
  EXPECT_EQ(Rows(*w)->topLevelItemCount(), 0) << "each load refills the list";
}

}  // namespace
}  // namespace krt::test
