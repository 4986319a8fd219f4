#include "maintenance/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <vector>

#include "common/FileEnv.h"

namespace krt {
namespace {

std::string FolderOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const uint8_t* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CopyBytes(int from, int to) {
  std::vector<uint8_t> buf(1 << 20);
  for (;;) {
    ssize_t n = ::read(from, buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    if (!WriteAll(to, buf.data(), static_cast<std::size_t>(n))) return false;
  }
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

NameKind KindOfName(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return NameKind::kMissing;
  if (S_ISREG(st.st_mode)) return NameKind::kFile;
  if (S_ISDIR(st.st_mode)) return NameKind::kFolder;
  return NameKind::kOther;
}

namespace {

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name for the copy that no other file of the folder has: made exclusively, as
// mkstemp does, but inside the folder opened.
int MakeTemporaryIn(const FolderFd& folder, std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  for (int tries = 0; tries < 100; ++tries) {
    name = ".copy-";
    for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
    const int fd = ::openat(folder.Fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool CopyFileKeepTimes(const std::string& source, const std::string& target,
                       const std::function<bool(int fd, const struct stat& st)>& accept) {
  if (source.empty() || target.empty()) return false;
  // Sources and targets alike may have been placed by another user of the folder: each
  // folder is opened once, a link, a pipe or a device is refused (told), never
  // followed, read or waited on, and the copy is made and renamed inside the target's
  // folder opened.
  FolderFd from, to;
  if (from.Open(FolderOf(source)) != kErrNone || to.Open(FolderOf(target)) != kErrNone) return false;
  int error = kErrNone;
  Fd in;
  in.fd = OpenRegularFileIn(from, NameOf(source), O_RDONLY, false, error);
  if (in.fd < 0) return false;
  struct stat st;
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (accept && (!accept(in.fd, st) || ::lseek(in.fd, 0, SEEK_SET) != 0)) return false;
  const bool readOnly = (st.st_mode & S_IWUSR) == 0;
  const std::string name = NameOf(target);
  // A file replaced keeps its mode and group (the read-only state comes from the
  // source); a new one takes the mode and group of the folder's management file, or
  // the source's mode and the folder's group where the folder holds none.
  mode_t mode = st.st_mode & 0777;
  gid_t group = static_cast<gid_t>(-1);
  struct stat old;
  if (to.StatIn(name, old)) {
    if (!S_ISREG(old.st_mode)) {
      TellRefusedFile(to.Path() + name, IrregularKindOf(to.Path() + name));
      return false;
    }
    // A read-only file refuses the copy as it refuses writes.
    if ((old.st_mode & S_IWUSR) == 0) return false;
    mode = old.st_mode & 0777;
    group = old.st_gid;
  } else {
    mode_t folderMode;
    gid_t folderGroup;
    struct stat kanri;
    if (NewFileModeAndGroupIn(to, folderMode, folderGroup)) {
      group = folderGroup;
      if (to.StatIn("KANRI.KRT", kanri) && S_ISREG(kanri.st_mode)) mode = folderMode & 0777;
    }
  }
  if (readOnly) mode &= ~mode_t{0222};
  std::string temp;
  Fd out;
  out.fd = MakeTemporaryIn(to, temp);
  if (out.fd < 0) return false;
  bool ok = CopyBytes(in.fd, out.fd);
  if (ok) {
    if (group != static_cast<gid_t>(-1)) GiveModeAndGroup(out.fd, mode, group);
    ok = ::fchmod(out.fd, mode) == 0;
  }
  if (ok) {
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ok = ::futimens(out.fd, times) == 0 && ::fsync(out.fd) == 0;
  }
  int fd = out.fd;
  out.fd = -1;
  ok = ::close(fd) == 0 && ok;
  // Only a whole copy takes the target's name: an interrupted one leaves the old file.
  if (ok) ok = ::renameat(to.Fd(), temp.c_str(), to.Fd(), name.c_str()) == 0;
  if (!ok) {
    ::unlinkat(to.Fd(), temp.c_str(), 0);
    return false;
  }
  to.Sync();
  return true;
}

bool RemoveRegularFile(const std::string& path) {
  switch (KindOfName(path)) {
    case NameKind::kMissing: return true;
    case NameKind::kFile: return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    default: return false;
  }
}

}  // namespace krt
