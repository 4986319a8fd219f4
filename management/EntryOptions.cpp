/*
 * Loads, checks and stores the entry options, which live in two files: a management record holds
 * nearly all of them, and a single byte of the per-PC file holds the reading helper switch. Load
 * opens both files and must succeed before Write does anything. Register looks for a bad digit
 * count, asks the operator, then calls Write, which changes a freshly read copy of the record
 * under its lock. The focus methods work out where a key leads and pass targets that may be
 * disabled through Usable.
 */
#include "management/EntryOptions.h"

#include "common/FileSets.h"
#include "common/Text.h"
#include "management/KanriDefaults.h"

namespace krt {
namespace {

using M = KanriMgmtRecord;

// Flag and digit count bytes of each code row.
constexpr std::size_t kRowFlag[4] = {60, 64, 62, 66};

uint8_t Byte(const M& r, std::size_t i) { return r.Get(M::f[i]); }
void SetByte(M& r, std::size_t i, uint8_t v) { r.Set(M::f[i], v); }
uint8_t Flag(bool on) { return on ? 1 : 0; }

// The digit counts the label "(2～8桁)" allows.
constexpr int kFewestDigits = 2;
constexpr int kMostDigits = 8;
// Three names for four rows: the farm row takes its name from the session's label in Register.
const char* const kRowNames[3] = {"顧客№", "依頼主№", "商品№"};

// The text's whole number when it lies in lo..hi, else the fallback.
uint8_t NumberOr(const std::string& text, int lo, int hi, int fallback) {
  auto n = ParseNumeric(text);
  // Bounding the value first keeps the rounding in range and refuses NaN; the ranges passed in
  // below end at 99 or lower, so the result fits a byte.
  if (!n || !(*n > -1e6 && *n < 1e6)) return static_cast<uint8_t>(fallback);
  long long v = RoundHalfEven(*n);
  return static_cast<uint8_t>(v >= lo && v <= hi ? v : fallback);
}

}  // namespace

EntryOptionsModel::EntryOptionsModel(Session& s, std::string kanriPath)
    : KanriDialogModel(s, std::move(kanriPath)), kanri2_(s, slot::kKanri2) {}

std::string EntryOptionsModel::CutDays(const std::string& text) { return LeftAnsi(text, 2); }

std::string EntryOptionsModel::FarmRowCaption() const { return s_.FarmLabel + "№の桁数を指定する(&L)"; }
std::string EntryOptionsModel::FarmRowToolTip() const { return s_.FarmLabel + "№の桁数を指定する場合はチェックします。"; }
std::string EntryOptionsModel::FarmRowFieldToolTip() const { return s_.FarmLabel + "№の桁数を入力します。"; }

Outcome EntryOptionsModel::Load() {
  loaded_ = false;
  if (Outcome open = OpenKanri(); !open.ok) return open;
  int err = 0;
  // The per-PC file is made with its first-start defaults when a program first starts
  // on this PC; an empty one made here would never get them.
  if (!kanri2_.Open(s_.ProgramFile("Data/KANRI2.KRT"), 1, err)) {
    // The management file is already open at this point; closing it keeps a failed load from
    // leaving one of the pair open.
    kanri_.Close();
    return OpenFailed();
  }
  M rec;
  KanriByteRecord perPc;
  if (!ReadSlotRecord(s_, slot::kKanri, kanri::kEntryOptions, rec) ||
      !ReadSlotRecord(s_, slot::kKanri2, kanri2::kEntryOptions, perPc))
    return ReadFailed();
  newEntryAfterRegister = Byte(rec, 0) != 0;
  registerAfterLastItem = Byte(rec, 1) != 0;
  readingHelper = perPc.Get(KanriByteRecord::v[kanri2::kReadingHelperByte]) != 0;
  autoNumber = Byte(rec, 50) != 0;
  autoNumberDigits = CutDays(std::to_string(Byte(rec, 51)));
  autoNumberZeroFill = Byte(rec, 52) != 0;
  printAfterRegister = Byte(rec, 55) != 0;
  receptionDateToday = Byte(rec, 56) != 0;
  presetDeliveryDate = Byte(rec, 57) != 0;
  deliveryDays = CutDays(std::to_string(Byte(rec, 58)));
  changedIsNewIssue = Byte(rec, 59) != 0;
  for (int row = 0; row < 4; ++row) {
    auto i = static_cast<std::size_t>(row);
    // Each row keeps its flag in one byte and its digit count in the next, so row 1 uses bytes 64
    // and 65. A row that is not shown reads as off and blank, whatever is stored.
    fixedDigits[i] = RowShown(row) && Byte(rec, kRowFlag[i]) != 0;
    digitCount[i] = RowShown(row) ? std::to_string(Byte(rec, kRowFlag[i] + 1)) : "";
  }
  loaded_ = true;
  return Outcome::Ok();
}

bool EntryOptionsModel::Write() {
  if (!loaded_) return false;
  RetryRule retry(s_.files);
  HeldLocks locks(s_, slot::kKanri);
  if (!locks.Lock(kanri::kEntryOptions)) return false;
  M rec;
  // Read again under the lock so that bytes this window does not set keep what others stored
  // meanwhile.
  if (!ReadSlotRecord(s_, slot::kKanri, kanri::kEntryOptions, rec, retry)) return false;
  SetByte(rec, 0, Flag(newEntryAfterRegister));
  SetByte(rec, 1, Flag(registerAfterLastItem));
  SetByte(rec, 52, Flag(autoNumberZeroFill));
  // Register does not check this field: text that is no number from 1 to 11, such as 12, is stored
  // as 11.
  SetByte(rec, 51, NumberOr(autoNumberDigits, 1, 11, 11));
  SetByte(rec, 50, Flag(autoNumber));
  SetByte(rec, 55, Flag(printAfterRegister));
  SetByte(rec, 56, Flag(receptionDateToday));
  SetByte(rec, 58, NumberOr(deliveryDays, 0, 99, 0));
  SetByte(rec, 57, Flag(presetDeliveryDate));
  SetByte(rec, 59, Flag(changedIsNewIssue));
  for (int row = 0; row < 4; ++row) {
    auto i = static_cast<std::size_t>(row);
    if (!RowShown(row)) {
      // The standard edition has no farm numbers: their row is never loaded and stores 0.
      SetByte(rec, kRowFlag[i], 0);
      SetByte(rec, kRowFlag[i] + 1, 0);
      continue;
    }
    SetByte(rec, kRowFlag[i], Flag(fixedDigits[i]));
    SetByte(rec, kRowFlag[i] + 1, NumberOr(digitCount[i], kFewestDigits, kMostDigits, 0));
  }

  // The per-PC switch: that one byte, under its record's lock, inside the lock above.
  {
    HeldLocks perPc(s_, slot::kKanri2);
    if (!perPc.Lock(kanri2::kEntryOptions)) return false;
    const uint8_t on = Flag(readingHelper);
    // Records count from 1, so record n starts n - 1 record lengths into the file. Writing the one
    // byte leaves the rest of the record alone without having to read it.
    const uint64_t at = uint64_t{kanri2::kEntryOptions - 1} * kanri::kRecordLength + kanri2::kReadingHelperByte;
    if (retry.Run([&] { return s_.files.PutBytes(s_.Handle(slot::kKanri2), at, std::span<const uint8_t>(&on, 1)); }) !=
        kErrNone)
      return false;
    if (!perPc.ReleaseAll()) return false;
  }
  // Written last: if the per-PC step fails, the changed record exists just in memory and the
  // stored one is untouched.
  if (!WriteSlotRecord(s_, slot::kKanri, kanri::kEntryOptions, rec, retry)) return false;
  return locks.ReleaseAll();
}

// Replaces a target that cannot take the focus by the default Focus, which EnterFocus tests for as
// kStay; controls not named here pass unchecked.
EntryOptionsModel::Focus EntryOptionsModel::Usable(Focus t) const {
  switch (t.control) {
    case Focus::kAutoNumberDigits:
    case Focus::kZeroFill: return AutoNumberDigitsEnabled() ? t : Focus{};
    case Focus::kDeliveryDays: return DeliveryDaysEnabled() ? t : Focus{};
    case Focus::kFixedDigits: return RowShown(t.row) ? t : Focus{};
    case Focus::kDigitCount: return DigitCountEnabled(t.row) ? t : Focus{};
    default: return t;
  }
}

EntryOptionsModel::Focus EntryOptionsModel::EnterFocus(Focus from) const {
  switch (from.control) {
    case Focus::kNewEntry: return {Focus::kRegisterAfterLast};
    case Focus::kRegisterAfterLast:
    case Focus::kReadingHelper:
    case Focus::kZeroFill: return {Focus::kPrintAfter};
    case Focus::kPrintAfter: return {Focus::kReceptionToday};
    case Focus::kReceptionToday: return {Focus::kPresetDelivery};
    case Focus::kPresetDelivery: return Usable({Focus::kDeliveryDays});
    case Focus::kDeliveryDays: return {Focus::kChangedIsNew};
    case Focus::kChangedIsNew: return {Focus::kFixedDigits, 0};
    case Focus::kFixedDigits: return Usable({Focus::kDigitCount, from.row});
    case Focus::kDigitCount: {
      // On to the next row's box; after the last row of the edition, the Register button.
      int next = from.row + 1;
      if (next < 4 && RowShown(next)) return {Focus::kFixedDigits, next};
      return {Focus::kRegisterButton};
    }
    case Focus::kAutoNumber: {
      Focus digits = Usable({Focus::kAutoNumberDigits});
      // A disabled digits field would leave the focus here, so Enter skips it and the zero fill
      // box and goes on to the print option.
      return digits.control == Focus::kStay ? Focus{Focus::kPrintAfter} : digits;
    }
    case Focus::kAutoNumberDigits: return Usable({Focus::kZeroFill});
    default: return {};
  }
}

EntryOptionsModel::Focus EntryOptionsModel::UpFocus(Focus from) const {
  switch (from.control) {
    case Focus::kDeliveryDays: return {Focus::kPresetDelivery};
    case Focus::kDigitCount: return Usable({Focus::kFixedDigits, from.row});
    default: return {};
  }
}

EntryOptionsModel::Focus EntryOptionsModel::DownFocus(Focus from) const {
  switch (from.control) {
    case Focus::kDeliveryDays: return {Focus::kChangedIsNew};
    case Focus::kDigitCount:
      if (from.row >= 3) return {Focus::kRegisterButton};
      // In the standard edition row 2 has no shown row after it, so Down stays put, whereas Enter
      // goes to the Register button.
      return Usable({Focus::kFixedDigits, from.row + 1});
    default: return {};
  }
}

int EntryOptionsModel::FirstBadDigitRow() const {
  for (int row = 0; row < 4; ++row) {
    if (!RowShown(row)) continue;
    const std::string& text = digitCount[static_cast<std::size_t>(row)];
    const std::string trimmed = TrimSpaces(text);
    const auto n = ParseNumeric(trimmed);
    // A row whose box is off may keep no count at all (empty or 0, as a new file has).
    if (!fixedDigits[static_cast<std::size_t>(row)] && (trimmed.empty() || (n && *n == 0))) continue;
    // The whole-number test comes after the range tests, which bound the number before the cast:
    // 4.5 is cast to 4, differs, and is refused.
    if (!n || *n < kFewestDigits || *n > kMostDigits || *n != static_cast<double>(static_cast<int>(*n))) return row;
  }
  return -1;
}

Outcome EntryOptionsModel::Register(Operator& op) {
  // Checked before the question, so the operator is not asked about input that will be refused;
  // refusedRow_ keeps the row, or -1 when none is bad.
  refusedRow_ = FirstBadDigitRow();
  if (refusedRow_ >= 0) {
    const std::string name = refusedRow_ == kFarmRow ? s_.FarmLabel + "№" : kRowNames[refusedRow_];
    return Outcome::Fail(s_.MessageTitle, name + "の桁数は2～8桁で入力してください。", MsgIcon::kWarning);
  }
  if (!AskRegister(op)) return Outcome::Fail();
  return Registered(Write());
}

}  // namespace krt
