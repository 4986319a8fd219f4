/*
 * Keeps the data behind a registration window for one of the four ledgers, chosen when the form is
 * made. A layout lists the boxes, and a box's position in that list is the field number the other
 * methods use. Load fills the records and remembers the texts as shown; Register takes back the
 * texts that differ, hands the records to the ledger's writer and adopts what was stored. A
 * current_ of 0 means that no stored record is on the screen. ReadSettings has to be called
 * separately, since the constructor just clears.
 */
#include "registration/PartyForm.h"

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/PostalCodes.h"
#include "common/ReadingHelper.h"
#include "common/Readings.h"
#include "common/RecordReaders.h"
#include "common/Text.h"
#include "common/Cp932.h"
#include "index/NewRecord.h"
#include "index/WaybillLookups.h"
#include "registration/FarmGoodsWrite.h"

namespace krt {
namespace {

// The left edge is the same for all boxes. `item` is not the field number but the index of the
// box's setting, so the lines of one address can share a single setting.
FormField F(std::string label, int limit, int item, int y, int width, std::string tip, int height = 285) {
  return {std::move(label), limit, item, 1800, y, width, height, std::move(tip)};
}

}  // namespace

PartyFormLayout CustomerFormLayout() {
  PartyFormLayout p;
  p.ledger = LedgerKind::kCustomer;
  p.caption = "CustomerBook";
  p.width = 7560;
  p.height = 5610;
  const std::string address = "住所を入力して下さい。", phone = "電話番号を入力してください。", remarks = "備考を入力してください。";
  // The order is fixed by Field and SetField, which switch on the position: 4 to 6 are the address
  // lines, 7 and 8 the phones, 11 the tax flag, 12 and 13 the remarks. A line moved or added here
  // needs the same change there. The third argument is the setting's item, so these fourteen boxes
  // use the ten items 0 to 9.
  p.fields = {
      F("顧客№(&N):", 8, 0, 60, 975, "顧客№を入力して下さい。"),
      F("顧客名(&M):", 25, 1, 840, 2715, "顧客名を入力して下さい。"),
      F("フリガナ(&K):", 40, 2, 1200, 4275, "フリガナを入力して下さい。"),
      F("郵便番号(&Y):", 8, 3, 1560, 975, "郵便番号を入力してください。(例：123-4567)"),
      F("", 50, 4, 1920, 5475, address),
      F("", 50, 4, 2220, 5475, address),
      F("", 50, 4, 2520, 5475, address),
      F("電話(&P):", 14, 5, 2880, 1695, phone),
      F("", 14, 5, 3180, 1695, phone),
      F("FAX(&X):", 14, 6, 3540, 1695, "FAX番号を入力してください。"),
      F("E-Mail(&E):", 50, 7, 3900, 5475, "E-Mailを入力してください。"),
      F("消費税有無(&R):", 1, 8, 4260, 255, "消費税有無を入力してください。[0:無し 1:有り]"),
      F("備考(&B):", 50, 9, 4620, 5475, remarks),
      F("", 50, 9, 4920, 5475, remarks),
  };
  // A position in the list above, not an item; the tax box has item 8.
  p.taxField = 11;
  p.addressLines = 3;
  // This and the next number are management records that ReadSettings loads; CharKindOf then looks
  // up a box's item in the second one.
  p.imeRecord = 10;
  p.charKindRecord = 11;
  p.filesMessage = "顧客ファイルがオープンできません。";
  p.nextTip = "顧客№順で次の顧客を呼び出します。";
  p.previousTip = "顧客№順で前の顧客を呼び出します。";
  p.listTip = "顧客一覧画面を開きます。";
  p.readingTip = "顧客名のフリガナを取得します。";
  p.changeMenu = "顧客№変更(&C)...";
  p.newQuestion = "読込顧客の内容を新規データにしますか？";
  p.bannerTop = 2580;
  return p;
}

PartyFormLayout RequesterFormLayout() {
  PartyFormLayout p;
  p.ledger = LedgerKind::kRequester;
  p.caption = "SenderBook";
  p.width = 7560;
  p.height = 8190;
  const std::string address = "住所を入力して下さい。", phone = "電話番号を入力してください。", remarks = "備考を入力してください。";
  // With two address lines and no tax box, the positions part from the customer's after 5: phones
  // are 6 and 7, fax 8, e-mail 9, remarks 10 and 11. Field and SetField therefore have a separate
  // switch for this ledger.
  p.fields = {
      F("依頼主№(&N):", 8, 0, 60, 975, "依頼主№を入力して下さい。"),
      F("依頼主名(&M):", 25, 1, 840, 2715, "依頼主名を入力して下さい。"),
      F("フリガナ(&K):", 40, 2, 1200, 4275, "フリガナを入力して下さい。"),
      F("郵便番号(&Y):", 8, 3, 1560, 975, "郵便番号を入力してください。(例：123-4567)"),
      F("", 50, 4, 1920, 5475, address),
      F("", 50, 4, 2220, 5475, address),
      F("電話(&P):", 14, 5, 2580, 1695, phone),
      F("", 14, 5, 2880, 1695, phone),
      F("FAX(&X):", 14, 6, 3240, 1695, "FAX番号を入力してください。"),
      F("E-Mail(&E):", 50, 7, 3600, 5475, "E-Mailを入力してください。"),
      F("備考(&B):", 50, 8, 3960, 5475, remarks, 315),
      F("", 50, 8, 4260, 5475, remarks, 315),
  };
  p.addressLines = 2;
  p.imeRecord = 43;
  p.charKindRecord = 44;
  p.filesMessage = "依頼主ファイルがオープンできません。";
  p.nextTip = "依頼主№順で次の依頼主を呼び出します。";
  p.previousTip = "依頼主№順で前の依頼主を呼び出します。";
  p.listTip = "依頼主一覧画面を開きます。";
  p.readingTip = "依頼主名のフリガナを取得します。";
  p.changeMenu = "依頼主№変更(&C)...";
  p.newQuestion = "読込依頼主の内容を新規データにしますか？";
  p.bannerTop = 3825;
  p.customerList = true;
  return p;
}

const char* const kCoolKindNames[3] = {"指定なし", "冷凍", "冷蔵"};

PartyFormLayout FarmFormLayout(const Session& s) {
  PartyFormLayout p;
  p.ledger = LedgerKind::kFarm;
  // The labels are worked into the texts while the layout is built, so a form made before a label
  // changes keeps the old wording.
  const std::string& farm = s.FarmLabel;
  const std::string& name = s.FarmNameLabel;
  p.caption = farm + "Book";
  p.width = 7560;
  p.height = 7530;
  const std::string remarks = "備考を入力してください。";
  // One address line and one phone box, so fax is 6, e-mail 7 and the remarks 8 and 9.
  p.fields = {
      F(farm + "№(&N):", 8, 0, 60, 975, farm + "№を入力して下さい。"),
      F(name + "(&M):", 30, 1, 840, 2715, name + "を入力して下さい。"),
      F("フリガナ(&K):", 30, 2, 1200, 2715, "フリガナを入力して下さい。"),
      F("郵便番号(&Y):", 8, 3, 1560, 975, "郵便番号を入力してください。(例：123-4567)"),
      F("", 30, 4, 1920, 5475, "住所を入力して下さい。"),
      F("電話(&P):", 30, 5, 2280, 2715, "電話番号を入力してください。"),
      F("FAX(&X):", 14, 6, 2640, 1695, "FAX番号を入力してください。"),
      F("E-Mail(&E):", 50, 7, 3000, 5475, "E-Mailを入力してください。"),
      F("備考(&B):", 50, 8, 3360, 5475, remarks),
      F("", 50, 8, 3660, 5475, remarks),
  };
  p.addressLines = 1;
  p.imeRecord = 51;
  p.charKindRecord = 52;
  p.filesMessage = "農園ファイルがオープンできません。";
  p.nextTip = farm + "№順で次の" + farm + "を呼び出します。";
  p.previousTip = farm + "№順で前の" + farm + "を呼び出します。";
  p.listTip = farm + "一覧画面を開きます。";
  p.readingTip = name + "のフリガナを取得します。";
  p.changeMenu = farm + "№変更(&C)...";
  p.newQuestion = "読込" + farm + "の内容を新規データにしますか？";
  p.bannerTop = 2340;
  p.goodsList = true;
  p.searchLabel = false;
  return p;
}

PartyFormLayout GoodsFormLayout(const Session& s) {
  PartyFormLayout p;
  p.ledger = LedgerKind::kGoods;
  p.caption = "GoodsBook";
  const bool farmEdition = s.Edition == 1;
  p.width = 6390;
  p.height = farmEdition ? 2640 : 2970;
  // A hidden box stays in the list so that the positions after it do not shift. Field 3, the goods
  // code, is still read from and written to the record although it is not shown.
  auto hidden = [](FormField f) {
    f.shown = false;
    return f;
  };
  p.fields = {
      F("商品№(&N):", 8, 0, 60, 975, "商品№を入力して下さい。"),
      F("品名(&G):", 50, 1, 780, 4275, "品名を入力して下さい。"),
      F("規格(&D):", 50, 2, 1140, 4275, "規格を入力して下さい。"),
      hidden(F("商品コード(&C):", 13, 3, 1500, 1455, "商品コードを入力して下さい。")),
      hidden(F("色(&R):", 7, 4, 1500, 855, "色を入力して下さい。")),
      hidden(F("入り数(&I):", 7, 5, 1500, 855, "入り数を入力して下さい。")),
      hidden(F("サイズ(&Z):", 5, 6, 1500, 615, "サイズを入力して下さい。")),
      hidden(F("単位(&U):", 3, 7, 1500, 495, "単位を入力して下さい。")),
      hidden(F("原単価(&P):", 9, 8, 1500, 1095, "原単価を入力して下さい。")),
      hidden(F("売単価(&S):", 6, 9, 1500, 855, "売単価を入力して下さい。")),
  };
  // Register hands this flag to RegisterGoods, so it decides more than whether the box is visible.
  if (farmEdition) p.fields[2].shown = false;
  // No field has the position -1, so Texts puts no postal hyphen into field 3, which for goods is
  // the goods code.
  p.readingField = p.postalField = p.addressField = -1;
  p.addressLines = 0;
  p.imeRecord = 8;
  p.charKindRecord = 9;
  p.filesMessage = "商品ファイルがオープンできません。";
  p.nextTip = "商品№順で次の商品を呼び出します。";
  p.previousTip = "商品№順で前の商品を呼び出します。";
  p.listTip = "商品一覧画面を開きます。";
  p.changeMenu = "商品№変更(&C)...";
  // Centred in what is left of the height after 315 and 540 are taken off: 2970 gives 1057 and
  // 2640 gives 892, by integer division.
  p.bannerTop = (p.height - 315 - 540) / 2;
  p.coolKind = true;
  // Moves up by 330 when the spec row is hidden, the same amount by which the window is lower.
  p.coolTop = farmEdition ? 1170 : 1500;
  p.searchLabel = false;
  return p;
}

PartyFormLayout FormLayoutOf(const Session& s, LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return CustomerFormLayout();
    case LedgerKind::kRequester: return RequesterFormLayout();
    case LedgerKind::kFarm: return FarmFormLayout(s);
    case LedgerKind::kGoods: return GoodsFormLayout(s);
  }
  return CustomerFormLayout();
}

