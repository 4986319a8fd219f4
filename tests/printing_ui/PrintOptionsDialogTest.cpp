// The print options window: what it shows from KANRI2, the font-size field's rules,
// the paper questions of a save, and that a save which fails keeps the window open.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QAbstractItemView>
#include <cstdlib>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "printing/FakePrinters.h"
#include "printing/PrintFixture.h"
#include "printing/ui/PrintOptionsDialog.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

// Offers three printers that differ in what the paper and bin rules depend on. Dot-Matrix has a
// fitting 15 x 4.5 inch paper and two bins. Laser and Plain both have only A4 and no bins, but
// Laser, by its last flag, also takes a waybill page of its own size. The helpers read the
// settings back from the file, so a test sees what was stored and not what the window holds.
struct OptionsTest : ::testing::Test {
  void SetUp() override {
    fx.s.SetOperator(&op);
    catalog.printers["Dot-Matrix"] = {{Paper("na_letter_8.5x11in", 8.5, 11), Paper("tractor_15x4.5in", 15, 4.5)},
                                      {{"auto", "自動"}, {"tractor", "トラクタ"}},
                                      false};
    catalog.printers["Laser"] = {{Paper("iso_a4_210x297mm", 8.27, 11.69, 423)}, {}, true};
    catalog.printers["Plain"] = {{Paper("iso_a4_210x297mm", 8.27, 11.69, 423)}, {}, false};
    // The printer a window falls back on when the stored name is not in the catalog.
    catalog.defaultPrinter = "Laser";
  }
  // Finds a control by its object name and type; a wrong name or another widget class is reported
  // as a failure with the name.
  template <class W>
  W* C(QWidget& d, const char* name) {
    W* w = d.findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }
  // The raw bytes of the settings file, read past the session, so that comparing two copies shows
  // a change in any record.
  std::string Kanri2() const { return ReadFileBytes(fx.dir / "Data/KANRI2.KRT"); }
  FontPaperRecord Font(int32_t record) {
    FontPaperRecord f;
    ReadFontPaperRecord(fx.s, record, f, kKanri2File);
    return f;
  }
  PaperBinRecord Bins(int32_t record) {
    PaperBinRecord b;
    ReadPaperBinRecord(fx.s, record, b, kKanri2File);
    return b;
  }
  std::string Printer(int32_t record) {
    PrinterRecord p;
    ReadPrinterRecord(fx.s, record, p, kKanri2File);
    // The name is a fixed-length field, so its padding has to go before it can be compared with a
    // plain string.
    return print::TrimFixed(p.Get(PrinterRecord::deviceName));
  }

  PrintFixture fx;
  ScriptedOperator op;
  FakeCatalog catalog;
};

TEST_F(OptionsTest, NoPrinterNoWindow) {
  // A catalog with no printers at all: the refusal and its message come from the constructor,
  // before anything is shown.
  FakeCatalog none;
  ui::PrintOptionsDialog d(fx.s, 0, nullptr, &none);
  EXPECT_FALSE(d.CanOpen());
  EXPECT_EQ(op.Texts(), std::vector<std::string>{print::kNoPrinterMessage});
}

TEST_F(OptionsTest, SettingsThatCannotBeReadOpenNoWindowToSaveBlanksFrom) {
  // Taken before the slot is closed; the comparison at the end shows that the failed opening left
  // the file alone.
  const std::string before = Kanri2();
  CloseSlot(fx.s, slot::kKanri2);  // every record of this PC's settings fails to read
  ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
  EXPECT_FALSE(d.CanOpen());
  EXPECT_EQ(op.Texts(), std::vector<std::string>{print::kOptionsNotReadMessage});
  EXPECT_EQ(Kanri2(), before);
}

// A stored name is matched without regard to case or surrounding blanks, and an unknown or empty
// one gives way to the default printer. Saving then writes the catalog's spelling into record 2,
// so " dot-matrix " becomes "Dot-Matrix".
TEST_F(OptionsTest, TheStoredPrinterIsFoundOrTheDefaultTaken) {
  struct Case {
    const char* stored;
    const char* shown;
  } cases[] = {{" dot-matrix ", "Dot-Matrix"}, {"Gone", "Laser"}, {"", "Laser"}};
  for (const Case& c : cases) {
    fx.SetPrinter(0, c.stored);
    ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
    ASSERT_TRUE(d.CanOpen());
    EXPECT_EQ(C<QComboBox>(d, "Cmb_Printer")->currentText().toStdString(), c.shown) << c.stored;
    ASSERT_TRUE(d.Save());
    EXPECT_EQ(Printer(2), c.shown) << c.stored;
  }
}

