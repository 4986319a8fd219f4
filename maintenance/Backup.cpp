#include "maintenance/Backup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "common/FileSets.h"
#include "common/FolderSwitch.h"
#include "common/Journal.h"
#include "common/KanriFiles.h"
#include "common/LedgerRecords.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "maintenance/DataFiles.h"
#include "maintenance/FileCopy.h"

namespace krt {
namespace {

struct CopyItem {
  std::string data, backup;  // the names in the data folder and in the backup set
  bool optional = false;
  bool skip = false;     // a farm file in the standard edition
  bool journal = false;  // a ledger's journal: copied when there is one
};

// The folder typed, trimmed, with one "/" at its end; empty when it is no folder.
std::string ChosenFolder(const std::string& text) {
  std::string folder = TrimSpaces(text);
  bool isFile = false;
  if (folder.empty() || !PathExists(folder, isFile) || isFile) return {};
  if (folder.back() != '/') folder += '/';
  return folder;
}

// Opens a folder the run works in once; a link there is refused with its name.
bool OpenOnce(FolderFd& folder, const std::string& path) {
  const int e = folder.Open(path);
  if (e == kErrNotRegularFile) TellRefusedFile(path, IrregularKindOf(path.substr(0, path.size() - 1)));
  return e == kErrNone;
}

std::vector<CopyItem> BackupItems(const Session& s) {
  std::vector<CopyItem> items;
  for (const BackupEntry& e : BackupFileList())
    items.push_back({e.base + ".KRT", e.base + ".BAK", e.optional, e.farm && s.Edition != 1});
  // The journals travel with their tables, and so does the mark of a ledger whose keys
  // are being rebuilt (a set without it clears a stale one): a set taken after a stopped
  // import restores a ledger that every program still refuses to write until its keys
  // are rebuilt.
  for (int k = 0; k < kDataKinds; ++k) {
    const DataKind kind = static_cast<DataKind>(k);
    const bool skip = kind == DataKind::kFarm && s.Edition != 1;
    for (const std::string& base : JournalFileBases(kind)) items.push_back({base + ".KRT", base + ".BAK", true, skip, true});
    const std::string mark = ".KRTKEYS-" + KindInfo(s, kind).base;
    items.push_back({mark, mark + ".BAK", true, skip, true});
  }
  return items;
}

// The data folder of "Common.INI"; false when it names none (a relative FOLDER clears
// the paths, and every copy would go to wherever the program was started) or when the
// folder holds no management file: it is then no data set (a mistyped FOLDER, an
// unmounted share), and nothing is copied from or into it.
bool SetUpDataFolderPaths(Session& s) {
  SetupDataFolder(s, true);
  return !s.DataFolder.empty() && KindOfName(s.Paths[slot::kKanri]) == NameKind::kFile;
}

Outcome Tell(Session& s, bool ok, const char* text, MsgIcon icon) {
  return ok ? Outcome::Ok(s.MessageTitle, text, icon) : Outcome::Fail(s.MessageTitle, text, icon);
}

bool Ask(Session& s, Operator& op, const char* text) {
  return op.Ask({s.MessageTitle, text, MsgIcon::kQuestion, MsgButtons::kYesNo, MsgAnswer::kNo}) == MsgAnswer::kYes;
}

// What `name` of the folder is, its own name looked at.
NameKind KindIn(const FolderFd& folder, const std::string& name) {
  struct stat st;
  if (!folder.StatIn(name, st)) return NameKind::kMissing;
  if (S_ISREG(st.st_mode)) return NameKind::kFile;
  return S_ISDIR(st.st_mode) ? NameKind::kFolder : NameKind::kOther;
}

// False for a link, a pipe, a device or a folder, which is told with its name: another
// user of the folder may have put it there.
bool RegularOrMissing(const FolderFd& folder, const std::string& name) {
  struct stat st;
  if (!folder.StatIn(name, st) || S_ISREG(st.st_mode)) return true;
  TellRefusedFile(folder.Path() + name, IrregularKindOf(folder.Path() + name));
  return false;
}

// A file the set replaces must be a regular file that takes writes (a read-only one
// refuses the set as it refuses writes), or missing.
bool Replaceable(const FolderFd& folder, const std::string& name) {
  if (!RegularOrMissing(folder, name)) return false;
  switch (KindIn(folder, name)) {
    case NameKind::kMissing: return true;
    case NameKind::kFile: return ::faccessat(folder.Fd(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
    default: return false;
  }
}

// Stages the items in order beside the files they replace, the bar at each item's
// position; stops at the first failure. A journal the source lacks goes away with the
// switch, so that no journal of replaced files is left to be applied to them.
bool StageAll(FolderSwitch& sw, const std::vector<CopyItem>& items, const FolderFd& from, const FolderFd& to,
              bool toData, RunProgress& bar) {
  bar.SetRange(0, static_cast<int>(items.size()));
  for (std::size_t n = 0; n < items.size(); ++n) {
    bar.SetValue(static_cast<int>(n + 1));
    bar.Serve();
    const CopyItem& it = items[n];
    if (it.skip) continue;
    const std::string& source = toData ? it.backup : it.data;
    const std::string& target = toData ? it.data : it.backup;
    if (!Replaceable(to, target)) return false;
    if (it.journal && KindIn(from, source) == NameKind::kMissing) {
      if (!sw.StageRemoval(target)) return false;
      continue;
    }
    if (toData && it.optional && KindIn(from, source) == NameKind::kMissing) continue;
    if (!RegularOrMissing(from, source) || KindIn(from, source) != NameKind::kFile || !sw.Stage(from, source, target))
      return false;
  }
  return true;
}

// The message of a run whose set is committed but not yet wholly in place.
Outcome Pending(Session& s, const char* text) { return Outcome::Fail(s.MessageTitle, text, MsgIcon::kWarning); }

}  // namespace

bool IsLayoutFile(int fd, const struct stat& st) {
  // A first start writes records 2 to 41, the last one packed short of its slot.
  constexpr off_t kFirstStartEnd = off_t{40} * kLayoutRecordLength;
  if (st.st_size <= kFirstStartEnd || st.st_size > off_t{kLayoutMostRecords} * kLayoutRecordLength) return false;
  // Bounded above, so the size read is what is allocated.
  std::vector<uint8_t> bytes(static_cast<std::size_t>(st.st_size));
  if (::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return false;
  // Every record a filled per-PC file holds from its first start is there and not blank.
  for (std::size_t r = 2; r <= 41; ++r) {
    if (r == 8 || r == 19 || r == 20) continue;
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>((r - 1) * kLayoutRecordLength);
    const auto end = r == 41 ? bytes.end() : begin + kLayoutRecordLength;
    if (std::all_of(begin, end, [](uint8_t b) { return b == 0; })) return false;
  }
  return true;
}

int BackupPositions() {
  std::size_t n = BackupFileList().size();
  for (int k = 0; k < kDataKinds; ++k) n += JournalFileBases(static_cast<DataKind>(k)).size() + 1;
  return static_cast<int>(n);
}

Outcome BackUpDataFolder(Session& s, Operator& op, const std::string& folderText, RunProgress& bar) {
  std::string folder = ChosenFolder(folderText);
  if (folder.empty()) return Tell(s, false, msg::kBackupFolder, MsgIcon::kWarning);
  if (!SetUpDataFolderPaths(s)) return Tell(s, false, msg::kRegisterFirst, MsgIcon::kWarning);
  FolderFd set, data;
  if (!OpenOnce(set, folder)) return Tell(s, false, msg::kBackupFolder, MsgIcon::kWarning);
  if (data.Open(s.DataFolder, true) != kErrNone) return Tell(s, false, msg::kBackupFailed, MsgIcon::kCritical);
  FolderSwitch sw = BackupSwitch(s.files.Env(), set);
  // A set a killed backup had completed takes its place first: it is the set there. A
  // restore left behind in the data folder is finished before its files are copied.
  if (!sw.Finish() || !FinishLeftRestore(s))
    return Tell(s, false, msg::kBackupFailed, MsgIcon::kCritical);
  std::vector<CopyItem> items = BackupItems(s);
  bool present = false;
  for (const CopyItem& it : items)
    present = present || (!it.optional && !it.skip && KindIn(set, it.backup) != NameKind::kMissing);
  if (present && !Ask(s, op, msg::kOverwriteQuestion)) return Outcome::Fail();
  if (!Ask(s, op, msg::kBackupQuestion)) return Outcome::Fail();
  std::vector<std::string> sources;
  for (const CopyItem& it : items)
    if (!it.skip) sources.push_back(data.Path() + it.data);
  // A consistent set: no writer saves from the check to the end of the copy.
  WriterLocks locks(s);
  if (!locks.Take() || locks.AnyInUse(sources)) return Tell(s, false, msg::kBackupFailed, MsgIcon::kCritical);
  // The new set is written whole beside the old one, which it replaces only then: a
  // backup that fails (a full disk) or is killed leaves the old set as it was.
  RemoveStaleCopies(set);
  bool ok = sw.Begin() && StageAll(sw, items, data, set, false, bar) && sw.Commit();
  if (!ok && !sw.Committed()) sw.Drop();
  if (!ok && sw.Committed()) return Pending(s, msg::kBackupPending);
  if (!ok) return Tell(s, false, msg::kBackupFailed, MsgIcon::kCritical);
  return Tell(s, true, msg::kBackupDone, MsgIcon::kInformation);
}

Outcome RestoreDataFolder(Session& s, Operator& op, const std::string& folderText, RunProgress& bar) {
  std::string folder = ChosenFolder(folderText);
  if (folder.empty()) return Tell(s, false, msg::kRestoreFolder, MsgIcon::kWarning);
  if (!SetUpDataFolderPaths(s)) return Tell(s, false, msg::kRegisterFirst, MsgIcon::kWarning);
  FolderFd set, data;
  if (!OpenOnce(set, folder)) return Tell(s, false, msg::kRestoreFolder, MsgIcon::kWarning);
  // The data folder the settings name may be a link the administrator made.
  if (data.Open(s.DataFolder, true) != kErrNone) return Tell(s, false, msg::kRestoreFailed, MsgIcon::kCritical);
  // A backup killed after its set was complete: that set goes into place first.
  if (!BackupSwitch(s.files.Env(), set).Finish()) return Tell(s, false, msg::kRestoreDataBad, MsgIcon::kCritical);
  std::vector<CopyItem> items = BackupItems(s);
  for (const CopyItem& it : items) {
    if (it.optional || it.skip || KindIn(set, it.backup) == NameKind::kFile) continue;
    // A link, a pipe or a folder in the set is named before the set is refused.
    RegularOrMissing(set, it.backup);
    return Tell(s, false, msg::kRestoreDataBad, MsgIcon::kCritical);
  }
  if (!Ask(s, op, msg::kRestoreQuestion)) return Outcome::Fail();
  std::vector<std::string> targets;
  for (const CopyItem& it : items)
    if (!it.skip) targets.push_back(data.Path() + it.data);
  // No writer of any PC saves from the in-use check until the set is in place.
  WriterLocks locks(s);
  if (!locks.Take() || locks.AnyInUse(targets)) return Tell(s, false, msg::kRestoreFailed, MsgIcon::kCritical);
  // The whole set is staged in the data folder and converted there; only then does it
  // go into place, each file's bytes copied into the file it replaces (a program that
  // opens the folder later finishes a restore killed in between). A restore that
  // fails before leaves the data folder as it was.
  FileEnv& env = s.files.Env();
  RemoveStaleCopies(data);
  FolderSwitch sw = RestoreSwitch(env, data);
  bool ok = sw.Begin() && StageAll(sw, items, set, data, true, bar);
  if (ok) {
    // The staged files are reached through the staging folder's descriptor, whatever
    // its name shows meanwhile.
    Session staged(s.ProgramFolder(), env);
    SetDataFolderPaths(staged, DescriptorPath(sw.Staging()));
    staged.Journals = s.Journals;
    ok = ConvertDataVersion(staged);
    CloseAllSlots(staged);
  }
  ok = ok && sw.Commit();
  if (!ok && !sw.Committed()) sw.Drop();
  if (!ok && sw.Committed()) return Pending(s, msg::kRestorePending);
  if (!ok) return Tell(s, false, msg::kRestoreFailed, MsgIcon::kCritical);
  return Tell(s, true, msg::kRestoreDone, MsgIcon::kInformation);
}

bool ConvertDataVersion(Session& s) {
  int err = 0;
  const bool opened = s.Handle(slot::kKanri) == 0;
  if (opened && !OpenSlot(s, slot::kKanri, err)) return false;
  struct Close {
    Session& s;
    bool kanri;
    ~Close() {
      CloseRequesterFileSet2(s);
      if (kanri) CloseSlot(s, slot::kKanri);
    }
  } close{s, opened};
  KanriMgmtRecord version;
  if (!ReadSlotRecord(s, slot::kKanri, kanri::kDataVersion, version)) return false;
  if (version.Get(KanriMgmtRecord::f[0]) != 2) return true;
  KanriMgmtRecord counter;
  if (!ReadSlotRecord(s, slot::kKanri, kanri::kRequesterCounter, counter)) return false;
  const int32_t count = counter.Get(KanriMgmtRecord::a[0]);
  if (!OpenRequesterFileSet2(s)) return false;
  const int main = slot::kRequester + slot::kWrite, list = slot::kRequester1 + slot::kWrite;
  for (int32_t r = 1; r <= count; ++r) {
    RequesterRecord rec;
    if (!ReadSlotRecord(s, main, r, rec)) return false;
    RequesterRecord1 moved;
    for (std::size_t j = 0; j < RequesterRecord::oldCustomerList.count; ++j)
      moved.Set(RequesterRecord1::customerList[j], rec.Get(RequesterRecord::oldCustomerList[j]));
    // The list in its new place first: a stop before the old one is cleared loses nothing.
    if (!ExtendSlotFile(s, list, r) || PutSlotRecord(s, list, r, moved.Bytes()) != kErrNone) return false;
    for (std::size_t j = 0; j < RequesterRecord::oldCustomerList.count; ++j)
      rec.Set(RequesterRecord::oldCustomerList[j], 0);
    if (!ExtendSlotFile(s, main, r) || PutSlotRecord(s, main, r, rec.Bytes()) != kErrNone) return false;
  }
  version.Set(KanriMgmtRecord::f[0], uint8_t{3});
  return PutSlotRecord(s, slot::kKanri, kanri::kDataVersion, version.Bytes()) == kErrNone;
}

Outcome BackUpLayout(Session& s, Operator& op, const std::string& folderText, RunProgress& bar) {
  std::string folder = ChosenFolder(folderText);
  if (folder.empty()) return Tell(s, false, msg::kLayoutBackupFolder, MsgIcon::kWarning);
  SetupDataFolder(s, true);
  const std::string layout = s.Paths[slot::kKanri2], backup = folder + "KANRI2.BAK";
  if (KindOfName(backup) != NameKind::kMissing && !Ask(s, op, msg::kOverwriteQuestion)) return Outcome::Fail();
  if (!Ask(s, op, msg::kBackupQuestion)) return Outcome::Fail();
  bar.SetRange(0, 1);
  bar.SetValue(1);
  bar.Serve();
  if (AnyFileInUse(s, {layout}) || !CopyFileKeepTimes(layout, backup))
    return Tell(s, false, msg::kLayoutBackupFailed, MsgIcon::kCritical);
  return Tell(s, true, msg::kLayoutBackupDone, MsgIcon::kInformation);
}

Outcome RestoreLayout(Session& s, Operator& op, const std::string& folderText, RunProgress& bar) {
  std::string folder = ChosenFolder(folderText);
  if (folder.empty()) return Tell(s, false, msg::kLayoutRestoreFolder, MsgIcon::kWarning);
  SetupDataFolder(s, true);
  const std::string layout = s.Paths[slot::kKanri2], backup = folder + "KANRI2.BAK";
  if (KindOfName(backup) != NameKind::kFile) return Tell(s, false, msg::kLayoutRestoreDataBad, MsgIcon::kCritical);
  if (!Ask(s, op, msg::kLayoutRestoreQuestion)) return Outcome::Fail();
  bar.SetRange(0, 1);
  bar.SetValue(1);
  bar.Serve();
  // A file that is no per-PC file would take this PC's settings with it.
  if (AnyFileInUse(s, {layout}) || !CopyFileKeepTimes(backup, layout, IsLayoutFile))
    return Tell(s, false, msg::kLayoutRestoreFailed, MsgIcon::kCritical);
  return Tell(s, true, msg::kLayoutRestoreDone, MsgIcon::kInformation);
}

}  // namespace krt
