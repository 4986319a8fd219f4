#include "common/FileStore.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "common/StagedWrites.h"
#include "common/Text.h"

namespace krt {
namespace {
constexpr int kMaxHandle = 511;
constexpr int kLockTries = 7;
// A whole-file lock covers every record but stops short of the in-use sentinel.
constexpr uint64_t kWholeFileLength = kInUseSentinelOffset;
// Files kept open after their release, at most: the write sets of every ledger.
constexpr std::size_t kMostKept = 96;
}  // namespace

FileStore::FileStore(FileEnv& env) : env_(env), entries_(kMaxHandle) {}

FileStore::~FileStore() { CloseAll(); }

FileStore::Entry* FileStore::Find(int16_t handle) {
  if (handle < 1 || handle > kMaxHandle) return nullptr;
  Entry& e = entries_[static_cast<std::size_t>(handle - 1)];
  return e.file ? &e : nullptr;
}

const FileStore::Entry* FileStore::Find(int16_t handle) const {
  return const_cast<FileStore*>(this)->Find(handle);
}

bool FileStore::Open(std::string_view rawPath, int16_t& handle, int range, int access, int lock, int recordLength,
                     bool create, int& error, bool keptOnly) {
  error = kErrNone;
  const std::string_view path = TrimmedSpaces(rawPath);
  if (path.empty()) return false;
  int first, last;
  if (range == kRangeHigh) {
    first = 256, last = 511;
  } else if (range == kRangeLow) {
    first = 1, last = 255;
  } else {
    return false;
  }
  if (access < 1 || access > 3 || lock < 0 || lock > 4) return false;
  int freeHandle = 0;
  // Every handle below the range's hint is in use: a save opens some fifty files while
  // the standing sets hold eighty more.
  int& hint = freeFrom_[range == kRangeHigh ? 1 : 0];
  for (int h = std::max(first, hint); h <= last; ++h) {
    if (!entries_[static_cast<std::size_t>(h - 1)].file) {
      freeHandle = h;
      break;
    }
  }
  if (freeHandle == 0) {
    error = kErrTooManyFiles;
    return false;
  }
  const std::size_t pathHash = std::hash<std::string_view>{}(path);
  // A file of the set being opened: its folder's locality and names stamp were asked
  // when the set began.
  const bool inSetFolder = setOpen_ && FolderOf(path) == setFolder_;
  const bool inSet = inSetFolder && setStamp_ != 0;
  // A kept file gives its path's text too: a save takes some fifty again.
  std::string owned;
  std::unique_ptr<OpenFile> file = TakeKept(path, pathHash, inSet, owned);
  if (!file && keptOnly) return false;
  if (owned.empty()) owned.assign(path);
  // Taken again or opened by its name after the stamp was read: at its name under it.
  const uint64_t stamp = inSet ? setStamp_ : 0;
  if (!file) {
    // Another program may have made the file without its folder forced yet.
    syncedFolders_.clear();
    if (int e = create ? env_.Open(owned, file) : env_.OpenExisting(owned, file); e != kErrNone) {
      error = e;
      return false;
    }
    // Mark the file as open in this program; shared, so any number of programs may.
    if (int e = file->Lock(kInUseSentinelOffset, kInUseSentinelLength, false); e != kErrNone) {
      error = e;
      return false;
    }
  }
  Entry& entry = entries_[static_cast<std::size_t>(freeHandle - 1)];
  entry.file = std::move(file);
  entry.local = inSetFolder ? setLocal_ : LocalFolderOf(owned);
  entry.path = std::move(owned);
  entry.pathHash = pathHash;
  entry.recordLength = recordLength > 0 ? recordLength : 0;
  entry.locks.clear();
  entry.quiet = false;
  entry.map = nullptr;
  entry.mapped = 0;
  entry.stamp = stamp;
  handle = static_cast<int16_t>(freeHandle);
  hint = freeHandle + 1;
  return true;
}

std::unique_ptr<OpenFile> FileStore::TakeKept(std::string_view path, std::size_t pathHash, bool inSet,
                                              std::string& keptPath) {
  std::unique_ptr<OpenFile> file;
  for (auto it = kept_.begin(); it != kept_.end(); ++it) {
    if (it->pathHash != pathHash || it->path != path) continue;
    // Used again only while the path still names that very file: a file removed or
    // replaced meanwhile is closed and the path opened afresh. No name of the folder
    // changed since the file was last found at its name: it still is.
    const bool unchanged = inSet && it->stamp == setStamp_;
    if (unchanged || it->file->IsAt(it->path)) file = std::move(it->file);
    keptPath = std::move(it->path);
    // Out of the list without moving every later one along (a save takes some fifty).
    if (it != kept_.end() - 1) *it = std::move(kept_.back());
    kept_.pop_back();
    break;
  }
  return file;
}

bool FileStore::ReopenKeptFile(std::string_view path, int16_t& handle, int recordLength) {
  int error = kErrNone;
  return Open(path, handle, kRangeHigh, kAccessReadWrite, kLockShared, recordLength, false, error, true);
}

bool FileStore::OpenRandomFile(std::string_view, std::string_view path, int16_t& handle, int range, int access,
                               int lock, int recordLength, int& error) {
  return Open(path, handle, range, access, lock, recordLength > 0 ? recordLength : 0, true, error);
}

bool FileStore::OpenExistingRandomFile(std::string_view, std::string_view path, int16_t& handle, int range, int access,
                                       int lock, int recordLength, int& error) {
  return Open(path, handle, range, access, lock, recordLength > 0 ? recordLength : 0, false, error);
}

bool FileStore::OpenBinaryFile(std::string_view, std::string_view path, int16_t& handle, int range, int access,
                               int lock, int& error) {
  return Open(path, handle, range, access, lock, 0, true, error);
}

bool FileStore::CloseFileNo(int16_t& handle, int& error) {
  error = kErrNone;
  if (handle == 0) return false;
  Entry* e = Find(handle);
  if (!e) {
    error = kErrBadFileNumber;
    return false;
  }
  // Closing the open file releases its locks, as closing a handle did. A failed close
  // closes the file all the same; only the caller's handle keeps its value, so that it
  // sees the failure.
  if (!e->locks.empty()) ReleaseHolds();
  const int closed = e->file->Close();
  Free(*e);
  if (closed != kErrNone) {
    error = closed;
    return false;
  }
  handle = 0;
  return true;
}

std::string_view FileStore::FolderOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash + 1);
}

