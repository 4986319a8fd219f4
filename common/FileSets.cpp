#include "common/FileSets.h"

#include <algorithm>
#include <vector>

#include "common/KanriFiles.h"
#include "common/Text.h"

namespace krt {
namespace {

std::vector<int> FamilyOrder(const FileFamily& f, int offset) {
  std::vector<int> order = {f.mainSlot + offset};
  if (f.secondSlot >= 0) order.push_back(f.secondSlot + offset);
  for (int k = 0; k < f.keyCount; ++k) {
    order.push_back(f.KeySlot(k) + offset);
    order.push_back(f.MirrorSlot(k) + offset);
    order.push_back(f.DirSlot(k) + offset);
  }
  return order;
}

bool OpenSlots(Session& s, const std::vector<int>& slots) {
  // The folder's names are looked at once for the set, not each file's.
  struct SetOpen {
    FileStore& files;
    ~SetOpen() { files.EndSetOpen(); }
  } setOpen{s.files};
  if (!slots.empty() && s.files.KeptFiles() > 0) s.files.BeginSetOpen(s.Paths[slots.front()]);
  for (int sl : slots) {
    int err = 0;
    if (!OpenSlot(s, sl, err)) return false;
  }
  return true;
}

bool CloseSlots(Session& s, const std::vector<int>& slots) {
  bool ok = true;
  for (int sl : slots) ok = CloseSlot(s, sl) && ok;
  return ok;
}

bool ReleaseSlots(Session& s, const std::vector<int>& slots) {
  bool ok = true;
  for (int sl : slots) ok = ReleaseSlot(s, sl) && ok;
  return ok;
}

}  // namespace

bool OpenSlot(Session& s, int sl, int& error) {
  const SlotInfo& info = SlotInfoOf(sl);
  int16_t handle = s.FileSlotTable[sl];
  // A slot that still holds an open file is not opened over: the file would be lost
  // to the table together with any lock held through it.
  if (handle != 0 && s.files.IsOpen(handle)) {
    error = kErrFileAlreadyOpen;
    return false;
  }
  // Only the administration program's creation of the management file makes a data
  // set: KANRI is never created here, and another missing data file only where the
  // folder holds KANRI (a mistyped or unmounted folder stays as it is).
  const std::string& path = s.Paths[sl];
  // A file the last save kept open underneath, where its name still shows it, is taken
  // again with one question of the name.
  if (s.files.ReopenKeptFile(path, handle, info.recordLength)) {
    s.FileSlotTable[sl] = handle;
    return true;
  }
  // The file is named once where it is there (on a share every question of a name
  // goes to the server); only a missing one asks after the management file.
  bool opened = s.files.OpenExistingRandomFile(info.label, path, handle, kRangeHigh, kAccessReadWrite, kLockShared,
                                               info.recordLength, error);
  if (!opened && error == kErrFileNotFound && sl % slot::kWrite != slot::kKanri &&
      (sl == slot::kKanri2 || s.files.Env().Kind(s.Paths[slot::kKanri]) == PathKind::kFile))
    opened = s.files.OpenRandomFile(info.label, path, handle, kRangeHigh, kAccessReadWrite, kLockShared,
                                    info.recordLength, error);
  if (!opened) return false;
  s.FileSlotTable[sl] = handle;
  return true;
}

bool CloseSlot(Session& s, int sl) {
  int err = 0;
  int16_t h = s.FileSlotTable[sl];
  if (h != 0 && !s.files.IsOpen(h)) h = 0;  // closed already: nothing left to close
  const bool closed = h == 0 || s.files.CloseFileNo(h, err);
  // The file is closed even when the close reported a lost write, and its number is
  // free for the next open: a slot still naming it would later close another file.
  s.FileSlotTable[sl] = 0;
  return closed;
}

bool ReleaseSlot(Session& s, int sl) {
  int err = 0;
  int16_t h = s.FileSlotTable[sl];
  if (h != 0 && !s.files.IsOpen(h)) h = 0;
  const bool closed = h == 0 || s.files.ReleaseFileNo(h, err);
  s.FileSlotTable[sl] = 0;
  return closed;
}

void CloseAllSlots(Session& s) {
  for (int sl = 0; sl < slot::kCount; ++sl)
    if (s.FileSlotTable[sl] != 0) CloseSlot(s, sl);
  s.files.CloseKeptFiles();
}

bool OpenKanriFiles(Session& s) {
  // A restore killed while its set went into place is completed before anything is read:
  // no program works on a folder half of the set and half of the files before it.
  if (!FinishLeftRestore(s)) return false;
  int err = 0;
  bool ok = OpenSlot(s, slot::kKanri, err) && OpenSlot(s, slot::kKanri2, err);
  KanriMgmtRecord rec;
  ReadSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, rec);
  int kind = rec.Get(KanriMgmtRecord::a[3]);
  s.NumberingKind = (kind >= 0 && kind <= 3) ? kind : 0;
  return ok;
}

