#include "index/TableView.h"

#include <algorithm>
#include <cstring>

#include "common/FileSets.h"

namespace krt {

namespace {
constexpr int32_t kPageRecords = 32;  // one 4 KB read of the directory
constexpr int kKanriSlot = 0;
}  // namespace

struct TableView::Region {
  int32_t base = 0;  // slot of index 0
  std::unique_ptr<SearchKeyEntry[]> e = std::make_unique_for_overwrite<SearchKeyEntry[]>(kBlockSlots);
  std::bitset<kBlockSlots> loaded, dirty;
};

struct TableView::DirPage {
  int32_t first = 0;  // record number of index 0
  bool loaded = false;
  SearchDirEntry r[kPageRecords];
  std::bitset<kPageRecords> known, dirty;
};

TableView::TableView(Session& s, const TableDesc& desc, bool writeSet, RetryRule& retry)
    : s_(s), desc_(desc), writeSet_(writeSet), retry_(retry) {}

TableView::~TableView() = default;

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

// ---- directory ----

TableView::DirPage& TableView::PageOf(int32_t d) {
  int32_t key = (d - 1) / kPageRecords;
  auto& p = pages_[key];
  if (!p) {
    p = std::make_unique<DirPage>();
    p->first = key * kPageRecords + 1;
  }
  return *p;
}

bool TableView::LoadPage(DirPage& page) {
  if (page.loaded) return true;
  uint8_t buf[kPageRecords * kDirEntryLength] = {};
  int16_t h = s_.Handle(desc_.DirSlot(writeSet_));
  uint64_t offset = static_cast<uint64_t>(page.first - 1) * kDirEntryLength;
  std::size_t got = 0;
  if (!Do([&] { return s_.files.GetBytes(h, offset, std::span<uint8_t>(buf, sizeof buf), &got); })) return false;
  Saw(desc_.DirSlot(writeSet_), offset, sizeof buf, got);
  for (int32_t i = 0; i < kPageRecords; ++i)
    if (!page.known[static_cast<std::size_t>(i)])
      std::memcpy(page.r[i].Bytes().data(), buf + i * kDirEntryLength, kDirEntryLength);
  page.loaded = true;
  page.known.set();
  return true;
}

bool TableView::GetDir(int32_t d, SearchDirEntry& out) {
  if (d < 1) return Do([] { return int{kErrBadRecordNumber}; });
  DirPage& page = PageOf(d);
  std::size_t i = static_cast<std::size_t>(d - page.first);
  if (!page.known[i] && !LoadPage(page)) return false;
  out = page.r[i];
  return true;
}

bool TableView::LoadDir(int32_t lo, int32_t hi) {
  lo = std::max(lo, int32_t{1});
  if (hi < lo) return true;
  // Pages still missing are read as one run where they neighbour each other.
  int32_t firstPage = (lo - 1) / kPageRecords, lastPage = (hi - 1) / kPageRecords;
  int32_t p = firstPage;
  while (p <= lastPage) {
    if (PageOf(p * kPageRecords + 1).loaded) {
      ++p;
      continue;
    }
    int32_t q = p;
    while (q + 1 <= lastPage && !PageOf((q + 1) * kPageRecords + 1).loaded) ++q;
    std::size_t pages = static_cast<std::size_t>(q - p + 1);
    std::vector<uint8_t> buf(pages * kPageRecords * kDirEntryLength, 0);
    int16_t h = s_.Handle(desc_.DirSlot(writeSet_));
    uint64_t offset = static_cast<uint64_t>(p) * kPageRecords * kDirEntryLength;
    std::size_t got = 0;
    if (!Do([&] { return s_.files.GetBytes(h, offset, std::span<uint8_t>(buf), &got); })) return false;
    Saw(desc_.DirSlot(writeSet_), offset, buf.size(), got);
    for (int32_t k = p; k <= q; ++k) {
      DirPage& page = PageOf(k * kPageRecords + 1);
      const uint8_t* src = buf.data() + static_cast<std::size_t>(k - p) * kPageRecords * kDirEntryLength;
      for (int32_t i = 0; i < kPageRecords; ++i)
        if (!page.known[static_cast<std::size_t>(i)])
          std::memcpy(page.r[i].Bytes().data(), src + i * kDirEntryLength, kDirEntryLength);
      page.loaded = true;
      page.known.set();
    }
    p = q + 1;
  }
  return true;
}

void TableView::PutDir(int32_t d, const SearchDirEntry& rec) {
  DirPage& page = PageOf(d);
  std::size_t i = static_cast<std::size_t>(d - page.first);
  page.r[i] = rec;
  page.known[i] = true;
  page.dirty[i] = true;
}

bool TableView::DirRecordsInFile(int32_t& count) {
  uint64_t length = 0;
  if (!FileLength(desc_.DirSlot(writeSet_), length)) return false;
  count = static_cast<int32_t>(std::min<uint64_t>(length / kDirEntryLength, INT32_MAX));
  return true;
}

// ---- key entries ----

TableView::Region& TableView::RegionOf(int32_t slot) {
  int32_t b = BlockOfSlot(slot);
  auto& r = regions_[b];
  if (!r) {
    r = std::make_unique<Region>();
    r->base = BlockFirstSlot(b);
  }
  return *r;
}

bool TableView::LoadEntries(int32_t lo, int32_t hi) {
  if (lo < 1) return Do([] { return int{kErrBadRecordNumber}; });
  if (hi < lo) return true;
  Region& r = RegionOf(lo);
  hi = std::min(hi, r.base + kBlockSlots - 1);
  int32_t a = lo, z = hi;
  while (a <= z && r.loaded[static_cast<std::size_t>(a - r.base)]) ++a;
  while (z >= a && r.loaded[static_cast<std::size_t>(z - r.base)]) --z;
  if (a > z) return true;
  std::size_t size = static_cast<std::size_t>(z - a + 1) * kKeyEntryLength;
  auto buf = std::make_unique_for_overwrite<uint8_t[]>(size);
  int16_t h = s_.Handle(desc_.KeySlot(writeSet_));
  uint64_t offset = static_cast<uint64_t>(a - 1) * kKeyEntryLength;
  std::size_t got = 0;
  if (!Do([&] { return s_.files.GetBytes(h, offset, std::span<uint8_t>(buf.get(), size), &got); })) return false;
  got = std::min(got, size);
  std::memset(buf.get() + got, 0, size - got);  // past the end of the file: blank
  Saw(desc_.KeySlot(writeSet_), offset, size, got);
  for (int32_t sl = a; sl <= z; ++sl) {
    std::size_t i = static_cast<std::size_t>(sl - r.base);
    if (r.loaded[i]) continue;
    std::memcpy(r.e[i].Bytes().data(), buf.get() + static_cast<std::size_t>(sl - a) * kKeyEntryLength,
                kKeyEntryLength);
    r.loaded[i] = true;
  }
  return true;
}

bool TableView::GetEntry(int32_t slot, SearchKeyEntry& out) {
  if (slot < 1) return Do([] { return int{kErrBadRecordNumber}; });
  Region& r = RegionOf(slot);
  std::size_t i = static_cast<std::size_t>(slot - r.base);
  if (!r.loaded[i] && !LoadEntries(slot, slot)) return false;
  out = r.e[i];
  return true;
}

void TableView::PutEntry(int32_t slot, const SearchKeyEntry& e) {
  Region& r = RegionOf(slot);
  std::size_t i = static_cast<std::size_t>(slot - r.base);
  r.e[i] = e;
  r.loaded[i] = true;
  r.dirty[i] = true;
}

// ---- mirror ----

bool TableView::KnownMirror(int32_t recordNo, int32_t& slot) const {
  auto it = mirror_.find(recordNo);
  if (it == mirror_.end()) return false;
  slot = it->second;
  return true;
}

bool TableView::GetMirror(int32_t recordNo, int32_t& slot) {
  if (KnownMirror(recordNo, slot)) return true;
  SearchMirrorEntry m;
  if (!Do([&] { return GetSlotRecord(s_, desc_.MirrorSlot(writeSet_), recordNo, m.Bytes()); })) return false;
  slot = m.Get(SearchMirrorEntry::slot);
  return true;
}

void TableView::PutMirror(int32_t recordNo, int32_t slot) { mirror_[recordNo] = slot; }

// ---- writing ----

bool TableView::FileLength(int sl, uint64_t& length) {
  int16_t h = s_.Handle(sl);
  if (!Do([&] { return s_.files.Length(h, length); })) return false;
  KnownLength(sl) = {length, true};
  return true;
}

TableView::Known& TableView::KnownLength(int sl) { return lengths_[sl]; }

void TableView::Saw(int sl, uint64_t offset, std::size_t wanted, std::size_t got) {
  Known& k = KnownLength(sl);
  if (got < wanted) {
    k = {offset + got, true};
  } else if (!k.exact) {
    k.atLeast = std::max<uint64_t>(k.atLeast, offset + got);
  }
}

// Writes runs of neighbouring records (first record number, bytes). A single record
// goes through the slot's handle, so does every run of the mirror; a longer run of
// entries or directory records is a move and goes through a byte handle of its own.
// A file that ends before a run is first extended with blank records; the mirror's
// blank records are zero numbers, which the disk gives a write past the end anyway.
bool TableView::WriteRuns(int sl, int recordLength,
                          const std::vector<std::pair<int32_t, std::vector<uint8_t>>>& runs, bool moves) {
  if (runs.empty()) return true;
  int16_t byteHandle = 0;
  auto closeByteHandle = [&] {
    int err = 0;
    if (byteHandle != 0) s_.files.CloseFileNo(byteHandle, err);
  };
  bool ok = true;
  for (const auto& [first, bytes] : runs) {
    uint64_t offset = static_cast<uint64_t>(first - 1) * static_cast<uint64_t>(recordLength);
    // A write that starts past the end first extends the file with blank records; the
    // length is asked only when the view does not know the file reaches that far.
    Known& known = KnownLength(sl);
    if (recordLength == kMirrorEntryLength) known.atLeast = std::max(known.atLeast, offset);
    if (offset > known.atLeast && !known.exact) {
      uint64_t length = 0;
      if (!FileLength(sl, length)) {
        ok = false;
        break;
      }
    }
    if (offset > known.atLeast) {
      ++statements_;
      if (!ExtendSlotFile(s_, sl, first)) {
        ok = false;
        break;
      }
      known.atLeast = offset;
    }
    std::span<const uint8_t> data(bytes);
    if (bytes.size() == static_cast<std::size_t>(recordLength)) {
      ok = Do([&] { return s_.files.PutRecord(s_.Handle(sl), first, data); });
    } else if (!moves) {
      ok = Do([&] { return s_.files.PutBytes(s_.Handle(sl), offset, data); });
    } else {
      if (byteHandle == 0) {
        ok = Do([&] {
          int err = 0;
          if (s_.files.OpenBinaryFile("検索テーブル", s_.Paths[sl], byteHandle, kRangeHigh, kAccessReadWrite,
                                      kLockShared, err))
            return int{kErrNone};
          return err != 0 ? err : int{kErrBadFileNumber};
        });
      }
      if (ok) ok = Do([&] { return s_.files.PutBytes(byteHandle, offset, data); });
    }
    if (!ok) break;
    known.atLeast = std::max<uint64_t>(known.atLeast, offset + bytes.size());
  }
  closeByteHandle();
  return ok;
}

// Mirror values as runs of records. Values whose record numbers lie close together
// share one run: the records between them are read and written back as they are,
// which costs less than a statement of its own for each value.
bool TableView::MirrorRuns(std::vector<std::pair<int32_t, std::vector<uint8_t>>>& runs) {
  constexpr int32_t kJoinGap = 2048;  // records (8 KB): reading them costs about one statement
  std::vector<std::pair<int32_t, int32_t>> values;
  for (const auto& v : mirror_)
    if (v.first >= 1) values.push_back(v);
  std::sort(values.begin(), values.end());
  int sl = desc_.MirrorSlot(writeSet_);
  for (std::size_t i = 0; i < values.size();) {
    std::size_t j = i;
    bool gaps = false;
    while (j + 1 < values.size() && values[j + 1].first - values[j].first <= kJoinGap) {
      gaps = gaps || values[j + 1].first != values[j].first + 1;
      ++j;
    }
    int32_t lo = values[i].first, hi = values[j].first;
    std::vector<uint8_t> bytes(static_cast<std::size_t>(hi - lo + 1) * kMirrorEntryLength, 0);
    if (gaps) {
      uint64_t offset = static_cast<uint64_t>(lo - 1) * kMirrorEntryLength;
      std::size_t got = 0;
      int16_t h = s_.Handle(sl);
      if (!Do([&] { return s_.files.GetBytes(h, offset, std::span<uint8_t>(bytes), &got); })) return false;
      Saw(sl, offset, bytes.size(), got);
    }
    for (std::size_t k = i; k <= j; ++k)
      std::memcpy(bytes.data() + static_cast<std::size_t>(values[k].first - lo) * kMirrorEntryLength,
                  &values[k].second, kMirrorEntryLength);
    runs.emplace_back(lo, std::move(bytes));
    i = j + 1;
  }
  return true;
}

bool TableView::Flush() {
  // Key entries: every run of dirty slots of a region.
  std::vector<std::pair<int32_t, std::vector<uint8_t>>> runs;
  for (auto& [b, r] : regions_) {
    std::size_t i = 0;
    while (i < kBlockSlots) {
      if (!r->dirty[i]) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j + 1 < kBlockSlots && r->dirty[j + 1]) ++j;
      std::vector<uint8_t> bytes((j - i + 1) * kKeyEntryLength);
      for (std::size_t k = i; k <= j; ++k)
        std::memcpy(bytes.data() + (k - i) * kKeyEntryLength, r->e[k].Bytes().data(), kKeyEntryLength);
      runs.emplace_back(r->base + static_cast<int32_t>(i), std::move(bytes));
      i = j + 1;
    }
  }
  if (!WriteRuns(desc_.KeySlot(writeSet_), kKeyEntryLength, runs, true)) return false;
  for (auto& [b, r] : regions_) r->dirty.reset();

