// The key builders of the customer and requester tables, the cuts of the entry's
// fields, and the upkeep of one party's entries where a table holds no entry of it or
// holds a damaged one.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/Cp932.h"
#include "common/FileSets.h"
#include "common/Settings.h"
#include "index/BlockScheme.h"
#include "index/PartyTables.h"
#include "index/TableCheck.h"
#include "index/TableView.h"
#include "support/TempDir.h"

namespace krt::test {
namespace {

struct KeyCase {
  const char* what;
  int kind;
  PartyKeySource src;
  const char* key;
  const char* shown;
};

class PartyKeyText : public ::testing::TestWithParam<KeyCase> {};

TEST_P(PartyKeyText, IsBuiltFromTheRecordTexts) {
  const KeyCase& c = GetParam();
  EXPECT_EQ(krt::PartyKeyText(c.kind, c.src), c.key) << c.what;
  EXPECT_EQ(PartyShownText(c.kind, c.src), c.shown) << c.what;
}

PartyKeySource Src(const char* number, const char* name, const char* phone, const char* email, const char* reading) {
  return {number, name, phone, email, reading};
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, PartyKeyText,
    ::testing::Values(
        KeyCase{"number as stored", 0, Src("A0000012", "山田", "", "", ""), "A0000012", "A0000012"},
        KeyCase{"name as stored, shown with the number", 1, Src("A0000012", "株式会社　山田", "", "", ""),
                "株式会社　山田", "A0000012"},
        KeyCase{"phone with hyphens", 2, Src("", "", "03-1234-5678", "", ""), "0312345678", "03-1234-5678"},
        KeyCase{"full-width phone with brackets and spaces", 2, Src("", "", "（０３）１２３４　５６７８", "", ""),
                "0312345678", "（０３）１２３４　５６７８"},
        KeyCase{"full-width hyphens only", 2, Src("", "", "－－－", "", ""), "", "－－－"},
        KeyCase{"punctuation only", 2, Src("", "", "() - .", "", ""), "", "() - ."},
        KeyCase{"no phone", 2, Src("", "", "", "", ""), "", ""},
        KeyCase{"digits among words", 2, Src("", "", "内線２０番 090-1", "", ""), "200901", "内線２０番 090-1"},
        KeyCase{"circled digits are no digits", 2, Src("", "", "①２③", "", ""), "2", "①２③"},
        KeyCase{"full-width e-mail narrowed, case kept", 3, Src("", "", "", "ＹＡＭＡＤＡ＠ｅｘａｍｐｌｅ．ｊｐ", ""),
                "YAMADA@example.jp", "ＹＡＭＡＤＡ＠ｅｘａｍｐｌｅ．ｊｐ"},
        KeyCase{"half-width e-mail unchanged", 3, Src("", "", "", "a.b@c.jp", ""), "a.b@c.jp", "a.b@c.jp"},
        KeyCase{"voiced katakana reading", 4, Src("", "", "", "", "ガッコウ"), "ｶﾞｯｺｳ", "ガッコウ"},
        KeyCase{"vu and long mark", 4, Src("", "", "", "", "ヴァイオリン・コーヒー"), "ｳﾞｧｲｵﾘﾝ･ｺｰﾋｰ",
                "ヴァイオリン・コーヒー"},
        KeyCase{"half-width reading unchanged", 4, Src("", "", "", "", "ﾔﾏﾀﾞ"), "ﾔﾏﾀﾞ", "ﾔﾏﾀﾞ"},
        KeyCase{"hiragana and kanji are not narrowed", 4, Src("", "", "", "", "やまだ山田"), "やまだ山田",
                "やまだ山田"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(PartyKeySource, TakesPhoneAndEmailFromTheSecondPartOfACustomer) {
  CustomerRecord c;
  CustomerRecord2 c2;
  c.Set(CustomerRecord::partyNo, "A0000001");
  c.Set(CustomerRecord::name, "山田商店");
  c.Set(CustomerRecord::reading, "ヤマダショウテン");
  c2.Set(CustomerRecord2::phone[0], "03-1111-2222");
  c2.Set(CustomerRecord2::phone[1], "090-9999-9999");
  c2.Set(CustomerRecord2::email, "yamada@example.jp");
  PartyKeySource s = CustomerKeySource(c, c2);
  EXPECT_EQ(s.number, "A0000001");
  EXPECT_EQ(s.name, "山田商店");
  EXPECT_EQ(s.phone, "03-1111-2222");
  EXPECT_EQ(s.email, "yamada@example.jp");
  EXPECT_EQ(s.reading, "ヤマダショウテン");

  RequesterRecord r;  // never set: NUL-filled fields give empty texts
  r.Set(RequesterRecord::phone[0], "０６");
  PartyKeySource q = RequesterKeySource(r);
  EXPECT_EQ(q.name, "");
  EXPECT_EQ(q.phone, "０６");
  EXPECT_EQ(krt::PartyKeyText(kPartyPhoneKey, q), "06");
}

std::string RawField(const SearchKeyEntry& e, TextField f) {
  return std::string(reinterpret_cast<const char*>(e.Bytes().data() + f.offset), f.width);
}

TEST(PartyKeyEntry, CutsNeverSplitADoubleByteCharacter) {
  // 1 + 12 x 2 bytes: the 20-byte name head ends after 19 bytes, on a character.
  PartyKeySource src{"A0000001", "xあいうえおかきくけこさし", "", "", ""};
  SearchKeyEntry e = BuildPartyKeyEntry(kPartyNameKey, src, 7);
  std::string head = RawField(e, PartyKeyFields::nameHead);
  EXPECT_EQ(head, ToCp932("xあいうえおかきくけ") + " ");
  EXPECT_EQ(e.Get(PartyKeyFields::recordNo), 7);
  // A key text of 51 bytes: the 50-byte key field takes 49 and a space.
  src.name = std::string("a") + "あいうえおかきくけこさしすせそたちつてとなにぬねの";
  e = BuildPartyKeyEntry(kPartyNameKey, src, 7);
  EXPECT_EQ(RawField(e, PartyKeyFields::key), ToCp932("aあいうえおかきくけこさしすせそたちつてとなにぬね") + " ");
  EXPECT_EQ(RawField(e, PartyKeyFields::shownText), std::string("A0000001") + std::string(42, ' '));
  // Reserved bytes stay zero.
  for (std::size_t i : {0u, 9u, 60u, 99u, 174u, 255u}) EXPECT_EQ(e.Bytes()[i], 0) << i;
}

// A data folder with the customer and requester file sets open, standing and write set.
struct PartyFolder {
  PartyFolder() {
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path(), kManyLedgerRecords);
    SetDataFolderPaths(s, dir.Path());
    OpenKanriFiles(s);
    OpenCustomerFileSet(s);
    OpenRequesterFileSet(s);
    OpenKanriFile2(s);
    OpenCustomerFileSet2(s);
    OpenRequesterFileSet2(s);
    s.files.SetPauseFunction([](int) {});
  }
  std::string File(const std::string& base) const { return ReadFileBytes(dir / (base + ".KRT")); }
  bool Check(PartyLedger ledger, int32_t records, std::string& problem) {
    for (int k = 0; k < kPartyTables; ++k) {
      std::vector<std::string> problems;
      if (!CheckTable(s, PartyTableDesc(ledger, k), records, problems)) {
        problem = problems.empty() ? "?" : problems.front();
        return false;
      }
    }
    return true;
  }
  TempDir dir;
  Session s{dir.Path()};
};

PartyKeySource Party(const std::string& number, const std::string& name) { return {number, name, "", "", ""}; }

void PutMirror(Session& s, const TableDesc& desc, int32_t r, int32_t slot) {
  SearchMirrorEntry m;
  m.Set(SearchMirrorEntry::slot, slot);
  ASSERT_EQ(PutSlotRecord(s, desc.MirrorSlot(false), r, m.Bytes()), kErrNone);
}

int32_t Mirror(Session& s, const TableDesc& desc, int32_t r) {
  SearchMirrorEntry m;
  GetSlotRecord(s, desc.MirrorSlot(false), r, m.Bytes());
  return m.Get(SearchMirrorEntry::slot);
}

TEST(UpdatePartyKeys, AStoredPartyWithoutAnEntryIsInsertedNotWrittenAtSlotZero) {
  PartyFolder f;
  for (int32_t r = 1; r <= 3; ++r)
    ASSERT_TRUE(UpdatePartyKeys(f.s, PartyLedger::kCustomer, Party("A000000" + std::to_string(r), "名" + std::to_string(r)), r));
  // Record 2 loses its name entry: the table then holds no entry of it (mirror 0).
  TableDesc name = PartyTableDesc(PartyLedger::kCustomer, kPartyNameKey);
  {
    RetryRule retry(f.s.files);
    TableView v(f.s, name, true, retry);
    int32_t slot = 0, d = 0;
    ASSERT_TRUE(v.GetMirror(2, slot));
    ASSERT_TRUE(Locate(v, slot, d));
    ASSERT_TRUE(Remove(v, slot, d));
    ASSERT_TRUE(v.Flush());
  }
  ASSERT_EQ(Mirror(f.s, name, 2), 0);
  ASSERT_TRUE(UpdatePartyKeys(f.s, PartyLedger::kCustomer, Party("A0000002", "名2"), 2));
  EXPECT_EQ(Mirror(f.s, name, 2), 102);
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, 3, problem)) << problem;
  // Slots 1 to 100 stay blank.
  EXPECT_EQ(f.File("TOKUIS2").substr(0, 100 * 256), std::string(100 * 256, '\0'));
}

TEST(UpdatePartyKeys, AMirrorPointingAtAnotherPartysEntryChangesNothing) {
  PartyFolder f;
  for (int32_t r = 1; r <= 3; ++r)
    ASSERT_TRUE(UpdatePartyKeys(f.s, PartyLedger::kRequester, Party("B" + std::to_string(r), "名" + std::to_string(r)), r));
  TableDesc name = PartyTableDesc(PartyLedger::kRequester, kPartyNameKey);
  PutMirror(f.s, name, 3, 101);  // record 1's entry
  std::string before = f.File("IRAINUSHIS2") + f.File("IRAINUSHIS2S");
  int failed = -1;
  EXPECT_FALSE(UpdatePartyKeys(f.s, PartyLedger::kRequester, Party("B3", "別の名"), 3, &failed));
  EXPECT_EQ(failed, kPartyNameKey);
  EXPECT_EQ(f.File("IRAINUSHIS2") + f.File("IRAINUSHIS2S"), before);
}

TEST(UpdatePartyKeys, AnEntryNoBlockHoldsIsLeftAndTheKeyInsertedAnew) {
  PartyFolder f;
  for (int32_t r = 1; r <= 3; ++r)
    ASSERT_TRUE(UpdatePartyKeys(f.s, PartyLedger::kCustomer, Party("A" + std::to_string(r), "名" + std::to_string(r)), r));
  TableDesc name = PartyTableDesc(PartyLedger::kCustomer, kPartyNameKey);
  auto stray = [&](int32_t r, int32_t slot, const char* key) {
    SearchKeyEntry e = BuildPartyKeyEntry(kPartyNameKey, Party("A" + std::to_string(r), key), r);
    ASSERT_TRUE(ExtendSlotFile(f.s, name.KeySlot(false), slot));
    ASSERT_EQ(PutSlotRecord(f.s, name.KeySlot(false), slot, e.Bytes()), kErrNone);
    PutMirror(f.s, name, r, slot);
  };
  // Record 4's entry and mirror in the region of block 2, which the counter does not
  // count: what a split leaves that stopped before its directory record and counter.
  stray(4, 301, "名0");
  ASSERT_TRUE(UpdatePartyKeys(f.s, PartyLedger::kCustomer, Party("A4", "名0"), 4));
  EXPECT_EQ(Mirror(f.s, name, 4), 101) << "名0 sorts first";
  // Record 5's entry past the last entry of block 1 (101-104): no block holds it, and
  // Locate says so.
  stray(5, 150, "名9");
  {
    RetryRule retry(f.s.files);
    TableView v(f.s, name, false, retry);
    int32_t d = 99;
    ASSERT_TRUE(Locate(v, 150, d));
    EXPECT_EQ(d, 0) << "a miss reports no block";
  }
  ASSERT_TRUE(UpdatePartyKeys(f.s, PartyLedger::kCustomer, Party("A5", "名5"), 5));
  EXPECT_EQ(Mirror(f.s, name, 5), 105);
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, 5, problem)) << problem;
  // Record 6's entry past the last entry of block 1 (101-105), holding the very key the
  // save brings: the block's region is counted, but the entry is no entry of the block
  // and must not be rewritten where it lies.
  stray(6, 150, "名6");
  ASSERT_TRUE(UpdatePartyKeys(f.s, PartyLedger::kCustomer, Party("A6", "名6"), 6));
  EXPECT_EQ(Mirror(f.s, name, 6), 106);
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, 6, problem)) << problem;
}