TEST_F(OptionsTest, FontKindsAndTheRecordsOfEachKind) {
  // Saving kind 1 must not touch the records listed below. Record r starts at byte (r - 1) * 256,
  // so record 36 starts at 8960; the first 100 bytes of each are compared.
  const std::string before = Kanri2();
  ui::PrintOptionsDialog d(fx.s, 1, nullptr, &catalog);
  EXPECT_EQ(d.windowTitle().toStdString(), "印刷設定 - コレクト便");
  EXPECT_EQ(C<QComboBox>(d, "Cmb_FontKind")->count(), 3);
  ASSERT_TRUE(d.Save());
  const std::string after = Kanri2();
  for (int32_t r : {36, 37, 38, 39, 40, 41, 2, 3})
    EXPECT_EQ(after.substr((r - 1) * 256, 100), before.substr((r - 1) * 256, 100)) << "record " << r;
  ui::PrintOptionsDialog farm(fx.s, 2, nullptr, &catalog);
  EXPECT_EQ(farm.windowTitle().toStdString(), "印刷設定");
  EXPECT_EQ(C<QComboBox>(farm, "Cmb_FontKind")->count(), 6);
}

// Text that is not a number, or no text, counts as 11, and anything too large is held at 99.9.
// Values are rounded to one decimal, so 1.25 becomes 1.3. The text shown afterwards keeps a typed
// decimal point ("9." becomes "9.0") and drops a leading zero (0.5 becomes ".5").
TEST_F(OptionsTest, FontSizeTexts) {
  struct Case {
    const char* typed;
    float stored;
    const char* shownAfter;
  } cases[] = {{"abc", 11, "11"}, {"", 11, "11"}, {"150", 99.9f, "99.9"}, {"10.5", 10.5f, "10.5"},
               {"9.", 9, "9.0"},  {"1.25", 1.3f, "1.3"}, {"0.5", 0.5f, ".5"}};
  // The untouched phone font, written back before each case because the save of the case before
  // has changed record 16.
  const FontPaperRecord phone = Font(16);
  for (const Case& c : cases) {
    fx.Kanri2(16, phone);
    ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
    auto* size = C<QLineEdit>(d, "Txt_FontSize");
    C<QComboBox>(d, "Cmb_FontKind")->setCurrentIndex(2);  // the phone numbers
    EXPECT_EQ(size->text().toStdString(), "20");
    size->setText(QString::fromUtf8(c.typed));
    // The model already has the cleaned-up value while the field still has the focus; only the
    // text waits for the focus to leave.
    EXPECT_FLOAT_EQ(d.Model().Font(print::kPhoneFont).Get(FontPaperRecord::fontSize), c.stored) << c.typed;
    QFocusEvent out(QEvent::FocusOut);
    // The window is not shown in this loop, so no real focus change would happen. sendEvent
    // delivers the event before it returns, and the text can be read at once.
    QApplication::sendEvent(size, &out);
    EXPECT_EQ(size->text().toStdString(), c.shownAfter) << c.typed;
    if (c.stored < 1) continue;  // refused by the save (below)
    ASSERT_TRUE(d.Save());
    EXPECT_FLOAT_EQ(Font(16).Get(FontPaperRecord::fontSize), c.stored) << c.typed;
  }
  // Typing stops one character short of the box: at most four characters.
  ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
  d.show();
  auto* size = C<QLineEdit>(d, "Txt_FontSize");
  size->setFocus();
  size->clear();
  // The letter and the minus sign are dropped, which leaves the four characters "9.95".
  QTest::keyClicks(size, "9a.9-5");
  EXPECT_EQ(size->text().toStdString(), "9.95");
  size->clear();
  // The fifth character is refused, so "99.95" stops at "99.9" and is not rounded.
  QTest::keyClicks(size, "99.95");
  EXPECT_EQ(size->text().toStdString(), "99.9");
  // The box is full at this point; the key is accepted only because it replaces the selected text.
  size->selectAll();
  QTest::keyClicks(size, "8");
  EXPECT_EQ(size->text().toStdString(), "8") << "a selection is replaced";
}

