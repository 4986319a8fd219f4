/*
 * Handles UTF-8 text one character at a time: the lead byte gives the length, the decoder checks
 * the continuation bytes and joins their six-bit groups, and the encoder cuts a code point back
 * into such groups. A failed decode still reports a length of 1, so a loop that steps by it moves
 * on through damaged text.
 */
#include "common/Utf8.h"

namespace krt {

std::size_t Utf8SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) return 2;
  if ((b & 0xF0) == 0xE0) return 3;
  if ((b & 0xF8) == 0xF0) return 4;
  return 1;
}

Utf8Char DecodeUtf8At(std::string_view t, std::size_t i) {
  unsigned char b = static_cast<unsigned char>(t[i]);
  if (b < 0x80) return {b, 1, true};
  std::size_t len = Utf8SequenceLength(b);
  if (len == 1 || i + len > t.size()) return {};
  // Keeps the lead byte's payload bits; E3 81 82 gives 3, then 0xC1, then 0x3042.
  char32_t c = len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    unsigned char cb = static_cast<unsigned char>(t[i + k]);
    if ((cb & 0xC0) != 0x80) return {};
    c = (c << 6) | (cb & 0x3F);
  }
  return {c, len, true};
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace krt
