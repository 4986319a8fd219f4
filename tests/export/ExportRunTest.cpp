// Export runs over a fixture data folder: the workbook read back by LibreOffice Calc and
// unzipped, the question and the end message, a failed search, an empty range, a
// record that cannot be read at the end of the run, an abort half-way, a full disk, a
// name already taken (before the run and just before the rename), the workbook synced
// before it is named, a logout's signal in the middle of a run and what it leaves for
// the next, a library failure, literal escapes, typed bounds in the key form, and the
// farms' second item list.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <utime.h>
#include <xlsxwriter.h>

#include <csignal>
#include <functional>

#include "export/SheetWriter.h"
#include "export/ExportSupport.h"
#include "index/WaybillKeys.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt {
namespace {

using test::ExportFolder;
using test::RecordingHooks;

// Stores one customer whole: both records under the same number r, then the index keys built from
// the two. Searches go through the keys, so a record put without them would not be found. It
// returns void because ASSERT_TRUE needs that, and a failed assertion leaves this helper but not
// the test that called it.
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

// Numbers run from 00011 to 00017 and phones from 03123456701 to 03123456707, so every phone
// shares the prefix 0312345670. Customer 7 alone has a remark, which the cell count and the
// last-row check rely on.
void SevenCustomers(ExportFolder& f) {
  for (int r = 1; r <= 7; ++r)
    PutCustomer(f, r, "0001" + std::to_string(r), "顧客" + std::to_string(r), "0312345670" + std::to_string(r),
                "272-0034", r == 7 ? "最後" : "");
}

// The text must match a whole message, at whatever place in the sequence it was shown.
bool Shown(const ScriptedOperator& op, const std::string& text) {
  for (const auto& m : op.Shown())
    if (m.text == text) return true;
  return false;
}

// Matches on the opening words, since the path of the workbook follows them.
bool EndMessageShown(const ScriptedOperator& op) {
  for (const auto& m : op.Shown())
    if (m.text.starts_with("出力が終了しました。")) return true;
  return false;
}

// The opening tags that begin with `start` ("<col "), whole.
std::vector<std::string> Tags(const std::string& xml, const std::string& start) {
  std::vector<std::string> out;
  // The blank that closes `start` matters: "<c " finds cells but skips "<col " and "<cols>", whose
  // names begin with the same letter.
  for (std::size_t at = xml.find(start); at != std::string::npos; at = xml.find(start, at + 1))
    out.push_back(xml.substr(at, xml.find('>', at) - at + 1));
  return out;
}
std::string Attribute(const std::string& tag, const std::string& name) {
  // The leading blank and the `="` make the name match whole: "s" is not found inside a longer
  // name that ends in s. A tag without the attribute gives an empty string.
  const std::string key = " " + name + "=\"";
  const std::size_t at = tag.find(key);
  if (at == std::string::npos) return "";
  const std::size_t from = at + key.size();
  return tag.substr(from, tag.find('"', from) - from);
}

// Counts the rows actually written, the title row included, so seven customers give 8.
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
  // The name is the ledger's word and a time stamp. The tests can spell it out because the
  // fixture's clock stands still.
  EXPECT_EQ(path, f.out + "/顧客出力20240315143005.xlsx");
  EXPECT_EQ(f.op.Texts(), (std::vector<std::string>{"該当する顧客が 7 件検索されました。\r\n出力を実行しますか？",
                                                    "出力が終了しました。\r\n" + path}))
      << "the end message names the workbook whether or not a program opens it";
  EXPECT_EQ(hooks.opened, std::vector<std::string>{path});
  // The run reports true and then false, one pair for each run that gets under way. The abort test
  // expects the same pair, and runs that end before any workbook report nothing.
  EXPECT_EQ(hooks.states, (std::vector<bool>{true, false}));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "readable by its owner alone";
  EXPECT_EQ(f.Files(), std::vector<std::string>{"顧客出力20240315143005.xlsx"});