bool OpenGoodsFileSet(Session& s) { return OpenSlots(s, FamilyOrder(kGoodsFamily, 0)); }
bool OpenCustomerFileSet(Session& s) { return OpenSlots(s, FamilyOrder(kCustomerFamily, 0)); }
bool OpenRequesterFileSet(Session& s) { return OpenSlots(s, FamilyOrder(kRequesterFamily, 0)); }
bool OpenFarmFileSet(Session& s) { return OpenSlots(s, FamilyOrder(kFarmFamily, 0)); }
bool OpenWaybillFileSet(Session& s) { return OpenSlots(s, FamilyOrder(kWaybillFamily, 0)); }

bool OpenKanriFile2(Session& s) {
  int err = 0;
  return OpenSlot(s, slot::kKanri + slot::kWrite, err);
}
bool OpenCustomerFileSet2(Session& s) { return OpenSlots(s, FamilyOrder(kCustomerFamily, slot::kWrite)); }
bool OpenRequesterFileSet2(Session& s) { return OpenSlots(s, FamilyOrder(kRequesterFamily, slot::kWrite)); }
bool OpenWaybillFileSet2(Session& s) { return OpenSlots(s, FamilyOrder(kWaybillFamily, slot::kWrite)); }
bool OpenGoodsFileSet2(Session& s) { return OpenSlots(s, FamilyOrder(kGoodsFamily, slot::kWrite)); }
bool OpenFarmFileSet2(Session& s) { return OpenSlots(s, FamilyOrder(kFarmFamily, slot::kWrite)); }

bool CloseKanriFile2(Session& s) { return CloseSlot(s, slot::kKanri + slot::kWrite); }
bool CloseCustomerFileSet2(Session& s) { return CloseSlots(s, FamilyOrder(kCustomerFamily, slot::kWrite)); }
bool CloseRequesterFileSet2(Session& s) { return CloseSlots(s, FamilyOrder(kRequesterFamily, slot::kWrite)); }
bool CloseWaybillFileSet2(Session& s) { return CloseSlots(s, FamilyOrder(kWaybillFamily, slot::kWrite)); }
bool CloseGoodsFileSet2(Session& s) { return CloseSlots(s, FamilyOrder(kGoodsFamily, slot::kWrite)); }
bool CloseFarmFileSet2(Session& s) { return CloseSlots(s, FamilyOrder(kFarmFamily, slot::kWrite)); }

bool ReleaseKanriFile2(Session& s) { return ReleaseSlot(s, slot::kKanri + slot::kWrite); }
bool ReleaseCustomerFileSet2(Session& s) { return ReleaseSlots(s, FamilyOrder(kCustomerFamily, slot::kWrite)); }
bool ReleaseRequesterFileSet2(Session& s) { return ReleaseSlots(s, FamilyOrder(kRequesterFamily, slot::kWrite)); }
bool ReleaseWaybillFileSet2(Session& s) { return ReleaseSlots(s, FamilyOrder(kWaybillFamily, slot::kWrite)); }
bool ReleaseGoodsFileSet2(Session& s) { return ReleaseSlots(s, FamilyOrder(kGoodsFamily, slot::kWrite)); }
bool ReleaseFarmFileSet2(Session& s) { return ReleaseSlots(s, FamilyOrder(kFarmFamily, slot::kWrite)); }

std::string FileSetOpenFailedMessage(const std::string& word) { return word + "ファイルがオープンできません。"; }

bool ExtendSlotFile(Session& s, int sl, int32_t count) {
  if (sl < 0 || sl >= slot::kCount) return false;
  const SlotInfo& info = SlotInfoOf(sl);
  if (info.blank == BlankKind::kNever) return true;
  int16_t h = s.FileSlotTable[sl];
  if (h == 0 || info.recordLength == 0 || !s.files.IsOpen(h)) return false;
  uint64_t length = 0;
  if (s.files.Length(h, length) != kErrNone) return false;
  const uint64_t L = static_cast<uint64_t>(info.recordLength);
  // A last slot holding at least a tenth of a record counts as a record; a shorter
  // tail is overwritten by the blank.
  uint64_t existing = length / L + ((length % L) * 10 >= L ? 1 : 0);
  int64_t firstMissing = static_cast<int64_t>(existing) + 1;
  if (count - 1 < firstMissing) return true;
  // The blanks are zero bytes: write them as one run from the first missing record to
  // the end of the last blank record.
  uint64_t from = static_cast<uint64_t>(firstMissing - 1) * L;
  uint64_t to = static_cast<uint64_t>(count - 2) * L + static_cast<uint64_t>(info.packedSize);
  static const std::vector<uint8_t> zeros(1 << 20, 0);
  for (uint64_t at = from; at < to;) {
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(zeros.size(), to - at));
    if (s.files.PutBytes(h, at, std::span<const uint8_t>(zeros.data(), n)) != kErrNone) return false;
    at += n;
  }
  return true;
}

int GetSlotRecord(Session& s, int sl, int32_t recordNo, std::span<uint8_t> out) {
  return s.files.GetRecord(s.FileSlotTable[sl], recordNo, out);
}

int PutSlotRecord(Session& s, int sl, int32_t recordNo, std::span<const uint8_t> data) {
  return s.files.PutRecord(s.FileSlotTable[sl], recordNo, data);
}

}  // namespace krt
