/*
 * Turns one row of a CSV table into the fixed-width CP932 image of a customer, requester, goods or
 * farm record. A column table for the kind names the rule and the place of each cell, and MapLine
 * walks it, passing cells through the rule functions and writing them with Put. The outcome, the
 * images, the number and the linked numbers all land in one MappedLine. The order of a column
 * table matters, because a missing reading is made from the name taken just before it.
 */
#include "import/ColumnMapping.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/Cp932.h"
#include "common/Readings.h"
#include "common/Text.h"

namespace krt {
namespace {

constexpr std::size_t kNumberWidth = 8;

using R = ColumnRule;

// Each entry holds the column, the rule and the place: image (0 record, 1 second), offset, width
// and, where given, the number of lines. Lines lie width bytes apart, so the address {1, 8, 50, 3}
// fills offsets 8, 58 and 108 of the second image.
constexpr ColumnMap kCustomerColumns[] = {
    {1, R::kNumber, {0, 58, 8}},      {2, R::kName, {0, 8, 50}},        {3, R::kReading, {0, 66, 50}},
    {4, R::kPostal, {1, 0, 8}},       {5, R::kAddress3, {1, 8, 50, 3}}, {6, R::kUnchanged, {1, 158, 20}},
    {7, R::kUnchanged, {1, 178, 20}}, {8, R::kUnchanged, {1, 198, 20}}, {9, R::kUnchanged, {1, 218, 50}},
    {10, R::kTaxFlag, {1, 383, 1}},   {11, R::kRemarks, {1, 268, 50, 2}},
};
constexpr ColumnMap kRequesterColumns[] = {
    {1, R::kNumber, {0, 58, 8}},      {2, R::kName, {0, 8, 50}},          {3, R::kReading, {0, 66, 50}},
    {4, R::kPostal, {0, 122, 8}},     {5, R::kAddress2, {0, 130, 50, 2}}, {6, R::kUnchanged, {0, 230, 20}},
    {7, R::kUnchanged, {0, 250, 20}}, {8, R::kUnchanged, {0, 270, 20}},   {9, R::kUnchanged, {0, 290, 50}},
    {10, R::kRemarks, {0, 340, 50, 2}},
};
// Column 2 must stay the goods name: MapLine tells name and spec apart by that number.
constexpr ColumnMap kGoodsColumns[] = {
    {1, R::kNumber, {0, 48, 8}},
    {2, R::kTrimmed, {0, 64, 60}},
    {3, R::kTrimmed, {0, 124, 60}},
    {4, R::kCoolKind, {0, 184, 4}},
};
// Without a spec column the cool kind moves up to column 3, and the spec bytes at 124 keep the
// zeros of the fresh image.
constexpr ColumnMap kFarmGoodsColumns[] = {
    {1, R::kNumber, {0, 48, 8}},
    {2, R::kTrimmed, {0, 64, 60}},
    {3, R::kCoolKind, {0, 184, 4}},
};
constexpr ColumnMap kFarmColumns[] = {
    {1, R::kNumber, {0, 58, 8}},      {2, R::kName, {0, 8, 50}},        {3, R::kReading, {0, 66, 50}},
    {4, R::kPostal, {0, 122, 8}},     {5, R::kUnchanged, {0, 130, 50}}, {6, R::kUnchanged, {0, 180, 20}},
    {7, R::kUnchanged, {0, 200, 20}}, {8, R::kUnchanged, {0, 220, 50}}, {9, R::kRemarks, {0, 270, 50, 2}},
};

// The column tables repeat offsets as plain numbers; these checks stop the build when one of the
// checked record fields moves.
static_assert(CustomerRecord::partyNo.offset == 58 && CustomerRecord2::remarks.offset == 268 &&
              CustomerRecord2::taxFlag.offset == 383 && CustomerRecord2::phone.offset == 158);
static_assert(RequesterRecord::address.offset == 130 && RequesterRecord::remarks.offset == 340 &&
              RequesterRecord::phone.offset == 230);
static_assert(GoodsRecord::goodsNo.offset == 48 && GoodsRecord::spec.offset == 124 && GoodsRecord::coolKind.offset == 184);
static_assert(FarmRecord::address.offset == 130 && FarmRecord::remarks.offset == 270 && FarmRecord::email.offset == 220);

// The CP932 forms of the few characters the rules look for.
struct Marks {
  std::string county = ToCp932("郡"), city = ToCp932("市"), ward = ToCp932("区"), circle = ToCp932("○");
  std::string frozen = ToCp932("冷凍"), chilled = ToCp932("冷蔵"), wide1 = ToCp932("１"), wide2 = ToCp932("２");
};
const Marks& M() {
  static const Marks m;
  return m;
}

// A lead byte at the very end counts as one byte, so the loops that step by this length do not run
// past the text.
std::size_t CharLength(std::string_view b, std::size_t i) {
  return IsCp932LeadByte(static_cast<unsigned char>(b[i])) && i + 1 < b.size() ? 2 : 1;
}

// The start of the last occurrence of the character `c` (one or two bytes) on a
// character boundary; npos when there is none.
std::size_t LastChar(std::string_view b, std::string_view c) {
  // Steps by whole characters, since a plain byte search could match the second half of one
  // character and the first half of the next.
  std::size_t found = std::string_view::npos;
  for (std::size_t i = 0; i < b.size(); i += CharLength(b, i))
    if (b.substr(i, c.size()) == c) found = i;
  return found;
}

bool IsDigitAt(std::string_view b, std::size_t i) {
  const auto c = static_cast<unsigned char>(b[i]);
  if (c >= '0' && c <= '9') return true;
  // "０" to "９" are 0x824F to 0x8258.
  return c == 0x82 && i + 1 < b.size() && static_cast<unsigned char>(b[i + 1]) >= 0x4F &&
         static_cast<unsigned char>(b[i + 1]) <= 0x58;
}

// Writes exactly `width` bytes, cut or filled with blanks; the image must already reach offset +
// width.
void Put(std::vector<uint8_t>& image, std::size_t offset, std::size_t width, std::string_view bytes) {
  const std::string f = FixedField(bytes, width);
  std::memcpy(image.data() + offset, f.data(), width);
}

std::vector<uint8_t>& PartOf(MappedLine& out, int part) { return part == 0 ? out.record : out.second; }

std::size_t RecordSize(ImportKind kind) {
  switch (kind) {
    case ImportKind::kCustomer: return CustomerRecord::kSize;
    case ImportKind::kRequester: return RequesterRecord::kSize;
    case ImportKind::kGoods: return GoodsRecord::kSize;
    case ImportKind::kFarm: return FarmRecord::kSize;
  }
  return 0;
}

std::size_t NumberOffset(ImportKind kind) { return kind == ImportKind::kGoods ? 48 : 58; }

}  // namespace

std::span<const ColumnMap> ColumnsOf(ImportKind kind, int edition) {
  switch (kind) {
    case ImportKind::kCustomer: return kCustomerColumns;
    case ImportKind::kRequester: return kRequesterColumns;
    case ImportKind::kGoods:
      if (edition == 1) return kFarmGoodsColumns;
      return kGoodsColumns;
    case ImportKind::kFarm: return kFarmColumns;
  }
  return {};
}

// The linked numbers follow the mapped columns: 10 for a requester, 9 for a farm. 0 means the kind
// has none.
int FirstLinkColumn(ImportKind kind) {
  return kind == ImportKind::kRequester ? 11 : kind == ImportKind::kFarm ? 10 : 0;
}

// Removes the single-byte blank alone; a full-width blank stays. A text of nothing but blanks
// becomes empty.
std::string TrimBlanks(std::string_view b) {
  std::size_t from = 0, to = b.size();
  while (from < to && b[from] == ' ') ++from;
  while (to > from && b[to - 1] == ' ') --to;
  return std::string(b.substr(from, to - from));
}

std::string FixedField(std::string_view bytes, std::size_t width) {
  // The cut comes before the filling, because resize alone would cut by bytes and could halve a
  // two-byte character.
  std::string f(bytes.substr(0, Cp932CutLength(bytes, width)));
  f.resize(width, ' ');
  return f;
}

// Sets a hyphen after the third character: "1000001" becomes "100-0001". A text that has a hyphen,
// or no more than three characters, stays as it is.
std::string PostalCodeRule(std::string_view t) {
  if (t.find('-') != std::string_view::npos) return std::string(t);
  std::size_t i = 0;
  for (int k = 0; k < 3 && i < t.size(); ++k) i += CharLength(t, i);
  if (i >= t.size()) return std::string(t);
  return std::string(t.substr(0, i)) + "-" + std::string(t.substr(i));
}

// Cuts at the first parts - 1 blanks and leaves the rest whole: "A B C" in 2 parts gives "A" and
// "B C". Two blanks in a row make an empty part.
std::vector<std::string> SplitAtBlank(std::string_view text, int parts) {
  std::vector<std::string> out;
  std::string_view rest = text;
  for (int k = 1; k < parts; ++k) {
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) break;
    out.emplace_back(rest.substr(0, blank));
    rest = rest.substr(blank + 1);
  }
  out.emplace_back(rest);
  // Filled up with empty texts, since MapLine indexes every line of the field.
  out.resize(static_cast<std::size_t>(parts));
  return out;
}

