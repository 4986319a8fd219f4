#pragma once
// How one line of an import file becomes one ledger record: a table per ledger of which
// column fills which field with which rule, and the rules themselves (numbers, names,
// readings, postal codes, the address split into the ledger's lines, remarks split in
// two, the customer's tax flag, the goods' cool kind, the linked customers of a requester
// and designated goods of a farm). Texts stay the CP932 bytes of the file; a field takes
// them left-aligned, cut to its width without splitting a character, padded with blanks.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/LedgerRecords.h"
#include "common/ReadingSource.h"
#include "import/CsvReader.h"

namespace krt {

// The kinds of the import, as the kind box lists them.
enum class ImportKind : int { kCustomer = 0, kRequester = 1, kGoods = 2, kFarm = 3 };

// What a column does to its field.
enum class ColumnRule {
  kNumber,     // trimmed; the ledger number (or replaced by automatic numbering)
  kName,       // trimmed; the line is written only when it is not empty
  kTrimmed,    // trimmed
  kReading,    // trimmed; made from the name when empty
  kPostal,     // trimmed; "-" after the third character of a code without one
  kAddress3,   // split into three lines (customers)
  kAddress2,   // split into two lines (requesters)
  kUnchanged,  // as the file has it
  kRemarks,    // split in two at the first half-width blank
  kTaxFlag,    // "○" or "1" give 1, "0" or empty 0 (customers)
  kCoolKind,   // "冷凍" "1" "１" give 1, "冷蔵" "2" "２" give 2, else 0 (goods)
};

// A field of the line's record image: part 0 is the ledger record, part 1 its second
// record (a customer's TOKUI2).
struct FieldPlace {
  int part = 0;
  std::size_t offset = 0, width = 0;
  int lines = 1;  // consecutive fields of this width (address and remark lines)
};

struct ColumnMap {
  int column;  // from 1
  ColumnRule rule;
  FieldPlace field;
};

// The columns of a kind, in file order; goods differ by edition (no spec column in the
// farm edition).
std::span<const ColumnMap> ColumnsOf(ImportKind kind, int edition);
// The column of the first linked number of requesters (11) and farms (10); 0 for others.
int FirstLinkColumn(ImportKind kind);

// One line as mapped, before numbering and the duplicate check.
struct MappedLine {
  enum class Outcome { kRecord, kEmpty, kRefused };
  Outcome outcome = Outcome::kEmpty;
  std::string reason;   // why a line is refused
  std::string number;   // the number field as stored, trimmed
  std::vector<uint8_t> record, second;  // the record images (second: TOKUI2 only)
  std::vector<std::string> links;       // linked numbers, trimmed, in column order
};

struct MappingOptions {
  int edition = 0;
  bool automaticNumbers = false;  // the number column is not read
  bool numbersOnly = false;       // a linked entry is a number alone, without a name column
};

// Maps row r of the table. A line without any byte is empty; a line that holds text but
// no number (without automatic numbering) or no name (goods: no name and, in the
// standard edition, no spec), or a tax flag that is not a number from 0 to 255, is
// refused with the reason.
void MapLine(const CsvTable& table, int32_t r, ImportKind kind, const MappingOptions& options,
             const ReadingSource& readings, MappedLine& out);

// Puts a number into the number field of a mapped record image.
void SetImageNumber(ImportKind kind, MappedLine& line, std::string_view number);

// The rules on their own, on CP932 bytes.
std::string TrimBlanks(std::string_view bytes);
std::string PostalCodeRule(std::string_view trimmed);
// The three (or two) address lines of an address.
std::vector<std::string> SplitAddress(std::string_view address, int lines);
// The text before the first half-width blank and the text after it.
std::vector<std::string> SplitAtBlank(std::string_view text, int parts);
// The tax flag; false for a text that begins with "0" and is no number from 0 to 255.
bool TaxFlagRule(std::string_view trimmed, uint8_t& flag);
int32_t CoolKindRule(std::string_view trimmed);
// The text cut to `width` bytes without splitting a character, padded with blanks.
std::string FixedField(std::string_view bytes, std::size_t width);

}  // namespace krt
