// A program killed at any file write of a fixed run of waybill saves, changes,
// deletions, printed marks and party write-backs. A child process runs the sequence on
// a copy of a filled data folder and is killed (SIGKILL) at its n-th write, half of
// that write's bytes written. Then the next writer of each ledger begins (it takes the
// ledger's lock and settles the journal): every data file must then be byte for byte as
// after the operations the child finished, or as after the one it was in as well;
// every table passes the invariant check with one entry for every record; and the rest
// of the sequence, run from there, ends in the files of an uninterrupted run.
//
// CI runs every third point; KRT_CRASH_SWEEP=all runs every point.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "LedgerFixture.h"
#include "common/Journal.h"
#include "common/RecordReaders.h"
#include "index/TableCheck.h"
#include "index/WaybillKeys.h"
#include "index/MarkPrinted.h"
#include "ledgers/PartyWriteBack.h"
#include "support/KillEnv.h"

namespace krt::test {
namespace {

namespace fs = std::filesystem;
using H = WaybillHeadRecord;

// ---- the writers of the sequence ----

std::string Date(int day) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "2024%02d%02d", 1 + (day / 28) % 12, 1 + day % 28);
  return buf;
}

WaybillHeadRecord WaybillOf(int32_t n, int variant = 0) {
  uint32_t h = static_cast<uint32_t>(n) * 2654435761u + static_cast<uint32_t>(variant) * 40503u;
  WaybillHeadRecord w;
  w.Set(H::ownNo, CurrencyFromWhole(1000 + n));
  int day = static_cast<int>(h % 60);
  w.Set(H::receptionDate, Date(day));
  w.Set(H::deliveryDate, Date(day + 1 + static_cast<int>((h >> 8) % 3)));
  w.Set(H::desiredDate, (h >> 12) % 4 == 0 ? Date(day + 2) : "");
  w.Set(H::customerRecNo, static_cast<int32_t>(1 + (h >> 16) % 7));
  w.Set(H::consigneeName, "お届け先" + std::to_string(n % 9));
  return w;
}

// A waybill save as the entry program makes it: under the lock on management record
// 4 through its write set, the head, the record counter and the five tables as one unit.
bool SaveWaybill(Session& s, int32_t r, const WaybillHeadRecord& head) {
  WriteSet set(s, OpenKanriFile2(s) && OpenWaybillFileSet2(s), [](Session& x) {
    bool a = CloseWaybillFileSet2(x);
    return CloseKanriFile2(x) && a;
  });
  if (!set.Opened()) return false;
  int16_t kanri = s.Handle(slot::kKanri + slot::kWrite);
  int err = 0;
  if (!s.files.LockRecordRetry(kanri, kanri::kWaybillCounter, err)) return false;
  bool ok = [&] {
    WriteUnit unit(s, JournalLedger::kWaybill);
    if (!unit.Begin()) return false;
    RetryRule retry(s.files);
    KanriMgmtRecord counter;
    if (!ReadSlotRecord(s, slot::kKanri + slot::kWrite, kanri::kWaybillCounter, counter, retry)) return false;
    const bool existed = r != 0;
    WaybillHeadRecord stored;
    if (!existed) {
      r = counter.Get(KanriMgmtRecord::a[0]) + 1;
      counter.Set(KanriMgmtRecord::a[0], r);
      if (!WriteSlotRecord(s, slot::kKanri + slot::kWrite, kanri::kWaybillCounter, counter, retry)) return false;
    } else if (!ReadSlotRecord(s, slot::kWaybillHead + slot::kWrite, r, stored, retry)) {
      return false;
    }
    return ExtendSlotFile(s, slot::kWaybillHead + slot::kWrite, r) &&
           WriteSlotRecord(s, slot::kWaybillHead + slot::kWrite, r, head, retry) &&
           UpdateWaybillKeys(s, stored, head, r, existed, 1) && unit.Commit();
  }();
  return s.files.UnlockRecord(kanri, kanri::kWaybillCounter, err) && ok;
}

