#pragma once
// Opening the data files of a ledger, of the waybills or of the management files as
// a set into their fixed slots, the second sets a save opens for one transaction, and
// the slot-level record access every reader and writer uses.

#include <cstdint>
#include <span>

#include "common/Session.h"

namespace krt {

// Each opens its files in the fixed order and stops at the first that fails (those
// opened before stay open). A missing "KANRI.KRT" is never created (kErrFileNotFound):
// only the administration program makes a data set. Other missing files are created
// empty where the folder holds "KANRI.KRT" (the per-PC KANRI2 always); a missing
// folder fails.
// OpenKanriFiles also reads NumberingKind from KANRI record 4, and first completes a
// restore left half in place (FolderSwitch.h); false when that cannot be done.
bool OpenKanriFiles(Session& s);
bool OpenGoodsFileSet(Session& s);
bool OpenCustomerFileSet(Session& s);
bool OpenRequesterFileSet(Session& s);
bool OpenFarmFileSet(Session& s);
bool OpenWaybillFileSet(Session& s);
// Second handles (slot + 100) for one write transaction.
bool OpenKanriFile2(Session& s);
bool OpenCustomerFileSet2(Session& s);
bool OpenRequesterFileSet2(Session& s);
bool OpenWaybillFileSet2(Session& s);
bool OpenGoodsFileSet2(Session& s);
bool OpenFarmFileSet2(Session& s);
bool CloseKanriFile2(Session& s);
bool CloseCustomerFileSet2(Session& s);
bool CloseRequesterFileSet2(Session& s);
bool CloseWaybillFileSet2(Session& s);
bool CloseGoodsFileSet2(Session& s);
bool CloseFarmFileSet2(Session& s);
// As the closes, for the write set of a save made while the program holds the standing
// set open: the handles and their locks go, but where the data folder is local the
// files stay open underneath for the next save (FileStore::ReleaseFileNo); on a share
// they are closed, and a failed close is false as above.
bool ReleaseKanriFile2(Session& s);
bool ReleaseCustomerFileSet2(Session& s);
bool ReleaseRequesterFileSet2(Session& s);
bool ReleaseWaybillFileSet2(Session& s);
bool ReleaseGoodsFileSet2(Session& s);
bool ReleaseFarmFileSet2(Session& s);
bool ReleaseSlot(Session& s, int slot);
// Opens the one file of a slot (first or second handle) by its path. A slot that
// already holds an open file is refused (kErrFileAlreadyOpen).
bool OpenSlot(Session& s, int slot, int& error);
// The closes are true when every file closed (an empty slot has nothing to close); a
// failed close (a network folder may report a lost write only then) is false, and its
// slot is 0 all the same, since the file is closed and its number free again.
bool CloseSlot(Session& s, int slot);
// Also closes the files a release kept open.
void CloseAllSlots(Session& s);

// Opens a write set for the length of one scope and closes it on every path out.
class WriteSet {
 public:
  using Closer = bool (*)(Session&);
  WriteSet(Session& s, bool opened, Closer closer) : s_(s), opened_(opened), closer_(closer) {}
  ~WriteSet() { Close(); }
  WriteSet(const WriteSet&) = delete;
  WriteSet& operator=(const WriteSet&) = delete;
  bool Opened() const { return opened_; }
  // Closes (or releases) the set now: false when a close failed, which on a network
  // folder may be the only report of a lost write. Once only; later calls are true.
  bool Close() {
    if (closed_) return true;
    closed_ = true;
    return closer_(s_);
  }

 private:
  Session& s_;
  bool opened_;
  bool closed_ = false;
  Closer closer_;
};

// A slot opened for one run, closed when the run ends however it ends.
struct SlotClosedAtEnd {
  Session& s;
  int slot;
  ~SlotClosedAtEnd() { CloseSlot(s, slot); }
};

// A record lock held for one run, released when the run ends however it ends.
struct RecordLockHeld {
  Session& s;
  int16_t handle;
  int32_t recordNo;
  ~RecordLockHeld() {
    int err = 0;
    s.files.UnlockRecord(handle, recordNo, err);
  }
};

// A ledger whose records an import writes before their search keys are rebuilt (or
// whose rebuild was stopped half-way) carries a mark in its folder, a file
// ".KRTKEYS-<ledger file>" made and forced to the disk before the first write and
// removed once the rebuild is whole. While it stands the ledger's write set does not
// open (the refusal is told, naming 検索キー再構築): a record without keys would
// otherwise be registered a second time under its number. The import and the rebuild
// open the set within a KeysMarkAllowed.
std::string KeysMarkPath(const Session& s, const FileFamily& family);
bool KeysMarkStands(Session& s, const FileFamily& family);
// True once the mark is on the disk (made, and the folder forced).
bool PlaceKeysMark(Session& s, const FileFamily& family);
// True once the mark is gone (or was never there).
bool RemoveKeysMark(Session& s, const FileFamily& family);
// What a refused write set tells, for the ledger's word ("顧客").
std::string KeysMarkText(const std::string& word);
// The write sets that this thread opens while one lives open with the mark standing.
class KeysMarkAllowed {
 public:
  KeysMarkAllowed();
  ~KeysMarkAllowed();
  KeysMarkAllowed(const KeysMarkAllowed&) = delete;
  KeysMarkAllowed& operator=(const KeysMarkAllowed&) = delete;
};

// The word of each set for the start-up message "<word>ファイルがオープンできません。".
std::string FileSetOpenFailedMessage(const std::string& word);

// Writes blank records so that every record before `count` exists in the slot's file
// (a last slot holding at least a tenth of a record counts as a record). Management
// slots are never extended. False when the slot holds no file or a write fails.
bool ExtendSlotFile(Session& s, int slot, int32_t count);

// One statement on record n of a slot's file; error number back (0 = done).
int GetSlotRecord(Session& s, int slot, int32_t recordNo, std::span<uint8_t> out);
int PutSlotRecord(Session& s, int slot, int32_t recordNo, std::span<const uint8_t> data);

// Reads record n of the slot into `rec` (blanked first) under the retry rule.
template <class Record>
bool ReadSlotRecord(Session& s, int slot, int32_t recordNo, Record& rec, RetryRule& retry) {
  rec.Clear();
  return retry.Run([&] { return GetSlotRecord(s, slot, recordNo, rec.Bytes()); }) == kErrNone;
}
template <class Record>
bool ReadSlotRecord(Session& s, int slot, int32_t recordNo, Record& rec) {
  RetryRule retry(s.files);
  return ReadSlotRecord(s, slot, recordNo, rec, retry);
}
// Writes record n of the slot under the retry rule (the caller extends the file first).
template <class Record>
bool WriteSlotRecord(Session& s, int slot, int32_t recordNo, const Record& rec, RetryRule& retry) {
  return retry.Run([&] { return PutSlotRecord(s, slot, recordNo, rec.Bytes()); }) == kErrNone;
}

}  // namespace krt
