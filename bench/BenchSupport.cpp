#include "bench/BenchSupport.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <utility>
#include <vector>

namespace krt::bench {
namespace fs = std::filesystem;

TempFolder::TempFolder(bool bare) {
  std::string tmpl = (fs::temp_directory_path() / "krt-bench-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  path_ = ::mkdtemp(buf.data());
  if (bare) return;
  fs::create_directories(path_ + "/Data");
  std::ofstream(path_ + "/KANRI.KRT", std::ios::binary);
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {
std::string CacheRoot() {
  const char* env = std::getenv("WS_BENCH_CACHE");
  return env && *env ? env : WS_BENCH_CACHE_DEFAULT;
}
}  // namespace

const std::string* Filled(const std::string& shape, const std::function<bool(const std::string&)>& fill) {
  static std::map<std::string, std::string> known;
  if (auto it = known.find(shape); it != known.end()) return &it->second;
  const std::string dir = CacheRoot() + "/" + shape + "-" + std::string(WS_FILL_HASH).substr(0, 12);
  std::error_code ec;
  if (fs::is_regular_file(dir + "/.filled", ec)) {
    known[shape] = dir;
    return &known[shape];
  }
  fs::create_directories(CacheRoot(), ec);
  // Filled under a name of its own and renamed when whole: a run stopped half-way
  // leaves nothing that a later run would take for filled.
  const std::string part = dir + ".part" + std::to_string(::getpid());
  // What a stopped fill of this shape left.
  for (const auto& e : fs::directory_iterator(CacheRoot(), ec))
    if (e.path().string().starts_with(dir + ".part")) fs::remove_all(e.path(), ec);
  fs::create_directories(part + "/Data", ec);
  std::ofstream(part + "/KANRI.KRT", std::ios::binary);
  const auto t0 = std::chrono::steady_clock::now();
  std::fprintf(stderr, "filling %s once (kept in %s)...\n", shape.c_str(), CacheRoot().c_str());
  if (!fill(part)) {
    fs::remove_all(part, ec);
    return nullptr;
  }
  // The journals of the fill's write units (the rebuild's holds every table it wrote)
  // are done with: emptied, as a folder's journals are between saves.
  for (const auto& e : fs::directory_iterator(part, ec))
    if (e.path().string().ends_with("J.KRT")) fs::resize_file(e.path(), 0, ec);
  std::ofstream(part + "/.filled") << "filled\n";
  fs::remove_all(dir, ec);
  fs::rename(part, dir, ec);
  if (ec) return nullptr;
  std::fprintf(stderr, "filled %s in %.0f s\n", shape.c_str(),
               std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  known[shape] = dir;
  return &known[shape];
}

namespace {
constexpr std::size_t kPage = 4096;
constexpr std::size_t kChunk = 1 << 20;

bool ReadFull(int fd, uint8_t* buf, std::size_t n, uint64_t at) {
  while (n > 0) {
    const ssize_t got = ::pread(fd, buf, n, static_cast<off_t>(at));
    if (got <= 0) return false;
    buf += got, n -= static_cast<std::size_t>(got), at += static_cast<uint64_t>(got);
  }
  return true;
}
// A page at a time, as the programs write theirs: a copy written in long runs is held
// in the page cache in large folios, and every later small write into one costs the
// kernel a walk over the whole folio (5.9 against 2.6 us a write, measured on ext4).
bool WriteFull(int fd, const uint8_t* buf, std::size_t n, uint64_t at) {
  while (n > 0) {
    const ssize_t put = ::pwrite(fd, buf, std::min(n, kPage), static_cast<off_t>(at));
    if (put <= 0) return false;
    buf += put, n -= static_cast<std::size_t>(put), at += static_cast<uint64_t>(put);
  }
  return true;
}

// The ranges of `fd` below `size` that hold data (not holes), in order.
std::vector<std::pair<uint64_t, uint64_t>> DataRanges(int fd, uint64_t size) {
  std::vector<std::pair<uint64_t, uint64_t>> ranges;
  for (off_t at = 0; static_cast<uint64_t>(at) < size;) {
    const off_t data = ::lseek(fd, at, SEEK_DATA);
    if (data < 0) break;
    off_t hole = ::lseek(fd, data, SEEK_HOLE);
    if (hole < 0) hole = static_cast<off_t>(size);
    ranges.emplace_back(data, hole);
    at = hole;
  }
  return ranges;
}

// Gives `to` the length, mode and bytes of `from`, writing each run of differing pages
// once. Past the old end of `to` every page that holds data in `from` is written, zeros
// or not, so that the copy's blocks are as allocated as the kept file's (a save that
// writes into a hole allocates a block, which an operator's files would not ask of it);
// the kept file's holes stay holes. The bytes written, or -1.
int64_t MatchFile(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  struct stat want{};
  const bool known = ::fstat(in, &want) == 0;
  const mode_t mode = want.st_mode & 07777;
  // Writable by its owner while it is mended (a case may have taken the right away, or
  // the kept file never had it); its mode is the kept file's once done.
  ::chmod(to.c_str(), mode | S_IWUSR);
  const int out = known ? ::open(to.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode | S_IWUSR) : -1;
  bool ok = out >= 0;
  const uint64_t size = static_cast<uint64_t>(want.st_size);
  struct stat have{};
  ok = ok && ::fstat(out, &have) == 0;
  // Pages from here on are new to `to`.
  const uint64_t fresh = ok ? std::min(static_cast<uint64_t>(have.st_size), size) : 0;
  if (ok && static_cast<uint64_t>(have.st_size) != size) ok = ::ftruncate(out, want.st_size) == 0;
  const auto data = ok && fresh < size ? DataRanges(in, size) : std::vector<std::pair<uint64_t, uint64_t>>{};
  std::size_t range = 0;
  std::vector<uint8_t> a(ok ? kChunk : 0), b(ok ? kChunk : 0);
  int64_t written = 0;
  // Whether the page at `at` must be written though its bytes match (ascending `at`).
  auto mustWrite = [&](uint64_t at) {
    if (at + kPage <= fresh) return false;
    while (range < data.size() && data[range].second <= at) ++range;
    return range < data.size() && data[range].first < at + kPage;
  };
  auto differs = [&](std::size_t p, std::size_t len, uint64_t at) {
    return std::memcmp(a.data() + p, b.data() + p, len) != 0 || mustWrite(at + p);
  };
  for (uint64_t at = 0; ok && at < size; at += kChunk) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kChunk, size - at));
    // What lies past the old end is not read: the reads would fill the page cache with
    // zeros in the readahead's folios, which the writes would then land in.
    const std::size_t old = at < fresh ? static_cast<std::size_t>(std::min<uint64_t>(n, fresh - at)) : 0;
    std::memset(b.data() + old, 0, n - old);
    ok = ReadFull(in, a.data(), n, at) && ReadFull(out, b.data(), old, at);
    if (!ok || (at + n <= fresh && std::memcmp(a.data(), b.data(), n) == 0)) continue;
    for (std::size_t p = 0; ok && p < n;) {
      const std::size_t len = std::min(kPage, n - p);
      if (!differs(p, len, at)) {
        p += len;
        continue;
      }
      std::size_t end = p + len;
      while (end < n) {
        const std::size_t l = std::min(kPage, n - end);
        if (!differs(end, l, at)) break;
        end += l;
      }
      ok = WriteFull(out, a.data() + p, end - p, at + p);
      written += static_cast<int64_t>(end - p);
      p = end;
    }
  }
  if (ok) ok = ::fchmod(out, mode) == 0;
  ::close(in);
  if (out >= 0 && ::close(out) != 0) ok = false;
  return ok ? written : -1;
}
}  // namespace

int64_t MatchFolder(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::vector<std::pair<uint64_t, std::string>> files;  // length, path below both
  std::set<std::string> folders, names;
  fs::create_directories(to, ec);
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), from, ec).string();
    if (it->is_directory(ec))
      folders.insert(rel);
    else if (it->is_regular_file(ec))
      files.emplace_back(it->file_size(ec), rel);
    names.insert(rel);
  }
  if (ec) return -1;
  // What the cases added (a journal, a log, a folder) goes; what they changed into
  // something else is made again.
  std::vector<fs::path> extra;
  for (auto it = fs::recursive_directory_iterator(to, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), to, ec).string();
    const bool folder = it->is_directory(ec);
    if (!names.contains(rel) || folder != folders.contains(rel)) {
      extra.push_back(it->path());
      if (folder) it.disable_recursion_pending();
    }
  }
  if (ec) return -1;
  for (const auto& p : extra) fs::remove_all(p, ec);
  for (const auto& f : folders) fs::create_directories(fs::path(to) / f, ec);
  if (ec) return -1;
  // The largest first, on a few threads: a folder of a million records is some twenty
  // files of hundreds of megabytes.
  std::sort(files.rbegin(), files.rend());
  std::atomic<std::size_t> next{0};
  std::atomic<int64_t> written{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i; (i = next++) < files.size();) {
      const int64_t w = MatchFile(from + "/" + files[i].second, to + "/" + files[i].second);
      if (w < 0) failed = true;
      else written += w;
    }
  };
  const std::size_t threads = std::min<std::size_t>({8, std::max(1u, std::thread::hardware_concurrency()), files.size()});
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < threads; ++t) pool.emplace_back(work);
  work();
  for (auto& t : pool) t.join();
  return failed ? -1 : written.load();
}

