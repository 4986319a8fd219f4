#pragma once
// What the management tests share: a program folder with a data folder, sessions that
// stand for programs, and byte access to the management file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>
#include <string>

#include "common/FileEnv.h"
#include "common/Session.h"
#include "common/Settings.h"
#include "support/TempDir.h"

namespace krt::test {

inline constexpr int kRec = 256;

// Bytes of one record of a file image.
inline std::string RecordOf(const std::string& image, int recordNo) {
  return image.substr(static_cast<std::size_t>(recordNo - 1) * kRec, kRec);
}

inline uint8_t ByteAt(const std::string& image, int recordNo, int offset) {
  return static_cast<uint8_t>(image.at(static_cast<std::size_t>(recordNo - 1) * kRec + offset));
}

inline int32_t Int32At(const std::string& image, int recordNo, int offset) {
  int32_t v;
  std::memcpy(&v, image.data() + static_cast<std::size_t>(recordNo - 1) * kRec + offset, 4);
  return v;
}

inline void PutByte(std::string& image, int recordNo, int offset, uint8_t v) {
  image.at(static_cast<std::size_t>(recordNo - 1) * kRec + offset) = static_cast<char>(v);
}

// The record numbers whose bytes differ between two images of equal length.
inline std::vector<int> ChangedRecords(const std::string& a, const std::string& b) {
  std::vector<int> changed;
  for (int r = 1; static_cast<std::size_t>(r) * kRec <= std::max(a.size(), b.size()); ++r)
    if (a.substr(static_cast<std::size_t>(r - 1) * kRec, kRec) != b.substr(static_cast<std::size_t>(r - 1) * kRec, kRec))
      changed.push_back(r);
  return changed;
}

// A disk whose reads can be made to fail (an I/O error), to stand for a record that
// cannot be read although its lock was taken.
class ReadFaultEnv final : public FileEnv {
 public:
  void FailReads(bool fail) { failReads_ = fail; }
  int Open(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    std::unique_ptr<OpenFile> real;
    if (int e = FileEnv::Posix().Open(path, real); e != 0) return e;
    out = std::make_unique<File>(*this, std::move(real));
    return 0;
  }
  PathKind Kind(const std::string& p) override { return FileEnv::Posix().Kind(p); }
  int FileSize(const std::string& p, uint64_t& n) override { return FileEnv::Posix().FileSize(p, n); }
  int CreateFolder(const std::string& p) override { return FileEnv::Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return FileEnv::Posix().Remove(p); }
  int Rename(const std::string& a, const std::string& b) override { return FileEnv::Posix().Rename(a, b); }

 private:
  class File final : public OpenFile {
   public:
    File(ReadFaultEnv& env, std::unique_ptr<OpenFile> real) : env_(env), real_(std::move(real)) {}
    int ReadAt(uint64_t o, std::span<uint8_t> b, std::size_t& g) override {
      return env_.failReads_ ? kErrIo : real_->ReadAt(o, b, g);
    }
    int WriteAt(uint64_t o, std::span<const uint8_t> d) override { return real_->WriteAt(o, d); }
    int Size(uint64_t& n) override { return real_->Size(n); }
    int Lock(uint64_t o, uint64_t l, bool x) override { return real_->Lock(o, l, x); }
    int Unlock(uint64_t o, uint64_t l) override { return real_->Unlock(o, l); }
    int TestLocked(uint64_t o, uint64_t l, bool& e) override { return real_->TestLocked(o, l, e); }

   private:
    ReadFaultEnv& env_;
    std::unique_ptr<OpenFile> real_;
  };
  bool failReads_ = false;
};

// A program folder "prog" and a data folder "data" in a fresh temporary folder.
class ManagementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(prog());
    s.MessageTitle = "AdminSetup";
    s.files.SetPauseFunction([this](int) { ++pauses; });
  }
  std::string prog() const { return dir / "prog"; }
  std::string data() const { return dir / "data"; }
  std::string kanri() const { return dir / "data/KANRI.KRT"; }
  std::string kanri2() const { return dir / "prog/Data/KANRI2.KRT"; }
  std::string commonIni() const { return dir / "prog/Common.INI"; }

  TempDir dir;
  Session s{dir / "prog"};
  int pauses = 0;
};

}  // namespace krt::test
