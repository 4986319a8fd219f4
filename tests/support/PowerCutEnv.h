#pragma once
// A file environment that records every write, sync, cut and creation an operation
// makes (passed on to the real disk), and from the record forms the states a power cut
// at any point can leave on the disk: for each file, what was synced stays; of the
// writes after its last sync none, all, or the first few with the next one torn may
// have reached the disk; a file created since the folder was last synced may be gone.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "common/FileEnv.h"

namespace krt::test {

class PowerCutEnv final : public FileEnv {
 public:
  struct Event {
    // kSend: bytes asked to go to the disk without waiting (no promise they are there).
    enum Kind { kWrite, kTruncate, kSync, kCreate, kFolderSync, kSend } kind;
    std::string path;  // the file (the folder for kFolderSync)
    uint64_t offset = 0;  // the new size for kTruncate
    std::string bytes;
    uint64_t length = 0;  // kSend: the bytes asked for from offset on (0: to the end)
  };

  // Starts recording; the files of `folder` as they are now are the state before.
  void Start(const std::string& folder) {
    events_.clear();
    before_.clear();
    folder_ = folder;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (e.is_regular_file()) before_[e.path().string()] = Read(e.path().string());
    recording_ = true;
  }
  void Stop() { recording_ = false; }
  const std::map<std::string, std::string>& Before() const { return before_; }
  const std::vector<Event>& Events() const { return events_; }
  void SetLocal(bool local) { local_ = local; }

  // How the writes after a file's last sync fare in one state.
  struct Fate {
    enum Kind { kNone, kAll, kPrefixTorn } kind = kNone;
    std::size_t kept = 0;  // kPrefixTorn: writes kept whole before the torn one
  };
  // The files (path -> bytes; a missing file absent) after the first `n` events, each
  // file's unsynced writes fared as `fateOf(path)` says, files created since the last
  // folder sync there or gone as `createdKept` says.
  template <class FateOf>
  std::map<std::string, std::string> StateAfter(std::size_t n, FateOf fateOf, bool createdKept) const {
    std::map<std::string, std::string> durable = before_;
    std::map<std::string, std::vector<const Event*>> pending;
    std::set<std::string> created;
    for (std::size_t i = 0; i < n && i < events_.size(); ++i) {
      const Event& e = events_[i];
      switch (e.kind) {
        case Event::kWrite:
        case Event::kTruncate: pending[e.path].push_back(&e); break;
        case Event::kSync:
          for (const Event* w : pending[e.path]) Apply(durable[e.path], *w, w->bytes.size());
          pending[e.path].clear();
          break;
        case Event::kCreate:
          durable[e.path];
          created.insert(e.path);
          break;
        case Event::kFolderSync:
          std::erase_if(created, [&](const std::string& p) { return FolderOf(p) == e.path; });
          break;
        case Event::kSend: break;
      }
    }
    for (auto& [path, writes] : pending) {
      const Fate fate = fateOf(path);
      std::size_t whole = fate.kind == Fate::kAll ? writes.size() : fate.kind == Fate::kNone ? 0 : fate.kept;
      whole = std::min(whole, writes.size());
      for (std::size_t k = 0; k < whole; ++k) Apply(durable[path], *writes[k], writes[k]->bytes.size());
      if (fate.kind == Fate::kPrefixTorn && whole < writes.size())
        Apply(durable[path], *writes[whole], writes[whole]->bytes.size() / 2);
    }
    if (!createdKept)
      for (const std::string& p : created) durable.erase(p);
    return durable;
  }
  // The number of writes after each file's last sync at the first `n` events.
  std::map<std::string, std::size_t> Unsynced(std::size_t n) const {
    std::map<std::string, std::size_t> count;
    for (std::size_t i = 0; i < n && i < events_.size(); ++i) {
      const Event& e = events_[i];
      if (e.kind == Event::kWrite || e.kind == Event::kTruncate) ++count[e.path];
      if (e.kind == Event::kSync) count[e.path] = 0;
    }
    return count;
  }
  // Puts a state into the folder recorded from: every file of it as the state says,
  // files the state does not hold removed.
  void Restore(const std::map<std::string, std::string>& state) const {
    for (const auto& e : std::filesystem::directory_iterator(folder_))
      if (e.is_regular_file() && !state.count(e.path().string())) std::filesystem::remove(e.path());
    for (const auto& [path, bytes] : state) {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << bytes;
    }
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  int Open(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    const bool missing = Posix().Kind(path) == PathKind::kMissing;
    std::unique_ptr<OpenFile> real;
    if (int e = Posix().Open(path, real); e != 0) return e;
    if (missing) Note({Event::kCreate, path});
    out = std::make_unique<File>(*this, path, std::move(real));
    return 0;
  }
  int OpenExisting(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    std::unique_ptr<OpenFile> real;
    if (int e = Posix().OpenExisting(path, real); e != 0) return e;
    out = std::make_unique<File>(*this, path, std::move(real));
    return 0;
  }
  PathKind Kind(const std::string& p) override { return Posix().Kind(p); }
  int FileSize(const std::string& p, uint64_t& s) override { return Posix().FileSize(p, s); }
  int CreateFolder(const std::string& p) override { return Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return Posix().Remove(p); }
  int Rename(const std::string& a, const std::string& b) override { return Posix().Rename(a, b); }
  int RenameNoReplace(const std::string& a, const std::string& b) override { return Posix().RenameNoReplace(a, b); }
  int SyncFolder(const std::string& p) override {
    std::string folder = p;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    Note({Event::kFolderSync, folder});
    return Posix().SyncFolder(p);
  }
  bool IsLocalFolder(const std::string&) override { return local_; }

 private:
  static std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }
  static void Apply(std::string& file, const Event& e, std::size_t n) {
    if (e.kind == Event::kTruncate) {
      file.resize(static_cast<std::size_t>(e.offset), '\0');
      return;
    }
    const auto end = static_cast<std::size_t>(e.offset) + n;
    if (file.size() < end) file.resize(end, '\0');
    std::copy_n(e.bytes.data(), n, file.begin() + static_cast<std::ptrdiff_t>(e.offset));
  }
  // From the threads of a run at once (a rebuild writes each table's files on the
  // thread that built it), each file's events in the order its thread made them.
  void Note(Event e) {
    std::lock_guard lock(eventsMutex_);
    if (recording_) events_.push_back(std::move(e));
  }

