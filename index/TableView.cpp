#include "index/TableView.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <new>
#include <type_traits>

#include "common/FileSets.h"
#include "index/KeyOrder.h"

namespace krt {

namespace {
constexpr int kKanriSlot = 0;
// Directory records read around a record asked for later in the view.
constexpr int32_t kPageRecords = 32;
// A lookup's first read of the directory takes every record the counter counts, up to
// kWholeDirectory (256 KB): one read of them costs less than the pages a bisection
// touches. A longer directory is read in pages. A change (and a view that looks for one
// key) reads the records its searches ask for, each by itself, so that what it reads
// stays bounded by the records its searches touch; a record asked for within
// kNearRecords of the one read before (a bisection closing in, a walk) brings the
// records around it as far as that one, which the next steps ask for, in the same read.
constexpr int32_t kNearRecords = 4;
// Mirror values are written where they lie: a run of neighbouring records as one
// write, and values a little apart on one page of the file as one write with the
// records between them as the file has them, where the view can take those from the
// file's map without a read (a page is written whole by the disk anyway, and a few
// hundred bytes copied cost less than a statement). Nothing is read to write them.
constexpr uint64_t kMirrorPage = 4096;
constexpr uint64_t kFillGap = 256;
// Views of a thread whose buffers are kept for the next views, and regions of entries
// each kept buffer holds on to.
constexpr std::size_t kSpareBuffers = 4;
constexpr std::size_t kSpareRegions = 8;

// The kernel copies file bytes fastest when the memory sits at the same place in a
// 64-byte line as the file offset; a few bytes off, a read of 50 KB takes several
// times as long on some machines. Every buffer a view reads into or writes from is
// therefore placed on 64-byte lines, and file records start on lines as well.
constexpr std::size_t kLine = 64;

template <class T>
struct LineAllocator {
  using value_type = T;
  LineAllocator() = default;
  template <class U>
  LineAllocator(const LineAllocator<U>&) {}
  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t{kLine})); }
  void deallocate(T* p, std::size_t) { ::operator delete(p, std::align_val_t{kLine}); }
  bool operator==(const LineAllocator&) const = default;
};
template <class T>
using LineVector = std::vector<T, LineAllocator<T>>;

// The arrays a view that builds a table from empty keeps per record (the comparison keys
// and their texts, the mirror values, the entries where no maker makes them again) are
// reached at random by each placement and, at a million records, span tens of megabytes
// and more: on the system's large pages, where it gives them on request, a probe seldom
// misses the processor's address cache.
// Only advice: where it is refused or not taken up, the memory is as before.
void AdviseLargePages(const void* p, std::size_t bytes) {
  constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
  const auto at = reinterpret_cast<uintptr_t>(p);
  const uintptr_t from = (at + kLargePage - 1) & ~(kLargePage - 1), to = (at + bytes) & ~(kLargePage - 1);
  if (p && to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}
// Room for n elements, advised before any of it is touched (a page touched first is
// small for good).
template <class V>
void ReserveOnLargePages(V& v, std::size_t n) {
  v.reserve(n);
  AdviseLargePages(v.data(), v.capacity() * sizeof(typename V::value_type));
}

void PutLong(uint8_t* at, int32_t v) {
  auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(u >> (8 * i));
}

// A slot whose block region would run past the 32-bit slot numbers belongs to no
// block: a directory record naming one is damage, and its region's end cannot be
// counted.
bool SlotInRange(int32_t slot) { return slot >= 1 && BlockOfSlot(slot) <= kMaxBlocks; }

// The bits from..to - 1 of a region's slots, from a table of the bits below each slot
// (a view asks for a range at each move and fetch).
std::bitset<kBlockSlots> SlotRange(std::size_t from, std::size_t to) {
  static const auto below = [] {
    std::array<std::bitset<kBlockSlots>, kBlockSlots + 1> t{};
    for (std::size_t k = 1; k <= kBlockSlots; ++k) t[k] = t[k - 1], t[k].set(k - 1);
    return t;
  }();
  return below[to] & ~below[from];
}

// The mirror values put in a view, record number -> slot: a hash table with open
// addressing, at most half full, that remembers which cells it used. A move puts the
// values of up to 199 records, a save some hundreds; a map of nodes would allocate
// each of them.
class MirrorValues {
 public:
  // Records 1 to `records` are kept in an array from now on (a view that gives every
  // record a value); others still in the table.
  void Dense(int32_t records) {
    const std::size_t n = static_cast<std::size_t>(std::max(records, 0)) + 1;
    if (dense_.capacity() < n) {
      std::vector<int32_t>().swap(dense_);
      ReserveOnLargePages(dense_, n);
    }
    dense_.assign(n, kUnset);
  }
  bool Find(int32_t record, int32_t& slot) const {
    if (InDense(record)) {
      const int32_t v = dense_[static_cast<std::size_t>(record)];
      if (v == kUnset) return false;
      slot = v;
      return true;
    }
    if (cells_.empty()) return false;
    for (std::size_t i = Home(record);; i = Next(i)) {
      const Cell& c = cells_[i];
      if (!c.used) return false;
      if (c.record == record) {
        slot = c.slot;
        return true;
      }
    }
  }
  // The value put for the record; one not put yet is put as `init` first. One probe
  // where a Find and a Put would take two.
  [[gnu::always_inline]] int32_t& Value(int32_t record, int32_t init) {
    if (InDense(record)) {
      int32_t& v = dense_[static_cast<std::size_t>(record)];
      if (v == kUnset) v = init;
      return v;
    }
    if (2 * (used_.size() + 1) > cells_.size()) Grow();
    for (std::size_t i = Home(record);; i = Next(i)) {
      Cell& c = cells_[i];
      if (!c.used) {
        c = {record, init, true};
        used_.push_back(i);
        return c.slot;
      }
      if (c.record == record) return c.slot;
    }
  }
  void Put(int32_t record, int32_t slot) {
    if (InDense(record)) {
      dense_[static_cast<std::size_t>(record)] = slot;
      return;
    }
    if (2 * (used_.size() + 1) > cells_.size()) Grow();
    for (std::size_t i = Home(record);; i = Next(i)) {
      Cell& c = cells_[i];
      if (!c.used) {
        c = {record, slot, true};
        used_.push_back(i);
        return;
      }
      if (c.record == record) {
        c.slot = slot;
        return;
      }
    }
  }
  // Calls f(record, slot) for each record: those of the table in the order first put,
  // then those of the array by record number.
  template <class F>
  void ForEach(F f) const {
    for (std::size_t i : used_) f(cells_[i].record, cells_[i].slot);
    for (std::size_t r = 1; r < dense_.size(); ++r)
      if (dense_[r] != kUnset) f(static_cast<int32_t>(r), dense_[r]);
  }
  void Clear() {
    for (std::size_t i : used_) cells_[i] = Cell{};
    used_.clear();
    std::fill(dense_.begin(), dense_.end(), kUnset);
  }
  // Back to the table alone, the array's memory freed (the buffers go to the next view).
  void Release() {
    Clear();
    std::vector<int32_t>().swap(dense_);
  }

 private:
  // No slot the engine puts is negative.
  static constexpr int32_t kUnset = INT32_MIN;
  bool InDense(int32_t record) const {
    return record >= 1 && static_cast<std::size_t>(record) < dense_.size();
  }
  std::vector<int32_t> dense_;  // record r at index r
  struct Cell {
    int32_t record = 0, slot = 0;
    bool used = false;
  };
  std::size_t Home(int32_t record) const {
    return (static_cast<uint32_t>(record) * 2654435761u) & (cells_.size() - 1);
  }
  std::size_t Next(std::size_t i) const { return (i + 1) & (cells_.size() - 1); }
  // Twice the cells, the values put again in their order.
  [[gnu::noinline]] void Grow() {
    std::vector<Cell> old(std::max<std::size_t>(1024, 2 * cells_.size()));
    cells_.swap(old);
    std::vector<std::size_t> order;
    used_.swap(order);
    for (std::size_t i : order) Put(old[i].record, old[i].slot);
  }
  std::vector<Cell> cells_;  // a power of two in size
  std::vector<std::size_t> used_;
};

}  // namespace

// The entries of one block region, slot `base` at index 0.
struct alignas(kLine) TableView::Region {
  SearchKeyEntry e[kBlockSlots];
  int32_t base = 0;
  std::bitset<kBlockSlots> loaded, dirty;
};

// The memory of a view. Reused by the next view of the thread: a save makes a view per
// table, and fresh memory for a region or a whole directory would be faulted in page by
// page every time.
struct TableView::Buffers {
  std::vector<std::unique_ptr<Region>> regions;  // in use by the view
  std::vector<std::unique_ptr<Region>> spare;
  LineVector<SearchDirEntry> dir;  // record d at index d - 1; grows, never shrinks
  const SearchDirEntry* dirData = nullptr;  // dir.data(), for the kept signs' look-ups
  // Marks of the records a view knows and put: sized once for the longest directory,
  // and cleared after a view only where it set them, so that a view of a long
  // directory costs no pass over it.
  std::vector<uint8_t> dirKnown, dirDirty;
  std::vector<std::pair<int32_t, int32_t>> dirMarked;  // record ranges marked known
  int32_t dirPutHigh = 0;                              // the highest record put
  MirrorValues mirror;
  MirrorValues owners;  // block -> the directory record that names it, as read
  // Mirror values as record << 32 | slot: sorted as plain numbers, by record.
  std::vector<uint64_t> sortedMirror;
  std::vector<const uint8_t*> mirrorBetween;
  // Values that stand alone, written as one list.
  std::vector<int32_t> loneRecords;
  std::vector<uint8_t> loneBytes;
  LineVector<uint8_t> scratch;

