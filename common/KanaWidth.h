#pragma once
// Character width conversions of our own table: full-width katakana, digits, letters
// and symbols to their half-width forms and back, and hiragana to half-width katakana
// for readings. Search keys and readings both go through these, so a name typed in
// either width finds the same entry. Only the characters listed in the table change;
// everything else (kanji, hiragana in NarrowText, ...) passes unchanged. Texts are UTF-8.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace krt {

// Full-width to half-width: katakana (small kana included) to half-width katakana, a
// voiced or semi-voiced katakana to its base and the separate mark (ガ -> ｶﾞ, ヴ -> ｳﾞ,
// パ -> ﾊﾟ), ー ・ 「 」 、 。 ゛ ゜ to ｰ ･ ｢ ｣ ､ ｡ ﾞ ﾟ, the full-width ASCII forms
// (！ to ～) and ’ ” ￥ to ASCII, and the ideographic space to " ". Katakana without a
// half-width form of their own take the nearest one (ヵ -> ｶ, ヶ -> ｹ, ヮ -> ﾜ, ヰ -> ｲ,
// ヱ -> ｴ).
std::string NarrowText(std::string_view text);

// NarrowText on CP932 bytes: ToCp932(NarrowText(FromCp932(bytes))), without the round
// trip (Cp932CharRule).
std::string NarrowCp932(std::string_view bytes);

// Hiragana to katakana (ゝ ゞ to ヽ ヾ); nothing else changes.
std::string HiraganaToKatakana(std::string_view text);

// The reading form: hiragana and katakana to half-width katakana, then NarrowText.
std::string ToHalfWidthKatakana(std::string_view text);

// Half-width to full-width, the inverse of NarrowText: ASCII 0x21-0x7E to the
// full-width forms (with \ ' " as ￥ ’ ”), " " to the ideographic space, half-width
// katakana to full-width, a base followed by ﾞ or ﾟ joined into one voiced character
// when one exists (ｶﾞ -> ガ, ｳﾞ -> ヴ); a lone mark becomes ゛ or ゜.
// When sourceOffsets is given it receives, for every byte of the result, the byte
// offset in `text` of the character it came from, and one more entry, text.size(), for
// the end; so a range found in the result maps back onto the text.
std::string WidenText(std::string_view text, std::vector<std::size_t>* sourceOffsets = nullptr);

}  // namespace krt