TEST_F(OptionsTest, AFontBelowOnePointIsRefusedAndTheWindowStays) {
  const std::string before = Kanri2();
  ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
  d.show();
  // Only this one font kind gets the bad size, yet the whole save is refused and no record of the
  // other kinds is written.
  C<QComboBox>(d, "Cmb_FontKind")->setCurrentIndex(3);
  C<QLineEdit>(d, "Txt_FontSize")->setText("0.5");
  QTest::mouseClick(C<QPushButton>(d, "Cmd_OK"), Qt::LeftButton);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{print::kFontTooSmallMessage});
  EXPECT_TRUE(d.isVisible());
  EXPECT_EQ(Kanri2(), before) << "nothing written";
}

TEST_F(OptionsTest, AWriteThatFailsIsToldAndTheWindowStays) {
  ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
  d.show();
  // Record 3 covers bytes 512 to 767. A second holder of that range makes the dialog's write of
  // the main font fail.
  LockHolder other(fx.dir / "Data/KANRI2.KRT", 2 * 256, 256);  // record 3, the main font
  // Without the lock the save would succeed and the test would say nothing about failed writes.
  ASSERT_TRUE(other.Locked());
  QTest::mouseClick(C<QPushButton>(d, "Cmd_OK"), Qt::LeftButton);
  EXPECT_EQ(op.Texts(), std::vector<std::string>{print::kOptionsNotSavedMessage});
  EXPECT_TRUE(d.isVisible());
}

// The blocks build on one another: all of them save into record 42, and each opens its window on
// what the one before left there. The printer changes from Laser to Plain to Dot-Matrix to reach
// the different answers.
TEST_F(OptionsTest, ThePaperQuestionsOfASave) {
  fx.SetPrinter(0, "Laser");
  PaperBinRecord stored;
  // Size 9 is the A4 paper of the Laser printer, as the first block's list shows; at 11.69 inches
  // high it cannot pass for a 4.5 inch form.
  stored.Set(PaperBinRecord::paperSize, 9);
  fx.Kanri2(42, stored);
  {
    // Unchecked: no paper is checked and nothing asked.
    ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
    EXPECT_EQ(C<QComboBox>(d, "Cmb_PaperSize")->currentText().toStdString(), "iso_a4_210x297mm");
    EXPECT_FALSE(C<QComboBox>(d, "Cmb_PaperSize")->isEnabled());
    ASSERT_TRUE(d.Save());
    EXPECT_TRUE(op.Shown().empty());
    EXPECT_EQ(Bins(42).Get(PaperBinRecord::paperSize), 9);
  }
  {
    // A4 does not fit: declining the automatic setting writes nothing.
    ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
    C<QCheckBox>(d, "Chk_Paper")->setChecked(true);
    // The scripted No answers the question raised by the next save. The window stays usable, and
    // the same one is saved again below.
    op.Script(MsgAnswer::kNo);
    const std::string before = Kanri2();
    EXPECT_FALSE(d.Save());
    EXPECT_EQ(op.Texts(), std::vector<std::string>{"設定用紙の高さが「4.5インチ」でありません。\r\n用紙を自動設定します。\r\nよろしいですか？"});
    EXPECT_EQ(Kanri2(), before);
    // Yes: the printer takes the waybill page of its own size.
    op.Clear();
    // No answer is scripted any more, and the save goes ahead as if the operator had agreed.
    ASSERT_TRUE(d.Save());
    EXPECT_EQ(Bins(42).Get(PaperBinRecord::paperSize), print::kWaybillPaperNumber);
    EXPECT_EQ(Bins(42).Get(PaperBinRecord::setPaperSize), 1);
  }
  {
    // A printer with no fitting paper: the imposing is dropped when the operator agrees.
    fx.SetPrinter(0, "Plain");
    ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
    C<QCheckBox>(d, "Chk_Paper")->setChecked(true);
    op.Clear();
    ASSERT_TRUE(d.Save());
    // Agreeing to the automatic setting is not enough here, since Plain has no fitting paper to
    // set; a second message follows.
    EXPECT_EQ(op.Texts().size(), 2u);
    EXPECT_EQ(Bins(42).Get(PaperBinRecord::setPaperSize), 0);
  }
  {
    // The dot-matrix printer's 15-inch tractor paper fits and is found.
    fx.SetPrinter(0, "Dot-Matrix");
    ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
    C<QCheckBox>(d, "Chk_Paper")->setChecked(true);
    C<QCheckBox>(d, "Chk_Kyuushi")->setChecked(true);
    // The bin is picked by hand, while the paper is left for the save to find. Tractor is the
    // second entry of both catalog lists, and both are stored as 257.
    C<QComboBox>(d, "Cmb_Kyuushi")->setCurrentIndex(1);
    op.Clear();
    ASSERT_TRUE(d.Save());
    EXPECT_EQ(Bins(42).Get(PaperBinRecord::paperSize), 257);
    EXPECT_EQ(Bins(42).Get(PaperBinRecord::paperBin), 257);
    EXPECT_EQ(Bins(42).Get(PaperBinRecord::setPaperBin), 1);
  }
}

