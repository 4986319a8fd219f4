#include "index/BlockScheme.h"

#include <algorithm>
#include <cstring>

namespace krt {
namespace {

// A statement that gives up at once: the table is not as the invariants say.
bool Damaged() { return false; }

bool ValidBlock(const BlockRef& b) {
  if (b.first < BlockFirstSlot(1)) return false;
  if (BlockFirstSlot(BlockOfSlot(b.first)) != b.first) return false;
  return b.last >= b.first && b.last - b.first + 1 <= kBlockSlots;
}

void CopyField(std::span<uint8_t> to, TextField toField, std::span<const uint8_t> from, TextField fromField) {
  if (toField.width == 0 || fromField.width == 0) return;
  std::size_t n = std::min(toField.width, fromField.width);
  std::memcpy(to.data() + toField.offset, from.data() + fromField.offset, n);
  if (toField.width > n) std::memset(to.data() + toField.offset + n, ' ', toField.width - n);
}

int32_t RecordNoOf(const TableDesc& desc, const SearchKeyEntry& e) { return e.Get(desc.recordNo); }

// A directory record a change reads from the file, checked before it is used: blank (a
// change that stopped after counting a new block leaves one), or 1 to 200 entries from
// the first slot of an allocated block's own region, a block that no other record this
// change read names. Only the records a change reads are asked, never the whole directory.
bool FitForChange(TableView& v, const SearchDirEntry& rec, int32_t d) {
  const TableDesc& desc = v.Desc();
  const int32_t first = rec.Get(desc.firstSlot), last = rec.Get(desc.lastSlot);
  if (first == 0 && last == 0) return true;
  if (first < BlockFirstSlot(1) || last < first || int64_t{last} - first >= kBlockSlots) return Damaged();
  const int32_t block = BlockOfSlot(first);
  if (BlockFirstSlot(block) != first || block > v.A1()) return Damaged();
  return v.ClaimBlock(block, d) || Damaged();
}

// Directory record d as the operation sees it; in a change, a record of the directory
// (1 to a(0)) that comes from the file is checked as it is read.
bool Dir(TableView& v, int32_t d, const SearchDirEntry*& rec) {
  if (v.PeekPutDir(d, rec)) return true;
  if (!v.PeekDir(d, rec)) return false;
  if (!v.ChangeChecked() || d > v.A0() || v.DirPut(d)) return true;
  return FitForChange(v, *rec, d);
}

bool Dir(TableView& v, int32_t d, SearchDirEntry& out) {
  const SearchDirEntry* rec = nullptr;
  if (!Dir(v, d, rec)) return false;
  out = *rec;
  return true;
}

bool GetBlock(TableView& v, int32_t dir, SearchDirEntry& rec, BlockRef& b) {
  if (!Dir(v, dir, rec)) return false;
  b = BlockOf(v.Desc(), rec, dir);
  return true;
}

// The same where only the block's slots are asked for.
bool GetBlock(TableView& v, int32_t dir, BlockRef& b) {
  const SearchDirEntry* rec = nullptr;
  if (!Dir(v, dir, rec)) return false;
  b = BlockOf(v.Desc(), *rec, dir);
  return true;
}

// A walk along the directory, one record after another from `from` toward `to`: the
// records it may ask for next are brought in together, in pages that grow as the walk
// goes on (the first record alone, then 2, 4, 8, 16 and 32 records), so that on a share a
// walk of a long run costs a few statements and reads at most half as much again as the
// walk asks for. Where the folder is local the records are read in place and nothing is
// fetched.
class DirWalk {
 public:
  DirWalk(int32_t from, int32_t to) : step_(to >= from ? 1 : -1), to_(to), next_(from) {}
  // Before the walk asks for record d.
  bool At(TableView& v, int32_t d) {
    if (step_ > 0 ? d < next_ : d > next_) return true;
    const int32_t room = step_ > 0 ? to_ - d + 1 : d - to_ + 1;
    const int32_t n = std::max(1, std::min(page_, room));
    const int32_t end = d + step_ * (n - 1);
    next_ = end + step_;
    page_ = std::min(2 * page_, int32_t{32});
    return n == 1 || v.LoadDir(std::min(d, end), std::max(d, end));
  }

