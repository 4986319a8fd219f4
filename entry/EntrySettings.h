#pragma once
// The settings the entry screens obey, read once at start-up from the management files:
// which items may or must be entered, where the focus stops and in which order, the
// input-method mode and character kind of each field, the entry and registration
// options, the amounts and the cash-on-delivery fee bands, the function keys.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/KanriRecords.h"
#include "common/Session.h"

namespace krt::entry {

// Input-method modes of a field.
enum ImeMode : int {
  kImeNoControl = 0,
  kImeOn = 1,
  kImeOff = 2,
  kImeOffLocked = 3,
  kImeHiragana = 4,
  kImeKatakana = 5,
  kImeHalfKatakana = 6,
  kImeFullAlnum = 7,
  kImeHalfAlnum = 8,
  kImeAsLedger = 9,
};

// Character kinds: what a field accepts.
enum CharKind : int {
  kCharAll = 0,
  kCharSingleByte = 1,
  kCharDoubleByte = 2,
  kCharDigits = 3,
  kCharAmount = 4,  // digits, "." and "-"
  kCharDate = 5,    // digits, "/" and "-"
  kCharAsLedger = 6,
};

// The ten tables of input-method modes and character kinds: the screen items' own
// settings and those of the requester, customer, farm and goods ledger programs.
class InputModeTables {
 public:
  enum Table : int { kScreen = 0, kRequester = 1, kCustomer = 2, kFarm = 3, kGoods = 4 };
  std::array<uint8_t, 2560> bytes{};

  uint8_t Ime(Table t, int item) const { return At(t * 256, item); }
  uint8_t Kind(Table t, int item) const { return At(1280 + t * 256, item); }
  void SetIme(Table t, const KanriByteRecord& rec) { Load(t * 256, rec); }
  void SetKind(Table t, const KanriByteRecord& rec) { Load(1280 + t * 256, rec); }
  // "As in the ledger" replaced by the ledger field's own setting, for the screen items
  // that have a ledger field.
  void ResolveImeModes(int edition);
  void ResolveCharKinds(int edition);

 private:
  uint8_t At(int base, int item) const {
    return item >= 0 && item < 256 ? bytes[static_cast<std::size_t>(base + item)] : uint8_t{0};
  }
  void Load(int base, const KanriByteRecord& rec);
  void Resolve(int base, uint8_t asLedger, int edition);
};

// Whether one character (UTF-8) may be typed into a field of the kind. Enter,
// Backspace, Tab and Escape always pass; other control characters are one byte.
bool AcceptsCharacter(int kind, std::string_view utf8Char);
// Whether every character of an inserted text (a paste, an input-method commit) passes.
bool AcceptsText(int kind, std::string_view utf8Text);

struct EntrySettings {
  int edition = 0;
  std::string farmLabel, farmNameLabel;
  KanriByteRecord items;       // record 1: 0 enterable, 1 mandatory, 2 not enterable
  KanriByteRecord focusStop;   // record 5
  KanriByteRecord focusOrder;  // record 6
  InputModeTables modes;
  KanriMgmtRecord entryOptions;    // KANRI record 24
  KanriMgmtRecord pcEntryOptions;  // KANRI2 record 24
  KanriMgmtRecord amounts;         // KANRI record 38
  KanriMgmtRecord codFeeBands;     // KANRI record 39
  FunctionKeyRecord keys;

  uint8_t Item(int i) const { return items.Get(KanriByteRecord::v[static_cast<std::size_t>(i)]); }
  uint8_t Option(int i) const { return entryOptions.Get(KanriMgmtRecord::f[static_cast<std::size_t>(i)]); }
  int32_t Amount(int i) const { return amounts.Get(KanriMgmtRecord::a[static_cast<std::size_t>(i)]); }
  int32_t Band(int i) const { return codFeeBands.Get(KanriMgmtRecord::a[static_cast<std::size_t>(i)]); }
  // Virtual-key code of a function slot (0 = no key).
  int Key(int slot) const { return keys.Get(FunctionKeyRecord::KeyCode(static_cast<std::size_t>(slot))); }
  bool RegisterAfterLast() const { return Option(1) == 1; }
};

// Reads every setting of the session's open management files. A record that cannot be
// read stops the load: false, with the record named in `failed` ("KANRI.KRT 5"), so the
// start-up reports it instead of building a screen from blanks.
bool LoadEntrySettings(Session& s, EntrySettings& out, std::string& failed);

}  // namespace krt::entry