// `ch` is one typed character and `kind` the setting from CharKindOf. An empty text passes, and so
// does everything under a kind outside 1 to 5. Kinds 1 and 2 go by the character's byte length:
// "A" passes 1 and fails 2, a kanji the other way round.
bool TypedCharacterAllowed(int kind, std::string_view ch) {
  if (ch.empty()) return true;
  const bool digit = ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9';
  switch (kind) {
    case 1: return LenAnsi(ch) == 1;
    case 2: return LenAnsi(ch) == 2;
    case 3: return digit;
    case 4: return digit || ch == "." || ch == "-";
    case 5: return digit || ch == "/" || ch == "-";
    default: return true;
  }
}

// Puts the hyphen after the third character: "1234567" becomes "123-4567". A text that is empty or
// already has a hyphen comes back unchanged. The rest is cut at the byte size of those three
// characters, so a multi-byte character is not split.
std::string ShownPostalCode(const std::string& stored) {
  if (stored.empty() || stored.find('-') != std::string::npos) return stored;
  return FirstChars(stored, 3) + "-" + stored.substr(FirstChars(stored, 3).size());
}

// Up to three characters are left alone, because ShownPostalCode would turn "123" into "123-".
std::string HyphenatedPostalCode(const std::string& typed) {
  if (typed.find('-') != std::string::npos || CharCount(typed) <= 3) return typed;
  return ShownPostalCode(typed);
}

