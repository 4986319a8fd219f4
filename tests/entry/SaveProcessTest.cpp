// Saves in several programs at once on one data folder, and a program killed at every
// file write of a run of saves, changes and deletions.
//
// The kill sweep runs every fourth point in CI; KRT_CRASH_SWEEP=all runs every point.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "SaveFixture.h"
#include "common/Journal.h"
#include "support/KillEnv.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;

// Another program on a folder the fixture made: the standing sets, no write set open.
struct Program {
  explicit Program(const std::string& folder, FileEnv& env = FileEnv::Posix()) : s(folder, env) {
    SetDataFolderPaths(s, folder);
    // The && chain stops at the first set that fails to open, so ok is true only when all five are
    // open; callers look at it before relying on the session.
    ok = OpenKanriFiles(s) && OpenGoodsFileSet(s) && OpenCustomerFileSet(s) && OpenRequesterFileSet(s) &&
         OpenWaybillFileSet(s);
    s.MessageTitle = "WaybillEntry";
  }
  WaybillBuffers Load(int32_t r) {
    WaybillBuffers b;
    WaybillHeadRecord h;
    WaybillLines lines;
    int count = 0;
    // On a failed read the buffers stay as constructed and nothing is reported here.
    if (ReadWaybillWithLines(s, r, h, lines, count)) b.Load(h, {lines[0], lines[1]});
    return b;
  }
  Session s;
  bool ok = false;
};

// Month and day come from n by remainder, and the day never passes 28, so each date exists in any
// month: n = 101 gives 20240618. The consignee name differs for each n, while requester names
// repeat every five and addresses every seven, so a run of saves meets both new and repeated
// values.
H NewWaybill(int n, bool withRequester = true) {
  H h;
  char d[16];
  std::snprintf(d, sizeof d, "2024%02d%02d", 1 + n % 12, 1 + n % 28);
  h.Set(H::receptionDate, d);
  h.Set(H::deliveryDate, d);
  h.Set(H::consigneeName, "届け先" + std::to_string(n));
  h.Set(H::consigneeAddress[0], "東京都" + std::to_string(n % 7));
  if (withRequester) h.Set(H::requesterName, "依頼主" + std::to_string(n % 5));
  return h;
}

WaybillBuffers Buffers(const H& h, int lines = 2) {
  WaybillBuffers b;
  b.Edited() = h;
  for (int i = 0; i < lines; ++i) b.Line(i, 1) = GoodsLine("品" + std::to_string(i));
  return b;
}

// SaveWaybill is called directly here, without SaveFolder::Save to fill in an unset date, so the
// fixed date has to be set.
SaveRequest Request() {
  SaveRequest r;
  r.today = FixedToday();
  return r;
}

bool SaveNew(Session& s, int n) {
  WaybillBuffers b = Buffers(NewWaybill(n));
  // Record 0 asks for a new waybill; the changes in Sequence pass an existing record number
  // instead.
  int32_t r = 0;
  return SaveWaybill(s, b, r, Request()).Saved();
}

