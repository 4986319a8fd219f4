#pragma once
// A data set for import tests: a fresh data folder with its management file (entry
// options of record 24 as the management file's defaults give them), files written as
// CP932 bytes, the ledger read back record by record, and the table check of every
// search table of a ledger.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/Cp932.h"
#include "common/FileSets.h"
#include "common/LedgerRecords.h"
#include "common/Settings.h"
#include "import/ImportRun.h"
#include "index/PartyTables.h"
#include "index/GoodsFarmKeys.h"
#include "index/TableCheck.h"
#include "maintenance/DataFiles.h"
#include "support/TempDir.h"

namespace krt::test {

// Readings of a few names, for lines that leave the reading empty.
class TableReadings final : public ReadingSource {
 public:
  bool Available() const override { return true; }
  std::vector<std::string> Readings(std::string_view text) const override {
    if (text == "山田") return {"やまだ"};
    if (text == "太郎") return {"たろう"};
    return {};
  }
};

struct ImportFolder {
  explicit ImportFolder(FileEnv& env = FileEnv::Posix()) : s(dir.Path(), env) {
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path());
    SetDataFolderPaths(s, dir.Path());
    s.FarmLabel = "農園";
    s.MessageTitle = "AdminSetup";
    s.files.SetPauseFunction([](int) {});
    // Record 24: numbers of every ledger zero-filled to five digits, as the defaults.
    KanriMgmtRecord options;
    for (std::size_t at : {60u, 62u, 64u, 66u}) {
      options.Set(KanriMgmtRecord::f[at], 1);
      options.Set(KanriMgmtRecord::f[at + 1], 5);
    }
    SetKanri(kanri::kEntryOptions, options);
  }

  void SetKanri(int32_t n, const KanriMgmtRecord& rec) {
    int err = 0;
    ASSERT_TRUE(OpenSlot(s, slot::kKanri, err));
    ASSERT_EQ(PutSlotRecord(s, slot::kKanri, n, rec.Bytes()), kErrNone);
    CloseSlot(s, slot::kKanri);
  }
  KanriMgmtRecord Kanri(int32_t n) {
    KanriMgmtRecord rec;
    int err = 0;
    EXPECT_TRUE(OpenSlot(s, slot::kKanri, err));
    EXPECT_TRUE(ReadSlotRecord(s, slot::kKanri, n, rec));
    CloseSlot(s, slot::kKanri);
    return rec;
  }
  int32_t Count(int32_t header) { return Kanri(header).Get(KanriMgmtRecord::a[0]); }
  void SetDigits(std::size_t at, int flag, int digits) {
    KanriMgmtRecord options = Kanri(kanri::kEntryOptions);
    options.Set(KanriMgmtRecord::f[at], static_cast<uint8_t>(flag));
    options.Set(KanriMgmtRecord::f[at + 1], static_cast<uint8_t>(digits));
    SetKanri(kanri::kEntryOptions, options);
  }

  // Writes the file (its bytes as given) and returns its path.
  std::string File(const std::string& bytes, const std::string& name = "in.csv") {
    const std::string path = dir / name;
    WriteFileBytes(path, bytes);
    return path;
  }
  // The same from UTF-8 lines, each encoded as CP932 and ended by CR LF.
  std::string Lines(const std::vector<std::string>& lines, const std::string& name = "in.csv") {
    std::string bytes;
    for (const std::string& l : lines) bytes += ToCp932(l) + "\r\n";
    return File(bytes, name);
  }

  ImportResult Run(ImportKind kind, const std::string& path, ImportOptions options = {}) {
    NoProgress quiet;
    return RunImport(s, kind, path, options, readings, quiet);
  }

  // Record r of the ledger file in `sl` as stored (its packed bytes).
  template <class Record>
  Record Read(int sl, int32_t r) {
    Record rec;
    int err = 0;
    EXPECT_TRUE(OpenSlot(s, sl, err));
    EXPECT_EQ(GetSlotRecord(s, sl, r, rec.Bytes()), kErrNone);
    CloseSlot(s, sl);
    return rec;
  }

  // Every search table of the kind passes the invariant check with an entry for every
  // record; the first problem otherwise.
  std::string CheckTables(DataKind kind) {
    const DataKindInfo info = KindInfo(s, kind);
    const int32_t records = Count(info.counterRecord);
    bool opened = false;
    switch (kind) {
      case DataKind::kGoods: opened = OpenGoodsFileSet2(s); break;
      case DataKind::kCustomer: opened = OpenCustomerFileSet2(s); break;
      case DataKind::kRequester: opened = OpenRequesterFileSet2(s); break;
      case DataKind::kFarm: opened = OpenFarmFileSet2(s); break;
      case DataKind::kWaybill: break;
    }
    opened = OpenKanriFile2(s) && opened;
    std::string problem;
    for (int k = 0; opened && k < info.tableCount && problem.empty(); ++k) {
      TableDesc d;
      switch (kind) {
        case DataKind::kGoods: d = GoodsTableDesc(k); break;
        case DataKind::kCustomer: d = CustomerTableDesc(k); break;
        case DataKind::kRequester: d = RequesterTableDesc(k); break;
        case DataKind::kFarm: d = FarmTableDesc(k); break;
        case DataKind::kWaybill: break;
      }
      std::vector<std::string> problems;
      if (!CheckTable(s, d, records, problems, true)) problem = problems.empty() ? "unreadable" : problems.front();
    }
    if (!opened) problem = "not opened";
    CloseCustomerFileSet2(s);
    CloseRequesterFileSet2(s);
    CloseGoodsFileSet2(s);
    CloseFarmFileSet2(s);
    CloseKanriFile2(s);
    return problem;
  }

  TempDir dir;
  Session s;
  TableReadings readings;
};

// The bytes of a text field as a line should have stored them: the CP932 form, cut to
// the width without splitting a character and padded with blanks.
inline std::string Stored(const std::string& utf8, std::size_t width) {
  std::string b = ToCp932(utf8);
  b.resize(Cp932CutLength(b, width));
  b.resize(width, ' ');
  return b;
}

}  // namespace krt::test
