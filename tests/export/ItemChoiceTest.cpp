// The item choice of the export programs: both patterns read from this PC's management
// file, the moves and the order, edits of both patterns kept across switching and
// written together, an empty output list refused, a list of the other edition, a
// record that cannot be written, and the names of every program's items.

#include <gtest/gtest.h>

#include "common/KanriFiles.h"
#include "export/ExportSupport.h"
#include "export/ItemChoice.h"
#include "support/LockHolder.h"

namespace krt {
namespace {

using M = ItemChoiceModel;

// Keeps the codes in list order, so comparing them checks the order as well as the content.
std::vector<int> Codes(const std::vector<M::Row>& rows) {
  std::vector<int> c;
  for (const auto& r : rows) c.push_back(r.code);
  return c;
}
// Reads the record again from the management file, so a check sees what was written and not what
// the model still holds in memory.
std::vector<int> Stored(Session& s, int32_t record) {
  KanriByteRecord rec;
  EXPECT_TRUE(ReadKanriByteRecord(s, record, rec, kKanri2File));
  return ItemCodes(rec.Bytes());
}

TEST(ItemChoice, MovesOrderAndBothPatternsWrittenTogether) {
  test::ExportFolder f;
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kGoods, f.s);
  M m(f.s, spec);
  EXPECT_EQ(Codes(m.Rows(M::kOutput)), (std::vector<int>{1, 2, 3, 4})) << "the first-start list";
  EXPECT_TRUE(m.Rows(M::kNotOutput).empty());
  // Select takes a row, not a code: row 2 of 1, 2, 3, 4 holds code 3.
  m.Select(M::kOutput, 2);
  m.MoveToNotOutput();  // 3 out
  m.Select(M::kOutput, 0);
  m.MoveToNotOutput();  // 1 out
  EXPECT_EQ(Codes(m.Rows(M::kNotOutput)), (std::vector<int>{1, 3})) << "kept in code order";
  EXPECT_EQ(m.Selected(M::kOutput), 0) << "the row that moved up is chosen";
  m.Select(M::kNotOutput, 1);
  m.MoveToOutput();  // 3 back, at the end
  EXPECT_EQ(Codes(m.Rows(M::kOutput)), (std::vector<int>{2, 4, 3}));
  // Code 3 stands in row 2. Two moves give 2, 3, 4 and then 3, 2, 4, and the selection travels
  // with it, which is why the calls need no new Select between them.
  m.Select(M::kOutput, 2);
  m.MoveUp();
  m.MoveUp();
  m.MoveUp();  // at the top: nothing
  EXPECT_EQ(Codes(m.Rows(M::kOutput)), (std::vector<int>{3, 2, 4}));
  EXPECT_EQ(m.Selected(M::kOutput), 0);

  m.ShowPattern(1);
  EXPECT_EQ(Codes(m.Rows(M::kOutput)), (std::vector<int>{1, 2, 3, 4}));
  m.MoveAllToNotOutput();
  // With everything moved out, row 3 is code 4. It goes back first and the others are added behind
  // it in code order, giving 4, 1, 2, 3.
  m.Select(M::kNotOutput, 3);
  m.MoveToOutput();
  m.MoveAllToOutput();
  EXPECT_EQ(Codes(m.Rows(M::kOutput)), (std::vector<int>{4, 1, 2, 3}));
  m.ShowPattern(0);
  EXPECT_EQ(Codes(m.Rows(M::kOutput)), (std::vector<int>{3, 2, 4})) << "the edits survive switching";
  // Pattern 0 is the one shown, yet both records must change: 10 holds the first pattern of the
  // goods program and 14 the second.
  ASSERT_TRUE(m.Register(f.op));
  EXPECT_EQ(Stored(f.s, 10), (std::vector<int>{3, 2, 4}));
  EXPECT_EQ(Stored(f.s, 14), (std::vector<int>{4, 1, 2, 3}));
}

TEST(ItemChoice, AnEmptyListIsRefusedAndAFailedWriteIsTold) {
  test::ExportFolder f;
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kCustomer, f.s);
  M m(f.s, spec);
  // Only the shown pattern is emptied. The second is still full, and Register refuses all the
  // same.
  m.MoveAllToNotOutput();
  EXPECT_FALSE(m.Register(f.op));
  EXPECT_EQ(f.op.Texts(), std::vector<std::string>{"出力項目が設定されていません。"});
  EXPECT_EQ(Stored(f.s, 9).size(), 11u) << "nothing written";
  // Row 0 is code 1, so the first pattern is now the one-item list expected in record 9 below.
  m.Select(M::kNotOutput, 0);
  m.MoveToOutput();
  f.op.Clear();
  {
    // Ten records of 256 bytes lie before this offset. Record 9 is outside the lock, so its write
    // succeeds before the second pattern's fails.
    test::LockHolder lock(f.s.Paths[slot::kKanri2], 10 * 256, 256);  // record 11 held elsewhere
    EXPECT_FALSE(m.Register(f.op));
  }
  EXPECT_EQ(f.op.Texts(), std::vector<std::string>{"登録に失敗しました。"});
  EXPECT_EQ(Stored(f.s, 9), std::vector<int>{1}) << "the first pattern, written before, stays written";
}