// Eight programs save at once: each save has its own number or was reported failed;
// nothing saved is lost and the tables stay whole.
TEST(WaybillSaveProcesses, EightProgramsSavingAtOnce) {
  // Numbering kind 1 makes the own-number text the number that is compared below; the children set
  // the same kind on their own sessions.
  SaveFolder f(0, 1);
  f.Ready();
  constexpr int kPrograms = 8, kSaves = 12;
  int results[2];
  ASSERT_EQ(::pipe(results), 0);
  std::vector<pid_t> kids;
  for (int p = 0; p < kPrograms; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(results[0]);
      // Opened after the fork, so each child works through handles of its own and not through
      // those inherited from f, whose file positions the processes would share.
      Program prog(f.dir.Path());
      prog.s.NumberingKind = 1;
      for (int i = 0; i < kSaves; ++i) {
        // Steps of 100 with only 12 saves each keep the programs' waybills apart: program 0 uses 0
        // to 11, program 7 uses 700 to 711.
        WaybillBuffers b = Buffers(NewWaybill(p * 100 + i));
        int32_t r = 0;
        SaveResult res = prog.ok ? SaveWaybill(prog.s, b, r, Request()) : SaveResult{};
        // "y<record> <number>" for a save, "n" for a reported failure.
        std::string line = res.Saved() ? "y" + std::to_string(r) + " " + b.Edited().Trimmed(H::ownNoText) + "\n"
                           : res.message.empty() ? "?\n" : "n\n";
        (void)!::write(results[1], line.data(), line.size());
      }
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  ::close(results[1]);
  std::string out;
  char buf[512];
  // The read ends only when every write end is closed, which is why the parent closed its own
  // first. Draining the pipe before waiting also means no child can block on a full one.
  for (ssize_t n; (n = ::read(results[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
  ::close(results[0]);
  for (pid_t k : kids) {
    int status = 0;
    ASSERT_EQ(::waitpid(k, &status, 0), k);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::set<int32_t> records;
  std::set<std::string> numbers;
  int saved = 0, failed = 0, lines = 0;
  std::istringstream in(out);
  for (std::string l; std::getline(in, l); ++lines) {
    ASSERT_FALSE(l.empty());
    ASSERT_NE(l[0], '?') << "a save failed without a message";
    if (l[0] == 'n') {
      ++failed;
      continue;
    }
    ++saved;
    const auto sp = l.find(' ');
    // For "y12 345" the space is at 3, so the record is the two characters from 1, "12", and the
    // number is everything from 4, "345".
    const int32_t r = std::stoi(l.substr(1, sp - 1));
    const std::string number = l.substr(sp + 1);
    EXPECT_TRUE(records.insert(r).second) << "record " << r << " given twice";
    EXPECT_TRUE(numbers.insert(number).second) << "number " << number << " given twice";
    EXPECT_EQ(f.HeadAt(r).Trimmed(H::ownNoText), number) << "record " << r << " lost its save";
  }
  EXPECT_EQ(lines, kPrograms * kSaves);
  EXPECT_GT(saved, 0);
  // The folder started with no waybills, so the record count must equal the successful saves: a
  // failed save may not use up a record.
  EXPECT_EQ(f.Counter().Get(M::a[0]), saved) << failed << " failed";
  f.ExpectConsistent("after the eight programs");
  RecordProperty("saved", saved);
  RecordProperty("failed", failed);
}

// ---- killed at every write ----

using Op = std::function<bool(Program&)>;

// The dry run and every killed run build this same list and start from the same twelve waybills,
// so a write number found in one means the same point in the others. Changing an operation moves
// the kill points.
std::vector<Op> Sequence() {
  auto change = [](int32_t r, int n, bool dropLine) {
    // Captured by value because the returned operation outlives the call to change.
    return [=](Program& p) {
      WaybillBuffers b = p.Load(r);
      b.Edited().Set(H::consigneeName, "変更" + std::to_string(n));
      if (dropLine) b.Line(0, 1) = BlankWaybillLine();
      int32_t cur = r;
      return SaveWaybill(p.s, b, cur, Request()).Saved();
    };
  };
  return {
      [](Program& p) { return SaveNew(p.s, 101); },
      change(3, 1, true),
      [](Program& p) { return DeleteWaybill(p.s, 5, 2).deleted; },
      [](Program& p) {
        WaybillBuffers b = p.Load(2);
        // Waybill 2 is saved again under record 0, so it becomes a further waybill and record 2
        // keeps its own.
        b.ReuseAsNew();
        int32_t r = 0;
        return SaveWaybill(p.s, b, r, Request()).Saved();
      },
      change(8, 2, false),
      [](Program& p) { return SaveNew(p.s, 102); },
  };
}

class SaveKillSweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    filled_ = new SaveFolder;
    filled_->Ready();
    for (int n = 1; n <= 12; ++n) ASSERT_TRUE(SaveNew(filled_->s, n));
    // The counting run works on a copy, leaving filled_ at its twelve waybills for each KillAt to
    // copy afresh.
    TempDir run;
    fs::copy(filled_->dir.Path(), run.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    KillEnv env;
    Program p(run.Path(), env);
    ASSERT_TRUE(p.ok);
    for (const Op& op : Sequence()) ASSERT_TRUE(op(p));
    writes_ = env.Writes();
  }
  static void TearDownTestSuite() { delete filled_; }

  void KillAt(int n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    TempDir dir;
    fs::copy(filled_->dir.Path(), dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(done[0]);
      KillEnv env;
      Program p(dir.Path(), env);
      env.KillAtWrite(n);
      for (const Op& op : Sequence()) {
        // Written straight to the pipe after each operation, with no buffer in the process, so the
        // answers given before the kill still reach the parent.
        char c = op(p) ? 'y' : 'n';
        (void)!::write(done[1], &c, 1);
      }
      ::_exit(0);
    }
    ::close(done[1]);
    std::string finished;
    char c;
    while (::read(done[0], &c, 1) == 1) finished.push_back(c);
    ::close(done[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // A child that exits normally never reached write n, and the point would have tested nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
    ASSERT_EQ(finished.find('n'), std::string::npos) << "an operation failed before the kill";

    // The next program: its writers settle what the killed one left.
    Program p(dir.Path());
    ASSERT_TRUE(p.ok);
    for (JournalLedger l : {JournalLedger::kWaybill, JournalLedger::kCustomer, JournalLedger::kRequester}) {
      int err = 0;
      // The ledger's lock is held around the settling. SettleJournal is checked with EXPECT, so
      // the unlock below still runs when it fails.
      ASSERT_TRUE(p.s.files.LockRecordRetry(p.s.Handle(slot::kKanri), JournalLockRecord(l), err));
      EXPECT_TRUE(SettleJournal(p.s, l));
      ASSERT_TRUE(p.s.files.UnlockRecord(p.s.Handle(slot::kKanri), JournalLockRecord(l), err));
    }
    ExpectWaybillsConsistent(p.s, "after the kill");
    // A save after it goes through and leaves everything whole.
    ASSERT_TRUE(SaveNew(p.s, 500));
    ExpectWaybillsConsistent(p.s, "after the next save");
  }

  static SaveFolder* filled_;
  static int writes_;
};

SaveFolder* SaveKillSweep::filled_ = nullptr;
int SaveKillSweep::writes_ = 0;

TEST_F(SaveKillSweep, EveryPointLeavesWholeWaybillsAndTables) {
  // Guards against an empty sweep: if the suite's setup stopped early, writes_ is still 0 and the
  // loop below would pass without a single kill.
  ASSERT_GT(writes_, 20);
  const char* mode = std::getenv("KRT_CRASH_SWEEP");
  const int step = mode && std::string(mode) == "all" ? 1 : 4;
  int points = 0;
  for (int n = 0; n < writes_; n += step) {
    ASSERT_NO_FATAL_FAILURE(KillAt(n));
    // The macro above stops only on fatal failures; this also ends the sweep after a failed
    // EXPECT, so the first bad point is the one reported.
    if (HasFailure()) return;
    ++points;
  }
  RecordProperty("points", points);
  RecordProperty("writes", writes_);
}

}  // namespace
}  // namespace krt::test
