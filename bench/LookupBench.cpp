// Cost of a lookup dialog's search at 100,000 stored waybills: the first 200 rows from
// a reception date on (dates random over a year, so the rows' heads lie all over the
// head file) and from the start of the own-number table, each row read from its head
// as the list shows it. Next to it, in the same run, SQLite answering the same
// question from a table of the same rows with an index on the reception date and the
// own number. The data is filled once, untimed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "common/FileSets.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/WaybillKeys.h"
#include "lookup/LookupList.h"

namespace {

constexpr int kWaybills = 100000;

std::string DateText(int dayOffset) {
  using namespace std::chrono;
  year_month_day d{sys_days{year{2024} / January / 1} + days{dayOffset}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

struct Folder {
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "krt-lookup-bench-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
    std::filesystem::create_directories(path + "/Data");
    // A data set is a folder with the management file, as the registration leaves it.
    std::ofstream(path + "/KANRI.KRT", std::ios::binary);
    s = std::make_unique<krt::Session>(path);
    krt::SetDataFolderPaths(*s, path);
    ok = krt::OpenKanriFiles(*s) && krt::OpenWaybillFileSet(*s) && krt::OpenKanriFile2(*s) &&
         krt::OpenWaybillFileSet2(*s) && sqlite3_open((path + "/waybills.db").c_str(), &db) == SQLITE_OK;
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    ok = ok && exec("CREATE TABLE waybill(rec INTEGER PRIMARY KEY, own INTEGER, consignee TEXT, requester TEXT,"
                    " reception TEXT, delivery TEXT, deleted INTEGER)") &&
         exec("CREATE INDEX by_own ON waybill(own)") && exec("CREATE INDEX by_reception ON waybill(reception)") &&
         exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO waybill VALUES(?,?,?,?,?,?,0)", -1, &insert, nullptr) == SQLITE_OK;
    std::mt19937 rng(42);
    const krt::WaybillHeadRecord none;
    for (int32_t r = 1; ok && r <= kWaybills; ++r) {
      const int day = static_cast<int>(rng() % 365);
      const std::string own = std::to_string(r), reception = DateText(day), delivery = DateText(day + 1);
      const std::string consignee = "お届け先" + std::to_string(r % 997), requester = "依頼主" + std::to_string(r % 50);
      krt::WaybillHeadRecord h;
      h.Set(krt::WaybillHeadRecord::ownNo, krt::CurrencyFromWhole(r));
      h.Set(krt::WaybillHeadRecord::ownNoText, own);
      h.Set(krt::WaybillHeadRecord::receptionDate, reception);
      h.Set(krt::WaybillHeadRecord::deliveryDate, delivery);
      h.Set(krt::WaybillHeadRecord::consigneeName, consignee);
      h.Set(krt::WaybillHeadRecord::requesterName, requester);
      krt::KanriMgmtRecord counter;  // the waybill counter as the save leaves it
      counter.Set(krt::KanriMgmtRecord::a[0], r);
      ok = krt::ExtendSlotFile(*s, krt::slot::kWaybillHead, r) &&
           krt::PutSlotRecord(*s, krt::slot::kWaybillHead, r, h.Bytes()) == krt::kErrNone &&
           krt::PutSlotRecord(*s, krt::slot::kKanri, krt::kanri::kWaybillCounter, counter.Bytes()) == krt::kErrNone &&
           krt::UpdateWaybillKeys(*s, none, h, r, false, 1);
      sqlite3_bind_int(insert, 1, r);
      sqlite3_bind_int(insert, 2, r);
      sqlite3_bind_text(insert, 3, consignee.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 4, requester.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 5, reception.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(insert, 6, delivery.c_str(), -1, SQLITE_TRANSIENT);
      ok = ok && sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && exec("COMMIT");
  }
  ~Folder() {
    sqlite3_close(db);
    s.reset();
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string path;
  std::unique_ptr<krt::Session> s;
  sqlite3* db = nullptr;
  bool ok = false;
};

Folder& Data() {
  static Folder folder;
  return folder;
}

// kind 1 from a date in the middle of the year; kind 0 from the first own number.
void LookupFirst200(benchmark::State& state) {
  Folder& f = Data();
  if (!f.ok) {
    state.SkipWithError("cannot fill the data files");
    return;
  }
  const int kind = static_cast<int>(state.range(0));
  krt::LookupMemory memory;
  krt::LookupList list(*f.s, krt::LookupKind::kWaybills, memory);
  list.ChooseKind(kind);
  const std::string typed = kind == 1 ? "2024/06/01" : "";
  for (auto _ : state) {
    if (!list.Search(typed) || list.Rows().size() != 200) {
      state.SkipWithError("the search did not give 200 rows");
      return;
    }
    benchmark::DoNotOptimize(list.Rows().back().cells[0]);
  }
}

void SqliteFirst200(benchmark::State& state) {
  Folder& f = Data();
  if (!f.ok) {
    state.SkipWithError("cannot fill the data files");
    return;
  }
  const int kind = static_cast<int>(state.range(0));
  const char* sql = kind == 1 ? "SELECT rec, reception, own, consignee, requester, delivery FROM waybill"
                                " WHERE reception >= ? AND deleted = 0 ORDER BY reception, rec LIMIT 200"
                              : "SELECT rec, own, consignee, requester, reception, delivery FROM waybill"
                                " WHERE own >= ? AND deleted = 0 ORDER BY own, rec LIMIT 200";
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(f.db, sql, -1, &q, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(f.db));
    return;
  }
  const std::string from = kind == 1 ? "20240601" : "";
  for (auto _ : state) {
    if (kind == 1) {
      sqlite3_bind_text(q, 1, from.c_str(), -1, SQLITE_STATIC);
    } else {
      sqlite3_bind_int(q, 1, 0);
    }
    int rows = 0;
    std::string last;
    while (sqlite3_step(q) == SQLITE_ROW) {
      ++rows;
      for (int c = 1; c < 6; ++c) last = reinterpret_cast<const char*>(sqlite3_column_text(q, c));
    }
    sqlite3_reset(q);
    if (rows != 200) {
      state.SkipWithError("the query did not give 200 rows");
      break;
    }
    benchmark::DoNotOptimize(last);
  }
  sqlite3_finalize(q);
}

BENCHMARK(LookupFirst200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteFirst200)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