TEST_F(OptionsTest, StoredValuesCarriedThrough) {
  FontPaperRecord main = Font(3);
  // Values other than 0 and 1 are read differently by the two boxes: 2 leaves the reset box
  // unchecked and is saved as 0, while 5 checks the custom paper box and is saved as 1.
  main.Set(FontPaperRecord::initialiseEachWaybill, 2);
  main.Set(FontPaperRecord::customPaper, 5);
  // A font name the window does not offer is replaced by "ＭＳ 明朝", on screen and in the saved
  // record.
  main.Set(FontPaperRecord::fontName, "Some Font");
  fx.Kanri2(3, main);
  ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
  EXPECT_FALSE(C<QCheckBox>(d, "Chk_SetDefPerChk")->isChecked());
  EXPECT_TRUE(C<QCheckBox>(d, "Chk_PSAssign")->isChecked());
  EXPECT_EQ(C<QLineEdit>(d, "Txt_PaperSize(0)")->text().toStdString(), "8");
  EXPECT_EQ(C<QLineEdit>(d, "Txt_PaperSize(1)")->text().toStdString(), "4.5");
  EXPECT_EQ(C<QComboBox>(d, "Cmb_FontName")->currentText().toStdString(), "ＭＳ 明朝");
  EXPECT_EQ(C<QComboBox>(d, "Cmb_Kyuushi")->count(), 0) << "the printer offers no bins";
  ASSERT_TRUE(d.Save());
  const FontPaperRecord saved = Font(3);
  EXPECT_EQ(saved.Get(FontPaperRecord::initialiseEachWaybill), 0);
  EXPECT_EQ(saved.Get(FontPaperRecord::customPaper), 1);
  // The paper size is stored in tenths of an inch: 8 becomes 80 and 4.5 becomes 45.
  EXPECT_EQ(saved.Get(FontPaperRecord::paperWidth), 80);
  EXPECT_EQ(saved.Get(FontPaperRecord::paperHeight), 45);
  EXPECT_EQ(print::TrimFixed(saved.Get(FontPaperRecord::fontName)), "ＭＳ 明朝");
  EXPECT_EQ(Bins(42).Get(PaperBinRecord::paperBin), 0);
}

TEST_F(OptionsTest, TheCheckButtonSavesFirst) {
  RecordingDevice device;
  fx.SetPrinter(0, "Laser");
  // The recorder is passed on for the paper check, so an empty list of opened jobs at the end
  // shows that the check was never reached.
  ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog, &device);
  d.show();
  // Answers the question that the button's save brings up; a declined save must also stop the
  // check.
  op.Script(MsgAnswer::kNo);
  const std::string before = Kanri2();
  QTest::mouseClick(C<QPushButton>(d, "Cmd_Check"), Qt::LeftButton);
  EXPECT_EQ(Kanri2(), before) << "declined: nothing saved, nothing checked";
  EXPECT_TRUE(device.opened.empty());
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

TEST_F(OptionsTest, RegisterAndCloseKeysAndEnter) {
  // This name is not in the catalog, so the window shows Laser instead. Record 2 therefore tells
  // whether a save took place: "Gone" means none, "Laser" means one.
  fx.SetPrinter(0, "Gone");
  {
    ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
    d.show();
    // Focus moves only in a window that is really on screen, so the keys have to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    auto* printer = C<QComboBox>(d, "Cmb_Printer");
    printer->setFocus();
    QTest::keyClick(printer, Qt::Key_Return);
    EXPECT_NE(QApplication::focusWidget(), printer) << "Enter moves on";
    // Goes to whichever control Enter moved to, which shows that the close key is not tied to the
    // printer box.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible()) << "the close key";
  }
  EXPECT_EQ(Printer(2), "Gone") << "closed without saving";
  {
    ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    QTest::keyClick(C<QComboBox>(d, "Cmb_Printer"), Qt::Key_F7);
    EXPECT_FALSE(d.isVisible()) << "the register key saves and closes";
  }
  EXPECT_EQ(Printer(2), "Laser");
}

