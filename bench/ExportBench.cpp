// The export of N customers with every column (N = 1,000, 100,000, 1,000,000;
// WS_BENCH_SIZES for others): the whole run, the selection of the whole ledger through the number table, each customer's records
// read and its eleven cells made, the workbook written row by row and closed, beside
// libxlsxwriter alone writing the same cells (made beforehand, in memory) into a
// workbook of the same shape, in the same run; and SQLite giving the same rows in
// number order from an indexed table (rollback journal, and write-ahead log) to the
// same workbook writer. Memory: the peak resident size each part adds to what the
// process held before it. The first run of each size is a warm-up; the figures are the
// best of `runs` (default 3).
//
//   build/bench/bench_export [runs]

#include <sys/wait.h>
#include <unistd.h>
#include <sqlite3.h>
#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "bench/BenchSupport.h"
#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/LedgerRecords.h"
#include "common/RecordReaders.h"
#include "common/Settings.h"
#include "export/ExportColumns.h"
#include "export/RangeSearch.h"
#include "export/SheetWriter.h"
#include "maintenance/KeyRebuild.h"
#include "tests/support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Resident and peak resident kilobytes of this process.
long StatusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  return -1;
}

// The peak resident size a step adds, measured in a child process that starts with
// this one's memory, so each step has a peak of its own; and of it the pages of files
// mapped for reading in place (the search tables and ledgers of a local folder), which
// are the page cache's, not the program's own memory.
struct Peak {
  long addedKb = -1, mappedKb = 0;
};
template <class Step>
Peak PeakAdded(Step step) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const long before = StatusKb("VmRSS:"), fileBefore = StatusKb("RssFile:");
    Peak p;
    if (step()) {
      p.addedKb = StatusKb("VmHWM:") - before;
      p.mappedKb = StatusKb("RssFile:") - fileBefore;
    }
    (void)!::write(fds[1], &p, sizeof p);
    ::_exit(0);
  }
  ::close(fds[1]);
  Peak p;
  if (::read(fds[0], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) p = {};
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return p;
}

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

struct Folder {
  krt::test::DataSetDir dir;
  krt::Session s{dir.Path()};
  bool ok = false;
  explicit Folder(int n) {
    krt::SetDataFolderPaths(s, dir.Path());
    int err = 0;
    krt::OpenSlot(s, krt::slot::kKanri, err);
    std::mt19937 rng(7);
    // Every field filled, as a ledger kept for years holds them.
    WriteLedger<krt::CustomerRecord>(s, krt::slot::kCustomer, n, [&](krt::CustomerRecord& c, int i) {
      char no[16];
      std::snprintf(no, sizeof no, "%08d", i);
      c.Set(krt::CustomerRecord::partyNo, no);
      c.Set(krt::CustomerRecord::name, "株式会社お届け先" + std::to_string(rng() % 50000) + "様");
      c.Set(krt::CustomerRecord::reading, "ｵﾄﾄﾞｹｻｷ" + std::to_string(i % 977));
    });
    WriteLedger<krt::CustomerRecord2>(s, krt::slot::kCustomer2, n, [&](krt::CustomerRecord2& c, int i) {
      c.Set(krt::CustomerRecord2::postal, "272-0034");
      c.Set(krt::CustomerRecord2::address[0], "千葉県市川市市川");
      c.Set(krt::CustomerRecord2::address[1], std::to_string(i % 9) + "丁目" + std::to_string(i % 31) + "番");
      c.Set(krt::CustomerRecord2::address[2], "市川ビル" + std::to_string(i % 12) + "階");
      c.Set(krt::CustomerRecord2::phone[0], "047-" + std::to_string(300 + i % 600) + "-" + std::to_string(1000 + i % 9000));
      c.Set(krt::CustomerRecord2::phone[1], "090-" + std::to_string(1000 + i % 9000) + "-0000");
      c.Set(krt::CustomerRecord2::fax, "047-300-0000");
      c.Set(krt::CustomerRecord2::email, "user" + std::to_string(i) + "@example.jp");
      c.Set(krt::CustomerRecord2::remarks[0], "午前中に配達");
      c.Set(krt::CustomerRecord2::remarks[1], "不在時は隣へ");
      c.Set(krt::CustomerRecord2::taxFlag, uint8_t{1});
    });
    krt::KanriMgmtRecord counter;
    counter.Set(krt::KanriMgmtRecord::a[0], n);
    krt::PutSlotRecord(s, krt::slot::kKanri, krt::kanri::kCustomerCounter, counter.Bytes());
    krt::NoProgress quiet;
    ok = krt::RebuildSearchKeys(s, krt::DataKind::kCustomer, quiet) == krt::RebuildStatus::kDone &&
         krt::CloseSlot(s, krt::slot::kKanri) && krt::OpenKanriFiles(s) && krt::OpenCustomerFileSet(s);
  }
};

