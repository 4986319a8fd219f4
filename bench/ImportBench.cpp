// Time of AdminSetup's import of N customers from a comma-separated CP932 file end to
// end (the file read and checked, every line mapped, the records appended in write
// units, the five search tables rebuilt), on an emptied ledger, and in the same run
// SQLite loading the same rows from the same file (read and split by the same reader)
// into a table with the same five indexes: every row inserted in one transaction, then
// the five indexes made. SQLite once with its rollback journal, once with WAL. Both
// sides at equal durability, twice: synced (the suite's journals forced to the disk,
// its default; SQLite synchronous=FULL) and not synced (journals kept but not forced;
// SQLite synchronous=OFF). The file: export column order, a number, a name
// from a pool half the file's size, a reading, postal code, an address of three lines,
// a phone on every customer, an e-mail on every tenth, the tax flag, remarks on every
// fifth. Prints seconds, the best of `runs` (default 3), for N = 1,000, 100,000 and
// 1,000,000 (WS_BENCH_SIZES for others), synced and not, and the time of the rebuild of
// the imported tables on its own, run again after the import.
//
//   build/bench/bench_import [runs]

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "common/Cp932.h"
#include "bench/BenchSupport.h"
#include "common/FileSets.h"
#include "common/Settings.h"
#include "import/CsvReader.h"
#include "import/ImportRun.h"
#include "maintenance/KeyRebuild.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

std::string MakeFile(int n) {
  std::mt19937 rng(7);
  std::string utf8;
  utf8.reserve(static_cast<std::size_t>(n) * 160);
  for (int i = 1; i <= n; ++i) {
    const int p = static_cast<int>(rng() % static_cast<uint32_t>(std::max(1, n / 2)));
    utf8 += std::to_string(i) + ",お届け先" + std::to_string(p) + "様,ｵﾄﾄﾞｹｻｷ" + std::to_string(p % 100) + "," +
            std::to_string(1000000 + p % 8999999) + ",東京都千代田区丸の内" + std::to_string(1 + p % 9) + "-" +
            std::to_string(1 + i % 20) + "-3,03-" + std::to_string(1000 + p % 9000) + "-" +
            std::to_string(1000 + i % 9000) + ",,," + (i % 10 == 0 ? "user" + std::to_string(p) + "@example.jp" : "") +
            "," + (i % 2 == 0 ? "○" : "") + "," + (i % 5 == 0 ? "午前指定 要連絡" : "") + "\r\n";
  }
  return krt::ToCp932(utf8);
}

// The import's time; `rebuild` receives the time of a second rebuild of the imported
// ledger's tables alone, the share of the run the rebuild takes.
double Import(const std::string& file, bool synced, double& rebuild) {
  krt::test::DataSetDir folder;
  krt::Session s(folder.Path());
  krt::SetDataFolderPaths(s, folder.Path());
  s.Journals = synced ? krt::Session::JournalMode::kSynced : krt::Session::JournalMode::kOn;
  const std::string path = folder / "in.csv";
  krt::test::WriteFileBytes(path, file);
  krt::NoProgress quiet;
  krt::ImportOptions o;
  o.initialise = true;
  const auto t = Clock::now();
  const krt::ImportResult r = krt::RunImport(s, krt::ImportKind::kCustomer, path, o, krt::SystemReadingSource(), quiet);
  const double seconds = Seconds(t);
  // A failed run has no time to report.
  if (r.status != krt::ImportStatus::kDone) return -1;
  const auto u = Clock::now();
  rebuild = krt::RebuildSearchKeys(s, krt::DataKind::kCustomer, quiet) == krt::RebuildStatus::kDone ? Seconds(u) : -1;
  return rebuild < 0 ? -1 : seconds;
}

void Exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

double Sqlite(const std::string& file, bool wal, bool synced) {
  krt::test::TempDir folder;
  const std::string path = folder / "in.csv";
  krt::test::WriteFileBytes(path, file);
  sqlite3* db = nullptr;
  if (sqlite3_open((folder / "ledger.db").c_str(), &db) != SQLITE_OK) return -1;
  Exec(db, wal ? "PRAGMA journal_mode=WAL;" : "PRAGMA journal_mode=DELETE;");
  Exec(db, synced ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=OFF;");
  Exec(db,
       "CREATE TABLE customer(id INTEGER PRIMARY KEY, no TEXT, name TEXT, reading TEXT, postal TEXT, address1 TEXT,"
       " address2 TEXT, address3 TEXT, phone1 TEXT, phone2 TEXT, fax TEXT, email TEXT, tax INTEGER, remark1 TEXT,"
       " remark2 TEXT)");
  const auto t = Clock::now();
  krt::CsvTable table;
  krt::CsvProblem problem;
  if (!krt::ReadCsvFile(path, table, problem)) return -1;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO customer(no,name,reading,postal,address1,address2,address3,phone1,phone2,fax,email,"
                     "tax,remark1,remark2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &st, nullptr);
  Exec(db, "BEGIN");
  for (int32_t r = 0; r < table.Rows(); ++r) {
    int column = 1;
    for (int n = 1; n <= 11; ++n) {
      const std::string_view f = table.Field(r, n);
      if (n == 5) {
        // The address in its three lines, as the import splits it.
        const std::vector<std::string> lines = krt::SplitAddress(f, 3);
        for (const std::string& l : lines) sqlite3_bind_text(st, column++, l.data(), static_cast<int>(l.size()), SQLITE_TRANSIENT);
      } else if (n == 10) {
        sqlite3_bind_int(st, column++, f.empty() ? 0 : 1);
      } else if (n == 11) {
        const std::vector<std::string> parts = krt::SplitAtBlank(f, 2);
        for (const std::string& l : parts) sqlite3_bind_text(st, column++, l.data(), static_cast<int>(l.size()), SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_text(st, column++, f.data(), static_cast<int>(f.size()), SQLITE_TRANSIENT);
      }
    }
    sqlite3_step(st);
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  Exec(db, "COMMIT");
  Exec(db,
       "CREATE INDEX c1 ON customer(no); CREATE INDEX c2 ON customer(name); CREATE INDEX c3 ON customer(phone1);"
       "CREATE INDEX c4 ON customer(email); CREATE INDEX c5 ON customer(reading);");
  const double seconds = Seconds(t);
  sqlite3_close(db);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  for (int n : krt::bench::BenchSizes()) {
    const std::string file = MakeFile(n);
    for (bool synced : {true, false}) {
      double best[4] = {1e300, 1e300, 1e300, 1e300};
      for (int i = 0; i < runs; ++i) {
        double rebuild = 0;
        const double import = Import(file, synced, rebuild);
        const double t[4] = {import, Sqlite(file, false, synced), Sqlite(file, true, synced), rebuild};
        for (int k = 0; k < 4; ++k) {
          if (t[k] < 0) {
            std::fprintf(stderr, "%d customers: a run failed\n", n);
            return 1;
          }
          best[k] = std::min(best[k], t[k]);
        }
      }
      std::printf("%7d customers %-10s import %8.3f s (its rebuild alone %8.3f s)  SQLite rollback journal %8.3f s  "
                  "SQLite WAL %8.3f s\n",
                  n, synced ? "synced" : "not synced", best[0], best[3], best[1], best[2]);
      std::fflush(stdout);
    }
  }
  return 0;
}
