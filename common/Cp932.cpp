#include "common/Cp932.h"

#include "common/Utf8.h"

#include <iconv.h>

#include <array>
#include <cerrno>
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

}  // namespace krt
