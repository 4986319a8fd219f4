#include "common/Journal.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <random>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>

#include "common/FileSlots.h"
#include "common/KanriRecords.h"
#include "common/TaskGroup.h"

namespace krt {

// A session's chain: the units it appended to a ledger's journal (below) since the
// journal was last emptied, whose files it has not yet forced to the disk.
struct JournalChain {
  std::string folder, path;  // the data folder and the journal
  uint8_t first[32] = {};    // the head of its first unit, as this session wrote it
  uint64_t number = 0;       // the chain's number, in each unit's head
  uint64_t end = 0;          // where the next unit goes
  uint64_t room = 0;         // the journal's length: units written inside it change no metadata
  int units = 0;
  std::vector<std::string> files;  // every file its units wrote, in the data folder
};

namespace {

constexpr char kMagic[8] = {'K', 'R', 'T', 'J', 'N', 'L', '0', '1'};
// A unit of a chain (below): one of the units a journal holds one after another.
constexpr char kChainMagic[8] = {'K', 'R', 'T', 'J', 'N', 'L', '0', '2'};
// A synced save's unit is appended to its ledger's journal and its files are written
// without being forced; they are forced once for many units, when the journal holds
// this many units or bytes, and before anyone else uses the journal (the checkpoint).
constexpr int kChainUnits = kJournalChainUnits;
constexpr uint64_t kChainBytes = uint64_t{16} << 20;
// The step by which a chain makes its journal longer.
constexpr uint64_t kJournalStep = uint64_t{1} << 20;
constexpr std::size_t kHeader = StagedWrites::kHeaderRoom;
static_assert(kHeader == 32);
// A journal longer than this is no journal of the suite: a save writes some hundred
// KB, a rebuild the entries of its ledger's tables, whose slots and records the 32-bit
// record numbers bound far below this.
constexpr uint64_t kLongestBody = uint64_t{1} << 40;
// The most records any data file is given room for: record and slot numbers are 32-bit,
// so no ledger record, mirror value or key-table slot lies past record 2^31. A write
// past that is no write of the suite's; applied, a far offset makes a sparse file of
// terabytes.
constexpr uint64_t kMostRecords = uint64_t{1} << 31;
// The longest run of zero bytes one write keeps: a file is extended with blank records
// a megabyte at a time, and no run of blank records the tables write comes near this.
constexpr uint64_t kLongestZeroRun = uint64_t{16} << 20;
// Small pieces that follow one another are copied together into one write of at most
// this many bytes: a copy of a few KB costs less than a statement. Larger ones go as
// they are.
constexpr uint32_t kSmallPiece = 4096;
constexpr uint64_t kLongestRun = 64 * 1024;
// The page of the page cache, which a write through a map makes dirty as a whole.
constexpr uint64_t kPage = 4096;
// A file with at least this many pieces (a mirror whose values a move renumbered all
// over it) has them copied into its pages in place where its folder is local: two
// questions of the file instead of a statement per piece.
constexpr std::size_t kPiecesInPlace = 4;
// A unit with a file of at least this many pieces (a mirror a move renumbered all over:
// on clean pages, at a million records, a statement for nearly each) has its files
// written by the pool's threads beside the calling thread: waking a thread costs here
// about what ten such statements do, and the caller goes on meanwhile.
constexpr std::size_t kPiecesHandedOff = 16;
// A file whose pieces the pool's threads write with the unit's other local files.
bool HandedOff(const Session& s, const StagedWrites::File& file, int16_t handle) {
  return file.pieces.size() >= kPiecesHandedOff && s.files.IsLocal(handle);
}
// A synced unit's file (or journal) written with this many bytes or more is sent to the
// disk run by run as it is written; in a unit this long every file's sync waits until
// the last file is written: the disk writes while the writing goes on (a rebuild's
// tables), instead of one file after another at its own sync. A save stays below it.
constexpr uint64_t kWriteBackRun = uint64_t{8} << 20;
// Parts of such a unit that follow one another go to their file as one statement of
// at most this many parts and (about) bytes, summed just before while they are in the
// cache.
constexpr std::size_t kMostParts = 1024;
constexpr uint64_t kPartsBytes = uint64_t{2} << 20;

// The record length of a data file by its name in the data folder; 0 for none.
uint64_t RecordLengthOf(const std::string& name) {
  // Every unit asks this of each of its files: the answers are kept (a few dozen names).
  thread_local std::unordered_map<std::string, uint64_t> known;
  if (auto it = known.find(name); it != known.end()) return it->second;
  uint64_t length = 0;
  for (int sl = 0; sl < slot::kFirstDataSlots && length == 0; ++sl) {
    const SlotInfo& info = SlotInfoOf(sl);
    if (!info.baseName.empty() && name.size() == info.baseName.size() + 4 &&
        name.compare(0, info.baseName.size(), info.baseName) == 0)
      length = static_cast<uint64_t>(info.recordLength);
  }
  if (known.size() < 256) known.emplace(name, length);
  return length;
}

// Whether every write lies where its file can hold it and no zero run is longer than
// the suite writes. A unit that breaks this is never journalled, and a journal that
// breaks it is not applied.
bool WithinLimits(const StagedWrites& w) {
  for (const StagedWrites::File& file : w.Files()) {
    const uint64_t most = RecordLengthOf(file.name) * kMostRecords;
    if (file.length != StagedWrites::kNoLength && file.length > most) return false;
    for (const StagedWrites::Piece& p : file.pieces) {
      if (p.offset > most || p.length > most - p.offset) return false;
      if (StagedWrites::IsZero(p) && p.length > kLongestZeroRun) return false;
    }
  }
  return true;
}

void PutU64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetU64(const uint8_t* at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
  return v;
}

const char* BaseOf(JournalLedger ledger) {
  switch (ledger) {
    case JournalLedger::kGoods: return "GOODS";
    case JournalLedger::kCustomer: return "TOKUI";
    case JournalLedger::kRequester: return "IRAINUSHI";
    case JournalLedger::kWaybill: return "DHEAD";
    case JournalLedger::kFarm: return "PLACE";
  }
  return "DHEAD";
}

std::size_t IndexOf(JournalLedger ledger) { return static_cast<std::size_t>(ledger); }


// Where the unit's writer holds the ledger's lock (asked of the store, not assumed), the
// ledger's files change only through the unit until it ends: their lengths are asked
// once for it (FileStore::Hold).
void HoldLedgerFiles(Session& s, JournalLedger ledger) {
  const int32_t lock = JournalLockRecord(ledger);
  const int16_t kanri = s.Handle(slot::kKanri), kanriWrite = s.Handle(slot::kKanri + slot::kWrite);
  if (!s.files.HoldsLock(kanriWrite, lock) && !s.files.HoldsLock(kanri, lock)) return;
  const FileFamily& f = FamilyOf(ledger);
  // A family's slots run from its ledger file to its last directory.
  for (int sl = f.mainSlot; sl <= f.DirSlot(f.keyCount - 1); ++sl) {
    s.files.Hold(s.Handle(sl));
    s.files.Hold(s.Handle(sl + slot::kWrite));
  }
}

// The ledger's journal through the handle the session keeps for it.
bool OpenJournal(Session& s, JournalLedger ledger, int16_t& h) {
  int16_t& kept = s.JournalHandles[IndexOf(ledger)];
  const std::string path = s.DataFolder + JournalBaseNames(ledger).front() + ".KRT";
  if (kept != 0 && s.files.IsOpen(kept)) {
    if (s.files.PathOf(kept) == path) {
      h = kept;
      return true;
    }
    int err = 0;
    s.files.CloseFileNo(kept, err);  // the data folder changed
  }
  kept = 0;
  int err = 0;
  int16_t opened = 0;
  if (!s.files.OpenBinaryFile("ジャーナル", path, opened, kRangeHigh, kAccessReadWrite, kLockShared, err)) return false;
  kept = opened;
  h = opened;
  return true;
}

int EmptyJournal(Session& s, int16_t h) {
  static const uint8_t zeros[kHeader] = {};
  return s.files.WriteThrough(h, 0, std::span<const uint8_t>(zeros, kHeader));
}

// The handle through which a file of the unit is written: the one that staged it
// while it is still open on the file, else one opened for the apply.
struct ApplyHandle {
  Session& s;
  int16_t h = 0;
  bool own = false;
  explicit ApplyHandle(Session& session, int16_t handle = 0, bool owned = false) : s(session), h(handle), own(owned) {}
  ApplyHandle(ApplyHandle&& o) noexcept : s(o.s), h(o.h), own(std::exchange(o.own, false)) {}
  ApplyHandle& operator=(ApplyHandle&&) = delete;
  ~ApplyHandle() {
    int err = 0;
    if (own && h != 0) s.files.CloseFileNo(h, err);
  }
};

thread_local std::vector<uint8_t> tScratch;

const std::vector<uint8_t>& Zeros() {
  static const std::vector<uint8_t> zeros(1 << 20, 0);
  return zeros;
}

using Order = std::vector<std::pair<uint64_t, std::size_t>>;

// Pieces further apart than this are asked about apart: the kernel counts a file's
// dirty pages by walking every page of the range asked (tens of nanoseconds a page
// here), and a question costs about what a walk of a hundred pages does.
constexpr uint64_t kAskedApart = 64 * kPage;

// Whether no page that holds a piece below `end` holds writes the disk has not taken
// yet (`clean(from, to)` asks of a range), asked of the runs of pieces that lie near one
// another: a few pieces far apart in a large file (a search table's mirror at a million
// records) are not asked about the thousands of pages between them.
template <class Clean>
bool PagesClean(const StagedWrites::File& file, const Order& order, uint64_t end, Clean clean) {
  uint64_t from = 0, to = 0;
  for (const auto& o : order) {
    const StagedWrites::Piece& p = file.pieces[o.second];
    if (p.offset >= end) break;
    if (to > from && p.offset > to + kAskedApart) {
      if (!clean(from, to)) return false;
      from = to = 0;
    }
    if (to == from) from = p.offset;
    to = std::max(to, std::min(p.offset + p.length, end));
  }
  return to > from && clean(from, to);
}

// One file's writes of a unit, made through its open file alone, so that they can be
// made on a thread of the pool while the calling thread goes on with the unit's other
// files. Set up (sorted, its map and pages asked about) on the thread that writes it.
struct FileWrites {
  FileWrites(const StagedWrites& writes, const StagedWrites::File& of, OpenFile* to, Order& o)
      : w(writes), file(of), out(to), order(&o) {}
  const StagedWrites& w;
  const StagedWrites::File& file;
  OpenFile* out;
  Order* order;
  Order own;  // the order of a file handed to the pool
  bool overlap = false;
  // The file's bytes writable in place up to `end`, and whether no page there is dirty.
  uint8_t* base = nullptr;
  uint64_t end = 0;
  bool clean = false;
  // A large unit's file, sent to the disk run by run as it is written (calling thread only).
  FileStore* sending = nullptr;
  int16_t h = 0;
  uint64_t written = 0, sent = 0;
  int err = kErrNone;