  const auto cells = test::CalcCells(path, f.dir.Path());
  ASSERT_EQ(cells.size(), 8u) << "titles and rows 2 to 8";
  EXPECT_EQ(cells[0], (std::vector<std::string>{"顧客№", "顧客名", "フリガナ", "郵便番号", "住所", "電話番号1",
                                                "電話番号2", "Fax番号", "E-Mail", "消費税", "備考"}));
  // Customer r stands at index r because index 0 holds the titles.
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
  // styles.xml also lists <xf> tags under cellStyleXfs. The style numbers on cells and columns
  // count within cellXfs, so the search has to be cut down to that element or the indexes would
  // point at the wrong entries.
  const std::string xfs = styles.substr(styles.find("<cellXfs"));
  const std::vector<std::string> xf = Tags(xfs.substr(0, xfs.find("</cellXfs>")), "<xf ");
  auto isText = [&](const std::string& style) {
    // A tag without a style gets an index past the end, so it fails the check and does not pass as
    // style 0.
    const std::size_t i = style.empty() ? xf.size() : std::stoul(style);
    return i < xf.size() && xf[i].find("numFmtId=\"49\"") != std::string::npos;
  };
  int columns = 0;
  for (const std::string& col : Tags(sheet, "<col ")) {
    // One <col> tag can cover a run of columns: min 1 and max 11 count as 11.
    columns += std::stoi(Attribute(col, "max")) - std::stoi(Attribute(col, "min")) + 1;
    EXPECT_TRUE(isText(Attribute(col, "style"))) << col;
  }
  EXPECT_EQ(columns, 11);
  int cellCount = 0;
  for (const std::string& cell : Tags(sheet, "<c ")) {
    ++cellCount;
    EXPECT_TRUE(isText(Attribute(cell, "s"))) << cell;
  }
  // Eleven titles, then seven filled cells for each of seven customers (number, name, reading,
  // postal code, address, first phone, tax), and the one remark of customer 7: 11 + 49 + 1 = 61.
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
  // The built-in name under which a workbook keeps the rows and columns repeated on every printed
  // page.
  EXPECT_NE(book.find("_xlnm.Print_Titles"), std::string::npos);
  EXPECT_NE(std::find(hooks.statuses.begin(), hooks.statuses.end(), "印刷体裁の装飾を行っています..."),
            hooks.statuses.end());
}

TEST(ExportRun, TheLastRecordUnreadableStillLeavesTheRowsBeforeIt) {
  ExportFolder f;
  // Record 7 is the last one, and with records of 256 bytes it begins at 6 * 256 = 1536. The lock
  // below covers exactly that range of the first customer file, so records 1 to 6 stay readable.
  SevenCustomers(f);
  // Another program holds the last customer's record beyond the retry rule.
  test::LockHolder lock(f.s.Paths[slot::kCustomer], 6 * 256, 256);
  RecordingHooks hooks;
  std::string path;
  // A record that cannot be read is skipped and counted. The run still ends as done, and the count
  // is told before the end message.
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks, &path),
            ExportOutcome::kDone);
  EXPECT_EQ(RowsInSheet(path, f.dir.Path()), 7) << "titles and the six rows read, rows 2 to 7";
  EXPECT_TRUE(Shown(f.op, "1 件の顧客を読み込めなかったため、出力していません。"));
  EXPECT_EQ(f.op.Texts().back(), "出力が終了しました。\r\n" + path);
}

TEST(ExportRun, RunsThatEndBeforeAnyWorkbook) {
  // Declared before the folder that works through it, so it is destroyed after the folder.
  test::FaultEnv env;
  ExportFolder f(0, env);
  SevenCustomers(f);
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kCustomer, f.s);
  // The message differs by how far the run gets: the search fails, the search finds nothing, or
  // the operator declines. Item 0 takes the whole ledger. "9" to "99" misses because the stored
  // numbers all begin with 0001. Item 5 with both bounds empty counts as an empty range, not as
  // the whole ledger.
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
    // The cases share one operator, so its messages are cleared to let the comparison below see
    // those of this case alone.
    f.op.Clear();
    env.SetLocal(!c.failReads);
    env.FailReads(c.failReads);
    // An answer is queued for every case, but just the last one gets as far as the question.
    f.op.Script(c.answer);
    RecordingHooks hooks;
    ExportRequest rq = f.Request(c.item);
    rq.from = c.from, rq.to = c.to;
    EXPECT_EQ(RunExport(f.s, spec, rq, hooks), ExportOutcome::kNotStarted) << c.what;
    // Reads work again before the checks and the next case.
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
  // kAborted and not kNotStarted: the operator had agreed and the run had begun.
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks), ExportOutcome::kAborted);
  EXPECT_EQ(f.op.Texts().back(), "出力を中断しました。");
  EXPECT_FALSE(EndMessageShown(f.op));
  EXPECT_TRUE(f.Files().empty());
  EXPECT_TRUE(hooks.opened.empty());
  EXPECT_EQ(hooks.states, (std::vector<bool>{true, false}));
  EXPECT_EQ(hooks.progress, 0) << "the bar back at 0";
}

