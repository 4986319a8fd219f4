#include "import/ImportRun.h"

#include <sys/stat.h>

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/KanriRecords.h"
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

// The ledger and its tables emptied in place: the counters first, in one unit (a(0) to
// a(9) zero, every other byte kept), then every file cut to nothing. The write set is open.
bool EmptyLedger(Session& s, ImportKind kind, const DataKindInfo& info) {
  {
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
    if (!unit.Commit()) return false;
  }
  RetryRule retry(s.files);
  const FileFamily& f = FamilyOf(kind);
  std::vector<int> slots;
  for (int k = 0; k < info.tableCount; ++k) {
    slots.push_back(f.KeySlot(k));
    slots.push_back(f.MirrorSlot(k));
    slots.push_back(f.DirSlot(k));
  }
  slots.push_back(SlotsOf(kind).main);
  if (SlotsOf(kind).second >= 0) slots.push_back(SlotsOf(kind).second);
  for (int sl : slots) {
    const int16_t h = s.Handle(sl + slot::kWrite);
    if (retry.Run([&] { return s.files.Truncate(h, 0); }) != kErrNone) return false;
  }
  return true;
}

// One record waiting for its unit.
struct Pending {
  int32_t line;
  std::vector<uint8_t> record, second;
};

// Appends the records after record `last` in one unit with the ledger's count; `last`
// is the count stored once the unit is whole.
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
  // A whole journal reaches the files at the latest when the rebuild settles it.
  if (committed || unit.Journalled()) last = r;
  return committed || unit.Journalled();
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

}  // namespace