  // By offset; two pieces at one offset overlap and are taken in the order written.
  void Arrange() {
    const auto& pieces = file.pieces;
    order->resize(pieces.size());
    bool sorted = true;
    for (std::size_t i = 0; i < order->size(); ++i) {
      (*order)[i] = {pieces[i].offset, i};
      sorted = sorted && (i == 0 || (*order)[i - 1].first < (*order)[i].first);
    }
    if (!sorted) std::sort(order->begin(), order->end());
    for (std::size_t i = 0; i + 1 < order->size() && !overlap; ++i)
      overlap = (*order)[i].first + pieces[(*order)[i].second].length > (*order)[i + 1].first;
  }
  bool InPlace() const { return !overlap && order->size() >= kPiecesInPlace; }
  // On the thread that writes the file, for a file of a local folder: sorted, its map
  // and its pages asked about through the open file alone.
  void Prepare() {
    Arrange();
    if (!InPlace()) return;
    const StagedWrites::Piece& last = file.pieces[order->back().second];
    base = out->MapForWrite(order->front().first, last.offset + last.length, end);
    clean = base && PagesClean(file, *order, end, [&](uint64_t from, uint64_t to) { return out->PagesClean(from, to); });
  }

  void Track(uint64_t n) {
    if (sending && (written += n) - sent >= kWriteBackRun) {
      sending->StartWriteBack(h, 0, 0);
      sent = written;
    }
  }
  bool Write(uint64_t offset, const uint8_t* data, std::size_t n) {
    err = out->WriteAt(offset, std::span<const uint8_t>(data, n));
    if (err != kErrNone) return false;
    Track(n);
    return true;
  }
  bool WritePiece(const StagedWrites::Piece& p) {
    if (!StagedWrites::IsZero(p)) return Write(p.offset, w.DataOf(p), p.length);
    for (uint64_t done = 0; done < p.length;) {
      auto n = static_cast<std::size_t>(std::min<uint64_t>(Zeros().size(), p.length - done));
      if (!Write(p.offset + done, Zeros().data(), n)) return false;
      done += n;
    }
    return true;
  }

