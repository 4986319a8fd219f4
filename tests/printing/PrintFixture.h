#pragma once
// A program folder that is also the data folder, with the management files, the
// per-PC print settings at their first-start values and the waybill files open, and
// helpers that store waybills and set the print records as the options dialog does.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/WaybillKeys.h"
#include "printing/PlacedItem.h"
#include "printing/PrintSettings.h"
#include "support/TempDir.h"

namespace krt::test {

struct PrintFixture {
  explicit PrintFixture(int edition = 0) {
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path());
    s.Edition = edition;
    s.FarmLabel = edition ? "農園" : "";
    s.FarmNameLabel = edition ? "農園名" : "";
    s.MessageTitle = "WaybillEntry";
    SetDataFolderPaths(s, dir.Path());
    EXPECT_TRUE(OpenKanriFiles(s));
    EXPECT_TRUE(OpenWaybillFileSet(s));
    EXPECT_TRUE(OpenKanriFile2(s));
    EXPECT_TRUE(OpenWaybillFileSet2(s));
    EXPECT_TRUE(WriteDefaultPrintSettings(s));
    s.files.SetPauseFunction([](int) {});
  }

  // Stores a waybill under record r with its lines at records 10r+1 ... and its keys.
  void Store(int32_t r, WaybillHeadRecord h, const std::vector<WaybillLineRecord>& lines = {}) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const int32_t n = 10 * r + static_cast<int32_t>(i) + 1;
      ASSERT_TRUE(ExtendSlotFile(s, slot::kWaybillLine, n));
      ASSERT_EQ(PutSlotRecord(s, slot::kWaybillLine, n, lines[i].Bytes()), 0);
      h.Set(WaybillHeadRecord::lineRecNo[i], n);
    }
    if (h.Get(WaybillHeadRecord::ownNoText).find_first_not_of('\0') == std::string::npos)
      h.Set(WaybillHeadRecord::ownNoText, std::to_string(r));
    h.Set(WaybillHeadRecord::ownNo, CurrencyFromWhole(r));
    ASSERT_TRUE(ExtendSlotFile(s, slot::kWaybillHead, r));
    ASSERT_EQ(PutSlotRecord(s, slot::kWaybillHead, r, h.Bytes()), 0);
    // The counter first, as the save takes its number: the keys name a stored waybill.
    KanriMgmtRecord counter;
    ReadKanriMgmtRecord(s, kanri::kWaybillCounter, counter, kKanriFile);
    if (counter.Get(KanriMgmtRecord::a[0]) < r) counter.Set(KanriMgmtRecord::a[0], r);
    ASSERT_EQ(PutSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, counter.Bytes()), 0);
    ASSERT_TRUE(UpdateWaybillKeys(s, {}, h, r, false, static_cast<int>(lines.size())));
  }

  void SetSender(const SenderDefaultsRecord& d, const SenderShopsRecord& shops) {
    ASSERT_EQ(PutSlotRecord(s, slot::kKanri, kanri::kSenderDefaults, d.Bytes()), 0);
    ASSERT_EQ(PutSlotRecord(s, slot::kKanri, kanri::kSenderShops, shops.Bytes()), 0);
  }

  template <class Record>
  void Kanri2(int32_t recordNo, const Record& rec) {
    ASSERT_EQ(PutSlotRecord(s, slot::kKanri2, recordNo, rec.Bytes()), 0);
  }
  void SetPrinter(int kind, const std::string& name) {
    PrinterRecord p;
    p.Set(PrinterRecord::deviceName, name);
    Kanri2(print::RecordsOfKind(kind)->printer, p);
  }
  void SetMargins(int kind, int32_t left, int32_t top) {
    KanriMgmtRecord m;
    ReadKanriMgmtRecord(s, print::RecordsOfKind(kind)->margins, m, kKanri2File);
    m.Set(KanriMgmtRecord::a[0], left);
    m.Set(KanriMgmtRecord::a[1], top);
    Kanri2(print::RecordsOfKind(kind)->margins, m);
  }
  // Shifts of an item in whole millimetres.
  void SetAdjustment(int kind, int item, int xMm, int yMm) {
    const auto recs = *print::RecordsOfKind(kind);
    for (auto [no, mm] : {std::pair{recs.adjustX, xMm}, std::pair{recs.adjustY, yMm}}) {
      KanriByteRecord b;
      ReadKanriByteRecord(s, no, b, kKanri2File);
      b.Set(KanriByteRecord::v[static_cast<std::size_t>(item)], static_cast<uint8_t>(mm + print::kNoAdjustment));
      Kanri2(no, b);
    }
  }
  void SetMainFont(int kind, uint8_t resetEachWaybill) {
    FontPaperRecord f;
    ReadFontPaperRecord(s, print::RecordsOfKind(kind)->mainFont, f, kKanri2File);
    f.Set(FontPaperRecord::initialiseEachWaybill, resetEachWaybill);
    Kanri2(print::RecordsOfKind(kind)->mainFont, f);
  }

  TempDir dir;
  Session s{dir.Path()};
};

// One placed item as a line of a golden list: item, placement, column and row, offsets,
// font and text.
inline std::string Describe(const print::PlacedItem& p) {
  char buf[256];
  if (p.how == print::Placement::kMark) {
    std::snprintf(buf, sizeof buf, "%d mark %g,%g-%g,%g aspect %g width %g at %g,%g", p.item, p.column, p.row,
                  p.column2, p.row2, p.aspect, p.lineWidth, p.ox, p.oy);
    return buf;
  }
  std::snprintf(buf, sizeof buf, "%d %s %g,%g at %g,%g %s %g \"%s\"", p.item,
                p.how == print::Placement::kWhole ? "whole" : "chars", p.column, p.row, p.ox, p.oy,
                p.font.name.c_str(), p.font.points, p.text.c_str());
  return buf;
}
inline std::vector<std::string> Describe(const print::PlacedItems& items) {
  std::vector<std::string> out;
  for (const auto& p : items) out.push_back(Describe(p));
  return out;
}

inline WaybillLineRecord Line(const std::string& name, const std::string& spec) {
  WaybillLineRecord l;
  l.Set(WaybillLineRecord::goodsName, name);
  l.Set(WaybillLineRecord::spec, spec);
  return l;
}

}  // namespace krt::test
