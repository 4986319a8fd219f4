// The whole save of a waybill (two goods lines, a new consignee and a new requester)
// when the folder already holds N waybills and N customers (N = 1,000, 10,000,
// 100,000): checks, both party write-backs, numbering, lines, head and the five keys,
// as one write unit, through the entry's save. Each size is filled once, untimed,
// through the same save with the journals off; every case starts from a copy of that
// folder and times 300 saves with the journals on. Beside it, in the same run, SQLite
// stores the same rows (waybill with five indexes, two lines, customer and requester
// with five indexes each) in one transaction per save. Nothing is synced to disk.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "common/FileSets.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "entry/WaybillSave.h"
#include "tests/support/TempDir.h"

namespace {

using H = krt::WaybillHeadRecord;
constexpr int kTimedSaves = 300;
constexpr int kRequesters = 50;

using Folder = krt::test::DataSetDir;

bool Open(krt::Session& s, const std::string& folder) {
  krt::SetDataFolderPaths(s, folder);
  return krt::OpenKanriFiles(s) && krt::OpenCustomerFileSet(s) && krt::OpenRequesterFileSet(s) &&
         krt::OpenWaybillFileSet(s);
}

std::string DateOf(int i, int n) {
  const int day = static_cast<int>(static_cast<long long>(i) * 360 / (n + kTimedSaves)) % 360;
  char buf[32];
  std::snprintf(buf, sizeof buf, "2024%02d%02d", 1 + day / 30, 1 + day % 28);
  return buf;
}

// Waybill i: a new consignee (names of a pool, a phone on every fifth), a new
// requester or (while filling) one of the stored ones, two lines.
krt::entry::WaybillBuffers Waybill(int i, int n, bool newRequester) {
  krt::entry::WaybillBuffers b;
  H& h = b.Edited();
  h.Set(H::receptionDate, DateOf(i, n));
  h.Set(H::deliveryDate, DateOf(i + 1, n));
  h.Set(H::consigneeName, "お届け先" + std::to_string(i % (n / 2 + 1)) + "様");
  h.Set(H::consigneeAddress[0], "東京都千代田区" + std::to_string(i % 100));
  h.Set(H::consigneePhone, i % 5 == 0 ? "03-" + std::to_string(1000 + i % 9000) + "-0000" : "");
  if (newRequester) {
    h.Set(H::requesterName, "新しいご依頼主" + std::to_string(i));
  } else {
    const int k = 1 + i % kRequesters;
    h.Set(H::requesterName, "ご依頼主" + std::to_string(k));
    if (i > kRequesters) h.Set(H::requesterRecNo, k);
  }
  for (int l = 0; l < 2; ++l) b.Line(l, 1).Set(krt::WaybillLineRecord::goodsName, "品名" + std::to_string(l));
  return b;
}

bool Save(krt::Session& s, int i, int n, bool newRequester) {
  krt::entry::WaybillBuffers b = Waybill(i, n, newRequester);
  int32_t r = 0;
  krt::entry::SaveRequest req;
  req.today = {2024, 12, 1};
  return krt::entry::SaveWaybill(s, b, r, req).Saved();
}

const std::string* FilledFolder(int n) {
  static std::map<int, std::unique_ptr<Folder>> filled;
  auto& f = filled[n];
  if (f) return &f->Path();
  f = std::make_unique<Folder>();
  krt::Session s(f->Path());
  if (!Open(s, f->Path())) return nullptr;
  s.Journals = krt::Session::JournalMode::kOff;
  for (int i = 1; i <= n; ++i)
    if (!Save(s, i, n, false)) return nullptr;
  return &f->Path();
}

void WholeSave(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string* filled = FilledFolder(n);
  if (!filled) {
    state.SkipWithError("filling the folder failed");
    return;
  }
  Folder copy;
  std::filesystem::copy(*filled, copy.Path(), std::filesystem::copy_options::recursive |
                                                  std::filesystem::copy_options::overwrite_existing);
  krt::Session s(copy.Path());
  if (!Open(s, copy.Path())) {
    state.SkipWithError("cannot open the data files");
    return;
  }
  s.Journals = krt::Session::JournalMode::kOn;  // journalled, nothing synced (bench_synced_save syncs)
  int i = n;
  for (auto _ : state) {
    if (!Save(s, ++i, n, true)) {
      state.SkipWithError("a save failed");
      return;
    }
  }
}

// ---- the peer: SQLite with the same rows and indexes ----

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

struct Db {
  explicit Db(const std::string& path) {
    sqlite3_open(path.c_str(), &db);
    Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=OFF;");
    Exec(db,
         "CREATE TABLE waybill(id INTEGER PRIMARY KEY, own INTEGER, reception TEXT, delivery TEXT, desired TEXT,"
         " customer INTEGER, requester INTEGER, head BLOB);"
         "CREATE INDEX w1 ON waybill(own); CREATE INDEX w2 ON waybill(reception); CREATE INDEX w3 ON waybill(delivery);"
         "CREATE INDEX w4 ON waybill(desired); CREATE INDEX w5 ON waybill(customer, reception);"
         "CREATE TABLE line(id INTEGER PRIMARY KEY, waybill INTEGER, body BLOB);"
         "CREATE TABLE customer(id INTEGER PRIMARY KEY, no TEXT, name TEXT, phone TEXT, email TEXT, reading TEXT,"
         " body BLOB);"
         "CREATE INDEX c1 ON customer(no); CREATE INDEX c2 ON customer(name); CREATE INDEX c3 ON customer(phone);"
         "CREATE INDEX c4 ON customer(email); CREATE INDEX c5 ON customer(reading);"
         "CREATE TABLE requester(id INTEGER PRIMARY KEY, no TEXT, name TEXT, phone TEXT, email TEXT, reading TEXT,"
         " body BLOB);"
         "CREATE INDEX q1 ON requester(no); CREATE INDEX q2 ON requester(name); CREATE INDEX q3 ON requester(phone);"
         "CREATE INDEX q4 ON requester(email); CREATE INDEX q5 ON requester(reading);");
    sqlite3_prepare_v2(db, "INSERT INTO waybill(own,reception,delivery,desired,customer,requester,head) VALUES(?,?,?,?,?,?,?)",
                       -1, &w, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO line(waybill, body) VALUES(?,?)", -1, &l, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO customer(no,name,phone,email,reading,body) VALUES(?,?,?,?,?,?)", -1, &c,
                       nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO requester(no,name,phone,email,reading,body) VALUES(?,?,?,?,?,?)", -1, &q,
                       nullptr);
  }
  ~Db() {
    for (sqlite3_stmt* st : {w, l, c, q}) sqlite3_finalize(st);
    sqlite3_close(db);
  }
  void Party(sqlite3_stmt* st, int i, const std::string& name, const std::string& phone) {
    static const std::string body(512, 'x');
    const std::string no = "A" + std::to_string(1000000 + i);
    sqlite3_bind_text(st, 1, no.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 3, phone.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 4, "", -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 5, "", -1, SQLITE_STATIC);
    sqlite3_bind_blob(st, 6, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  void Save(int i, int n, bool newRequester) {
    static const std::string head(1280, 'h'), line(256, 'l');
    Exec(db, "BEGIN");
    Party(c, i, "お届け先" + std::to_string(i % (n / 2 + 1)) + "様", i % 5 == 0 ? std::to_string(1000 + i) : "");
    if (newRequester || i <= kRequesters) Party(q, i, "ご依頼主" + std::to_string(i), "");
    const std::string d = DateOf(i, n), e = DateOf(i + 1, n);
    sqlite3_bind_int(w, 1, i);
    sqlite3_bind_text(w, 2, d.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(w, 3, e.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(w, 4, "", -1, SQLITE_STATIC);
    sqlite3_bind_int(w, 5, i);
    sqlite3_bind_int(w, 6, 1 + i % kRequesters);
    sqlite3_bind_blob(w, 7, head.data(), static_cast<int>(head.size()), SQLITE_STATIC);
    sqlite3_step(w);
    sqlite3_reset(w);
    const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
    for (int k = 0; k < 2; ++k) {
      sqlite3_bind_int64(l, 1, id);
      sqlite3_bind_blob(l, 2, line.data(), static_cast<int>(line.size()), SQLITE_STATIC);
      sqlite3_step(l);
      sqlite3_reset(l);
    }
    Exec(db, "COMMIT");
  }
  sqlite3* db = nullptr;
  sqlite3_stmt *w = nullptr, *l = nullptr, *c = nullptr, *q = nullptr;
};

void SqliteSave(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Folder f;
  Db db(f.Path() + "/peer.db");
  for (int i = 1; i <= n; ++i) db.Save(i, n, false);
  int i = n;
  for (auto _ : state) db.Save(++i, n, true);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 10000, 100000}) b->Arg(n);
  b->ArgName("N")->Iterations(kTimedSaves)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(WholeSave)->Apply(Sizes);
BENCHMARK(SqliteSave)->Apply(Sizes);

}  // namespace
BENCHMARK_MAIN();
