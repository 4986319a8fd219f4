#include "maintenance/DataInit.h"

#include <algorithm>
#include <vector>

#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/LedgerRecords.h"
#include "management/Outcome.h"
#include "maintenance/DataFiles.h"
#include "maintenance/FileCopy.h"

namespace krt {
namespace {

const char* KindWord(int kind) {
  static const char* const words[] = {"連番", "入力年月", "受付日年月", "お届け予定年月"};
  return kind >= 0 && kind <= 3 ? words[kind] : "";
}

constexpr const char* kCannotRestore = "データを初期化すると初期化以前のデータは削除され復元できません。";

void Tell(Session& s, Operator& op, const std::string& text, MsgIcon icon) { op.Tell(s.MessageTitle, text, icon); }

// Zeroes a(0) to a(9) of a counter record, keeping every other field; for the waybill
// counter the own numbering's last number and kind stay, or are set anew.
bool ZeroCounter(Session& s, int32_t record, RetryRule& retry, bool waybill, bool restart, const NumberingChoice& n) {
  KanriMgmtRecord rec;
  if (!ReadSlotRecord(s, slot::kKanri, record, rec, retry)) return false;
  const int32_t last = rec.Get(KanriMgmtRecord::a[1]), kind = rec.Get(KanriMgmtRecord::a[3]);
  for (std::size_t j = 0; j < 10; ++j) rec.Set(KanriMgmtRecord::a[j], 0);
  if (waybill) {
    rec.Set(KanriMgmtRecord::a[1], restart ? n.numberingLastNo : last);
    rec.Set(KanriMgmtRecord::a[3], restart ? n.kind : kind);
  }
  return WriteSlotRecord(s, slot::kKanri, record, rec, retry);
}

// Every requester's list of customers emptied (the bytes after its numbers kept), as
// one write unit under the requesters' lock: the lists hold customer record numbers,
// which the next customers take once the customers are initialised. Only the records
// both the requester counter counts and the list file holds are read.
bool EmptyRequesterLists(Session& s, int16_t kanriHandle) {
  int err = 0;
  if (!s.files.LockRecordRetry(kanriHandle, kanri::kRequesterCounter, err)) return false;
  RecordLockHeld held{s, kanriHandle, kanri::kRequesterCounter};
  constexpr int kList = slot::kRequester1 + slot::kWrite;
  if (!OpenSlot(s, kList, err)) return false;
  SlotClosedAtEnd closing{s, kList};
  WriteUnit unit(s, JournalLedger::kRequester);
  if (!unit.Begin()) return false;
  RetryRule retry(s.files);
  KanriMgmtRecord counter;
  uint64_t length = 0;
  if (!ReadSlotRecord(s, slot::kKanri, kanri::kRequesterCounter, counter, retry) ||
      s.files.Length(s.Handle(kList), length) != kErrNone)
    return false;
  const int64_t inFile = static_cast<int64_t>(length / RequesterRecord1::kSize);
  const int64_t last = std::min<int64_t>(counter.Get(KanriMgmtRecord::a[0]), inFile);
  for (int32_t r = 1; r <= last; ++r) {
    RequesterRecord1 list;
    if (!ReadSlotRecord(s, kList, r, list, retry)) return false;
    bool any = false;
    for (std::size_t i = 0; i < RecordNoList::kPlaces; ++i) {
      any = any || list.Get(RequesterRecord1::customerList[i]) != 0;
      list.Set(RequesterRecord1::customerList[i], 0);
    }
    if (any && !WriteSlotRecord(s, kList, r, list, retry)) return false;
  }
  // A whole journal is bound to reach the file: the next writer of the requesters
  // applies it.
  if (!unit.Commit() && !unit.Journalled()) return false;
  // The lists forced to the disk and the journal emptied before the customers go, as a
  // maintenance run leaves its ledgers; where that fails the journal stays, and the next
  // writer applies it all the same.
  SettleJournal(s, JournalLedger::kRequester);
  return true;
}

}  // namespace

std::string NumberingKindConfirmation(int kind) {
  return std::string("自社送り状№の自動割り振りは、") + KindWord(kind) + "で行います。\r\nよろしいですか？";
}

std::string DataInitQuestion(const Session& s, int kind, int numberingKind, bool restartNumbering,
                             int32_t lastOwnNumber) {
  const DataKind k = static_cast<DataKind>(kind);
  if (k != DataKind::kWaybill)
    return KindInfo(s, k).word + "データを初期化します。\r\n" + kCannotRestore + "\r\nデータを初期化しますか？";
  std::string q = "送り状データを初期化します。";
  if (numberingKind >= 0 && numberingKind <= 3) q += std::string("\r\n送り状番号種類：") + KindWord(numberingKind) + "\r\n";
  if (restartNumbering) return q + "開始送り状№：" + std::to_string(static_cast<int64_t>(lastOwnNumber) + 1);
  return q + "\r\n" + kCannotRestore + "\r\nデータを初期化しますか？";
}

bool RunDataInit(Session& s, Operator& op, const DataInitChoice& choice, const NumberingWindow& numbering) {
  int err = 0;
  // The management file is opened here and closed at the end, unless the caller held it.
  const bool held = s.Handle(slot::kKanri) != 0;
  struct End {
    Session& s;
    bool held;
    ~End() {
      if (!held) CloseSlot(s, slot::kKanri);
    }
  } end{s, held};
  NumberingChoice chosen{s.NumberingKind, 0};
  for (int i = 0; i < kDataKinds; ++i) {
    const DataKind kind = static_cast<DataKind>(i);
    if (!choice.kinds[static_cast<std::size_t>(i)]) continue;
    if (kind == DataKind::kFarm && s.Edition != 1) continue;
    const bool waybill = kind == DataKind::kWaybill;
    const bool restart = waybill && choice.restartNumbering;
    if (waybill) {
      if (s.Handle(slot::kKanri) == 0 && !OpenSlot(s, slot::kKanri, err)) {
        Tell(s, op, msg::kOpenFailed, MsgIcon::kCritical);
        return true;
      }
      KanriMgmtRecord rec;
      const bool read = ReadSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, rec);
      if (!held) CloseSlot(s, slot::kKanri);
      // The question names the numbering in force: one read as zeros would be a guess.
      if (!read) {
        Tell(s, op, msg::kReadFailed, MsgIcon::kCritical);
        return true;
      }
      s.NumberingKind = rec.Get(KanriMgmtRecord::a[3]);
      chosen = {s.NumberingKind, rec.Get(KanriMgmtRecord::a[1])};
      if (restart) {
        for (;;) {
          if (std::optional<NumberingChoice> c = numbering(s.NumberingKind)) {
            chosen = *c;
            s.NumberingKind = c->kind;
          }
          if (op.Ask({s.MessageTitle, NumberingKindConfirmation(s.NumberingKind), MsgIcon::kNone, MsgButtons::kYesNo,
                      MsgAnswer::kNo}) == MsgAnswer::kYes)
            break;
        }
      }
    }
    const std::string question = DataInitQuestion(s, i, s.NumberingKind, restart, chosen.numberingLastNo);
    if (!op.Confirm(s.MessageTitle, question, false)) continue;
    if (s.Handle(slot::kKanri) == 0 && !OpenSlot(s, slot::kKanri, err)) {
      Tell(s, op, msg::kOpenFailed, MsgIcon::kCritical);
      return true;
    }
    const DataKindInfo info = KindInfo(s, kind);
    int16_t kanriHandle = s.Handle(slot::kKanri);
    // A writer that holds the counter record is told about, not passed over in silence.
    if (!s.files.LockRecordRetry(kanriHandle, info.counterRecord, err)) {
      Tell(s, op, msg::kInitFailed, MsgIcon::kCritical);
      continue;
    }
    std::vector<std::string> files = info.ledgerFiles;
    for (const std::string& t : TableFileBases(kind)) files.push_back(t);
    for (const std::string& j : JournalFileBases(kind)) files.push_back(j);
    // Nothing is deleted while another program has a file of the kind open.
    bool failed = AnyDataFileInUse(s, files);
    // Before any customer file goes: a run stopped in between leaves no list naming a
    // record number the next customers take.
    if (!failed && kind == DataKind::kCustomer) failed = !EmptyRequesterLists(s, kanriHandle);
    if (!failed)
      for (const std::string& base : files) failed = !RemoveRegularFile(DataFilePath(s, base)) || failed;
    bool written = !failed;
    if (written) {
      RetryRule retry(s.files);
      written = ZeroCounter(s, info.counterRecord, retry, waybill, restart, chosen);
      for (int k = 0; written && k < info.tableCount; ++k)
        written = ZeroCounter(s, info.firstTableCounter + k, retry, false, false, chosen);
    }
    s.files.UnlockRecord(kanriHandle, info.counterRecord, err);
    if (!written) {
      Tell(s, op, msg::kInitFailed, MsgIcon::kCritical);
      continue;
    }
    if (restart) s.NumberingKind = chosen.kind;
    Tell(s, op, info.word + "データを初期化しました。", MsgIcon::kInformation);
  }
  return true;
}

}  // namespace krt
