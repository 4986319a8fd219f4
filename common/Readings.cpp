#include "common/Readings.h"

#include <algorithm>
#include <vector>

#include "common/KanaWidth.h"
#include "common/Text.h"
#include "common/Utf8.h"

namespace krt {
namespace {

struct CompanyWord {
  const char* word;
  int group;
};

// Searched in this order; the first one found is the one handled.
constexpr CompanyWord kCompanyWords[] = {
    {"㈱", 1},       {"㏍", 1},     {"（株）", 1},         {"株式会社", 1}, {"有限会社", 2},     {"（有）", 2},
    {"㈲", 2},       {"合資会社", 3}, {"（資）", 3},         {"合名会社", 4}, {"（名）", 4},       {"相互会社", 5},
    {"（相）", 5},   {"財団法人", 6}, {"（財）", 6},         {"社団法人", 7}, {"（社）", 7},       {"農業協同組合", 8},
    {"農協", 8},     {"消費生活協同組合", 9}, {"生協", 9}, {"漁業協同組合", 10}, {"漁協", 10},
};

struct CompanyGroup {
  const char* full;
  const char* shortForm;
};

constexpr CompanyGroup kCompanyGroups[] = {
    {"株式会社", "(株)"},         {"有限会社", "(有)"},     {"合資会社", "(合資)"}, {"合名会社", "(合名)"},
    {"相互会社", "(相互)"},       {"財団法人", "(財団)"},   {"社団法人", "(社団)"}, {"農業協同組合", "(農協)"},
    {"消費生活協同組合", "(生協)"}, {"漁業協同組合", "(漁協)"},
};

enum class CompanyAction { kRemove, kExpand, kAbbreviate };

struct Variant {
  char32_t from, to;
};

// Variant forms of kanji, mostly those of the CP932 extensions that names are written
// with, and the common form a dictionary knows them by; sorted by the variant.
constexpr Variant kVariants[] = {
    {0x519D, 0x5B9C},  // 冝 宜
    {0x51A8, 0x5BCC},  // 冨 富
    {0x51DE, 0x7199},  // 凞 熙
    {0x570B, 0x56FD},  // 國 国
    {0x5713, 0x5186},  // 圓 円
    {0x589E, 0x5897},  // 增 増
    {0x58FD, 0x5BFF},  // 壽 寿
    {0x5BEC, 0x5BDB},  // 寬 寛
    {0x5CEF, 0x5CF0},  // 峯 峰
    {0x5D5C, 0x5D0E},  // 嵜 崎
    {0x5D8B, 0x5CF6},  // 嶋 島
    {0x5EE3, 0x5E83},  // 廣 広
    {0x5FB7, 0x5FB3},  // 德 徳
    {0x6085, 0x60A6},  // 悅 悦
    {0x60E0, 0x6075},  // 惠 恵
    {0x654E, 0x6559},  // 敎 教
    {0x663B, 0x6602},  // 昻 昂
    {0x66FA, 0x66F9},  // 曺 曹
    {0x66FB, 0x6607},  // 曻 昇
    {0x6766, 0x6749},  // 杦 杉
    {0x6801, 0x67F3},  // 栁 柳
    {0x6852, 0x6851},  // 桒 桑
    {0x69AE, 0x6804},  // 榮 栄
    {0x6A6B, 0x6A2A},  // 橫 横
    {0x6AFB, 0x685C},  // 櫻 桜
    {0x6DF8, 0x6E05},  // 淸 清
    {0x6FA4, 0x6CA2},  // 澤 沢
    {0x6FF1, 0x6D5C},  // 濱 浜
    {0x6FF5, 0x6D5C},  // 濵 浜
    {0x7028, 0x702C},  // 瀨 瀬
    {0x7147, 0x8F1D},  // 煇 輝
    {0x7501, 0x74F6},  // 甁 瓶
    {0x752F, 0x5BE7},  // 甯 寧
    {0x771E, 0x771F},  // 眞 真
    {0x7DA0, 0x7DD1},  // 綠 緑
    {0x7DD6, 0x7DD2},  // 緖 緒
    {0x7FA1, 0x7FA8},  // 羡 羨
    {0x85B0, 0x85AB},  // 薰 薫
    {0x85CF, 0x8535},  // 藏 蔵
    {0x88F5, 0x88F4},  // 裵 裴
    {0x8CF4, 0x983C},  // 賴 頼
    {0x8D12, 0x8CE2},  // 贒 賢
    {0x9089, 0x8FBA},  // 邉 辺
    {0x908A, 0x8FBA},  // 邊 辺
    {0x90DE, 0x90CE},  // 郞 郎
    {0x9115, 0x90F7},  // 鄕 郷
    {0x9206, 0x925B},  // 鈆 鉛
    {0x969D, 0x5CF6},  // 隝 島
    {0x974D, 0x9DB4},  // 靍 鶴
    {0x974F, 0x9DB4},  // 靏 鶴
    {0x9751, 0x9752},  // 靑 青
    {0x9AD9, 0x9AD8},  // 髙 高
    {0x9ED1, 0x9ED2},  // 黑 黒
    {0x9F4A, 0x6589},  // 齊 斉
    {0x9F4B, 0x658E},  // 齋 斎
    {0xF929, 0x6717},  // 朗 朗
    {0xF9DC, 0x9686},  // 隆 隆
    {0xFA10, 0x585A},  // 塚 塚
    {0xFA11, 0x5D0E},  // 﨑 崎
    {0xFA12, 0x6674},  // 晴 晴
    {0xFA14, 0x6B05},  // 﨔 欅
    {0xFA15, 0x7199},  // 凞 熙
    {0xFA16, 0x732A},  // 猪 猪
    {0xFA17, 0x76CA},  // 益 益
    {0xFA18, 0x793C},  // 礼 礼
    {0xFA19, 0x795E},  // 神 神
    {0xFA1A, 0x7965},  // 祥 祥
    {0xFA1B, 0x798F},  // 福 福
    {0xFA1C, 0x9756},  // 靖 靖
    {0xFA1D, 0x7CBE},  // 精 精
    {0xFA1E, 0x7FBD},  // 羽 羽
    {0xFA20, 0x8612},  // 蘒 蘒
    {0xFA22, 0x8AF8},  // 諸 諸
    {0xFA25, 0x9038},  // 逸 逸
    {0xFA26, 0x90FD},  // 都 都
    {0xFA2A, 0x98EF},  // 飯 飯
    {0xFA2B, 0x98FC},  // 飼 飼
    {0xFA2C, 0x9928},  // 館 館
    {0xFA2D, 0x9DB4},  // 鶴 鶴
    {0x20BB7, 0x5409},  // 𠮷 吉
};

// The copy the company-type words are searched in: full-width, upper case, with the
// offset in the text of every byte.
std::string SearchCopy(std::string_view text, std::vector<std::size_t>& offsets) {
  std::string copy = WidenText(text, &offsets);
  for (std::size_t i = 0; i + 2 < copy.size(); ++i) {
    auto b1 = static_cast<unsigned char>(copy[i + 1]), b2 = static_cast<unsigned char>(copy[i + 2]);
    if (static_cast<unsigned char>(copy[i]) == 0xEF && b1 == 0xBD && b2 >= 0x81 && b2 <= 0x9A) {  // ａ-ｚ
      copy[i + 1] = static_cast<char>(0xBC);
      copy[i + 2] = static_cast<char>(b2 + 0x20);
    }
  }
  return copy;
}

bool HandleCompanyType(std::string_view text, CompanyAction action, std::string& result) {
  std::vector<std::size_t> offsets;
  std::string copy = SearchCopy(text, offsets);
  for (const auto& w : kCompanyWords) {
    std::string_view word = w.word;
    std::size_t p = copy.find(word);
    if (p == std::string::npos) continue;
    std::size_t from = offsets[p], to = offsets[p + word.size()];
    const CompanyGroup& g = kCompanyGroups[w.group - 1];
    std::string joined(text.substr(0, from));
    joined += action == CompanyAction::kRemove ? " " : action == CompanyAction::kExpand ? g.full : g.shortForm;
    joined += text.substr(to);
    result = TrimSpaces(joined);
    return true;
  }
  result = std::string(text);
  return true;
}

std::string Join(const std::vector<std::string>& chars, std::size_t from, std::size_t count) {
  std::string out;
  for (std::size_t i = from; i < from + count; ++i) out += chars[i];
  return out;
}

class NameReader {
 public:
  NameReader(const ReadingSource& source, int mode) : source_(source), mode_(mode) {}