std::vector<int> AllCodes() {
  std::vector<int> codes;
  for (int c = 1; c <= 11; ++c) codes.push_back(c);
  return codes;
}

struct Figure {
  double seconds = 1e9;
};

// The export as the run does it, without the questions.
bool WholeRun(Folder& f, const std::string& path, Figure& fig) {
  const auto t = Clock::now();
  std::vector<int32_t> recordNos;
  if (!krt::SearchCustomersByRange(f.s, krt::kWholeLedgerByNumber, "", "", recordNos)) return false;
  krt::ColumnTable table(f.s, krt::ExportLedger::kCustomer, AllCodes(), {});
  krt::SheetWriter writer;
  if (!writer.Open(path, "顧客出力20240315143005", table.Header(), false)) return false;
  std::vector<krt::ExportRow> rows;
  for (int32_t r : recordNos) {
    if (!table.Rows(r, rows)) return false;
    for (auto& row : rows)
      if (!writer.AddRow(std::move(row))) return false;
  }
  if (!writer.Finish()) return false;
  const double secs = Seconds(t);
  fig.seconds = std::min(fig.seconds, secs);
  std::remove(writer.Path().c_str());
  return true;
}

// libxlsxwriter alone: the same cells, made beforehand, in text-formatted cells.
bool LibraryAlone(const std::vector<krt::ExportRow>& cells, const std::vector<krt::ExportColumn>& header,
                  const std::string& path, Figure& fig) {
  const auto t = Clock::now();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.c_str(), &options);
  if (!book) return false;
  lxw_worksheet* sheet = workbook_add_worksheet(book, "顧客出力20240315143005");
  lxw_format* text = workbook_add_format(book);
  format_set_num_format_index(text, 49);
  for (std::size_t c = 0; c < header.size(); ++c)
    worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), header[c].title.c_str(), text);
  for (std::size_t r = 0; r < cells.size(); ++r)
    for (std::size_t c = 0; c < cells[r].size(); ++c)
      if (!cells[r][c].text.empty())
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c), cells[r][c].text.c_str(),
                               text);
  for (std::size_t c = 0; c < header.size(); ++c)
    worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c), 20, text);
  if (workbook_close(book) != LXW_NO_ERROR) return false;
  const double secs = Seconds(t);
  fig.seconds = std::min(fig.seconds, secs);
  std::remove(path.c_str());
  return true;
}

