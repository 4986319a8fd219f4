// Writes the source of the suite's user dictionary of person names for MeCab, as
// IPA-style lines in UTF-8 for mecab-dict-index (context ids left to it), from the
// person names of one or more packaged dictionaries:
//   --skk FILE     an SKK name dictionary (EUC-JP, "reading /surface;note/.../")
//   --anthy FILE   the person-name entries (#JN) of a compiled anthy dictionary, with
//                  their frequencies
//   --unidic FILE  the person-name entries of a UniDic lexicon (UTF-8 CSV), with costs
// and the IPA dictionary's own sources (EUC-JP): its Noun.name.csv says which names it
// has, the other files which words.
//
// Usage: make_name_dictionary [--skk FILE] [--anthy FILE] [--unidic FILE] IPA_SOURCE_FOLDER OUTPUT_CSV
//
// A source that is missing, damaged or holds no names stops the tool with a message and
// no output: the build then fails instead of shipping readings from part of a source.
//
// Only surfaces of two or more ideographs (and 々, ヶ, ノ) are taken: a name in kana reads
// as itself, and a single character would let the analysis read it in every compound.
// Where a surface has several readings, the one most of the dictionaries put first for
// it comes first (a dictionary puts first the reading of its highest frequency or lowest
// cost; the IPA dictionary counts too), then by anthy's frequency, UniDic's cost and the
// IPA dictionary's cost. A surface the IPA dictionary has no person-name entry for gets
// every reading, cheaper the earlier it comes; one it has gets an entry of the first
// reading just below the IPA entry's cost where the IPA dictionary puts another first.
// A surface the IPA dictionary has as another word (電子, 一番, a place) costs so much
// more that the free analysis keeps reading it as that word; only a parse constrained to
// person names takes it as a name.

#include <iconv.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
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

bool IsNameSurface(const std::string& surface) {
  return CountAll(surface, IsNameChar) >= 2 && IsIdeograph(krt::DecodeUtf8At(surface, 0).c);
}

bool IsHiragana(char32_t c) { return (c >= 0x3041 && c <= 0x3096) || c == 0x30FC; }
bool IsKatakana(char32_t c) { return (c >= 0x30A1 && c <= 0x30F6) || c == 0x30FC; }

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

bool ParseInt(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  out = std::strtol(s.c_str(), &end, 10);
  return *end == '\0';
}

// What the dictionaries say of one reading of one surface.
struct Reading {
  std::set<std::string> classes;  // 姓, 名, 一般 as the dictionaries class it
  int skkRank = -1;               // place among the SKK candidates of its reading
  long anthyFrequency = 0;        // 0 when anthy has none
  long unidicCost = LONG_MAX;
  std::map<std::string, long> ipaCost;  // class -> the IPA dictionary's cost
  long IpaCost() const {
    long c = LONG_MAX;
    for (const auto& [cls, cost] : ipaCost) c = std::min(c, cost);
    return c;
  }
};

// surface -> katakana reading -> what is known
using Names = std::map<std::string, std::map<std::string, Reading>>;

struct Failure {
  std::string message;
};

[[noreturn]] void Fail(const std::string& message) { throw Failure{message}; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) Fail("cannot read " + path);
  return s.str();
}

// The first field of every line of an IPA dictionary source file.
void ReadIpaSurfaces(const std::string& path, std::set<std::string>& out) {
  std::ifstream in(path, std::ios::binary);
  std::string line, utf8;
  while (std::getline(in, line))
    if (FromEucJp(line, utf8)) out.insert(utf8.substr(0, utf8.find(',')));
}

// The IPA dictionary's person names with their classes and costs.
std::size_t ReadIpaNames(const std::string& path, Names& names) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  std::string line, utf8;
  std::size_t n = 0;
  while (std::getline(in, line)) {
    if (!FromEucJp(line, utf8)) continue;
    std::vector<std::string> f = SplitOn(utf8, ',');
    long cost = 0;
    if (f.size() < 12 || f[6] != "人名" || !ParseInt(f[3], cost)) continue;
    Reading& r = names[f[0]][f[11]];
    auto it = r.ipaCost.find(f[7]);
    if (it == r.ipaCost.end() || cost < it->second) r.ipaCost[f[7]] = cost;
    ++n;
  }
  return n;
}

// The class of the IPA dictionary a note of the SKK dictionary stands for.
const char* SkkClassOf(const std::string& note) {
  bool family = note.rfind("姓", 0) == 0, given = note.rfind("名", 0) == 0;
  if (family && note.find(",名") == std::string::npos) return "姓";
  if (given && note.find(",姓") == std::string::npos) return "名";
  return "一般";
}

