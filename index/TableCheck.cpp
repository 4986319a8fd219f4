/*
 * Checks one search table against its own rules and collects a line of text for each one broken.
 * The counter record sets how far the directory is walked, and each directory record leads to a
 * block whose entries are read and compared. The walk notes which record each live slot holds, and
 * the mirror is then compared with those notes in both directions. Damaged counts are reported and
 * cut to a usable range so that the rest can still be checked, while a failed read ends the check
 * with false.
 */
#include "index/TableCheck.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "common/FileSets.h"
#include "index/BlockScheme.h"
#include "index/KeyOrder.h"
#include "index/TableView.h"

namespace krt {
namespace {

// Records of one file read in runs, so that a large or sparse file is never held whole.
class RecordReader {
 public:
  RecordReader(Session& s, int sl, std::size_t recordLength) : s_(s), h_(s.Handle(sl)), length_(recordLength) {}
  // Has to succeed before Records() means anything; until then the count stays 0.
  bool Open() {
    uint64_t bytes = 0;
    RetryRule retry(s_.files);
    if (retry.Run([&] { return s_.files.Length(h_, bytes); }) != kErrNone) return false;
    // The division drops an incomplete record at the file's end, so only whole records are
    // counted.
    records_ = bytes / length_;
    return true;
  }
  uint64_t Records() const { return records_; }
  // Records first .. first + count - 1 into `out` (what lies past the end reads zero).
  bool Read(uint64_t first, std::size_t count, std::vector<uint8_t>& out) {
    out.assign(count * length_, 0);
    RetryRule retry(s_.files);
    return retry.Run([&] {
             // Record numbers start at 1, so record 1 lies at offset 0. A `first` of 0 would wrap
             // around to a huge offset.
             return s_.files.GetBytes(h_, (first - 1) * length_, std::span<uint8_t>(out));
           }) == kErrNone;
  }

