/*
 * Turns the stored layout of a waybill kind into list rows, box texts and preview items, and takes
 * edited values back. PositionSettings keeps three records in memory: Load fills them, the setters
 * change only these copies, and Save writes them to the file. The item number ties the parts
 * together, being both the number in a list row and the index into the two shift records. Box
 * texts are first normalized for display and then parsed into the values the setters take. The
 * preview reads the values in memory, so it shows edits that are not saved yet.
 */
#include "batchprint/PositionAdjust.h"

#include <cmath>
#include <cstdio>

#include "common/Decimal.h"
#include "common/KanriFiles.h"
#include "common/Text.h"
#include "printing/FitCheck.h"
#include "printing/PrintSettings.h"

namespace krt::batch {
namespace {

// The item number is a storage index and stays the same across editions even where the meaning
// differs: item 35 is the fragile mark in the standard list and a postal code in the farm list. A
// farm name starting with an asterisk is a placeholder that PositionRows replaces with a label
// from the caller.
struct Name {
  int item;
  const char* standard;
  const char* farm;  // nullptr: the same; "" none
};

// The standard list's names and the farm edition's where they differ.
const Name kNames[] = {
    {0, "日付", nullptr},
    {1, "　受付日(年)", nullptr},
    {2, "　受付日(月)", nullptr},
    {3, "　受付日(日)", nullptr},
    {4, "　お届け予定日(月)", nullptr},
    {5, "　お届け予定日(日)", nullptr},
    {6, "お届け先", nullptr},
    {7, "　郵便番号", nullptr},
    {8, "　電話番号", nullptr},
    {9, "　住所1", nullptr},
    {10, "　住所2", nullptr},
    {11, "　住所3", nullptr},
    {12, "　氏名", nullptr},
    {13, "ご依頼主", nullptr},
    {14, "　郵便番号", nullptr},
    {15, "　電話番号", nullptr},
    {16, "　住所1", nullptr},
    {17, "　住所2", nullptr},
    {18, "　氏名1", "　氏名"},
    {19, "　発店コード1", nullptr},
    {20, "　発店コード2", nullptr},
    {21, "　お客様コード", nullptr},
    {22, "　取扱店・CVS名(1)", nullptr},
    {23, "　取扱店・CVS名(2)", nullptr},
    {24, "　取扱店・CVS名(3)", nullptr},
    {25, "お届け日", "希望日"},
    {26, "　希望月", nullptr},
    {27, "　希望日", nullptr},
    {28, "　午前中", nullptr},
    {29, "　12→14", nullptr},
    {30, "　14→16", nullptr},
    {31, "　16→18", nullptr},
    {32, "　18→20", nullptr},
    {33, "　20→21", nullptr},
    {34, "品名欄", "*farm"},
    {35, "　品名(ワレモノ)", "　郵便番号"},
    {36, "　品名(なまもの)", "　住所"},
    {37, "　品名1", "*farmname"},
    {38, "　品名2", "　電話"},
    {39, "　品名3", "品名欄"},
    {40, "　品名4", "　品名"},
    {41, "　ゴルフ", "クール欄"},
    {42, "　スキー", "　冷凍"},
    {43, "　空港", "　冷蔵"},
    {44, "　クラブ本数", ""},
    {45, "　プレー日(月)", ""},
    {46, "　プレー日(日)", ""},
    {47, "クール欄", ""},
    {48, "　冷凍", ""},
    {49, "　冷蔵", ""},
    {50, "金額欄", ""},
    {51, "　代金引換額", ""},
};

// Kind 1 drops the shop names (22 to 24) and the golf, ski and airport items (41 to 46); kind 0
// drops the amount heading and its item (50, 51). The farm list does not use this filter.
bool LeftOutFor(int kind, int item) {
  if (kind == 1) return (item >= 22 && item <= 24) || (item >= 41 && item <= 46);
  if (kind == 0) return item == 50 || item == 51;
  return false;
}

const std::string kItemMark = "　";  // a row whose name begins with it is an item

}  // namespace

std::vector<PositionRow> PositionRows(int edition, int kind, const std::string& farmLabel,
                                      const std::string& farmNameLabel) {
  std::vector<PositionRow> rows;
  for (const Name& n : kNames) {
    std::string name;
    if (edition == 1) {
      // The null test must come first, because the tests below read the string.
      if (n.farm == nullptr) {
        name = n.standard;
      } else if (std::string(n.farm) == "*farm") {
        name = farmLabel;
      } else if (std::string(n.farm) == "*farmname") {
        // The label comes without the mark, which is added here so that the row counts as an item
        // and not as a heading.
        name = kItemMark + farmNameLabel;
      } else if (*n.farm == '\0') {
        continue;
      } else {
        name = n.farm;
      }
    } else {
      if (LeftOutFor(kind, n.item)) continue;
      name = n.standard;
    }
    rows.push_back({n.item, name, name.rfind(kItemMark, 0) != 0});
  }
  return rows;
}

std::string PositionEditorCaption(int kind) {
  if (kind == 0) return "レイアウト設定 - 通常便";
  if (kind == 1) return "レイアウト設定 - コレクト便";
  return "レイアウト設定";
}

std::string FormatMargin(int32_t hundredths) {
  // Whole: a negative margin keeps its sign and every digit.
  const char* sign = hundredths < 0 ? "-" : "";
  // Widened first, as the lowest 32-bit value has no positive counterpart in 32 bits. The sign is
  // printed apart because -5 / 100 is 0 and would lose it; -5 comes out as "-0.05".
  const long long a = std::llabs(static_cast<long long>(hundredths));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", sign, a / 100, a % 100);
  return buf;
}

// Uses the same parsing and limits as MarginHundredths, so the box shows what will be stored:
// "12.5" becomes 1250 and then "12.50".
std::string NormalizeMarginText(const std::string& text) {
  const auto v = ParseScaled(text, 2, ScaleRounding::kHalfEven);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return "0";
  return FormatMargin(static_cast<int32_t>(*v));
}

// With halves going to even, 2.675 gives 268 and 2.665 gives 266.
int32_t MarginHundredths(const std::string& text) {
  // Digit by digit, so 2.675 rounds as typed.
  const auto v = ParseScaled(text, 2, ScaleRounding::kHalfEven);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return 0;
  return static_cast<int32_t>(*v);
}

std::string NormalizeShiftText(const std::string& text) {
  const auto v = ParseNumeric(text);
  // The bound keeps the rounding within integer range; it is not the shift range. "200" stays
  // "200" here and is turned down later by ShiftValue.
  if (!v || !std::isfinite(*v) || std::fabs(*v) > 1e9) return "0";
  return std::to_string(RoundHalfEven(*v));
}

// A fraction is refused, not rounded: "2.5" gives nothing here, but NormalizeShiftText turns it
// into "2" first.
std::optional<int> ShiftValue(const std::string& text) {
  const auto v = ParseNumeric(text);
  if (!v || !std::isfinite(*v) || *v != std::floor(*v)) return std::nullopt;
  // These limits are what one byte holds after the offset of 127: -127 is stored as 0 and 128 as
  // 255.
  if (*v < kLowestShift || *v > kHighestShift) return std::nullopt;
  return static_cast<int>(*v);
}

std::string ShiftRangeMessage() {
  return "入力可能な数値範囲は " + std::to_string(kLowestShift) + "～" + std::to_string(kHighestShift) + "です。";
}

// The kind is set and the records are cleared before any read, so a failed load leaves no values
// of the previous kind behind.
bool PositionSettings::Load(Session& s, int kind) {
  kind_ = kind;
  const auto recs = print::RecordsOfKind(kind);
  margins_.Clear();
  x_.Clear();
  y_.Clear();
  if (!recs) return false;
  bool ok = ReadKanriMgmtRecord(s, recs->margins, margins_, kKanri2File);
  // The read stands before "&& ok" so that it runs even when an earlier one failed.
  ok = ReadKanriByteRecord(s, recs->adjustX, x_, kKanri2File) && ok;
  ok = ReadKanriByteRecord(s, recs->adjustY, y_, kKanri2File) && ok;
  return ok;
}

// Writes to the kind last given to Load. Records written before a failure stay written.
bool PositionSettings::Save(Session& s) const {
  const auto recs = print::RecordsOfKind(kind_);
  return recs && WriteKanriMgmtRecordLocked(s, recs->margins, margins_, kKanri2File) &&
         WriteKanriByteRecordLocked(s, recs->adjustX, x_, kKanri2File) &&
         WriteKanriByteRecordLocked(s, recs->adjustY, y_, kKanri2File);
}

int32_t PositionSettings::LeftMargin() const { return margins_.Get(KanriMgmtRecord::a[0]); }
int32_t PositionSettings::TopMargin() const { return margins_.Get(KanriMgmtRecord::a[1]); }
void PositionSettings::SetMargins(int32_t left, int32_t top) {
  margins_.Set(KanriMgmtRecord::a[0], left);
  margins_.Set(KanriMgmtRecord::a[1], top);
}
// The item must be a valid index of the record. A blank byte reads as 0 - 127 = -127, not as no
// shift.
int PositionSettings::ShiftX(int item) const {
  return x_.Get(KanriByteRecord::v[static_cast<std::size_t>(item)]) - print::kNoAdjustment;
}
int PositionSettings::ShiftY(int item) const {
  return y_.Get(KanriByteRecord::v[static_cast<std::size_t>(item)]) - print::kNoAdjustment;
}
// Both values must lie in the range ShiftValue accepts: 129 + 127 = 256 would wrap to 0 and read
// back as -127.
void PositionSettings::SetShift(int item, int x, int y) {
  x_.Set(KanriByteRecord::v[static_cast<std::size_t>(item)], static_cast<uint8_t>(x + print::kNoAdjustment));
  y_.Set(KanriByteRecord::v[static_cast<std::size_t>(item)], static_cast<uint8_t>(y + print::kNoAdjustment));
}

print::PlacedItems PreviewItems(Session& s, const PositionSettings& values) {
  print::FitCheckInput in;
  in.kind = values.Kind();
  // The stored settings are loaded first and the edited margins and shifts laid over them; the
  // other way round the load would overwrite the edits.
  print::LoadPrintSettings(s, values.Kind(), {}, in.settings);
  in.settings.kind = values.Kind();
  in.settings.leftMargin = values.LeftMargin();
  in.settings.topMargin = values.TopMargin();
  // Copies all 256 entries, also those the editor does not list.
  for (int i = 0; i < 256; ++i) {
    in.settings.adjustX.Set(KanriByteRecord::v[static_cast<std::size_t>(i)],
                            static_cast<uint8_t>(values.ShiftX(i) + print::kNoAdjustment));
    in.settings.adjustY.Set(KanriByteRecord::v[static_cast<std::size_t>(i)],
                            static_cast<uint8_t>(values.ShiftY(i) + print::kNoAdjustment));
  }
  in.checked.assign(256, true);
  // Every item shown, whatever the sender settings print.
  in.sender.Set(SenderDefaultsRecord::RequesterPrintMode, int16_t{1});
  in.sender.Set(SenderDefaultsRecord::PrintBranchCode, kFlagYes);
  in.sender.Set(SenderDefaultsRecord::PrintCustomerCode, kFlagYes);
  in.shops.Set(SenderShopsRecord::PrintReceptionDate, kFlagYes);
  in.shops.Set(SenderShopsRecord::PrintDeliveryDate, kFlagYes);
  in.shops.Set(SenderShopsRecord::PrintShops, kFlagYes);
  in.stdLeft = s.StdLeft;
  in.farmLabel = s.FarmLabel;
  in.farmNameLabel = s.FarmNameLabel;
  print::PlacedItems out;
  // Only the placement of each checked item is kept; the rest of the check's result is dropped.
  for (auto& c : print::FitCheckItems(in)) out.push_back(std::move(c.placed));
  return out;
}

}  // namespace krt::batch