void FileStore::BeginSetOpen(const std::string& path) {
  setStamp_ = 0;
  const std::string trimmed = TrimSpaces(path);
  setFolder_ = FolderOf(trimmed);
  setLocal_ = LocalFolderOf(setFolder_ + "x");
  setOpen_ = true;
  if (kept_.empty() || !setLocal_) return;
  const std::string stamp = env_.NamesStamp(setFolder_);
  if (stamp.empty()) return;
  // The stamps are compared by a number each: the same stamp, the same number.
  for (const auto& [text, number] : stampNumbers_)
    if (text == stamp) setStamp_ = number;
  if (setStamp_ == 0) {
    if (stampNumbers_.size() >= kStampsNumbered) stampNumbers_.erase(stampNumbers_.begin());
    stampNumbers_.emplace_back(stamp, nextStampNumber_);
    setStamp_ = nextStampNumber_++;
  }
}

bool FileStore::LocalFolderOf(const std::string& path) {
  const std::string_view folder = FolderOf(path);
  for (const auto& [f, local] : localFolders_)
    if (f == folder) return local;
  bool local = env_.IsLocalFolder(std::string(folder));
  localFolders_.emplace_back(std::string(folder), local);
  return local;
}

bool FileStore::ReleaseFileNo(int16_t& handle, int& error) {
  error = kErrNone;
  Entry* e = handle == 0 ? nullptr : Find(handle);
  if (!e || !e->local) return CloseFileNo(handle, error);
  // The handle's locks go as a close would take them; a lock that will not go takes
  // the file with it.
  if (!e->locks.empty()) ReleaseHolds();
  for (const Range& r : e->locks)
    if (e->file->Unlock(r.offset, r.length) != kErrNone) return CloseFileNo(handle, error);
  if (kept_.size() >= kMostKept) kept_.erase(kept_.begin());
  kept_.push_back({std::move(e->path), std::move(e->file), e->stamp, e->pathHash});
  Free(*e);
  handle = 0;
  return true;
}

