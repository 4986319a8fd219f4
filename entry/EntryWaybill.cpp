// Dates, delivery options and the cash-on-delivery fee; showing, calling up and stepping
// through stored waybills; inserting and deleting goods lines; the mandatory-item checks.
#include <climits>

#include "common/Decimal.h"
#include "common/FileSets.h"
#include "common/RecordReaders.h"
#include "common/Text.h"
#include "entry/EntryCore.h"
#include "index/BlockScheme.h"
#include "index/TableView.h"
#include "index/WaybillLookups.h"

namespace krt::entry {

namespace {
using H = WaybillHeadRecord;
using L = WaybillLineRecord;

// The whole-number value of a numeric text (nearest, ties to even), else nothing.
std::optional<int64_t> WholeValue(const std::string& t) { return ParseScaled(t, 0, ScaleRounding::kHalfEven); }
}  // namespace

// ---- header dates ----

void EntryCore::CheckHeaderDate(int index) {
  // The text is normalised, shown again and kept in compact form. Only the reception date (index
  // 0) goes on to plan the delivery date, and only with option 57 set to 1.
  if (index != 0 && index != 1) return;
  auto& h = buffers_.Edited();
  const FieldRef f{FieldGroup::kHeader, index};
  std::string t;
  NormalizeDateTimeText(Trim(f), t, kModeDate, today_);
  form_.SetText(f, t);
  StoreText(h, index == 0 ? H::receptionDate : H::deliveryDate, CompactDateText(t));
  if (index != 0 || settings_.Option(57) != 1) return;
  std::string planned;
  // An emptied reception date leaves `planned` empty and so clears the delivery date as well. When
  // AddDays fails, the delivery date stays as it was.
  if (!t.empty() && !AddDays(t, settings_.Option(58), planned)) return;
  form_.SetText({FieldGroup::kHeader, 1}, planned);
  StoreText(h, H::deliveryDate, CompactDateText(planned));
}

KeyResult EntryCore::HeaderEnter(int index) {
  KeyResult r{true, false};
  // Within the header first; when no later header field takes the focus, NextField chooses where
  // to go and may report through r that the waybill is to be registered.
  if (!FocusGroupField(FieldGroup::kHeader, NextInGroup(FieldGroup::kHeader, index, false)))
    NextField(-1, 1, 0, r.registerWaybill, false, false);
  return r;
}

// ---- options ----

bool EntryCore::ApplyDeliveryKind(bool collect) {
  auto value = [&](int n) { return ParseCurrency(form_.Text(OptionRef(n))).value_or(0); };
  auto byItem = [&](int item, std::initializer_list<int> fields) {
    const uint8_t v = settings_.Item(item);
    // Item setting 2 disables the fields, 0 and 1 enable them, and a value above 2 leaves their
    // state alone.
    if (v > 2) return;
    for (int n : fields) form_.SetEnabled(OptionRef(n), v != 2);
  };
  if (collect) {
    int64_t fee;
    if (settings_.Amount(6) == 1) {
      // Subtotal, shipping fee and tax, added in 128 bits because three 64-bit amounts can
      // overflow 64 bits. A sum that does not fit, or one without a band, gives no fee, and the
      // refusal comes before the form has been changed.
      const __int128 sum = static_cast<__int128>(value(10)) + value(11) + value(12);
      auto band = FitsInt64(sum) ? CodFeeForAmount(settings_, static_cast<int64_t>(sum)) : std::nullopt;
      if (!band) {
        s_.Op().Tell(s_.MessageTitle, kMsgAmountTooLarge, MsgIcon::kNone);
        return false;
      }
      fee = *band;
    } else {
      fee = CurrencyFromWhole(settings_.Amount(3));
    }
    form_.SetEnabled(OptionRef(13), true);
    form_.SetText(OptionRef(13), FormatCurrency(fee));
    // Collecting switches these fields off whatever their item settings say; the other branch
    // hands them back to items 37 to 39.
    for (int n : {kOptLeisure, 5, 6, 7}) form_.SetEnabled(OptionRef(n), false);
    form_.SetEnabled(OptionRef(14), true);
    return true;
  }
  byItem(37, {kOptLeisure});
  byItem(38, {5});
  byItem(39, {6, 7});
  form_.SetEnabled(OptionRef(13), true);
  form_.SetText(OptionRef(13), "0");
  byItem(45, {13});
  form_.SetEnabled(OptionRef(14), true);
  form_.SetText(OptionRef(14), "0");
  form_.SetEnabled(OptionRef(14), false);
  return true;
}

// On field 0 the delivery kind is applied before the focus moves, because it changes which of the
// later fields are enabled. If no fee can be found, the focus stays on the field.
KeyResult EntryCore::OptionEnter(int n) {
  KeyResult r{true, false};
  if (n == 0 && !ApplyDeliveryKind(WholeValue(form_.Text(OptionRef(0))).value_or(0) != 0)) return r;
  NextField(n, -1, '2', r.registerWaybill, false, true);
  return r;
}

// Up from the first option goes to the first column of the last goods line. Down does what Enter
// does but drops its result, so it never asks for registration.
KeyResult EntryCore::OptionKeyDown(int n, int key) {
  if (key == kKeyUp) {
    const int f = PrevInGroup(FieldGroup::kOption, n);
    if (f < 0) form_.SetFocus({FieldGroup::kGoods, WaybillBuffers::GoodsCell(0, buffers_.LineCount() - 1)});
    else FocusOption(f);
    return {true, false};
  }
  if (key == kKeyDown) {
    OptionEnter(n);
    return {true, false};
  }
  return {};
}

// Takes the text of the field being left into the edited waybill and writes it back in its
// standard form. Pick-list fields and the amounts 10 to 13 are not taken here.
void EntryCore::OptionLostFocus(int n) {
  auto& h = buffers_.Edited();
  const FieldRef f = OptionRef(n);
  const std::string t = Trim(f);
  // Text that is no number or out of range becomes 0. Rounding comes first, so a month of 12.5 is
  // taken as 12, while 13 gives 0 and an emptied field.
  auto inRange = [&](int lo, int hi) -> int {
    auto v = WholeValue(t);
    return v && *v >= lo && *v <= hi ? static_cast<int>(*v) : 0;
  };
  switch (n) {
    case 0: {
      const bool collect = WholeValue(t).value_or(0) != 0;
      // Written when the choice differs from the stored flag or the stored kind is above 1. A kind
      // of 3 with the flag set thus becomes 1 although the choice has not changed.
      if ((h.Get(H::collectFlag) != 0) != collect || h.Get(H::waybillKind) > 1) {
        h.Set(H::waybillKind, collect ? 1 : 0);
        h.Set(H::collectFlag, collect ? kFlagYes : kFlagNo);
      }
      form_.SetText(f, collect ? "1" : "0");
      HighlightDeliveryKind(collect ? 1 : 0);
      break;
    }
    case 1: {
      std::string d;
      NormalizeDateTimeText(t, d, kModeDate, today_);
      form_.SetText(f, d);
      StoreText(h, H::desiredDate, CompactDateText(d));
      break;
    }
    case 5:
    case 6:
    case 7: {
      const int v = n == 5 ? inRange(0, 999) : n == 6 ? inRange(1, 12) : inRange(1, 31);
      h.Set(n == 5 ? H::clubCount : n == 6 ? H::playMonth : H::playDay, v);
      form_.SetText(f, v == 0 ? "" : std::to_string(v));
      break;
    }
    case 9:
    case 14: {
      const int64_t v = ParseCurrency(TrimRightSpaces(form_.Text(f))).value_or(0);
      h.Set(n == 9 ? H::costTotal : H::total, v);
      form_.SetText(f, FormatCurrency(v));
      break;
    }
    default:
      break;
  }
}

// ---- own number, call-up and stepping ----

KeyResult EntryCore::OwnNoEnter() {
  if (variant_.ownNumberEnterByBlockOrder) {
    bool registerIgnored = false;
    NextField(-1, 1, 0, registerIgnored, false, false);
    return {true, false};
  }
  // The chain stops at the first group that takes the focus; only when header, customer and goods
  // all decline is an option field tried.
  if (!FocusGroupField(FieldGroup::kHeader, NextInGroup(FieldGroup::kHeader, -1, false)) &&
      !FocusGroupField(FieldGroup::kCustomer, NextInGroup(FieldGroup::kCustomer, -1, false)) &&
      !FocusGroupField(FieldGroup::kGoods, NextInGroup(FieldGroup::kGoods, -1, false)))
    FocusOption(NextInGroup(FieldGroup::kOption, -1, false));
  return {true, false};
}

namespace {
// An own number of 0 means none and shows as empty, whatever text is stored. With numbering kind 0
// the number is formatted, otherwise its stored text is shown.
std::string OwnNumberShown(const WaybillHeadRecord& h, int numberingKind) {
  const int64_t own = h.Get(H::ownNo);
  if (own == 0) return {};
  return numberingKind == 0 ? FormatCurrency(own) : h.Trimmed(H::ownNoText);
}
}  // namespace

// Compares the typed text with what the current waybill would show; a different number calls up
// its waybill or starts a blank one. Each way out that keeps the current waybill puts its own
// number back, so that field and buffers agree.
void EntryCore::OwnNoLostFocus() {
  const FieldRef f{FieldGroup::kOwnNo, 0};
  const std::string t = Trim(f);
  const std::string shown = OwnNumberShown(buffers_.Edited(), s_.NumberingKind);
  // Passing through the field without a new number changes nothing.
  if (t == shown || (t.empty() && !variant_.emptiedOwnNumberClears)) {
    form_.SetText(f, shown);
    return;
  }
  if (t.empty()) {
    if (MayDropEdits()) NewWaybill();
    else form_.SetText(f, shown);
    return;
  }
  std::vector<WaybillRow> rows;
  int32_t count = 0;
  if (!SearchWaybills(s_, 0, 1, kMatchExact, t, rows, count, 1)) {
    s_.Op().Tell(s_.MessageTitle, kMsgReadFailed, MsgIcon::kCritical);
    form_.SetText(f, shown);
    return;
  }
  // Asked after the search, so that a failed search does not trouble the operator about edits that
  // are kept anyway.
  if (!MayDropEdits()) {
    form_.SetText(f, shown);
    return;
  }
  if (count > 0 && !rows.empty() && rows[0].recordNo > 0) {
    if (ReadWaybill(rows[0].recordNo)) ShowWaybill();
    else form_.SetText(f, shown);
  } else {
    NewWaybill();
  }
}

// Must be asked before ReadWaybill or NewWaybill, since both overwrite the edited waybill without
// asking. True means they may go ahead: the variant does not ask, nothing was edited, or the
// operator agreed.
bool EntryCore::MayDropEdits() {
  if (!variant_.askBeforeDroppingEdits || !buffers_.HasEdits()) return true;
  return s_.Op().Confirm(s_.MessageTitle, kMsgDiscardEdits, false);
}

// Fills only the caller's head and lines, not the buffers. `pastFile` is set when the number lies
// beyond the file and stays false for other failures, which lets ReadWaybill add the message about
// damaged waybills.
bool EntryCore::LoadInto(int32_t n, WaybillHeadRecord& head, std::vector<WaybillLineRecord>& lines, bool& pastFile) {
  pastFile = false;
  if (n <= 0) return false;
  // A head past the end of the file (the file cut short) would read as a blank waybill.
  const int16_t heads = s_.Handle(slot::kWaybillHead);
  const int recordLength = s_.files.RecordLength(heads);
  uint64_t length = 0;
  RetryRule sized(s_.files);
  if (recordLength <= 0 || sized.Run([&] { return s_.files.Length(heads, length); }) != kErrNone) return false;
  const uint64_t L = static_cast<uint64_t>(recordLength);
  // The record count is rounded up, so a cut-off last record still counts: 1000 bytes at 400 a
  // record give (1000 + 399) / 400 = 3, and record 4 is refused. The check on recordLength above
  // keeps the divisor from being zero.
  if (static_cast<uint64_t>(n) > (length + L - 1) / L) {
    pastFile = true;
    return false;
  }
  if (!ReadWaybillHead(s_, n, head)) return false;
  // Lines whose record number in the head is 0 stay blank; a single unreadable line fails the
  // whole load, so a waybill is not shown with goods missing.
  lines.assign(static_cast<std::size_t>(buffers_.LineCount()), BlankWaybillLine());
  RetryRule retry(s_.files);
  for (int l = 0; l < buffers_.LineCount(); ++l) {
    const int32_t r = head.Get(H::lineRecNo[static_cast<std::size_t>(l)]);
    if (r != 0 && !ReadSlotRecord(s_, slot::kWaybillLine, r, lines[static_cast<std::size_t>(l)], retry)) return false;
  }
  return true;
}

bool EntryCore::ReadWaybill(int32_t n) {
  WaybillHeadRecord head;
  std::vector<WaybillLineRecord> lines;
  // Read into temporaries: a failed read leaves the waybill on the screen as it was.
  bool pastFile = false;
  if (!LoadInto(n, head, lines, pastFile)) {
    s_.Op().Tell(s_.MessageTitle, pastFile ? std::string(kMsgReadFailed) + "\r\n" + kMsgWaybillsDamaged : kMsgReadFailed,
                 MsgIcon::kCritical);
    return false;
  }
  buffers_.Load(head, lines);
  currentRecordNo_ = n;
  return true;
}

// Record number 0 marks a waybill not called up from the file, which leaves Step without a
// position to start from.
void EntryCore::NewWaybill() {
  buffers_.Clear(settings_, today_());
  currentRecordNo_ = 0;
  ShowWaybill();
}

// Moves to the neighbouring waybill in index order, not by record number: the record's position in
// the index is looked up, then the walk goes entry by entry and block by block until it meets one
// not marked deleted. At either end it returns false and the current waybill stays.
bool EntryCore::Step(bool next) {
  int32_t target = 0;
  if (currentRecordNo_ == 0) {
    if (!WaybillFirstLastRec(s_, next ? 1 : 0, target)) {
      s_.Op().Tell(s_.MessageTitle, kMsgReadFailed, MsgIcon::kCritical);
      return false;
    }
  } else {
    RetryRule retry(s_.files);
    const TableDesc desc = WaybillTableDesc(0, s_.NumberingKind);
    TableView v(s_, desc, false, retry);
    int32_t p = 0, d = 0;
    if (!v.LoadCounter() || !v.GetMirror(currentRecordNo_, p)) {
      s_.Op().Tell(s_.MessageTitle, kMsgReadFailed, MsgIcon::kCritical);
      return false;
    }
    // The blocks the directory file holds, not a damaged a(0): the walk below would
    // otherwise go on through blank records for as many as the counter says.
    int32_t blocks = 0;
    if (p <= 0 || !Locate(v, p, d) || d <= 0 || !v.SearchableBlocks(blocks)) return false;
    // A cap on the turns, so that inconsistent directory data cannot keep the walk going: 3 blocks
    // allow 5 * 201 = 1005. Running out leaves target at 0, which is refused below.
    for (int64_t guard = 0; guard < int64_t{blocks + 2} * 201 && target == 0; ++guard) {
      SearchDirEntry rec;
      if (!v.GetDir(d, rec)) return false;
      BlockRef b = BlockOf(desc, rec, d);
      if (next) {
        // At the block's last entry, or in an empty block (first is 0), the walk goes on at the
        // first entry of the next block. If block 2 ends at p = 57, d becomes 3 and p the start of
        // block 3.
        if (b.first == 0 || p >= b.last) {
          if (d >= blocks) return false;
          ++d;
          if (!v.GetDir(d, rec)) return false;
          b = BlockOf(desc, rec, d);
          if (b.first == 0) {
            // The block just entered is empty: p is parked beyond the real positions, and the next
            // turn moves on to the following block.
            p = INT32_MAX;
            continue;
          }
          p = b.first;
        } else {
          ++p;
        }
      } else {
        if (b.first == 0 || p <= b.first) {
          if (d <= 1) return false;
          --d;
          if (!v.GetDir(d, rec)) return false;
          b = BlockOf(desc, rec, d);
          if (b.first == 0) {
            p = 0;
            continue;
          }
          p = b.last;
        } else {
          --p;
        }
      }
      SearchKeyEntry e;
      if (!v.GetEntry(p, e)) return false;
      // p stays on the deleted entry, so the next turn goes on from there in the same direction.
      if (e.Get(desc.deleted) == 1) continue;
      target = e.Get(desc.recordNo);
    }
  }
  // The operator is asked only once a target is known, so stepping past the end raises no
  // question.
  if (target <= 0 || !MayDropEdits() || !ReadWaybill(target)) return false;
  ShowWaybill();
  return true;
}

void EntryCore::WaybillListButton() {
  const int32_t r = dialogs_.PickWaybill();
  if (r > 0 && MayDropEdits() && ReadWaybill(r)) ShowWaybill();
  form_.SetFocus({FieldGroup::kOwnNo, 0});
}

// ---- display ----

std::string EntryCore::LedgerKeyShown(Party p, int32_t r) {
  if (r == 0) return {};
  // The field shows the key the party is searched by: 0 number, 1 name, 2 phone, 3 email, 4
  // reading. Another kind, or a ledger record that cannot be read, shows as empty.
  const int kind = State(p).searchKind;
  if (p == Party::kCustomer) {
    CustomerRecord c;
    CustomerRecord2 c2;
    if (!ReadCustomerRecord(s_, r, c, c2)) return {};
    // Slots 2 and 3 only keep the numbering: a customer's phone and email are in the second record
    // and are returned before the table is used.
    const TextField keys[] = {CustomerRecord::partyNo, CustomerRecord::name, {}, {}, CustomerRecord::reading};
    if (kind == 2) return c2.Trimmed(CustomerRecord2::phone[0]);
    if (kind == 3) return c2.Trimmed(CustomerRecord2::email);
    return kind >= 0 && kind <= 4 ? c.Trimmed(keys[kind]) : std::string();
  }
  if (p == Party::kRequester) {
    RequesterRecord q;
    RequesterRecord1 list;
    if (!ReadRequesterRecord(s_, r, q, list)) return {};
    const TextField keys[] = {RequesterRecord::partyNo, RequesterRecord::name, RequesterRecord::phone[0],
                              RequesterRecord::email, RequesterRecord::reading};
    return kind >= 0 && kind <= 4 ? q.Trimmed(keys[kind]) : std::string();
  }
  FarmRecord fr;
  FarmRecord1 list;
  if (!ReadFarmRecord(s_, r, fr, list)) return {};
  const TextField keys[] = {FarmRecord::partyNo, FarmRecord::name, FarmRecord::phone, FarmRecord::email,
                            FarmRecord::reading};
  return kind >= 0 && kind <= 4 ? fr.Trimmed(keys[kind]) : std::string();
}

std::string EntryCore::GoodsNumberOf(int32_t r) {
  GoodsRecord g;
  if (r == 0 || !ReadGoodsRecord(s_, r, g)) return {};
  return g.Trimmed(GoodsRecord::goodsNo);
}

// Fills the form from the edited waybill without changing the waybill. showing_ is set during the
// filling and has to be cleared on both ways out.
void EntryCore::ShowWaybill() {
  showing_ = true;
  const auto& h = buffers_.Edited();
  auto set = [&](FieldGroup g, int n, const std::string& t) { form_.SetText({g, n}, t); };
  // A stored value outside the list selects entry 0; the record keeps its value.
  auto list = [&](FieldRef f, int v, int hi) { form_.At(f).listIndex = v >= 0 && v <= hi ? v : 0; };
  set(FieldGroup::kOwnNo, 0, OwnNumberShown(h, s_.NumberingKind));
  set(FieldGroup::kHeader, 0, ShownDate(h.Get(H::receptionDate)));
  set(FieldGroup::kHeader, 1, ShownDate(h.Get(H::deliveryDate)));
  set(FieldGroup::kCustomer, 0, LedgerKeyShown(Party::kCustomer, h.Get(H::customerRecNo)));
  const TextField customer[] = {H::consigneeName,  H::consigneeReading,   H::consigneePostal,
                                H::consigneePhone, H::consigneeFax,       H::consigneeEmail,
                                H::consigneeAddress[0], H::consigneeAddress[1], H::consigneeAddress[2]};
  for (int n = 1; n <= 9; ++n) set(FieldGroup::kCustomer, n, h.Trimmed(customer[n - 1]));
  set(FieldGroup::kCustomer, 10, h.Get(H::taxFlag) != 0 ? "1" : "0");
  set(FieldGroup::kRequester, 0, LedgerKeyShown(Party::kRequester, h.Get(H::requesterRecNo)));
  const TextField requester[] = {H::requesterName,  H::requesterReading, H::requesterPostal,     H::requesterPhone,
                                 H::requesterFax,   H::requesterEmail,   H::requesterAddress[0], H::requesterAddress[1]};
  for (int n = 1; n <= 8; ++n) set(FieldGroup::kRequester, n, h.Trimmed(requester[n - 1]));
  // In this edition the farm and its detail line take the place of the options and goods groups,
  // so the method ends here and does the closing steps itself.
  if (Edition() == 1) {
    set(FieldGroup::kPlace, 0, LedgerKeyShown(Party::kFarm, h.Get(H::farmRecNo)));
    const TextField farm[] = {H::farmPostal, H::farmAddress, H::farmName, H::farmPhone};
    for (int n = 1; n <= 4; ++n) set(FieldGroup::kPlace, n, h.Trimmed(farm[n - 1]));
    set(FieldGroup::kPlaceDetail, 0, ShownDate(h.Get(H::desiredDate)));
    list(DetailRef(kDetailDesiredTime), h.Get(H::desiredTime), 6);
    const auto& line = buffers_.Line(0, 1);
    set(FieldGroup::kPlaceDetail, 2, GoodsNumberOf(line.Get(L::goodsRecNo)));
    set(FieldGroup::kPlaceDetail, 3, line.Trimmed(L::goodsName));
    list(DetailRef(kDetailCool), h.Get(H::coolKind), 2);
    TakeSearchFieldsAfresh();
    showing_ = false;
    return;
  }
  const bool collect = h.Get(H::collectFlag) != 0;
  set(FieldGroup::kOption, 0, collect ? "1" : "0");
  set(FieldGroup::kOption, 1, ShownDate(h.Get(H::desiredDate)));
  list(OptionRef(kOptDesiredTime), h.Get(H::desiredTime), 6);
  list(OptionRef(kOptGoodsKind), h.Get(H::goodsKind), 2);
  list(OptionRef(kOptLeisure), h.Get(H::leisureKind), 3);
  set(FieldGroup::kOption, 5, std::to_string(h.Get(H::clubCount)));
  const int month = h.Get(H::playMonth), day = h.Get(H::playDay);
  set(FieldGroup::kOption, 6, month >= 1 && month <= 12 ? std::to_string(month) : "");
  set(FieldGroup::kOption, 7, day >= 1 && day <= 31 ? std::to_string(day) : "");
  list(OptionRef(kOptCool), h.Get(H::coolKind), 2);
  const CurrencyField amounts[] = {H::costTotal, H::subtotal, H::shippingFee, H::taxAmount, H::codFee, H::total};
  for (int n = 9; n <= 14; ++n) set(FieldGroup::kOption, n, FormatCurrency(h.Get(amounts[n - 9])));
  for (int l = 0; l < buffers_.LineCount(); ++l) {
    const auto& line = buffers_.Line(l, 1);
    const int base = WaybillBuffers::GoodsCell(0, l);
    const std::string number = GoodsNumberOf(line.Get(L::goodsRecNo));
    set(FieldGroup::kGoods, base, number);
    goodsSnapshot_[static_cast<std::size_t>(l)] = number;
    const std::pair<int, TextField> texts[] = {{1, L::goodsName}, {2, L::spec}, {3, L::goodsCode},
                                               {4, L::colour},    {6, L::size}, {8, L::unit}};
    for (const auto& [c, field] : texts) set(FieldGroup::kGoods, base + c, line.Trimmed(field));
    set(FieldGroup::kGoods, base + 5, FormatScaled(line.Get(L::piecesPerCase), 1));
    set(FieldGroup::kGoods, base + 7, FormatScaled(line.Get(L::cases), 1));
    set(FieldGroup::kGoods, base + 9, FormatScaled(line.Get(L::quantity), 1));
    // The cost unit price is kept times 100.
    set(FieldGroup::kGoods, base + 10, FormatScaled(line.Get(L::costUnitPrice), kCurrencyDecimals + 2));
    set(FieldGroup::kGoods, base + 11, FormatCurrency(line.Get(L::costAmount)));
    set(FieldGroup::kGoods, base + 12, FormatCurrency(line.Get(L::saleUnitPrice)));
    set(FieldGroup::kGoods, base + 13, FormatCurrency(line.Get(L::saleAmount)));
  }
  // The same switching as in ApplyDeliveryKind, but without its fee calculation: the amounts shown
  // stay the stored ones.
  if (collect) {
    for (int n : {kOptLeisure, 5, 6, 7}) form_.SetEnabled(OptionRef(n), false);
    form_.SetEnabled(OptionRef(14), true);
  } else {
    auto byItem = [&](int item, std::initializer_list<int> fields) {
      const uint8_t v = settings_.Item(item);
      if (v > 2) return;
      for (int n : fields) form_.SetEnabled(OptionRef(n), v != 2);
    };
    byItem(37, {kOptLeisure});
    byItem(38, {5});
    byItem(39, {6, 7});
    form_.SetEnabled(OptionRef(14), false);
  }
  HighlightDeliveryKind(collect ? 1 : 0);
  TakeSearchFieldsAfresh();
  showing_ = false;
}

// ---- goods lines ----

bool EntryCore::DeleteGoodsLine(int n) {
  const int count = buffers_.LineCount();
  if (n < 0 || n >= count || Edition() != 0) return false;
  for (int i = n + 1; i < count; ++i) buffers_.Line(i - 1, 1) = buffers_.Line(i, 1);
  buffers_.Line(count - 1, 1) = BlankWaybillLine();
  // Comes before ShowWaybill, which shows the waybill's amounts and does not add them up.
  RecomputeTotals();
  ShowWaybill();
  return true;
}

bool EntryCore::InsertGoodsLine(int n) {
  const int count = buffers_.LineCount();
  if (n < 0 || n >= count || Edition() != 0) return false;
  // The last line would be pushed out (or, on the last line, blanked): refused while it
  // holds anything.
  if (IsWaybillLineChanged(buffers_.Line(count - 1, 1))) return false;
  for (int i = count - 2; i >= n; --i) buffers_.Line(i + 1, 1) = buffers_.Line(i, 1);
  buffers_.Line(n, 1) = BlankWaybillLine();
  RecomputeTotals();
  ShowWaybill();
  return true;
}

// ---- checks ----

int EntryCore::FirstMissingItem(int& line) const {
  // Gives the first mandatory item that is empty, in item order, or -1. `line` is written only for
  // a goods item; for others the caller's value stays.
  const auto& h = buffers_.Edited();
  auto text = [&](TextField f) { return !h.Trimmed(f).empty(); };
  // Phone and email stand in for each other, and a phone also serves for a missing fax; one filled
  // address line is enough. Of the numbers passed in, 2, 10, 11 and 33 are not listed and count as
  // present.
  auto present = [&](int item) -> bool {
    switch (item) {
      case 0: return text(H::receptionDate);
      case 1: return text(H::deliveryDate);
      case 3: return text(H::consigneeName);
      case 4: return text(H::consigneeReading);
      case 5: return text(H::consigneePostal);
      case 6: return text(H::consigneePhone) || text(H::consigneeEmail);
      case 7: return text(H::consigneeFax) || text(H::consigneePhone);
      case 8: return text(H::consigneeEmail) || text(H::consigneePhone);
      case 9: return text(H::consigneeAddress[0]) || text(H::consigneeAddress[1]) || text(H::consigneeAddress[2]);
      case 12: return text(H::requesterName);
      case 13: return text(H::requesterReading);
      case 14: return text(H::requesterPostal);
      case 15: return text(H::requesterPhone) || text(H::requesterEmail);
      case 16: return text(H::requesterFax) || text(H::requesterPhone);
      case 17: return text(H::requesterEmail) || text(H::requesterPhone);
      case 18: return text(H::requesterAddress[0]) || text(H::requesterAddress[1]);
      case 34: return text(H::desiredDate);
      case 35: return h.Get(H::desiredTime) != 0;
      case 36: return h.Get(H::goodsKind) != 0;
      case 37: return h.Get(H::leisureKind) != 0;
      case 38: return h.Get(H::clubCount) != 0;
      case 39: return h.Get(H::playMonth) != 0 && h.Get(H::playDay) != 0;
      case 40: return h.Get(H::coolKind) != 0;
      case 41: return h.Get(H::costTotal) != 0;
      case 42: return h.Get(H::subtotal) != 0;
      case 43: return h.Get(H::shippingFee) != 0;
      case 44: return h.Get(H::taxAmount) != 0;
      case 45: return h.Get(H::codFee) != 0;
      case 46: return h.Get(H::total) != 0;
      default: return true;
    }
  };
  auto mandatory = [&](int item) { return settings_.Item(item) == 1; };
  for (int i = 0; i <= 18; ++i)
    if (mandatory(i) && !present(i)) return i;
  // Numbers from 19 on depend on the edition: here 19 to 22 are the farm and 23 to 26 its detail
  // line, otherwise 20 to 32 are the columns of a goods line.
  if (Edition() == 1) {
    const TextField farm[] = {H::farmPostal, H::farmAddress, H::farmName, H::farmPhone};
    for (int i = 19; i <= 22; ++i)
      if (mandatory(i) && !text(farm[i - 19])) return i;
    // The farm detail line: desired date, desired time, goods name, cool kind.
    const bool detail[] = {text(H::desiredDate), h.Get(H::desiredTime) != 0,
                           !buffers_.Line(0, 1).Trimmed(L::goodsName).empty(), h.Get(H::coolKind) != 0};
    for (int i = 23; i <= 26; ++i)
      if (mandatory(i) && !detail[i - 23]) return i;
    return -1;
  }
  for (int l = 0; l < buffers_.LineCount(); ++l) {
    const auto& ln = buffers_.Line(l, 1);
    // Untouched lines are skipped, so a waybill without goods lines passes the goods checks.
    if (!IsWaybillLineChanged(ln)) continue;
    const TextField texts[] = {L::goodsName, L::spec, L::goodsCode, L::colour};
    for (int k = 20; k <= 32; ++k) {
      bool ok;
      switch (k) {
        case 20: case 21: case 22: case 23: ok = !ln.Trimmed(texts[k - 20]).empty(); break;
        case 24: ok = ln.Get(L::piecesPerCase) != 0; break;
        case 25: ok = !ln.Trimmed(L::size).empty(); break;
        case 26: ok = ln.Get(L::cases) != 0; break;
        case 27: ok = !ln.Trimmed(L::unit).empty(); break;
        case 28: ok = ln.Get(L::quantity) != 0; break;
        case 29: ok = ln.Get(L::costUnitPrice) != 0; break;
        case 30: ok = ln.Get(L::costAmount) != 0; break;
        case 31: ok = ln.Get(L::saleUnitPrice) != 0; break;
        default: ok = ln.Get(L::saleAmount) != 0; break;
      }
      if (mandatory(k) && !ok) {
        line = l;
        return k;
      }
    }
  }
  for (int j = 33; j <= 46; ++j)
    if (mandatory(j) && !present(j)) return j;
  return -1;
}

// Follows the numbering of FirstMissingItem, so the two must be changed together. Item 39 leads to
// the month field even when only the day is missing.
std::optional<FieldRef> EntryCore::ItemField(int item, int line) const {
  static constexpr int kCustomer[] = {1, 2, 3, 4, 5, 6, 7, 10};  // items 3-10
  static constexpr int kRequester[] = {1, 2, 3, 4, 5, 6, 7};     // items 12-18
  if (item == 0 || item == 1) return FieldRef{FieldGroup::kHeader, item};
  if (item >= 3 && item <= 10) return FieldRef{FieldGroup::kCustomer, kCustomer[item - 3]};
  if (item >= 12 && item <= 18) return FieldRef{FieldGroup::kRequester, kRequester[item - 12]};
  if (Edition() == 1) {
    if (item >= 19 && item <= 22) return FieldRef{FieldGroup::kPlace, item - 18};
    static constexpr int kDetail[] = {0, 1, 3, 4};
    if (item >= 23 && item <= 26) return DetailRef(kDetail[item - 23]);
    return std::nullopt;
  }
  // Column 0 holds the goods number and has no item, so item 20 is column 1 and item 28, the
  // quantity, is column 9.
  if (item >= 20 && item <= 32) return FieldRef{FieldGroup::kGoods, WaybillBuffers::GoodsCell(item - 19, line)};
  static constexpr int kOption[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 14};  // items 33-46
  if (item >= 33 && item <= 46) return OptionRef(kOption[item - 33]);
  return std::nullopt;
}

// An item without a field counts as success, as there is nothing to focus.
bool EntryCore::FocusItem(int item, int line) {
  const auto f = ItemField(item, line);
  return f ? form_.SetFocus(*f) : true;
}

// Looks at the consignee, requester and farm texts and the first line's goods name. Dates,
// options, amounts and further goods lines do not count.
bool EntryCore::HasAnyData() const {
  const auto& h = buffers_.Edited();
  const TextField fields[] = {H::consigneeName,  H::consigneePostal, H::consigneeReading, H::consigneePhone,
                              H::consigneeFax,   H::consigneeEmail,  H::consigneeAddress[0], H::consigneeAddress[1],
                              H::consigneeAddress[2], H::requesterName, H::requesterPostal, H::requesterReading,
                              H::requesterPhone, H::requesterFax,    H::requesterEmail,   H::requesterAddress[0],
                              H::requesterAddress[1], H::farmPostal, H::farmAddress,      H::farmName,
                              H::farmPhone};
  for (const auto& f : fields)
    if (!h.Trimmed(f).empty()) return true;
  return !buffers_.Line(0, 1).Trimmed(L::goodsName).empty();
}

}  // namespace krt::entry
