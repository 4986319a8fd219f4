// The customer, requester and farm blocks: lookup and fill-in from the ledgers, readings
// and postal completion, the keys and the leaving of their fields.
#include <array>

#include "common/KanaWidth.h"
#include "common/RecordReaders.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "entry/EntryCore.h"
#include "index/LedgerLookups.h"
#include "index/PartyTables.h"

namespace krt::entry {

namespace {

using H = WaybillHeadRecord;

// The head field each detail field of a block writes (index 1..).
const std::array<TextField, 10> kCustomerHead = {H::consigneeName,  H::consigneeReading,  H::consigneePostal,
                                                 H::consigneePhone, H::consigneeFax,      H::consigneeEmail,
                                                 H::consigneeAddress[0], H::consigneeAddress[1],
                                                 H::consigneeAddress[2], TextField{0, 0}};
const std::array<TextField, 8> kRequesterHead = {H::requesterName,  H::requesterReading,   H::requesterPostal,
                                                 H::requesterPhone, H::requesterFax,       H::requesterEmail,
                                                 H::requesterAddress[0], H::requesterAddress[1]};
const std::array<TextField, 4> kFarmHead = {H::farmPostal, H::farmAddress, H::farmName, H::farmPhone};

int LastIndex(Party p) { return p == Party::kCustomer ? 10 : p == Party::kRequester ? 8 : 4; }
int PostalIndex(Party p) { return p == Party::kFarm ? 1 : 3; }
int AddressIndex(Party p) { return p == Party::kFarm ? 2 : 7; }
// The field that takes the typed key after a miss, by search kind 1-4.
int MissField(Party p, int kind) {
  static constexpr int kParty[] = {-1, 1, 4, 6, 2};
  static constexpr int kFarm[] = {-1, 3, 4, -1, -1};
  if (kind < 1 || kind > 4) return -1;
  return p == Party::kFarm ? kFarm[kind] : kParty[kind];
}
// The zero-fill option bytes of a block: on/off and width.
int PadOption(Party p) { return p == Party::kCustomer ? 60 : p == Party::kRequester ? 64 : 66; }

// The search text of a key as the kind's keys are stored.
std::string PreparedKey(int kind, const std::string& key) {
  if (kind == kSearchPhone) return PhoneKeyText(key);
  if (kind == kSearchEmail || kind == kSearchReading) return NarrowText(key);
  return key;
}

std::size_t Chars(const std::string& t) { return SplitUtf8Chars(t).size(); }

}  // namespace

int32_t EntryCore::LookupParty(Party p, int kind, const std::string& key) {
  LedgerRows rows;
  int32_t count = 0, position = 0;
  bool ok = p == Party::kCustomer    ? SearchCustomers(s_, static_cast<int16_t>(kind), 1, 0, key, rows, count, position)
            : p == Party::kRequester ? SearchRequesters(s_, static_cast<int16_t>(kind), 1, 0, key, rows, count, position)
                                     : SearchFarms(s_, static_cast<int16_t>(kind), 1, 0, key, rows, count, position);
  if (!ok) {
    s_.Op().Tell(s_.MessageTitle, kMsgLookupFailed, MsgIcon::kCritical);
    return -1;
  }
  return count > 0 && !rows.recordNo.empty() ? rows.recordNo[0] : 0;
}

bool EntryCore::ReadPartyRecord(Party p, int32_t r) {
  bool ok;
  if (p == Party::kCustomer) {
    customerBuf_ = BlankCustomerRecord();
    customer2Buf_ = BlankCustomerRecord2();
    ok = ReadCustomerRecord(s_, r, customerBuf_, customer2Buf_);
  } else if (p == Party::kRequester) {
    requesterBuf_ = BlankRequesterRecord();
    RequesterRecord1 list;
    ok = ReadRequesterRecord(s_, r, requesterBuf_, list);
  } else {
    farmBuf_ = BlankFarmRecord();
    farmGoodsBuf_ = BlankFarmRecord1();
    ok = ReadFarmRecord(s_, r, farmBuf_, farmGoodsBuf_);
  }
  if (!ok) s_.Op().Tell(s_.MessageTitle, kMsgLookupFailed, MsgIcon::kCritical);
  return ok;
}

std::string EntryCore::PartyKeyOfBuffer(Party p, int kind) const {
  if (p == Party::kCustomer) {
    switch (kind) {
      case 0: return customerBuf_.Trimmed(CustomerRecord::partyNo);
      case 1: return customerBuf_.Trimmed(CustomerRecord::name);
      case 2: return customer2Buf_.Trimmed(CustomerRecord2::phone[0]);
      case 3: return customer2Buf_.Trimmed(CustomerRecord2::email);
      case 4: return customerBuf_.Trimmed(CustomerRecord::reading);
    }
  } else if (p == Party::kRequester) {
    using R = RequesterRecord;
    switch (kind) {
      case 0: return requesterBuf_.Trimmed(R::partyNo);
      case 1: return requesterBuf_.Trimmed(R::name);
      case 2: return requesterBuf_.Trimmed(R::phone[0]);
      case 3: return requesterBuf_.Trimmed(R::email);
      case 4: return requesterBuf_.Trimmed(R::reading);
    }
  } else {
    using F = FarmRecord;
    switch (kind) {
      case 0: return farmBuf_.Trimmed(F::partyNo);
      case 1: return farmBuf_.Trimmed(F::name);
      case 2: return farmBuf_.Trimmed(F::phone);
      case 3: return farmBuf_.Trimmed(F::email);
      case 4: return farmBuf_.Trimmed(F::reading);
    }
  }
  return {};
}

bool EntryCore::ApplyPartyRecord(Party p, int32_t r) {
  const FieldGroup g = GroupOf(p);
  auto& h = buffers_.Edited();
  const int kind = State(p).searchKind;
  if (p == Party::kFarm) h.Set(H::farmRecNo, r);
  if (kind >= 0 && kind <= 4) form_.SetText({g, 0}, PartyKeyOfBuffer(p, kind));
  auto show = [&](int n, const std::string& text) { form_.SetText({g, n}, TrimSpaces(FieldText(text, kTrimNone))); };
  if (p == Party::kCustomer) {
    using C = CustomerRecord;
    using C2 = CustomerRecord2;
    h.Set(H::customerRecNo, r);
    h.Set(H::consigneeName, customerBuf_.Trimmed(C::name));
    h.Set(H::consigneeReading, customerBuf_.Trimmed(C::reading));
    h.SetRaw(H::consigneePostal, customer2Buf_.Raw(C2::postal));
    h.SetRaw(H::consigneePhone, customer2Buf_.Raw(C2::phone[0]));
    h.SetRaw(H::consigneeFax, customer2Buf_.Raw(C2::fax));
    h.SetRaw(H::consigneeEmail, customer2Buf_.Raw(C2::email));
    for (std::size_t i = 0; i < 3; ++i) h.SetRaw(H::consigneeAddress[i], customer2Buf_.Raw(C2::address[i]));
    const TextField src[] = {C::name, C::reading};
    for (int n = 1; n <= 2; ++n) show(n, customerBuf_.Get(src[n - 1]));
    const TextField src2[] = {C2::postal, C2::phone[0], C2::fax, C2::email, C2::address[0], C2::address[1], C2::address[2]};
    for (int n = 3; n <= 9; ++n) show(n, customer2Buf_.Get(src2[n - 3]));
    const bool taxable = customer2Buf_.Get(C2::taxFlag) == 1;
    h.Set(H::taxFlag, taxable ? kFlagYes : kFlagNo);
    form_.SetText({g, 10}, taxable ? "1" : "0");
  } else if (p == Party::kRequester) {
    using R = RequesterRecord;
    h.Set(H::requesterRecNo, r);
    h.Set(H::requesterName, requesterBuf_.Trimmed(R::name));
    h.Set(H::requesterReading, requesterBuf_.Trimmed(R::reading));
    h.SetRaw(H::requesterPostal, requesterBuf_.Raw(R::postal));
    h.SetRaw(H::requesterPhone, requesterBuf_.Raw(R::phone[0]));
    h.SetRaw(H::requesterFax, requesterBuf_.Raw(R::fax));
    h.SetRaw(H::requesterEmail, requesterBuf_.Raw(R::email));
    for (std::size_t i = 0; i < 2; ++i) h.SetRaw(H::requesterAddress[i], requesterBuf_.Raw(R::address[i]));
    const TextField src[] = {R::name, R::reading, R::postal, R::phone[0], R::fax, R::email, R::address[0], R::address[1]};
    for (int n = 1; n <= 8; ++n) show(n, requesterBuf_.Get(src[n - 1]));
  } else {
    using F = FarmRecord;
    const TextField src[] = {F::postal, F::address, F::name, F::phone};
    for (int n = 1; n <= 4; ++n) {
      std::string t = farmBuf_.Trimmed(src[n - 1]);
      form_.SetText({g, n}, t);
      h.Set(kFarmHead[static_cast<std::size_t>(n - 1)], t);
    }
    // The farm's designated goods are its list in PLACE1; the first one goes onto the
    // detail line.
    int32_t first = 0;
    for (std::size_t i = 0; i < RecordNoList::kPlaces && first == 0; ++i) first = farmGoodsBuf_.Get(FarmRecord1::goodsList[i]);
    if (first != 0) {
      ApplyPlaceDetailGoods(first);
    } else {
      form_.SetText(DetailRef(2), "");
      form_.SetText(DetailRef(3), "");
      ListChosen(DetailRef(kDetailCool), 0);
    }
  }
  return true;
}

bool EntryCore::PadPartyCode(Party p) {
  const int opt = PadOption(p);
  if (settings_.Option(opt) != 1) return true;
  const FieldRef f{GroupOf(p), 0};
  const std::string t = Trim(f);
  if (t.empty()) {
    form_.SetText(f, "");
    return true;
  }
  if (t.size() >= 2 && (t[0] == 'A' || t[0] == 'a') && t[1] == '-') {
    auto chars = SplitUtf8Chars("00000000" + t.substr(2));
    std::string tail;
    for (std::size_t i = chars.size() - 7; i < chars.size(); ++i) tail += chars[i];
    form_.SetText(f, "A" + tail);
    return true;
  }
  const std::size_t width = settings_.Option(opt + 1);
  if (Chars(t) < width) form_.SetText(f, std::string(width - Chars(t), '0') + t);
  return true;
}

void EntryCore::ClearPartyFields(Party p, int first) {
  const FieldGroup g = GroupOf(p);
  for (int i = std::max(first, 0); i <= LastIndex(p); ++i) form_.SetText({g, i}, "");
  for (auto& t : State(p).snapshot) t.clear();
  if (p == Party::kCustomer) form_.SetText({g, 10}, "1");
}

void EntryCore::ClearPartyHead(Party p) {
  auto& h = buffers_.Edited();
  if (p == Party::kCustomer) {
    h.Set(H::customerRecNo, 0);
    for (std::size_t i = 0; i < 9; ++i) h.SetRaw(kCustomerHead[i], "");
    h.Set(H::taxFlag, kFlagYes);
  } else if (p == Party::kRequester) {
    h.Set(H::requesterRecNo, 0);
    for (const auto& f : kRequesterHead) h.SetRaw(f, "");
  } else {
    h.Set(H::farmRecNo, 0);
    for (const auto& f : kFarmHead) h.SetRaw(f, "");
  }
}

void EntryCore::StorePartyField(Party p, int index) {
  auto& h = buffers_.Edited();
  const std::string t = Trim({GroupOf(p), index});
  if (p == Party::kCustomer) {
    if (index >= 1 && index <= 9) StoreText(h, kCustomerHead[static_cast<std::size_t>(index - 1)], t);
    if (index == 10) {
      const bool taxable = VariantToBool(form_.Text({GroupOf(p), 10}), false);
      if ((h.Get(H::taxFlag) != 0) != taxable) h.Set(H::taxFlag, taxable ? kFlagYes : kFlagNo);
    }
  } else if (p == Party::kRequester) {
    if (index >= 1 && index <= 8) StoreText(h, kRequesterHead[static_cast<std::size_t>(index - 1)], t);
  } else if (index >= 1 && index <= 4) {
    StoreText(h, kFarmHead[static_cast<std::size_t>(index - 1)], t);
  }
}

void EntryCore::CompleteReading(Party p) {
  const FieldGroup g = GroupOf(p);
  if (!Trim({g, 2}).empty()) return;
  const std::string name = Trim({g, 1});
  if (name.empty()) return;
  std::string reading;
  if (readings_.TypedNameReading(name, TypedName(p), reading)) form_.SetText({g, 2}, reading);
}

void EntryCore::PutPostalHyphen(Party p) {
  const FieldRef f{GroupOf(p), PostalIndex(p)};
  const std::string t = form_.Text(f);
  // A code the lookup recognises in any typed form ("272 0034", "〒2720034") is shown
  // in its one form; only an unrecognised one gets the hyphen after its third character.
  const std::string digits = NormalizePostalCode(t);
  if (!digits.empty()) {
    form_.SetText(f, digits.substr(0, 3) + "-" + digits.substr(3));
    return;
  }
  if (t.find('-') != std::string::npos) return;
  auto chars = SplitUtf8Chars(t);
  if (chars.size() <= 3) return;
  std::string out;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (i == 3) out += "-";
    out += chars[i];
  }
  form_.SetText(f, out);
}

