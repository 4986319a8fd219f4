// The pick lists: linked customers of a requester and designated goods of a farm.
#include <gtest/gtest.h>

#include "EntryFixture.h"
#include "entry/PickLists.h"

namespace krt::test {
namespace {

TEST(PickLists, LinkedCustomersInListOrder) {
  EntryFolder f;
  const int32_t a = f.AddCustomer("C1", "一番", "03-1");
  const int32_t b = f.AddCustomer("C2", "二番");
  const int32_t c = f.AddCustomer("C3", "三番");
  CustomerRecord2 c2;
  ASSERT_TRUE(ReadSlotRecord(f.s, slot::kCustomer2, b, c2));
  c2.Set(CustomerRecord2::address[0], "東京都");
  c2.Set(CustomerRecord2::address[1], "  ");
  c2.Set(CustomerRecord2::address[2], "一丁目");
  f.Put(slot::kCustomer2, b, c2);
  const int32_t q = f.AddRequester("R1", "依頼主");
  RequesterRecord1 list;
  list.Set(RequesterRecord1::customerList[0], c);
  list.Set(RequesterRecord1::customerList[5], b);
  list.Set(RequesterRecord1::customerList[199], a);
  list.Set(RequesterRecord1::customerList[7], 999);  // no such customer: no row
  f.Put(slot::kRequester1, q, list);
  const PickList p = RequesterCustomerPickList(f.s, q);
  EXPECT_EQ(p.caption, "顧客リスト");
  ASSERT_EQ(p.columns.size(), 7u);
  EXPECT_EQ(p.columns[2].heading, "ﾌﾘｶﾞﾅ");
  ASSERT_EQ(p.rows.size(), 3u);
  EXPECT_EQ(p.rows[0].recordNo, c);
  EXPECT_EQ(p.rows[1].recordNo, b);
  EXPECT_EQ(p.rows[2].recordNo, a);
  EXPECT_EQ(p.rows[1].texts[5], "東京都一丁目");
  EXPECT_EQ(p.rows[2].texts[0], "C1");
  EXPECT_EQ(p.rows[2].texts[3], "03-1");
  // A requester with no linked customers lists nothing.
  EXPECT_TRUE(RequesterCustomerPickList(f.s, f.AddRequester("R2", "空")).rows.empty());
}

// A linked customer another program holds locked is no blank record: the rows that
// could be read are listed and the list says it is incomplete, so the operator is told.
TEST(PickLists, ACustomerThatCannotBeReadLeavesTheListIncomplete) {
  EntryFolder f;
  f.s.files.SetPauseFunction([](int) {});
  const int32_t a = f.AddCustomer("C1", "一番");
  const int32_t b = f.AddCustomer("C2", "二番");
  const int32_t q = f.AddRequester("R1", "依頼主");
  RequesterRecord1 list;
  list.Set(RequesterRecord1::customerList[0], a);
  list.Set(RequesterRecord1::customerList[1], b);
  f.Put(slot::kRequester1, q, list);
  EXPECT_TRUE(RequesterCustomerPickList(f.s, q).complete);

  FileStore other;
  int err = 0;
  int16_t h = 0;
  const std::string path = f.s.files.PathOf(f.s.Handle(slot::kCustomer));
  ASSERT_TRUE(other.OpenRandomFile("l", path, h, kRangeHigh, 3, 4, f.s.files.RecordLength(f.s.Handle(slot::kCustomer)), err));
  ASSERT_TRUE(other.LockRecordRetry(h, b, err));
  const PickList p = RequesterCustomerPickList(f.s, q);
  EXPECT_FALSE(p.complete);
  ASSERT_EQ(p.rows.size(), 1u);
  EXPECT_EQ(p.rows[0].recordNo, a);
}

TEST(PickLists, AFarmsDesignatedGoodsComeFromItsGoodsList) {
  EntryFolder f(1);
  const int32_t g1 = f.AddGoods("G1", "りんご");
  const int32_t g2 = f.AddGoods("G2", "みかん");
  const int32_t g3 = f.AddGoods("G3", "なし");
  const int32_t farm = f.AddFarm("F1", "農園", {g2, 0, g1}, {g3});
  const PickList p = FarmGoodsPickList(f.s, farm);
  EXPECT_EQ(p.caption, "商品リスト");
  ASSERT_EQ(p.rows.size(), 2u);
  EXPECT_EQ(p.rows[0].recordNo, g2);
  EXPECT_EQ(p.rows[0].texts[1], "みかん");
  EXPECT_EQ(p.rows[1].recordNo, g1);
}

}  // namespace
}  // namespace krt::test
