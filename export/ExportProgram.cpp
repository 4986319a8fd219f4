/*
 * Turns the choice of a ledger into a running export: the words, search items and item-list
 * records of its program, the opening of its files, the search for record numbers and the writing
 * of the workbook. StartExportProgram has to succeed before RunExport, which works on the file
 * slots opened there. RunExport hands the chosen item and its bounds to SelectForExport, checks
 * the size of the result, asks for consent, reads the column codes and then carries one record
 * after another from the column table to the sheet writer. The index of a search item links the
 * spec to the search, because the key kind is derived from it.
 */
#include "export/ExportProgram.h"

#include "batchprint/WaybillSelection.h"
#include "common/FileSets.h"
#include "common/KanaWidth.h"
#include "common/KanriFiles.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "export/RangeSearch.h"
#include "export/SheetWriter.h"
#include "index/LedgerLookups.h"
#include "index/PartyTables.h"
#include "index/WaybillLookups.h"

namespace krt {
namespace {

constexpr int64_t kSheetRowLimit = 65534;

bool IsParty(ExportLedger l) {
  return l == ExportLedger::kCustomer || l == ExportLedger::kRequester || l == ExportLedger::kFarm;
}

// The order is fixed: SelectForExport takes index - 1 as the key kind, so entry 0 gives -1, the
// whole ledger by number, entry 1 the number (0) and entry 5 the reading (4). The entries with a
// single box, name and phone, are the ones searched by prefix; a change of the box count here
// needs the matching change there.
std::vector<SearchItemSpec> PartyItems(const std::string& all, const std::string& number, char numberKind,
                                       const std::string& name) {
  return {{all, 'N', 1, 0, ""},          {number, numberKind, 8, 2, ""}, {name, 'S', 20, 1, ""},
          {"電話番号", 'S', 20, 1, ""},  {"E-Mail", 'S', 50, 2, ""},      {"フリガナ", 'S', 50, 2, ""}};
}

// Shown while a run writes, and removed on every way out.
struct ExportingState {
  // The constructor and destructor pair the two Exporting calls, so a new return in the run needs
  // no clean-up of its own. The hooks are held by reference and must outlive this object.
  explicit ExportingState(ExportRunHooks& h) : hooks(h) { hooks.Exporting(true); }
  ~ExportingState() {
    hooks.Progress(0, 1);
    hooks.Exporting(false);
  }
  ExportRunHooks& hooks;
};

}  // namespace

ExportProgramSpec ExportSpecOf(ExportLedger ledger, const Session& s) {
  ExportProgramSpec p;
  p.ledger = ledger;
  // Shared by all ledgers so that the menu entry and the dialog caption carry the same bracketed
  // word. r1 is the record of pattern 0 and r2 that of pattern 1.
  auto words = [&](const std::string& caption, const std::string& noun, const std::string& prefix,
                   const std::string& bracket, int32_t r1, int32_t r2) {
    p.caption = caption;
    p.noun = noun;
    p.sheetPrefix = prefix;
    p.itemMenu = "Excel出力項目設定 [" + bracket + "] (&E)...";
    p.itemDialog = "Excel出力項目設定 [" + bracket + "]";
    p.listRecords[0] = r1;
    p.listRecords[1] = r2;
  };
  switch (ledger) {
    case ExportLedger::kCustomer:
      words("CustomerExport", "顧客", "顧客出力", "顧客", 9, 11);
      p.items = PartyItems("(全顧客)", "顧客№", 'S', "顧客名");
      break;
    case ExportLedger::kRequester:
      words("SenderExport", "依頼主", "依頼主出力", "依頼主", 21, 22);
      p.items = PartyItems("(全依頼主)", "依頼主№", 'S', "依頼主名");
      p.checkCaption = "顧客情報は№のみ出力する。";
      break;
    case ExportLedger::kFarm:
      words(s.FarmLabel + "BookExport", s.FarmLabel, s.FarmLabel + "出力", s.FarmLabel, 23, kFarmItemList2);
      p.items = PartyItems("(全" + s.FarmLabel + ")", s.FarmLabel + "№", 'N', s.FarmNameLabel);
      p.checkCaption = "商品情報は№のみ出力する。";
      break;
    case ExportLedger::kGoods:
      words("GoodsExport", "商品", "商品出力", "商品", 10, 14);
      p.items = {{"(全商品)", 'N', 1, 0, ""}, {"商品№", 'N', 8, 2, ""}, {"品名", 'S', 25, 1, ""}};
      break;
    case ExportLedger::kWaybill:
      words("WaybillExport", "送り状", "WaybillOutput", "送り状", 12, 13);
      p.items = {{"自社送り状№", 'N', 8, 2, ""},
                 {"受付日", 'D', 10, 2, "yyyy/mm/dd"},
                 {"お届け予定日", 'D', 10, 2, "yyyy/mm/dd"},
                 {"希望日", 'D', 10, 2, "yyyy/mm/dd"}};
      // Index 1 is the reception date. The other ledgers keep 0, which for them is the entry for
      // the whole ledger; waybills have no such entry.
      p.firstItem = 1;
      break;
  }
  return p;
}

bool StartExportProgram(Session& s, ExportLedger ledger) {
  ReadGoodsInfoSettings(s);
  const ExportProgramSpec spec = ExportSpecOf(ledger, s);
  // Set before the first step that can fail, because the messages below take their title from the
  // session.
  s.MessageTitle = spec.caption;
  if (!SetupDataFolder(s, false)) return false;
  bool isFile = false;
  if (!PathExists(s.Paths[slot::kKanri], isFile) || !isFile) {
    s.Op().Tell(s.MessageTitle, "管理台帳登録を先に行って下さい。", MsgIcon::kWarning);
    return false;
  }
  // Closes the slots as well as telling the operator, since a later file set can fail when earlier
  // ones are already open. The returns above come before OpenKanriFiles and do without it.
  auto fail = [&](const std::string& text) {
    s.Op().Tell(s.MessageTitle, text, MsgIcon::kCritical);
    CloseAllSlots(s);
    return false;
  };
  if (!OpenKanriFiles(s)) return fail("管理ファイルがオープンできません。");
  switch (ledger) {
    case ExportLedger::kCustomer:
      if (!OpenCustomerFileSet(s)) return fail("顧客ファイルがオープンできません。");
      break;
    case ExportLedger::kRequester:
      // The customers are opened too because a requester's item list has columns for its
      // customers; in the same way the farm program needs the goods files.
      if (!OpenRequesterFileSet(s)) return fail("依頼主ファイルがオープンできません。");
      if (!OpenCustomerFileSet(s)) return fail("顧客ファイルがオープンできません。");
      break;
    case ExportLedger::kFarm:
      if (!OpenFarmFileSet(s)) return fail(s.FarmLabel + "ファイルがオープンできません。");
      if (!OpenGoodsFileSet(s)) return fail("商品ファイルがオープンできません。");
      break;
    case ExportLedger::kGoods:
      if (!OpenGoodsFileSet(s)) return fail("商品ファイルがオープンできません。");
      break;
    case ExportLedger::kWaybill:
      if (!OpenGoodsFileSet(s)) return fail("商品ファイルがオープンできません。");
      if (!OpenCustomerFileSet(s)) return fail("顧客ファイルがオープンできません。");
      if (!OpenWaybillFileSet(s)) return fail("送り状ファイルがオープンできません。");
      break;
  }
  WriteDefaultPrintSettings(s);
  if (ledger == ExportLedger::kFarm) CompleteFarmItemList(s);
  ReadFunctionKeys(s, s.FunctionKeyTable);
  return true;
}

bool CompleteFarmItemList(Session& s) {
  const int16_t h = s.Handle(slot::kKanri2);
  int err = 0;
  // The lock is taken before the read, so the blank test and the write see the same record.
  // Without it a list stored by another program between the two could be overwritten.
  if (h == 0 || !s.files.LockRecordRetry(h, kFarmItemList2, err)) return false;
  RetryRule retry(s.files);
  KanriByteRecord current;
  bool ok = ReadSlotRecord(s, slot::kKanri2, kFarmItemList2, current, retry);
  if (ok && current.IsBlank()) {
    KanriByteRecord list;
    // Place i gets code i + 1, so the columns come in item order. For farms codes 1 to 9 are the
    // farm's own fields and 10 to 29 the goods 001 to 020.
    for (std::size_t i = 0; i < 29; ++i) list.Set(KanriByteRecord::v[i], static_cast<uint8_t>(i + 1));
    ok = WriteSlotRecord(s, slot::kKanri2, kFarmItemList2, list, retry);
  }
  // Reached after a failed read or write as well, so the lock does not stay behind. A list that
  // already holds something counts as success and is left as it was.
  const bool unlocked = s.files.UnlockRecord(h, kFarmItemList2, err);
  return ok && unlocked;
}

std::string TypedKeyText(const ExportProgramSpec& spec, int item, const std::string& typed) {
  // Only the phone, e-mail and reading items of the three party ledgers are rewritten. A number or
  // a name goes on untrimmed from here.
  if (!IsParty(spec.ledger) || item < 3 || item > 5) return typed;
  const int kind = item - 1;  // 2 phone, 3 e-mail, 4 reading
  PartyKeySource src;
  // PartyKeyText is told by kind which key to build, so the same text is put into all three
  // fields. Item 3 gives kind 2 and thus the phone key.
  src.phone = src.email = src.reading = TrimSpaces(typed);
  return PartyKeyText(kind, src);
}

bool SelectForExport(Session& s, const ExportProgramSpec& spec, int item, const std::string& fromTyped,
                     const std::string& toTyped, std::vector<int32_t>& recordNos, int64_t& lineTotal) {
  recordNos.clear();
  lineTotal = 0;
  // Waybills go by their own search, which gets the item index and the typed text unchanged. This
  // is the only branch that sets lineTotal; for the other ledgers it stays 0.
  if (spec.ledger == ExportLedger::kWaybill) {
    int32_t count = 0;
    return SearchWaybillsForPrint(s, static_cast<int16_t>(item), fromTyped, toTyped, recordNos, count, kIssueAll,
                                  lineTotal);
  }
  const std::string from = TypedKeyText(spec, item, fromTyped), to = TypedKeyText(spec, item, toTyped);
  const int16_t kind = static_cast<int16_t>(item - 1);
  // Items with a single box are searched by prefix and toTyped has no effect on them. For parties
  // these are name and phone, for goods the name at index 2.
  const bool prefix = spec.ledger == ExportLedger::kGoods ? item == 2 : (item == 2 || item == 3);
  if (prefix) {
    LedgerRows rows;
    int32_t count = 0, position = 0;
    bool ok = false;
    switch (spec.ledger) {
      case ExportLedger::kCustomer: ok = SearchCustomers(s, kind, 0, kMatchPrefix, from, rows, count, position); break;
      case ExportLedger::kRequester: ok = SearchRequesters(s, kind, 0, kMatchPrefix, from, rows, count, position); break;
      case ExportLedger::kFarm: ok = SearchFarms(s, kind, 0, kMatchPrefix, from, rows, count, position); break;
      // For goods, item 2 would give kind 1, which in the range search is the goods code, so the
      // name's 2 is passed outright.
      default: ok = SearchGoods(s, 2, 0, kMatchPrefix, from, rows, count, position); break;
    }
    if (!ok) return false;
    // Takes count entries but never more than the vector holds, so a count larger than the rows
    // cannot run past the end.
    recordNos.assign(rows.recordNo.begin(), rows.recordNo.begin() + std::min<std::size_t>(rows.recordNo.size(),
                                                                                          static_cast<std::size_t>(count)));
    return true;
  }
  switch (spec.ledger) {
    case ExportLedger::kCustomer: return SearchCustomersByRange(s, kind, from, to, recordNos);
    case ExportLedger::kRequester: return SearchRequestersByRange(s, kind, from, to, recordNos);
    case ExportLedger::kFarm: return SearchFarmsByRange(s, kind, from, to, recordNos);
    default: return SearchGoodsByRange(s, kind, from, to, recordNos);
  }
}

ExportOutcome RunExport(Session& s, const ExportProgramSpec& spec, const ExportRequest& rq, ExportRunHooks& hooks,
                        std::string* outPath) {
  Operator& op = s.Op();
  const std::string& title = spec.caption;
  std::vector<int32_t> recordNos;
  int64_t lineTotal = 0;
  // A failed search and an empty one get different messages: false means the tables could not be
  // read, while an empty list is the operator's range.
  if (!SelectForExport(s, spec, rq.item, rq.from, rq.to, recordNos, lineTotal)) {
    op.Tell(title, spec.noun + "の検索に失敗しました。", MsgIcon::kCritical);
    return ExportOutcome::kNotStarted;
  }
  const int64_t count = static_cast<int64_t>(recordNos.size());
  if (count == 0) {
    op.Tell(title, "指定された範囲の" + spec.noun + "が存在しません。\r\n検索の内容を変更し、再度出力してください。",
            MsgIcon::kWarning);
    return ExportOutcome::kNotStarted;
  }
  // One waybill can fill several rows, so its goods lines are measured instead of its records:
  // 40000 waybills with 70000 lines are refused, exactly 65534 lines still pass.
  if (spec.ledger == ExportLedger::kWaybill && lineTotal > kSheetRowLimit) {
    op.Tell(title, "該当する送り状の明細行数が 65534 行を越えました。\r\n検索範囲を狭くし、再度出力してください。",
            MsgIcon::kWarning);
    return ExportOutcome::kNotStarted;
  }
  if (spec.ledger != ExportLedger::kWaybill && count > kSheetRowLimit) {
    op.Tell(title, "該当する" + spec.noun + "数が 65534 を越えました。\r\n検索範囲を狭くし、再度出力してください。",
            MsgIcon::kWarning);
    return ExportOutcome::kNotStarted;
  }
  if (!op.Confirm(title, "該当する" + spec.noun + "が " + std::to_string(count) + " 件検索されました。\r\n出力を実行しますか？",
                  true))
    return ExportOutcome::kNotStarted;

  KanriByteRecord list;
  // Any pattern other than 1 falls back to the first list.
  const int32_t listRecord = spec.listRecords[rq.pattern == 1 ? 1 : 0];
  if (!ReadKanriByteRecord(s, listRecord, list, kKanri2File)) {
    op.Tell(title, "出力項目を読み込めませんでした。", MsgIcon::kCritical);
    return ExportOutcome::kFailed;
  }
  std::vector<int> codes = ItemCodes(list.Bytes());
  if (codes.empty()) {
    op.Tell(title, "出力項目が設定されていません。", MsgIcon::kWarning);
    return ExportOutcome::kNotStarted;
  }

  // From here on each return ends the exporting state. The writer is declared later and so
  // destroyed first, and the closing messages still appear while the state is on.
  ExportingState state(hooks);
  hooks.Status("Excelを起動しています...");
  ColumnSettings cs;
  cs.edition = s.Edition;
  cs.numberingKind = s.NumberingKind;
  cs.farmLabel = s.FarmLabel;
  cs.farmNameLabel = s.FarmNameLabel;
  // A number-only request counts only where the program has the check box, that is for requesters
  // and farms; elsewhere it is dropped.
  cs.numberOnly = rq.numberOnly && !spec.checkCaption.empty();
  // The codes are moved into the table, so the vector must not be used after this line.
  ColumnTable table(s, spec.ledger, std::move(codes), cs);
  // The clean-up below cuts as many bytes as the stamp has off the end, which leaves the part
  // shared by all runs: a name of 27 bytes with a stamp of 14 keeps its first 13. The min keeps
  // the subtraction from wrapping when the name is shorter than the stamp.
  const std::string sheetName = ExportSheetName(spec.sheetPrefix, rq.stamp);
  // What an export of this program killed before left hidden in the folder.
  RemoveStaleWorkbookParts(rq.folder, sheetName.substr(0, sheetName.size() - std::min(sheetName.size(), rq.stamp.size())));
  SheetWriter writer(s.files.Env());
  if (!writer.Open(FreeWorkbookPath(rq.folder, sheetName), sheetName, table.Header(), rq.printLayout)) {
    op.Tell(title, writer.Error(), MsgIcon::kCritical);
    return ExportOutcome::kFailed;
  }
  const int maximum = static_cast<int>(count);
  hooks.Progress(0, maximum);
  int64_t unread = 0;
  std::vector<ExportRow> rows;
  for (int64_t i = 1; i <= count; ++i) {
    // Asked before the record is read, so a stop never splits the rows of one record. After the
    // last record there is no further chance to stop.
    if (hooks.AbortRequested()) {
      writer.Abandon();
      if (!hooks.ProgramEnds()) op.Tell(title, "出力を中断しました。", MsgIcon::kInformation);
      return ExportOutcome::kAborted;
    }
    hooks.Progress(static_cast<int>(i), maximum);
    hooks.Status("出力中(" + std::to_string(i) + "/" + std::to_string(count) + ")...");
    // An unreadable record does not end the run; it is counted and reported after the workbook is
    // finished.
    if (!table.Rows(recordNos[static_cast<std::size_t>(i - 1)], rows)) {
      ++unread;
      continue;
    }
    for (ExportRow& row : rows) {
      if (!writer.AddRow(std::move(row))) {
        writer.Abandon();
        op.Tell(title, writer.Error(), MsgIcon::kCritical);
        return ExportOutcome::kFailed;
      }
    }
  }
  if (rq.printLayout) hooks.Status("印刷体裁の装飾を行っています...");
  // Until this succeeds no path is handed out and no success is told.
  if (!writer.Finish()) {
    op.Tell(title, writer.Error(), MsgIcon::kCritical);
    return ExportOutcome::kFailed;
  }
  if (outPath) *outPath = writer.Path();
  // A record locked elsewhere beyond the retry rule, or damaged, is not in the sheet.
  if (unread > 0)
    op.Tell(title, std::to_string(unread) + " 件の" + spec.noun + "を読み込めなかったため、出力していません。",
            MsgIcon::kWarning);
  // The workbook's place is told whether or not a program opens it.
  op.Tell(title, "出力が終了しました。\r\n" + writer.Path(), MsgIcon::kInformation);
  // A workbook that could not be opened is still a finished export, so the outcome stays kDone.
  if (!hooks.OpenWorkbook(writer.Path()))
    op.Tell(title, "ブックを開くプログラムが見つかりません。\r\n" + writer.Path(), MsgIcon::kInformation);
  return ExportOutcome::kDone;
}

}  // namespace krt