 private:
  int32_t step_, to_, next_;
  int32_t page_ = 1;
};

// The sign of (the key of the entry at `slot` - key): from the key the view keeps for
// the entry's record where it builds from empty, else from the stored key.
bool CompareAt(TableView& v, int32_t slot, const SortKey& key, int& sign) {
  if (v.CompareKeptAt(slot, key, sign)) return true;
  const SearchKeyEntry* e = nullptr;
  if (!v.PeekEntry(slot, e)) return false;
  if (!v.CompareKept(*e, key, sign)) sign = CompareEntryKey(v.Desc(), *e, key);
  return true;
}

// The comparison key of the entry at `slot`, as EntrySortKey gives it: kept by a view
// that builds from empty, else decoded from the stored entry.
bool KeyAt(TableView& v, int32_t slot, SortKey& key) {
  if (v.KeptKeyAt(slot, key)) return true;
  const SearchKeyEntry* e = nullptr;
  if (!v.PeekEntry(slot, e)) return false;
  key = EntrySortKey(v.Desc(), *e);
  return true;
}

// The sign of (directory record d's first or last key - key): from the comparison key
// the view keeps for the record where it builds from empty, else from the stored key.
int DirVsKey(TableView& v, const SearchDirEntry& rec, int32_t d, bool first, const SortKey& c) {
  int sign = 0;
  if (v.CompareKeptDir(rec, d, first, c, sign)) return sign;
  return first ? CompareFirstKey(v.Desc(), rec, c) : CompareLastKey(v.Desc(), rec, c);
}

// The same for one comparison of a bisection over blocks: the entry is not kept by a
// view that did not hold it (a view that builds from empty holds every entry).
bool CompareOnce(TableView& v, int32_t slot, const SortKey& key, int& sign) {
  if (v.MirrorAtFlush()) return CompareAt(v, slot, key, sign);
  SearchKeyEntry e;
  if (!v.ReadEntry(slot, e)) return false;
  sign = CompareEntryKey(v.Desc(), e, key);
  return true;
}

// Directory record d and the signs of its first and last key against c, as a search
// step asks for them: in one question where the view keeps the record's keys, else read
// and compared as asked (the last key only when it is asked for).
// Where the view builds from empty and keeps the record's keys ready, the signs are
// answered inline and the record itself is looked up only when asked for.
class DirProbe {
 public:
  DirProbe(TableView& v, const SortKey& c) : v_(v), c_(c), inline_(v.KeptSignsOf(c, kept_)) {}
  // Inlined into each search's loop, as it was before it had the kept keys' answer.
  [[gnu::always_inline]] bool At(int32_t d) {
    d_ = d;
    keptHere_ = inline_ && kept_.DirFirst(d, first_);
    if (keptHere_) {
      rec_ = kept_.DirRecord(d);
      haveLast_ = false;
      return true;
    }
    haveLast_ = v_.KeptDirSigns(d, c_, rec_, first_, last_);
    if (haveLast_) return true;
    if (!Dir(v_, d, rec_)) return false;
    first_ = DirVsKey(v_, *rec_, d, true, c_);
    return true;
  }
  int First() const { return first_; }
  int Last() {
    if (!haveLast_) {
      if (!keptHere_) {
        last_ = DirVsKey(v_, *rec_, d_, false, c_);
      } else if (!kept_.DirLast(d_, last_)) {
        // A record whose first key the view keeps was put by it: this always answers.
        int first = 0;
        v_.KeptDirSigns(d_, c_, rec_, first, last_);
      }
      haveLast_ = true;
    }
    return last_;
  }
  const SearchDirEntry& Rec() const { return *rec_; }

