/*
 * Builds the records that the printing tests store or lay out, with fixed values so that expected
 * texts can be written down. The head, line, sender and shop builders each return a fresh record,
 * and FixtureWaybill joins them into one waybill ready for layout. Tests that go through the data
 * files store the head and lines with PrintFixture::Store and the sender records with SetSender.
 * Several values carry outer blanks, and some are empty, so the code that prints them meets untidy
 * input. Changing a value here changes what those tests expect.
 */
#pragma once
// The fixture waybills of the layout tests: one of each kind with every item filled,
// and the sender data printed on them.

#include "common/KanriRecords.h"
#include "common/WaybillRecords.h"
#include "printing/WaybillLayouts.h"

namespace krt::test {

// Only the kind differs between calls. The waybill number is not set here, because
// PrintFixture::Store writes it from the record number.
inline WaybillHeadRecord FullHead(uint8_t kind) {
  WaybillHeadRecord h;
  h.Set(WaybillHeadRecord::waybillKind, kind);
  h.Set(WaybillHeadRecord::receptionDate, "20240307");
  h.Set(WaybillHeadRecord::deliveryDate, "20240308");
  h.Set(WaybillHeadRecord::desiredDate, "20240309");
  h.Set(WaybillHeadRecord::desiredTime, 2);
  h.Set(WaybillHeadRecord::goodsKind, 1);
  h.Set(WaybillHeadRecord::leisureKind, 3);
  h.Set(WaybillHeadRecord::clubCount, 12);
  h.Set(WaybillHeadRecord::playMonth, 3);
  h.Set(WaybillHeadRecord::playDay, 5);
  h.Set(WaybillHeadRecord::coolKind, 2);
  // The hyphen stands after the second digit, unlike in farmPostal, where it follows the third.
  h.Set(WaybillHeadRecord::consigneePostal, "12-34567");
  h.Set(WaybillHeadRecord::consigneePhone, " 03-1234-5678 ");
  h.Set(WaybillHeadRecord::consigneeAddress[0], "東京都千代田区");
  h.Set(WaybillHeadRecord::consigneeAddress[1], "  丸の内1-1");
  // The third address line holds "0" and not an empty text.
  h.Set(WaybillHeadRecord::consigneeAddress[2], "0");
  h.Set(WaybillHeadRecord::consigneeName, "山田太郎");
  h.Set(WaybillHeadRecord::requesterPhone, "06-1111-2222");
  h.Set(WaybillHeadRecord::requesterName, "依頼主");
  h.Set(WaybillHeadRecord::total, CurrencyFromWhole(1500));
  h.Set(WaybillHeadRecord::farmPostal, "399-0001");
  h.Set(WaybillHeadRecord::farmAddress, "長野県松本市");
  h.Set(WaybillHeadRecord::farmName, "高原農園");
  h.Set(WaybillHeadRecord::farmPhone, "0263-00-0000");
  return h;
}

inline WaybillLineRecord FixtureLine(const char* name, const char* spec) {
  WaybillLineRecord l;
  l.Set(WaybillLineRecord::goodsName, name);
  l.Set(WaybillLineRecord::spec, spec);
  return l;
}

// Sender mode 3 with a requester that has only a phone and a name: the requester prints.
inline SenderDefaultsRecord FixtureSender(int16_t mode = 3) {
  SenderDefaultsRecord d;
  // Mode 1 makes the sender defaults below print, which tests looking for 発送商店 depend on.
  d.Set(SenderDefaultsRecord::RequesterPrintMode, mode);
  d.Set(SenderDefaultsRecord::PostalCode, "9876543");
  d.Set(SenderDefaultsRecord::Phone, "06-0000-1111");
  d.Set(SenderDefaultsRecord::Address1, "大阪府大阪市北区");
  d.Set(SenderDefaultsRecord::Address2, "梅田2-2");
  d.Set(SenderDefaultsRecord::Name, "発送商店");
  d.Set(SenderDefaultsRecord::PrintBranchCode, kFlagYes);
  d.Set(SenderDefaultsRecord::BranchCode, " 12345 ");
  d.Set(SenderDefaultsRecord::PrintCustomerCode, kFlagYes);
  d.Set(SenderDefaultsRecord::CustomerCode, "0123456789");
  return d;
}

// All print flags are on. The first shop name has outer blanks and the third is empty, so three
// slots hold two names.
inline SenderShopsRecord FixtureShops() {
  SenderShopsRecord s;
  s.Set(SenderShopsRecord::PrintReceptionDate, kFlagYes);
  s.Set(SenderShopsRecord::PrintDeliveryDate, kFlagYes);
  s.Set(SenderShopsRecord::PrintShops, kFlagYes);
  s.Set(SenderShopsRecord::ShopName[0], " 本店 ");
  s.Set(SenderShopsRecord::ShopName[1], "駅前店");
  s.Set(SenderShopsRecord::ShopName[2], "");
  s.Set(SenderShopsRecord::PrintPhonePrefix, kFlagYes);
  s.Set(SenderShopsRecord::PhonePrefix, "TEL ");
  return s;
}

inline print::WaybillToPrint FixtureWaybill(uint8_t kind) {
  print::WaybillToPrint w;
  w.head = FullHead(kind);
  w.lines[0] = FixtureLine("りんご", "");
  w.lines[1] = FixtureLine("  みかん ", "10kg");
  // Has to match the number of lines filled above.
  w.lineCount = 2;
  w.sender = FixtureSender();
  w.shops = FixtureShops();
  return w;
}

}  // namespace krt::test