 private:
  Session& s_;
  int16_t h_;
  std::size_t length_;
  uint64_t records_ = 0;
};

constexpr std::size_t kRun = 512;  // records per read of the directory and the mirror

}  // namespace

bool CheckTable(Session& s, const TableDesc& desc, int32_t recordCount, std::vector<std::string>& problems,
                bool writeSet, std::size_t limit, const std::function<bool(int32_t)>& listed) {
  // The caller's list may already hold lines, so the limit and the result go by what is added from
  // here on.
  std::size_t before = problems.size();
  auto report = [&](const std::string& what) {
    if (problems.size() - before < limit) problems.push_back(desc.name + ": " + what);
  };
  auto full = [&] { return problems.size() - before >= limit; };
  KanriMgmtRecord counter;
  int kanri = writeSet ? slot::kWrite : 0;
  // Every later bound comes from this record, so nothing can be checked without it.
  if (!ReadSlotRecord(s, kanri, desc.counterRecord, counter)) {
    report("counter record unreadable");
    return false;
  }
  RecordReader keys(s, desc.KeySlot(writeSet), kKeyEntryLength), mirror(s, desc.MirrorSlot(writeSet), kMirrorEntryLength),
      dir(s, desc.DirSlot(writeSet), kDirEntryLength);
  if (!keys.Open() || !mirror.Open() || !dir.Open()) {
    report("files unreadable");
    return false;
  }
  const int32_t a0 = counter.Get(KanriMgmtRecord::a[0]), a1 = counter.Get(KanriMgmtRecord::a[1]);
  if (a0 < 0 || a1 < a0 || a1 > kMaxBlocks)
    report("counters a(0)=" + std::to_string(a0) + " a(1)=" + std::to_string(a1));
  // Only the records the file holds are walked, whatever a(0) says.
  int32_t live = std::max(0, a0);
  if (static_cast<uint64_t>(live) > dir.Records()) {
    report("a(0)=" + std::to_string(a0) + " counts more directory records than the file holds (" +
           std::to_string(dir.Records()) + ")");
    live = static_cast<int32_t>(dir.Records());
  }
  // The count sizes two arrays further down, so a damaged one is brought into range before it is
  // used.
  if (recordCount < 0 || recordCount > TableView::kMaxLedgerRecords) {
    report("ledger count " + std::to_string(recordCount) + " out of range");
    recordCount = std::clamp(recordCount, 0, TableView::kMaxLedgerRecords);
  }

  std::unordered_map<int32_t, int32_t> slotOwner;  // slot -> record number, live entries only
  // Indexed by block number, with index 0 unused. The clamp keeps a damaged a(1) from setting the
  // size.
  std::vector<bool> blocks(static_cast<std::size_t>(std::clamp(a1, 0, kMaxBlocks)) + 1, false);
  bool havePrev = false;
  SortKey prev;
  std::vector<uint8_t> dirRun, blockBytes;
  for (int32_t d0 = 1; d0 <= live && !full(); d0 += static_cast<int32_t>(kRun)) {
    // The last run is shorter: with 1000 live records the first run takes 1 to 512 and the second
    // starts at 513 and takes 488.
    const std::size_t n = std::min<std::size_t>(kRun, static_cast<std::size_t>(live - d0 + 1));
    if (!dir.Read(static_cast<uint64_t>(d0), n, dirRun)) {
      report("directory unreadable");
      return false;
    }
    for (std::size_t i = 0; i < n && !full(); ++i) {
      const int32_t d = d0 + static_cast<int32_t>(i);
      SearchDirEntry rec;
      std::memcpy(rec.Bytes().data(), dirRun.data() + i * kDirEntryLength, kDirEntryLength);
      BlockRef b = BlockOf(desc, rec, d);
      std::string at = "directory " + std::to_string(d);
      int32_t block = BlockOfSlot(b.first);
      // A slot maps to its block and back to itself only when it is the block's first slot. The
      // bounds on the block number also keep the index into `blocks` valid.
      if (b.first < BlockFirstSlot(1) || BlockFirstSlot(block) != b.first || block > a1 || block > kMaxBlocks) {
        report(at + ": first slot " + std::to_string(b.first) + " is no allocated block's first slot");
        continue;
      }
      if (blocks[static_cast<std::size_t>(block)]) report(at + ": block " + std::to_string(block) + " listed twice");
      blocks[static_cast<std::size_t>(block)] = true;
      // A count within these bounds keeps the read inside the block's own region. The entries of a
      // block skipped here are never noted, so their records may show up below as having no entry.
      if (b.Count() < 1 || b.Count() > kBlockSlots) {
        report(at + ": " + std::to_string(b.Count()) + " entries");
        continue;
      }
      if (!keys.Read(static_cast<uint64_t>(b.first), static_cast<std::size_t>(b.Count()), blockBytes)) {
        report("key table unreadable");
        return false;
      }
      // Slots are turned into positions relative to the block's first slot, because blockBytes
      // holds this block alone.
      auto entry = [&](int32_t sl) {
        SearchKeyEntry e;
        std::memcpy(e.Bytes().data(), blockBytes.data() + static_cast<std::size_t>(sl - b.first) * kKeyEntryLength,
                    kKeyEntryLength);
        return e;
      };
      // The directory keys bound the block's keys (a removal may leave them looser).
      SortKey lo = FirstSortKey(desc, rec), hi = LastSortKey(desc, rec);
      // With numeric keys, a directory first key of 5 over a first entry of 7 passes, while 9 over
      // 7 is reported.
      if (CompareKeys(lo, EntrySortKey(desc, entry(b.first))) > 0) report(at + ": first key lies above the block's first entry");
      if (CompareKeys(EntrySortKey(desc, entry(b.last)), hi) > 0) report(at + ": last key lies below the block's last entry");
      for (int32_t sl = b.first; sl <= b.last; ++sl) {
        SearchKeyEntry e = entry(sl);
        SortKey k = EntrySortKey(desc, e);
        // Equal keys are allowed. `prev` is carried over from block to block, so this also checks
        // that blocks follow each other in key order.
        if (havePrev && CompareKeys(prev, k) > 0)
          report("slot " + std::to_string(sl) + " sorts before the entry ahead of it (\"" + EntryCompareText(desc, e) + "\")");
        prev = k;
        havePrev = true;
        slotOwner[sl] = e.Get(desc.recordNo);
      }
    }
  }
  // Records past a(0): blank, up to the records a gap may have shifted (a(1) + 1).
  const uint64_t tail = std::min<uint64_t>(dir.Records(), static_cast<uint64_t>(std::clamp(a1, live, kMaxBlocks)) + 1);
  // With a(0) = 3, a(1) = 10 and 40 records in the file, the tail ends at 11 and records 4 to 11
  // are looked at.
  for (uint64_t d0 = static_cast<uint64_t>(live) + 1; d0 <= tail && !full(); d0 += kRun) {
    const std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(kRun, tail - d0 + 1));
    if (!dir.Read(d0, n, dirRun)) {
      report("directory unreadable");
      return false;
    }
    for (std::size_t i = 0; i < n; ++i)
      if (std::any_of(dirRun.begin() + static_cast<std::ptrdiff_t>(i * kDirEntryLength),
                      dirRun.begin() + static_cast<std::ptrdiff_t>((i + 1) * kDirEntryLength), [](uint8_t c) { return c != 0; }))
        report("directory " + std::to_string(d0 + i) + " past a(0) is not blank");
  }