void FileStore::CloseKept(const std::string& path) {
  std::erase_if(kept_, [&](const Kept& k) { return k.path == path; });
}

void FileStore::CloseKeptFiles() { kept_.clear(); }

void FileStore::CloseAll() {
  held_.clear();
  kept_.clear();
  for (auto& e : entries_) e = Entry{};
  freeFrom_ = {1, 256};
}

void FileStore::Free(Entry& e) {
  const int h = static_cast<int>(&e - entries_.data()) + 1;
  int& hint = freeFrom_[h >= 256 ? 1 : 0];
  hint = std::min(hint, h);
  // A handle number given again inside a write unit may name another file.
  if (staging_) staging_->ForgetHandle(static_cast<int16_t>(h));
  e = Entry{};
}

bool FileStore::LockRange(const Entry& e, int32_t recordNo, Range& r) const {
  if (recordNo <= 0) {
    r = {0, kWholeFileLength};
  } else {
    r = {static_cast<uint64_t>(recordNo - 1) * static_cast<uint64_t>(e.recordLength),
         static_cast<uint64_t>(e.recordLength)};
  }
  return true;
}

namespace {
bool Overlaps(uint64_t aOff, uint64_t aLen, uint64_t bOff, uint64_t bLen) {
  return aOff < bOff + bLen && bOff < aOff + aLen;
}
// Whether [lockOff, lockOff + lockLen) holds every byte of [off, off + len).
bool Covers(uint64_t lockOff, uint64_t lockLen, uint64_t off, uint64_t len) {
  return off >= lockOff && len <= lockLen && off - lockOff <= lockLen - len;
}
}  // namespace

bool FileStore::LockRecordRetry(int16_t handle, int32_t recordNo, int& error) {
  error = kErrNone;
  if (handle <= 0) return false;
  Entry* e = Find(handle);
  if (!e || e->recordLength == 0) return false;
  Range r;
  LockRange(*e, recordNo, r);
  int last = kErrNone;
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    if (attempt > 0) Pause();
    // A handle cannot lock bytes it already holds locked, as on the platform.
    bool ownOverlap = std::any_of(e->locks.begin(), e->locks.end(),
                                  [&](const Range& l) { return Overlaps(l.offset, l.length, r.offset, r.length); });
    last = ownOverlap ? kErrLocked : e->file->Lock(r.offset, r.length, true);
    if (last == kErrNone) {
      e->locks.push_back(r);
      return true;
    }
  }
  error = Note(last);
  return false;
}

bool FileStore::UnlockRecord(int16_t handle, int32_t recordNo, int& error) {
  error = kErrNone;
  if (handle <= 0) return false;
  Entry* e = Find(handle);
  if (!e || e->recordLength == 0) return false;
  Range r;
  LockRange(*e, recordNo, r);
  auto it = std::find_if(e->locks.begin(), e->locks.end(),
                         [&](const Range& l) { return l.offset == r.offset && l.length == r.length; });
  if (it == e->locks.end()) {
    // Unlocking bytes that this handle does not hold locked fails on the platform too.
    error = kErrNotLocked;
    return false;
  }
  // Once the lock is given up, another writer may change the files it guarded.
  ReleaseHolds();
  if (int err = e->file->Unlock(r.offset, r.length); err != kErrNone) {
    error = err;
    return false;
  }
  e->locks.erase(it);
  return true;
}

int FileStore::BeginQuiet(int16_t handle) {
  Entry* e = Find(handle);
  if (!e) return kErrBadFileNumber;
  e->quiet = false;
  bool locked = false;
  // The sentinel range above the data holds every open's shared lock: not asked.
  if (int err = e->file->TestLocked(0, kInUseSentinelOffset, locked); err != kErrNone) return err;
  e->quiet = !locked;
  return kErrNone;
}

void FileStore::EndQuiet(int16_t handle) {
  if (Entry* e = Find(handle)) e->quiet = false;
}

