#pragma once
// The records behind a list's rows, read together instead of one statement each:
// records that neighbour each other in their file (or lie a few records apart) come
// in one statement, and where the data folder is local they are copied in place from
// the file's read-only map (FileStore::MapFile), which shows the file's bytes as they
// are now. Like the single readers they take no lock, ask once per file whether
// anything in it is locked elsewhere (and record by record when something is), read
// what the open write unit keeps for the file, and read records past the end of the
// file as blank.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/Session.h"

namespace krt {

// Record recordNos[i] of the slot's file into records[i] (any order, repeats allowed),
// blanked first; read[i] tells whether it was read (a statement that gave up, a record
// number below 1, a slot without a file leave it blank and false). False when any
// record was not read.
bool ReadListedRecords(Session& s, int slot, std::span<const int32_t> recordNos,
                       std::span<const std::span<uint8_t>> records, std::vector<bool>& read);

template <class Record>
bool ReadListedRecords(Session& s, int slot, std::span<const int32_t> recordNos, std::vector<Record>& records,
                       std::vector<bool>& read) {
  records.assign(recordNos.size(), Record{});
  std::vector<std::span<uint8_t>> bytes;
  bytes.reserve(records.size());
  for (Record& r : records) bytes.push_back(r.Bytes());
  return ReadListedRecords(s, slot, recordNos, std::span<const std::span<uint8_t>>(bytes), read);
}

}  // namespace krt