// A deletion: the head's deleted byte and the five entries' marks, through the
// standing handles under the lock on record 4.
bool DeleteWaybill(Session& s, int32_t r) {
  int16_t kanri = s.Handle(slot::kKanri);
  int err = 0;
  if (!s.files.LockRecordRetry(kanri, kanri::kWaybillCounter, err)) return false;
  bool ok = [&] {
    WriteUnit unit(s, JournalLedger::kWaybill);
    if (!unit.Begin()) return false;
    RetryRule retry(s.files);
    WaybillHeadRecord head;
    if (!ReadSlotRecord(s, slot::kWaybillHead, r, head, retry)) return false;
    head.Set(H::deleted, uint8_t{1});
    return WriteSlotRecord(s, slot::kWaybillHead, r, head, retry) && MarkWaybillKeysDeleted(s, r) && unit.Commit();
  }();
  return s.files.UnlockRecord(kanri, kanri::kWaybillCounter, err) && ok;
}

bool WriteCustomer(Session& s, int32_t r, int n) {
  CustomerRecord rec;
  CustomerRecord2 rec2;
  Consignee c{"顧客" + std::to_string(n), n % 3 ? "" : "ｺｷｬｸ", "", "東京都" + std::to_string(n),
              n % 4 ? "" : "03-1111-" + std::to_string(1000 + n), n % 5 ? "" : "c" + std::to_string(n) + "@example.jp"};
  CustomerImageFromHead(Waybill(c), rec, rec2);
  PartyWriteFailure failure;
  return WriteWaybillCustomer(s, r, rec, rec2, failure);
}

bool WriteRequester(Session& s, int32_t r, int n, int32_t customer) {
  RequesterRecord rec;
  RequesterRecord1 list;
  Sender q{"依頼主" + std::to_string(n), "", "", "大阪府", n % 2 ? "" : "06-2222-" + std::to_string(1000 + n), ""};
  RequesterImageFromHead(Waybill({}, q), rec);
  PartyWriteFailure failure;
  return WriteWaybillRequester(s, r, rec, customer, failure);
}

constexpr int32_t kFilledWaybills = 130;
constexpr int kFilledCustomers = 30;
constexpr int kFilledRequesters = 8;

using Op = std::function<bool(Session&)>;

// The sequence: every kind of write of the three ledgers, stored records among them.
std::vector<Op> Sequence() {
  return {
      [](Session& s) { return SaveWaybill(s, 0, WaybillOf(131)); },
      [](Session& s) { return WriteCustomer(s, 0, 101); },
      [](Session& s) { return SaveWaybill(s, 17, WaybillOf(17, 1)); },
      [](Session& s) { return DeleteWaybill(s, 40); },
      [](Session& s) { return WriteRequester(s, 0, 102, 31); },
      [](Session& s) { return WriteCustomer(s, 5, 103); },
      [](Session& s) { return SaveWaybill(s, 0, WaybillOf(132)); },
      [](Session& s) { return MarkWaybillPrinted(s, 20); },
      [](Session& s) { return WriteRequester(s, 3, 104, 12); },
      [](Session& s) { return SaveWaybill(s, 131, WaybillOf(131, 2)); },
      [](Session& s) { return WriteCustomer(s, 0, 105); },
      [](Session& s) { return DeleteWaybill(s, 132); },
      [](Session& s) { return SaveWaybill(s, 0, WaybillOf(133)); },
      [](Session& s) { return WriteCustomer(s, 12, 106); },
      [](Session& s) { return SaveWaybill(s, 60, WaybillOf(60, 3)); },
  };
}

// A program on the folder: the management file and the three ledgers' standing sets.
struct Program {
  explicit Program(const std::string& folder, FileEnv& env = FileEnv::Posix()) : s(folder, env) {
    fs::create_directories(folder + "/Data");  // the per-PC management file's folder
    MakeDataSet(folder);
    SetDataFolderPaths(s, folder);
    ok = OpenKanriFiles(s) && OpenCustomerFileSet(s) && OpenRequesterFileSet(s) && OpenWaybillFileSet(s);
    s.NumberingKind = 0;
  }
  Session s;
  bool ok = false;
};

// Every data file of the folder (the journals are not data files).
using Snapshot = std::map<std::string, std::string>;
Snapshot Take(const std::string& folder) {
  Snapshot out;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file() && IsDataFileName(e.path().filename().string()))
      out[e.path().filename()] = ReadFileBytes(e.path());
  return out;
}

