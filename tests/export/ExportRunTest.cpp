// Export runs over a fixture data folder: the workbook read back by LibreOffice Calc and
// unzipped, the question and the end message, a failed search, an empty range, a
// record that cannot be read at the end of the run, an abort half-way, a full disk, a
// name already taken, typed bounds in the key form, and the farms' second item list.

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "export/SheetWriter.h"
#include "export/ExportSupport.h"
#include "index/WaybillKeys.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt {
namespace {

using test::ExportFolder;
using test::RecordingHooks;

void PutCustomer(ExportFolder& f, int32_t r, const std::string& no, const std::string& name, const std::string& phone,
                 const std::string& postal = "", const std::string& remark = "") {
  CustomerRecord c;
  CustomerRecord2 c2;
  c.Set(CustomerRecord::partyNo, no);
  c.Set(CustomerRecord::name, name);
  c.Set(CustomerRecord::reading, "ﾔﾏﾀﾞ");
  c2.Set(CustomerRecord2::postal, postal);
  c2.Set(CustomerRecord2::address[0], "東京都");
  c2.Set(CustomerRecord2::address[1], "港区");
  c2.Set(CustomerRecord2::phone[0], phone);
  c2.Set(CustomerRecord2::remarks[0], remark);
  c2.Set(CustomerRecord2::taxFlag, uint8_t{1});
  f.Put(slot::kCustomer, r, c);
  f.Put(slot::kCustomer2, r, c2);
  ASSERT_TRUE(UpdatePartyKeys(f.s, PartyLedger::kCustomer, CustomerKeySource(c, c2), r));
}

void SevenCustomers(ExportFolder& f) {
  for (int r = 1; r <= 7; ++r)
    PutCustomer(f, r, "0001" + std::to_string(r), "顧客" + std::to_string(r), "0312345670" + std::to_string(r),
                "272-0034", r == 7 ? "最後" : "");
}

bool Shown(const ScriptedOperator& op, const std::string& text) {
  for (const auto& m : op.Shown())
    if (m.text == text) return true;
  return false;
}

// The opening tags that begin with `start` ("<col "), whole.
std::vector<std::string> Tags(const std::string& xml, const std::string& start) {
  std::vector<std::string> out;
  for (std::size_t at = xml.find(start); at != std::string::npos; at = xml.find(start, at + 1))
    out.push_back(xml.substr(at, xml.find('>', at) - at + 1));
  return out;
}
std::string Attribute(const std::string& tag, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return tag.substr(from, tag.find('"', from) - from);
}

int RowsInSheet(const std::string& workbook, const std::string& scratch) {
  const std::string xml = test::Part(workbook, "xl/worksheets/sheet1.xml", scratch);
  int rows = 0;
  for (std::size_t at = xml.find("<row "); at != std::string::npos; at = xml.find("<row ", at + 1)) ++rows;
  return rows;
}

TEST(ExportRun, CustomersReadBackBySpreadsheetProgram) {
  if (!test::HaveCalc()) GTEST_SKIP() << "LibreOffice Calc is not installed";
  ExportFolder f;
  SevenCustomers(f);
  RecordingHooks hooks;
  ExportRequest rq = f.Request(0);
  std::string path;
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), rq, hooks, &path), ExportOutcome::kDone);
  EXPECT_EQ(f.op.Texts(), (std::vector<std::string>{"該当する顧客が 7 件検索されました。\r\n出力を実行しますか？",
                                                    "出力が終了しました。"}));
  EXPECT_EQ(path, f.out + "/顧客出力20240315143005.xlsx");
  EXPECT_EQ(hooks.opened, std::vector<std::string>{path});
  EXPECT_EQ(hooks.states, (std::vector<bool>{true, false}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by its owner alone";
  EXPECT_EQ(f.Files(), std::vector<std::string>{"顧客出力20240315143005.xlsx"});

  const auto cells = test::CalcCells(path, f.dir.Path());
  ASSERT_EQ(cells.size(), 8u) << "titles and rows 2 to 8";
  EXPECT_EQ(cells[0], (std::vector<std::string>{"顧客№", "顧客名", "フリガナ", "郵便番号", "住所", "電話番号1",
                                                "電話番号2", "Fax番号", "E-Mail", "消費税", "備考"}));
  for (int r = 1; r <= 7; ++r) {
    const auto& row = cells[static_cast<std::size_t>(r)];
    ASSERT_EQ(row.size(), 11u);
    EXPECT_EQ(row[0], "0001" + std::to_string(r)) << "leading zeros kept";
    EXPECT_EQ(row[1], "顧客" + std::to_string(r));
    EXPECT_EQ(row[2], "ﾔﾏﾀﾞ");
    EXPECT_EQ(row[4], "東京都港区");
    EXPECT_EQ(row[5], "0312345670" + std::to_string(r));
    EXPECT_EQ(row[9], "○");
  }
  EXPECT_EQ(cells[7][10], "最後");

  const std::string book = test::Part(path, "xl/workbook.xml", f.dir.Path());
  EXPECT_NE(book.find("name=\"顧客出力20240315143005\""), std::string::npos) << book;
  // Every column and every cell in the text format (49 is "@").
  const std::string sheet = test::Part(path, "xl/worksheets/sheet1.xml", f.dir.Path());
  const std::string styles = test::Part(path, "xl/styles.xml", f.dir.Path());
  const std::string xfs = styles.substr(styles.find("<cellXfs"));
  const std::vector<std::string> xf = Tags(xfs.substr(0, xfs.find("</cellXfs>")), "<xf ");
  auto isText = [&](const std::string& style) {
    const std::size_t i = style.empty() ? xf.size() : std::stoul(style);
    return i < xf.size() && xf[i].find("numFmtId=\"49\"") != std::string::npos;
  };
  int columns = 0;
  for (const std::string& col : Tags(sheet, "<col ")) {
    columns += std::stoi(Attribute(col, "max")) - std::stoi(Attribute(col, "min")) + 1;
    EXPECT_TRUE(isText(Attribute(col, "style"))) << col;
  }
  EXPECT_EQ(columns, 11);
  int cellCount = 0;
  for (const std::string& cell : Tags(sheet, "<c ")) {
    ++cellCount;
    EXPECT_TRUE(isText(Attribute(cell, "s"))) << cell;
  }
  EXPECT_EQ(cellCount, 11 + 7 * 7 + 1) << "empty texts leave their cells unwritten";
}

TEST(ExportRun, PrintLayoutFramesTheSheetAndRepeatsTheTitles) {
  ExportFolder f;
  SevenCustomers(f);
  RecordingHooks hooks;
  ExportRequest rq = f.Request(0);
  rq.printLayout = true;
  std::string path;
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), rq, hooks, &path), ExportOutcome::kDone);
  const std::string styles = test::Part(path, "xl/styles.xml", f.dir.Path());
  EXPECT_NE(styles.find("style=\"hair\""), std::string::npos);
  EXPECT_NE(styles.find("style=\"thin\""), std::string::npos);
  const std::string book = test::Part(path, "xl/workbook.xml", f.dir.Path());
  EXPECT_NE(book.find("_xlnm.Print_Titles"), std::string::npos);
  EXPECT_NE(std::find(hooks.statuses.begin(), hooks.statuses.end(), "印刷体裁の装飾を行っています..."),
            hooks.statuses.end());
}

