#include "index/KeyOrder.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "common/Cp932.h"
#include "common/Text.h"

namespace krt {
namespace {
uint64_t Word(const char* at) {
  uint64_t w;
  std::memcpy(&w, at, sizeof w);
  return w;
}
}  // namespace

std::size_t PaddedEnd(std::string_view t) {
  std::size_t e = t.size();
  while (e >= 8 && Word(t.data() + e - 8) == 0x2020202020202020ull) e -= 8;
  while (e > 0 && t[e - 1] == ' ') --e;
  return e;
}

bool Ascii(std::string_view t) {
  uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= t.size(); i += 8) any |= Word(t.data() + i);
  for (; i < t.size(); ++i) any |= static_cast<unsigned char>(t[i]);
  return (any & 0x8080808080808080ull) == 0;
}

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

int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// A field's stored bytes up to its first NUL, and the same without their padding: most
// of a key is padding, cut first so that the rest is looked at a word at a time (the
// lists and the selection compare every entry they pass).
struct Stored {
  std::string_view raw, body;
};
Stored StoredOf(std::span<const uint8_t> record, TextField field) {
  std::string_view raw(reinterpret_cast<const char*>(record.data() + field.offset), field.width);
  if (std::size_t nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
  return {raw, raw.substr(0, PaddedEnd(raw))};
}

// The stored text of a field as StoredText gives it, when the field is plain ASCII and
// so decodes to itself.
bool AsciiStored(std::span<const uint8_t> record, TextField field, std::string_view& out) {
  const std::string_view body = StoredOf(record, field).body;
  if (!Ascii(body)) return false;
  out = Trim(body);
  return true;
}

// The stored text of a field as StoredText gives it, without a copy where the field is
// plain ASCII; other fields are decoded into `scratch`, whose memory is used again.
std::string_view StoredView(std::span<const uint8_t> record, TextField field, std::string& scratch) {
  const auto [raw, body] = StoredOf(record, field);
  if (!Ascii(body)) {
    FromCp932Into(raw, scratch);
    return Trim(scratch);
  }
  return Trim(body);
}

// Whether a field holds the empty key: spaces up to its first NUL.
bool EmptyStored(std::span<const uint8_t> record, TextField field) {
  // Most empty keys are a field of spaces, as a write pads them.
  static constexpr char kSpaces[] =
      "                                                                "
      "                                                                ";
  const uint8_t* at = record.data() + field.offset;
  if (field.width < sizeof kSpaces && std::memcmp(at, kSpaces, field.width) == 0) return true;
  for (std::size_t i = 0; i < field.width; ++i) {
    if (at[i] == 0) break;
    if (at[i] >= 0x80) {
      // A lead byte without its trail byte decodes to nothing.
      thread_local std::string scratch;
      return StoredView(record, field, scratch).empty();
    }
    if (at[i] != ' ') return false;
  }
  return true;
}

// The sign of (the parts joined by single spaces - text), byte by byte as std::string
// compares.
int CompareJoined(std::initializer_list<std::string_view> parts, std::string_view text) {
  std::size_t at = 0;
  bool first = true;
  auto step = [&](std::string_view piece) {
    std::size_t n = std::min(piece.size(), text.size() - at);
    if (int c = std::char_traits<char>::compare(piece.data(), text.data() + at, n); c != 0) return Sign(c);
    if (piece.size() > n) return 1;  // the text ends inside the piece
    at += n;
    return 0;
  };
  for (std::string_view part : parts) {
    if (!first)
      if (int c = step(" ")) return c;
    first = false;
    if (int c = step(part)) return c;
  }
  return at == text.size() ? 0 : -1;
}

// CompareKeys(stored, key) for the stored key of fields `key`, `a`, `b` of a record;
// `slow` builds the stored SortKey where the order is not that of the texts' bytes.
template <class Slow>
int CompareStored(const TableDesc& desc, std::span<const uint8_t> record, TextField key, TextField a, TextField b,
                  const SortKey& want, Slow slow) {
  if (desc.order == KeyOrder::kText && !desc.compositeKey && want.text.empty()) {
    // Against the empty key only an empty stored key is equal; any other text, a
    // double-byte one too, is greater. A mostly empty table walks many blocks that
    // begin with the empty key.
    return EmptyStored(record, key) ? 0 : 1;
  }
  if (desc.order == KeyOrder::kNumeric) {
    std::string_view k;
    if (desc.compositeKey || !AsciiStored(record, key, k)) return CompareKeys(slow(), want);
    // A numeric stored key carries no text: against a text key it compares as empty.
    if (!want.numeric) return want.text.empty() ? 0 : -1;
    int64_t value = ParseKeyNumber(k).value_or(0);
    return value < want.value ? -1 : (value > want.value ? 1 : 0);
  }
  // UTF-8 byte order is the code point order: the decoded texts compare as bytes.
  thread_local std::string scratch[3];
  if (!desc.compositeKey) {
    const auto [raw, body] = StoredOf(record, key);
    if (!Ascii(body)) return CompareCp932Trimmed(raw, want.text);
    return Sign(Trim(body).compare(want.text));
  }
  std::string_view k = StoredView(record, key, scratch[0]);
  return CompareJoined({k, StoredView(record, a, scratch[1]), StoredView(record, b, scratch[2])}, want.text);
}

}  // namespace

int CompareEntryKey(const TableDesc& desc, const SearchKeyEntry& e, const SortKey& key) {
  return CompareStored(desc, e.Bytes(), desc.key, desc.subKeyA, desc.subKeyB, key,
                       [&] { return EntrySortKey(desc, e); });
}

int CompareFirstKey(const TableDesc& desc, const SearchDirEntry& dir, const SortKey& key) {
  return CompareStored(desc, dir.Bytes(), desc.firstKey, desc.firstSubKeyA, desc.firstSubKeyB, key,
                       [&] { return FirstSortKey(desc, dir); });
}

int CompareLastKey(const TableDesc& desc, const SearchDirEntry& dir, const SortKey& key) {
  return CompareStored(desc, dir.Bytes(), desc.lastKey, desc.lastSubKeyA, desc.lastSubKeyB, key,
                       [&] { return LastSortKey(desc, dir); });
}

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

namespace {
// Appends the stored text of a field, as StoredText gives it.
void AppendStored(std::span<const uint8_t> record, TextField field, std::string& out) {
  // Plain ASCII (numbers, dates) decodes to itself; anything else goes through CP932.
  // No character's CP932 form ends in a space byte, so the padding decodes to itself
  // and is left out of the decoding.
  const std::string_view body = StoredOf(record, field).body;
  if (Ascii(body)) {
    out += Trim(body);
    return;
  }
  thread_local std::string scratch;
  FromCp932Into(body, scratch);
  out += Trim(scratch);
}
}  // namespace

std::string StoredText(std::span<const uint8_t> record, TextField field) {
  std::string out;
  AppendStored(record, field, out);
  return out;
}

SortKey SortKeyOfText(const TableDesc& desc, std::string_view text) { return FromText(desc, std::string(text)); }

void AppendEntryCompareText(const TableDesc& desc, const SearchKeyEntry& e, std::string& out) {
  AppendStored(e.Bytes(), desc.key, out);
  if (!desc.compositeKey) return;
  out += ' ';
  AppendStored(e.Bytes(), desc.subKeyA, out);
  out += ' ';
  AppendStored(e.Bytes(), desc.subKeyB, out);
}

std::string EntryCompareText(const TableDesc& desc, const SearchKeyEntry& e) {
  std::string out;
  AppendEntryCompareText(desc, e, out);
  return out;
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