  // Room for `size` bytes at the same place in a line as the file offset.
  uint8_t* Place(std::size_t size, uint64_t offset) {
    if (scratch.size() < size + kLine) scratch.resize(size + kLine);
    return scratch.data() + offset % kLine;
  }
  void EnsureDir(int32_t d) {
    auto n = static_cast<std::size_t>(d);
    if (dir.size() < n) {
      dir.resize(std::max(n, 2 * dir.size()));
      dirData = dir.data();
    }
    if (dirKnown.size() < n) {
      dirKnown.resize(n, 0);
      dirDirty.resize(n, 0);
    }
  }
  bool DirKnown(int32_t d) const {
    auto i = static_cast<std::size_t>(d - 1);
    return i < dirKnown.size() && dirKnown[i] != 0;
  }
  void Reset() {
    while (!regions.empty()) {
      if (spare.size() < kSpareRegions) spare.push_back(std::move(regions.back()));
      regions.pop_back();
    }
    for (const auto& [lo, hi] : dirMarked) {
      std::fill(dirKnown.begin() + (lo - 1), dirKnown.begin() + hi, uint8_t{0});
      std::fill(dirDirty.begin() + (lo - 1), dirDirty.begin() + hi, uint8_t{0});
    }
    dirMarked.clear();
    dirPutHigh = 0;
    mirror.Release();
    owners.Clear();
  }
};

namespace {
thread_local std::vector<std::unique_ptr<TableView::Buffers>> tSpareBuffers;
}  // namespace

// A block region of a view that builds from empty: each slot holds an entry number.
struct TableView::BuiltRegion {
  uint32_t at[kBlockSlots] = {};
  std::bitset<kBlockSlots> loaded, dirty;
};

// The entries of a view that builds from empty: entry 0 is the blank entry, entry r
// (1 to `records`) record r's entry, later numbers any other entry the view was given
// (one read from the file, a second entry of one record). Record r's entry was given
// once keys[r] is ready.
struct TableView::Built {
  uint32_t records = 0;
  // Without a maker the records' entries are kept: room reserved for them, filled as put.
  std::vector<SearchKeyEntry> entries;
  const EntryMaker* maker = nullptr;
  // With one, the entries made last (a search or a move asks for a few again at once),
  // by record number (0: none); each stays until kMade more were made.
  static constexpr std::size_t kMade = 16;
  struct Made {
    uint32_t record = 0;
    SearchKeyEntry e;
  };
  std::array<Made, kMade> made;
  std::size_t nextMade = 0;
  std::vector<SearchKeyEntry> others;
  std::vector<std::unique_ptr<BuiltRegion>> regions;  // by block
  BuiltRegion* last = nullptr;
  int32_t lastBlock = 0;
  LineVector<SearchKeyEntry> laid;  // entries side by side, for PeekEntries and Flush
  // Record r's comparison key, decoded when its entry was first given.
  using Key = BuiltKey;
  std::vector<Key> keys;
  std::string texts;
  std::string numberText;  // an entry's text on its way to its value (numeric order)
  // Directory record d's first and last comparison key while its key bytes stay the
  // same: forgotten when the record is put with other key bytes, decoded again (or taken
  // from the entry the bytes were copied from) when next asked.
  std::vector<Key> dirKeys[2];
  SortKey placing;  // the key of the entry being placed, and its head
  uint64_t placingHead[2] = {};
  uint32_t placingRecord = 0, placedRecord = 0;  // and the one placed before it
  // Entry n, valid until kMade more are made.
  const SearchKeyEntry& Entry(uint32_t n) {
    if (n > records) return others[n - records - 1];
    if (!maker || n == 0) return maker ? Blank() : entries[n];
    for (const Made& m : made)
      if (m.record == n) return m.e;
    Made& m = Keep(n);
    maker->Make(static_cast<int32_t>(n), m.e);
    return m.e;
  }
  // Entry n into `out`, a record's made there (a flush lays out every entry once).
  void CopyEntry(uint32_t n, SearchKeyEntry& out) {
    if (maker && n >= 1 && n <= records) {
      maker->Make(static_cast<int32_t>(n), out);
    } else {
      out = Entry(n);
    }
  }
  // The place for record n's entry among the ones made last.
  Made& Keep(uint32_t n) {
    Made& m = made[nextMade];
    nextMade = (nextMade + 1) % kMade;
    m.record = n;
    return m;
  }
  // The record whose made entry lies at `e`, 0 where none does.
  uint32_t MadeRecord(const SearchKeyEntry& e) const {
    for (const Made& m : made)
      if (&m.e == &e) return m.record;
    return 0;
  }
  static const SearchKeyEntry& Blank() {
    static const SearchKeyEntry blank{};
    return blank;
  }
};

TableView::BuiltRegion* TableView::BuiltOf(int32_t slot, bool make) {
  Built& b = *built_;
  const int32_t block = BlockOfSlot(slot);
  if (b.last && b.lastBlock == block) return b.last;
  const auto i = static_cast<std::size_t>(block);
  if (i >= b.regions.size()) {
    if (!make) return nullptr;
    b.regions.resize(std::max(i + 1, 2 * b.regions.size()));
  }
  std::unique_ptr<BuiltRegion>& r = b.regions[i];
  if (!r) {
    if (!make) return nullptr;
    r = std::make_unique<BuiltRegion>();
  }
  b.last = r.get();
  b.lastBlock = block;
  return b.last;
}

// Whether e is the entry the view keeps for its record, made so where the record has
// none yet and `mayKeep` (its comparison key decoded then, once); n is the record's
// number.
bool TableView::Hold(const SearchKeyEntry& e, uint32_t& n, bool mayKeep) {
  Built& b = *built_;
  const int32_t r = e.Get(desc_.recordNo);
  if (r < 1 || static_cast<uint32_t>(r) > b.records) return false;
  n = static_cast<uint32_t>(r);
  if (b.keys[n].ready) return std::memcmp(b.Entry(n).Bytes().data(), e.Bytes().data(), kKeyEntryLength) == 0;
  if (!mayKeep) return false;
  if (b.maker) {
    // The maker's entry: the bytes are kept only among the ones made last.
    b.Keep(n).e = e;
  } else if (b.entries.size() == n) {
    // Inside the room reserved, but for a ledger longer than any the journal takes.
    b.entries.push_back(e);  // records come in order
  } else {
    if (b.entries.size() < n) b.entries.resize(n + 1);
    b.entries[n] = e;
  }
  KeepEntryKey(b.keys[n], e);
  return true;
}

uint32_t TableView::EntryNumber(const SearchKeyEntry& e, bool given) {
  Built& b = *built_;
  uint32_t n = 0;
  // An entry read from the file is kept as its record's only where no maker makes them.
  if (Hold(e, n, given || !b.maker)) return n;
  const int32_t r = e.Get(desc_.recordNo);
  if ((r < 1 || static_cast<uint32_t>(r) > b.records) && e.IsBlank()) return 0;
  b.others.push_back(e);
  return b.records + static_cast<uint32_t>(b.others.size());
}

const SortKey* TableView::KeyOfNewEntry(const SearchKeyEntry& e) {
  uint32_t n = 0;
  if (!built_ || !Hold(e, n)) return nullptr;
  const Built::Key& k = built_->keys[n];
  // One key for every placement: its text's memory is used again.
  SortKey& out = built_->placing;
  SortKeyOf(k, out);
  built_->placedRecord = built_->placingRecord;
  built_->placingRecord = n;
  built_->placingHead[0] = k.head[0];
  built_->placingHead[1] = k.head[1];
  return &out;
}

void TableView::SortKeyOf(const BuiltKey& k, SortKey& out) const {
  out.numeric = desc_.order == KeyOrder::kNumeric;
  out.value = out.numeric ? k.Value() : 0;
  out.text.clear();
  if (out.numeric) return;
  // The head's bytes, then the text past them.
  const std::size_t size = k.size, inHead = std::min<std::size_t>(size, 16);
  out.text.resize(size);
  char head[16];
  for (std::size_t i = 0; i < 16; ++i) head[i] = static_cast<char>(k.head[i / 8] >> (56 - 8 * (i % 8)));
  std::memcpy(out.text.data(), head, inHead);
  if (size > inHead) std::memcpy(out.text.data() + inHead, built_->texts.data() + k.tail, size - inHead);
}

bool TableView::KeptKeyAt(int32_t slot, SortKey& out) {
  if (!built_ || !SlotInRange(slot)) return false;
  const BuiltRegion* r = BuiltOf(slot, false);
  const auto i = static_cast<std::size_t>(slot - BlockFirstSlot(BlockOfSlot(slot)));
  if (!r || !r->loaded[i]) return false;
  const uint32_t n = r->at[i];
  // A record's key is ready once its entry was given (Hold).
  if (n < 1 || n > built_->records || !built_->keys[n].ready) return false;
  SortKeyOf(built_->keys[n], out);
  return true;
}