  runs.clear();
  if (!MirrorRuns(runs) || !WriteRuns(desc_.MirrorSlot(writeSet_), kMirrorEntryLength, runs, false)) return false;

  // Directory records.
  runs.clear();
  std::vector<uint8_t> current;
  int32_t currentFirst = 0, next = 0;
  for (auto& [k, p] : pages_) {
    for (int32_t i = 0; i < kPageRecords; ++i) {
      if (!p->dirty[static_cast<std::size_t>(i)]) continue;
      int32_t d = p->first + i;
      if (current.empty() || d != next) {
        if (!current.empty()) runs.emplace_back(currentFirst, std::move(current));
        current.clear();
        currentFirst = d;
      }
      current.insert(current.end(), p->r[i].Bytes().begin(), p->r[i].Bytes().end());
      next = d + 1;
    }
  }
  if (!current.empty()) runs.emplace_back(currentFirst, std::move(current));
  if (!WriteRuns(desc_.DirSlot(writeSet_), kDirEntryLength, runs, true)) return false;
  for (auto& [k, p] : pages_) p->dirty.reset();

  if (counterDirty_) {
    int sl = kKanriSlot + (writeSet_ ? slot::kWrite : 0);
    if (!Do([&] { return PutSlotRecord(s_, sl, desc_.counterRecord, counter_.Bytes()); })) return false;
    counterDirty_ = false;
  }
  mirror_.clear();
  return true;
}

}  // namespace krt