  class File final : public OpenFile {
   public:
    File(PowerCutEnv& env, std::string path, std::unique_ptr<OpenFile> real)
        : env_(env), path_(std::move(path)), real_(std::move(real)) {}
    int ReadAt(uint64_t o, std::span<uint8_t> b, std::size_t& g) override { return real_->ReadAt(o, b, g); }
    int WriteAt(uint64_t o, std::span<const uint8_t> d) override {
      env_.Note({Event::kWrite, path_, o, std::string(reinterpret_cast<const char*>(d.data()), d.size())});
      return real_->WriteAt(o, d);
    }
    int Size(uint64_t& s) override { return real_->Size(s); }
    int Lock(uint64_t o, uint64_t l, bool x) override { return real_->Lock(o, l, x); }
    int Unlock(uint64_t o, uint64_t l) override { return real_->Unlock(o, l); }
    int TestLocked(uint64_t o, uint64_t l, bool& e) override { return real_->TestLocked(o, l, e); }
    int Sync() override {
      env_.Note({Event::kSync, path_});
      return real_->Sync();
    }
    int SyncData() override {
      env_.Note({Event::kSync, path_});
      return real_->SyncData();
    }
    void StartWriteBack(uint64_t offset, uint64_t length) override {
      env_.Note({Event::kSend, path_, offset, std::string(), length});
      real_->StartWriteBack(offset, length);
    }
    int Truncate(uint64_t size) override {
      env_.Note({Event::kTruncate, path_, size});
      return real_->Truncate(size);
    }
    int Close() override { return real_->Close(); }
    bool IsAt(const std::string& p) override { return real_->IsAt(p); }
    int Stat(struct stat& st) override { return real_->Stat(st); }
    int SetTimesAndMode(const struct timespec (&t)[2], mode_t m) override { return real_->SetTimesAndMode(t, m); }

   private:
    PowerCutEnv& env_;
    std::string path_;
    std::unique_ptr<OpenFile> real_;
  };

  std::mutex eventsMutex_;
  std::vector<Event> events_;
  std::map<std::string, std::string> before_;
  std::string folder_;
  bool recording_ = false;
  bool local_ = true;
};

}  // namespace krt::test
