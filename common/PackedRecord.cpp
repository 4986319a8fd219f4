#include "common/PackedRecord.h"

#include "common/Cp932.h"
#include "common/Text.h"

namespace krt {

std::string DecodeTextField(std::span<const uint8_t> bytes) {
  return FromCp932(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void EncodeTextField(std::span<uint8_t> bytes, std::string_view utf8) {
  std::string enc = ToCp932(utf8);
  std::size_t n = Cp932CutLength(enc, bytes.size());
  std::memcpy(bytes.data(), enc.data(), n);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(n), bytes.end(), uint8_t{' '});
}

std::string TrimmedFieldText(std::string_view decoded) { return FieldText(decoded, kTrimBoth); }

}  // namespace krt