  std::string Read(std::string_view word, NamePart part = NamePart::kUnknown) {
    std::string r;
    GetWordReading(source_, word, r, mode_, part);
    return r;
  }

  // The word read whole, or through the "ｱ" before it; false when neither reads.
  bool ReadWhole(std::string_view word, NamePart part, std::string& out) {
    std::string r = Read(word, part);
    if (!r.empty()) {
      out += r;
      return true;
    }
    r = Read("ｱ" + std::string(word));
    if (!r.empty()) {
      out += SplitFirst(r);
      return true;
    }
    return false;
  }

  // Leading pieces from the longest down, the whole word excluded; what cannot be read
  // even by its first character is dropped. True when every character was read.
  bool ReadPieces(std::string_view word, std::string& out) {
    std::vector<std::string> chars = SplitUtf8Chars(word);
    std::size_t start = 0;
    std::size_t longest = chars.empty() ? 0 : chars.size() - 1;
    while (start < chars.size()) {
      bool found = false;
      for (std::size_t len = longest; len >= 1; --len) {
        std::string r = Read(Join(chars, start, len));
        if (!r.empty()) {
          out += r;
          start += len;
          found = true;
          break;
        }
      }
      if (!found) break;
      longest = chars.size() - start;
    }
    return start == chars.size();
  }