  // The mirror of every ledger record, read in runs (records past the file read 0).
  std::vector<int32_t> mirrorOf(static_cast<std::size_t>(recordCount) + 1, 0);
  std::vector<uint8_t> run;
  // Runs here are 4096 records: for 5000 ledger records the second run starts at 4097 and takes
  // 904.
  for (int32_t r0 = 1; r0 <= recordCount; r0 += static_cast<int32_t>(kRun * 8)) {
    const std::size_t n = std::min<std::size_t>(kRun * 8, static_cast<std::size_t>(recordCount - r0 + 1));
    if (!mirror.Read(static_cast<uint64_t>(r0), n, run)) {
      report("mirror unreadable");
      return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
      SearchMirrorEntry m;
      std::memcpy(m.Bytes().data(), run.data() + i * kMirrorEntryLength, kMirrorEntryLength);
      mirrorOf[static_cast<std::size_t>(r0) + i] = m.Get(SearchMirrorEntry::slot);
    }
  }
  std::vector<bool> seen(static_cast<std::size_t>(recordCount) + 1, false);
  // The map has no fixed order; sorting by slot makes the lines come out the same way each time.
  std::vector<std::pair<int32_t, int32_t>> owners(slotOwner.begin(), slotOwner.end());
  std::sort(owners.begin(), owners.end());
  for (const auto& [sl, r] : owners) {
    // Must come before the lookups below, which use the record number as an index.
    if (r < 1 || r > recordCount) {
      report("slot " + std::to_string(sl) + " holds record " + std::to_string(r));
      continue;
    }
    // If slots 205 and 209 both hold record 3 and its mirror says 205, slot 209 brings two lines:
    // one for the second entry and one for the mirror.
    if (seen[static_cast<std::size_t>(r)]) report("record " + std::to_string(r) + " has two entries");
    seen[static_cast<std::size_t>(r)] = true;
    int32_t m = mirrorOf[static_cast<std::size_t>(r)];
    if (m != sl) report("mirror " + std::to_string(r) + " = " + std::to_string(m) + ", entry at " + std::to_string(sl));
  }
  // The other direction, from record to slot. If the directory walk stopped at the limit,
  // slotOwner is incomplete, but full() then keeps this loop from running and blaming records that
  // were not reached.
  for (int32_t r = 1; r <= recordCount && !full(); ++r) {
    int32_t m = mirrorOf[static_cast<std::size_t>(r)];
    // Every record of the ledger has exactly one entry in each of its tables.
    if (!seen[static_cast<std::size_t>(r)]) {
      // A record that need not be listed is passed over only when its mirror is 0 too; a mirror
      // value left behind is still reported.
      if (listed && !listed(r) && m == 0) continue;
      report("record " + std::to_string(r) + " has no entry" + (m == 0 ? "" : " (mirror " + std::to_string(m) + ")"));
      continue;
    }
    // The record has an entry, so the loop over the owners has already reported this zero mirror.
    if (m == 0) continue;
    // Fails when the slot lies in no block that was walked, or holds another record's entry.
    auto it = slotOwner.find(m);
    if (it == slotOwner.end() || it->second != r)
      report("mirror " + std::to_string(r) + " = " + std::to_string(m) + " points at no entry of the record");
  }
  return problems.size() == before;
}

}  // namespace krt
