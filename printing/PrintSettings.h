#pragma once
// The per-PC print settings of one waybill kind (0 normal, 1 collect, 2 farm edition):
// printer, fonts, custom paper, margins, the per-item position adjustments and the
// imposed paper bin and paper, as KANRI2 holds them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/KanriRecords.h"
#include "common/Session.h"
#include "printing/PlacedItem.h"

namespace krt::print {

enum WaybillKind : int { kNormalWaybill = 0, kCollectWaybill = 1, kFarmWaybill = 2 };

// KANRI2 record numbers of one kind; 0 = the kind has no such record.
struct KindRecords {
  int32_t printer, mainFont, margins, adjustX, adjustY, paperBin, postalFont, phoneFont;
  std::array<int32_t, 3> shopFonts;
};
// Nothing for a kind other than 0, 1 and 2.
std::optional<KindRecords> RecordsOfKind(int kind);

// A stored position adjustment byte is the shift in whole millimetres plus 127.
constexpr int kNoAdjustment = 127;

struct PrintSettings {
  int kind = -1;
  std::string deviceName;  // the printer to print on
  FontPaperRecord mainFont;
  int32_t leftMargin = 0, topMargin = 0;  // hundredths of a millimetre
  KanriByteRecord adjustX, adjustY;
  PaperBinRecord paperBin;
  FontPaperRecord postalFont, phoneFont;
  std::array<FontPaperRecord, 3> shopFonts;
};

// Reads the kind's printer, main font, margin, adjustment, paper bin and extra font
// records from KANRI2. The first read that fails ends it with false and the settings
// keep what they held. The stored printer name is matched against the installed ones
// with blanks trimmed; a match gives the installed name, else the stored one trimmed.
bool LoadPrintSettings(Session& s, int kind, const std::vector<std::string>& installedPrinters,
                       PrintSettings& settings);

// Offsets of an item in millimetres (margins plus its adjustment, four fraction
// digits); item -1 has the margins alone. False for an item outside -1 ... 255.
bool ItemOffsets(const PrintSettings& settings, int item, double& ox, double& oy);

// A font record as the layouts use it: the name with NULs removed and blanks trimmed.
FontSpec FontOf(const FontPaperRecord& rec);

// The stored text of a record field cut at its first NUL and trimmed of blanks.
std::string TrimFixed(const std::string& text);

}  // namespace krt::print
