#pragma once
// A file environment that fails on purpose: after a given number of writes every
// further write fails (a full disk or an I/O error), every read fails, or every open
// fails. Everything else is passed to the real disk.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/FileEnv.h"

namespace krt::test {

class FaultEnv final : public FileEnv {
 public:
  // Writes allowed before the failures start; negative = never fail.
  void FailWritesAfter(int writes, int error = kErrDiskFull) {
    writesLeft_ = writes;
    writeError_ = error;
  }
  void FailOpens(int error) { openError_ = error; }
  // Syncs allowed before every further sync fails (an I/O error found at the sync);
  // negative = never fail.
  void FailSyncsAfter(int syncs, int error = kErrIo) {
    syncsLeft_ = syncs;
    syncError_ = error;
  }
  // Every close fails (a write lost on a network folder) while set.
  void FailCloses(int error) { closeError_ = error; }
  // Every read fails (an I/O error) while set.
  void FailReads(bool fail, int error = kErrIo) {
    failReads_ = fail;
    readError_ = error;
  }
  // Whether the data folder counts as a local file system (else as a share).
  void SetLocal(bool local) { local_ = local; }
  // Whether a write unit may write its files in place through a map (the real disk's
  // own answer then); off, every write is a statement and can be made to fail.
  void MapWrites(bool on) { mapWrites_ = on; }
  // What a write unit writing in place is told of the pages there: the real disk's
  // answer (0), every page clean (1) or some page dirty (-1).
  void PagesCleanAnswer(int answer) { cleanAnswer_ = answer; }
  // The real disk's answers that some page asked about was dirty.
  int DirtyAnswers() const { return dirtyAnswers_; }
  // Whether the folders' names stamps are asked of the real disk (none otherwise).
  void StampNames(bool on) { stampNames_ = on; }
  int StampQuestions() const { return stampQuestions_; }
  int WriteMapAsks() const { return writeMapAsks_; }
  int Writes() const { return writes_; }
  // Writes made on another thread than the one that made the environment.
  int WritesElsewhere() const { return writesElsewhere_; }
  // Files opened and closed on the disk.
  int Opens() const { return opens_; }
  int Closes() const { return closes_; }
  // Questions whether bytes are locked elsewhere.
  int LockQuestions() const { return questions_; }
  // Read statements and the bytes they gave; maps asked for.
  int Reads() const { return reads_; }
  uint64_t ReadBytes() const { return readBytes_; }
  int MapAsks() const { return mapAsks_; }
  // Maps the files made anew (an ask the file's map so far did not serve), and
  // questions whether an open file still is the file its name shows.
  int NewMaps() const { return newMaps_; }
  int NameQuestions() const { return nameQuestions_; }
  // Questions what a path is (a file, a folder, nothing).
  int KindQuestions() const { return kindQuestions_; }
  // Questions of an open file's length, by the path it was opened by.
  std::map<std::string, int> LengthQuestions() const {
    std::lock_guard<std::mutex> lock(lengthsMutex_);
    return lengths_;
  }
  void ClearLengthQuestions() {
    std::lock_guard<std::mutex> lock(lengthsMutex_);
    lengths_.clear();
  }
  // Writes to the one file whose path ends with `name` fail after `writes` more of them
  // (negative: never), `failures` of them (negative: every one after); the other files
  // are written as ever. Its writes so far are WritesToFile().
  void FailWritesToFile(const std::string& name, int writes, int error = kErrDiskFull, int failures = -1) {
    std::lock_guard<std::mutex> lock(fileFaultMutex_);
    faultFile_ = name;
    faultFileLeft_ = writes;
    faultFileError_ = error;
    faultFileFailures_ = failures;
  }
  int WritesToFile() const { return faultFileWrites_; }
  // Every truncate of a file whose path ends with `name` fails (an empty name: none).
  void FailTruncatesOf(const std::string& name, int error = kErrIo) {
    std::lock_guard<std::mutex> lock(fileFaultMutex_);
    truncateFault_ = name;
    truncateError_ = error;
  }
  // Called with the path before each question whether bytes are locked elsewhere (a
  // test takes a lock elsewhere at a chosen moment).
  void OnLockQuestion(std::function<void(const std::string& path)> f) { onLockQuestion_ = std::move(f); }