PartyForm::PartyForm(Session& s, LedgerKind ledger)
    : s_(s), layout_(FormLayoutOf(s, ledger)) {
  Clear();
}

// Each record that cannot be read is cleared by itself, so one failure does not lose the other
// settings. The entry options are read from two files; Reading and Address go by the copy in
// pcOptions_.
void PartyForm::ReadSettings() {
  if (!ReadKanriByteRecord(s_, layout_.imeRecord, ime_, kKanriFile)) ime_.Clear();
  if (!ReadKanriByteRecord(s_, layout_.charKindRecord, kinds_, kKanriFile)) kinds_.Clear();
  if (!ReadKanriMgmtRecord(s_, kanri::kEntryOptions, options_, kKanriFile)) options_.Clear();
  if (!ReadKanriMgmtRecord(s_, kanri::kEntryOptions, pcOptions_, kKanri2File)) pcOptions_.Clear();
}

// Goes through the box's item, so all lines of an address or of the remarks follow one setting.
// `field` must be a valid position; it is not checked.
int PartyForm::CharKindOf(int field) const {
  return kinds_.Get(KanriByteRecord::v[static_cast<std::size_t>(layout_.fields[static_cast<std::size_t>(field)].item)]);
}

void PartyForm::Clear() {
  current_ = 0;
  customer_ = BlankCustomerRecord();
  customer2_ = BlankCustomerRecord2();
  // A new customer starts with the tax flag at 1, which the box's tip gives as "有り".
  customer2_.Set(CustomerRecord2::taxFlag, 1);
  requester_ = BlankRequesterRecord();
  list_ = BlankRequesterRecord1();
  farm_ = BlankFarmRecord();
  farmList_ = BlankFarmRecord1();
  // The cool kind is the window's choice, which a clear keeps.
  const int32_t cool = goods_.Get(GoodsRecord::coolKind);
  goods_ = BlankGoodsRecord();
  goods_.Set(GoodsRecord::coolKind, cool);
  listShown_.clear();
  // With nothing remembered as shown, the next Take stores each text it is given, apart from the
  // number.
  shown_.clear();
}

