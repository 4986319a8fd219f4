#pragma once
// The file primitives every reader and writer of the suite goes through: handles of
// open files (record access with a fixed record length, or byte access), record locks
// and whole-file locks, extending with blank records, and the retry rule.
//
// Locks behave as on the platform the files come from: mandatory and per handle. A
// lock taken through one handle blocks reads and writes of its bytes through every
// other handle of this program and of other programs; every read and write first asks
// whether its bytes are locked elsewhere and fails with kErrLocked (70) when they are.
// An operation of many statements on one file may ask once for the whole file instead
// (BeginQuiet): while nothing was locked, its statements skip their own question.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/FileEnv.h"

namespace krt {

class StagedWrites;

// Open parameters of the platform; every open of the suite passes kAccessReadWrite,
// kLockShared and kRangeHigh.
constexpr int kRangeLow = 0;    // handles 1-255
constexpr int kRangeHigh = -1;  // handles 256-511
constexpr int kAccessRead = 1, kAccessWrite = 2, kAccessReadWrite = 3;
constexpr int kLockShared = 4;

class FileStore {
 public:
  explicit FileStore(FileEnv& env = FileEnv::Posix());
  ~FileStore();
  FileStore(const FileStore&) = delete;
  FileStore& operator=(const FileStore&) = delete;

  FileEnv& Env() { return env_; }

  // Opens a file for record access. False with error 0 for a refused argument (empty
  // path, bad range, access or lock); false with the failure's number when the open
  // itself fails. A missing file is created empty; a missing folder fails.
  bool OpenRandomFile(std::string_view label, std::string_view path, int16_t& handle, int range, int access,
                      int lock, int recordLength, int& error);
  // As OpenRandomFile, but a missing file is not created: false with kErrFileNotFound.
  bool OpenExistingRandomFile(std::string_view label, std::string_view path, int16_t& handle, int range, int access,
                              int lock, int recordLength, int& error);
  // Opens a file for byte access.
  bool OpenBinaryFile(std::string_view label, std::string_view path, int16_t& handle, int range, int access,
                      int lock, int& error);
  // Closes the handle and sets it to 0; false for handle 0. When the close itself fails
  // (a network folder may report a lost write only then), false with the error and the
  // caller's handle keeps its value; the file is closed all the same and the handle
  // number free again.
  bool CloseFileNo(int16_t& handle, int& error);
  // As CloseFileNo for the program: the handle and its locks are given up. Where the
  // file's folder is local (asked once per folder), the file itself stays open, with
  // its in-use mark, for the next open of the same path, which then costs no open and
  // no close; on a network share (or one not known to be local) it is closed, since
  // that is where a share reports a lost write. For the write sets a save opens.
  bool ReleaseFileNo(int16_t& handle, int& error);
  // Opens the path for record access as OpenRandomFile would, but only from the file a
  // release kept open, where the path still names it: false (nothing opened, nothing
  // asked but the name) where none is kept or the kept one was removed or replaced.
  bool ReopenKeptFile(std::string_view path, int16_t& handle, int recordLength);
  // Closes the files kept open by ReleaseFileNo.
  void CloseKeptFiles();
  std::size_t KeptFiles() const { return kept_.size(); }
  // While the files of one set are opened (the write set of a save): the names of the
  // folder of `path` are looked at once (FileEnv::NamesStamp), and a kept file of that
  // folder found at its name under the same stamp before is taken again without a
  // question of its name. Nothing is asked on a share, which keeps no files.
  void BeginSetOpen(const std::string& path);
  void EndSetOpen() {
    setStamp_ = 0;
    setOpen_ = false;
  }
  void CloseAll();

  // Locks record n (1 or more) or the whole file (0 or less) through the handle. Makes
  // 7 tries with the retry pause between them: immediate tries would all fall inside
  // the few microseconds another PC holds the lock for its save.
  bool LockRecordRetry(int16_t handle, int32_t recordNo, int& error);
  bool UnlockRecord(int16_t handle, int32_t recordNo, int& error);

