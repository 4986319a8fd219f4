// The HandWaybillPrint window: what it shows of the entry window, its commands, the
// print of typed and called-up waybills into a PDF read back with poppler's tools, and
// that nothing it does writes a data file.

#include "HandWindowFixture.h"
#include "common/IniFile.h"
#include "handprint/HandPrint.h"
#include "printing_ui/PdfSupport.h"

namespace krt::test {
namespace {

using H = WaybillHeadRecord;

// Find reports a missing widget as a failure, so every field checked as hidden here must still
// exist in the window under its name; dropping one instead of hiding it breaks this test.
TEST_F(HandWindowTest, TheEntryWindowWithoutDatesSavingAndTheHiddenFields) {
  auto& w = Open();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("HandWaybillPrint"));
  EXPECT_FALSE(Find("Frm_Date")->isVisible());
  // The first block stands right below the own-number row.
  EXPECT_EQ(TopTwips(Find("Frm_Irainushi")), 375);
  // The sum is 9465 twips and starts from the 375 at which the first block stands, so a gap left
  // where the dates were would show in the height as well.
  EXPECT_EQ(w.ClientHeightTwips(), 375 + 2640 + 2940 + 375 + 2 * 675 + 1470 + 315);
  EXPECT_FALSE(Find("Cmd_Action(0)")->isVisible());
  EXPECT_FALSE(Find("Cmd_Action(2)")->isVisible());
  EXPECT_EQ(Find<QPushButton>("Cmd_Action(4)")->text(), QStringLiteral("クリア"));
  for (const char* name : {"Cmd_Action(1)", "Cmd_Action(3)", "Cmd_UpDown(0)", "Cmd_UpDown(1)", "Cmd_DenpyouList"})
    EXPECT_TRUE(Find(name)->isVisible()) << name;
  for (const char* name : {"Txt_Kokyaku(2)", "Txt_Kokyaku(5)", "Txt_Kokyaku(6)", "Txt_Kokyaku(10)", "Txt_Irainushi(2)",
                           "Txt_Irainushi(6)", "Cmd_KokyakuFurigana", "Cmd_IrainushiFurigana", "RText02(1)",
                           "Cmb_KibouTime", "RText02(5)", "RText02(6)", "RText02(7)", "RText02(14)", "MText01(3)"})
    EXPECT_FALSE(Find(name)->isVisible()) << name;
  for (const char* name : {"Txt_Kokyaku(1)", "Txt_Kokyaku(3)", "Txt_Kokyaku(4)", "Txt_Kokyaku(9)", "Txt_Irainushi(8)",
                           "RText02(0)", "Cmb_HinmeiKind", "Cmb_Leisure", "Cmb_Cool", "MText01(2)", "MText01(16)"})
    EXPECT_TRUE(Find(name)->isVisible()) << name;
  EXPECT_FALSE(Menu("MENU_WRITE")->isVisible());
  EXPECT_FALSE(Menu("MENU_DELETE")->isVisible());
  EXPECT_EQ(Menu("MENU_NEW")->text(), QStringLiteral("クリア(&N)"));
  EXPECT_TRUE(Menu("MENU_PrintInfo(0)")->isVisible());
  EXPECT_FALSE(Menu("MENU_PrintInfo(2)")->isVisible());
  EXPECT_FALSE(Menu("MENU_ChangeCode")->isVisible());
  EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("Text1"));
}

