// Saving and deleting waybills: numbering by each kind, the collect and line checks,
// what a changed or copied waybill writes, refusals that write nothing, and the tables
// staying whole through a long run of saves, changes and deletions.

#include <gtest/gtest.h>

#include <random>

#include "SaveFixture.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

H Waybill(const std::string& reception, const std::string& consignee = "") {
  H h;
  h.Set(H::receptionDate, reception);
  h.Set(H::deliveryDate, reception);
  h.Set(H::consigneeName, consignee);
  return h;
}

WaybillBuffers NewBuffers(const H& h, std::vector<L> lines = {GoodsLine("りんご")}) {
  WaybillBuffers b;
  b.Edited() = h;
  for (std::size_t i = 0; i < lines.size(); ++i) b.Line(static_cast<int>(i), 1) = lines[i];
  return b;
}

TEST(WaybillNumbers, NextNumberOfAMonth) {
  struct Case {
    std::string prefix, last, next;
    bool ok;
  } cases[] = {
      {"2412", "", "24120001", true},         {"2412", "24110417", "24120001", true},
      {"2412", "24120041", "24120042", true}, {"0901", "09010007", "09010008", true},
      {"2412", "24129998", "24129999", true}, {"2412", "24129999", "", false},
      {"2412", "2412", "24120001", true},     {"2412", "24120041  ", "24120042", true},
  };
  for (const Case& c : cases) {
    std::string next;
    EXPECT_EQ(NextWaybillNumber(c.prefix, c.last, next), c.ok) << c.last;
    if (c.ok) EXPECT_EQ(next, c.next) << c.last;
  }
}