// A blank in the address decides the lines by itself. Otherwise the first line ends after the last
// 郡, failing that the last 市, then the last 区, and with three lines the rest is cut at its first
// digit: "大阪府大阪市北区梅田2-2" gives "大阪府大阪市", "北区梅田" and "2-2".
std::vector<std::string> SplitAddress(std::string_view address, int lines) {
  if (address.find(' ') != std::string_view::npos) return SplitAtBlank(address, lines);
  std::size_t mark = LastChar(address, M().county);
  if (mark == std::string_view::npos) mark = LastChar(address, M().city);
  if (mark == std::string_view::npos) mark = LastChar(address, M().ward);
  std::vector<std::string> out(static_cast<std::size_t>(lines));
  if (mark == std::string_view::npos) {
    out[0] = std::string(address);
    return out;
  }
  const std::size_t cut = mark + CharLength(address, mark);
  out[0] = std::string(address.substr(0, cut));
  const std::string_view rest = address.substr(cut);
  if (lines == 2) {
    out[1] = std::string(rest);
    return out;
  }
  std::size_t digit = std::string_view::npos;
  for (std::size_t i = 0; i < rest.size(); i += CharLength(rest, i))
    if (IsDigitAt(rest, i)) {
      digit = i;
      break;
    }
  // When the rest starts with a digit it goes whole into the second line, which would otherwise be
  // empty.
  if (digit == std::string_view::npos || digit == 0) {
    out[1] = std::string(rest);
  } else {
    out[1] = std::string(rest.substr(0, digit));
    out[2] = std::string(rest.substr(digit));
  }
  return out;
}

