// The engine on the customer and requester tables against the plain model: random
// sequences of new parties and changes of stored ones (name, phone, e-mail, reading,
// now and then the number), most phone, e-mail and reading keys empty, names double-
// byte and often equal. After every stretch the key table, mirror and directory of all
// five tables must equal the model's byte for byte, the counters must agree and every
// invariant must hold.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

#include "IndexFixture.h"
#include "ReferenceModel.h"
#include "common/Cp932.h"
#include "common/FileSets.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "index/PartyTables.h"
#include "index/TableCheck.h"

namespace krt::test {
namespace {

// The old key text is read back from a built entry, so it has the same cut to the field width and
// the same trimming as the new text that Update compares it with. The source text would differ for
// a name longer than the field.
std::string ModelText(const TableDesc& desc, const SearchKeyEntry& e) {
  std::string raw(reinterpret_cast<const char*>(e.Bytes().data() + desc.key.offset), desc.key.width);
  return FieldText(FromCp932(raw), kTrimBoth);
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

struct PartyScenario {
  uint32_t seed;
  PartyLedger ledger;
  int steps;
  int namePool;  // few names: long runs of equal keys
  int emptyPercent;  // of phone, e-mail and reading
};

class PartyEquivalence : public ::testing::TestWithParam<PartyScenario> {};

// Each step saves one party through the engine once and applies the same change to five models.
// The model entries come from the engine's own BuildPartyKeyEntry, so the comparison covers where
// entries lie and how blocks are kept, not how key texts are formed.
TEST_P(PartyEquivalence, EngineFilesEqualTheModelAndKeepTheInvariants) {
  const PartyScenario sc = GetParam();
  TempDir dir;
  std::filesystem::create_directories(dir / "Data");
  MakeDataSet(dir.Path(), kManyLedgerRecords);
  Session s(dir.Path());
  SetDataFolderPaths(s, dir.Path());
  ASSERT_TRUE(OpenKanriFiles(s) && OpenCustomerFileSet(s) && OpenRequesterFileSet(s) && OpenKanriFile2(s) &&
              OpenCustomerFileSet2(s) && OpenRequesterFileSet2(s));
  s.files.SetPauseFunction([](int) {});

  std::mt19937 rng(sc.seed);
  // mt19937 gives the same numbers for a seed on every platform, and the plain remainder keeps
  // that, where a standard distribution may differ between libraries. n must be above zero.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  auto empty = [&] { return pick(100) < sc.emptyPercent; };
  std::vector<TableDesc> descs;
  std::vector<ModelTable> models;
  for (int k = 0; k < kPartyTables; ++k) {
    descs.push_back(PartyTableDesc(sc.ledger, k));
    models.emplace_back(descs.back());
  }
  static const char* const kNames[] = {"山田商店", "株式会社　東京青果", "Ｔａｎａｋａ", "佐藤", "ｻﾄｳ",
                                       "鈴木一郎", "高橋", "abc", "渡辺　花子", "伊藤"};
  static const char* const kPhones[] = {"03-1234-5678", "０３－１２３４－５６７８", "(06)1111-2222", "---",
                                        "０９０　１２３４　５６７８", "011-222"};
  static const char* const kMails[] = {"a@b.jp", "ＡＢＣ＠ｅｘａｍｐｌｅ．ｊｐ", "abc@example.jp", "x@y"};
  static const char* const kReadings[] = {"ヤマダ", "ｶﾞｯｺｳ", "ガッコウ", "ヴァイオリン", "サトウ", "ﾀﾅｶ"};
  // From 10 up the ten names are reused with the number added, so each n has its own name: 3 gives
  // 佐藤, 13 gives 佐藤13. A pool of 3 leaves three names for the whole run.
  auto name = [&] {
    int n = pick(sc.namePool);
    std::string t = kNames[n % 10];
    if (n >= 10) t += std::to_string(n);
    return t;
  };
  auto phone = [&] { return empty() ? std::string() : std::string(kPhones[pick(6)]); };
  auto mail = [&] { return empty() ? std::string() : std::string(kMails[pick(4)]); };
  auto reading = [&] { return empty() ? std::string() : std::string(kReadings[pick(6)]); };

  // The texts last saved for each record, needed because the model is told the old key on a
  // change.
  std::map<int32_t, PartyKeySource> parties;
  int32_t count = 0;
  const int32_t counterBase = PartyTableDesc(sc.ledger, 0).counterRecord;

  // An ASSERT in here leaves only the lambda, so the step loop must look for failures itself after
  // the call.
  auto compare = [&](int step) {
    for (int k = 0; k < kPartyTables; ++k) {
      const TableDesc& d = descs[static_cast<std::size_t>(k)];
      const ModelTable& m = models[static_cast<std::size_t>(k)];
      auto file = [&](const std::string& base) { return ReadFileBytes(dir / (base + ".KRT")); };
      ASSERT_TRUE(SameBytes(file(d.name), Bytes(m.key))) << d.name << " key table after step " << step;
      ASSERT_TRUE(SameBytes(file(d.name + "M"), Bytes(m.mirror))) << d.name << " mirror after step " << step;
      ASSERT_TRUE(SameBytes(file(d.name + "S"), Bytes(m.dir))) << d.name << " directory after step " << step;
      KanriMgmtRecord c;
      ASSERT_TRUE(ReadSlotRecord(s, 0, counterBase + k, c));
      ASSERT_EQ(c.Get(KanriMgmtRecord::a[0]), m.a0) << d.name << " a(0) after step " << step;
      ASSERT_EQ(c.Get(KanriMgmtRecord::a[1]), m.a1) << d.name << " a(1) after step " << step;
      std::vector<std::string> problems;
      EXPECT_TRUE(CheckTable(s, d, count, problems))
          << "after step " << step << ": " << (problems.empty() ? "" : problems.front());
    }
  };

  for (int step = 1; step <= sc.steps; ++step) {
    if (pick(100) < 60 || parties.empty()) {
      int32_t r = ++count;
      // Renumber visits mirrors only up to ledgerCount. If this lagged behind count, later shifts
      // would leave the newest parties' mirrors at their old slots.
      for (auto& m : models) m.ledgerCount = count;
      PartyKeySource p{"A" + std::to_string(1000000 + r), name(), phone(), mail(), reading()};
      ASSERT_TRUE(UpdatePartyKeys(s, sc.ledger, p, r)) << "step " << step;
      for (int k = 0; k < kPartyTables; ++k) models[static_cast<std::size_t>(k)].Insert(BuildPartyKeyEntry(k, p, r), r);
      parties[r] = p;
    } else {
      // Records are numbered 1 to count without gaps, so the party drawn is always in the map. The
      // parties.empty() test above makes the first step an insert, which keeps count above zero
      // here.
      int32_t r = 1 + pick(count);
      PartyKeySource old = parties[r], p = old;
      switch (pick(9)) {
        case 0: case 1: p.name = name(); break;
        case 2: case 3: p.phone = phone(); break;
        case 4: p.email = mail(); break;
        case 5: p.reading = reading(); break;
        // The number may belong to another party already, or to one added later, so the number
        // table meets equal keys as well.
        case 6: p.number = "A" + std::to_string(1000000 + pick(count + 50)); break;
        case 7: p = {p.number, name(), phone(), mail(), reading()}; break;
        default: break;  // saved again unchanged
      }
      ASSERT_TRUE(UpdatePartyKeys(s, sc.ledger, p, r)) << "step " << step;
      for (int k = 0; k < kPartyTables; ++k) {
        const TableDesc& d = descs[static_cast<std::size_t>(k)];
        ASSERT_TRUE(models[static_cast<std::size_t>(k)].Update(ModelText(d, BuildPartyKeyEntry(k, old, r)),
                                                               BuildPartyKeyEntry(k, p, r), r));
      }
      parties[r] = p;
    }
    // Every step is compared while the tables are small, then every 97th and the last, since each
    // comparison reads fifteen whole files.
    if (step <= 300 || step % 97 == 0 || step == sc.steps) {
      compare(step);
      if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
    }
  }
  // a1 counts the block regions handed out and does not fall when a block empties, so it still
  // shows the splits after removals.
  EXPECT_GT(models[kPartyPhoneKey].a1, 5) << "the sequence should have split blocks";
}

// The seed names the test, so each scenario needs its own. Three names give long equal runs across
// blocks, 400 give mostly distinct keys, and 97 percent empty fills block after block with the
// empty key.
INSTANTIATE_TEST_SUITE_P(Sequences, PartyEquivalence,
                         ::testing::Values(PartyScenario{11, PartyLedger::kCustomer, 3000, 12, 75},
                                           PartyScenario{12, PartyLedger::kRequester, 3000, 12, 75},
                                           PartyScenario{13, PartyLedger::kCustomer, 3500, 400, 90},
                                           PartyScenario{14, PartyLedger::kRequester, 2500, 3, 50},
                                           PartyScenario{15, PartyLedger::kCustomer, 4000, 60, 97}),
                         [](const auto& info) { return "seed" + std::to_string(info.param.seed); });

}  // namespace
}  // namespace krt::test
