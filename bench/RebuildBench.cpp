// Time and peak memory of the rebuild of every ledger's search tables (the five of the
// customers, requesters, farms and waybills, the three of the goods) from their
// ledgers at 1,000, 100,000 and 1,000,000 records, each beside SQLite building the
// same indexes (CREATE INDEX) on a table of the same rows in the same run: with its
// rollback journal, the peer that can serve a shared folder, and with its write-ahead
// log beside it. Both sides once with their commits forced to the disk (the suite's
// journal synced, as it ships; SQLite synchronous=FULL) and once without (journal on,
// nothing synced; synchronous=OFF). And the engine's insertion of the same keys one
// record after another into the files, each insertion written out at once, at 1,000
// and 10,000 records.
//
// Customers, requesters and farms: names from a pool half the ledger's size, a phone
// on every fifth, a reading on every third, an e-mail on every tenth. Goods: running
// numbers, a code and a name from a pool half the ledger's size. Waybills: running own
// numbers, reception dates rising by 50 waybills a day, delivery one to three days
// later, a desired date on every fourth, one of 500 customers.
//
// Seconds per run, the best of `runs` (default 3; 1 at 1,000,000 records), and the
// peak memory the run added to the process (the resident set's high-water mark, reset
// before each run), with the bytes of the tables it wrote.
//
//   build/bench/bench_rebuild [runs [words a row's text must hold: "waybills, rebuild", " 100000 records"]]
//
// WS_BENCH_SIZES (a comma list) picks other sizes, for a quick run or a count of
// instructions under callgrind.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/LedgerRecords.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/BlockScheme.h"
#include "index/GoodsFarmKeys.h"
#include "index/PartyTables.h"
#include "index/TableDesc.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"
#include "maintenance/DataFiles.h"
#include "maintenance/KeyRebuild.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

using Folder = krt::test::DataSetDir;

// A line of /proc/self/status ("VmHWM:", "VmRSS:") in bytes.
uint64_t StatusBytes(const std::string& field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + field.size(), nullptr, 10) * 1024;
  return 0;
}
// The resident set's high-water mark, what is resident now, and the mark's reset to it.
uint64_t PeakBytes() { return StatusBytes("VmHWM:"); }
uint64_t ResidentBytes() { return StatusBytes("VmRSS:"); }
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Result {
  double seconds = -1;
  uint64_t peak = 0;   // bytes above what was resident before the run
  uint64_t bytes = 0;  // of the tables written
};

void SetCounter(krt::Session& s, int32_t record, int i, int32_t value) {
  krt::KanriMgmtRecord rec;
  krt::ReadSlotRecord(s, krt::slot::kKanri, record, rec);
  rec.Set(krt::KanriMgmtRecord::a[static_cast<std::size_t>(i)], value);
  krt::PutSlotRecord(s, krt::slot::kKanri, record, rec.Bytes());
}

// Writes a ledger file of n records in runs.
template <class Record, class Fill>
void WriteLedger(krt::Session& s, int sl, int n, Fill fill) {
  int err = 0;
  krt::OpenSlot(s, sl, err);
  const std::size_t length = static_cast<std::size_t>(krt::SlotInfoOf(sl).recordLength);
  std::vector<uint8_t> run;
  for (int i = 1; i <= n; ++i) {
    Record rec;
    fill(rec, i);
    std::size_t at = run.size();
    run.resize(at + length, 0);
    std::copy(rec.Bytes().begin(), rec.Bytes().end(), run.begin() + static_cast<std::ptrdiff_t>(at));
    if (run.size() >= (1u << 20) || i == n) {
      uint64_t offset = static_cast<uint64_t>(i) * length - run.size();
      s.files.PutBytes(s.Handle(sl), offset, run);
      run.clear();
    }
  }
  krt::CloseSlot(s, sl);
}

// The rows both sides get: the texts each of the five keys is built from.
struct CustomerRow {
  std::string no, name, phone, email, reading;
};
CustomerRow CustomerOf(int i, int pick) {
  return {std::to_string(i), "お届け先" + std::to_string(pick) + "様",
          i % 5 == 0 ? "03-" + std::to_string(1000 + pick % 9000) + "-0000" : "",
          i % 10 == 0 ? "user" + std::to_string(pick) + "@example.jp" : "", i % 3 == 0 ? "ｵﾄﾄﾞｹｻｷ" : ""};
}
std::vector<int> CustomerPicks(int n) {
  std::mt19937 rng(7);
  std::vector<int> pick(static_cast<std::size_t>(n) + 1);
  for (auto& p : pick) p = static_cast<int>(rng() % static_cast<uint32_t>(std::max(1, n / 2)));
  return pick;
}