bool TaxFlagRule(std::string_view t, uint8_t& flag) {
  // Compared as text, not as a number: "", "2" and "10" all fall outside "0" to "1" and give 0,
  // and only the circle gives 1 here.
  if (t < std::string_view("0") || t > std::string_view("1")) {
    flag = t == M().circle ? 1 : 0;
    return true;
  }
  if (t == "1") {
    flag = 1;
    return true;
  }
  // "0" and every text that begins with it: a number, rounded half to even.
  const std::optional<double> v = ParseNumeric(t);
  // 255.5 passes this check but rounds to 256, which the check after the rounding refuses.
  if (!v || !(*v > -0.5 - 1e-9) || *v > 255.5) return false;
  const long long n = RoundHalfEven(*v);
  if (n < 0 || n > 255) return false;
  flag = static_cast<uint8_t>(n);
  return true;
}

int32_t CoolKindRule(std::string_view t) {
  if (t == M().frozen || t == "1" || t == M().wide1) return 1;
  if (t == M().chilled || t == "2" || t == M().wide2) return 2;
  return 0;
}

// The number is read back from the cut field, so image and out.number agree: "1234567890" becomes
// "12345678" in both. The record must have its size already.
void SetImageNumber(ImportKind kind, MappedLine& line, std::string_view number) {
  Put(line.record, NumberOffset(kind), kNumberWidth, number);
  line.number = TrimBlanks(FixedField(number, kNumberWidth));
}

