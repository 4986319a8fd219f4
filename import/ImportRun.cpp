#include "import/ImportRun.h"

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/KanriRecords.h"
#include "common/StagedWrites.h"
#include "common/Text.h"
#include "index/BlockScheme.h"
#include "index/NewRecord.h"
#include "index/TableView.h"
#include "maintenance/DataFiles.h"
#include "maintenance/KeyRebuild.h"
#include "registration/Ledger.h"

namespace krt {
namespace {

constexpr int kKanriWrite = slot::kKanri + slot::kWrite;
// Records appended per write unit: its journal stays below a megabyte.
constexpr std::size_t kUnitRecords = 1000;
constexpr int32_t kLastImportNumber = 99'999'999;
constexpr std::size_t kNumberWidth = 8;

LedgerKind LedgerOf(ImportKind k) {
  switch (k) {
    case ImportKind::kCustomer: return LedgerKind::kCustomer;
    case ImportKind::kRequester: return LedgerKind::kRequester;
    case ImportKind::kGoods: return LedgerKind::kGoods;
    case ImportKind::kFarm: return LedgerKind::kFarm;
  }
  return LedgerKind::kCustomer;
}

DataKind DataKindOf(ImportKind k) {
  switch (k) {
    case ImportKind::kCustomer: return DataKind::kCustomer;
    case ImportKind::kRequester: return DataKind::kRequester;
    case ImportKind::kGoods: return DataKind::kGoods;
    case ImportKind::kFarm: return DataKind::kFarm;
  }
  return DataKind::kCustomer;
}

// The ledger's own files by their first slots (second: -1 for goods).
struct LedgerSlots {
  int main, second;
};
LedgerSlots SlotsOf(ImportKind k) {
  switch (k) {
    case ImportKind::kCustomer: return {slot::kCustomer, slot::kCustomer2};
    case ImportKind::kRequester: return {slot::kRequester, slot::kRequester1};
    case ImportKind::kGoods: return {slot::kGoods, -1};
    case ImportKind::kFarm: return {slot::kFarm, slot::kFarm1};
  }
  return {slot::kCustomer, slot::kCustomer2};
}

const FileFamily& FamilyOf(ImportKind k) {
  switch (k) {
    case ImportKind::kCustomer: return kCustomerFamily;
    case ImportKind::kRequester: return kRequesterFamily;
    case ImportKind::kGoods: return kGoodsFamily;
    case ImportKind::kFarm: return kFarmFamily;
  }
  return kCustomerFamily;
}

std::size_t NumberOffsetOf(ImportKind k) { return k == ImportKind::kGoods ? GoodsRecord::goodsNo.offset : 58; }

// A stored number as the number table compares it: cut at its first NUL, blanks trimmed.
std::string StoredNumber(const uint8_t* field) {
  std::size_t n = 0;
  while (n < kNumberWidth && field[n] != 0) ++n;
  return TrimBlanks(std::string_view(reinterpret_cast<const char*>(field), n));
}

// Calls `take(recordNo, number)` for records 1 to count of the ledger file in `sl`, read
// in runs of records.
template <class Take>
bool ForEachNumber(Session& s, int sl, std::size_t numberOffset, int32_t count, Take&& take) {
  const std::size_t length = static_cast<std::size_t>(SlotInfoOf(sl).recordLength);
  constexpr int32_t kRun = 512;
  std::vector<uint8_t> buf(length * kRun);
  RetryRule retry(s.files);
  for (int32_t first = 1; first <= count; first += kRun) {
    const int32_t n = std::min(kRun, count - first + 1);
    std::fill(buf.begin(), buf.end(), uint8_t{0});
    const uint64_t offset = static_cast<uint64_t>(first - 1) * length;
    std::span<uint8_t> part(buf.data(), length * static_cast<std::size_t>(n));
    if (retry.Run([&] { return s.files.GetBytes(s.Handle(sl), offset, part); }) != kErrNone) return false;
    for (int32_t i = 0; i < n; ++i)
      take(first + i, StoredNumber(buf.data() + static_cast<std::size_t>(i) * length + numberOffset));
  }
  return true;
}

// The entries the ledger's number table holds, counted from its directory.
bool NumberTableEntries(Session& s, LedgerKind ledger, int32_t& entries) {
  entries = 0;
  RetryRule retry(s.files);
  TableView v(s, LedgerNumberTable(ledger), true, retry);
  if (!v.LoadCounter()) return false;
  for (int32_t d = 1; d <= v.A0(); ++d) {
    SearchDirEntry rec;
    if (!v.GetDir(d, rec)) return false;
    const BlockRef b = BlockOf(v.Desc(), rec, d);
    if (b.first > 0 && b.last >= b.first) entries += b.last - b.first + 1;
  }
  return true;
}

// The ledger and its tables emptied in place, in one unit: the counters (a(0) to a(9)
// zero, every other byte kept) and every file cut to nothing, so that a kill or a cut
// that fails leaves the ledger as it was or empty, never counted empty over its old
// records. The write set is open.
bool EmptyLedger(Session& s, ImportKind kind, const DataKindInfo& info) {
  WriteUnit unit(s, LedgerJournal(LedgerOf(kind)));
  if (!unit.Begin()) return false;
  RetryRule retry(s.files);
  std::vector<int32_t> records{info.counterRecord};
  for (int k = 0; k < info.tableCount; ++k) records.push_back(info.firstTableCounter + k);
  for (int32_t r : records) {
    KanriMgmtRecord rec;
    if (!ReadSlotRecord(s, kKanriWrite, r, rec, retry)) return false;
    for (std::size_t j = 0; j < 10; ++j) rec.Set(KanriMgmtRecord::a[j], 0);
    if (!WriteSlotRecord(s, kKanriWrite, r, rec, retry)) return false;
  }
  const FileFamily& f = FamilyOf(kind);
  std::vector<int> slots;
  for (int k = 0; k < info.tableCount; ++k) {
    slots.push_back(f.KeySlot(k));
    slots.push_back(f.MirrorSlot(k));
    slots.push_back(f.DirSlot(k));
  }
  slots.push_back(SlotsOf(kind).main);
  if (SlotsOf(kind).second >= 0) slots.push_back(SlotsOf(kind).second);
  StagedWrites* staged = s.files.Staging();
  for (int sl : slots) {
    const int16_t h = s.Handle(sl + slot::kWrite);
    if (staged ? !staged->SetLength(s.files.PathOf(h), h, 0)
               : retry.Run([&] { return s.files.Truncate(h, 0); }) != kErrNone)  // journals off (measurements)
      return false;
  }
  return unit.Commit();
}

// One record waiting for its unit.
struct Pending {
  int32_t line;
  std::vector<uint8_t> record, second;
};

// Appends the records after record `last` in one unit with the ledger's count; `last`
// is the count stored once the unit is whole. False when the unit was not written: its
// records are then stored only where its journal was whole (`last` says so), and reach
// the files when the next writer of the ledger (at the latest the rebuild) settles it.
bool AppendRecords(Session& s, ImportKind kind, int32_t header, const std::vector<Pending>& batch, int32_t& last) {
  WriteUnit unit(s, LedgerJournal(LedgerOf(kind)));
  if (!unit.Begin()) return false;
  RetryRule retry(s.files);
  KanriMgmtRecord counter;
  if (!ReadSlotRecord(s, kKanriWrite, header, counter, retry)) return false;
  const LedgerSlots ls = SlotsOf(kind);
  int32_t r = last;
  for (const Pending& p : batch) {
    ++r;
    if (!ExtendSlotFile(s, ls.main + slot::kWrite, r)) return false;
    if (retry.Run([&] { return PutSlotRecord(s, ls.main + slot::kWrite, r, p.record); }) != kErrNone) return false;
    if (ls.second >= 0) {
      if (!ExtendSlotFile(s, ls.second + slot::kWrite, r)) return false;
      if (retry.Run([&] { return PutSlotRecord(s, ls.second + slot::kWrite, r, p.second); }) != kErrNone) return false;
    }
  }
  counter.Set(KanriMgmtRecord::a[0], r);
  if (!WriteSlotRecord(s, kKanriWrite, header, counter, retry)) return false;
  const bool committed = unit.Commit();
  if (committed || unit.Journalled()) last = r;
  return committed;
}

// The rebuild's progress without a stop: the import offers none.
class WithoutStop final : public RunProgress {
 public:
  explicit WithoutStop(RunProgress& p) : p_(p) {}
  void SetCaption(const std::string& t) override { p_.SetCaption(t); }
  void SetRange(int a, int b) override { p_.SetRange(a, b); }
  void SetValue(int v) override { p_.SetValue(v); }
  void Serve() override { p_.Serve(); }
  bool AbortRequested() override { return false; }