  // One file statement each, not retried (the caller's RetryRule does that). A read
  // beyond the end leaves the bytes it does not find untouched and succeeds.
  int GetRecord(int16_t handle, int32_t recordNo, std::span<uint8_t> out);
  int PutRecord(int16_t handle, int32_t recordNo, std::span<const uint8_t> data);
  // Record recordNos[i] from the i-th record of `data`, one write each: the mirror
  // values a move renumbers, for a write unit to keep.
  int PutRecordList(int16_t handle, std::span<const int32_t> recordNos, std::span<const uint8_t> data);
  // Byte access at an offset counted from 0; works on both kinds of handle.
  int GetBytes(int16_t handle, uint64_t offset, std::span<uint8_t> out, std::size_t* got = nullptr);
  int PutBytes(int16_t handle, uint64_t offset, std::span<const uint8_t> data);
  int Length(int16_t handle, uint64_t& length);
  // Cuts the file to `length` bytes in place. Refused (kErrLocked) while any of its
  // bytes is locked elsewhere.
  int Truncate(int16_t handle, uint64_t length);

  // Asks once whether any data bytes of the file are locked elsewhere. When none are,
  // the handle's statements skip their own question until EndQuiet; when some are, they
  // go on asking. Either way kErrNone unless the question itself fails. For operations
  // of a few hundred microseconds that would otherwise ask before each of dozens of
  // statements; a lock taken meanwhile is seen by the next operation.
  int BeginQuiet(int16_t handle);
  void EndQuiet(int16_t handle);

  // While a write unit is open (see Journal.h), PutRecord and PutBytes of every handle
  // keep their bytes in the unit's StagedWrites instead of writing them; GetRecord,
  // GetBytes and Length of a handle see what the unit keeps for its file. Returns the
  // staging that was in force, for the unit to put back when it ends.
  StagedWrites* SetStaging(StagedWrites* staging) {
    StagedWrites* before = staging_;
    staging_ = staging;
    // What a unit's holds knew belongs to that unit (see Hold).
    ReleaseHolds();
    return before;
  }
  StagedWrites* Staging() const { return staging_; }
  // Straight to and from the file, past the staging and without asking about locks:
  // for the journal itself and for applying a unit's writes, which were asked about
  // when they were staged (and are made under the ledger's lock).
  int WriteThrough(int16_t handle, uint64_t offset, std::span<const uint8_t> data);
  // The same of parts that follow one another from `offset` on (OpenFile::WriteAtV).
  int WriteThroughV(int16_t handle, uint64_t offset, std::span<const std::span<const uint8_t>> parts);
  int ReadThrough(int16_t handle, uint64_t offset, std::span<uint8_t> out, std::size_t& got);
  // For applying a write unit, past the staging and the lock questions as WriteThrough:
  // where the file's folder is local, its bytes from..to (cut to its length: `end`)
  // writable in place (OpenFile::MapForWrite), the address of its first byte; null on
  // a share, where a statement must write them.
  uint8_t* WritableInPlace(int16_t handle, uint64_t from, uint64_t to, uint64_t& end);
  // Whether no page of those bytes holds writes not yet on the disk (OpenFile::PagesClean).
  bool PagesClean(int16_t handle, uint64_t from, uint64_t to);
  // The open file behind the handle (null for none), for a write unit's writes to it made
  // by another thread while the store is left alone; a failure met there is kept as the
  // last failure afterwards (NoteFailure).
  OpenFile* FileOf(int16_t handle) {
    ReleaseHolds();  // its length changes as WriteThrough's would
    Entry* e = Find(handle);
    return e ? e->file.get() : nullptr;
  }
  void NoteFailure(int err) const { Note(err); }
  // Forces what was written through the handle to the disk.
  int SyncFile(int16_t handle);