  bool Run();
};

bool FileWrites::Run() {
  const auto& pieces = file.pieces;
  const bool large = sending != nullptr;
  if (overlap) {
    // Bytes written twice in the unit (a tangled file, or a journal of an older
    // build): in the order written, each on its own.
    for (const StagedWrites::Piece& p : pieces)
      if (!WritePiece(p)) return false;
    return true;
  }
  if (base) {
    // The pieces that lie inside the file, copied in place; those past its end (a
    // new record) still go as writes, which extend the file, and so do lent ones
    // (whole tables): one write each costs less than faulting in their pages.
    // Where no page there holds writes the disk has not taken yet (the operator's
    // save, seconds after the last one), the pieces go as statements instead,
    // one for each run of pages that follow one another and all hold pieces, with
    // the bytes between the pieces as the map shows them (no page without a piece
    // is written): making a clean page writable again costs more than a
    // statement, and it marks the whole of a large page as changed for the disk.
    uint64_t groupAt = 0, groupEnd = 0;
    auto putGroup = [&] {
      if (groupEnd == groupAt) return true;
      const bool ok = Write(groupAt, tScratch.data(), static_cast<std::size_t>(groupEnd - groupAt));
      groupAt = groupEnd = 0;
      return ok;
    };
    std::size_t kept = 0;
    for (const auto& o : *order) {
      const StagedWrites::Piece& p = pieces[o.second];
      if (p.offset + p.length > end || p.lent) {
        (*order)[kept++] = o;
      } else if (!clean) {
        if (!StagedWrites::IsZero(p)) {
          std::memcpy(base + p.offset, w.DataOf(p), p.length);
        } else {
          std::memset(base + p.offset, 0, p.length);
        }
      } else if (p.length > kSmallPiece) {
        if (!putGroup() || !WritePiece(p)) return false;
      } else {
        const bool joins = groupEnd > groupAt && p.offset + p.length - groupAt <= kLongestRun &&
                           p.offset / kPage <= (groupEnd - 1) / kPage + 1;
        if (!joins) {
          if (!putGroup()) return false;
          groupAt = groupEnd = p.offset;
        }
        const auto at = static_cast<std::size_t>(groupEnd - groupAt);
        const auto size = static_cast<std::size_t>(p.offset + p.length - groupAt);
        if (tScratch.size() < size) tScratch.resize(std::max<std::size_t>(size, kLongestRun));
        std::memcpy(tScratch.data() + at, base + groupEnd, static_cast<std::size_t>(p.offset - groupEnd));
        if (!StagedWrites::IsZero(p)) {
          std::memcpy(tScratch.data() + (p.offset - groupAt), w.DataOf(p), p.length);
        } else {
          std::memset(tScratch.data() + (p.offset - groupAt), 0, p.length);
        }
        groupEnd = p.offset + p.length;
      }
    }
    if (!putGroup()) return false;
    order->resize(kept);
  }
  // A large unit's pieces that follow one another (a rebuild's runs of data and the
  // blank runs between them) go as one statement each run.
  thread_local std::vector<std::span<const uint8_t>> run;
  run.clear();
  uint64_t runAt = 0, runEnd = 0;
  auto putRun = [&] {
    if (run.empty()) return true;
    err = out->WriteAtV(runAt, run);
    if (err != kErrNone) return false;
    Track(runEnd - runAt);
    run.clear();
    return true;
  };
  // A zero piece is at most kLongestZeroRun long: this many parts of the zeros.
  constexpr std::size_t kZeroParts = kLongestZeroRun / (1 << 20);
  for (std::size_t i = 0; large && i < order->size(); ++i) {
    const StagedWrites::Piece& p = pieces[(*order)[i].second];
    if (!run.empty() &&
        (p.offset != runEnd || run.size() + kZeroParts + 1 > kMostParts || runEnd - runAt >= kPartsBytes) &&
        !putRun())
      return false;
    if (run.empty()) runAt = runEnd = p.offset;
    if (!StagedWrites::IsZero(p)) {
      run.emplace_back(w.DataOf(p), p.length);
    } else {
      for (uint64_t done = 0; done < p.length;) {
        auto n = static_cast<std::size_t>(std::min<uint64_t>(Zeros().size(), p.length - done));
        run.emplace_back(Zeros().data(), n);
        done += n;
      }
    }
    runEnd += p.length;
  }
  if (large && !putRun()) return false;
  // Pieces that follow one another without a byte between go as one write; nothing
  // between pieces is read or written.
  for (std::size_t i = 0; !large && i < order->size();) {
    const StagedWrites::Piece& first = pieces[(*order)[i].second];
    std::size_t j = i;
    uint64_t last = first.offset + first.length;
    while (!StagedWrites::IsZero(first) && first.length <= kSmallPiece && j + 1 < order->size()) {
      const StagedWrites::Piece& next = pieces[(*order)[j + 1].second];
      if (StagedWrites::IsZero(next) || next.offset != last || next.length > kSmallPiece ||
          last - first.offset + next.length > kLongestRun)
        break;
      last += next.length;
      ++j;
    }
    if (j == i) {
      if (!WritePiece(first)) return false;
    } else {
      auto span = static_cast<std::size_t>(last - first.offset);
      if (tScratch.size() < span) tScratch.resize(span);
      for (std::size_t k = i; k <= j; ++k) {
        const StagedWrites::Piece& p = pieces[(*order)[k].second];
        std::memcpy(tScratch.data() + (p.offset - first.offset), w.DataOf(p), p.length);
      }
      if (!Write(first.offset, tScratch.data(), span)) return false;
    }
    i = j + 1;
  }
  return true;
}

// A unit whose files go to the disk run by run as they are written (a rebuild's).
bool LargeUnit(const StagedWrites& w, bool sync) { return sync && w.BodyLength() >= kWriteBackRun; }

// Writes the unit's pieces to their files; with `sync` each file is forced to the disk.
bool Apply(Session& s, const StagedWrites& w, bool sync) {
  thread_local Order order;
  // The journal and the files it writes must be in the folder after a power cut before
  // any of its writes reach a file.
  if (sync && s.files.SyncFolderOfNewFiles(w.Folder()) != kErrNone) return false;
  // The files synced after the last one is written, with the handles that wrote them
  // (none for a save, which allocates nothing here).
  std::vector<ApplyHandle> later;
  const bool large = LargeUnit(w, sync);
  // After a file's writes, the length the unit gave it, then the sync.
  auto finish = [&](const StagedWrites::File& file, ApplyHandle& ah, uint64_t written) {
    if (file.length != StagedWrites::kNoLength && s.files.Truncate(ah.h, file.length) != kErrNone) return false;
    if (!sync) return true;
    if (!large) return s.files.SyncFile(ah.h) == kErrNone;
    if (written > 0) s.files.StartWriteBack(ah.h, 0, 0);
    later.emplace_back(s, ah.h, std::exchange(ah.own, false));
    return true;
  };
  // Every file's handle first: the store is not touched while the pool writes.
  const auto& files = w.Files();
  thread_local std::vector<std::size_t> turn;
  turn.clear();
  std::vector<ApplyHandle> handles;
  handles.reserve(files.size());
  bool spread = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const StagedWrites::File& file = files[i];
    const std::string path = w.Folder() + file.name;
    ApplyHandle& ah = handles.emplace_back(s);
    if (file.handle != 0 && s.files.IsOpen(file.handle) && s.files.PathOf(file.handle) == path) {
      ah.h = file.handle;
    } else {
      int err = 0;
      if (!s.files.OpenBinaryFile("", path, ah.h, kRangeHigh, kAccessReadWrite, kLockShared, err)) return false;
      ah.own = true;
    }
    spread = spread || (!large && HandedOff(s, file, ah.h));
  }
  // A unit with a file of many pieces on a local folder has all its local files
  // written by the pool's threads and this one side by side, each taking the next file
  // not yet taken, the files of most pieces first: the longest sets when the unit's
  // writes end, and the many small files (each a first write since the disk took the
  // last, which stamps its inode) go to whichever thread is free. A thread that comes
  // late finds the rest taken. Elsewhere (a share, a rebuild, a unit of few pieces)
  // this thread writes each file in the files' own order.
  for (std::size_t i = 0; i < files.size(); ++i) turn.push_back(i);
  if (spread)
    std::stable_sort(turn.begin(), turn.end(),
                     [&](std::size_t a, std::size_t b) { return files[a].pieces.size() > files[b].pieces.size(); });
  // Files set up for the threads, and the files whose length and sync wait until their
  // writes are done. The group ends first: no handle closes while a thread writes
  // through it.
  std::deque<FileWrites> handed;
  std::vector<std::pair<const StagedWrites::File*, ApplyHandle*>> waiting;
  // The next file to take, and whether a write failed (no file is taken after it).
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  TaskGroup group;
  for (const std::size_t i : turn) {
    const StagedWrites::File& file = files[i];
    ApplyHandle& ah = handles[i];
    FileWrites fw(w, file, s.files.FileOf(ah.h), order);
    if (large) {
      fw.sending = &s.files;
      fw.h = ah.h;
    }
    if (spread && s.files.IsLocal(ah.h) && file.length == StagedWrites::kNoLength) {
      // Set up (sorted, its map and pages asked about) by the thread that writes it.
      FileWrites& mine = handed.emplace_back(std::move(fw));
      mine.order = &mine.own;
      waiting.emplace_back(&file, &ah);
      continue;
    }
    fw.Arrange();
    if (fw.InPlace()) {
      const StagedWrites::Piece& last = file.pieces[order.back().second];
      fw.base = s.files.WritableInPlace(ah.h, order.front().first, last.offset + last.length, fw.end);
      fw.clean = fw.base && PagesClean(file, order, fw.end, [&](uint64_t from, uint64_t to) {
                   return s.files.PagesClean(ah.h, from, to);
                 });
    }
    if (!fw.Run()) {
      s.files.NoteFailure(fw.err);
      return false;
    }
    if (!finish(file, ah, fw.written)) return false;
  }
  auto take = [&] {
    for (std::size_t k; !failed.load(std::memory_order_relaxed) && (k = next.fetch_add(1)) < handed.size();) {
      FileWrites& fw = handed[k];
      fw.Prepare();
      if (!fw.Run()) failed = true;
    }
  };
  if (!handed.empty()) {
    for (std::size_t t = 0; t < std::min<std::size_t>(TaskGroup::kThreads, handed.size() - 1); ++t) group.Run(take);
    take();
  }
  group.Wait();
  for (const FileWrites& fw : handed) {
    if (fw.err != kErrNone) {
      s.files.NoteFailure(fw.err);
      return false;
    }
  }
  for (auto& [file, ah] : waiting)
    if (!finish(*file, *ah, 0)) return false;
  for (const ApplyHandle& l : later)
    if (s.files.SyncFile(l.h) != kErrNone) return false;
  return true;
}

// ---- what a journal found in the data folder may write ----
//
// A journal is read before anything of it is trusted: its header names the body's
// length, and its items name files and places. Both are bounded by what the data
// folder holds, before memory is set aside or a byte is written:
// - the body by the journal file's length, and, past kSmallBody, by twice what the
//   ledger's files and the management file may hold (a unit writes each byte once,
//   with a 16-byte head for each run of at most a megabyte);
// - each file's writes by the larger of its present length and what the ledgers'
//   counters in the management file allow (records up to the last record number, a
//   table's slots up to its last block), plus kGrowthSlack of blank records. A counter
//   the journal itself writes (a save's next record number, a rebuild's old one) counts
//   up to kMostNewRecords records or kMostNewBlocks blocks past the present one.
// A journal beyond these was written by no unit of the suite: it is refused as damaged.

// Bodies up to this long are read without asking the ledger's files (a save's journal
// is some hundred KB, an import's unit a few MB).
constexpr uint64_t kSmallBody = uint64_t{16} << 20;
// More ledger records than one unit adds (an import's unit adds 1000), and more blocks
// than one unit allocates or a rebuild's undo gives back over the tables it rebuilt.
constexpr uint64_t kMostNewRecords = uint64_t{1} << 16;
constexpr uint64_t kMostNewBlocks = uint64_t{1} << 14;
// Blank records a unit may write past what the counters allow: files are extended a
// megabyte at a time.
constexpr uint64_t kGrowthSlack = kLongestZeroRun;
// The management file's records and where a KanriMgmtRecord keeps a(0).
constexpr uint64_t kKanriRecord = 256, kKanriA = 60;
constexpr int32_t kKanriRecords = 57;
// The first search-table counter record of each ledger (one record per table).
int32_t FirstTableCounter(const FileFamily* f) {
  if (f == &kGoodsFamily) return 25;
  if (f == &kCustomerFamily) return 28;
  if (f == &kWaybillFamily) return 33;
  if (f == &kRequesterFamily) return 45;
  return 53;
}
const FileFamily* const kFamilies[] = {&kGoodsFamily, &kCustomerFamily, &kRequesterFamily, &kFarmFamily,
                                       &kWaybillFamily};
int32_t LedgerCounterOf(const FileFamily* f) {
  if (f == &kGoodsFamily) return kanri::kGoodsCounter;
  if (f == &kCustomerFamily) return kanri::kCustomerCounter;
  if (f == &kWaybillFamily) return kanri::kWaybillCounter;
  if (f == &kRequesterFamily) return kanri::kRequesterCounter;
  return kanri::kFarmCounter;
}

// The data folder's present lengths and counters, asked once for each file settled.
class FolderBounds {
 public:
  FolderBounds(Session& s, const StagedWrites* w) : s_(s), w_(w) {}

  // The file's length now; 0 when it is missing (or cannot be asked: then nothing
  // past the counters is allowed).
  uint64_t Present(const std::string& name) {
    if (auto it = lengths_.find(name); it != lengths_.end()) return it->second;
    uint64_t length = 0;
    int16_t h = 0;
    int err = 0;
    if (s_.files.OpenExistingRandomFile("", s_.DataFolder + name, h, kRangeHigh, kAccessRead, kLockShared, 256, err)) {
      if (name == "KANRI.KRT") ReadKanri(h);
      if (s_.files.Length(h, length) != kErrNone) length = 0;
      s_.files.CloseFileNo(h, err);
    }
    lengths_.emplace(name, length);
    return length;
  }

