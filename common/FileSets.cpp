#include "common/FileSets.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "common/FileEnv.h"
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

thread_local int keysMarkAllowed = 0;

// The ledger's word in the refusal; the farm's is the session's label.
std::string WordOf(const Session& s, const FileFamily& f) {
  if (f.mainSlot == slot::kCustomer) return "顧客";
  if (f.mainSlot == slot::kRequester) return "依頼主";
  if (f.mainSlot == slot::kGoods) return "商品";
  if (f.mainSlot == slot::kFarm) return s.FarmLabel.empty() ? std::string("農園") : s.FarmLabel;
  return "送り状";
}

// What the mark was found to be, by the ledger file's path, while a standing slot of
// the file stays open. An import or rebuild, the only makers and removers of a mark,
// runs only while no program has a file of the ledger open, so the answer holds until
// that slot closes, and a save asks no name of the folder beyond its files' own.
std::mutex marksMutex;
std::map<std::string, bool> marksSeen;

void NoteMark(const std::string& path, bool stands) {
  std::lock_guard<std::mutex> lock(marksMutex);
  if (auto it = marksSeen.find(path); it != marksSeen.end()) it->second = stands;
}

// A write set of a ledger whose keys are being rebuilt is refused before any file opens.
bool KeysAllowWrites(Session& s, const FileFamily& f) {
  if (keysMarkAllowed > 0) return true;
  const std::string& path = s.Paths[f.mainSlot];
  const int16_t standing = s.FileSlotTable[f.mainSlot];
  const bool held = standing != 0 && s.files.IsOpen(standing);
  bool stands = false;
  {
    std::lock_guard<std::mutex> lock(marksMutex);
    auto it = held ? marksSeen.find(path) : marksSeen.end();
    if (it != marksSeen.end()) {
      stands = it->second;
    } else {
      stands = KeysMarkStands(s, f);
      if (held) marksSeen[path] = stands;
    }
  }
  if (!stands) return true;
  TellRefusal(KeysMarkPath(s, f), KeysMarkText(WordOf(s, f)));
  return false;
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
  if (sl < slot::kWrite) {
    std::lock_guard<std::mutex> lock(marksMutex);
    if (!marksSeen.empty()) marksSeen.erase(s.Paths[sl]);
  }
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
bool OpenCustomerFileSet2(Session& s) {
  return KeysAllowWrites(s, kCustomerFamily) && OpenSlots(s, FamilyOrder(kCustomerFamily, slot::kWrite));
}
bool OpenRequesterFileSet2(Session& s) {
  return KeysAllowWrites(s, kRequesterFamily) && OpenSlots(s, FamilyOrder(kRequesterFamily, slot::kWrite));
}
bool OpenWaybillFileSet2(Session& s) {
  return KeysAllowWrites(s, kWaybillFamily) && OpenSlots(s, FamilyOrder(kWaybillFamily, slot::kWrite));
}
bool OpenGoodsFileSet2(Session& s) {
  return KeysAllowWrites(s, kGoodsFamily) && OpenSlots(s, FamilyOrder(kGoodsFamily, slot::kWrite));
}
bool OpenFarmFileSet2(Session& s) {
  return KeysAllowWrites(s, kFarmFamily) && OpenSlots(s, FamilyOrder(kFarmFamily, slot::kWrite));
}

std::string KeysMarkPath(const Session& s, const FileFamily& family) {
  const std::string& file = s.Paths[family.mainSlot];
  const std::size_t cut = file.rfind('/');
  std::string base = cut == std::string::npos ? file : file.substr(cut + 1);
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".KRT") == 0) base.resize(base.size() - 4);
  return (cut == std::string::npos ? std::string(".") : file.substr(0, cut)) + "/.KRTKEYS-" + base;
}

bool KeysMarkStands(Session& s, const FileFamily& family) {
  return !s.Paths[family.mainSlot].empty() && s.files.Env().Kind(KeysMarkPath(s, family)) != PathKind::kMissing;
}

bool PlaceKeysMark(Session& s, const FileFamily& family) {
  const std::string path = KeysMarkPath(s, family);
  std::unique_ptr<OpenFile> mark;
  if (s.files.Env().Open(path, mark) != kErrNone) return false;
  NoteMark(s.Paths[family.mainSlot], true);
  const int closed = mark->Close();
  return closed == kErrNone && s.files.Env().SyncFolder(path.substr(0, path.rfind('/'))) == kErrNone;
}

bool RemoveKeysMark(Session& s, const FileFamily& family) {
  if (!KeysMarkStands(s, family)) return true;
  const std::string path = KeysMarkPath(s, family);
  if (s.files.Env().Remove(path) != kErrNone) return false;
  NoteMark(s.Paths[family.mainSlot], false);
  return s.files.Env().SyncFolder(path.substr(0, path.rfind('/'))) == kErrNone;
}

std::string KeysMarkText(const std::string& word) {
  return word + "台帳が壊れています。バックアップからの復元か検索キー再構築が必要です。\r\n（" + word +
         "データの取り込みまたは検索キー再構築が途中で終了したため、検索キーが台帳と一致していません。）";
}

KeysMarkAllowed::KeysMarkAllowed() { ++keysMarkAllowed; }
KeysMarkAllowed::~KeysMarkAllowed() { --keysMarkAllowed; }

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