TEST(ExportRun, AFullDiskLeavesNoFileAndSaysSo) {
  ExportFolder f;
  // The ledger is filled before the limit comes down. 400 records of 256 bytes are already 100 KB,
  // so under the limit these writes would fail before the export had begun.
  for (int r = 1; r <= 400; ++r) PutCustomer(f, r, std::to_string(10000 + r), "顧客" + std::to_string(r), "0312345678");
  RecordingHooks hooks;
  // Files may grow to 16 KB: the sheet's rows do not fit.
  std::signal(SIGXFSZ, SIG_IGN);
  // The limit plays the full disk. With SIGXFSZ ignored, a write past it returns an error; by
  // default the signal would end the whole test program.
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  rlimit small = old;
  // The soft limit alone is lowered, because an ordinary process may raise it again up to the hard
  // limit.
  small.rlim_cur = 16 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const ExportOutcome outcome = RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks);
  // Put back straight after the run and before the checks, so that a failed check cannot leave the
  // small limit in force for later tests.
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  EXPECT_EQ(outcome, ExportOutcome::kFailed);
  // Asserted first because back() on an empty list is undefined.
  ASSERT_FALSE(f.op.Texts().empty());
  EXPECT_NE(f.op.Texts().back().find("ディスクの空き容量が足りません。"), std::string::npos) << f.op.Texts().back();
  EXPECT_FALSE(EndMessageShown(f.op));
  EXPECT_TRUE(f.Files().empty());
  EXPECT_TRUE(hooks.opened.empty());
}

TEST(ExportRun, ATakenNameIsNeverWrittenOverAndAMissingViewerIsTold) {
  ExportFolder f;
  SevenCustomers(f);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // run looks at the folder.
  std::ofstream(f.out + "/顧客出力20240315143005.xlsx") << "the operator's own file";
  RecordingHooks hooks;
  // A viewer that cannot be started does not spoil the export: the outcome stays kDone, and the
  // last message says so and names the workbook.
  hooks.opens = false;
  std::string path;
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks, &path),
            ExportOutcome::kDone);
  // The count goes before the extension, and counting starts at 2.
  EXPECT_EQ(path, f.out + "/顧客出力20240315143005 (2).xlsx");
  EXPECT_EQ(test::ReadText(f.out + "/顧客出力20240315143005.xlsx"), "the operator's own file");
  EXPECT_EQ(f.op.Texts().back(), "ブックを開くプログラムが見つかりません。\r\n" + path);
}

// The real disk, with the workbook's sync, its naming and the folder's sync recorded in
// order, and something done just before each naming (another program taking the name).
class NamingEnv final : public FileEnv {
 public:
  std::vector<std::string> events;
  // Runs before the real rename and gets the target path, so a test can create that very file at
  // the last moment.
  std::function<void(const std::string& to)> beforeRename;

