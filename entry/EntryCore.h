#pragma once
// The waybill entry logic below any window: the buffers, the Enter and arrow walk over
// the fields, the customer, requester and farm blocks with their ledger fill-in,
// readings and address completion, the goods lines and the farm detail line, the dates,
// options and the cash-on-delivery fee, showing, calling up and stepping through stored
// waybills, inserting and deleting goods lines, and the mandatory-item checks.
//
// A window (the entry window, the hand-written-form window) mirrors `Form()` into its
// controls and calls the event operations below with the field concerned: GotFocus
// when a field takes the focus, TextEdited when the operator changed its text,
// ListChosen for a list, Enter and KeyDown for keys, LostFocus when it leaves. After
// each call it shows the form again and moves its focus to `Form().Focus()`. Messages
// and questions go through the session's operator.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/DateText.h"
#include "common/LedgerRecords.h"
#include "common/Session.h"
#include "entry/EntryForm.h"
#include "entry/EntryServices.h"
#include "entry/EntrySettings.h"
#include "entry/FieldOrder.h"
#include "entry/WaybillBuffers.h"
#include "entry/WaybillSave.h"

namespace krt::entry {

// Virtual-key codes of the keys the fields act on (function keys come from the table).
constexpr int kKeyEnter = 13, kKeyPageUp = 33, kKeyPageDown = 34, kKeyUp = 38, kKeyDown = 40;

enum class Party : int { kCustomer = 0, kRequester = 1, kFarm = 2 };

// Party search kinds.
enum SearchKind : int { kSearchNo = 0, kSearchName = 1, kSearchPhone = 2, kSearchEmail = 3, kSearchReading = 4 };

struct KeyResult {
  bool consumed = false;        // the key was used; the control does not see it
  bool registerWaybill = false;  // Enter after the last field: register now
};

// The fee of a collect waybill for an amount: the band's fee, or nothing when the
// amount lies outside every band (below 0 or above 300,000). Bands are half-open
// (below 10,000, below 30,000, below 100,000, up to 300,000 inclusive), so every amount
// from 0 to 300,000 has one. Amounts are currency (ten-thousandths).
std::optional<int64_t> CodFeeForAmount(const EntrySettings& settings, int64_t amount);

// The block order: three digits "0" customer, "1" requester, "2" goods or farm, top
// first. A text that is not an arrangement of the three digits gives "102".
std::string NormalizeInputState(const std::string& text);
// The order after block d moved one place down (the bottom block goes to the top).
std::string MoveBlockDown(const std::string& inputState, int block);

// Messages of the entry logic.
inline constexpr const char* kMsgAmountTooLarge = "集金額が多すぎます。代金引換ができません。";
inline constexpr const char* kMsgCoolKindDiffers = "クール種類が違います。";
inline constexpr const char* kMsgDiscardEdits = "入力内容が変更されています。\r\n変更を破棄します。\r\nよろしいですか？";
inline constexpr const char* kMsgReadFailed = "送り状を読み込めませんでした。";
inline constexpr const char* kMsgLookupFailed = "台帳を読み込めませんでした。";
// Enter on a party number the ledger does not hold: "依頼主№「A0000001」が見つかりません。"
inline std::string PartyNotFoundMessage(const std::string& ledgerWord, const std::string& number) {
  return ledgerWord + "№「" + number + "」が見つかりません。";
}

// What a screen built on this logic changes of the entry screen's ways (the
// hand-written-form screen: no dates, nothing stored).
struct ScreenVariant {
  // Edits give way to a called-up waybill or an empty screen only after a question.
  bool askBeforeDroppingEdits = true;
  // Enter in the own number goes to the first field of the blocks in their order.
  bool ownNumberEnterByBlockOrder = false;
  // An own number emptied by the operator empties the screen.
  bool emptiedOwnNumberClears = false;
  // The address button leaves the address as typed when the code has none.
  bool keepAddressWhenNoneFound = false;
};

class EntryCore {
 public:
  EntryCore(Session& s, const EntrySettings& settings, ReadingService& readings, EntryDialogs& dialogs,
            TodayFunction today = LocalToday);

  Session& Owner() { return s_; }
  const EntrySettings& Settings() const { return settings_; }
  EntryForm& Form() { return form_; }
  const EntryForm& Form() const { return form_; }
  WaybillBuffers& Buffers() { return buffers_; }
  const WaybillBuffers& Buffers() const { return buffers_; }
  const FieldOrderTables& Orders() const { return orders_; }
  int Edition() const { return settings_.edition; }
  void SetVariant(const ScreenVariant& v) { variant_ = v; }
  const ScreenVariant& Variant() const { return variant_; }