TEST(ExportRun, TheLastRecordUnreadableStillLeavesTheRowsBeforeIt) {
  ExportFolder f;
  SevenCustomers(f);
  // Another program holds the last customer's record beyond the retry rule.
  test::LockHolder lock(f.s.Paths[slot::kCustomer], 6 * 256, 256);
  RecordingHooks hooks;
  std::string path;
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks, &path),
            ExportOutcome::kDone);
  EXPECT_EQ(RowsInSheet(path, f.dir.Path()), 7) << "titles and the six rows read, rows 2 to 7";
  EXPECT_TRUE(Shown(f.op, "1 件の顧客を読み込めなかったため、出力していません。"));
  EXPECT_EQ(f.op.Texts().back(), "出力が終了しました。");
}

TEST(ExportRun, RunsThatEndBeforeAnyWorkbook) {
  test::FaultEnv env;
  ExportFolder f(0, env);
  SevenCustomers(f);
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kCustomer, f.s);
  struct Case {
    const char* what;
    int item;
    std::string from, to;
    bool failReads;
    MsgAnswer answer;
    std::string message;
  } const cases[] = {
      {"failed search", 1, "", "9", true, MsgAnswer::kYes, "顧客の検索に失敗しました。"},
      {"whole ledger unreadable", 0, "", "", true, MsgAnswer::kYes, "顧客の検索に失敗しました。"},
      {"empty range", 1, "9", "99", false, MsgAnswer::kYes,
       "指定された範囲の顧客が存在しません。\r\n検索の内容を変更し、再度出力してください。"},
      {"empty to box", 5, "", "", false, MsgAnswer::kYes,
       "指定された範囲の顧客が存在しません。\r\n検索の内容を変更し、再度出力してください。"},
      {"answered no", 0, "", "", false, MsgAnswer::kNo, "該当する顧客が 7 件検索されました。\r\n出力を実行しますか？"},
  };
  for (const Case& c : cases) {
    f.op.Clear();
    env.SetLocal(!c.failReads);
    env.FailReads(c.failReads);
    f.op.Script(c.answer);
    RecordingHooks hooks;
    ExportRequest rq = f.Request(c.item);
    rq.from = c.from, rq.to = c.to;
    EXPECT_EQ(RunExport(f.s, spec, rq, hooks), ExportOutcome::kNotStarted) << c.what;
    env.FailReads(false);
    EXPECT_EQ(f.op.Texts(), std::vector<std::string>{c.message}) << c.what;
    EXPECT_TRUE(hooks.states.empty()) << c.what;
    EXPECT_TRUE(f.Files().empty()) << c.what;
  }
}

