// Saves whose files are forced later than their journals: a synced save appends its
// unit to its ledger's journal and forces that alone; the files it writes are forced
// once for many saves. A cut anywhere in a run of saves, with their files written
// after their journal and not yet forced, and with another program saving in between
// (which settles the first one's units and forces their files), recovers to the files
// after some save of the run, never to one before a save that was reported done.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "SaveFixture.h"
#include "common/Journal.h"
#include "support/PowerCutEnv.h"

namespace krt::test {
namespace {

using Fate = PowerCutEnv::Fate;
using Files = std::map<std::string, std::string>;

bool IsJournal(const std::string& path) { return path.size() > 5 && path.compare(path.size() - 5, 5, "J.KRT") == 0; }

// The data files of a folder; a missing file reads as an empty one.
Files DataFiles(const Files& state) {
  Files out;
  for (const auto& [path, bytes] : state)
    if (!IsJournal(path) && !bytes.empty()) out[path] = bytes;
  return out;
}
Files FolderFiles(const std::string& folder) {
  Files out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file()) out[e.path().string()] = PowerCutEnv::Read(e.path().string());
  return out;
}

// The ways the writes after the last syncs may have fared: none or all of them (a
// program killed keeps them all), each file's first few kept and the next torn, the
// journal's alone kept, and each file alone dropped.
std::vector<std::pair<std::string, std::function<Fate(const std::string&)>>> Fates(const PowerCutEnv& env,
                                                                                  std::size_t n) {
  std::vector<std::pair<std::string, std::function<Fate(const std::string&)>>> out;
  out.push_back({"all dropped", [](const std::string&) { return Fate{Fate::kNone}; }});
  out.push_back({"all kept", [](const std::string&) { return Fate{Fate::kAll}; }});
  const auto unsynced = env.Unsynced(n);
  std::size_t most = 0;
  for (const auto& [path, count] : unsynced) most = std::max(most, count);
  for (std::size_t k = 0; k < most && k < 3; ++k)
    out.push_back({"each file's first " + std::to_string(k) + " kept, the next torn",
                   [k](const std::string&) { return Fate{Fate::kPrefixTorn, k}; }});
  out.push_back({"the journal's kept, the rest dropped",
                 [](const std::string& p) { return Fate{IsJournal(p) ? Fate::kAll : Fate::kNone}; }});
  for (const auto& [path, count] : unsynced) {
    if (count == 0) continue;
    const std::string p = path;
    out.push_back({"all but " + p + " kept", [p](const std::string& f) { return Fate{f == p ? Fate::kNone : Fate::kAll}; }});
  }
  return out;
}

// Puts a state a cut left into the folder and lets the next program settle the
// waybills' journal: the files must then be those after one of the saves from the
// `done`th on (a save reported done is never lost).
::testing::AssertionResult RecoversToADoneSave(PowerCutEnv& env, const std::string& folder, const Files& state,
                                               std::size_t done, const std::vector<Files>& boundaries) {
  env.Restore(state);
  Session next(folder);
  SetDataFolderPaths(next, folder);
  if (!SettleJournal(next, JournalLedger::kWaybill)) return ::testing::AssertionFailure() << "the journal was refused";
  CloseJournals(next);
  next.files.CloseAll();
  const Files recovered = DataFiles(FolderFiles(folder));
  for (std::size_t k = done; k < boundaries.size(); ++k)
    if (recovered == boundaries[k]) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the files are those after no save from the one done on";
}

H Waybill(const std::string& reception) {
  H h;
  h.Set(H::receptionDate, reception);
  h.Set(H::deliveryDate, reception);
  return h;
}

bool SaveNew(Session& s, const std::string& reception) {
  WaybillBuffers b;
  b.Edited() = Waybill(reception);
  b.Line(0, 1) = GoodsLine("品" + reception.substr(6));
  int32_t r = 0;
  SaveRequest req;
  req.today = FixedToday();
  return SaveWaybill(s, b, r, req).Saved();
}

// A second program on the same folder (another PC on a share).
struct OtherProgram {
  explicit OtherProgram(SaveFolder& f, FileEnv& env) : s(f.dir.Path(), env) {
    SetDataFolderPaths(s, f.dir.Path());
    ok = OpenKanriFiles(s) && OpenGoodsFileSet(s) && OpenCustomerFileSet(s) && OpenRequesterFileSet(s) &&
         OpenWaybillFileSet(s);
    s.NumberingKind = 0;
    s.files.SetPauseFunction([](int) {});
  }
  Session s;
  bool ok = false;
};

void CheckEveryCutOfARun(bool local, bool otherBetween) {
  PowerCutEnv env;
  env.SetLocal(local);
  SaveFolder f(0, 0, env);
  f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
  f.Ready();
  // A save before the run: its unit is in the journal, its files not yet forced.
  ASSERT_TRUE(SaveNew(f.s, "20241202"));
  OtherProgram other(f, env);
  ASSERT_TRUE(other.ok);

  env.Start(f.dir.Path());
  std::vector<Files> boundaries{DataFiles(FolderFiles(f.dir.Path()))};
  std::vector<std::size_t> doneAt;  // the events recorded when each save was reported done
  auto step = [&](Session& s, const std::string& reception) {
    ASSERT_TRUE(SaveNew(s, reception));
    boundaries.push_back(DataFiles(FolderFiles(f.dir.Path())));
    doneAt.push_back(env.Events().size());
  };
  ASSERT_NO_FATAL_FAILURE(step(f.s, "20241203"));
  ASSERT_NO_FATAL_FAILURE(step(f.s, "20241204"));
  if (otherBetween) ASSERT_NO_FATAL_FAILURE(step(other.s, "20241205"));
  ASSERT_NO_FATAL_FAILURE(step(f.s, "20241206"));
  env.Stop();
  int syncs = 0;
  for (const auto& e : env.Events()) syncs += e.kind == PowerCutEnv::Event::kSync;
  if (!otherBetween) EXPECT_LE(syncs, 3) << "each save forces its journal alone";
  CloseAllSlots(f.s);
  CloseJournals(f.s);
  CloseAllSlots(other.s);
  CloseJournals(other.s);

  std::set<std::string> seen;
  int states = 0;
  for (std::size_t n = 0; n <= env.Events().size(); ++n) {
    const std::size_t done = static_cast<std::size_t>(std::count_if(doneAt.begin(), doneAt.end(), [&](std::size_t d) { return d <= n; }));
    for (const auto& [fateName, fate] : Fates(env, n)) {
      for (bool createdKept : {false, true}) {
        const Files state = env.StateAfter(n, fate, createdKept);
        std::string key;
        for (const auto& [path, bytes] : state) key += path + '\0' + bytes + '\0';
        if (!seen.insert(key).second) continue;
        ++states;
        ASSERT_TRUE(RecoversToADoneSave(env, f.dir.Path(), state, done, boundaries)) << (local ? "local" : "share") << ": a cut after event " << n << " of "
                           << env.Events().size() << " (" << done << " saves done), " << fateName
                           << (createdKept ? "" : ", new files gone")
                           << ", recovers to no state after a save that was done";
      }
    }
  }
  EXPECT_GT(states, 50);
}

TEST(SaveChainPowerCut, ARunOfSavesWhoseFilesAreForcedLaterRecoversToTheLastSaveDoneOrAfter) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local folder" : "share");
    CheckEveryCutOfARun(local, false);
    if (HasFatalFailure()) return;
  }
}