void EntryCore::CompleteAddress(Party p) {
  const FieldGroup g = GroupOf(p);
  const std::string code = Trim({g, PostalIndex(p)});
  if (code.empty() || !Trim({g, AddressIndex(p)}).empty()) return;
  krt::AddressCandidates candidates;
  if (!readings_.AddressCandidates(code, candidates)) return;
  const std::string a = PickAddressCandidate(candidates.texts);
  if (TrimSpaces(a).empty()) return;
  auto& h = buffers_.Edited();
  if (p == Party::kFarm) {
    form_.SetText({g, 2}, a);
    h.Set(H::farmAddress, TrimSpaces(a));
    return;
  }
  std::string first, rest;
  SplitCity(a, candidates.CityHeadOf(a), first, rest);
  form_.SetText({g, 7}, first);
  form_.SetText({g, 8}, rest);
  const auto& fields = p == Party::kCustomer ? H::consigneeAddress : H::requesterAddress;
  h.Set(fields[0], Trim({g, 7}));
  h.Set(fields[1], Trim({g, 8}));
}

KeyResult EntryCore::PartyEnter(Party p, int index) {
  KeyResult r{true, false};
  const FieldGroup g = GroupOf(p);
  const char code = BlockChar(p);
  auto& st = State(p);
  if (index != 0) {
    if (index == 1 && p != Party::kFarm) CompleteReading(p);
    if (index == PostalIndex(p)) {
      PutPostalHyphen(p);
      CompleteAddress(p);
    }
    NextField(index, -1, code, r.registerWaybill, false, false);
    return r;
  }
  const int kind = st.searchKind;
  bool ledger = false;
  // The key as the field got it (a picked or called-up number shorter than the
  // zero-fill width, kept so by the import) was not typed: it is not zero-filled.
  const std::string typed = Trim({g, 0});
  if (kind == kSearchNo && form_.Text({g, 0}) != st.snapshot[0]) PadPartyCode(p);
  const std::string key = Trim({g, 0});
  auto& h = buffers_.Edited();
  const Int32Field recField = p == Party::kCustomer ? H::customerRecNo : p == Party::kRequester ? H::requesterRecNo : H::farmRecNo;
  if (key == TrimSpaces(st.snapshot[0])) {
    // Unchanged, also a key that was empty and never typed (a linked party with nothing
    // under this search kind): the link stays.
    ledger = h.Get(recField) != 0;
  } else if (key.empty() && !st.picked) {
    // The operator erased the key.
    ClearPartyFields(p, 1);
    ClearPartyHead(p);
  } else {
    const std::string text = PreparedKey(kind, key);
    // A key that comes out empty (a phone typed without digits) finds nobody.
    int32_t hit = text.empty() ? 0 : LookupParty(p, kind, text);
    // A number stored shorter than the zero-fill width is found as typed.
    if (hit == 0 && kind == kSearchNo && key != typed && !typed.empty()) hit = LookupParty(p, kind, typed);
    if (hit < 0) return r;
    if (hit > 0) {
      if (!ReadPartyRecord(p, hit)) return r;
      ApplyPartyRecord(p, hit);
      st.filledByEnter = true;
      ledger = true;
    } else {
      // A miss unlinks the party on the screen and in the head alike, so a save never
      // stores the former party's data under what the screen shows.
      ClearPartyFields(p, 1);
      ClearPartyHead(p);
      if (kind == kSearchNo) {
        // Said, so that an empty block is never taken for a filled one and saved so.
        const std::string word = p == Party::kCustomer ? "顧客" : p == Party::kRequester ? "依頼主" : s_.FarmLabel;
        s_.Op().Tell(s_.MessageTitle, PartyNotFoundMessage(word, key), MsgIcon::kWarning);
        return r;
      }
      const int to = MissField(p, kind);
      if (to >= 0) {
        form_.SetText({g, to}, form_.Text({g, 0}));
        StorePartyField(p, to);
      }
    }
  }
  NextField(0, -1, code, r.registerWaybill, !ledger, false);
  return r;
}

