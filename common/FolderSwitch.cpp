#include "common/FolderSwitch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace krt {
namespace {

constexpr const char* kLockName = "LOCK";
constexpr const char* kGoneEnding = ".none";

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Whether two files hold the same bytes; each is opened by the one file rule.
bool SameBytes(const FolderFd& a, const std::string& aName, const FolderFd& b, const std::string& bName) {
  int error = kErrNone;
  Fd x, y;
  x.fd = OpenRegularFileIn(a, aName, O_RDONLY, false, error);
  if (x.fd < 0) return false;
  y.fd = OpenRegularFileIn(b, bName, O_RDONLY, false, error);
  if (y.fd < 0) return false;
  std::vector<char> p(1 << 16), q(1 << 16);
  for (;;) {
    ssize_t n = ::read(x.fd, p.data(), p.size());
    ssize_t m = n > 0 ? ::read(y.fd, q.data(), static_cast<std::size_t>(n)) : ::read(y.fd, q.data(), 1);
    if (n < 0 || m < 0 || n != m) return false;
    if (n == 0) return true;
    if (!std::equal(p.begin(), p.begin() + n, q.begin())) return false;
  }
}

const char* KindOfMode(mode_t mode) {
  if (S_ISLNK(mode)) return "シンボリックリンク";
  if (S_ISFIFO(mode)) return "名前付きパイプ";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "デバイス";
  if (S_ISSOCK(mode)) return "ソケット";
  if (S_ISREG(mode)) return "ファイル";
  return "フォルダでない名前";
}

std::string SwitchFolderText(const std::string& path, const std::string& why, const std::string& advice) {
  return "次のフォルダは" + why + "のため使用できません。\r\n" + path + "\r\n" + advice;
}

}  // namespace

