#include "index/KeyOrder.h"

#include <limits>

#include "common/Cp932.h"
#include "common/Text.h"

namespace krt {
namespace {

std::string_view Trim(std::string_view t) {
  std::size_t b = 0, e = t.size();
  while (b < e && t[b] == ' ') ++b;
  while (e > b && t[e - 1] == ' ') --e;
  return t.substr(b, e - b);
}

SortKey FromText(const TableDesc& desc, std::string text) {
  SortKey k;
  if (desc.order == KeyOrder::kNumeric) {
    k.numeric = true;
    k.value = ParseKeyNumber(text).value_or(0);
  } else {
    k.text = std::move(text);
  }
  return k;
}

std::string Composite(std::string key, std::string_view a, std::string_view b) {
  key.reserve(key.size() + a.size() + b.size() + 2);
  key += ' ';
  key += a;
  key += ' ';
  key += b;
  return key;
}

}  // namespace

int CompareKeys(const SortKey& a, const SortKey& b) {
  if (a.numeric && b.numeric) return a.value < b.value ? -1 : (a.value > b.value ? 1 : 0);
  int c = a.text.compare(b.text);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::optional<int64_t> ParseKeyNumber(std::string_view text) {
  std::string_view t = Trim(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t whole = 0;
  std::size_t i = 0;
  bool digits = false;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    digits = true;
    int d = t[i] - '0';
    if (whole > (kMax / 10000 - d) / 10) return std::nullopt;
    whole = whole * 10 + d;
  }
  int64_t fraction = 0;
  int scale = 1000;
  if (i < t.size() && t[i] == '.') {
    ++i;
    int places = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++places) {
      digits = true;
      if (places >= 4) return std::nullopt;
      fraction += (t[i] - '0') * scale;
      scale /= 10;
    }
  }
  if (!digits || i != t.size()) return std::nullopt;
  int64_t v = whole * 10000 + fraction;
  return negative ? -v : v;
}

std::string StoredText(std::span<const uint8_t> record, TextField field) {
  std::string_view raw(reinterpret_cast<const char*>(record.data() + field.offset), field.width);
  if (std::size_t nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
  // Plain ASCII (numbers, dates) decodes to itself; anything else goes through CP932.
  for (char c : raw)
    if (static_cast<unsigned char>(c) >= 0x80) return TrimSpaces(FromCp932(raw));
  return std::string(Trim(raw));
}

SortKey SortKeyOfText(const TableDesc& desc, std::string_view text) { return FromText(desc, std::string(text)); }

std::string EntryCompareText(const TableDesc& desc, const SearchKeyEntry& e) {
  std::string key = StoredText(e.Bytes(), desc.key);
  if (!desc.compositeKey) return key;
  return Composite(std::move(key), StoredText(e.Bytes(), desc.subKeyA), StoredText(e.Bytes(), desc.subKeyB));
}

SortKey EntrySortKey(const TableDesc& desc, const SearchKeyEntry& e) { return FromText(desc, EntryCompareText(desc, e)); }

SortKey FirstSortKey(const TableDesc& desc, const SearchDirEntry& dir) {
  std::string key = StoredText(dir.Bytes(), desc.firstKey);
  if (desc.compositeKey)
    key = Composite(std::move(key), StoredText(dir.Bytes(), desc.firstSubKeyA), StoredText(dir.Bytes(), desc.firstSubKeyB));
  return FromText(desc, std::move(key));
}

SortKey LastSortKey(const TableDesc& desc, const SearchDirEntry& dir) {
  std::string key = StoredText(dir.Bytes(), desc.lastKey);
  if (desc.compositeKey)
    key = Composite(std::move(key), StoredText(dir.Bytes(), desc.lastSubKeyA), StoredText(dir.Bytes(), desc.lastSubKeyB));
  return FromText(desc, std::move(key));
}

}  // namespace krt
