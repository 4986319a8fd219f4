/*
 * Fills the list of a lookup dialog: the chosen search kind sets the columns, the typed text
 * becomes a key, a search table gives the record numbers from that key on, and the records behind
 * them become rows of cell texts. ChooseKind sets current_, columns_ and fields_ together, and
 * Search builds its rows from them. Search returns only whether there are rows; complete_ turns
 * false when a table or record could not be read. Rows are recycled through spare_, so a new row
 * may arrive holding old texts. SelectRow turns a row key back into a record number and leaves it
 * in the LookupMemory passed to the constructor.
 */
#include "lookup/LookupList.h"

#include <algorithm>
#include <charconv>

#include "common/KanriFiles.h"
#include "common/LedgerRecords.h"
#include "common/Text.h"
#include "common/WaybillRecords.h"
#include "index/LedgerLookups.h"
#include "index/WaybillLookups.h"
#include "lookup/ListedRecords.h"

namespace krt {

// What a column shows of its record.
enum class LookupList::Field {
  // A column with no source: AddRow empties its cell without asking for a text.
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

// One column as ShapeOf describes it; ChooseKind splits it, title and width into columns_ and the
// field into fields_ at the same index.
struct LookupList::ColumnShape {
  std::string title;
  int width;
  Field field;
};

namespace {


// Management records of the input-method modes of each dialog's items.
int32_t ImeRecordOf(LookupKind kind) {
  // The constructor reads this record once; ImeMode then picks the byte for the current search
  // kind.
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

// A field as a column shows it, into the cell's memory.
template <class Record>
void Shown(std::string& out, const Record& rec, TextField f) {
  ShownFieldTextInto(rec.Raw(f), out);
}
// The same after what the cell holds; `part` is memory used again.
template <class Record>
void AppendShown(std::string& out, std::string& part, const Record& rec, TextField f) {
  // Goes by way of `part` because the call replaces what its target holds, and `out` already has
  // the earlier address lines.
  ShownFieldTextInto(rec.Raw(f), part);
  out += part;
}

}  // namespace

// The quick way for dates stored as eight digits: "20240229" becomes "2024/02/29", while
// "20230229" is refused. On false `out` is untouched, and the waybill list then tries the general
// date reading.
bool ShownStoredDate(std::string_view raw, std::string& out) {
  if (raw.size() != 8) return false;
  int v[8];
  for (std::size_t i = 0; i < 8; ++i) {
    if (raw[i] < '0' || raw[i] > '9') return false;
    v[i] = raw[i] - '0';
  }
  const int year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], month = v[4] * 10 + v[5], day = v[6] * 10 + v[7];
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before the next lines, which use month - 1 as an index into kDays.
  if (year < 1899 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // February gets its extra day here: in 2024 the limit is 28 + 1, in 1900 it stays 28 because a
  // century year must divide by 400.
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  const char shown[10] = {raw[0], raw[1], raw[2], raw[3], '/', raw[4], raw[5], '/', raw[6], raw[7]};
  // `shown` has no terminating zero, so its length of ten is passed along.
  out.assign(shown, sizeof shown);
  return true;
}

// One memory for the whole program, made at the first call; dialogs given it share the last search
// kind of each list and the last selection.
LookupMemory& ProgramLookups() {
  static LookupMemory memory;
  return memory;
}

LookupList::LookupList(Session& s, LookupKind kind, LookupMemory& memory) : s_(s), kind_(kind), memory_(memory) {
  // An unreadable record does not keep the dialog from opening; the modes are cleared instead.
  if (!ReadKanriByteRecord(s_, ImeRecordOf(kind_), imeModes_, kKanriFile)) imeModes_.Clear();
  // Must come before ChooseKind, which fills the existing entries of columns_ and fields_ and
  // never adds any.
  columns_.assign(static_cast<std::size_t>(ColumnCount()), LookupColumn{});
  fields_.assign(columns_.size(), Field::kNone);
  // A remembered position outside this list's kinds is refused, and position 0, which each list
  // has, takes its place.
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

// A position in this list is the search kind itself: ShapeOf and ImeMode switch on it and Search
// passes it on as the table's kind, except for goods names. Changing the order here means changing
// those too; the length is the bound ChooseKind checks.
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

// The same for every search kind of a list, so it must be no smaller than the longest shape
// ShapeOf gives. Waybills need all six in edition 1 under kind 0; the party lists fill five and
// leave the sixth without a field.
int LookupList::ColumnCount() const {
  if (kind_ == LookupKind::kGoods) return s_.Edition == 1 ? 4 : 5;
  return 6;
}

// The column searched on comes first in each shape. A kind that is not known gives an empty shape,
// which would leave every column without a field.
std::vector<LookupList::ColumnShape> LookupList::ShapeOf(int kind) const {
  const bool farm = s_.Edition == 1;
  switch (kind_) {
    case LookupKind::kWaybills: {
      const ColumnShape own{"自社送り状№", 1336, Field::kOwnNo}, consignee{"顧客名", 2955, Field::kConsignee},
          requester{"依頼主", 2955, Field::kRequester}, farmName{s_.FarmNameLabel, 2955, Field::kFarmName},
          reception{"受付日", 1140, Field::kReception}, delivery{"お届け予定日", 1276, Field::kDelivery},
          desired{"希望日", 1140, Field::kDesired};
      std::vector<ColumnShape> v;
      // Appends to v, so each case below assigns its leading columns first; an assignment
      // afterwards would throw the party columns away.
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
      // Edition 1 shows no specification column; under kind 0 an untitled fourth column stands at
      // the end, under kind 1 the shape has only three.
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
      // When the phone number leads, it keeps this width in the farm list too, where it is
      // otherwise 2760.
      const ColumnShape phoneFirst{"電話番号", 1440, Field::kPhone};
      const ColumnShape address{"住所", farmList ? 2760 : 4666, Field::kAddress};
      const ColumnShape email{"E-Mail", 3076, Field::kEmail};
      switch (kind) {
        case 0: return {no, name, reading, phone, address};
        case 1: return {name, reading, phone, address, no};
        case 2: return {phoneFirst, name, reading, address, no};
        // Here the e-mail address takes the place of the party number, so this shape alone does
        // not show the number.
        case 3: return {email, name, reading, phone, address};
        case 4: return {reading, name, phone, address, no};
        default: return {};
      }
    }
  }
  return {};
}

bool LookupList::ChooseKind(int position) {
  // A refused position changes nothing: kind, columns and rows stay as they were.
  if (position < 0 || position >= static_cast<int>(KindNames().size())) return false;
  current_ = position;
  memory_.lastKind[static_cast<std::size_t>(kind_)] = static_cast<int16_t>(position);
  // The rows' cells were laid out for the former columns, so they cannot stay under the new ones.
  ReleaseRows();
  complete_ = true;
  const std::vector<ColumnShape> shape = ShapeOf(position);
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (i < shape.size()) {
      columns_[i] = {shape[i].title, shape[i].width};
      fields_[i] = shape[i].field;
    } else {
      // Only the field is reset, which keeps the cells empty; the column's title and width stay as
      // they were.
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
      // Must come before the table is used: its entry for position 0 is -1, which is no index into
      // the record.
      if (current_ == 0) return 3;
      if (current_ == 3 && s_.Edition == 1) return byte(100);
      return byte(items[current_]);
    }
    case LookupKind::kGoods: return byte(current_);
    default: {
      // Item numbers by search position; they do not run in step, for example position 2 (phone
      // number) uses item 5 and position 4 (reading) item 2.
      static constexpr int items[] = {0, 1, 5, 7, 2};
      return byte(items[current_]);
    }
  }
}

std::string LookupList::KeyText(const std::string& typed) const {
  std::string key = TrimSpaces(typed);
  // Only the three date kinds are rewritten. A date normalised to "2024/03/05" searches as
  // "20240305", the eight-digit form that ShownStoredDate reads; a text that gives no date is
  // searched as typed.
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

template <class Text>
void LookupList::AddRow(int32_t recordNo, const Text& text) {
  LookupRow row;
  // Taking a used row keeps the memory of its key and cell strings, which saves allocations when a
  // search is repeated.
  if (!spare_.empty()) {
    row = std::move(spare_.back());
    spare_.pop_back();
  }
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, recordNo).ptr;
  // The letter and the record number, so record 57 gets "A57"; SelectRow relies on this form.
  row.key.assign("A");
  row.key.append(digits, end);
  row.recordNo = recordNo;
  row.cells.resize(fields_.size());
  for (std::size_t k = 0; k < fields_.size(); ++k) {
    if (fields_[k] == Field::kNone) {
      row.cells[k].clear();
    } else {
      // The cell may still hold a former row's text, so `text` has to write or clear it for every
      // field it is given; the callers' default branches do the clearing.
      text(fields_[k], row.cells[k]);
    }
  }
  rows_.push_back(std::move(row));
}

void LookupList::ReleaseRows() {
  // Clearing rows_ alone would free the strings that AddRow wants to use again.
  for (LookupRow& row : rows_) spare_.push_back(std::move(row));
  rows_.clear();
}

bool LookupList::Search(const std::string& typed) {
  ReleaseRows();
  complete_ = true;
  const std::string key = KeyText(typed);
  int16_t kind = static_cast<int16_t>(current_);
  if (kind_ == LookupKind::kGoods && kind == 1) kind = 2;  // the name key; the code key is not offered
  if (kind_ == LookupKind::kWaybills) {
    SearchWaybills(kind, key);
  } else {
    SearchLedger(kind, key);
  }
  // False also covers a search that failed; complete_ tells that apart from a search that found
  // nothing.
  return !rows_.empty();
}

void LookupList::SearchWaybills(int16_t kind, const std::string& key) {
  std::vector<int32_t> recordNos;
  int32_t count = 0;
  // Matches from the key on, not only the key: a reception date lists that day and the later ones,
  // up to the row limit. The final 1 leaves deleted waybills out.
  complete_ = SearchWaybillRecordNos(s_, kind, kLookupRowLimit, kMatchFrom, key, recordNos, count, 1);
  // With a row limit the vector comes back at its full length, so the places beyond `count` are
  // cut off; otherwise they would be read and shown as records. The clamp keeps a count outside
  // the vector from enlarging it.
  recordNos.resize(static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(count, 0, std::ssize(recordNos))));
  auto date = [&](const WaybillHeadRecord& h, TextField f, std::string& out) {
    if (ShownStoredDate(h.Raw(f), out)) return;
    const std::string t = Trimmed(h.Get(f));
    // A failed conversion must clear the cell, which may hold text from an earlier use.
    if (t.empty() || !NormalizeDateTimeText(t, out, kModeDate, today_)) out.clear();
  };
  std::vector<WaybillHeadRecord> heads;
  // Only ever lowers complete_, so a failure of the table search above is not covered up by a good
  // read of the heads.
  std::vector<bool> read;
  // A head that cannot be read leaves its row blank, and the operator is told.
  if (!ReadListedRecords(s_, slot::kWaybillHead, recordNos, heads, read)) complete_ = false;
  for (std::size_t i = 0; i < recordNos.size(); ++i) {
    const int32_t r = recordNos[i];
    const WaybillHeadRecord& h = heads[i];
    // A head already marked deleted whose key entries a stopped deletion left live is
    // no waybill to call up either.
    if (read[i] && h.Get(WaybillHeadRecord::deleted) == 1) continue;
    AddRow(r, [&](Field f, std::string& out) {
      using H = WaybillHeadRecord;
      switch (f) {
        case Field::kOwnNo: return Shown(out, h, H::ownNoText);
        case Field::kConsignee: return Shown(out, h, H::consigneeName);
        case Field::kRequester: return Shown(out, h, H::requesterName);
        case Field::kFarmName: return Shown(out, h, H::farmName);
        case Field::kReception: return date(h, H::receptionDate, out);
        case Field::kDelivery: return date(h, H::deliveryDate, out);
        case Field::kDesired: return date(h, H::desiredDate, out);
        default: out.clear(); return;
      }
    });
  }
}

void LookupList::SearchLedger(int16_t kind, const std::string& key) {
  const bool goodsList = kind_ == LookupKind::kGoods;
  // Checked before a table description is asked for; a kind outside the ledger's tables ends with
  // no rows.
  if (kind < 0 || kind >= (goodsList ? kGoodsTables : kPartyTables)) return;
  const TableDesc desc = goodsList                            ? GoodsTableDesc(kind)
                         : kind_ == LookupKind::kCustomers  ? CustomerTableDesc(kind)
                         : kind_ == LookupKind::kRequesters ? RequesterTableDesc(kind)
                                                            : FarmTableDesc(kind);
  std::vector<int32_t> recordNos;
  int32_t count = 0, position = 0;
  complete_ = SearchLedgerRecordNos(s_, desc, kLookupRowLimit, kMatchFrom, key, recordNos, count, position);
  // Cut to the count for the same reason as in SearchWaybills.
  recordNos.resize(static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(count, 0, std::ssize(recordNos))));
  std::string part;
  rows_.reserve(recordNos.size());
  // The records come in together, file by file. A record that cannot be read still
  // gives a row that can be chosen; the list is then not whole, and the operator is told.
  std::vector<bool> read;
  auto readAll = [&](int slot, auto& records) {
    // `read` is overwritten by each call and not looked at per row here; what lasts of a failure
    // is complete_.
    if (!ReadListedRecords(s_, slot, recordNos, records, read)) complete_ = false;
  };
  if (kind_ == LookupKind::kGoods) {
    std::vector<GoodsRecord> goods;
    readAll(slot::kGoods, goods);
    for (std::size_t i = 0; i < recordNos.size(); ++i) {
      const GoodsRecord& g = goods[i];
      AddRow(recordNos[i], [&](Field f, std::string& out) {
        switch (f) {
          case Field::kGoodsNo: return Shown(out, g, GoodsRecord::goodsNo);
          case Field::kGoodsName: return Shown(out, g, GoodsRecord::goodsName);
          case Field::kSpec: return Shown(out, g, GoodsRecord::spec);
          case Field::kCool: {
            const int32_t cool = g.Get(GoodsRecord::coolKind);
            // A value other than 0, 1 and 2 shows as its number, so 3 gives "3" rather than an
            // empty cell.
            out = cool == 1 ? "冷凍" : cool == 2 ? "冷蔵" : cool == 0 ? "" : std::to_string(cool);
            return;
          }
          default: out.clear(); return;
        }
      });
    }
  } else if (kind_ == LookupKind::kCustomers) {
    std::vector<CustomerRecord> main;
    std::vector<CustomerRecord2> second;
    readAll(slot::kCustomer, main);
    // Both files are read with the same record numbers, so main[i] and second[i] are the two
    // halves of one customer.
    readAll(slot::kCustomer2, second);
    for (std::size_t i = 0; i < recordNos.size(); ++i) {
      using C = CustomerRecord;
      using C2 = CustomerRecord2;
      const C& c = main[i];
      const C2& c2 = second[i];
      AddRow(recordNos[i], [&](Field f, std::string& out) {
        switch (f) {
          case Field::kPartyNo: return Shown(out, c, C::partyNo);
          case Field::kName: return Shown(out, c, C::name);
          case Field::kReading: return Shown(out, c, C::reading);
          case Field::kPhone: return Shown(out, c2, C2::phone[0]);
          case Field::kEmail: return Shown(out, c2, C2::email);
          case Field::kAddress:
            // The first line replaces the cell's old text and the others follow it without a
            // separator; the order of the three calls matters.
            Shown(out, c2, C2::address[0]);
            AppendShown(out, part, c2, C2::address[1]);
            AppendShown(out, part, c2, C2::address[2]);
            return;
          default: out.clear(); return;
        }
      });
    }
  } else if (kind_ == LookupKind::kRequesters) {
    // The list of the requester's customers shows in no column: not read.
    std::vector<RequesterRecord> main;
    readAll(slot::kRequester, main);
    for (std::size_t i = 0; i < recordNos.size(); ++i) {
      using Q = RequesterRecord;
      const Q& q = main[i];
      AddRow(recordNos[i], [&](Field f, std::string& out) {
        switch (f) {
          case Field::kPartyNo: return Shown(out, q, Q::partyNo);
          case Field::kName: return Shown(out, q, Q::name);
          case Field::kReading: return Shown(out, q, Q::reading);
          case Field::kPhone: return Shown(out, q, Q::phone[0]);
          case Field::kEmail: return Shown(out, q, Q::email);
          case Field::kAddress:
            Shown(out, q, Q::address[0]);
            AppendShown(out, part, q, Q::address[1]);
            return;
          default: out.clear(); return;
        }
      });
    }
  } else {
    std::vector<FarmRecord> main;
    readAll(slot::kFarm, main);
    for (std::size_t i = 0; i < recordNos.size(); ++i) {
      using P = FarmRecord;
      const P& p = main[i];
      AddRow(recordNos[i], [&](Field f, std::string& out) {
        switch (f) {
          case Field::kPartyNo: return Shown(out, p, P::partyNo);
          case Field::kName: return Shown(out, p, P::name);
          case Field::kReading: return Shown(out, p, P::reading);
          case Field::kPhone: return Shown(out, p, P::phone);
          case Field::kEmail: return Shown(out, p, P::email);
          // A farm's address is a single field, so nothing is joined here.
          case Field::kAddress: return Shown(out, p, P::address);
          default: out.clear(); return;
        }
      });
    }
  }
}

// Undoes the key AddRow made: "A57" gives record 57. A key that is too short, has a character
// other than a digit after the first, or exceeds the 32-bit range returns false and leaves the
// memory as it was.
bool LookupList::SelectRow(const std::string& rowKey) {
  if (rowKey.size() < 2) return false;
  const std::string digits = rowKey.substr(1);
  int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
    // Testing after each digit keeps the value small enough that the next multiplication by ten
    // cannot overflow 64 bits.
    if (value > INT32_MAX) return false;
  }
  memory_.selectedRecordNo = static_cast<int32_t>(value);
  // Record numbers start at 1, so 0 is stored but does not count as a selection.
  if (value == 0) return false;
  memory_.selectionMade = true;
  return true;
}

}  // namespace krt