TEST(SaveChainPowerCut, AnotherProgramSavingInBetweenSettlesTheFirstOnesUnitsAndForcesTheirFiles) {
  for (bool local : {true, false}) {
    SCOPED_TRACE(local ? "local folder" : "share");
    CheckEveryCutOfARun(local, true);
    if (HasFatalFailure()) return;
  }
}

// A save whose parties are stored and unchanged writes no unit for them: the bytes its
// party units would write are still only in the chains of the save before, its files
// unforced. A cut anywhere after that save was done recovers the parties as it left
// them, and the waybills to that save or the next.
TEST(SaveChainPowerCut, ACutAfterASaveWhosePartiesWroteNothingNewKeepsThePartiesOfTheSaveBefore) {
  PowerCutEnv env;
  env.SetLocal(true);
  SaveFolder f(0, 0, env);
  f.Ready();
  WaybillBuffers warm = NewPartiesWaybill(1);  // every journal made and its chain begun
  int32_t r = 0;
  ASSERT_TRUE(f.Save(warm, r).Saved());
  env.Start(f.dir.Path());
  std::vector<Files> boundaries;
  std::vector<std::size_t> doneAt;
  WaybillBuffers first = NewPartiesWaybill(2);
  ASSERT_TRUE(f.Save(first, r).Saved());
  boundaries.push_back(DataFiles(FolderFiles(f.dir.Path())));
  doneAt.push_back(env.Events().size());
  WaybillBuffers again = NewPartiesWaybill(2);
  const H stored = f.HeadAt(r);
  again.Edited().Set(H::customerRecNo, stored.Get(H::customerRecNo));
  again.Edited().Set(H::requesterRecNo, stored.Get(H::requesterRecNo));
  again.Edited().Set(H::receptionDate, "20241204");
  int32_t next = 0;
  ASSERT_TRUE(f.Save(again, next).Saved());
  boundaries.push_back(DataFiles(FolderFiles(f.dir.Path())));
  doneAt.push_back(env.Events().size());
  env.Stop();
  std::size_t partyWrites = 0;
  for (std::size_t i = doneAt[0]; i < doneAt[1]; ++i) {
    const auto& e = env.Events()[i];
    partyWrites += e.kind == PowerCutEnv::Event::kWrite &&
                   (e.path.find("/TOKUI") != std::string::npos || e.path.find("/IRAINUSHI") != std::string::npos);
  }
  ASSERT_EQ(partyWrites, 0u) << "the second save wrote nothing of its parties";
  CloseAllSlots(f.s);
  CloseJournals(f.s);
  std::set<std::string> seen;
  int states = 0;
  for (std::size_t n = doneAt[0]; n <= env.Events().size(); ++n) {
    const std::size_t done = n >= doneAt[1] ? 2 : 1;
    for (const auto& [fateName, fate] : Fates(env, n)) {
      const Files state = env.StateAfter(n, fate, true);
      std::string key;
      for (const auto& [path, bytes] : state) key += path + '\0' + bytes + '\0';
      if (!seen.insert(key).second) continue;
      ++states;
      env.Restore(state);
      Session after(f.dir.Path());
      SetDataFolderPaths(after, f.dir.Path());
      for (JournalLedger l : {JournalLedger::kCustomer, JournalLedger::kRequester, JournalLedger::kWaybill})
        ASSERT_TRUE(SettleJournal(after, l)) << n << ": " << fateName;
      CloseJournals(after);
      after.files.CloseAll();
      const Files recovered = DataFiles(FolderFiles(f.dir.Path()));
      ASSERT_TRUE(recovered == boundaries[1] || (done == 1 && recovered == boundaries[0]))
          << "a cut after event " << n << " of " << env.Events().size() << " (" << done << " saves done), " << fateName
          << ", recovers to no state after a save that was done";
    }
  }
  EXPECT_GT(states, 20);
}

