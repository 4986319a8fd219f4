#include "common/Readings.h"

#include <vector>

#include "common/KanaWidth.h"
#include "common/Text.h"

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

  std::string Read(std::string_view word) {
    std::string r;
    GetWordReading(source_, word, r, mode_);
    return r;
  }

  // The word read whole, or through the "ｱ" before it; false when neither reads.
  bool ReadWhole(std::string_view word, std::string& out) {
    std::string r = Read(word);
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
  // even by its first character is dropped.
  void ReadPieces(std::string_view word, std::string& out) {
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

bool GetWordReading(const ReadingSource& source, std::string_view word, std::string& reading, int mode) {
  reading.clear();
  if (!source.Available()) return false;
  std::string text;
  switch (mode) {
    case kCompanyTypeRemove: RemoveCompanyType(word, text); break;
    case kCompanyTypeExpand: ExpandCompanyType(word, text); break;
    case kCompanyTypeAbbreviate: AbbreviateCompanyType(word, text); break;
    default: text = std::string(word); break;
  }
  std::vector<std::string> candidates = source.Readings(text);
  if (!candidates.empty()) reading = ToHalfWidthKatakana(candidates.front());
  return true;
}

bool MakeFurigana(const ReadingSource& source, std::string_view name, std::string& reading, int mode) {
  if (!source.Available()) return false;
  NameReader reader(source, mode);
  std::string out;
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
    } else if (reader.ReadWhole(word, out)) {
      if (!last) out += ' ';
      spaceOfSeparator = !last;
    } else {
      reader.ReadPieces(word, out);
      spaceOfSeparator = false;
    }
    if (last) break;
    rest.remove_prefix(p + sepLen);
  }
  reading = std::move(out);
  return true;
}

bool MakeFurigana(std::string_view name, std::string& reading, int mode) {
  return MakeFurigana(SystemReadingSource(), name, reading, mode);
}

}  // namespace krt
