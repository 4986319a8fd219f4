#include "lookup/LookupList.h"

#include "common/KanriFiles.h"
#include "common/RecordReaders.h"
#include "common/Text.h"
#include "index/LedgerLookups.h"
#include "index/WaybillLookups.h"

namespace krt {

// What a column shows of its record.
enum class LookupList::Field {
  kNone,
  kOwnNo,
  kConsignee,
  kRequester,
  kFarmName,
  kReception,
  kDelivery,
  kDesired,
  kGoodsNo,
  kGoodsName,
  kSpec,
  kCool,
  kPartyNo,
  kName,
  kReading,
  kPhone,
  kAddress,
  kEmail,
  kCount,
};

struct LookupList::ColumnShape {
  std::string title;
  int width;
  Field field;
};

namespace {


// Management records of the input-method modes of each dialog's items.
int32_t ImeRecordOf(LookupKind kind) {
  switch (kind) {
    case LookupKind::kWaybills: return 22;
    case LookupKind::kGoods: return 8;
    case LookupKind::kCustomers: return 10;
    case LookupKind::kRequesters: return 43;
    case LookupKind::kFarms: return 51;
  }
  return 0;
}

std::string Trimmed(const std::string& field) { return FieldText(field, kTrimBoth); }

}  // namespace

LookupMemory& ProgramLookups() {
  static LookupMemory memory;
  return memory;
}

LookupList::LookupList(Session& s, LookupKind kind, LookupMemory& memory) : s_(s), kind_(kind), memory_(memory) {
  if (!ReadKanriByteRecord(s_, ImeRecordOf(kind_), imeModes_, kKanriFile)) imeModes_.Clear();
  columns_.assign(static_cast<std::size_t>(ColumnCount()), LookupColumn{});
  fields_.assign(columns_.size(), Field::kNone);
  if (!ChooseKind(memory_.lastKind[static_cast<std::size_t>(kind_)])) ChooseKind(0);
}

std::string LookupList::WindowName() const {
  switch (kind_) {
    case LookupKind::kWaybills: return "SFrm_DenpyoHELP";
    case LookupKind::kGoods: return "SFrm_SyouhinHELP";
    case LookupKind::kCustomers: return "SFrm_TokuisakiHELP";
    case LookupKind::kRequesters: return "SFrm_IrainushiHELP";
    case LookupKind::kFarms: return "SFrm_PlaceHELP";
  }
  return {};
}

std::string LookupList::Caption() const {
  switch (kind_) {
    case LookupKind::kWaybills: return "送り状一覧";
    case LookupKind::kGoods: return "商品一覧";
    case LookupKind::kCustomers: return "顧客一覧";
    case LookupKind::kRequesters: return "依頼主一覧";
    case LookupKind::kFarms: return s_.FarmLabel + "一覧";
  }
  return {};
}

std::vector<std::string> LookupList::KindNames() const {
  switch (kind_) {
    case LookupKind::kWaybills: return {"自社送り状№", "受付日", "お届け予定日", "希望日"};
    case LookupKind::kGoods: return {"商品№", "品名"};
    case LookupKind::kCustomers: return {"顧客№", "顧客名", "電話番号", "E-Mail", "フリガナ"};
    case LookupKind::kRequesters: return {"依頼主№", "依頼主名", "電話番号", "E-Mail", "フリガナ"};
    case LookupKind::kFarms: return {s_.FarmLabel + "№", s_.FarmNameLabel, "電話番号", "E-Mail", "フリガナ"};
  }
  return {};
}

std::string LookupList::MessageCaption() const { return kind_ == LookupKind::kWaybills ? std::string() : s_.MessageTitle; }

int LookupList::ColumnCount() const {
  if (kind_ == LookupKind::kGoods) return s_.Edition == 1 ? 4 : 5;
  return 6;
}

std::vector<LookupList::ColumnShape> LookupList::ShapeOf(int kind) const {
  const bool farm = s_.Edition == 1;
  switch (kind_) {
    case LookupKind::kWaybills: {
      const ColumnShape own{"自社送り状№", 1336, Field::kOwnNo}, consignee{"顧客名", 2955, Field::kConsignee},
          requester{"依頼主", 2955, Field::kRequester}, farmName{s_.FarmNameLabel, 2955, Field::kFarmName},
          reception{"受付日", 1140, Field::kReception}, delivery{"お届け予定日", 1276, Field::kDelivery},
          desired{"希望日", 1140, Field::kDesired};
      std::vector<ColumnShape> v;
      auto parties = [&] {
        v.push_back(consignee);
        v.push_back(requester);
        if (farm) v.push_back(farmName);
      };
      switch (kind) {
        case 0: v = {own}; parties(); v.push_back(reception); v.push_back(delivery); break;
        case 1: v = {reception, own}; parties(); v.push_back(delivery); break;
        case 2: v = {delivery, own}; parties(); v.push_back(reception); break;
        case 3: v = {desired, own}; parties(); v.push_back(reception); break;
        default: break;
      }
      return v;
    }
    case LookupKind::kGoods: {
      const ColumnShape no{"商品№", 1006, Field::kGoodsNo}, name{"品名", 3420, Field::kGoodsName},
          specColumn{"規格", 3420, Field::kSpec}, cool{"クール", 1000, Field::kCool}, blank{"", 1000, Field::kNone};
      if (kind == 0) return farm ? std::vector<ColumnShape>{no, name, cool, blank} : std::vector<ColumnShape>{no, name, specColumn, cool};
      if (kind == 1) return farm ? std::vector<ColumnShape>{name, no, cool} : std::vector<ColumnShape>{name, specColumn, no, cool};
      return {};
    }
    case LookupKind::kCustomers:
    case LookupKind::kRequesters:
    case LookupKind::kFarms: {
      const bool farmList = kind_ == LookupKind::kFarms;
      const std::string noTitle =
          kind_ == LookupKind::kCustomers ? "顧客№" : kind_ == LookupKind::kRequesters ? "依頼主№" : s_.FarmLabel + "№";
      const ColumnShape no{noTitle, 1006, Field::kPartyNo};
      const ColumnShape name = farmList ? ColumnShape{s_.FarmNameLabel, 2760, Field::kName} : ColumnShape{"名前", 1981, Field::kName};
      const ColumnShape reading{"フリガナ", 1891, Field::kReading};
      const ColumnShape phone{"電話番号", farmList ? 2760 : 1440, Field::kPhone};
      const ColumnShape phoneFirst{"電話番号", 1440, Field::kPhone};
      const ColumnShape address{"住所", farmList ? 2760 : 4666, Field::kAddress};
      const ColumnShape email{"E-Mail", 3076, Field::kEmail};
      switch (kind) {
        case 0: return {no, name, reading, phone, address};
        case 1: return {name, reading, phone, address, no};
        case 2: return {phoneFirst, name, reading, address, no};
        case 3: return {email, name, reading, phone, address};
        case 4: return {reading, name, phone, address, no};
        default: return {};
      }
    }
  }
  return {};
}

bool LookupList::ChooseKind(int position) {
  if (position < 0 || position >= static_cast<int>(KindNames().size())) return false;
  current_ = position;
  memory_.lastKind[static_cast<std::size_t>(kind_)] = static_cast<int16_t>(position);
  rows_.clear();
  complete_ = true;
  const std::vector<ColumnShape> shape = ShapeOf(position);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i < shape.size()) {
      columns_[i] = {shape[i].title, shape[i].width};
      fields_[i] = shape[i].field;
    } else {
      fields_[i] = Field::kNone;
    }
  }
  return true;
}