 private:
  TableView& v_;
  const SortKey& c_;
  TableView::KeptSigns kept_;
  bool inline_;
  bool keptHere_ = false;  // the signs of record d_ come from the kept keys
  const SearchDirEntry* rec_ = nullptr;
  int32_t d_ = 0;
  int first_ = 0, last_ = 0;
  bool haveLast_ = false;
};

// The mirror value of the record whose entry sits at `slot`: as put in this view, or
// the slot itself, which is what a consistent mirror holds.
int32_t MirrorOfEntryAt(TableView& v, int32_t recordNo, int32_t slot) {
  int32_t known = 0;
  return v.KnownMirror(recordNo, known) ? known : slot;
}

// Renumbers the mirror values of the records whose entries lie at slots lo..hi (as
// read before a move): every value v with from <= v <= to changes by delta, a value
// equal to `zeroAt` becomes 0.
void Renumber(TableView& v, const std::vector<std::pair<int32_t, int32_t>>& records, int32_t from, int32_t to,
              int32_t delta, int32_t zeroAt) {
  for (const auto& [recordNo, slot] : records) {
    if (recordNo < 1) continue;
    if ((zeroAt != 0 && slot == zeroAt) || (slot >= from && slot <= to)) {
      // The value is changed whatever it is, as put in this view or, where none was,
      // the slot itself (what a consistent mirror holds): one look-up.
      int32_t& value = v.MirrorValue(recordNo, slot);
      if (zeroAt != 0 && value == zeroAt) {
        value = 0;
      } else if (value >= from && value <= to) {
        value += delta;
      }
      continue;
    }
    int32_t value = MirrorOfEntryAt(v, recordNo, slot);
    if (zeroAt != 0 && value == zeroAt) {
      v.PutMirror(recordNo, 0);
    } else if (value >= from && value <= to) {
      v.PutMirror(recordNo, value + delta);
    }
  }
}

// The record numbers of the entries at slots lo..hi, each with its slot.
bool RecordsAt(TableView& v, int32_t lo, int32_t hi, std::vector<std::pair<int32_t, int32_t>>& records) {
  records.clear();
  // A view that sets its mirror at the flush has nothing to renumber.
  if (hi < lo || v.MirrorAtFlush()) return true;
  const SearchKeyEntry* e = nullptr;
  if (!v.PeekEntries(lo, hi, e)) return false;
  records.resize(static_cast<std::size_t>(hi - lo + 1));
  for (std::size_t i = 0; i < records.size(); ++i) records[i] = {RecordNoOf(v.Desc(), e[i]), lo + static_cast<int32_t>(i)};
  return true;
}

// Places e into block `dir`, which has room: the slot from FindSlot, a gap opened there,
// the boundary keys renewed when e became the first or the last entry.
bool InsertIntoBlock(TableView& v, int32_t dir, const SearchKeyEntry& e, int32_t r, const SortKey& c) {
  const TableDesc& desc = v.Desc();
  int32_t p = 0;
  if (!FindSlot(v, dir, c, p) || !InsertAt(v, dir, p)) return false;
  v.PutEntry(p, e);
  v.PutMirror(r, p);
  SearchDirEntry rec;
  BlockRef b;
  if (!GetBlock(v, dir, rec, b)) return false;
  if (p == b.first) SetFirstKeyFrom(desc, rec, e);
  if (p > b.last) SetLastKeyFrom(desc, rec, e);
  rec.Set(desc.lastSlot, b.last + 1);
  v.PutDir(dir, rec);
  return true;
}

SearchDirEntry NewBlockRecord(const TableDesc& desc, int32_t slot, const SearchKeyEntry& e) {
  SearchDirEntry rec;
  rec.Set(desc.firstSlot, slot);
  rec.Set(desc.lastSlot, slot);
  SetFirstKeyFrom(desc, rec, e);
  SetLastKeyFrom(desc, rec, e);
  return rec;
}

// A full block that cannot grow gives up its place to a new block b: either e goes
// there alone (its key is not below the block's last entry), or the block's last entry
// moves there and e takes its place in the block. The new block's directory record is
// returned; the caller puts it where it belongs.
bool SplitOff(TableView& v, int32_t dir, const SearchKeyEntry& e, int32_t r, const SortKey& c, int32_t b,
              SearchDirEntry& newRec) {
  const TableDesc& desc = v.Desc();
  SearchDirEntry rec;
  BlockRef blk;
  if (!GetBlock(v, dir, rec, blk)) return false;
  SearchKeyEntry last;
  if (!v.GetEntry(blk.last, last)) return false;
  // The block's own last entry decides, not the directory's last key: a removal leaves
  // that key behind, and a key between the two must not land before the moved entry.
  int lastVsKey = 0;
  if (!CompareAt(v, blk.last, c, lastVsKey)) return false;
  if (lastVsKey <= 0) {
    v.PutEntry(b, e);
    v.PutMirror(r, b);
    newRec = NewBlockRecord(desc, b, e);
    // The block's last key is brought down to its real last entry: left above the new
    // block's key, it would draw keys between the two into this block.
    SetLastKeyFrom(desc, rec, last);
    v.PutDir(dir, rec);
    return true;
  }
  v.PutEntry(b, last);
  v.PutMirror(RecordNoOf(desc, last), b);
  v.PutEntry(blk.last, SearchKeyEntry{});
  SearchKeyEntry before;
  if (!v.GetEntry(blk.last - 1, before)) return false;
  rec.Set(desc.lastSlot, blk.last - 1);
  SetLastKeyFrom(desc, rec, before);
  v.PutDir(dir, rec);
  if (!InsertIntoBlock(v, dir, e, r, c)) return false;
  newRec = NewBlockRecord(desc, b, last);
  return true;
}

// A new block takes the region after block a(1)'s. That block's first slot was
// written when it was allocated, so a key table that does not reach it has a counter
// beyond anything the table held: allocating would extend the file toward that region.
bool MayAllocateAfter(TableView& v, int32_t a1) {
  if (a1 >= kMaxBlocks) return Damaged();
  if (a1 < 1) return true;
  bool reached = false;
  if (!v.KeySlotReached(BlockFirstSlot(a1), reached)) return false;
  return reached || Damaged();
}

// The record a change is for lies within the ledger.
bool RecordInLedger(TableView& v, int32_t r) {
  int32_t count = 0;
  if (!v.LedgerCount(count)) return Damaged();
  return (r >= 1 && r <= count) || Damaged();
}

// Record r's entry in the run of entries whose key equals `c`, from the first block
// that can hold the key; 0 when the run holds none.
bool FindInEqualRun(TableView& v, const SortKey& c, int32_t r, int32_t& slot, int32_t& dir) {
  const TableDesc& desc = v.Desc();
  slot = dir = 0;
  if (!v.LoadCounter()) return false;
  const int32_t n = v.A0();
  if (n <= 0) return true;
  const SearchDirEntry* rec = nullptr;
  int32_t lo = 1, hi = n;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (!Dir(v, mid, rec)) return false;
    if (CompareFirstKey(desc, *rec, c) < 0) {
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  for (int32_t d = lo > 1 ? lo - 1 : 1; d <= n; ++d) {
    if (!Dir(v, d, rec)) return false;
    BlockRef b = BlockOf(desc, *rec, d);
    if (!ValidBlock(b)) continue;
    // A first key bounds the block's keys from below: past it, the run has ended.
    if (CompareFirstKey(desc, *rec, c) > 0) return true;
    if (!v.LoadEntries(b.first, b.last)) return false;
    const SearchKeyEntry* e = nullptr;
    for (int32_t sl = b.first; sl <= b.last; ++sl) {
      if (!v.PeekEntry(sl, e)) return false;
      int cmp = CompareEntryKey(desc, *e, c);
      if (cmp < 0) continue;
      if (cmp > 0) return true;
      if (RecordNoOf(desc, *e) == r) {
        slot = sl;
        dir = d;
        return true;
      }
    }
  }
  return true;
}

// The last directory record from `from` to `to` whose block's first entry lies below
// the key (orEqual: not above it), from - 1 when none, by bisection over the blocks'
// first entries: on a consistent table they rise from block to block. `whole` is false
// where the bisection met a record that names no block and stopped: `last` is then a
// record that qualifies, not always the last one.
bool LastBlockBelow(TableView& v, const SortKey& c, bool orEqual, int32_t from, int32_t to, int32_t& last,
                    bool& whole) {
  const TableDesc& desc = v.Desc();
  last = from - 1;
  whole = true;
  DirProbe probe(v, c);
  int32_t lo = from, hi = to;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (!probe.At(mid)) return false;
    const BlockRef b = BlockOf(desc, probe.Rec(), mid);
    if (!ValidBlock(b) || BlockOfSlot(b.first) > kMaxBlocks) {
      whole = false;
      return true;
    }
    // The first and last keys bound the entries: a first key above the key (or equal,
    // where only a lower one counts) or a last key below it (or equal, where an equal
    // one counts) settles the record without its entry.
    const int cf = probe.First();
    bool below = cf < 0 || (orEqual && cf == 0);
    const int cl = below ? probe.Last() : 0;
    if (below && !(cl < 0 || (orEqual && cl == 0))) {
      int cmp = 0;
      if (!CompareOnce(v, b.first, c, cmp)) return false;
      below = cmp < 0 || (orEqual && cmp == 0);
    }
    if (below) {
      last = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return true;
}

}  // namespace

namespace {
// Whether two directory records store their last keys (with their sub-keys) byte for byte alike.
bool SameLastKeyBytes(const TableDesc& desc, const SearchDirEntry& a, const SearchDirEntry& b) {
  for (const TextField f : {desc.lastKey, desc.lastSubKeyA, desc.lastSubKeyB})
    if (f.width != 0 && std::memcmp(a.Bytes().data() + f.offset, b.Bytes().data() + f.offset, f.width) != 0) return false;
  return true;
}
}  // namespace

BlockRef BlockOf(const TableDesc& desc, const SearchDirEntry& rec, int32_t dir) {
  BlockRef b;
  b.dir = dir;
  b.first = rec.Get(desc.firstSlot);
  b.last = rec.Get(desc.lastSlot);
  return b;
}

void SetFirstKeyFrom(const TableDesc& desc, SearchDirEntry& rec, const SearchKeyEntry& e) {
  CopyField(rec.Bytes(), desc.firstKey, e.Bytes(), desc.key);
  CopyField(rec.Bytes(), desc.firstSubKeyA, e.Bytes(), desc.subKeyA);
  CopyField(rec.Bytes(), desc.firstSubKeyB, e.Bytes(), desc.subKeyB);
}

void SetLastKeyFrom(const TableDesc& desc, SearchDirEntry& rec, const SearchKeyEntry& e) {
  CopyField(rec.Bytes(), desc.lastKey, e.Bytes(), desc.key);
  CopyField(rec.Bytes(), desc.lastSubKeyA, e.Bytes(), desc.subKeyA);
  CopyField(rec.Bytes(), desc.lastSubKeyB, e.Bytes(), desc.subKeyB);
}

bool FindBlock(TableView& v, const SortKey& c, int32_t& dir) {
  int32_t n = 0;
  if (!v.SearchableBlocks(n)) return false;
  if (n <= 0) {
    dir = 0;
    return true;
  }
  // The sign of (first key of record d - c); each step looks at the record in place
  // where the folder is local.
  DirProbe probe(v, c);
  int cf = 0;
  auto first = [&](int32_t d) __attribute__((always_inline)) {
    if (!probe.At(d)) return false;
    cf = probe.First();
    return true;
  };
  int32_t lo = 1, hi = n, mid = 0;
  bool hit = false, lastUp = false;
  while (lo <= hi) {
    mid = lo + (hi - lo) / 2;
    if (!first(mid)) return false;
    if (cf == 0) {
      hit = true;
      break;
    }
    if (cf < 0) {
      if (probe.Last() >= 0) {
        hit = true;
        break;
      }
      lo = mid + 1;
      lastUp = true;
    } else {
      hi = mid - 1;
      lastUp = false;
    }
  }
  if (!hit && lastUp) ++mid;
  if (mid > n) {
    dir = n;
    return true;
  }
  if (!first(mid)) return false;
  if (cf > 0) {
    DirWalk walk(mid - 1, 1);
    for (int32_t d = mid - 1; d >= 1; --d) {
      if (!walk.At(v, d) || !first(d)) return false;
      if (cf <= 0) {
        dir = d;
        return true;
      }
    }
    dir = 1;
    return true;
  }
  // The walk up to the last of the blocks that begin with the key goes one record at
  // a time: a removal leaves a block's first key behind, so first keys need not rise
  // along the directory, and a bisection over first keys could stop at another block
  // than the walk.
  //
  // A long run is passed over by bisection instead: a block's first key lies at or
  // below its first entry and the entries rise from block to block, so every block up
  // to the last one whose first entry is not above the key begins at or below the key,
  // and the walk goes on after it with the same result, in about log2 of the run in
  // reads where the walk took one a block (hundreds of blocks of empty keys).
  constexpr int32_t kWalkBeforeBisection = 8;
  int32_t j = mid + 1;
  DirWalk walk(j, std::min(n - 1, mid + kWalkBeforeBisection - 1));  // then a bisection
  while (j < n) {
    if (!walk.At(v, j) || !first(j)) return false;
    if (cf > 0) break;
    ++j;
    if (j - mid == kWalkBeforeBisection && j < n) {
      int32_t t = 0;
      bool whole = false;
      if (!LastBlockBelow(v, c, true, j, n - 1, t, whole)) return false;
      j = std::max(j, t + 1);
    }
  }
  dir = j - 1;
  return true;
}

namespace {
// The steps of FindSlot over block b (1 to 200 entries): `sign(slot, s)` gives the sign
// of the entry at a slot against the key, `narrow(slot)` is told once when the range
// left has become narrow (from that slot to the block's end). False where one of them
// is.
template <class Sign, class Narrow>
bool SlotSteps(const BlockRef& b, Sign sign, Narrow narrow, int32_t& slot) {
  const int32_t n = b.Count();
  // A sorted block: the first entry greater than the key, equal entries passed over.
  // The last entry settles the common case of a key at or past the end by itself, read
  // alone (which also tells the view that the key file reaches the block's end).
  int cl = 0;
  if (!sign(b.last, cl)) return false;
  if (cl < 0) {
    slot = b.last + 1;
    return true;
  }
  if (cl == 0) {
    slot = n < kBlockSlots ? b.last + 1 : b.last;
    return true;
  }
  // Every entry behind the key's place moves, so is read anyway; the place itself is
  // found by bisection, each probe of a wide range reading its entry alone, and once the
  // range is narrow it comes in one read with everything behind it. A share so reads
  // the entries the move needs and a few more, not the whole block.
  constexpr int32_t kNarrowEntries = 16;
  bool rest = false;
  int32_t lo = 1, hi = n;  // the answer lies in lo..hi; entry n is greater
  while (lo < hi) {
    if (!rest && hi - lo < kNarrowEntries) {
      if (!narrow(b.first + lo - 1)) return false;
      rest = true;
    }
    int32_t mid = lo + (hi - lo) / 2;
    int cm = 0;
    if (!sign(b.first + mid - 1, cm)) return false;
    if (cm > 0) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  slot = b.first + lo - 1;
  return true;
}
}  // namespace

bool FindSlot(TableView& v, int32_t dir, const SortKey& c, int32_t& slot) {
  BlockRef b;
  if (!GetBlock(v, dir, b)) return false;
  int32_t n = b.Count();
  if (n <= 0) {
    slot = b.first;
    return true;
  }
  if (n > kBlockSlots || b.first < 1) return Damaged();
  // A view that builds from empty and holds every entry of the block answers each step
  // from the keys it keeps, inline; it reads nothing, so where it keeps no key for an
  // entry the steps are taken again the plain way.
  TableView::KeptSigns kept;
  if (v.KeptSlotsOf(b.first, b.last, c, kept) &&
      SlotSteps(b, [&](int32_t sl, int& sign) { return kept.Slot(sl, sign); }, [](int32_t) { return true; }, slot))
    return true;
  return SlotSteps(
      b, [&](int32_t sl, int& sign) { return CompareAt(v, sl, c, sign); },
      [&](int32_t from) { return v.LoadEntries(from, b.last); }, slot);
}

bool FindPos(TableView& v, const SortKey& c, int32_t& pos) {
  const TableDesc& desc = v.Desc();
  if (!v.LoadCounter()) return false;
  // Bounded by the blocks of the directory (a(0)), never the blank tail that blocks
  // which left the directory leave behind.
  int32_t n = 0;
  if (!v.SearchableBlocks(n)) return false;
  if (n <= 0) {
    pos = 1;
    return true;
  }
  DirProbe probe(v, c);
  // -1 the record lies below the key, 0 holds it, 1 lies above it.
  auto cls = [&](int32_t d, int& out) {
    if (!probe.At(d)) return false;
    if (probe.First() > 0) {
      out = 1;
      return true;
    }
    out = probe.Last() >= 0 ? 0 : -1;
    return true;
  };
  int32_t lo = 1, hi = n, mid = 0;
  bool hit = false, lastUp = false;
  int k = 0;
  while (lo <= hi) {
    mid = lo + (hi - lo) / 2;
    if (!cls(mid, k)) return false;
    if (k == 0) {
      hit = true;
      break;
    }
    if (k < 0) {
      lo = mid + 1;
      lastUp = true;
    } else {
      hi = mid - 1;
      lastUp = false;
    }
  }
  if (!hit && lastUp) {
    ++mid;
    if (mid <= n) {
      if (!cls(mid, k)) return false;
      hit = k == 0;
    }
  }
  if (hit) {
    // The walk up the run of records that hold the key passes a long run by bisection,
    // as FindBlock's: where a block's first entry is not below the key, every block
    // from it up to the last one whose first entry is not above the key holds only
    // entries equal to the key, so its record holds the key (its first key lies at or
    // below its entries, its last key at or above them).
    constexpr int32_t kWalkBeforeBisection = 8;
    DirWalk walk(mid, n);
    for (int32_t steps = 1; mid <= n; ++steps) {
      if (!walk.At(v, mid) || !cls(mid, k)) return false;
      if (k != 0) break;
      if (steps == kWalkBeforeBisection && mid < n) {
        const BlockRef b = BlockOf(desc, probe.Rec(), mid);
        int cmp = 0;
        if (ValidBlock(b) && BlockOfSlot(b.first) <= kMaxBlocks) {
          if (!CompareOnce(v, b.first, c, cmp)) return false;
          if (cmp >= 0) {
            int32_t t = 0;
            bool whole = false;
            if (!LastBlockBelow(v, c, true, mid + 1, n, t, whole)) return false;
            mid = std::max(mid, t);
          }
        }
      }
      ++mid;
    }
    int32_t r = mid - 1;
    if (r >= 2) {
      if (!cls(r - 1, k)) return false;
      if (k == 0) {
        pos = r;
        return true;
      }
    }
    pos = r + 1;
    return true;
  }
  for (;;) {
    if (mid <= 1) {
      pos = 1;
      return true;
    }
    --mid;
    if (!cls(mid, k)) return false;
    if (k < 0) break;
  }
  for (;;) {
    if (mid + 1 > n) {
      pos = n + 1;
      return true;
    }
    ++mid;
    if (!cls(mid, k)) return false;
    if (k > 0) {
      pos = mid;
      return true;
    }
  }
}

namespace {
// The block that holds the slot by the long way: the whole directory where it comes in
// one read, else from the position of the entry's key on, then from the start.
bool LocateByScan(TableView& v, int32_t slot, int32_t n, int32_t& dir) {
  const TableDesc& desc = v.Desc();
  dir = 0;
  if (n <= TableView::kWholeDirectory) {
    // The directory is in memory after one read: every record's slot range is asked,
    // which costs less than walking a long run of blocks that begin with one key.
    if (!v.LoadDir(1, n)) return false;
    const SearchDirEntry* rec = nullptr;
    for (int32_t d = 1; d <= n; ++d) {
      if (!Dir(v, d, rec)) return false;
      BlockRef b = BlockOf(desc, *rec, d);
      if (b.first != 0 && b.first <= slot && slot <= b.last) {
        dir = d;
        return true;
      }
    }
    return true;
  }
  SearchKeyEntry e;
  if (!v.GetEntry(slot, e)) return false;
  int32_t pos = 0;
  if (!FindPos(v, SortKeyOfText(desc, StoredText(e.Bytes(), desc.key)), pos)) return false;
  if (pos > n) pos = n;
  SortKey key = EntrySortKey(desc, e);
  SearchDirEntry rec;
  int32_t start = pos;
  for (int32_t d = pos; d >= 1; --d) {
    if (!Dir(v, d, rec)) return false;
    int c = -CompareFirstKey(desc, rec, key);
    if (c > 0) {
      start = d;
      break;
    }
    if (c == 0) start = d;
  }
  auto holds = [&](int32_t d, bool& yes) {
    if (!Dir(v, d, rec)) return false;
    BlockRef b = BlockOf(desc, rec, d);
    yes = b.first != 0 && b.first <= slot && slot <= b.last;
    return true;
  };
  bool yes = false;
  for (int32_t d = start; d <= n; ++d) {
    if (!holds(d, yes)) return false;
    if (yes) {
      dir = d;
      return true;
    }
  }
  // Loose boundary keys can start the scan past the block; the block's slot range is
  // what counts, so the records before the start are asked too.
  for (int32_t d = 1; d < start; ++d) {
    if (!holds(d, yes)) return false;
    if (yes) {
      dir = d;
      return true;
    }
  }
  return true;
}

}  // namespace

bool Locate(TableView& v, int32_t slot, int32_t& dir) {
  const TableDesc& desc = v.Desc();
  dir = 0;
  int32_t n = 0;
  if (!v.SearchableBlocks(n)) return false;
  if (n <= 0 || slot < 1) return true;
  // The block that holds the slot holds its entry's key: on a consistent table it lies
  // from the last block whose first entry is below the key on, and no block before it
  // has a first key above the key. Only a table where no block there holds the slot
  // (an entry left by a change that stopped, damage) is searched the long way.
  SearchKeyEntry e;
  if (!v.GetEntry(slot, e)) return false;
  const SortKey key = EntrySortKey(desc, e);
  int32_t lo = 0;
  bool whole = false;
  if (!LastBlockBelow(v, key, false, 1, n, lo, whole)) return false;
  lo = std::max(lo, int32_t{1});
  const SearchDirEntry* rec = nullptr;
  const auto holds = [&](const BlockRef& b) { return b.first != 0 && b.first <= slot && slot <= b.last; };
  constexpr int32_t kSteps = 8;
  int32_t d = lo;
  DirWalk walk(lo, std::min(n, lo + kSteps - 1));
  for (; whole && d <= n && d < lo + kSteps; ++d) {
    if (!walk.At(v, d) || !Dir(v, d, rec)) return false;
    if (holds(BlockOf(desc, *rec, d))) {
      dir = d;
      return true;
    }
    if (CompareFirstKey(desc, *rec, key) > 0) return LocateByScan(v, slot, n, dir);
  }
  int32_t hi = 0;
  bool wholeToo = false;
  if (whole && d <= n && !LastBlockBelow(v, key, true, d, n, hi, wholeToo)) return false;
  if (whole && wholeToo && d <= hi) {
    // A long run of blocks that begin with one key (empty keys): a run grows at its
    // end, with blocks allocated one after another, so the block numbers mostly rise
    // along it. A bisection by block number finds the block where they do; a scan of
    // the run settles it where they do not.
    const int32_t block = BlockOfSlot(slot);
    for (int32_t a = d, z = hi; a <= z;) {
      const int32_t mid = a + (z - a) / 2;
      if (!Dir(v, mid, rec)) return false;
      const BlockRef b = BlockOf(desc, *rec, mid);
      if (!ValidBlock(b)) break;
      const int32_t at = BlockOfSlot(b.first);
      if (at == block) {
        if (!holds(b)) break;
        dir = mid;
        return true;
      }
      if (at < block) {
        a = mid + 1;
      } else {
        z = mid - 1;
      }
    }
    if (!v.LoadDir(d, hi)) return false;
    for (; d <= hi; ++d) {
      if (!Dir(v, d, rec)) return false;
      if (holds(BlockOf(desc, *rec, d))) {
        dir = d;
        return true;
      }
    }
  }
  return LocateByScan(v, slot, n, dir);
}

bool CheckTableForChange(TableView& v) {
  if (v.ChangeChecked()) return true;
  const TableDesc& desc = v.Desc();
  if (!v.LoadCounter()) return false;
  const int32_t a0 = v.A0(), a1 = v.A1();
  if (a0 < 0 || a1 < a0 || a1 > kMaxBlocks) return Damaged();
  if (a0 == 0) {
    // An empty table starts again at block 1 and directory record 1. Where the
    // directory still holds blocks, the counter was lost (an older or truncated
    // management file) and starting again would overwrite them. A first entry whose
    // change stopped before its counter leaves block 1 with one entry; the insertion
    // tells whether that entry is its own.
    SearchDirEntry first, second;
    if (!Dir(v, 1, first) || !Dir(v, 2, second)) return false;
    BlockRef b = BlockOf(desc, first, 1);
    const bool oneEntry = b.first == BlockFirstSlot(1) && b.last == b.first;
    if (!second.IsBlank() || (!first.IsBlank() && !oneEntry)) return Damaged();
    v.SetChangeChecked();
    return true;
  }
  // The directory holds the records the counter counts: its last record tells, read by
  // itself (a short directory whole, in one statement), and is checked as read. The
  // other records are checked as the change reads them.
  bool reached = false;
  const int32_t tail = a0 <= 8 ? 1 : a0;
  if (!v.LoadDir(tail, a0) || !v.DirRecordReached(a0, reached)) return false;
  if (!reached) return Damaged();
  const SearchDirEntry* rec = nullptr;
  for (int32_t d = tail; d <= a0; ++d)
    if (!v.PeekDir(d, rec) || !FitForChange(v, *rec, d)) return false;
  v.SetChangeChecked();
  return true;
}

bool RecordGap(TableView& v, int32_t p) {
  if (!CheckTableForChange(v)) return false;
  if (!v.LoadCounter()) return false;
  int32_t top = v.A1();
  if (p < 1) return Damaged();
  if (top < p) return true;
  if (!v.LoadDir(p, top)) return false;
  // A view that builds from empty moves the records it put with the keys it keeps.
  if (v.ShiftDirUp(p, top)) return true;
  SearchDirEntry rec;
  for (int32_t d = top; d >= p; --d) {
    if (!Dir(v, d, rec)) return false;
    v.PutDir(d + 1, rec);
  }
  return true;
}

bool InsertAt(TableView& v, int32_t dir, int32_t p) {
  if (!CheckTableForChange(v)) return false;
  BlockRef b;
  if (!GetBlock(v, dir, b)) return false;
  if (!ValidBlock(b) || b.Count() >= kBlockSlots || p < b.first || p > b.last + 1) return Damaged();
  std::vector<std::pair<int32_t, int32_t>> records;
  if (!RecordsAt(v, p, b.last, records) || !v.MoveEntries(p, b.last, 1)) return false;
  Renumber(v, records, p, b.last, 1, 0);
  return true;
}

bool InsertAfter(TableView& v, int32_t dir, int32_t p) {
  if (!CheckTableForChange(v)) return false;
  BlockRef b;
  if (!GetBlock(v, dir, b)) return false;
  if (!ValidBlock(b) || p < b.first || p > b.last) return Damaged();
  std::vector<std::pair<int32_t, int32_t>> records;
  if (!RecordsAt(v, p, b.last, records) || !v.MoveEntries(p, b.last - 1, 1)) return false;
  // The entry overwritten at the last slot keeps its record in the renumbering: its
  // value rises to last + 1 until the caller points it at the entry's new place.
  Renumber(v, records, p, b.last, 1, 0);
  return true;
}

bool Remove(TableView& v, int32_t p, int32_t dir) {
  if (!CheckTableForChange(v)) return false;
  const TableDesc& desc = v.Desc();
  SearchDirEntry rec;
  BlockRef b;
  if (!GetBlock(v, dir, rec, b)) return false;
  if (!ValidBlock(b) || p < b.first || p > b.last) return Damaged();
  std::vector<std::pair<int32_t, int32_t>> records;
  if (!RecordsAt(v, p, b.last, records) || !v.MoveEntries(p + 1, b.last, -1)) return false;
  v.PutEntry(b.last, SearchKeyEntry{});
  Renumber(v, records, p + 1, b.last, -1, p);
  if (b.first == b.last) {
    if (!v.LoadCounter()) return false;
    int32_t a0 = v.A0();
    SearchDirEntry next;
    if (!v.LoadDir(dir + 1, a0)) return false;
    for (int32_t e = dir + 1; e <= a0; ++e) {
      if (!Dir(v, e, next)) return false;
      v.PutDir(e - 1, next);
    }
    if (a0 >= 1) v.PutDir(a0, SearchDirEntry{});
    v.SetCounters(a0 - 1, v.A1());
    return true;
  }
  rec.Set(desc.lastSlot, b.last - 1);
  v.PutDir(dir, rec);
  return true;
}

bool ReplaceEntry(TableView& v, const SearchKeyEntry& e, int32_t r,
                  const std::function<bool(const SearchKeyEntry&, const SearchKeyEntry&)>& sameKey,
                  const SearchKeyEntry* former) {
  if (!CheckTableForChange(v) || !RecordInLedger(v, r)) return false;
  int32_t slot = 0;
  if (!v.GetMirror(r, slot)) return false;
  if (slot == 0) {
    // A mirror record that exists and holds 0 may have lost its value while the entry
    // stayed (damage, a crash): the entry is then in the run of its key, and a second
    // one must not be added. A mirror that does not reach r yet is a new record's.
    bool mirrored = false;
    if (!v.MirrorRecordReached(r, mirrored)) return false;
    int32_t found = 0, d = 0;
    if (mirrored && !FindInEqualRun(v, EntrySortKey(v.Desc(), e), r, found, d)) return false;
    if (found != 0) {
      v.PutEntry(found, e);
      v.PutMirror(r, found);
      return true;
    }
    // The key changed with the value lost: the stale entry lies in the former key's run.
    if (mirrored && former && !FindInEqualRun(v, EntrySortKey(v.Desc(), *former), r, found, d)) return false;
    if (found != 0) {
      v.PutMirror(r, found);
      slot = found;
    }
  }
  if (slot != 0) {
    SearchKeyEntry there;
    if (!v.GetEntry(slot, there)) return false;
    if (RecordNoOf(v.Desc(), there) != r) return false;
    int32_t d = 0;
    if (!Locate(v, slot, d)) return false;
    if (d != 0) {
      if (sameKey(there, e)) {
        v.PutEntry(slot, e);
        return true;
      }
      if (!Remove(v, slot, d)) return false;
    }
  }
  return InsertEntry(v, e, r);
}

bool InsertEntry(TableView& v, const SearchKeyEntry& e, int32_t r) {
  const TableDesc& desc = v.Desc();
  if (!CheckTableForChange(v) || !RecordInLedger(v, r)) return false;
  SortKey own;
  const SortKey* kept = v.KeyOfNewEntry(e);
  if (!kept) own = EntrySortKey(desc, e);
  const SortKey& c = kept ? *kept : own;
  if (!v.LoadCounter()) return false;
  if (v.A0() <= 0) {
    // Slot 101 may hold the entry of a first insertion that stopped before its
    // counter: only this record's own is written over.
    SearchDirEntry first;
    if (!Dir(v, 1, first)) return false;
    if (BlockOf(desc, first, 1).first != 0) {
      SearchKeyEntry there;
      if (!v.GetEntry(BlockFirstSlot(1), there)) return false;
      if (!there.IsBlank() && RecordNoOf(desc, there) != r) return Damaged();
    }
  }
  int32_t d = 0;
  if (!FindBlock(v, c, d)) return false;
  if (d == 0) {
    v.PutDir(1, NewBlockRecord(desc, BlockFirstSlot(1), e));
    d = 1;
  }
  int32_t a0 = v.A0(), a1 = v.A1();
  if (a0 <= 0) {
    // The first entry of an empty table starts block 1 again, whatever a(1) was.
    v.SetCounters(1, 1);
    v.PutEntry(BlockFirstSlot(1), e);
    v.PutMirror(r, BlockFirstSlot(1));
    return true;
  }
  SearchDirEntry rec;
  BlockRef b;
  if (!GetBlock(v, d, rec, b)) return false;
  if (!ValidBlock(b)) return Damaged();
  int32_t n = b.Count();

  if (d == a0 && n >= kLastBlockFill) {
    // The last block splits: the new block is appended to the directory.
    if (!MayAllocateAfter(v, a1)) return false;
    int32_t newA1 = a1 + 1;
    SearchDirEntry newRec;
    if (!SplitOff(v, d, e, r, c, BlockFirstSlot(newA1), newRec)) return false;
    v.PutDir(a0 + 1, newRec);
    v.SetCounters(a0 + 1, newA1);
    return true;
  }
  if (n < (d == a0 ? kLastBlockFill : kBlockSlots)) return InsertIntoBlock(v, d, e, r, c);

  // A full middle block. An earlier block that ends with the same key and has room
  // takes the entry. A run of one key (empty texts) can be thousands of blocks long;
  // a last key stored as the bytes of one that equals the key equals it too, so such
  // blocks are passed without a comparison each.
  DirWalk walk(d, 1);
  SearchDirEntry equal;
  bool haveEqual = false;
  for (int32_t j = d; j >= 1; --j) {
    const SearchDirEntry* rj = nullptr;
    if (!walk.At(v, j) || !Dir(v, j, rj)) return false;
    const BlockRef bj = BlockOf(desc, *rj, j);
    if (!(haveEqual && SameLastKeyBytes(desc, equal, *rj))) {
      if (DirVsKey(v, *rj, j, false, c) != 0) break;
      equal = *rj;
      haveEqual = true;
    }
    if (bj.Count() < kBlockSlots) {
      if (!ValidBlock(bj)) return Damaged();
      return InsertIntoBlock(v, j, e, r, c);
    }
  }
  SearchDirEntry nextRec;
  BlockRef next;
  if (!GetBlock(v, d + 1, nextRec, next)) return false;

  if (next.first == 0 && next.last == 0) {
    // A blank record among the live ones (a change that stopped after counting a new
    // block): the new block takes it, with a fresh region of its own.
    if (!MayAllocateAfter(v, a1)) return false;
    int32_t newA1 = a1 + 1;
    SearchDirEntry newRec;
    if (!SplitOff(v, d, e, r, c, BlockFirstSlot(newA1), newRec)) return false;
    v.PutDir(d + 1, newRec);
    v.SetCounters(a0, newA1);
    return true;
  }
  if (!ValidBlock(next) && next.Count() != 0) return Damaged();

  SearchKeyEntry last;
  if (!v.GetEntry(b.last, last)) return false;
  // The sign of (the block's last key - c), and that key where the last entry moves.
  int lastVsKey = 0;
  if (!CompareAt(v, b.last, c, lastVsKey)) return false;
  SortKey lastKey;

  if (next.Count() >= kBlockSlots) {
    // Both full: a new block with one entry goes between them.
    bool newGoesOut = lastVsKey < 0;
    if (!KeyAt(v, b.last, lastKey)) return false;
    const SortKey& carriedKey = newGoesOut ? c : lastKey;
    const SortKey& keptKey = newGoesOut ? lastKey : c;
    const SearchKeyEntry& carried = newGoesOut ? e : last;
    const SearchKeyEntry kept = newGoesOut ? last : e;
    int32_t carriedNo = newGoesOut ? r : RecordNoOf(desc, last);
    int32_t keptNo = newGoesOut ? RecordNoOf(desc, last) : r;
    // The new block's place among the blocks there are: counted in, its blank record
    // would hold the empty key and draw an empty key behind every other block.
    int32_t q = 0;
    if (!MayAllocateAfter(v, a1) || !FindPos(v, carriedKey, q)) return false;
    v.SetCounters(a0 + 1, a1 + 1);
    int32_t nb = BlockFirstSlot(a1 + 1);
    v.PutEntry(nb, carried);
    v.PutMirror(carriedNo, nb);
    SearchDirEntry newRec = NewBlockRecord(desc, nb, carried);
    if (!RecordGap(v, q)) return false;
    v.PutDir(q, newRec);
    if (q <= d) ++d;
    int32_t p = 0;
    if (!FindSlot(v, d, keptKey, p) || !InsertAfter(v, d, p)) return false;
    v.PutEntry(p, kept);
    v.PutMirror(keptNo, p);
    if (!GetBlock(v, d, rec, b)) return false;
    if (p == b.first) SetFirstKeyFrom(desc, rec, kept);
    SearchKeyEntry nowLast;
    if (!v.GetEntry(b.last, nowLast)) return false;
    SetLastKeyFrom(desc, rec, nowLast);
    v.PutDir(d, rec);
    return true;
  }

  // The next block has room: one entry is carried to it.
  SearchKeyEntry carried = e;
  int32_t carriedNo = r;
  const SortKey* carriedKey = &c;
  if (lastVsKey > 0) {
    if (!KeyAt(v, b.last, lastKey)) return false;
    carriedKey = &lastKey;
    carried = last;
    carriedNo = RecordNoOf(desc, last);
    int32_t p = 0;
    if (!FindSlot(v, d, c, p) || !InsertAfter(v, d, p)) return false;
    v.PutEntry(p, e);
    v.PutMirror(r, p);
    if (!GetBlock(v, d, rec, b)) return false;
    if (p == b.first) SetFirstKeyFrom(desc, rec, e);
    SearchKeyEntry nowLast;
    if (!v.GetEntry(b.last, nowLast)) return false;
    SetLastKeyFrom(desc, rec, nowLast);
    v.PutDir(d, rec);
  } else {
    // As after a split: the block's last key comes down to its real last entry.
    SetLastKeyFrom(desc, rec, last);
    v.PutDir(d, rec);
  }
  int32_t p2 = 0;
  if (!FindSlot(v, d + 1, *carriedKey, p2) || !InsertAt(v, d + 1, p2)) return false;
  v.PutEntry(p2, carried);
  v.PutMirror(carriedNo, p2);
  if (!GetBlock(v, d + 1, nextRec, next)) return false;
  SetFirstKeyFrom(desc, nextRec, carried);
  nextRec.Set(desc.lastSlot, next.last + 1);
  v.PutDir(d + 1, nextRec);
  return true;
}

}  // namespace krt
