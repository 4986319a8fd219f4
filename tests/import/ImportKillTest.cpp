// An import killed at every one of its writes (reading, appending, emptying, rebuilding):
// no program afterwards registers a number the keys miss. Where the run did not end,
// the ledger's keys mark stands and every write set of the ledger is refused with the
// message that asks for 検索キー再構築; the next import (or a rebuild) makes the keys
// whole, says the tables did not cover the ledger, and removes the mark. Where no mark
// stands the keys cover every record the counter counts.

#include <gtest/gtest.h>

#include "ImportFixture.h"
#include "maintenance/KeyRebuild.h"
#include "maintenance/KillSweep.h"
#include "registration/RecordWrite.h"

namespace krt::test {
namespace {

// Refusals told while it lives.
struct Refusals {
  std::vector<std::string> texts;
  RefusalListener before;
  Refusals() {
    before = SetRefusalListener([this](const std::string&, const std::string& text) { texts.push_back(text); });
  }
  ~Refusals() { SetRefusalListener(std::move(before)); }
};

// Registers customer `number` as CustomerBook does (the standing set open).
bool Register(ImportFolder& f, const std::string& number) {
  EXPECT_TRUE(OpenCustomerFileSet(f.s));
  int err = 0;
  EXPECT_TRUE(OpenSlot(f.s, slot::kKanri, err));
  CustomerRecord c;
  CustomerRecord2 c2;
  c.Set(CustomerRecord::partyNo, number);
  c.Set(CustomerRecord::name, "登録");
  int32_t r = 0;
  RecordWriteFailure why = RecordWriteFailure::kNone;
  const bool ok = RegisterCustomer(f.s, r, c, c2, why);
  CloseAllSlots(f.s);
  return ok;
}

void Prepare(ImportFolder& f) {
  ASSERT_EQ(f.Run(ImportKind::kCustomer, f.Lines({"1,甲", "2,乙", "3,丙"}, "first.csv")).status, ImportStatus::kDone);
}

std::vector<std::string> FileLines() {
  std::vector<std::string> lines;
  for (int i = 4; i <= 40; ++i) lines.push_back(std::to_string(i) + ",顧客" + std::to_string(i));
  return lines;
}

void RunIn(ImportFolder& f, KillEnv& env, const std::string& path, bool initialise) {
  Session s(f.dir.Path(), env);
  SetDataFolderPaths(s, f.dir.Path());
  s.files.SetPauseFunction([](int) {});
  ImportOptions options;
  options.initialise = initialise;
  NoProgress quiet;
  RunImport(s, ImportKind::kCustomer, path, options, f.readings, quiet);
}

TEST(ImportKilled, AtEveryWriteNoNumberIsRegisteredTwice) {
  for (bool initialise : {false, true}) {
    SCOPED_TRACE(initialise ? "emptying first" : "adding");
    int writes = 0;
    {
      ImportFolder f;
      Prepare(f);
      const std::string path = f.Lines(FileLines());
      writes = CountWrites([&](KillEnv& env) { RunIn(f, env, path, initialise); });
    }
    ASSERT_GT(writes, 10);
    int marked = 0;
    for (int n = 0; n < writes; ++n) {
      SCOPED_TRACE("killed at write " + std::to_string(n));
      ImportFolder f;
      Prepare(f);
      const std::string path = f.Lines(FileLines());
      ASSERT_TRUE(RunKilledAt(n, [&](KillEnv& env) { RunIn(f, env, path, initialise); }));
      if (KeysMarkStands(f.s, kCustomerFamily)) {
        ++marked;
        // Customer 4 may be stored without its keys: a registration of its number is
        // refused, as is every write of the ledger, and told so.
        Refusals told;
        EXPECT_FALSE(Register(f, "4"));
        ASSERT_EQ(told.texts.size(), 1u);
        EXPECT_EQ(told.texts[0], KeysMarkText("顧客"));
        EXPECT_NE(told.texts[0].find("検索キー再構築"), std::string::npos);
        // The next import makes the keys whole and says the tables did not cover.
        const ImportResult next = f.Run(ImportKind::kCustomer, path);
        ASSERT_EQ(next.status, ImportStatus::kDone) << next.detail;
        EXPECT_TRUE(next.counts.tablesDidNotCover);
        EXPECT_FALSE(KeysMarkStands(f.s, kCustomerFamily));
      }
      // Whole keys: a number in the ledger is found, never registered again.
      EXPECT_EQ(f.CheckTables(DataKind::kCustomer), "");
      Register(f, "4");
      int holding = 0;
      for (int32_t r = 1; r <= f.Count(kanri::kCustomerCounter); ++r)
        holding += f.Read<CustomerRecord>(slot::kCustomer, r).Raw(CustomerRecord::partyNo) == Stored("4", 8) ? 1 : 0;
      EXPECT_EQ(holding, 1) << "customer 4";
    }
    EXPECT_GT(marked, writes / 2);
  }
}

// A rebuild stopped by the operator leaves keys of the records before the stop: the
// mark keeps the writers out until a whole rebuild.
TEST(ImportKilled, AnAbortedRebuildKeepsTheWritersOutUntilAWholeOne) {
  ImportFolder f;
  Prepare(f);
  ASSERT_EQ(f.Run(ImportKind::kCustomer, f.Lines(FileLines())).status, ImportStatus::kDone);
  struct StopHalfWay final : RunProgress {
    int values = 0;
    void SetValue(int) override { ++values; }
    bool AbortRequested() override { return values > 10; }
  } stop;
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, stop), RebuildStatus::kAborted);
  EXPECT_TRUE(KeysMarkStands(f.s, kCustomerFamily));
  {
    Refusals told;
    EXPECT_FALSE(Register(f, "41"));
    EXPECT_EQ(told.texts, (std::vector<std::string>{KeysMarkText("顧客")}));
  }
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  EXPECT_FALSE(KeysMarkStands(f.s, kCustomerFamily));
  EXPECT_TRUE(Register(f, "41"));
  EXPECT_FALSE(Register(f, "4"));
  EXPECT_EQ(f.CheckTables(DataKind::kCustomer), "");
}

}  // namespace
}  // namespace krt::test
