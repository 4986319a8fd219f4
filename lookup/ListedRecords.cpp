#include "lookup/ListedRecords.h"

#include <algorithm>
#include <cstring>

namespace krt {
namespace {

// Records at most this many bytes apart are read in one statement with the records
// between them: on a share a statement costs a round trip, 16 KB far less. Only while
// nothing in the file is locked elsewhere, so a lock on a record between them never
// holds up the rows.
constexpr uint64_t kJoinGapBytes = 16 * 1024;
// The most one statement reads.
constexpr uint64_t kMostRunBytes = 1024 * 1024;

// Ends the handle's quiet spell (FileStore::BeginQuiet) on every way out.
struct QuietSpell {
  FileStore& files;
  int16_t handle;
  ~QuietSpell() { files.EndQuiet(handle); }
};

}  // namespace

bool ReadListedRecords(Session& s, int slot, std::span<const int32_t> recordNos,
                       std::span<const std::span<uint8_t>> records, std::vector<bool>& read) {
  read.assign(records.size(), false);
  auto blank = [](std::span<uint8_t> r) { std::fill(r.begin(), r.end(), uint8_t{0}); };
  const std::size_t n = std::min(recordNos.size(), records.size());
  const int16_t h = s.FileSlotTable[slot];
  const auto L = static_cast<uint64_t>(s.files.RecordLength(h));
  if (h == 0 || L == 0) {
    for (std::span<uint8_t> r : records) blank(r);
    return records.empty();
  }

  // A record copied whole from the map is not blanked first; every other one is.
  std::vector<std::size_t> order;
  order.reserve(n);
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i < n && recordNos[i] >= 1 && records[i].size() <= L) {
      order.push_back(i);
    } else {
      blank(records[i]);
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return recordNos[a] < recordNos[b]; });
  auto offsetOf = [&](std::size_t i) { return static_cast<uint64_t>(recordNos[i] - 1) * L; };

  RetryRule retry(s.files);
  QuietSpell spell{s.files, h};
  // A failed question leaves every read asking for itself.
  const bool quiet = s.files.BeginQuiet(h) == kErrNone && s.files.IsQuiet(h);

  bool inPlace = false;
  uint64_t length = 0;
  const uint8_t* base = nullptr;
  if (retry.Run([&] { return s.files.MapFile(h, inPlace, length, base); }) != kErrNone) inPlace = false;
  std::vector<std::size_t> pending;
  if (!inPlace) {
    pending = order;
  } else {
    for (std::size_t i : order) {
      const uint8_t* at = nullptr;
      if (retry.Run([&] { return s.files.ReadInPlace(h, offsetOf(i), records[i].size(), at); }) != kErrNone) {
        blank(records[i]);
        continue;
      }
      if (!at) {
        pending.push_back(i);  // past the mapped length: the file grew, or a write unit keeps writes for it
        continue;
      }
      std::memcpy(records[i].data(), at, records[i].size());
      read[i] = true;
    }
  }
  for (std::size_t i : pending) blank(records[i]);

  std::vector<uint8_t> bytes;
  for (std::size_t k = 0; k < pending.size();) {
    const int32_t first = recordNos[pending[k]];
    int32_t last = first;
    std::size_t end = k + 1, tail = records[pending[k]].size();
    for (; end < pending.size(); ++end) {
      const int32_t next = recordNos[pending[end]];
      const uint64_t between = next > last ? static_cast<uint64_t>(next - last - 1) * L : 0;
      if (between > 0 && (!quiet || between > kJoinGapBytes)) break;
      if (static_cast<uint64_t>(next - first + 1) * L > kMostRunBytes) break;
      if (next > last) tail = 0;
      last = next;
      tail = std::max(tail, records[pending[end]].size());
    }
    const uint64_t offset = static_cast<uint64_t>(first - 1) * L;
    const std::size_t size = static_cast<std::size_t>(static_cast<uint64_t>(last - first) * L + tail);
    bytes.resize(size);
    std::size_t got = 0;
    if (retry.Run([&] { return s.files.GetBytes(h, offset, std::span<uint8_t>(bytes.data(), size), &got); }) ==
        kErrNone) {
      got = std::min(got, size);
      for (std::size_t j = k; j < end; ++j) {
        const std::size_t i = pending[j];
        const auto at = static_cast<std::size_t>(offsetOf(i) - offset);
        if (at < got) std::memcpy(records[i].data(), bytes.data() + at, std::min(records[i].size(), got - at));
        read[i] = true;
      }
    } else if (end - k > 1) {
      // One locked or unreadable record does not take its neighbours with it.
      for (std::size_t j = k; j < end; ++j) {
        const std::size_t i = pending[j];
        read[i] = retry.Run([&] { return s.files.GetRecord(h, recordNos[i], records[i]); }) == kErrNone;
        if (!read[i]) std::fill(records[i].begin(), records[i].end(), uint8_t{0});
      }
    }
    k = end;
  }
  return std::all_of(read.begin(), read.end(), [](bool b) { return b; });
}

}  // namespace krt