int FileStore::SizeOf(Entry& e, uint64_t& size) { return e.local ? e.file->LocalSize(size) : e.file->Size(size); }

void FileStore::Hold(int16_t handle) {
  Entry* e = Find(handle);
  if (!e || !staging_ || !e->local || e->held) return;
  e->held = true;
  e->heldKnown = false;
  held_.push_back(handle);
}

void FileStore::ReleaseHeld() {
  for (int16_t h : held_)
    if (Entry* e = Find(h)) e->held = e->heldKnown = false;
  held_.clear();
  heldKnown_.clear();
}

bool FileStore::HoldsLock(int16_t handle, int32_t recordNo) const {
  const Entry* e = Find(handle);
  if (!e || e->recordLength == 0) return false;
  Range r;
  LockRange(*e, recordNo, r);
  return std::any_of(e->locks.begin(), e->locks.end(), [&](const Range& l) { return Covers(l.offset, l.length, r.offset, r.length); });
}

void FileStore::WrittenPastStaging(const Entry& e) {
  // Only a held file's own write ends the holds: a unit's files are applied (on several
  // threads at once) after its holds ended, and then nothing here is shared.
  if (held_.empty()) return;
  bool held = e.held;
  for (std::size_t i = 0; i < held_.size() && !held; ++i) {
    const Entry* o = Find(held_[i]);
    held = o && o->held && SameFile(*o, e);
  }
  if (held) ReleaseHeld();
}

int FileStore::HeldSize(Entry& e, uint64_t& size) {
  if (e.held && !e.heldKnown) {
    // Another handle of the same file may have asked (a lookup's and the write set's).
    // Only the handles that know theirs are looked through, by the hash of their paths
    // first: a unit holds some thirty handles, and each one's first question would walk
    // them all.
    for (const auto& [hash, h] : heldKnown_) {
      if (hash != e.pathHash) continue;
      const Entry* o = Find(h);
      if (o && o->heldKnown && SameFile(*o, e)) {
        e.heldLength = o->heldLength;
        e.heldKnown = true;
        break;
      }
    }
  }
  if (e.heldKnown) {
    size = e.heldLength;
    return kErrNone;
  }
  const int err = SizeOf(e, size);
  if (err == kErrNone && e.held) {
    e.heldLength = size;
    e.heldKnown = true;
    heldKnown_.emplace_back(e.pathHash, static_cast<int16_t>(&e - entries_.data() + 1));
  }
  return err;
}

int FileStore::Probe(Entry& e, uint64_t offset, uint64_t length) {
  if (length == 0 || e.quiet) return kErrNone;
  // Bytes under a lock this handle holds on a local folder: its exclusive lock leaves no
  // other handle or program a lock on them (a management record read and written under
  // its own lock). A share asks still: its server may have lost the lock meanwhile.
  if (e.local)
    for (const Range& r : e.locks)
      if (Covers(r.offset, r.length, offset, length)) return kErrNone;
  bool locked = false;
  if (int err = e.file->TestLocked(offset, length, locked); err != kErrNone) return err;
  return locked ? kErrLocked : kErrNone;
}

int FileStore::GetRecord(int16_t handle, int32_t recordNo, std::span<uint8_t> out) {
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  if (e->recordLength == 0) return Note(kErrBadFileMode);
  if (recordNo < 1) return Note(kErrBadRecordNumber);
  if (out.size() > static_cast<std::size_t>(e->recordLength)) return Note(kErrBadRecordLength);
  uint64_t offset = static_cast<uint64_t>(recordNo - 1) * static_cast<uint64_t>(e->recordLength);
  if (int err = Probe(*e, offset, out.size()); err != kErrNone) return Note(err);
  std::size_t got = 0;
  int err = e->file->ReadAt(offset, out, got);
  if (err == kErrNone && staging_) staging_->Overlay(e->path, handle, offset, out, got);
  return Note(err);
}

