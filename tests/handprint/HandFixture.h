#pragma once
// The hand-form tests' waybills and settings: a screen's worth of data in a print
// buffer of each kind, the sender data printed on them, and the first-start print
// settings of a kind read back from a fixture data set.

#include "common/KanriRecords.h"
#include "common/WaybillRecords.h"
#include "handprint/HandPrint.h"
#include "printing/PrintFixture.h"
#include "printing/PrintSettings.h"

namespace krt::test {

inline hand::HandPrintBuffers HandBuffers(int kind) {
  hand::HandPrintBuffers b;
  b.kind = kind;
  b.entered = true;
  WaybillHeadRecord& h = b.head;
  h.Set(WaybillHeadRecord::waybillKind, static_cast<uint8_t>(kind));
  h.Set(WaybillHeadRecord::consigneePostal, "100-0001");
  h.Set(WaybillHeadRecord::consigneePhone, "03-1234-5678");
  h.Set(WaybillHeadRecord::consigneeAddress[0], "東京都千代田区");
  h.Set(WaybillHeadRecord::consigneeAddress[1], "千代田1-1");
  h.Set(WaybillHeadRecord::consigneeName, "山田太郎");
  h.Set(WaybillHeadRecord::requesterPostal, "5300001");
  h.Set(WaybillHeadRecord::requesterPhone, "06-0000-1111");
  h.Set(WaybillHeadRecord::requesterAddress[0], "大阪府大阪市北区");
  h.Set(WaybillHeadRecord::requesterName, "発送商店");
  h.Set(WaybillHeadRecord::goodsKind, 2);
  h.Set(WaybillHeadRecord::leisureKind, 3);
  h.Set(WaybillHeadRecord::coolKind, kind == 2 ? 1 : 2);
  // What the screen never shows must not print either.
  h.Set(WaybillHeadRecord::receptionDate, "20240307");
  h.Set(WaybillHeadRecord::desiredDate, "20240309");
  h.Set(WaybillHeadRecord::desiredTime, 2);
  h.Set(WaybillHeadRecord::total, CurrencyFromWhole(1500));
  if (kind == 2) {
    h.Set(WaybillHeadRecord::farmPostal, "399-0001");
    h.Set(WaybillHeadRecord::farmAddress, "長野県松本市");
    h.Set(WaybillHeadRecord::farmName, "高原農園");
    h.Set(WaybillHeadRecord::farmPhone, "0263-00-0000");
    b.lines[0] = Line("りんご", "");
  } else {
    b.lines[0] = Line("りんご", "");
    b.lines[1] = Line("みかん", "10kg");
  }
  return b;
}

inline print::WaybillToPrint ToPrint(const hand::HandPrintBuffers& b, const SenderDefaultsRecord& d,
                                     const SenderShopsRecord& shops) {
  print::WaybillToPrint w;
  w.head = b.head;
  w.lines = b.lines;
  w.lineCount = b.kind == 2 ? 1 : 2;
  w.sender = d;
  w.shops = shops;
  return w;
}

// Branch code and customer code printed; the requester print mode is ignored by the
// hand forms, so it is set to print the defaults, which must not show.
inline SenderDefaultsRecord HandSender() {
  SenderDefaultsRecord d;
  d.Set(SenderDefaultsRecord::RequesterPrintMode, 1);
  d.Set(SenderDefaultsRecord::Name, "既定の依頼主");
  d.Set(SenderDefaultsRecord::PostalCode, "9876543");
  d.Set(SenderDefaultsRecord::PrintBranchCode, 1);
  d.Set(SenderDefaultsRecord::BranchCode, " 123456 ");
  d.Set(SenderDefaultsRecord::PrintCustomerCode, 1);
  d.Set(SenderDefaultsRecord::CustomerCode, "012345678901");
  return d;
}

inline SenderShopsRecord HandShops() {
  SenderShopsRecord s;
  s.Set(SenderShopsRecord::PrintShops, 1);
  s.Set(SenderShopsRecord::ShopName[0], " 本店");
  s.Set(SenderShopsRecord::ShopName[2], "梅田店");
  s.Set(SenderShopsRecord::PrintPhonePrefix, 1);
  s.Set(SenderShopsRecord::PhonePrefix, "TEL");
  return s;
}

// The first-start settings of a kind.
inline print::PrintSettings FirstStartSettings(PrintFixture& fx, int kind) {
  print::PrintSettings settings;
  EXPECT_TRUE(print::LoadPrintSettings(fx.s, kind, {}, settings));
  return settings;
}

}  // namespace krt::test