std::size_t ReadSkk(const std::string& path, Names& names) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  std::string line, utf8;
  std::size_t n = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == ';') continue;
    if (!FromEucJp(line, utf8)) Fail(path + " is damaged: a line is not EUC-JP");
    std::size_t space = utf8.find(" /");
    if (space == std::string::npos) continue;
    std::string reading = utf8.substr(0, space);
    if (!CountAll(reading, IsHiragana)) continue;
    int rank = 0;
    for (const std::string& c : SplitOn(utf8.substr(space + 2), '/')) {
      if (c.empty()) continue;
      std::size_t semi = c.find(';');
      std::string surface = c.substr(0, semi);
      std::string note = semi == std::string::npos ? std::string() : c.substr(semi + 1);
      int r = rank++;
      if (!IsNameSurface(surface) && !CountAll(surface, IsIdeograph)) continue;
      Reading& entry = names[surface][ToKatakana(reading)];
      entry.classes.insert(SkkClassOf(note));
      if (entry.skkRank < 0 || r < entry.skkRank) entry.skkRank = r;
      ++n;
    }
  }
  return n;
}

// A compiled anthy dictionary: a table of sections (big-endian 32-bit numbers: their
// count, then for each the offset and length of its name and the offset of its data),
// of which "word_dic" holds the readings and their entries. Its head gives the offsets
// (from the section's start) of the index of entries (one offset per reading), the
// entries (NUL-ended "u" + UTF-8 "#CLASS*frequency word word #CLASS*frequency ..."),
// the pages of readings and the index of pages. A page holds readings one after another,
// each as a byte n (1 to 31) and UTF-8 text: the reading before it, less its last n-1
// characters, followed by the text; the index of pages ends in a 0.
std::size_t ReadAnthy(const std::string& path, Names& names) {
  const std::string d = ReadAll(path);
  auto damaged = [&](const char* what) { Fail(path + " is damaged: " + what); };
  auto u32 = [&](std::uint64_t at) -> std::uint32_t {
    if (at + 4 > d.size()) damaged("a table points past its end");
    auto b = [&](std::uint64_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(d[at + k])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
  };
  std::uint32_t sections = u32(0);
  if (sections == 0 || sections > 64) damaged("no table of sections");
  std::uint64_t base = 0, end = d.size();
  for (std::uint32_t i = 0; i < sections; ++i) {
    std::uint32_t nameAt = u32(4 + 12 * i), nameLen = u32(8 + 12 * i), dataAt = u32(12 + 12 * i);
    if (std::uint64_t{nameAt} + nameLen > d.size() || dataAt > d.size()) damaged("a section lies past its end");
    if (base && dataAt > base) end = std::min<std::uint64_t>(end, dataAt);
    if (d.compare(nameAt, nameLen, "word_dic") == 0) base = dataAt;
  }
  if (!base) damaged("no word_dic section");
  std::uint64_t entryIndex = base + u32(base), entries = base + u32(base + 12), pages = base + u32(base + 16),
                pageIndex = base + u32(base + 20), pageIndexEnd = base + u32(base + 24);
  if (!(entryIndex < entries && entries < pages && pages < pageIndex && pageIndex < pageIndexEnd &&
        pageIndexEnd <= end))
    damaged("the word_dic section is out of order");
  std::uint64_t readings = (entries - entryIndex) / 4, pageCount = (pageIndexEnd - pageIndex) / 4;
  std::vector<std::string> yomi;
  yomi.reserve(readings);
  for (std::uint64_t p = 0; p < pageCount && yomi.size() < readings; ++p) {
    // The index ends in a 0 after the last page's offset.
    std::uint64_t from = pages + u32(pageIndex + 4 * p);
    std::uint64_t next = p + 1 < pageCount ? u32(pageIndex + 4 * p + 4) : 0;
    std::uint64_t to = next == 0 && p + 2 >= pageCount ? pageIndex : pages + next;
    if (from > to || to > pageIndex) damaged("a page lies outside the pages");
    std::vector<std::string> chars;  // the reading being built, one character each
    std::uint64_t i = from;
    while (i < to && yomi.size() < readings) {
      auto cut = static_cast<unsigned char>(d[i]);
      if (cut == 0) break;  // the rest of the page is padding
      if (cut > 31 || cut - 1u > chars.size()) damaged("a page of readings does not decode");
      chars.resize(chars.size() - (cut - 1));
      for (++i; i < to && static_cast<unsigned char>(d[i]) > 31;) {
        krt::Utf8Char u = krt::DecodeUtf8At(d, i);
        if (!u.ok || i + u.len > to) damaged("a reading is not UTF-8");
        chars.push_back(d.substr(i, u.len));
        i += u.len;
      }
      std::string r;
      for (const auto& c : chars) r += c;
      yomi.push_back(r);
    }
  }
  if (yomi.size() < readings) damaged("fewer readings than entries");
  std::size_t n = 0;
  for (std::uint64_t k = 0; k < readings; ++k) {
    std::uint64_t at = entries + u32(entryIndex + 4 * k);
    std::size_t stop = at < pages ? d.find('\0', at) : std::string::npos;
    if (stop == std::string::npos || stop >= pages) damaged("an entry lies outside the entries");
    if (d[at] != 'u') continue;
    for (std::size_t i = at; i < stop;) {
      krt::Utf8Char u = krt::DecodeUtf8At(d, i);
      if (!u.ok || i + u.len > stop) damaged("an entry is not UTF-8");
      i += u.len;
    }
    if (!CountAll(yomi[k], IsHiragana)) continue;
    std::string kana = ToKatakana(yomi[k]);
    bool name = false;
    long frequency = 0;
    for (const std::string& token : SplitOn(d.substr(at + 1, stop - at - 1), ' ')) {
      if (token.rfind('#', 0) == 0) {
        std::size_t star = token.find('*');
        name = token.substr(0, star) == "#JN" && star != std::string::npos &&
               ParseInt(token.substr(star + 1), frequency) && frequency > 0;
      } else if (name && (IsNameSurface(token) || CountAll(token, IsIdeograph) == 1)) {
        Reading& r = names[token][kana];
        r.anthyFrequency = std::max(r.anthyFrequency, frequency);
        ++n;
      }
    }
  }
  return n;
}

// A UniDic lexicon: surface, left and right ids, cost, four fields of the part of
// speech, conjugation type and form, then the reading (lForm) in katakana.
std::size_t ReadUnidic(const std::string& path, Names& names) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path);
  std::string line;
  std::size_t n = 0;
  bool lastEnded = true;
  while (std::getline(in, line)) {
    lastEnded = !in.eof();
    if (line.find(",人名,") == std::string::npos) continue;
    std::vector<std::string> f = SplitOn(line, ',');
    long cost = 0;
    if (f.size() < 13 || !ParseInt(f[3], cost)) Fail(path + " is damaged: a name line is cut short");
    if (f[4] != "名詞" || f[5] != "固有名詞" || f[6] != "人名" ||
        !(IsNameSurface(f[0]) || CountAll(f[0], IsIdeograph) == 1) ||
        !CountAll(f[10], IsKatakana))
      continue;
    Reading& r = names[f[0]][f[10]];
    r.classes.insert(f[7]);
    r.unidicCost = std::min(r.unidicCost, cost);
    ++n;
  }
  if (!lastEnded) Fail(path + " is damaged: it ends in the middle of a line");
  return n;
}

