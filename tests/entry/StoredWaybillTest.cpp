// Stored waybills on the screen: showing them with their conversions, calling them up by
// number, stepping in own-number order across blocks and deleted ones, inserting and
// deleting goods lines, and the mandatory-item checks.
#include <climits>

#include "EntryFixture.h"
#include "common/Decimal.h"
#include "support/FaultEnv.h"

namespace krt::test {
namespace {

using H = WaybillHeadRecord;
using L = WaybillLineRecord;

// The amounts go in as raw stored units, without CurrencyFromWhole, so the 100 and 30 used below
// are not whole currency values.
WaybillLineRecord MakeLine(const std::string& name, int64_t costAmount, int64_t saleAmount) {
  WaybillLineRecord l;
  l.Set(L::goodsName, name);
  l.Set(L::costAmount, costAmount);
  l.Set(L::saleAmount, saleAmount);
  return l;
}

// The ledgers hold different names from the waybill's own copies, so each expectation shows which
// source a field is filled from. Several values are picked to come out changed or blank on the
// screen.
TEST(ShowWaybill, EveryFieldWithItsConversion) {
  EntryHarness h;
  const int32_t c = h.folder.AddCustomer("00001", "現在の名前", "090-1111-2222");
  const int32_t g = h.folder.AddGoods("00077", "ぶどう");
  WaybillHeadRecord head;
  head.Set(H::customerRecNo, c);
  head.Set(H::consigneeName, "保存した名前");
  head.Set(H::receptionDate, "20241201");
  head.Set(H::deliveryDate, "        ");
  // The standard edition is expected to show this 7 as list index 0, whereas the farm edition test
  // below keeps a stored 6 as index 6.
  head.Set(H::desiredTime, 7);
  head.Set(H::leisureKind, 2);
  head.Set(H::playDay, 25);
  // Month 13 must come out as an empty box, while the day 25 beside it is still shown and the club
  // count of 0 shows as "0", not as blank.
  head.Set(H::playMonth, 13);
  head.Set(H::clubCount, 0);
  head.Set(H::collectFlag, kFlagYes);
  // The total is held in ten-thousandths: 25000 stored is 2.5 on the screen.
  head.Set(H::total, 25000);
  WaybillLineRecord line;
  line.Set(L::goodsRecNo, g);
  line.Set(L::goodsName, "保存した品名");
  line.Set(L::piecesPerCase, 25);
  line.Set(L::costUnitPrice, CurrencyFromWhole(150000));
  line.Set(L::saleAmount, CurrencyFromWhole(1500));
  const int32_t r = h.folder.AddWaybill(42, head, {line, MakeLine("二行目", 0, 0), MakeLine("三行目", 0, 0)});
  auto& core = h.Start();
  // The first customer box shows the field of the chosen search kind. With phone chosen before
  // ShowWaybill, it must hold the phone number and not the code 00001.
  core.SetSearchKind(Party::kCustomer, kSearchPhone);
  // ReadWaybill fills the buffers and ShowWaybill then fills the form from them, so both must run
  // before any text is checked.
  ASSERT_TRUE(core.ReadWaybill(r));
  core.ShowWaybill();
  EXPECT_EQ(core.CurrentRecordNo(), r);
  EXPECT_EQ(h.Text(OwnNo()), "42");
  EXPECT_EQ(h.Text(Hdr(0)), "2024/12/01");
  // A stored date of eight blanks is shown as an empty box, with no slashes.
  EXPECT_EQ(h.Text(Hdr(1)), "");
  EXPECT_EQ(h.Text(Cust(0)), "090-1111-2222");  // the ledger's present value
  EXPECT_EQ(h.Text(Cust(1)), "保存した名前");   // the copy stored with the waybill
  EXPECT_EQ(h.Form().ListIndex(Opt(kOptDesiredTime)), 0);
  EXPECT_EQ(h.Form().ListIndex(Opt(kOptLeisure)), 2);
  EXPECT_EQ(h.Text(Opt(5)), "0");
  EXPECT_EQ(h.Text(Opt(6)), "");
  EXPECT_EQ(h.Text(Opt(7)), "25");
  EXPECT_EQ(h.Text(Opt(14)), "2.5");
  // Goods boxes are laid out 14 to a line: box 1 is the name on the first line and box 15 (1 + 14)
  // the name on the second.
  EXPECT_EQ(h.Text(Goods(0)), "00077");
  EXPECT_EQ(h.Text(Goods(1)), "保存した品名");
  EXPECT_EQ(h.Text(Goods(5)), "2.5");
  EXPECT_EQ(h.Text(Goods(10)), "1500");
  EXPECT_EQ(h.Text(Goods(13)), "1500");
  EXPECT_EQ(h.Text(Goods(15)), "二行目");  // only two lines are read in this edition
  // Collect: the leisure fields off, the total on.
  EXPECT_FALSE(h.Form().At(Opt(kOptLeisure)).enabled);
  EXPECT_TRUE(h.Form().At(Opt(14)).enabled);
  // The collect flag alone selects kind 1 here.
  EXPECT_EQ(core.DeliveryKindShown(), 1);
  EXPECT_FALSE(core.HasEdits());
  // Moving through the fields is no edit.
  for (FieldRef f : {Hdr(1), Cust(1), Cust(2), Cust(7), Req(1), Opt(0), Opt(1), Opt(5), Opt(14), Goods(1)})
    h.Click(f);
  // Each click leaves the field before it, so this extra one makes the last field of the loop,
  // Goods(1), go through its leaving as well. Reading a shown text back, such as 2.5 for 25000,
  // must give the stored value again or HasEdits turns true.
  h.Click(Cust(3));
  EXPECT_FALSE(core.HasEdits());
  // The goods number shown is remembered: Enter on it does not look it up again.
  h.Click(Goods(0));
  h.Enter(Goods(0));
  // A new lookup would be seen here, because the ledger now calls these goods ぶどう and would
  // overwrite the stored name.
  EXPECT_EQ(core.Buffers().Line(0, 1).Trimmed(L::goodsName), "保存した品名");
}

// The farm's code comes from its ledger record, reached through farmRecNo, while its name comes
// from the copy in the waybill head. The two names differ so that a mix-up fails the test.
TEST(ShowWaybill, FarmEditionShowsTheFarmBlock) {
  EntryHarness h(1);
  const int32_t g = h.folder.AddGoods("00003", "メロン", 2);
  const int32_t f = h.folder.AddFarm("00009", "西の農場", {g});
  WaybillHeadRecord head;
  head.Set(H::farmRecNo, f);
  head.Set(H::farmName, "保存した農場");
  head.Set(H::desiredDate, "20250105");
  head.Set(H::desiredTime, 6);
  head.Set(H::coolKind, 2);
  WaybillLineRecord line;
  line.Set(L::goodsRecNo, g);
  line.Set(L::goodsName, "メロン");
  const int32_t r = h.folder.AddWaybill(5, head, {line});
  auto& core = h.Start();
  ASSERT_TRUE(core.ReadWaybill(r));
  core.ShowWaybill();
  EXPECT_EQ(h.Text(Farm(0)), "00009");
  EXPECT_EQ(h.Text(Farm(3)), "保存した農場");
  EXPECT_EQ(h.Text(Detail(0)), "2025/01/05");
  EXPECT_EQ(h.Form().ListIndex(Detail(kDetailDesiredTime)), 6);
  EXPECT_EQ(h.Text(Detail(2)), "00003");
  EXPECT_EQ(h.Form().ListIndex(Detail(kDetailCool)), 2);
}

// A number takes effect when its field is left, by Enter or by a click elsewhere. One core is
// carried through the whole test, so each step starts from the waybill and edits the step before
// left behind.
TEST(CallUp, ByOwnNumberAndWhatPassingThroughDoes) {
  EntryHarness h;
  WaybillHeadRecord a, b;
  a.Set(H::consigneeName, "一番");
  b.Set(H::consigneeName, "二番");
  const int32_t ra = h.folder.AddWaybill(1, a);
  h.folder.AddWaybill(2, b);
  // The third waybill is stored first and then only its keys are marked, so its head is still on
  // file when its number is typed later.
  ASSERT_TRUE(MarkWaybillKeysDeleted(h.folder.s, h.folder.AddWaybill(3, b)));
  auto& core = h.Start();
  h.Type(OwnNo(), "1");
  h.Enter(OwnNo());
  EXPECT_EQ(core.CurrentRecordNo(), ra);
  EXPECT_EQ(h.Text(Cust(1)), "一番");
  EXPECT_EQ(h.current, Hdr(0));
  // Passing through the number field again wipes nothing.
  h.Click(OwnNo());
  h.Click(Hdr(0));
  EXPECT_EQ(core.CurrentRecordNo(), ra);
  // An emptied number field is no request for a new waybill: leaving it puts back the number of
  // the waybill on the screen.
  h.Type(OwnNo(), "");
  h.Click(Hdr(0));
  EXPECT_EQ(core.CurrentRecordNo(), ra);
  EXPECT_EQ(h.Text(OwnNo()), "1");
  // Unsaved edits: asked first; No keeps the screen as it is.
  h.Type(Cust(1), "変更");
  // Leaving the name field hands the typed text to the buffers, which makes it an unsaved edit
  // before the next number is typed.
  h.Click(Cust(2));
  h.folder.op.Script(MsgAnswer::kNo);
  h.Type(OwnNo(), "2");
  h.Click(Hdr(0));
  EXPECT_EQ(h.folder.op.Texts(), (std::vector<std::string>{kMsgDiscardEdits}));
  EXPECT_EQ(core.CurrentRecordNo(), ra);
  EXPECT_EQ(h.Text(Cust(1)), "変更");
  // After No the number field must go back to 1 too, or the screen would show waybill 1's content
  // under waybill 2's number.
  EXPECT_EQ(h.Text(OwnNo()), "1");
  h.folder.op.Script(MsgAnswer::kYes);
  h.Type(OwnNo(), "2");
  h.Click(Hdr(0));
  EXPECT_EQ(h.Text(Cust(1)), "二番");
  // A deleted waybill's number and an unknown one start a new waybill.
  for (const char* n : {"3", "99"}) {
    h.Type(OwnNo(), n);
    h.Click(Hdr(0));
    EXPECT_EQ(core.CurrentRecordNo(), 0) << n;
    EXPECT_EQ(h.Text(OwnNo()), "") << n;
    EXPECT_EQ(h.Text(Cust(1)), "") << n;
  }
}

// A read that fails must not touch the buffers first: the earlier waybill has to stay complete,
// both as the current record and as the edited head.
TEST(CallUp, AFailedReadLeavesTheScreenAndTells) {
  FaultEnv env;
  EntryHarness h(0, env);
  WaybillHeadRecord a, b;
  a.Set(H::consigneeName, "一番");
  b.Set(H::consigneeName, "二番");
  const int32_t ra = h.folder.AddWaybill(1, a);
  const int32_t rb = h.folder.AddWaybill(2, b);
  auto& core = h.Start();
  ASSERT_TRUE(core.ReadWaybill(ra));
  core.ShowWaybill();
  // Reads fail only around this one call, so the setup and the first call-up work normally.
  env.FailReads(true);
  EXPECT_FALSE(core.ReadWaybill(rb));
  env.FailReads(false);
  EXPECT_EQ(core.CurrentRecordNo(), ra);
  EXPECT_EQ(core.Buffers().Edited().Trimmed(H::consigneeName), "一番");
  EXPECT_EQ(h.folder.op.Texts(), (std::vector<std::string>{kMsgReadFailed}));
}

// The head file cut short under stored waybills (their keys still there): a call-up is
// told as a failed read of a damaged ledger, not shown as a blank waybill.
TEST(CallUp, AHeadPastTheEndOfItsFileIsADamagedLedger) {
  EntryHarness h;
  WaybillHeadRecord a, b;
  a.Set(H::consigneeName, "一番");
  b.Set(H::consigneeName, "二番");
  const int32_t ra = h.folder.AddWaybill(1, a);
  const int32_t rb = h.folder.AddWaybill(2, b);
  auto& core = h.Start();
  ASSERT_TRUE(core.ReadWaybill(ra));
  core.ShowWaybill();
  // Two heads of equal length are stored, so half the file still holds the first and none of the
  // second. The key files are not touched and still lead to both.
  std::filesystem::resize_file(h.folder.dir / "DHEAD.KRT", std::filesystem::file_size(h.folder.dir / "DHEAD.KRT") / 2);
  EXPECT_FALSE(core.ReadWaybill(rb));
  EXPECT_EQ(core.CurrentRecordNo(), ra);
  EXPECT_EQ(core.Buffers().Edited().Trimmed(H::consigneeName), "一番");
  // The extra line tells this apart from the plain read failure in the test before, which shows
  // kMsgReadFailed alone.
  EXPECT_EQ(h.folder.op.Texts(), (std::vector<std::string>{std::string(kMsgReadFailed) + "\r\n" + kMsgWaybillsDamaged}));
  // The waybill still on file reads as before.
  EXPECT_TRUE(core.ReadWaybill(ra));
}

// Stepping in own-number order over a key table of two blocks, with deleted waybills at
// the block boundary and at the ends.
TEST(Stepping, AcrossBlocksAndDeletedWaybills) {
  EntryHarness h;
  const int n = 230;
  // Indexed by own number, with element 0 unused, so rec[3] is the record of waybill 3.
  std::vector<int32_t> rec(static_cast<std::size_t>(n + 1));
  for (int i = 1; i <= n; ++i) rec[static_cast<std::size_t>(i)] = h.folder.AddWaybill(i, {});
  KanriMgmtRecord counter;
  // Management record 33 counts the blocks of the own-number table in a[0]. With fewer than two
  // blocks the boundary steps below would prove nothing.
  ASSERT_TRUE(ReadKanriMgmtRecord(h.folder.s, 33, counter, kKanriFile));
  ASSERT_GE(counter.Get(KanriMgmtRecord::a[0]), 2) << "the table should have split into blocks";
  // Find the first block's last own number, and delete around it and at both ends.
  SearchDirEntry dir;
  // The directory sits ten slots after its key table. Its record 1 describes the first block, and
  // lastSlot is the key record holding that block's highest own number.
  ASSERT_TRUE(ReadSlotRecord(h.folder.s, slot::kWaybillKey + 10, 1, dir));
  SearchKeyEntry last;
  ASSERT_TRUE(ReadSlotRecord(h.folder.s, slot::kWaybillKey, dir.Get(WaybillDirFields::lastSlot), last));
  const int boundary = static_cast<int>(last.Get(WaybillKeyFields::ownNo) / kCurrencyScale);
  // Three deleted numbers lie across the boundary, so a step from boundary - 2 has to pass the end
  // of one block and the start of the next before it lands on boundary + 2.
  std::vector<int> deleted = {1, 2, boundary - 1, boundary, boundary + 1, n};
  for (int d : deleted) ASSERT_TRUE(MarkWaybillKeysDeleted(h.folder.s, rec[static_cast<std::size_t>(d)]));
  auto& core = h.Start();
  auto own = [&] { return core.Buffers().Edited().Get(H::ownNo) / kCurrencyScale; };
  ASSERT_TRUE(core.Step(true));  // nothing on the screen: the lowest that is not deleted
  EXPECT_EQ(own(), 3);
  // With no current waybill a step down starts from the top: 230 is deleted, so 229 is expected.
  core.NewWaybill();
  ASSERT_TRUE(core.Step(false));
  EXPECT_EQ(own(), n - 1);
  ASSERT_TRUE(core.ReadWaybill(rec[static_cast<std::size_t>(boundary - 2)]));
  ASSERT_TRUE(core.Step(true));
  EXPECT_EQ(own(), boundary + 2);
  ASSERT_TRUE(core.Step(false));
  EXPECT_EQ(own(), boundary - 2);
  // The ends change nothing.
  ASSERT_TRUE(core.ReadWaybill(rec[static_cast<std::size_t>(n - 1)]));
  // 230 is the only number above 229 and it is deleted, so the step reports false and the buffers
  // keep 229.
  EXPECT_FALSE(core.Step(true));
  EXPECT_EQ(own(), n - 1);
  ASSERT_TRUE(core.ReadWaybill(rec[3]));
  EXPECT_FALSE(core.Step(false));
  EXPECT_EQ(own(), 3);
  // Unsaved edits: asked first.
  core.Buffers().Edited().Set(H::consigneeName, "変更");
  h.folder.op.Script(MsgAnswer::kNo);
  EXPECT_FALSE(core.Step(true));
  EXPECT_EQ(own(), 3);
}

// A damaged count of blocks in the own-number table (a(0) far past the directory
// file): stepping walks the blocks the file holds and stops at its ends, as the
// lookups do, instead of walking the count's blank records.
TEST(Stepping, ACountPastTheDirectoryFileStopsAtTheLastBlockTheFileHolds) {
  // The two huge counts would make a walk over every counted block endless in practice, and
  // INT32_MAX also leaves no room to add one. 5000 is quick to walk but still far more than 30
  // waybills need.
  for (int32_t count : {1000000000, INT32_MAX, 5000}) {
    SCOPED_TRACE(count);
    EntryHarness h;
    std::vector<int32_t> rec;
    // Here the list starts at 0, unlike the test above: rec[29] is waybill 30 and rec[9] is
    // waybill 10.
    for (int i = 1; i <= 30; ++i) rec.push_back(h.folder.AddWaybill(i, {}));
    KanriMgmtRecord counter;
    ASSERT_TRUE(ReadKanriMgmtRecord(h.folder.s, 33, counter, kKanriFile));
    counter.Set(KanriMgmtRecord::a[0], count);
    counter.Set(KanriMgmtRecord::a[1], count);
    ASSERT_EQ(PutSlotRecord(h.folder.s, slot::kKanri, 33, counter.Bytes()), kErrNone);
    auto& core = h.Start();
    auto own = [&] { return core.Buffers().Edited().Get(H::ownNo) / kCurrencyScale; };
    ASSERT_TRUE(core.ReadWaybill(rec[29]));
    EXPECT_FALSE(core.Step(true));
    EXPECT_EQ(own(), 30);
    ASSERT_TRUE(core.ReadWaybill(rec[0]));
    EXPECT_FALSE(core.Step(false));
    ASSERT_TRUE(core.ReadWaybill(rec[9]));
    // Steps between stored neighbours must work as usual in spite of the damaged count: 10 to 11
    // and back.
    ASSERT_TRUE(core.Step(true));
    EXPECT_EQ(own(), 11);
    ASSERT_TRUE(core.Step(false));
    EXPECT_EQ(own(), 10);
  }
}

TEST(Stepping, NoWaybillsNothingHappens) {
  EntryHarness h;
  auto& core = h.Start();
  EXPECT_FALSE(core.Step(true));
  EXPECT_FALSE(core.Step(false));
  EXPECT_EQ(core.CurrentRecordNo(), 0);
}

// Lines starts the core afresh and fills two goods lines directly in the buffers, so every case
// begins from a known pair. The sale amount is twice the cost, which keeps the two columns apart.
class GoodsLineMoves : public ::testing::Test {
 protected:
  void Lines(const std::string& first, const std::string& second) {
    core = &h.Start();
    auto set = [&](int l, const std::string& name, int64_t amount) {
      // An empty name leaves the line exactly as the start made it, which is how a case gets a
      // blank line.
      if (name.empty()) return;
      core->Buffers().Line(l, 1) = MakeLine(name, amount, 2 * amount);
    };
    set(0, first, 100);
    set(1, second, 30);
  }
  std::string Name(int l) { return core->Buffers().Line(l, 1).Trimmed(L::goodsName); }
  EntryHarness h;
  // Belongs to the harness and is null until Lines has run; each call of Lines sets it again.
  EntryCore* core = nullptr;
};

// Deleting moves the lines below up, and inserting moves them down and leaves a blank in place. An
// insert is refused whenever the last line holds data, whichever line it is asked for.
TEST_F(GoodsLineMoves, DeleteAndInsertAtTheEnds) {
  struct Case {
    bool insert;
    int line;
    std::string a, b;
    bool done;
    std::string wantA, wantB;
  };
  const Case cases[] = {
      {false, 0, "A", "B", true, "B", ""}, {false, 1, "A", "B", true, "A", ""},
      {true, 0, "A", "", true, "", "A"},   {true, 1, "A", "", true, "A", ""},
      {true, 0, "A", "B", false, "A", "B"},  // the last line would be lost: refused
      {true, 1, "A", "B", false, "A", "B"},
  };
  for (const auto& c : cases) {
    Lines(c.a, c.b);
    EXPECT_EQ(c.insert ? core->InsertGoodsLine(c.line) : core->DeleteGoodsLine(c.line), c.done);
    EXPECT_EQ(Name(0), c.wantA);
    EXPECT_EQ(Name(1), c.wantB);
    int64_t cost = 0;
    // The expected total is summed from the lines that remain: deleting the first of A and B
    // leaves 30, deleting the second leaves 100.
    for (int l = 0; l < 2; ++l) cost += core->Buffers().Line(l, 1).Get(L::costAmount);
    // A refused insert recalculates nothing, and Lines wrote to the buffers without totals, so
    // totals and screen are compared only after a move that was done.
    if (c.done) {
      EXPECT_EQ(core->Buffers().Edited().Get(H::costTotal), cost);
      EXPECT_EQ(h.Text(Opt(9)), FormatScaled(cost, 4));
      EXPECT_EQ(h.Text(Goods(1)), c.wantA);
    }
  }
  // The keys act on the goods number only.
  Lines("A", "B");
  // On the goods name the delete key must leave both lines alone; on the goods number of the same
  // line it removes A and B moves up.
  h.Key(Goods(1), h.settings.Key(kFnDelete));
  EXPECT_EQ(Name(0), "A");
  h.Key(Goods(0), h.settings.Key(kFnDelete));
  EXPECT_EQ(Name(0), "B");
}

// FirstMissingItem returns the lowest mandatory item without data, or -1, and FocusItem then tries
// to put the focus on its field. The second can fail, when that field is hidden or disabled,
// although the item is rightly reported.
TEST(MandatoryItems, FirstEmptyItemAndItsField) {
  struct Case {
    std::vector<int> mandatory;
    std::function<void(EntryCore&)> fill;
    int want, wantLine;
    FieldRef focus;
    bool focusable;
  };
  auto head = [](EntryCore& c) -> WaybillHeadRecord& { return c.Buffers().Edited(); };
  // One item can cover several fields. An address counts as filled by any tested line of it alone,
  // the third for item 9 and the second for item 18. Item 39 needs month and day together, so
  // month 5 alone is still missing.
  const std::vector<Case> cases = {
      {{}, [](EntryCore&) {}, -1, 0, {}, true},
      {{6}, [&](EntryCore& c) { head(c).Set(H::consigneeEmail, "a@b"); }, -1, 0, {}, true},
      {{8}, [&](EntryCore& c) { head(c).Set(H::consigneePhone, "03"); }, -1, 0, {}, true},
      {{7}, [](EntryCore&) {}, 7, 0, Cust(5), false},  // the FAX field is hidden
      {{9}, [&](EntryCore& c) { head(c).Set(H::consigneeAddress[2], "三行目"); }, -1, 0, {}, true},
      {{18}, [&](EntryCore& c) { head(c).Set(H::requesterAddress[1], "二行目"); }, -1, 0, {}, true},
      {{3, 12}, [](EntryCore&) {}, 3, 0, Cust(1), true},
      {{12}, [](EntryCore&) {}, 12, 0, Req(1), true},
      {{35}, [](EntryCore&) {}, 35, 0, Opt(kOptDesiredTime), true},
      {{39}, [&](EntryCore& c) { head(c).Set(H::playMonth, 5); }, 39, 0, Opt(6), true},
      {{46}, [](EntryCore&) {}, 46, 0, Opt(14), false},  // a normal waybill's total is off
      {{20},
       [](EntryCore& c) {
         c.Buffers().Line(0, 1).Set(L::goodsName, "みかん");
         c.Buffers().Line(1, 1).Set(L::quantity, 10);
       },
       20, 1, Goods(15), true},
      {{20}, [](EntryCore&) {}, -1, 0, {}, true},  // blank lines are not tested
      {{20, 0},
       [&](EntryCore& c) {
         // Both the reception date and the goods name are missing now. Item 0 comes first by its
         // number, although the settings list names 20 before it.
         head(c).Set(H::receptionDate, "");
         c.Buffers().Line(0, 1).Set(L::quantity, 10);
       },
       0, 0, Hdr(0), true},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    EntryHarness h;
    h.SetOption(56, 0);
    // A setting of 1 makes the item mandatory.
    for (int item : c.mandatory) h.SetItem(item, 1);
    auto& core = h.Start();
    c.fill(core);
    int line = -1;
    EXPECT_EQ(core.FirstMissingItem(line), c.want) << i;
    // Only items 20 to 32 belong to goods lines in this edition, so the line number is checked for
    // those alone.
    if (c.want >= 20 && c.want <= 32) {
      EXPECT_EQ(line, c.wantLine) << i;
    }
    if (c.want >= 0) {
      EXPECT_EQ(core.FocusItem(c.want, line), c.focusable) << i;
      if (c.focusable) {
        EXPECT_EQ(core.Form().Focus(), c.focus) << i;
      }
    }
  }
}

// Item numbers depend on the edition: here 21 is the farm name and 23 the desired date, while in
// the standard edition they fall among the goods line items.
TEST(MandatoryItems, FarmEdition) {
  EntryHarness h(1);
  h.SetItem(21, 1);
  h.SetItem(23, 1);
  auto& core = h.Start();
  int line = 0;
  EXPECT_EQ(core.FirstMissingItem(line), 21);
  EXPECT_TRUE(core.FocusItem(21, 0));
  EXPECT_EQ(core.Form().Focus(), Farm(3));
  core.Buffers().Edited().Set(H::farmName, "農場");
  EXPECT_EQ(core.FirstMissingItem(line), 23);
  EXPECT_TRUE(core.FocusItem(23, 0));
  EXPECT_EQ(core.Form().Focus(), Detail(0));
  // Any data at all.
  EXPECT_TRUE(core.HasAnyData());
  // A second harness is needed because the first already has a farm name in its buffers.
  EntryHarness empty(1);
  auto& c2 = empty.Start();
  EXPECT_FALSE(c2.HasAnyData());
  c2.Buffers().Edited().Set(H::requesterPhone, "03");
  EXPECT_TRUE(c2.HasAnyData());
}

// A setting of 2 switches off every field the item covers: item 9 all three address boxes, item 21
// the same box on both goods lines (2 and 2 + 14), item 39 month and day.
TEST(ItemSettings, NotEnterableFieldsAreOff) {
  EntryHarness h;
  h.SetItem(9, 2);
  h.SetItem(21, 2);
  h.SetItem(39, 2);
  // Item 2 is set to 2 as well, yet the customer search box must stay enabled.
  h.SetItem(2, 2);
  // 7 is none of the settings used for an item, and the consignee name must stay enabled under it.
  h.SetItem(3, 7);
  auto& core = h.Start();
  for (int n : {7, 8, 9}) EXPECT_FALSE(core.Form().At(Cust(n)).enabled) << n;
  EXPECT_FALSE(core.Form().At(Goods(2)).enabled);
  EXPECT_FALSE(core.Form().At(Goods(16)).enabled);
  EXPECT_TRUE(core.Form().At(Goods(1)).enabled);
  EXPECT_FALSE(core.Form().At(Opt(6)).enabled);
  EXPECT_FALSE(core.Form().At(Opt(7)).enabled);
  EXPECT_TRUE(core.Form().At(Cust(0)).enabled);
  EXPECT_TRUE(core.Form().At(Cust(1)).enabled);
  EntryHarness farm(1);
  // In the farm edition item 20 is a farm field, not the goods name it stands for in the standard
  // edition.
  farm.SetItem(20, 2);
  auto& f = farm.Start();
  EXPECT_FALSE(f.Form().At(Farm(2)).enabled);
}

}  // namespace
}  // namespace krt::test