bool TableView::FetchBuilt(int32_t lo, int32_t hi) {
  if (!SlotInRange(lo)) return Do([] { return int{kErrBadRecordNumber}; });
  if (hi < lo) return true;
  const int32_t base = BlockFirstSlot(BlockOfSlot(lo));
  hi = std::min(hi, base + kBlockSlots - 1);
  BuiltRegion& r = *BuiltOf(lo, true);
  auto at = [&](int32_t sl) { return static_cast<std::size_t>(sl - base); };
  const std::bitset<kBlockSlots> range = SlotRange(at(lo), at(hi) + 1);
  if ((r.loaded & range) == range) return true;  // the common case: slots the view put
  while (lo <= hi && r.loaded[at(lo)]) ++lo;
  while (hi >= lo && r.loaded[at(hi)]) --hi;
  if (lo > hi) return true;
  const auto count = static_cast<std::size_t>(hi - lo + 1);
  uint8_t* bytes = buf_->Place(count * kKeyEntryLength, static_cast<uint64_t>(lo - 1) * kKeyEntryLength);
  if (!ReadRecords(kKeys, lo, count, kKeyEntryLength, bytes)) return false;
  for (int32_t sl = lo; sl <= hi; ++sl) {
    if (r.loaded[at(sl)]) continue;
    SearchKeyEntry e;
    std::memcpy(e.Bytes().data(), bytes + static_cast<std::size_t>(sl - lo) * kKeyEntryLength, kKeyEntryLength);
    r.at[at(sl)] = EntryNumber(e, false);
    r.loaded[at(sl)] = true;
  }
  return true;
}

TableView::TableView(Session& s, const TableDesc& desc, bool writeSet, RetryRule& retry)
    : s_(s), desc_(desc), writeSet_(writeSet), retry_(retry) {
  if (tSpareBuffers.empty()) {
    buf_ = std::make_unique<Buffers>();
  } else {
    buf_ = std::move(tSpareBuffers.back());
    tSpareBuffers.pop_back();
  }
  dirDirty_ = &buf_->dirDirty;
  dirRecords_ = &buf_->dirData;
}

TableView::~TableView() {
  for (int16_t h : quietHandles_)
    if (h != 0) s_.files.EndQuiet(h);
  buf_->Reset();
  if (tSpareBuffers.size() < kSpareBuffers) tSpareBuffers.push_back(std::move(buf_));
}

int TableView::SlotOf(File f) const {
  switch (f) {
    case kKeys: return desc_.KeySlot(writeSet_);
    case kMirror: return desc_.MirrorSlot(writeSet_);
    default: return desc_.DirSlot(writeSet_);
  }
}

void TableView::Quiet(File f) {
  if (quietHandles_[f] != 0) return;
  int16_t h = s_.Handle(SlotOf(f));
  // A failed question leaves the statements asking for themselves.
  if (h != 0 && s_.files.BeginQuiet(h) == kErrNone) quietHandles_[f] = h;
}

template <class F>
bool TableView::Do(F&& statement) {
  return retry_.Run([&] {
           ++statements_;
           return statement();
         }) == kErrNone;
}

bool TableView::LoadCounter() {
  if (counterLoaded_) return true;
  int sl = kKanriSlot + (writeSet_ ? slot::kWrite : 0);
  counter_.Clear();
  if (!Do([&] { return GetSlotRecord(s_, sl, desc_.counterRecord, counter_.Bytes()); })) return false;
  counterLoaded_ = true;
  return true;
}

void TableView::PresetCounter(const KanriMgmtRecord& rec) {
  counter_ = rec;
  counterLoaded_ = true;
}

void TableView::SetCounters(int32_t a0, int32_t a1) {
  counter_.Set(KanriMgmtRecord::a[0], a0);
  counter_.Set(KanriMgmtRecord::a[1], a1);
  counterDirty_ = true;
}

bool TableView::LedgerCount(int32_t& count) {
  if (!ledgerLoaded_) {
    int sl = kKanriSlot + (writeSet_ ? slot::kWrite : 0);
    KanriMgmtRecord rec;
    if (!Do([&] { return GetSlotRecord(s_, sl, desc_.ledgerCounterRecord, rec.Bytes()); })) return false;
    ledgerCount_ = rec.Get(KanriMgmtRecord::a[0]);
    ledgerLoaded_ = true;
  }
  count = ledgerCount_;
  return count >= 0 && count <= kMaxLedgerRecords;
}

void TableView::BuildFromEmpty(int32_t records, const EntryMaker* maker) {
  fromEmpty_ = true;
  buf_->mirror.Dense(records);
  built_ = std::make_unique<Built>();
  built_->records = static_cast<uint32_t>(std::max(records, 0));
  built_->maker = maker;
  // Room for every record of any ledger the journal can take at once; a counter that
  // claims more (damage) does not reserve memory for records that are not there.
  constexpr std::size_t kReservedEntries = std::size_t{1} << 21, kTextsPerRecord = 8;
  const std::size_t reserved = std::min<std::size_t>(built_->records + std::size_t{1}, kReservedEntries);
  if (!maker) {
    ReserveOnLargePages(built_->entries, reserved);
    built_->entries.resize(1);
  }
  ReserveOnLargePages(built_->keys, built_->records + std::size_t{1});
  built_->keys.resize(built_->records + std::size_t{1});
  // The key texts past their heads side by side: room for 8 bytes a record (more is
  // taken as it comes, fewer leaves room untouched).
  if (desc_.order != KeyOrder::kNumeric) ReserveOnLargePages(built_->texts, reserved * kTextsPerRecord);
}

namespace {
// The first sixteen bytes of a text as two numbers that order as the bytes do, a text's
// missing bytes counted as 0: where two heads differ, the texts compare as their heads.
struct Head {
  uint64_t w[2] = {};
};
inline uint64_t Word8(const char* at) {
  uint64_t w;
  std::memcpy(&w, at, sizeof w);
  return __builtin_bswap64(w);
}
inline Head TextHead(std::string_view t) {
  Head h;
  const std::size_t n = t.size();
  if (n >= 16) {
    h.w[0] = Word8(t.data());
    h.w[1] = Word8(t.data() + 8);
  } else if (n >= 8) {
    h.w[0] = Word8(t.data());
    // The last eight bytes, moved up over the bytes of the first word.
    if (n > 8) h.w[1] = Word8(t.data() + n - 8) << (8 * (16 - n));
  } else {
    for (std::size_t i = 0; i < n; ++i) h.w[0] |= uint64_t{static_cast<unsigned char>(t[i])} << (56 - 8 * i);
  }
  return h;
}

// Kept key k as the text the view's texts hold from `at` to their end: its head taken
// into the key, the texts keep what lies past it.
void KeepTextFrom(TableView::BuiltKey& k, std::string& texts, std::size_t at) {
  const std::size_t size = texts.size() - at;
  const Head h = TextHead(std::string_view(texts).substr(at));
  k.head[0] = h.w[0];
  k.head[1] = h.w[1];
  k.size = size;
  k.tail = at;
  if (size > 16) texts.erase(at, 16);
  else texts.resize(at);
}
}  // namespace

// The sign of CompareKeys(kept, key) for a comparison key the view keeps: its value
// where the table is ordered by number, else its head and then its text.
// The head of a text key: the one kept for the key being placed (most searches are for
// it), else made.
inline void TableView::KeyHead(const SortKey& key, uint64_t* w) const {
  const Built& b = *built_;
  if (&key == &b.placing) {
    w[0] = b.placingHead[0];
    w[1] = b.placingHead[1];
  } else {
    const Head h = TextHead(key.text);
    w[0] = h.w[0];
    w[1] = h.w[1];
  }
}

int TableView::CompareKeptKey(const BuiltKey& k, const SortKey& key) const {
  const bool numeric = desc_.order == KeyOrder::kNumeric;
  Head h;
  if (!numeric) KeyHead(key, h.w);
  return KeptSign(k, numeric, built_->texts, key, h.w);
}

void TableView::KeepKey(BuiltKey& k, const SortKey& sk) {
  Built& b = *built_;
  if (desc_.order == KeyOrder::kNumeric) {
    k.head[0] = static_cast<uint64_t>(sk.value);
  } else {
    const std::size_t at = b.texts.size();
    b.texts += sk.text;
    KeepTextFrom(k, b.texts, at);
  }
  k.ready = true;
}

// KeepKey(k, EntrySortKey(e)), the entry's text decoded straight into the view's texts.
void TableView::KeepEntryKey(BuiltKey& k, const SearchKeyEntry& e) {
  Built& b = *built_;
  if (desc_.order == KeyOrder::kNumeric) {
    b.numberText.clear();
    AppendEntryCompareText(desc_, e, b.numberText);
    k.head[0] = static_cast<uint64_t>(ParseKeyNumber(b.numberText).value_or(int64_t{0}));
  } else {
    const std::size_t at = b.texts.size();
    AppendEntryCompareText(desc_, e, b.texts);
    KeepTextFrom(k, b.texts, at);
  }
  k.ready = true;
}

// Directory record d's kept first (last) key, made ready from `rec` (record d as the
// view holds it) where a put forgot it.
inline TableView::BuiltKey& TableView::KeptDirKey(const SearchDirEntry& rec, int32_t d, bool first) {
  std::vector<Built::Key>& keys = built_->dirKeys[first ? 0 : 1];
  const auto at = static_cast<std::size_t>(d);
  if (keys.size() > at && keys[at].ready) return keys[at];
  return MakeDirKey(rec, d, first);
}

