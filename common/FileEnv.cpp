#include "common/FileEnv.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace krt {

int ErrorFromErrno(int e) {
  switch (e) {
    case 0: return kErrNone;
    case EAGAIN:
    case EBUSY:
    case ETXTBSY: return kErrLocked;
    case EACCES: return kErrPathFileAccess;
    case ENOENT: return kErrPathNotFound;
    case ENOTDIR: return kErrPathNotFound;
    case EISDIR: return kErrPathFileAccess;
    case EPERM:
    case EROFS: return kErrPathFileAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kErrDiskFull;
    case EMFILE:
    case ENFILE: return kErrTooManyFiles;
    case EBADF: return kErrBadFileNumber;
    default: return kErrIo;
  }
}

int ErrorFromIoErrno(int e) { return e == EACCES || e == EAGAIN ? int{kErrLocked} : ErrorFromErrno(e); }

namespace {

const char* KindWord(mode_t mode) {
  if (S_ISREG(mode)) return "";
  if (S_ISLNK(mode)) return "シンボリックリンク";
  if (S_ISFIFO(mode)) return "名前付きパイプ";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "デバイス";
  if (S_ISDIR(mode)) return "フォルダ";
  if (S_ISSOCK(mode)) return "ソケット";
  return "通常のファイルでない名前";
}

std::mutex& ListenerMutex() {
  static std::mutex m;
  return m;
}
RefusalListener& Listener() {
  static RefusalListener l;
  return l;
}

std::string FolderOfPath(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

int Refuse(const std::string& path, const std::string& kind, int& error) {
  error = kErrNotRegularFile;
  TellRefusedFile(path, kind);
  return -1;
}

}  // namespace

std::string IrregularKindOf(const std::string& path) {
  struct stat st;
  if (path.empty() || ::lstat(path.c_str(), &st) != 0) return {};
  return KindWord(st.st_mode);
}

std::string RefusedFileText(const std::string& path, const std::string& kind) {
  return "次のファイルは" + kind + "のため使用できません。\r\n" + path +
         "\r\n通常のファイルを置くか、この名前を取り除いて下さい。";
}

RefusalListener SetRefusalListener(RefusalListener listener) {
  std::lock_guard<std::mutex> guard(ListenerMutex());
  std::swap(Listener(), listener);
  return listener;
}

void TellRefusal(const std::string& path, const std::string& text) {
  RefusalListener l;
  {
    std::lock_guard<std::mutex> guard(ListenerMutex());
    l = Listener();
  }
  if (l) l(path, text);
}

void TellRefusedFile(const std::string& path, const std::string& kind) {
  TellRefusal(path, RefusedFileText(path, kind.empty() ? std::string("通常のファイルでない名前") : kind));
}

bool NewFileModeAndGroup(const std::string& path, mode_t& mode, gid_t& group) {
  const std::string folder = FolderOfPath(path);
  struct stat st;
  // The management file where it is a regular file of the folder; a link there is no
  // model for anything.
  if (::lstat((folder + "/KANRI.KRT").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    mode = (st.st_mode & 0666) | S_IRUSR | S_IWUSR;
    group = st.st_gid;
    return true;
  }
  if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    mode = (st.st_mode & 0666) | S_IRUSR | S_IWUSR;
    group = st.st_gid;
    return true;
  }
  return false;
}

void GiveModeAndGroup(int fd, mode_t mode, gid_t group) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return;
  if (st.st_gid != group) (void)::fchown(fd, static_cast<uid_t>(-1), group);
  // After the group: a change of group may clear the set-id bits, never these.
  (void)::fchmod(fd, mode & 07777);
}