struct WaybillRow {
  std::string reception, delivery, desired;
  int customer;
};
std::string DateOf(int d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", 2020 + d / 336, 1 + d / 28 % 12, 1 + d % 28);
  return buf;
}
std::vector<WaybillRow> WaybillRows(int n) {
  std::mt19937 rng(11);
  std::vector<WaybillRow> rows(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    int day = i / 50;
    WaybillRow& w = rows[static_cast<std::size_t>(i)];
    w.reception = DateOf(day);
    w.delivery = DateOf(day + 1 + static_cast<int>(rng() % 3));
    w.desired = i % 4 == 0 ? DateOf(day + 3) : "";
    w.customer = 1 + static_cast<int>(rng() % 500);
  }
  return rows;
}

void MakeCustomers(krt::Session& s, int n) {
  const std::vector<int> pick = CustomerPicks(n);
  WriteLedger<krt::CustomerRecord>(s, krt::slot::kCustomer, n, [&](krt::CustomerRecord& c, int i) {
    const CustomerRow row = CustomerOf(i, pick[static_cast<std::size_t>(i)]);
    c.Set(krt::CustomerRecord::name, row.name);
    c.Set(krt::CustomerRecord::partyNo, row.no);
    c.Set(krt::CustomerRecord::reading, row.reading);
  });
  WriteLedger<krt::CustomerRecord2>(s, krt::slot::kCustomer2, n, [&](krt::CustomerRecord2& c, int i) {
    const CustomerRow row = CustomerOf(i, pick[static_cast<std::size_t>(i)]);
    c.Set(krt::CustomerRecord2::phone[0], row.phone);
    c.Set(krt::CustomerRecord2::email, row.email);
  });
  SetCounter(s, krt::kanri::kCustomerCounter, 0, n);
}

// Requesters and farms: the customers' rows in their one ledger record.
template <class Record>
void MakePartyLedger(krt::Session& s, int sl, int32_t counter, int n) {
  const std::vector<int> pick = CustomerPicks(n);
  WriteLedger<Record>(s, sl, n, [&](Record& c, int i) {
    const CustomerRow row = CustomerOf(i, pick[static_cast<std::size_t>(i)]);
    c.Set(Record::name, row.name);
    c.Set(Record::partyNo, row.no);
    c.Set(Record::reading, row.reading);
    if constexpr (std::is_same_v<Record, krt::FarmRecord>) {
      c.Set(Record::phone, row.phone);
    } else {
      c.Set(Record::phone[0], row.phone);
    }
    c.Set(Record::email, row.email);
  });
  SetCounter(s, counter, 0, n);
}

struct GoodsRow {
  std::string no, code, name;
};
GoodsRow GoodsOf(int i, int pick) {
  return {std::to_string(i), "C" + std::to_string(pick), "商品" + std::to_string(pick) + "番"};
}

void MakeGoods(krt::Session& s, int n) {
  const std::vector<int> pick = CustomerPicks(n);
  WriteLedger<krt::GoodsRecord>(s, krt::slot::kGoods, n, [&](krt::GoodsRecord& g, int i) {
    const GoodsRow row = GoodsOf(i, pick[static_cast<std::size_t>(i)]);
    g.Set(krt::GoodsRecord::goodsNo, row.no);
    g.Set(krt::GoodsRecord::goodsCode, row.code);
    g.Set(krt::GoodsRecord::goodsName, row.name);
  });
  SetCounter(s, krt::kanri::kGoodsCounter, 0, n);
}

void MakeWaybills(krt::Session& s, int n) {
  const std::vector<WaybillRow> rows = WaybillRows(n);
  WriteLedger<krt::WaybillHeadRecord>(s, krt::slot::kWaybillHead, n, [&](krt::WaybillHeadRecord& h, int i) {
    using H = krt::WaybillHeadRecord;
    const WaybillRow& w = rows[static_cast<std::size_t>(i)];
    h.Set(H::ownNo, krt::CurrencyFromWhole(i));
    h.Set(H::receptionDate, w.reception);
    h.Set(H::deliveryDate, w.delivery);
    if (!w.desired.empty()) h.Set(H::desiredDate, w.desired);
    h.Set(H::customerRecNo, w.customer);
    h.Set(H::consigneeName, "お届け先");
    h.Set(H::lineRecNo[0], i);
  });
  SetCounter(s, krt::kanri::kWaybillCounter, 0, n);
}

