// A benchmark case's working copy must start from the kept folder's bytes whatever the
// case before it did to the copy, or the sizes compare folders of different histories.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {
namespace fs = std::filesystem;
using krt::bench::MatchFolder;
using krt::bench::TempFolder;

std::string Bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}
void Put(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes; }
void PutAt(const fs::path& p, uint64_t at, const std::string& bytes) {
  std::fstream f(p, std::ios::binary | std::ios::in | std::ios::out);
  f.seekp(static_cast<std::streamoff>(at));
  f << bytes;
}

// Every entry below `root`: its kind, mode, length and a hash of its bytes.
std::map<std::string, std::string> Contents(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(e.path(), root).string();
    struct stat st{};
    ::stat(e.path().c_str(), &st);
    out[rel] = (e.is_directory() ? "folder " : "file ") + std::to_string(st.st_mode & 07777) +
               (e.is_directory() ? "" : " " + std::to_string(st.st_size) + " " +
                                            std::to_string(std::hash<std::string>{}(Bytes(e.path()))));
  }
  return out;
}

// A kept folder like a filled one: a record file of several read chunks with a hole
// in it, a small management file, a journal emptied, a sub-folder.
void FillKept(const fs::path& kept) {
  fs::create_directories(kept / "Data");
  std::string big(3 * (1 << 20) + 5000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 23);
  Put(kept / "DHEAD.KRT", big);
  {
    std::ofstream sparse(kept / "DHEADS1.KRT", std::ios::binary);
    sparse << std::string(4096, 'k');
    sparse.seekp((2 << 20) + 100);
    sparse << "end";
  }
  Put(kept / "KANRI.KRT", std::string(9456, 'm'));
  Put(kept / "DHEADJ.KRT", "");
  Put(kept / "Data" / "KANRI2.KRT", std::string(300, 'q'));
}

struct Change {
  const char* what;
  std::function<void(const fs::path&)> apply;
  int64_t written;  // what mending it must write
};

TEST(WorkingCopy, AChangedCopyIsMadeTheKeptFolderAgainWritingOnlyWhatDiffers) {
  const Change changes[] = {
      {"nothing", [](const fs::path&) {}, 0},
      {"a byte in the middle of a record file",
       [](const fs::path& c) { PutAt(c / "DHEAD.KRT", (1 << 20) + 10, "Z"); }, 4096},
      {"two pages apart in two files",
       [](const fs::path& c) {
         PutAt(c / "DHEAD.KRT", 0, "Z");
         PutAt(c / "KANRI.KRT", 9000, "Z");
       },
       4096 + (9456 - 8192)},
      {"records added at the end", [](const fs::path& c) { std::ofstream(c / "DHEAD.KRT", std::ios::app) << std::string(70000, 'n'); }, 0},
      {"a file cut short",
       [](const fs::path& c) { fs::resize_file(c / "DHEAD.KRT", 4096 * 3 + 7); },
       3 * (1 << 20) + 5000 - 4096 * 3},
      {"the hole of a table written into", [](const fs::path& c) { PutAt(c / "DHEADS1.KRT", 1 << 20, "x"); }, 4096},
      {"a journal left full", [](const fs::path& c) { Put(c / "DHEADJ.KRT", std::string(50000, 'j')); }, 0},
      {"a file removed", [](const fs::path& c) { fs::remove(c / "Data" / "KANRI2.KRT"); }, 300},
      {"a file and a folder added",
       [](const fs::path& c) {
         Put(c / "peer.db-wal", "log");
         fs::create_directories(c / "Extra" / "Deeper");
         Put(c / "Extra" / "Deeper" / "f", "x");
       },
       0},
      {"a file made a folder",
       [](const fs::path& c) {
         fs::remove(c / "KANRI.KRT");
         fs::create_directories(c / "KANRI.KRT");
       },
       9456},
      {"a mode changed", [](const fs::path& c) { fs::permissions(c / "KANRI.KRT", fs::perms::owner_read); }, 0},
  };
  TempFolder keptRoot(true), copyRoot(true);
  const fs::path kept = keptRoot.Path(), copy = copyRoot.Path();
  FillKept(kept);
  const auto want = Contents(kept);
  ASSERT_GE(MatchFolder(kept, copy), 0);
  ASSERT_EQ(Contents(copy), want);
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    c.apply(copy);
    EXPECT_EQ(MatchFolder(kept, copy), c.written);
    EXPECT_EQ(Contents(copy), want);
    EXPECT_EQ(Contents(kept), want);
  }
}

TEST(WorkingCopy, ANewCopyKeepsTheKeptFilesHolesAndTheKeptFolderIsOnlyRead) {
  TempFolder keptRoot(true), copyRoot(true);
  const fs::path kept = keptRoot.Path(), copy = fs::path(copyRoot.Path()) / "new";
  FillKept(kept);
  const auto before = fs::last_write_time(kept / "DHEAD.KRT");
  // Written: the record file, the sparse table's first page and its last few bytes,
  // the small files.
  EXPECT_EQ(MatchFolder(kept, copy), 3 * (1 << 20) + 5000 + 4096 + 103 + 9456 + 300);
  EXPECT_EQ(Contents(copy), Contents(kept));
  struct stat k{}, c{};
  ASSERT_EQ(::stat((kept / "DHEADS1.KRT").c_str(), &k), 0);
  ASSERT_EQ(::stat((copy / "DHEADS1.KRT").c_str(), &c), 0);
  EXPECT_LE(c.st_blocks, k.st_blocks + 8);
  EXPECT_EQ(fs::last_write_time(kept / "DHEAD.KRT"), before);
}

TEST(WorkingCopy, ANewCopyWritesTheZerosThatTheKeptFileHoldsInBlocks) {
  // A table's free room is zeros on the disk, not a hole: a save that writes there must
  // not find a hole in the copy that the kept file does not have.
  TempFolder keptRoot(true), copyRoot(true);
  const fs::path kept = keptRoot.Path(), copy = fs::path(copyRoot.Path()) / "new";
  fs::create_directories(kept);
  {
    std::ofstream table(kept / "TOKUIS1.KRT", std::ios::binary);
    table << std::string(3 * 4096, '\0');
    table.seekp((1 << 20) + 3 * 4096);
    table << std::string(4096, 't') << std::string(2 * 4096, '\0');
  }
  EXPECT_EQ(MatchFolder(kept, copy), 6 * 4096);
  EXPECT_EQ(Contents(copy), Contents(kept));
  struct stat k{}, c{};
  ASSERT_EQ(::stat((kept / "TOKUIS1.KRT").c_str(), &k), 0);
  ASSERT_EQ(::stat((copy / "TOKUIS1.KRT").c_str(), &c), 0);
  EXPECT_GE(c.st_blocks, k.st_blocks - 8);
  EXPECT_LE(c.st_blocks, k.st_blocks + 8);
  // Matched again, nothing differs and nothing is written.
  EXPECT_EQ(MatchFolder(kept, copy), 0);
}

TEST(WorkingCopy, AFileThatCannotBeReadFailsTheCopy) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempFolder keptRoot(true), copyRoot(true);
  FillKept(keptRoot.Path());
  fs::permissions(fs::path(keptRoot.Path()) / "KANRI.KRT", fs::perms::none);
  EXPECT_LT(MatchFolder(keptRoot.Path(), copyRoot.Path()), 0);
}

}  // namespace