namespace {

// The one file rule for `name` relative to `at` (AT_FDCWD for a path); `label` names it
// in messages; `model` gives a new file its mode and group.
template <class Model>
int OpenRegularAt(int at, const std::string& name, const std::string& label, int access, bool create, int& error,
                  bool* created, Model model) {
  error = kErrNone;
  if (created) *created = false;
  if (name.empty()) {
    error = kErrPathNotFound;
    return -1;
  }
  // Named first, so a pipe or a device is never opened at all; the open checks again,
  // since the name may change in between.
  struct stat st {};
  if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
    return Refuse(label, KindWord(st.st_mode), error);
  const int flags = (access & O_ACCMODE) | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  int fd = -1;
  bool made = false;
  for (int tries = 0; fd < 0 && tries < 3; ++tries) {
    fd = ::openat(at, name.c_str(), flags);
    if (fd >= 0 || errno == EINTR) continue;
    if (errno == ELOOP) return Refuse(label, KindWord(S_IFLNK), error);
    if (errno == ENXIO) {  // a pipe nobody reads, a device without its device
      struct stat now {};
      const bool asked = ::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
      return Refuse(label, asked ? KindWord(now.st_mode) : KindWord(S_IFIFO), error);
    }
    if (errno != ENOENT || !create) break;
    fd = ::openat(at, name.c_str(), flags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      made = true;
    } else if (errno == EEXIST) {
      continue;  // made by another program meanwhile: opened as it stands
    } else if (errno == ELOOP) {
      return Refuse(label, KindWord(S_IFLNK), error);
    } else {
      break;
    }
  }
  if (fd < 0) {
    error = ErrorFromErrno(errno);
    return -1;
  }
  if (::fstat(fd, &st) != 0) {
    error = ErrorFromErrno(errno);
    ::close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return Refuse(label, KindWord(st.st_mode), error);
  }
  // The file's reads and writes wait as a file's do.
  if (int fl = ::fcntl(fd, F_GETFL); fl >= 0) ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  if (made) {
    mode_t mode;
    gid_t group;
    if (model(mode, group)) GiveModeAndGroup(fd, mode, group);
    if (created) *created = true;
  }
  return fd;
}

// A mode and group taken from a folder's management file, else from the folder itself.
bool ModelFrom(int folderFd, mode_t& mode, gid_t& group) {
  struct stat st;
  // The management file where it is a regular file of the folder; a link there is no
  // model for anything.
  if (::fstatat(folderFd, "KANRI.KRT", &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
    mode = (st.st_mode & 0666) | S_IRUSR | S_IWUSR;
    group = st.st_gid;
    return true;
  }
  if (::fstat(folderFd, &st) == 0 && S_ISDIR(st.st_mode)) {
    mode = (st.st_mode & 0666) | S_IRUSR | S_IWUSR;
    group = st.st_gid;
    return true;
  }
  return false;
}

}  // namespace

int OpenRegularFile(const std::string& path, int access, bool create, int& error, bool* created) {
  return OpenRegularAt(AT_FDCWD, path, path, access, create, error, created,
                       [&path](mode_t& mode, gid_t& group) { return NewFileModeAndGroup(path, mode, group); });
}

int OpenRegularFileIn(const FolderFd& folder, const std::string& name, int access, bool create, int& error,
                      bool* created) {
  if (!folder.IsOpen()) {
    error = kErrPathNotFound;
    return -1;
  }
  // One name inside the folder, never a path through another one.
  if (name.find('/') != std::string::npos || name == "." || name == "..") {
    error = kErrPathNotFound;
    return -1;
  }
  return OpenRegularAt(folder.Fd(), name, folder.Path() + name, access, create, error, created,
                       [&folder](mode_t& mode, gid_t& group) { return NewFileModeAndGroupIn(folder, mode, group); });
}

bool NewFileModeAndGroupIn(const FolderFd& folder, mode_t& mode, gid_t& group) {
  return folder.IsOpen() && ModelFrom(folder.Fd(), mode, group);
}

FolderFd& FolderFd::operator=(FolderFd&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    path_ = std::move(o.path_);
    o.fd_ = -1;
  }
  return *this;
}

void FolderFd::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

