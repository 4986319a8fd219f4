// The copies dialog, the farm edition's window, and the print settings' check as this
// program runs it: on the hand-written forms.

#include <QListWidget>

#include "HandWindowFixture.h"
#include "handprint/HandPrint.h"
#include "handprint/ui/CopiesDialog.h"
#include "printing/FakePrinters.h"
#include "printing/ui/PrintCheckDialog.h"
#include "printing_ui/PdfSupport.h"

namespace krt::test {
namespace {

TEST(CopiesDialog, OpensWithTheLastNumberSelectedAndTakesOnlyDigits) {
  struct Case {
    int shown;
    const char* keys;  // typed over the selected number; "\b" Backspace
    int copies;
  } cases[] = {{0, "", 1}, {3, "", 3}, {3, "12", 12}, {1, "a5", 5}, {5, "\b", 5}, {2, "0", 0}, {1, "123456", 1234}};
  for (const Case& c : cases) {
    ui::CopiesDialog dialog(c.shown, nullptr);
    dialog.show();
    auto* text = dialog.findChild<QLineEdit*>(QStringLiteral("Text1"));
    ASSERT_NE(text, nullptr);
    text->setFocus();
    text->selectAll();
    EXPECT_EQ(text->selectedText(), QString::number(c.shown <= 0 ? 1 : c.shown));
    for (const char* k = c.keys; *k; ++k) {
      if (*k == '\b') QTest::keyClick(text, Qt::Key_Backspace);
      else QTest::keyClicks(text, QString(QChar(*k)));
    }
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.keys;
    EXPECT_EQ(dialog.Copies(), c.copies) << c.shown << " " << c.keys;
  }
  // An emptied field counts as one; closing without OK keeps the number shown.
  ui::CopiesDialog emptied(4, nullptr);
  emptied.findChild<QLineEdit*>(QStringLiteral("Text1"))->clear();
  emptied.Accept();
  EXPECT_EQ(emptied.Copies(), 1);
  ui::CopiesDialog closed(4, nullptr);
  closed.reject();
  EXPECT_EQ(closed.Copies(), 4);
}

struct HandFarmWindowTest : HandWindowTest {
  HandFarmWindowTest() : HandWindowTest(1) {}
};

TEST_F(HandFarmWindowTest, TheFarmEditionPrintsTheFarmFormWithoutAKindLine) {
  if (!ToolsThere()) GTEST_SKIP() << "poppler-utils (pdfinfo, pdftotext) are not installed";
  TempDir out;
  const std::string pdf = out / "farm.pdf";
  auto& w = Open();
  w.SetPrintTarget(pdf);
  EXPECT_FALSE(Menu("MENU_PrintInfo(0)")->isVisible());
  EXPECT_FALSE(Menu("MENU_PrintInfo(1)")->isVisible());
  EXPECT_TRUE(Menu("MENU_PrintInfo(2)")->isVisible());
  EXPECT_FALSE(Find("Txt_PlaceMeisai(0)")->isVisible());
  EXPECT_FALSE(Find("Cmb_PlaceMeisai")->isVisible());
  EXPECT_TRUE(Find("Cmb_PlaceMeisai_Cool")->isVisible());
  TypeInto(Edit("Txt_Place", 3), QStringLiteral("高原農園"));
  TypeInto(Edit("Txt_PlaceMeisai", 3), QStringLiteral("りんご"));
  w.RunCommand(ui::WaybillEntryWindow::kPrint);
  EXPECT_EQ(h.folder.op.Texts(), std::vector<std::string>{hand::ConfirmPrintText(2, 1)});
  ASSERT_EQ(PdfPages(pdf), 1);
  std::string all;
  for (const auto& word : PdfWords(pdf)) all += word.text;
  for (const char* t : {"高原農園", "りんご"}) EXPECT_NE(all.find(t), std::string::npos) << t << " in " << all;
}

TEST_F(HandWindowTest, ThePrintSettingsCheckMeasuresTheHandForms) {
  Open();
  RecordingDevice device;
  FakeCatalog catalog;
  catalog.printers["Form-Printer"] = {};
  PrinterRecord p;
  p.Set(PrinterRecord::deviceName, "Form-Printer");
  ASSERT_EQ(PutSlotRecord(h.folder.s, slot::kKanri2, 2, p.Bytes()), kErrNone);
  // A printable width of 5.5 inches, and a height CUPS rounded by five twips.
  device.lostTwips = 2.5 * 1440;
  device.reportedHeight = 4.5 * 1440 + 5;
  ui::PrintCheckDialog::ForgetChoices();
  ui::PrintCheckDialog check(h.folder.s, 0, window.get(), &device, &catalog);
  auto* list = check.findChild<QListWidget*>(QStringLiteral("Lst_Item"));
  ASSERT_NE(list, nullptr);
  auto tick = [&](std::initializer_list<int> items) {
    for (int i = 0; i < list->count(); ++i) {
      const int item = list->item(i)->data(Qt::UserRole).toInt();
      list->item(i)->setCheckState(std::find(items.begin(), items.end(), item) != items.end() ? Qt::Checked
                                                                                               : Qt::Unchecked);
    }
  };
  // The desired month and day lie past 5.5 inches on the entry forms; these forms print
  // neither, so the check finds nothing to measure.
  tick({26, 27});
  h.folder.op.Clear();
  check.Check();
  EXPECT_EQ(h.folder.op.Texts(), std::vector<std::string>{"設定項目は印刷範囲内に収まります。"});
  // The consignee's first address line is 50 columns from column 9: past 5.5 inches.
  tick({9});
  h.folder.op.Clear();
  check.Check();
  EXPECT_EQ(h.folder.op.Texts(), std::vector<std::string>{"お届先欄の住所1が正常に印刷できません。"});
}

}  // namespace
}  // namespace krt::test