TableView::BuiltKey& TableView::MakeDirKey(const SearchDirEntry& rec, int32_t d, bool first) {
  std::vector<Built::Key>& keys = built_->dirKeys[first ? 0 : 1];
  const auto at = static_cast<std::size_t>(d);
  if (keys.size() <= at) keys.resize(std::max(at + 1, 2 * keys.size()));
  Built::Key& k = keys[at];
  if (k.ready) return k;
  // The key was copied from an entry: mostly the one being placed or the one placed
  // before it (whose put the next search meets), else the block's first (last) one. Where that entry holds the same key bytes, the key kept for its record is
  // the key.
  const TextField fields[3] = {first ? desc_.firstKey : desc_.lastKey, first ? desc_.firstSubKeyA : desc_.lastSubKeyA,
                               first ? desc_.firstSubKeyB : desc_.lastSubKeyB};
  const TextField entryFields[3] = {desc_.key, desc_.subKeyA, desc_.subKeyB};
  Built& b = *built_;
  auto holds = [&](uint32_t n) {
    if (n < 1 || n > b.records || !b.keys[n].ready) return false;
    const SearchKeyEntry& en = b.Entry(n);
    for (int f = 0; f < 3; ++f)
      if (fields[f].width != entryFields[f].width ||
          std::memcmp(rec.Bytes().data() + fields[f].offset, en.Bytes().data() + entryFields[f].offset,
                      entryFields[f].width) != 0)
        return false;
    return true;
  };
  uint32_t n = b.placingRecord;
  bool copied = holds(n);
  if (!copied) copied = holds(n = b.placedRecord);
  if (!copied) {
    const int32_t slot = rec.Get(first ? desc_.firstSlot : desc_.lastSlot);
    const BuiltRegion* r = SlotInRange(slot) ? BuiltOf(slot, false) : nullptr;
    const auto i = static_cast<std::size_t>(slot - BlockFirstSlot(BlockOfSlot(slot)));
    n = r && r->loaded[i] ? r->at[i] : 0;
    copied = holds(n);
  }
  if (copied) {
    k = b.keys[n];
    k.ready = true;
  } else {
    KeepKey(k, first ? FirstSortKey(desc_, rec) : LastSortKey(desc_, rec));
  }
  return k;
}

bool TableView::CompareKeptDir(const SearchDirEntry& rec, int32_t d, bool first, const SortKey& key, int& sign) {
  // Only for the view's own record d: its kept keys follow what PutDir puts there.
  if (!built_ || d < 1 || !buf_->DirKnown(d) || &rec != &buf_->dir[static_cast<std::size_t>(d - 1)]) return false;
  sign = CompareKeptKey(KeptDirKey(rec, d, first), key);
  return true;
}

bool TableView::KeptDirSigns(int32_t d, const SortKey& key, const SearchDirEntry*& rec, int& first, int& last) {
  if (!built_ || !DirPut(d)) return false;
  rec = &buf_->dir[static_cast<std::size_t>(d - 1)];
  const bool numeric = desc_.order == KeyOrder::kNumeric;
  Head h;
  if (!numeric) KeyHead(key, h.w);
  first = KeptSign(KeptDirKey(*rec, d, true), numeric, built_->texts, key, h.w);
  last = KeptSign(KeptDirKey(*rec, d, false), numeric, built_->texts, key, h.w);
  return true;
}

bool TableView::BuiltSignsOf(const SortKey& key, KeptSigns& out) {
  if (!built_) return false;
  Built& b = *built_;
  out.key_ = &key;
  out.numeric_ = desc_.order == KeyOrder::kNumeric;
  out.head_[0] = out.head_[1] = 0;
  if (!out.numeric_) KeyHead(key, out.head_);
  out.texts_ = &b.texts;
  out.dirty_ = &buf_->dirDirty;
  out.dir_ = &buf_->dirData;
  out.dirKeys_[0] = &b.dirKeys[0];
  out.dirKeys_[1] = &b.dirKeys[1];
  out.recordKeys_ = &b.keys;
  out.records_ = b.records;
  out.at_ = nullptr;
  out.base_ = 0;
  return true;
}

bool TableView::BuiltSlotsOf(int32_t first, int32_t last, const SortKey& key, KeptSigns& out) {
  if (!built_ || !SlotInRange(first) || last < first || BlockOfSlot(last) != BlockOfSlot(first)) return false;
  const BuiltRegion* r = BuiltOf(first, false);
  if (!r) return false;
  const int32_t base = BlockFirstSlot(BlockOfSlot(first));
  const std::bitset<kBlockSlots> range =
      SlotRange(static_cast<std::size_t>(first - base), static_cast<std::size_t>(last - base) + 1);
  if ((r->loaded & range) != range || !BuiltSignsOf(key, out)) return false;
  out.at_ = r->at;
  out.base_ = base;
  return true;
}

bool TableView::CompareKept(const SearchKeyEntry& e, const SortKey& key, int& sign) {
  if (!built_) return false;
  Built& b = *built_;
  std::size_t n = 0;
  if (b.maker) {
    n = b.MadeRecord(e);
    if (n == 0) return false;
  } else {
    const SearchKeyEntry* first = b.entries.data();
    const std::less<const SearchKeyEntry*> below;
    if (below(&e, first + 1) || !below(&e, first + b.entries.size())) return false;
    n = static_cast<std::size_t>(&e - first);
  }
  if (!b.keys[n].ready) return false;
  sign = CompareKeptKey(b.keys[n], key);
  return true;
}

bool TableView::CompareKeptAt(int32_t slot, const SortKey& key, int& sign) {
  if (!built_ || slot < 1) return false;
  Built& b = *built_;
  // A search asks for slots of one block, the block asked for last.
  const int32_t block = BlockOfSlot(slot);
  const BuiltRegion* r = b.last && b.lastBlock == block ? b.last : block <= kMaxBlocks ? BuiltOf(slot, false) : nullptr;
  const auto i = static_cast<std::size_t>(slot - BlockFirstSlot(block));
  if (!r || !r->loaded[i]) return false;
  const uint32_t n = r->at[i];
  // A record's key is ready once its entry was given (Hold).
  if (n < 1 || n > b.records || !b.keys[n].ready) return false;
  const bool numeric = desc_.order == KeyOrder::kNumeric;
  Head h;
  if (!numeric) KeyHead(key, h.w);
  sign = KeptSign(b.keys[n], numeric, b.texts, key, h.w);
  return true;
}

void TableView::PresetLedgerCount(int32_t count) {
  ledgerCount_ = count;
  ledgerLoaded_ = true;
}

bool TableView::Reached(File f, uint64_t endOffset, bool& yes) {
  const Known& k = lengths_[f];
  if (k.atLeast >= endOffset) {
    yes = true;
    return true;
  }
  if (!k.exact) {
    uint64_t length = 0;
    if (!FileLength(f, length)) return false;
  }
  yes = lengths_[f].atLeast >= endOffset;
  return true;
}

bool TableView::KeySlotReached(int32_t slot, bool& yes) {
  yes = false;
  if (slot < 1) return true;
  if (built_ && SlotInRange(slot)) {
    if (const BuiltRegion* r = BuiltOf(slot, false);
        r && r->dirty[static_cast<std::size_t>(slot - BlockFirstSlot(BlockOfSlot(slot)))]) {
      yes = true;
      return true;
    }
  } else if (const Region* r = FindRegion(slot); r && r->dirty[static_cast<std::size_t>(slot - r->base)]) {
    yes = true;
    return true;
  }
  return Reached(kKeys, static_cast<uint64_t>(slot - 1) * kKeyEntryLength + 1, yes);
}

bool TableView::DirRecordReached(int32_t d, bool& yes) {
  yes = false;
  if (d < 1) return true;
  if (static_cast<std::size_t>(d) <= buf_->dirDirty.size() && buf_->dirDirty[static_cast<std::size_t>(d - 1)]) {
    yes = true;
    return true;
  }
  return Reached(kDir, static_cast<uint64_t>(d) * kDirEntryLength, yes);
}

bool TableView::MirrorRecordReached(int32_t recordNo, bool& yes) {
  yes = false;
  if (recordNo < 1) return true;
  return Reached(kMirror, static_cast<uint64_t>(recordNo) * kMirrorEntryLength, yes);
}

bool ReadCounterRecords(Session& s, int32_t first, int count, bool writeSet, std::vector<KanriMgmtRecord>& out) {
  // Up to the end of the last record's fields: the file may end there.
  constexpr std::size_t kRecordLength = 256;
  out.assign(static_cast<std::size_t>(count), KanriMgmtRecord{});
  if (first < 1 || count < 1) return false;
  std::vector<uint8_t> bytes(static_cast<std::size_t>(count - 1) * kRecordLength + KanriMgmtRecord::kSize, 0);
  RetryRule retry(s.files);
  int16_t h = s.Handle(kKanriSlot + (writeSet ? slot::kWrite : 0));
  uint64_t offset = static_cast<uint64_t>(first - 1) * kRecordLength;
  if (retry.Run([&] { return s.files.GetBytes(h, offset, std::span<uint8_t>(bytes)); }) != kErrNone) return false;
  for (std::size_t k = 0; k < out.size(); ++k)
    std::memcpy(out[k].Bytes().data(), bytes.data() + k * kRecordLength, KanriMgmtRecord::kSize);
  return true;
}

// ---- reading ----