TEST(PartySplit, AnEmptyKeyBetweenTwoFullBlocksStaysAheadOfTheLaterKeys) {
  PartyFolder f;
  int32_t r = 0;
  auto add = [&](const char* phone, int times) {
    for (int i = 0; i < times; ++i) {
      ++r;
      ASSERT_TRUE(UpdatePartyKeys(f.s, PartyLedger::kCustomer, {"A" + std::to_string(r), "名", phone, "", ""}, r));
    }
  };
  // Block 1: 200 empty phone keys; block 2, the last: 199 empty keys carried in from
  // block 1, then "5". One more empty key makes a block between the two full ones.
  add("", 100);
  add("5", 1);
  add("", 100);
  add("", 199);
  TableDesc phone = PartyTableDesc(PartyLedger::kCustomer, kPartyPhoneKey);
  auto dirRecord = [&](int32_t d) {
    SearchDirEntry rec;
    GetSlotRecord(f.s, phone.DirSlot(false), d, rec.Bytes());
    return rec;
  };
  ASSERT_EQ(dirRecord(2).Get(PartyDirFields::lastSlot) - dirRecord(2).Get(PartyDirFields::firstSlot) + 1, 200);
  add("", 1);
  // The new block (slots from 501) lies before the block that ends with "5".
  EXPECT_EQ(dirRecord(2).Get(PartyDirFields::firstSlot), 501);
  EXPECT_EQ(dirRecord(3).Get(PartyDirFields::firstSlot), 301);
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, r, problem)) << problem;
}

TEST(PartyRemove, RefusesASlotOutsideTheBlock) {
  PartyFolder f;
  for (int32_t r = 1; r <= 3; ++r)
    ASSERT_TRUE(UpdatePartyKeys(f.s, PartyLedger::kCustomer, Party("A" + std::to_string(r), "名"), r));
  TableDesc desc = PartyTableDesc(PartyLedger::kCustomer, kPartyNumberKey);
  std::string before = f.File("TOKUIS1") + f.File("TOKUIS1M") + f.File("TOKUIS1S");
  RetryRule retry(f.s.files);
  TableView v(f.s, desc, true, retry);
  EXPECT_FALSE(Remove(v, 104, 1));  // block 1 holds 101-103
  EXPECT_FALSE(Remove(v, 100, 1));
  EXPECT_FALSE(Remove(v, 101, 2));  // no block 2
  ASSERT_TRUE(v.Flush());
  EXPECT_EQ(f.File("TOKUIS1") + f.File("TOKUIS1M") + f.File("TOKUIS1S"), before);
}

}  // namespace
}  // namespace krt::test