  int Open(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    if (openError_ != 0) return openError_;
    std::unique_ptr<OpenFile> real;
    if (int e = FileEnv::Posix().Open(path, real); e != 0) return e;
    ++opens_;
    out = std::make_unique<File>(*this, std::move(real), path);
    return 0;
  }
  int OpenExisting(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    if (openError_ != 0) return openError_;
    std::unique_ptr<OpenFile> real;
    if (int e = FileEnv::Posix().OpenExisting(path, real); e != 0) return e;
    ++opens_;
    out = std::make_unique<File>(*this, std::move(real), path);
    return 0;
  }
  int OpenIn(const FolderFd& folder, const std::string& name, bool create, std::unique_ptr<OpenFile>& out,
             bool* created = nullptr) override {
    if (openError_ != 0) return openError_;
    std::unique_ptr<OpenFile> real;
    if (int e = FileEnv::Posix().OpenIn(folder, name, create, real, created); e != 0) return e;
    ++opens_;
    out = std::make_unique<File>(*this, std::move(real), folder.Path() + name);
    return 0;
  }
  int SyncFolder(const std::string& p) override { return FileEnv::Posix().SyncFolder(p); }
  PathKind Kind(const std::string& p) override {
    ++kindQuestions_;
    return FileEnv::Posix().Kind(p);
  }
  int FileSize(const std::string& p, uint64_t& s) override { return FileEnv::Posix().FileSize(p, s); }
  int CreateFolder(const std::string& p) override { return FileEnv::Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return FileEnv::Posix().Remove(p); }
  int Rename(const std::string& a, const std::string& b) override { return FileEnv::Posix().Rename(a, b); }
  bool IsLocalFolder(const std::string&) override { return local_; }
  std::string NamesStamp(const std::string& folder) override {
    if (!stampNames_) return {};
    ++stampQuestions_;
    return FileEnv::Posix().NamesStamp(folder);
  }

 private:
  class File final : public OpenFile {
   public:
    File(FaultEnv& env, std::unique_ptr<OpenFile> real, std::string path)
        : env_(env), real_(std::move(real)), path_(std::move(path)) {}
    int ReadAt(uint64_t o, std::span<uint8_t> b, std::size_t& g) override {
      if (env_.failReads_) return env_.readError_;
      ++env_.reads_;
      int e = real_->ReadAt(o, b, g);
      env_.readBytes_ += g;
      return e;
    }
    int WriteAt(uint64_t o, std::span<const uint8_t> d) override {
      if (int e = env_.FileWriteFault(path_); e != 0) return e;
      ++env_.writes_;
      if (std::this_thread::get_id() != env_.owner_) ++env_.writesElsewhere_;
      // Checked and counted down in one step: two threads of a unit's pool must not
      // both take the last write allowed.
      for (int left = env_.writesLeft_.load(); left >= 0;) {
        if (left == 0) return env_.writeError_;
        if (env_.writesLeft_.compare_exchange_weak(left, left - 1)) break;
      }
      return real_->WriteAt(o, d);
    }
    int Size(uint64_t& s) override {
      env_.CountLength(path_);
      return real_->Size(s);
    }
    int LocalSize(uint64_t& s) override {
      env_.CountLength(path_);
      return real_->LocalSize(s);
    }
    int Lock(uint64_t o, uint64_t l, bool x) override { return real_->Lock(o, l, x); }
    int Unlock(uint64_t o, uint64_t l) override { return real_->Unlock(o, l); }
    int TestLocked(uint64_t o, uint64_t l, bool& e) override {
      if (env_.onLockQuestion_) env_.onLockQuestion_(path_);
      ++env_.questions_;
      return real_->TestLocked(o, l, e);
    }
    int Sync() override {
      if (env_.syncsLeft_ == 0) return env_.syncError_;
      if (env_.syncsLeft_ > 0) --env_.syncsLeft_;
      return real_->Sync();
    }
    int Truncate(uint64_t size) override {
      if (int e = env_.TruncateFault(path_); e != 0) return e;
      return real_->Truncate(size);
    }
    int Stat(struct stat& st) override { return real_->Stat(st); }
    int SetTimesAndMode(const struct timespec (&t)[2], mode_t m) override { return real_->SetTimesAndMode(t, m); }
    bool IsAt(const std::string& p) override {
      ++env_.nameQuestions_;
      return real_->IsAt(p);
    }
    // A disk whose reads fail maps nothing either: its reads stay failing statements.
    const uint8_t* MapForRead(uint64_t length) override {
      ++env_.mapAsks_;
      if (env_.failReads_) return nullptr;
      const uint8_t* at = real_->MapForRead(length);
      if (at && at != lastMap_) {
        ++env_.newMaps_;
        lastMap_ = at;
      }
      return at;
    }
    uint8_t* MapForWrite(uint64_t from, uint64_t to, uint64_t& end) override {
      end = 0;
      if (!env_.mapWrites_) return nullptr;
      ++env_.writeMapAsks_;
      return real_->MapForWrite(from, to, end);
    }
    bool PagesClean(uint64_t from, uint64_t to) override {
      if (!env_.mapWrites_) return false;
      if (env_.cleanAnswer_ != 0) return env_.cleanAnswer_ > 0;
      const bool clean = real_->PagesClean(from, to);
      if (!clean) ++env_.dirtyAnswers_;
      return clean;
    }
    int Close() override {
      ++env_.closes_;
      int e = real_->Close();
      return env_.closeError_ != 0 ? env_.closeError_ : e;
    }