int BaseCost(const std::string& cls) { return cls == "姓" ? 7400 : cls == "名" ? 8200 : 7900; }
constexpr int kReadingRankCost = 300;  // per place among the readings of one surface
constexpr int kSkkRankCost = 30;       // per place among SKK's candidates of one reading
constexpr int kOtherWordCost = 6000;
constexpr int kBelowIpa = 10;

// The readings of a surface, first the one to use.
std::vector<std::string> Ordered(const std::map<std::string, Reading>& readings) {
  // How many dictionaries put each reading first.
  std::map<std::string, int> firsts;
  auto vote = [&](auto score) {  // score: larger is better; LONG_MIN when the dictionary has none
    long best = LONG_MIN;
    for (const auto& [kana, r] : readings) best = std::max(best, score(r));
    if (best == LONG_MIN) return;
    for (const auto& [kana, r] : readings)
      if (score(r) == best) ++firsts[kana];
  };
  vote([](const Reading& r) { return r.anthyFrequency > 0 ? r.anthyFrequency : LONG_MIN; });
  vote([](const Reading& r) { return r.unidicCost == LONG_MAX ? LONG_MIN : -r.unidicCost; });
  vote([](const Reading& r) { return r.ipaCost.empty() ? LONG_MIN : -r.IpaCost(); });
  vote([](const Reading& r) { return r.skkRank < 0 ? LONG_MIN : 0L; });
  std::vector<std::string> out;
  for (const auto& [kana, r] : readings) out.push_back(kana);
  std::stable_sort(out.begin(), out.end(), [&](const std::string& a, const std::string& b) {
    const Reading &ra = readings.at(a), &rb = readings.at(b);
    if (firsts[a] != firsts[b]) return firsts[a] > firsts[b];
    if (ra.anthyFrequency != rb.anthyFrequency) return ra.anthyFrequency > rb.anthyFrequency;
    if (ra.unidicCost != rb.unidicCost) return ra.unidicCost < rb.unidicCost;
    if (ra.IpaCost() != rb.IpaCost()) return ra.IpaCost() < rb.IpaCost();
    return false;
  });
  return out;
}

