#pragma once
// The one key order of every search table, used alike by the writers, the lookups and
// the rebuild. A key is compared as the text of its field (decoded, cut at the first
// NUL, trimmed of spaces) by code point, a text that begins a longer one first, so the
// empty key sorts before all others; or, for a numerically ordered table, by its value
// as a number, a key that is no number counting as 0. A composite table compares
// "key subKeyA subKeyB", each part trimmed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "index/SearchRecords.h"
#include "index/TableDesc.h"

namespace krt {

// A key ready for comparison.
struct SortKey {
  bool numeric = false;
  int64_t value = 0;  // ten-thousandths, when numeric
  std::string text;   // UTF-8, whose byte order is the code point order
};

// Negative, 0 or positive. Two numeric keys compare by value, two text keys by text.
int CompareKeys(const SortKey& a, const SortKey& b);

// The value of a text that reads as a decimal number (surrounding spaces, a sign, at
// most four decimals), in ten-thousandths; nothing for any other text or on overflow.
std::optional<int64_t> ParseKeyNumber(std::string_view text);

// The comparison key of a text as a caller builds it (the trimmed key, or the composite
// text for a composite table), in the table's order.
SortKey SortKeyOfText(const TableDesc& desc, std::string_view text);

// The text of a stored fixed field: decoded, cut at its first NUL, trimmed.
std::string StoredText(std::span<const uint8_t> record, TextField field);

// Comparison keys of a stored entry and of a directory record's first and last key.
SortKey EntrySortKey(const TableDesc& desc, const SearchKeyEntry& entry);
SortKey FirstSortKey(const TableDesc& desc, const SearchDirEntry& dir);
SortKey LastSortKey(const TableDesc& desc, const SearchDirEntry& dir);

// The sign of (stored key - key) for an entry and for a directory record's first and
// last key: the same as CompareKeys of their SortKeys, without building them when the
// stored texts are plain ASCII (numbers, dates, empty keys).
int CompareEntryKey(const TableDesc& desc, const SearchKeyEntry& entry, const SortKey& key);
int CompareFirstKey(const TableDesc& desc, const SearchDirEntry& dir, const SortKey& key);
int CompareLastKey(const TableDesc& desc, const SearchDirEntry& dir, const SortKey& key);

// The length of a text without its trailing spaces, and whether every byte of a text
// lies below 0x80 (it then decodes to itself); a word at a time, for padded fields.
std::size_t PaddedEnd(std::string_view text);
bool Ascii(std::string_view text);

// The comparison text of an entry (the key, or the composite) without the numeric step.
std::string EntryCompareText(const TableDesc& desc, const SearchKeyEntry& entry);
// The same, appended to `out` (a caller that keeps many texts side by side).
void AppendEntryCompareText(const TableDesc& desc, const SearchKeyEntry& entry, std::string& out);

}  // namespace krt