int PartyForm::CoolKind() const { return goods_.Get(GoodsRecord::coolKind); }
void PartyForm::SetCoolKind(int kind) { goods_.Set(GoodsRecord::coolKind, kind); }

// Turns the loaded record into the draft of a new one: the contents stay, while the number and the
// attached list go. With current_ at 0, Register adds a record and leaves the one it came from
// alone.
void PartyForm::MakeNew() {
  current_ = 0;
  switch (layout_.ledger) {
    case LedgerKind::kCustomer: customer_.Set(CustomerRecord::partyNo, ""); break;
    case LedgerKind::kRequester: requester_.Set(RequesterRecord::partyNo, ""); break;
    case LedgerKind::kFarm: farm_.Set(FarmRecord::partyNo, ""); break;
    case LedgerKind::kGoods: goods_.Set(GoodsRecord::goodsNo, ""); break;
  }
  list_ = BlankRequesterRecord1();
  farmList_ = BlankFarmRecord1();
  listShown_.clear();
  // Taken after the number is emptied. Since the untouched boxes count as unchanged, a value too
  // long for its box passes whole into the new record.
  shown_ = Texts();
}

bool PartyForm::Load(int32_t r) {
  bool ok = false;
  switch (layout_.ledger) {
    case LedgerKind::kCustomer: ok = ReadCustomerRecord(s_, r, customer_, customer2_); break;
    case LedgerKind::kRequester: ok = ReadRequesterRecord(s_, r, requester_, list_); break;
    case LedgerKind::kFarm: ok = ReadFarmRecord(s_, r, farm_, farmList_); break;
    case LedgerKind::kGoods: ok = ReadGoodsRecord(s_, r, goods_); break;
  }
  // Set even when the read failed, so a later Step moves on from this record; the caller learns of
  // the failure from the return value.
  current_ = r;
  listShown_.clear();
  shown_ = Texts();
  // Copies of the record as loaded. Register gives them to the writer, which can then tell that
  // the ledger was changed elsewhere in the meantime. Farm and goods have no such copy.
  loadedCustomer_ = {customer_, customer2_};
  loadedRequester_ = requester_;
  return ok;
}

// The record value of box i, neither cut nor given a postal hyphen; Texts adds both. A position
// the ledger does not have gives an empty text.
std::string PartyForm::Field(int i) const {
  using C = CustomerRecord;
  using C2 = CustomerRecord2;
  using R = RequesterRecord;
  using P = FarmRecord;
  using G = GoodsRecord;
  if (layout_.ledger == LedgerKind::kFarm) {
    switch (i) {
      case 0: return farm_.Trimmed(P::partyNo);
      case 1: return farm_.Trimmed(P::name);
      case 2: return farm_.Trimmed(P::reading);
      case 3: return farm_.Trimmed(P::postal);
      case 4: return farm_.Trimmed(P::address);
      case 5: return farm_.Trimmed(P::phone);
      case 6: return farm_.Trimmed(P::fax);
      case 7: return farm_.Trimmed(P::email);
      case 8: case 9: return farm_.Trimmed(P::remarks[static_cast<std::size_t>(i - 8)]);
      default: return {};
    }
  }
  if (layout_.ledger == LedgerKind::kGoods) {
    switch (i) {
      case 0: return goods_.Trimmed(G::goodsNo);
      case 1: return goods_.Trimmed(G::goodsName);
      case 2: return goods_.Trimmed(G::spec);
      case 3: return goods_.Trimmed(G::goodsCode);
      // These boxes have no field in the goods record, so they show a constant "0"; 4, 6 and 7
      // stay empty through the default.
      case 5: case 8: case 9: return "0";
      default: return {};
    }
  }
  if (layout_.ledger == LedgerKind::kCustomer) {
    switch (i) {
      case 0: return customer_.Trimmed(C::partyNo);
      case 1: return customer_.Trimmed(C::name);
      case 2: return customer_.Trimmed(C::reading);
      // A customer is held in two records: number, name and reading in the first, everything from
      // the postal code on in the second.
      case 3: return customer2_.Trimmed(C2::postal);
      case 4: case 5: case 6: return customer2_.Trimmed(C2::address[static_cast<std::size_t>(i - 4)]);
      case 7: case 8: return customer2_.Trimmed(C2::phone[static_cast<std::size_t>(i - 7)]);
      case 9: return customer2_.Trimmed(C2::fax);
      case 10: return customer2_.Trimmed(C2::email);
      case 11: return std::to_string(customer2_.Get(C2::taxFlag));
      case 12: case 13: return customer2_.Trimmed(C2::remarks[static_cast<std::size_t>(i - 12)]);
      default: return {};
    }
  }
  switch (i) {
    case 0: return requester_.Trimmed(R::partyNo);
    case 1: return requester_.Trimmed(R::name);
    case 2: return requester_.Trimmed(R::reading);
    case 3: return requester_.Trimmed(R::postal);
    case 4: case 5: return requester_.Trimmed(R::address[static_cast<std::size_t>(i - 4)]);
    case 6: case 7: return requester_.Trimmed(R::phone[static_cast<std::size_t>(i - 6)]);
    case 8: return requester_.Trimmed(R::fax);
    case 9: return requester_.Trimmed(R::email);
    case 10: case 11: return requester_.Trimmed(R::remarks[static_cast<std::size_t>(i - 10)]);
    default: return {};
  }
}