TEST(ExportRun, AnAbortHalfWayLeavesNoFile) {
  ExportFolder f;
  SevenCustomers(f);
  RecordingHooks hooks;
  hooks.abortAfter = 3;
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks), ExportOutcome::kAborted);
  EXPECT_EQ(f.op.Texts().back(), "出力を中断しました。");
  EXPECT_FALSE(Shown(f.op, "出力が終了しました。"));
  EXPECT_TRUE(f.Files().empty());
  EXPECT_TRUE(hooks.opened.empty());
  EXPECT_EQ(hooks.states, (std::vector<bool>{true, false}));
  EXPECT_EQ(hooks.progress, 0) << "the bar back at 0";
}

TEST(ExportRun, AFullDiskLeavesNoFileAndSaysSo) {
  ExportFolder f;
  for (int r = 1; r <= 400; ++r) PutCustomer(f, r, std::to_string(10000 + r), "顧客" + std::to_string(r), "0312345678");
  RecordingHooks hooks;
  // Files may grow to 16 KB: the sheet's rows do not fit.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ExportOutcome outcome = RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_EQ(outcome, ExportOutcome::kFailed);
  ASSERT_FALSE(f.op.Texts().empty());
  EXPECT_NE(f.op.Texts().back().find("ディスクの空き容量が足りません。"), std::string::npos) << f.op.Texts().back();
  EXPECT_FALSE(Shown(f.op, "出力が終了しました。"));
  EXPECT_TRUE(f.Files().empty());
  EXPECT_TRUE(hooks.opened.empty());
}

