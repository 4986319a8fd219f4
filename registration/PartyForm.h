#pragma once
// What the customer and requester registration windows hold below their controls: the
// field table of each ledger (texts, limits, places), the record on the screen with
// its record number, how a record is shown in the fields and taken back from them, and
// the steps the window's commands run (call up by number, browse, register, new).
// The window template (registration/ui) builds its controls from the table and shows
// the messages these steps hand back.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/KanriRecords.h"
#include "common/LedgerRecords.h"
#include "common/Operator.h"
#include "common/Session.h"
#include "common/TypedReading.h"
#include "registration/Ledger.h"
#include "registration/RecordWrite.h"

namespace krt {

// One text field of a registration window.
struct FormField {
  std::string label;  // empty: none
  int byteLimit = 0;
  int item = 0;  // byte of the ledger's input-method and character-kind records
  int x = 0, y = 0, width = 0, height = 285;
  std::string toolTip;
  bool shown = true;  // a hidden field still carries its record field
};

struct PartyFormLayout {
  LedgerKind ledger = LedgerKind::kCustomer;
  std::string caption;  // "CustomerBook"
  int width = 0, height = 0;
  std::vector<FormField> fields;
  int postalField = 3, nameField = 1, readingField = 2, addressField = 4, addressLines = 3;
  int taxField = -1;
  int32_t imeRecord = 0, charKindRecord = 0;
  std::string filesMessage;  // "顧客ファイルがオープンできません。"
  std::string nextTip, previousTip, listTip, readingTip, changeMenu;
  std::string newQuestion;  // "読込顧客の内容を新規データにしますか？"
  int bannerTop = 2580;
  bool customerList = false;
  // Farms: the designated goods below the fields, moved up and down, stored at once.
  bool goodsList = false;
  // Goods: the cool kind list after the fields; MENU_NEW clears without a question.
  bool coolKind = false;
  int coolTop = 0;
  bool searchLabel = true;  // "(検索用)" beside the phone
};
PartyFormLayout CustomerFormLayout();
PartyFormLayout RequesterFormLayout();
// The farm window's texts come from FarmLabel and FarmNameLabel; the goods window's
// layout from the edition.
PartyFormLayout FarmFormLayout(const Session& s);
PartyFormLayout GoodsFormLayout(const Session& s);
PartyFormLayout FormLayoutOf(const Session& s, LedgerKind ledger);

// "冷凍" and its twins at the list indexes of the cool kind.
extern const char* const kCoolKindNames[3];

// Whether a typed character may go into a field of that character kind: 1 a single-
// byte character, 2 a double-byte one, 3 a digit, 4 a digit, "." or "-", 5 a digit, "/"
// or "-"; any other kind takes every character.
bool TypedCharacterAllowed(int kind, std::string_view character);

// A postal code as the window shows it: as stored when it holds "-", else its first
// three characters, "-" and the rest; an empty code stays empty.
std::string ShownPostalCode(const std::string& stored);
// The postal field after Enter: a text without "-" longer than three characters gets
// "-" after its third.
std::string HyphenatedPostalCode(const std::string& typed);

// A registration outcome as the window shows it.
struct FormMessage {
  std::string text;
  MsgIcon icon = MsgIcon::kNone;
  // A registration put the record into the ledger (also one the next writer completes):
  // the window shows the list as stored; else its rows stay as the operator left them.
  bool stored = false;
};

class PartyForm {
 public:
  PartyForm(Session& s, LedgerKind ledger);

  const PartyFormLayout& Layout() const { return layout_; }
  LedgerKind Ledger() const { return layout_.ledger; }
  // KANRI records 10/11 or 43/44 and 24, KANRI2 record 24; blank when unreadable.
  void ReadSettings();
  const KanriByteRecord& ImeModes() const { return ime_; }
  const KanriByteRecord& CharKinds() const { return kinds_; }
  const KanriMgmtRecord& EntryOptions() const { return options_; }
  const KanriMgmtRecord& PcOptions() const { return pcOptions_; }
  NumberFill Fill() const { return NumberFillOf(options_, layout_.ledger); }
  int CharKindOf(int field) const;

