// The range searches against a plain model: a customer ledger of several blocks per
// table with runs of equal keys and many empty ones, every key kind, bounds that are
// equal to keys, empty, crossed or beyond the table; the whole ledger in number and in
// name order; goods; and a table that cannot be read.

#include <gtest/gtest.h>

#include <algorithm>

#include "export/RangeSearch.h"
#include "index/PartyTables.h"
#include "lookup/LookupFixture.h"
#include "support/FaultEnv.h"

namespace krt {
namespace {

constexpr int kCustomers = 520;  // three blocks and more in every table

struct Model {
  std::vector<PartyKeySource> src;  // index = record number - 1
  std::vector<int32_t> Expected(int kind, const std::string& from, const std::string& to) const {
    std::vector<int32_t> out;
    for (std::size_t i = 0; i < src.size(); ++i) {
      const std::string k = PartyKeyText(kind, src[i]);
      if (k >= from && k <= to) out.push_back(static_cast<int32_t>(i + 1));
    }
    std::stable_sort(out.begin(), out.end(),
                     [&](int32_t a, int32_t b) { return Key(kind, a) < Key(kind, b); });
    return out;
  }
  std::string Key(int kind, int32_t r) const { return PartyKeyText(kind, src[static_cast<std::size_t>(r - 1)]); }
  // The keys in the order found, and the records as a set: equal keys may stand in
  // any order, as block splits left them.
  void ExpectSame(int kind, std::vector<int32_t> got, std::vector<int32_t> want, const std::string& what) const {
    std::vector<std::string> gotKeys, wantKeys;
    for (int32_t r : got) gotKeys.push_back(Key(kind, r));
    for (int32_t r : want) wantKeys.push_back(Key(kind, r));
    EXPECT_EQ(gotKeys, wantKeys) << what;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << what;
  }
};

class RangeSearchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new test::LookupFolder(0, env);
    model = new Model;
    for (int r = 1; r <= kCustomers; ++r) {
      char no[16];
      std::snprintf(no, sizeof no, "%05d", (r * 37) % 1000);  // numbers out of record order
      const std::string name = "顧客" + std::to_string(r % 40);  // runs of equal names
      const std::string phone = r % 5 == 0 ? "03-" + std::to_string(1000 + r % 90) : "";
      const std::string reading = r % 3 == 0 ? "ﾔﾏﾀﾞ" + std::to_string(r % 7) : "";
      folder->Customer(r, no, name, phone, reading);
      PartyKeySource s;
      s.number = no, s.name = name, s.phone = phone, s.reading = reading;
      model->src.push_back(s);
    }
  }
  static void TearDownTestSuite() {
    delete folder;
    delete model;
  }
  static test::FaultEnv env;
  static test::LookupFolder* folder;
  static Model* model;
};
test::FaultEnv RangeSearchTest::env;
test::LookupFolder* RangeSearchTest::folder = nullptr;
Model* RangeSearchTest::model = nullptr;

TEST_F(RangeSearchTest, EveryKindAgainstTheModel) {
  struct Case {
    int kind;
    std::string from, to;
  } const cases[] = {
      {0, "", "99999"},      {0, "00100", "00300"}, {0, "00111", "00111"}, {0, "1", "2"},
      {0, "00999", "zzz"},   {0, "00300", "00100"},  {0, "", ""},           {1, "顧客1", "顧客2"},
      {1, "顧客3", "顧客3"}, {1, "", "顧客0"},       {1, "顧客9", "顧客99"}, {2, "", ""},
      {2, "", "0310"},       {2, "031010", "031050"}, {3, "", ""},          {4, "", ""},
      {4, "ﾔﾏﾀﾞ2", "ﾔﾏﾀﾞ5"}, {4, "ﾔﾏﾀﾞ9", "ﾔﾏﾀﾞ99"}, {4, "a", "b"},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> got;
    ASSERT_TRUE(SearchCustomersByRange(folder->s, static_cast<int16_t>(c.kind), c.from, c.to, got));
    model->ExpectSame(c.kind, got, model->Expected(c.kind, c.from, c.to),
                      "kind " + std::to_string(c.kind) + " " + c.from + "-" + c.to);
  }
  std::vector<int32_t> empties;
  ASSERT_TRUE(SearchCustomersByRange(folder->s, 2, "", "", empties));
  EXPECT_EQ(empties.size(), static_cast<std::size_t>(kCustomers - kCustomers / 5)) << "a run of empty keys over blocks";
}

TEST_F(RangeSearchTest, WholeLedgerInNumberAndInNameOrder) {
  std::vector<int32_t> byNumber, byName;
  ASSERT_TRUE(SearchCustomersByRange(folder->s, kWholeLedgerByNumber, "zzz", "", byNumber));
  ASSERT_TRUE(SearchCustomersByRange(folder->s, kWholeLedgerByName, "", "", byName));
  model->ExpectSame(0, byNumber, model->Expected(0, "", "\x7f"), "number order");
  model->ExpectSame(1, byName, model->Expected(1, "", "\xef\xbf\xbf"), "name order");
}

TEST_F(RangeSearchTest, ATableThatCannotBeReadIsAFailureNotAnEmptyRange) {
  env.SetLocal(false);
  env.FailReads(true);
  std::vector<int32_t> got;
  EXPECT_FALSE(SearchCustomersByRange(folder->s, 0, "", "99999", got));
  EXPECT_FALSE(SearchCustomersByRange(folder->s, kWholeLedgerByNumber, "", "", got));
  env.FailReads(false);
  env.SetLocal(true);
}

TEST(RangeSearch, GoodsAndAnEmptyLedger) {
  test::LookupFolder f;
  std::vector<int32_t> got;
  ASSERT_TRUE(SearchGoodsByRange(f.s, kWholeLedgerByNumber, "", "", got));
  ASSERT_TRUE(SearchGoodsByRange(f.s, 0, "", "9", got));
  ASSERT_TRUE(SearchFarmsByRange(f.s, 3, "", "", got));
  ASSERT_TRUE(SearchRequestersByRange(f.s, 4, "", "", got));
  EXPECT_TRUE(got.empty());
  f.Goods(1, "15", "りんご", 0);
  f.Goods(2, "00015", "みかん", 0);
  f.Goods(3, "2", "なし", 0);
  f.Goods(4, "00010", "かき", 0);
  ASSERT_TRUE(SearchGoodsByRange(f.s, 0, "1", "2", got));
  EXPECT_EQ(got, (std::vector<int32_t>{1, 3})) << "keys compare as text: 15 but not 00015";
  got.clear();
  ASSERT_TRUE(SearchGoodsByRange(f.s, 0, "00010", "00020", got));
  EXPECT_EQ(got, (std::vector<int32_t>{4, 2}));
  got.clear();
  ASSERT_TRUE(SearchGoodsByRange(f.s, kWholeLedgerByNumber, "", "", got));
  EXPECT_EQ(got, (std::vector<int32_t>{4, 2, 1, 3}));
}

}  // namespace
}  // namespace krt