  // With the company-type word removed, a word that was nothing but that word.
  bool OnlyCompanyType(std::string_view word) const {
    if (mode_ != kCompanyTypeRemove || TrimSpaces(word).empty()) return false;
    std::string removed;
    RemoveCompanyType(word, removed);
    return removed.empty();
  }

 private:
  static std::string SplitFirst(const std::string& r) {
    std::vector<std::string> chars = SplitUtf8Chars(r);
    return chars.empty() ? std::string() : r.substr(chars[0].size());
  }

  const ReadingSource& source_;
  int mode_;
};

// The words of a name between its separators, as MakeFurigana finds them.
std::vector<std::string_view> Words(std::string_view name) {
  std::vector<std::string_view> words;
  constexpr std::string_view kWideSpace = "　";
  while (true) {
    std::size_t p = name.find(' ');
    std::size_t sepLen = 1;
    if (p == std::string_view::npos) {
      p = name.find(kWideSpace);
      sepLen = kWideSpace.size();
    }
    if (p == std::string_view::npos) {
      if (!name.empty()) words.push_back(name);
      return words;
    }
    if (p > 0) words.push_back(name.substr(0, p));
    name.remove_prefix(p + sepLen);
  }
}

}  // namespace

bool RemoveCompanyType(std::string_view text, std::string& result) {
  return HandleCompanyType(text, CompanyAction::kRemove, result);
}

bool ExpandCompanyType(std::string_view text, std::string& result) {
  return HandleCompanyType(text, CompanyAction::kExpand, result);
}

bool AbbreviateCompanyType(std::string_view text, std::string& result) {
  return HandleCompanyType(text, CompanyAction::kAbbreviate, result);
}

std::string FoldVariantKanji(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    Utf8Char u = DecodeUtf8At(text, i);
    const Variant* v = std::lower_bound(std::begin(kVariants), std::end(kVariants), u.c,
                                        [](const Variant& a, char32_t c) { return a.from < c; });
    if (u.ok && v != std::end(kVariants) && v->from == u.c)
      AppendUtf8(out, v->to);
    else
      out.append(text.substr(i, u.len));
    i += u.len;
  }
  return out;
}