  // a(index) of a management record: the present value, or the journal's where it
  // writes a larger one, at most `most` past the present one.
  uint64_t Counter(int32_t record, int index, uint64_t most) {
    Present("KANRI.KRT");
    const uint64_t at = static_cast<uint64_t>(record - 1) * kKanriRecord + kKanriA + 4 * static_cast<uint64_t>(index);
    const uint64_t present = ValueAt(kanri_, at);
    uint64_t written = present;
    if (w_) {
      for (const StagedWrites::File& file : w_->Files()) {
        if (file.name != "KANRI.KRT") continue;
        for (const StagedWrites::Piece& p : file.pieces) {
          if (p.offset > at || p.offset + p.length < at + 4) continue;
          written = StagedWrites::IsZero(p) ? 0 : ValueOf(w_->DataOf(p) + (at - p.offset));
        }
      }
    }
    return std::max(present, std::min(written, present + most));
  }

  // The records (of the file's own length) the counters allow the file; 0 for a file
  // of no ledger.
  uint64_t CounterRecords(const std::string& name, bool withJournal) {
    const StagedWrites* keep = w_;
    if (!withJournal) w_ = nullptr;
    uint64_t records = 0;
    if (name == "KANRI.KRT") records = kKanriRecords;
    for (const FileFamily* f : kFamilies) {
      auto is = [&](int sl) { return sl >= 0 && SlotInfoOf(sl).baseName + ".KRT" == name; };
      const uint64_t ledger = Counter(LedgerCounterOf(f), 0, kMostNewRecords) + 1;
      if (is(f->mainSlot)) records = ledger;
      // The waybills' lines are numbered by a(5) of the waybill counter record.
      if (is(f->secondSlot))
        records = f == &kWaybillFamily ? Counter(kanri::kWaybillCounter, 5, kMostNewRecords) + 1 : ledger;
      for (int k = 0; k < f->keyCount; ++k) {
        if (is(f->MirrorSlot(k))) records = ledger;
        if (!is(f->KeySlot(k)) && !is(f->DirSlot(k))) continue;
        // Block b owns slots 200b - 99 to 200b + 100; the directory has a record a block.
        const uint64_t blocks = Counter(FirstTableCounter(f) + k, 1, kMostNewBlocks) + 1;
        records = is(f->KeySlot(k)) ? 200 * blocks + 100 : blocks;
      }
    }
    w_ = keep;
    return records;
  }

  // How far the journal may write the file.
  uint64_t AllowedEnd(const std::string& name) {
    return std::max(Present(name), CounterRecords(name, true) * RecordLengthOf(name)) + kGrowthSlack;
  }

  // The longest body a unit of the ledger writes: twice what its files and the
  // management file may hold now.
  uint64_t LongestBody(JournalLedger ledger) {
    const FileFamily& f = FamilyOf(ledger);
    std::vector<int> slots = {slot::kKanri, f.mainSlot};
    if (f.secondSlot >= 0) slots.push_back(f.secondSlot);
    for (int k = 0; k < f.keyCount; ++k)
      slots.insert(slots.end(), {f.KeySlot(k), f.MirrorSlot(k), f.DirSlot(k)});
    uint64_t most = 0;
    for (int sl : slots) {
      const std::string name = SlotInfoOf(sl).baseName + ".KRT";
      most += std::max(Present(name), CounterRecords(name, false) * RecordLengthOf(name));
    }
    return kSmallBody + 2 * most;
  }

 private:
  static uint64_t ValueOf(const uint8_t* p) {
    const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
    return v > 0 ? static_cast<uint64_t>(v) : 0;
  }
  static uint64_t ValueAt(const std::vector<uint8_t>& bytes, uint64_t at) {
    return at + 4 <= bytes.size() ? ValueOf(bytes.data() + at) : 0;
  }
  void ReadKanri(int16_t h) {
    kanri_.assign(kKanriRecords * kKanriRecord, 0);
    std::size_t got = 0;
    if (s_.files.ReadThrough(h, 0, std::span<uint8_t>(kanri_), got) != kErrNone) got = 0;
    kanri_.resize(got);
  }

  Session& s_;
  const StagedWrites* w_;
  std::unordered_map<std::string, uint64_t> lengths_;
  std::vector<uint8_t> kanri_;
};

// Whether every file's writes and length lie within what the data folder allows them.
bool WithinFolder(const StagedWrites& w, FolderBounds& bounds) {
  for (const StagedWrites::File& file : w.Files()) {
    uint64_t end = file.length != StagedWrites::kNoLength ? file.length : 0;
    for (const StagedWrites::Piece& p : file.pieces) end = std::max(end, p.offset + p.length);
    if (end > bounds.Present(file.name) && end > bounds.AllowedEnd(file.name)) return false;
  }
  return true;
}

// Journals this program wrote and reported as not written (their write or sync failed)
// that it could not empty (or not make the emptying sure on the disk), by path, with
// their headers: such a journal may lie whole all the same, and is never applied here;
// the next settling empties it. A journal written whole since takes its place.
std::mutex gUnwrittenMutex;
std::map<std::string, std::array<uint8_t, kHeader>> gUnwritten;

void NoteUnwritten(const std::string& path, const uint8_t* head, bool unwritten) {
  std::lock_guard<std::mutex> lock(gUnwrittenMutex);
  if (unwritten) {
    std::memcpy(gUnwritten[path].data(), head, kHeader);
  } else if (!gUnwritten.empty()) {
    gUnwritten.erase(path);
  }
}
bool IsUnwritten(const std::string& path, const uint8_t* head) {
  std::lock_guard<std::mutex> lock(gUnwrittenMutex);
  auto it = gUnwritten.find(path);
  return it != gUnwritten.end() && std::memcmp(it->second.data(), head, kHeader) == 0;
}

// A unit's journal after its write or sync failed: emptied, the emptying forced to the
// disk where the unit was synced, so that nothing of a unit reported as not written
// reaches the files later; remembered where that failed too.
void Disown(Session& s, int16_t h, const uint8_t* head, bool sync, uint64_t at = 0) {
  static const uint8_t zeros[kHeader] = {};
  const bool emptied = s.files.WriteThrough(h, at, std::span<const uint8_t>(zeros, kHeader)) == kErrNone &&
                       (!sync || s.files.SyncFile(h) == kErrNone);
  NoteUnwritten(s.files.PathOf(h), head, !emptied);
}

// What settling found: nothing to do or done, a failure to read or write, or a journal
// no unit of the suite wrote (refused: nothing of it is applied).
enum class Settled { kDone, kFailed, kDamaged };

// The files of a data folder named, forced to the disk.
bool ForceFiles(Session& s, const std::string& folder, const std::vector<std::string>& names) {
  // Every file's write-back is begun before the first is waited for, so that the disk
  // takes their pages together instead of one file's after another's; a few dozen files
  // at a time, so that the handles the session has left are enough.
  constexpr std::size_t kAtOnce = 32;
  std::vector<int16_t> open;
  open.reserve(std::min(names.size(), kAtOnce));
  bool ok = true;
  for (std::size_t next = 0; ok && next < names.size();) {
    for (; next < names.size() && open.size() < kAtOnce; ++next) {
      int16_t h = 0;
      int err = 0;
      // A file no longer there needs nothing forced, and none is made.
      if (!s.files.OpenExistingRandomFile("", folder + names[next], h, kRangeHigh, kAccessRead, kLockShared, 256, err)) {
        if (err == kErrFileNotFound) continue;
        ok = false;
        break;
      }
      open.push_back(h);
      s.files.StartWriteBack(h, 0, 0);
    }
    for (int16_t h : open) ok = ok && s.files.SyncFile(h) == kErrNone;
    for (int16_t h : open) {
      int err = 0;
      s.files.CloseFileNo(h, err);
    }
    open.clear();
  }
  return ok;
}

// A unit of at most this many bytes is first compared with its files.
constexpr uint64_t kComparedUnit = 64 * 1024;

// Whether a small unit's every write finds its bytes already in its file, read through
// the handle that staged it (a party saved again unchanged, its records and key entries
// written as they stand): such a unit is not written at all. Those bytes came from an
// earlier unit, whose files are forced or whose journal holds it. Asked on a local
// folder alone: on a share each read is a statement.
bool WritesNothingNew(Session& s, const StagedWrites& w) {
  if (w.BodyLength() > kComparedUnit) return false;
  std::vector<uint8_t> held;
  for (const StagedWrites::File& file : w.Files()) {
    const int16_t h = file.handle;
    if (file.length != StagedWrites::kNoLength || file.tangled || h == 0 || !s.files.IsOpen(h) || !s.files.IsLocal(h) ||
        s.files.PathOf(h) != w.Folder() + file.name)
      return false;
    for (const StagedWrites::Piece& p : file.pieces) {
      held.resize(p.length);
      std::size_t got = 0;
      if (s.files.ReadThrough(h, p.offset, held, got) != kErrNone || got != held.size()) return false;
      if (StagedWrites::IsZero(p) ? !AllZero(held) : std::memcmp(held.data(), w.DataOf(p), held.size()) != 0)
        return false;
    }
  }
  return true;
}

void AddNames(std::vector<std::string>& names, const StagedWrites& w) {
  for (const StagedWrites::File& file : w.Files())
    if (std::find(names.begin(), names.end(), file.name) == names.end()) names.push_back(file.name);
}

// A chain's unit's checksum: of its head's first 24 bytes (magic, length, the chain's
// number) and its body.
uint64_t ChainSum(const uint8_t* head, std::span<const uint8_t> body) {
  JournalChecksummer sum;
  sum.Add(head, 24);
  sum.Add(body.data(), body.size());
  return sum.Value();
}

// Reads the unit of a chain at `at` into `w`: kDone with `length` set when it is whole
// and of the chain, `length` 0 where the chain ends before it, kDamaged where no unit
// of the suite wrote it.
Settled ReadChainUnit(Session& s, int16_t h, JournalLedger ledger, uint64_t number, uint64_t fileLength, uint64_t at,
                      int index, StagedWrites& w, uint64_t& length) {
  length = 0;
  if (fileLength < kHeader || at > fileLength - kHeader) return Settled::kDone;
  uint8_t head[kHeader] = {};
  std::size_t got = 0;
  if (s.files.ReadThrough(h, at, std::span<uint8_t>(head, kHeader), got) != kErrNone) return Settled::kFailed;
  if (got != kHeader || std::memcmp(head, kChainMagic, sizeof kChainMagic) != 0 || GetU64(head + 16) != number ||
      IsUnwritten(s.files.PathOf(h), head))
    return Settled::kDone;
  const uint64_t n = GetU64(head + 8);
  if (n > fileLength - kHeader - at) return Settled::kDone;  // cut short
  FolderBounds none(s, nullptr);
  if (index >= kChainUnits || n > kLongestBody || (n > kSmallBody && n > none.LongestBody(ledger)))
    return Settled::kDamaged;
  w.Reset(s.DataFolder, -1);
  std::span<uint8_t> body = w.LoadRoom(static_cast<std::size_t>(n));
  if (s.files.ReadThrough(h, at + kHeader, body, got) != kErrNone) return Settled::kFailed;
  if (got != body.size() || ChainSum(head, body) != GetU64(head + 24)) return Settled::kDone;
  if (!w.LoadFromRoom()) return Settled::kDamaged;
  FolderBounds bounds(s, &w);
  if (!WithinLimits(w) || !WithinFolder(w, bounds)) return Settled::kDamaged;
  length = n;
  return Settled::kDone;
}

// A chain left behind (by a program killed or cut off, or by another program or PC
// whose units' files are not yet forced): its whole units, up to the first that is not
// whole or not of the chain, are checked, then applied in the order written (each
// writes whole records at fixed places, so the files end as after the last), their
// files forced, and the journal emptied. A chain with a unit no unit of the suite
// wrote is refused whole.
Settled SettleChain(Session& s, int16_t h, JournalLedger ledger, const uint8_t* first) {
  uint64_t fileLength = 0;
  if (s.files.Length(h, fileLength) != kErrNone) return Settled::kFailed;
  const uint64_t number = GetU64(first + 16);
  StagedWrites w;
  std::vector<uint64_t> starts;
  for (uint64_t at = 0, length = 0;; at += kHeader + length) {
    const Settled r =
        ReadChainUnit(s, h, ledger, number, fileLength, at, static_cast<int>(starts.size()), w, length);
    if (r != Settled::kDone) return r;
    if (length == 0) break;
    starts.push_back(at);
  }
  // Forced whatever this session's mode: the chain's writer counted on it.
  std::vector<std::string> files;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    uint64_t length = 0;
    if (ReadChainUnit(s, h, ledger, number, fileLength, starts[i], static_cast<int>(i), w, length) != Settled::kDone ||
        length == 0)
      return Settled::kFailed;  // changed under the lock: no one writes it so
    if (s.files.SyncFolderOfNewFiles(w.Folder()) != kErrNone) return Settled::kFailed;
    if (!Apply(s, w, false)) return Settled::kFailed;
    AddNames(files, w);
  }
  if (!ForceFiles(s, s.DataFolder, files)) return Settled::kFailed;
  return EmptyJournal(s, h) == kErrNone ? Settled::kDone : Settled::kFailed;
}