void MapLine(const CsvTable& table, int32_t r, ImportKind kind, const MappingOptions& options,
             const ReadingSource& readings, MappedLine& out) {
  out.outcome = MappedLine::Outcome::kRecord;
  out.reason.clear();
  out.number.clear();
  out.links.clear();
  // Bytes that no rule writes stay 0, while text fields are filled up with blanks.
  out.record.assign(RecordSize(kind), 0);
  out.second.assign(kind == ImportKind::kCustomer ? CustomerRecord2::kSize : 0, 0);

  bool blank = true;
  for (int n = 1; n <= table.FieldCount(r) && blank; ++n) blank = TrimBlanks(table.Field(r, n)).empty();
  if (blank) {
    out.outcome = MappedLine::Outcome::kEmpty;
    return;
  }
  // Used as `return refuse(...)`; the images may be partly filled by then, so the outcome has to
  // be looked at first.
  auto refuse = [&](const char* why) {
    out.outcome = MappedLine::Outcome::kRefused;
    out.reason = why;
  };

  std::string name, goodsName, spec;
  for (const ColumnMap& c : ColumnsOf(kind, options.edition)) {
    const std::string_view cell = table.Field(r, c.column);
    std::vector<uint8_t>& image = PartOf(out, c.field.part);
    const std::size_t at = c.field.offset, width = c.field.width;
    switch (c.rule) {
      case R::kNumber:
        // With automatic numbers the cell is ignored: the field stays zero, out.number stays empty
        // and a missing number is no reason to refuse.
        if (options.automaticNumbers) break;
        SetImageNumber(kind, out, TrimBlanks(cell));
        if (out.number.empty()) return refuse("№がありません。");
        break;
      case R::kName:
        // Kept as it fits the field, so the reading and the check for a missing name go by the
        // stored name.
        name = TrimBlanks(FixedField(TrimBlanks(cell), width));
        Put(image, at, width, name);
        break;
      case R::kTrimmed: {
        const std::string t = TrimBlanks(cell);
        Put(image, at, width, t);
        (c.column == 2 ? goodsName : spec) = TrimBlanks(FixedField(t, width));
        break;
      }
      case R::kReading: {
        std::string t = TrimBlanks(cell);
        // A reading given in the row wins; one is made only for a blank cell with a name, and if
        // that fails the field stays blank.
        if (t.empty() && !name.empty()) {
          std::string made;
          if (MakeFurigana(readings, FromCp932(name), made, kCompanyTypeRemove)) t = ToCp932(made);
        }
        Put(image, at, width, t);
        break;
      }
      case R::kPostal: Put(image, at, width, PostalCodeRule(TrimBlanks(cell))); break;
      case R::kAddress3:
      case R::kAddress2:
      case R::kRemarks: {
        const std::vector<std::string> parts =
            c.rule == R::kRemarks ? SplitAtBlank(cell, c.field.lines) : SplitAddress(cell, c.field.lines);
        for (int k = 0; k < c.field.lines; ++k)
          Put(image, at + static_cast<std::size_t>(k) * width, width, parts[static_cast<std::size_t>(k)]);
        break;
      }
      // Not trimmed, so leading blanks are stored, but still cut or filled to the width.
      case R::kUnchanged: Put(image, at, width, cell); break;
      case R::kTaxFlag: {
        uint8_t flag = 0;
        if (!TaxFlagRule(TrimBlanks(cell), flag)) return refuse("消費税の値が正しくありません。");
        image[at] = flag;
        break;
      }
      case R::kCoolKind: {
        const int32_t v = CoolKindRule(TrimBlanks(cell));
        std::memcpy(image.data() + at, &v, sizeof v);
        break;
      }
    }
  }
  if (kind == ImportKind::kGoods) {
    // The farm edition needs the goods name; otherwise a name or a spec alone is enough.
    if (goodsName.empty() && (options.edition == 1 || spec.empty()))
      return refuse(options.edition == 1 ? "商品名がありません。" : "商品名と規格がありません。");
  } else if (name.empty()) {
    return refuse("名前がありません。");
  }

  if (const int first = FirstLinkColumn(kind); first > 0) {
    for (int j = 0; j < static_cast<int>(RecordNoList::kPlaces); ++j) {
      // With numbers only, the links stand side by side; otherwise every second column is read.
      // The third link of a requester is column 13 or 15.
      const int column = options.numbersOnly ? first + j : first + 2 * j;
      if (column > table.FieldCount(r)) break;
      std::string n = TrimBlanks(table.Field(r, column));
      // Blank places are skipped, so the links close up and a link's index need not match its
      // place in the row.
      if (!n.empty()) out.links.push_back(std::move(n));
    }
  }
}

}  // namespace krt