   private:
    FaultEnv& env_;
    std::unique_ptr<OpenFile> real_;
    std::string path_;
    const uint8_t* lastMap_ = nullptr;
  };

  static bool EndsWith(const std::string& path, const std::string& name) {
    return !name.empty() && path.size() >= name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0;
  }
  int FileWriteFault(const std::string& path) {
    std::lock_guard<std::mutex> lock(fileFaultMutex_);
    if (!EndsWith(path, faultFile_)) return 0;
    ++faultFileWrites_;
    if (faultFileLeft_ < 0) return 0;
    if (faultFileLeft_ > 0) {
      --faultFileLeft_;
      return 0;
    }
    if (faultFileFailures_ == 0) return 0;
    if (faultFileFailures_ > 0) --faultFileFailures_;
    return faultFileError_;
  }
  int TruncateFault(const std::string& path) {
    std::lock_guard<std::mutex> lock(fileFaultMutex_);
    return EndsWith(path, truncateFault_) ? truncateError_ : 0;
  }

  void CountLength(const std::string& path) {
    std::lock_guard<std::mutex> lock(lengthsMutex_);
    ++lengths_[path];
  }

  // Counted from the threads of a run at once (a rebuild writes its journal on one while
  // it reads its ledger on another).
  std::atomic<int> writesLeft_ = -1;
  int writeError_ = kErrDiskFull;
  int openError_ = 0;
  std::atomic<int> syncsLeft_ = -1;
  int syncError_ = kErrIo;
  int closeError_ = 0;
  bool failReads_ = false;
  int readError_ = kErrIo;
  std::atomic<int> writes_ = 0;
  const std::thread::id owner_ = std::this_thread::get_id();
  std::atomic<int> writesElsewhere_ = 0;
  std::atomic<int> questions_ = 0;
  bool local_ = false;
  bool mapWrites_ = false;
  int cleanAnswer_ = 0;
  std::atomic<int> dirtyAnswers_ = 0;
  bool stampNames_ = false;
  std::atomic<int> stampQuestions_ = 0;
  std::atomic<int> writeMapAsks_ = 0;
  std::atomic<int> opens_ = 0, closes_ = 0;
  std::atomic<int> reads_ = 0, mapAsks_ = 0, newMaps_ = 0, nameQuestions_ = 0, kindQuestions_ = 0;
  std::atomic<uint64_t> readBytes_ = 0;
  mutable std::mutex lengthsMutex_;
  std::map<std::string, int> lengths_;
  std::function<void(const std::string&)> onLockQuestion_;
  std::mutex fileFaultMutex_;
  std::string faultFile_, truncateFault_;
  int faultFileLeft_ = -1, faultFileError_ = kErrDiskFull, faultFileFailures_ = -1, truncateError_ = kErrIo;
  std::atomic<int> faultFileWrites_ = 0;
};

}  // namespace krt::test
