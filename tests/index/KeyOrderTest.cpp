// The one key order: decoded text by code point with the empty key first, numbers by
// value with non-numbers as 0, and the composite "customer date" key as text.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "common/Cp932.h"
#include "common/Text.h"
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

// A stored field's text, padding cut before it is decoded, is the decoded field trimmed:
// double-byte texts, a lead byte before the padding or at the field's end, a pair whose
// second byte is no trail byte, spaces inside and in front, a NUL inside.
TEST(KeyOrder, AStoredTextIsTheDecodedFieldTrimmed) {
  using namespace std::string_literals;
  const TextField field{0, 12};
  // Each text padded with spaces to the field's width.
  std::vector<std::string> cases;
  for (const std::string& t : {""s, "  AB  C"s, "\x82\xa0\x82\xa2"s, "\x82\xa0\x82"s, "AB         \x82"s, "\x82 \x82\xa0"s,
                               "\xb1\xb2\xb3 \xb4"s, " \x82\xa0 \0\x82\xa2"s, "\x81\x40\x82\xa0\x81\x40"s,
                               "\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0"s, "\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0 \x82"s})
    cases.push_back(t + std::string(field.width - t.size(), ' '));
  for (const std::string& c : cases) {
    ASSERT_EQ(c.size(), field.width);
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(c.data()), c.size());
    std::string raw = c.substr(0, c.find('\0'));
    EXPECT_EQ(StoredText(bytes, field), TrimSpaces(FromCp932(raw))) << c;
  }
}

TEST(KeyOrder, NumbersReadAsTheTablesHoldThem) {
  EXPECT_EQ(ParseKeyNumber(" 123 "), 1230000);
  EXPECT_EQ(ParseKeyNumber("1.2345"), 12345);
  EXPECT_EQ(ParseKeyNumber("-4"), -40000);
  for (const char* bad : {"", " ", "1.23456", "1e3", "12a", "+", "."}) EXPECT_FALSE(ParseKeyNumber(bad)) << bad;
}

// The comparisons the searches make of a stored entry or directory record against a key
// (no SortKey built for the stored side) give the sign of CompareKeys of the SortKeys,
// for stored bytes of every kind: plain ASCII, double-byte and half-width texts, spaces
// and NULs at either end, a lead byte without its trail, undefined bytes.
TEST(KeyOrder, StoredComparisonsAgreeWithTheDecodedKeys) {
  const std::vector<std::string> pieces = {" ",    std::string(1, '\0'), "a",        "Z",        "1",
                                           "0",    ".",                  "-",        "\xB1",     "\x82\xA0",
                                           "\x88\x9F", "\x81\x40",             "\x82",     "\x80",     "\xFD",
                                           "\x82 ", "\x82\xA0 ",             "  ",       "a "};
  std::mt19937 rng(7);
  auto fill = [&](std::span<uint8_t> bytes, TextField f) {
    if (f.width == 0) return;
    std::string text;
    for (int n = static_cast<int>(rng() % 5); n > 0; --n) text += pieces[rng() % pieces.size()];
    text.resize(std::min(text.size(), f.width));
    const uint8_t pad = rng() % 4 == 0 ? 0 : ' ';
    std::memset(bytes.data() + f.offset, pad, f.width);
    std::memcpy(bytes.data() + f.offset, text.data(), text.size());
  };
  const std::vector<TableDesc> descs = {WaybillTableDesc(0, 0),  WaybillTableDesc(0, 1),  WaybillTableDesc(1, 0),
                                        WaybillTableDesc(4, 0),  CustomerTableDesc(0),    CustomerTableDesc(1),
                                        CustomerTableDesc(2),    RequesterTableDesc(0),  GoodsTableDesc(0),
                                        FarmTableDesc(0)};
  int compared = 0, equal = 0;
  for (const TableDesc& d : descs) {
    std::vector<SearchKeyEntry> entries(60);
    std::vector<SearchDirEntry> dirs(60);
    for (auto& e : entries) {
      fill(e.Bytes(), d.key);
      fill(e.Bytes(), d.subKeyA);
      fill(e.Bytes(), d.subKeyB);
    }
    for (auto& r : dirs) {
      for (TextField f : {d.firstKey, d.firstSubKeyA, d.firstSubKeyB, d.lastKey, d.lastSubKeyA, d.lastSubKeyB})
        fill(r.Bytes(), f);
    }
    // Keys: those of the stored entries themselves (equal keys), the empty key, numbers.
    std::vector<SortKey> keys = {SortKeyOfText(d, ""), SortKeyOfText(d, "1"), SortKeyOfText(d, "a")};
    for (const auto& e : entries) keys.push_back(EntrySortKey(d, e));
    for (const SortKey& key : keys) {
      for (const auto& e : entries) {
        const int want = CompareKeys(EntrySortKey(d, e), key);
        ASSERT_EQ(CompareEntryKey(d, e, key), want) << d.name << " entry \"" << EntryCompareText(d, e) << "\"";
        equal += want == 0;
        ++compared;
      }
      for (const auto& r : dirs) {
        ASSERT_EQ(CompareFirstKey(d, r, key), CompareKeys(FirstSortKey(d, r), key)) << d.name;
        ASSERT_EQ(CompareLastKey(d, r, key), CompareKeys(LastSortKey(d, r), key)) << d.name;
      }
    }
  }
  // The sample holds equal keys too, not only the quick answers of unequal ones.
  EXPECT_GT(equal, compared / 50);
}

}  // namespace
}  // namespace krt