int FileStore::PutRecord(int16_t handle, int32_t recordNo, std::span<const uint8_t> data) {
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  if (e->recordLength == 0) return Note(kErrBadFileMode);
  if (recordNo < 1) return Note(kErrBadRecordNumber);
  if (data.size() > static_cast<std::size_t>(e->recordLength)) return Note(kErrBadRecordLength);
  uint64_t offset = static_cast<uint64_t>(recordNo - 1) * static_cast<uint64_t>(e->recordLength);
  if (int err = Probe(*e, offset, data.size()); err != kErrNone) return Note(err);
  if (staging_) {
    ++stagedCount_;
    return Note(staging_->Add(e->path, handle, offset, data) ? kErrNone : kErrPathFileAccess);
  }
  return Note(e->file->WriteAt(offset, data));
}

int FileStore::PutRecordList(int16_t handle, std::span<const int32_t> recordNos, std::span<const uint8_t> data) {
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  if (e->recordLength == 0) return Note(kErrBadFileMode);
  const auto length = static_cast<std::size_t>(e->recordLength);
  if (data.size() != recordNos.size() * length) return Note(kErrBadRecordLength);
  for (std::size_t i = 0; i < recordNos.size(); ++i) {
    if (recordNos[i] < 1) return Note(kErrBadRecordNumber);
    uint64_t offset = static_cast<uint64_t>(recordNos[i] - 1) * length;
    if (int err = Probe(*e, offset, length); err != kErrNone) return Note(err);
    if (!staging_)
      if (int err = e->file->WriteAt(offset, data.subspan(i * length, length)); err != kErrNone) return Note(err);
  }
  if (staging_) {
    // Every record asked about first, then all kept in one step.
    stagedCount_ += recordNos.size();
    if (!staging_->AddRecords(e->path, handle, length, recordNos, data)) return Note(kErrPathFileAccess);
  }
  return kErrNone;
}

int FileStore::GetBytes(int16_t handle, uint64_t offset, std::span<uint8_t> out, std::size_t* got) {
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  if (int err = Probe(*e, offset, out.size()); err != kErrNone) return Note(err);
  std::size_t n = 0;
  int err = e->file->ReadAt(offset, out, n);
  if (err == kErrNone && staging_) staging_->Overlay(e->path, handle, offset, out, n);
  if (got) *got = n;
  return Note(err);
}

int FileStore::PutBytes(int16_t handle, uint64_t offset, std::span<const uint8_t> data) {
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  if (int err = Probe(*e, offset, data.size()); err != kErrNone) return Note(err);
  if (staging_) {
    ++stagedCount_;
    return Note(staging_->Add(e->path, handle, offset, data) ? kErrNone : kErrPathFileAccess);
  }
  return Note(e->file->WriteAt(offset, data));
}

int FileStore::Length(int16_t handle, uint64_t& length) {
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  int err = HeldSize(*e, length);
  if (err == kErrNone && staging_) length = std::max(length, staging_->EndOf(e->path, handle));
  return Note(err);
}

int FileStore::WriteThrough(int16_t handle, uint64_t offset, std::span<const uint8_t> data) {
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  WrittenPastStaging(*e);
  return Note(e->file->WriteAt(offset, data));
}

int FileStore::WriteThroughV(int16_t handle, uint64_t offset, std::span<const std::span<const uint8_t>> parts) {
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  WrittenPastStaging(*e);
  return Note(e->file->WriteAtV(offset, parts));
}

int FileStore::ReadThrough(int16_t handle, uint64_t offset, std::span<uint8_t> out, std::size_t& got) {
  got = 0;
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  return Note(e->file->ReadAt(offset, out, got));
}

uint8_t* FileStore::WritableInPlace(int16_t handle, uint64_t from, uint64_t to, uint64_t& end) {
  end = 0;
  Entry* e = Find(handle);
  if (e) WrittenPastStaging(*e);
  return e && e->local ? e->file->MapForWrite(from, to, end) : nullptr;
}

bool FileStore::PagesClean(int16_t handle, uint64_t from, uint64_t to) {
  Entry* e = Find(handle);
  return e && e->local && e->file->PagesClean(from, to);
}

int FileStore::SyncFile(int16_t handle) {
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  return Note(e->file->SyncData());
}

