// What a synced save waits for the disk for: each write unit forces its own ledger's
// journal once, and a unit that has nothing new to write forces nothing. (The files
// are forced later, together, for many saves: SaveChainPowerCutTest.)

#include <gtest/gtest.h>

#include <map>

#include "SaveFixture.h"
#include "common/Journal.h"
#include "support/PowerCutEnv.h"

namespace krt::test {
namespace {

// The files a recorded run forced, each with how often, by their names in the folder.
std::map<std::string, int> Forced(const PowerCutEnv& env) {
  std::map<std::string, int> out;
  for (const auto& e : env.Events())
    if (e.kind == PowerCutEnv::Event::kSync) ++out[e.path.substr(e.path.rfind('/') + 1)];
  return out;
}

TEST(SaveSyncs, EachUnitOfASaveForcesItsOwnJournalOnceAndAnUnchangedPartyNone) {
  PowerCutEnv env;
  env.SetLocal(true);
  SaveFolder f(0, 0, env);
  f.Ready();
  // (The first save of the session in the folder: every journal is opened and made.)
  WaybillBuffers first = NewPartiesWaybill(1);
  int32_t r = 0;
  ASSERT_TRUE(f.Save(first, r).Saved());

  // Saved as a new waybill each time; the later ones name the parties the one before
  // stored, the last with the consignee's address changed.
  const struct {
    const char* what;
    bool storedParties;
    const char* address;
    std::map<std::string, int> forced;
  } cases[] = {
      {"a new consignee and a new requester", false, "東京都2", {{"TOKUIJ.KRT", 1}, {"IRAINUSHIJ.KRT", 1}, {"DHEADJ.KRT", 1}}},
      {"both parties stored and unchanged", true, "東京都2", {{"DHEADJ.KRT", 1}}},
      {"the consignee's address changed", true, "大阪府2", {{"TOKUIJ.KRT", 1}, {"DHEADJ.KRT", 1}}},
  };
  int32_t before = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WaybillBuffers b = NewPartiesWaybill(2);
    b.Edited().Set(H::consigneeAddress[0], c.address);
    int32_t customer = 0;
    if (c.storedParties) {
      const H stored = f.HeadAt(before);
      customer = stored.Get(H::customerRecNo);
      ASSERT_NE(customer, 0);
      b.Edited().Set(H::customerRecNo, customer);
      b.Edited().Set(H::requesterRecNo, stored.Get(H::requesterRecNo));
    }
    env.Start(f.dir.Path());
    int32_t saved = 0;
    ASSERT_TRUE(f.Save(b, saved).Saved());
    env.Stop();
    EXPECT_EQ(Forced(env), c.forced);
    const H head = f.HeadAt(saved);
    EXPECT_EQ(head.Get(H::deleted), 0);
    if (customer != 0) EXPECT_EQ(head.Get(H::customerRecNo), customer);
    CustomerRecord2 rec2;
    ASSERT_TRUE(ReadSlotRecord(f.s, slot::kCustomer2, head.Get(H::customerRecNo), rec2));
    EXPECT_EQ(rec2.Trimmed(CustomerRecord2::address[0]), c.address) << "the consignee as the waybill has it";
    f.ExpectConsistent(c.what);
    before = saved;
  }
  CloseAllSlots(f.s);
  CloseJournals(f.s);
}

}  // namespace
}  // namespace krt::test
