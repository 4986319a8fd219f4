// The one key order: decoded text by code point with the empty key first, numbers by
// value with non-numbers as 0, and the composite "customer date" key as text.

#include <gtest/gtest.h>

#include "common/Cp932.h"
#include "index/KeyOrder.h"

namespace krt {
namespace {

int Compare(const TableDesc& d, const std::string& a, const std::string& b) {
  return CompareKeys(SortKeyOfText(d, a), SortKeyOfText(d, b));
}

TEST(KeyOrder, TextAndNumberOrders) {
  TableDesc text = WaybillTableDesc(1, 0), number = WaybillTableDesc(0, 0), ownText = WaybillTableDesc(0, 1);
  struct Case {
    const TableDesc* desc;
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {&number, "9", "10", -1},      {&ownText, "9", "10", 1},   {&text, "", "0", -1},
      {&number, "abc", "0", 0},      {&number, "", "0", 0},      {&number, "007", "7", 0},
      {&number, "-1", "0", -1},      {&number, "1.5", "1", 1},   {&text, "ab", "abc", -1},
      {&text, "Z", "a", -1},         {&text, "ア", "ｱ", -1},     {&text, "山本", "山田", -1},
      {&text, "ｶﾞ", "ガ", 1},        {&number, "99999999999999999999", "0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Compare(*c.desc, c.a, c.b), c.expected) << c.a << " vs " << c.b;
}

TEST(KeyOrder, StoredKeysAreDecodedCutAndTrimmed) {
  TableDesc d = WaybillTableDesc(4, 0);
  SearchKeyEntry a, b;
  a.Set(WaybillKeyFields::key, "12");
  a.Set(WaybillKeyFields::subKeyA, "20240110");
  a.Set(WaybillKeyFields::subKeyB, "");
  b.Set(WaybillKeyFields::key, "2");
  b.Set(WaybillKeyFields::subKeyA, "20240101");
  b.Set(WaybillKeyFields::subKeyB, "");
  EXPECT_EQ(EntryCompareText(d, a), "12 20240110 ");
  EXPECT_LT(CompareKeys(EntrySortKey(d, a), EntrySortKey(d, b)), 0) << "customer 12 before customer 2";
  SearchKeyEntry blank;
  EXPECT_EQ(EntryCompareText(WaybillTableDesc(1, 0), blank), "") << "a never-written key is empty";
  // Plain ASCII bytes read as themselves, like the decoder reads them.
  std::string all;
  for (int c = 1; c < 0x80; ++c) all += static_cast<char>(c);
  EXPECT_EQ(FromCp932(all), all);
}

TEST(KeyOrder, NumbersReadAsTheTablesHoldThem) {
  EXPECT_EQ(ParseKeyNumber(" 123 "), 1230000);
  EXPECT_EQ(ParseKeyNumber("1.2345"), 12345);
  EXPECT_EQ(ParseKeyNumber("-4"), -40000);
  for (const char* bad : {"", " ", "1.23456", "1e3", "12a", "+", "."}) EXPECT_FALSE(ParseKeyNumber(bad)) << bad;
}

}  // namespace
}  // namespace krt