void FileStore::StartWriteBack(int16_t handle, uint64_t offset, uint64_t length) {
  if (Entry* e = Find(handle); e && e->local) e->file->StartWriteBack(offset, length);
}

int FileStore::SyncFolderOfNewFiles(const std::string& folder) {
  if (std::find(syncedFolders_.begin(), syncedFolders_.end(), folder) != syncedFolders_.end()) return kErrNone;
  if (!LocalFolderOf(!folder.empty() && folder.back() == '/' ? folder : folder + "/")) return kErrNone;
  if (int e = Note(env_.SyncFolder(folder)); e != kErrNone) return e;
  syncedFolders_.push_back(folder);
  return kErrNone;
}

int FileStore::MapFile(int16_t handle, bool& inPlace, uint64_t& length, const uint8_t*& base) {
  inPlace = false;
  base = nullptr;
  Entry* e = Find(handle);
  if (!e) return kErrBadFileNumber;
  e->map = nullptr;
  e->mapped = 0;
  // A share maps nothing: another PC's writes reach it through the server, not this
  // page cache. The kept writes of a write unit are seen through the statements.
  if (!e->local || (staging_ && staging_->EndOf(e->path, handle) != 0)) return kErrNone;
  uint64_t size = 0;
  if (int err = HeldSize(*e, size); err != kErrNone) return err;
  if (size > 0) {
    e->map = e->file->MapForRead(size);
    if (!e->map) return kErrNone;
    e->mapped = size;
  }
  length = size;
  base = e->map;
  inPlace = true;
  return kErrNone;
}

int FileStore::ReadInPlace(int16_t handle, uint64_t offset, std::size_t length, const uint8_t*& at) {
  at = nullptr;
  Entry* e = Find(handle);
  if (!e) return kErrBadFileNumber;
  if (!e->map || offset > e->mapped || length > e->mapped - offset) return kErrNone;
  if (staging_ && staging_->EndOf(e->path, handle) != 0) return kErrNone;
  if (int err = Probe(*e, offset, length); err != kErrNone) return Note(err);
  at = e->map + offset;
  return kErrNone;
}

int FileStore::Truncate(int16_t handle, uint64_t length) {
  Entry* e = Find(handle);
  if (!e) return Note(kErrBadFileNumber);
  // A write unit keeps writes, not cuts: a file cut inside one would miss its journal.
  if (staging_) return Note(kErrBadFileMode);
  uint64_t size = 0;
  if (int err = SizeOf(*e, size); err != kErrNone) return Note(err);
  if (size > length) {
    if (int err = Probe(*e, length, size - length); err != kErrNone) return Note(err);
  }
  // No handle of the file may read its map past the new end (a page there faults).
  for (Entry& other : entries_)
    if (other.file && other.path == e->path) other.mapped = std::min(other.mapped, length);
  return Note(e->file->Truncate(length));
}

bool FileStore::IsOpen(int16_t handle) const { return Find(handle) != nullptr; }

int FileStore::RecordLength(int16_t handle) const {
  const Entry* e = Find(handle);
  return e ? e->recordLength : 0;
}

const std::string& FileStore::PathOf(int16_t handle) const {
  static const std::string empty;
  const Entry* e = Find(handle);
  return e ? e->path : empty;
}

bool FileStore::IsFileInUse(const std::string& path, int& error) {
  error = kErrNone;
  // A file this program only keeps open for its next save is not in use here.
  CloseKept(TrimSpaces(path));
  if (env_.Kind(path) != PathKind::kFile) return false;
  // Asked through a descriptor for reading only: the question needs no right to write
  // the file, so a read-only file (which the backup keeps read-only) is asked about as
  // any other.
  std::unique_ptr<OpenFile> probe;
  if (int e = env_.OpenForReading(path, probe); e != kErrNone) {
    error = e;
    return false;
  }
  bool locked = false;
  if (int e = probe->TestLocked(kInUseSentinelOffset, kInUseSentinelLength, locked); e != kErrNone) {
    error = e;
    return false;
  }
  return locked;
}

void FileStore::Pause() const {
  if (pause_) {
    pause_(retryInterval_);
  } else if (retryInterval_ > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(retryInterval_));
  }
}

}  // namespace krt