  // Block order and search kinds (the program's settings file keeps them).
  const std::string& InputState() const { return inputState_; }
  void SetInputState(const std::string& s) { inputState_ = NormalizeInputState(s); }
  void MoveBlock(int block) { inputState_ = MoveBlockDown(inputState_, block); }
  int SearchKind(Party p) const { return party_[Index(p)].searchKind; }
  // A kind outside 0-4 is taken as 0.
  void SetSearchKind(Party p, int kind);
  // Byte limit of a field while it is typed (0 = none).
  int ByteLimit(FieldRef f) const;
  // Character kind and input-method mode of a field (by its screen item).
  int CharKindOf(FieldRef f) const;
  int ImeModeOf(FieldRef f) const;
  // Screen item number of a field (-1: none).
  static int ScreenItem(FieldRef f);
  // The date boxes: the two header dates, the desired date and the farm detail's.
  static bool IsDateField(FieldRef f);

  // Applies the item settings to the fields (not enterable ones disabled) and shows
  // an empty waybill. Called once after construction.
  void Start();

  // ---- field events ----
  void GotFocus(FieldRef f);
  // The operator changed the text; the logic cuts it to its limit and keeps what it
  // feeds. False when an amount would leave its range (nothing changed then).
  bool TextEdited(FieldRef f, const std::string& text);
  void ListChosen(FieldRef f, int index);
  KeyResult Enter(FieldRef f);
  KeyResult KeyDown(FieldRef f, int virtualKey);
  void LostFocus(FieldRef f);
  // Before the focus leaves an option field; false keeps the focus there.
  bool Validate(FieldRef f);

  // ---- buttons of the blocks ----
  // The block's search button: the lookup dialog, and on a choice the fill-in and the move.
  KeyResult SearchButton(Party p);
  // The customer pick list of the linked requester.
  KeyResult RequesterCustomerList();
  // The block's clear button: the block emptied and unlinked, the focus on its search field.
  void ClearPartyBlock(Party p);
  void GoodsListButton(int line);
  // A goods line's clear button: the goods taken off the line.
  void ClearGoodsLine(int line);
  void PlaceDetailListButton();
  // The farm's designated goods pick list.
  void FarmGoodsListButton();
  // Reading and address buttons of the party blocks.
  void ReadingButton(Party p);
  // What the input method captured in the customer's or the requester's name field
  // (the window feeds it); the readings of those names are asked with it.
  TypedReading& TypedName(Party p) { return typedNames_[p == Party::kRequester ? 1 : 0]; }
  void AddressButton(Party p);

  // ---- waybills ----
  int32_t CurrentRecordNo() const { return currentRecordNo_; }
  bool HasEdits() const { return buffers_.HasEdits(); }
  // Empties the screen for a new waybill.
  void NewWaybill();
  // Reads waybill head n and its lines; the screen stays as it was when the read fails.
  bool ReadWaybill(int32_t recordNo);
  // Shows the edited copy of the buffers.
  void ShowWaybill();
  // Asks before unsaved edits are dropped; true to go on.
  bool MayDropEdits();
  // Steps to the next (true) or previous waybill in own-number order; false at the end,
  // when the operator keeps the edits or a read failed.
  bool Step(bool next);
  // The waybill list; on a choice shows it. The focus goes to the own number.
  void WaybillListButton();
  // Stores the waybill on the screen (WaybillSave.h) and shows it as stored; the
  // caller shows the result's message. The mandatory items are the caller's check.
  SaveResult Save();
  // Deletes the stored waybill on the screen; on success the screen is emptied.
  DeleteResult Delete();
  // The contents on the screen become a new, unsaved waybill.
  void KeepAsNew();

  // ---- goods lines ----
  bool DeleteGoodsLine(int line);
  // False (nothing changed) when the last line holds data, which would be pushed out.
  bool InsertGoodsLine(int line);

  // ---- checks before a save or print ----
  // The first empty mandatory item (-1 none) and, for a goods item, its line.
  int FirstMissingItem(int& line) const;
  // The field of an item (none for an item without a field in this edition).
  std::optional<FieldRef> ItemField(int item, int line) const;
  // Focuses the field of an item; false when it cannot take the focus.
  bool FocusItem(int item, int line);
  // Farm edition: does the waybill hold any party, farm or goods data.
  bool HasAnyData() const;

  // ---- procedures the events are made of (public for the hand-written-form window) ----
  bool NextField(int current, int blockPos, char blockCode, bool& registerAnswer, bool stopAtEmpty,
                 bool secondGroup);
  bool PrevField(int line);
  int NextInGroup(FieldGroup g, int current, bool stopAtEmpty) const;
  int PrevInGroup(FieldGroup g, int start) const;
  bool ApplyDeliveryKind(bool collect);
  void CheckHeaderDate(int index);
  bool ApplyPartyRecord(Party p, int32_t recordNo);
  bool ApplyGoodsRecord(int line, int32_t recordNo);
  bool ApplyPlaceDetailGoods(int32_t recordNo);
  void HighlightDeliveryKind(int kind) { deliveryKindShown_ = kind; }
  int DeliveryKindShown() const { return deliveryKindShown_; }

