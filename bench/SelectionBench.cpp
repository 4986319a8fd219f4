// The batch print selection at 100,000 stored waybills: 10,000 of them by a range of
// reception dates (a thousand waybills a day over a hundred days, in an order that
// spreads each day over the whole head file), new issue, half of them printed before.
// Next to it, in the same run, SQLite answering the same question from a table of the
// same rows with an index on the reception date. The data is filled once, untimed.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "batchprint/WaybillSelection.h"
#include "common/FileSets.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/MarkPrinted.h"
#include "index/WaybillKeys.h"

namespace {

constexpr int kWaybills = 100000;
constexpr int kDays = 100;

std::string DateText(int dayOffset) {
  using namespace std::chrono;
  year_month_day d{sys_days{year{2024} / January / 1} + days{dayOffset}};
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

struct Folder {
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "krt-select-bench-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
    std::filesystem::create_directories(path + "/Data");
    // A data set is a folder with the management file, as the registration leaves it.
    std::ofstream(path + "/KANRI.KRT", std::ios::binary);
    s = std::make_unique<krt::Session>(path);
    krt::SetDataFolderPaths(*s, path);
    ok = krt::OpenKanriFiles(*s) && krt::OpenWaybillFileSet(*s) && krt::OpenKanriFile2(*s) &&
         krt::OpenWaybillFileSet2(*s) && sqlite3_open((path + "/waybills.db").c_str(), &db) == SQLITE_OK;
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; };
    ok = ok &&
         exec("CREATE TABLE waybill(rec INTEGER PRIMARY KEY, reception TEXT, deleted INTEGER, printed INTEGER,"
              " lines INTEGER)") &&
         exec("CREATE INDEX by_reception ON waybill(reception)") && exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    ok = ok && sqlite3_prepare_v2(db, "INSERT INTO waybill VALUES(?,?,0,?,1)", -1, &insert, nullptr) == SQLITE_OK;
    // The waybill counter first: the tables refuse mirror records past it, and the
    // printed marks find their records by it.
    krt::KanriMgmtRecord counter;
    counter.Set(krt::KanriMgmtRecord::a[0], kWaybills);
    ok = ok && krt::PutSlotRecord(*s, krt::slot::kKanri, krt::kanri::kWaybillCounter, counter.Bytes()) == krt::kErrNone;
    const krt::WaybillHeadRecord none;
    for (int32_t r = 1; ok && r <= kWaybills; ++r) {
      // 37 is prime to 100: consecutive records fall on days far apart.
      const std::string reception = DateText((r * 37) % kDays);
      krt::WaybillHeadRecord h;
      h.Set(krt::WaybillHeadRecord::ownNo, krt::CurrencyFromWhole(r));
      h.Set(krt::WaybillHeadRecord::ownNoText, std::to_string(r));
      h.Set(krt::WaybillHeadRecord::receptionDate, reception);
      ok = krt::ExtendSlotFile(*s, krt::slot::kWaybillHead, r) &&
           krt::PutSlotRecord(*s, krt::slot::kWaybillHead, r, h.Bytes()) == krt::kErrNone &&
           krt::UpdateWaybillKeys(*s, none, h, r, false, 1);
      sqlite3_bind_int(insert, 1, r);
      sqlite3_bind_text(insert, 2, reception.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(insert, 3, r % 2);
      ok = ok && sqlite3_step(insert) == SQLITE_DONE;
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ok = ok && exec("COMMIT");
    for (int32_t r = 1; ok && r <= kWaybills; r += 2) ok = krt::MarkWaybillPrinted(*s, r);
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

// Ten days of a thousand waybills each, all printed states: 10,000; new issue: 5,000.
void SelectTenThousand(benchmark::State& state) {
  Folder& f = Data();
  if (!f.ok) {
    state.SkipWithError("cannot fill the data files");
    return;
  }
  const int16_t issue = static_cast<int16_t>(state.range(0));
  const std::string from = DateText(40), to = DateText(49);
  for (auto _ : state) {
    std::vector<int32_t> list;
    int32_t count = 0;
    int64_t lines = 0;
    if (!krt::SearchWaybillsForPrint(*f.s, 1, from, to, list, count, issue, lines) ||
        count != (issue == 0 ? 5000 : 10000)) {
      state.SkipWithError("the selection did not give the waybills of the ten days");
      return;
    }
    benchmark::DoNotOptimize(list.back());
  }
}

void SqliteTenThousand(benchmark::State& state) {
  Folder& f = Data();
  if (!f.ok) {
    state.SkipWithError("cannot fill the data files");
    return;
  }
  const bool newIssue = state.range(0) == 0;
  const char* sql = newIssue ? "SELECT rec, lines FROM waybill WHERE reception BETWEEN ? AND ? AND deleted = 0"
                               " AND printed = 0 ORDER BY reception, rec"
                             : "SELECT rec, lines FROM waybill WHERE reception BETWEEN ? AND ? AND deleted = 0"
                               " ORDER BY reception, rec";
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(f.db, sql, -1, &q, nullptr) != SQLITE_OK) {
    state.SkipWithError(sqlite3_errmsg(f.db));
    return;
  }
  const std::string from = DateText(40), to = DateText(49);
  for (auto _ : state) {
    sqlite3_bind_text(q, 1, from.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(q, 2, to.c_str(), -1, SQLITE_STATIC);
    std::vector<int32_t> list;
    int64_t lines = 0;
    while (sqlite3_step(q) == SQLITE_ROW) {
      list.push_back(sqlite3_column_int(q, 0));
      lines += sqlite3_column_int(q, 1);
    }
    sqlite3_reset(q);
    if (list.size() != (newIssue ? 5000u : 10000u)) {
      state.SkipWithError("the query did not give the waybills of the ten days");
      break;
    }
    benchmark::DoNotOptimize(list.back());
  }
  sqlite3_finalize(q);
}

BENCHMARK(SelectTenThousand)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(SqliteTenThousand)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
