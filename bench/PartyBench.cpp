// Cost of the party write-back of one saved waybill when the customer ledger already
// holds N customers (N = 1,000, 100,000, 1,000,000): a new consignee, a stored
// consignee picked and edited on the waybill, and a new consignee with a stored
// requester. Most parties have no phone, e-mail or reading, so those three tables hold
// long runs of equal empty keys, the common case. The folder is the saves' one, filled
// once, untimed, and kept (BenchFills.h); every case starts from a copy of it, at every
// size (BenchSupport.h: WorkingCopy). Each times 1,000
// write-backs, with the ledgers' journals off and on, with the write set kept
// open between write-backs (a local folder) or opened and closed for each (as on a
// share), and once on a share-like path that counts its statements and bytes. Beside
// it, in the same run, SQLite writing the same rows into tables with five indexes each
// (rollback journal and write-ahead log), one transaction per write-back. Nothing is
// synced to disk. Every case also gives the processor time per write-back in user and
// kernel mode and the page faults, both sides alike.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "bench/BenchFills.h"
#include "bench/BenchSupport.h"
#include "common/FileSets.h"
#include "common/RecordReaders.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "ledgers/PartyWriteBack.h"

namespace {

using namespace krt::bench;
constexpr int kTimedWriteBacks = 1000;

bool Open(krt::Session& s, const std::string& folder) {
  krt::SetDataFolderPaths(s, folder);
  return krt::OpenKanriFiles(s) && krt::OpenCustomerFileSet(s);
}

bool WriteBack(krt::Session& s, krt::WaybillHeadRecord& head) {
  krt::PartyWriteBackResult result;
  return krt::WriteBackWaybillParties(s, head, result);
}

// The customers of the saves' folder.
const std::string* FilledFolder(int n) { return SavesFolder(n); }
const std::string* FilledPeer(int n) { return SavesPeer(n); }

void PutCounts(benchmark::State& state, const IoCounts& c) {
  const double it = static_cast<double>(state.iterations());
  state.counters["statements"] = static_cast<double>(c.statements) / it;
  state.counters["reads"] = static_cast<double>(c.reads) / it;
  state.counters["read_KB"] = static_cast<double>(c.bytesRead) / 1024 / it;
  state.counters["writes"] = static_cast<double>(c.writes) / it;
  state.counters["written_KB"] = static_cast<double>(c.bytesWritten) / 1024 / it;
}

enum class Where { kKept, kShare, kCountedShare };

// Runs one case on a copy of the filled folder; `save` makes and writes back waybill i.
template <class Save>
void Run(benchmark::State& state, int n, bool journal, Where where, Save save) {
  const std::string* filled = FilledFolder(n);
  if (!filled) {
    state.SkipWithError("filling the ledger failed");
    return;
  }
  const std::string* copy = CaseCopy(state, *filled);
  if (!copy) return;
  const std::string& folder = *copy;
  ShareEnv share;
  CountingShareEnv counted;
  krt::FileEnv& env = where == Where::kKept    ? krt::FileEnv::Posix()
                      : where == Where::kShare ? static_cast<krt::FileEnv&>(share)
                                               : counted;
  krt::Session s(folder, env);
  if (!Open(s, folder)) {
    state.SkipWithError("cannot open the data files");
    return;
  }
  s.Journals = journal ? krt::Session::JournalMode::kOn : krt::Session::JournalMode::kOff;
  Parties gen(std::max(1, n / 2));
  int i = n;
  const IoCounts before = counted.counts;
  ProcessTimes times;
  times.Start();
  for (auto _ : state) {
    ++i;
    if (!save(s, gen, i, n)) {
      state.SkipWithError("a write-back failed");
      return;
    }
  }
  times.Stop();
  times.Put(state);
  if (where == Where::kCountedShare) {
    IoCounts c = counted.counts;
    c.statements -= before.statements, c.reads -= before.reads, c.bytesRead -= before.bytesRead;
    c.writes -= before.writes, c.bytesWritten -= before.bytesWritten;
    PutCounts(state, c);
  }
  krt::KanriMgmtRecord counter;
  krt::ReadSlotRecord(s, krt::slot::kKanri, krt::kanri::kCustomerCounter, counter);
  state.counters["customers"] = counter.Get(krt::KanriMgmtRecord::a[0]);
}

bool NewConsignee(krt::Session& s, Parties& gen, int i, int) {
  krt::WaybillHeadRecord h;
  gen.Consignee(h, i);
  return WriteBack(s, h);
}

// A customer picked from the ledger with its address edited; every fourth also gets a
// new phone number, whose key moves.
bool StoredConsignee(krt::Session& s, Parties& gen, int i, int n) {
  using H = krt::WaybillHeadRecord;
  int32_t r = 1 + static_cast<int32_t>(gen.Next() % static_cast<uint32_t>(n));
  krt::CustomerRecord c;
  krt::CustomerRecord2 c2;
  if (!krt::ReadCustomerRecord(s, r, c, c2)) return false;
  H h;
  h.Set(H::customerRecNo, r);
  h.Set(H::consigneeName, c.Trimmed(krt::CustomerRecord::name));
  h.Set(H::consigneeReading, c.Trimmed(krt::CustomerRecord::reading));
  h.Set(H::consigneePhone, c2.Trimmed(krt::CustomerRecord2::phone[0]));
  h.Set(H::consigneeEmail, c2.Trimmed(krt::CustomerRecord2::email));
  h.Set(H::consigneeAddress[0], "大阪府大阪市北区" + std::to_string(i % 100));
  if (i % 4 == 0) h.Set(H::consigneePhone, "090-" + std::to_string(i % 10000) + "-1111");
  return WriteBack(s, h);
}

// The whole write-back of a typical save: a new consignee and a stored requester,
// whose customer list learns the consignee until it is full.
bool NewConsigneeStoredRequester(krt::Session& s, Parties& gen, int i, int) {
  krt::WaybillHeadRecord h;
  gen.Consignee(h, i);
  int k = 1 + static_cast<int>(gen.Next() % kRequesters);
  gen.Requester(h, k);
  h.Set(krt::WaybillHeadRecord::requesterRecNo, k);
  return WriteBack(s, h);
}

// ---- the peer: the same rows in SQLite ----

struct PartyPeer {
  PartyPeer(sqlite3* d) : db(d) {
    ok = db && sqlite3_prepare_v2(db, kCustomerInsertSql, -1, &insert, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db, "SELECT name, reading, phone, email, address FROM customer WHERE rec = ?", -1, &read,
                            nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db, "UPDATE customer SET address = ?, phone = ? WHERE rec = ?", -1, &update, nullptr) ==
             SQLITE_OK &&
         sqlite3_prepare_v2(db, "UPDATE requester SET body = ? WHERE rec = ?", -1, &list, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr) == SQLITE_OK;
  }
  ~PartyPeer() {
    for (sqlite3_stmt* st : {insert, read, update, list, begin, commit}) sqlite3_finalize(st);
    sqlite3_close(db);
  }
  static bool Step(sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
  }
  bool Save(int kind, Parties& gen, int i, int n) {
    if (!Step(begin)) return false;
    bool done = true;
    if (kind == 1) {
      const int32_t r = 1 + static_cast<int32_t>(gen.Next() % static_cast<uint32_t>(n));
      sqlite3_bind_int(read, 1, r);
      done = sqlite3_step(read) == SQLITE_ROW;
      std::string phone = done ? reinterpret_cast<const char*>(sqlite3_column_text(read, 2)) : "";
      sqlite3_reset(read);
      if (i % 4 == 0) phone = "090-" + std::to_string(i % 10000) + "-1111";
      const std::string address = "大阪府大阪市北区" + std::to_string(i % 100);
      sqlite3_bind_text(update, 1, address.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(update, 2, phone.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(update, 3, r);
      done = done && Step(update);
    } else {
      krt::WaybillHeadRecord h;
      gen.Consignee(h, i);
      done = InsertPartyRow(insert, 0, h, false);
      if (kind == 2) {
        static const std::string body(530 + 1024 - 150, 'y');
        sqlite3_bind_blob(list, 1, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
        sqlite3_bind_int(list, 2, 1 + static_cast<int>(gen.Next() % kRequesters));
        done = done && Step(list);
      }
    }
    return Step(commit) && done;
  }
  sqlite3* db;
  sqlite3_stmt *insert = nullptr, *read = nullptr, *update = nullptr, *list = nullptr, *begin = nullptr,
               *commit = nullptr;
  bool ok = false;
};

void SqliteParty(benchmark::State& state, int n, int kind, const char* journalMode, bool counted) {
  const std::string* filled = FilledPeer(n);
  if (!filled) {
    state.SkipWithError("filling the database failed");
    return;
  }
  const std::string* copy = CaseCopy(state, *filled);
  if (!copy) return;
  const std::string& folder = *copy;
  PartyPeer peer(OpenPeer(folder + "/peer.db", journalMode, counted));
  if (!peer.ok) {
    state.SkipWithError("cannot open the database");
    return;
  }
  Parties gen(std::max(1, n / 2));
  int i = n;
  const SqliteIoCounts before = SqliteCounts();
  ProcessTimes times;
  times.Start();
  for (auto _ : state) {
    if (!peer.Save(kind, gen, ++i, n)) {
      state.SkipWithError(sqlite3_errmsg(peer.db));
      break;
    }
  }
  times.Stop();
  times.Put(state);
  if (counted) {
    const SqliteIoCounts c = SqliteCounts();
    IoCounts d;
    d.statements = c.statements - before.statements, d.reads = c.reads - before.reads;
    d.bytesRead = c.bytesRead - before.bytesRead, d.writes = c.writes - before.writes;
    d.bytesWritten = c.bytesWritten - before.bytesWritten;
    PutCounts(state, d);
  }
}

}  // namespace

// Each size with the ledgers' journals off (straight to the files) and on, the write
// set kept open or opened for each write-back, and counted on a share-like path; the
// peer's cases of the same size after the suite's, so each side's working copy is made
// once per size.
void RegisterPartyBenchmarks() {
  using Fn = bool (*)(krt::Session&, Parties&, int, int);
  const std::pair<const char*, Fn> kinds[] = {{"NewConsignee", NewConsignee},
                                              {"StoredConsignee", StoredConsignee},
                                              {"NewConsigneeStoredRequester", NewConsigneeStoredRequester}};
  auto reg = [](const std::string& full, auto body) {
    benchmark::RegisterBenchmark(full.c_str(), body)
        ->Iterations(kTimedWriteBacks)
        ->Unit(benchmark::kMicrosecond)
        ->UseRealTime();
  };
  for (int n : BenchSizes()) {
    const std::string size = "/N:" + std::to_string(n);
    for (const auto& [name, fn] : kinds) {
      for (int journal : {0, 1})
        reg(name + size + "/journal:" + std::to_string(journal) + "/kept:1",
            [=](benchmark::State& st) { Run(st, n, journal != 0, Where::kKept, fn); });
      reg(name + size + "/journal:1/kept:0", [=](benchmark::State& st) { Run(st, n, true, Where::kShare, fn); });
      reg(name + std::string("Share") + size + "/journal:1",
          [=](benchmark::State& st) { Run(st, n, true, Where::kCountedShare, fn); });
    }
    for (int k = 0; k < 3; ++k) {
      const std::string name = kinds[k].first;
      reg("Sqlite" + name + size + "/rollback",
          [=](benchmark::State& st) { SqliteParty(st, n, k, "DELETE", false); });
      reg("Sqlite" + name + size + "/wal", [=](benchmark::State& st) { SqliteParty(st, n, k, "WAL", false); });
      reg("Sqlite" + name + "Share" + size + "/rollback",
          [=](benchmark::State& st) { SqliteParty(st, n, k, "DELETE", true); });
    }
  }
}