int CopyFileThrough(FileEnv& env, const FolderFd& from, const std::string& sourceName, const FolderFd& to,
                    const std::string& targetName, bool fresh) {
  // The source by the one file rule: a link, a pipe or a device is refused, never read.
  int error = kErrNone;
  Fd in;
  in.fd = OpenRegularFileIn(from, sourceName, O_RDONLY, false, error);
  if (in.fd < 0) return error;
  struct stat st;
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kErrPathFileAccess;
  std::unique_ptr<OpenFile> out;
  bool created = false;
  if (int e = env.OpenIn(to, targetName, true, out, &created); e != kErrNone) {
    // A read-only target that already holds the bytes (a copy repeated after it was
    // finished) is left as it is; a refused name is left alone.
    if (e == kErrNotRegularFile || fresh || !SameBytes(from, sourceName, to, targetName)) return e;
    return kErrNone;
  }
  if (fresh && !created) {
    TellRefusal(to.Path() + targetName, "次のファイルは他のプログラムが先に置いたもののため使用できません。\r\n" +
                                            to.Path() + targetName + "\r\nこの名前を取り除いて下さい。");
    return kErrFileAlreadyExists;
  }
  std::vector<uint8_t> buf(1 << 20);
  uint64_t at = 0;
  for (;;) {
    ssize_t n = ::read(in.fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return ErrorFromErrno(errno);
    if (n == 0) break;
    if (int e = out->WriteAt(at, std::span<const uint8_t>(buf.data(), static_cast<std::size_t>(n))); e != kErrNone)
      return e;
    at += static_cast<uint64_t>(n);
  }
  if (int e = out->Truncate(at); e != kErrNone) return e;
  // A file replaced keeps its mode (and, written in place, its group); a new one took
  // the mode and group of its folder's management file where the folder holds one,
  // else it takes the source's. The read-only state is the source's. All of it is given
  // to the file written, whatever its name shows by now.
  struct stat now;
  if (int e = out->Stat(now); e != kErrNone) return e;
  mode_t mode = now.st_mode & 0777;
  struct stat kanri;
  if (created && !(to.StatIn("KANRI.KRT", kanri) && S_ISREG(kanri.st_mode))) mode = st.st_mode & 0777;
  if ((st.st_mode & S_IWUSR) == 0) mode &= ~mode_t{0222};
  else mode |= S_IWUSR;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  // Only a file's owner may set its times and mode: in a folder shared by several users
  // a data file another user made keeps its own, and its bytes are what is restored.
  if (int e = out->SetTimesAndMode(times, mode); e != kErrNone && !(e == kErrPathFileAccess && now.st_uid != ::geteuid()))
    return e;
  if (int e = out->Sync(); e != kErrNone) return e;
  return out->Close();
}

void RemoveStaleCopies(const FolderFd& folder) {
  std::vector<std::string> names;
  if (!folder.Names(names)) return;
  for (const std::string& n : names) {
    struct stat st;
    if (n.size() == 12 && n.rfind(".copy-", 0) == 0 && folder.StatIn(n, st) && S_ISREG(st.st_mode))
      folder.RemoveIn(n);
  }
}

std::string DescriptorPath(const FolderFd& folder) { return "/proc/self/fd/" + std::to_string(folder.Fd()) + "/"; }

FolderSwitch::FolderSwitch(FileEnv& env, std::string folder, std::string tag, Way way, std::string model,
                           bool followLink)
    : env_(env),
      folderPath_(std::move(folder)),
      tag_(std::move(tag)),
      model_(std::move(model)),
      way_(way),
      followLink_(followLink) {
  if (folderPath_.empty() || folderPath_.back() != '/') folderPath_ += '/';
  newName_ = tag_ + "-new";
  readyName_ = tag_ + "-ready";
  doneName_ = tag_ + "-done";
}

FolderSwitch::FolderSwitch(FileEnv& env, const FolderFd& folder, std::string tag, Way way, std::string model)
    : FolderSwitch(env, folder.Path(), std::move(tag), way, std::move(model)) {
  folder_.OpenSame(folder);
}

FolderSwitch RestoreSwitch(FileEnv& env, const FolderFd& dataFolder) {
  return FolderSwitch(env, dataFolder, ".KRTRESTORE", FolderSwitch::Way::kCopyInPlace, "KANRI.KRT");
}

FolderSwitch BackupSwitch(FileEnv& env, const FolderFd& backupFolder) {
  return FolderSwitch(env, backupFolder, ".KRTBACKUP", FolderSwitch::Way::kRename, "KANRI.BAK");
}

FolderSwitch RestoreSwitch(FileEnv& env, const std::string& dataFolder) {
  return FolderSwitch(env, dataFolder, ".KRTRESTORE", FolderSwitch::Way::kCopyInPlace, "KANRI.KRT", true);
}

FolderSwitch BackupSwitch(FileEnv& env, const std::string& backupFolder) {
  return FolderSwitch(env, backupFolder, ".KRTBACKUP", FolderSwitch::Way::kRename, "KANRI.BAK");
}

void FolderSwitch::Block(const std::string& path, const std::string& text) {
  obstacle_ = text;
  TellRefusal(path, text);
}

std::string FolderSwitch::AdviceForReady() const {
  return way_ == Way::kCopyInPlace ? "このフォルダを取り除いてから、バックアップからの復元をやり直して下さい。"
                                   : "このフォルダを取り除いてから、バックアップをやり直して下さい。";
}

bool FolderSwitch::OpenFolder() {
  if (folder_.IsOpen()) return true;
  const int e = folder_.Open(folderPath_, followLink_);
  if (e == kErrNotRegularFile) {
    const std::string path = folderPath_.substr(0, folderPath_.size() - 1);
    Block(folderPath_, SwitchFolderText(folderPath_, IrregularKindOf(path), "フォルダを指定し直して下さい。"));
  }
  return e == kErrNone;
}

bool FolderSwitch::Trusted(const struct stat& st) {
  if (st.st_uid == ::geteuid()) return true;
  struct stat model;
  return folder_.StatIn(model_, model) && S_ISREG(model.st_mode) && model.st_uid == st.st_uid;
}

// Opens the switch folder `name` when it is a folder of a trusted user; anything else
// there is refused with its name and `advice`, and nothing in it is touched.
bool FolderSwitch::OpenSwitchFolder(const std::string& name, FolderFd& out, const std::string& advice) {
  out.Close();
  const std::string path = folderPath_ + name;
  struct stat st;
  if (!folder_.StatIn(name, st)) return false;
  if (!S_ISDIR(st.st_mode)) {
    Block(path, SwitchFolderText(path, KindOfMode(st.st_mode), advice));
    return false;
  }
  // Opened without following a link, then asked of the folder opened: the name may
  // have changed in between.
  const int e = out.OpenIn(folder_, name);
  struct stat opened;
  if (e != kErrNone || ::fstat(out.Fd(), &opened) != 0) {
    out.Close();
    Block(path, SwitchFolderText(path, e == kErrNotRegularFile ? "シンボリックリンク" : "開けないもの", advice));
    return false;
  }
  if (!Trusted(opened)) {
    out.Close();
    Block(path, SwitchFolderText(path, "他の利用者が作成したもの", advice));
    return false;
  }
  return true;
}

// Whether `name` in the folder still is the folder `folder` holds open.
bool FolderSwitch::StillNamed(const std::string& name, const FolderFd& folder) {
  struct stat a, b;
  return folder.IsOpen() && folder_.StatIn(name, a) && ::fstat(folder.Fd(), &b) == 0 && S_ISDIR(a.st_mode) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void FolderSwitch::RemoveFolder(const std::string& name, FolderFd& folder) {
  if (!folder.IsOpen()) return;
  std::vector<std::string> names;
  folder.Names(names);
  for (const std::string& n : names) folder.RemoveIn(n);
  // Only the folder emptied goes: a name swapped in meanwhile is left as it is.
  if (StillNamed(name, folder)) folder_.RemoveFolderIn(name);
  folder.Close();
}

bool FolderSwitch::Pending() {
  struct stat st;
  return OpenFolder() && folder_.StatIn(readyName_, st);
}

bool FolderSwitch::Begin() {
  committed_ = false;
  obstacle_.clear();
  if (!Finish()) return false;
  struct stat st;
  // A finished set's folder that could not be removed would stop this set at its end.
  if (folder_.StatIn(doneName_, st)) {
    if (obstacle_.empty())
      Block(folderPath_ + doneName_,
            SwitchFolderText(folderPath_ + doneName_, "取り除けないもの", "このフォルダを取り除いて下さい。"));
    return false;
  }
  if (folder_.StatIn(newName_, st)) {
    FolderFd left;
    if (!OpenSwitchFolder(newName_, left, "このフォルダを取り除いて下さい。")) return false;
    RemoveFolder(newName_, left);
  }
  if (folder_.MakeFolderIn(newName_) != kErrNone) return false;
  if (!OpenSwitchFolder(newName_, staging_, "このフォルダを取り除いて下さい。")) return false;
  return MakeFresh(kLockName);
}

// A file made in the staging folder by this run: a name another program put there
// first is refused.
bool FolderSwitch::MakeFresh(const std::string& name) {
  std::unique_ptr<OpenFile> f;
  bool created = false;
  if (env_.OpenIn(staging_, name, true, f, &created) != kErrNone) return false;
  if (!created) {
    f->Close();
    Block(staging_.Path() + name, "次のファイルは他のプログラムが先に置いたもののため使用できません。\r\n" +
                                      staging_.Path() + name + "\r\nこの名前を取り除いて下さい。");
    return false;
  }
  return f->Close() == kErrNone;
}

bool FolderSwitch::Stage(const FolderFd& from, const std::string& sourceName, const std::string& name) {
  return CopyFileThrough(env_, from, sourceName, staging_, name, true) == kErrNone;
}

bool FolderSwitch::StageRemoval(const std::string& name) { return MakeFresh(name + kGoneEnding); }

void FolderSwitch::Drop() {
  if (!committed_ && staging_.IsOpen()) RemoveFolder(newName_, staging_);
}

bool FolderSwitch::Commit() {
  // Every staged file is on the disk (each copy was synced); the folder's entries too.
  if (!staging_.IsOpen() || staging_.Sync() != kErrNone) return false;
  // The staging folder must still be the one staged into: a name swapped in is never
  // made the set.
  if (!StillNamed(newName_, staging_)) {
    Block(folderPath_ + newName_,
          SwitchFolderText(folderPath_ + newName_, "途中で置き換えられたもの", "このフォルダを取り除いて下さい。"));
    return false;
  }
  if (env_.RenameIn(folder_, newName_, folder_, readyName_) != kErrNone) return false;
  if (!StillNamed(readyName_, staging_)) {
    // Swapped between the check and the rename: what took the committed name is no set
    // of this run, and the next Finish refuses it with its name.
    Block(folderPath_ + readyName_, SwitchFolderText(folderPath_ + readyName_, "途中で置き換えられたもの", AdviceForReady()));
    return false;
  }
  committed_ = true;
  ready_ = std::move(staging_);
  if (folder_.Sync() != kErrNone) return false;
  return Finish();
}

bool FolderSwitch::Finish() {
  if (!OpenFolder()) return false;
  struct stat st;
  if (!folder_.StatIn(readyName_, st)) {
    if (folder_.StatIn(doneName_, st)) {
      // What a finished set left: removed when it is a folder of a trusted user, told
      // otherwise; it stops nothing.
      FolderFd done;
      if (OpenSwitchFolder(doneName_, done, "このフォルダを取り除いて下さい。")) RemoveFolder(doneName_, done);
    }
    return true;
  }
  if (!ready_.IsOpen() || !StillNamed(readyName_, ready_)) {
    if (!OpenSwitchFolder(readyName_, ready_, AdviceForReady())) return false;
  }
  // One program at a time puts a set in place: the others wait for it, then find it done.
  std::unique_ptr<OpenFile> lock;
  if (env_.OpenIn(ready_, kLockName, true, lock) != kErrNone) {
    if (!StillNamed(readyName_, ready_)) return true;  // finished by another meanwhile
    Block(folderPath_ + readyName_,
          SwitchFolderText(folderPath_ + readyName_, "このプログラムから完了できないもの", AdviceForReady()));
    return false;
  }
  bool locked = false;
  for (int tries = 0; tries < 3000 && !locked; ++tries) {
    locked = lock->Lock(0, 1, true) == kErrNone;
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!locked) {
    Block(folderPath_ + readyName_, SwitchFolderText(folderPath_ + readyName_, "他のプログラムが完了させている途中のもの",
                                                     "しばらくしてから、やり直して下さい。"));
    return false;
  }
  bool ok = !StillNamed(readyName_, ready_) || PutInPlace();
  lock->Close();
  if (!ok) {
    Block(folderPath_ + readyName_,
          SwitchFolderText(folderPath_ + readyName_, "完了できない途中のデータ", AdviceForReady()));
    return false;
  }
  if (StillNamed(doneName_, ready_)) RemoveFolder(doneName_, ready_);
  ready_.Close();
  obstacle_.clear();
  return true;
}

bool FolderSwitch::PutInPlace() {
  std::vector<std::string> names;
  if (!ready_.Names(names)) return false;
  for (const std::string& n : names) {
    if (n == kLockName) continue;
    struct stat st;
    // Only regular files are a set's; anything else in it is refused with its name.
    if (!ready_.StatIn(n, st) || !S_ISREG(st.st_mode)) {
      if (ready_.StatIn(n, st)) TellRefusedFile(ready_.Path() + n, KindOfMode(st.st_mode));
      return false;
    }
    if (EndsWith(n, kGoneEnding)) {
      const std::string gone = n.substr(0, n.size() - std::char_traits<char>::length(kGoneEnding));
      if (folder_.RemoveIn(gone) != kErrNone) return false;
      continue;
    }
    if (way_ == Way::kRename) {
      if (env_.RenameIn(ready_, n, folder_, n) != kErrNone) return false;
    } else if (CopyFileThrough(env_, ready_, n, folder_, n) != kErrNone) {
      return false;
    }
  }
  if (folder_.Sync() != kErrNone) return false;
  // The set is in place: from here nothing of it is put in place again.
  if (env_.RenameIn(folder_, readyName_, folder_, doneName_) != kErrNone) return false;
  return true;
}

}  // namespace krt