std::string FirstDifference(const Snapshot& a, const Snapshot& b) {
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end()) return name + " missing";
    if (it->second != bytes) return name + " differs";
  }
  return b.size() != a.size() ? "another file" : "";
}

// The next writer of each ledger: takes its lock and settles its journal.
void NextWriters(Session& s) {
  for (JournalLedger l : {JournalLedger::kWaybill, JournalLedger::kCustomer, JournalLedger::kRequester}) {
    int err = 0;
    ASSERT_TRUE(s.files.LockRecordRetry(s.Handle(slot::kKanri), JournalLockRecord(l), err));
    EXPECT_TRUE(SettleJournal(s, l));
    ASSERT_TRUE(s.files.UnlockRecord(s.Handle(slot::kKanri), JournalLockRecord(l), err));
  }
}

// The invariants of the fifteen tables, and an entry in each for every record.
void ExpectWholeTables(Session& s, const std::string& where) {
  struct Ledger {
    int32_t counter;
    std::function<TableDesc(int)> desc;
  };
  const Ledger ledgers[] = {
      {kanri::kWaybillCounter, [](int k) { return WaybillTableDesc(k, 0); }},
      {kanri::kCustomerCounter, [](int k) { return CustomerTableDesc(k); }},
      {kanri::kRequesterCounter, [](int k) { return RequesterTableDesc(k); }},
  };
  for (const Ledger& l : ledgers) {
    KanriMgmtRecord c;
    ASSERT_TRUE(ReadSlotRecord(s, slot::kKanri, l.counter, c));
    const int32_t records = c.Get(KanriMgmtRecord::a[0]);
    for (int k = 0; k < 5; ++k) {
      const TableDesc desc = l.desc(k);
      std::vector<std::string> problems;
      EXPECT_TRUE(CheckTable(s, desc, records, problems, false, 3))
          << where << ": " << (problems.empty() ? "" : problems.front());
      for (int32_t r = 1; r <= records; ++r) {
        SearchMirrorEntry m;
        ASSERT_TRUE(ReadSlotRecord(s, desc.mirrorSlot, r, m));
        ASSERT_NE(m.Get(SearchMirrorEntry::slot), 0) << where << ": " << desc.name << " has no entry of record " << r;
      }
    }
  }
}