 private:
  struct PartyState {
    int searchKind = 0;
    std::vector<std::string> snapshot;
    bool filledByEnter = false;
    bool picked = false;
  };
  static std::size_t Index(Party p) { return static_cast<std::size_t>(p); }
  // The search fields hold what the logic showed, typed by nobody: their "unchanged"
  // keys and pick marks start again from there (after every call-up and new screen).
  void TakeSearchFieldsAfresh();
  static FieldGroup GroupOf(Party p);
  static char BlockChar(Party p) { return static_cast<char>('0' + static_cast<int>(p)); }
  PartyState& State(Party p) { return party_[Index(p)]; }
  std::string Trim(FieldRef f) const;
  FieldRef Ref(FieldGroup g, int n) const { return {g, n}; }
  FieldRef OptionRef(int n) const { return {FieldGroup::kOption, n}; }
  FieldRef DetailRef(int n) const { return {FieldGroup::kPlaceDetail, n}; }
  bool FocusGroupField(FieldGroup g, int n);
  const FieldOrderTable* TableOf(FieldGroup g) const;

  // Party blocks.
  KeyResult PartyEnter(Party p, int index);
  KeyResult PartyKeyDown(Party p, int index, int key);
  void PartyLostFocus(Party p, int index);
  void ClearPartyFields(Party p, int first);
  void ClearPartyHead(Party p);
  void StorePartyField(Party p, int index);
  bool PadPartyCode(Party p);
  void CompleteReading(Party p);
  void CompleteAddress(Party p);
  void PutPostalHyphen(Party p);
  int32_t LookupParty(Party p, int kind, const std::string& key);
  bool ReadPartyRecord(Party p, int32_t r);
  std::string PartyKeyOfBuffer(Party p, int kind) const;
  void FocusUpFromSearch(Party p);
  void FocusPreviousBlockEnd(char above);

  // Goods lines and the farm detail line.
  KeyResult GoodsEnter(int cell);
  KeyResult GoodsKeyDown(int cell, int key);
  void GoodsLostFocus(int cell);
  bool GoodsEdited(int cell, const std::string& text);
  void PadGoodsCode(FieldRef f);
  int32_t LookupGoods(const std::string& number);
  void GoodsMoveOn(int cell, bool stopAtEmpty, bool& registerAnswer);
  void RecomputeTotals();
  void ChooseCool(int goodsCool);
  KeyResult DetailEnter(int n);
  KeyResult DetailKeyDown(int n, int key);
  void DetailLostFocus(int n);
  void DetailMoveOn(int n, bool& registerAnswer);

  // Header and options.
  KeyResult HeaderEnter(int index);
  KeyResult OptionEnter(int n);
  KeyResult OptionKeyDown(int n, int key);
  void OptionLostFocus(int n);
  void FocusOption(int n) { FocusGroupField(FieldGroup::kOption, n); }
  void ApplyItemsToLeisure();

  // Own number.
  KeyResult OwnNoEnter();
  void OwnNoLostFocus();
  void ShowLoaded();
  // `pastFile`: the head lies past the end of its file (a damaged ledger).
  bool LoadInto(int32_t recordNo, WaybillHeadRecord& head, std::vector<WaybillLineRecord>& lines, bool& pastFile);

  // Display.
  std::string LedgerKeyShown(Party p, int32_t recordNo);
  std::string GoodsNumberOf(int32_t recordNo);

  Session& s_;
  const EntrySettings& settings_;
  ReadingService& readings_;
  EntryDialogs& dialogs_;
  TodayFunction today_;
  EntryForm form_;
  WaybillBuffers buffers_;
  FieldOrderTables orders_;
  std::string inputState_ = "102";
  std::array<PartyState, 3> party_;
  std::array<TypedReading, 2> typedNames_;
  CustomerRecord customerBuf_;
  CustomerRecord2 customer2Buf_;
  RequesterRecord requesterBuf_;
  FarmRecord farmBuf_;
  FarmRecord1 farmGoodsBuf_;
  GoodsRecord goodsBuf_;
  std::array<std::string, 15> goodsSnapshot_;
  std::array<std::string, 5> detailSnapshot_;
  bool goodsFilledByLookup_ = false;
  bool showing_ = false;  // the screen is being filled by the logic, not typed
  int32_t currentRecordNo_ = 0;
  int deliveryKindShown_ = 0;
  ScreenVariant variant_;
};

}  // namespace krt::entry