// Reads `count` records from record `first` into `dest`, which lies at the same place
// in a line as the file offset. What lies past the end of the file reads as zero
// bytes; once the view knows where the file ends it does not ask for them.
bool TableView::ReadRecords(File f, int32_t first, std::size_t count, std::size_t recordLength, uint8_t* dest) {
  if (first < 1) return Do([] { return int{kErrBadRecordNumber}; });
  bool on = false;
  if (!AskInPlace(f, on)) return false;
  uint64_t offset = static_cast<uint64_t>(first - 1) * recordLength;
  std::size_t size = count * recordLength, wanted = size;
  const Known& k = lengths_[f];
  if (k.exact) wanted = offset >= k.atLeast ? 0 : static_cast<std::size_t>(std::min<uint64_t>(size, k.atLeast - offset));
  std::size_t got = 0;
  const uint8_t* at = nullptr;
  if (wanted > 0 && on && !Peek(f, offset, wanted, at)) return false;
  if (at) {
    std::memcpy(dest, at, wanted);
    got = wanted;
  } else if (wanted > 0) {
    Quiet(f);
    int16_t h = s_.Handle(SlotOf(f));
    if (!Do([&] { return s_.files.GetBytes(h, offset, std::span<uint8_t>(dest, wanted), &got); })) return false;
    got = std::min(got, wanted);
    Saw(f, offset, wanted, got);
  }
  std::memset(dest + got, 0, size - got);
  return true;
}

void TableView::Saw(File f, uint64_t offset, std::size_t wanted, std::size_t got) {
  Known& k = lengths_[f];
  if (got < wanted) {
    k = {offset + got, true};
  } else if (!k.exact) {
    k.atLeast = std::max<uint64_t>(k.atLeast, offset + got);
  }
}

bool TableView::AskInPlace(File f, bool& on) {
  if (inPlace_[f] == InPlaceState::kUnasked) {
    Quiet(f);
    int16_t h = s_.Handle(SlotOf(f));
    bool mapped = false;
    uint64_t length = 0;
    const uint8_t* base = nullptr;
    const int before = statements_;
    if (!Do([&] { return s_.files.MapFile(h, mapped, length, base); })) return false;
    if (!mapped) statements_ = before;  // a share asks nothing
    inPlace_[f] = mapped ? InPlaceState::kOn : InPlaceState::kOff;
    if (mapped) lengths_[f] = {length, true};
    // Without locks elsewhere no read asks about them: the map's bytes are used as they are.
    if (base && s_.files.IsQuiet(h)) direct_[f] = {base, length, s_.files.StagedCount()};
  }
  on = inPlace_[f] == InPlaceState::kOn;
  return true;
}

bool TableView::Peek(File f, uint64_t offset, std::size_t size, const uint8_t*& at) {
  at = DirectAt(f, offset, size);
  if (at) return true;
  bool on = false;
  if (!AskInPlace(f, on)) return false;
  if (!on) return true;
  int16_t h = s_.Handle(SlotOf(f));
  // Not a statement of its own, but the same question about locks as a read.
  return retry_.Run([&] { return s_.files.ReadInPlace(h, offset, size, at); }) == kErrNone;
}

bool TableView::FileLength(File f, uint64_t& length) {
  Quiet(f);
  int16_t h = s_.Handle(SlotOf(f));
  if (!Do([&] { return s_.files.Length(h, length); })) return false;
  lengths_[f] = {length, true};
  return true;
}

// ---- directory ----

bool TableView::GetDir(int32_t d, SearchDirEntry& out) {
  const SearchDirEntry* rec = nullptr;
  if (!PeekDir(d, rec)) return false;
  out = *rec;
  return true;
}

static_assert(sizeof(SearchDirEntry) == kDirEntryLength && alignof(SearchDirEntry) == 1 &&
              std::is_trivially_copyable_v<SearchDirEntry>);
static_assert(sizeof(SearchKeyEntry) == kKeyEntryLength && alignof(SearchKeyEntry) == 1 &&
              std::is_trivially_copyable_v<SearchKeyEntry>);

bool TableView::PeekDir(int32_t d, const SearchDirEntry*& out) {
  if (d < 1) return Do([] { return int{kErrBadRecordNumber}; });
  if (!buf_->DirKnown(d)) {
    const uint64_t offset = static_cast<uint64_t>(d - 1) * kDirEntryLength;
    const uint8_t* at = DirectAt(kDir, offset, kDirEntryLength);
    if (!at && !Peek(kDir, offset, kDirEntryLength, at)) return false;
    if (at) {
      out = reinterpret_cast<const SearchDirEntry*>(at);
      return true;
    }
    int32_t lo = (d - 1) / kPageRecords * kPageRecords + 1, hi = lo + kPageRecords - 1;
    if (inPlace_[kDir] == InPlaceState::kOn && offset >= lengths_[kDir].atLeast) {
      lo = hi = d;  // past the file's end: a blank record, no read
    } else if (changeChecked_ || sparing_) {
      lo = hi = d;
      const int32_t near = lastDirRead_ > 0 ? (d > lastDirRead_ ? d - lastDirRead_ : lastDirRead_ - d) : 0;
      if (near > 0 && near <= kNearRecords) {
        lo = std::max(1, d - near);
        hi = d + near;
        // Not past the blocks counted: nothing there is asked for.
        if (counterLoaded_) hi = std::max(d, std::min(hi, A0()));
      }
      lastDirRead_ = d;
    } else if (!dirAsked_ && counterLoaded_ && A0() <= kWholeDirectory) {
      lo = 1;
      hi = std::max(d, A0());
    }
    dirAsked_ = true;
    if (!FetchDir(lo, hi)) return false;
  }
  out = &buf_->dir[static_cast<std::size_t>(d - 1)];
  return true;
}

bool TableView::LoadDir(int32_t lo, int32_t hi) {
  lo = std::max(lo, int32_t{1});
  if (hi < lo) return true;
  if (built_) {
    // A view that builds holds the records it put: nothing to ask for them.
    Buffers& b = *buf_;
    while (lo <= hi && b.DirKnown(lo)) ++lo;
    while (hi >= lo && b.DirKnown(hi)) --hi;
    if (hi < lo) return true;
  }
  // Both ends in place: so is everything between them.
  const uint8_t *first = nullptr, *last = nullptr;
  if (!Peek(kDir, static_cast<uint64_t>(lo - 1) * kDirEntryLength, kDirEntryLength, first)) return false;
  if (first && !Peek(kDir, static_cast<uint64_t>(hi - 1) * kDirEntryLength, kDirEntryLength, last)) return false;
  return last ? true : FetchDir(lo, hi);
}

bool TableView::FetchDir(int32_t lo, int32_t hi) {
  lo = std::max(lo, int32_t{1});
  if (hi < lo) return true;
  Buffers& b = *buf_;
  b.EnsureDir(hi);
  while (lo <= hi && b.DirKnown(lo)) ++lo;
  while (hi >= lo && b.DirKnown(hi)) --hi;
  if (lo > hi) return true;
  auto count = static_cast<std::size_t>(hi - lo + 1);
  bool known = false;  // records between the ends that the view already holds
  for (int32_t d = lo; d <= hi && !known; ++d) known = b.DirKnown(d);
  if (!known) {
    if (!ReadRecords(kDir, lo, count, kDirEntryLength, b.dir[static_cast<std::size_t>(lo - 1)].Bytes().data()))
      return false;
  } else {
    uint8_t* bytes = b.Place(count * kDirEntryLength, static_cast<uint64_t>(lo - 1) * kDirEntryLength);
    if (!ReadRecords(kDir, lo, count, kDirEntryLength, bytes)) return false;
    for (int32_t d = lo; d <= hi; ++d)
      if (!b.DirKnown(d))
        std::memcpy(b.dir[static_cast<std::size_t>(d - 1)].Bytes().data(),
                    bytes + static_cast<std::size_t>(d - lo) * kDirEntryLength, kDirEntryLength);
  }
  std::fill(b.dirKnown.begin() + (lo - 1), b.dirKnown.begin() + hi, uint8_t{1});
  b.dirMarked.emplace_back(lo, hi);
  return true;
}

void TableView::PutDir(int32_t d, const SearchDirEntry& rec) {
  Buffers& b = *buf_;
  b.EnsureDir(d);
  auto i = static_cast<std::size_t>(d - 1);
  if (built_ && d >= 1) {
    // A kept key stays while the record's key bytes do (a put that only moves the
    // block's last slot, the common one).
    const bool known = b.dirKnown[i] != 0;
    for (int side = 0; side < 2; ++side) {
      std::vector<Built::Key>& keys = built_->dirKeys[side];
      if (static_cast<std::size_t>(d) >= keys.size() || !keys[static_cast<std::size_t>(d)].ready) continue;
      const TextField fields[3] = {side == 0 ? desc_.firstKey : desc_.lastKey,
                                   side == 0 ? desc_.firstSubKeyA : desc_.lastSubKeyA,
                                   side == 0 ? desc_.firstSubKeyB : desc_.lastSubKeyB};
      bool same = known;
      for (const TextField& f : fields)
        same = same && (f.width == 0 ||
                        std::memcmp(b.dir[i].Bytes().data() + f.offset, rec.Bytes().data() + f.offset, f.width) == 0);
      if (!same) keys[static_cast<std::size_t>(d)].ready = false;
    }
  }
  b.dir[i] = rec;
  // A record known already lies in a range marked before.
  if (b.dirKnown[i] == 0) b.dirMarked.emplace_back(d, d);
  b.dirKnown[i] = 1;
  b.dirDirty[i] = 1;
  b.dirPutHigh = std::max(b.dirPutHigh, d);
}