// `keepOwn`: the session's own chain stays as it is (a unit of the session appends to
// it); else its files are forced and the journal emptied.
Settled SettleFound(Session& s, int16_t h, JournalLedger ledger, bool keepOwn) {
  const bool synced = s.Journals == Session::JournalMode::kSynced;
  uint8_t head[kHeader] = {};
  std::size_t got = 0;
  if (s.files.ReadThrough(h, 0, std::span<uint8_t>(head, kHeader), got) != kErrNone) return Settled::kFailed;
  std::shared_ptr<JournalChain>& own = s.JournalChains[IndexOf(ledger)];
  if (own) {
    if (own->path == s.files.PathOf(h) && got == kHeader && std::memcmp(head, own->first, kHeader) == 0) {
      if (keepOwn) return Settled::kDone;
      if (!ForceFiles(s, own->folder, own->files)) return Settled::kFailed;
      own.reset();
      return EmptyJournal(s, h) == kErrNone ? Settled::kDone : Settled::kFailed;
    }
    // Another writer settled the journal since (one of an earlier build drops a chain
    // it cannot read, without forcing its files), or the data folder changed: the
    // session's files are forced now, as far as they still can be.
    ForceFiles(s, own->folder, own->files);
    own.reset();
  }
  if (std::all_of(head, head + got, [](uint8_t b) { return b == 0; })) return Settled::kDone;  // empty
  if (got == kHeader && IsUnwritten(s.files.PathOf(h), head)) {
    Disown(s, h, head, synced);
    return Settled::kDone;
  }
  if (got == kHeader && std::memcmp(head, kChainMagic, sizeof kChainMagic) == 0) return SettleChain(s, h, ledger, head);
  uint64_t length = GetU64(head + 8);
  const bool sealed = got == kHeader && std::memcmp(head, kMagic, sizeof kMagic) == 0 &&
                      GetU64(head + 24) == JournalChecksum(head, 24);
  // A body longer than the file is cut short (a torn write kept the header): nothing of
  // it is set aside. One longer than any unit of the ledger writes is damaged.
  uint64_t fileLength = 0;
  if (sealed && s.files.Length(h, fileLength) != kErrNone) return Settled::kFailed;
  bool complete = sealed && fileLength >= kHeader && length <= fileLength - kHeader;
  FolderBounds none(s, nullptr);
  if (complete && (length > kLongestBody || (length > kSmallBody && length > none.LongestBody(ledger))))
    return Settled::kDamaged;
  StagedWrites w;
  if (complete) {
    // Read straight into the unit's buffer, not beside it: a rebuild's body holds its
    // ledger's whole tables.
    w.Reset(s.DataFolder, -1);
    std::span<uint8_t> body = w.LoadRoom(static_cast<std::size_t>(length));
    if (s.files.ReadThrough(h, kHeader, body, got) != kErrNone) return Settled::kFailed;
    complete = got == body.size() && JournalChecksum(body.data(), body.size()) == GetU64(head + 16);
    // Whole but not a sequence of the suite's items, or naming a file that is none of
    // its data files: damaged.
    if (complete && !w.LoadFromRoom()) return Settled::kDamaged;
  }
  // Writes past what the files can hold, or past what the folder allows them, were
  // never made by a unit (Commit refuses the first).
  FolderBounds bounds(s, &w);
  if (complete && (!WithinLimits(w) || !WithinFolder(w, bounds))) return Settled::kDamaged;
  // An incomplete journal was never applied: nothing of it reached the files.
  if (complete && !Apply(s, w, s.Journals == Session::JournalMode::kSynced)) return Settled::kFailed;
  return EmptyJournal(s, h) == kErrNone ? Settled::kDone : Settled::kFailed;
}

// A damaged journal is emptied once it is refused (the next writer goes on from the
// files as they are) and its writer fails with no file statement to blame: the
// operator is told the ledger is damaged.
bool Settle(Session& s, int16_t h, JournalLedger ledger, bool keepOwn = false) {
  switch (SettleFound(s, h, ledger, keepOwn)) {
    case Settled::kDone: return true;
    case Settled::kFailed: return false;
    case Settled::kDamaged: break;
  }
  EmptyJournal(s, h);
  s.files.ClearLastFailure();
  return false;
}

// The unit buffers of a thread, kept for the next units: a save's journal is some
// hundred KB, which fresh memory would fault in page by page every time.
thread_local std::vector<std::unique_ptr<StagedWrites>> tSpare;
constexpr std::size_t kLargestSpare = std::size_t{16} << 20;

}  // namespace

std::vector<std::string> JournalBaseNames(JournalLedger ledger) { return {std::string(BaseOf(ledger)) + "J"}; }

const FileFamily& FamilyOf(JournalLedger ledger) {
  switch (ledger) {
    case JournalLedger::kGoods: return kGoodsFamily;
    case JournalLedger::kCustomer: return kCustomerFamily;
    case JournalLedger::kRequester: return kRequesterFamily;
    case JournalLedger::kFarm: return kFarmFamily;
    case JournalLedger::kWaybill: break;
  }
  return kWaybillFamily;
}