 private:
  RunProgress& p_;
};

std::string LedgerWordOf(const Session& s, ImportKind kind) { return LedgerWord(s, LedgerOf(kind)); }

// One run: what its steps share, and the steps in the order they run.
struct ImportRunState {
  Session& s;
  ImportKind kind;
  const ImportOptions& options;
  const ReadingSource& readings;
  RunProgress& progress;
  LedgerKind ledger = LedgerOf(kind);
  DataKind dataKind = DataKindOf(kind);
  DataKindInfo info = KindInfo(s, DataKindOf(kind));
  LedgerSlots ls = SlotsOf(kind);
  int32_t header = info.counterRecord;
  ImportResult result;
  CsvTable table;
  NumberFill fill{};
  // Linked customers (requesters) and designated goods (farms): the first record that
  // holds each number.
  std::unordered_map<std::string, int32_t> linked;
  // The numbers the ledger holds, and those the file added so far.
  std::unordered_set<std::string> numbers;
  int32_t last = 0;  // the ledger's count as stored
  bool writeFailed = false;

  bool Fail(ImportStatus st, std::string detail = {}) {
    result.status = st;
    result.detail = std::move(detail);
    return false;
  }
};

// The whole file, read and checked before anything of the ledger changes.
bool ReadImportFile(ImportRunState& run, const std::string& path) {
  const std::string name = TrimSpaces(path);
  // The name itself is looked at: a link in its place is refused by the read, not
  // followed here.
  struct stat st {};
  if (name.empty() || ::lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return run.Fail(ImportStatus::kNoFile);
  CsvProblem problem;
  if (!ReadCsvFile(name, run.table, problem)) return run.Fail(ImportStatus::kUnreadable, CsvProblemText(problem));
  return true;
}

// The ledger settled and free of other programs, the entry options read, and the
// numbers of the ledger the records link to.
bool TakeLedger(ImportRunState& run) {
  Session& s = run.s;
  if (!SettleJournal(s, LedgerJournal(run.ledger))) return run.Fail(ImportStatus::kWriteFailed);
  std::vector<std::string> files = run.info.ledgerFiles;
  for (const std::string& t : TableFileBases(run.dataKind)) files.push_back(t);
  for (const std::string& j : JournalFileBases(run.dataKind)) files.push_back(j);
  if (AnyDataFileInUse(s, files)) return run.Fail(ImportStatus::kInUse);

  RetryRule retry(s.files);
  KanriMgmtRecord entryOptions;
  if (!ReadSlotRecord(s, kKanriWrite, kanri::kEntryOptions, entryOptions, retry))
    return run.Fail(ImportStatus::kOpenFailed);
  run.fill = NumberFillOf(entryOptions, run.ledger);
  if (run.kind != ImportKind::kRequester && run.kind != ImportKind::kFarm) return true;
  const bool requester = run.kind == ImportKind::kRequester;
  const int linkSlot = requester ? slot::kCustomer : slot::kGoods;
  KanriMgmtRecord c;
  if (!ReadSlotRecord(s, kKanriWrite, requester ? kanri::kCustomerCounter : kanri::kGoodsCounter, c, retry))
    return run.Fail(ImportStatus::kOpenFailed);
  int err = 0;
  const bool held = s.Handle(linkSlot) != 0;
  if (!held && !OpenSlot(s, linkSlot, err)) return run.Fail(ImportStatus::kWriteFailed);
  const bool read = ForEachNumber(s, linkSlot, NumberOffsetOf(requester ? ImportKind::kCustomer : ImportKind::kGoods),
                                  std::max(0, c.Get(KanriMgmtRecord::a[0])), [&](int32_t r, std::string n) {
                                    if (!n.empty()) run.linked.emplace(std::move(n), r);
                                  });
  if (!held) CloseSlot(s, linkSlot);
  return read || run.Fail(ImportStatus::kWriteFailed);
}

// The ledger made ready for the lines (the write set open): emptied when asked, else
// checked that new records go just past its last one and its numbers read. The mark
// that its keys are being rebuilt is on the disk before its first write.
bool PrepareLedger(ImportRunState& run) {
  Session& s = run.s;
  RetryRule retry(s.files);
  KanriMgmtRecord counter;
  if (!ReadSlotRecord(s, kKanriWrite, run.header, counter, retry)) return run.Fail(ImportStatus::kWriteFailed);
  run.last = counter.Get(KanriMgmtRecord::a[0]);
  if (run.last < 0) return run.Fail(ImportStatus::kDamaged);
  const FileFamily& family = FamilyOf(run.kind);
  // A mark left standing is an import or rebuild that did not end.
  run.result.counts.tablesDidNotCover = KeysMarkStands(s, family);
  if (!run.options.initialise) {
    // A count older than the ledger file would overwrite stored records.
    switch (PlaceOfNewRecord(s, run.ls.main + slot::kWrite, LedgerNumberTable(run.ledger), run.last + 1)) {
      case NewRecordPlace::kFits: break;
      case NewRecordPlace::kUnreadable: return run.Fail(ImportStatus::kWriteFailed);
      case NewRecordPlace::kBelowEnd:
      case NewRecordPlace::kPastEnd: return run.Fail(ImportStatus::kDamaged);
      case NewRecordPlace::kLedgerFull:
        return run.Fail(ImportStatus::kLedgerFull, LedgerFullText(LedgerWordOf(s, run.kind)));
    }
    int32_t entries = 0;
    if (!NumberTableEntries(s, run.ledger, entries) || entries != run.last) run.result.counts.tablesDidNotCover = true;
    if (!ForEachNumber(s, run.ls.main + slot::kWrite, NumberOffsetOf(run.kind), run.last,
                       [&](int32_t, std::string n) { run.numbers.insert(std::move(n)); }))
      return run.Fail(ImportStatus::kWriteFailed);
  }
  if (!PlaceKeysMark(s, family))
    return run.Fail(ImportStatus::kWriteFailed, LedgerWordOf(s, run.kind) + "データの検索キーの再構築を記録できませんでした。");
  if (run.options.initialise) {
    if (!EmptyLedger(s, run.kind, run.info)) return run.Fail(ImportStatus::kWriteFailed);
    run.last = 0;
  }
  return true;
}

// The number a mapped line is stored under: the next automatic number free in the
// ledger, or the file's own. False (the line counted) when it is not stored.
bool DecideNumber(ImportRunState& run, int64_t& automatic, MappedLine& line, int32_t at,
                  const std::function<void(int32_t, std::string)>& refuse) {
  if (run.options.automaticNumbers) {
    std::string number;
    for (;;) {
      if (automatic > kLastImportNumber) break;
      number = ZeroFilled(std::to_string(automatic), run.fill);
      if (!run.numbers.contains(number)) break;
      ++automatic;
    }
    if (automatic > kLastImportNumber) {
      refuse(at, "割り振る№がありません。");
      return false;
    }
    SetImageNumber(run.kind, line, number);
  } else if (run.numbers.contains(line.number)) {
    ++run.result.counts.duplicates;
    return false;
  }
  run.numbers.insert(line.number);
  return true;
}

// Every line mapped, numbered and appended in units of records. A unit that was not
// written ends the lines: nothing after it is written.
void AppendLines(ImportRunState& run) {
  Session& s = run.s;
  ImportCounts& counts = run.result.counts;
  const MappingOptions mapping{s.Edition, run.options.automaticNumbers, run.options.numbersOnly};
  int64_t automatic = 0;
  MappedLine line;
  std::vector<Pending> batch;
  int32_t failedLine = 0;
  auto flush = [&](int32_t nextLine) {
    if (batch.empty() || run.writeFailed) return;
    const int32_t before = run.last;
    if (!AppendRecords(s, run.kind, run.header, batch, run.last)) {
      run.writeFailed = true;
      // A unit whose journal was whole is stored by the next writer: the lines after it
      // are what is missing.
      failedLine = run.last > before ? nextLine : batch.front().line;
    }
    counts.written += run.last - before;
    batch.clear();
  };
  auto refuse = [&](int32_t at, std::string why) {
    ++counts.refused;
    if (counts.refusedLines.size() < kNamedRefusedLines) counts.refusedLines.emplace_back(at, std::move(why));
  };
  const CsvTable& table = run.table;
  const int32_t rows = table.Rows();
  for (int32_t r = 0; r < rows && !run.writeFailed; ++r) {
    ++counts.lines;
    if (counts.lines % 256 == 0 || r + 1 == rows) {
      run.progress.SetCaption(msg::kImportProgress + std::to_string(counts.lines) + ")");
      run.progress.Serve();
    }
    if (r == 0 && run.options.skipFirstLine) continue;
    const int32_t at = table.LineOf(r);
    if (table.Broken(r)) {
      refuse(at, kBrokenQuoteText);
      continue;
    }
    // Every line takes a number, an empty one too, so a file numbers its lines alike
    // whatever they hold.
    if (run.options.automaticNumbers) ++automatic;
    MapLine(table, r, run.kind, mapping, run.readings, line);
    if (line.outcome == MappedLine::Outcome::kEmpty) {
      ++counts.empty;
      continue;
    }
    if (line.outcome == MappedLine::Outcome::kRefused) {
      refuse(at, line.reason);
      continue;
    }
    // No ledger holds more records than its search tables can.
    if (int64_t{run.last} + static_cast<int64_t>(batch.size()) >= TableView::kMaxLedgerRecords) {
      refuse(at, LedgerFullText(LedgerWordOf(s, run.kind)));
      continue;
    }
    if (!DecideNumber(run, automatic, line, at, refuse)) continue;
    Pending p{at, std::move(line.record), std::move(line.second)};
    if (run.kind == ImportKind::kRequester || run.kind == ImportKind::kFarm) {
      RecordNoList list;
      std::size_t place = 0;
      for (const std::string& n : line.links) {
        auto it = run.linked.find(TrimBlanks(FixedField(n, kNumberWidth)));
        if (it != run.linked.end() && place < RecordNoList::kPlaces) list.Set(RecordNoList::list[place++], it->second);
      }
      p.second.assign(list.Bytes().begin(), list.Bytes().end());
    }
    batch.push_back(std::move(p));
    if (batch.size() >= kUnitRecords) flush(r + 1 < rows ? table.LineOf(r + 1) : at + 1);
  }
  flush(rows > 0 ? table.LineOf(rows - 1) + 1 : 1);
  if (run.writeFailed)
    run.result.detail =
        std::to_string(failedLine) + "行目からの書き込みに失敗しました。\r\nディスクの空きが不足している可能性があります。";
}

// The tables rebuilt from the ledger as it now stands, also after a failed write; the
// mark goes once they are whole.
void RebuildKeys(ImportRunState& run) {
  run.progress.SetCaption(msg::kBuildingKeys);
  run.progress.Serve();
  WithoutStop rebuildProgress(run.progress);
  const RebuildStatus rebuilt = RebuildSearchKeysHeld(run.s, run.dataKind, rebuildProgress);
  if (run.writeFailed) {
    run.result.status = ImportStatus::kWriteFailed;
    return;
  }
  switch (rebuilt) {
    case RebuildStatus::kDone: run.result.status = ImportStatus::kDone; return;
    case RebuildStatus::kFilesInUse: run.Fail(ImportStatus::kInUse); return;
    case RebuildStatus::kDamaged: run.Fail(ImportStatus::kDamaged); return;
    default:
      run.Fail(ImportStatus::kRebuildFailed, "検索キーの再構築に失敗しました。\r\n検索キー再構築を行って下さい。");
      return;
  }
}

}  // namespace

ImportResult RunImport(Session& s, ImportKind kind, const std::string& path, const ImportOptions& options,
                       const ReadingSource& readings, RunProgress& progress) {
  ImportRunState run{s, kind, options, readings, progress};
  progress.SetValue(0);
  if (!ReadImportFile(run, path)) return run.result;

  int err = 0;
  if (!OpenSlot(s, kKanriWrite, err)) {
    run.Fail(ImportStatus::kOpenFailed);
    return run.result;
  }
  SlotClosedAtEnd kanriWrite{s, kKanriWrite};
  const int16_t kanri = s.Handle(kKanriWrite);
  // One lock from the emptying to the end of the rebuild: no writer of the ledger comes
  // between, so no one adds a number the import also adds.
  if (!s.files.LockRecordRetry(kanri, run.header, err)) {
    run.Fail(ImportStatus::kLocked,
             LedgerWordOf(s, kind) + "データを他のプログラムが更新中です。\r\nしばらくしてから再度、取り込みを行って下さい。");
    return run.result;
  }
  RecordLockHeld lock{s, kanri, run.header};
  // The run's own write sets open while the mark of its rebuild stands.
  KeysMarkAllowed rebuilding;
  if (!TakeLedger(run)) return run.result;
  {
    const bool opened = OpenLedgerWriteSet(s, run.ledger);
    struct SetClosed {
      Session& s;
      LedgerKind ledger;
      ~SetClosed() { CloseLedgerWriteSet(s, ledger); }
    } setClosed{s, run.ledger};
    if (!opened) {
      run.Fail(ImportStatus::kWriteFailed);
      return run.result;
    }
    if (!PrepareLedger(run)) return run.result;
    AppendLines(run);
  }
  RebuildKeys(run);
  return run.result;
}

std::string ImportQuestion(const Session& s, ImportKind kind) {
  return LedgerWordOf(s, kind) + "データを取り込みます。\r\nよろしいですか？";
}

std::string ImportResultText(const Session& s, ImportKind kind, const ImportResult& result) {
  const ImportCounts& c = result.counts;
  std::string text = result.status == ImportStatus::kDone ? msg::kImportDone : msg::kImportFailed;
  if (!result.detail.empty()) {
    text += "\r\n" + result.detail;
  } else if (result.status == ImportStatus::kWriteFailed) {
    text += "\r\n" + LedgerWordOf(s, kind) + "データのファイルを読み書きできませんでした。";
  }
  if (result.status == ImportStatus::kDamaged)
    text += "\r\n" + LedgerWordOf(s, kind) + "データの件数が台帳ファイルと一致しません。\r\nデータが壊れている可能性があります。";
  if (c.lines == 0 && result.status != ImportStatus::kDone) return text;
  if (c.tablesDidNotCover)
    text += "\r\n検索キーが台帳と一致していなかったため(前回の取り込みが途中で終了した可能性があります)、検索キーを作り直しました。";
  text += "\r\n\r\n取り込んだ行：" + std::to_string(c.written) + "\r\n重複のため取り込まなかった行：" +
          std::to_string(c.duplicates) + "\r\n空の行：" + std::to_string(c.empty) + "\r\n取り込めなかった行：" +
          std::to_string(c.refused);
  for (const auto& [at, why] : c.refusedLines) text += "\r\n　" + std::to_string(at) + "行目：" + why;
  if (static_cast<std::size_t>(c.refused) > c.refusedLines.size())
    text += "\r\n　ほか" + std::to_string(static_cast<std::size_t>(c.refused) - c.refusedLines.size()) + "行";
  return text;
}

bool ImportData(Session& s, Operator& op, ImportKind kind, const std::string& path, const ImportOptions& options,
                const ReadingSource& readings, RunProgress& progress) {
  // Asked with no icon, No the default.
  if (op.Ask({s.MessageTitle, ImportQuestion(s, kind), MsgIcon::kNone, MsgButtons::kYesNo, MsgAnswer::kNo}) !=
      MsgAnswer::kYes)
    return false;
  const ImportResult result = RunImport(s, kind, path, options, readings, progress);
  switch (result.status) {
    case ImportStatus::kNoFile: op.Tell(s.MessageTitle, msg::kNameTheFile, MsgIcon::kNone); break;
    case ImportStatus::kOpenFailed: op.Tell(s.MessageTitle, msg::kKanriOpenFailed, MsgIcon::kCritical); break;
    case ImportStatus::kInUse: op.Tell(s.MessageTitle, msg::kImportInUse, MsgIcon::kCritical); break;
    default: break;
  }
  op.Tell(s.MessageTitle, ImportResultText(s, kind, result), MsgIcon::kNone);
  return result.status == ImportStatus::kDone;
}

}  // namespace krt