// A new waybill under each numbering kind, after the month's stored numbers.
TEST(WaybillSave, NumberingOfANewWaybill) {
  struct Case {
    int kind;
    int32_t running;           // a(1) before
    std::string storedText;    // a stored waybill's own number (kinds 1-3), "" none
    std::string reception;     // the new waybill's reception (and delivery) date
    std::string text;          // own-number text expected ("" refused)
    std::string shown;         // the number the message names
  } cases[] = {
      {0, 41, "", "20241201", "42      ", "42"},
      {1, 0, "", "20241201", "24120001", "24120001"},
      {1, 5, "24120041", "20240101", "24120042", "24120042"},
      {1, 5, "24110041", "20241201", "24120001", "24120001"},
      {1, 5, "24129999", "20241201", "", ""},
      {2, 5, "09010007", "20090115", "09010008", "09010008"},
      {2, 5, "09010007", "20090215", "09020001", "09020001"},
      {2, 5, "", "", "", ""},
      {2, 5, "", "2009011", "", ""},
      {3, 5, "25020003", "20250203", "25020004", "25020004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " " + c.storedText + " " + c.reception);
    SaveFolder f(0, c.kind);
    if (!c.storedText.empty()) f.Stored(std::stoll(c.storedText), Waybill("20240101"), {GoodsLine("x")}, c.storedText);
    f.Ready(c.running);
    const M before = f.Counter();
    WaybillBuffers b = NewBuffers(Waybill(c.reception));
    int32_t r = 0;
    SaveResult res = f.Save(b, r);
    if (c.text.empty()) {
      EXPECT_EQ(res.outcome, SaveOutcome::kRefused);
      EXPECT_EQ(r, 0);
      EXPECT_EQ(f.Counter(), before) << "a refused save changed the counter";
      continue;
    }
    ASSERT_TRUE(res.Saved()) << res.message;
    EXPECT_EQ(res.message, "登録しました。\r\n自社送り状№：" + c.shown);
    EXPECT_EQ(res.icon, MsgIcon::kInformation);
    EXPECT_EQ(r, f.waybills + 1);
    const H h = f.HeadAt(r);
    EXPECT_EQ(h.Get(H::ownNoText), c.text);
    EXPECT_EQ(h.Get(H::ownNo), CurrencyFromWhole(std::stoll(c.text)));
    const M after = f.Counter();
    EXPECT_EQ(after.Get(M::a[0]), r);
    EXPECT_EQ(after.Get(M::a[1]), c.running + 1);
    EXPECT_EQ(after.Get(M::a[2]), before.Get(M::a[2]) + 1);
    f.ExpectConsistent("after the save");
  }
}

// A stored waybill changed: the record stays; kinds 2 and 3 renumber across a month.
TEST(WaybillSave, ChangedWaybillKeepsItsRecordAndRenumbersOnlyByItsMonth) {
  struct Case {
    int kind;
    std::string newDate;
    std::string text;  // expected own-number text after the save
  } cases[] = {
      {2, "20101201", "10120001"}, {2, "20101115", "10110005"}, {1, "20101201", "10110005"},
      {3, "20101201", "10120001"}, {0, "20101201", "5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " " + c.newDate);
    SaveFolder f(0, c.kind);
    const bool text = c.kind != 0;
    f.Stored(text ? 10110004 : 4, Waybill("20101129"), {GoodsLine("a")}, text ? "10110004" : "");
    const int32_t r0 = f.Stored(text ? 10110005 : 5, Waybill("20101130"), {GoodsLine("b")}, text ? "10110005" : "");
    f.Ready();
    WaybillBuffers b = f.Load(r0);
    b.Edited().Set(H::receptionDate, c.newDate);
    b.Edited().Set(H::deliveryDate, c.newDate);
    int32_t r = r0;
    SaveResult res = f.Save(b, r);
    ASSERT_TRUE(res.Saved()) << res.message;
    EXPECT_EQ(r, r0);
    EXPECT_EQ(f.HeadAt(r0).Trimmed(H::ownNoText), c.text);
    EXPECT_EQ(f.Counter().Get(M::a[0]), 2);
    EXPECT_EQ(f.Counter().Get(M::a[2]), 2);
    f.ExpectConsistent("after the change");
  }
}

TEST(WaybillSave, CollectAmounts) {
  struct Case {
    std::string kindText;
    int64_t total;
    MsgAnswer answer;
    SaveOutcome outcome;
  } cases[] = {
      {"1", 300000, MsgAnswer::kNo, SaveOutcome::kSaved},
      {"1", 300001, MsgAnswer::kNo, SaveOutcome::kRefused},
      {"1", 0, MsgAnswer::kNo, SaveOutcome::kCancelled},
      {"1", 0, MsgAnswer::kYes, SaveOutcome::kSaved},
      {"0", 0, MsgAnswer::kNo, SaveOutcome::kSaved},
      {"", 400000, MsgAnswer::kNo, SaveOutcome::kSaved},
      {"x", 400000, MsgAnswer::kNo, SaveOutcome::kSaved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind '" + c.kindText + "' total " + std::to_string(c.total));
    SaveFolder f;
    f.Ready();
    f.op.Script(c.answer);
    H h = Waybill("20241201");
    h.Set(H::total, CurrencyFromWhole(c.total));
    WaybillBuffers b = NewBuffers(h);
    int32_t r = 0;
    SaveRequest req;
    req.deliveryKindText = c.kindText;
    SaveResult res = f.Save(b, r, req);
    EXPECT_EQ(res.outcome, c.outcome) << res.message;
    if (c.outcome == SaveOutcome::kRefused) {
      EXPECT_EQ(res.message, "集金額が多すぎます。代金引換ができません。");
      EXPECT_EQ(res.icon, MsgIcon::kNone);
    }
    if (c.kindText == "1" && c.total == 0) {
      ASSERT_FALSE(f.op.Shown().empty());
      EXPECT_EQ(f.op.Shown().back().text, "コレクト便で集金額が0円です。登録しますか？");
      EXPECT_EQ(f.op.Shown().back().defaultAnswer, MsgAnswer::kNo);
    }
    EXPECT_EQ(f.Counter().Get(M::a[0]), c.outcome == SaveOutcome::kSaved ? 1 : 0);
  }
}

TEST(WaybillSave, LinesAreCompactedAndAWaybillWithoutLinesIsRefused) {
  SaveFolder f;
  f.Ready();
  WaybillBuffers b = NewBuffers(Waybill("20241201"), {BlankWaybillLine(), GoodsLine("みかん")});
  int32_t r = 0;
  ASSERT_TRUE(f.Save(b, r).Saved());
  const H h = f.HeadAt(r);
  ASSERT_NE(h.Get(H::lineRecNo[0]), 0);
  EXPECT_EQ(h.Get(H::lineRecNo[1]), 0);
  const L l = f.LineAt(h.Get(H::lineRecNo[0]));
  EXPECT_EQ(l.Trimmed(L::goodsName), "みかん");
  EXPECT_EQ(l.Get(L::lineNo), 1);
  EXPECT_EQ(b.Line(0, 1).Trimmed(L::goodsName), "みかん");
  EXPECT_TRUE(b.Line(1, 1).IsBlank());

  WaybillBuffers empty = NewBuffers(Waybill("20241201"), {BlankWaybillLine(), BlankWaybillLine()});
  int32_t r2 = 0;
  SaveResult res = f.Save(empty, r2);
  EXPECT_EQ(res.outcome, SaveOutcome::kRefused);
  EXPECT_EQ(res.message, "明細行が入力されていません。");
  EXPECT_EQ(f.Counter().Get(M::a[0]), 1);
}

// Written in the new state first, the lines it no longer uses marked deleted after.
TEST(WaybillSave, AChangedWaybillRewritesItsLinesAndReleasesTheOnesItDropped) {
  SaveFolder f;
  const int32_t r0 = f.Stored(1, Waybill("20241201"), {GoodsLine("a"), GoodsLine("b")});
  f.Ready();
  WaybillBuffers b = f.Load(r0);
  b.Line(0, 1) = BlankWaybillLine();  // the first line erased: "b" moves up into record 1
  int32_t r = r0;
  ASSERT_TRUE(f.Save(b, r).Saved());
  const H h = f.HeadAt(r0);
  EXPECT_EQ(h.Get(H::lineRecNo[0]), 1);
  EXPECT_EQ(h.Get(H::lineRecNo[1]), 0);
  EXPECT_EQ(f.LineAt(1).Trimmed(L::goodsName), "b");
  EXPECT_EQ(f.LineAt(1).Get(L::deleted), 0);
  EXPECT_EQ(f.LineAt(2).Get(L::deleted), 1);
  EXPECT_EQ(f.Counter().Get(M::a[5]), 2) << "no new line record for a kept line";
  // The stored copy is the saved waybill: nothing left to save.
  EXPECT_FALSE(b.HasEdits());
  EXPECT_EQ(b.Head(0), b.Head(1));
  f.ExpectConsistent("after the change");
}

// A waybill made new from a stored one's content: its own lines, no marks.
TEST(WaybillSave, NewFromContentNeverWritesOverTheOriginal) {
  SaveFolder f;
  H stored = Waybill("20241201", "元の届け先");
  stored.Set(H::printed, uint8_t{1});
  const int32_t r0 = f.Stored(1, stored, {GoodsLine("a"), GoodsLine("b")});
  f.Ready();
  WaybillBuffers b = f.Load(r0);
  b.ReuseAsNew();
  int32_t r = 0;
  ASSERT_TRUE(f.Save(b, r).Saved());
  EXPECT_EQ(r, 2);
  const H copy = f.HeadAt(2);
  EXPECT_EQ(copy.Get(H::printed), 0);
  EXPECT_EQ(copy.Get(H::deleted), 0);
  EXPECT_EQ(copy.Get(H::lineRecNo[0]), 3);
  EXPECT_EQ(copy.Get(H::lineRecNo[1]), 4);
  EXPECT_EQ(f.HeadAt(r0).Get(H::lineRecNo[0]), 1);
  EXPECT_EQ(f.LineAt(1).Get(L::deleted), 0);
  EXPECT_EQ(f.LineAt(2).Get(L::deleted), 0);
  EXPECT_EQ(f.HeadAt(r0).Get(H::printed), 1);
  f.ExpectConsistent("after the copy");
}

TEST(WaybillSave, ChangingWithTheNewIssueOptionClearsThePrintedMark) {
  for (bool option : {false, true}) {
    SaveFolder f;
    H stored = Waybill("20241201");
    stored.Set(H::printed, uint8_t{1});
    const int32_t r0 = f.Stored(1, stored, {GoodsLine("a")});
    f.Ready();
    WaybillBuffers b = f.Load(r0);
    int32_t r = r0;
    SaveRequest req;
    req.changedIsNewIssue = option;
    ASSERT_TRUE(f.Save(b, r, req).Saved());
    EXPECT_EQ(f.HeadAt(r0).Get(H::printed), option ? 0 : 1);
  }
}

TEST(WaybillSave, EmptyPartyBlocksLeaveTheLedgersUntouched) {
  SaveFolder f;
  f.AddCustomer("C1", "顧客一");
  f.Ready();
  const std::string tokui = ReadFileBytes(f.dir / "TOKUI.KRT"), irai = ReadFileBytes(f.dir / "IRAINUSHI.KRT");
  const std::string keys = ReadFileBytes(f.dir / "TOKUIS1.KRT");
  H h = Waybill("20241201");
  h.Set(H::customerRecNo, 1);
  h.Set(H::requesterRecNo, 7);
  WaybillBuffers b = NewBuffers(h);
  int32_t r = 0;
  ASSERT_TRUE(f.Save(b, r).Saved());
  EXPECT_EQ(ReadFileBytes(f.dir / "TOKUI.KRT"), tokui);
  EXPECT_EQ(ReadFileBytes(f.dir / "TOKUIS1.KRT"), keys);
  EXPECT_EQ(ReadFileBytes(f.dir / "IRAINUSHI.KRT"), irai);
  EXPECT_EQ(f.HeadAt(r).Get(H::customerRecNo), 1);
  EXPECT_EQ(f.HeadAt(r).Get(H::requesterRecNo), 7);
}

TEST(WaybillSave, BothPartiesNewAreAddedAndLinked) {
  SaveFolder f;
  f.Ready();
  H h = Waybill("20241201", "新しい届け先");
  h.Set(H::requesterName, "新しい依頼主");
  WaybillBuffers b = NewBuffers(h);
  int32_t r = 0;
  ASSERT_TRUE(f.Save(b, r).Saved());
  EXPECT_EQ(f.HeadAt(r).Get(H::customerRecNo), 1);
  EXPECT_EQ(f.HeadAt(r).Get(H::requesterRecNo), 1);
  // Saving again adds neither party twice.
  ASSERT_TRUE(f.Save(b, r).Saved());
  KanriMgmtRecord cc;
  ASSERT_TRUE(ReadSlotRecord(f.s, slot::kKanri, kanri::kCustomerCounter, cc));
  EXPECT_EQ(cc.Get(M::a[0]), 1);
  f.ExpectConsistent("after two saves");
}

TEST(WaybillSave, ALockHeldElsewhereWritesNothingOfTheWaybill) {
  SaveFolder f;
  f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
  f.Ready();
  const std::string head = ReadFileBytes(f.dir / "DHEAD.KRT"), kanri = ReadFileBytes(f.dir / "KANRI.KRT");
  const std::string lines = ReadFileBytes(f.dir / "DMEISAI.KRT"), keys = ReadFileBytes(f.dir / "DHEADS1.KRT");
  LockHolder other(f.dir / "KANRI.KRT", 3 * 256, 256);  // record 4
  ASSERT_TRUE(other.Locked());
  WaybillBuffers b = NewBuffers(Waybill("20241201"));
  int32_t r = 0;
  SaveResult res = f.Save(b, r);
  EXPECT_EQ(res.outcome, SaveOutcome::kFailed);
  EXPECT_EQ(res.message, "登録に失敗しました。\r\n送り状を他で更新中です。");
  EXPECT_EQ(res.icon, MsgIcon::kCritical);
  EXPECT_EQ(r, 0);
  EXPECT_EQ(ReadFileBytes(f.dir / "DHEAD.KRT"), head);
  EXPECT_EQ(ReadFileBytes(f.dir / "DMEISAI.KRT"), lines);
  EXPECT_EQ(ReadFileBytes(f.dir / "DHEADS1.KRT"), keys);
  EXPECT_EQ(ReadFileBytes(f.dir / "KANRI.KRT"), kanri);
  // The write set was closed: a later save opens it again.
  other.Release();
  EXPECT_TRUE(f.Save(b, r).Saved());
}

// A management file older than the waybills (restored from a backup) would hand out
// the record of a stored waybill.
TEST(WaybillSave, ACounterBehindTheStoredWaybillsRefusesTheSave) {
  SaveFolder f;
  f.Stored(1, Waybill("20241201", "一"), {GoodsLine("a")});
  f.Stored(2, Waybill("20241202", "二"), {GoodsLine("b")});
  f.Ready();
  M c = f.Counter();
  c.Set(M::a[0], 1);
  f.Put(slot::kKanri, kanri::kWaybillCounter, c);
  const std::string head = ReadFileBytes(f.dir / "DHEAD.KRT");
  WaybillBuffers b = NewBuffers(Waybill("20241203", "三"));
  int32_t r = 0;
  SaveResult res = f.Save(b, r);
  EXPECT_EQ(res.outcome, SaveOutcome::kRefused);
  EXPECT_NE(res.message.find("管理ファイルの最終レコード№"), std::string::npos) << res.message;
  EXPECT_EQ(ReadFileBytes(f.dir / "DHEAD.KRT"), head);
  EXPECT_EQ(f.Counter().Get(M::a[0]), 1);
  // The line counter behind its file refuses too.
  c.Set(M::a[0], 2);
  c.Set(M::a[5], 1);
  f.Put(slot::kKanri, kanri::kWaybillCounter, c);
  res = f.Save(b, r);
  EXPECT_EQ(res.outcome, SaveOutcome::kRefused);
  EXPECT_EQ(f.LineAt(2).Trimmed(L::goodsName), "b");
}

TEST(WaybillSave, FarmEditionWritesItsOneLineAndKind) {
  SaveFolder f(1);
  f.Ready();
  WaybillBuffers b(1);
  b.Edited() = Waybill("20241201");
  int32_t r = 0;
  SaveRequest req;
  req.edition = 1;
  req.farmHasData = false;
  EXPECT_EQ(f.Save(b, r, req).message, "データが入力されていません。");
  req.farmHasData = true;
  ASSERT_TRUE(f.Save(b, r, req).Saved());
  const H h = f.HeadAt(r);
  EXPECT_EQ(h.Get(H::waybillKind), 2);
  EXPECT_EQ(h.Get(H::lineRecNo[0]), 1);
}

TEST(WaybillDelete, FlagsHeadLinesAndEntriesOnceAndCountsDown) {
  SaveFolder f;
  f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
  const int32_t r0 = f.Stored(2, Waybill("20241202"), {GoodsLine("b")});
  f.Ready();
  std::string text;
  ASSERT_TRUE(StoredOwnNumber(f.s, r0, text));
  EXPECT_EQ(text, "2");
  ASSERT_TRUE(StoredOwnNumber(f.s, 0, text));
  EXPECT_EQ(text, "");
  DeleteResult d = DeleteWaybill(f.s, r0, 2);
  EXPECT_TRUE(d.deleted);
  EXPECT_EQ(d.message, "削除しました。");
  EXPECT_EQ(f.HeadAt(r0).Get(H::deleted), 1);
  EXPECT_EQ(f.LineAt(2).Get(L::deleted), 1);
  EXPECT_EQ(f.LineAt(1).Get(L::deleted), 0);
  EXPECT_EQ(f.Counter().Get(M::a[2]), 1);
  f.ExpectConsistent("after the deletion");
  // Deleted again (another PC had it on its screen): not counted twice.
  d = DeleteWaybill(f.s, r0, 2);
  EXPECT_TRUE(d.deleted);
  EXPECT_EQ(f.Counter().Get(M::a[2]), 1);
  // A lock held elsewhere: nothing flagged.
  LockHolder other(f.dir / "KANRI.KRT", 3 * 256, 256);
  d = DeleteWaybill(f.s, 1, 2);
  EXPECT_FALSE(d.deleted);
  EXPECT_EQ(d.message, "削除に失敗しました。\r\n送り状を他で更新中です。");
  EXPECT_EQ(f.HeadAt(1).Get(H::deleted), 0);
}

TEST(WaybillDelete, ATableWithoutTheWaybillsEntryIsPassedOver) {
  SaveFolder f;
  const int32_t r0 = f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
  f.Ready();
  // The desired-date table lost its mirror value (a rebuild that stopped).
  SearchMirrorEntry zero;
  f.Put(WaybillTableDesc(3, 0).mirrorSlot, r0, zero);
  DeleteResult d = DeleteWaybill(f.s, r0, 2);
  EXPECT_TRUE(d.deleted) << d.message;
  EXPECT_EQ(f.HeadAt(r0).Get(H::deleted), 1);
}

// A long run of saves, changes (with renumbering by month), copies and deletions: the
// tables and counters stay whole after every step.
TEST(WaybillSave, ARandomRunKeepsEveryTableConsistent) {
  for (int kind : {0, 2}) {
    SCOPED_TRACE("kind " + std::to_string(kind));
    SaveFolder f(0, kind);
    f.Ready();
    std::mt19937 rng(1234 + kind);
    std::vector<int32_t> live;
    auto date = [&] {
      char buf[16];
      std::snprintf(buf, sizeof buf, "2024%02d%02d", 1 + static_cast<int>(rng() % 3), 1 + static_cast<int>(rng() % 28));
      return std::string(buf);
    };
    for (int step = 0; step < 160; ++step) {
      const unsigned op = rng() % 10;
      int32_t r = 0;
      if (op < 4 || live.empty()) {
        H h = Waybill(date(), "届け先" + std::to_string(rng() % 20));
        if (rng() % 3 == 0) h.Set(H::desiredDate, date());
        if (rng() % 2 == 0) h.Set(H::requesterName, "依頼主" + std::to_string(rng() % 5));
        std::vector<L> lines{GoodsLine("g" + std::to_string(step))};
        if (rng() % 2) lines.push_back(GoodsLine("h"));
        WaybillBuffers b = NewBuffers(h, lines);
        ASSERT_TRUE(f.Save(b, r).Saved()) << "step " << step;
        live.push_back(r);
      } else {
        const std::size_t at = rng() % live.size();
        r = live[at];
        if (op < 8) {
          WaybillBuffers b = f.Load(r);
          b.Edited().Set(H::receptionDate, date());
          b.Edited().Set(H::consigneeName, "変更" + std::to_string(step));
          if (rng() % 2) b.Line(rng() % 2, 1) = rng() % 2 ? BlankWaybillLine() : GoodsLine("c" + std::to_string(step));
          if (!IsWaybillLineChanged(b.Line(0, 1)) && !IsWaybillLineChanged(b.Line(1, 1))) b.Line(0, 1) = GoodsLine("z");
          if (op == 7) {
            b.ReuseAsNew();
            r = 0;
          }
          ASSERT_TRUE(f.Save(b, r).Saved()) << "step " << step;
          if (op == 7) live.push_back(r);
        } else {
          ASSERT_TRUE(DeleteWaybill(f.s, r, 2).deleted) << "step " << step;
          live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        }
      }
      ASSERT_NO_FATAL_FAILURE(f.ExpectConsistent("step " + std::to_string(step)));
      if (HasFailure()) return;
    }
  }
}

// Numbering kind 0 after the own-number change gave a live waybill a number ahead of the
// counter: the save passes over every number a live waybill has, so no number is held
// twice, and the counter ends at the number given.
TEST(WaybillSave, KindZeroPassesOverNumbersLiveWaybillsHave) {
  struct Case {
    const char* name;
    int32_t running;              // a(1) before
    std::vector<int64_t> stored;  // own numbers of live waybills
    int64_t expected;
  };
  for (const Case& c : {Case{"the next is free", 42, {7}, 43}, Case{"the next is taken", 42, {43}, 44},
                        Case{"a run is taken", 42, {43, 44, 45}, 46}, Case{"a later one is taken", 41, {43}, 42}}) {
    SCOPED_TRACE(c.name);
    SaveFolder f(0, 0);
    for (int64_t n : c.stored) f.Stored(n, Waybill("20241201"), {GoodsLine("x")});
    f.Ready(c.running);
    WaybillBuffers b = NewBuffers(Waybill("20241201"));
    int32_t r = 0;
    const SaveResult res = f.Save(b, r);
    ASSERT_TRUE(res.Saved()) << res.message;
    EXPECT_EQ(res.message, "登録しました。\r\n自社送り状№：" + std::to_string(c.expected));
    EXPECT_EQ(f.HeadAt(r).Get(H::ownNo), CurrencyFromWhole(c.expected));
    EXPECT_EQ(f.Counter().Get(M::a[1]), c.expected);
    f.ExpectConsistent("after the save");
  }
}

// A running number set back (an older management file) would hand out the number of a
// deleted waybill: its head still holds it, so the save passes over it as over a live one.
TEST(WaybillSave, KindZeroPassesOverNumbersDeletedWaybillsHold) {
  SaveFolder f(0, 0);
  for (int64_t n : {1, 2, 3}) f.Stored(n, Waybill("20241201"), {GoodsLine("x")});
  f.Ready(1);
  ASSERT_TRUE(DeleteWaybill(f.s, 2, 2).deleted);
  ASSERT_TRUE(DeleteWaybill(f.s, 3, 2).deleted);
  WaybillBuffers b = NewBuffers(Waybill("20241201"));
  int32_t r = 0;
  const SaveResult res = f.Save(b, r);
  ASSERT_TRUE(res.Saved()) << res.message;
  EXPECT_EQ(res.message, "登録しました。\r\n自社送り状№：4");
  EXPECT_EQ(f.Counter().Get(M::a[1]), 4);
  f.ExpectConsistent("after the save");
}

// Texts a new waybill never had are stored as the layouts have them: its dates blank in
// the head, and blank text fields in its five key entries. Old records with NUL bytes
// still read as empty.
TEST(WaybillSave, NeverFilledDatesAndKeyTextsAreBlanks) {
  SaveFolder f(0, 0);
  H old;  // a record of an older file: NUL where nothing was set
  old.Set(H::consigneeName, "古い");
  const int32_t o = f.Stored(90, old, {GoodsLine("x")});
  f.Ready();
  H h;  // no dates, no consignee name
  h.Set(H::requesterName, "依頼主");
  WaybillBuffers b = NewBuffers(h);
  int32_t r = 0;
  ASSERT_TRUE(f.Save(b, r).Saved());
  const H stored = f.HeadAt(r);
  auto raw = [](std::span<const uint8_t> bytes, std::size_t offset, std::size_t width) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset), width);
  };
  EXPECT_EQ(raw(stored.Bytes(), 673, 16), std::string(16, ' ')) << "reception and planned delivery dates";
  EXPECT_EQ(raw(stored.Bytes(), 829, 8), std::string(8, ' ')) << "desired date";
  EXPECT_EQ(raw(stored.Bytes(), 689, 24), std::string(24, '\0')) << "the reserved dates stay as they were";
  using F = WaybillKeyFields;
  for (int k = 0; k < kWaybillTables; ++k) {
    SCOPED_TRACE("table " + std::to_string(k));
    const TableDesc d = WaybillTableDesc(k, 0);
    SearchMirrorEntry m;
    ASSERT_EQ(GetSlotRecord(f.s, d.MirrorSlot(false), r, m.Bytes()), kErrNone);
    SearchKeyEntry e;
    ASSERT_EQ(GetSlotRecord(f.s, d.KeySlot(false), m.Get(SearchMirrorEntry::slot), e.Bytes()), kErrNone);
    ASSERT_EQ(e.Get(F::recordNo), r);
    for (TextField t : {F::key, F::consigneeHead, F::receptionDate, F::deliveryDate, F::subKeyA, F::subKeyB})
      EXPECT_EQ(raw(e.Bytes(), t.offset, t.width).find('\0'), std::string::npos) << "field at " << t.offset;
  }
  // The older record reads as empty where it holds NUL.
  WaybillBuffers loaded = f.Load(o);
  EXPECT_EQ(loaded.Edited().Trimmed(H::receptionDate), "");
  EXPECT_EQ(ShownDate(loaded.Edited().Get(H::desiredDate)), "");
}

}  // namespace
}  // namespace krt::test
