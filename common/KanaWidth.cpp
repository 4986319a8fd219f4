/*
 * Converts the width of UTF-8 text one character at a time, with one kana table behind both
 * directions. The first narrowing or widening call turns that table into lookup maps, which later
 * calls only read. Each converter decodes a character, appends its replacement or its original
 * bytes, and moves on by the bytes it consumed. The CP932 and reading forms go through the same
 * narrowing pass, so a mapping changed in the table reaches them too.
 */
#include "common/KanaWidth.h"

#include <unordered_map>
#include <utility>

#include "common/Cp932.h"
#include "common/Utf8.h"

namespace krt {
namespace {

char32_t FirstChar(std::string_view s) { return DecodeUtf8At(s, 0).c; }

// The kana table. `nearest` marks a full-width kana that has no half-width form of its
// own and borrows one; widening never produces those.
struct KanaPair {
  const char* full;
  const char* half;
  // When set, the pair stays out of the widening maps: ヵ narrows to ｶ, but ｶ widens to カ.
  bool nearest = false;
};

constexpr KanaPair kKana[] = {
    {"ァ", "ｧ"}, {"ア", "ｱ"}, {"ィ", "ｨ"}, {"イ", "ｲ"}, {"ゥ", "ｩ"}, {"ウ", "ｳ"}, {"ェ", "ｪ"}, {"エ", "ｴ"},
    {"ォ", "ｫ"}, {"オ", "ｵ"}, {"カ", "ｶ"}, {"ガ", "ｶﾞ"}, {"キ", "ｷ"}, {"ギ", "ｷﾞ"}, {"ク", "ｸ"}, {"グ", "ｸﾞ"},
    {"ケ", "ｹ"}, {"ゲ", "ｹﾞ"}, {"コ", "ｺ"}, {"ゴ", "ｺﾞ"}, {"サ", "ｻ"}, {"ザ", "ｻﾞ"}, {"シ", "ｼ"}, {"ジ", "ｼﾞ"},
    {"ス", "ｽ"}, {"ズ", "ｽﾞ"}, {"セ", "ｾ"}, {"ゼ", "ｾﾞ"}, {"ソ", "ｿ"}, {"ゾ", "ｿﾞ"}, {"タ", "ﾀ"}, {"ダ", "ﾀﾞ"},
    {"チ", "ﾁ"}, {"ヂ", "ﾁﾞ"}, {"ッ", "ｯ"}, {"ツ", "ﾂ"}, {"ヅ", "ﾂﾞ"}, {"テ", "ﾃ"}, {"デ", "ﾃﾞ"}, {"ト", "ﾄ"},
    {"ド", "ﾄﾞ"}, {"ナ", "ﾅ"}, {"ニ", "ﾆ"}, {"ヌ", "ﾇ"}, {"ネ", "ﾈ"}, {"ノ", "ﾉ"}, {"ハ", "ﾊ"}, {"バ", "ﾊﾞ"},
    {"パ", "ﾊﾟ"}, {"ヒ", "ﾋ"}, {"ビ", "ﾋﾞ"}, {"ピ", "ﾋﾟ"}, {"フ", "ﾌ"}, {"ブ", "ﾌﾞ"}, {"プ", "ﾌﾟ"}, {"ヘ", "ﾍ"},
    {"ベ", "ﾍﾞ"}, {"ペ", "ﾍﾟ"}, {"ホ", "ﾎ"}, {"ボ", "ﾎﾞ"}, {"ポ", "ﾎﾟ"}, {"マ", "ﾏ"}, {"ミ", "ﾐ"}, {"ム", "ﾑ"},
    {"メ", "ﾒ"}, {"モ", "ﾓ"}, {"ャ", "ｬ"}, {"ヤ", "ﾔ"}, {"ュ", "ｭ"}, {"ユ", "ﾕ"}, {"ョ", "ｮ"}, {"ヨ", "ﾖ"},
    {"ラ", "ﾗ"}, {"リ", "ﾘ"}, {"ル", "ﾙ"}, {"レ", "ﾚ"}, {"ロ", "ﾛ"}, {"ワ", "ﾜ"}, {"ヲ", "ｦ"}, {"ン", "ﾝ"},
    {"ヴ", "ｳﾞ"}, {"ヷ", "ﾜﾞ"}, {"ヸ", "ｲﾞ"}, {"ヹ", "ｴﾞ"}, {"ヺ", "ｦﾞ"},
    {"ヮ", "ﾜ", true}, {"ヰ", "ｲ", true}, {"ヱ", "ｴ", true}, {"ヵ", "ｶ", true}, {"ヶ", "ｹ", true},
    {"ー", "ｰ"}, {"・", "･"}, {"「", "｢"}, {"」", "｣"}, {"、", "､"}, {"。", "｡"}, {"゛", "ﾞ"}, {"゜", "ﾟ"},
};

// ASCII characters whose full-width form in CP932 texts is not the one of the U+FF01
// block; both forms narrow, widening writes these.
constexpr std::pair<char32_t, char> kCp932Symbols[] = {{U'￥', '\\'}, {U'’', '\''}, {U'”', '"'}};

constexpr char32_t kIdeographicSpace = 0x3000;
constexpr char32_t kVoicedMark = 0xFF9E;
constexpr char32_t kSemiVoicedMark = 0xFF9F;

struct Tables {
  std::unordered_map<char32_t, std::string> narrow;   // full-width kana -> half-width text
  std::unordered_map<char32_t, char32_t> widen;       // half-width kana -> full-width
  std::unordered_map<char32_t, char32_t> voiced;      // half-width base -> with ﾞ
  std::unordered_map<char32_t, char32_t> semiVoiced;  // half-width base -> with ﾟ

