// The hand-form print command below the window: the screen copied into a fresh print
// buffer, the question, the copies typed, and the run over the copies on a recording
// device (documents, pages, the printer set up again per copy, failures told).

#include <gtest/gtest.h>

#include "HandFixture.h"
#include "common/FileSets.h"
#include "common/Text.h"
#include "printing/FakePrinters.h"

namespace krt::test {
namespace {

using entry::FieldGroup;

TEST(HandPrintCommand, CopiesOnlyTheScreensPrintedFieldsAndChoosesTheForm) {
  entry::EntryForm form(0);
  auto set = [&](FieldGroup g, int n, const char* t) { form.SetText({g, n}, t); };
  // An untouched form counts as not entered. The same holds after a cool kind and a delivery digit
  // are set, because only printed texts count.
  EXPECT_FALSE(hand::CopyScreen(form).entered);
  // Lists and the delivery kind alone are nothing to print.
  form.At({FieldGroup::kOption, entry::kOptCool}).listIndex = 2;
  set(FieldGroup::kOption, 0, "1");
  EXPECT_FALSE(hand::CopyScreen(form).entered);
  set(FieldGroup::kCustomer, 0, "00001");  // the search key is not printed
  set(FieldGroup::kCustomer, 1, "山田太郎  ");
  set(FieldGroup::kCustomer, 2, "ﾔﾏﾀﾞ");      // hidden reading: not printed
  set(FieldGroup::kRequester, 8, "梅田2-2");
  set(FieldGroup::kGoods, 14 + 2, "10kg");
  set(FieldGroup::kGoods, 14 + 3, "CODE");    // hidden goods code
  form.At({FieldGroup::kOption, entry::kOptLeisure}).listIndex = 1;
  form.At({FieldGroup::kOption, entry::kOptGoodsKind}).listIndex = 2;
  // The copy is a snapshot: later changes to the form show only after another call, as the loop
  // over the digits does below.
  hand::HandPrintBuffers b = hand::CopyScreen(form);
  EXPECT_TRUE(b.entered);
  EXPECT_EQ(b.kind, 1);
  EXPECT_EQ(b.head.Get(WaybillHeadRecord::waybillKind), 1);
  // The name comes back padded with blanks to the field's full width, so the two blanks typed
  // after it make no difference.
  EXPECT_EQ(b.head.Get(WaybillHeadRecord::consigneeName), "山田太郎" + std::string(42, ' '));
  // Compared without trimming, so that blanks written into the field would show too: the hidden
  // reading must not be written at all.
  EXPECT_EQ(FieldText(b.head.Get(WaybillHeadRecord::consigneeReading), kTrimNone), "");
  EXPECT_EQ(b.head.Get(WaybillHeadRecord::customerRecNo), 0);
  EXPECT_EQ(b.head.Trimmed(WaybillHeadRecord::requesterAddress[1]), "梅田2-2");
  // The goods fields run on from row to row, 14 to a row, so 14 + 2 is the third field of the
  // second row and lands in the second line record.
  EXPECT_EQ(b.lines[1].Trimmed(WaybillLineRecord::spec), "10kg");
  EXPECT_EQ(FieldText(b.lines[1].Get(WaybillLineRecord::goodsCode), kTrimNone), "");
  EXPECT_EQ(b.head.Get(WaybillHeadRecord::coolKind), 2);
  EXPECT_EQ(b.head.Get(WaybillHeadRecord::goodsKind), 2);
  EXPECT_EQ(b.head.Get(WaybillHeadRecord::leisureKind), 0) << "a collect form takes no leisure kind";

  // Only a digit other than zero makes a collect form; an empty or unreadable entry falls back to
  // the normal one.
  struct Kind {
    const char* digit;
    int kind;
  } kinds[] = {{"", 0}, {"0", 0}, {"x", 0}, {"1", 1}, {"7", 1}};
  for (const Kind& k : kinds) {
    set(FieldGroup::kOption, 0, k.digit);
    b = hand::CopyScreen(form);
    EXPECT_EQ(b.kind, k.kind) << k.digit;
    // The leisure choice stays on the screen throughout. It is copied for the normal form and left
    // out for the collect form, so changing the digit back brings it in again.
    EXPECT_EQ(b.head.Get(WaybillHeadRecord::leisureKind), k.kind == 0 ? 1 : 0) << k.digit;
  }

  // This entry form yields kind 2 without any delivery digit, and its goods name and cool kind
  // come from the detail group instead of the goods and option groups.
  entry::EntryForm farm(1);
  farm.SetText({FieldGroup::kPlaceDetail, 3}, "りんご");
  farm.At({FieldGroup::kPlaceDetail, entry::kDetailCool}).listIndex = 1;
  b = hand::CopyScreen(farm);
  EXPECT_TRUE(b.entered);
  EXPECT_EQ(b.kind, 2);
  EXPECT_EQ(b.lines[0].Trimmed(WaybillLineRecord::goodsName), "りんご");
  EXPECT_EQ(b.head.Get(WaybillHeadRecord::coolKind), 1);
}

TEST(HandPrintCommand, EveryFieldOfThePartyBlocksGoesToItsOwnPlaceOrNowhere) {
  entry::EntryForm form(0);
  // Every field of both blocks holds a text of its own, the unprinted ones too.
  auto name = [](char block, int n) { return std::string(1, block) + (n < 10 ? "0" : "") + std::to_string(n); };
  // The numbers have two digits so that no text is part of another: K1 would also be found inside
  // K10.
  for (int n = 0; n <= 10; ++n) form.SetText({FieldGroup::kCustomer, n}, name('K', n));
  for (int n = 0; n <= 8; ++n) form.SetText({FieldGroup::kRequester, n}, name('R', n));
  const hand::HandPrintBuffers b = hand::CopyScreen(form);
  using H = WaybillHeadRecord;
  const std::pair<TextField, std::string> placed[] = {
      {H::consigneeName, "K01"},       {H::consigneePostal, "K03"},     {H::consigneePhone, "K04"},
      {H::consigneeAddress[0], "K07"}, {H::consigneeAddress[1], "K08"}, {H::consigneeAddress[2], "K09"},
      {H::requesterName, "R01"},       {H::requesterPostal, "R03"},     {H::requesterPhone, "R04"},
      {H::requesterAddress[0], "R07"}, {H::requesterAddress[1], "R08"},
  };
  for (const auto& [field, text] : placed) EXPECT_EQ(b.head.Trimmed(field), text) << text;
  // Searches the whole record rather than chosen fields, so an unprinted text is found wherever in
  // the head it was put.
  const std::string bytes(b.head.Bytes().begin(), b.head.Bytes().end());
  for (const char* unprinted : {"K00", "K02", "K05", "K06", "K10", "R00", "R02", "R05", "R06"})
    EXPECT_EQ(bytes.find(unprinted), std::string::npos) << unprinted << " is not printed";
}

TEST(HandPrintCommand, TheQuestionAndTheCopiesTyped) {
  EXPECT_EQ(hand::ConfirmPrintText(0, 2),
            "送り状種類： 通常便\r\n\r\n送り状を「2枚」印刷します。\r\nよろしいですか?");
  EXPECT_EQ(hand::ConfirmPrintText(1, 1),
            "送り状種類： コレクト便\r\n\r\n送り状を「1枚」印刷します。\r\nよろしいですか?");
  // The farm form has no kind to choose, so its question leaves out the line naming one.
  EXPECT_EQ(hand::ConfirmPrintText(2, 10), "送り状を「10枚」印刷します。\r\nよろしいですか?");
  // A pasted fraction becomes a whole number, halves to the even neighbour.
  const std::pair<const char*, int> typed[] = {{"", 1},   {"  ", 1},  {"3", 3},   {" 12 ", 12}, {"0", 0},
                                               {"9999", 9999}, {"2.5", 2}, {"2.6", 3}, {"3.5", 4},  {"0.5", 0},
                                               {"1.5", 2}, {"2.4", 2}, {"x", 1}};
  // Blank or unreadable text means one copy, but a typed 0 stays 0 and so does 0.5, which rounds
  // to the even neighbour.
  for (const auto& [text, n] : typed) EXPECT_EQ(hand::CopiesFromText(text), n) << text;
}

struct HandRun : ::testing::Test {
  // Only the normal form gets a printer, and it is one the catalog knows. Sender data is stored as
  // well, so a run reads it from the data set as the program would.
  void SetUp() override {
    fx.s.SetOperator(&op);
    catalog.printers["Form-Printer"] = {};
    fx.SetPrinter(0, "Form-Printer");
    fx.SetSender(HandSender(), HandShops());
  }
  // Gives the number of documents and the pages of each in one value: {3} is one document of three
  // pages, {1, 1, 1} three documents of one.
  std::vector<int> PagesPerDocument() const {
    std::vector<int> out;
    for (const auto& d : device.docs) out.push_back(static_cast<int>(d.pages.size()));
    return out;
  }
  PrintFixture fx;
  ScriptedOperator op;
  FakeCatalog catalog;
  // Keeps the documents of all runs in a test, so a second run adds to the first one's.
  RecordingDevice device;
};

TEST_F(HandRun, CopiesWithoutResetAreOneDocumentOfAPageEachAndNoEmptyLastPage) {
  ASSERT_TRUE(hand::PrintHandCopies(fx.s, device, &catalog, HandBuffers(0), 3));
  EXPECT_EQ(device.opened.size(), 1u);
  // Exactly three pages: a page begun after the last copy would make it four.
  EXPECT_EQ(PagesPerDocument(), std::vector<int>{3});
  EXPECT_TRUE(device.docs[0].sent);
  for (const auto& page : device.docs[0].pages) {
    ASSERT_EQ(page.size(), device.docs[0].pages[0].size());
    for (std::size_t i = 0; i < page.size(); ++i) EXPECT_EQ(page[i].text, device.docs[0].pages[0][i].text);
  }
  EXPECT_TRUE(op.Shown().empty());
}

TEST_F(HandRun, CopiesWithResetPerWaybillSetThePrinterUpAgainForEveryDocument) {
  // This setting for kind 0 is the only difference from the test before, and it turns one document
  // of three pages into three documents, each with the printer opened anew.
  fx.SetMainFont(0, 1);
  ASSERT_TRUE(hand::PrintHandCopies(fx.s, device, &catalog, HandBuffers(0), 3));
  EXPECT_EQ(device.opened.size(), 3u);
  EXPECT_EQ(PagesPerDocument(), (std::vector<int>{1, 1, 1}));
  for (const auto& d : device.docs) EXPECT_TRUE(d.sent);
}

TEST_F(HandRun, NoCopiesPrintNothingAndEndNoDocument) {
  // Zero copies count as success, and the printer is not even opened.
  EXPECT_TRUE(hand::PrintHandCopies(fx.s, device, &catalog, HandBuffers(0), 0));
  EXPECT_TRUE(device.opened.empty());
  EXPECT_TRUE(device.docs.empty());
}

TEST_F(HandRun, ALayoutThatFailsEndsItsPageAndIsToldAfterTheLastCopy) {
  int calls = 0;
  const hand::HandLayout failing = [&](const print::WaybillToPrint& w, const print::PrintSettings& st, float left,
                                       print::PlacedItems& out) {
    // The real layout runs first and is then cut down, so the broken copy has one true item on its
    // page before the failure is reported.
    const bool ok = hand::LayOutHandWaybill(w, st, left, out);
    // The first copy breaks off after its first item.
    if (++calls == 1) {
      out.resize(1);
      return false;
    }
    return ok;
  };
  // The run goes on after a failed copy, and the result is false although the second copy was
  // complete.
  EXPECT_FALSE(hand::PrintHandCopies(fx.s, device, &catalog, HandBuffers(0), 2, {}, failing));
  ASSERT_EQ(PagesPerDocument(), std::vector<int>{2});
  EXPECT_EQ(device.docs[0].pages[0].size(), 1u) << "what the broken copy placed, alone on its page";
  EXPECT_GT(device.docs[0].pages[1].size(), 1u) << "the next copy on a page of its own";
  // One message for the whole run, not one per copy.
  EXPECT_EQ(op.Texts(), std::vector<std::string>{hand::kMsgNotPrinted});
}

TEST_F(HandRun, ARefusedDocumentIsToldAsNotPrintedWithTheSpoolersWords) {
  // The failure comes at the end of the document, when both pages are already drawn. Both copies
  // share that document, so the operator is told once.
  device.failEnd = true;
  EXPECT_FALSE(hand::PrintHandCopies(fx.s, device, &catalog, HandBuffers(0), 2));
  EXPECT_EQ(op.Texts(), std::vector<std::string>{hand::kMsgNotPrinted});
  op.Clear();
  device.refusal = "プリンタ Hand が印刷を受け付けませんでした。(not accepting jobs)";
  EXPECT_FALSE(hand::PrintHandCopies(fx.s, device, &catalog, HandBuffers(0), 2));
  // The spooler's own words come first, then the usual message on a new line. Without such words
  // the usual message stands alone, as above.
  EXPECT_EQ(op.Texts(), std::vector<std::string>{device.refusal + "\r\n" + hand::kMsgNotPrinted});
}

TEST_F(HandRun, APrinterMissingOrRefusingStopsBeforeAnythingIsDrawn) {
  // The collect form is given a printer the catalog does not hold, so the run stops with the
  // printer's name in the message.
  fx.SetPrinter(1, "Gone");
  EXPECT_FALSE(hand::PrintHandCopies(fx.s, device, &catalog, HandBuffers(1), 2));
  EXPECT_TRUE(device.docs.empty());
  EXPECT_EQ(op.Texts(), std::vector<std::string>{print::PrinterMissingMessage("Gone")});
  op.Clear();
  // Here the printer is in the catalog, but the device refuses to open. That has a message of its
  // own, and again no document is begun.
  device.refuse = true;
  EXPECT_FALSE(hand::PrintHandCopies(fx.s, device, &catalog, HandBuffers(0), 2));
  EXPECT_TRUE(device.docs.empty());
  EXPECT_EQ(op.Texts(), std::vector<std::string>{hand::kMsgPrinterNotReady});
}

TEST_F(HandRun, TheSenderDataIsReadForEveryCopyAndItsLossPrintsWithoutIt) {
  ASSERT_TRUE(hand::PrintHandCopies(fx.s, device, &catalog, HandBuffers(0), 1));
  // Looks at the first page of the latest document only, because the device still holds the
  // earlier run's. Texts are drawn one character at a time, so it must be asked for a single
  // character.
  auto has = [&](const std::string& text) {
    for (const auto& op : device.docs.back().pages[0])
      if (op.text == text) return true;
    return false;
  };
  EXPECT_TRUE(has("梅"));  // the third shop name, character by character
  // Closing this slot takes the sender data away between two runs. The second run still succeeds
  // and prints the consignee's name, only without the shop names, which shows that nothing is kept
  // from the first.
  CloseSlot(fx.s, slot::kKanri);
  ASSERT_TRUE(hand::PrintHandCopies(fx.s, device, &catalog, HandBuffers(0), 1));
  EXPECT_FALSE(has("梅"));
  EXPECT_TRUE(has("山"));
}

}  // namespace
}  // namespace krt::test