TEST_F(HandWindowTest, RegisterAndDeleteDoNothingAndClearAsksNothing) {
  H stored;
  stored.Set(H::consigneeName, "呼出");
  h.folder.AddWaybill(7, stored);
  auto& w = Open();
  TypeInto(Find<QLineEdit>("Text1"), "7");
  // TypeInto leaves the focus in the field. The number calls its waybill up only once the focus
  // has moved on, which Leave does by going to the customer block.
  Leave(Find<QLineEdit>("Text1"));
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("呼出"));
  TypeInto(Edit("Txt_Kokyaku", 1), QStringLiteral("変更"));
  // 0 and 2 are the numbers of the two hidden buttons. RunCommand reaches the commands without
  // them, and the keys below are tried too, since hiding a button alone would not stop either way.
  for (int command : {0, 2}) w.RunCommand(command);
  QTest::keyClick(Edit("Txt_Kokyaku", 1), Qt::Key_F7);
  QTest::keyClick(Edit("Txt_Kokyaku", 1), Qt::Key_W, Qt::ControlModifier);
  QTest::keyClick(Edit("Txt_Kokyaku", 1), Qt::Key_D, Qt::ControlModifier);
  // Neither a question nor a refusal may appear, although the called-up waybill has an unsaved
  // edit at this point.
  EXPECT_TRUE(h.folder.op.Shown().empty());
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("変更"));
  Find<QPushButton>("Cmd_Action(4)")->click();
  EXPECT_TRUE(h.folder.op.Shown().empty());
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QString());
  EXPECT_EQ(Find<QLineEdit>("Text1")->text(), QString());
  // Record number 0 means that no stored waybill is behind the screen any more.
  EXPECT_EQ(w.Core().CurrentRecordNo(), 0);
  EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>("Text1"));
  EXPECT_TRUE(Find("Cmd_Action(3)")->isEnabled()) << "the header row is enabled again";
}

TEST_F(HandWindowTest, AnEmptyScreenIsNotPrinted) {
  Open();
  // A value in this field alone does not make the screen count as filled.
  TypeInto(Edit("RText02", 0), "1");
  window->RunCommand(ui::WaybillEntryWindow::kPrint);
  EXPECT_EQ(h.folder.op.Texts(), std::vector<std::string>{hand::kMsgNothingToPrint});
  // The refusal comes before the number of copies is asked for.
  EXPECT_TRUE(asked.empty());
}

TEST_F(HandWindowTest, ThreeCopiesWithoutResetAreOnePdfOfThreePagesAndNoEmptyLastPage) {
  if (!ToolsThere()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) are not installed";
  TempDir out;
  const std::string pdf = out / "hand.pdf";
  auto& w = Open();
  w.SetPrintTarget(pdf);
  TypeInto(Edit("Txt_Kokyaku", 1), QStringLiteral("山田太郎"));
  TypeInto(Edit("Txt_Kokyaku", 7), QStringLiteral("東京都千代田区"));
  TypeInto(Edit("Txt_Irainushi", 1), QStringLiteral("発送商店"));
  TypeInto(Edit("MText01", 1), QStringLiteral("りんご"));
  // The window's copies asker reads this member at each call, so it can be set after Open and
  // stays 3 for the second print below.
  copies = 3;
  QTest::keyClick(Edit("MText01", 1), Qt::Key_F4);
  EXPECT_EQ(asked, std::vector<int>{1});
  EXPECT_EQ(h.folder.op.Texts(), std::vector<std::string>{hand::ConfirmPrintText(0, 3)});
  EXPECT_EQ(ui::HandWaybillWindow::LastCopies(), 3);
  ASSERT_EQ(PdfPages(pdf), 3);
  // The size is in points, 72 to the inch: 576 x 324 is 8 x 4.5 inches.
  EXPECT_EQ(PdfPageSize(pdf), "576 x 324");
  std::map<int, std::string> pages;
  // The words of a page are joined without spaces, so a text that pdftotext splits into several
  // words is still found.
  for (const auto& word : PdfWords(pdf)) pages[word.page] += word.text;
  // A page without words gets no entry in the map, so three entries also prove that none of the
  // three pages is blank.
  ASSERT_EQ(pages.size(), 3u);
  for (const auto& [page, text] : pages) {
    for (const char* t : {"山田太郎", "東京都千代田区", "発送商店", "りんご"})
      EXPECT_NE(text.find(t), std::string::npos) << t << " on page " << page << ": " << text;
  }
  // The name stands where the form's grid puts it: column 9, row 11.5, the top margin 2 mm.
  bool found = false;
  for (const auto& word : PdfWords(pdf)) {
    if (word.page != 1 || word.text.rfind("山", 0) != 0) continue;
    found = true;
    // Ten columns to the inch: column 9 is 0.9 inch, or 64.8 points, give or take 3.
    EXPECT_NEAR(word.xMin, 9 / 10.0 * 72, 3);
    // Six rows to the inch: 11.5 / 6 is 1.917 inches, the margin adds 0.079, and 1.995 inches make
    // about 143.7 points.
    EXPECT_NEAR(word.yMin, (11.5 / 6 + 2 * 0.039375) * 72, 6);
  }
  // Without this, a page on which no word starts with the character would pass with its position
  // never measured.
  EXPECT_TRUE(found);
  // The next print asks with the number chosen last; No prints nothing more.
  std::filesystem::remove(pdf);
  h.folder.op.Script(MsgAnswer::kNo);
  w.RunCommand(ui::WaybillEntryWindow::kPrint);
  // The number is asked for before the confirmation, whose text contains it, so the second entry
  // appears even though the answer is No.
  EXPECT_EQ(asked, (std::vector<int>{1, 3}));
  EXPECT_FALSE(std::filesystem::exists(pdf));
}