  int Open(const std::string& p, std::unique_ptr<OpenFile>& out) override { return Posix().Open(p, out); }
  int OpenExisting(const std::string& p, std::unique_ptr<OpenFile>& out) override {
    std::unique_ptr<OpenFile> real;
    // A failed open passes its error number on and leaves out untouched; 0 means success here.
    if (int e = Posix().OpenExisting(p, real); e != 0) return e;
    // The hidden workbook has a suffix after ".xlsx", so this tells it from the ledgers and their
    // indexes. Those are handed back unwrapped, and their syncs stay out of events.
    if (p.find(".xlsx.") == std::string::npos) {
      out = std::move(real);
      return 0;
    }
    out = std::make_unique<Part>(*this, p, std::move(real));
    return 0;
  }
  int OpenForReading(const std::string& p, std::unique_ptr<OpenFile>& out) override {
    return Posix().OpenForReading(p, out);
  }
  PathKind Kind(const std::string& p) override { return Posix().Kind(p); }
  int FileSize(const std::string& p, uint64_t& size) override { return Posix().FileSize(p, size); }
  int CreateFolder(const std::string& p) override { return Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return Posix().Remove(p); }
  // A rename that may replace its target is recorded in words of its own. If the export used one
  // to name the workbook, the expected list of events would no longer match.
  int Rename(const std::string& a, const std::string& b) override {
    events.push_back("rename over " + Name(b));
    return Posix().Rename(a, b);
  }
  // Recorded after the call, so a name that was already taken shows as refused.
  int RenameNoReplace(const std::string& a, const std::string& b) override {
    if (beforeRename) beforeRename(b);
    const int e = Posix().RenameNoReplace(a, b);
    events.push_back("name " + Name(b) + (e == 0 ? "" : " refused"));
    return e;
  }
  int SyncFolder(const std::string& p) override {
    events.push_back("sync folder " + Name(p));
    return Posix().SyncFolder(p);
  }
  bool IsLocalFolder(const std::string& p) override { return Posix().IsLocalFolder(p); }
  std::string NamesStamp(const std::string& p) override { return Posix().NamesStamp(p); }

  // Cuts a path to its last part so that events compare without the temporary folder:
  // "/tmp/x/out/" becomes "out". The hidden workbook's name differs from run to run and is
  // replaced by fixed words.
  static std::string Name(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const std::string name = p.substr(p.rfind('/') + 1);
    return name.find(".xlsx.") != std::string::npos ? "hidden workbook" : name;
  }

 private:
  // Passes each call to the real file and records the syncs. It keeps a reference to the
  // environment, which therefore has to outlive every file opened through it.
  class Part final : public OpenFile {
   public:
    Part(NamingEnv& env, std::string path, std::unique_ptr<OpenFile> real)
        : env_(env), path_(std::move(path)), real_(std::move(real)) {}
    int ReadAt(uint64_t o, std::span<uint8_t> b, std::size_t& g) override { return real_->ReadAt(o, b, g); }
    int WriteAt(uint64_t o, std::span<const uint8_t> d) override { return real_->WriteAt(o, d); }
    int Size(uint64_t& s) override { return real_->Size(s); }
    int Lock(uint64_t o, uint64_t l, bool x) override { return real_->Lock(o, l, x); }
    int Unlock(uint64_t o, uint64_t l) override { return real_->Unlock(o, l); }
    int TestLocked(uint64_t o, uint64_t l, bool& e) override { return real_->TestLocked(o, l, e); }
    int Sync() override {
      // The size is taken before the sync, so a sync made before the workbook has any content
      // shows as "(empty)" and breaks the expected order.
      uint64_t size = 0;
      real_->Size(size);
      env_.events.push_back(std::string("sync hidden workbook") + (size > 0 ? "" : " (empty)"));
      return real_->Sync();
    }
    // Counted as a full sync, so the test accepts whichever of the two the export calls.
    int SyncData() override { return Sync(); }
    int Close() override { return real_->Close(); }

   private:
    NamingEnv& env_;
    std::string path_;
    std::unique_ptr<OpenFile> real_;
  };
};

TEST(ExportRun, TheWorkbookIsOnTheDiskBeforeItTakesItsName) {
  NamingEnv env;
  ExportFolder f(0, env);
  SevenCustomers(f);
  RecordingHooks hooks;
  std::string path;
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks, &path),
            ExportOutcome::kDone);
  // The order is what protects the operator's file. The contents reach the disk first, so the
  // final name cannot point at a half-written workbook after a power cut; the folder is synced
  // last so that the name itself lasts.
  EXPECT_EQ(env.events, (std::vector<std::string>{"sync hidden workbook", "name 顧客出力20240315143005.xlsx",
                                                  "sync folder out"}));
}

