// Writes the source of the suite's user dictionary of person names for MeCab: the
// person names of an SKK name dictionary (EUC-JP, "reading /surface;note/.../") whose
// surfaces the IPA dictionary has no person-name entry for (its Noun.name.csv, EUC-JP),
// as IPA-style lines in UTF-8 for mecab-dict-index (context ids left to it).
//
// Usage: make_name_dictionary SKK_NAMES IPA_SOURCE_FOLDER OUTPUT_CSV
//
// A surface the IPA dictionary has as another word (電子, 一番, a place) costs so much
// more that the free analysis keeps reading it as that word; only a parse constrained
// to person names takes it as a name.
// Only surfaces of two or more ideographs (and 々, ヶ, ノ) are taken: a name in kana reads
// as itself, and a single character would let the analysis read it in every compound.
// A surface listed under several readings keeps all of them; the earlier a surface
// stands among its reading's candidates, the cheaper it is, as SKK orders them.

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/Utf8.h"

namespace {

// EUC-JP to UTF-8; false for a line that does not convert.
bool FromEucJp(const std::string& in, std::string& out) {
  iconv_t cd = iconv_open("UTF-8", "EUC-JP");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out.assign(in.size() * 3 + 4, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char* dst = out.data();
  std::size_t dstLeft = out.size();
  bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  out.resize(out.size() - dstLeft);
  return ok;
}

bool IsIdeograph(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x3FFFF);
}

// What a name's surface may hold: ideographs, and 々 ヶ ノ between them (一ノ瀬).
bool IsNameChar(char32_t c) { return IsIdeograph(c) || c == 0x3005 || c == 0x30F6 || c == 0x30CE; }

// Characters of the text when every one passes the test; 0 otherwise.
template <typename Test>
std::size_t CountAll(const std::string& text, Test test) {
  std::size_t n = 0, i = 0;
  while (i < text.size()) {
    krt::Utf8Char u = krt::DecodeUtf8At(text, i);
    if (!u.ok || !test(u.c)) return 0;
    ++n;
    i += u.len;
  }
  return n;
}

std::string ToKatakana(const std::string& hiragana) {
  std::string out;
  std::size_t i = 0;
  while (i < hiragana.size()) {
    krt::Utf8Char u = krt::DecodeUtf8At(hiragana, i);
    krt::AppendUtf8(out, u.c >= 0x3041 && u.c <= 0x3096 ? u.c + 0x60 : u.c);
    i += u.len;
  }
  return out;
}

// The class of the IPA dictionary a note of the SKK dictionary stands for.
const char* ClassOf(const std::string& note) {
  bool family = note.rfind("姓", 0) == 0, given = note.rfind("名", 0) == 0;
  if (family && note.find(",名") == std::string::npos) return "姓";
  if (given && note.find(",姓") == std::string::npos) return "名";
  return "一般";
}

int BaseCost(const std::string& cls) { return cls == "姓" ? 7400 : cls == "名" ? 8200 : 7900; }
constexpr int kRankCost = 150;
constexpr int kOtherWordCost = 6000;

// The first field of every line of a dictionary source file; false when unreadable.
bool ReadSurfaces(const std::string& path, std::set<std::string>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string line, utf8;
  while (std::getline(in, line))
    if (FromEucJp(line, utf8)) out.insert(utf8.substr(0, utf8.find(',')));
  return true;
}

std::vector<std::string> SplitOn(const std::string& s, char sep) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t p = s.find(sep, start);
    out.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) return out;
    start = p + 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_name_dictionary SKK_NAMES IPA_SOURCE_FOLDER OUTPUT_CSV\n");
    return 2;
  }
  std::string ipa = argv[2];
  std::set<std::string> ipaNames, ipaWords;
  if (!ReadSurfaces(ipa + "/Noun.name.csv", ipaNames) || ipaNames.empty()) {
    std::fprintf(stderr, "name dictionary: no names in %s/Noun.name.csv\n", ipa.c_str());
    return 1;
  }
  std::error_code ec;
  for (const auto& file : std::filesystem::directory_iterator(ipa, ec))
    if (file.path().extension() == ".csv" && file.path().filename() != "Noun.name.csv")
      ReadSurfaces(file.path().string(), ipaWords);
  // (surface, reading) -> (class, cost)
  std::map<std::pair<std::string, std::string>, std::pair<std::string, int>> entries;
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "name dictionary: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string line, utf8;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';' || !FromEucJp(line, utf8)) continue;
    std::size_t space = utf8.find(" /");
    if (space == std::string::npos) continue;
    std::string reading = utf8.substr(0, space);
    if (!CountAll(reading, [](char32_t c) { return (c >= 0x3041 && c <= 0x3096) || c == 0x30FC; })) continue;
    std::vector<std::string> candidates = SplitOn(utf8.substr(space + 2), '/');
    int rank = 0;
    for (const std::string& c : candidates) {
      if (c.empty()) continue;
      std::size_t semi = c.find(';');
      std::string surface = c.substr(0, semi);
      std::string note = semi == std::string::npos ? std::string() : c.substr(semi + 1);
      int r = rank++;
      krt::Utf8Char first = krt::DecodeUtf8At(surface, 0);
      if (CountAll(surface, IsNameChar) < 2 || !IsIdeograph(first.c) || ipaNames.count(surface)) continue;
      std::string cls = ClassOf(note);
      int cost = BaseCost(cls) + kRankCost * std::min(r, 10) + (ipaWords.count(surface) ? kOtherWordCost : 0);
      auto key = std::make_pair(surface, ToKatakana(reading));
      auto it = entries.find(key);
      if (it == entries.end() || cost < it->second.second) entries[key] = {cls, cost};
    }
  }
  if (entries.empty()) {
    std::fprintf(stderr, "name dictionary: no names in %s\n", argv[1]);
    return 1;
  }
  std::string tmp = std::string(argv[3]) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    for (const auto& [key, value] : entries) {
      const auto& [surface, kana] = key;
      out << surface << ",,," << value.second << ",名詞,固有名詞,人名," << value.first << ",*,*," << surface << ','
          << kana << ',' << kana << '\n';
    }
    if (!out) {
      std::fprintf(stderr, "name dictionary: cannot write %s\n", tmp.c_str());
      return 1;
    }
  }
  if (std::rename(tmp.c_str(), argv[3]) != 0) {
    std::fprintf(stderr, "name dictionary: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
