// The import run on a real data folder: what every line of a hostile file stores and
// how it is counted, duplicates against the ledger and within the file, emptying the
// ledger first, automatic numbers, linked customers and designated goods, files that
// change nothing, a lock or a file held by another program, a write that fails half-way
// and the next run after it, and a file in the export programs' column order read back
// into the same records. Every run ends with tables that pass the table check.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ImportFixture.h"
#include "common/FileStore.h"
#include "common/Text.h"
#include "import/CsvReader.h"
#include "maintenance/KeyRebuild.h"
#include "index/TableView.h"
#include "registration/Ledger.h"
#include "registration/RecordWrite.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

std::string J(const std::string& utf8) { return ToCp932(utf8); }

std::string Number(ImportFolder& f, LedgerKind ledger, const std::string& number) {
  int32_t r = 0;
  EXPECT_TRUE(RecordHoldingNumber(f.s, ledger, number, 0, r));
  return std::to_string(r);
}

// Opens the standing customer set (lookups read through it) for the checks by number.
struct Standing {
  ImportFolder& f;
  explicit Standing(ImportFolder& folder, DataKind kind) : f(folder) {
    switch (kind) {
      case DataKind::kCustomer: EXPECT_TRUE(OpenCustomerFileSet(f.s)); break;
      case DataKind::kRequester: EXPECT_TRUE(OpenRequesterFileSet(f.s)); break;
      case DataKind::kGoods: EXPECT_TRUE(OpenGoodsFileSet(f.s)); break;
      case DataKind::kFarm: EXPECT_TRUE(OpenFarmFileSet(f.s)); break;
      case DataKind::kWaybill: break;
    }
    int err = 0;
    EXPECT_TRUE(OpenSlot(f.s, slot::kKanri, err));
  }
  ~Standing() { CloseAllSlots(f.s); }
};

TEST(ImportRun, HostileCustomerFileStoresEachLineAndCountsIt) {
  ImportFolder f;
  std::string bytes = J("顧客№,顧客名,フリガナ,郵便番号,住所,電話番号1,電話番号2,Fax番号,E-Mail,消費税,備考") + "\r\n";
  bytes += J("1,\"山田,商店\",ﾔﾏﾀﾞ,1000001,\"東京都千代田区\r\n丸の内 1-2\",03-1,,,,○,\"備考 \"\"二\"\"\"") + "\r\n";  // line 2-3
  bytes += "\r\n";                                                                         // 4: empty
  bytes += ",,,,,,,,,,\n";                                                                 // 5: empty
  bytes += J("2,ｶﾌﾞｼｷｶﾞｲｼｬ,,,,,,,,0x") + "\r";                                            // 6: bad tax flag
  bytes += J(",名前だけ") + "\n";                                                           // 7: no number
  bytes += "3,\xB6\xC5\x87\x40\xFA\x40\xED\x40" + J(",,,,,,,,1") + "\r\n";                 // 8: kana, extensions
  bytes += J("1,二度目の1") + "\r\n";                                                       // 9: duplicate
  bytes += J("4,") + std::string(60, 'N') + J(",,,,,,,,,") + std::string(70, 'R') + "\r\n";  // 10: overlong
  bytes += J("5,最後の行");                                                                  // 11: no line end
  const std::string path = f.File(bytes);

  ImportOptions o;
  o.skipFirstLine = true;
  const ImportResult res = f.Run(ImportKind::kCustomer, path, o);
  ASSERT_EQ(res.status, ImportStatus::kDone) << res.detail;
  EXPECT_EQ(res.counts.lines, 10);
  EXPECT_EQ(res.counts.written, 4);
  EXPECT_EQ(res.counts.duplicates, 1);
  EXPECT_EQ(res.counts.empty, 2);
  EXPECT_EQ(res.counts.refused, 2);
  ASSERT_EQ(res.counts.refusedLines.size(), 2u);
  EXPECT_EQ(res.counts.refusedLines[0].first, 6);
  EXPECT_EQ(res.counts.refusedLines[1].first, 7);
  const std::string text = ImportResultText(f.s, ImportKind::kCustomer, res);
  EXPECT_NE(text.find("6行目"), std::string::npos) << text;
  EXPECT_NE(text.find("取り込んだ行：4"), std::string::npos) << text;

  ASSERT_EQ(f.Count(kanri::kCustomerCounter), 4);
  auto c1 = f.Read<CustomerRecord>(slot::kCustomer, 1);
  auto c1b = f.Read<CustomerRecord2>(slot::kCustomer2, 1);
  EXPECT_EQ(c1.Raw(CustomerRecord::name), Stored("山田,商店", 50));
  EXPECT_EQ(c1b.Raw(CustomerRecord2::address[0]), Stored("東京都千代田区", 50));
  EXPECT_EQ(c1b.Raw(CustomerRecord2::address[1]), Stored("丸の内", 50));
  EXPECT_EQ(c1b.Raw(CustomerRecord2::address[2]), Stored("1-2", 50));
  EXPECT_EQ(c1b.Raw(CustomerRecord2::remarks[0]), Stored("備考", 50));
  EXPECT_EQ(c1b.Raw(CustomerRecord2::remarks[1]), Stored("\"二\"", 50));
  EXPECT_EQ(c1b.Get(CustomerRecord2::taxFlag), 1);
  auto c2 = f.Read<CustomerRecord>(slot::kCustomer, 2);
  EXPECT_EQ(c2.Raw(CustomerRecord::partyNo), Stored("3", 8));
  EXPECT_EQ(c2.Raw(CustomerRecord::name), "\xB6\xC5\x87\x40\xFA\x40\xED\x40" + std::string(42, ' '));
  auto c3 = f.Read<CustomerRecord>(slot::kCustomer, 3);
  auto c3b = f.Read<CustomerRecord2>(slot::kCustomer2, 3);
  EXPECT_EQ(c3.Raw(CustomerRecord::name), std::string(50, 'N'));
  EXPECT_EQ(c3b.Raw(CustomerRecord2::remarks[0]), std::string(50, 'R'));
  EXPECT_EQ(f.Read<CustomerRecord>(slot::kCustomer, 4).Raw(CustomerRecord::name), Stored("最後の行", 50));

  EXPECT_EQ(f.CheckTables(DataKind::kCustomer), "");
  Standing open(f, DataKind::kCustomer);
  EXPECT_EQ(Number(f, LedgerKind::kCustomer, "1"), "1");
  EXPECT_EQ(Number(f, LedgerKind::kCustomer, "5"), "4");
}