void CloseJournals(Session& s) {
  // A chain left in a journal is settled by its next writer, as after a kill.
  for (auto& chain : s.JournalChains) chain.reset();
  for (int16_t& h : s.JournalHandles) {
    int err = 0;
    if (h != 0 && s.files.IsOpen(h)) s.files.CloseFileNo(h, err);
    h = 0;
  }
}

int32_t JournalLockRecord(JournalLedger ledger) {
  switch (ledger) {
    case JournalLedger::kGoods: return kanri::kGoodsCounter;
    case JournalLedger::kCustomer: return kanri::kCustomerCounter;
    case JournalLedger::kRequester: return kanri::kRequesterCounter;
    case JournalLedger::kWaybill: return kanri::kWaybillCounter;
    case JournalLedger::kFarm: return kanri::kFarmCounter;
  }
  return kanri::kWaybillCounter;
}

bool SettleJournal(Session& s, JournalLedger ledger) {
  int16_t h = 0;
  return OpenJournal(s, ledger, h) && Settle(s, h, ledger);
}

namespace {
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull,
                   kP4 = 0x85EBCA77C2B2AE63ull, kP5 = 0x27D4EB2F165667C5ull;
uint64_t Rotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
uint64_t Word(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;  // the machines of the suite are little-endian
}
uint64_t Round(uint64_t acc, uint64_t in) {
  acc += in * kP2;  // into the lane itself: one move fewer for each word
  return Rotl(acc, 31) * kP1;
}
}  // namespace

void JournalChecksummer::Stripe(const uint8_t* p) {
  v_[0] = Round(v_[0], Word(p));
  v_[1] = Round(v_[1], Word(p + 8));
  v_[2] = Round(v_[2], Word(p + 16));
  v_[3] = Round(v_[3], Word(p + 24));
}

JournalChecksummer::JournalChecksummer() : v_{kP1 + kP2, kP2, 0, 0 - kP1} {}

void JournalChecksummer::Add(const uint8_t* data, std::size_t size) {
  if (size == 0) return;
  size_ += size;
  if (heldCount_ > 0) {
    const std::size_t n = std::min(size, sizeof stripe_ - heldCount_);
    std::memcpy(stripe_ + heldCount_, data, n);
    heldCount_ += n;
    data += n;
    size -= n;
    if (heldCount_ < sizeof stripe_) return;
    Stripe(stripe_);
    heldCount_ = 0;
  }
  // The lanes stay in registers over the whole stripes (the bytes may alias them), two
  // stripes a step: a journal of some hundred KB is summed at every commit.
  uint64_t v0 = v_[0], v1 = v_[1], v2 = v_[2], v3 = v_[3];
  for (; size >= 64; data += 64, size -= 64) {
    v0 = Round(v0, Word(data));
    v1 = Round(v1, Word(data + 8));
    v2 = Round(v2, Word(data + 16));
    v3 = Round(v3, Word(data + 24));
    v0 = Round(v0, Word(data + 32));
    v1 = Round(v1, Word(data + 40));
    v2 = Round(v2, Word(data + 48));
    v3 = Round(v3, Word(data + 56));
  }
  if (size >= 32) {
    v0 = Round(v0, Word(data));
    v1 = Round(v1, Word(data + 8));
    v2 = Round(v2, Word(data + 16));
    v3 = Round(v3, Word(data + 24));
    data += 32;
    size -= 32;
  }
  v_[0] = v0, v_[1] = v1, v_[2] = v2, v_[3] = v3;
  if (size > 0) std::memcpy(stripe_, data, size);
  heldCount_ = size;
}

uint64_t JournalChecksummer::Value() const {
  uint64_t h;
  if (size_ >= 32) {
    h = Rotl(v_[0], 1) + Rotl(v_[1], 7) + Rotl(v_[2], 12) + Rotl(v_[3], 18);
    for (uint64_t v : v_) h = (h ^ Round(0, v)) * kP1 + kP4;
  } else {
    h = kP5;
  }
  h += size_;
  const uint8_t* p = stripe_;
  const uint8_t* end = stripe_ + heldCount_;
  for (; end - p >= 8; p += 8) h = Rotl(h ^ Round(0, Word(p)), 27) * kP1 + kP4;
  for (; p < end; ++p) h = Rotl(h ^ (*p * kP5), 11) * kP1;
  h ^= h >> 33;
  h *= kP2;
  h ^= h >> 29;
  h *= kP3;
  h ^= h >> 32;
  return h;
}

uint64_t JournalChecksum(const uint8_t* data, std::size_t size) {
  JournalChecksummer sum;
  sum.Add(data, size);
  return sum.Value();
}

WriteUnit::WriteUnit(Session& s, JournalLedger ledger) : s_(s), ledger_(ledger) {}

WriteUnit::~WriteUnit() { Abandon(); }

bool WriteUnit::Begin() {
  if (open_) return true;
  journalled_ = false;
  bodyAt_ = bodySent_ = 0;
  bodySum_ = JournalChecksummer();
  if (s_.Journals == Session::JournalMode::kOff) {
    // Measurements only: every write goes to its file at once.
    open_ = off_ = true;
    return true;
  }
  StagedWrites* current = s_.files.Staging();
  if (UnitOpen(s_, ledger_)) {
    ++current->joins;
    writes_ = current;
    joined_ = open_ = true;
    return !current->spoiled;
  }
  int16_t h = 0;
  if (!OpenJournal(s_, ledger_, h) || !Settle(s_, h, ledger_, true)) return false;
  if (tSpare.empty()) {
    tSpare.push_back(std::make_unique<StagedWrites>());
  }
  writes_ = tSpare.back().release();
  tSpare.pop_back();
  writes_->Reset(s_.DataFolder, static_cast<int>(ledger_));
  before_ = s_.files.SetStaging(writes_);
  HoldLedgerFiles(s_, ledger_);
  open_ = true;
  return true;
}

void WriteUnit::End() {
  if (!open_) return;
  open_ = false;
  if (off_) {
    off_ = false;
    return;
  }
  if (joined_) {
    --writes_->joins;
    writes_ = nullptr;
    joined_ = false;
    return;
  }
  if (s_.files.Staging() == writes_) s_.files.SetStaging(before_);
  // A buffer a whole-table unit grew (a rebuild) is not kept for the saves after it.
  if (tSpare.size() < 2 && writes_->Capacity() <= kLargestSpare) {
    tSpare.emplace_back(writes_);
  } else {
    delete writes_;
  }
  writes_ = nullptr;
}

void WriteUnit::Abandon() {
  if (open_ && joined_ && writes_) writes_->spoiled = true;
  End();
}

// The parts of the body, written behind the header's room as runs of many parts each.
// Each part is summed just before it is written, while it is in the cache, and a synced
// journal goes to the disk run by run as it is written, not all at its sync (nothing of
// it counts before the header).
bool WriteUnit::WriteBody(int16_t h, bool sync, const std::vector<std::span<const uint8_t>>& parts) {
  for (std::size_t i = 0; i < parts.size();) {
    std::size_t j = i;
    uint64_t bytes = 0;
    for (; j < parts.size() && j - i < kMostParts && bytes < kPartsBytes; ++j) {
      bodySum_.Add(parts[j].data(), parts[j].size());
      bytes += parts[j].size();
    }
    if (s_.files.WriteThroughV(h, kHeader + bodyAt_, std::span(parts).subspan(i, j - i)) != kErrNone) return false;
    bodyAt_ += bytes;
    i = j;
    if (sync && bodyAt_ - bodySent_ >= kWriteBackRun) {
      s_.files.StartWriteBack(h, kHeader + bodySent_, bodyAt_ - bodySent_);
      bodySent_ = bodyAt_;
    }
  }
  return true;
}