TEST_F(HandWindowTest, TypingCallingUpSteppingAndPrintingWriteNoDataFile) {
  if (!ToolsThere()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) are not installed";
  h.folder.AddCustomer("00001", "台帳の顧客", "03-0000-0000");
  H a, b;
  a.Set(H::consigneeName, "一番");
  b.Set(H::consigneeName, "二番");
  b.Set(H::collectFlag, -1);
  b.Set(H::waybillKind, 1);
  WaybillLineRecord line;
  line.Set(WaybillLineRecord::goodsName, "みかん");
  h.folder.AddWaybill(1, a, {line});
  const int32_t second = h.folder.AddWaybill(2, b);
  // The snapshot is taken after the records are stored and before the window opens. It maps each
  // path to its bytes, so an added, removed or changed file shows up in the comparison. The PDF
  // goes to a folder of its own and stays out of it.
  const auto before = Files(h.folder.dir.Path());
  TempDir out;
  const std::string pdf = out / "hand.pdf";
  auto& w = Open();
  w.SetPrintTarget(pdf);
  // Called up by its number, typed over, printed, stepped, listed, printed again.
  TypeInto(Find<QLineEdit>("Text1"), "1");
  Leave(Find<QLineEdit>("Text1"));
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("一番"));
  TypeInto(Edit("Txt_Kokyaku", 0), "00001");
  // Enter in the code field fetches the customer from the ledger over the called-up name.
  QTest::keyClick(Edit("Txt_Kokyaku", 0), Qt::Key_Return);
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("台帳の顧客"));
  TypeInto(Edit("Txt_Irainushi", 1), QStringLiteral("新しい依頼主"));
  QTest::keyClick(Edit("Txt_Irainushi", 1), Qt::Key_Return);
  w.RunCommand(ui::WaybillEntryWindow::kPrint);
  ASSERT_EQ(PdfPages(pdf), 1);
  Find<QPushButton>("Cmd_UpDown(0)")->click();
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("二番"));
  h.dialogs.waybill = second;
  Find<QPushButton>("Cmd_DenpyouList")->click();
  w.RunCommand(ui::WaybillEntryWindow::kPrint);
  // The second waybill, stored with kind 1, is confirmed with form 1, where the typed one in the
  // test above gave 0.
  EXPECT_EQ(h.folder.op.Texts().back(), hand::ConfirmPrintText(1, 1));
  Find<QPushButton>("Cmd_UpDown(1)")->click();
  EXPECT_EQ(Edit("Txt_Kokyaku", 1)->text(), QStringLiteral("一番"));
  Find<QPushButton>("Cmd_Action(4)")->click();
  // Compared while the window is still open, so that a write by the commands is not confused with
  // what closing writes.
  EXPECT_EQ(Files(h.folder.dir.Path()), before);
  // Closing writes the program's own state and nothing else.
  window->close();
  auto after = Files(h.folder.dir.Path());
  ASSERT_EQ(after.count("HandWaybillPrint.INI"), 1u);
  std::string order;
  ReadIniString(h.folder.dir / "HandWaybillPrint.INI", "State", "InputState", order);
  EXPECT_EQ(order, "102");
  // With this one file taken out the maps must match again, which also means it was not there
  // before the window closed.
  after.erase("HandWaybillPrint.INI");
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace krt::test
