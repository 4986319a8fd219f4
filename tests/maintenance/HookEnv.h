#pragma once
// A file environment for backup and restore tests that acts at a chosen open.

#include <functional>
#include <memory>
#include <string>

#include "common/FileEnv.h"

namespace krt::test {

// Passes everything to the real disk; at the first open of a file named `name` in a
// folder whose path ends with `folderEnd`, runs `swap` just after the open (another user
// renaming a link into the name while the copy runs, another program trying to save).
class HookEnv final : public FileEnv {
 public:
  HookEnv(std::string folderEnd, std::string name, std::function<void()> swap)
      : folderEnd_(std::move(folderEnd)), name_(std::move(name)), swap_(std::move(swap)) {}
  int Open(const std::string& p, std::unique_ptr<OpenFile>& out) override { return Posix().Open(p, out); }
  int OpenExisting(const std::string& p, std::unique_ptr<OpenFile>& out) override {
    return Posix().OpenExisting(p, out);
  }
  int OpenForReading(const std::string& p, std::unique_ptr<OpenFile>& out) override {
    return Posix().OpenForReading(p, out);
  }
  int OpenIn(const FolderFd& folder, const std::string& name, bool create, std::unique_ptr<OpenFile>& out,
             bool* created) override {
    const int e = Posix().OpenIn(folder, name, create, out, created);
    if (e == kErrNone && swap_ && name == name_ && folder.Path().ends_with(folderEnd_)) {
      swap_();
      swap_ = nullptr;
      swapped_ = true;
    }
    return e;
  }
  PathKind Kind(const std::string& p) override { return Posix().Kind(p); }
  int FileSize(const std::string& p, uint64_t& s) override { return Posix().FileSize(p, s); }
  int CreateFolder(const std::string& p) override { return Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return Posix().Remove(p); }
  int Rename(const std::string& a, const std::string& b) override { return Posix().Rename(a, b); }
  int SyncFolder(const std::string& p) override { return Posix().SyncFolder(p); }
  bool IsLocalFolder(const std::string& p) override { return Posix().IsLocalFolder(p); }
  bool Swapped() const { return swapped_; }

 private:
  std::string folderEnd_, name_;
  std::function<void()> swap_;
  bool swapped_ = false;
};

}  // namespace krt::test