TEST(ExportRun, ANameTakenJustBeforeTheRenameIsNeverWrittenOver) {
  NamingEnv env;
  ExportFolder f(0, env);
  SevenCustomers(f);
  // Another program makes the chosen file, and then " (2)", after the names were chosen.
  int taken = 0;
  env.beforeRename = [&](const std::string& to) {
    // The first two names are taken and the third is left free. The counter has already gone up
    // when it is printed, so the files read "made meanwhile 1" and "made meanwhile 2".
    if (taken++ < 2) std::ofstream(to) << "made meanwhile " << taken;
  };
  RecordingHooks hooks;
  std::string path;
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks, &path),
            ExportOutcome::kDone);
  EXPECT_EQ(path, f.out + "/顧客出力20240315143005 (3).xlsx");
  EXPECT_EQ(test::ReadText(f.out + "/顧客出力20240315143005.xlsx"), "made meanwhile 1");
  EXPECT_EQ(test::ReadText(f.out + "/顧客出力20240315143005 (2).xlsx"), "made meanwhile 2");
  // The workbook that got the third name is whole: titles and seven customers.
  EXPECT_EQ(RowsInSheet(path, f.dir.Path()), 8);
  EXPECT_EQ(f.op.Texts().back(), "出力が終了しました。\r\n" + path);
  // Sorted by byte, the blank before "(2)" comes ahead of the dot in ".xlsx", so the numbered
  // names stand first.
  EXPECT_EQ(f.Files(), (std::vector<std::string>{"顧客出力20240315143005 (2).xlsx", "顧客出力20240315143005 (3).xlsx",
                                                 "顧客出力20240315143005.xlsx"}))
      << "no hidden workbook left";
}

// The hidden workbooks in the export folder.
std::vector<std::string> HiddenParts(const ExportFolder& f) {
  // A leading dot marks the workbook while it is being written; finished ones have none.
  std::vector<std::string> out;
  for (const std::string& name : f.Files())
    if (name.starts_with(".")) out.push_back(name);
  return out;
}

TEST(ExportRun, ALogoutsSignalInTheMiddleOfARunLeavesNoHiddenWorkbook) {
  for (int sig : {SIGTERM, SIGHUP}) {
    ExportFolder f;
    // The pipe holds the parent back until the child has its workbook open. A signal sent earlier
    // would find nothing to clean up, and the test would pass without proving anything.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child stays in this block until the signal ends it. It never returns into the test
    // framework, and the folder's destructor runs in the parent alone.
    if (child == 0) {
      SheetWriter w;
      const bool opened = w.Open(f.out + "/顧客出力20240315143005.xlsx", "顧客出力20240315143005",
                                 {ExportColumn{"顧客№", ColumnFormat::kText}}, false);
      const char c = opened ? 'o' : 'x';
      (void)!::write(ready[1], &c, 1);
      // A loop, because pause returns after any signal that is handled. The writer's destructor is
      // not reached, so the file has to be removed on the signal's own path.
      for (;;) ::pause();
    }
    ::close(ready[1]);
    // With the parent's write end closed, a child that died early gives end of file here and not a
    // wait without end.
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::close(ready[0]);
    ASSERT_EQ(c, 'o');
    EXPECT_EQ(HiddenParts(f).size(), 1u) << "the workbook is being written";
    ::kill(child, sig);
    int status = 0;
    // Waited for before the folder is looked at, so the cleanup is over by then.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit must still show the signal itself. A program that cleaned up and then exited
    // normally would fail here.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "the signal still ends the program";
    EXPECT_TRUE(f.Files().empty()) << "signal " << sig;
  }
}