TEST(ExportRun, ATakenNameIsNeverWrittenOverAndAMissingViewerIsTold) {
  ExportFolder f;
  SevenCustomers(f);
  std::ofstream(f.out + "/顧客出力20240315143005.xlsx") << "the operator's own file";
  RecordingHooks hooks;
  hooks.opens = false;
  std::string path;
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks, &path),
            ExportOutcome::kDone);
  EXPECT_EQ(path, f.out + "/顧客出力20240315143005 (2).xlsx");
  EXPECT_EQ(test::ReadText(f.out + "/顧客出力20240315143005.xlsx"), "the operator's own file");
  EXPECT_EQ(f.op.Texts().back(), "ブックを開くプログラムが見つかりません。\r\n" + path);
}

TEST(ExportRun, TypedBoundsTakeTheFormOfTheKeys) {
  ExportFolder f;
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kCustomer, f.s);
  struct Case {
    int item;
    std::string typed, key;
  } const cases[] = {
      {3, "０３－１２３４－５６７８", "0312345678"}, {3, "03-1234", "031234"},
      {4, "ＡＢＣ＠ｅｘ．ｊｐ", "ABC@ex.jp"},       {5, "ヤマダ", "ﾔﾏﾀﾞ"},
      {5, " ﾔﾏﾀﾞ ", "ﾔﾏﾀﾞ"},                      {2, "山田　", "山田　"},
      {1, "００１", "００１"},
  };
  for (const Case& c : cases) EXPECT_EQ(TypedKeyText(spec, c.item, c.typed), c.key) << c.typed;
  EXPECT_EQ(TypedKeyText(ExportSpecOf(ExportLedger::kGoods, f.s), 2, "ヤマダ"), "ヤマダ");

  SevenCustomers(f);
  std::vector<int32_t> found;
  int64_t lines = 0;
  ASSERT_TRUE(SelectForExport(f.s, spec, 3, "０３－１２３４５６７０", "", found, lines));
  EXPECT_EQ(found.size(), 7u) << "a full-width phone prefix finds the stored numbers";
  ASSERT_TRUE(SelectForExport(f.s, spec, 5, "ヤマダ", "ヤマダ", found, lines));
  EXPECT_EQ(found.size(), 7u);
}

TEST(ExportRun, TheFarmsSecondListLiesApartFromTheReadingHelperSwitch) {
  ExportFolder f(1);
  f.s.FarmLabel = "農園";
  KanriByteRecord options;
  ASSERT_TRUE(ReadKanriByteRecord(f.s, kanri2::kEntryOptions, options, kKanri2File));
  options.Set(KanriByteRecord::v[kanri2::kReadingHelperByte], uint8_t{1});
  ASSERT_TRUE(WriteKanriByteRecordLocked(f.s, kanri2::kEntryOptions, options, kKanri2File));
  const KanriByteRecord before = options;

  ASSERT_TRUE(CompleteFarmItemList(f.s));
  KanriByteRecord list;
  ASSERT_TRUE(ReadKanriByteRecord(f.s, kFarmItemList2, list, kKanri2File));
  EXPECT_EQ(ItemCodes(list.Bytes()).size(), 29u);
  // A list of all 209 items registered as the second pattern.
  for (std::size_t i = 0; i < 209; ++i) list.Set(KanriByteRecord::v[i], static_cast<uint8_t>(i + 1));
  ASSERT_TRUE(WriteKanriByteRecordLocked(f.s, kFarmItemList2, list, kKanri2File));
  ASSERT_TRUE(CompleteFarmItemList(f.s));
  ASSERT_TRUE(ReadKanriByteRecord(f.s, kanri2::kEntryOptions, options, kKanri2File));
  EXPECT_EQ(options.Bytes()[kanri2::kReadingHelperByte], 1) << "the switch is never written by the farm list";
  EXPECT_TRUE(std::equal(options.Bytes().begin(), options.Bytes().end(), before.Bytes().begin()));

  f.Farm(1, "010", "山の農園", "0548");
  RecordingHooks hooks;
  ExportRequest rq = f.Request(0);
  rq.pattern = 1;
  rq.numberOnly = true;
  std::string path;
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kFarm, f.s);
  EXPECT_EQ(spec.listRecords[1], kFarmItemList2);
  ASSERT_EQ(RunExport(f.s, spec, rq, hooks, &path), ExportOutcome::kDone);
  EXPECT_EQ(path, f.out + "/農園出力20240315143005.xlsx");
  const std::string sheet = test::Part(path, "xl/worksheets/sheet1.xml", f.dir.Path());
  EXPECT_NE(sheet.find("r=\"HA1\""), std::string::npos) << "209 columns from the second list";
  EXPECT_EQ(sheet.find("r=\"HB1\""), std::string::npos);
}

