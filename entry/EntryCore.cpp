// The core's frame: construction, field numbering and limits, the event dispatch, and
// the focus walk over the groups and blocks.
#include "entry/EntryCore.h"

#include <algorithm>

#include "common/Decimal.h"
#include "common/Text.h"

namespace krt::entry {

// Picks the fee band of an amount held in units of kCurrencyScale, so the limits are multiplied by
// it. The first three limits belong to the band above them, the last to its own: 10,000 gives band
// 1, while 300,000 still gives band 3. Negative amounts and those over 300,000 have no fee.
std::optional<int64_t> CodFeeForAmount(const EntrySettings& settings, int64_t amount) {
  const int64_t k = kCurrencyScale;
  if (amount < 0) return std::nullopt;
  if (amount < 10000 * k) return CurrencyFromWhole(settings.Band(0));
  if (amount < 30000 * k) return CurrencyFromWhole(settings.Band(1));
  if (amount < 100000 * k) return CurrencyFromWhole(settings.Band(2));
  if (amount <= 300000 * k) return CurrencyFromWhole(settings.Band(3));
  return std::nullopt;
}

// Sorting a copy shows whether the text holds the digits 0, 1 and 2 exactly once each. "201" is
// kept in its own order; "01", "112" or "0123" become "102".
std::string NormalizeInputState(const std::string& text) {
  std::string sorted = text;
  std::sort(sorted.begin(), sorted.end());
  return sorted == "012" ? text : std::string("102");
}

// Swaps a block with the one after it; the last block wraps round to the front. From "102", block
// 1 gives "012", block 0 gives "120" and block 2 gives "210". A block number outside 0 to 2 leaves
// the normalised order as it is.
std::string MoveBlockDown(const std::string& state, int block) {
  std::string s = NormalizeInputState(state);
  auto p = s.find(static_cast<char>('0' + block));
  if (p == std::string::npos) return s;
  if (p == 0) return {s[1], s[0], s[2]};
  if (p == 1) return {s[0], s[2], s[1]};
  return {s[2], s[0], s[1]};
}

EntryCore::EntryCore(Session& s, const EntrySettings& settings, ReadingService& readings, EntryDialogs& dialogs,
                     TodayFunction today)
    : s_(s),
      settings_(settings),
      readings_(readings),
      dialogs_(dialogs),
      today_(today),
      form_(settings.edition),
      buffers_(settings.edition) {
  orders_ = BuildFieldOrderTables(Edition(), buffers_.LineCount(), settings.focusStop, settings.focusOrder);
  // GotFocus indexes a snapshot by field number, so each size must cover all numbers of its group:
  // 0 to 10 for the customer, 0 to 8 for the requester, 0 to 4 for the place.
  party_[0].snapshot.assign(11, {});
  party_[1].snapshot.assign(9, {});
  party_[2].snapshot.assign(5, {});
}

FieldGroup EntryCore::GroupOf(Party p) {
  switch (p) {
    case Party::kCustomer:
      return FieldGroup::kCustomer;
    case Party::kRequester:
      return FieldGroup::kRequester;
    default:
      return FieldGroup::kPlace;
  }
}

void EntryCore::SetSearchKind(Party p, int kind) {
  auto& st = State(p);
  // The kind is stored before ByteLimit is called, because the limit of a search field depends on
  // it. A kind outside 0 to 4 counts as 0.
  st.searchKind = kind >= 0 && kind <= 4 ? kind : 0;
  // The box cuts its text to the new kind's limit; the key searched is that text.
  const FieldRef f{GroupOf(p), 0};
  if (!form_.Has(f)) return;
  // Customer kind 3 allows 50 bytes and kind 0 only 8, so going from 3 to 0 cuts a longer key.
  const int limit = ByteLimit(f);
  const std::string text = form_.Text(f);
  if (limit > 0 && LeftAnsi(text, limit) != text) form_.SetText(f, LeftAnsi(text, limit));
  // A key the operator had not typed stays untyped, cut or not: Enter keeps the link.
  if (text == st.snapshot[0]) st.snapshot[0] = form_.Text(f);
}

// Takes the search texts now on the form as the ones to compare with, so none of them counts as
// newly typed, and drops the marks of an earlier pick or fill. A search field the form lacks gets
// an empty snapshot.
void EntryCore::TakeSearchFieldsAfresh() {
  for (Party p : {Party::kCustomer, Party::kRequester, Party::kFarm}) {
    auto& st = State(p);
    const FieldRef f{GroupOf(p), 0};
    st.snapshot[0] = form_.Has(f) ? form_.Text(f) : std::string();
    st.picked = false;
    st.filledByEnter = false;
  }
}

// A field the form lacks reads as empty, so callers need not ask Has first.
std::string EntryCore::Trim(FieldRef f) const { return form_.Has(f) ? TrimSpaces(form_.Text(f)) : std::string(); }

// Turns a field into the item number under which its input modes are kept in the settings. Some
// fields share an item: customer 7 to 9 give 32, requester 7 and 8 give 57, option 6 and 7 give
// 106. Goods cells repeat every 14, so cell 30 gives 77. Goods and place numbers both begin at 75,
// so an item number alone does not identify a field.
int EntryCore::ScreenItem(FieldRef f) {
  const int n = f.n;
  switch (f.group) {
    case FieldGroup::kHeader:
      return n;
    case FieldGroup::kCustomer:
      return n >= 7 && n <= 9 ? 32 : n == 10 ? 33 : 25 + n;
    case FieldGroup::kRequester:
      return n >= 7 ? 57 : 50 + n;
    case FieldGroup::kGoods:
      return 75 + n % 14;
    case FieldGroup::kOption:
      return n <= 5 ? 100 + n : n <= 7 ? 106 : 99 + n;
    case FieldGroup::kPlace:
      return 75 + n;
    case FieldGroup::kPlaceDetail:
      return 100 + n;
    default:
      return -1;
  }
}

int EntryCore::CharKindOf(FieldRef f) const {
  // The own number has no screen item (ScreenItem gives -1), so its kind is fixed here.
  if (f.group == FieldGroup::kOwnNo) return kCharDigits;
  return settings_.modes.Kind(InputModeTables::kScreen, ScreenItem(f));
}

// A party's search field takes the mode of the ledger field it searches, so its mode changes with
// SetSearchKind: kind 3 reads ledger item 7, kind 4 item 2. Other fields go by their screen item.
int EntryCore::ImeModeOf(FieldRef f) const {
  int mode;
  if (f.n == 0 && (f.group == FieldGroup::kCustomer || f.group == FieldGroup::kRequester ||
                   f.group == FieldGroup::kPlace)) {
    static constexpr int kLedgerItemOfKind[] = {0, 1, 5, 7, 2};
    Party p = f.group == FieldGroup::kCustomer ? Party::kCustomer
              : f.group == FieldGroup::kRequester ? Party::kRequester
                                                  : Party::kFarm;
    auto table = p == Party::kCustomer ? InputModeTables::kCustomer
                 : p == Party::kRequester ? InputModeTables::kRequester
                                          : InputModeTables::kFarm;
    int kind = party_[Index(p)].searchKind;
    mode = settings_.modes.Ime(table, kLedgerItemOfKind[kind >= 0 && kind <= 4 ? kind : 0]);
  } else if (f.group == FieldGroup::kOwnNo) {
    return kImeNoControl;
  } else {
    mode = settings_.modes.Ime(InputModeTables::kScreen, ScreenItem(f));
  }
  // "As in the ledger" left without a ledger field: no control.
  return mode == kImeAsLedger ? kImeNoControl : mode;
}

bool EntryCore::IsDateField(FieldRef f) {
  // Option field 1 and farm detail field 0 hold the desired date.
  return f.group == FieldGroup::kHeader || (f.group == FieldGroup::kOption && f.n == 1) ||
         (f.group == FieldGroup::kPlaceDetail && f.n == 0);
}

// Gives the longest text of a field in bytes; 0 means that TextEdited and SetSearchKind do not
// cut. The limit of a party's field 0 follows the search kind and has to be asked for again after
// the kind changes.
int EntryCore::ByteLimit(FieldRef f) const {
  const int n = f.n;
  auto byKind = [&](Party p, std::array<int, 5> limits) {
    int k = party_[Index(p)].searchKind;
    return k >= 0 && k <= 4 ? limits[static_cast<std::size_t>(k)] : 0;
  };
  switch (f.group) {
    case FieldGroup::kOwnNo:
      return 8;
    case FieldGroup::kCustomer: {
      // Entry 0 is not read, since byKind supplies the limit of the search field.
      static constexpr int kLimits[] = {0, 25, 40, 8, 20, 20, 50, 50, 50, 50, 1};
      return n == 0 ? byKind(Party::kCustomer, {8, 25, 20, 50, 40}) : n <= 10 ? kLimits[n] : 0;
    }
    case FieldGroup::kRequester: {
      static constexpr int kLimits[] = {0, 20, 40, 8, 20, 20, 50, 50, 50};
      return n == 0 ? byKind(Party::kRequester, {8, 20, 20, 50, 40}) : n <= 8 ? kLimits[n] : 0;
    }
    case FieldGroup::kPlace: {
      static constexpr int kLimits[] = {0, 8, 50, 50, 50};
      return n == 0 ? byKind(Party::kFarm, {8, 50, 50, 50, 40}) : n <= 4 ? kLimits[n] : 0;
    }
    case FieldGroup::kGoods: {
      static constexpr int kLimits[] = {8, 30, 30, 13, 7, 7, 5, 5, 3, 6, 8, 9, 6, 9};
      return kLimits[n % 14];
    }
    case FieldGroup::kOption: {
      static constexpr int kLimits[] = {1, 10, 1, 1, 1, 10, 2, 2, 1, 9, 9, 9, 9, 9, 9};
      return n >= 0 && n < 15 ? kLimits[n] : 0;
    }
    case FieldGroup::kPlaceDetail: {
      static constexpr int kLimits[] = {10, 0, 50, 50, 0};
      return n >= 0 && n < 5 ? kLimits[n] : 0;
    }
    default:
      return 0;
  }
}

// Disables the fields whose item is set to 2, then begins a new waybill with the focus on the own
// number. One item can cover several fields: item 9 disables customer fields 7, 8 and 9 together.
void EntryCore::Start() {
  struct ItemFields {
    int item;
    FieldGroup g;
    std::vector<int> fields;
  };
  const std::vector<ItemFields> both = {
      {0, FieldGroup::kHeader, {0}},        {1, FieldGroup::kHeader, {1}},        {3, FieldGroup::kCustomer, {1}},
      {4, FieldGroup::kCustomer, {2}},      {5, FieldGroup::kCustomer, {3}},      {6, FieldGroup::kCustomer, {4}},
      {7, FieldGroup::kCustomer, {5}},      {8, FieldGroup::kCustomer, {6}},      {9, FieldGroup::kCustomer, {7, 8, 9}},
      {10, FieldGroup::kCustomer, {10}},    {12, FieldGroup::kRequester, {1}},    {13, FieldGroup::kRequester, {2}},
      {14, FieldGroup::kRequester, {3}},    {15, FieldGroup::kRequester, {4}},    {16, FieldGroup::kRequester, {5}},
      {17, FieldGroup::kRequester, {6}},    {18, FieldGroup::kRequester, {7, 8}},
  };
  auto apply = [&](const ItemFields& it) {
    if (settings_.Item(it.item) != 2) return;
    for (int n : it.fields) form_.SetEnabled({it.g, n}, false);
  };
  for (const auto& it : both) apply(it);
  // From item 20 on a number means different fields in the two editions. Item 20 is a goods cell
  // in edition 0 and place field 2 otherwise, so only the table of the running edition may be
  // applied.
  if (Edition() == 0) {
    // Items 20 to 32 stand for columns 1 to 13 on every line; column 0 has no item here and is
    // left alone.
    for (int l = 0; l < buffers_.LineCount(); ++l)
      for (int item = 20; item <= 32; ++item) apply({item, FieldGroup::kGoods, {WaybillBuffers::GoodsCell(item - 19, l)}});
    const std::vector<ItemFields> options = {
        {33, FieldGroup::kOption, {0}},  {34, FieldGroup::kOption, {1}},  {35, FieldGroup::kOption, {2}},
        {36, FieldGroup::kOption, {3}},  {37, FieldGroup::kOption, {4}},  {38, FieldGroup::kOption, {5}},
        {39, FieldGroup::kOption, {6, 7}}, {40, FieldGroup::kOption, {8}}, {41, FieldGroup::kOption, {9}},
        {42, FieldGroup::kOption, {10}}, {43, FieldGroup::kOption, {11}}, {44, FieldGroup::kOption, {12}},
        {45, FieldGroup::kOption, {13}}, {46, FieldGroup::kOption, {14}},
    };
    for (const auto& it : options) apply(it);
  } else {
    const std::vector<ItemFields> farm = {
        {19, FieldGroup::kPlace, {1}},       {20, FieldGroup::kPlace, {2}},       {21, FieldGroup::kPlace, {3}},
        {22, FieldGroup::kPlace, {4}},       {23, FieldGroup::kPlaceDetail, {0}}, {24, FieldGroup::kPlaceDetail, {1}},
        {25, FieldGroup::kPlaceDetail, {3}}, {26, FieldGroup::kPlaceDetail, {4}},
    };
    for (const auto& it : farm) apply(it);
  }
  NewWaybill();
  form_.SetFocus({FieldGroup::kOwnNo, 0});
}

// ---- focus walk ----

const FieldOrderTable* EntryCore::TableOf(FieldGroup g) const {
  const FieldOrderTable* t = nullptr;
  switch (g) {
    case FieldGroup::kHeader: t = &orders_.header; break;
    case FieldGroup::kCustomer: t = &orders_.customer; break;
    case FieldGroup::kRequester: t = &orders_.requester; break;
    case FieldGroup::kGoods: t = &orders_.goods; break;
    case FieldGroup::kOption: t = &orders_.option; break;
    case FieldGroup::kPlace: t = &orders_.place; break;
    case FieldGroup::kPlaceDetail: t = &orders_.placeDetail; break;
    default: break;
  }
  // A table that was not built counts as missing, and NextInGroup then answers -1.
  return t && t->built ? t : nullptr;
}

// A negative number means that no field was found and gives false, so the answers of NextInGroup
// and PrevInGroup can be passed in untested.
bool EntryCore::FocusGroupField(FieldGroup g, int n) { return n >= 0 && form_.SetFocus({g, n}); }

// Finds the field after current in the group's own order, or the first one when current is
// negative; -1 means the group has none left. Normally it takes usable fields with stop flag 0.
// With stopAtEmpty it also stops at a usable empty field, whatever its flag.
int EntryCore::NextInGroup(FieldGroup g, int current, bool stopAtEmpty) const {
  const FieldOrderTable* t = TableOf(g);
  if (!t) return -1;
  // These groups are walked by their stop flags alone.
  if (g == FieldGroup::kHeader || g == FieldGroup::kOption || g == FieldGroup::kPlaceDetail) stopAtEmpty = false;
  auto usable = [&](int n) { return form_.Usable({g, n}); };
  auto empty = [&](int n) { return TrimSpaces(form_.Text({g, n})).empty(); };
  const int entries = t->Entries();
  if (current < 0) {
    for (int e = 0; e < entries; ++e) {
      int f = t->fieldAt[static_cast<std::size_t>(e)];
      if (stopAtEmpty ? (usable(f) && empty(f)) : (t->stopFlagAt[static_cast<std::size_t>(e)] == 0 && usable(f)))
        return f;
    }
    return -1;
  }
  if (!t->HasField(current)) return -1;
  // From a field that itself has a nonzero flag, the next usable field is taken whatever its flag.
  const bool passedOver = t->stopFlagOf[static_cast<std::size_t>(current)] != 0;
  int target = -1;
  int n = t->nextFieldOf[static_cast<std::size_t>(current)];
  // The step count ends the walk even if the chain of next fields leads back into itself.
  for (int steps = 0; n >= 0 && steps <= entries; ++steps) {
    if (usable(n) && (passedOver || t->stopFlagOf[static_cast<std::size_t>(n)] == 0)) {
      target = n;
      break;
    }
    n = t->nextFieldOf[static_cast<std::size_t>(n)];
  }
  if (!stopAtEmpty) return target;
  // The second walk looks for an empty field before the target. If a filled B and an empty C, both
  // with nonzero flags, come before D with flag 0, the target is D but the answer is C; were C
  // filled too, it would be D.
  n = t->nextFieldOf[static_cast<std::size_t>(current)];
  for (int steps = 0; n >= 0 && steps <= entries; ++steps) {
    if (usable(n) && (empty(n) || n == target)) return n;
    n = t->nextFieldOf[static_cast<std::size_t>(n)];
  }
  return -1;
}

// Looks upwards from just before start, so a caller entering a group from below passes a number
// past its last field. Only usability counts here; stop flags and the order tables are not asked.
// Goods cells are not handled and give -1.
int EntryCore::PrevInGroup(FieldGroup g, int start) const {
  auto usable = [&](int n) { return form_.Usable({g, n}); };
  switch (g) {
    case FieldGroup::kHeader:
    case FieldGroup::kPlace:
    case FieldGroup::kPlaceDetail: {
      if (g == FieldGroup::kPlace || g == FieldGroup::kPlaceDetail) start = std::min(start, 5);
      if (g == FieldGroup::kHeader) start = std::min(start, 2);
      for (int n = start - 1; n >= 0; --n)
        if (usable(n)) return n;
      return -1;
    }
    case FieldGroup::kOption: {
      const bool swapped = settings_.Amount(5) != 0;
      start = std::min(start, 15);
      // With Amount(5) nonzero, fields 11 and 12 change places in the walk. From 13 it tries 11,
      // then 12, then 10. The start is swapped as well, so that going up from 11 reaches 12 and
      // going up from 12 reaches 10.
      if (swapped && (start == 11 || start == 12)) start = start == 11 ? 12 : 11;
      for (int n = start - 1; n >= 0; --n) {
        int f = n;
        if (swapped && n == 12) f = 11;
        else if (swapped && n == 11) f = 12;
        if (usable(f)) return f;
      }
      return -1;
    }
    case FieldGroup::kCustomer:
    case FieldGroup::kRequester: {
      // Entry start - 1 is the first candidate above a field, and lower entries follow if it is
      // not usable. From customer field 7, entry 6 gives field 3, then entry 5 gives field 4. An
      // entry of -1 is skipped: from field 5 the first candidate is 9.
      static constexpr int kCustomerAbove[] = {0, 1, 2, 9, -1, 4, 3, 7, 8, 6};
      static constexpr int kRequesterAbove[] = {0, 1, 2, 8, -1, 4, 3, 7, 6};
      const bool customer = g == FieldGroup::kCustomer;
      // The limit keeps the index inside the tables of 10 and 9 entries.
      start = std::min(start, customer ? 10 : 9);
      for (int n = start - 1; n >= 0; --n) {
        int f = customer ? kCustomerAbove[n] : kRequesterAbove[n];
        if (f >= 0 && usable(f)) return f;
      }
      return -1;
    }
    default:
      return -1;
  }
}

// Moves the focus to the next field, going on through the later blocks in the order of
// inputState_. blockPos counts from 1; -1 means that blockCode is looked up instead. With "102"
// and code '0' the walk starts at position 2, the customer, and may go on to position 3. False
// means only that the block was not found; true does not prove that the focus moved.
bool EntryCore::NextField(int current, int blockPos, char blockCode, bool& registerAnswer, bool stopAtEmpty,
                          bool secondGroup) {
  int i = blockPos;
  if (i == -1) {
    auto p = inputState_.find(blockCode);
    if (blockCode == 0 || p == std::string::npos) return false;
    i = static_cast<int>(p) + 1;
  }
  int c = current;
  for (; i <= 3 && i <= static_cast<int>(inputState_.size()); ++i) {
    const char ch = inputState_[static_cast<std::size_t>(i - 1)];
    bool moved = false;
    if (ch == '0') {
      moved = FocusGroupField(FieldGroup::kCustomer, NextInGroup(FieldGroup::kCustomer, c, stopAtEmpty));
    } else if (ch == '1') {
      moved = FocusGroupField(FieldGroup::kRequester, NextInGroup(FieldGroup::kRequester, c, stopAtEmpty));
    } else if (ch == '2') {
      const FieldGroup first = Edition() == 1 ? FieldGroup::kPlace : FieldGroup::kGoods;
      const FieldGroup second = Edition() == 1 ? FieldGroup::kPlaceDetail : FieldGroup::kOption;
      if (secondGroup) {
        moved = FocusGroupField(second, NextInGroup(second, c, false));
      } else {
        // The second group is entered from its top, and only when the first has no field left to
        // take the focus.
        moved = FocusGroupField(first, NextInGroup(first, c, stopAtEmpty)) ||
                FocusGroupField(second, NextInGroup(second, -1, false));
      }
    }
    if (moved) return true;
    // The current field and secondGroup hold for the starting block only; each later block is
    // entered from its first field.
    c = -1;
    secondGroup = false;
  }
  // registerAnswer is set here but not cleared anywhere in this method, so the caller must give it
  // a starting value.
  if (settings_.RegisterAfterLast()) registerAnswer = true;
  return true;
}

bool EntryCore::PrevField(int line) {
  if (line > 0) return form_.SetFocus({FieldGroup::kGoods, WaybillBuffers::GoodsCell(0, line - 1)});
  auto p = inputState_.find('2');
  if (p == std::string::npos) return false;
  if (p == 0) {
    if (!FocusGroupField(FieldGroup::kHeader, PrevInGroup(FieldGroup::kHeader, 2)))
      form_.SetFocus({FieldGroup::kOwnNo, 0});
    return true;
  }
  const char above = inputState_[p - 1];
  // The result is true even if no field of the block above could take the focus.
  if (above == '0') FocusGroupField(FieldGroup::kCustomer, PrevInGroup(FieldGroup::kCustomer, 11));
  if (above == '1') FocusGroupField(FieldGroup::kRequester, PrevInGroup(FieldGroup::kRequester, 9));
  return true;
}

// Enters the given block from its end. An unknown code or a block without a usable field leads to
// the own number, so the focus always gets a target.
void EntryCore::FocusPreviousBlockEnd(char above) {
  bool moved = false;
  if (above == '0') moved = FocusGroupField(FieldGroup::kCustomer, PrevInGroup(FieldGroup::kCustomer, 11));
  else if (above == '1') moved = FocusGroupField(FieldGroup::kRequester, PrevInGroup(FieldGroup::kRequester, 9));
  else if (above == '2' && Edition() == 0) moved = FocusGroupField(FieldGroup::kOption, PrevInGroup(FieldGroup::kOption, 15));
  else if (above == '2') moved = FocusGroupField(FieldGroup::kPlaceDetail, PrevInGroup(FieldGroup::kPlaceDetail, 5));
  if (!moved) form_.SetFocus({FieldGroup::kOwnNo, 0});
}

// ---- event dispatch ----

namespace {
// Every group other than customer and requester gives kFarm, goods and options too, so the group
// has to be checked first, as IsParty does.
Party PartyOf(FieldGroup g) {
  return g == FieldGroup::kCustomer ? Party::kCustomer : g == FieldGroup::kRequester ? Party::kRequester : Party::kFarm;
}
bool IsParty(FieldGroup g) {
  return g == FieldGroup::kCustomer || g == FieldGroup::kRequester || g == FieldGroup::kPlace;
}
}  // namespace

// Keeps the text a field holds on entry, so that a later step can tell whether the operator has
// changed it, as SetSearchKind does for the search key. The marks of an earlier fill are cleared
// at the same time.
void EntryCore::GotFocus(FieldRef f) {
  form_.NoteFocus(f);
  if (!form_.Has(f)) return;
  if (IsParty(f.group)) {
    auto& st = State(PartyOf(f.group));
    st.filledByEnter = false;
    st.snapshot[static_cast<std::size_t>(f.n)] = form_.Text(f);
  } else if (f.group == FieldGroup::kGoods) {
    goodsFilledByLookup_ = false;
    // There is one snapshot for a line, not for a cell: cells 17 and 20 both use slot 1, which
    // holds the text of the cell entered last.
    goodsSnapshot_[static_cast<std::size_t>(f.n / 14)] = form_.Text(f);
  } else if (f.group == FieldGroup::kPlaceDetail) {
    goodsFilledByLookup_ = false;
    detailSnapshot_[static_cast<std::size_t>(f.n)] = form_.Text(f);
  }
}

bool EntryCore::TextEdited(FieldRef f, const std::string& text) {
  if (!form_.Has(f)) return false;
  // While showing_ is set the text is stored whole, with neither the byte limit nor the handling
  // in GoodsEdited.
  if (showing_) {
    form_.SetText(f, text);
    return true;
  }
  if (f.group == FieldGroup::kGoods) return GoodsEdited(f.n, text);
  const int limit = ByteLimit(f);
  form_.SetText(f, limit > 0 ? LeftAnsi(text, limit) : text);
  return true;
}

void EntryCore::ListChosen(FieldRef f, int index) {
  if (!form_.Has(f) || !form_.At(f).isList) return;
  form_.At(f).listIndex = index;
  // The form has the index by now, but while showing_ is set it must not go on into the record:
  // only a choice made otherwise changes the edited waybill.
  if (showing_) return;
  auto& h = buffers_.Edited();
  if (f.group == FieldGroup::kOption) {
    if (f.n == kOptDesiredTime) h.Set(WaybillHeadRecord::desiredTime, index);
    if (f.n == kOptGoodsKind) h.Set(WaybillHeadRecord::goodsKind, index);
    if (f.n == kOptLeisure) h.Set(WaybillHeadRecord::leisureKind, index);
    if (f.n == kOptCool) h.Set(WaybillHeadRecord::coolKind, index);
  } else if (f.group == FieldGroup::kPlaceDetail) {
    if (f.n == kDetailDesiredTime) h.Set(WaybillHeadRecord::desiredTime, index);
    if (f.n == kDetailCool) h.Set(WaybillHeadRecord::coolKind, index);
  }
}

// Runs the Enter step of the field's group. When that asks for registering, the step for leaving
// the field runs here too, so its checks are done before the result is returned. The own number's
// result is passed on unchanged; for the other groups the key always counts as consumed.
KeyResult EntryCore::Enter(FieldRef f) {
  if (!form_.Has(f)) return {};
  KeyResult r;
  switch (f.group) {
    case FieldGroup::kOwnNo:
      return OwnNoEnter();
    case FieldGroup::kHeader:
      r = HeaderEnter(f.n);
      if (r.registerWaybill) CheckHeaderDate(f.n);
      break;
    case FieldGroup::kCustomer:
    case FieldGroup::kRequester:
    case FieldGroup::kPlace:
      r = PartyEnter(PartyOf(f.group), f.n);
      if (r.registerWaybill) PartyLostFocus(PartyOf(f.group), f.n);
      break;
    case FieldGroup::kGoods:
      r = GoodsEnter(f.n);
      if (r.registerWaybill) GoodsLostFocus(f.n);
      break;
    case FieldGroup::kOption:
      r = OptionEnter(f.n);
      if (r.registerWaybill) OptionLostFocus(f.n);
      break;
    case FieldGroup::kPlaceDetail:
      r = DetailEnter(f.n);
      if (r.registerWaybill) DetailLostFocus(f.n);
      break;
  }
  r.consumed = true;
  return r;
}

KeyResult EntryCore::KeyDown(FieldRef f, int key) {
  // Key 0 reaches no handler, so it cannot match a function whose key setting is 0.
  if (!form_.Has(f) || key == 0) return {};
  switch (f.group) {
    case FieldGroup::kOwnNo:
      if (key == settings_.Key(kFnDelete)) return {};
      if (key == settings_.Key(kFnList)) {
        WaybillListButton();
        return {true, false};
      }
      return {};
    case FieldGroup::kHeader:
      if (key == kKeyUp) {
        if (!FocusGroupField(FieldGroup::kHeader, PrevInGroup(FieldGroup::kHeader, f.n)))
          form_.SetFocus({FieldGroup::kOwnNo, 0});
        return {true, false};
      }
      if (key == kKeyDown) {
        // Down moves on as Enter does, but a wish to register is not passed on.
        HeaderEnter(f.n);
        return {true, false};
      }
      return {};
    case FieldGroup::kCustomer:
    case FieldGroup::kRequester:
    case FieldGroup::kPlace: {
      Party p = PartyOf(f.group);
      // The delete key on a customer or requester search field is handed back before picked is
      // cleared, so the pick stays. On the place search field it goes on to PartyKeyDown.
      if (f.n == 0 && p != Party::kFarm && key == settings_.Key(kFnDelete)) return {};
      State(p).picked = false;
      return PartyKeyDown(p, f.n, key);
    }
    case FieldGroup::kGoods:
      // Deleting and inserting lines works only from the first cell of a line that exists.
      // GoodsKeyDown still gets the key afterwards.
      if (f.n % 14 == 0 && f.n / 14 < buffers_.LineCount()) {
        if (key == settings_.Key(kFnDelete)) DeleteGoodsLine(f.n / 14);
        else if (key == settings_.Key(kFnInsertLine)) InsertGoodsLine(f.n / 14);
      }
      return GoodsKeyDown(f.n, key);
    case FieldGroup::kOption:
      return OptionKeyDown(f.n, key);
    case FieldGroup::kPlaceDetail:
      return DetailKeyDown(f.n, key);
  }
  return {};
}

// Runs the leaving step of the field's group. After an Enter that asked for registering, the same
// step has run once already, so these steps have to bear a second run.
void EntryCore::LostFocus(FieldRef f) {
  if (!form_.Has(f)) return;
  switch (f.group) {
    case FieldGroup::kOwnNo:
      OwnNoLostFocus();
      break;
    case FieldGroup::kHeader:
      CheckHeaderDate(f.n);
      break;
    case FieldGroup::kCustomer:
    case FieldGroup::kRequester:
    case FieldGroup::kPlace:
      PartyLostFocus(PartyOf(f.group), f.n);
      break;
    case FieldGroup::kGoods:
      GoodsLostFocus(f.n);
      break;
    case FieldGroup::kOption:
      OptionLostFocus(f.n);
      break;
    case FieldGroup::kPlaceDetail:
      DetailLostFocus(f.n);
      break;
  }
}

// Only option field 0 in edition 0 is checked; any other field passes. Text that gives no number
// counts as 0, a nonzero value selects the other delivery kind, and the answer of
// ApplyDeliveryKind decides whether the entry is accepted.
bool EntryCore::Validate(FieldRef f) {
  if (f.group != FieldGroup::kOption || f.n != 0 || Edition() != 0) return true;
  auto v = ParseScaled(form_.Text(f), 0, ScaleRounding::kTowardZero);
  return ApplyDeliveryKind(v.value_or(0) != 0);
}

}  // namespace krt::entry