bool WriteUnit::Commit() {
  if (!open_) return false;
  if (off_) {
    journalled_ = true;
    End();
    return true;
  }
  if (joined_) {
    bool spoiled = writes_->spoiled;
    End();
    return !spoiled;
  }
  // The writes of the unit go to the files from here, not to the unit.
  if (s_.files.Staging() == writes_) s_.files.SetStaging(before_);
  StagedWrites& w = *writes_;
  bool ok = !w.spoiled && WithinLimits(w);
  if (ok && !w.Empty() && !WritesNothingNew(s_, w)) {
    const bool sync = s_.Journals == Session::JournalMode::kSynced;
    // The threads that will write the unit's files beside this one (Apply) are woken
    // now, while the journal is written.
    std::size_t local = 0;
    bool many = false;
    for (const StagedWrites::File& file : w.Files()) {
      local += s_.files.IsLocal(file.handle);
      many = many || HandedOff(s_, file, file.handle);
    }
    if (many && !LargeUnit(w, sync)) TaskGroup::Expect(std::min<std::size_t>(TaskGroup::kThreads, local - 1));
    int16_t h = 0;
    ok = OpenJournal(s_, ledger_, h);
    if (ok) {
      uint8_t* head = w.Header().data();
      std::memcpy(head, kMagic, sizeof kMagic);
      const std::vector<std::span<const uint8_t>> parts = w.BodyParts();
      auto seal = [&] {
        PutU64(head + 8, w.BodyLength());
        PutU64(head + 16, bodySum_.Value());
        PutU64(head + 24, JournalChecksum(head, 24));
      };
      const bool chained = sync && parts.size() == 1 && parts.front().data() == head + kHeader && !LargeUnit(w, sync);
      std::shared_ptr<JournalChain>& own = s_.JournalChains[IndexOf(ledger_)];
      if (own && !chained) {
        // This unit is written at the journal's start: the chain's files forced first.
        ok = ForceFiles(s_, own->folder, own->files);
        if (ok) own.reset();
      }
      if (!ok) {
      } else if (chained) {
        ok = Chain(h, parts.front());
        End();
        return ok;
      } else if (parts.size() == 1 && parts.front().data() == head + kHeader) {
        // Header and body one write (a save's journal).
        bodySum_.Add(parts.front().data(), parts.front().size());
        seal();
        ok = s_.files.WriteThrough(h, 0, std::span<const uint8_t>(head, kHeader + parts.front().size())) == kErrNone;
      } else {
        // Lent bytes are written from where they lie, the header last: a journal whose
        // header is written is whole but for a torn write, which its checksum tells.
        ok = WriteBody(h, sync, parts);
        seal();
        ok = ok && s_.files.WriteThrough(h, 0, std::span<const uint8_t>(head, kHeader)) == kErrNone;
      }
      ok = ok && (!sync || s_.files.SyncFile(h) == kErrNone);
      if (!ok && own) {
        // The chain's files could not be forced: nothing of the unit was written.
      } else if (!ok) {
        // A journal that may lie complete on the disk all the same is disowned.
        Disown(s_, h, head, sync);
      } else {
        NoteUnwritten(s_.files.PathOf(h), head, false);
        journalled_ = true;
        ok = Apply(s_, w, sync) && EmptyJournal(s_, h) == kErrNone;
      }
    }
  }
  End();
  return ok;
}

// A synced unit of the size of a save: appended to the session's chain in the journal
// and forced there, then written to its files, which are not forced now. They are
// forced when the chain is full (before this unit is written at the journal's start
// again), when the session's next unit finds that another writer used the journal, and
// by whoever settles the journal for good; until then the chain on the disk holds every
// write not yet forced, and whoever settles it after a cut applies it again.
bool WriteUnit::Chain(int16_t h, std::span<const uint8_t> body) {
  StagedWrites& w = *writes_;
  std::shared_ptr<JournalChain>& own = s_.JournalChains[IndexOf(ledger_)];
  const std::string path = s_.files.PathOf(h);
  if (own && (own->path != path || own->units >= kChainUnits || own->end + kHeader + body.size() > kChainBytes)) {
    // The chain is full: its files are forced, and this unit starts a new one.
    if (!ForceFiles(s_, own->folder, own->files)) return false;
    own.reset();
  }
  if (!own) {
    own = std::make_shared<JournalChain>();
    own->folder = s_.DataFolder;
    own->path = path;
    if (s_.files.Length(h, own->room) != kErrNone) own->room = 0;
    std::random_device random;
    while (own->number == 0) own->number = (static_cast<uint64_t>(random()) << 32) ^ random();
  }
  const uint64_t at = own->end;
  // A journal that grows under a chain is made longer a step at a time, with zeros: the
  // sync of a unit written inside its length forces the unit's bytes alone, not the
  // file's new length and blocks as well (a journal keeps its length when it is begun
  // again, so this is the first chain's cost alone).
  if (own->units > 0 && at + kHeader + body.size() > own->room) {
    const uint64_t room = (at + kHeader + body.size() + kJournalStep - 1) / kJournalStep * kJournalStep;
    // From the chain's end where its units grew the file past the length it had.
    for (uint64_t o = std::max(own->room, at); o < room;) {
      const auto n = static_cast<std::size_t>(std::min<uint64_t>(Zeros().size(), room - o));
      if (s_.files.WriteThrough(h, o, std::span<const uint8_t>(Zeros().data(), n)) != kErrNone) break;
      o += n;
      own->room = o;
    }
  }
  uint8_t* head = w.Header().data();
  std::memcpy(head, kChainMagic, sizeof kChainMagic);
  PutU64(head + 8, body.size());
  PutU64(head + 16, own->number);
  PutU64(head + 24, ChainSum(head, body));
  if (s_.files.WriteThrough(h, at, std::span<const uint8_t>(head, kHeader + body.size())) != kErrNone ||
      s_.files.SyncFile(h) != kErrNone) {
    // A unit that may lie whole on the disk all the same is disowned; the chain before
    // it stays.
    Disown(s_, h, head, true, at);
    if (at == 0) own.reset();
    return false;
  }
  NoteUnwritten(path, head, false);
  if (at == 0) std::memcpy(own->first, head, kHeader);
  own->end = at + kHeader + body.size();
  ++own->units;
  // (The files' write-back is not begun ahead of the checkpoint: at a million records
  // the asking keeps the save tens of milliseconds, and the pages the units after it
  // write again go to the disk twice.)
  AddNames(own->files, w);
  journalled_ = true;
  // The journal and the files it writes are in the folder after a power cut before any
  // of its writes reach a file.
  if (s_.files.SyncFolderOfNewFiles(w.Folder()) != kErrNone || !Apply(s_, w, false)) {
    // Journalled: the next writer applies the chain again, and forces its files.
    own.reset();
    return false;
  }
  return true;
}

bool UnitOpen(Session& s, JournalLedger ledger) {
  const StagedWrites* current = s.files.Staging();
  return current && current->Owner() == static_cast<int>(ledger);
}

UndoUnit::UndoUnit(Session& s, JournalLedger ledger) : s_(s), ledger_(ledger) {}

UndoUnit::~UndoUnit() { Abandon(); }

bool UndoUnit::Begin(std::vector<Kept> kept) {
  if (begun_) return false;
  touched_ = written_ = failed_ = false;
  toSync_.clear();
  for (const Kept& k : kept) {
    if (!k.path.starts_with(s_.DataFolder) || !IsDataFileName(std::string_view(k.path).substr(s_.DataFolder.size())))
      return false;
  }
  js_ = std::make_unique<Session>(s_.ProgramFolder(), s_.files.Env());
  js_->DataFolder = s_.DataFolder;
  js_->Journals = s_.Journals;
  if (!SettleJournal(*js_, ledger_)) {
    js_.reset();
    return false;
  }
  kept_ = std::move(kept);
  begun_ = true;
  writer_ = std::thread([this] {
    try {
      written_ = WriteJournal();
    } catch (...) {
      written_ = false;
    }
  });
  return true;
}

