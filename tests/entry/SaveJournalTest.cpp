// A save and the waybills' journal: a damaged journal found (one no unit of the suite
// wrote) is told as a damaged ledger and set aside; a save whose own journal could not
// be made sure of is told it failed, and saving again gives one waybill.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "SaveFixture.h"
#include "common/Journal.h"
#include "support/FaultEnv.h"

namespace krt::test {
namespace {

using krt::entry::kMsgSaveFailed;
using krt::entry::kMsgWaybillsDamaged;
using krt::entry::kMsgWaybillsUnwritten;

std::string U64(uint64_t v) {
  std::string b(8, '\0');
  for (int i = 0; i < 8; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  return b;
}

// A journal's header for a body, its checksums right.
std::string Header(const std::string& body, uint64_t length) {
  std::string h = "KRTJNL01" + U64(length) +
                  U64(JournalChecksum(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
  return h + U64(JournalChecksum(reinterpret_cast<const uint8_t*>(h.data()), 24));
}

std::string Item(char tag, int file, uint32_t length, uint64_t offset) {
  std::string h(16, '\0');
  h[0] = tag;
  h[2] = static_cast<char>(file);
  for (int i = 0; i < 4; ++i) h[static_cast<std::size_t>(4 + i)] = static_cast<char>(length >> (8 * i));
  return h.replace(8, 8, U64(offset));
}

std::string WaybillFiles(SaveFolder& f) {
  std::string all;
  for (const char* name : {"KANRI", "DHEAD", "DMEISAI", "DHEADS1", "DHEADS1M", "DHEADS1S"})
    all += ReadFileBytes(f.dir / (std::string(name) + ".KRT")) + "|";
  return all;
}

TEST(DamagedJournal, ASaveThatFindsOneSaysTheLedgerIsDamagedAndTheNextSaveGoesOn) {
  for (bool sparse : {false, true}) {
    SCOPED_TRACE(sparse ? "a sparse body of 4 GiB" : "a key-table slot 2^30 out");
    SaveFolder f;
    H h;
    h.Set(H::receptionDate, "20241201");
    h.Set(H::deliveryDate, "20241201");
    f.Stored(1, h, {GoodsLine("a")});
    f.Ready();
    const std::string path = f.dir / "DHEADJ.KRT";
    if (sparse) {
      WriteFileBytes(path, Header("", uint64_t{4} << 30));
      ASSERT_EQ(::truncate(path.c_str(), (off_t{4} << 30) + 32), 0);
    } else {
      const std::string body = Item('F', 0, 11, 0) + "DHEADS1.KRT" + Item('W', 0, 4, uint64_t{256} << 30) + "abcd";
      WriteFileBytes(path, Header(body, body.size()) + body);
    }
    const std::string before = WaybillFiles(f);
    WaybillBuffers b;
    b.Edited().Set(H::receptionDate, "20241202");
    b.Edited().Set(H::deliveryDate, "20241202");
    b.Line(0, 1) = GoodsLine("りんご");
    int32_t r = 0;
    const SaveResult res = f.Save(b, r);
    EXPECT_EQ(res.outcome, SaveOutcome::kFailed);
    EXPECT_EQ(res.message, std::string(kMsgSaveFailed) + "\r\n" + kMsgWaybillsDamaged);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(WaybillFiles(f) == before) << "nothing of the journal or the waybill written";
    EXPECT_LT(std::filesystem::file_size(f.dir / "DHEADS1.KRT"), 64u << 20);
    ASSERT_TRUE(f.Save(b, r).Saved());
    EXPECT_EQ(r, 2);
    f.ExpectConsistent("after the next save");
  }
}

// The save's journal reached the disk unsure (its sync failed, and the emptying after
// it failed too or not): the operator is told nothing was written, and saving the same
// screen again gives one waybill, record 2, not a second one behind a replayed first.
TEST(SaveJournalSyncFailure, ASaveToldItFailedAndSavedAgainGivesOneWaybill) {
  for (int writes : {-1, 1}) {
    SCOPED_TRACE(writes < 0 ? "the sync fails" : "the sync fails and so does the emptying");
    FaultEnv env;
    SaveFolder f(0, 0, env);
    H h;
    h.Set(H::receptionDate, "20241201");
    h.Set(H::deliveryDate, "20241201");
    f.Stored(1, h, {GoodsLine("a")});
    f.Ready();
    const std::string before = WaybillFiles(f);
    WaybillBuffers b;
    b.Edited().Set(H::receptionDate, "20241202");
    b.Edited().Set(H::deliveryDate, "20241202");
    b.Line(0, 1) = GoodsLine("りんご");
    int32_t r = 0;
    env.FailSyncsAfter(0);
    env.FailWritesAfter(writes, kErrIo);
    const SaveResult res = f.Save(b, r);
    env.FailSyncsAfter(-1);
    env.FailWritesAfter(-1);
    EXPECT_EQ(res.outcome, SaveOutcome::kFailed);
    EXPECT_EQ(res.message, std::string(kMsgSaveFailed) + "\r\n" + kMsgWaybillsUnwritten);
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(WaybillFiles(f) == before) << "nothing of the waybill written";
    ASSERT_TRUE(f.Save(b, r).Saved());
    EXPECT_EQ(r, 2);
    EXPECT_EQ(f.Counter().Get(M::a[0]), 2) << "one waybill more, not two";
    f.ExpectConsistent("after saving again");
  }
}

}  // namespace
}  // namespace krt::test