void WriteBackPages(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::syncfs(fd);
    ::close(fd);
  }
}

const std::string* WorkingCopy(const std::string& filled, int slot) {
  struct Copy {
    std::string filled;
    std::unique_ptr<TempFolder> folder;
  };
  // One copy at a time in each slot: a million records' copy is some gigabytes.
  static Copy copies[2];
  Copy& copy = copies[slot == 1 ? 1 : 0];
  if (copy.filled != filled || !copy.folder) {
    copy.folder.reset();
    copy = {filled, std::make_unique<TempFolder>(true)};
  }
  const auto t0 = std::chrono::steady_clock::now();
  const int64_t written = MatchFolder(filled, copy.folder->Path());
  if (written < 0) {
    std::fprintf(stderr, "cannot make a working copy of %s in %s\n", filled.c_str(), copy.folder->Path().c_str());
    return nullptr;
  }
  const auto t1 = std::chrono::steady_clock::now();
  WriteBackPages(copy.folder->Path());
  const auto t2 = std::chrono::steady_clock::now();
  // What a case's fresh start costs, untimed (WS_BENCH_COPIES=0 keeps it quiet).
  if (const char* e = std::getenv("WS_BENCH_COPIES"); !e || std::strcmp(e, "0") != 0)
    std::fprintf(stderr, "working copy of %s: %.1f MB written in %.2f s, written back in %.2f s\n",
                 fs::path(filled).filename().c_str(), static_cast<double>(written) / 1e6,
                 std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
  return &copy.folder->Path();
}

const std::string* CaseCopy(benchmark::State& state, const std::string& filled, int slot) {
  const std::string* copy = WorkingCopy(filled, slot);
  if (!copy) state.SkipWithError("cannot make the working copy");
  return copy;
}

std::vector<int> BenchSizes() {
  std::vector<int> sizes;
  if (const char* e = std::getenv("WS_BENCH_SIZES"); e && *e) {
    for (const char* p = e; *p;) {
      char* end = nullptr;
      long v = std::strtol(p, &end, 10);
      if (end == p) break;
      if (v > 0) sizes.push_back(static_cast<int>(v));
      p = *end == ',' ? end + 1 : end;
    }
  }
  if (sizes.empty()) sizes = {1000, 100000, 1000000};
  return sizes;
}

std::string DateText(int dayOffset) {
  using namespace std::chrono;
  year_month_day d{sys_days{year{2024} / January / 1} + days{dayOffset}};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02u%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return buf;
}

// ---- the counting share ----

namespace {
// WS_BENCH_TRACE=FILE: every statement of the share, with its file, offset, length and
// the return addresses that led to it (relative to the program, for addr2line).
FILE* TraceFile() {
  static FILE* f = [] {
    const char* p = std::getenv("WS_BENCH_TRACE");
    return p && *p ? std::fopen(p, "w") : nullptr;
  }();
  return f;
}
void Trace(const char* op, const std::string& name, uint64_t offset, uint64_t length) {
  FILE* f = TraceFile();
  if (!f) return;
  void* frames[24];
  int n = ::backtrace(frames, 24);
  Dl_info self{};
  ::dladdr(reinterpret_cast<void*>(&TraceFile), &self);
  std::fprintf(f, "%s %s %llu %llu", op, name.c_str(), static_cast<unsigned long long>(offset),
               static_cast<unsigned long long>(length));
  for (int i = 2; i < n; ++i)
    std::fprintf(f, " %lx", static_cast<unsigned long>(static_cast<char*>(frames[i]) - static_cast<char*>(self.dli_fbase)) - 1);
  std::fputc('\n', f);
}

class CountingFile final : public OpenFile {
 public:
  CountingFile(IoCounts& c, std::unique_ptr<OpenFile> real, std::string name = {})
      : c_(c), real_(std::move(real)), name_(std::move(name)) {}
  int ReadAt(uint64_t o, std::span<uint8_t> b, std::size_t& g) override {
    ++c_.statements;
    ++c_.reads;
    int e = real_->ReadAt(o, b, g);
    c_.bytesRead += g;
    Trace("R", name_, o, g);
    return e;
  }
  int WriteAt(uint64_t o, std::span<const uint8_t> d) override {
    Trace("W", name_, o, d.size());
    ++c_.statements;
    ++c_.writes;
    c_.bytesWritten += d.size();
    return real_->WriteAt(o, d);
  }
  int Size(uint64_t& s) override { return Trace("S", name_, 0, 0), ++c_.statements, real_->Size(s); }
  int Lock(uint64_t o, uint64_t l, bool x) override { return Trace("L", name_, o, l), ++c_.statements, real_->Lock(o, l, x); }
  int Unlock(uint64_t o, uint64_t l) override { return Trace("U", name_, o, l), ++c_.statements, real_->Unlock(o, l); }
  int TestLocked(uint64_t o, uint64_t l, bool& e) override {
    return Trace("T", name_, o, l), ++c_.statements, real_->TestLocked(o, l, e);
  }
  int Sync() override { return ++c_.statements, ++c_.syncs, real_->Sync(); }
  int Truncate(uint64_t size) override { return ++c_.statements, real_->Truncate(size); }
  int SyncData() override { return ++c_.statements, ++c_.syncs, real_->SyncData(); }
  int Close() override {
    Trace("C", name_, 0, 0);
    ++c_.statements;
    ++c_.closes;
    return real_->Close();
  }
  bool IsAt(const std::string& p) override { return Trace("I", name_, 0, 0), ++c_.statements, real_->IsAt(p); }
  // A share is read by statements only.
  const uint8_t* MapForRead(uint64_t) override { return nullptr; }

 private:
  IoCounts& c_;
  std::unique_ptr<OpenFile> real_;
  std::string name_;
};
std::string BaseName(const std::string& p) { return fs::path(p).filename().string(); }
}  // namespace

int CountingShareEnv::Wrap(int e, std::unique_ptr<OpenFile>& out, const std::string& path) {
  Trace("O", BaseName(path), 0, 0);
  ++counts.statements;
  ++counts.opens;
  if (e == 0) out = std::make_unique<CountingFile>(counts, std::move(out), BaseName(path));
  return e;
}
int CountingShareEnv::Open(const std::string& p, std::unique_ptr<OpenFile>& out) {
  return Wrap(Posix().Open(p, out), out, p);
}
int CountingShareEnv::OpenExisting(const std::string& p, std::unique_ptr<OpenFile>& out) {
  return Wrap(Posix().OpenExisting(p, out), out, p);
}
int CountingShareEnv::OpenForReading(const std::string& p, std::unique_ptr<OpenFile>& out) {
  return Wrap(Posix().OpenForReading(p, out), out, p);
}
PathKind CountingShareEnv::Kind(const std::string& p) { return Trace("K", BaseName(p), 0, 0), ++counts.statements, Posix().Kind(p); }
int CountingShareEnv::FileSize(const std::string& p, uint64_t& s) {
  return Trace("F", BaseName(p), 0, 0), ++counts.statements, Posix().FileSize(p, s);
}
int CountingShareEnv::CreateFolder(const std::string& p) { return ++counts.statements, Posix().CreateFolder(p); }
int CountingShareEnv::Remove(const std::string& p) { return ++counts.statements, Posix().Remove(p); }
int CountingShareEnv::Rename(const std::string& a, const std::string& b) {
  return ++counts.statements, Posix().Rename(a, b);
}
int CountingShareEnv::RenameNoReplace(const std::string& a, const std::string& b) {
  return ++counts.statements, Posix().RenameNoReplace(a, b);
}
int CountingShareEnv::SyncFolder(const std::string& p) {
  return ++counts.statements, ++counts.syncs, Posix().SyncFolder(p);
}

// ---- SQLite's counting layer ----

namespace {
SqliteIoCounts gCounts;
sqlite3_vfs* gReal = nullptr;
sqlite3_vfs gVfs;

struct CFile {
  sqlite3_file base;
  sqlite3_file* real;  // allocated right behind
};
sqlite3_file* R(sqlite3_file* f) { return reinterpret_cast<CFile*>(f)->real; }

int xClose(sqlite3_file* f) {
  ++gCounts.statements;
  return R(f)->pMethods ? R(f)->pMethods->xClose(R(f)) : SQLITE_OK;
}
int xRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
  ++gCounts.statements;
  ++gCounts.reads;
  gCounts.bytesRead += static_cast<uint64_t>(n);
  return R(f)->pMethods->xRead(R(f), b, n, o);
}
int xWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  ++gCounts.statements;
  ++gCounts.writes;
  gCounts.bytesWritten += static_cast<uint64_t>(n);
  return R(f)->pMethods->xWrite(R(f), b, n, o);
}
int xTruncate(sqlite3_file* f, sqlite3_int64 s) { return ++gCounts.statements, R(f)->pMethods->xTruncate(R(f), s); }
int xSync(sqlite3_file* f, int fl) { return ++gCounts.statements, ++gCounts.syncs, R(f)->pMethods->xSync(R(f), fl); }
int xFileSize(sqlite3_file* f, sqlite3_int64* s) { return ++gCounts.statements, R(f)->pMethods->xFileSize(R(f), s); }
int xLock(sqlite3_file* f, int l) { return ++gCounts.statements, R(f)->pMethods->xLock(R(f), l); }
int xUnlock(sqlite3_file* f, int l) { return ++gCounts.statements, R(f)->pMethods->xUnlock(R(f), l); }
int xCheckReservedLock(sqlite3_file* f, int* o) {
  return ++gCounts.statements, R(f)->pMethods->xCheckReservedLock(R(f), o);
}
// Questions answered from memory, not statements.
int xFileControl(sqlite3_file* f, int op, void* a) { return R(f)->pMethods->xFileControl(R(f), op, a); }
int xSectorSize(sqlite3_file* f) { return R(f)->pMethods->xSectorSize(R(f)); }
int xDeviceCharacteristics(sqlite3_file* f) { return R(f)->pMethods->xDeviceCharacteristics(R(f)); }
int xShmMap(sqlite3_file* f, int i, int sz, int e, void volatile** p) {
  return ++gCounts.statements, R(f)->pMethods->xShmMap(R(f), i, sz, e, p);
}
int xShmLock(sqlite3_file* f, int o, int n, int fl) { return ++gCounts.statements, R(f)->pMethods->xShmLock(R(f), o, n, fl); }
void xShmBarrier(sqlite3_file* f) { R(f)->pMethods->xShmBarrier(R(f)); }
int xShmUnmap(sqlite3_file* f, int d) { return ++gCounts.statements, R(f)->pMethods->xShmUnmap(R(f), d); }
int xFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
  *p = nullptr;  // no maps: every read a statement, as on a share
  (void)f, (void)o, (void)n;
  return SQLITE_OK;
}
int xUnfetch(sqlite3_file*, sqlite3_int64, void*) { return SQLITE_OK; }