int OpenFolderAt(int at, const std::string& name, int& out, bool followLink = false) {
  out = -1;
  std::string n = name;
  // A trailing "/" would make the system follow a link at the last name.
  while (n.size() > 1 && n.back() == '/') n.pop_back();
  if (n.empty()) return kErrPathNotFound;
  int fd = ::openat(at, n.c_str(), O_RDONLY | O_DIRECTORY | (followLink ? 0 : O_NOFOLLOW) | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int e = errno;
    struct stat st;
    if ((e == ELOOP || e == ENOTDIR) && ::fstatat(at, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return kErrNotRegularFile;
    return ErrorFromErrno(e);
  }
  out = fd;
  return kErrNone;
}

std::string WithSlash(std::string p) {
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

}  // namespace

int FolderFd::Open(const std::string& path, bool followLink) {
  Close();
  std::string label = WithSlash(path);
  int fd = -1;
  if (int e = OpenFolderAt(AT_FDCWD, path, fd, followLink); e != kErrNone) return e;
  fd_ = fd;
  path_ = std::move(label);
  return kErrNone;
}

int FolderFd::OpenIn(const FolderFd& parent, const std::string& name) {
  Close();
  if (!parent.IsOpen() || name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
    return kErrPathNotFound;
  std::string label = parent.Path() + name + "/";
  int fd = -1;
  if (int e = OpenFolderAt(parent.Fd(), name, fd); e != kErrNone) return e;
  fd_ = fd;
  path_ = std::move(label);
  return kErrNone;
}

int FolderFd::OpenSame(const FolderFd& other) {
  Close();
  if (!other.IsOpen()) return kErrPathNotFound;
  const int fd = ::fcntl(other.Fd(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return ErrorFromErrno(errno);
  fd_ = fd;
  path_ = other.path_;
  return kErrNone;
}

bool FolderFd::StatIn(const std::string& name, struct stat& st) const {
  return fd_ >= 0 && ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool FolderFd::Names(std::vector<std::string>& names) const {
  names.clear();
  if (fd_ < 0) return false;
  // The listing gets a descriptor of its own (closedir closes it), read from the start.
  int dup = ::openat(fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dup < 0) return false;
  DIR* d = ::fdopendir(dup);
  if (!d) {
    ::close(dup);
    return false;
  }
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  const bool ok = errno == 0;
  ::closedir(d);
  std::sort(names.begin(), names.end());
  return ok;
}

int FolderFd::RemoveIn(const std::string& name) const {
  if (fd_ < 0) return kErrPathNotFound;
  if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
  return kErrNone;
}

int FolderFd::MakeFolderIn(const std::string& name) const {
  if (fd_ < 0) return kErrPathNotFound;
  struct stat st;
  if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
  // The parent's rights and group, so that every user of a shared folder can finish
  // what was put in it (the set-group bit of a shared folder is passed on by the system).
  if (::mkdirat(fd_, name.c_str(), 0700) != 0) return ErrorFromErrno(errno);
  FolderFd made;
  if (made.OpenIn(*this, name) == kErrNone) {
    struct stat m;
    if (::fstat(made.Fd(), &m) == 0 && m.st_uid == ::geteuid()) {
      if (m.st_gid != st.st_gid) (void)::fchown(made.Fd(), static_cast<uid_t>(-1), st.st_gid);
      // Never writable by others, even in a folder that is (a shared backup folder).
      (void)::fchmod(made.Fd(), (st.st_mode & 02770) | S_IRWXU);
    }
  }
  return kErrNone;
}

int FolderFd::RemoveFolderIn(const std::string& name) const {
  if (fd_ < 0) return kErrPathNotFound;
  if (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return ErrorFromErrno(errno);
  return kErrNone;
}

int FolderFd::Sync() const {
  if (fd_ < 0) return kErrPathNotFound;
  return ::fsync(fd_) == 0 ? kErrNone : ErrorFromErrno(errno);
}

bool FolderFd::SameAs(const FolderFd& other) const {
  struct stat a, b;
  return fd_ >= 0 && other.fd_ >= 0 && ::fstat(fd_, &a) == 0 && ::fstat(other.fd_, &b) == 0 && a.st_dev == b.st_dev &&
         a.st_ino == b.st_ino;
}

namespace {

// Maps start at 64 KB and double, so a file that grows by a record now and then is not
// mapped anew each time; a file longer than kMostMapped is read by statements.
constexpr uint64_t kLeastMapped = uint64_t{64} << 10;
constexpr uint64_t kMostMapped = uint64_t{1} << 30;
// A read-only map costs address space, not memory: the waybill heads of a million
// waybills (1.3 GB) are read in place too.
constexpr uint64_t kMostReadMapped = uint64_t{16} << 30;
// How long a folder's names must have stood still before their stamp is trusted: far
// longer than a tick of the file system's clock.
constexpr int64_t kNamesSettle = 1000000000;

// The device and inode of a name (or, with AT_EMPTY_PATH, of an open file), asked
// without the file's times: a file system that stamps a change finer once its times
// were read (ext4 on this system's kernels) would otherwise stamp the next write of the
// file finely, which moves the coarse clock every file's time is taken from, so that
// each file a save writes after it has its inode written again.
bool IdentityOf(int at, const char* path, int flags, dev_t& dev, ino_t& ino) {
  struct statx sx;
  if (::statx(at, path, flags, STATX_INO, &sx) == 0) {
    dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    ino = static_cast<ino_t>(sx.stx_ino);
    return true;
  }
  if (errno != ENOSYS) return false;
  struct stat st;
  if ((path[0] == '\0' ? ::fstat(at, &st) : ::fstatat(at, path, &st, flags)) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}

// cachestat(2), the same number on every architecture (the system headers here predate it).
#ifdef __NR_cachestat
constexpr long kCacheStat = __NR_cachestat;
#else
constexpr long kCacheStat = 451;
#endif
thread_local bool tCacheStatMissing = false;

class PosixFile final : public OpenFile {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    Unmap();
    if (fd_ >= 0) ::close(fd_);
  }

  int Close() override {
    // A map holds the open file, and with it its locks (the in-use mark): it goes first.
    Unmap();
    if (fd_ < 0) return kErrNone;
    int fd = fd_;
    fd_ = -1;  // gone even when close reports a failure
    return ::close(fd) == 0 || errno == EINTR ? kErrNone : ErrorFromErrno(errno);
  }

  int Stat(struct stat& st) override { return ::fstat(fd_, &st) == 0 ? kErrNone : ErrorFromErrno(errno); }

  int SetTimesAndMode(const struct timespec (&times)[2], mode_t mode) override {
    if (::futimens(fd_, times) != 0) return ErrorFromErrno(errno);
    if (::fchmod(fd_, mode & 0777) != 0) return ErrorFromErrno(errno);
    return kErrNone;
  }

  int ReadAt(uint64_t offset, std::span<uint8_t> buf, std::size_t& got) override {
    got = 0;
    while (got < buf.size()) {
      ssize_t n = ::pread(fd_, buf.data() + got, buf.size() - got, static_cast<off_t>(offset + got));
      if (n < 0) {
        if (errno == EINTR) continue;
        return ErrorFromIoErrno(errno);
      }
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    return kErrNone;
  }

  int WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    std::size_t done = 0;
    while (done < data.size()) {
      ssize_t n = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return ErrorFromIoErrno(errno);
      }
      done += static_cast<std::size_t>(n);
    }
    return kErrNone;
  }

  int WriteAtV(uint64_t offset, std::span<const std::span<const uint8_t>> parts) override {
    constexpr std::size_t kMostParts = 1024;  // IOV_MAX
    iovec iov[kMostParts];
    std::size_t i = 0;
    while (i < parts.size()) {
      std::size_t n = 0, bytes = 0;
      for (; i + n < parts.size() && n < kMostParts; ++n) {
        iov[n].iov_base = const_cast<uint8_t*>(parts[i + n].data());
        iov[n].iov_len = parts[i + n].size();
        bytes += parts[i + n].size();
      }
      const ssize_t done = ::pwritev(fd_, iov, static_cast<int>(n), static_cast<off_t>(offset));
      if (done < 0) {
        if (errno == EINTR) continue;
        return ErrorFromIoErrno(errno);
      }
      auto left = static_cast<std::size_t>(done);
      for (; n > 0 && left >= parts[i].size(); --n, ++i) {
        left -= parts[i].size();
        offset += parts[i].size();
      }
      if (static_cast<std::size_t>(done) < bytes) {
        // Cut short: the rest of the part it stopped in by itself, the parts after it
        // as before.
        if (int e = WriteAt(offset + left, parts[i].subspan(left)); e != kErrNone) return e;
        offset += parts[i].size();
        ++i;
      }
    }
    return kErrNone;
  }

  int Size(uint64_t& size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ErrorFromErrno(errno);
    size = static_cast<uint64_t>(st.st_size);
    return kErrNone;
  }

  int LocalSize(uint64_t& size) override {
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    if (end < 0) return ErrorFromErrno(errno);
    size = static_cast<uint64_t>(end);
    return kErrNone;
  }

  int Lock(uint64_t offset, uint64_t length, bool exclusive) override {
    struct flock fl {};
    fl.l_type = exclusive ? F_WRLCK : F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) return ErrorFromIoErrno(errno);
    return kErrNone;
  }

  int Unlock(uint64_t offset, uint64_t length) override {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0) return ErrorFromErrno(errno);
    return kErrNone;
  }

  int Sync() override {
    if (::fsync(fd_) != 0) return ErrorFromErrno(errno);
    return kErrNone;
  }

  int Truncate(uint64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return ErrorFromErrno(errno);
    }
    return kErrNone;
  }

  int SyncData() override {
    if (::fdatasync(fd_) != 0) return ErrorFromErrno(errno);
    return kErrNone;
  }

  void StartWriteBack(uint64_t offset, uint64_t length) override {
    // A failure leaves the bytes to the sync that follows.
    (void)::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
  }

  bool IsAt(const std::string& path) override {
    // The file's own identity is asked once: while it is open its inode cannot be given
    // to another file, so a name that still shows it names this very file. The name
    // itself is looked at: a link put in its place is another file.
    if (!identified_) {
      if (!IdentityOf(fd_, "", AT_EMPTY_PATH, dev_, ino_)) return false;
      identified_ = true;
    }
    dev_t dev = 0;
    ino_t ino = 0;
    return IdentityOf(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, dev, ino) && dev == dev_ && ino == ino_;
  }

  int TestLocked(uint64_t offset, uint64_t length, bool& lockedElsewhere) override {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) return ErrorFromErrno(errno);
    lockedElsewhere = fl.l_type != F_UNLCK;
    return kErrNone;
  }

  const uint8_t* MapForRead(uint64_t length) override {
    if (fd_ < 0 || length == 0 || length > kMostReadMapped) return nullptr;
    if (!maps_.empty() && maps_.back().length >= length) return maps_.back().at;
    // A longer map is taken beside the shorter ones, which stay until the close: a
    // caller may still hold an address in them.
    const uint64_t size = std::max(kLeastMapped, std::bit_ceil(length));
    void* at = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED, fd_, 0);
    if (at == MAP_FAILED) return nullptr;
    maps_.push_back({static_cast<const uint8_t*>(at), size});
    return maps_.back().at;
  }

  // Whether the file's file system writes a changed page over the blocks it already
  // has. One that writes elsewhere (btrfs, zfs, f2fs, xfs over a shared copy, an
  // overlay on any of them) needs room on the disk for it, and through a map a full
  // disk could only stop the program instead of failing a write.
  bool OverwritesInPlace() {
    if (overwritesInPlace_ == 0) {
      struct statfs st;
      const bool known = ::fstatfs(fd_, &st) == 0;
      const auto type = known ? static_cast<unsigned long>(st.f_type) : 0UL;
      onDisk_ = type == 0xEF53UL;  // ext2, ext3, ext4
      overwritesInPlace_ = onDisk_ || type == 0x01021994UL /* tmpfs */ ? 1 : -1;
    }
    return overwritesInPlace_ > 0;
  }

  uint8_t* MapForWrite(uint64_t from, uint64_t to, uint64_t& end) override {
    end = 0;
    uint64_t size = 0;
    if (fd_ < 0 || from >= to || LocalSize(size) != kErrNone) return nullptr;
    const uint64_t stop = std::min(to, size);
    if (stop <= from || size > kMostMapped) return nullptr;
    if (!OverwritesInPlace()) return nullptr;
    // The first hole at or after `from`: the file's end where it has none.
    const off_t hole = ::lseek(fd_, static_cast<off_t>(from), SEEK_HOLE);
    if (hole < 0 || static_cast<uint64_t>(hole) < stop) return nullptr;
    if (writeMaps_.empty() || writeMaps_.back().length < size) {
      const uint64_t length = std::max(kLeastMapped, std::bit_ceil(size));
      void* at = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
      if (at == MAP_FAILED) return nullptr;
      writeMaps_.push_back({static_cast<const uint8_t*>(at), length});
    }
    end = stop;
    return const_cast<uint8_t*>(writeMaps_.back().at);
  }

  bool PagesClean(uint64_t from, uint64_t to) override {
    // The kernel's count of the range's cached pages that are dirty; a kernel without
    // the call (before 6.5) cannot tell. A memory file system's pages never go to a
    // disk: a store through its map faults no page again, and none counts as dirty.
    if (fd_ < 0 || from >= to || tCacheStatMissing || !OverwritesInPlace() || !onDisk_) return false;
    struct {
      uint64_t off, len;
    } range{from, to - from};
    struct {
      uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
    } counts{};
    if (::syscall(kCacheStat, fd_, &range, &counts, 0) != 0) {
      if (errno == ENOSYS) tCacheStatMissing = true;
      return false;
    }
    return counts.dirty == 0;
  }

 private:
  void Unmap() {
    for (const Map& m : maps_) ::munmap(const_cast<uint8_t*>(m.at), static_cast<std::size_t>(m.length));
    maps_.clear();
    for (const Map& m : writeMaps_) ::munmap(const_cast<uint8_t*>(m.at), static_cast<std::size_t>(m.length));
    writeMaps_.clear();
  }

  struct Map {
    const uint8_t* at;
    uint64_t length;
  };
  int fd_;
  std::vector<Map> maps_;
  std::vector<Map> writeMaps_;  // a longer one after the shorter, as the read maps
  int8_t overwritesInPlace_ = 0;  // 0 not yet asked, 1 yes, -1 no
  bool onDisk_ = false;  // ext2/3/4, once asked
  bool identified_ = false;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

class PosixEnv final : public FileEnv {
 public:
  int Open(const std::string& path, std::unique_ptr<OpenFile>& out) override { return OpenFlags(path, O_CREAT, out); }

  int OpenExisting(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    int e = OpenFlags(path, 0, out);
    return e == kErrPathNotFound && Kind(path) == PathKind::kMissing ? kErrFileNotFound : e;
  }

  int OpenForReading(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    int error = kErrNone;
    const int fd = OpenRegularFile(path, O_RDONLY, false, error);
    if (fd < 0) return error == kErrPathNotFound && Kind(path) == PathKind::kMissing ? kErrFileNotFound : error;
    out = std::make_unique<PosixFile>(fd);
    return kErrNone;
  }

  int OpenFlags(const std::string& path, int extra, std::unique_ptr<OpenFile>& out) {
    int error = kErrNone;
    const int fd = OpenRegularFile(path, O_RDWR, (extra & O_CREAT) != 0, error);
    if (fd < 0) return error;
    out = std::make_unique<PosixFile>(fd);
    return kErrNone;
  }

  PathKind Kind(const std::string& path) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return PathKind::kMissing;
    return S_ISDIR(st.st_mode) ? PathKind::kFolder : PathKind::kFile;
  }

  int FileSize(const std::string& path, uint64_t& size) override {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return ErrorFromErrno(errno);
    size = static_cast<uint64_t>(st.st_size);
    return kErrNone;
  }

  int CreateFolder(const std::string& path) override {
    if (::mkdir(path.c_str(), 0777) != 0) return ErrorFromErrno(errno);
    return kErrNone;
  }

  int Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return ErrorFromErrno(errno);
    return kErrNone;
  }

  int Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return ErrorFromErrno(errno);
    return kErrNone;
  }

  int RenameNoReplace(const std::string& from, const std::string& to) override {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return kErrNone;
    if (errno == EEXIST) return kErrFileAlreadyExists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return ErrorFromErrno(errno);
    // A file system without the flag (some network shares): a hard link fails just as
    // surely when the name is taken.
    if (::link(from.c_str(), to.c_str()) == 0) {
      ::unlink(from.c_str());
      return kErrNone;
    }
    if (errno == EEXIST) return kErrFileAlreadyExists;
    return FileEnv::RenameNoReplace(from, to);
  }

  std::string NamesStamp(const std::string& folder) override {
    struct stat st;
    struct timespec now;
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::clock_gettime(CLOCK_REALTIME, &now) != 0)
      return {};
    auto ns = [](const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    // A change of a name sets the folder's change time (which no program can set back)
    // to the clock's tick; a second change within the same tick would leave it.
    if (ns(now) - std::max(ns(st.st_ctim), ns(st.st_mtim)) < kNamesSettle) return {};
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%llx:%llx:%llx:%llx", static_cast<unsigned long long>(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino), static_cast<unsigned long long>(ns(st.st_ctim)),
                  static_cast<unsigned long long>(ns(st.st_mtim)));
    return stamp;
  }

  bool IsLocalFolder(const std::string& folder) override {
    struct statfs st;
    if (::statfs(folder.c_str(), &st) != 0) return false;
    // Disk and memory file systems only; NFS, SMB/CIFS, FUSE and anything unknown count
    // as a share.
    switch (static_cast<unsigned long>(st.f_type)) {
      case 0xEF53UL:      // ext2, ext3, ext4
      case 0x58465342UL:  // xfs
      case 0x9123683EUL:  // btrfs
      case 0x01021994UL:  // tmpfs
      case 0xF2F52010UL:  // f2fs
      case 0x2FC12FC1UL:  // zfs
      case 0x794C7630UL:  // overlay
      case 0x3153464AUL:  // jfs
      case 0x52654973UL:  // reiserfs
        return true;
      default:
        return false;
    }
  }

  int SyncFolder(const std::string& path) override {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return ErrorFromErrno(errno);
    int r = ::fsync(fd);
    int e = errno;
    ::close(fd);
    return r == 0 ? kErrNone : ErrorFromErrno(e);
  }
};

}  // namespace

int FileEnv::OpenIn(const FolderFd& folder, const std::string& name, bool create, std::unique_ptr<OpenFile>& out,
                    bool* created) {
  int error = kErrNone;
  const int fd = OpenRegularFileIn(folder, name, O_RDWR, create, error, created);
  if (fd < 0) return error;
  out = std::make_unique<PosixFile>(fd);
  return kErrNone;
}

int FileEnv::RenameIn(const FolderFd& fromFolder, const std::string& from, const FolderFd& toFolder,
                      const std::string& to) {
  if (!fromFolder.IsOpen() || !toFolder.IsOpen()) return kErrPathNotFound;
  if (::renameat(fromFolder.Fd(), from.c_str(), toFolder.Fd(), to.c_str()) != 0) return ErrorFromErrno(errno);
  return kErrNone;
}

FileEnv& FileEnv::Posix() {
  static PosixEnv env;
  return env;
}

}  // namespace krt
