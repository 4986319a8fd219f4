#include "management/KanriFile.h"

#include <unistd.h>

#include <cstdio>
#include <random>
#include <memory>

#include "common/FileSets.h"
#include "management/KanriDefaults.h"

namespace krt {
namespace {

constexpr const char* kLabel = "管理ファイル";

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name for the file being built that no other file of the folder has, made here
// exclusively (a file another user put under a name guessed beforehand is never used):
// the file through `out`, its path in `temp`.
int MakeTemporary(FileEnv& env, const std::string& path, std::string& temp, std::unique_ptr<OpenFile>& out) {
  FolderFd folder;
  if (int e = folder.Open(FolderOf(path)); e != kErrNone) return e;
  std::random_device random;
  for (int tries = 0; tries < 20; ++tries) {
    char name[40];
    std::snprintf(name, sizeof name, ".KANRI.KRT.%08x%08x.tmp", random(), random());
    bool created = false;
    if (int e = env.OpenIn(folder, name, true, out, &created); e != kErrNone) return e;
    if (created) {
      temp = folder.Path() + name;
      return kErrNone;
    }
    out.reset();
  }
  return kErrFileAlreadyExists;
}

}  // namespace

KanriFileState InspectKanriFile(Session& s, const std::string& path) {
  FileEnv& env = s.files.Env();
  switch (env.Kind(path)) {
    case PathKind::kMissing: return KanriFileState::kMissing;
    case PathKind::kFolder: return KanriFileState::kNotAFile;
    case PathKind::kFile: break;
  }
  uint64_t length = 0;
  if (env.FileSize(path, length) != kErrNone) return KanriFileState::kUnreadable;
  if (length == 0) return KanriFileState::kEmpty;
  if (length < kanri::kCompleteLength) return KanriFileState::kIncomplete;

  int16_t h = 0;
  int err = 0;
  if (!s.files.OpenExistingRandomFile(kLabel, path, h, kRangeHigh, kAccessReadWrite, kLockShared,
                                      kanri::kRecordLength, err))
    return err == kErrFileNotFound ? KanriFileState::kMissing : KanriFileState::kUnreadable;
  KanriMgmtRecord amounts;
  RetryRule retry(s.files);
  int e = retry.Run([&] { return s.files.GetRecord(h, kanri::kAmounts, amounts.Bytes()); });
  s.files.CloseFileNo(h, err);
  if (e != kErrNone) return KanriFileState::kUnreadable;
  return amounts.Get(KanriMgmtRecord::f[0]) == kanri::kCurrentDataVersion ? KanriFileState::kValid
                                                                           : KanriFileState::kWrongVersion;
}

bool CreateKanriFile(Session& s, const std::string& path, int numberingKind, int32_t numberingLastNo, int& error) {
  error = kErrNone;
  FileEnv& env = s.files.Env();
  KanriFileState state = InspectKanriFile(s, path);
  if (state != KanriFileState::kMissing && state != KanriFileState::kEmpty) {
    error = kErrPathFileAccess;
    return false;
  }
  std::vector<uint8_t> image = BuildNewKanriImage(s.Edition, numberingKind, numberingLastNo);
  // The temporary file is written straight through the disk seam: no other program
  // knows its name, and its bytes must be on the disk before the rename makes it the
  // management file.
  std::string temp;
  std::unique_ptr<OpenFile> file;
  if (int opened = MakeTemporary(env, path, temp, file); opened != kErrNone) {
    error = opened;
    return false;
  }
  int e = file->WriteAt(0, image);
  uint64_t written = 0;
  if (e == kErrNone) e = file->Size(written);
  if (e == kErrNone && written != image.size()) e = kErrIo;
  if (e == kErrNone) e = file->Sync();
  file.reset();
  if (e == kErrNone) {
    // An empty file another program holds open would go on being used by it after the
    // rename, and whatever it wrote would be lost; leave the decision to the operator.
    int useErr = 0;
    if (env.Kind(path) == PathKind::kFile && s.files.IsFileInUse(path, useErr)) e = kErrLocked;
    else if (useErr != kErrNone) e = useErr;
  }
  KanriFileState now = KanriFileState::kMissing;
  if (e == kErrNone) {
    // Someone may have made the file meanwhile; never replace one that holds records.
    now = InspectKanriFile(s, path);
    if (now != KanriFileState::kMissing && now != KanriFileState::kEmpty) e = kErrPathFileAccess;
  }
  // Where there was no file, another PC may make one between the look and the rename:
  // the rename then fails instead of replacing it. Only an empty file is replaced.
  if (e == kErrNone) e = now == KanriFileState::kMissing ? env.RenameNoReplace(temp, path) : env.Rename(temp, path);
  if (e != kErrNone) {
    env.Remove(temp);
    error = e;
    return false;
  }
  // The rename itself must survive a power cut too, or the folder may come back without
  // the file that "Common.INI" is about to name.
  if (int synced = env.SyncFolder(FolderOf(path)); synced != kErrNone) {
    error = synced;
    return false;
  }
  return true;
}

bool OpenExistingSlotFile(Session& s, int sl, const std::string& path, uint64_t minLength, int& error) {
  error = kErrNone;
  if (s.FileSlotTable[sl] != 0) {
    error = kErrBadFileNumber;
    return false;
  }
  int16_t h = 0;
  if (!s.files.OpenExistingRandomFile(kLabel, path, h, kRangeHigh, kAccessReadWrite, kLockShared,
                                      kanri::kRecordLength, error))
    return false;
  uint64_t length = 0;
  int e = s.files.Length(h, length);
  if (e == kErrNone && length < minLength) e = kErrBadRecordNumber;
  if (e != kErrNone) {
    int closeErr = 0;
    s.files.CloseFileNo(h, closeErr);
    error = e;
    return false;
  }
  s.FileSlotTable[sl] = h;
  return true;
}

bool SlotLease::Open(const std::string& path, uint64_t minLength, int& error) {
  Close();
  open_ = OpenExistingSlotFile(s_, slot_, path, minLength, error);
  return open_;
}

void SlotLease::Close() {
  if (!open_) return;
  CloseSlot(s_, slot_);
  open_ = false;
}

}  // namespace krt