bool TableView::ShiftBuiltDirUp(int32_t p, int32_t top) {
  if (!built_ || p < 1 || top < p) return false;
  Buffers& b = *buf_;
  const auto lo = static_cast<std::size_t>(p - 1), end = static_cast<std::size_t>(top);
  if (b.dirDirty.size() < end ||
      std::find(b.dirDirty.begin() + lo, b.dirDirty.begin() + end, uint8_t{0}) != b.dirDirty.begin() + end)
    return false;
  b.EnsureDir(top + 1);
  std::copy_backward(b.dir.begin() + lo, b.dir.begin() + end, b.dir.begin() + end + 1);
  if (b.dirKnown[end] == 0) b.dirMarked.emplace_back(top + 1, top + 1);
  b.dirKnown[end] = 1;
  b.dirDirty[end] = 1;
  b.dirPutHigh = std::max(b.dirPutHigh, top + 1);
  // A record's kept keys are those of its bytes: they move with them (indexed by record).
  for (std::vector<Built::Key>& keys : built_->dirKeys) {
    const auto need = static_cast<std::size_t>(top) + 2;
    if (keys.size() < need) keys.resize(std::max(need, 2 * keys.size()));
    std::copy_backward(keys.begin() + p, keys.begin() + top + 1, keys.begin() + top + 2);
  }
  return true;
}

bool TableView::ClaimBlock(int32_t block, int32_t d) { return buf_->owners.Value(block, d) == d; }

bool TableView::DirPut(int32_t d) const {
  auto i = static_cast<std::size_t>(d - 1);
  return d >= 1 && i < buf_->dirDirty.size() && buf_->dirDirty[i] != 0;
}

bool TableView::SearchableBlocks(int32_t& count) {
  if (!LoadCounter()) return false;
  count = A0();
  if (count <= kWholeDirectory) return true;
  int32_t inFile = 0;
  if (!DirRecordsInFile(inFile)) return false;
  // Records this view put past the file's end (a split not yet written) count too.
  const int32_t put = buf_->dirPutHigh;
  count = std::min(count, std::max(inFile, put));
  return true;
}

bool TableView::DirRecordsInFile(int32_t& count) {
  // Asked once per view: a search asks before each bisection.
  uint64_t length = lengths_[kDir].atLeast;
  if (!lengths_[kDir].exact && !FileLength(kDir, length)) return false;
  count = static_cast<int32_t>(std::min<uint64_t>(length / kDirEntryLength, INT32_MAX));
  return true;
}

// ---- key entries ----


TableView::Region* TableView::FindRegion(int32_t slot) const {
  const int32_t block = BlockOfSlot(slot);
  if (lastRegion_ && lastBlock_ == block) return lastRegion_;
  auto it = regions_.find(block);
  if (it == regions_.end()) return nullptr;
  lastRegion_ = it->second;
  lastBlock_ = block;
  return lastRegion_;
}

TableView::Region* TableView::RegionOf(int32_t slot) {
  int32_t block = BlockOfSlot(slot);
  if (lastRegion_ && lastBlock_ == block) return lastRegion_;
  Region*& r = regions_[block];
  if (!r) {
    Buffers& b = *buf_;
    if (b.spare.empty()) {
      b.regions.push_back(std::make_unique<Region>());
    } else {
      b.regions.push_back(std::move(b.spare.back()));
      b.spare.pop_back();
    }
    r = b.regions.back().get();
    r->base = BlockFirstSlot(block);
    r->loaded.reset();
    r->dirty.reset();
  }
  lastRegion_ = r;
  lastBlock_ = block;
  return r;
}

bool TableView::LoadEntries(int32_t lo, int32_t hi) {
  if (built_) return FetchBuilt(lo, hi);
  if (!SlotInRange(lo)) return Do([] { return int{kErrBadRecordNumber}; });
  if (hi < lo || sparing_) return true;
  hi = std::min(hi, BlockFirstSlot(BlockOfSlot(lo)) + kBlockSlots - 1);
  const uint8_t *first = nullptr, *last = nullptr;
  if (!Peek(kKeys, static_cast<uint64_t>(lo - 1) * kKeyEntryLength, kKeyEntryLength, first)) return false;
  if (first && !Peek(kKeys, static_cast<uint64_t>(hi - 1) * kKeyEntryLength, kKeyEntryLength, last)) return false;
  return last ? true : FetchEntries(lo, hi);
}

bool TableView::FetchEntries(int32_t lo, int32_t hi) {
  if (built_) return FetchBuilt(lo, hi);
  if (!SlotInRange(lo)) return Do([] { return int{kErrBadRecordNumber}; });
  if (hi < lo) return true;
  Region& r = *RegionOf(lo);
  hi = std::min(hi, r.base + kBlockSlots - 1);
  auto at = [&](int32_t sl) { return static_cast<std::size_t>(sl - r.base); };
  const std::bitset<kBlockSlots> range = SlotRange(at(lo), at(hi) + 1);
  if ((r.loaded & range) == range) return true;  // the common case: a block the view holds
  while (lo <= hi && r.loaded[at(lo)]) ++lo;
  while (hi >= lo && r.loaded[at(hi)]) --hi;
  if (lo > hi) return true;
  auto count = static_cast<std::size_t>(hi - lo + 1);
  bool known = false;
  for (int32_t sl = lo; sl <= hi && !known; ++sl) known = r.loaded[at(sl)];
  if (!known) {
    if (!ReadRecords(kKeys, lo, count, kKeyEntryLength, r.e[at(lo)].Bytes().data())) return false;
  } else {
    uint8_t* bytes = buf_->Place(count * kKeyEntryLength, static_cast<uint64_t>(lo - 1) * kKeyEntryLength);
    if (!ReadRecords(kKeys, lo, count, kKeyEntryLength, bytes)) return false;
    for (int32_t sl = lo; sl <= hi; ++sl)
      if (!r.loaded[at(sl)])
        std::memcpy(r.e[at(sl)].Bytes().data(), bytes + static_cast<std::size_t>(sl - lo) * kKeyEntryLength,
                    kKeyEntryLength);
  }
  for (int32_t sl = lo; sl <= hi; ++sl) r.loaded[at(sl)] = true;
  return true;
}

bool TableView::PeekEntry(int32_t slot, const SearchKeyEntry*& e) {
  if (!SlotInRange(slot)) return Do([] { return int{kErrBadRecordNumber}; });
  if (built_) {
    const auto i = static_cast<std::size_t>(slot - BlockFirstSlot(BlockOfSlot(slot)));
    const BuiltRegion* r = BuiltOf(slot, false);
    if (!r || !r->loaded[i]) {
      if (!FetchBuilt(slot, slot)) return false;
      r = BuiltOf(slot, false);
    }
    e = &built_->Entry(r->at[i]);
    return true;
  }
  Region* r = FindRegion(slot);
  if (!r || !r->loaded[static_cast<std::size_t>(slot - r->base)]) {
    const uint64_t offset = static_cast<uint64_t>(slot - 1) * kKeyEntryLength;
    const uint8_t* at = DirectAt(kKeys, offset, kKeyEntryLength);
    if (!at && !Peek(kKeys, offset, kKeyEntryLength, at)) return false;
    if (at) {
      e = reinterpret_cast<const SearchKeyEntry*>(at);
      return true;
    }
    // A slot asked for near the one before in the same block (a bisection closing in)
    // brings its neighbours as far as that one, as the directory's records do.
    int32_t lo = slot, hi = slot;
    if ((changeChecked_ || sparing_) && lastSlotRead_ > 0 && BlockOfSlot(lastSlotRead_) == BlockOfSlot(slot)) {
      const int32_t near = slot > lastSlotRead_ ? slot - lastSlotRead_ : lastSlotRead_ - slot;
      if (near <= kNearRecords) {
        lo = std::max(BlockFirstSlot(BlockOfSlot(slot)), slot - near);
        hi = slot + near;
      }
    }
    lastSlotRead_ = slot;
    if (!FetchEntries(lo, hi)) return false;
    r = FindRegion(slot);
  }
  e = &r->e[static_cast<std::size_t>(slot - r->base)];
  return true;
}

bool TableView::PeekEntries(int32_t lo, int32_t hi, const SearchKeyEntry*& first) {
  if (!SlotInRange(lo) || hi < lo || BlockOfSlot(hi) != BlockOfSlot(lo)) return Do([] { return int{kErrBadRecordNumber}; });
  if (built_) {
    if (!FetchBuilt(lo, hi)) return false;
    const BuiltRegion& br = *BuiltOf(lo, false);
    const int32_t base = BlockFirstSlot(BlockOfSlot(lo));
    auto& laid = built_->laid;
    laid.resize(static_cast<std::size_t>(hi - lo + 1));
    for (int32_t sl = lo; sl <= hi; ++sl)
      built_->CopyEntry(br.at[static_cast<std::size_t>(sl - base)], laid[static_cast<std::size_t>(sl - lo)]);
    first = laid.data();
    return true;
  }
  Region* r = FindRegion(lo);
  bool anyKnown = false;
  for (int32_t sl = lo; r && sl <= hi && !anyKnown; ++sl) anyKnown = r->loaded[static_cast<std::size_t>(sl - r->base)];
  if (!anyKnown) {
    // Nothing of the range in the view: the file's map holds it as it is, where there is one.
    const uint8_t* at = nullptr;
    const std::size_t size = static_cast<std::size_t>(hi - lo + 1) * kKeyEntryLength;
    if (!Peek(kKeys, static_cast<uint64_t>(lo - 1) * kKeyEntryLength, size, at)) return false;
    if (at) {
      first = reinterpret_cast<const SearchKeyEntry*>(at);
      return true;
    }
  }
  if (!FetchEntries(lo, hi)) return false;
  r = FindRegion(lo);
  first = &r->e[static_cast<std::size_t>(lo - r->base)];
  return true;
}

