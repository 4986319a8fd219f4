// The print check window: the run's choice of items per kind, the paper test within
// half a point, the messages of each outcome, and that it never starts a print job.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "printing/FakePrinters.h"
#include "printing/PrintFixture.h"
#include "printing/ui/PrintCheckDialog.h"
#include "printing/ui/WaybillPrinting.h"

namespace krt::test {
namespace {

// Runs the dialog against a recording device and a fake printer catalog, both passed to its
// constructor, so paper size, refusals and known printers are set by each test. The operator
// collects the messages that would otherwise be shown.
struct CheckDialogTest : ::testing::Test {
  void SetUp() override {
    // The choices outlive a dialog, so without this call one test's unchecked items would carry
    // over into the next.
    ui::PrintCheckDialog::ForgetChoices();  // as at a program's start
    fx.s.SetOperator(&op);
    catalog.printers["Laser"] = {};
    // All three kinds start with a printer the catalog knows; a test that wants a missing one
    // overwrites the setting.
    for (int kind : {0, 1, 2}) fx.SetPrinter(kind, "Laser");
  }
  std::vector<std::pair<std::string, bool>> Entries(QDialog& d) {
    auto* list = d.findChild<QListWidget*>("Lst_Item");
    std::vector<std::pair<std::string, bool>> out;
    for (int i = 0; i < list->count(); ++i)
      out.push_back({list->item(i)->text().toStdString(), list->item(i)->checkState() == Qt::Checked});
    return out;
  }
  // The label must match one entry exactly. The assertion leaves only this helper, not the calling
  // test.
  void SetChecked(QDialog& d, const char* label, bool on) {
    auto* list = d.findChild<QListWidget*>("Lst_Item");
    const auto found = list->findItems(QString::fromUtf8(label), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << label;
    found[0]->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
  // Runs one whole check in a new window and returns the last message, or an empty string when
  // none came. Messages from opening the window are cleared before the click, and choices
  // remembered from earlier windows still apply.
  std::string Checked(int kind) {
    ui::PrintCheckDialog d(fx.s, kind, nullptr, &device, &catalog);
    op.Clear();
    QTest::mouseClick(d.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    return op.Texts().empty() ? std::string() : op.Texts().back();
  }

  PrintFixture fx{1};
  ScriptedOperator op;
  RecordingDevice device;
  FakeCatalog catalog;
};

TEST_F(CheckDialogTest, CaptionsAndLists) {
  struct Case {
    int kind;
    const char* caption;
    std::size_t entries;
    const char* first;
    const char* last;
  } cases[] = {
      {0, "印刷設定確認 - 通常便", 44, "日付　受付日(年)", "クール欄　冷蔵"},
      {1, "印刷設定確認 - コレクト便", 36, "日付　受付日(年)", "金額欄　代金引換額"},
      {2, "印刷設定確認", 37, "日付　受付日(年)", "クール欄　冷蔵"},
  };
  for (const Case& c : cases) {
    ui::PrintCheckDialog d(fx.s, c.kind, nullptr, &device, &catalog);
    EXPECT_EQ(d.windowTitle().toStdString(), c.caption);
    const auto entries = Entries(d);
    ASSERT_EQ(entries.size(), c.entries) << c.kind;
    EXPECT_EQ(entries.front().first, c.first);
    EXPECT_EQ(entries.back().first, c.last);
    for (const auto& [label, on] : entries) EXPECT_TRUE(on) << label;
  }
  // The farm entries sit in the middle of the list, so they are checked by index and not by its
  // ends.
  ui::PrintCheckDialog farm(fx.s, 2, nullptr, &device, &catalog);
  const auto entries = Entries(farm);
  EXPECT_EQ(entries[30].first, "農園　郵便番号") << "the farm labels of the settings";
  EXPECT_EQ(entries[32].first, "農園　農園名");
}

TEST_F(CheckDialogTest, TheChoiceLastsForTheRunPerKind) {
  {
    ui::PrintCheckDialog d(fx.s, 0, nullptr, &device, &catalog);
    SetChecked(d, "お届け先　郵便番号", false);
    // Leaving by Cancel keeps the choice too: the next window of this kind still has the item
    // unchecked.
    QTest::mouseClick(d.findChild<QPushButton*>("CancelButton"), Qt::LeftButton);
  }
  {
    ui::PrintCheckDialog d(fx.s, 0, nullptr, &device, &catalog);
    // Exactly the one label must be off; every other entry has to be on.
    for (const auto& [label, on] : Entries(d)) EXPECT_EQ(on, label != "お届け先　郵便番号") << label;
  }
  {
    ui::PrintCheckDialog other(fx.s, 1, nullptr, &device, &catalog);
    for (const auto& [label, on] : Entries(other)) EXPECT_TRUE(on) << "kind 1 has its own choice: " << label;
  }
  ui::PrintCheckDialog::ForgetChoices();
  ui::PrintCheckDialog d(fx.s, 0, nullptr, &device, &catalog);
  for (const auto& [label, on] : Entries(d)) EXPECT_TRUE(on) << "a new run: " << label;
}

// The sizes work out at 1440 units to the inch: 6480 is 4.5 inches and 11520 is 8. Half a point is
// then 10 units, so a height 1 unit off passes and one 11 units off fails either way. Width is
// only a lower bound: 21600 (15 inches) passes, 11500 does not.
TEST_F(CheckDialogTest, PaperHeightsWithinHalfAPointPass) {
  struct Case {
    double height, width;
    bool passes;
  } cases[] = {{6480, 11520, true}, {6479, 11520, true}, {6481, 11520, true}, {6480, 21600, true},
               {6469, 11520, false}, {6491, 11520, false}, {6480, 11500, false}};
  for (const Case& c : cases) {
    device.reportedHeight = c.height;
    device.reportedWidth = c.width;
    EXPECT_EQ(Checked(0), c.passes ? "設定項目は印刷範囲内に収まります。"
                                   : "用紙が正しく設定されていません。\r\n使用するプリンタドライバーの設定を確認してください。")
        << c.height << " x " << c.width;
  }
  EXPECT_TRUE(device.docs.empty()) << "the check never starts a print job";
}

// Each outcome is set up from a state where the check would otherwise pass. At ten columns to the
// inch the farm block ends at 8.6 inches, hence the failure of kind 2.
TEST_F(CheckDialogTest, OutcomesAndTheirMessages) {
  // The farm block (50 columns from column 36) runs past an 8-inch form.
  EXPECT_EQ(Checked(2), "農園欄の住所が正常に印刷できません。");
  EXPECT_EQ(Checked(1), "設定項目は印刷範囲内に収まります。");

  fx.SetPrinter(0, "Gone");
  EXPECT_EQ(Checked(0), "現在選択されているプリンタ Gone の情報がこのPCに存在しません。\r\n印刷設定画面を開きプリンタを登録しなおしてください。");
  EXPECT_EQ(op.Texts().size(), 1u) << "only the job's own message";

  // The known printer has to be back first, or the missing-printer message would hide the refusal
  // tested next.
  fx.SetPrinter(0, "Laser");
  device.refuse = true;
  EXPECT_EQ(Checked(0), ui::kPrinterNotReady);
  device.refuse = false;

  {
    ui::PrintCheckDialog d(fx.s, 0, nullptr, &device, &catalog);
    for (const auto& [label, on] : Entries(d)) SetChecked(d, label.c_str(), false);
    // A height of 100 would bring the paper message if the paper were examined, so the message
    // below proves that the empty choice is caught earlier.
    device.reportedHeight = 100;  // not even looked at
    op.Clear();
    QTest::mouseClick(d.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"確認項目が一つもチェックされていません。"});
  }
  EXPECT_TRUE(device.docs.empty());
}

TEST_F(CheckDialogTest, AnUncheckedItemIsSkipped) {
  // With the margins at zero, only the adjustment on the next line can move the item off the form.
  fx.SetMargins(0, 0, 0);
  fx.SetAdjustment(0, 7, 0, -10);  // the consignee's postal code 10 mm above the form
  EXPECT_EQ(Checked(0), "お届先欄の郵便番号が正常に印刷できません。");
  {
    ui::PrintCheckDialog d(fx.s, 0, nullptr, &device, &catalog);
    // The settings still put the postal code above the form; the check passes because an unchecked
    // item's position is not examined.
    SetChecked(d, "お届け先　郵便番号", false);
    op.Clear();
    QTest::mouseClick(d.findChild<QPushButton*>("OKButton"), Qt::LeftButton);
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"設定項目は印刷範囲内に収まります。"});
  }
}

}  // namespace
}  // namespace krt::test
