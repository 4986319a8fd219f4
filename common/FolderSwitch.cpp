#include "common/FolderSwitch.h"

#include <dirent.h>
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

// The names in a folder, without "." and ".."; empty when it cannot be read.
std::vector<std::string> NamesIn(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return names;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Whether two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b) {
  Fd x, y;
  x.fd = ::open(a.c_str(), O_RDONLY | O_CLOEXEC);
  y.fd = ::open(b.c_str(), O_RDONLY | O_CLOEXEC);
  if (x.fd < 0 || y.fd < 0) return false;
  std::vector<char> p(1 << 16), q(1 << 16);
  for (;;) {
    ssize_t n = ::read(x.fd, p.data(), p.size());
    ssize_t m = n > 0 ? ::read(y.fd, q.data(), static_cast<std::size_t>(n)) : ::read(y.fd, q.data(), 1);
    if (n < 0 || m < 0 || n != m) return false;
    if (n == 0) return true;
    if (!std::equal(p.begin(), p.begin() + n, q.begin())) return false;
  }
}

}  // namespace

int CopyFileThrough(FileEnv& env, const std::string& source, const std::string& target) {
  // The source by the seam's rule: a link, a pipe or a device is refused, never read.
  int error = kErrNone;
  Fd in;
  in.fd = OpenRegularFile(source, O_RDONLY, false, error);
  if (in.fd < 0) return error;
  struct stat st;
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return kErrPathFileAccess;
  // A file replaced keeps its mode (and, written in place, its group); a new one takes
  // the mode of its folder's management file where the folder holds one (the seam gave
  // it that group), else the source's. The read-only state is the source's.
  mode_t mode = st.st_mode & 07777;
  struct stat old;
  if (::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 07777;
  } else {
    mode_t folderMode;
    gid_t group;
    const std::string kanri = target.substr(0, target.find_last_of('/') + 1) + "KANRI.KRT";
    struct stat k;
    if (::lstat(kanri.c_str(), &k) == 0 && S_ISREG(k.st_mode) && NewFileModeAndGroup(target, folderMode, group))
      mode = folderMode;
  }
  if ((st.st_mode & S_IWUSR) == 0) mode &= ~mode_t{0222};
  else mode |= S_IWUSR;
  std::unique_ptr<OpenFile> out;
  if (int e = env.Open(target, out); e != kErrNone) {
    // A read-only target that already holds the bytes (a copy repeated after it was
    // finished) only takes the times and mode again; a refused name is left alone.
    if (e == kErrNotRegularFile || !SameBytes(source, target)) return e;
  } else {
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
    if (int e = out->Sync(); e != kErrNone) return e;
    if (int e = out->Close(); e != kErrNone) return e;
    out.reset();
  }
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, target.c_str(), times, 0) != 0) return ErrorFromErrno(errno);
  if (::chmod(target.c_str(), mode) != 0) return ErrorFromErrno(errno);
  return kErrNone;
}

void RemoveStaleCopies(FileEnv& env, const std::string& folder) {
  for (const std::string& n : NamesIn(folder)) {
    struct stat st;
    const std::string path = folder + n;
    if (n.size() == 12 && n.rfind(".copy-", 0) == 0 && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      env.Remove(path);
  }
}

FolderSwitch::FolderSwitch(FileEnv& env, std::string folder, std::string tag, Way way)
    : env_(env), folder_(std::move(folder)), tag_(std::move(tag)), way_(way) {
  if (folder_.empty() || folder_.back() != '/') folder_ += '/';
  staging_ = folder_ + tag_ + "-new/";
  ready_ = folder_ + tag_ + "-ready/";
  done_ = folder_ + tag_ + "-done/";
}

FolderSwitch RestoreSwitch(FileEnv& env, const std::string& dataFolder) {
  return FolderSwitch(env, dataFolder, ".KRTRESTORE", FolderSwitch::Way::kCopyInPlace);
}

FolderSwitch BackupSwitch(FileEnv& env, const std::string& backupFolder) {
  return FolderSwitch(env, backupFolder, ".KRTBACKUP", FolderSwitch::Way::kRename);
}

void FolderSwitch::RemoveFolder(const std::string& folder) {
  if (!IsFolder(folder)) return;
  for (const std::string& n : NamesIn(folder)) env_.Remove(folder + n);
  ::rmdir(folder.c_str());
}

bool FolderSwitch::Pending() const { return IsFolder(ready_); }

bool FolderSwitch::Begin() {
  committed_ = false;
  if (!Finish()) return false;
  RemoveFolder(staging_);
  if (env_.CreateFolder(staging_.substr(0, staging_.size() - 1)) != kErrNone) return false;
  std::unique_ptr<OpenFile> lock;
  return env_.Open(staging_ + kLockName, lock) == kErrNone && lock->Close() == kErrNone;
}

bool FolderSwitch::Stage(const std::string& source, const std::string& name) {
  return CopyFileThrough(env_, source, staging_ + name) == kErrNone;
}

bool FolderSwitch::StageRemoval(const std::string& name) {
  std::unique_ptr<OpenFile> f;
  return env_.Open(staging_ + name + kGoneEnding, f) == kErrNone && f->Close() == kErrNone;
}

void FolderSwitch::Drop() {
  if (!committed_) RemoveFolder(staging_);
}

bool FolderSwitch::Commit() {
  // Every staged file is on the disk (each copy was synced); the folder's entries too.
  if (env_.SyncFolder(staging_.substr(0, staging_.size() - 1)) != kErrNone) return false;
  if (env_.Rename(staging_.substr(0, staging_.size() - 1), ready_.substr(0, ready_.size() - 1)) != kErrNone)
    return false;
  committed_ = true;
  if (env_.SyncFolder(folder_.substr(0, folder_.size() - 1)) != kErrNone) return false;
  return Finish();
}

bool FolderSwitch::Finish() {
  if (!Pending()) {
    RemoveFolder(done_);
    return true;
  }
  // One program at a time puts a set in place: the others wait for it, then find it done.
  std::unique_ptr<OpenFile> lock;
  if (env_.Open(ready_ + kLockName, lock) != kErrNone) return !Pending();
  bool locked = false;
  for (int tries = 0; tries < 3000 && !locked; ++tries) {
    locked = lock->Lock(0, 1, true) == kErrNone;
    if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!locked) return false;
  bool ok = !Pending() || PutInPlace();
  lock->Close();
  if (ok) RemoveFolder(done_);
  return ok;
}

bool FolderSwitch::PutInPlace() {
  for (const std::string& n : NamesIn(ready_)) {
    if (n == kLockName) continue;
    if (EndsWith(n, kGoneEnding)) {
      const std::string gone = folder_ + n.substr(0, n.size() - std::char_traits<char>::length(kGoneEnding));
      if (env_.Kind(gone) != PathKind::kMissing && env_.Remove(gone) != kErrNone) return false;
      continue;
    }
    if (way_ == Way::kRename) {
      if (env_.Rename(ready_ + n, folder_ + n) != kErrNone) return false;
    } else if (CopyFileThrough(env_, ready_ + n, folder_ + n) != kErrNone) {
      return false;
    }
  }
  if (env_.SyncFolder(folder_.substr(0, folder_.size() - 1)) != kErrNone) return false;
  // The set is in place: from here nothing of it is put in place again.
  if (env_.Rename(ready_.substr(0, ready_.size() - 1), done_.substr(0, done_.size() - 1)) != kErrNone) return false;
  return true;
}

}  // namespace krt