bool TableView::GetEntry(int32_t slot, SearchKeyEntry& out) {
  const SearchKeyEntry* e = nullptr;
  if (!PeekEntry(slot, e)) return false;
  out = *e;
  return true;
}

bool TableView::ReadEntry(int32_t slot, SearchKeyEntry& out) {
  if (!SlotInRange(slot)) return Do([] { return int{kErrBadRecordNumber}; });
  if (built_) return GetEntry(slot, out);
  if (const Region* r = FindRegion(slot); r && r->loaded[static_cast<std::size_t>(slot - r->base)]) {
    out = r->e[static_cast<std::size_t>(slot - r->base)];
    return true;
  }
  const uint64_t offset = static_cast<uint64_t>(slot - 1) * kKeyEntryLength;
  const uint8_t* at = DirectAt(kKeys, offset, kKeyEntryLength);
  if (!at && !Peek(kKeys, offset, kKeyEntryLength, at)) return false;
  if (at) {
    std::memcpy(out.Bytes().data(), at, kKeyEntryLength);
    return true;
  }
  return ReadRecords(kKeys, slot, 1, kKeyEntryLength, out.Bytes().data());
}

void TableView::PutEntry(int32_t slot, const SearchKeyEntry& e) {
  if (built_) {
    BuiltRegion& r = *BuiltOf(slot, true);
    const auto i = static_cast<std::size_t>(slot - BlockFirstSlot(BlockOfSlot(slot)));
    r.at[i] = EntryNumber(e);
    r.loaded[i] = true;
    r.dirty[i] = true;
    return;
  }
  Region& r = *RegionOf(slot);
  auto i = static_cast<std::size_t>(slot - r.base);
  r.e[i] = e;
  r.loaded[i] = true;
  r.dirty[i] = true;
}

bool TableView::MoveEntries(int32_t lo, int32_t hi, int32_t delta) {
  if (hi < lo) return true;
  if (!SlotInRange(lo) || !SlotInRange(hi) || int64_t{lo} + delta < 1 || int64_t{hi} + delta > INT32_MAX ||
      BlockOfSlot(lo) != BlockOfSlot(hi + delta) || BlockOfSlot(hi) != BlockOfSlot(lo + delta))
    return false;
  if (built_) {
    // Entry numbers move, not the entries.
    if (!FetchBuilt(lo, hi)) return false;
    BuiltRegion& r = *BuiltOf(lo, true);
    const int32_t base = BlockFirstSlot(BlockOfSlot(lo));
    const auto from = static_cast<std::size_t>(lo - base), to = static_cast<std::size_t>(lo + delta - base);
    const auto count = static_cast<std::size_t>(hi - lo + 1);
    std::memmove(&r.at[to], &r.at[from], count * sizeof(uint32_t));
    const std::bitset<kBlockSlots> range = SlotRange(to, to + count);
    r.loaded |= range;
    r.dirty |= range;
    return true;
  }
  auto count = static_cast<std::size_t>(hi - lo + 1);
  {
    // None of the entries in the view yet: they go from the file's map straight to their
    // new slots, in one copy where a fetch and a move would take two; the slots they
    // leave keep what the file holds.
    const Region* known = FindRegion(lo);
    const auto base = static_cast<std::size_t>(BlockFirstSlot(BlockOfSlot(lo)));
    const std::size_t from = static_cast<std::size_t>(lo) - base;
    const uint8_t* at = nullptr;
    if ((!known || (known->loaded & SlotRange(from, from + count)).none()) &&
        !Peek(kKeys, static_cast<uint64_t>(lo - 1) * kKeyEntryLength, count * kKeyEntryLength, at))
      return false;
    if (at) {
      Region& r = *RegionOf(lo);
      const auto to = static_cast<std::size_t>(lo + delta - r.base);
      std::memcpy(r.e[to].Bytes().data(), at, count * kKeyEntryLength);
      const std::bitset<kBlockSlots> range = SlotRange(to, to + count);
      r.loaded |= range;
      r.dirty |= range;
      return true;
    }
  }
  if (!FetchEntries(lo, hi)) return false;
  Region& r = *RegionOf(lo);
  auto from = static_cast<std::size_t>(lo - r.base), to = static_cast<std::size_t>(lo + delta - r.base);
  std::memmove(r.e[to].Bytes().data(), r.e[from].Bytes().data(), count * kKeyEntryLength);
  const std::bitset<kBlockSlots> range = SlotRange(to, to + count);
  r.loaded |= range;
  r.dirty |= range;
  return true;
}

// ---- mirror ----

bool TableView::KnownMirror(int32_t recordNo, int32_t& slot) const {
  return buf_->mirror.Find(recordNo, slot);
}

bool TableView::GetMirror(int32_t recordNo, int32_t& slot) {
  if (KnownMirror(recordNo, slot)) return true;
  SearchMirrorEntry m;
  if (recordNo >= 1) {
    const uint8_t* at = nullptr;
    if (!Peek(kMirror, static_cast<uint64_t>(recordNo - 1) * kMirrorEntryLength, kMirrorEntryLength, at))
      return false;
    if (at) {
      std::memcpy(m.Bytes().data(), at, kMirrorEntryLength);
      slot = m.Get(SearchMirrorEntry::slot);
      return true;
    }
  }
  // Read as the view's other records are: a record past the file's end (a new record's)
  // tells the view the mirror's length, which a change asks next.
  if (!ReadRecords(kMirror, recordNo, 1, kMirrorEntryLength, m.Bytes().data())) return false;
  slot = m.Get(SearchMirrorEntry::slot);
  return true;
}

void TableView::PutMirror(int32_t recordNo, int32_t slot) {
  if (!fromEmpty_) buf_->mirror.Put(recordNo, slot);
}

int32_t& TableView::MirrorValue(int32_t recordNo, int32_t assumed) {
  if (fromEmpty_) return unusedMirror_ = assumed;
  return buf_->mirror.Value(recordNo, assumed);
}

// ---- writing ----

// Writes `count` records from record `first`. A single record goes as a record, a run
// as one byte range, both through the table's slot. A file that ends before the run
// is first extended with blank records; the mirror's blank records are zero numbers,
// which the disk gives a write past the end anyway.
bool TableView::WriteRecords(File f, int32_t first, std::size_t count, std::size_t recordLength,
                             const uint8_t* data) {
  Quiet(f);
  int sl = SlotOf(f);
  uint64_t offset = static_cast<uint64_t>(first - 1) * recordLength;
  Known& known = lengths_[f];
  if (f == kMirror) known.atLeast = std::max(known.atLeast, offset);
  // The length is asked only when the view does not know the file reaches that far.
  if (offset > known.atLeast && !known.exact) {
    uint64_t length = 0;
    if (!FileLength(f, length)) return false;
  }
  if (offset > known.atLeast) {
    ++statements_;
    if (!ExtendSlotFile(s_, sl, first)) return false;
    known.atLeast = offset;
  }
  std::span<const uint8_t> bytes(data, count * recordLength);
  int16_t h = s_.Handle(sl);
  bool ok = count == 1 ? Do([&] { return s_.files.PutRecord(h, first, bytes); })
                       : Do([&] { return s_.files.PutBytes(h, offset, bytes); });
  if (!ok) return false;
  known.atLeast = std::max<uint64_t>(known.atLeast, offset + bytes.size());
  return true;
}

// Records of the mirror file, record records[i] from the i-th record of `data`, each
// a write of its own as WriteRecords of one record makes it, in one statement of the
// store (the mirror needs no extension: a write past its end gives the zeros between).
bool TableView::WriteRecordList(File f, std::span<const int32_t> records, std::size_t recordLength,
                                const uint8_t* data) {
  Quiet(f);
  int16_t h = s_.Handle(SlotOf(f));
  if (!Do([&] { return s_.files.PutRecordList(h, records, std::span<const uint8_t>(data, records.size() * recordLength)); }))
    return false;
  statements_ += static_cast<int>(records.size()) - 1;  // one write per record, as counted before
  Known& known = lengths_[f];
  for (int32_t r : records) known.atLeast = std::max<uint64_t>(known.atLeast, static_cast<uint64_t>(r) * recordLength);
  return true;
}