void EntryCore::FocusUpFromSearch(Party p) {
  auto pos = inputState_.find(BlockChar(p));
  if (pos == std::string::npos || pos > 2) return;
  if (pos == 0) {
    if (!FocusGroupField(FieldGroup::kHeader, PrevInGroup(FieldGroup::kHeader, 2))) form_.SetFocus({FieldGroup::kOwnNo, 0});
    return;
  }
  FocusPreviousBlockEnd(inputState_[pos - 1]);
}

KeyResult EntryCore::PartyKeyDown(Party p, int index, int key) {
  const FieldGroup g = GroupOf(p);
  auto& st = State(p);
  if (index > 0) {
    if (key == kKeyUp) {
      if (!FocusGroupField(g, PrevInGroup(g, index)) &&
          !FocusGroupField(FieldGroup::kHeader, PrevInGroup(FieldGroup::kHeader, 2)))
        form_.SetFocus({FieldGroup::kOwnNo, 0});
      return {true, false};
    }
    if (key == kKeyDown) {
      PartyEnter(p, index);
      return {true, false};
    }
    return {};
  }
  if (key == kKeyUp) {
    FocusUpFromSearch(p);
    return {true, false};
  }
  if (key == kKeyDown) {
    PartyEnter(p, 0);
    return {true, false};
  }
  if (key == kKeyPageUp) {
    SetSearchKind(p, std::max(st.searchKind - 1, 0));
    return {};
  }
  if (key == kKeyPageDown) {
    SetSearchKind(p, std::min(st.searchKind + 1, 4));
    return {};
  }
  if (key == settings_.Key(kFnList)) {
    const int32_t r = p == Party::kCustomer ? dialogs_.PickCustomer()
                      : p == Party::kRequester ? dialogs_.PickRequester()
                                               : dialogs_.PickFarm();
    if (r <= 0) return {};
    st.picked = true;
    if (!ReadPartyRecord(p, r)) return {};
    ApplyPartyRecord(p, r);
    st.snapshot[0] = form_.Text({g, 0});
    KeyResult res = PartyEnter(p, 0);
    res.consumed = true;
    return res;
  }
  return {};
}