bool GetWordReading(const ReadingSource& source, std::string_view word, std::string& reading, int mode) {
  return GetWordReading(source, word, reading, mode, NamePart::kUnknown);
}

bool GetWordReading(const ReadingSource& source, std::string_view word, std::string& reading, int mode,
                    NamePart part) {
  reading.clear();
  if (!source.Available()) return false;
  std::string text;
  switch (mode) {
    case kCompanyTypeRemove: RemoveCompanyType(word, text); break;
    case kCompanyTypeExpand: ExpandCompanyType(word, text); break;
    case kCompanyTypeAbbreviate: AbbreviateCompanyType(word, text); break;
    default: text = std::string(word); break;
  }
  text = FoldVariantKanji(text);
  // A person's name is read as one, where the dictionary has it, before the analysis
  // is free to read its characters as common words (平野 ﾋﾗﾉ, not ﾍｲﾔ).
  std::vector<std::string> candidates = source.NameReadings(text, part);
  if (candidates.empty()) candidates = source.Readings(text);
  if (!candidates.empty()) reading = ToHalfWidthKatakana(candidates.front());
  return true;
}

bool MakeFurigana(const ReadingSource& source, std::string_view name, std::string& reading, int mode) {
  if (!source.Available()) return false;
  NameReader reader(source, mode);
  // Of a name of two words (company-type words left out), the first is taken for the
  // family name and the second for the given name.
  std::vector<std::string_view> nameWords;
  for (std::string_view w : Words(name))
    if (!reader.OnlyCompanyType(w)) nameWords.push_back(w);
  auto partOf = [&](std::string_view word) {
    if (nameWords.size() != 2) return NamePart::kUnknown;
    if (word.data() == nameWords[0].data()) return NamePart::kFamily;
    if (word.data() == nameWords[1].data()) return NamePart::kGiven;
    return NamePart::kUnknown;
  };
  std::string out;
  bool whole = true;               // every word read to its end
  bool spaceOfSeparator = false;  // the reading ends in the space of the separator before `rest`
  std::string_view rest = name;
  constexpr std::string_view kWideSpace = "　";
  while (true) {
    std::size_t p = rest.find(' ');
    std::size_t sepLen = 1;
    if (p == std::string_view::npos) {
      p = rest.find(kWideSpace);
      sepLen = kWideSpace.size();
    }
    if (p == 0) {
      out += ' ';
      spaceOfSeparator = true;
      rest.remove_prefix(sepLen);
      continue;
    }
    std::string_view word = p == std::string_view::npos ? rest : rest.substr(0, p);
    bool last = p == std::string_view::npos;
    if (reader.OnlyCompanyType(word)) {
      // Left out with the one space it would stand between.
      if (last && spaceOfSeparator) out.pop_back();
    } else if (reader.ReadWhole(word, partOf(word), out)) {
      if (!last) out += ' ';
      spaceOfSeparator = !last;
    } else {
      if (!reader.ReadPieces(word, out)) whole = false;
      spaceOfSeparator = false;
    }
    if (last) break;
    rest.remove_prefix(p + sepLen);
  }
  // A reading that misses a word, or a part of one, would replace what the operator
  // typed with something wrong: the reading field keeps its text instead.
  if (!whole || TrimSpaces(out).empty()) return false;
  reading = std::move(out);
  return true;
}

bool MakeFurigana(std::string_view name, std::string& reading, int mode) {
  return MakeFurigana(SystemReadingSource(), name, reading, mode);
}

}  // namespace krt