TEST(ImportRun, DuplicatesAgainstTheLedgerAndEmptyingItFirst) {
  ImportFolder f;
  const std::string path = f.Lines({"10,甲", "11,乙", "12,丙"});
  ASSERT_EQ(f.Run(ImportKind::kCustomer, path).counts.written, 3);
  const std::string more = f.Lines({"11,乙2", "13,丁"}, "more.csv");
  ImportResult again = f.Run(ImportKind::kCustomer, more);
  EXPECT_EQ(again.counts.written, 1);
  EXPECT_EQ(again.counts.duplicates, 1);
  EXPECT_EQ(f.Count(kanri::kCustomerCounter), 4);
  EXPECT_EQ(f.CheckTables(DataKind::kCustomer), "");

  ImportOptions init;
  init.initialise = true;
  ImportResult fresh = f.Run(ImportKind::kCustomer, more, init);
  ASSERT_EQ(fresh.status, ImportStatus::kDone);
  EXPECT_EQ(fresh.counts.written, 2);
  EXPECT_EQ(f.Count(kanri::kCustomerCounter), 2);
  EXPECT_EQ(f.Read<CustomerRecord>(slot::kCustomer, 1).Raw(CustomerRecord::name), Stored("乙2", 50));
  // The ledger files hold the new records only.
  EXPECT_EQ(ReadFileBytes(f.dir / "TOKUI.KRT").size(), 256u + 126u);
  EXPECT_EQ(f.CheckTables(DataKind::kCustomer), "");
  Standing open(f, DataKind::kCustomer);
  EXPECT_EQ(Number(f, LedgerKind::kCustomer, "10"), "0");
  EXPECT_EQ(Number(f, LedgerKind::kCustomer, "13"), "2");
}

struct AutoCase {
  const char* name;
  int fixed, digits;
  std::vector<std::string> stored;  // the ledger before
  std::vector<std::string> lines;
  std::vector<std::string> numbers;  // of the records added, in order
};

class AutomaticNumbers : public ::testing::TestWithParam<AutoCase> {};