void EntryCore::PartyLostFocus(Party p, int index) {
  auto& st = State(p);
  if (st.filledByEnter) {
    st.filledByEnter = false;
    return;
  }
  if (index != 0) {
    if (index <= LastIndex(p)) StorePartyField(p, index);
    return;
  }
  const std::string t = Trim({GroupOf(p), 0});
  if (t.empty() || t == TrimSpaces(st.snapshot[0])) return;
  // The customer block looks a left key up as a number, the others by their kind.
  const int kind = p == Party::kCustomer ? kSearchNo : st.searchKind;
  const std::string text = p == Party::kCustomer ? t : PreparedKey(kind, t);
  if (text.empty()) return;
  const int32_t hit = LookupParty(p, kind, text);
  if (hit > 0 && ReadPartyRecord(p, hit)) ApplyPartyRecord(p, hit);
}

KeyResult EntryCore::SearchButton(Party p) {
  State(p).picked = false;
  KeyResult r = PartyKeyDown(p, 0, settings_.Key(kFnList));
  if (p == Party::kFarm) r.registerWaybill = false;
  if (r.registerWaybill) PartyLostFocus(p, 0);
  return r;
}

KeyResult EntryCore::RequesterCustomerList() {
  const int32_t requester = buffers_.Edited().Get(H::requesterRecNo);
  if (requester == 0) return {};
  const int32_t r = dialogs_.PickRequesterCustomer(requester);
  if (r <= 0 || !ReadPartyRecord(Party::kCustomer, r)) return {};
  ApplyPartyRecord(Party::kCustomer, r);
  // As after a pick in the lookup dialog: the search field shows the chosen customer's
  // key, which Enter must take as it stands. Looked up again it could find another
  // customer of the same name or phone, and an empty key (a customer without a phone
  // under the phone kind) would unlink the customer, so the save added a copy.
  auto& st = State(Party::kCustomer);
  st.picked = true;
  st.snapshot[0] = form_.Text({FieldGroup::kCustomer, 0});
  KeyResult res = PartyEnter(Party::kCustomer, 0);
  if (res.registerWaybill) PartyLostFocus(Party::kCustomer, 0);
  return res;
}

