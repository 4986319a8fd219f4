#pragma once
// A data folder in a temporary directory with the management file and the waybill
// file set open (standing handles and a save's write set), as a program has them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/SearchRecords.h"
#include "support/TempDir.h"

namespace krt::test {

struct IndexFixture {
  explicit IndexFixture(int numberingKind = 0, FileEnv& env = FileEnv::Posix()) : s(dir.Path(), env) {
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path(), kManyLedgerRecords);
    SetDataFolderPaths(s, dir.Path());
    OpenKanriFiles(s);
    OpenWaybillFileSet(s);
    OpenKanriFile2(s);
    OpenWaybillFileSet2(s);
    s.NumberingKind = numberingKind;
    s.files.SetPauseFunction([this](int) { ++pauses; });
  }
  std::string File(const std::string& base) const { return ReadFileBytes(dir / (base + ".KRT")); }
  int32_t Counter(int32_t record, int i) {
    KanriMgmtRecord rec;
    ReadKanriMgmtRecord(s, record, rec, kKanriFile);
    return rec.Get(KanriMgmtRecord::a[static_cast<std::size_t>(i)]);
  }
  void SetCounter(int32_t record, int32_t a0, int32_t a1) {
    KanriMgmtRecord rec;
    ReadKanriMgmtRecord(s, record, rec, kKanriFile);
    rec.Set(KanriMgmtRecord::a[0], a0);
    rec.Set(KanriMgmtRecord::a[1], a1);
    PutSlotRecord(s, 0, record, rec.Bytes());
  }

  TempDir dir;
  Session s;
  int pauses = 0;
};

// Equal byte strings, or where they first differ (files are too long to print).
inline ::testing::AssertionResult SameBytes(const std::string& a, const std::string& b) {
  if (a == b) return ::testing::AssertionSuccess();
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return ::testing::AssertionFailure() << "lengths " << a.size() << " and " << b.size() << ", first difference at byte "
                                       << i;
}

// A waybill head with the fields the search keys are built from.
// A waybill key-table entry of a bare key (no sub-keys) for record r.
inline SearchKeyEntry KeyEntry(const std::string& key, int32_t r) {
  SearchKeyEntry e;
  e.Set(WaybillKeyFields::key, key);
  e.Set(WaybillKeyFields::subKeyA, "");
  e.Set(WaybillKeyFields::subKeyB, "");
  e.Set(WaybillKeyFields::recordNo, r);
  return e;
}

inline WaybillHeadRecord MakeHead(int64_t ownNo, const std::string& ownText, const std::string& reception,
                                  const std::string& delivery, const std::string& desired, int32_t customer,
                                  const std::string& consignee = "お届け先", uint8_t printed = 0) {
  WaybillHeadRecord h;
  h.Set(WaybillHeadRecord::ownNo, CurrencyFromWhole(ownNo));
  h.Set(WaybillHeadRecord::ownNoText, ownText);
  h.Set(WaybillHeadRecord::receptionDate, reception);
  h.Set(WaybillHeadRecord::deliveryDate, delivery);
  h.Set(WaybillHeadRecord::desiredDate, desired);
  h.Set(WaybillHeadRecord::customerRecNo, customer);
  h.Set(WaybillHeadRecord::consigneeName, consignee);
  h.Set(WaybillHeadRecord::printed, printed);
  return h;
}

}  // namespace krt::test