std::string ClassOf(const Reading& r) {
  if (r.classes.size() == 1) return *r.classes.begin();
  if (r.classes.count("名") && !r.classes.count("姓")) return "名";
  if (r.classes.count("姓") && !r.classes.count("名")) return "姓";
  return "一般";
}

struct Line {
  std::string surface, kana, cls;
  long cost;
};

std::vector<Line> Lines(const Names& names, const std::set<std::string>& ipaWords) {
  std::vector<Line> out;
  for (const auto& [surface, readings] : names) {
    bool ipaHas = false, added = false;
    for (const auto& [kana, r] : readings) {
      ipaHas |= !r.ipaCost.empty();
      added |= r.ipaCost.empty() || r.anthyFrequency || r.unidicCost != LONG_MAX || r.skkRank >= 0;
    }
    // A single character may only reorder the IPA dictionary's own names: as a new
    // name it would be read so in every compound.
    bool single = CountAll(surface, IsIdeograph) == 1;
    if (!added || !(IsNameSurface(surface) || (single && ipaHas))) continue;
    std::vector<std::string> order = Ordered(readings);
    if (ipaHas) {
      // The first reading, in every class of the IPA dictionary's entries whose own
      // cheapest entry reads otherwise.
      const std::string& first = order.front();
      std::map<std::string, std::pair<long, std::string>> cheapest;  // class -> (cost, reading)
      for (const auto& [kana, r] : readings)
        for (const auto& [cls, cost] : r.ipaCost)
          if (!cheapest.count(cls) || cost < cheapest[cls].first) cheapest[cls] = {cost, kana};
      for (const auto& [cls, best] : cheapest)
        if (best.second != first) out.push_back({surface, first, cls, best.first - kBelowIpa});
      continue;
    }
    bool otherWord = ipaWords.count(surface) > 0;
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
      const Reading& r = readings.at(order[rank]);
      long cost = BaseCost(ClassOf(r)) + kReadingRankCost * static_cast<long>(std::min<std::size_t>(rank, 10)) +
                  kSkkRankCost * std::min(std::max(r.skkRank, 0), 10) + (otherWord ? kOtherWordCost : 0);
      out.push_back({surface, order[rank], ClassOf(r), cost});
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::pair<std::string, std::string>> sources;  // (kind, path)
  std::vector<std::string> rest;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--skk" || a == "--anthy" || a == "--unidic") && i + 1 < argc)
      sources.emplace_back(a.substr(2), argv[++i]);
    else
      rest.push_back(a);
  }
  if (rest.size() != 2 || sources.empty()) {
    std::fprintf(stderr,
                 "usage: make_name_dictionary [--skk FILE] [--anthy FILE] [--unidic FILE] IPA_SOURCE_FOLDER "
                 "OUTPUT_CSV\n");
    return 2;
  }
  const std::string& ipa = rest[0];
  const std::string& output = rest[1];
  try {
    Names names;
    if (!ReadIpaNames(ipa + "/Noun.name.csv", names)) Fail("no names in " + ipa + "/Noun.name.csv");
    std::set<std::string> ipaWords;
    std::error_code ec;
    for (const auto& file : std::filesystem::directory_iterator(ipa, ec))
      if (file.path().extension() == ".csv" && file.path().filename() != "Noun.name.csv")
        ReadIpaSurfaces(file.path().string(), ipaWords);
    for (const auto& [kind, path] : sources) {
      std::size_t n = kind == "skk"     ? ReadSkk(path, names)
                      : kind == "anthy" ? ReadAnthy(path, names)
                                        : ReadUnidic(path, names);
      if (n == 0) Fail("no names in " + path);
    }
    std::vector<Line> lines = Lines(names, ipaWords);
    if (lines.empty()) Fail("no names to add to the IPA dictionary's");
    std::string tmp = output + ".tmp";
    {
      std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
      for (const Line& l : lines)
        out << l.surface << ",,," << l.cost << ",名詞,固有名詞,人名," << l.cls << ",*,*," << l.surface << ','
            << l.kana << ',' << l.kana << '\n';
      if (!out) Fail("cannot write " + tmp);
    }
    if (std::rename(tmp.c_str(), output.c_str()) != 0) Fail("cannot write " + output);
  } catch (const Failure& f) {
    std::fprintf(stderr, "name dictionary: %s\n", f.message.c_str());
    return 1;
  }
  return 0;
}