int LookupList::ImeMode() const {
  auto byte = [&](int item) { return static_cast<int>(imeModes_.Get(KanriByteRecord::v[static_cast<std::size_t>(item)])); };
  switch (kind_) {
    case LookupKind::kWaybills: {
      static constexpr int items[] = {-1, 0, 1, 101};
      if (current_ == 0) return 3;
      if (current_ == 3 && s_.Edition == 1) return byte(100);
      return byte(items[current_]);
    }
    case LookupKind::kGoods: return byte(current_);
    default: {
      static constexpr int items[] = {0, 1, 5, 7, 2};
      return byte(items[current_]);
    }
  }
}

std::string LookupList::KeyText(const std::string& typed) const {
  std::string key = TrimSpaces(typed);
  if (kind_ == LookupKind::kWaybills && current_ >= 1 && current_ <= 3) {
    std::string date;
    if (NormalizeDateTimeText(key, date, kModeDate, today_) && !date.empty()) {
      std::string digits;
      for (char c : date)
        if (c != '/') digits.push_back(c);
      return digits;
    }
  }
  return key;
}

void LookupList::AddRow(int32_t recordNo, const std::vector<std::string>& texts) {
  LookupRow row;
  row.key = "A" + std::to_string(recordNo);
  row.recordNo = recordNo;
  for (Field f : fields_) row.cells.push_back(texts[static_cast<std::size_t>(f)]);
  rows_.push_back(std::move(row));
}

