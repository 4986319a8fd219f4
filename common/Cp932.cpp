#include "common/Cp932.h"

#include "common/Utf8.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace krt {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decoding goes through a table built once from the platform converter, so that
// reading keys for comparison costs no converter call.
struct DecodeTable {
  std::array<char32_t, 256> single{};
  std::unique_ptr<std::array<char32_t, 65536>> pair;  // 0 = undefined pair

  DecodeTable() : pair(std::make_unique<std::array<char32_t, 65536>>()) {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv CP932 is not available");
    auto convert = [&](const char* in, size_t len) -> char32_t {
      char inbuf[2] = {in[0], len > 1 ? in[1] : '\0'};
      char* ip = inbuf;
      size_t il = len;
      char32_t outc[2] = {0, 0};
      char* op = reinterpret_cast<char*>(outc);
      size_t ol = sizeof(outc);
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      size_t r = iconv(cd, &ip, &il, &op, &ol);
      if (r == static_cast<size_t>(-1) || il != 0 || ol != sizeof(char32_t)) return 0;
      return outc[0];
    };
    for (int b = 0; b < 256; ++b) {
      if (IsCp932LeadByte(static_cast<unsigned char>(b))) continue;
      char c = static_cast<char>(b);
      char32_t u = b == 0 ? 0 : convert(&c, 1);
      single[b] = (u == 0 && b != 0) ? kReplacement : u;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        if (trail == 0x7F) continue;
        char two[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        (*pair)[(lead << 8) | trail] = convert(two, 2);
      }
    }
    iconv_close(cd);
  }
};

const DecodeTable& Table() {
  static const DecodeTable table;
  return table;
}

struct Encoder {
  iconv_t cd;
  Encoder() : cd(iconv_open("CP932", "UTF-8")) {
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv CP932 is not available");
  }
  ~Encoder() { iconv_close(cd); }
};

}  // namespace

bool IsCp932LeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

