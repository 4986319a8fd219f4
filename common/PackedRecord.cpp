#include "common/PackedRecord.h"

#include "common/Cp932.h"
#include "common/Text.h"

namespace krt {

std::string DecodeTextField(std::span<const uint8_t> bytes) {
  return FromCp932(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void EncodeTextField(std::span<uint8_t> bytes, std::string_view utf8) { PutCp932Field(bytes, ToCp932(utf8)); }

void PutCp932Field(std::span<uint8_t> field, std::string_view bytes) {
  const std::size_t n = Cp932CutLength(bytes, field.size());
  // An empty text may have no bytes at all behind it (memcpy from null is undefined).
  if (n > 0) std::memcpy(field.data(), bytes.data(), n);
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), uint8_t{' '});
}

std::string TrimmedFieldText(std::string_view decoded) { return FieldText(decoded, kTrimBoth); }

}  // namespace krt
