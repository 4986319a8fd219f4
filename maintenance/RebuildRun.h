#pragma once
// One run of the rebuild window: the ticked kinds' tables rebuilt in the order goods,
// customers, requesters, farms, waybills, with the window's questions and messages.
// Every kind that could not be rebuilt is reported on its own, and the closing message
// says the run was complete only when every ticked kind was.

#include <array>
#include <string>

#include "common/Session.h"
#include "maintenance/DataFiles.h"
#include "maintenance/Progress.h"

namespace krt {

namespace msg {
inline constexpr const char* kChooseTables = "再構築する検索キーを選択してください。";
inline constexpr const char* kRebuildQuestion =
    "再構築ではデータ件数によっては数分から数時間かかる場合があります。\r\n再構築を行いますか？";
inline constexpr const char* kClearFailed =
    "初期化に失敗しました。\r\n他のプログラムが起動している場合は、終了して再度実行してください。";
inline constexpr const char* kRebuildDone = "再構築が終了しました。";
inline constexpr const char* kRebuildAborted = "再構築を中止しました。\r\n再度再構築を行って下さい。";
inline constexpr const char* kRebuildIncomplete = "再構築できなかった検索キーがあります。\r\n再度再構築を行って下さい。";
inline constexpr const char* kAbortQuestion =
    "再構築を中止します。\r\n中止をした場合、再度再構築を行って下さい。\r\n中止しますよろしいですか?";
}  // namespace msg

// "<word>検索キーの再構築に失敗しました。" for a kind whose tables could not be written.
std::string RebuildFailedMessage(const Session& s, DataKind kind);
// The same for a kind whose counter lies past its ledger file, with the damaged-ledger
// message.
std::string RebuildDamagedMessage(const Session& s, DataKind kind);

enum class RebuildRunResult { kNothingChosen, kDeclined, kDone, kAborted, kIncomplete };

// Asks, runs and reports. The farm box counts in the farm edition only. The progress
// is asked whether to stop after every record and before every kind.
RebuildRunResult RunRebuild(Session& s, Operator& op, const std::array<bool, kDataKinds>& ticked,
                            RunProgress& progress);

}  // namespace krt
