// The engine against a plain model of the block scheme: random sequences of saves of
// new waybills, key changes of saved ones, deletions and own-number moves, with many
// equal and empty keys, under numeric and text order. After every stretch of steps the
// key table, mirror and directory of all five tables must equal the model's byte for
// byte, the counters must agree, and every invariant must hold.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "IndexFixture.h"
#include "ReferenceModel.h"
#include "common/Cp932.h"
#include "common/Text.h"
#include "index/TableCheck.h"
#include "index/WaybillKeys.h"

namespace krt::test {
namespace {

// Builds the old key's text that the model's Update is given. Each field is cut out at its full
// stored width, converted from CP932 and then trimmed at both ends. A composite key appends its
// two sub keys, so "A", "B" and "C" give "A B C". An empty part still leaves its separating space.
std::string ModelText(const TableDesc& desc, const SearchKeyEntry& e) {
  auto field = [&](TextField f) {
    std::string raw(reinterpret_cast<const char*>(e.Bytes().data() + f.offset), f.width);
    return FieldText(FromCp932(raw), kTrimBoth);
  };
  std::string t = field(desc.key);
  if (desc.compositeKey) t += " " + field(desc.subKeyA) + " " + field(desc.subKeyB);
  return t;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// One random sequence. The seed also names the test case, so no two scenarios may share one.
struct Scenario {
  uint32_t seed;
  int numberingKind;
  int steps;
  int datePool;     // distinct dates in use: few means long runs of equal keys
  int customerPool;
  int ownPool = 400;  // distinct own numbers: many makes gaps between blocks
  // The later steps are those past two fifths of the sequence: with 4000 steps, 5 * step > 8000
  // first holds at step 1601. At 0 the drain is off and draws no random number.
  int drainShare = 0;  // percent of the later steps that take a waybill's entries out
};

class Equivalence : public ::testing::TestWithParam<Scenario> {};

// Each step makes the same change through the engine and in the five models, and the files are
// then compared. Every choice draws from the one generator, so adding, dropping or reordering a
// single draw changes all the later steps of a seed.
TEST_P(Equivalence, EngineFilesEqualTheModelAndKeepTheInvariants) {
  const Scenario sc = GetParam();
  IndexFixture fx(sc.numberingKind);
  std::mt19937 rng(sc.seed);
  // n must be above zero, as it is the divisor; the result lies in 0 to n - 1.
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  std::vector<TableDesc> descs;
  std::vector<ModelTable> models;
  for (int k = 0; k < kWaybillTables; ++k) {
    descs.push_back(WaybillTableDesc(k, sc.numberingKind));
    models.emplace_back(descs.back());
  }
  // The head last given to each record number. Numbers run from 1 to count without gaps, so a pick
  // in that range finds its head here.
  std::map<int32_t, WaybillHeadRecord> heads;
  std::set<int32_t> removed;  // waybills whose entries were taken out
  int32_t count = 0;

  // One date in eight is empty. A pool of 4 gives 20240110 to 20240113; a pool of 40 reaches
  // 20240149, no calendar day but still eight characters. Pools above 90 would make some dates
  // longer.
  auto date = [&]() -> std::string {
    if (pick(8) == 0) return "";
    return "202401" + std::to_string(10 + pick(sc.datePool));
  };
  // The number and its text are drawn separately, so they need not correspond. With a pool of
  // 100000 the text runs from 24100000 to 24199999, always eight characters.
  auto ownNumber = [&](WaybillHeadRecord& h) {
    int64_t n = 1 + pick(sc.ownPool);
    h.Set(WaybillHeadRecord::ownNo, CurrencyFromWhole(n));
    h.Set(WaybillHeadRecord::ownNoText, "24" + std::to_string(100000 + pick(sc.ownPool)));
  };
  auto randomHead = [&] {
    WaybillHeadRecord h = MakeHead(0, "", date(), date(), pick(3) == 0 ? date() : "", 1 + pick(sc.customerPool),
                                   pick(2) ? "山田商店" : "Ｔａｎａｋａ", static_cast<uint8_t>(pick(2)));
    ownNumber(h);
    return h;
  };

  // A failed ASSERT leaves only this lambda, not the test, so callers must look for failures
  // themselves. CheckTable reports through EXPECT, which is why they ask for nonfatal failures
  // too.
  auto compare = [&](int step) {
    for (int k = 0; k < kWaybillTables; ++k) {
      const std::string& n = descs[static_cast<std::size_t>(k)].name;
      const ModelTable& m = models[static_cast<std::size_t>(k)];
      ASSERT_TRUE(SameBytes(fx.File(n), Bytes(m.key))) << n << " key table after step " << step;
      ASSERT_TRUE(SameBytes(fx.File(n + "M"), Bytes(m.mirror))) << n << " mirror after step " << step;
      ASSERT_TRUE(SameBytes(fx.File(n + "S"), Bytes(m.dir))) << n << " directory after step " << step;
      ASSERT_EQ(fx.Counter(33 + k, 0), m.a0) << n << " a(0) after step " << step;
      ASSERT_EQ(fx.Counter(33 + k, 1), m.a1) << n << " a(1) after step " << step;
      std::vector<std::string> problems;
      // The drain takes entries out on purpose: those waybills are not listed.
      EXPECT_TRUE(CheckTable(fx.s, descs[static_cast<std::size_t>(k)], count, problems, false, 20,
                             [&](int32_t r) { return removed.count(r) == 0; }))
          << "after step " << step << ": " << (problems.empty() ? "" : problems.front());
    }
  };

  // The slot comes from the model's mirror and must be read before RemoveRecord changes the model.
  // The engine is then asked for the block of that slot, where 0 would mean none was found, and
  // removes the entry.
  auto removeEntries = [&](int32_t r, int step) {
    for (int16_t k = 0; k < kWaybillTables; ++k) {
      int32_t slot = models[static_cast<std::size_t>(k)].MirrorOf(r), d = 0;
      ASSERT_TRUE(WaybillKeyLocate(fx.s, k, slot, d, false)) << "step " << step;
      ASSERT_NE(d, 0) << "step " << step;
      ASSERT_TRUE(WaybillKeyRemove(fx.s, k, slot, d)) << "step " << step;
      ASSERT_TRUE(models[static_cast<std::size_t>(k)].RemoveRecord(r));
    }
    removed.insert(r);
  };
  int restarts = 0, mostBlocks = 0;

  for (int step = 1; step <= sc.steps; ++step) {
    mostBlocks = std::max(mostBlocks, models[1].a1);
    // After a first part that fills the tables, a draining sequence empties them.
    if (sc.drainShare > 0 && 5 * step > 2 * sc.steps && pick(100) < sc.drainShare) {
      // Only waybills that still have an entry can be drained. If none is left, the step falls
      // through to an ordinary one, which can fill the tables again.
      std::vector<int32_t> live;
      for (const auto& [r, h] : heads)
        if (removed.count(r) == 0 && models[1].MirrorOf(r) != 0) live.push_back(r);
      if (!live.empty()) {
        removeEntries(live[pick(static_cast<int>(live.size()))], step);
        if (::testing::Test::HasFatalFailure()) return;
        const bool emptied = models[1].a0 == 0;
        restarts += emptied ? 1 : 0;
        // The continue below skips the comparison at the end of the loop, so a drain step compares
        // here, at once when the table has been emptied.
        if (emptied || step % 97 == 0) {
          compare(step);
          if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
        }
        continue;
      }
    }
    // Of 100 ordinary steps about 60 save a new waybill, 28 change one, 6 mark one deleted, 3 take
    // entries out and 3 move an own number. While there are no heads the step must insert, which
    // keeps count above zero for the picks below.
    int what = pick(100);
    if (what < 60 || heads.empty()) {
      int32_t r = ++count;
      for (auto& m : models) m.ledgerCount = count;
      WaybillHeadRecord h = randomHead();
      int lines = 1 + pick(5);
      ASSERT_TRUE(UpdateWaybillKeys(fx.s, WaybillHeadRecord{}, h, r, false, lines)) << "step " << step;
      for (int k = 0; k < kWaybillTables; ++k)
        models[static_cast<std::size_t>(k)].Insert(BuildWaybillKeyEntry(k, h, r, lines, sc.numberingKind), r);
      heads[r] = h;
    } else if (what < 88) {
      int32_t r = 1 + pick(count);
      // One field is drawn anew and may come out as before, so saves that leave the key unchanged
      // are covered too.
      WaybillHeadRecord old = heads[r], h = old;
      switch (pick(5)) {
        case 0: h.Set(WaybillHeadRecord::receptionDate, date()); break;
        case 1: h.Set(WaybillHeadRecord::deliveryDate, date()); break;
        case 2: h.Set(WaybillHeadRecord::desiredDate, date()); break;
        case 3: h.Set(WaybillHeadRecord::customerRecNo, 1 + pick(sc.customerPool)); break;
        default: h.Set(WaybillHeadRecord::consigneeName, "名前が変わった"); break;
      }
      int lines = 1 + pick(5);
      ASSERT_TRUE(UpdateWaybillKeys(fx.s, old, h, r, true, lines)) << "step " << step;
      // The save has put back the entries of a waybill taken out earlier. Left in the set, it
      // would be excused from the check that each record is listed.
      removed.erase(r);
      for (int k = 0; k < kWaybillTables; ++k) {
        const TableDesc& d = descs[static_cast<std::size_t>(k)];
        std::string oldText = ModelText(d, BuildWaybillKeyEntry(k, old, r, lines, sc.numberingKind));
        ASSERT_TRUE(models[static_cast<std::size_t>(k)].Update(
            oldText, BuildWaybillKeyEntry(k, h, r, lines, sc.numberingKind), r));
      }
      heads[r] = h;
    } else if (what < 94) {
      int32_t r = 1 + pick(count);
      if (removed.count(r) != 0) continue;
      ASSERT_TRUE(MarkWaybillKeysDeleted(fx.s, r)) << "step " << step;
      for (auto& m : models) m.MarkDeleted(r);
    } else if (what < 97) {
      // A waybill's entries taken out of every table; a later save inserts them again.
      int32_t r = 1 + pick(count);
      if (removed.count(r) != 0) continue;
      removeEntries(r, step);
      if (::testing::Test::HasFatalFailure()) return;
    } else {
      // An own-number move touches table 0 alone. Waybills taken out are not skipped, so both
      // moves must succeed for them as well. The entry is built with one line whatever was last
      // saved, which does no harm to the comparison as engine and model get the same entry.
      int32_t r = 1 + pick(count);
      WaybillHeadRecord h = heads[r];
      ownNumber(h);
      SearchKeyEntry e = BuildWaybillKeyEntry(0, h, r, 1, sc.numberingKind);
      int32_t oldSlot = models[0].MirrorOf(r);
      ASSERT_TRUE(WaybillKeyMove(fx.s, 0, oldSlot, e)) << "step " << step;
      ASSERT_TRUE(models[0].Move(oldSlot, e));
      heads[r] = h;
    }
    // Comparing reads all the files of five tables, so after the first 300 steps it is done at
    // every 97th and at the last. The test stops at the first difference, since later steps would
    // only build on it.
    if (step <= 300 || step % 97 == 0 || step == sc.steps) {
      compare(step);
      if (::testing::Test::HasFatalFailure() || ::testing::Test::HasNonfatalFailure()) return;
    }
  }
  // Guards against a sequence that passes without reaching the splits. The highest count seen is
  // used, so a drain near the end does not matter.
  EXPECT_GT(mostBlocks, 5) << "the sequence should have split blocks";
  if (sc.drainShare > 0) {
    EXPECT_GT(restarts, 0) << "the sequence should have emptied a table";
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, Equivalence,
                         ::testing::Values(Scenario{1, 0, 2500, 4, 5}, Scenario{2, 1, 2500, 4, 5}, Scenario{3, 0, 3000, 40, 60},
                                           Scenario{4, 1, 1800, 1, 2}, Scenario{7, 1, 4000, 20, 40},
                                           Scenario{8, 0, 4000, 20, 40, 100000},
                                           Scenario{21, 0, 4000, 6, 8, 400, 75}),
                         [](const auto& info) { return "seed" + std::to_string(info.param.seed); });

}  // namespace
}  // namespace krt::test