// The kept parts' present bytes as the journal's items: each file named once, its bytes
// as runs of data and of blank (zero) runs, a whole file's length after them. Written
// behind the empty header as the parts are read, the header last, then forced to the
// disk with the folder's entries.
bool UndoUnit::WriteJournal() {
  Session& js = *js_;
  const bool sync = js.Journals == Session::JournalMode::kSynced;
  int16_t h = 0;
  if (!OpenJournal(js, ledger_, h)) return false;
  constexpr std::size_t kChunk = std::size_t{4} << 20;
  constexpr std::size_t kMostHeads = 512;
  std::vector<uint8_t> chunk(kChunk);
  // The heads of the items not yet written (room for all of a batch: the parts point
  // into it), and the parts of the batch.
  std::vector<uint8_t> heads(kMostHeads * StagedWrites::kItemHead);
  std::size_t headsUsed = 0;
  std::vector<std::span<const uint8_t>> parts;
  uint64_t at = 0, batch = 0, sent = 0;
  JournalChecksummer sum;
  auto flush = [&] {
    if (parts.empty()) return true;
    for (std::span<const uint8_t> p : parts) sum.Add(p.data(), p.size());
    if (js.files.WriteThroughV(h, kHeader + at, parts) != kErrNone) return false;
    at += batch;
    parts.clear();
    headsUsed = 0;
    batch = 0;
    if (sync && at - sent >= kWriteBackRun) {
      js.files.StartWriteBack(h, kHeader + sent, at - sent);
      sent = at;
    }
    return true;
  };
  auto item = [&](char tag, std::size_t file, uint64_t offset, std::span<const uint8_t> bytes, uint32_t length) {
    if ((headsUsed == kMostHeads || parts.size() + 2 > kMostParts) && !flush()) return false;
    uint8_t* head = heads.data() + headsUsed * StagedWrites::kItemHead;
    ++headsUsed;
    StagedWrites::PutHeadAt(head, tag, static_cast<int>(file), length, offset);
    parts.emplace_back(head, StagedWrites::kItemHead);
    batch += StagedWrites::kItemHead;
    if (!bytes.empty()) {
      parts.push_back(bytes);
      batch += bytes.size();
    }
    return true;
  };
  // Bytes read at `offset` of file number `file`: the blank runs without their bytes.
  auto runs = [&](std::size_t file, uint64_t offset, std::span<const uint8_t> bytes) {
    for (const ByteRun& r : RunsOf(bytes)) {
      const auto n = static_cast<uint32_t>(r.size);
      if (!item(r.blank ? 'Z' : 'W', file, offset + r.at, r.blank ? std::span<const uint8_t>() : bytes.subspan(r.at, n), n))
        return false;
    }
    return true;
  };
  std::vector<std::string> names;
  names.reserve(kept_.size());  // an unwritten item's part points into its name
  for (const Kept& k : kept_) {
    const std::string name = k.path.substr(js.DataFolder.size());
    std::size_t file = static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
    if (file == names.size()) {
      names.push_back(name);
      if (!item('F', file, 0, std::span(reinterpret_cast<const uint8_t*>(names.back().data()), names.back().size()),
                static_cast<uint32_t>(name.size())))
        return false;
    }
    int16_t rh = 0;
    int err = 0;
    struct Closed {
      Session& s;
      int16_t& h;
      ~Closed() {
        int e = 0;
        if (h != 0) s.files.CloseFileNo(h, e);
      }
    } closed{js, rh};
    uint64_t length = 0;
    if (!js.files.OpenExistingRandomFile("", k.path, rh, kRangeHigh, kAccessReadWrite, kLockShared, 256, err)) {
      if (err != kErrFileNotFound) return false;
      rh = 0;  // kept as an empty file
    } else if (js.files.Length(rh, length) != kErrNone) {
      return false;
    }
    const uint64_t from = k.length == kWhole ? 0 : k.offset;
    const uint64_t to = k.length == kWhole ? length : k.offset + k.length;
    // Only a journal the next writer applies undoes anything: one past what its files
    // can hold would be dropped as damaged (a file no program of the suite made so long).
    const uint64_t most = RecordLengthOf(name) * kMostRecords;
    if (to > most || to - from > kLongestBody - at) return false;
    for (uint64_t o = from; o < to;) {
      // Every item of the last chunk is written before the chunk is read into again.
      if (!flush()) return false;
      const auto n = static_cast<std::size_t>(std::min<uint64_t>(kChunk, to - o));
      std::size_t got = 0;
      if (rh != 0 && o < length && js.files.ReadThrough(rh, o, std::span(chunk.data(), n), got) != kErrNone)
        return false;
      // Bytes past the file's end (a record not yet written) read as blank.
      std::fill(chunk.begin() + static_cast<std::ptrdiff_t>(std::min(got, n)), chunk.begin() + static_cast<std::ptrdiff_t>(n),
                uint8_t{0});
      if (!runs(file, o, std::span<const uint8_t>(chunk.data(), n))) return false;
      o += n;
    }
    if (k.length == kWhole && !item('L', file, length, {}, 0)) return false;
  }
  if (!flush()) return false;
  uint8_t head[kHeader] = {};
  std::memcpy(head, kMagic, sizeof kMagic);
  PutU64(head + 8, at);
  PutU64(head + 16, sum.Value());
  PutU64(head + 24, JournalChecksum(head, 24));
  if (js.files.WriteThrough(h, 0, std::span<const uint8_t>(head, kHeader)) != kErrNone) return false;
  // The journal's entry in its folder too, and those of files made there since (a table
  // file the rebuild's opening made): all of it before any file is touched.
  return !sync || (js.files.SyncFile(h) == kErrNone && js.files.SyncFolderOfNewFiles(js.DataFolder) == kErrNone);
}

bool UndoUnit::Ready() {
  if (!begun_) return false;
  if (writer_.joinable()) {
    writer_.join();
    if (!written_) {
      // A header that may lie whole on the disk all the same is emptied: nothing of the
      // files was touched.
      int16_t h = 0;
      if (OpenJournal(*js_, ledger_, h)) EmptyJournal(*js_, h);
      failed_ = true;
    }
  }
  return !failed_;
}

bool UndoUnit::Keeps(const StagedWrites& w) const {
  for (const StagedWrites::File& file : w.Files()) {
    const std::string path = w.Folder() + file.name;
    bool whole = false;
    std::vector<const Kept*> parts;
    for (const Kept& k : kept_) {
      if (k.path != path) continue;
      whole = whole || k.length == kWhole;
      parts.push_back(&k);
    }
    if (whole) continue;
    if (parts.empty() || file.length != StagedWrites::kNoLength) return false;
    for (const StagedWrites::Piece& p : file.pieces) {
      const bool inside = std::any_of(parts.begin(), parts.end(), [&](const Kept* k) {
        return p.offset >= k->offset && p.offset + p.length <= k->offset + k->length;
      });
      if (!inside) return false;
    }
  }
  return true;
}

bool UndoUnit::Put(const StagedWrites& w) {
  if (!Ready()) return false;
  if (w.Folder() != s_.DataFolder || !Keeps(w)) {
    failed_ = true;
    return false;
  }
  touched_ = true;
  // Each file goes to the disk from the moment it is written and is forced at the commit
  // with the others: the disk takes one table's files while the next table is written,
  // and no table waits for another's sync. (Through the handles that wrote them; a file
  // whose handle is gone is forced by the apply itself.)
  const bool sync = s_.Journals == Session::JournalMode::kSynced;
  bool later = sync;
  for (const StagedWrites::File& file : w.Files())
    later = later && file.handle != 0 && s_.files.IsOpen(file.handle) && s_.files.PathOf(file.handle) == w.Folder() + file.name;
  if (!Apply(s_, w, sync && !later)) {
    failed_ = true;
    return false;
  }
  if (later) {
    for (const StagedWrites::File& file : w.Files()) {
      s_.files.StartWriteBack(file.handle, 0, 0);
      if (std::find(toSync_.begin(), toSync_.end(), file.handle) == toSync_.end()) toSync_.push_back(file.handle);
    }
  }
  return true;
}

bool UndoUnit::Take(int16_t handle, WholeFile& out) {
  if (!Ready()) return false;
  const std::string& path = s_.files.PathOf(handle);
  const bool whole = s_.files.IsOpen(handle) && std::any_of(kept_.begin(), kept_.end(), [&](const Kept& k) {
                       return k.length == kWhole && k.path == path;
                     });
  uint64_t present = 0;
  if (!whole || s_.files.Length(handle, present) != kErrNone) {
    failed_ = true;
    return false;
  }
  const bool sync = s_.Journals == Session::JournalMode::kSynced;
  out = WholeFile();
  out.file_ = s_.files.FileOf(handle);
  out.present_ = present;
  out.send_ = sync && s_.files.IsLocal(handle);
  // From here on the old bytes are put back if the unit does not end well.
  touched_ = true;
  if (sync && std::find(toSync_.begin(), toSync_.end(), handle) == toSync_.end()) toSync_.push_back(handle);
  return true;
}

int UndoUnit::WholeFile::WriteAt(uint64_t offset, std::span<const uint8_t> data) {
  if (err_ != kErrNone) return err_;
  const uint64_t end = offset + data.size();
  if (offset < std::max(present_, length_) || !AllZero(data)) {
    if (int err = file_->WriteAt(offset, data); err != kErrNone) return err_ = err;
    if (send_ && (written_ += data.size()) - sent_ >= kWriteBackRun) {
      file_->StartWriteBack(0, 0);
      sent_ = written_;
    }
  }
  length_ = std::max(length_, end);
  return kErrNone;
}

int UndoUnit::WholeFile::Write(std::span<const uint8_t> bytes) {
  for (const ByteRun& r : RunsOf(bytes)) {
    for (std::size_t done = 0; done < r.size;) {
      const std::size_t n = r.blank ? std::min(Zeros().size(), r.size - done) : r.size;
      const uint8_t* data = r.blank ? Zeros().data() : bytes.data() + r.at;
      if (int err = WriteAt(r.at + done, std::span<const uint8_t>(data, n)); err != kErrNone) return err;
      done += n;
    }
  }
  return kErrNone;
}

bool UndoUnit::Cut(int16_t handle, const WholeFile& f) {
  if (f.Error() != kErrNone) {
    s_.files.NoteFailure(f.Error());
  } else if (s_.files.Truncate(handle, f.Length()) == kErrNone) {
    if (s_.Journals == Session::JournalMode::kSynced) s_.files.StartWriteBack(handle, 0, 0);
    return true;
  }
  failed_ = true;
  return false;
}

bool UndoUnit::Commit() {
  if (!Ready()) {
    Abandon();
    return false;
  }
  bool ok = true;
  for (int16_t f : toSync_) ok = ok && s_.files.SyncFile(f) == kErrNone;
  int16_t h = 0;
  ok = ok && OpenJournal(*js_, ledger_, h) && EmptyJournal(*js_, h) == kErrNone &&
       (s_.Journals != Session::JournalMode::kSynced || js_->files.SyncFile(h) == kErrNone);
  if (!ok) {
    failed_ = true;
    Abandon();
    return false;
  }
  touched_ = false;
  begun_ = false;
  toSync_.clear();
  js_.reset();
  return true;
}

void UndoUnit::Abandon() {
  if (!begun_) return;
  Ready();
  int16_t h = 0;
  if (written_ && OpenJournal(*js_, ledger_, h)) {
    if (touched_) {
      // The old bytes back, as the next writer would put them; where that fails the
      // journal stays whole for the next writer.
      Settle(*js_, h, ledger_);
    } else {
      EmptyJournal(*js_, h);
    }
  }
  begun_ = false;
  touched_ = false;
  toSync_.clear();
  js_.reset();
}

}  // namespace krt
