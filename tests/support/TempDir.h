#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace krt::test {

// Where the folders go. The tests' own programs put them on the memory file system
// where it has room and no TMPDIR says otherwise: every commit of a write unit forces
// its journal and files to the disk, which on a real disk makes a test of a thousand
// saves wait on it for a minute. The benchmarks keep the system's temporary folder.
inline std::filesystem::path TempBase() {
#ifdef WS_TEST_FIXTURES
  struct statvfs st;
  if (!std::getenv("TMPDIR") && ::statvfs("/dev/shm", &st) == 0 &&
      static_cast<uint64_t>(st.f_bavail) * st.f_frsize >= (uint64_t{2} << 30) && ::access("/dev/shm", W_OK) == 0)
    return "/dev/shm";
#endif
  return std::filesystem::temp_directory_path();
}

class TempDir {
 public:
  TempDir() : TempDir(TempBase()) {}
  // Under `base` (the system's temporary folder, for a test that needs a disk).
  explicit TempDir(const std::filesystem::path& base) {
    std::string tmpl = (base / "krt-test-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (const char* made = ::mkdtemp(buf.data())) path_ = made;  // empty where none could be made
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Makes the folder a data set the way the administration program's registration does
// (only its "KANRI.KRT" does): a blank management file where there is none. With
// `ledgerRecords`, the counters of the goods, customer, waybill, requester and farm
// ledgers (a(0) of management records 3, 2, 4, 42, 50) say that many records are
// stored, for tests that write search keys of records without writing the records.
inline void MakeDataSet(const std::string& folder, int32_t ledgerRecords = 0) {
  std::filesystem::create_directories(folder);
  const std::string kanri = folder + "/KANRI.KRT";
  if (std::filesystem::exists(kanri)) return;
  // All 57 records, as the administration program makes it: the programs refuse a
  // management file cut short.
  std::string bytes(57 * 256, '\0');
  if (ledgerRecords > 0) {
    for (int record : {2, 3, 4, 42, 50})
      for (int i = 0; i < 4; ++i)
        bytes[static_cast<std::size_t>((record - 1) * 256 + 60 + i)] = static_cast<char>((ledgerRecords >> (8 * i)) & 0xFF);
  }
  WriteFileBytes(kanri, bytes);
}

// Ledger counters for tests of the search tables alone.
constexpr int32_t kManyLedgerRecords = 1'000'000;

// A fresh temporary folder that is a data set, with the per-PC "Data" folder beside
// the data files, as a program folder that also holds its data set.
class DataSetDir : public TempDir {
 public:
  DataSetDir() {
    std::filesystem::create_directories(Path() + "/Data");
    MakeDataSet(Path());
  }
};

}  // namespace krt::test
