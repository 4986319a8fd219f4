// A save or a deletion reported as done survives a power cut, and one cut short leaves
// the waybills as before: every write and sync of the operation is recorded, each state
// a cut can leave on the disk is formed (per file, the writes after its last sync
// dropped, kept or torn; a file created since its folder was synced gone or there),
// and the next writer's recovery must give the files as before or as after.

#include <gtest/gtest.h>

#include <functional>

#include "SaveFixture.h"
#include "common/Journal.h"
#include "support/PowerCutEnv.h"

namespace krt::test {
namespace {

using Fate = PowerCutEnv::Fate;

H Waybill(const std::string& reception) {
  H h;
  h.Set(H::receptionDate, reception);
  h.Set(H::deliveryDate, reception);
  return h;
}

bool IsJournal(const std::string& path) { return path.size() > 5 && path.compare(path.size() - 5, 5, "J.KRT") == 0; }

// The data files of a state; a missing file reads as an empty one.
std::map<std::string, std::string> DataFiles(const std::map<std::string, std::string>& state) {
  std::map<std::string, std::string> out;
  for (const auto& [path, bytes] : state)
    if (!IsJournal(path) && !bytes.empty()) out[path] = bytes;
  return out;
}

std::map<std::string, std::string> FolderFiles(const std::string& folder) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) out[e.path().string()] = PowerCutEnv::Read(e.path().string());
  return out;
}

// The ways the writes after the last syncs may have fared at a cut after `n` events.
std::vector<std::pair<std::string, std::function<Fate(const std::string&)>>> Fates(const PowerCutEnv& env,
                                                                                  std::size_t n) {
  std::vector<std::pair<std::string, std::function<Fate(const std::string&)>>> out;
  out.push_back({"all dropped", [](const std::string&) { return Fate{Fate::kNone}; }});
  out.push_back({"all kept", [](const std::string&) { return Fate{Fate::kAll}; }});
  const auto unsynced = env.Unsynced(n);
  std::size_t most = 0;
  for (const auto& [path, count] : unsynced) most = std::max(most, count);
  for (std::size_t k = 0; k < most; ++k)
    out.push_back({"each file's first " + std::to_string(k) + " kept, the next torn",
                   [k](const std::string&) { return Fate{Fate::kPrefixTorn, k}; }});
  for (const auto& [path, count] : unsynced) {
    if (count == 0) continue;
    const std::string p = path;
    out.push_back({"only " + p + " kept", [p](const std::string& f) { return Fate{f == p ? Fate::kAll : Fate::kNone}; }});
    out.push_back({"all but " + p + " kept", [p](const std::string& f) { return Fate{f == p ? Fate::kNone : Fate::kAll}; }});
    for (std::size_t k = 0; k < count && k < 8; ++k)
      out.push_back({p + "'s first " + std::to_string(k) + " kept, the next torn, the rest of the files kept",
                     [p, k](const std::string& f) { return f == p ? Fate{Fate::kPrefixTorn, k} : Fate{Fate::kAll}; }});
  }
  return out;
}

struct Operation {
  const char* name;
  bool journalExists;  // a save before the recorded one made the journal
  std::function<void(SaveFolder&)> run;
};

void CheckEveryCut(const Operation& op, bool local) {
  PowerCutEnv env;
  env.SetLocal(local);
  SaveFolder f(0, 0, env);
  f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
  f.Stored(2, Waybill("20241202"), {GoodsLine("b"), GoodsLine("c")});
  f.Ready();
  if (op.journalExists) {
    WaybillBuffers b;
    b.Edited() = Waybill("20241203");
    b.Line(0, 1) = GoodsLine("d");
    int32_t r = 0;
    ASSERT_TRUE(f.Save(b, r).Saved());
  }
  env.Start(f.dir.Path());
  op.run(f);
  env.Stop();
  const auto before = DataFiles(env.Before());
  const auto after = DataFiles(FolderFiles(f.dir.Path()));
  ASSERT_NE(before, after) << "the operation changed nothing";
  int syncs = 0;
  for (const auto& e : env.Events()) syncs += e.kind == PowerCutEnv::Event::kSync;
  EXPECT_GT(syncs, 0) << "a synced commit point forces the journal and the files";
  CloseAllSlots(f.s);
  CloseJournals(f.s);

  std::set<std::string> seen;
  int states = 0;
  for (std::size_t n = 0; n <= env.Events().size(); ++n) {
    for (const auto& [fateName, fate] : Fates(env, n)) {
      for (bool createdKept : {false, true}) {
        const auto state = env.StateAfter(n, fate, createdKept);
        std::string key;
        for (const auto& [path, bytes] : state) key += path + '\0' + bytes + '\0';
        if (!seen.insert(key).second) continue;
        ++states;
        env.Restore(state);
        Session next(f.dir.Path());
        SetDataFolderPaths(next, f.dir.Path());
        ASSERT_TRUE(SettleJournal(next, JournalLedger::kWaybill)) << n << ": " << fateName;
        CloseJournals(next);
        next.files.CloseAll();
        const auto recovered = DataFiles(FolderFiles(f.dir.Path()));
        ASSERT_TRUE(recovered == before || recovered == after)
            << op.name << (local ? ", local" : ", share") << ": a cut after event " << n << " of "
            << env.Events().size() << " (" << (n > 0 ? env.Events()[n - 1].path : "") << "), " << fateName
            << (createdKept ? "" : ", new files gone") << ", recovers to neither before nor after";
      }
    }
  }
  EXPECT_GT(states, 10);
}

TEST(PowerCut, EveryCutOfASaveOrADeletionRecoversToBeforeOrAfter) {
  const Operation ops[] = {
      {"the first save, which makes the journal", false,
       [](SaveFolder& f) {
         WaybillBuffers b;
         b.Edited() = Waybill("20241205");
         b.Line(0, 1) = GoodsLine("e");
         b.Line(1, 1) = GoodsLine("f");
         int32_t r = 0;
         EXPECT_TRUE(f.Save(b, r).Saved());
       }},
      {"a new waybill", true,
       [](SaveFolder& f) {
         WaybillBuffers b;
         b.Edited() = Waybill("20241130");
         b.Line(0, 1) = GoodsLine("g");
         int32_t r = 0;
         EXPECT_TRUE(f.Save(b, r).Saved());
       }},
      {"a changed waybill with a new date", true,
       [](SaveFolder& f) {
         WaybillBuffers b = f.Load(2);
         b.Edited().Set(H::receptionDate, "20241101");
         b.Line(1, 1) = GoodsLine("");
         int32_t r = 2;
         EXPECT_TRUE(f.Save(b, r).Saved());
       }},
      {"a deletion", true, [](SaveFolder& f) { EXPECT_TRUE(krt::entry::DeleteWaybill(f.s, 1, 2).deleted); }},
  };
  for (const Operation& op : ops)
    for (bool local : {true, false}) {
      SCOPED_TRACE(std::string(op.name) + (local ? ", local folder" : ", share"));
      CheckEveryCut(op, local);
      if (HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace krt::test
