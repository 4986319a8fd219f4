#pragma once
// What another user of a shared folder may put where the suite expects one of its
// files: a link to a file outside the folder or to another file inside it, a pipe, a
// device or a folder. With the state of a file (bytes and times) to show that nothing
// changed through such an entry, a time limit that ends a test which waits, and a log
// of the refusals the file seam tells.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/FileEnv.h"
#include "support/TempDir.h"

namespace krt::test {

enum class Plant { kLinkOutside, kLinkInside, kPipe, kDevice, kFolder };

inline const std::vector<Plant>& AllPlants() {
  static const std::vector<Plant> all{Plant::kLinkOutside, Plant::kLinkInside, Plant::kPipe, Plant::kDevice,
                                      Plant::kFolder};
  return all;
}

inline const char* PlantName(Plant p) {
  switch (p) {
    case Plant::kLinkOutside: return "link to a file outside";
    case Plant::kLinkInside: return "link to a file inside";
    case Plant::kPipe: return "pipe";
    case Plant::kDevice: return "device";
    case Plant::kFolder: return "folder";
  }
  return "?";
}

// The word the refusal message uses for the entry.
inline const char* PlantWord(Plant p) {
  switch (p) {
    case Plant::kLinkOutside:
    case Plant::kLinkInside: return "シンボリックリンク";
    case Plant::kPipe: return "名前付きパイプ";
    case Plant::kDevice: return "デバイス";
    case Plant::kFolder: return "フォルダ";
  }
  return "?";
}

// Puts the entry at `path`; a link leads to `outside` or `inside` (regular files the
// caller made). False where this machine cannot make it (a device needs the right).
inline bool PlantAt(Plant p, const std::string& path, const std::string& outside, const std::string& inside) {
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  switch (p) {
    case Plant::kLinkOutside: return ::symlink(outside.c_str(), path.c_str()) == 0;
    case Plant::kLinkInside: return ::symlink(inside.c_str(), path.c_str()) == 0;
    case Plant::kPipe: return ::mkfifo(path.c_str(), 0666) == 0;
    case Plant::kDevice: return ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;  // as /dev/null
    case Plant::kFolder: return ::mkdir(path.c_str(), 0777) == 0;
  }
  return false;
}

// A file's bytes, size, mode and times: equal before and after means untouched.
struct FileState {
  std::string bytes;
  off_t size = -1;
  mode_t mode = 0;
  struct timespec mtime {}, ctime {};
  bool operator==(const FileState& o) const {
    return bytes == o.bytes && size == o.size && mode == o.mode && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
  }
};

inline FileState StateOf(const std::string& path) {
  FileState s;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return s;
  s.bytes = ReadFileBytes(path);
  s.size = st.st_size;
  s.mode = st.st_mode;
  s.mtime = st.st_mtim;
  s.ctime = st.st_ctim;
  return s;
}

// Ends the whole test program (a failure) when the scope has not been left in time: a
// step that waits on a pipe would otherwise hang the run.
class TimeLimit {
 public:
  explicit TimeLimit(unsigned seconds) { ::alarm(seconds); }
  ~TimeLimit() { ::alarm(0); }
  TimeLimit(const TimeLimit&) = delete;
  TimeLimit& operator=(const TimeLimit&) = delete;
};

// The refusals told while it stands.
class RefusalLog {
 public:
  RefusalLog() {
    before_ = SetRefusalListener([this](const std::string& path, const std::string& text) {
      told.emplace_back(path, text);
    });
  }
  ~RefusalLog() { SetRefusalListener(std::move(before_)); }
  RefusalLog(const RefusalLog&) = delete;
  RefusalLog& operator=(const RefusalLog&) = delete;
  // Whether a refusal named the path and held the word.
  bool Told(const std::string& path, const std::string& word) const {
    for (const auto& [p, text] : told)
      if (p == path && text.find(path) != std::string::npos && text.find(word) != std::string::npos) return true;
    return false;
  }
  std::vector<std::pair<std::string, std::string>> told;

 private:
  RefusalListener before_;
};

}  // namespace krt::test
