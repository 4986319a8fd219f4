// The entries of the customer, requester, farm and goods tables built from the records'
// bytes, against the way they were built before: every text decoded, the key rules
// applied to the UTF-8 texts, and each field encoded again.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/Cp932.h"
#include "common/Text.h"
#include "index/GoodsFarmKeys.h"
#include "index/PartyTables.h"

namespace krt::test {
namespace {

// The builders as they were: from the decoded texts, every field set from UTF-8.
SearchKeyEntry PartyEntryByTexts(int kind, const PartyKeySource& src, int32_t r) {
  SearchKeyEntry e = BlankCustomerKeyEntry();
  e.Set(PartyKeyFields::key, PartyKeyText(kind, src));
  e.Set(PartyKeyFields::recordNo, r);
  e.Set(PartyKeyFields::nameHead, src.name);
  e.Set(PartyKeyFields::shownText, PartyShownText(kind, src));
  return e;
}

SearchKeyEntry FarmEntryByTexts(int kind, const PartyKeySource& src, int32_t r) {
  SearchKeyEntry e = BlankFarmKeyEntry();
  e.Set(FarmKeyFields::key, PartyKeyText(kind, src));
  e.Set(FarmKeyFields::recordNo, r);
  e.Set(FarmKeyFields::name, src.name);
  e.Set(FarmKeyFields::shownText, PartyShownText(kind, src));
  return e;
}

SearchKeyEntry GoodsEntryByTexts(int kind, const GoodsRecord& rec, int32_t r) {
  auto stored = [&](TextField f) { return FieldText(rec.Get(f), kTrimRight); };
  const TextField keys[] = {GoodsRecord::goodsNo, GoodsRecord::goodsCode, GoodsRecord::goodsName};
  SearchKeyEntry e = BlankGoodsKeyEntry();
  e.Set(GoodsKeyFields::key, stored(keys[kind]));
  e.Set(GoodsKeyFields::recordNo, r);
  e.Set(GoodsKeyFields::nameHead, stored(GoodsRecord::goodsName));
  return e;
}

// The stored bytes of every key field of the four ledgers.
struct Fields {
  std::string number, name, phone, email, reading, code;
};

struct Records {
  CustomerRecord customer;
  CustomerRecord2 customer2;
  RequesterRecord requester;
  FarmRecord farm;
  GoodsRecord goods;
};

Records RecordsOf(const Fields& f) {
  Records r;
  r.customer.SetRaw(CustomerRecord::partyNo, f.number);
  r.customer.SetRaw(CustomerRecord::name, f.name);
  r.customer.SetRaw(CustomerRecord::reading, f.reading);
  r.customer2.SetRaw(CustomerRecord2::phone[0], f.phone);
  r.customer2.SetRaw(CustomerRecord2::email, f.email);
  r.requester.SetRaw(RequesterRecord::partyNo, f.number);
  r.requester.SetRaw(RequesterRecord::name, f.name);
  r.requester.SetRaw(RequesterRecord::reading, f.reading);
  r.requester.SetRaw(RequesterRecord::phone[0], f.phone);
  r.requester.SetRaw(RequesterRecord::email, f.email);
  r.farm.SetRaw(FarmRecord::partyNo, f.number);
  r.farm.SetRaw(FarmRecord::name, f.name);
  r.farm.SetRaw(FarmRecord::reading, f.reading);
  r.farm.SetRaw(FarmRecord::phone, f.phone);
  r.farm.SetRaw(FarmRecord::email, f.email);
  r.goods.SetRaw(GoodsRecord::goodsNo, f.number);
  r.goods.SetRaw(GoodsRecord::goodsCode, f.code);
  r.goods.SetRaw(GoodsRecord::goodsName, f.name);
  return r;
}

std::string Hex(const SearchKeyEntry& e) {
  std::string out;
  char buf[4];
  for (unsigned char c : e.Bytes()) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

// The entries' bytes, shown in hex where they differ.
::testing::AssertionResult Same(const SearchKeyEntry& got, const SearchKeyEntry& want) {
  if (got == want) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << Hex(got) << "\n  is not\n" << Hex(want);
}

// Every table's entry of the records, from the bytes and from the decoded texts (as
// the write-backs and registrations still may), against the builders as they were.
void ExpectSameEntries(const Records& r, const std::string& what) {
  const int32_t no = 4711;
  const PartyKeySource customer = CustomerKeySource(r.customer, r.customer2);
  const PartyKeySource requester = RequesterKeySource(r.requester);
  const PartyKeySource farm = FarmKeySource(r.farm);
  for (int k = 0; k < kPartyTables; ++k) {
    const SearchKeyEntry want = PartyEntryByTexts(k, customer, no);
    EXPECT_TRUE(Same(BuildPartyKeyEntry(k, CustomerKeyBytes(r.customer, r.customer2), no), want))
        << what << ", customer table " << k;
    EXPECT_TRUE(Same(BuildPartyKeyEntry(k, customer, no), want)) << what << ", customer table " << k << ", texts";
    EXPECT_TRUE(Same(BuildPartyKeyEntry(k, RequesterKeyBytes(r.requester), no), PartyEntryByTexts(k, requester, no)))
        << what << ", requester table " << k;
    const SearchKeyEntry farmWant = FarmEntryByTexts(k, farm, no);
    EXPECT_TRUE(Same(BuildFarmKeyEntry(k, FarmKeyBytes(r.farm), no), farmWant)) << what << ", farm table " << k;
    EXPECT_TRUE(Same(BuildFarmKeyEntry(k, farm, no), farmWant)) << what << ", farm table " << k << ", texts";
  }
  for (int k = 0; k < kGoodsTables; ++k)
    EXPECT_TRUE(Same(BuildGoodsKeyEntry(k, r.goods, no), GoodsEntryByTexts(k, r.goods, no)))
        << what << ", goods table " << k;
}

TEST(KeyEntryBytes, RecordsOfEveryKindOfTextGiveTheEntriesAsBefore) {
  const std::string kanji50 = [] {
    std::string s;
    while (s.size() < 50) s += "\x8E\x52";  // 山, 25 times: the name field full
    return s;
  }();
  struct Case {
    const char* what;
    Fields f;
  } cases[] = {
      {"ASCII", {"A0000012", "Yamada Shoten", "03-1234-5678", "a.b@c.jp", "YAMADA", "X-1"}},
      {"blank record", {}},
      {"padded with spaces", {"A1      ", "ab   ", "03 1   ", "x@y  ", "\xD4   ", "c       "}},
      {"half-width kana", {"1", "\xB6\xDE\xAF\xBA\xB3", "", "", "\xD4\xCF\xC0\xDE", ""}},
      {"full-width kana narrowed in the reading",
       {"2", "\x83\x4B\x83\x62\x83\x52\x83\x45", "", "", "\x83\x94\x83\x40\x83\x43\x81\x5B", ""}},
      {"kanji and hiragana", {"3", "\x8E\x52\x93\x63\x82\xE2\x82\xDC", "", "", "\x82\xE2\x82\xDC\x82\xBE", ""}},
      {"full-width phone: digits kept, the rest dropped", {"4", "x", "\x81\x69\x82\x4F\x82\x52\x81\x6A\x81\x40\x82\x50", "", "", ""}},
      {"phone without digits", {"5", "x", "\x81\x7C\x81\x7C", "", "", ""}},
      {"full-width e-mail narrowed, ～ to ~", {"6", "x", "", "\x82\x60\x81\x97\x82\x82\x81\x44\x81\x60", "", ""}},
      {"ideographic space: kept at the end, then narrowed", {"7", "\x8E\x52\x81\x40", "", "", "\x83\x84\x81\x40 ", ""}},
      {"NUL inside a field", {"8", std::string("ab\0cd", 5), std::string("03\0 9", 5), "", "", ""}},
      {"a lead byte before NUL or at the end", {"9", std::string("ab\x82\0", 4), "", "x\x81", "\x83", ""}},
      {"lead byte without a trail", {"10", "\x81 A", "\x82" "1", "", "\x9F\x7F", ""}},
      {"undefined single bytes", {"11", "\x80\xA0\xFD\xFE\xFF", "", "\xA0@", "\xFD", ""}},
      {"codes CP932 has twice", {"12", "\xED\x40\x87\x90\xFA\x40", "\x87\x54", "", "\xED\x40", ""}},
      {"pairs CP932 does not define", {"13", "\x85\x40\xEB\x40", "", "", "\xF0\x40", ""}},
      {"backslash, tilde and the other yen", {"14", "\x5C\x7E\x81\x8F", "", "\x5C\x7E\x81\x8F", "\x81\x8F", ""}},
      {"fields full to their width: the name head and keys cut on a character",
       {"12345678", kanji50, "01234567890123456789", "x" + kanji50.substr(0, 48) + "a", "a" + kanji50.substr(0, 48) + "b",
        "ABCDEFGH"}},
  };
  for (const auto& c : cases) ExpectSameEntries(RecordsOf(c.f), c.what);
}

// Stored bytes drawn from what fields hold and what damages them.
std::string RandomField(std::mt19937& rng, std::size_t width) {
  static const std::vector<std::string> pieces = {
      "a", "Z", "0", "7", "-", "@", ".", " ", " ", " ", std::string(1, '\0'), "\x5C", "\x7E",
      "\xB1", "\xB6", "\xDE", "\xDF", "\xA1",          // half-width kana
      "\x80", "\xA0", "\xFD", "\xFF",                  // undefined single bytes
      "\x81\x40", "\x82\x4F", "\x82\x58", "\x82\x60",  // ideographic space, ０, ９, Ａ
      "\x81\x7C", "\x81\x60", "\x81\x97", "\x81\x8F",  // － ～ ＠ ￥
      "\x83\x4B", "\x83\x94", "\x83\x96", "\x81\x5B",  // ガ ヴ ヶ ー
      "\x83\x41", "\x83\x93", "\x82\xA0", "\x82\xF1",  // ア ン あ ん
      "\x8E\x52", "\x93\x63", "\x88\x9F", "\x87\x40",  // 山 田 亜 ①
      "\xED\x40", "\xFA\x40", "\x87\x90",              // codes CP932 has twice
      "\x81", "\x9F", "\xE0", "\xFC",                  // a lead byte alone
      "\x85\x40", "\xEB\x40",                          // pairs CP932 does not define
  };
  std::string out;
  const std::size_t n = rng() % (width + 1);
  while (out.size() < n) out += pieces[rng() % pieces.size()];
  out.resize(n);
  return out;
}

TEST(KeyEntryBytes, RandomRecordsGiveTheEntriesAsBefore) {
  std::mt19937 rng(27);
  for (int i = 0; i < 3000 && !HasFailure(); ++i) {
    Fields f{RandomField(rng, 8), RandomField(rng, 60), RandomField(rng, 20), RandomField(rng, 50),
             RandomField(rng, 50), RandomField(rng, 8)};
    ExpectSameEntries(RecordsOf(f), "random record " + std::to_string(i));
  }
}

TEST(KeyEntryBytes, EntryOfTextsIsThatOfTheRecordThatStoresThem) {
  // Texts a record cannot hold as they are (ヷ, 〜 and ¥ stored as "?", ～ and "\"), one
  // that is not UTF-8: the entry is the one a rebuild makes from the stored record.
  const std::vector<PartyKeySource> texts = {
      {"A1", "ヷ山", "０３〜", "a〜b@c", "ヷヸ"},
      {"A2", "¥100", "\xE3\x81", "x¥y", "〜"},
      {"A3", "山田", "03-1", "yamada@example.jp", "ヤマダ"},
  };
  for (const PartyKeySource& t : texts) {
    CustomerRecord c;
    CustomerRecord2 c2;
    c.Set(CustomerRecord::partyNo, t.number);
    c.Set(CustomerRecord::name, t.name);
    c.Set(CustomerRecord::reading, t.reading);
    c2.Set(CustomerRecord2::phone[0], t.phone);
    c2.Set(CustomerRecord2::email, t.email);
    for (int k = 0; k < kPartyTables; ++k)
      EXPECT_TRUE(Same(BuildPartyKeyEntry(k, t, 9), BuildPartyKeyEntry(k, CustomerKeyBytes(c, c2), 9)))
          << t.number << ", table " << k;
  }
}

}  // namespace
}  // namespace krt::test