// Mirror values in record order, each run of them (see kFillGap) in one write of its
// own; a write unit keeps them so, for its journal.
bool TableView::FlushMirror() {
  auto& packed = buf_->sortedMirror;
  packed.clear();
  buf_->mirror.ForEach([&](int32_t r, int32_t slot) {
    // below 1: no mirror record
    if (r >= 1) packed.push_back(uint64_t{static_cast<uint32_t>(r)} << 32 | static_cast<uint32_t>(slot));
  });
  if (packed.empty()) return true;
  // A view that gives every record a value lists them in order already. Each record
  // has one value, so the numbers order as their records do.
  if (!std::is_sorted(packed.begin(), packed.end())) std::sort(packed.begin(), packed.end());
  const std::size_t n = packed.size();
  const uint64_t* const v = packed.data();
  auto recordAt = [v](std::size_t k) { return static_cast<int32_t>(v[k] >> 32); };
  auto slotAt = [v](std::size_t k) { return static_cast<int32_t>(static_cast<uint32_t>(v[k])); };
  auto offsetOf = [](int32_t r) { return static_cast<uint64_t>(r - 1) * kMirrorEntryLength; };
  // Whether value k+1 follows value k at once, or the records between them may be
  // written with them: few, on the same page.
  auto next = [&](std::size_t k) { return recordAt(k + 1) == recordAt(k) + 1; };
  auto near = [&](std::size_t k) {
    const uint64_t from = offsetOf(recordAt(k)), to = offsetOf(recordAt(k + 1));
    return to - from - kMirrorEntryLength <= kFillGap && from / kMirrorPage == to / kMirrorPage;
  };
  // The records between are taken in place, before anything is written (a write unit's
  // first write to the file ends its reads in place). A share, a file the unit already
  // keeps writes for and records past the file's end give none; asking whether the
  // file can be read in place costs a statement, paid only where it saves two.
  auto& between = buf_->mirrorBetween;
  between.assign(n, nullptr);
  std::size_t nearCount = 0;
  for (std::size_t k = 0; k + 1 < n; ++k)
    if (!next(k) && near(k)) ++nearCount;
  const InPlaceState state = inPlace_[kMirror];
  if (state == InPlaceState::kOn ? nearCount > 0 : state == InPlaceState::kUnasked && nearCount > 1) {
    for (std::size_t k = 0; k + 1 < n; ++k) {
      if (next(k) || !near(k)) continue;
      const uint64_t lo = offsetOf(recordAt(k)) + kMirrorEntryLength;
      if (!Peek(kMirror, lo, static_cast<std::size_t>(offsetOf(recordAt(k + 1)) - lo), between[k])) return false;
    }
  }
  // Values that stand alone are written as one list of records, each as a write of its
  // own (one look at the file for all of them), in their order among the runs.
  auto& lone = buf_->loneRecords;
  auto& loneBytes = buf_->loneBytes;
  lone.clear();
  if (loneBytes.size() < n * kMirrorEntryLength) loneBytes.resize(n * kMirrorEntryLength);
  auto writeLone = [&] {
    if (lone.empty()) return true;
    const bool ok = WriteRecordList(kMirror, lone, kMirrorEntryLength, loneBytes.data());
    lone.clear();
    return ok;
  };
  for (std::size_t i = 0; i < n;) {
    std::size_t j = i;
    while (j + 1 < n && (next(j) || between[j])) ++j;
    const int32_t lo = recordAt(i);
    if (j == i) {
      PutLong(loneBytes.data() + lone.size() * kMirrorEntryLength, slotAt(i));
      lone.push_back(lo);
      ++i;
      continue;
    }
    if (!writeLone()) return false;
    const auto count = static_cast<std::size_t>(recordAt(j) - lo + 1);
    uint8_t* bytes = buf_->Place(count * kMirrorEntryLength, offsetOf(lo));
    for (std::size_t k = i; k <= j; ++k) {
      uint8_t* to = bytes + static_cast<std::size_t>(recordAt(k) - lo) * kMirrorEntryLength;
      PutLong(to, slotAt(k));
      if (k < j && between[k])
        std::memcpy(to + kMirrorEntryLength, between[k],
                    static_cast<std::size_t>(recordAt(k + 1) - recordAt(k) - 1) * kMirrorEntryLength);
    }
    if (!WriteRecords(kMirror, lo, count, kMirrorEntryLength, bytes)) return false;
    i = j + 1;
  }
  return writeLone();
}

bool TableView::Flush() {
  if (fromEmpty_) {
    // Each record's mirror value: the slot its entry lies in. A slot that holds the
    // entry kept for record n names record n (Hold keeps only a record's own entry), so
    // only another entry is looked at for its record number.
    const SearchDirEntry* rec = nullptr;
    const SearchKeyEntry* e = nullptr;
    for (int32_t d = 1; d <= A0(); ++d) {
      if (!PeekDir(d, rec)) return false;
      const int32_t first = rec->Get(desc_.firstSlot), last = rec->Get(desc_.lastSlot);
      if (first == 0) continue;
      if (!SlotInRange(first) || last < first || BlockOfSlot(last) != BlockOfSlot(first)) return false;
      const BuiltRegion* region = BuiltOf(first, false);
      const int32_t base = BlockFirstSlot(BlockOfSlot(first));
      for (int32_t sl = first; sl <= last; ++sl) {
        const auto i = static_cast<std::size_t>(sl - base);
        if (region && region->loaded[i]) {
          if (const uint32_t n = region->at[i]; n >= 1 && n <= built_->records) {
            buf_->mirror.Put(static_cast<int32_t>(n), sl);
            continue;
          }
        }
        if (!PeekEntry(sl, e)) return false;
        if (const int32_t r = e->Get(desc_.recordNo); r >= 1) buf_->mirror.Put(r, sl);
        region = BuiltOf(first, false);
      }
    }
  }
  // A mirror record past the ledger's last record belongs to no record: an entry that
  // names one is damage, and writing it would grow the mirror without bound. Checked
  // before anything is written.
  int32_t highest = 0;
  buf_->mirror.ForEach([&](int32_t r, int32_t) { highest = std::max(highest, r); });
  if (highest > 0) {
    int32_t count = 0;
    if (!LedgerCount(count) || highest > count) return false;
  }

  // Key entries: every run of dirty slots of a region, straight from the region. The
  // runs are found a word of the bit set at a time.
  auto flushRegion = [&](Region* r) {
    const std::bitset<kBlockSlots> clean = ~r->dirty;
    for (std::size_t i = r->dirty._Find_first(); i < kBlockSlots;) {
      const std::size_t end = std::min<std::size_t>(clean._Find_next(i), kBlockSlots);
      if (!WriteRecords(kKeys, r->base + static_cast<int32_t>(i), end - i, kKeyEntryLength, r->e[i].Bytes().data()))
        return false;
      i = end < kBlockSlots ? r->dirty._Find_next(end) : kBlockSlots;
    }
    r->dirty.reset();
    return true;
  };
  for (auto& [block, r] : regions_)
    if (!flushRegion(r)) return false;
  if (built_) {
    // Each run of put slots, its entries laid out side by side.
    Built& b = *built_;
    for (std::size_t block = 0; block < b.regions.size(); ++block) {
      BuiltRegion* r = b.regions[block].get();
      if (!r) continue;
      const int32_t base = BlockFirstSlot(static_cast<int32_t>(block));
      const std::bitset<kBlockSlots> clean = ~r->dirty;
      for (std::size_t i = r->dirty._Find_first(); i < kBlockSlots;) {
        const std::size_t end = std::min<std::size_t>(clean._Find_next(i), kBlockSlots);
        b.laid.resize(end - i);
        for (std::size_t k = i; k < end; ++k) {
          if (const std::size_t ahead = k + 8; b.maker && ahead < end && r->at[ahead] >= 1 && r->at[ahead] <= b.records)
            b.maker->Prefetch(static_cast<int32_t>(r->at[ahead]));
          b.CopyEntry(r->at[k], b.laid[k - i]);
        }
        if (!WriteRecords(kKeys, base + static_cast<int32_t>(i), end - i, kKeyEntryLength, b.laid.data()->Bytes().data()))
          return false;
        i = end < kBlockSlots ? r->dirty._Find_next(end) : kBlockSlots;
      }
      r->dirty.reset();
    }
  }

  if (!FlushMirror()) return false;
  buf_->mirror.Clear();

  // Directory records: every run of dirty records (a save marks one or two of a
  // thousand, so the marks are searched for, not stepped through).
  Buffers& b = *buf_;
  const uint8_t* marks = b.dirDirty.data();
  const std::size_t n = std::min(b.dirDirty.size(), static_cast<std::size_t>(b.dirPutHigh));
  for (std::size_t i = 0; i < n;) {
    const void* at = std::memchr(marks + i, 1, n - i);
    if (!at) break;
    i = static_cast<std::size_t>(static_cast<const uint8_t*>(at) - marks);
    const void* stop = std::memchr(marks + i, 0, n - i);
    const std::size_t j = stop ? static_cast<std::size_t>(static_cast<const uint8_t*>(stop) - marks) : n;
    if (!WriteRecords(kDir, static_cast<int32_t>(i + 1), j - i, kDirEntryLength, b.dir[i].Bytes().data())) return false;
    std::fill(b.dirDirty.begin() + static_cast<std::ptrdiff_t>(i), b.dirDirty.begin() + static_cast<std::ptrdiff_t>(j),
              uint8_t{0});
    i = j;
  }

  if (counterDirty_) {
    int sl = kKanriSlot + (writeSet_ ? slot::kWrite : 0);
    if (!Do([&] { return PutSlotRecord(s_, sl, desc_.counterRecord, counter_.Bytes()); })) return false;
    counterDirty_ = false;
  }
  return true;
}

}  // namespace krt
