#pragma once
// A file environment that kills its own process at a chosen file write: the write is
// begun (the first half of its bytes reaches the file, as a write the kernel had not
// finished) and the process gets SIGKILL. Counts every write, so a run without a kill
// tells how many points a sequence has. Everything else is passed to the real disk.

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

#include "common/FileEnv.h"

namespace krt::test {

class KillEnv final : public FileEnv {
 public:
  // The process dies at write number `n` counted from now (0: the next write); -1 never.
  void KillAtWrite(int n) { killAt_ = n < 0 ? -1 : writes_ + n; }
  // Called before each write with its number (for a test that waits for a point).
  void BeforeWrite(std::function<void(int)> f) { before_ = std::move(f); }
  int Writes() const { return writes_; }
  // Renames count among the writes, the process dying just before the rename (for runs
  // whose steps are renames as well as writes).
  void CountRenames(bool on) { renames_ = on; }
  // Syncs do nothing (a killed process loses nothing it wrote; sweeps of runs that sync
  // every file would spend their time waiting for the disk).
  void SkipSyncs(bool on) { skipSyncs_ = on; }

  int Open(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    std::unique_ptr<OpenFile> real;
    if (int e = FileEnv::Posix().Open(path, real); e != 0) return e;
    out = std::make_unique<File>(*this, std::move(real));
    return 0;
  }
  int OpenExisting(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    std::unique_ptr<OpenFile> real;
    if (int e = FileEnv::Posix().OpenExisting(path, real); e != 0) return e;
    out = std::make_unique<File>(*this, std::move(real));
    return 0;
  }
  int OpenIn(const FolderFd& folder, const std::string& name, bool create, std::unique_ptr<OpenFile>& out,
             bool* created = nullptr) override {
    std::unique_ptr<OpenFile> real;
    if (int e = FileEnv::Posix().OpenIn(folder, name, create, real, created); e != 0) return e;
    out = std::make_unique<File>(*this, std::move(real));
    return 0;
  }
  int RenameIn(const FolderFd& a, const std::string& an, const FolderFd& b, const std::string& bn) override {
    RenamePoint();
    return FileEnv::Posix().RenameIn(a, an, b, bn);
  }
  PathKind Kind(const std::string& p) override { return FileEnv::Posix().Kind(p); }
  int FileSize(const std::string& p, uint64_t& s) override { return FileEnv::Posix().FileSize(p, s); }
  int CreateFolder(const std::string& p) override { return FileEnv::Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return FileEnv::Posix().Remove(p); }
  int Rename(const std::string& a, const std::string& b) override {
    RenamePoint();
    return FileEnv::Posix().Rename(a, b);
  }
  int RenameNoReplace(const std::string& a, const std::string& b) override {
    RenamePoint();
    return FileEnv::Posix().RenameNoReplace(a, b);
  }
  int SyncFolder(const std::string& p) override { return skipSyncs_ ? 0 : FileEnv::Posix().SyncFolder(p); }

 private:
  class File final : public OpenFile {
   public:
    File(KillEnv& env, std::unique_ptr<OpenFile> real) : env_(env), real_(std::move(real)) {}
    int ReadAt(uint64_t o, std::span<uint8_t> b, std::size_t& g) override { return real_->ReadAt(o, b, g); }
    int WriteAt(uint64_t o, std::span<const uint8_t> d) override {
      const int n = env_.writes_++;
      if (env_.before_) env_.before_(n);
      if (n == env_.killAt_) {
        real_->WriteAt(o, d.first(d.size() / 2));
        ::kill(::getpid(), SIGKILL);
        ::pause();
      }
      return real_->WriteAt(o, d);
    }
    int Size(uint64_t& s) override { return real_->Size(s); }
    int Lock(uint64_t o, uint64_t l, bool x) override { return real_->Lock(o, l, x); }
    int Unlock(uint64_t o, uint64_t l) override { return real_->Unlock(o, l); }
    int TestLocked(uint64_t o, uint64_t l, bool& e) override { return real_->TestLocked(o, l, e); }
    int Sync() override { return env_.skipSyncs_ ? 0 : real_->Sync(); }
    int Truncate(uint64_t size) override { return real_->Truncate(size); }
    int SyncData() override { return env_.skipSyncs_ ? 0 : real_->SyncData(); }
    int Close() override { return real_->Close(); }
    int Stat(struct stat& st) override { return real_->Stat(st); }
    int SetTimesAndMode(const struct timespec (&t)[2], mode_t m) override { return real_->SetTimesAndMode(t, m); }

   private:
    KillEnv& env_;
    std::unique_ptr<OpenFile> real_;
  };

  void RenamePoint() {
    if (!renames_) return;
    const int n = writes_++;
    if (before_) before_(n);
    if (n == killAt_) {
      ::kill(::getpid(), SIGKILL);
      ::pause();
    }
  }

  // Counted from the threads of a run at once (a rebuild writes each table's files on
  // the thread that built it).
  std::atomic<int> writes_ = 0;
  int killAt_ = -1;
  bool renames_ = false, skipSyncs_ = false;
  std::function<void(int)> before_;
};

}  // namespace krt::test