TEST(ItemChoice, ListsOfTheOtherEditionAndOfUnknownCodes) {
  test::ExportFolder f;
  KanriByteRecord list;
  // Stored in the standard edition, 20 first.
  list.Set(KanriByteRecord::v[0], uint8_t{20});
  // The stored bytes are 20, 1, 2 and so on to 19. Dropping 18, 19 and 20 leaves 1 to 17 in their
  // stored order.
  for (uint8_t i = 1; i < 20; ++i) list.Set(KanriByteRecord::v[i], i);
  ASSERT_TRUE(WriteKanriByteRecordLocked(f.s, 12, list, kKanri2File));
  // The edition changes after the list is stored and before the spec and the model are built,
  // since the spec is made from the session.
  f.s.Edition = 1;
  f.s.FarmLabel = "農園";
  M m(f.s, ExportSpecOf(ExportLedger::kWaybill, f.s));
  EXPECT_EQ(Codes(m.Rows(M::kOutput)), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}))
      << "codes 18 to 20 name no item of the farm edition";
  EXPECT_TRUE(m.Rows(M::kNotOutput).empty());
  EXPECT_EQ(m.Rows(M::kOutput)[12].name, "農園　氏名");
  ASSERT_TRUE(m.Register(f.op));
  EXPECT_EQ(Stored(f.s, 12).size(), 17u) << "registered without them";
}

TEST(ItemChoice, TheNamesOfEveryProgramsItems) {
  test::ExportFolder f;
  f.s.FarmLabel = "農園";
  f.s.FarmNameLabel = "農園名";
  // Two counts include numbered columns: 10 items and 200 customers make 210, and 9 items and 200
  // goods make 209. Goods in edition 1 has no 規格, so クール moves from index 3 to 2.
  struct Case {
    ExportLedger ledger;
    int edition;
    std::size_t count;
    std::vector<std::pair<std::size_t, std::string>> names;
  } const cases[] = {
      {ExportLedger::kCustomer, 0, 11, {{0, "顧客№"}, {9, "消費税有無"}, {10, "備考"}}},
      {ExportLedger::kRequester, 0, 210, {{9, "備考"}, {10, "顧客001"}, {209, "顧客200"}}},
      {ExportLedger::kFarm, 1, 209, {{0, "農園№"}, {1, "農園名"}, {9, "商品001"}, {208, "商品200"}}},
      {ExportLedger::kGoods, 0, 4, {{2, "規格"}, {3, "クール"}}},
      {ExportLedger::kGoods, 1, 3, {{2, "クール"}}},
      {ExportLedger::kWaybill, 0, 20, {{1, "顧客　郵便番号"}, {19, "代金引換額"}}},
      {ExportLedger::kWaybill, 1, 17, {{9, "農園　郵便番号"}, {16, "クール区分"}}},
  };
  for (const Case& c : cases) {
    f.s.Edition = c.edition;
    const auto names = ExportItemNames(ExportSpecOf(c.ledger, f.s), f.s);
    // Stops here on a wrong count, so the indexes below stay within the list.
    ASSERT_EQ(names.size(), c.count);
    for (const auto& [i, name] : c.names) EXPECT_EQ(names[i], name);
  }
}

}  // namespace
}  // namespace krt
