#include "maintenance/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

bool CopyFileKeepTimes(const std::string& source, const std::string& target) {
  if (source.empty() || target.empty()) return false;
  // Sources and targets alike may have been placed by another user of the folder: a
  // link, a pipe or a device is refused (told), never followed, read or waited on.
  int error = kErrNone;
  Fd in;
  in.fd = OpenRegularFile(source, O_RDONLY, false, error);
  if (in.fd < 0) return false;
  struct stat st;
  if (::fstat(in.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  const bool readOnly = (st.st_mode & S_IWUSR) == 0;
  // A file replaced keeps its mode and group (the read-only state comes from the
  // source); a new one takes the mode and group of the folder's management file, or
  // the source's mode and the folder's group where the folder holds none.
  mode_t mode = st.st_mode & 07777;
  gid_t group = static_cast<gid_t>(-1);
  struct stat old;
  if (::lstat(target.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) {
      TellRefusedFile(target, IrregularKindOf(target));
      return false;
    }
    // A read-only file refuses the copy as it refuses writes.
    if ((old.st_mode & S_IWUSR) == 0) return false;
    mode = old.st_mode & 07777;
    group = old.st_gid;
  } else {
    mode_t folderMode;
    gid_t folderGroup;
    struct stat kanri;
    if (NewFileModeAndGroup(target, folderMode, folderGroup)) {
      group = folderGroup;
      if (::lstat((FolderOf(target) + "/KANRI.KRT").c_str(), &kanri) == 0 && S_ISREG(kanri.st_mode)) mode = folderMode;
    }
  }
  if (readOnly) mode &= ~mode_t{0222};
  std::string temp = FolderOf(target) + "/.copy-XXXXXX";
  Fd out;
  out.fd = ::mkostemp(temp.data(), O_CLOEXEC);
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
  if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  Fd folder;
  folder.fd = ::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder.fd >= 0) ::fsync(folder.fd);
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
