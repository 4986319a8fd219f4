/*
 * Fills the entry settings from the management records and decides which typed characters a field
 * takes. LoadEntrySettings copies the records into one byte array, five tables of modes and then
 * five of character kinds, 256 bytes apiece. Once one half is loaded, its "as in the ledger" marks
 * are replaced by values from the ledger tables, so the load of a half must come before its
 * resolve. The kinds kept there are the ones AcceptsCharacter judges by.
 */
#include "entry/EntrySettings.h"

#include "common/KanriFiles.h"
#include "common/Text.h"
#include "common/Utf8.h"

namespace krt::entry {

void InputModeTables::Load(int base, const KanriByteRecord& rec) {
  auto src = rec.Bytes();
  for (std::size_t i = 0; i < 256; ++i) bytes[static_cast<std::size_t>(base) + i] = src[i];
}

namespace {
struct LedgerPair {
  int screenItem;
  InputModeTables::Table table;
  int ledgerItem;
};
// Screen items that follow a ledger field when set to "as in the ledger".
constexpr LedgerPair kPairsBoth[] = {
    {26, InputModeTables::kCustomer, 1},  {27, InputModeTables::kCustomer, 2},  {28, InputModeTables::kCustomer, 3},
    {29, InputModeTables::kCustomer, 5},  {31, InputModeTables::kCustomer, 7},  {32, InputModeTables::kCustomer, 4},
    {51, InputModeTables::kRequester, 1}, {52, InputModeTables::kRequester, 2}, {53, InputModeTables::kRequester, 3},
    {54, InputModeTables::kRequester, 5}, {56, InputModeTables::kRequester, 7}, {57, InputModeTables::kRequester, 4},
};
constexpr LedgerPair kPairsStandard[] = {{76, InputModeTables::kGoods, 1}, {77, InputModeTables::kGoods, 2}};
constexpr LedgerPair kPairsFarm[] = {
    {75, InputModeTables::kFarm, 0}, {76, InputModeTables::kFarm, 3}, {77, InputModeTables::kFarm, 4},
    {78, InputModeTables::kFarm, 1}, {79, InputModeTables::kFarm, 5}, {103, InputModeTables::kGoods, 1},
};
}  // namespace

// Works on one half of the array: base 0 for modes, 1280 for kinds. For screen item 26 among the
// kinds, byte 1280 + 26 = 1306 holding the mark takes the value of byte 1280 + 512 + 1 = 1793.
// There is one pass only: a ledger value that is itself the mark is copied as it stands, and
// editions other than 0 and 1 keep their marks.
void InputModeTables::Resolve(int base, uint8_t asLedger, int edition) {
  if (edition != 0 && edition != 1) return;
  auto apply = [&](const LedgerPair& p) {
    auto& screen = bytes[static_cast<std::size_t>(base + p.screenItem)];
    if (screen == asLedger) screen = bytes[static_cast<std::size_t>(base + p.table * 256 + p.ledgerItem)];
  };
  for (const auto& p : kPairsBoth) apply(p);
  if (edition == 0)
    for (const auto& p : kPairsStandard) apply(p);
  else
    for (const auto& p : kPairsFarm) apply(p);
}

void InputModeTables::ResolveImeModes(int edition) { Resolve(0, kImeAsLedger, edition); }
void InputModeTables::ResolveCharKinds(int edition) { Resolve(1280, kCharAsLedger, edition); }

bool AcceptsCharacter(int kind, std::string_view c) {
  if (c.size() == 1 && (c[0] == '\r' || c[0] == '\n' || c[0] == '\b' || c[0] == '\t' || c[0] == 27)) return true;
  auto digit = [&] { return c.size() == 1 && c[0] >= '0' && c[0] <= '9'; };
  switch (kind) {
    case kCharSingleByte:
      // Kana and kanji take three bytes or more in UTF-8, so the width is judged by LenAnsi and
      // not by c.size().
      return LenAnsi(c) == 1;
    case kCharDoubleByte:
      return LenAnsi(c) == 2;
    case kCharDigits:
      return digit();
    case kCharAmount:
      return digit() || c == "." || c == "-";
    case kCharDate:
      return digit() || c == "/" || c == "-";
    default:
      // Also reached by a kCharAsLedger left unresolved, which then accepts everything, like
      // kCharAll.
      return true;
  }
}

// An empty text passes, and one refused character refuses the whole text: "12-3" fails for
// kCharDigits at the hyphen.
bool AcceptsText(int kind, std::string_view text) {
  for (const auto& c : SplitUtf8Chars(text))
    if (!AcceptsCharacter(kind, c)) return false;
  return true;
}

bool LoadEntrySettings(Session& s, EntrySettings& out, std::string& failed) {
  out.edition = s.Edition;
  out.farmLabel = s.FarmLabel;
  out.farmNameLabel = s.FarmNameLabel;
  auto byteRecord = [&](int32_t n, KanriByteRecord& rec) {
    if (ReadKanriByteRecord(s, n, rec, kKanriFile)) return true;
    failed = "KANRI.KRT " + std::to_string(n);
    return false;
  };
  auto mgmtRecord = [&](int32_t n, KanriMgmtRecord& rec, int16_t file) {
    if (ReadKanriMgmtRecord(s, n, rec, file)) return true;
    failed = std::string(file == kKanriFile ? "KANRI.KRT " : "KANRI2.KRT ") + std::to_string(n);
    return false;
  };
  if (!byteRecord(1, out.items) || !byteRecord(5, out.focusStop) || !byteRecord(6, out.focusOrder)) return false;
  KanriByteRecord rec;
  struct TableRecord {
    InputModeTables::Table table;
    int32_t ime, kind;
  };
  const TableRecord tables[] = {{InputModeTables::kRequester, 43, 44},
                                {InputModeTables::kCustomer, 10, 11},
                                {InputModeTables::kGoods, 8, 9},
                                {InputModeTables::kFarm, 51, 52},
                                {InputModeTables::kScreen, 22, 7}};
  // Cleared first, so that outside edition 1, where the farm tables are skipped below, their bytes
  // read as 0.
  out.modes = {};
  for (const auto& t : tables) {
    if (t.table == InputModeTables::kFarm && out.edition != 1) continue;
    if (!byteRecord(t.ime, rec)) return false;
    out.modes.SetIme(t.table, rec);
  }
  out.modes.ResolveImeModes(out.edition);
  for (const auto& t : tables) {
    if (t.table == InputModeTables::kFarm && out.edition != 1) continue;
    if (!byteRecord(t.kind, rec)) return false;
    out.modes.SetKind(t.table, rec);
  }
  out.modes.ResolveCharKinds(out.edition);
  if (!mgmtRecord(kanri::kEntryOptions, out.entryOptions, kKanriFile) ||
      !mgmtRecord(kanri2::kEntryOptions, out.pcEntryOptions, kKanri2File) ||
      !mgmtRecord(38, out.amounts, kKanriFile) || !mgmtRecord(39, out.codFeeBands, kKanriFile))
    return false;
  if (!ReadFunctionKeys(s, out.keys)) {
    failed = "KANRI.KRT 23";
    return false;
  }
  // Handed to the session only after every read has succeeded; `out`, in contrast, may be partly
  // filled when the load fails.
  s.FunctionKeyTable = out.keys;
  return true;
}

}  // namespace krt::entry
