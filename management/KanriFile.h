#pragma once
// The management file on disk: what state a KANRI.KRT is in, its creation, and the
// opens of the settings windows, which never create a file. Only the creation brings a
// management file into being, and it does so whole: the file is built under a temporary
// name in the same folder and then renamed into place, so no program ever sees a half
// written one.

#include <cstdint>
#include <string>

#include "common/Session.h"

namespace krt {

enum class KanriFileState {
  kMissing,       // no such file
  kEmpty,         // a file of length 0 (left by a program that opened it before it was made)
  kValid,         // all 57 records and data version 3
  kNotAFile,      // a folder (or another kind of entry) of that name
  kIncomplete,    // some records missing
  kWrongVersion,  // record 38 holds another data version
  kUnreadable,    // it cannot be opened or read
};

// Looks at the file without changing it.
KanriFileState InspectKanriFile(Session& s, const std::string& path);

// Makes a new management file with every record's default for the session's edition
// (records 40 and 41 zero). Only when no file of that name exists or it is empty and no
// program holds it open. False with an error number otherwise; nothing is left behind.
bool CreateKanriFile(Session& s, const std::string& path, int numberingKind, int32_t numberingLastNo, int& error);

// Opens an existing file into the slot, shared for reading and writing with 256-byte
// records; never creates one. `minLength` is the length the file must have at least
// (kanri::kCompleteLength for KANRI, 0 for KANRI2). False when the file is missing,
// too short or cannot be opened, or when the slot already holds a file.
bool OpenExistingSlotFile(Session& s, int slot, const std::string& path, uint64_t minLength, int& error);

// A slot opened for the life of a window: closed again when the lease ends.
class SlotLease {
 public:
  SlotLease(Session& s, int slot) : s_(s), slot_(slot) {}
  ~SlotLease() { Close(); }
  SlotLease(const SlotLease&) = delete;
  SlotLease& operator=(const SlotLease&) = delete;

  bool Open(const std::string& path, uint64_t minLength, int& error);
  void Close();
  bool IsOpen() const { return open_; }

 private:
  Session& s_;
  int slot_;
  bool open_ = false;
};

}  // namespace krt