std::string ToCp932(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  bool ascii = true;
  for (unsigned char c : utf8) ascii = ascii && c < 0x80;
  if (ascii) return std::string(utf8);

  thread_local Encoder enc;
  iconv(enc.cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char buf[256];
  while (inLeft > 0) {
    char* op = buf;
    size_t outLeft = sizeof(buf);
    size_t r = iconv(enc.cd, &in, &inLeft, &op, &outLeft);
    out.append(buf, static_cast<size_t>(op - buf));
    if (r != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or an incomplete sequence at the end: one "?" for the character.
    out.push_back('?');
    size_t skip = std::min(inLeft, Utf8SequenceLength(static_cast<unsigned char>(*in)));
    in += skip;
    inLeft -= skip;
    iconv(enc.cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

std::string FromCp932(std::string_view bytes) {
  std::string out;
  FromCp932Into(bytes, out);
  return out;
}

namespace {
// Writes the UTF-8 form of a code point at `o`; the end of what it wrote.
char* PutUtf8(char* o, char32_t c) {
  if (c < 0x80) {
    *o++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<char>(0xC0 | (c >> 6));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (c >> 12));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (c >> 18));
    *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return o;
}
}  // namespace

void FromCp932Into(std::string_view bytes, std::string& out) {
  const DecodeTable& t = Table();
  // No byte decodes to more than four: the text is written straight into room for the
  // longest result, then cut to what it took.
  out.resize(bytes.size() * 4);
  char* const begin = out.data();
  char* o = begin;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
      *o++ = static_cast<char>(b);
      continue;
    }
    if (!((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC))) {
      o = PutUtf8(o, t.single[b]);
      continue;
    }
    if (i + 1 >= bytes.size()) break;  // half a character at the end: dropped
    unsigned char trail = static_cast<unsigned char>(bytes[i + 1]);
    char32_t u = (*t.pair)[(b << 8) | trail];
    if (u == 0) {
      // Not a pair: drop the lead byte and read the next byte on its own.
      continue;
    }
    o = PutUtf8(o, u);
    ++i;
  }
  out.resize(static_cast<std::size_t>(o - begin));
  // A long text (a whole file) keeps no room it did not take.
  if (out.capacity() - out.size() > 4096) out.shrink_to_fit();
}

int CompareCp932Trimmed(std::string_view bytes, std::string_view utf8) {
  const DecodeTable& t = Table();
  std::size_t j = 0;        // bytes of utf8 matched so far
  std::size_t spaces = 0;   // spaces decoded but not compared yet: trailing ones are cut
  bool started = false;     // past the leading spaces
  // Compares one byte of the decoded text; 0 while equal.
  auto put = [&](unsigned char c) -> int {
    if (j == utf8.size()) return 1;
    auto w = static_cast<unsigned char>(utf8[j]);
    if (c != w) return c < w ? -1 : 1;
    ++j;
    return 0;
  };
  auto emit = [&](char32_t c) -> int {
    if (c == U' ') {
      if (started) ++spaces;
      return 0;
    }
    started = true;
    for (; spaces > 0; --spaces)
      if (int r = put(' ')) return r;
    unsigned char b[4];
    int n = 0;
    if (c < 0x80) {
      b[n++] = static_cast<unsigned char>(c);
    } else if (c < 0x800) {
      b[n++] = static_cast<unsigned char>(0xC0 | (c >> 6));
      b[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      b[n++] = static_cast<unsigned char>(0xE0 | (c >> 12));
      b[n++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      b[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    } else {
      b[n++] = static_cast<unsigned char>(0xF0 | (c >> 18));
      b[n++] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      b[n++] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      b[n++] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    }
    for (int k = 0; k < n; ++k)
      if (int r = put(b[k])) return r;
    return 0;
  };
  // The same steps as FromCp932Into.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    int r = 0;
    if (b < 0x80) {
      r = emit(b);
    } else if (!IsCp932LeadByte(b)) {
      r = emit(t.single[b]);
    } else {
      if (i + 1 >= bytes.size()) break;
      unsigned char trail = static_cast<unsigned char>(bytes[i + 1]);
      char32_t u = (*t.pair)[(b << 8) | trail];
      if (u == 0) continue;
      r = emit(u);
      ++i;
    }
    if (r != 0) return r;
  }
  return j == utf8.size() ? 0 : -1;
}

std::size_t Cp932CutLength(std::string_view bytes, std::size_t n) {
  if (n >= bytes.size()) return bytes.size();
  std::size_t i = 0;
  while (i < n) {
    std::size_t len = IsCp932LeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
    if (i + len > n) break;
    i += len;
  }
  return i;
}

std::size_t Cp932TailStart(std::string_view bytes, std::size_t n) {
  if (n >= bytes.size()) return 0;
  std::size_t want = bytes.size() - n;
  std::size_t i = 0;
  while (i < want) i += IsCp932LeadByte(static_cast<unsigned char>(bytes[i])) ? 2 : 1;
  return std::min(i, bytes.size());
}

std::size_t FirstNonCp932Text(std::string_view bytes) {
  const DecodeTable& t = Table();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b == 0) return i;
    if (b < 0x80) continue;
    if (!IsCp932LeadByte(b)) {
      if (t.single[b] == kReplacement) return i;
      continue;
    }
    if (i + 1 >= bytes.size()) return i;
    if ((*t.pair)[(b << 8) | static_cast<unsigned char>(bytes[i + 1])] == 0) return i;
    ++i;
  }
  return std::string_view::npos;
}

bool Cp932Holds(std::string_view utf8) { return FromCp932(ToCp932(utf8)) == utf8; }

namespace {
constexpr std::size_t kLeadBytes = 60;  // 0x81-0x9F and 0xE0-0xFC
std::size_t LeadIndex(unsigned char lead) { return lead <= 0x9F ? lead - 0x81u : lead - 0xE0u + 31u; }
}  // namespace

Cp932CharRule::Cp932CharRule(Rule rule) : pair_(kLeadBytes * 256) {
  const DecodeTable& t = Table();
  auto piece = [&](const std::string& bytes) {
    Piece p;
    if (bytes.size() <= p.b.size()) {
      p.len = static_cast<uint8_t>(bytes.size());
      std::copy(bytes.begin(), bytes.end(), p.b.begin());
    } else {
      p.len = kLong;
      const auto at = static_cast<uint16_t>(long_.size());
      std::memcpy(p.b.data(), &at, sizeof at);
      long_.push_back(bytes);
    }
    return p;
  };
  auto utf8Of = [](char32_t c) {
    char buf[4];
    return std::string(buf, PutUtf8(buf, c));
  };
  for (int b = 0; b < 256; ++b) {
    const auto ub = static_cast<unsigned char>(b);
    if (IsCp932LeadByte(ub)) continue;
    // The decoder copies bytes below 0x80 as they are and reads the others by the table.
    const std::string out = ToCp932(rule(utf8Of(b < 0x80 ? static_cast<char32_t>(b) : t.single[ub])));
    single_[ub] = piece(out);
    if (b < 0x80 && out != std::string(1, static_cast<char>(b))) asciiSame_ = false;
  }
  // The converter is asked only where its answer is not known: the encoder writes every
  // character the decoder reads as a code that reads back as that character, so a
  // character only one code reads as is written as that code. Most of the 9,600 pairs
  // are such characters that the rule leaves as they are; a conversion costs thousands
  // of instructions, and the rules are made once per program.
  // How many codes read as each character of the first plane (a character past it, if
  // any, is asked about).
  std::vector<uint8_t> codes(0x10000);
  auto count = [&](char32_t u) {
    if (u < codes.size() && codes[u] < 2) ++codes[u];
  };
  for (int b = 0x80; b < 256; ++b)
    if (!IsCp932LeadByte(static_cast<unsigned char>(b))) count(t.single[static_cast<unsigned char>(b)]);
  for (int code = 0x8100; code < 0x10000; ++code)
    if (char32_t u = (*t.pair)[code]; u != 0) count(u);
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0; trail < 256; ++trail) {
      Piece& p = pair_[LeadIndex(static_cast<unsigned char>(lead)) * 256 + static_cast<std::size_t>(trail)];
      const char32_t u = (*t.pair)[(lead << 8) | trail];
      if (u == 0) {
        p.len = kDropped;
        continue;
      }
      const std::string text = utf8Of(u);
      std::string result = rule(text);
      if (result == text && u >= 0x80 && u < codes.size() && codes[u] == 1) {
        p.len = 2;
        p.b = {static_cast<char>(lead), static_cast<char>(trail), 0};
      } else {
        p = piece(ToCp932(result));
      }
    }
  }
  auto widest = [&](const Piece& p) {
    if (p.len != kDropped && p.len != kLong) maxLen_ = std::max<std::size_t>(maxLen_, p.len);
  };
  for (const Piece& p : single_) widest(p);
  for (const Piece& p : pair_) widest(p);
  for (const std::string& l : long_) maxLen_ = std::max(maxLen_, l.size());
}