void EntryCore::ClearPartyBlock(Party p) {
  if (p == Party::kCustomer) {
    customerBuf_ = BlankCustomerRecord();
    customer2Buf_ = BlankCustomerRecord2();
  } else if (p == Party::kRequester) {
    requesterBuf_ = BlankRequesterRecord();
  } else {
    farmBuf_ = BlankFarmRecord();
  }
  ClearPartyFields(p, 0);
  ClearPartyHead(p);
  form_.SetFocus({GroupOf(p), 0});
}

void EntryCore::ReadingButton(Party p) {
  if (p == Party::kFarm) return;
  const FieldGroup g = GroupOf(p);
  // The focus goes to the reading first (when it can take it), so the operator can
  // correct what comes back; a disabled reading is still filled.
  form_.SetFocus({g, 2});
  std::string reading;
  const std::string name = Trim({g, 1});
  if (!name.empty() && readings_.TypedNameReading(name, TypedName(p), reading)) {
    form_.SetText({g, 2}, reading);
    StorePartyField(p, 2);
  }
}

// Unlike the completion on Enter, the button always asks and writes over the address
// the block holds: the operator asked for the address of the code.
void EntryCore::AddressButton(Party p) {
  const FieldGroup g = GroupOf(p);
  const int first = AddressIndex(p);
  form_.SetFocus({g, first});
  PutPostalHyphen(p);
  StorePartyField(p, PostalIndex(p));
  const std::string code = Trim({g, PostalIndex(p)});
  if (code.empty()) return;
  krt::AddressCandidates candidates;
  if (!readings_.AddressCandidates(code, candidates)) return;
  // No candidate that begins with a prefecture: the lines are emptied, and the focus
  // stays on the first one for the address to be typed.
  const std::string a = PickAddressCandidate(candidates.texts);
  const bool found = !TrimSpaces(a).empty();
  if (!found && variant_.keepAddressWhenNoneFound) return;
  if (p == Party::kFarm) {
    form_.SetText({g, first}, found ? a : "");
    StorePartyField(p, first);
    return;
  }
  std::string line1, line2;
  if (found) SplitCity(a, candidates.CityHeadOf(a), line1, line2);
  form_.SetText({g, 7}, line1);
  form_.SetText({g, 8}, line2);
  StorePartyField(p, 7);
  StorePartyField(p, 8);
  if (found) form_.SetFocus({g, p == Party::kCustomer ? 9 : 8});
}

}  // namespace krt::entry
