#pragma once
// The one UTF-8 decoder and encoder of the suite's texts in memory.

#include <cstddef>
#include <string>
#include <string_view>

namespace krt {

// Bytes of the UTF-8 sequence a lead byte starts (1 for a stray continuation byte).
std::size_t Utf8SequenceLength(unsigned char lead);

// One character decoded at byte i; an invalid or cut sequence gives ok false and len 1.
struct Utf8Char {
  char32_t c = 0;
  std::size_t len = 1;
  bool ok = false;
};
Utf8Char DecodeUtf8At(std::string_view text, std::size_t i);

void AppendUtf8(std::string& out, char32_t c);

}  // namespace krt
