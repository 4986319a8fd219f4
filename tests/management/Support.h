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
#include "support/FaultEnv.h"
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
using ReadFaultEnv = FaultEnv;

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