  // Holds a file's length for the open write unit: asked once through any held handle
  // of the file, then known until the hold ends. The unit's writer holds the lock every
  // writer of the file takes and keeps its own writes in the unit (Length adds them),
  // so nothing else changes the length meanwhile. A hold ends when the staging changes,
  // when this store gives up any lock, and at a write of a held file past the staging
  // (through any handle). Only on a
  // local folder (a share's server may lose the lock). Locks elsewhere are not held:
  // another program may lock a record at any moment, so each operation still asks.
  void Hold(int16_t handle);
  // Whether the handle holds an exclusive lock of record n (or of the whole file).
  bool HoldsLock(int16_t handle, int32_t recordNo) const;
  // Where the file's folder is local, asks for its written bytes from `offset` on
  // (`length` of them, 0 for all) to go to the disk now, without waiting: a large write
  // unit's files and journal are then mostly on the disk by their syncs.
  void StartWriteBack(int16_t handle, uint64_t offset, uint64_t length);
  // Whether the handle's file lies in a folder on this PC (a share's does not).
  bool IsLocal(int16_t handle) const {
    const Entry* e = Find(handle);
    return e && e->local;
  }
  // Forces the folder's entries to the disk where the folder is local and a file may
  // have been made in it since this store last forced them (a share's server makes
  // its entries at once): a file synced but not yet entered in its folder is lost to a
  // power cut with everything in it. For the synced commit points.
  int SyncFolderOfNewFiles(const std::string& folder);

  // Reads in place, where the file's folder is local (asked once per folder): MapFile
  // asks the file's length (one statement) and maps that much read-only, for the
  // operation that asks; `inPlace` false (nothing asked) on a share, where the file
  // cannot be mapped, and while the open write unit keeps writes for the file.
  // ReadInPlace then asks about locks as a read would and gives the address of the
  // bytes; null where a statement must read them instead (past the mapped length, or
  // once the write unit keeps writes for the file). The bytes are the file's own,
  // shared with every write to it; the address stays valid until the file is closed.
  // `base` is the address of the file's first byte when it is read in place.
  int MapFile(int16_t handle, bool& inPlace, uint64_t& length, const uint8_t*& base);
  int ReadInPlace(int16_t handle, uint64_t offset, std::size_t length, const uint8_t*& at);
  // Whether the handle's statements skip their question about locks (BeginQuiet).
  bool IsQuiet(int16_t handle) const {
    const Entry* e = Find(handle);
    return e && e->quiet;
  }
  // Writes kept by write units so far. While it stands, a file the open unit kept no
  // writes for still has none, and its map shows what a read would.
  uint64_t StagedCount() const { return stagedCount_; }

  // The error of the last file statement that failed (a read, a write, a sync, a lock),
  // kept until ClearLastFailure: what an operation that gave up tells the operator
  // (locked elsewhere, disk full). kErrNone when none failed; a statement that went
  // through on a try after a lock held elsewhere leaves none behind.
  int LastFailure() const { return lastFailure_; }
  void ClearLastFailure() { lastFailure_ = kErrNone; }
  void ForgetLockedFailure() const {
    if (lastFailure_ == kErrLocked) lastFailure_ = kErrNone;
  }

  bool IsOpen(int16_t handle) const;
  int RecordLength(int16_t handle) const;  // 0 for byte access or a closed handle
  const std::string& PathOf(int16_t handle) const;

  // Whether the file is open in another program (or through another handle of this
  // one): every open holds a shared lock on a sentinel range, which is asked about (a
  // question that needs no right to write the file). Maintenance asks this before it
  // overwrites or deletes a data file. A name that is no regular file sets `error`.
  bool IsFileInUse(const std::string& path, int& error);

  // The pause of the retry rule in milliseconds, and how a pause is taken (tests count
  // or shorten pauses through it).
  int RetryInterval() const { return retryInterval_; }
  void SetRetryInterval() { retryInterval_ = 10; }
  void SetRetryIntervalMs(int ms) { retryInterval_ = ms; }
  void Pause() const;
  void SetPauseFunction(std::function<void(int ms)> f) { pause_ = std::move(f); }