TEST(ExportRun, WaybillsGiveARowPerStoredLine) {
  ExportFolder f;
  auto store = [&](int32_t r, const std::string& date, std::vector<std::string> goods, bool deleted = false) {
    WaybillHeadRecord h;
    h.Set(WaybillHeadRecord::ownNo, int64_t{r} * 10000);
    h.Set(WaybillHeadRecord::ownNoText, std::to_string(r));
    h.Set(WaybillHeadRecord::receptionDate, date);
    h.Set(WaybillHeadRecord::consigneeName, "お届け先" + std::to_string(r));
    for (std::size_t i = 0; i < goods.size(); ++i) {
      WaybillLineRecord l;
      l.Set(WaybillLineRecord::goodsName, goods[i]);
      const int32_t n = 10 * r + static_cast<int32_t>(i) + 1;
      f.Put(slot::kWaybillLine, n, l);
      h.Set(WaybillHeadRecord::lineRecNo[i], n);
    }
    f.Put(slot::kWaybillHead, r, h);
    ASSERT_TRUE(UpdateWaybillKeys(f.s, {}, h, r, false, static_cast<int>(goods.size())));
    if (deleted) {
      ASSERT_TRUE(MarkWaybillKeysDeleted(f.s, r));
    }
  };
  store(1, "20240315", {"りんご", "みかん"});
  store(2, "20240315", {"なし"});
  store(3, "20240315", {"かき"}, true);
  store(4, "20240316", {"もも"});
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kWaybill, f.s);
  RecordingHooks hooks;
  ExportRequest rq = f.Request(1);
  rq.from = "2024/03/15", rq.to = "2024/03/15";
  std::string path;
  ASSERT_EQ(RunExport(f.s, spec, rq, hooks, &path), ExportOutcome::kDone);
  EXPECT_EQ(f.op.Texts().front(), "該当する送り状が 2 件検索されました。\r\n出力を実行しますか？")
      << "the question counts waybills, not rows";
  EXPECT_EQ(path, f.out + "/WaybillOutput20240315143005.xlsx");
  const std::string sheet = test::Part(path, "xl/worksheets/sheet1.xml", f.dir.Path());
  EXPECT_EQ(RowsInSheet(path, f.dir.Path()), 4) << "titles and three lines";
  EXPECT_NE(sheet.find("みかん"), std::string::npos);
  EXPECT_EQ(sheet.find("かき"), std::string::npos) << "a deleted waybill is not selected";
  EXPECT_NE(sheet.find("<c r=\"A2\" s=\"") , std::string::npos);
  EXPECT_NE(sheet.find("<v>1</v>"), std::string::npos) << "the own number is a number";
}

TEST(SheetNames, CleanedAndCut) {
  EXPECT_EQ(ExportSheetName("顧客出力", "20240315143005"), "顧客出力20240315143005");
  EXPECT_EQ(ExportSheetName("A/B:C[1]*?\\出力", "20240315143005"), "ABC1出力20240315143005");
  EXPECT_EQ(ExportSheetName("とても長い農園のラベルです出力", "20240315143005"),
            "とても長い農園のラベルです出力20240315143005");
  EXPECT_EQ(ExportSheetName("とても長い農園のラベルですねええ出力", "20240315143005"),
            "とても長い農園のラベルですねええ出20240315143005")
      << "31 characters at most, the stamp kept";
  EXPECT_EQ(ExportSheetName("'x'", "1"), "x1");
}

}  // namespace
}  // namespace krt
