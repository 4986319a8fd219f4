#pragma once
// A data folder for saving and deleting waybills: the entry fixture with its write sets
// closed again (the save opens its own), the waybill counter kept in step with the
// waybills the fixture stored, and helpers that read back and check what a save left.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "EntryFixture.h"
#include "common/FileSets.h"
#include "entry/WaybillSave.h"
#include "index/TableCheck.h"
#include "index/WaybillLookups.h"

namespace krt::test {

using H = WaybillHeadRecord;
using L = WaybillLineRecord;
using M = KanriMgmtRecord;

inline WaybillLineRecord GoodsLine(const std::string& name) {
  WaybillLineRecord l;
  l.Set(L::goodsName, name);
  return l;
}

// Waybill n of December 2024 with a new consignee and a new requester (three write
// units, each ledger's own) and two lines.
inline WaybillBuffers NewPartiesWaybill(int n) {
  WaybillBuffers b;
  H& h = b.Edited();
  const std::string d = "202412" + std::string(n < 10 ? "0" : "") + std::to_string(n);
  h.Set(H::receptionDate, d);
  h.Set(H::deliveryDate, d);
  h.Set(H::consigneeName, "届け先" + std::to_string(n));
  h.Set(H::consigneeAddress[0], "東京都" + std::to_string(n));
  h.Set(H::requesterName, "依頼主" + std::to_string(n));
  b.Line(0, 1) = GoodsLine("りんご");
  b.Line(1, 1) = GoodsLine("みかん");
  return b;
}

// Every waybill table and customer table passes the invariant check, every live
// waybill reads whole (its lines live, no line record named by two live heads) and is
// found by its own number, and the live count is right.
inline void ExpectWaybillsConsistent(Session& s, const std::string& where) {
  KanriMgmtRecord c;
  ASSERT_TRUE(ReadSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, c));
  const int32_t records = c.Get(KanriMgmtRecord::a[0]);
  for (int k = 0; k < kWaybillTables; ++k) {
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(s, WaybillTableDesc(k, s.NumberingKind), records, problems, false, 3))
        << where << ": table " << k << ": " << (problems.empty() ? "" : problems.front());
  }
  KanriMgmtRecord cc;
  ASSERT_TRUE(ReadSlotRecord(s, slot::kKanri, kanri::kCustomerCounter, cc));
  for (int k = 0; k < 5; ++k) {
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(s, CustomerTableDesc(k), cc.Get(KanriMgmtRecord::a[0]), problems, false, 3))
        << where << ": customer table " << k << ": " << (problems.empty() ? "" : problems.front());
  }
  int32_t live = 0;
  std::set<int32_t> lineOwners;
  for (int32_t r = 1; r <= records; ++r) {
    WaybillHeadRecord h;
    ASSERT_TRUE(ReadSlotRecord(s, slot::kWaybillHead, r, h));
    if (h.Get(WaybillHeadRecord::deleted) == 1) continue;
    ++live;
    EXPECT_FALSE(h.IsBlank()) << where << ": waybill " << r << " is blank";
    for (int i = 0; i < 2; ++i) {
      const int32_t n = h.Get(WaybillHeadRecord::lineRecNo[static_cast<std::size_t>(i)]);
      if (n == 0) continue;
      EXPECT_TRUE(lineOwners.insert(n).second) << where << ": line record " << n << " named twice";
      WaybillLineRecord l;
      ASSERT_TRUE(ReadSlotRecord(s, slot::kWaybillLine, n, l));
      EXPECT_EQ(l.Get(WaybillLineRecord::deleted), 0) << where << ": waybill " << r << " names a deleted line";
      EXPECT_EQ(l.Get(WaybillLineRecord::lineNo), i + 1) << where << ": waybill " << r << " line " << i;
    }
    std::vector<WaybillRow> rows;
    int32_t count = 0;
    const std::string key = s.NumberingKind == 0 ? krt::entry::OwnNumberOf(h, 0) : h.Trimmed(WaybillHeadRecord::ownNoText);
    ASSERT_TRUE(SearchWaybills(s, 0, 1, kMatchExact, key, rows, count, 1));
    EXPECT_TRUE(count == 1 && rows[0].recordNo == r) << where << ": waybill " << r << " not found by " << key;
  }
  EXPECT_EQ(c.Get(KanriMgmtRecord::a[2]), live) << where;
}