struct Data {
  Folder folder;
  krt::Session s{folder.Path()};
  Data() {
    krt::SetDataFolderPaths(s, folder.Path());
    int err = 0;
    krt::OpenSlot(s, krt::slot::kKanri, err);
  }
};

void MakeLedger(krt::Session& s, krt::DataKind kind, int n) {
  switch (kind) {
    case krt::DataKind::kCustomer: MakeCustomers(s, n); break;
    case krt::DataKind::kRequester:
      MakePartyLedger<krt::RequesterRecord>(s, krt::slot::kRequester, krt::kanri::kRequesterCounter, n);
      break;
    case krt::DataKind::kFarm: MakePartyLedger<krt::FarmRecord>(s, krt::slot::kFarm, krt::kanri::kFarmCounter, n); break;
    case krt::DataKind::kGoods: MakeGoods(s, n); break;
    case krt::DataKind::kWaybill: MakeWaybills(s, n); break;
  }
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

Result Rebuild(krt::DataKind kind, int n, bool synced) {
  Data d;
  MakeLedger(d.s, kind, n);
  d.s.Journals = synced ? krt::Session::JournalMode::kSynced : krt::Session::JournalMode::kOn;
  krt::NoProgress quiet;
  Result r;
  const uint64_t before = ResidentBytes();
  ResetPeak();
  auto t = Clock::now();
  // A failed run has no time to report.
  if (krt::RebuildSearchKeys(d.s, kind, quiet) != krt::RebuildStatus::kDone) return r;
  r.seconds = Seconds(t);
  const uint64_t peak = PeakBytes();
  r.peak = peak > before ? peak - before : 0;
  for (const std::string& base : krt::TableFileBases(kind))
    r.bytes += std::filesystem::file_size(d.folder.Path() + "/" + base + ".KRT");
  return r;
}

// The engine one record after another, each table's insertion its own view written
// out at once: what a save does for one record.
Result OneByOne(krt::DataKind kind, int n) {
  Data d;
  MakeLedger(d.s, kind, n);
  d.s.Journals = krt::Session::JournalMode::kOff;
  krt::OpenKanriFile2(d.s);
  switch (kind) {
    case krt::DataKind::kCustomer: krt::OpenCustomerFileSet2(d.s); break;
    case krt::DataKind::kRequester: krt::OpenRequesterFileSet2(d.s); break;
    case krt::DataKind::kFarm: krt::OpenFarmFileSet2(d.s); break;
    case krt::DataKind::kGoods: krt::OpenGoodsFileSet2(d.s); break;
    case krt::DataKind::kWaybill: krt::OpenWaybillFileSet2(d.s); break;
  }
  auto t = Clock::now();
  bool ok = true;
  for (int32_t i = 1; i <= n; ++i) {
    krt::RetryRule retry(d.s.files);
    auto insert = [&](int tables, auto descOf, auto entryOf) {
      for (int k = 0; k < tables; ++k) {
        krt::TableView v(d.s, descOf(k), true, retry);
        ok = krt::InsertEntry(v, entryOf(k), i) && v.Flush() && ok;
      }
    };
    switch (kind) {
      case krt::DataKind::kCustomer: {
        krt::CustomerRecord c;
        krt::CustomerRecord2 c2;
        krt::ReadSlotRecord(d.s, krt::slot::kCustomer + krt::slot::kWrite, i, c, retry);
        krt::ReadSlotRecord(d.s, krt::slot::kCustomer2 + krt::slot::kWrite, i, c2, retry);
        const krt::PartyKeySource src = krt::CustomerKeySource(c, c2);
        insert(5, krt::CustomerTableDesc, [&](int k) { return krt::BuildPartyKeyEntry(k, src, i); });
        break;
      }
      case krt::DataKind::kRequester: {
        krt::RequesterRecord r;
        krt::ReadSlotRecord(d.s, krt::slot::kRequester + krt::slot::kWrite, i, r, retry);
        const krt::PartyKeySource src = krt::RequesterKeySource(r);
        insert(5, krt::RequesterTableDesc, [&](int k) { return krt::BuildPartyKeyEntry(k, src, i); });
        break;
      }
      case krt::DataKind::kFarm: {
        krt::FarmRecord f;
        krt::ReadSlotRecord(d.s, krt::slot::kFarm + krt::slot::kWrite, i, f, retry);
        const krt::PartyKeySource src = krt::FarmKeySource(f);
        insert(5, krt::FarmTableDesc, [&](int k) { return krt::BuildFarmKeyEntry(k, src, i); });
        break;
      }
      case krt::DataKind::kGoods: {
        krt::GoodsRecord g;
        krt::ReadSlotRecord(d.s, krt::slot::kGoods + krt::slot::kWrite, i, g, retry);
        insert(3, krt::GoodsTableDesc, [&](int k) { return krt::BuildGoodsKeyEntry(k, g, i); });
        break;
      }
      case krt::DataKind::kWaybill: {
        krt::WaybillHeadRecord h;
        krt::ReadSlotRecord(d.s, krt::slot::kWaybillHead + krt::slot::kWrite, i, h, retry);
        insert(5, [](int k) { return krt::WaybillTableDesc(k, 0); },
               [&](int k) { return krt::BuildWaybillKeyEntry(k, h, i, 1, 0); });
        break;
      }
    }
  }
  Result r;
  if (ok) r.seconds = Seconds(t);
  return r;
}

bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void Bind(sqlite3_stmt* st, int column, const std::string& text) {
  sqlite3_bind_text(st, column, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// SQLite: the rows stored first (not timed), then the same indexes made.
Result Sqlite(krt::DataKind kind, int n, bool wal, bool synced) {
  krt::test::TempDir folder;
  sqlite3* db = nullptr;
  Result r;
  if (sqlite3_open((folder / "ledger.db").c_str(), &db) != SQLITE_OK) return r;
  const std::string mode = std::string(wal ? "PRAGMA journal_mode=WAL;" : "PRAGMA journal_mode=DELETE;") +
                           (synced ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=OFF;");
  bool ok = Exec(db, mode.c_str());
  sqlite3_stmt* st = nullptr;
  const bool waybills = kind == krt::DataKind::kWaybill, goods = kind == krt::DataKind::kGoods;
  // Customers, requesters and farms: one table of the same five texts.
  if (waybills) {
    ok = ok && Exec(db,
                    "CREATE TABLE waybill(id INTEGER PRIMARY KEY, own_no INTEGER, reception TEXT, delivery TEXT,"
                    " desired TEXT, customer INTEGER)");
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO waybill(own_no,reception,delivery,desired,customer) VALUES(?,?,?,?,?)",
                                  -1, &st, nullptr) == SQLITE_OK;
  } else if (goods) {
    ok = ok && Exec(db, "CREATE TABLE goods(id INTEGER PRIMARY KEY, no TEXT, code TEXT, name TEXT)");
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO goods(no,code,name) VALUES(?,?,?)", -1, &st, nullptr) == SQLITE_OK;
  } else {
    ok = ok && Exec(db, "CREATE TABLE party(id INTEGER PRIMARY KEY, no TEXT, name TEXT, phone TEXT, email TEXT, reading TEXT)");
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO party(no,name,phone,email,reading) VALUES(?,?,?,?,?)", -1, &st,
                                  nullptr) == SQLITE_OK;
  }
  ok = ok && Exec(db, "BEGIN");
  const std::vector<int> pick = waybills ? std::vector<int>{} : CustomerPicks(n);
  const std::vector<WaybillRow> rows = waybills ? WaybillRows(n) : std::vector<WaybillRow>{};
  for (int i = 1; ok && i <= n; ++i) {
    if (waybills) {
      const WaybillRow& w = rows[static_cast<std::size_t>(i)];
      sqlite3_bind_int(st, 1, i);
      Bind(st, 2, w.reception);
      Bind(st, 3, w.delivery);
      Bind(st, 4, w.desired);
      sqlite3_bind_int(st, 5, w.customer);
    } else if (goods) {
      const GoodsRow g = GoodsOf(i, pick[static_cast<std::size_t>(i)]);
      Bind(st, 1, g.no);
      Bind(st, 2, g.code);
      Bind(st, 3, g.name);
    } else {
      const CustomerRow c = CustomerOf(i, pick[static_cast<std::size_t>(i)]);
      Bind(st, 1, c.no);
      Bind(st, 2, c.name);
      Bind(st, 3, c.phone);
      Bind(st, 4, c.email);
      Bind(st, 5, c.reading);
    }
    ok = sqlite3_step(st) == SQLITE_DONE;
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  ok = ok && Exec(db, "COMMIT");
  const uint64_t before = ResidentBytes();
  ResetPeak();
  const auto t = Clock::now();
  // The same keys: the waybills' last one is the customer with the reception date.
  ok = ok && Exec(db, waybills ? "CREATE INDEX w1 ON waybill(own_no); CREATE INDEX w2 ON waybill(reception);"
                                 "CREATE INDEX w3 ON waybill(delivery); CREATE INDEX w4 ON waybill(desired);"
                                 "CREATE INDEX w5 ON waybill(customer, reception);"
                      : goods ? "CREATE INDEX g1 ON goods(no); CREATE INDEX g2 ON goods(code);"
                                "CREATE INDEX g3 ON goods(name);"
                              : "CREATE INDEX c1 ON party(no); CREATE INDEX c2 ON party(name);"
                                "CREATE INDEX c3 ON party(phone); CREATE INDEX c4 ON party(email);"
                                "CREATE INDEX c5 ON party(reading);");
  if (ok) r.seconds = Seconds(t);
  const uint64_t peak = PeakBytes();
  r.peak = peak > before ? peak - before : 0;
  sqlite3_close(db);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  enum class Side { kRebuild, kOneByOne, kRollback, kWal };
  struct Row {
    std::string what;
    krt::DataKind kind;
    Side side;
    bool synced;
  };
  // Each ledger's seven rows.
  const std::pair<const char*, krt::DataKind> ledgers[] = {{"customers", krt::DataKind::kCustomer},
                                                           {"requesters", krt::DataKind::kRequester},
                                                           {"farms", krt::DataKind::kFarm},
                                                           {"goods", krt::DataKind::kGoods},
                                                           {"waybills", krt::DataKind::kWaybill}};
  const std::pair<const char*, Side> sides[] = {{"rebuild, journal synced", Side::kRebuild},
                                                {"SQLite rollback journal, FULL", Side::kRollback},
                                                {"SQLite write-ahead log, FULL", Side::kWal},
                                                {"rebuild, nothing synced", Side::kRebuild},
                                                {"SQLite rollback journal, OFF", Side::kRollback},
                                                {"SQLite write-ahead log, OFF", Side::kWal},
                                                {"one by one into the files", Side::kOneByOne}};
  std::vector<Row> rows;
  for (const auto& [name, kind] : ledgers)
    for (std::size_t i = 0; i < std::size(sides); ++i)
      rows.push_back({std::string(name) + ", " + sides[i].first, kind, sides[i].second, i < 3});

  const std::string only = argc > 2 ? argv[2] : "";
  std::vector<int> sizes;
  if (const char* e = std::getenv("WS_BENCH_SIZES"); e && *e) {
    for (const char* p = e; *p;) {
      char* end = nullptr;
      const long v = std::strtol(p, &end, 10);
      if (end == p) break;
      if (v > 0 && v <= 100000000) sizes.push_back(static_cast<int>(v));
      p = *end == ',' ? end + 1 : end;
    }
  }
  const bool picked = !sizes.empty();
  if (!picked) sizes = {1000, 10000, 100000, 1000000};
  for (int n : sizes) {
    for (const Row& r : rows) {
      // One by one only where it ends in seconds; the rest at 1,000, 100,000 and 1,000,000.
      if (r.side == Side::kOneByOne ? n > 10000 : !picked && n == 10000) continue;
      const std::string label = std::string(r.what) + " " + std::to_string(n) + " records";
      if (!only.empty() && label.find(only) == std::string::npos) continue;
      Result best;
      for (int i = 0; i < (n >= 1000000 ? 1 : runs); ++i) {
        Result got;
        switch (r.side) {
          case Side::kRebuild: got = Rebuild(r.kind, n, r.synced); break;
          case Side::kOneByOne: got = OneByOne(r.kind, n); break;
          case Side::kRollback: got = Sqlite(r.kind, n, false, r.synced); break;
          case Side::kWal: got = Sqlite(r.kind, n, true, r.synced); break;
        }
        if (got.seconds < 0) {
          std::fprintf(stderr, "%s, %d records: a run failed\n", r.what.c_str(), n);
          return 1;
        }
        if (best.seconds < 0 || got.seconds < best.seconds) best = got;
      }
      std::printf("%-42s %8d records %9.3f s  peak %7.1f MB", r.what.c_str(), n, best.seconds,
                  static_cast<double>(best.peak) / 1e6);
      if (best.bytes > 0) std::printf("  tables %7.1f MB", static_cast<double>(best.bytes) / 1e6);
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  return 0;
}