 private:
  struct Range { uint64_t offset, length; };
  struct Entry {
    std::unique_ptr<OpenFile> file;
    std::string path;
    std::size_t pathHash = 0;
    int recordLength = 0;  // 0: byte access
    std::vector<Range> locks;
    bool quiet = false;  // nothing was locked elsewhere when the operation began
    bool local = false;  // the folder lies on this PC: reads may come from a map
    const uint8_t* map = nullptr;
    uint64_t mapped = 0;  // the file's length when last mapped
    uint64_t stamp = 0;   // the number of the folder's names stamp under which the file was at its name
    bool held = false;         // see Hold
    bool heldKnown = false;    // heldLength is the file's length
    uint64_t heldLength = 0;   // before the unit's kept writes
  };
  Entry* Find(int16_t handle);
  const Entry* Find(int16_t handle) const;
  // Two handles of one file (a lookup's and a write set's).
  static bool SameFile(const Entry& a, const Entry& b) { return a.pathHash == b.pathHash && a.path == b.path; }
  // Empties a slot: its file (closed or moved to the kept files before), locks and map.
  void Free(Entry& e);
  bool Open(std::string_view path, int16_t& handle, int range, int access, int lock, int recordLength, bool create,
            int& error, bool keptOnly = false);
  // The kept file of the path, where it still is the file the path names (one question
  // of the name); null where none is kept, or the kept one was removed or replaced (it
  // is closed then).
  // `inSet`: the path lies in the folder of the set being opened, whose names were looked at.
  // `keptPath` takes the kept file's path (its text) wherever one of the path was kept.
  std::unique_ptr<OpenFile> TakeKept(std::string_view path, std::size_t pathHash, bool inSet, std::string& keptPath);
  int Probe(Entry& e, uint64_t offset, uint64_t length);
  static int SizeOf(Entry& e, uint64_t& size);
  // SizeOf, known for a held file once any handle of it asked.
  int HeldSize(Entry& e, uint64_t& size);
  void ReleaseHolds() {
    if (!held_.empty()) ReleaseHeld();
  }
  void ReleaseHeld();
  // Ends the holds where `e` is a held file, written past the staging.
  void WrittenPastStaging(const Entry& e);
  bool LockRange(const Entry& e, int32_t recordNo, Range& r) const;

  bool LocalFolderOf(const std::string& path);
  void CloseKept(const std::string& path);

  FileEnv& env_;
  struct Kept {
    std::string path;
    std::unique_ptr<OpenFile> file;
    uint64_t stamp = 0;
    std::size_t pathHash = 0;
  };
  static std::string_view FolderOf(std::string_view path);
  std::string setFolder_;
  // While a set is opened: whether its folder is local, and the number of its names
  // stamp (0: none). Numbers are never given twice, so a number taken over from a
  // stamp no longer listed matches no later one.
  bool setOpen_ = false, setLocal_ = false;
  uint64_t setStamp_ = 0, nextStampNumber_ = 1;
  static constexpr std::size_t kStampsNumbered = 8;
  std::vector<std::pair<std::string, uint64_t>> stampNumbers_;
  std::vector<Kept> kept_;
  std::vector<std::pair<std::string, bool>> localFolders_;
  // Folders forced since the last open that may have made a file.
  std::vector<std::string> syncedFolders_;
  std::vector<Entry> entries_;  // index = handle - 1, handles 1..511
  std::vector<int16_t> held_;   // the handles held (some may have been freed since)
  // The held handles that asked their file's length, with the hash of its path.
  std::vector<std::pair<std::size_t, int16_t>> heldKnown_;
  std::array<int, 2> freeFrom_{1, 256};  // no free handle below these, low and high range
  int retryInterval_ = 10;
  std::function<void(int)> pause_;
  StagedWrites* staging_ = nullptr;
  uint64_t stagedCount_ = 0;
  int Note(int err) const {
    if (err != kErrNone) lastFailure_ = err;
    return err;
  }
  mutable int lastFailure_ = kErrNone;
};

// The retry rule: one count per procedure call, shared by all its file statements. A
// statement failing with kErrLocked is tried again after a pause while the count is
// 10 or less, so a call pauses at most 11 times; any other failure ends it at once.
class RetryRule {
 public:
  explicit RetryRule(const FileStore& store) : store_(store) {}
  template <class Statement>
  int Run(Statement&& statement) {
    for (bool waited = false;; waited = true) {
      int e = statement();
      if (e == kErrNone && waited) store_.ForgetLockedFailure();
      if (e != kErrLocked || count_ > 10) return e;
      store_.Pause();
      ++count_;
    }
  }
  int Pauses() const { return count_; }

 private:
  const FileStore& store_;
  int count_ = 0;
};

}  // namespace krt
