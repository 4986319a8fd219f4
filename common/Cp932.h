#pragma once
// Conversion between the suite's in-memory texts (UTF-8) and the CP932 bytes that
// every data and settings file holds. CP932 (not plain Shift-JIS) is what the files
// were written in: it differs for "\", "～", "№" and the circled digits.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace krt {

// UTF-8 to CP932. A character CP932 cannot hold becomes "?", as the platform did.
std::string ToCp932(std::string_view utf8);

// CP932 to UTF-8. Never fails: a lead byte without its trail byte (a field cut in the
// middle of a character by an old writer) is dropped, other undefined bytes become U+FFFD.
std::string FromCp932(std::string_view bytes);
// The same into `out`, whose memory is used again (a key comparison decodes a field at
// every step of a search).
void FromCp932Into(std::string_view bytes, std::string& out);
// The sign of (FromCp932(bytes) trimmed of spaces at both ends - utf8), the texts
// compared by their UTF-8 bytes (the code point order), decoded only as far as the
// first difference: a search compares a stored text with a key at every step.
int CompareCp932Trimmed(std::string_view bytes, std::string_view utf8);

// A rule that changes a UTF-8 text one character at a time, each on its own (as
// NarrowText does), applied to CP932 bytes without decoding them: every character the
// decoder can read is mapped once, when the rule is made, to the CP932 bytes of what the
// rule makes of it. Apply(bytes) is ToCp932(rule(FromCp932(bytes))) byte for byte, bytes
// the decoder drops or replaces included; a search key is built from a record's bytes
// this way at every save and for every record of a rebuild.
class Cp932CharRule {
 public:
  using Rule = std::string (*)(std::string_view utf8);
  explicit Cp932CharRule(Rule rule);
  void AppendTo(std::string_view bytes, std::string& out) const;
  std::string Apply(std::string_view bytes) const {
    std::string out;
    AppendTo(bytes, out);
    return out;
  }

 private:
  // The bytes of one character; kDropped for a lead byte and trail that are no
  // character (the decoder drops the lead byte), kLong for a result kept in long_.
  struct Piece {
    uint8_t len = 0;
    std::array<char, 3> b{};
  };
  static constexpr uint8_t kDropped = 0xFF;
  static constexpr uint8_t kLong = 0xFE;

  std::array<Piece, 256> single_{};
  std::vector<Piece> pair_;  // 60 lead bytes x 256 trail bytes
  std::vector<std::string> long_;
  std::size_t maxLen_ = 1;  // the longest result of one character
  bool asciiSame_ = true;
};

// ToCp932(FromCp932(bytes)): undefined bytes become "?", bytes the decoder drops are
// dropped, and a character CP932 has two codes for takes the one the encoder writes.
std::string RecodeCp932(std::string_view bytes);

// True when every character of the text has a CP932 form that reads back as itself,
// so a file stores the text as it is (not "?", not another character).
bool Cp932Holds(std::string_view utf8);

// The offset of the first byte at which `bytes` stops being CP932 text: a NUL, a byte
// or pair CP932 does not define, or a lead byte without its trail byte; npos when the
// whole of it is text. (FromCp932 reads past such bytes; a file taken in whole must not.)
std::size_t FirstNonCp932Text(std::string_view bytes);

// True for the first byte of a double-byte CP932 character.
bool IsCp932LeadByte(unsigned char b);

// The largest length <= n at which `bytes` can be cut without splitting a character.
std::size_t Cp932CutLength(std::string_view bytes, std::size_t n);

// The smallest start >= bytes.size() - n at which the tail of at most n bytes begins on
// a character boundary.
std::size_t Cp932TailStart(std::string_view bytes, std::size_t n);

}  // namespace krt
