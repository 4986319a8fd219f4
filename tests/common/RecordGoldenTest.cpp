// Golden bytes of every record shape. The expected bytes are written here from the
// offset tables of the file formats; the records are filled through their field
// descriptors; the two must agree byte for byte, and bytes no field names survive.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/Cp932.h"
#include "common/KanriRecords.h"
#include "common/LedgerRecords.h"
#include "common/WaybillRecords.h"

namespace krt {
namespace {

// The expected bytes of one record, written at the documented offsets.
class Golden {
 public:
  // Bytes that no later call fills are expected to be zero, so ExpectBytes also checks that a
  // fresh record holds zeros in the gaps between its fields.
  explicit Golden(std::size_t size) : bytes_(size, 0) {}
  // The width counts CP932 bytes, not characters: "みかん" takes six. The caller keeps off + width
  // within the size given to the constructor. A text that is too wide fails the assertion and
  // leaves this method before anything is written, though the calling test goes on.
  void Text(std::size_t off, std::size_t width, const std::string& utf8) {
    std::string cp = ToCp932(utf8);
    ASSERT_LE(cp.size(), width);
    // The blanks go in first and the text over them; in the other order the padding would wipe the
    // text.
    std::memset(bytes_.data() + off, ' ', width);
    std::memcpy(bytes_.data() + off, cp.data(), cp.size());
  }
  // T decides how many bytes are written, so callers name it: a bare literal such as 1 would be an
  // int and fill four bytes where a flag has one.
  template <class T>
  void Number(std::size_t off, T v) {
    // memcpy, because many offsets are not aligned for their type, such as the int32_t at 9 or the
    // int64_t at 713 in the waybill head.
    std::memcpy(bytes_.data() + off, &v, sizeof v);  // little-endian machine
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Sizes are compared first, since the loop indexes both sides up to kSize. The loop stops at the
// first differing byte, whose offset usually points to the field that moved. The assertion returns
// from this function, not from the test, so a second record in the same test is still compared.
template <class Record>
void ExpectBytes(const Record& rec, const Golden& golden) {
  ASSERT_EQ(Record::kSize, golden.Bytes().size());
  for (std::size_t i = 0; i < Record::kSize; ++i)
    ASSERT_EQ(rec.Bytes()[i], golden.Bytes()[i]) << "byte " << i;
}

// The fields run without a gap from 48 to the end: 48 + 8 = 56, 56 + 8 = 64, 64 + 60 = 124, 124 +
// 60 = 184, and four bytes more make 188. The first 48 bytes are not set and must be zero.
TEST(RecordGolden, GoodsRecord) {
  GoodsRecord r;
  r.Set(GoodsRecord::goodsNo, "00000012");
  r.Set(GoodsRecord::goodsCode, "C-7");
  r.Set(GoodsRecord::goodsName, "みかん");
  r.Set(GoodsRecord::spec, "Ｌ玉");
  r.Set(GoodsRecord::coolKind, 2);
  Golden g(188);
  g.Text(48, 8, "00000012");
  g.Text(56, 8, "C-7");
  g.Text(64, 60, "みかん");
  g.Text(124, 60, "Ｌ玉");
  g.Number<int32_t>(184, 2);
  ExpectBytes(r, g);
}

TEST(RecordGolden, CustomerRecords) {
  CustomerRecord r;
  r.Set(CustomerRecord::name, "山田 太郎");
  r.Set(CustomerRecord::partyNo, "A0000001");
  r.Set(CustomerRecord::reading, "ﾔﾏﾀﾞ ﾀﾛｳ");
  // The reading ends at 66 + 50 = 116, so the last ten bytes of the 126, like the first eight, are
  // compared as zeros.
  Golden g(126);
  g.Text(8, 50, "山田 太郎");
  g.Text(58, 8, "A0000001");
  g.Text(66, 50, "ﾔﾏﾀﾞ ﾀﾛｳ");
  ExpectBytes(r, g);

  CustomerRecord2 r2;
  r2.Set(CustomerRecord2::postal, "100-0001");
  // Each address gets its own text, so two elements that changed places would show; the offsets 8,
  // 58 and 108 prove the step of 50.
  for (std::size_t i = 0; i < 3; ++i) r2.Set(CustomerRecord2::address[i], "住所" + std::to_string(i));
  r2.Set(CustomerRecord2::phone[0], "03-1111-2222");
  r2.Set(CustomerRecord2::phone[1], "090");
  r2.Set(CustomerRecord2::fax, "03-3333");
  r2.Set(CustomerRecord2::email, "a@example.jp");
  r2.Set(CustomerRecord2::remarks[0], "備考1");
  r2.Set(CustomerRecord2::remarks[1], "備考2");
  r2.Set(CustomerRecord2::taxFlag, 1);
  Golden g2(392);
  g2.Text(0, 8, "100-0001");
  g2.Text(8, 50, "住所0");
  g2.Text(58, 50, "住所1");
  g2.Text(108, 50, "住所2");
  g2.Text(158, 20, "03-1111-2222");
  g2.Text(178, 20, "090");
  g2.Text(198, 20, "03-3333");
  g2.Text(218, 50, "a@example.jp");
  g2.Text(268, 50, "備考1");
  g2.Text(318, 50, "備考2");
  // The second remark ends at 318 + 50 = 368. The flag is one byte at 383, with unset bytes on
  // both sides that must stay zero.
  g2.Number<uint8_t>(383, 1);
  ExpectBytes(r2, g2);
}

TEST(RecordGolden, RequesterRecords) {
  RequesterRecord r;
  r.Set(RequesterRecord::name, "依頼主");
  r.Set(RequesterRecord::partyNo, "00000002");
  r.Set(RequesterRecord::reading, "ｲﾗｲﾇｼ");
  r.Set(RequesterRecord::postal, "1000001");
  r.Set(RequesterRecord::address[0], "東京都千代田区");
  r.Set(RequesterRecord::address[1], "千代田1-1");
  r.Set(RequesterRecord::phone[0], "03");
  r.Set(RequesterRecord::phone[1], "04");
  r.Set(RequesterRecord::fax, "05");
  r.Set(RequesterRecord::email, "r@example.jp");
  r.Set(RequesterRecord::remarks[0], "x");
  r.Set(RequesterRecord::remarks[1], "y");
  r.Set(RequesterRecord::oldCustomerList[0], 7);
  // The first and last elements together fix the start, the step and the end of the array: 450 +
  // 19 * 4 = 526, and four bytes more reach the record size of 530.
  r.Set(RequesterRecord::oldCustomerList[19], 9);
  Golden g(530);
  g.Text(8, 50, "依頼主");
  g.Text(58, 8, "00000002");
  g.Text(66, 50, "ｲﾗｲﾇｼ");
  g.Text(122, 8, "1000001");
  g.Text(130, 50, "東京都千代田区");
  g.Text(180, 50, "千代田1-1");
  g.Text(230, 20, "03");
  g.Text(250, 20, "04");
  g.Text(270, 20, "05");
  g.Text(290, 50, "r@example.jp");
  g.Text(340, 50, "x");
  g.Text(390, 50, "y");
  g.Number<int32_t>(450, 7);
  g.Number<int32_t>(450 + 19 * 4, 9);
  ExpectBytes(r, g);

  RequesterRecord1 list;
  // Element 2 lies at 8 and element 199 at 199 * 4 = 796, so the list begins at byte 0. It ends at
  // 800, and the rest of the 1024 bytes stays zero.
  list.Set(RequesterRecord1::customerList[2], 31);
  list.Set(RequesterRecord1::customerList[199], 32);
  Golden gl(1024);
  gl.Number<int32_t>(8, 31);
  gl.Number<int32_t>(796, 32);
  ExpectBytes(list, gl);
}

TEST(RecordGolden, FarmRecords) {
  FarmRecord r;
  r.Set(FarmRecord::name, "山の農園");
  r.Set(FarmRecord::partyNo, "F1");
  r.Set(FarmRecord::reading, "ﾔﾏﾉﾉｳｴﾝ");
  r.Set(FarmRecord::postal, "399-0001");
  r.Set(FarmRecord::address, "長野県");
  r.Set(FarmRecord::phone, "0263");
  r.Set(FarmRecord::fax, "0264");
  r.Set(FarmRecord::email, "f@example.jp");
  r.Set(FarmRecord::remarks[0], "a");
  r.Set(FarmRecord::remarks[1], "b");
  r.Set(FarmRecord::goodsList20[0], 4);
  // 380 + 19 * 4 = 456, and the last element ends at 460, the size of the record.
  r.Set(FarmRecord::goodsList20[19], 5);
  Golden g(460);
  g.Text(8, 50, "山の農園");
  g.Text(58, 8, "F1");
  g.Text(66, 50, "ﾔﾏﾉﾉｳｴﾝ");
  g.Text(122, 8, "399-0001");
  g.Text(130, 50, "長野県");
  g.Text(180, 20, "0263");
  g.Text(200, 20, "0264");
  g.Text(220, 50, "f@example.jp");
  g.Text(270, 50, "a");
  g.Text(320, 50, "b");
  g.Number<int32_t>(380, 4);
  g.Number<int32_t>(456, 5);
  ExpectBytes(r, g);

  FarmRecord1 list;
  list.Set(FarmRecord1::goodsList[0], 11);
  Golden gl(1024);
  gl.Number<int32_t>(0, 11);
  ExpectBytes(list, gl);
}

TEST(RecordGolden, WaybillHead) {
  using H = WaybillHeadRecord;
  H h;
  Golden g(1101);
  // The comma operator keeps each field beside its expected bytes, so a change of layout is made
  // on one line. The record is packed: a one-byte flag at 8 is followed by a four-byte number at
  // 9.
  h.Set(H::deleted, 1), g.Number<uint8_t>(8, 1);
  h.Set(H::customerRecNo, 12), g.Number<int32_t>(9, 12);
  // Currency is stored times 10000. 26120001 becomes 261200010000, which no longer fits 32 bits,
  // so the multiplication has to be done in int64_t.
  h.Set(H::ownNo, CurrencyFromWhole(26120001)), g.Number<int64_t>(13, int64_t{26120001} * 10000);
  h.Set(H::consigneeName, "届け先"), g.Text(21, 50, "届け先");
  h.Set(H::consigneeReading, "ﾄﾄﾞｹｻｷ"), g.Text(71, 50, "ﾄﾄﾞｹｻｷ");
  h.Set(H::consigneePostal, "100-0001"), g.Text(121, 8, "100-0001");
  h.Set(H::consigneePhone, "03-1"), g.Text(129, 20, "03-1");
  h.Set(H::consigneeFax, "03-2"), g.Text(149, 20, "03-2");
  h.Set(H::consigneeEmail, "c@x.jp"), g.Text(169, 50, "c@x.jp");
  // Addresses at 219, 269 and 319; the last one ends at 369, where the tax flag begins.
  for (std::size_t i = 0; i < 3; ++i) {
    h.Set(H::consigneeAddress[i], "届" + std::to_string(i));
    g.Text(219 + 50 * i, 50, "届" + std::to_string(i));
  }
  // kFlagYes is stored as -1 in two bytes, both 0xFF, unlike the one-byte flags of this record,
  // which hold 1.
  h.Set(H::taxFlag, kFlagYes), g.Number<int16_t>(369, -1);
  h.Set(H::requesterRecNo, 5), g.Number<int32_t>(371, 5);
  h.Set(H::requesterName, "依頼"), g.Text(375, 50, "依頼");
  h.Set(H::requesterReading, "ｲﾗｲ"), g.Text(425, 50, "ｲﾗｲ");
  h.Set(H::requesterPostal, "1"), g.Text(475, 8, "1");
  h.Set(H::requesterPhone, "2"), g.Text(483, 20, "2");
  h.Set(H::requesterFax, "3"), g.Text(503, 20, "3");
  h.Set(H::requesterEmail, "4"), g.Text(523, 50, "4");
  h.Set(H::requesterAddress[0], "5"), g.Text(573, 50, "5");
  h.Set(H::requesterAddress[1], "6"), g.Text(623, 50, "6");
  h.Set(H::receptionDate, "20261218"), g.Text(673, 8, "20261218");
  h.Set(H::deliveryDate, "20261220"), g.Text(681, 8, "20261220");
  // Amounts are set here as already scaled values: 11 is stored as 11, not as 110000, because it
  // does not pass through CurrencyFromWhole.
  h.Set(H::costTotal, 11), g.Number<int64_t>(713, 11);
  h.Set(H::subtotal, 12), g.Number<int64_t>(721, 12);
  h.Set(H::printed, 1), g.Number<uint8_t>(729, 1);
  h.Set(H::waybillKind, 2), g.Number<uint8_t>(731, 2);
  h.Set(H::lineRecNo[0], 100), g.Number<int32_t>(739, 100);
  // 76 is 19 * 4. The twenty line numbers end at 739 + 80 = 819, exactly where ownNoText begins.
  h.Set(H::lineRecNo[19], 119), g.Number<int32_t>(739 + 76, 119);
  h.Set(H::ownNoText, "26120001"), g.Text(819, 8, "26120001");
  h.Set(H::collectFlag, kFlagYes), g.Number<int16_t>(827, -1);
  h.Set(H::desiredDate, "20261224"), g.Text(829, 8, "20261224");
  h.Set(H::desiredTime, 6), g.Number<int32_t>(837, 6);
  h.Set(H::goodsKind, 2), g.Number<int32_t>(841, 2);
  h.Set(H::leisureKind, 3), g.Number<int32_t>(845, 3);
  h.Set(H::clubCount, 999), g.Number<int32_t>(849, 999);
  h.Set(H::playMonth, 12), g.Number<int32_t>(853, 12);
  h.Set(H::playDay, 31), g.Number<int32_t>(857, 31);
  h.Set(H::coolKind, 1), g.Number<int32_t>(861, 1);
  h.Set(H::shippingFee, 13), g.Number<int64_t>(865, 13);
  h.Set(H::taxAmount, 14), g.Number<int64_t>(873, 14);
  h.Set(H::codFee, 15), g.Number<int64_t>(881, 15);
  h.Set(H::total, 16), g.Number<int64_t>(889, 16);
  // The farm's postal code and phone take 50 bytes each here, against 8 and 20 for those of the
  // consignee and the requester.
  h.Set(H::farmPostal, "p"), g.Text(897, 50, "p");
  h.Set(H::farmAddress, "a"), g.Text(947, 50, "a");
  h.Set(H::farmName, "n"), g.Text(997, 50, "n");
  h.Set(H::farmPhone, "t"), g.Text(1047, 50, "t");
  h.Set(H::farmRecNo, 77), g.Number<int32_t>(1097, 77);
  ExpectBytes(h, g);
}

TEST(RecordGolden, WaybillLine) {
  using L = WaybillLineRecord;
  L l;
  Golden g(207);
  // Numbers follow the one-byte line number directly, so piecesPerCase starts at the odd offset 1.
  l.Set(L::lineNo, 2), g.Number<uint8_t>(0, 2);
  l.Set(L::piecesPerCase, 125), g.Number<int32_t>(1, 125);
  l.Set(L::quantity, 30), g.Number<int32_t>(5, 30);
  l.Set(L::goodsRecNo, 8), g.Number<int32_t>(9, 8);
  l.Set(L::goodsName, "りんご"), g.Text(13, 50, "りんご");
  l.Set(L::spec, "5kg"), g.Text(63, 50, "5kg");
  l.Set(L::goodsCode, "AP"), g.Text(113, 13, "AP");
  l.Set(L::colour, "赤"), g.Text(126, 7, "赤");
  l.Set(L::size, "L"), g.Text(133, 5, "L");
  l.Set(L::cases, 10), g.Number<int32_t>(138, 10);
  // "箱" is two bytes in CP932, so the three-byte field ends in one blank.
  l.Set(L::unit, "箱"), g.Text(142, 3, "箱");
  // The amounts are not contiguous: bytes 145 to 155, 172 to 180 and 189 to 197 belong to no field
  // set here and must be zero.
  l.Set(L::costUnitPrice, 1), g.Number<int64_t>(156, 1);
  l.Set(L::costAmount, 2), g.Number<int64_t>(164, 2);
  l.Set(L::saleUnitPrice, 3), g.Number<int64_t>(181, 3);
  l.Set(L::saleAmount, 4), g.Number<int64_t>(198, 4);
  l.Set(L::deleted, 1), g.Number<uint8_t>(206, 1);
  ExpectBytes(l, g);
}

TEST(RecordGolden, ManagementRecords) {
  KanriMgmtRecord m;
  Golden gm(240);
  // The highest indexes show where one array meets the next: s[2] ends at 60, where a[0] begins,
  // b[9] ends at 140, and f[99] is the last byte of the 240.
  m.Set(KanriMgmtRecord::s[2], "設定"), gm.Text(40, 20, "設定");
  m.Set(KanriMgmtRecord::a[0], 1234), gm.Number<int32_t>(60, 1234);
  m.Set(KanriMgmtRecord::a[3], 2), gm.Number<int32_t>(72, 2);
  m.Set(KanriMgmtRecord::b[9], -5), gm.Number<int32_t>(136, -5);
  m.Set(KanriMgmtRecord::f[2], 1), gm.Number<uint8_t>(142, 1);
  m.Set(KanriMgmtRecord::f[99], 127), gm.Number<uint8_t>(239, 127);
  ExpectBytes(m, gm);

  KanriByteRecord b;
  Golden gb(256);
  b.Set(KanriByteRecord::v[0], 1), gb.Number<uint8_t>(0, 1);
  // 255 in the last byte covers the largest index and the largest value at once; the byte has to
  // be taken as unsigned.
  b.Set(KanriByteRecord::v[255], 255), gb.Number<uint8_t>(255, 255);
  ExpectBytes(b, gb);

  FunctionKeyRecord k;
  Golden gk(80);
  // Number and code of one key do not lie side by side: for index 9 they are at 18 and 58, 40
  // bytes apart, each two bytes wide.
  k.Set(FunctionKeyRecord::KeyNumber(9), 16), gk.Number<int16_t>(18, 16);
  k.Set(FunctionKeyRecord::KeyCode(9), 27), gk.Number<int16_t>(58, 27);
  ExpectBytes(k, gk);

  FontPaperRecord f;
  Golden gf(100);
  f.Set(FontPaperRecord::fontName, "ＭＳ 明朝"), gf.Text(0, 64, "ＭＳ 明朝");
  f.Set(FontPaperRecord::fontSize, 11.0f), gf.Number<float>(64, 11.0f);
  f.Set(FontPaperRecord::paperWidth, 80), gf.Number<int32_t>(68, 80);
  f.Set(FontPaperRecord::paperHeight, 45), gf.Number<int32_t>(72, 45);
  f.Set(FontPaperRecord::customPaper, 1), gf.Number<uint8_t>(76, 1);
  f.Set(FontPaperRecord::initialiseEachWaybill, 1), gf.Number<uint8_t>(99, 1);
  ExpectBytes(f, gf);
  // Golden::Text converts with ToCp932, so this check against literal bytes is the one that does
  // not depend on that conversion. Two wide letters, a blank and two kanji make 4 + 1 + 4 = 9
  // bytes; the tenth is padding.
  EXPECT_EQ(f.Raw(FontPaperRecord::fontName).substr(0, 10), "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9 ")
      << "the name takes 9 CP932 bytes and is padded with blanks";

  PaperBinRecord p;
  Golden gp(240);
  p.Set(PaperBinRecord::paperBin, 7), gp.Number<int32_t>(0, 7);
  p.Set(PaperBinRecord::paperSize, 9), gp.Number<int32_t>(4, 9);
  // The second pair of numbers starts at 40; bytes 8 to 39 between the pairs, and all from 48 on,
  // stay zero.
  p.Set(PaperBinRecord::setPaperBin, 1), gp.Number<int32_t>(40, 1);
  p.Set(PaperBinRecord::setPaperSize, 1), gp.Number<int32_t>(44, 1);
  ExpectBytes(p, gp);

  PrinterRecord pr;
  Golden gpr(256);
  // The name fills the whole record, so "Label" is followed by 251 blanks and not by zeros.
  pr.Set(PrinterRecord::deviceName, "Label"), gpr.Text(0, 256, "Label");
  ExpectBytes(pr, gpr);
}

TEST(RecordGolden, SenderRecords) {
  using D = SenderDefaultsRecord;
  D d;
  Golden g(218);
  // The two-byte switches sit between the texts with no filler: 180 + 2 = 182, 182 + 10 = 192, 192
  // + 2 = 194, 194 + 24 = 218.
  d.Set(D::RequesterPrintMode, 3), g.Number<int16_t>(0, 3);
  d.Set(D::PostalCode, "100-0001"), g.Text(2, 8, "100-0001");
  d.Set(D::Phone, "03"), g.Text(10, 20, "03");
  d.Set(D::Name, "送り主"), g.Text(30, 50, "送り主");
  d.Set(D::Address1, "a1"), g.Text(80, 50, "a1");
  d.Set(D::Address2, "a2"), g.Text(130, 50, "a2");
  d.Set(D::PrintBranchCode, -1), g.Number<int16_t>(180, -1);
  d.Set(D::BranchCode, "123456"), g.Text(182, 10, "123456");
  d.Set(D::PrintCustomerCode, -1), g.Number<int16_t>(192, -1);
  d.Set(D::CustomerCode, "C"), g.Text(194, 24, "C");
  ExpectBytes(d, g);

  using S = SenderShopsRecord;
  S s;
  Golden gs(78);
  s.Set(S::PrintReceptionDate, -1), gs.Number<int16_t>(0, -1);
  s.Set(S::PrintDeliveryDate, -1), gs.Number<int16_t>(2, -1);
  s.Set(S::PrintShops, -1), gs.Number<int16_t>(4, -1);
  // The comma makes both calls the body of the loop; a semicolon there would leave the second one
  // outside it, where i does not exist. The names lie at 6, 26 and 46 and end at 66.
  for (std::size_t i = 0; i < 3; ++i) s.Set(S::ShopName[i], "店"), gs.Text(6 + 20 * i, 20, "店");
  s.Set(S::PrintPhonePrefix, -1), gs.Number<int16_t>(66, -1);
  s.Set(S::PhonePrefix, "TEL"), gs.Text(68, 10, "TEL");
  ExpectBytes(s, gs);
}

TEST(RecordGolden, UnknownBytesRoundTripAndTextsAreCutSafely) {
  CustomerRecord r;
  // A pattern that changes from byte to byte: a write that strays or shifts neighbours shows up,
  // which a zero-filled record could hide. The cast keeps the low eight bits, so byte 37 gets 259
  // - 256 = 3.
  for (std::size_t i = 0; i < CustomerRecord::kSize; ++i) r.Bytes()[i] = static_cast<uint8_t>(i * 7);
  // The copy has to be taken before Set, as it is the reference for the untouched bytes.
  CustomerRecord before = r;
  r.Set(CustomerRecord::partyNo, "12345678");
  for (std::size_t i = 0; i < CustomerRecord::kSize; ++i) {
    // 58 to 65 are the eight bytes of partyNo; the other 118 must be unchanged.
    if (i < 58 || i >= 66) {
      ASSERT_EQ(r.Bytes()[i], before.Bytes()[i]) << "byte " << i;
    }
  }

  // 26 full-width characters are 52 bytes: a 50-byte field takes 25 of them and never
  // half of the 26th; a 5-byte field of "あいう" keeps two and pads with one blank.
  std::string name;
  for (int i = 0; i < 26; ++i) name += "あ";
  r.Set(CustomerRecord::name, name);
  EXPECT_EQ(ToCp932(r.Get(CustomerRecord::name)).size(), 50u);
  WaybillLineRecord l;
  l.Set(WaybillLineRecord::size, "あいう");
  // Raw gives the stored bytes with their padding: 82 A0 and 82 A2 for the two characters, then
  // the blank. The length 5 is given so that the comparison covers exactly the field.
  EXPECT_EQ(l.Raw(WaybillLineRecord::size), std::string("\x82\xa0\x82\xa2 ", 5));

  // A never-written text is NUL-filled and reads as empty; an old file holding half a
  // character at a field's end still reads.
  CustomerRecord blank;
  EXPECT_EQ(blank.Trimmed(CustomerRecord::name), "");
  // SetRaw stores the bytes without conversion, which is how the lone lead byte 0x82 gets into the
  // field. Trimmed drops it and keeps the seven digits.
  blank.SetRaw(CustomerRecord::partyNo, std::string("1234567\x82", 8));
  EXPECT_EQ(blank.Trimmed(CustomerRecord::partyNo), "1234567");
}

}  // namespace
}  // namespace krt