TEST_P(AutomaticNumbers, SkipTakenNumbersAndFill) {
  const AutoCase& c = GetParam();
  ImportFolder f;
  f.SetDigits(60, c.fixed, c.digits);
  std::vector<std::string> first;
  for (const std::string& n : c.stored) first.push_back(n + ",既存");
  if (!first.empty()) {
    ASSERT_EQ(f.Run(ImportKind::kCustomer, f.Lines(first, "first.csv")).counts.written,
              static_cast<int32_t>(first.size()));
  }
  ImportOptions o;
  o.automaticNumbers = true;
  const ImportResult res = f.Run(ImportKind::kCustomer, f.Lines(c.lines), o);
  ASSERT_EQ(res.status, ImportStatus::kDone);
  ASSERT_EQ(res.counts.written, static_cast<int32_t>(c.numbers.size()));
  for (std::size_t i = 0; i < c.numbers.size(); ++i)
    EXPECT_EQ(f.Read<CustomerRecord>(slot::kCustomer, static_cast<int32_t>(c.stored.size() + i + 1))
                  .Raw(CustomerRecord::partyNo),
              Stored(c.numbers[i], 8))
        << i;
  EXPECT_EQ(f.CheckTables(DataKind::kCustomer), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutomaticNumbers,
    ::testing::Values(AutoCase{"plain_after_1_to_3", 0, 5, {"1", "2", "3"}, {"99,甲", ",乙"}, {"4", "5"}},
                      AutoCase{"fixed_five_digits", 1, 5, {"00002"}, {"x,甲", "y,乙", "z,丙"}, {"00001", "00003", "00004"}},
                      // An empty line and a line without a name use a number up.
                      AutoCase{"gaps_for_empty_and_nameless_lines", 1, 5, {}, {"a,甲", "", ",", "b,乙"}, {"00001", "00004"}},
                      AutoCase{"counter_longer_than_the_digits", 1, 2, {}, {"a,甲"}, {"01"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImportRun, RequestersLinkTheirCustomersByNumber) {
  ImportFolder f;
  ASSERT_EQ(f.Run(ImportKind::kCustomer, f.Lines({"C1,甲", "C2,乙", "C3,丙"}, "c.csv")).counts.written, 3);
  // Pairs of number and name; an unknown number is dropped, a repeated one kept.
  const std::string pairs = f.Lines({"R1,依頼主一,,,,,,,,,C3,丙,X9,不明,C1,甲,C3,丙"}, "r.csv");
  ASSERT_EQ(f.Run(ImportKind::kRequester, pairs).status, ImportStatus::kDone);
  RequesterRecord1 list = f.Read<RequesterRecord1>(slot::kRequester1, 1);
  EXPECT_EQ(ListNumbers(list)[0], 3);
  EXPECT_EQ(ListNumbers(list)[1], 1);
  EXPECT_EQ(ListNumbers(list)[2], 3);
  EXPECT_EQ(ListNumbers(list)[3], 0);
  ImportOptions alone;
  alone.numbersOnly = true;
  ASSERT_EQ(f.Run(ImportKind::kRequester, f.Lines({"R2,依頼主二,,,,,,,,,C2,,C1"}, "r2.csv"), alone).status,
            ImportStatus::kDone);
  list = f.Read<RequesterRecord1>(slot::kRequester1, 2);
  EXPECT_EQ(ListNumbers(list)[0], 2);
  EXPECT_EQ(ListNumbers(list)[1], 1);
  EXPECT_EQ(f.CheckTables(DataKind::kRequester), "");
}

TEST(ImportRun, FarmWithTwoHundredDesignatedGoods) {
  ImportFolder f;
  f.s.Edition = 1;
  std::vector<std::string> goods;
  for (int i = 1; i <= 210; ++i) goods.push_back("G" + std::to_string(i) + ",品" + std::to_string(i) + ",冷凍");
  ASSERT_EQ(f.Run(ImportKind::kGoods, f.Lines(goods, "g.csv")).counts.written, 210);
  auto g = f.Read<GoodsRecord>(slot::kGoods, 7);
  EXPECT_EQ(g.Get(GoodsRecord::coolKind), 1);
  EXPECT_EQ(g.Raw(GoodsRecord::spec), std::string(60, '\0'));  // the farm edition imports no spec
  std::string farm = "F1,農園一,,,,,,,";
  for (int i = 210; i >= 1; --i) farm += ",G" + std::to_string(i);
  ImportOptions o;
  o.numbersOnly = true;
  ASSERT_EQ(f.Run(ImportKind::kFarm, f.Lines({farm}, "f.csv"), o).status, ImportStatus::kDone);
  FarmRecord1 list = f.Read<FarmRecord1>(slot::kFarm1, 1);
  for (std::size_t i = 0; i < 200; ++i) EXPECT_EQ(list.Get(FarmRecord1::goodsList[i]), 210 - static_cast<int32_t>(i)) << i;
  EXPECT_EQ(f.CheckTables(DataKind::kGoods), "");
  EXPECT_EQ(f.CheckTables(DataKind::kFarm), "");
}

// What a ledger's files and counters hold, to tell that a refused run changed nothing.
std::string Snapshot(ImportFolder& f) {
  std::string all = ReadFileBytes(f.dir / "KANRI.KRT");
  for (const char* b : {"TOKUI", "TOKUI2", "TOKUIS1", "TOKUIS1M", "TOKUIS1S", "TOKUIS5"})
    all += std::string("|") + ReadFileBytes(f.dir / (std::string(b) + ".KRT"));
  return all;
}

struct RefusedFileCase {
  const char* name;
  std::string bytes;  // written as the file; "-" for a folder, "" with none for a missing name
  ImportStatus status;
  const char* says;  // part of the closing message
};

class FileChangesNothing : public ::testing::TestWithParam<RefusedFileCase> {};

TEST_P(FileChangesNothing, EvenWithEmptyingAsked) {
  const RefusedFileCase& c = GetParam();
  ImportFolder f;
  ASSERT_EQ(f.Run(ImportKind::kCustomer, f.Lines({"1,甲", "2,乙"}, "first.csv")).counts.written, 2);
  const std::string before = Snapshot(f);
  std::string path = f.dir / "missing.csv";
  if (c.bytes == "-") path = f.dir / "Data";
  else if (!c.bytes.empty()) path = f.File(c.bytes);
  ImportOptions init;
  init.initialise = true;
  ScriptedOperator op;
  op.Script(MsgAnswer::kYes);
  NoProgress quiet;
  EXPECT_FALSE(ImportData(f.s, op, ImportKind::kCustomer, path, init, f.readings, quiet));
  EXPECT_EQ(Snapshot(f), before);
  const std::string last = op.Texts().back();
  EXPECT_EQ(last.rfind(msg::kImportFailed, 0), 0u) << last;
  EXPECT_NE(last.find(c.says), std::string::npos) << last;
}

INSTANTIATE_TEST_SUITE_P(
    Files, FileChangesNothing,
    ::testing::Values(RefusedFileCase{"missing", "", ImportStatus::kNoFile, ""},
                      RefusedFileCase{"folder", "-", ImportStatus::kNoFile, ""},
                      RefusedFileCase{"undefined_byte_on_line_3", "1,a\r\n2,b\r\n3,\x85\x40\r\n", ImportStatus::kUnreadable,
                                      "3行目 3文字目"},
                      // "テスト" in UTF-8: no CP932 text (its last lead byte has no trail byte).
                      RefusedFileCase{"utf8", "1,\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\r\n", ImportStatus::kUnreadable,
                                      "UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

// A link or a pipe in the import file's place: the run is refused with the message that
// names the file and what it is, reads nothing through the link and never waits on the
// pipe; the ledger is as it was.
TEST(ImportRun, LinkOrPipeAsTheFileIsRefusedAndNamed) {
  ImportFolder f;
  ASSERT_EQ(f.Run(ImportKind::kCustomer, f.Lines({"1,甲"}, "first.csv")).counts.written, 1);
  const std::string before = Snapshot(f);
  const std::string target = f.Lines({"2,乙", "3,丙"}, "private.csv");
  const std::string link = f.dir / "link.csv";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string pipe = f.dir / "pipe.csv";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  struct Case {
    std::string path, kind;
  };
  for (const Case& c : {Case{link, "シンボリックリンク"}, Case{pipe, "名前付きパイプ"}}) {
    ScriptedOperator op;
    op.Script(MsgAnswer::kYes);
    NoProgress quiet;
    ImportOptions init;
    init.initialise = true;
    EXPECT_FALSE(ImportData(f.s, op, ImportKind::kCustomer, c.path, init, f.readings, quiet));
    const std::string last = op.Texts().back();
    EXPECT_EQ(last.rfind(msg::kImportFailed, 0), 0u) << last;
    EXPECT_NE(last.find(RefusedFileText(c.path, c.kind)), std::string::npos) << last;
    EXPECT_EQ(Snapshot(f), before) << c.path;
  }
}

// A stray quote takes no line with it: its own line is refused and named, the lines
// after it are stored, and the counts add up to the file's lines.
TEST(ImportRun, StrayQuoteRefusesItsOwnLineOnly) {
  ImportFolder f;
  const ImportResult res = f.Run(ImportKind::kCustomer, f.Lines({"1,\"株式会社A,,,,,,,,1,", "2,乙", "3,丙", "4,丁",
                                                                  "5,\"戊\",,,,,,,,1,"}));
  ASSERT_EQ(res.status, ImportStatus::kDone) << res.detail;
  EXPECT_EQ(res.counts.written, 4);
  EXPECT_EQ(res.counts.refused, 1);
  EXPECT_EQ(res.counts.written + res.counts.refused + res.counts.duplicates + res.counts.empty, res.counts.lines);
  ASSERT_EQ(res.counts.refusedLines.size(), 1u);
  EXPECT_EQ(res.counts.refusedLines[0].first, 1);
  EXPECT_NE(ImportResultText(f.s, ImportKind::kCustomer, res).find(std::string("1行目：") + kBrokenQuoteText),
            std::string::npos);
  EXPECT_EQ(f.Count(kanri::kCustomerCounter), 4);
  EXPECT_EQ(f.Read<CustomerRecord>(slot::kCustomer, 4).Raw(CustomerRecord::partyNo), Stored("5", 8));
  EXPECT_EQ(f.CheckTables(DataKind::kCustomer), "");
}

// The DOS end-of-file byte at the end is the file's end, not a refused line.
TEST(ImportRun, DosEndOfFileByteIsTheEnd) {
  ImportFolder f;
  const ImportResult res = f.Run(ImportKind::kGoods, f.File(J("1,甲\r\n2,乙\r\n") + "\x1A"));
  ASSERT_EQ(res.status, ImportStatus::kDone) << res.detail;
  EXPECT_EQ(res.counts.lines, 2);
  EXPECT_EQ(res.counts.written, 2);
  EXPECT_EQ(res.counts.refused, 0);
}

TEST(ImportRun, MissingNameAsksForTheFileFirst) {
  ImportFolder f;
  ScriptedOperator op;
  op.Script(MsgAnswer::kYes);
  NoProgress quiet;
  EXPECT_FALSE(ImportData(f.s, op, ImportKind::kGoods, "  ", {}, f.readings, quiet));
  ASSERT_EQ(op.Texts().size(), 3u);
  EXPECT_EQ(op.Texts()[0], "商品データを取り込みます。\r\nよろしいですか？");
  EXPECT_EQ(op.Shown()[0].defaultAnswer, MsgAnswer::kNo);
  EXPECT_EQ(op.Shown()[0].icon, MsgIcon::kNone);
  EXPECT_EQ(op.Shown()[0].buttons, MsgButtons::kYesNo);
  EXPECT_EQ(op.Texts()[1], msg::kNameTheFile);
  EXPECT_EQ(op.Texts()[2], msg::kImportFailed);
}

TEST(ImportRun, DeclinedQuestionRunsNothing) {
  ImportFolder f;
  ScriptedOperator op;
  op.Script(MsgAnswer::kNo);
  NoProgress quiet;
  EXPECT_FALSE(ImportData(f.s, op, ImportKind::kCustomer, f.Lines({"1,甲"}), {}, f.readings, quiet));
  EXPECT_EQ(op.Texts().size(), 1u);
  EXPECT_EQ(f.Count(kanri::kCustomerCounter), 0);
}

TEST(ImportRun, LockHeldElsewhereChangesNothingAndSaysSo) {
  ImportFolder f;
  ASSERT_EQ(f.Run(ImportKind::kCustomer, f.Lines({"1,甲"}, "first.csv")).counts.written, 1);
  const std::string before = Snapshot(f);
  LockHolder other(f.dir / "KANRI.KRT", 256 * (kanri::kCustomerCounter - 1), 256);
  ASSERT_TRUE(other.Locked());
  ImportOptions init;
  init.initialise = true;
  const ImportResult res = f.Run(ImportKind::kCustomer, f.Lines({"2,乙"}), init);
  EXPECT_EQ(res.status, ImportStatus::kLocked);
  EXPECT_NE(ImportResultText(f.s, ImportKind::kCustomer, res).find("他のプログラム"), std::string::npos);
  EXPECT_EQ(Snapshot(f), before);
}

TEST(ImportRun, FileOpenInAnotherProgramChangesNothing) {
  ImportFolder f;
  ASSERT_EQ(f.Run(ImportKind::kCustomer, f.Lines({"1,甲"}, "first.csv")).counts.written, 1);
  const std::string before = Snapshot(f);
  // Another program (a second session) holds the customer set open, as CustomerBook does.
  Session other(f.dir.Path());
  SetDataFolderPaths(other, f.dir.Path());
  ASSERT_TRUE(OpenCustomerFileSet(other));
  ImportOptions init;
  init.initialise = true;
  ScriptedOperator op;
  op.Script(MsgAnswer::kYes);
  NoProgress quiet;
  EXPECT_FALSE(ImportData(f.s, op, ImportKind::kCustomer, f.Lines({"2,乙"}), init, f.readings, quiet));
  EXPECT_EQ(op.Texts()[1], msg::kImportInUse);
  EXPECT_EQ(Snapshot(f), before);
  CloseAllSlots(other);
}

// A progress that notes the writes made to the failing file when the lines are over.
struct AtRebuild final : RunProgress {
  FaultEnv& env;
  int writes = -1;
  explicit AtRebuild(FaultEnv& e) : env(e) {}
  void SetCaption(const std::string& t) override {
    if (t == msg::kBuildingKeys && writes < 0) writes = env.WritesToFile();
  }
};

// Writes to `file` that the lines of an import of `lines` customers make, counted on a
// folder of its own.
int AppendWritesTo(const std::string& file, int lines) {
  FaultEnv env;
  ImportFolder f(env);
  std::vector<std::string> text;
  for (int i = 1; i <= lines; ++i) text.push_back(std::to_string(i) + ",顧客" + std::to_string(i));
  env.FailWritesToFile(file, -1);
  AtRebuild at(env);
  EXPECT_EQ(RunImport(f.s, ImportKind::kCustomer, f.Lines(text), {}, f.readings, at).status, ImportStatus::kDone);
  return at.writes;
}

struct FailedUnitCase {
  const char* name;
  const char* file;  // the file whose writes fail from the third unit on
  int failures;      // how many of them (-1: every one)
  int32_t stored;    // records stored in the end: the third unit's too where its journal was whole
};

class FailedUnit : public ::testing::TestWithParam<FailedUnitCase> {};

// A unit whose journal cannot be written (nothing of it stored) or whose records are cut
// after its journal was whole (stored by the next writer): the run says the write
// failed from the first line not stored, the count told is what the ledger holds once
// settled, equal to its counter, and no record after the failed unit is written. Where
// the run's rebuild failed as well the mark keeps writers out until a rebuild is whole;
// the next run then adds the rest and leaves whole tables.
TEST_P(FailedUnit, StopsTheRunAndCountsWhatIsStored) {
  const FailedUnitCase& c = GetParam();
  const int twoUnits = AppendWritesTo(c.file, 2000);
  ASSERT_GT(twoUnits, 0);
  FaultEnv env;
  ImportFolder f(env);
  std::vector<std::string> lines;
  for (int i = 1; i <= 3500; ++i) lines.push_back(std::to_string(i) + ",顧客" + std::to_string(i));
  const std::string path = f.Lines(lines);
  env.FailWritesToFile(c.file, twoUnits, kErrDiskFull, c.failures);
  const ImportResult res = f.Run(ImportKind::kCustomer, path);
  env.FailWritesToFile(c.file, -1);
  EXPECT_EQ(res.status, ImportStatus::kWriteFailed);
  const std::string text = ImportResultText(f.s, ImportKind::kCustomer, res);
  EXPECT_EQ(text.rfind(msg::kImportFailed, 0), 0u) << text;
  EXPECT_NE(text.find(std::to_string(c.stored + 1) + "行目からの書き込みに失敗しました"), std::string::npos) << text;
  EXPECT_EQ(res.counts.written, c.stored);
  // Where the disk stays full the run's rebuild fails too, and the writers are kept out
  // while the keys do not cover the ledger; otherwise the rebuild covered it.
  EXPECT_EQ(KeysMarkStands(f.s, kCustomerFamily), c.failures < 0);
  EXPECT_EQ(OpenCustomerFileSet2(f.s), c.failures > 0);
  CloseCustomerFileSet2(f.s);
  // Settled (as the next rebuild does first), the ledger holds what was told.
  NoProgress quiet;
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  EXPECT_FALSE(KeysMarkStands(f.s, kCustomerFamily));
  EXPECT_EQ(f.Count(kanri::kCustomerCounter), c.stored);
  // The records the file holds, a last slot of a tenth of a record counted.
  const uint64_t size = std::filesystem::file_size(f.dir / "TOKUI.KRT");
  const auto L = static_cast<uint64_t>(SlotInfoOf(slot::kCustomer).recordLength);
  EXPECT_EQ(size / L + ((size % L) * 10 >= L ? 1 : 0), static_cast<uint64_t>(c.stored)) << "no record after the unit";
  EXPECT_EQ(f.Read<CustomerRecord>(slot::kCustomer, c.stored).Raw(CustomerRecord::partyNo),
            Stored(std::to_string(c.stored), 8));

  // The same file again: the stored lines are duplicates and the rest is added.
  const ImportResult next = f.Run(ImportKind::kCustomer, path);
  ASSERT_EQ(next.status, ImportStatus::kDone) << next.detail;
  EXPECT_FALSE(next.counts.tablesDidNotCover);
  EXPECT_EQ(next.counts.duplicates, c.stored);
  EXPECT_EQ(next.counts.written, 3500 - c.stored);
  EXPECT_EQ(f.Count(kanri::kCustomerCounter), 3500);
  for (int32_t r = 1; r <= 3500; r += 499)
    EXPECT_EQ(f.Read<CustomerRecord>(slot::kCustomer, r).Raw(CustomerRecord::partyNo), Stored(std::to_string(r), 8));
  EXPECT_EQ(f.CheckTables(DataKind::kCustomer), "");
  EXPECT_FALSE(KeysMarkStands(f.s, kCustomerFamily));
}

INSTANTIATE_TEST_SUITE_P(Units, FailedUnit,
                         ::testing::Values(FailedUnitCase{"journal_not_written", "/TOKUIJ.KRT", -1, 2000},
                                           FailedUnitCase{"journal_write_failing_once", "/TOKUIJ.KRT", 1, 2000},
                                           FailedUnitCase{"records_cut_after_the_journal", "/TOKUI.KRT", -1, 3000},
                                           // The next unit would settle it and go on.
                                           FailedUnitCase{"record_write_failing_once", "/TOKUI.KRT", 1, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

// A cut that fails while the ledger is emptied fails the run: nothing is told as
// imported, no line is written, and the emptying (one unit with the counters) is whole
// or not at all once settled.
TEST(ImportRun, AFailedCutWhileEmptyingFailsTheRunAndImportsNothing) {
  FaultEnv env;
  ImportFolder f(env);
  ASSERT_EQ(f.Run(ImportKind::kCustomer, f.Lines({"1,甲", "2,乙", "3,丙"}, "first.csv")).counts.written, 3);
  env.FailTruncatesOf("/TOKUI2.KRT");
  ImportOptions init;
  init.initialise = true;
  ScriptedOperator op;
  op.Script(MsgAnswer::kYes);
  NoProgress quiet;
  EXPECT_FALSE(ImportData(f.s, op, ImportKind::kCustomer, f.Lines({"4,丁", "5,戊"}), init, f.readings, quiet));
  env.FailTruncatesOf("");
  const std::string last = op.Texts().back();
  EXPECT_EQ(last.rfind(msg::kImportFailed, 0), 0u) << last;
  EXPECT_EQ(last.find("取り込んだ行：2"), std::string::npos) << last;
  EXPECT_TRUE(KeysMarkStands(f.s, kCustomerFamily));
  ASSERT_EQ(RebuildSearchKeys(f.s, DataKind::kCustomer, quiet), RebuildStatus::kDone);
  // The emptying's journal was whole: it is completed, and nothing of the file is there.
  EXPECT_EQ(f.Count(kanri::kCustomerCounter), 0);
  EXPECT_EQ(std::filesystem::file_size(f.dir / "TOKUI.KRT"), 0u);
  EXPECT_EQ(std::filesystem::file_size(f.dir / "TOKUI2.KRT"), 0u);
  EXPECT_EQ(f.CheckTables(DataKind::kCustomer), "");
}

TEST(ImportRun, LedgerThatCannotBeReadIsToldAndChangesNothing) {
  FaultEnv env;
  ImportFolder f(env);
  ASSERT_EQ(f.Run(ImportKind::kCustomer, f.Lines({"1,甲", "2,乙"}, "first.csv")).counts.written, 2);
  const std::string before = Snapshot(f);
  env.FailReads(true);
  ImportOptions init;
  init.initialise = true;
  const ImportResult res = f.Run(ImportKind::kCustomer, f.Lines({"3,丙"}), init);
  env.FailReads(false);
  EXPECT_EQ(res.status, ImportStatus::kWriteFailed);
  const std::string text = ImportResultText(f.s, ImportKind::kCustomer, res);
  EXPECT_EQ(text.rfind(msg::kImportFailed, 0), 0u) << text;
  EXPECT_GT(text.size(), std::string(msg::kImportFailed).size()) << "the message says what failed";
  EXPECT_EQ(Snapshot(f), before);
}

// A ledger that holds as many records as its search tables can (a sparse ledger file of
// that many records) takes no line, says why, and changes nothing.
TEST(ImportRun, AFullLedgerTakesNoLineAndSaysSo) {
  ImportFolder f;
  const std::string ledger = f.dir / "TOKUI.KRT";
  WriteFileBytes(ledger, "");
  std::filesystem::resize_file(ledger, static_cast<uintmax_t>(TableView::kMaxLedgerRecords) *
                                           static_cast<uintmax_t>(SlotInfoOf(slot::kCustomer).recordLength));
  KanriMgmtRecord counter = f.Kanri(kanri::kCustomerCounter);
  counter.Set(KanriMgmtRecord::a[0], TableView::kMaxLedgerRecords);
  f.SetKanri(kanri::kCustomerCounter, counter);
  const ImportResult res = f.Run(ImportKind::kCustomer, f.Lines({"1,甲"}));
  EXPECT_EQ(res.status, ImportStatus::kLedgerFull);
  EXPECT_EQ(ImportResultText(f.s, ImportKind::kCustomer, res),
            std::string(msg::kImportFailed) + "\r\n顧客台帳の件数が上限（2147483400件）に達しています。");
  EXPECT_EQ(f.Count(kanri::kCustomerCounter), TableView::kMaxLedgerRecords);
  const std::string second = f.dir / "TOKUI2.KRT";
  EXPECT_EQ(std::filesystem::exists(second) ? std::filesystem::file_size(second) : 0u, 0u) << "nothing written";
}

TEST(ImportRun, ExportColumnOrderReadsBackIntoTheSameRecords) {
  ImportFolder from;
  struct Party {
    const char* no; const char* name; const char* reading; const char* postal;
    const char* a1; const char* a2; const char* a3; const char* phone; const char* email; int tax;
    const char* r1; const char* r2;
  } parties[] = {
      {"00001", "株式会社山田商店", "ﾔﾏﾀﾞｼｮｳﾃﾝ", "100-0001", "東京都千代田区", "丸の内", "1-2-3", "03-1234-5678", "a@b.jp", 1, "午前", "指定"},
      {"00002", "佐藤 花子", "ｻﾄｳ ﾊﾅｺ", "530-0001", "大阪府大阪市", "北区梅田", "２－３", "06-1111-2222", "", 0, "", ""},
      {"A0000003", "髙橋ｶﾝﾊﾟﾆｰ", "ﾀｶﾊｼ", "", "北海道上川郡", "東川町", "", "", "", 0, "要連絡", ""},
  };
  for (const Party& p : parties) {
    CustomerRecord c;
    CustomerRecord2 c2;
    c.Set(CustomerRecord::partyNo, p.no);
    c.Set(CustomerRecord::name, p.name);
    c.Set(CustomerRecord::reading, p.reading);
    c2.Set(CustomerRecord2::postal, p.postal);
    c2.Set(CustomerRecord2::address[0], p.a1);
    c2.Set(CustomerRecord2::address[1], p.a2);
    c2.Set(CustomerRecord2::address[2], p.a3);
    c2.Set(CustomerRecord2::phone[0], p.phone);
    c2.Set(CustomerRecord2::phone[1], "");
    c2.Set(CustomerRecord2::fax, "");
    c2.Set(CustomerRecord2::email, p.email);
    c2.Set(CustomerRecord2::remarks[0], p.r1);
    c2.Set(CustomerRecord2::remarks[1], p.r2);
    c2.Set(CustomerRecord2::taxFlag, static_cast<uint8_t>(p.tax));
    int32_t r = 0;
    RecordWriteFailure why = RecordWriteFailure::kNone;
    Standing open(from, DataKind::kCustomer);
    ASSERT_TRUE(RegisterCustomer(from.s, r, c, c2, why)) << static_cast<int>(why);
  }
  // The export's cells: texts trimmed, the address lines joined, "○" for the tax flag,
  // the remarks joined by one blank; a header row.
  std::vector<std::string> lines{"顧客№,顧客名,フリガナ,郵便番号,住所,電話番号1,電話番号2,Fax番号,E-Mail,消費税,備考"};
  const int32_t count = from.Count(kanri::kCustomerCounter);
  ASSERT_EQ(count, 3);
  for (int32_t r = 1; r <= count; ++r) {
    auto c = from.Read<CustomerRecord>(slot::kCustomer, r);
    auto c2 = from.Read<CustomerRecord2>(slot::kCustomer2, r);
    auto q = [](const std::string& t) { return "\"" + t + "\""; };
    std::string remarks = TrimSpaces(c2.Trimmed(CustomerRecord2::remarks[0]) + " " + c2.Trimmed(CustomerRecord2::remarks[1]));
    lines.push_back(q(c.Trimmed(CustomerRecord::partyNo)) + "," + q(c.Trimmed(CustomerRecord::name)) + "," +
                    q(c.Trimmed(CustomerRecord::reading)) + "," + q(c2.Trimmed(CustomerRecord2::postal)) + "," +
                    q(c2.Trimmed(CustomerRecord2::address[0]) + c2.Trimmed(CustomerRecord2::address[1]) +
                      c2.Trimmed(CustomerRecord2::address[2])) +
                    "," + q(c2.Trimmed(CustomerRecord2::phone[0])) + ",,," + q(c2.Trimmed(CustomerRecord2::email)) + "," +
                    (c2.Get(CustomerRecord2::taxFlag) == 1 ? "○" : "") + "," + q(remarks));
  }
  ImportFolder to;
  ImportOptions o;
  o.skipFirstLine = true;
  const ImportResult res = to.Run(ImportKind::kCustomer, to.Lines(lines), o);
  ASSERT_EQ(res.status, ImportStatus::kDone);
  ASSERT_EQ(res.counts.written, 3);
  for (int32_t r = 1; r <= count; ++r) {
    EXPECT_EQ(to.Read<CustomerRecord>(slot::kCustomer, r), from.Read<CustomerRecord>(slot::kCustomer, r)) << r;
    EXPECT_EQ(to.Read<CustomerRecord2>(slot::kCustomer2, r), from.Read<CustomerRecord2>(slot::kCustomer2, r)) << r;
  }
  EXPECT_EQ(to.CheckTables(DataKind::kCustomer), "");
}

}  // namespace
}  // namespace krt::test
