#include "index/TableCheck.h"

#include <map>
#include <set>

#include "common/FileSets.h"
#include "index/BlockScheme.h"
#include "index/KeyOrder.h"

namespace krt {
namespace {

bool ReadWhole(Session& s, int sl, std::vector<uint8_t>& out) {
  int16_t h = s.Handle(sl);
  uint64_t length = 0;
  if (s.files.Length(h, length) != kErrNone) return false;
  out.assign(static_cast<std::size_t>(length), 0);
  RetryRule retry(s.files);
  return retry.Run([&] { return s.files.GetBytes(h, 0, std::span<uint8_t>(out)); }) == kErrNone;
}

template <class Rec>
Rec RecordAt(const std::vector<uint8_t>& file, int32_t n) {
  Rec r;
  std::size_t off = static_cast<std::size_t>(n - 1) * Rec::kSize;
  for (std::size_t i = 0; i < Rec::kSize && off + i < file.size(); ++i) r.Bytes()[i] = file[off + i];
  return r;
}

}  // namespace

bool CheckTable(Session& s, const TableDesc& desc, int32_t recordCount, std::vector<std::string>& problems,
                bool writeSet, std::size_t limit) {
  std::size_t before = problems.size();
  auto report = [&](const std::string& what) {
    if (problems.size() - before < limit) problems.push_back(desc.name + ": " + what);
  };
  KanriMgmtRecord counter;
  int kanri = writeSet ? slot::kWrite : 0;
  if (!ReadSlotRecord(s, kanri, desc.counterRecord, counter)) {
    report("counter record unreadable");
    return false;
  }
  std::vector<uint8_t> keys, mirror, dir;
  if (!ReadWhole(s, desc.KeySlot(writeSet), keys) || !ReadWhole(s, desc.MirrorSlot(writeSet), mirror) ||
      !ReadWhole(s, desc.DirSlot(writeSet), dir)) {
    report("files unreadable");
    return false;
  }
  int32_t a0 = counter.Get(KanriMgmtRecord::a[0]), a1 = counter.Get(KanriMgmtRecord::a[1]);
  if (a0 < 0 || a1 < a0) report("counters a(0)=" + std::to_string(a0) + " a(1)=" + std::to_string(a1));

  std::map<int32_t, int32_t> slotOwner;  // slot -> record number, live entries only
  std::set<int32_t> blocks;
  bool havePrev = false;
  SortKey prev;
  for (int32_t d = 1; d <= a0; ++d) {
    SearchDirEntry rec = RecordAt<SearchDirEntry>(dir, d);
    BlockRef b = BlockOf(desc, rec, d);
    std::string at = "directory " + std::to_string(d);
    int32_t block = BlockOfSlot(b.first);
    if (b.first < BlockFirstSlot(1) || BlockFirstSlot(block) != b.first || block > a1) {
      report(at + ": first slot " + std::to_string(b.first) + " is no allocated block's first slot");
      continue;
    }
    if (!blocks.insert(block).second) report(at + ": block " + std::to_string(block) + " listed twice");
    if (b.Count() < 1 || b.Count() > kBlockSlots) {
      report(at + ": " + std::to_string(b.Count()) + " entries");
      continue;
    }
    // The directory keys bound the block's keys (a removal may leave them looser).
    SortKey lo = FirstSortKey(desc, rec), hi = LastSortKey(desc, rec);
    if (CompareKeys(lo, EntrySortKey(desc, RecordAt<SearchKeyEntry>(keys, b.first))) > 0)
      report(at + ": first key lies above the block's first entry");
    if (CompareKeys(EntrySortKey(desc, RecordAt<SearchKeyEntry>(keys, b.last)), hi) > 0)
      report(at + ": last key lies below the block's last entry");
    for (int32_t sl = b.first; sl <= b.last; ++sl) {
      SearchKeyEntry e = RecordAt<SearchKeyEntry>(keys, sl);
      SortKey k = EntrySortKey(desc, e);
      if (havePrev && CompareKeys(prev, k) > 0)
        report("slot " + std::to_string(sl) + " sorts before the entry ahead of it (\"" + EntryCompareText(desc, e) + "\")");
      prev = k;
      havePrev = true;
      slotOwner[sl] = e.Get(desc.recordNo);
    }
  }
  for (int32_t d = a0 + 1; d <= static_cast<int32_t>(dir.size() / kDirEntryLength); ++d)
    if (!RecordAt<SearchDirEntry>(dir, d).IsBlank()) report("directory " + std::to_string(d) + " past a(0) is not blank");

  std::set<int32_t> seen;
  for (const auto& [sl, r] : slotOwner) {
    if (r < 1 || r > recordCount) {
      report("slot " + std::to_string(sl) + " holds record " + std::to_string(r));
      continue;
    }
    if (!seen.insert(r).second) report("record " + std::to_string(r) + " has two entries");
    int32_t m = RecordAt<SearchMirrorEntry>(mirror, r).Get(SearchMirrorEntry::slot);
    if (m != sl) report("mirror " + std::to_string(r) + " = " + std::to_string(m) + ", entry at " + std::to_string(sl));
  }
  for (int32_t r = 1; r <= recordCount; ++r) {
    int32_t m = RecordAt<SearchMirrorEntry>(mirror, r).Get(SearchMirrorEntry::slot);
    if (m == 0) continue;
    auto it = slotOwner.find(m);
    if (it == slotOwner.end() || it->second != r)
      report("mirror " + std::to_string(r) + " = " + std::to_string(m) + " points at no entry of the record");
  }
  return problems.size() == before;
}

}  // namespace krt