void Cp932CharRule::AppendTo(std::string_view bytes, std::string& out) const {
  // The steps of FromCp932Into, each character's result written in place of its text,
  // into room for the longest result (a piece is copied three bytes at a time).
  const std::size_t n = bytes.size();
  const std::size_t start = out.size();
  out.resize(start + n * maxLen_ + 3);
  char* const begin = out.data();
  char* o = begin + start;
  for (std::size_t i = 0; i < n;) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const Piece* p = nullptr;
    if (b < 0x80 && asciiSame_) {
      // A run of ASCII is copied as it is, found eight bytes at a time.
      std::size_t j = i + 1;
      for (uint64_t w = 0; j + 8 <= n; j += 8) {
        std::memcpy(&w, bytes.data() + j, 8);
        if (w & 0x8080808080808080ull) break;
      }
      while (j < n && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
      std::memcpy(o, bytes.data() + i, j - i);
      o += j - i;
      i = j;
      continue;
    }
    if (!IsCp932LeadByte(b)) {
      p = &single_[b];
      ++i;
    } else {
      if (i + 1 >= n) break;  // half a character at the end: dropped
      p = &pair_[LeadIndex(b) * 256 + static_cast<unsigned char>(bytes[i + 1])];
      if (p->len == kDropped) {
        ++i;  // no pair: the lead byte is dropped, the next byte read on its own
        continue;
      }
      i += 2;
    }
    if (p->len == kLong) {
      uint16_t at = 0;
      std::memcpy(&at, p->b.data(), sizeof at);
      std::memcpy(o, long_[at].data(), long_[at].size());
      o += long_[at].size();
    } else {
      std::memcpy(o, p->b.data(), p->b.size());
      o += p->len;
    }
  }
  out.resize(static_cast<std::size_t>(o - begin));
}

std::string RecodeCp932(std::string_view bytes) {
  static const Cp932CharRule same([](std::string_view utf8) { return std::string(utf8); });
  return same.Apply(bytes);
}

}  // namespace krt
