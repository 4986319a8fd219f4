#pragma once
// The file utilities of backup, restore and initialisation: a copy that carries the
// source's time stamps and read-only state and never leaves a half file under the
// target's name, and a deletion that removes regular files only.

#include <sys/stat.h>

#include <functional>
#include <string>

namespace krt {

// What a name is, the name itself looked at (a link is not followed).
enum class NameKind { kMissing, kFile, kFolder, kOther };
NameKind KindOfName(const std::string& path);

// Copies `source` (a regular file) to `target`: written under a temporary name in the
// target's folder, given the source's last-access and last-write times and its
// read-only state, forced to the disk, then renamed over the target. A target that was
// there keeps its mode and group; a new one takes those of the folder's management
// file, or the source's mode and the folder's group. False, with the target as it was,
// when the source or the target is a link, a pipe, a device or a folder (told as a
// refused file), the target is a read-only file, or any step fails. Linux keeps no
// settable creation time; the copy's is the time it was made.
// `accept`, where given, is asked with the source open (its times taken already) and may
// refuse it (false) before anything is written.
bool CopyFileKeepTimes(const std::string& source, const std::string& target,
                       const std::function<bool(int fd, const struct stat& st)>& accept = {});

// Removes a regular file; a name that does not exist counts as removed. A folder, a
// link or any other kind of name is never removed (false).
bool RemoveRegularFile(const std::string& path);

}  // namespace krt
