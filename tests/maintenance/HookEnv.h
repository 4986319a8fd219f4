#pragma once
// What the backup and restore tests share: file environments that act at a chosen open
// or record the order of opens, syncs and renames, and an operator that agrees.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/FileEnv.h"
#include "common/Operator.h"

namespace krt::test {

// The real disk for everything a test environment below does not change.
class PassThroughEnv : public FileEnv {
 public:
  int Open(const std::string& p, std::unique_ptr<OpenFile>& out) override { return Posix().Open(p, out); }
  int OpenExisting(const std::string& p, std::unique_ptr<OpenFile>& out) override {
    return Posix().OpenExisting(p, out);
  }
  int OpenForReading(const std::string& p, std::unique_ptr<OpenFile>& out) override {
    return Posix().OpenForReading(p, out);
  }
  PathKind Kind(const std::string& p) override { return Posix().Kind(p); }
  int FileSize(const std::string& p, uint64_t& s) override { return Posix().FileSize(p, s); }
  int CreateFolder(const std::string& p) override { return Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return Posix().Remove(p); }
  int Rename(const std::string& a, const std::string& b) override { return Posix().Rename(a, b); }
  int SyncFolder(const std::string& p) override { return Posix().SyncFolder(p); }
  bool IsLocalFolder(const std::string& p) override { return Posix().IsLocalFolder(p); }
};

// Agrees to every question of a backup or a restore.
struct Yes : Operator {
  MsgAnswer Ask(const OperatorMessage& m) override {
    return m.buttons == MsgButtons::kOk ? MsgAnswer::kOk : MsgAnswer::kYes;
  }
};

// Passes everything to the real disk; at the first open of a file named `name` in a
// folder whose path ends with `folderEnd`, runs `swap` just after the open (another user
// renaming a link into the name while the copy runs, another program trying to save).
class HookEnv final : public PassThroughEnv {
 public:
  HookEnv(std::string folderEnd, std::string name, std::function<void()> swap)
      : folderEnd_(std::move(folderEnd)), name_(std::move(name)), swap_(std::move(swap)) {}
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
  bool Swapped() const { return swapped_; }

 private:
  std::string folderEnd_, name_;
  std::function<void()> swap_;
  bool swapped_ = false;
};


// Passes everything to the real disk and records, in order, each file opened inside a
// folder ("open <path>"), each sync of such a file ("sync <path>") and each rename of
// a name inside a folder ("rename <from> <to>").
class OrderEnv final : public PassThroughEnv {
 public:
  int OpenIn(const FolderFd& folder, const std::string& name, bool create, std::unique_ptr<OpenFile>& out,
             bool* created) override {
    std::unique_ptr<OpenFile> real;
    if (int e = Posix().OpenIn(folder, name, create, real, created); e != kErrNone) return e;
    events.push_back("open " + folder.Path() + name);
    out = std::make_unique<File>(*this, std::move(real), folder.Path() + name);
    return kErrNone;
  }
  int RenameIn(const FolderFd& a, const std::string& an, const FolderFd& b, const std::string& bn) override {
    events.push_back("rename " + a.Path() + an + " " + b.Path() + bn);
    return Posix().RenameIn(a, an, b, bn);
  }

  std::vector<std::string> events;

 private:
  class File final : public OpenFile {
   public:
    File(OrderEnv& env, std::unique_ptr<OpenFile> real, std::string path)
        : env_(env), real_(std::move(real)), path_(std::move(path)) {}
    int ReadAt(uint64_t o, std::span<uint8_t> b, std::size_t& g) override { return real_->ReadAt(o, b, g); }
    int WriteAt(uint64_t o, std::span<const uint8_t> d) override { return real_->WriteAt(o, d); }
    int Size(uint64_t& s) override { return real_->Size(s); }
    int Lock(uint64_t o, uint64_t l, bool x) override { return real_->Lock(o, l, x); }
    int Unlock(uint64_t o, uint64_t l) override { return real_->Unlock(o, l); }
    int TestLocked(uint64_t o, uint64_t l, bool& e) override { return real_->TestLocked(o, l, e); }
    int Sync() override {
      env_.events.push_back("sync " + path_);
      return real_->Sync();
    }
    int SyncData() override {
      env_.events.push_back("sync " + path_);
      return real_->SyncData();
    }
    int Truncate(uint64_t size) override { return real_->Truncate(size); }
    int Close() override { return real_->Close(); }
    int Stat(struct stat& st) override { return real_->Stat(st); }
    int SetTimesAndMode(const struct timespec (&t)[2], mode_t m) override { return real_->SetTimesAndMode(t, m); }

   private:
    OrderEnv& env_;
    std::unique_ptr<OpenFile> real_;
    std::string path_;
  };
};

}  // namespace krt::test