  // The record on the screen: 0 while a new one is typed.
  int32_t CurrentRecordNo() const { return current_; }
  // Reads record r into the buffer and makes it the record on the screen.
  bool Load(int32_t r);
  // A new record from nothing: the buffer blank, no record on the screen.
  void Clear();
  // The record on the screen becomes the start of a new one: same texts, no number, no
  // record number, an empty customer list.
  void MakeNew();

  // The texts of the fields for the buffer (each cut to its limit as the box shows it).
  std::vector<std::string> Texts() const;
  // The customers of the requester's list as shown: record number, number, name; the
  // list then counts as shown (for the merge of a later store).
  struct ListRow {
    int32_t recordNo;
    std::string number, name;
    bool readable = true;
  };
  std::vector<ListRow> ListRows();
  static ListRow CustomerRow(Session& s, int32_t recordNo);
  // A farm's designated goods as rows, in list order; a goods item that cannot be read
  // keeps its row (and so its place in the list) with a placeholder text.
  static ListRow GoodsRow(Session& s, int32_t recordNo);

  // Goods: the cool kind of the record on the screen (0 none, 1 frozen, 2 chilled).
  int CoolKind() const;
  void SetCoolKind(int kind);

  // Farms and goods: texts the ledger cannot store as typed are refused before
  // anything is written: a character Shift-JIS cannot hold, a phone longer than its 20
  // stored bytes. False with the message and the field to focus.
  bool CheckTexts(const std::vector<std::string>& texts, FormMessage& message, int& field) const;

  // The record holding the typed number (0 when none), for the number field's lookup.
  int32_t FindByNumber(const std::string& typed);

  // Register: takes the texts (a field that still shows what Texts() gave keeps its
  // stored value, also one longer than the box) and the list rows, writes through the
  // ledger's record write and hands back what to show. The number is the typed one, or
  // `enteredNumber` when the field was empty. On success, and after a failure once the
  // record was in the ledger, it becomes the record on the screen. A stored customer or
  // requester that another PC changed since it was loaded is not written; the texts
  // stay in the buffer.
  bool Register(const std::vector<std::string>& texts, const std::string& enteredNumber,
                const std::vector<int32_t>& listRows, FormMessage& message);
  // The number of the record on the screen as the ledger holds it (empty while a new
  // one is typed): the one a register with an empty number field keeps.
  std::string StoredNumber() const;
  // Stores the list of the registered requester or farm at once; false when nothing is
  // registered or the store failed (`failed` then tells the two apart).
  bool StoreList(const std::vector<int32_t>& listRows, bool* failed = nullptr);

  // Browse: the next or previous record in number order (the first or the last with
  // nothing on the screen); false when there is none to show.
  bool Step(bool next, int32_t& recordNo);

  // The registered count text "登録数(n件)".
  std::string CountText();

  // Reading of a name and the address lines of a postal code, by the per-PC switch: the
  // outside helper, or the input method (what it captured in the name field, else the
  // dictionary).
  bool Reading(const std::string& name, std::string& reading);
  // What the input method captured in the name field (the window feeds it).
  TypedReading& TypedName() { return typedName_; }
  // Address line 1 and the rest; false when the postal code gave nothing to ask.
  bool Address(const std::string& postalCode, std::string& line1, std::string& line2);

 private:
  void Take(const std::vector<std::string>& texts);
  std::string Field(int i) const;
  void SetField(int i, const std::string& text);

  Session& s_;
  PartyFormLayout layout_;
  KanriByteRecord ime_, kinds_;
  KanriMgmtRecord options_, pcOptions_;
  int32_t current_ = 0;
  CustomerRecord customer_;
  CustomerRecord2 customer2_;
  RequesterRecord requester_;
  RequesterRecord1 list_;
  FarmRecord farm_;
  FarmRecord1 farmList_;
  GoodsRecord goods_;
  std::vector<std::string> shown_;
  // The stored record as loaded or last written, for the check that nobody changed it.
  LoadedCustomer loadedCustomer_;
  RequesterRecord loadedRequester_;
  std::vector<int32_t> listShown_;
  TypedReading typedName_;
};

}  // namespace krt