// The counterpart of Field, with the same positions for each ledger. An unknown position is
// ignored, and nothing reaches the file until Register.
void PartyForm::SetField(int i, const std::string& typed) {
  using C = CustomerRecord;
  using C2 = CustomerRecord2;
  using R = RequesterRecord;
  // Number, name, reading and postal code are trimmed on both sides, the rest on the right.
  const std::string t = i <= 3 ? TrimSpaces(typed) : TrimRightSpaces(typed);
  if (layout_.ledger == LedgerKind::kFarm) {
    using P = FarmRecord;
    switch (i) {
      case 0: farm_.Set(P::partyNo, t); break;
      case 1: farm_.Set(P::name, t); break;
      case 2: farm_.Set(P::reading, t); break;
      case 3: farm_.Set(P::postal, t); break;
      case 4: farm_.Set(P::address, t); break;
      case 5: farm_.Set(P::phone, t); break;
      case 6: farm_.Set(P::fax, t); break;
      case 7: farm_.Set(P::email, t); break;
      case 8: case 9: farm_.Set(P::remarks[static_cast<std::size_t>(i - 8)], t); break;
      default: break;
    }
    return;
  }
  if (layout_.ledger == LedgerKind::kGoods) {
    using G = GoodsRecord;
    // Every goods text is trimmed on both sides; items 4 to 9 have no record field.
    const std::string g = TrimSpaces(typed);
    switch (i) {
      case 0: goods_.Set(G::goodsNo, g); break;
      case 1: goods_.Set(G::goodsName, g); break;
      case 2: goods_.Set(G::spec, g); break;
      case 3: goods_.Set(G::goodsCode, g); break;
      default: break;
    }
    return;
  }
  if (layout_.ledger == LedgerKind::kCustomer) {
    switch (i) {
      case 0: customer_.Set(C::partyNo, t); break;
      case 1: customer_.Set(C::name, t); break;
      case 2: customer_.Set(C::reading, t); break;
      case 3: customer2_.Set(C2::postal, t); break;
      case 4: case 5: case 6: customer2_.Set(C2::address[static_cast<std::size_t>(i - 4)], t); break;
      case 7: case 8: customer2_.Set(C2::phone[static_cast<std::size_t>(i - 7)], t); break;
      case 9: customer2_.Set(C2::fax, t); break;
      case 10: customer2_.Set(C2::email, t); break;
      case 11: {
        // Stored as 0 or 1 whatever was typed: "2" gives 1, while "0", an empty text and a text
        // that is no number give 0.
        const auto v = ParseNumeric(t);
        customer2_.Set(C2::taxFlag, static_cast<uint8_t>(v && *v != 0 ? 1 : 0));
        break;
      }
      case 12: case 13: customer2_.Set(C2::remarks[static_cast<std::size_t>(i - 12)], t); break;
      default: break;
    }
    return;
  }
  switch (i) {
    case 0: requester_.Set(R::partyNo, t); break;
    case 1: requester_.Set(R::name, t); break;
    case 2: requester_.Set(R::reading, t); break;
    case 3: requester_.Set(R::postal, t); break;
    case 4: case 5: requester_.Set(R::address[static_cast<std::size_t>(i - 4)], t); break;
    case 6: case 7: requester_.Set(R::phone[static_cast<std::size_t>(i - 6)], t); break;
    case 8: requester_.Set(R::fax, t); break;
    case 9: requester_.Set(R::email, t); break;
    case 10: case 11: requester_.Set(R::remarks[static_cast<std::size_t>(i - 10)], t); break;
    default: break;
  }
}

std::vector<std::string> PartyForm::Texts() const {
  std::vector<std::string> texts;
  for (int i = 0; i < static_cast<int>(layout_.fields.size()); ++i) {
    std::string t = Field(i);
    // The hyphen goes in before the cut, so the limit applies to the finished text: "123-4567"
    // just fills the 8 bytes.
    if (i == layout_.postalField) t = ShownPostalCode(t);
    texts.push_back(LeftAnsi(t, layout_.fields[static_cast<std::size_t>(i)].byteLimit));
  }
  return texts;
}

