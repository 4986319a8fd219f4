#pragma once
// A packed fixed-size record as stored in a slot file: the raw bytes, with typed
// accessors through field descriptors. Bytes that no descriptor names round-trip
// unchanged, so a program never destroys what a newer or older program stored there.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace krt {

struct TextField { std::size_t offset, width; };
struct TextArray { std::size_t offset, width, count; constexpr TextField operator[](std::size_t i) const { return {offset + i * width, width}; } };
struct ByteField { std::size_t offset; };
struct ByteArray { std::size_t offset, count; constexpr ByteField operator[](std::size_t i) const { return {offset + i}; } };
struct Int16Field { std::size_t offset; };
struct Int16Array { std::size_t offset, count; constexpr Int16Field operator[](std::size_t i) const { return {offset + 2 * i}; } };
struct Int32Field { std::size_t offset; };
struct Int32Array { std::size_t offset, count; constexpr Int32Field operator[](std::size_t i) const { return {offset + 4 * i}; } };
// An 8-byte currency value: a signed count of ten-thousandths.
struct CurrencyField { std::size_t offset; };
struct FloatField { std::size_t offset; };

// Flags stored as 16-bit integers: -1 yes, 0 no.
constexpr int16_t kFlagYes = -1;
constexpr int16_t kFlagNo = 0;

// Text of a field: CP932 decoded whole (NULs and padding included; FieldText cuts).
std::string DecodeTextField(std::span<const uint8_t> bytes);
// Stores text as CP932, cut to the width without splitting a character, space-padded.
void EncodeTextField(std::span<uint8_t> bytes, std::string_view utf8);
// The same with the text's CP932 bytes: left-aligned, cut without splitting a
// character and padded with spaces.
void PutCp932Field(std::span<uint8_t> field, std::string_view bytes);

template <std::size_t N>
class PackedRecord {
 public:
  static constexpr std::size_t kSize = N;

  std::span<uint8_t> Bytes() { return bytes_; }
  std::span<const uint8_t> Bytes() const { return bytes_; }
  void Clear() { bytes_.fill(0); }
  bool IsBlank() const {
    for (uint8_t b : bytes_)
      if (b != 0) return false;
    return true;
  }
  bool operator==(const PackedRecord&) const = default;

  std::string Get(TextField f) const { return DecodeTextField(Span(f.offset, f.width)); }
  // The text cut at its first NUL and trimmed of spaces on both sides.
  std::string Trimmed(TextField f) const;
  void Set(TextField f, std::string_view utf8) { EncodeTextField(Span(f.offset, f.width), utf8); }
  // A text already in its CP932 form (a search key built from a record's bytes).
  void SetCp932(TextField f, std::string_view bytes) { PutCp932Field(Span(f.offset, f.width), bytes); }
  // Raw bytes of a text field, as stored.
  std::string_view Raw(TextField f) const { return {reinterpret_cast<const char*>(bytes_.data() + f.offset), f.width}; }
  void SetRaw(TextField f, std::string_view raw) {
    auto s = Span(f.offset, f.width);
    std::fill(s.begin(), s.end(), uint8_t{0});
    std::memcpy(s.data(), raw.data(), std::min(raw.size(), f.width));
  }

  uint8_t Get(ByteField f) const { return bytes_[f.offset]; }
  void Set(ByteField f, uint8_t v) { bytes_[f.offset] = v; }
  int16_t Get(Int16Field f) const { return Load<int16_t>(f.offset); }
  void Set(Int16Field f, int16_t v) { Store(f.offset, v); }
  int32_t Get(Int32Field f) const { return Load<int32_t>(f.offset); }
  void Set(Int32Field f, int32_t v) { Store(f.offset, v); }
  int64_t Get(CurrencyField f) const { return Load<int64_t>(f.offset); }
  void Set(CurrencyField f, int64_t v) { Store(f.offset, v); }
  float Get(FloatField f) const { return Load<float>(f.offset); }
  void Set(FloatField f, float v) { Store(f.offset, v); }

 private:
  std::span<uint8_t> Span(std::size_t off, std::size_t len) { return std::span<uint8_t>(bytes_).subspan(off, len); }
  std::span<const uint8_t> Span(std::size_t off, std::size_t len) const {
    return std::span<const uint8_t>(bytes_).subspan(off, len);
  }
  // Little-endian on disk; the suite runs on little-endian machines only.
  template <class T>
  T Load(std::size_t off) const {
    T v;
    std::memcpy(&v, bytes_.data() + off, sizeof v);
    return v;
  }
  template <class T>
  void Store(std::size_t off, T v) {
    std::memcpy(bytes_.data() + off, &v, sizeof v);
  }

  std::array<uint8_t, N> bytes_{};
};

std::string TrimmedFieldText(std::string_view decoded);

template <std::size_t N>
std::string PackedRecord<N>::Trimmed(TextField f) const {
  return TrimmedFieldText(Get(f));
}

// Currency values are kept as ten-thousandths.
constexpr int64_t kCurrencyScale = 10000;
constexpr int64_t CurrencyFromWhole(int64_t whole) { return whole * kCurrencyScale; }

static_assert(std::endian::native == std::endian::little, "the record files are little-endian");

}  // namespace krt
