#pragma once
// The one seam through which the suite reaches the disk. Every data file goes through
// an OpenFile of this environment; tests put an environment in its place that fails
// on purpose (no space, an I/O error, a lock held elsewhere).
//
// Calls return an error number: 0 on success, kErrLocked (70) when another open file
// holds a conflicting lock, other numbers for other failures.

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace krt {

// Error numbers handed back by the file store. Only kErrLocked is ever told apart by
// the callers; the others name the failure for the operator's message.
enum FileError : int {
  kErrNone = 0,
  kErrBadFileNumber = 52,
  kErrFileNotFound = 53,
  kErrBadFileMode = 54,
  kErrFileAlreadyOpen = 55,
  kErrIo = 57,
  kErrFileAlreadyExists = 58,
  kErrBadRecordLength = 59,
  kErrDiskFull = 61,
  kErrBadRecordNumber = 63,
  kErrTooManyFiles = 67,
  kErrLocked = 70,
  kErrPathFileAccess = 75,
  kErrPathNotFound = 76,
  kErrNotLocked = 158,
  // A symbolic link, pipe, device or folder where a file of the suite belongs: refused,
  // never followed or opened for reading and writing.
  kErrNotRegularFile = 160,
};

// Maps an errno value to the suite's error numbers.
int ErrorFromErrno(int e);
// The same for a read, a write or a lock of bytes of an open file: there a lock that
// the file server enforces (a share with byte-range locks) comes back as EACCES or
// EAGAIN, and is the record locked elsewhere (kErrLocked), to which the retry rule
// applies. At an open, EACCES stays a missing right.
int ErrorFromIoErrno(int e);

// One open file. Locks belong to the open file, like a handle on the platform the
// files come from: a lock taken through one OpenFile conflicts with every other
// OpenFile of the same file, in this process or another, and survives the close of
// any other descriptor.
class OpenFile {
 public:
  virtual ~OpenFile() = default;
  // Reads up to buf.size() bytes at offset; `got` is what was there (short at the end).
  virtual int ReadAt(uint64_t offset, std::span<uint8_t> buf, std::size_t& got) = 0;
  virtual int WriteAt(uint64_t offset, std::span<const uint8_t> data) = 0;
  // Writes the parts one after another from `offset` on: where the system can, as one
  // statement (a rebuild's tables come in thousands of pieces), else part by part.
  virtual int WriteAtV(uint64_t offset, std::span<const std::span<const uint8_t>> parts) {
    for (std::span<const uint8_t> part : parts) {
      if (int e = WriteAt(offset, part); e != 0) return e;
      offset += part.size();
    }
    return 0;
  }
  virtual int Size(uint64_t& size) = 0;
  // Size, for a file whose folder lies on this PC: asked without reading the file's
  // times. A file system that stamps a change finer once its times were read (ext4 on
  // this system's kernels) would otherwise write the file's inode again at the next
  // write of each file a save asked the length of.
  virtual int LocalSize(uint64_t& size) { return Size(size); }
  // Exclusive or shared lock of a byte range; kErrLocked when another open file holds a
  // conflicting lock. Never waits.
  virtual int Lock(uint64_t offset, uint64_t length, bool exclusive) = 0;
  virtual int Unlock(uint64_t offset, uint64_t length) = 0;
  // Whether another open file holds a lock that conflicts with an exclusive lock of the
  // range (this open file's own locks never conflict).
  virtual int TestLocked(uint64_t offset, uint64_t length, bool& lockedElsewhere) = 0;
  // Forces what was written to the disk.
  virtual int Sync() { return 0; }
  // Cuts or extends the file to `size` bytes; the file stays the same file for every
  // other program that has it open.
  virtual int Truncate(uint64_t /*size*/) { return kErrIo; }
  // Forces the written bytes (and what is needed to read them back) to the disk, not
  // the times of the file.
  virtual int SyncData() { return Sync(); }
  // Asks the system to begin writing the range's written bytes to the disk now, without
  // waiting (length 0: to the end of the file), so that a later SyncData finds less to
  // wait for. Only a hint: it forces nothing, and a file that cannot do it does nothing.
  virtual void StartWriteBack(uint64_t /*offset*/, uint64_t /*length*/) {}
  // Closes the file. A failure (a network folder may report a lost write only here) is
  // returned; the file is closed either way.
  virtual int Close() { return 0; }
  // Whether this open file is still the file the path names (not removed, not
  // replaced by a rename): only then may a file kept open be used again for the path.
  virtual bool IsAt(const std::string& /*path*/) { return false; }
  // The file's first `length` bytes as a read-only map shared with the page cache, so
  // that a read of a local file can use its bytes in place: null where the file cannot
  // be mapped. The caller never touches the map past the length it knows the file to
  // have (a page past the end faults). What a map once gave stays valid until Close, a
  // longer map taken later included; writes still go through WriteAt.
  virtual const uint8_t* MapForRead(uint64_t /*length*/) { return nullptr; }
  // For applying a write unit: the file's bytes from `from` up to `to`, cut to the
  // file's length (`end`), writable in place through a map shared with the page cache,
  // where the disk holds every one of them already (a page written into a hole through
  // a map must find room on the disk when it is first written, and a full disk could
  // then only stop the program). The address of the file's first byte, valid until
  // Close; null (statements then) where the file cannot be mapped so.
  virtual uint8_t* MapForWrite(uint64_t /*from*/, uint64_t /*to*/, uint64_t& end) {
    end = 0;
    return nullptr;
  }
  // For applying a write unit through that map: whether no page of the file's bytes
  // from `from` up to `to` holds writes not yet on the disk. A clean page written
  // through the map faults to be made writable again, dearer than a statement (the
  // file system then marks every block of a large page as changed); a page still dirty
  // takes a store through the map for next to nothing. False where it cannot tell.
  virtual bool PagesClean(uint64_t /*from*/, uint64_t /*to*/) { return false; }
  // What the open file is (type, owner, mode, times), asked of the file itself.
  virtual int Stat(struct stat& /*st*/) { return kErrIo; }
  // Gives the open file these last-access and last-write times and this mode (no
  // set-id or sticky bit is ever given): the file itself, not whatever its name shows now.
  virtual int SetTimesAndMode(const struct timespec (& /*times*/)[2], mode_t /*mode*/) { return kErrIo; }
};

// A folder opened once, its own name not followed: a folder that other users of a
// shared folder can change (a backup set, the folders a set is put in place through) has
// its files made, listed, read, renamed and removed through this descriptor, never by a
// path walked again, so no link swapped in meanwhile is ever followed.
class FolderFd {
 public:
  FolderFd() = default;
  FolderFd(FolderFd&& o) noexcept : fd_(o.fd_), path_(std::move(o.path_)) { o.fd_ = -1; }
  FolderFd& operator=(FolderFd&& o) noexcept;
  FolderFd(const FolderFd&) = delete;
  FolderFd& operator=(const FolderFd&) = delete;
  ~FolderFd() { Close(); }

  // Opens `path` as a folder. A link or any other kind of name is refused
  // (kErrNotRegularFile, for the caller to tell); a missing one is kErrPathNotFound.
  // `followLink`: a link at the last name is followed, for a folder the administrator
  // names in the settings beside the programs (the data folder), which may be a link.
  int Open(const std::string& path, bool followLink = false);
  // Opens the folder `name` inside `parent` the same way.
  int OpenIn(const FolderFd& parent, const std::string& name);
  // A second descriptor of the folder `other` holds open.
  int OpenSame(const FolderFd& other);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The path it was opened by, ending in "/": for messages, never for reaching a file.
  const std::string& Path() const { return path_; }
  // What `name` inside is, its own name looked at (a link is not followed); false when
  // it is missing or cannot be asked.
  bool StatIn(const std::string& name, struct stat& st) const;
  // The names inside, without "." and "..", sorted; false when they cannot be read.
  bool Names(std::vector<std::string>& names) const;
  // Removes the file (not a folder) `name` inside; a missing one counts as removed.
  int RemoveIn(const std::string& name) const;
  // Makes the folder `name` inside, with the mode of this folder (its search bits kept,
  // never writable by others) and its group.
  int MakeFolderIn(const std::string& name) const;
  // Removes the empty folder `name` inside (never a link or a file).
  int RemoveFolderIn(const std::string& name) const;
  // Forces the folder's entries to the disk.
  int Sync() const;
  // Whether this and `other` are one folder on the disk.
  bool SameAs(const FolderFd& other) const;

 private:
  int fd_ = -1;
  std::string path_;
};

// Kind of a path on disk.
enum class PathKind { kMissing, kFile, kFolder };

class FileEnv {
 public:
  virtual ~FileEnv() = default;
  // Opens a file for reading and writing, creating it empty when missing; a missing
  // folder makes the open fail.
  virtual int Open(const std::string& path, std::unique_ptr<OpenFile>& out) = 0;
  // Opens an existing file for reading and writing; a missing file fails with
  // kErrFileNotFound and is not created.
  virtual int OpenExisting(const std::string& path, std::unique_ptr<OpenFile>& out) {
    return Kind(path) == PathKind::kMissing ? kErrFileNotFound : Open(path, out);
  }
  // Opens an existing file for reading only: for asking about its locks, which needs no
  // right to write it (a read-only file is asked about as any other).
  virtual int OpenForReading(const std::string& path, std::unique_ptr<OpenFile>& out) {
    return OpenExisting(path, out);
  }
  virtual PathKind Kind(const std::string& path) = 0;
  virtual int FileSize(const std::string& path, uint64_t& size) = 0;
  virtual int CreateFolder(const std::string& path) = 0;
  virtual int Remove(const std::string& path) = 0;
  virtual int Rename(const std::string& from, const std::string& to) = 0;
  // Renames, but never over an existing file: kErrFileAlreadyExists when `to` exists.
  // This default asks first; the real disk does it in one step.
  virtual int RenameNoReplace(const std::string& from, const std::string& to) {
    if (Kind(to) != PathKind::kMissing) return kErrFileAlreadyExists;
    return Rename(from, to);
  }
  // Forces a folder's entries (a rename into it) to the disk.
  virtual int SyncFolder(const std::string& path) { return path.empty() ? kErrPathNotFound : 0; }
  // Whether the folder lies on a file system of this PC, where closing a file reports
  // nothing that its writes did not. A network share (or a file system not known to be
  // local) is false: its close is where a lost write is reported.
  virtual bool IsLocalFolder(const std::string& /*folder*/) { return false; }
  // A stamp of the names in a folder: it changes whenever a name in it is made, removed
  // or renamed (a file replaced, a link put in a file's place). Empty where the folder
  // cannot tell, and where its names changed so lately that a change within the same
  // tick of the file system's clock could leave the stamp as it was.
  virtual std::string NamesStamp(const std::string& /*folder*/) { return {}; }

  // Opens `name` inside `folder` for reading and writing by the one file rule
  // (OpenRegularFileIn), created where missing only with `create` (`created` says so).
  virtual int OpenIn(const FolderFd& folder, const std::string& name, bool create, std::unique_ptr<OpenFile>& out,
                     bool* created = nullptr);
  // Renames `from` inside `fromFolder` to `to` inside `toFolder` (a name there replaced).
  virtual int RenameIn(const FolderFd& fromFolder, const std::string& from, const FolderFd& toFolder,
                       const std::string& to);

  // The environment of the real disk.
  static FileEnv& Posix();
};

// The one rule for every file the suite opens in the data folder, the program folder
// and a backup set, which other users of a shared folder may have placed: the name is
// opened without following a symbolic link and without waiting (a pipe would stop the
// program), and must be a regular file; anything else is refused with
// kErrNotRegularFile and told (TellRefusedFile). A file that is missing is created
// only with `create`, exclusively, and given the mode and group of its folder
// (NewFileModeAndGroup); `created` says whether this open made it. `access` is
// O_RDONLY, O_WRONLY or O_RDWR. The descriptor (close-on-exec, blocking again) or -1,
// with `error` set to the suite's number.
int OpenRegularFile(const std::string& path, int access, bool create, int& error, bool* created = nullptr);
// The same rule for `name` inside an opened folder: a new file takes the mode and group
// of that folder's "KANRI.KRT", else the folder's own (NewFileModeAndGroupIn).
int OpenRegularFileIn(const FolderFd& folder, const std::string& name, int access, bool create, int& error,
                      bool* created = nullptr);

// How a name that is no regular file is called in a message ("シンボリックリンク",
// "名前付きパイプ", "デバイス", "フォルダ", "ソケット"); empty for a regular file or a
// missing name. The name itself is looked at, a link is not followed.
std::string IrregularKindOf(const std::string& path);
// The operator's message for a refused name: which file, and why.
std::string RefusedFileText(const std::string& path, const std::string& kind);
// Refused names are told through one listener, which a program points at its operator
// (tests at a list); without one they are refused silently. Returns the one before.
using RefusalListener = std::function<void(const std::string& path, const std::string& text)>;
RefusalListener SetRefusalListener(RefusalListener listener);
// Tells the listener that `path` (of the kind given) was refused.
void TellRefusedFile(const std::string& path, const std::string& kind);
// Tells the listener of a refusal with its own text.
void TellRefusal(const std::string& path, const std::string& text);

// The mode and group a file the suite creates takes, so that every user of a shared
// folder can go on using it whatever the creator's umask and group: those of the
// folder's management file "KANRI.KRT" where the folder holds one, else the folder's
// own without its search bits. The owner may always read and write it. False when
// neither can be asked.
bool NewFileModeAndGroup(const std::string& path, mode_t& mode, gid_t& group);
bool NewFileModeAndGroupIn(const FolderFd& folder, mode_t& mode, gid_t& group);
// Gives an open file that mode and group (a group the user is no member of stays as
// it is: only the file system may refuse it).
void GiveModeAndGroup(int fd, mode_t mode, gid_t group);

// Byte range far beyond any record, on which every open of a data file takes a shared
// lock, so that "is this file open in another program" can be asked with an exclusive
// lock of the same range.
constexpr uint64_t kInUseSentinelOffset = uint64_t{1} << 62;
constexpr uint64_t kInUseSentinelLength = 1;

}  // namespace krt