// The texts must be in layout order. The shorter of the two lists ends the loop, so a box without
// a text keeps its stored value.
void PartyForm::Take(const std::vector<std::string>& texts) {
  // Starts at 1 because the number is not taken from its box alone; Register settles it and sets
  // it itself.
  for (int i = 1; i < static_cast<int>(layout_.fields.size()) && i < static_cast<int>(texts.size()); ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    // A field the operator left as shown keeps the stored value, also one the box had
    // to show cut.
    if (at < shown_.size() && texts[at] == shown_[at]) continue;
    SetField(i, texts[at]);
  }
}

// A row comes back also when the read fails; the record starts blank for that case.
PartyForm::ListRow PartyForm::CustomerRow(Session& s, int32_t recordNo) {
  CustomerRecord c = BlankCustomerRecord();
  ReadSlotRecord(s, slot::kCustomer, recordNo, c);
  return {recordNo, c.Trimmed(CustomerRecord::partyNo), c.Trimmed(CustomerRecord::name)};
}

PartyForm::ListRow PartyForm::GoodsRow(Session& s, int32_t recordNo) {
  GoodsRecord g = BlankGoodsRecord();
  KanriMgmtRecord header;
  // A goods number past the ledger's last record names nothing (the ledger was
  // initialised or restored since): its row holds the place, marked.
  const bool counted = ReadKanriMgmtRecord(s, kanri::kGoodsCounter, header, kKanriFile) &&
                       recordNo <= header.Get(KanriMgmtRecord::a[0]);
  // The range is tested before the read. With a(0) at 40, goods number 41 gives the row
  // "(商品41を読み込めません)", and the closing false marks it as unreadable. A header that cannot be read
  // marks the row too, since the range is then unknown.
  if (recordNo <= 0 || !counted || !ReadSlotRecord(s, slot::kGoods, recordNo, g))
    return {recordNo, "", "(商品" + std::to_string(recordNo) + "を読み込めません)", false};
  return {recordNo, g.Trimmed(GoodsRecord::goodsNo), g.Trimmed(GoodsRecord::goodsName)};
}

std::vector<PartyForm::ListRow> PartyForm::ListRows() {
  std::vector<ListRow> rows;
  // Rebuilt along with the rows: it records which numbers the operator was shown, and Register and
  // StoreList later compare the requester's rows with it.
  listShown_.clear();
  if (layout_.ledger == LedgerKind::kFarm) {
    // Unreadable goods get a row here, so listShown_ matches the rows one for one, unlike the
    // customers below.
    for (int32_t r : DesignatedGoods(GoodsListNumbers(farmList_))) {
      rows.push_back(GoodsRow(s_, r));
      listShown_.push_back(r);
    }
    return rows;
  }
  for (int32_t r : ListNumbers(list_)) {
    // Empty places hold 0, and a customer entered twice is listed at its first place.
    if (r == 0 || std::find(listShown_.begin(), listShown_.end(), r) != listShown_.end()) continue;
    CustomerRecord c = BlankCustomerRecord();
    // A customer that cannot be read gets no row; the store keeps its number.
    if (!ReadSlotRecord(s_, slot::kCustomer, r, c)) continue;
    rows.push_back({r, c.Trimmed(CustomerRecord::partyNo), c.Trimmed(CustomerRecord::name)});
    listShown_.push_back(r);
  }
  return rows;
}

// Returns 0 for an empty text, for a number nobody holds and for a failed read alike, so 0 does
// not prove that a number is free.
int32_t PartyForm::FindByNumber(const std::string& typed) {
  const std::string t = TrimSpaces(typed);
  int32_t r = 0;
  // Record numbers start at 1, so the exception 0 leaves no record out of the search.
  if (t.empty() || !RecordHoldingNumber(s_, layout_.ledger, t, 0, r)) return 0;
  return r;
}

namespace {

// The second line of a failed registration: why it failed.
std::string RegisterFailureReason(const Session& s, const std::string& word, RecordWriteFailure why) {
  // Failures with a reason of their own return from this switch. The rest, kWriteFailed among
  // them, go by the last file failure, which Register clears before it writes.
  switch (why) {
    case RecordWriteFailure::kLocked: return word + "台帳を他で更新中です。";
    case RecordWriteFailure::kNumbersUsedUp: return word + "№の自動採番が上限（A9999999）に達しました。";
    case RecordWriteFailure::kNoSuchRecord: return word + "台帳にない" + word + "です。";
    case RecordWriteFailure::kLedgerFull: return LedgerFullText(word);
    case RecordWriteFailure::kLedgerDamaged:
      return "管理ファイルの" + word + "台帳の件数が" + word +
             "台帳と合いません（管理ファイルが古いか壊れています）。バックアップからの復元が必要です。";
    default: break;
  }
  // A write that gave up: the last file statement that failed says why; none at all is
  // a search table a check refused.
  switch (s.files.LastFailure()) {
    case kErrNone: return word + "台帳が壊れています。バックアップからの復元か検索キー再構築が必要です。";
    case kErrLocked: return word + "台帳を他で更新中です。";
    case kErrDiskFull: return "ディスクの空き容量が足りません。";
    default: return word + "台帳に書き込めませんでした。";
  }
}

}  // namespace