const sqlite3_io_methods kMethods = {3,         xClose,  xRead,   xWrite,   xTruncate,     xSync,
                                     xFileSize, xLock,   xUnlock, xCheckReservedLock, xFileControl, xSectorSize,
                                     xDeviceCharacteristics, xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch,
                                     xUnfetch};

int vOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  ++gCounts.statements;
  CFile* c = reinterpret_cast<CFile*>(f);
  c->real = reinterpret_cast<sqlite3_file*>(c + 1);
  int rc = gReal->xOpen(gReal, name, c->real, flags, outFlags);
  f->pMethods = c->real->pMethods ? &kMethods : nullptr;
  return rc;
}
int vDelete(sqlite3_vfs*, const char* n, int d) { return ++gCounts.statements, gReal->xDelete(gReal, n, d); }
int vAccess(sqlite3_vfs*, const char* n, int fl, int* o) { return ++gCounts.statements, gReal->xAccess(gReal, n, fl, o); }
int vFullPathname(sqlite3_vfs*, const char* n, int k, char* o) { return gReal->xFullPathname(gReal, n, k, o); }
}  // namespace

SqliteIoCounts& SqliteCounts() { return gCounts; }

const char* CountingVfs() {
  if (!gReal) {
    gReal = sqlite3_vfs_find(nullptr);
    gVfs = *gReal;
    gVfs.zName = "counting";
    gVfs.szOsFile = static_cast<int>(sizeof(CFile)) + gReal->szOsFile;
    gVfs.xOpen = vOpen;
    gVfs.xDelete = vDelete;
    gVfs.xAccess = vAccess;
    gVfs.xFullPathname = vFullPathname;
    gVfs.pNext = nullptr;
    sqlite3_vfs_register(&gVfs, 0);
  }
  return "counting";
}

bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

sqlite3* OpenPeer(const std::string& path, const char* journalMode, bool counted) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, counted ? CountingVfs() : nullptr) != SQLITE_OK ||
      !Exec(db, std::string("PRAGMA journal_mode=") + journalMode) || !Exec(db, "PRAGMA synchronous=OFF")) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace krt::bench