  Tables() {
    for (const auto& k : kKana) {
      char32_t full = FirstChar(k.full);
      narrow.emplace(full, k.half);
      if (k.nearest) continue;
      std::string_view half = k.half;
      Utf8Char base = DecodeUtf8At(half, 0);
      // A one-character half form fills its whole string. ｶﾞ does not, so its second character
      // picks the map and ガ is stored under the base ｶ. The lone marks ﾞ and ﾟ are one character
      // each and land in widen.
      if (base.len == half.size()) {
        widen.emplace(base.c, full);
      } else {
        char32_t mark = DecodeUtf8At(half, base.len).c;
        (mark == kVoicedMark ? voiced : semiVoiced).emplace(base.c, full);
      }
    }
  }
};

const Tables& GetTables() {
  // Built once, on the first call. The language makes that initialisation thread-safe, and the
  // maps are const afterwards.
  static const Tables tables;
  return tables;
}

}  // namespace

std::string NarrowText(std::string_view text) {
  const Tables& t = GetTables();
  std::string out;
  // A starting size, not a bound: ガ takes 3 bytes and becomes ｶﾞ with 6.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char d = DecodeUtf8At(text, i);
    // A malformed byte is copied as it is and decoding resumes at the very next byte.
    if (!d.ok) {
      out.push_back(text[i++]);
      continue;
    }
    char32_t c = d.c;
    if (c >= 0xFF01 && c <= 0xFF5E) {
      // Ａ is U+FF21: 0xFF21 - 0xFF01 + 0x21 = 0x41, the ASCII A.
      out.push_back(static_cast<char>(c - 0xFF01 + 0x21));
    } else if (c == kIdeographicSpace) {
      out.push_back(' ');
    } else if (auto it = t.narrow.find(c); it != t.narrow.end()) {
      out += it->second;
    } else {
      bool done = false;
      for (auto [wide, ascii] : kCp932Symbols) {
        if (c == wide) {
          out.push_back(ascii);
          done = true;
          break;
        }
      }
      if (!done) out.append(text.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

std::string NarrowCp932(std::string_view bytes) {
  static const Cp932CharRule narrow([](std::string_view utf8) { return NarrowText(utf8); });
  return narrow.Apply(bytes);
}

std::string HiraganaToKatakana(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    Utf8Char d = DecodeUtf8At(text, i);
    // Katakana lie 0x60 above hiragana: か U+304B becomes カ U+30AB. The marks ゛ and ゜ (U+309B,
    // U+309C) must stay outside the ranges, since the same shift would turn them into ・ and ー.
    if (d.ok && ((d.c >= 0x3041 && d.c <= 0x3096) || d.c == 0x309D || d.c == 0x309E)) {
      AppendUtf8(out, d.c + 0x60);
    } else {
      out.append(text.substr(i, d.len));
    }
    i += d.len;
  }
  return out;
}

// Hiragana must be converted first because the narrowing table holds only katakana: が becomes ガ,
// then ｶﾞ.
std::string ToHalfWidthKatakana(std::string_view text) { return NarrowText(HiraganaToKatakana(text)); }

std::string WidenText(std::string_view text, std::vector<std::size_t>* sourceOffsets) {
  const Tables& t = GetTables();
  std::string out;
  // Enough for the largest growth, one ASCII byte becoming a three-byte character.
  out.reserve(text.size() * 3);
  if (sourceOffsets) sourceOffsets->clear();
  for (std::size_t i = 0; i < text.size();) {
    std::size_t before = out.size();
    Utf8Char d = DecodeUtf8At(text, i);
    std::size_t used = d.len;
    if (!d.ok) {
      out.push_back(text[i]);
    } else if (d.c == ' ') {
      AppendUtf8(out, kIdeographicSpace);
    } else if (d.c > 0x20 && d.c < 0x7F) {
      char32_t wide = d.c - 0x21 + 0xFF01;
      // The symbol list overrides the computed form, so a backslash gives ￥ and not U+FF3C.
      for (auto [w, ascii] : kCp932Symbols)
        if (static_cast<char32_t>(ascii) == d.c) wide = w;
      AppendUtf8(out, wide);
    } else if (auto it = t.widen.find(d.c); it != t.widen.end()) {
      char32_t full = it->second;
      // Looks one character ahead for a mark. Where the pair has no joined form, as in ｱﾞ, the
      // mark is not consumed and the next round writes it as ゛.
      if (i + d.len < text.size()) {
        Utf8Char mark = DecodeUtf8At(text, i + d.len);
        if (mark.ok && (mark.c == kVoicedMark || mark.c == kSemiVoicedMark)) {
          const auto& joined = mark.c == kVoicedMark ? t.voiced : t.semiVoiced;
          if (auto j = joined.find(d.c); j != joined.end()) {
            full = j->second;
            used += mark.len;
          }
        }
      }
      AppendUtf8(out, full);
    } else {
      out.append(text.substr(i, d.len));
    }
    // Every byte written this round maps to the start of its source, for a joined pair the base:
    // ｶﾞ at offset 0 gives three entries of 0, and the next character starts at 6.
    if (sourceOffsets) sourceOffsets->insert(sourceOffsets->end(), out.size() - before, i);
    i += used;
  }
  if (sourceOffsets) sourceOffsets->push_back(text.size());
  return out;
}

}  // namespace krt