class CrashSweep : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    filled_ = new TempDir;
    Program p(filled_->Path());
    ASSERT_TRUE(p.ok);
    for (int n = 1; n <= kFilledCustomers; ++n) ASSERT_TRUE(WriteCustomer(p.s, 0, n));
    for (int n = 1; n <= kFilledRequesters; ++n) ASSERT_TRUE(WriteRequester(p.s, 0, 50 + n, n));
    for (int32_t n = 1; n <= kFilledWaybills; ++n) ASSERT_TRUE(SaveWaybill(p.s, 0, WaybillOf(n)));
    // Its journals settled for good (the files of the units they hold forced): a run on
    // a copy writes its own units from its first write on.
    for (JournalLedger l : {JournalLedger::kCustomer, JournalLedger::kRequester, JournalLedger::kWaybill})
      ASSERT_TRUE(SettleJournal(p.s, l));
    // The uninterrupted run: the files after each operation, and its writes.
    TempDir run;
    fs::copy(filled_->Path(), run.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    states_ = new std::vector<Snapshot>{Take(run.Path())};
    KillEnv env;
    Program q(run.Path(), env);
    ASSERT_TRUE(q.ok);
    for (const Op& op : Sequence()) {
      ASSERT_TRUE(op(q.s));
      states_->push_back(Take(run.Path()));
    }
    writes_ = env.Writes();
  }
  static void TearDownTestSuite() {
    delete states_;
    delete filled_;
  }

  // Runs the sequence in a child killed at write n, then checks the folder.
  void KillAt(int n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    TempDir dir;
    fs::copy(filled_->Path(), dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(done[0]);
      KillEnv env;
      Program p(dir.Path(), env);
      env.KillAtWrite(n);
      std::vector<Op> ops = Sequence();
      for (std::size_t i = 0; i < ops.size(); ++i) {
        char c = ops[i](p.s) ? 'y' : 'n';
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
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the child was not killed";
    ASSERT_EQ(finished.find('n'), std::string::npos) << "an operation failed before the kill";

    Program p(dir.Path());
    ASSERT_TRUE(p.ok);
    ASSERT_NO_FATAL_FAILURE(NextWriters(p.s));
    const Snapshot now = Take(dir.Path());
    const std::size_t i = finished.size();
    std::size_t j = i;
    if (FirstDifference((*states_)[i], now) != "") j = i + 1;
    ASSERT_LT(j, states_->size());
    ASSERT_EQ(FirstDifference((*states_)[j], now), "")
        << "neither the files after operation " << i << " nor those after " << i + 1;
    ExpectWholeTables(p.s, "after the kill");
    std::vector<Op> ops = Sequence();
    for (std::size_t k = j; k < ops.size(); ++k) ASSERT_TRUE(ops[k](p.s)) << "operation " << k;
    EXPECT_EQ(FirstDifference(states_->back(), Take(dir.Path())), "") << "the rest of the run";
  }

  static TempDir* filled_;
  static std::vector<Snapshot>* states_;
  static int writes_;
};

TempDir* CrashSweep::filled_ = nullptr;
std::vector<Snapshot>* CrashSweep::states_ = nullptr;
int CrashSweep::writes_ = 0;

TEST_F(CrashSweep, EveryPointLeavesTheFilesOfAnOperationBoundary) {
  ASSERT_GT(writes_, 100);
  const char* mode = std::getenv("KRT_CRASH_SWEEP");
  const int step = mode && std::string(mode) == "all" ? 1 : 3;
  int points = 0;
  for (int n = 0; n < writes_; n += step) {
    ASSERT_NO_FATAL_FAILURE(KillAt(n));
    ++points;
  }
  RecordProperty("points", points);
  RecordProperty("writes", writes_);
}

// Two programs: one is killed while it writes a new customer (its journal cut, or its
// journal whole and its files half written); the other waits for the lock meanwhile
// and writes a customer of its own once it has it. Its write settles the journal first:
// the files are those of its write alone, or of both, byte for byte.
TEST_F(CrashSweep, TheProgramTakingTheLockAfterAKilledOneSettlesItsJournal) {
  auto after = [&](std::initializer_list<int> customers) {
    TempDir ref;
    fs::copy(filled_->Path(), ref.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    Program p(ref.Path());
    for (int n : customers) EXPECT_TRUE(WriteCustomer(p.s, 0, n));
    return Take(ref.Path());
  };
  const Snapshot onlySecond = after({201}), both = after({200, 201});
  for (int killAt : {0, 1, 4}) {
    SCOPED_TRACE("first program killed at its write " + std::to_string(killAt));
    TempDir dir;
    fs::copy(filled_->Path(), dir.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    int ready[2], started[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(started), 0);
    pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
      ::close(ready[0]);
      ::close(started[1]);
      KillEnv env;
      Program p(dir.Path(), env);
      // At its first write it holds the lock: the other program starts, and this one
      // goes on a while after it has.
      env.BeforeWrite([&](int n) {
        if (n != 0) return;
        (void)!::write(ready[1], "1", 1);
        char b;
        (void)!::read(started[0], &b, 1);
        ::usleep(100 * 1000);
      });
      env.KillAtWrite(killAt);
      WriteCustomer(p.s, 0, 200);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(started[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    pid_t second = ::fork();
    ASSERT_GE(second, 0);
    if (second == 0) {
      Program p(dir.Path());
      (void)!::write(started[1], "1", 1);
      int tries = 0;
      while (!WriteCustomer(p.s, 0, 201))
        if (++tries == 1000) ::_exit(2);
      ::_exit(0);
    }
    ::close(started[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the second program never wrote its customer";
    const Snapshot now = Take(dir.Path());
    EXPECT_EQ(FirstDifference(killAt == 0 ? onlySecond : both, now), "");
    Program p(dir.Path());
    ExpectWholeTables(p.s, "after the second program");
  }
}

}  // namespace
}  // namespace krt::test