TEST(ExportRun, TheNextExportRemovesOnlyThisProgramsLeftHiddenWorkbooks) {
  ExportFolder f;
  SevenCustomers(f);
  const std::string out = f.out + "/";
  // `old` sets the file's time back by a minute, and `removed` says whether the next export should
  // take it away. A file goes when it is old and its name has the full form: this program's word,
  // a stamp, perhaps a count, and a suffix after ".xlsx".
  struct Left {
    std::string name;
    bool old, removed;
  } const left[] = {
      {".顧客出力20240101090000.xlsx.Ab12Cd", true, true},
      {".顧客出力20240101090000 (2).xlsx.Zz99zz", true, true},
      {".顧客出力20240101090000.xlsx.Ab12Ce", false, false},     // made a moment ago
      {".依頼主出力20240101090000.xlsx.Ab12Cd", true, false},   // another program's
      {".顧客出力メモ.xlsx.Ab12Cd", true, false},               // not a workbook's name
      {".顧客出力20240101090000.xlsx", true, false},
  };
  for (const Left& l : left) {
    std::ofstream(out + l.name) << "x";
    if (l.old) {
      const utimbuf t{std::time(nullptr) - 60, std::time(nullptr) - 60};
      ASSERT_EQ(::utime((out + l.name).c_str(), &t), 0);
    }
  }
  // One that a running export (another program folder's) holds.
  const std::string held = ".顧客出力20240101090001.xlsx.Hh12Hh";
  // By name and age this one would be removed as well, so the lock below is the one thing that
  // keeps it.
  std::ofstream(out + held) << "x";
  const utimbuf t{std::time(nullptr) - 60, std::time(nullptr) - 60};
  ASSERT_EQ(::utime((out + held).c_str(), &t), 0);
  // Opened for writing too, since a write lock needs a descriptor that can write.
  const int fd = ::open((out + held).c_str(), O_RDWR);
  // Zeroed, so start and length are 0, which means the whole file, and l_pid is 0, as these locks
  // require.
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  // The lock belongs to this open file description, not to the process. The export runs in the
  // same process, and an ordinary F_SETLK lock would not stand in its way, so the file would look
  // free.
  ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &fl), 0);

  RecordingHooks hooks;
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks), ExportOutcome::kDone);
  ::close(fd);
  for (const Left& l : left)
    EXPECT_EQ(std::filesystem::exists(out + l.name), !l.removed) << l.name;
  EXPECT_TRUE(std::filesystem::exists(out + held)) << "held by a running export";
}

TEST(ExportRun, AFailureOfTheSheetLibraryFailsTheRunWithItsWords) {
  ExportFolder f;
  // The writer is driven directly here, since both failures arise inside it and are reported by
  // Finish.
  SheetWriter w;
  ASSERT_TRUE(w.Open(f.out + "/顧客出力20240315143005.xlsx", "顧客出力20240315143005",
                     {ExportColumn{"顧客№", ColumnFormat::kText}}, false));
  ASSERT_TRUE(w.AddRow({ExportCell::Text("00001")}));
  // The hidden file's place taken by a folder: the library cannot write the workbook.
  const std::vector<std::string> parts = HiddenParts(f);
  ASSERT_EQ(parts.size(), 1u);
  std::filesystem::remove(f.out + "/" + parts[0]);
  // The folder takes the hidden file's exact name, so the library's attempt to create the workbook
  // there fails in Finish.
  std::filesystem::create_directory(f.out + "/" + parts[0]);
  EXPECT_FALSE(w.Finish());
  EXPECT_NE(w.Error().find(lxw_strerror(LXW_ERROR_CREATING_XLSX_FILE)), std::string::npos) << w.Error();
  // Found at position 0: the message opens with the path the operator knows, not the hidden one.
  // The library's own words come with it.
  EXPECT_EQ(w.Error().find("ブックを書き込めませんでした。\r\n" + f.out + "/顧客出力20240315143005.xlsx"), 0u)
      << w.Error();
  // The test removes its own folder first, so what the next line finds could come from the writer
  // alone.
  std::filesystem::remove(f.out + "/" + parts[0]);
  EXPECT_TRUE(f.Files().empty());
  // A text longer than a cell holds is refused by the library, and so is the run.
  SheetWriter w2;
  ASSERT_TRUE(w2.Open(f.out + "/顧客出力20240315143005.xlsx", "顧客出力20240315143005",
                      {ExportColumn{"顧客№", ColumnFormat::kText}}, false));
  // A cell holds at most 32767 characters. AddRow still returns true for 40000, and the refusal is
  // remembered until Finish.
  ASSERT_TRUE(w2.AddRow({ExportCell::Text(std::string(40000, 'a'))}));
  EXPECT_FALSE(w2.Finish());
  EXPECT_NE(w2.Error().find(lxw_strerror(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)), std::string::npos) << w2.Error();
  // After the failed Finish, Abandon is called and the folder must be empty again.
  w2.Abandon();
  EXPECT_TRUE(f.Files().empty());
}

