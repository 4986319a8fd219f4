// Files of random bytes and random mutations of good files: the reader, the mapping and
// the whole run never crash (the sanitizer build runs this too), a refused file changes
// nothing, and every run that is done leaves tables that pass the table check.

#include <gtest/gtest.h>

#include <random>

#include "ImportFixture.h"

namespace krt::test {
namespace {

// Pieces that make hostile lines likely: separators, quotes, line ends, double-byte
// characters (including trail bytes "\" and "|"), half-width kana, extension
// characters, lone lead bytes and undefined bytes.
const std::vector<std::string>& Pieces() {
  static const std::vector<std::string> p = {
      ",", ",", ",", ",\"q,\r\nr\"\"s\",", ",\"\",", "x\"y", "\r\n", "\n", "\r", " ", "1", "23", "0", ToCp932("○"), "0x", "A", "-",
      ToCp932("山田"), ToCp932("ソ表能"), ToCp932("大阪市北区"), ToCp932("郡"), ToCp932("１２"), ToCp932("冷凍"),
      "\xB6\xC5", "\x87\x40", "\xFA\x40", "\xED\x40", std::string(70, 'x')};
  return p;
}
const std::vector<std::string>& BadPieces() {
  static const std::vector<std::string> p = {"\x82", "\x80", "\xFF", std::string(1, '\0'), "\xE3\x81\x82", "\x85\x40", ",\""};
  return p;
}

std::string RandomFile(std::mt19937& rng) {
  std::string bytes;
  const int pieces = static_cast<int>(rng() % 300);
  const auto& p = Pieces();
  // One file in four may hold bytes that are not CP932 text.
  const bool bad = rng() % 4 == 0;
  for (int i = 0; i < pieces; ++i) {
    if (bad && rng() % 40 == 0) {
      bytes.push_back(static_cast<char>(rng() % 256));
    } else if (bad && rng() % 40 == 0) {
      bytes += BadPieces()[rng() % BadPieces().size()];
    } else {
      bytes += p[rng() % p.size()];
    }
  }
  return bytes;
}

TEST(ImportFuzz, ParseAndMapRandomBytes) {
  std::mt19937 rng(20261219);
  TableReadings readings;
  int parsed = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::string bytes = RandomFile(rng);
    CsvTable t;
    CsvProblem p;
    if (!ParseCsv(bytes, t, p)) {
      EXPECT_EQ(t.Rows(), 0);
      EXPECT_FALSE(CsvProblemText(p).empty());
      continue;
    }
    ++parsed;
    for (int kind = 0; kind < 4; ++kind) {
      MappingOptions o{static_cast<int>(rng() % 2), rng() % 2 == 0, rng() % 2 == 0};
      for (int32_t r = 0; r < t.Rows(); ++r) {
        MappedLine m;
        MapLine(t, r, static_cast<ImportKind>(kind), o, readings, m);
        if (m.outcome == MappedLine::Outcome::kRecord) {
          EXPECT_LE(m.number.size(), 8u);
          EXPECT_LE(m.links.size(), 200u);
        }
      }
    }
  }
  // Most files are text, so the mapping gets its share of them.
  EXPECT_GT(parsed, 1300);
}

TEST(ImportFuzz, WholeRunsOnRandomAndMutatedFiles) {
  std::mt19937 rng(7);
  ImportFolder f;
  f.s.Edition = 1;
  std::string good;
  for (int i = 1; i <= 40; ++i)
    good += ToCp932(std::to_string(i) + ",名前" + std::to_string(i % 7) + ",,1234567,長野県松本市1-2,,,,,○,a b,3,x,5") + "\r\n";
  for (int round = 0; round < 60; ++round) {
    std::string bytes = round % 2 == 0 ? RandomFile(rng) : good;
    if (round % 2 == 1)
      for (int k = 0, n = 1 + static_cast<int>(rng() % 8); k < n && !bytes.empty(); ++k)
        bytes[rng() % bytes.size()] = Pieces()[rng() % Pieces().size()][0];
    const auto kind = static_cast<ImportKind>(rng() % 4);
    ImportOptions o;
    o.initialise = rng() % 4 == 0;
    o.automaticNumbers = rng() % 3 == 0;
    o.skipFirstLine = rng() % 2 == 0;
    o.numbersOnly = rng() % 2 == 0;
    const ImportResult res = f.Run(kind, f.File(bytes), o);
    EXPECT_TRUE(res.status == ImportStatus::kDone || res.status == ImportStatus::kUnreadable)
        << "round " << round << " status " << static_cast<int>(res.status) << " " << res.detail;
    EXPECT_FALSE(ImportResultText(f.s, kind, res).empty());
    if (res.status == ImportStatus::kDone) {
      const DataKind k = kind == ImportKind::kCustomer    ? DataKind::kCustomer
                         : kind == ImportKind::kRequester ? DataKind::kRequester
                         : kind == ImportKind::kGoods     ? DataKind::kGoods
                                                          : DataKind::kFarm;
      EXPECT_EQ(f.CheckTables(k), "") << "round " << round;
      EXPECT_EQ(res.counts.lines, res.counts.written + res.counts.duplicates + res.counts.empty + res.counts.refused +
                                      (o.skipFirstLine && res.counts.lines > 0 ? 1 : 0))
          << "round " << round;
    }
    for (int sl = 0; sl < slot::kCount; ++sl) ASSERT_EQ(f.s.Handle(sl), 0) << "slot " << sl << " round " << round;
  }
}

}  // namespace
}  // namespace krt::test