// A table of the same cells with an index on the number, in the given journal mode.
sqlite3* MakeDatabase(const std::string& path, const char* mode, const std::vector<krt::ExportRow>& cells) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return nullptr;
  const std::string journal = std::string("PRAGMA journal_mode=") + mode;
  bool ok = sqlite3_exec(db, journal.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK &&
            sqlite3_exec(db,
                         "CREATE TABLE customer(c1 TEXT, c2 TEXT, c3 TEXT, c4 TEXT, c5 TEXT, c6 TEXT, c7 TEXT, c8 TEXT,"
                         " c9 TEXT, c10 TEXT, c11 TEXT);"
                         "CREATE INDEX by_no ON customer(c1); BEGIN",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, "INSERT INTO customer VALUES(?,?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr) ==
                 SQLITE_OK;
  for (const auto& row : cells) {
    if (!ok) break;
    for (int c = 0; c < 11; ++c)
      sqlite3_bind_text(insert, c + 1, row[static_cast<std::size_t>(c)].text.c_str(), -1, SQLITE_TRANSIENT);
    ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
  }
  sqlite3_finalize(insert);
  ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// The rows from SQLite in number order, through the same workbook writer.
bool FromDatabase(sqlite3* db, const std::vector<krt::ExportColumn>& header, const std::string& path, Figure& fig) {
  const auto t = Clock::now();
  sqlite3_stmt* q = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT * FROM customer ORDER BY c1", -1, &q, nullptr) != SQLITE_OK) return false;
  krt::SheetWriter writer;
  bool ok = writer.Open(path, "顧客出力20240315143005", header, false);
  int rc = SQLITE_ROW;
  while (ok && (rc = sqlite3_step(q)) == SQLITE_ROW) {
    krt::ExportRow row;
    for (int c = 0; c < 11; ++c) row.push_back(krt::ExportCell::Text(reinterpret_cast<const char*>(sqlite3_column_text(q, c))));
    ok = writer.AddRow(std::move(row));
  }
  sqlite3_finalize(q);
  ok = ok && rc == SQLITE_DONE && writer.Finish();
  if (ok) fig.seconds = std::min(fig.seconds, Seconds(t));
  std::remove(writer.Path().c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::printf("| customers | whole run, s | libxlsxwriter alone, s | ratio | SQLite rows, same writer, rollback / WAL, s |"
              " whole run, peak MB added (of it mapped file pages) | libxlsxwriter alone, peak MB added |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::fflush(stdout);
  const char* only = std::getenv("EXPORT_BENCH_ONLY");
  for (int n : krt::bench::BenchSizes()) {
    if (only && std::atoi(only) != n) continue;
    Folder f(n);
    if (!f.ok) {
      std::fprintf(stderr, "the data folder of %d customers could not be made\n", n);
      return 1;
    }
    const std::string path = f.dir.Path() + "/out.xlsx";
    // The cells of the peer, made once from the same records.
    krt::ColumnTable table(f.s, krt::ExportLedger::kCustomer, AllCodes(), {});
    std::vector<int32_t> recordNos;
    krt::SearchCustomersByRange(f.s, krt::kWholeLedgerByNumber, "", "", recordNos);
    std::vector<krt::ExportRow> cells, rows;
    for (int32_t r : recordNos)
      if (table.Rows(r, rows)) cells.insert(cells.end(), rows.begin(), rows.end());
    sqlite3* rollback = MakeDatabase(f.dir.Path() + "/rollback.db", "DELETE", cells);
    sqlite3* wal = MakeDatabase(f.dir.Path() + "/wal.db", "WAL", cells);
    if (!rollback || !wal) {
      std::fprintf(stderr, "the SQLite tables of %d customers could not be made\n", n);
      return 1;
    }
    Figure run, alone, warm, sqlRollback, sqlWal;
    if (!WholeRun(f, path, warm) || !LibraryAlone(cells, table.Header(), path, warm)) {
      std::fprintf(stderr, "%d customers: a run failed\n", n);
      return 1;
    }
    for (int i = 0; i < runs; ++i) {
      if (!WholeRun(f, path, run) || !LibraryAlone(cells, table.Header(), path, alone) ||
          !FromDatabase(rollback, table.Header(), path, sqlRollback) || !FromDatabase(wal, table.Header(), path, sqlWal)) {
        std::fprintf(stderr, "%d customers: a run failed\n", n);
        return 1;
      }
    }
    sqlite3_close(rollback);
    sqlite3_close(wal);
    Figure ignored;
    const Peak runPeak = PeakAdded([&] { return WholeRun(f, path, ignored); });
    const Peak alonePeak = PeakAdded([&] { return LibraryAlone(cells, table.Header(), path, ignored); });
    std::printf("| %d | %.2f | %.2f | %.2f | %.2f / %.2f | %.1f (%.1f) | %.1f |\n", n, run.seconds, alone.seconds,
                run.seconds / alone.seconds, sqlRollback.seconds, sqlWal.seconds, runPeak.addedKb / 1024.0,
                runPeak.mappedKb / 1024.0, alonePeak.addedKb / 1024.0);
    // Each size's row as soon as it is measured, ahead of any failure said after it.
    std::fflush(stdout);
  }
  return 0;
}