// A journal holds so many units before their files are forced and the next unit starts
// the journal anew: a cut around that point (the units' files forced, then the next
// unit written over the journal's start) recovers to the last save done or after.
TEST(SaveChainPowerCut, ACutWhereAFullJournalIsForcedAndBegunAgainRecoversToTheLastSaveDone) {
  constexpr int kSaves = kJournalChainUnits + 3;  // a full journal and a few more
  PowerCutEnv env;
  env.SetLocal(true);
  SaveFolder f(0, 0, env);
  f.Stored(1, Waybill("20241201"), {GoodsLine("a")});
  f.Ready();
  env.Start(f.dir.Path());
  std::vector<Files> boundaries{DataFiles(FolderFiles(f.dir.Path()))};
  std::vector<std::size_t> doneAt;
  std::size_t journalStarts = 0, begunAt = 0;  // writes at the journal's start, the last
  for (int i = 0; i < kSaves; ++i) {
    ASSERT_TRUE(SaveNew(f.s, "2024" + std::string(i < 40 ? "10" : "11") + std::to_string(10 + i % 18)));
    boundaries.push_back(DataFiles(FolderFiles(f.dir.Path())));
    doneAt.push_back(env.Events().size());
  }
  env.Stop();
  for (std::size_t i = 0; i < env.Events().size(); ++i) {
    const auto& e = env.Events()[i];
    if (e.kind == PowerCutEnv::Event::kWrite && IsJournal(e.path) && e.offset == 0) ++journalStarts, begunAt = i;
  }
  // (The stored waybill's keys began the journal before the run.)
  EXPECT_EQ(journalStarts, 1u) << "the journal filled, its files forced and the journal begun again";
  // The forcing of the full journal's files: every file's write-back is begun before
  // the first of them is waited for (the disk takes them together).
  std::size_t forcedFrom = begunAt;
  while (forcedFrom > 0 && !IsJournal(env.Events()[forcedFrom - 1].path) &&
         (env.Events()[forcedFrom - 1].kind == PowerCutEnv::Event::kSync ||
          env.Events()[forcedFrom - 1].kind == PowerCutEnv::Event::kSend))
    --forcedFrom;
  std::set<std::string> sent, forced;
  bool waited = false;
  for (std::size_t i = forcedFrom; i < begunAt; ++i) {
    const auto& e = env.Events()[i];
    if (e.kind == PowerCutEnv::Event::kSync) {
      waited = true;
      forced.insert(e.path);
    } else if (e.kind == PowerCutEnv::Event::kSend) {
      EXPECT_FALSE(waited) << e.path << "'s write-back begun only after a file of the journal was waited for";
      sent.insert(e.path);
    }
  }
  EXPECT_GE(forced.size(), 10u) << "the full journal's files forced";
  EXPECT_EQ(sent, forced) << "each file forced had its write-back begun first";
  CloseAllSlots(f.s);
  CloseJournals(f.s);
  std::set<std::string> seen;
  int states = 0;
  // The cuts from before the forcing of the full journal's files (their write-back
  // begun, none yet waited for) to the first unit of the next.
  std::set<std::size_t> cuts;
  for (std::size_t n = forcedFrom > 5 ? forcedFrom - 5 : 0; n <= std::min(env.Events().size(), begunAt + 25); ++n)
    cuts.insert(n);
  for (const std::size_t n : cuts) {
    const std::size_t done = static_cast<std::size_t>(std::count_if(doneAt.begin(), doneAt.end(), [&](std::size_t d) { return d <= n; }));
    const auto unsynced = env.Unsynced(n);
    std::vector<std::pair<std::string, std::function<Fate(const std::string&)>>> fates{
        {"all dropped", [](const std::string&) { return Fate{Fate::kNone}; }},
        {"all kept", [](const std::string&) { return Fate{Fate::kAll}; }},
        {"the journal's kept, the rest dropped", [](const std::string& p) { return Fate{IsJournal(p) ? Fate::kAll : Fate::kNone}; }},
        {"the journal's dropped, the rest kept", [](const std::string& p) { return Fate{IsJournal(p) ? Fate::kNone : Fate::kAll}; }},
        {"the journal's first torn, the rest kept",
         [](const std::string& p) { return IsJournal(p) ? Fate{Fate::kPrefixTorn, 0} : Fate{Fate::kAll}; }},
    };
    for (const auto& [path, count] : unsynced) {
      if (count == 0 || IsJournal(path)) continue;
      const std::string p = path;
      fates.push_back({"all but " + p + " kept", [p](const std::string& x) { return Fate{x == p ? Fate::kNone : Fate::kAll}; }});
    }
    for (const auto& [fateName, fate] : fates) {
      const Files state = env.StateAfter(n, fate, true);
      std::string key;
      for (const auto& [path, bytes] : state) key += path + '\0' + bytes + '\0';
      if (!seen.insert(key).second) continue;
      ++states;
      ASSERT_TRUE(RecoversToADoneSave(env, f.dir.Path(), state, done, boundaries)) << "a cut after event " << n << " of " << env.Events().size() << " (" << done
                         << " saves done), " << fateName << ", recovers to no state after a save that was done";
    }
  }
  EXPECT_GT(states, 50);
}

}  // namespace
}  // namespace krt::test
