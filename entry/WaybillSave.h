#pragma once
// Storing the waybill an entry screen holds, deleting a stored one, and the numbers a
// save gives it.
//
// The save checks the collect amount and the goods lines, writes the consignee and the
// requester back into their ledgers, then under the lock on management record 4 numbers
// the waybill, writes its lines and head and keeps its five search keys in step, all as
// one write unit of the waybill ledger: a failure or a kill anywhere leaves the stored
// waybill as it was or as saved, never half of each. A changed waybill is written in its
// new state; only the line records it no longer uses are marked deleted. Nothing is shown
// here: the outcome comes back with the text the window shows.

#include <cstdint>
#include <string>

#include "common/DateText.h"
#include "common/Operator.h"
#include "common/Session.h"
#include "common/WaybillRecords.h"
#include "entry/WaybillBuffers.h"

namespace krt::entry {

inline constexpr const char* kMsgSaved = "登録しました。";
inline constexpr const char* kMsgSaveFailed = "登録に失敗しました。";
inline constexpr const char* kMsgNoLines = "明細行が入力されていません。";
inline constexpr const char* kMsgNoFarmData = "データが入力されていません。";
inline constexpr const char* kMsgCollectZero = "コレクト便で集金額が0円です。登録しますか？";
inline constexpr const char* kMsgNumbersUsedUp = "この月の自社送り状№は9999まで使われています。";
inline constexpr const char* kMsgCounterBehind =
    "管理ファイルの最終レコード№が送り状ファイルより小さくなっています。\r\n"
    "管理ファイルが古い状態に戻された可能性があります。";
// A counter past the records its ledger file holds (a file cut short, a damaged
// management file): a new record would go behind a run of blank ones.
inline constexpr const char* kMsgCounterPastLedger =
    "管理ファイルの送り状台帳の件数が送り状台帳と合いません（管理ファイルが古いか壊れています）。";
// The second line of a failed save: why it failed.
inline constexpr const char* kMsgWaybillsBusy = "送り状を他で更新中です。";
inline constexpr const char* kMsgDiskFull = "ディスクの空き容量が足りません。";
inline constexpr const char* kMsgWaybillsDamaged =
    "送り状の台帳が壊れています。バックアップからの復元か検索キー再構築が必要です。";
inline constexpr const char* kMsgWaybillsUnwritten = "送り状の台帳に書き込めませんでした。";
inline constexpr const char* kMsgCounterAtEnd = "管理ファイルの送り状の件数が上限に達しています。";
inline constexpr const char* kMsgNumberingKindDamaged = "管理ファイルの採番区分が壊れています。";
// A save whose journal was written whole, but whose files were not: the next writer of
// the waybills completes it.
inline constexpr const char* kMsgSavedPending =
    "送り状は記録されましたが、台帳への書き込みが終わっていません。\r\n"
    "書き込みは次に送り状を登録するときに行われます。";
inline constexpr const char* kMsgDeleted = "削除しました。";
inline constexpr const char* kMsgDeleteFailed = "削除に失敗しました。";
// A deletion whose journal was written whole, but whose files were not: the next writer
// of the waybills completes it.
inline constexpr const char* kMsgDeletedPending =
    "送り状の削除は記録されましたが、台帳への書き込みが終わっていません。\r\n"
    "書き込みは次に送り状を登録するときに行われます。";
inline constexpr const char* kMsgAlreadyDeleted = "この送り状は既に削除されています。";

// The largest amount a collect waybill may carry, in currency units.
constexpr int64_t kCollectLimit = 300000LL * 10000;

enum class SaveOutcome {
  kSaved,      // written; the message names the own number
  kRefused,    // a check refused it before anything was written
  kCancelled,  // the operator answered No to the zero-amount question
  kFailed,     // a lock, a file or a table failed; the message says so (also when the
               // waybill is journalled and the next writer stores it: recordNo is set)
};

struct SaveResult {
  SaveOutcome outcome = SaveOutcome::kFailed;
  std::string message;  // empty: nothing to show
  MsgIcon icon = MsgIcon::kNone;
  int32_t recordNo = 0;  // the record written
  bool Saved() const { return outcome == SaveOutcome::kSaved; }
};

struct SaveRequest {
  int edition = 0;                 // 0 standard (lines compacted), 1 farm (one line)
  bool changedIsNewIssue = false;  // entry option f(59): a changed waybill loses its printed mark
  std::string deliveryKindText;    // the delivery-kind box: a whole number not 0 means collect
  CivilDate today{};               // the day of entry (numbering kind 1)
  bool farmHasData = true;         // farm edition: the waybill holds any party, farm or goods data
};

// Saves the edited copy of the buffers. `currentRecordNo` is 0 for a new waybill (also
// one made new from the content of a stored one) or the record being changed; it takes
// the record written, also when the write reached the journal but the save then failed,
// so that saving again updates that record instead of adding the waybill twice. On
// success both copies of the buffers hold the waybill as stored. The zero-amount
// question goes to the session's operator.
SaveResult SaveWaybill(Session& s, WaybillBuffers& buffers, int32_t& currentRecordNo, const SaveRequest& request);

// ---- own numbers ----

// The four characters before the running number under numbering kinds 1-3: YYMM of the
// day of entry (1), of the reception date (2) or of the planned delivery date (3). Empty
// when that date is not a valid YYYYMMDD, or for kind 0.
std::string NumberPrefix(int numberingKind, const WaybillHeadRecord& head, CivilDate today);
// The number after the month's last one: prefix + "0001" when the last does not carry
// the prefix, else its running number plus one. False after "9999".
bool NextWaybillNumber(const std::string& prefix, const std::string& last, std::string& next);
// The own number as the save reports it: the whole number under kind 0, the text else.
std::string OwnNumberOf(const WaybillHeadRecord& head, int numberingKind);

// ---- deleting ----

// The own-number text of stored waybill r for the deletion question ("" for r <= 0).
bool StoredOwnNumber(Session& s, int32_t recordNo, std::string& text);

struct DeleteResult {
  bool deleted = false;  // the waybill is flagged deleted (now, before, or by the next
                         // writer, which settles the journal this deletion wrote whole)
  std::string message;
  MsgIcon icon = MsgIcon::kNone;
};
// Flags waybill r deleted: head, lines and its five key entries, and counts one live
// waybill less, under the lock on record 4 as one write unit. A waybill already flagged
// deleted on file is neither flagged nor counted again. A table whose mirror holds no
// entry of the waybill is passed over.
DeleteResult DeleteWaybill(Session& s, int32_t recordNo, int lineCount);

}  // namespace krt::entry