bool PartyForm::Register(const std::vector<std::string>& texts, const std::string& enteredNumber,
                         const std::vector<int32_t>& listRows, FormMessage& message) {
  // The number box comes first and `enteredNumber` stands in when the box is empty. If both are
  // empty the record goes to the writer with an empty number.
  std::string number = texts.empty() ? std::string() : TrimSpaces(texts[0]);
  if (number.empty()) number = TrimSpaces(enteredNumber);
  Take(texts);
  // 0 asks the writer for a new record. A local copy is used so that current_ changes just when
  // there is a record number to adopt.
  int32_t r = current_;
  // Noted before the write, while current_ still tells an update from an addition. A new record
  // has no earlier state, so no loaded copy is passed for it.
  const bool stored = current_ != 0;
  RecordWriteFailure why = RecordWriteFailure::kNone;
  bool ok = false;
  // Otherwise a file error from some earlier action could be named as the cause of this failure.
  s_.files.ClearLastFailure();
  // What the write put into the ledger, also when the next writer completes it.
  auto written = [&] { return ok || why == RecordWriteFailure::kJournalled; };
  if (layout_.ledger == LedgerKind::kFarm) {
    farm_.Set(FarmRecord::partyNo, number);
    FarmRecord1 list;
    // The stored list comes back in a local, so a failed write leaves farmList_ as it was.
    ok = RegisterFarm(s_, r, farm_, listRows, list, why);
    if (written()) farmList_ = list;
  } else if (layout_.ledger == LedgerKind::kGoods) {
    goods_.Set(GoodsRecord::goodsNo, number);
    // Passes on whether the spec box is shown in this edition.
    ok = RegisterGoods(s_, r, goods_, layout_.fields[2].shown, why);
  } else if (layout_.ledger == LedgerKind::kCustomer) {
    customer_.Set(CustomerRecord::partyNo, number);
    ok = RegisterCustomer(s_, r, customer_, customer2_, why, stored ? &loadedCustomer_ : nullptr);
    // The record just written becomes the state that the next registration is compared with; the
    // older copy would make it look changed elsewhere.
    if (written()) loadedCustomer_ = {customer_, customer2_};
  } else {
    requester_.Set(RequesterRecord::partyNo, number);
    RequesterRecord1 list;
    // The list goes as a pair, what was shown and what the rows hold now. A customer that could
    // not be read had no row, and the pair lets the store tell it from one the operator took out.
    ok = RegisterRequester(s_, r, requester_, {listShown_, listRows}, list, why,
                           stored ? &loadedRequester_ : nullptr);
    if (written()) {
      loadedRequester_ = requester_;
      list_ = list;
      // Follows the list as stored, so the next save compares with this state and not with the one
      // before it.
      listShown_.clear();
      for (int32_t x : ListNumbers(list))
        if (x != 0) listShown_.push_back(x);
    }
  }
  // Once the record is in the ledger it is the record on the screen: registering again
  // updates it instead of adding it twice.
  if (r != 0) current_ = r;
  // The boxes now count as unchanged, so the next Take picks up just the edits made after this
  // write.
  if (written()) shown_ = Texts();
  const std::string word = LedgerWord(s_, layout_.ledger);
  if (ok) {
    message = {"登録しました。", MsgIcon::kInformation};
  } else if (why == RecordWriteFailure::kNumberTaken) {
    message = {"同一" + word + "№が存在します。", MsgIcon::kWarning};
  } else if (why == RecordWriteFailure::kChangedElsewhere) {
    // The screen shows the record as it was before that change: written, it would undo
    // it. The operator's edits stay on the screen.
    message = {"他で変更されています。\r\n" + word + "を呼び出し直してから、変更をやり直して下さい。",
               MsgIcon::kWarning};
  } else if (why == RecordWriteFailure::kJournalled) {
    // kJournalled has no text of its own in RegisterFailureReason; passing kWriteFailed leads it
    // to the last file failure, the cause of the unfinished write.
    message = {word + "は記録されましたが、台帳への書き込みが終わっていません。\r\n書き込みは次に" + word +
                   "を登録するときに行われます。\r\n" + RegisterFailureReason(s_, word, RecordWriteFailure::kWriteFailed),
               MsgIcon::kWarning};
  } else {
    message = {"登録に失敗しました。\r\n" + RegisterFailureReason(s_, word, why), MsgIcon::kCritical};
  }
  // Has to come last, because each branch above replaces the whole message. For a journalled write
  // `stored` is true while the function returns false.
  message.stored = written();
  return ok;
}

