// Time of the rebuild of the five customer tables and of the five waybill tables from
// their ledgers (N = 10,000 and 100,000 records), and in the same run the engine's
// insertion of the same keys one record after another into the files, each insertion
// written out at once, at N = 10,000. Customers: names from a pool half the ledger's
// size, a phone on every fifth, a reading on every third, an e-mail on every tenth.
// Waybills: running own numbers, reception dates rising by 50 waybills a day, delivery
// one to three days later, a desired date on every fourth, one of 500 customers.
// Nothing is synced to disk. Prints seconds per run; the best of `runs` (default 3).
//
//   build/bench/bench_rebuild [runs [words a row's text must hold]]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/LedgerRecords.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/BlockScheme.h"
#include "index/PartyTables.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"
#include "maintenance/KeyRebuild.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

using Folder = krt::test::DataSetDir;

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

void MakeCustomers(krt::Session& s, int n) {
  std::mt19937 rng(7);
  std::vector<int> pick(static_cast<std::size_t>(n) + 1);
  for (auto& p : pick) p = static_cast<int>(rng() % static_cast<uint32_t>(std::max(1, n / 2)));
  WriteLedger<krt::CustomerRecord>(s, krt::slot::kCustomer, n, [&](krt::CustomerRecord& c, int i) {
    c.Set(krt::CustomerRecord::name, "お届け先" + std::to_string(pick[static_cast<std::size_t>(i)]) + "様");
    c.Set(krt::CustomerRecord::partyNo, std::to_string(i));
    c.Set(krt::CustomerRecord::reading, i % 3 == 0 ? "ｵﾄﾄﾞｹｻｷ" : "");
  });
  WriteLedger<krt::CustomerRecord2>(s, krt::slot::kCustomer2, n, [&](krt::CustomerRecord2& c, int i) {
    int p = pick[static_cast<std::size_t>(i)];
    c.Set(krt::CustomerRecord2::phone[0], i % 5 == 0 ? "03-" + std::to_string(1000 + p % 9000) + "-0000" : "");
    c.Set(krt::CustomerRecord2::email, i % 10 == 0 ? "user" + std::to_string(p) + "@example.jp" : "");
  });
  SetCounter(s, krt::kanri::kCustomerCounter, 0, n);
}

void MakeWaybills(krt::Session& s, int n) {
  std::mt19937 rng(11);
  WriteLedger<krt::WaybillHeadRecord>(s, krt::slot::kWaybillHead, n, [&](krt::WaybillHeadRecord& h, int i) {
    using H = krt::WaybillHeadRecord;
    int day = i / 50;
    auto date = [](int d) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%04d%02d%02d", 2020 + d / 336, 1 + d / 28 % 12, 1 + d % 28);
      return std::string(buf);
    };
    h.Set(H::ownNo, krt::CurrencyFromWhole(i));
    h.Set(H::receptionDate, date(day));
    h.Set(H::deliveryDate, date(day + 1 + static_cast<int>(rng() % 3)));
    if (i % 4 == 0) h.Set(H::desiredDate, date(day + 3));
    h.Set(H::customerRecNo, 1 + static_cast<int>(rng() % 500));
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

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

double Rebuild(krt::DataKind kind, int n) {
  Data d;
  kind == krt::DataKind::kCustomer ? MakeCustomers(d.s, n) : MakeWaybills(d.s, n);
  krt::NoProgress quiet;
  auto t = Clock::now();
  // A failed run has no time to report.
  if (krt::RebuildSearchKeys(d.s, kind, quiet) != krt::RebuildStatus::kDone) return -1;
  return Seconds(t);
}

// The engine one record after another, each table's insertion its own view written
// out at once: what a save does for one record.
double OneByOne(krt::DataKind kind, int n) {
  Data d;
  kind == krt::DataKind::kCustomer ? MakeCustomers(d.s, n) : MakeWaybills(d.s, n);
  krt::OpenKanriFile2(d.s);
  kind == krt::DataKind::kCustomer ? krt::OpenCustomerFileSet2(d.s) : krt::OpenWaybillFileSet2(d.s);
  auto t = Clock::now();
  bool ok = true;
  for (int32_t i = 1; i <= n; ++i) {
    krt::RetryRule retry(d.s.files);
    if (kind == krt::DataKind::kCustomer) {
      krt::CustomerRecord c;
      krt::CustomerRecord2 c2;
      krt::ReadSlotRecord(d.s, krt::slot::kCustomer + krt::slot::kWrite, i, c, retry);
      krt::ReadSlotRecord(d.s, krt::slot::kCustomer2 + krt::slot::kWrite, i, c2, retry);
      krt::PartyKeySource src = krt::CustomerKeySource(c, c2);
      for (int k = 0; k < 5; ++k) {
        krt::TableView v(d.s, krt::CustomerTableDesc(k), true, retry);
        ok = krt::InsertEntry(v, krt::BuildPartyKeyEntry(k, src, i), i) && v.Flush() && ok;
      }
    } else {
      krt::WaybillHeadRecord h;
      krt::ReadSlotRecord(d.s, krt::slot::kWaybillHead + krt::slot::kWrite, i, h, retry);
      for (int k = 0; k < 5; ++k) {
        krt::TableView v(d.s, krt::WaybillTableDesc(k, 0), true, retry);
        ok = krt::InsertEntry(v, krt::BuildWaybillKeyEntry(k, h, i, 1, 0), i) && v.Flush() && ok;
      }
    }
  }
  return ok ? Seconds(t) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  struct Row {
    const char* what;
    krt::DataKind kind;
    int n;
    bool oneByOne;
  };
  const Row rows[] = {
      {"customers, rebuild", krt::DataKind::kCustomer, 10000, false},
      {"customers, rebuild", krt::DataKind::kCustomer, 100000, false},
      {"customers, one by one into the files", krt::DataKind::kCustomer, 10000, true},
      {"waybills, rebuild", krt::DataKind::kWaybill, 10000, false},
      {"waybills, rebuild", krt::DataKind::kWaybill, 100000, false},
      {"waybills, one by one into the files", krt::DataKind::kWaybill, 10000, true},
  };
  const std::string only = argc > 2 ? argv[2] : "";
  for (const Row& r : rows) {
    if (!only.empty() && (std::string(r.what) + " " + std::to_string(r.n)).find(only) == std::string::npos) continue;
    double best = 1e300;
    for (int i = 0; i < runs; ++i) best = std::min(best, r.oneByOne ? OneByOne(r.kind, r.n) : Rebuild(r.kind, r.n));
    if (best < 0) {
      std::fprintf(stderr, "%s, %d records: a run failed\n", r.what, r.n);
      return 1;
    }
    std::printf("%-40s %7d records %9.3f s\n", r.what, r.n, best);
    std::fflush(stdout);
  }
  return 0;
}
