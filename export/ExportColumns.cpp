/*
 * Turns stored ledger records into the titled columns and cells of an export, driven by a list of
 * item codes. ColumnTable builds the header once, on construction; Rows then reads one record
 * number and passes what it read to the ledger's cell builder, which walks the same codes in the
 * same order. The header and cell builders hold the code ranges separately, so a code added or
 * moved in one must be changed in the other, or cells land under the wrong title. A code outside
 * the table still takes one column and one blank cell, which keeps the two aligned.
 */
#include "export/ExportColumns.h"

#include <cstdio>

#include "common/Cp932.h"
#include "common/FileSets.h"
#include "common/RecordReaders.h"
#include "common/Text.h"

namespace krt {
namespace {

using C = CustomerRecord;
using C2 = CustomerRecord2;
using R = RequesterRecord;
using P = FarmRecord;
using G = GoodsRecord;
using H = WaybillHeadRecord;
using L = WaybillLineRecord;

// A field's stored bytes cut at their first NUL: a field never written is the empty
// text. No CP932 byte of a double-byte character is a NUL or a space, so the bytes are
// cut and trimmed before they are decoded.
std::string_view Stored(std::string_view raw) {
  if (std::size_t nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
  return raw;
}
std::string Decoded(std::string_view raw) {
  std::string out;
  FromCp932Into(raw, out);
  return out;
}
// The whole field as stored, blanks kept.
template <class Rec>
std::string Whole(const Rec& r, TextField f) {
  return Decoded(Stored(r.Raw(f)));
}
// The field trimmed of blanks on both sides.
template <class Rec>
std::string T(const Rec& r, TextField f) {
  // Only the single-byte blank is trimmed; a full-width blank is the two bytes 81 40 in CP932 and
  // stays in the text.
  std::string_view raw = Stored(r.Raw(f));
  while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
  while (!raw.empty() && raw.back() == ' ') raw.remove_suffix(1);
  return Decoded(raw);
}
ExportCell Cell(std::string t) { return ExportCell::Text(std::move(t)); }
ExportCell Empty() { return ExportCell::Text({}); }

// Each remark line trimmed and followed by one space, the whole trimmed.
template <class Rec>
std::string Remarks(const Rec& r, TextField first, TextField second) {
  // "A" and "B" give "A B"; with the first line empty the joined " B " is trimmed to "B", and two
  // empty lines give the empty text.
  return TrimSpaces(T(r, first) + " " + T(r, second) + " ");
}

// The number is padded to three digits, so word and 7 give the word followed by "007".
std::string Numbered(const char* word, int k) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", k);
  return std::string(word) + buf;
}

// A column of a code outside the table: an empty title in the format of the column
// before it (the general format when it stands first).
ExportColumn Unknown(const std::vector<ExportColumn>& so) {
  return {"", so.empty() ? ColumnFormat::kGeneral : so.back().format};
}

// The columns of the requester's and the farm's list: `own` named codes, then 200
// linked records from code own + 1, each by number and name or by number alone.
std::vector<ExportColumn> WithLinked(const std::vector<int>& codes, const std::vector<std::string>& own,
                                     const char* numberWord, const char* nameWord, bool numberOnly) {
  // k numbers the linked columns by their order in the code list, not by their slot: with ten own
  // titles, codes 15 and 11 in that order are titled 001 and 002, while the cells still come from
  // slots 4 and 0.
  std::vector<ExportColumn> out;
  const int named = static_cast<int>(own.size());
  int k = 0;
  bool known = false;
  for (int code : codes) {
    if (code >= 1 && code <= named) {
      out.push_back({own[static_cast<std::size_t>(code - 1)], ColumnFormat::kText});
      known = true;
    } else if (code > named && code <= named + 200) {
      ++k;
      out.push_back({Numbered(numberWord, k), ColumnFormat::kText});
      // This second column has to appear under the same numberOnly condition as the second cell in
      // RequesterCells and FarmCells, otherwise the columns after it shift by one.
      if (!numberOnly) out.push_back({Numbered(nameWord, k), ColumnFormat::kText});
      known = true;
    } else {
      // Gives the same result as Unknown: named and linked columns are all text, so one known code
      // anywhere before makes the preceding format text.
      out.push_back({"", known ? ColumnFormat::kText : ColumnFormat::kGeneral});
    }
  }
  return out;
}

// Titles stand in code order, code 1 first. Their count sets where WithLinked starts the linked
// codes: ten titles put the first at 11, the number RequesterCells has written out.
const std::vector<std::string>& RequesterTitles() {
  static const std::vector<std::string> t = {"依頼主№", "依頼主名", "フリガナ", "郵便番号", "住所",
                                             "電話番号1", "電話番号2", "Fax番号", "E-Mail", "備考"};
  return t;
}
// Built anew on each call because two titles come from the settings. Nine titles put the first
// linked code at 10, as FarmCells expects.
std::vector<std::string> FarmTitles(const ColumnSettings& cs) {
  return {cs.farmLabel + "№", cs.farmNameLabel, "フリガナ", "郵便番号", "住所", "電話番号", "Fax番号", "E-Mail", "備考"};
}

const char* const kDesiredTimes[] = {"", "午前中", "12→14", "14→16", "16→18", "18→20", "20→21"};
// Maps a stored choice counted from 1 to its name; 0, negative values and values past the list
// give the empty text. The returned pointer outlives the temporary list because it points at a
// string literal.
const char* Pick(int32_t v, std::initializer_list<const char*> names) {
  if (v < 1 || v > static_cast<int32_t>(names.size())) return "";
  return names.begin()[v - 1];
}
std::string CoolText(int32_t v) { return Pick(v, {"冷凍", "冷蔵"}); }

// "yyyymmdd" as "mm/dd"; the year is dropped.
std::string MonthDay(const std::string& stored) {
  // "20240315" gives "03" from offset 4 and "15" from the end, so "03/15". A text shorter than six
  // characters has no month part: "0315" becomes "/15".
  if (stored.empty()) return "";
  const std::string md = stored.size() >= 6 ? stored.substr(4, 2) : "";
  return md + "/" + (stored.size() >= 2 ? stored.substr(stored.size() - 2) : stored);
}

// Stored amounts count ten-thousandths: 1230000 becomes 123.0.
double CurrencyValue(int64_t tenThousandths) { return static_cast<double>(tenThousandths) / 10000.0; }

}  // namespace

// Order and repeats are kept, so a code listed twice gives its column twice: 3, 1, 3, 0, 5 yields
// 3, 1, 3. A list without a 0 is taken to its end.
std::vector<int> ItemCodes(std::span<const uint8_t> list) {
  std::vector<int> codes;
  for (uint8_t c : list) {
    if (c == 0) break;
    codes.push_back(c);
  }
  return codes;
}

// Unknown looks at the columns gathered so far, before the new one is added: codes 1, 12 give two
// text columns, while 12, 1 give a general one followed by a text one.
std::vector<ExportColumn> CustomerColumns(const std::vector<int>& codes) {
  static const char* const kTitles[] = {"顧客№", "顧客名", "フリガナ", "郵便番号", "住所", "電話番号1",
                                        "電話番号2", "Fax番号", "E-Mail", "消費税", "備考"};
  std::vector<ExportColumn> out;
  for (int code : codes)
    out.push_back(code >= 1 && code <= 11 ? ExportColumn{kTitles[code - 1], ColumnFormat::kText} : Unknown(out));
  return out;
}

ExportRow CustomerCells(const std::vector<int>& codes, const CustomerRecord& c, const CustomerRecord2& c2) {
  ExportRow row;
  for (int code : codes) {
    switch (code) {
      case 1: row.push_back(Cell(T(c, C::partyNo))); break;
      case 2: row.push_back(Cell(T(c, C::name))); break;
      case 3: row.push_back(Cell(T(c, C::reading))); break;
      case 4: row.push_back(Cell(T(c2, C2::postal))); break;
      case 5:
        // The address parts are joined without a separator, each already trimmed, so blanks at the
        // end of one part do not show up inside the address.
        row.push_back(Cell(TrimSpaces(T(c2, C2::address[0]) + T(c2, C2::address[1]) + T(c2, C2::address[2]))));
        break;
      case 6: row.push_back(Cell(T(c2, C2::phone[0]))); break;
      case 7: row.push_back(Cell(T(c2, C2::phone[1]))); break;
      case 8: row.push_back(Cell(T(c2, C2::fax))); break;
      case 9: row.push_back(Cell(T(c2, C2::email))); break;
      case 10: row.push_back(Cell(c2.Get(C2::taxFlag) == 1 ? "○" : "")); break;
      // Only the value 1 gives the mark; any other stored flag leaves the cell blank.
      case 11: row.push_back(Cell(Remarks(c2, C2::remarks[0], C2::remarks[1]))); break;
      default: row.push_back(Empty());
    }
  }
  return row;
}

std::vector<ExportColumn> RequesterColumns(const std::vector<int>& codes, const ColumnSettings& cs) {
  return WithLinked(codes, RequesterTitles(), "顧客№", "顧客", cs.numberOnly);
}

ExportRow RequesterCells(const std::vector<int>& codes, const ColumnSettings& cs, const RequesterRecord& r,
                         const RequesterRecord1& customers, LinkedRecords& linked) {
  ExportRow row;
  for (int code : codes) {
    switch (code) {
      case 1: row.push_back(Cell(T(r, R::partyNo))); break;
      case 2: row.push_back(Cell(T(r, R::name))); break;
      case 3: row.push_back(Cell(T(r, R::reading))); break;
      case 4: row.push_back(Cell(T(r, R::postal))); break;
      case 5: row.push_back(Cell(TrimSpaces(T(r, R::address[0]) + T(r, R::address[1])))); break;
      case 6: row.push_back(Cell(T(r, R::phone[0]))); break;
      case 7: row.push_back(Cell(T(r, R::phone[1]))); break;
      case 8: row.push_back(Cell(T(r, R::fax))); break;
      case 9: row.push_back(Cell(T(r, R::email))); break;
      case 10: row.push_back(Cell(Remarks(r, R::remarks[0], R::remarks[1]))); break;
      default:
        // Code 11 reads slot 0 of the customer list and code 210 slot 199. The bounds guard the
        // index into customerList.
        if (code >= 11 && code <= 210) {
          const int32_t n = customers.Get(RequesterRecord1::customerList[static_cast<std::size_t>(code - 11)]);
          CustomerRecord c;
          // Slot value 0 means no customer and is not looked up. An empty slot or a failed read
          // still pushes its blank cells below, so a gap in the list stays a gap and later columns
          // keep their place.
          const bool read = n != 0 && linked.Customer(n, c);
          row.push_back(Cell(read ? T(c, C::partyNo) : ""));
          if (!cs.numberOnly) row.push_back(Cell(read ? T(c, C::name) : ""));
        } else {
          row.push_back(Empty());
        }
    }
  }
  return row;
}

std::vector<ExportColumn> FarmColumns(const std::vector<int>& codes, const ColumnSettings& cs) {
  return WithLinked(codes, FarmTitles(cs), "商品№", "商品", cs.numberOnly);
}

ExportRow FarmCells(const std::vector<int>& codes, const ColumnSettings& cs, const FarmRecord& p,
                    const FarmRecord1& goods, LinkedRecords& linked) {
  ExportRow row;
  for (int code : codes) {
    switch (code) {
      case 1: row.push_back(Cell(T(p, P::partyNo))); break;
      case 2: row.push_back(Cell(T(p, P::name))); break;
      case 3: row.push_back(Cell(T(p, P::reading))); break;
      case 4: row.push_back(Cell(T(p, P::postal))); break;
      case 5: row.push_back(Cell(T(p, P::address))); break;
      case 6: row.push_back(Cell(T(p, P::phone))); break;
      case 7: row.push_back(Cell(T(p, P::fax))); break;
      case 8: row.push_back(Cell(T(p, P::email))); break;
      case 9: row.push_back(Cell(Remarks(p, P::remarks[0], P::remarks[1]))); break;
      default:
        // Farms have nine own codes, one fewer than requesters, so the linked goods run from code
        // 10 (slot 0) to 209 (slot 199).
        if (code >= 10 && code <= 209) {
          const int32_t n = goods.Get(FarmRecord1::goodsList[static_cast<std::size_t>(code - 10)]);
          GoodsRecord g;
          // As with the requester's customers, an unused or unreadable slot yields blank cells
          // rather than none.
          const bool read = n != 0 && linked.Goods(n, g);
          row.push_back(Cell(read ? T(g, G::goodsNo) : ""));
          if (!cs.numberOnly) row.push_back(Cell(read ? T(g, G::goodsName) : ""));
        } else {
          row.push_back(Empty());
        }
    }
  }
  return row;
}

std::vector<ExportColumn> GoodsColumns(const std::vector<int>& codes, const ColumnSettings& cs) {
  // Edition 1 has no 規格 column, so クール moves up from code 4 to code 3; GoodsCells makes the same
  // shift.
  const std::vector<std::string> titles = cs.edition == 1 ? std::vector<std::string>{"商品№", "品名", "クール"}
                                                          : std::vector<std::string>{"商品№", "品名", "規格", "クール"};
  std::vector<ExportColumn> out;
  for (int code : codes)
    out.push_back(code >= 1 && code <= static_cast<int>(titles.size())
                      ? ExportColumn{titles[static_cast<std::size_t>(code - 1)], ColumnFormat::kText}
                      : Unknown(out));
  return out;
}

ExportRow GoodsCells(const std::vector<int>& codes, const ColumnSettings& cs, const GoodsRecord& g) {
  // The stored fields at their full width, trailing blanks kept.
  const std::string cool = CoolText(g.Get(G::coolKind));
  ExportRow row;
  for (int code : codes) {
    // Edition 1's code 3 is turned into the general code 4, and its code 4, which has no title
    // there, into 0 for a blank cell. The else matters: without it a 3 would become 4 and then 0.
    // code is a copy, so the caller's list is untouched.
    if (cs.edition == 1 && code == 3) code = 4;
    else if (cs.edition == 1 && code == 4) code = 0;
    switch (code) {
      case 1: row.push_back(Cell(Whole(g, G::goodsNo))); break;
      case 2: row.push_back(Cell(Whole(g, G::goodsName))); break;
      case 3: row.push_back(Cell(Whole(g, G::spec))); break;
      case 4: row.push_back(Cell(cool)); break;
      default: row.push_back(Empty());
    }
  }
  return row;
}

std::vector<ExportColumn> WaybillColumns(const std::vector<int>& codes, const ColumnSettings& cs) {
  // The format follows the same numberingKind test as the cell in WaybillRows: 0 gives a numeric
  // cell, any other kind the stored text.
  const ColumnFormat own = cs.numberingKind == 0 ? ColumnFormat::kNumber : ColumnFormat::kText;
  std::vector<ExportColumn> out;
  const std::vector<std::string> head = {"自社送り状№",     "顧客 郵便番号",   "顧客 電話番号", "顧客 住所",
                                         "顧客 氏名",       "依頼主 郵便番号", "依頼主 電話番号",
                                         "依頼主 住所",     "依頼主 氏名"};
  // Codes from 10 on depend on the edition: edition 1 has eight titles, codes 10 to 17, the others
  // eleven, codes 10 to 20.
  std::vector<std::string> rest;
  if (cs.edition == 1) {
    rest = {cs.farmLabel + " 郵便番号", cs.farmLabel + " 電話番号", cs.farmLabel + " 住所", cs.farmLabel + " 氏名",
            "希望日", "希望時間", "品名", "クール区分"};
  } else {
    rest = {"希望日",   "希望時間",   "品名種類", "品名",     "規格",       "配達種類",
            "レジャー区分", "クラブ本数", "プレー日", "クール区分", "代金引換額"};
  }
  for (int code : codes) {
    if (code >= 1 && code <= 9) {
      out.push_back({head[static_cast<std::size_t>(code - 1)], code == 1 ? own : ColumnFormat::kText});
    } else if (code >= 10 && code < 10 + static_cast<int>(rest.size())) {
      // The collect amount is in general format because its column mixes numbers with blank text
      // cells, the latter for waybills without collection.
      const bool amount = cs.edition != 1 && code == 20;
      out.push_back({rest[static_cast<std::size_t>(code - 10)], amount ? ColumnFormat::kGeneral : ColumnFormat::kText});
    } else {
      // Unlike in the other ledgers, an unknown code here is in general format whatever column
      // precedes it.
      out.push_back({"", ColumnFormat::kGeneral});
    }
  }
  return out;
}

std::vector<ExportRow> WaybillRows(const std::vector<int>& codes, const ColumnSettings& cs, const WaybillHeadRecord& h,
                                   const std::vector<WaybillLineRecord>& lines) {
  std::vector<ExportRow> rows;
  const bool collect = h.Get(H::collectFlag) != 0;
  for (std::size_t j = 0; j < lines.size(); ++j) {
    const WaybillLineRecord& line = lines[j];
    ExportRow row;
    for (int code : codes) {
      // The own number adds its cell itself, since it may be numeric, and skips the shared text
      // cell at the end of the loop. As text it keeps its stored blanks.
      if (code == 1) {
        row.push_back(cs.numberingKind == 0 ? ExportCell::Number(CurrencyValue(h.Get(H::ownNo)))
                                            : Cell(Whole(h, H::ownNoText)));
        continue;
      }
      std::string t;
      switch (code) {
        case 2: t = T(h, H::consigneePostal); break;
        case 3: t = T(h, H::consigneePhone); break;
        case 4: t = T(h, H::consigneeAddress[0]) + T(h, H::consigneeAddress[1]) + T(h, H::consigneeAddress[2]); break;
        case 5: t = T(h, H::consigneeName); break;
        case 6: t = T(h, H::requesterPostal); break;
        case 7: t = T(h, H::requesterPhone); break;
        case 8: t = T(h, H::requesterAddress[0]) + T(h, H::requesterAddress[1]); break;
        case 9: t = T(h, H::requesterName); break;
        default: break;
      }
      // The same code names different items per edition: 14 is the desired date in edition 1 and
      // the 規格 of the goods line elsewhere.
      if (code >= 10 && cs.edition == 1) {
        switch (code) {
          case 10: t = T(h, H::farmPostal); break;
          case 11: t = T(h, H::farmPhone); break;
          case 12: t = T(h, H::farmAddress); break;
          case 13: t = T(h, H::farmName); break;
          case 14: t = MonthDay(T(h, H::desiredDate)); break;
          case 15: t = Pick(h.Get(H::desiredTime), {kDesiredTimes[1], kDesiredTimes[2], kDesiredTimes[3],
                                                    kDesiredTimes[4], kDesiredTimes[5], kDesiredTimes[6]});
            break;
          // Each row repeats the first line's goods name in this edition. front() is valid here
          // because the loop body runs only when there is at least one line.
          case 16: t = T(lines.front(), L::goodsName); break;
          case 17: t = CoolText(h.Get(H::coolKind)); break;
          default: break;
        }
      } else if (code >= 10) {
        switch (code) {
          case 10: t = MonthDay(T(h, H::desiredDate)); break;
          case 11: t = Pick(h.Get(H::desiredTime), {kDesiredTimes[1], kDesiredTimes[2], kDesiredTimes[3],
                                                    kDesiredTimes[4], kDesiredTimes[5], kDesiredTimes[6]});
            break;
          case 12: t = Pick(h.Get(H::goodsKind), {"ワレモノ", "なまもの"}); break;
          case 13: t = T(line, L::goodsName); break;
          case 14: t = T(line, L::spec); break;
          case 15: t = collect ? "コレクト便" : "通常便"; break;
          // Leisure kind, club count and play date are left blank on collect waybills, even when
          // the head holds values for them.
          case 16: t = collect ? "" : Pick(h.Get(H::leisureKind), {"ゴルフ", "スキー", "空港"}); break;
          case 17:
            if (!collect && h.Get(H::clubCount) != 0) t = std::to_string(h.Get(H::clubCount));
            break;
          case 18:
            if (!collect) {
              // Month 4 and day 12 give "4/12", without the zero padding of MonthDay. A 0 drops
              // its part: month alone gives "4", day alone "/12".
              if (h.Get(H::playMonth) != 0) t = std::to_string(h.Get(H::playMonth));
              if (h.Get(H::playDay) != 0) t += "/" + std::to_string(h.Get(H::playDay));
            }
            break;
          case 19: t = CoolText(h.Get(H::coolKind)); break;
          case 20:
            if (collect) {
              row.push_back(ExportCell::Number(CurrencyValue(h.Get(H::total))));
              // Continues with the next code, not just out of the switch; a break would add a
              // second, blank cell for this column and shift the rest of the row.
              continue;
            }
            break;
          default: break;
        }
      }
      // Codes matched by no case arrive here with t still empty and so give the blank cell their
      // untitled column needs.
      row.push_back(Cell(std::move(t)));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

namespace {

struct FolderRecords final : LinkedRecords {
  explicit FolderRecords(Session& s) : s(s) {}
  bool Customer(int32_t r, CustomerRecord& rec) override {
    // Cleared before the read because LinkedRecords promises a blank record when a read fails.
    rec.Clear();
    return ReadSlotRecord(s, slot::kCustomer, r, rec);
  }
  bool Goods(int32_t r, GoodsRecord& rec) override {
    rec.Clear();
    return ReadGoodsRecord(s, r, rec);
  }
  Session& s;
};

}  // namespace

ColumnTable::ColumnTable(Session& s, ExportLedger ledger, std::vector<int> codes, ColumnSettings cs)
    : s_(s), ledger_(ledger), codes_(std::move(codes)), cs_(std::move(cs)), linked_(new FolderRecords(s)) {
  // The header is built from the members, since the constructor's own codes and cs have been moved
  // from by now.
  switch (ledger_) {
    case ExportLedger::kCustomer: header_ = CustomerColumns(codes_); break;
    case ExportLedger::kRequester: header_ = RequesterColumns(codes_, cs_); break;
    case ExportLedger::kFarm: header_ = FarmColumns(codes_, cs_); break;
    case ExportLedger::kGoods: header_ = GoodsColumns(codes_, cs_); break;
    case ExportLedger::kWaybill: header_ = WaybillColumns(codes_, cs_); break;
  }
}

ColumnTable::~ColumnTable() = default;

bool ColumnTable::Rows(int32_t r, std::vector<ExportRow>& rows) {
  // Cleared before any read, so a false result leaves no rows of an earlier record behind.
  rows.clear();
  switch (ledger_) {
    case ExportLedger::kCustomer: {
      CustomerRecord c;
      CustomerRecord2 c2;
      if (!ReadCustomerRecord(s_, r, c, c2)) return false;
      rows.push_back(CustomerCells(codes_, c, c2));
      return true;
    }
    case ExportLedger::kRequester: {
      RequesterRecord rec;
      RequesterRecord1 list;
      if (!ReadRequesterRecord(s_, r, rec, list)) return false;
      rows.push_back(RequesterCells(codes_, cs_, rec, list, *linked_));
      return true;
    }
    case ExportLedger::kFarm: {
      FarmRecord rec;
      FarmRecord1 list;
      if (!ReadFarmRecord(s_, r, rec, list)) return false;
      rows.push_back(FarmCells(codes_, cs_, rec, list, *linked_));
      return true;
    }
    case ExportLedger::kGoods: {
      GoodsRecord g;
      if (!ReadGoodsRecord(s_, r, g)) return false;
      rows.push_back(GoodsCells(codes_, cs_, g));
      return true;
    }
    case ExportLedger::kWaybill: {
      WaybillHeadRecord h;
      WaybillLines lines;
      int count = 0;
      if (!ReadWaybillWithLines(s_, r, h, lines, count)) return false;
      // Slots whose line record number is 0 are dropped and the rest close up in order: with slots
      // 0 and 2 in use, two rows come out. With none in use the result is true with no rows, which
      // differs from the false of a failed read.
      std::vector<WaybillLineRecord> placed;
      for (std::size_t i = 0; i < kPrintedLineSlots; ++i)
        if (h.Get(WaybillHeadRecord::lineRecNo[i]) != 0) placed.push_back(lines[i]);
      rows = WaybillRows(codes_, cs_, h, placed);
      return true;
    }
  }
  // Reached only with a ledger value outside the enumeration, as the cases above all return.
  return false;
}

}  // namespace krt