ImportResult RunImport(Session& s, ImportKind kind, const std::string& path, const ImportOptions& options,
                       const ReadingSource& readings, RunProgress& progress) {
  ImportResult result;
  ImportCounts& counts = result.counts;
  auto fail = [&](ImportStatus st, std::string detail = {}) {
    result.status = st;
    result.detail = std::move(detail);
    return result;
  };
  progress.SetValue(0);
  const std::string name = TrimSpaces(path);
  // The name itself is looked at: a link in its place is refused by the read, not
  // followed here.
  struct stat st {};
  if (name.empty() || ::lstat(name.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return fail(ImportStatus::kNoFile);

  // The whole file is read and checked before anything of the ledger changes.
  CsvTable table;
  CsvProblem problem;
  if (!ReadCsvFile(name, table, problem)) return fail(ImportStatus::kUnreadable, CsvProblemText(problem));

  const LedgerKind ledger = LedgerOf(kind);
  const DataKind dataKind = DataKindOf(kind);
  const DataKindInfo info = KindInfo(s, dataKind);
  const LedgerSlots ls = SlotsOf(kind);
  const int32_t header = info.counterRecord;

  int err = 0;
  if (!OpenSlot(s, kKanriWrite, err)) return fail(ImportStatus::kOpenFailed);
  SlotClosedAtEnd kanriWrite{s, kKanriWrite};
  const int16_t kanri = s.Handle(kKanriWrite);
  // One lock from the emptying to the end of the rebuild: no writer of the ledger comes
  // between, so no one adds a number the import also adds.
  if (!s.files.LockRecordRetry(kanri, header, err))
    return fail(ImportStatus::kLocked, LedgerWordOf(s, kind) + "データを他のプログラムが更新中です。\r\nしばらくしてから再度、取り込みを行って下さい。");
  RecordLockHeld lock{s, kanri, header};

  if (!SettleJournal(s, LedgerJournal(ledger))) return fail(ImportStatus::kWriteFailed);
  {
    std::vector<std::string> files = info.ledgerFiles;
    for (const std::string& t : TableFileBases(dataKind)) files.push_back(t);
    for (const std::string& j : JournalFileBases(dataKind)) files.push_back(j);
    if (AnyDataFileInUse(s, files)) return fail(ImportStatus::kInUse);
  }

  RetryRule retry(s.files);
  KanriMgmtRecord entryOptions;
  if (!ReadSlotRecord(s, kKanriWrite, kanri::kEntryOptions, entryOptions, retry)) return fail(ImportStatus::kOpenFailed);
  const NumberFill fill = NumberFillOf(entryOptions, ledger);

  // Linked customers (requesters) and designated goods (farms), by number: the first
  // record of each number, as a lookup of the number table gives it.
  std::unordered_map<std::string, int32_t> linked;
  if (kind == ImportKind::kRequester || kind == ImportKind::kFarm) {
    const int linkSlot = kind == ImportKind::kRequester ? slot::kCustomer : slot::kGoods;
    const int32_t linkHeader = kind == ImportKind::kRequester ? kanri::kCustomerCounter : kanri::kGoodsCounter;
    const ImportKind linkKind = kind == ImportKind::kRequester ? ImportKind::kCustomer : ImportKind::kGoods;
    KanriMgmtRecord c;
    if (!ReadSlotRecord(s, kKanriWrite, linkHeader, c, retry)) return fail(ImportStatus::kOpenFailed);
    const bool held = s.Handle(linkSlot) != 0;
    if (!held && !OpenSlot(s, linkSlot, err)) return fail(ImportStatus::kWriteFailed);
    const bool read = ForEachNumber(s, linkSlot, NumberOffsetOf(linkKind), std::max(0, c.Get(KanriMgmtRecord::a[0])),
                                    [&](int32_t r, std::string n) {
                                      if (!n.empty()) linked.emplace(std::move(n), r);
                                    });
    if (!held) CloseSlot(s, linkSlot);
    if (!read) return fail(ImportStatus::kWriteFailed);
  }

  const bool opened = OpenLedgerWriteSet(s, ledger);
  struct SetCloser {
    Session& s;
    LedgerKind ledger;
    bool open = true;
    void Close() {
      if (open) CloseLedgerWriteSet(s, ledger);
      open = false;
    }
    ~SetCloser() { Close(); }
  } setCloser{s, ledger};
  if (!opened) return fail(ImportStatus::kWriteFailed);

  KanriMgmtRecord counter;
  if (!ReadSlotRecord(s, kKanriWrite, header, counter, retry)) return fail(ImportStatus::kWriteFailed);
  int32_t last = counter.Get(KanriMgmtRecord::a[0]);
  if (last < 0) return fail(ImportStatus::kDamaged);
  std::unordered_set<std::string> numbers;
  if (options.initialise) {
    if (!EmptyLedger(s, kind, info)) return fail(ImportStatus::kWriteFailed);
    last = 0;
  } else {
    // New records go just past the ledger's last one: a count older than the ledger file
    // would overwrite stored records.
    switch (PlaceOfNewRecord(s, ls.main + slot::kWrite, LedgerNumberTable(ledger), last + 1)) {
      case NewRecordPlace::kFits: break;
      case NewRecordPlace::kUnreadable: return fail(ImportStatus::kWriteFailed);
      case NewRecordPlace::kBelowEnd:
      case NewRecordPlace::kPastEnd: return fail(ImportStatus::kDamaged);
      case NewRecordPlace::kLedgerFull: return fail(ImportStatus::kLedgerFull, LedgerFullText(LedgerWordOf(s, kind)));
    }
    int32_t entries = 0;
    counts.tablesDidNotCover = !NumberTableEntries(s, ledger, entries) || entries != last;
    if (!ForEachNumber(s, ls.main + slot::kWrite, NumberOffsetOf(kind), last,
                       [&](int32_t, std::string n) { numbers.insert(std::move(n)); }))
      return fail(ImportStatus::kWriteFailed);
  }

  const MappingOptions mapping{s.Edition, options.automaticNumbers, options.numbersOnly};
  int64_t automatic = 0;
  MappedLine line;
  std::vector<Pending> batch;
  bool writeFailed = false;
  int32_t failedLine = 0;
  auto flush = [&] {
    if (batch.empty() || writeFailed) return;
    const int32_t before = last;
    if (!AppendRecords(s, kind, header, batch, last)) {
      writeFailed = true;
      failedLine = batch.front().line;
    }
    counts.written += last - before;
    batch.clear();
  };
  auto refuse = [&](int32_t at, std::string why) {
    ++counts.refused;
    if (counts.refusedLines.size() < kNamedRefusedLines) counts.refusedLines.emplace_back(at, std::move(why));
  };
  const int32_t rows = table.Rows();
  for (int32_t r = 0; r < rows && !writeFailed; ++r) {
    ++counts.lines;
    if (counts.lines % 256 == 0 || r + 1 == rows) {
      progress.SetCaption(msg::kImportProgress + std::to_string(counts.lines) + ")");
      progress.Serve();
    }
    if (r == 0 && options.skipFirstLine) continue;
    if (table.Broken(r)) {
      refuse(table.LineOf(r), kBrokenQuoteText);
      continue;
    }
    // Every line takes a number, an empty one too, so a file numbers its lines alike
    // whatever they hold.
    if (options.automaticNumbers) ++automatic;
    MapLine(table, r, kind, mapping, readings, line);
    if (line.outcome == MappedLine::Outcome::kEmpty) {
      ++counts.empty;
      continue;
    }
    if (line.outcome == MappedLine::Outcome::kRefused) {
      refuse(table.LineOf(r), line.reason);
      continue;
    }
    // No ledger holds more records than its search tables can.
    if (int64_t{last} + static_cast<int64_t>(batch.size()) >= TableView::kMaxLedgerRecords) {
      refuse(table.LineOf(r), LedgerFullText(LedgerWordOf(s, kind)));
      continue;
    }
    if (options.automaticNumbers) {
      std::string number;
      for (;;) {
        if (automatic > kLastImportNumber) break;
        number = ZeroFilled(std::to_string(automatic), fill);
        if (!numbers.contains(number)) break;
        ++automatic;
      }
      if (automatic > kLastImportNumber) {
        refuse(table.LineOf(r), "割り振る№がありません。");
        continue;
      }
      SetImageNumber(kind, line, number);
    } else if (numbers.contains(line.number)) {
      ++counts.duplicates;
      continue;
    }
    numbers.insert(line.number);
    Pending p{table.LineOf(r), std::move(line.record), std::move(line.second)};
    if (kind == ImportKind::kRequester || kind == ImportKind::kFarm) {
      RecordNoList list;
      std::size_t place = 0;
      for (const std::string& n : line.links) {
        auto it = linked.find(TrimBlanks(FixedField(n, kNumberWidth)));
        if (it != linked.end() && place < RecordNoList::kPlaces) list.Set(RecordNoList::list[place++], it->second);
      }
      p.second.assign(list.Bytes().begin(), list.Bytes().end());
    }
    batch.push_back(std::move(p));
    if (batch.size() >= kUnitRecords) flush();
  }
  flush();
  if (writeFailed)
    result.detail = std::to_string(failedLine) + "行目からの書き込みに失敗しました。\r\nディスクの空きが不足している可能性があります。";

  // The tables are rebuilt from the ledger as it now stands, also after a failed write.
  setCloser.Close();
  progress.SetCaption(msg::kBuildingKeys);
  progress.Serve();
  WithoutStop rebuildProgress(progress);
  const RebuildStatus rebuilt = RebuildSearchKeysHeld(s, dataKind, rebuildProgress);
  if (writeFailed) {
    result.status = ImportStatus::kWriteFailed;
    return result;
  }
  switch (rebuilt) {
    case RebuildStatus::kDone: break;
    case RebuildStatus::kFilesInUse: return fail(ImportStatus::kInUse);
    case RebuildStatus::kDamaged: return fail(ImportStatus::kDamaged);
    default:
      return fail(ImportStatus::kRebuildFailed,
                  "検索キーの再構築に失敗しました。\r\n検索キー再構築を行って下さい。");
  }
  result.status = ImportStatus::kDone;
  return result;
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
