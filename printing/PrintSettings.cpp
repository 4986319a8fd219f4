/*
 * Gathers the print settings of one waybill kind from its numbered KANRI2 records and turns
 * margins and adjustment bytes into millimetre offsets. RecordsOfKind gives the record numbers,
 * LoadPrintSettings reads them into one PrintSettings, and ItemOffsets and FontOf then derive what
 * a layout needs.
 */
#include "printing/PrintSettings.h"

#include <cmath>

#include "common/KanriFiles.h"
#include "common/Text.h"

namespace krt::print {

// The values fill KindRecords by position, so their order has to follow its fields: for the normal
// kind, printer 2, main font 3, margins 4, adjustments 30 and 33, paper bin 42, postal font 15,
// phone font 16, shops 36 to 38.
std::optional<KindRecords> RecordsOfKind(int kind) {
  switch (kind) {
    case kNormalWaybill: return KindRecords{2, 3, 4, 30, 33, 42, 15, 16, {36, 37, 38}};
    case kCollectWaybill: return KindRecords{5, 6, 7, 31, 34, 43, 17, 18, {0, 0, 0}};
    case kFarmWaybill: return KindRecords{25, 26, 27, 32, 35, 44, 28, 29, {39, 40, 41}};
    default: return std::nullopt;
  }
}

std::string TrimFixed(const std::string& text) { return FieldText(text, kTrimBoth); }

// NULs are removed wherever they stand, so text after one is kept and joined on.
FontSpec FontOf(const FontPaperRecord& rec) {
  std::string name = rec.Get(FontPaperRecord::fontName);
  std::erase(name, '\0');
  return {TrimSpaces(name), rec.Get(FontPaperRecord::fontSize)};
}

bool LoadPrintSettings(Session& s, int kind, const std::vector<std::string>& installedPrinters,
                       PrintSettings& settings) {
  const auto recs = RecordsOfKind(kind);
  if (!recs) return false;
  // Reads go into a copy, so an early return leaves the caller's settings untouched.
  PrintSettings next = settings;
  next.kind = kind;
  PrinterRecord printer;
  KanriMgmtRecord margins;
  if (!ReadPrinterRecord(s, recs->printer, printer, kKanri2File)) return false;
  if (!ReadFontPaperRecord(s, recs->mainFont, next.mainFont, kKanri2File)) return false;
  if (!ReadKanriMgmtRecord(s, recs->margins, margins, kKanri2File)) return false;
  if (!ReadKanriByteRecord(s, recs->adjustX, next.adjustX, kKanri2File)) return false;
  if (!ReadKanriByteRecord(s, recs->adjustY, next.adjustY, kKanri2File)) return false;
  if (!ReadPaperBinRecord(s, recs->paperBin, next.paperBin, kKanri2File)) return false;
  // The extra fonts go with the kind: a record that cannot be read stays blank.
  ReadFontPaperRecord(s, recs->postalFont, next.postalFont, kKanri2File);
  ReadFontPaperRecord(s, recs->phoneFont, next.phoneFont, kKanri2File);
  for (std::size_t i = 0; i < 3; ++i) {
    // Cleared first because the copy may hold another kind's shop fonts, and the collect kind has
    // no records to replace them.
    next.shopFonts[i].Clear();
    if (recs->shopFonts[i]) ReadFontPaperRecord(s, recs->shopFonts[i], next.shopFonts[i], kKanri2File);
  }
  next.leftMargin = margins.Get(KanriMgmtRecord::a[0]);
  next.topMargin = margins.Get(KanriMgmtRecord::a[1]);
  // The first match wins, and case counts. The installed spelling is kept with its blanks because
  // WaybillPrintJob::Begin compares the name exactly.
  const std::string stored = TrimFixed(printer.Get(PrinterRecord::deviceName));
  next.deviceName = stored;
  for (const std::string& name : installedPrinters) {
    if (TrimSpaces(name) == stored) {
      next.deviceName = name;
      break;
    }
  }
  settings = std::move(next);
  return true;
}

// A left margin of 250 and an adjustment byte of 130 give 2.5 + (130 - 127) = 5.5 mm. On false, ox
// and oy are not written.
bool ItemOffsets(const PrintSettings& settings, int item, double& ox, double& oy) {
  if (item < -1 || item > 255) return false;
  auto four = [](double v) { return std::round(v * 10000) / 10000; };
  ox = settings.leftMargin / 100.0;
  oy = settings.topMargin / 100.0;
  if (item >= 0) {
    ox += settings.adjustX.Get(KanriByteRecord::v[static_cast<std::size_t>(item)]) - kNoAdjustment;
    oy += settings.adjustY.Get(KanriByteRecord::v[static_cast<std::size_t>(item)]) - kNoAdjustment;
  }
  ox = four(ox);
  oy = four(oy);
  return true;
}

}  // namespace krt::print