TEST_F(OptionsTest, ChoosingAnotherPrinterListsItsPapersAndBins) {
  fx.SetPrinter(0, "Laser");
  PaperBinRecord stored;
  // Laser has no bins, so this stored bin cannot be shown at first. It must survive in the window
  // until a printer that has it is chosen.
  stored.Set(PaperBinRecord::paperBin, 257);
  fx.Kanri2(42, stored);
  ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
  auto* printer = C<QComboBox>(d, "Cmb_Printer");
  EXPECT_EQ(C<QComboBox>(d, "Cmb_PaperSize")->count(), 2) << "the waybill page and A4";
  EXPECT_EQ(C<QComboBox>(d, "Cmb_Kyuushi")->count(), 0);
  const int dot = printer->findText("Dot-Matrix");
  printer->setCurrentIndex(dot);
  // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
  // has to send it itself to have the lists refilled.
  emit printer->activated(dot);
  EXPECT_EQ(C<QComboBox>(d, "Cmb_Kyuushi")->count(), 2);
  EXPECT_EQ(C<QComboBox>(d, "Cmb_Kyuushi")->currentText().toStdString(), "トラクタ") << "the stored bin 257";
  EXPECT_EQ(C<QComboBox>(d, "Cmb_PaperSize")->count(), 2) << "letter and the tractor paper";
}

// Pixels of a row that stand out from its background (read inside its border): where
// its text was drawn, in whatever colours the row is drawn.
int TextPixels(const QImage& image, const QRect& row) {
  // Three pixels are cut off each side so that a border or focus frame is not counted as text.
  // Clipping to the image keeps the pixel reads in range, and a row outside the picture counts as
  // 0.
  const QRect inside = row.adjusted(3, 3, -3, -3).intersected(image.rect());
  if (inside.isEmpty()) return 0;
  // The corner pixel stands for the row's background, so a highlighted row is measured against its
  // own colour. A pixel counts as text when its grey value, from 0 to 255, is more than 80 away
  // from it.
  const int background = qGray(image.pixel(inside.topLeft()));
  int text = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      if (std::abs(qGray(image.pixel(x, y)) - background) > 80) ++text;
  return text;
}

TEST_F(OptionsTest, TheFocusedPrinterListDrawsEveryQueueItOffers) {
  // The list opened from the focused box, the current queue among the others.
  fx.SetPrinter(0, "Laser");
  // The current row of an open list is drawn highlighted, which is where text and background could
  // end up too much alike to read.
  ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
  ASSERT_TRUE(d.CanOpen());
  d.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  auto* printers = C<QComboBox>(d, "Cmb_Printer");
  printers->setFocus();
  // Lets the focus change take effect before the list opens, as the test is about a list opened
  // from the focused box.
  QApplication::processEvents();
  printers->showPopup();
  QAbstractItemView* list = printers->view();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
  QApplication::processEvents();
  // The viewport is grabbed, not the whole list, because visualRect gives its rectangles in
  // viewport coordinates.
  const QImage picture = list->viewport()->grab().toImage();
  for (int row = 0; row < printers->count(); ++row) {
    const QRect at = list->visualRect(printers->model()->index(row, 0));
    // More than 20 differing pixels are asked for, so a few stray ones do not pass for a printer
    // name.
    EXPECT_GT(TextPixels(picture, at), 20) << printers->itemText(row).toStdString()
                                           << (row == printers->currentIndex() ? " (the current queue)" : "");
  }
  printers->hidePopup();
}

TEST_F(OptionsTest, EveryButtonShowsItsWholeCaption) {
  ui::PrintOptionsDialog d(fx.s, 0, nullptr, &catalog);
  ASSERT_TRUE(d.CanOpen());
  // The size hint is the width Qt needs for the caption in the current font with the button's own
  // margins; a narrower button would cut the text.
  for (QPushButton* button : d.findChildren<QPushButton*>())
    EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
}

}  // namespace
}  // namespace krt::test
