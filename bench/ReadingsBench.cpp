// How often the readings of names come out right: every name of the suite's names lists
// (tests/fixtures/readings/names.tsv, the tuning list with its "dev" and "held" parts,
// and modern-names.tsv, the "modern" part kept out of all tuning) read through
// MakeFurigana as the entry screen reads it (company-type words removed), counted per
// part and group as exact, wrong, or no reading (the operator's reading stays).
// The same run reads the lists once more without the user dictionary of person names.
//
// Usage: bench_readings [--list FILE]... [--names FILE] [--show dev|held|modern|all]
//   --list replaces the suite's lists; --show prints every name that did not come out exact.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "common/KanaWidth.h"
#include "common/ReadingSource.h"
#include "common/Readings.h"

namespace {

struct Entry {
  std::string group, part, name, reading;
};

struct Count {
  int exact = 0, wrong = 0, none = 0, emptyAsSuccess = 0;
  int Total() const { return exact + wrong + none; }
};

void LoadList(const std::string& path, std::vector<Entry>& out) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::size_t start = 0;
    while (true) {
      std::size_t t = line.find('\t', start);
      f.push_back(line.substr(start, t == std::string::npos ? std::string::npos : t - start));
      if (t == std::string::npos) break;
      start = t + 1;
    }
    if (f.size() != 4) {
      std::fprintf(stderr, "bad line: %s\n", line.c_str());
      continue;
    }
    out.push_back({f[0], f[1], f[2], krt::ToHalfWidthKatakana(f[3])});
  }
}

std::string Percent(int n, int total) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", total ? 100.0 * n / total : 0.0);
  return buf;
}

// Reads the whole list; the counts per part and group ("all" for the sum).
std::map<std::string, std::map<std::string, Count>> Run(const krt::ReadingSource& source,
                                                        const std::vector<Entry>& list, const std::string& show,
                                                        double& microsPerName) {
  std::map<std::string, std::map<std::string, Count>> counts;
  auto start = std::chrono::steady_clock::now();
  for (const Entry& e : list) {
    std::string reading = "\x01";
    bool ok = krt::MakeFurigana(source, e.name, reading, krt::kCompanyTypeRemove);
    for (const std::string& group : {e.group, std::string("all")}) {
      Count& c = counts[e.part][group];
      if (!ok) {
        ++c.none;
      } else if (reading == e.reading) {
        ++c.exact;
      } else {
        ++c.wrong;
        if (reading.empty()) ++c.emptyAsSuccess;
      }
    }
    if (!show.empty() && (show == "all" || show == e.part) && !(ok && reading == e.reading))
      std::printf("  %s\t%s\t%s\texpected %s\tgot %s\n", e.part.c_str(), e.group.c_str(), e.name.c_str(),
                  e.reading.c_str(), ok ? reading.c_str() : "(none)");
  }
  auto elapsed = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
  microsPerName = list.empty() ? 0 : elapsed / list.size();
  return counts;
}

void Print(const char* title, const std::map<std::string, std::map<std::string, Count>>& counts,
           double microsPerName) {
  std::printf("\n%s (%.0f us per name)\n\n", title, microsPerName);
  std::printf("| part | group | names | exact | wrong | no reading | empty reported as read |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const auto& [part, groups] : counts)
    for (const auto& [group, c] : groups)
      std::printf("| %s | %s | %d | %s | %s | %s | %d |\n", part.c_str(), group.c_str(), c.Total(),
                  Percent(c.exact, c.Total()).c_str(), Percent(c.wrong, c.Total()).c_str(),
                  Percent(c.none, c.Total()).c_str(), c.emptyAsSuccess);
}

}  // namespace

int main(int argc, char** argv) {
  std::string tuning = WS_NAMES_LIST;
  std::vector<std::string> lists = {tuning, tuning.substr(0, tuning.rfind('/') + 1) + "modern-names.tsv"};
  bool ownLists = false;
  std::string names = std::string(WS_PROGRAM_DIR) + "/" + krt::kNameDictionaryFile;
  std::string show;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--list") {
      if (!ownLists) lists.clear();
      ownLists = true;
      lists.push_back(argv[i + 1]);
    }
    else if (a == "--names") names = argv[i + 1];
    else if (a == "--show") show = argv[i + 1];
  }
  std::vector<Entry> entries;
  for (const std::string& list : lists) {
    std::size_t before = entries.size();
    LoadList(list, entries);
    if (entries.size() == before) {
      std::fprintf(stderr, "no names in %s\n", list.c_str());
      return 1;
    }
  }
  krt::MecabReadingSource withNames(krt::MecabReadingSource::kIpadicFolder, names);
  if (!withNames.Available()) {
    std::fprintf(stderr, "MeCab or its IPA dictionary is not installed\n");
    return 1;
  }
  if (!withNames.HasNameDictionary()) std::fprintf(stderr, "no name dictionary at %s\n", names.c_str());
  double us = 0;
  auto counts = Run(withNames, entries, show, us);
  Print("IPA dictionary and the name dictionary", counts, us);
  krt::MecabReadingSource ipaOnly;
  auto plain = Run(ipaOnly, entries, "", us);
  Print("IPA dictionary alone", plain, us);
  return 0;
}