// Empty for an unsaved draft, even when a number has been set in it.
std::string PartyForm::StoredNumber() const { return current_ == 0 ? std::string() : TrimSpaces(Field(0)); }

// Saves the attached list alone, without the record's fields. False with *failed unset means there
// was nothing to store: no record is loaded, or the ledger is neither farm nor requester. `failed`
// may be null.
bool PartyForm::StoreList(const std::vector<int32_t>& listRows, bool* failed) {
  if (failed) *failed = false;
  if (current_ == 0) return false;
  RecordWriteFailure why;
  if (layout_.ledger == LedgerKind::kFarm) {
    FarmRecord1 stored;
    if (!StoreGoodsList(s_, current_, listRows, stored, why)) {
      if (failed) *failed = true;
      return false;
    }
    farmList_ = stored;
    return true;
  }
  if (layout_.ledger != LedgerKind::kRequester) return false;
  RequesterRecord1 stored;
  if (!StoreCustomerList(s_, current_, {listShown_, listRows}, stored, why)) {
    if (failed) *failed = true;
    return false;
  }
  // The form takes over the list as it was stored, not the rows that were passed in.
  list_ = stored;
  listShown_.clear();
  for (int32_t x : ListNumbers(stored))
    if (x != 0) listShown_.push_back(x);
  return true;
}

// Finds the neighbouring record but does not load it. With nothing loaded, `next` gives the first
// record and previous the last. A false return covers a failed read as well as having nowhere to
// go.
bool PartyForm::Step(bool next, int32_t& recordNo) {
  recordNo = 0;
  if (current_ == 0) {
    if (!LedgerFirstLast(s_, layout_.ledger, next, recordNo)) return false;
    return recordNo != 0;
  }
  if (!LedgerStep(s_, layout_.ledger, current_, next, recordNo)) return false;
  // LedgerStep answers with the current record at either end, which counts here as no move.
  return recordNo != 0 && recordNo != current_;
}

// Stops at the first text that cannot be stored. `field` and `message` are set just when it
// returns false, with `field` as the box's position.
bool PartyForm::CheckTexts(const std::vector<std::string>& texts, FormMessage& message, int& field) const {
  for (std::size_t i = 0; i < texts.size() && i < layout_.fields.size(); ++i) {
    // Checks that the text can be held in code page 932; a character outside it is refused here,
    // before it gets to a record.
    if (!Cp932Holds(texts[i])) {
      field = static_cast<int>(i);
      message = {"使用できない文字が含まれています。", MsgIcon::kWarning};
      return false;
    }
  }
  // The phone box takes 30 bytes while the record keeps 20: a longer phone would be
  // stored cut, and its key with it.
  if (layout_.ledger == LedgerKind::kFarm && texts.size() > 5 &&
      LenAnsi(TrimRightSpaces(texts[5])) > static_cast<int>(FarmRecord::phone.width)) {
    // The length was taken without trailing spaces, as SetField drops them too: 20 digits and five
    // spaces pass, 21 digits do not.
    field = 5;
    message = {"電話番号は20バイト以内で入力して下さい。", MsgIcon::kWarning};
    return false;
  }
  return true;
}

// The figure is the header's a(0), the ledger's last record number, so no records are read to
// count them.
std::string PartyForm::CountText() {
  KanriMgmtRecord header;
  ReadKanriMgmtRecord(s_, LedgerHeaderRecord(layout_.ledger), header, kKanriFile);
  return "登録数(" + std::to_string(header.Get(KanriMgmtRecord::a[0])) + "件)";
}

// When the helper is chosen its answer is final, also when it fails. Otherwise typedName_ is asked
// first, and MakeFurigana works a reading out of the trimmed name when that has none.
bool PartyForm::Reading(const std::string& name, std::string& reading) {
  const std::string t = TrimSpaces(name);
  if (ReadingHelperChosen(pcOptions_)) return HelperReading(s_.ProgramFolder(), t, reading);
  if (typedName_.ReadingOf(t, reading)) return true;
  return MakeFurigana(t, reading, 1);
}

// The settings choose the source of the candidates, one of which is then split into two lines at
// its city part. An empty code or a failed lookup returns false with both lines untouched, so the
// address already there survives.
bool PartyForm::Address(const std::string& postalCode, std::string& line1, std::string& line2) {
  const std::string t = TrimSpaces(postalCode);
  if (t.empty()) return false;
  AddressCandidates candidates;
  const bool asked = ReadingHelperChosen(pcOptions_) ? HelperAddressCandidates(s_.ProgramFolder(), t, candidates)
                                                     : PostalCodeCandidates(s_.ProgramFolder(), t, candidates);
  if (!asked) return false;
  const std::string address = PickAddressCandidate(candidates.texts);
  // Emptied after the lookup has succeeded, so that no earlier text is left in a line when
  // SplitCity fills them.
  line1.clear();
  line2.clear();
  SplitCity(address, candidates.CityHeadOf(address), line1, line2);
  return true;
}

}  // namespace krt