bool LookupList::Search(const std::string& typed) {
  rows_.clear();
  complete_ = true;
  const std::string key = KeyText(typed);
  int16_t kind = static_cast<int16_t>(current_);
  if (kind_ == LookupKind::kGoods && kind == 1) kind = 2;  // the name key; the code key is not offered
  if (kind_ == LookupKind::kWaybills) {
    SearchWaybills(kind, key);
  } else {
    SearchLedger(kind, key);
  }
  return !rows_.empty();
}

void LookupList::SearchWaybills(int16_t kind, const std::string& key) {
  std::vector<WaybillRow> found;
  int32_t count = 0;
  complete_ = krt::SearchWaybills(s_, kind, kLookupRowLimit, kMatchFrom, key, found, count, 1);
  auto date = [&](const std::string& stored) {
    std::string shown;
    const std::string t = Trimmed(stored);
    if (t.empty() || !NormalizeDateTimeText(t, shown, kModeDate, today_)) return std::string();
    return shown;
  };
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(found.size()); ++i) {
    const int32_t r = found[static_cast<std::size_t>(i)].recordNo;
    WaybillHeadRecord h;
    const bool read = ReadWaybillHead(s_, r, h);
    if (!read) complete_ = false;  // the row stays, blank, and the operator is told
    // A head already marked deleted whose key entries a stopped deletion left live is
    // no waybill to call up either.
    if (read && h.Get(WaybillHeadRecord::deleted) == 1) continue;
    std::vector<std::string> t(static_cast<std::size_t>(Field::kCount));
    t[static_cast<std::size_t>(Field::kOwnNo)] = Trimmed(h.Get(WaybillHeadRecord::ownNoText));
    t[static_cast<std::size_t>(Field::kConsignee)] = Trimmed(h.Get(WaybillHeadRecord::consigneeName));
    t[static_cast<std::size_t>(Field::kRequester)] = Trimmed(h.Get(WaybillHeadRecord::requesterName));
    t[static_cast<std::size_t>(Field::kFarmName)] = Trimmed(h.Get(WaybillHeadRecord::farmName));
    t[static_cast<std::size_t>(Field::kReception)] = date(h.Get(WaybillHeadRecord::receptionDate));
    t[static_cast<std::size_t>(Field::kDelivery)] = date(h.Get(WaybillHeadRecord::deliveryDate));
    t[static_cast<std::size_t>(Field::kDesired)] = date(h.Get(WaybillHeadRecord::desiredDate));
    AddRow(r, t);
  }
}

