/*
 * Converts the sender data between its two stored records and the main window's fields, and writes
 * the pair of records back. SenderFieldsFromRecords and PutSenderFields mirror each other, so a
 * place or width changed in one has to change in the other. Both treat the branch code field as
 * two codes told apart by byte position. CutSenderText applies the two length tables to the texts
 * being shown; on the way back PutSenderFields trims the right end and cuts just the first branch
 * code itself.
 */
#include "management/SenderDefaults.h"

#include "common/Cp932.h"
#include "common/FileSets.h"
#include "common/Text.h"

namespace krt {
namespace {

int SlotOf(int16_t flag) { return flag == 0 ? slot::kKanri : slot::kKanri2; }

constexpr int kBranchCodeWidth = 3;

std::string Shown(const std::string& raw, int index, int trim) { return CutSenderText(index, FieldText(raw, trim)); }

// The first code takes exactly three bytes, so the second always starts at the fourth.
std::string PadToBytes(const std::string& text, int width) {
  // The cut can come out shorter than the width when a two-byte character would straddle the end,
  // so the padding below counts bytes, not characters.
  std::string t = LeftAnsi(text, width);
  while (LenAnsi(t) < width) t += ' ';
  return t;
}

int16_t Flag(bool on) { return on ? kFlagYes : kFlagNo; }

}  // namespace

bool WriteSenderDefaults(Session& s, const SenderDefaultsRecord& defaults, const SenderShopsRecord& shops,
                         int16_t flag) {
  const int sl = SlotOf(flag);
  if (s.Handle(sl) == 0) return false;
  RetryRule retry(s.files);
  // The second write is not tried once the first has failed.
  return WriteSlotRecord(s, sl, kanri::kSenderDefaults, defaults, retry) &&
         WriteSlotRecord(s, sl, kanri::kSenderShops, shops, retry);
}

SenderFields SenderFieldsFromRecords(const SenderDefaultsRecord& d, const SenderShopsRecord& sh) {
  using D = SenderDefaultsRecord;
  using S = SenderShopsRecord;
  SenderFields f;
  f.requesterPrintMode = d.Get(D::RequesterPrintMode);
  f.name = Shown(d.Get(D::Name), kTxtName, kTrimBoth);
  f.postalCode = Shown(d.Get(D::PostalCode), kTxtPostalCode, kTrimBoth);
  f.address1 = Shown(d.Get(D::Address1), kTxtAddress1, kTrimBoth);
  f.address2 = Shown(d.Get(D::Address2), kTxtAddress2, kTrimBoth);
  f.phone = Shown(d.Get(D::Phone), kTxtPhone, kTrimBoth);
  // The two codes lie at fixed places; trimming the whole field first would move a
  // second code into the first when the first is blank.
  std::string_view raw = d.Raw(D::BranchCode);
  // Without a NUL, find returns npos and the whole field is kept.
  raw = raw.substr(0, raw.find('\0'));
  std::string_view first = raw.substr(0, std::min<std::size_t>(raw.size(), kBranchCodeWidth));
  // The split works on the stored CP932 bytes, before conversion, because the places are counted
  // in bytes. "12 345" gives "12" and "345"; three spaces and "345" give an empty first code and
  // "345". The size check matters, as substr throws when it starts beyond the end.
  std::string_view second = raw.size() > kBranchCodeWidth ? raw.substr(kBranchCodeWidth) : std::string_view{};
  f.branchCode1 = CutSenderText(kTxtBranch1, TrimSpaces(FromCp932(first)));
  f.branchCode2 = CutSenderText(kTxtBranch2, TrimSpaces(FromCp932(second)));
  f.printBranchCode = d.Get(D::PrintBranchCode) != 0;
  f.customerCode = Shown(d.Get(D::CustomerCode), kTxtCustomerCode, kTrimBoth);
  f.printCustomerCode = d.Get(D::PrintCustomerCode) != 0;
  // Only the right end is trimmed here and for the phone prefix, so leading spaces that were typed
  // on purpose survive.
  for (std::size_t i = 0; i < 3; ++i)
    f.shopNames[i] = Shown(sh.Get(S::ShopName[i]), kTxtShop1 + static_cast<int>(i), kTrimRight);
  f.printShops = sh.Get(S::PrintShops) != 0;
  f.printReceptionDate = sh.Get(S::PrintReceptionDate) != 0;
  f.printDeliveryDate = sh.Get(S::PrintDeliveryDate) != 0;
  f.phonePrefix = Shown(sh.Get(S::PhonePrefix), kTxtPhonePrefix, kTrimRight);
  f.printPhonePrefix = sh.Get(S::PrintPhonePrefix) != 0;
  return f;
}

void PutSenderFields(const SenderFields& f, int edition, SenderDefaultsRecord& d, SenderShopsRecord& sh) {
  using D = SenderDefaultsRecord;
  using S = SenderShopsRecord;
  d.Set(D::RequesterPrintMode, static_cast<int16_t>(f.requesterPrintMode));
  d.Set(D::Name, TrimRightSpaces(f.name));
  d.Set(D::PostalCode, TrimRightSpaces(f.postalCode));
  d.Set(D::Address1, TrimRightSpaces(f.address1));
  d.Set(D::Address2, TrimRightSpaces(f.address2));
  d.Set(D::Phone, TrimRightSpaces(f.phone));
  d.Set(D::PrintBranchCode, Flag(f.printBranchCode));
  // "12" and "345" are stored as "12 345". An empty first code becomes three spaces, which keeps
  // the second at the fourth byte, where SenderFieldsFromRecords looks for it.
  d.Set(D::BranchCode, PadToBytes(TrimRightSpaces(f.branchCode1), kBranchCodeWidth) + TrimRightSpaces(f.branchCode2));
  d.Set(D::PrintCustomerCode, Flag(f.printCustomerCode));
  d.Set(D::CustomerCode, TrimRightSpaces(f.customerCode));
  sh.Set(S::PrintShops, Flag(f.printShops));
  for (std::size_t i = 0; i < 3; ++i) sh.Set(S::ShopName[i], TrimRightSpaces(f.shopNames[i]));
  sh.Set(S::PrintReceptionDate, Flag(f.printReceptionDate));
  sh.Set(S::PrintDeliveryDate, Flag(f.printDeliveryDate));
  if (edition != 0) {
    sh.Set(S::PrintPhonePrefix, Flag(f.printPhonePrefix));
    sh.Set(S::PhonePrefix, TrimRightSpaces(f.phonePrefix));
  }
}

int SenderTextByteLimit(int index) {
  switch (index) {
    case kTxtName:
    case kTxtAddress1:
    case kTxtAddress2: return 25;
    case kTxtPostalCode: return 8;
    case kTxtPhone: return 15;
    case kTxtBranch1:
    case kTxtBranch2: return 3;
    case kTxtCustomerCode: return 24;
    // The record's fields: longer text would be cut at save and printed cut.
    case kTxtShop1:
    case kTxtShop2:
    case kTxtShop3: return 20;
    case kTxtPhonePrefix: return 10;
    default: return 0;
  }
}

int SenderTextMaxLength(int index) {
  switch (index) {
    case kTxtName:
    case kTxtAddress1:
    case kTxtAddress2: return 27;
    case kTxtPostalCode: return 8;
    case kTxtPhone: return 21;
    case kTxtBranch1:
    case kTxtBranch2: return 3;
    case kTxtCustomerCode: return 25;
    case kTxtShop1:
    case kTxtShop2:
    case kTxtShop3: return 15;
    case kTxtPhonePrefix: return 10;
    default: return 0;  // the data folder: no limit
  }
}

std::string CutSenderText(int index, const std::string& text) {
  std::string t = text;
  // Characters are cut first, then bytes, and the stricter limit wins. A shop name of 20
  // half-width letters stops at 15 characters, while 15 full-width ones (30 bytes) are cut to 10
  // by the 20-byte limit. For the name field the 25 bytes decide, since 27 characters take at
  // least 27.
  if (int most = SenderTextMaxLength(index); most > 0) {
    auto chars = SplitUtf8Chars(t);
    if (chars.size() > static_cast<std::size_t>(most)) {
      t.clear();
      for (int i = 0; i < most; ++i) t += chars[static_cast<std::size_t>(i)];
    }
  }
  int limit = SenderTextByteLimit(index);
  return limit > 0 ? LeftAnsi(t, limit) : t;
}

}  // namespace krt