struct SaveFolder : EntryFolder {
  explicit SaveFolder(int edition = 0, int kind = 0, FileEnv& env = FileEnv::Posix()) : EntryFolder(edition, env) {
    s.NumberingKind = kind;
    s.files.SetPauseFunction([](int) {});
    s.MessageTitle = "WaybillEntry";
  }
  // A stored waybill under the folder's numbering kind (the own-number text under 1-3).
  int32_t Stored(int64_t ownNo, H h, std::vector<L> lines = {}, const std::string& text = "") {
    const int32_t r = ++waybills;
    h.Set(H::ownNo, CurrencyFromWhole(ownNo));
    h.Set(H::ownNoText, text.empty() ? std::to_string(ownNo) : text);
    for (std::size_t l = 0; l < lines.size(); ++l) {
      const int32_t lr = ++waybillLines;
      lines[l].Set(L::lineNo, static_cast<uint8_t>(l + 1));
      Put(slot::kWaybillLine, lr, lines[l]);
      h.Set(H::lineRecNo[l], lr);
    }
    Put(slot::kWaybillHead, r, h);
    M c = Counter();  // the counter counts the head before its keys go in, as a save leaves it
    c.Set(M::a[0], r);
    Put(slot::kKanri, kanri::kWaybillCounter, c);
    for (int16_t k = 0; k < kWaybillTables; ++k)
      EXPECT_TRUE(
          InsertWaybillKey(s, k, BuildWaybillKeyEntry(k, h, r, static_cast<int>(lines.size()), s.NumberingKind), r));
    return r;
  }
  // The counter as the stored waybills leave it, the write sets closed: ready to save.
  void Ready(int32_t runningNo = -1) {
    M c = Counter();
    c.Set(M::a[0], waybills);
    c.Set(M::a[1], runningNo >= 0 ? runningNo : waybills);
    c.Set(M::a[2], waybills);
    c.Set(M::a[3], s.NumberingKind);
    c.Set(M::a[5], waybillLines);
    Put(slot::kKanri, kanri::kWaybillCounter, c);
    CloseKanriFile2(s);
    CloseGoodsFileSet2(s);
    CloseCustomerFileSet2(s);
    CloseRequesterFileSet2(s);
    CloseWaybillFileSet2(s);
    CloseFarmFileSet2(s);
  }
  M Counter() {
    M c;
    EXPECT_TRUE(ReadSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, c));
    return c;
  }
  H HeadAt(int32_t r) {
    H h;
    EXPECT_TRUE(ReadSlotRecord(s, slot::kWaybillHead, r, h));
    return h;
  }
  L LineAt(int32_t r) {
    L l;
    EXPECT_TRUE(ReadSlotRecord(s, slot::kWaybillLine, r, l));
    return l;
  }
  // The buffers of stored waybill r, as calling it up leaves them.
  WaybillBuffers Load(int32_t r, int edition = 0) {
    WaybillBuffers b(edition);
    WaybillHeadRecord h;
    WaybillLines lines;
    int count = 0;
    EXPECT_TRUE(ReadWaybillWithLines(s, r, h, lines, count));
    b.Load(h, std::vector<L>(lines.begin(), lines.begin() + b.LineCount()));
    return b;
  }
  SaveResult Save(WaybillBuffers& b, int32_t& r, SaveRequest req = {}) {
    if (req.today.year == 0) req.today = FixedToday();
    return SaveWaybill(s, b, r, req);
  }
  void ExpectConsistent(const std::string& where) { ExpectWaybillsConsistent(s, where); }
};

}  // namespace krt::test