void LookupList::SearchLedger(int16_t kind, const std::string& key) {
  LedgerRows found;
  int32_t count = 0, position = 0;
  switch (kind_) {
    case LookupKind::kGoods:
      complete_ = SearchGoods(s_, kind, kLookupRowLimit, kMatchFrom, key, found, count, position);
      break;
    case LookupKind::kCustomers:
      complete_ = SearchCustomers(s_, kind, kLookupRowLimit, kMatchFrom, key, found, count, position);
      break;
    case LookupKind::kRequesters:
      complete_ = SearchRequesters(s_, kind, kLookupRowLimit, kMatchFrom, key, found, count, position);
      break;
    case LookupKind::kFarms:
      complete_ = SearchFarms(s_, kind, kLookupRowLimit, kMatchFrom, key, found, count, position);
      break;
    case LookupKind::kWaybills: return;
  }
  auto at = [](Field f) { return static_cast<std::size_t>(f); };
  for (int32_t i = 0; i < count && i < static_cast<int32_t>(found.recordNo.size()); ++i) {
    const int32_t r = found.recordNo[static_cast<std::size_t>(i)];
    std::vector<std::string> t(at(Field::kCount));
    // A record that cannot be read still gives a row that can be chosen; the list is
    // then not whole, and the operator is told.
    if (kind_ == LookupKind::kGoods) {
      GoodsRecord g;
      if (!ReadGoodsRecord(s_, r, g)) complete_ = false;
      t[at(Field::kGoodsNo)] = Trimmed(g.Get(GoodsRecord::goodsNo));
      t[at(Field::kGoodsName)] = Trimmed(g.Get(GoodsRecord::goodsName));
      t[at(Field::kSpec)] = Trimmed(g.Get(GoodsRecord::spec));
      const int32_t cool = g.Get(GoodsRecord::coolKind);
      t[at(Field::kCool)] = cool == 1 ? "冷凍" : cool == 2 ? "冷蔵" : cool == 0 ? "" : std::to_string(cool);
    } else if (kind_ == LookupKind::kCustomers) {
      CustomerRecord c;
      CustomerRecord2 c2;
      if (!ReadCustomerRecord(s_, r, c, c2)) complete_ = false;
      t[at(Field::kPartyNo)] = Trimmed(c.Get(CustomerRecord::partyNo));
      t[at(Field::kName)] = Trimmed(c.Get(CustomerRecord::name));
      t[at(Field::kReading)] = Trimmed(c.Get(CustomerRecord::reading));
      t[at(Field::kPhone)] = Trimmed(c2.Get(CustomerRecord2::phone[0]));
      t[at(Field::kEmail)] = Trimmed(c2.Get(CustomerRecord2::email));
      for (std::size_t k = 0; k < 3; ++k) t[at(Field::kAddress)] += Trimmed(c2.Get(CustomerRecord2::address[k]));
    } else if (kind_ == LookupKind::kRequesters) {
      RequesterRecord q;
      RequesterRecord1 list;
      if (!ReadRequesterRecord(s_, r, q, list)) complete_ = false;
      t[at(Field::kPartyNo)] = Trimmed(q.Get(RequesterRecord::partyNo));
      t[at(Field::kName)] = Trimmed(q.Get(RequesterRecord::name));
      t[at(Field::kReading)] = Trimmed(q.Get(RequesterRecord::reading));
      t[at(Field::kPhone)] = Trimmed(q.Get(RequesterRecord::phone[0]));
      t[at(Field::kEmail)] = Trimmed(q.Get(RequesterRecord::email));
      for (std::size_t k = 0; k < 2; ++k) t[at(Field::kAddress)] += Trimmed(q.Get(RequesterRecord::address[k]));
    } else {
      FarmRecord p;
      FarmRecord1 list;
      if (!ReadFarmRecord(s_, r, p, list)) complete_ = false;
      t[at(Field::kPartyNo)] = Trimmed(p.Get(FarmRecord::partyNo));
      t[at(Field::kName)] = Trimmed(p.Get(FarmRecord::name));
      t[at(Field::kReading)] = Trimmed(p.Get(FarmRecord::reading));
      t[at(Field::kPhone)] = Trimmed(p.Get(FarmRecord::phone));
      t[at(Field::kEmail)] = Trimmed(p.Get(FarmRecord::email));
      t[at(Field::kAddress)] = Trimmed(p.Get(FarmRecord::address));
    }
    AddRow(r, t);
  }
}

bool LookupList::SelectRow(const std::string& rowKey) {
  if (rowKey.size() < 2) return false;
  const std::string digits = rowKey.substr(1);
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    if (value > INT32_MAX) return false;
  }
  memory_.selectedRecordNo = static_cast<int32_t>(value);
  if (value == 0) return false;
  memory_.selectionMade = true;
  return true;
}

}  // namespace krt