TEST(SheetText, LiteralEscapesAreEscaped) {
  // Readers of the format decode _xHHHH_ as one character, so an underscore that opens such a
  // sequence is written as its own escape, _x005F_. It takes a small x, exactly four hex digits of
  // either case and a closing underscore. In "_x0041_x0042_" the middle underscore closes one
  // sequence and opens the next, so both openings are escaped. In "__x0041__" just the second
  // underscore opens one.
  struct Case {
    std::string text, stored;
  } const cases[] = {
      {"_x0041_", "_x005F_x0041_"},
      {"a_x00e9_b", "a_x005F_x00e9_b"},
      {"_x0041_x0042_", "_x005F_x0041_x005F_x0042_"},
      {"_x004_", "_x004_"},
      {"_x00G1_", "_x00G1_"},
      {"_X0041_", "_X0041_"},
      {"__x0041__", "__x005F_x0041__"},
      {"顧客_x", "顧客_x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EscapeSheetText(c.text), c.stored) << c.text;
}

TEST(ExportRun, ATextThatLooksLikeAnEscapeReadsBackAsWritten) {
  if (!test::HaveCalc()) GTEST_SKIP() << "LibreOffice Calc is not installed";
  ExportFolder f;
  PutCustomer(f, 1, "00001", "_x0041_商店", "03_x0033_");
  RecordingHooks hooks;
  std::string path;
  ASSERT_EQ(RunExport(f.s, ExportSpecOf(ExportLedger::kCustomer, f.s), f.Request(0), hooks, &path),
            ExportOutcome::kDone);
  // As a reader that decodes every escape reads it, and as LibreOffice does.
  const std::string sheet = test::Part(path, "xl/worksheets/sheet1.xml", f.dir.Path());
  // The raw XML is checked as well as the read-back, because a reader that leaves escapes alone
  // would show a different text from one that decodes them.
  EXPECT_NE(sheet.find(">_x005F_x0041_商店<"), std::string::npos) << sheet;
  EXPECT_NE(sheet.find(">03_x005F_x0033_<"), std::string::npos) << sheet;
  const auto cells = test::CalcCells(path, f.dir.Path());
  ASSERT_EQ(cells.size(), 2u);
  // The row must reach the phone column before index 5 is read.
  ASSERT_GE(cells[1].size(), 6u);
  EXPECT_EQ(cells[1][1], "_x0041_商店");
  EXPECT_EQ(cells[1][5], "03_x0033_");
}

TEST(ExportRun, TypedBoundsTakeTheFormOfTheKeys) {
  ExportFolder f;
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kCustomer, f.s);
  // The form depends on the item. Phones become half-width and lose their hyphens; e-mail becomes
  // half-width but keeps its signs; the reading becomes half-width kana and loses outer blanks.
  // Names and numbers stay as typed, even a full-width blank at the end or full-width digits.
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
  // Goods item 2 keeps its full-width kana, so the folding depends on the ledger as well as on the
  // item number.
  EXPECT_EQ(TypedKeyText(ExportSpecOf(ExportLedger::kGoods, f.s), 2, "ヤマダ"), "ヤマダ");

  SevenCustomers(f);
  std::vector<int32_t> found;
  int64_t lines = 0;
  // The typed text becomes 0312345670, the shared start of all seven phones. With the upper bound
  // empty, the lower one works as a prefix.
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
  // A copy of the whole options record, compared at the end so that a change to any byte shows,
  // not just to the switch.
  const KanriByteRecord before = options;

  ASSERT_TRUE(CompleteFarmItemList(f.s));
  KanriByteRecord list;
  ASSERT_TRUE(ReadKanriByteRecord(f.s, kFarmItemList2, list, kKanri2File));
  // The filled-in list is the first-start one: nine own items and the first twenty goods, 29
  // codes.
  EXPECT_EQ(ItemCodes(list.Bytes()).size(), 29u);
  // A list of all 209 items registered as the second pattern.
  for (std::size_t i = 0; i < 209; ++i) list.Set(KanriByteRecord::v[i], static_cast<uint8_t>(i + 1));
  ASSERT_TRUE(WriteKanriByteRecordLocked(f.s, kFarmItemList2, list, kKanri2File));
  // Run again over a list that is already registered, which it must leave as it is: the 209
  // columns below depend on that.
  ASSERT_TRUE(CompleteFarmItemList(f.s));
  ASSERT_TRUE(ReadKanriByteRecord(f.s, kanri2::kEntryOptions, options, kKanri2File));
  EXPECT_EQ(options.Bytes()[kanri2::kReadingHelperByte], 1) << "the switch is never written by the farm list";
  EXPECT_TRUE(std::equal(options.Bytes().begin(), options.Bytes().end(), before.Bytes().begin()));

  f.Farm(1, "010", "山の農園", "0548");
  RecordingHooks hooks;
  ExportRequest rq = f.Request(0);
  // Pattern 1 is the second one, counted from 0, and picks listRecords[1]. With numbers alone each
  // goods code takes one column, so 209 codes give 209 columns and not 409.
  rq.pattern = 1;
  rq.numberOnly = true;
  std::string path;
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kFarm, f.s);
  EXPECT_EQ(spec.listRecords[1], kFarmItemList2);
  ASSERT_EQ(RunExport(f.s, spec, rq, hooks, &path), ExportOutcome::kDone);
  EXPECT_EQ(path, f.out + "/農園出力20240315143005.xlsx");
  const std::string sheet = test::Part(path, "xl/worksheets/sheet1.xml", f.dir.Path());
  // HA is column 8 * 26 + 1 = 209 and HB is column 210, so the two checks fix the last column
  // exactly.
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
      // Line records are numbered from the waybill: waybill 1 has 11 and 12, waybill 2 has 21.
      // They do not collide as long as a waybill has no more than ten lines. The head finds its
      // lines by these numbers.
      const int32_t n = 10 * r + static_cast<int32_t>(i) + 1;
      f.Put(slot::kWaybillLine, n, l);
      h.Set(WaybillHeadRecord::lineRecNo[i], n);
    }
    f.Put(slot::kWaybillHead, r, h);
    ASSERT_TRUE(UpdateWaybillKeys(f.s, {}, h, r, false, static_cast<int>(goods.size())));
    // The deletion marks the keys and leaves the records on disk, so the waybill has to be left
    // out by the search.
    if (deleted) {
      ASSERT_TRUE(MarkWaybillKeysDeleted(f.s, r));
    }
  };
  store(1, "20240315", {"りんご", "みかん"});
  store(2, "20240315", {"なし"});
  store(3, "20240315", {"かき"}, true);
  // Waybill 4 lies one day past the range, and waybill 3 lies inside it but is deleted, so two
  // waybills remain with three lines between them.
  store(4, "20240316", {"もも"});
  const ExportProgramSpec spec = ExportSpecOf(ExportLedger::kWaybill, f.s);
  RecordingHooks hooks;
  ExportRequest rq = f.Request(1);
  // Typed with slashes although the stored dates have none, so the bounds must be brought to the
  // stored form before they can match.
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
  // The characters a sheet name may not contain are dropped, and nothing is put in their place.
  EXPECT_EQ(ExportSheetName("A/B:C[1]*?\\出力", "20240315143005"), "ABC1出力20240315143005");
  EXPECT_EQ(ExportSheetName("とても長い農園のラベルです出力", "20240315143005"),
            "とても長い農園のラベルです出力20240315143005");
  // The stamp takes 14 of the 31 characters, which leaves 17 for the words. These have 18, so the
  // last one goes. Characters are counted, not bytes.
  EXPECT_EQ(ExportSheetName("とても長い農園のラベルですねええ出力", "20240315143005"),
            "とても長い農園のラベルですねええ出20240315143005")
      << "31 characters at most, the stamp kept";
  // A sheet name may not begin or end with an apostrophe. The second one goes as well, although
  // the stamp would have followed it.
  EXPECT_EQ(ExportSheetName("'x'", "1"), "x1");
}

}  // namespace
}  // namespace krt
