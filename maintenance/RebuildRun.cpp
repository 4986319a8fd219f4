/*
 * Takes one rebuild request from the operator's ticks to a closing message: the choice is checked,
 * the operator confirms, then the ticked kinds go through RebuildSearchKeys one after another in
 * DataKind order. A kind that fails is reported at once and does not keep later kinds from
 * running, while an abort ends the loop. Two flags gathered on the way decide the closing message
 * and the result.
 */
#include "maintenance/RebuildRun.h"

#include "common/Settings.h"
#include "maintenance/KeyRebuild.h"

namespace krt {

std::string RebuildFailedMessage(const Session& s, DataKind kind) {
  return KindInfo(s, kind).word + "検索キーの再構築に失敗しました。";
}

std::string RebuildDamagedMessage(const Session& s, DataKind kind) {
  const std::string& word = KindInfo(s, kind).word;
  return RebuildFailedMessage(s, kind) + "\r\n管理ファイルの" + word + "台帳の件数が" + word +
         "台帳と合いません（管理ファイルが古いか壊れています）。バックアップからの復元が必要です。";
}

RebuildRunResult RunRebuild(Session& s, Operator& op, const std::array<bool, kDataKinds>& ticked,
                            RunProgress& progress) {
  std::array<bool, kDataKinds> run = ticked;
  // Cleared before the check below, so outside edition 1 a run with only the farm box ticked ends
  // as kNothingChosen.
  if (s.Edition != 1) run[static_cast<std::size_t>(DataKind::kFarm)] = false;
  bool any = false;
  for (bool t : run) any = any || t;
  if (!any) {
    op.Tell(s.MessageTitle, msg::kChooseTables, MsgIcon::kWarning);
    return RebuildRunResult::kNothingChosen;
  }
  if (op.Ask({s.MessageTitle, msg::kRebuildQuestion, MsgIcon::kInformation, MsgButtons::kYesNo, MsgAnswer::kNo}) !=
      MsgAnswer::kYes)
    return RebuildRunResult::kDeclined;
  SetupDataFolder(s, true);
  bool aborted = false, incomplete = false;
  for (int i = 0; i < kDataKinds && !aborted; ++i) {
    if (!run[static_cast<std::size_t>(i)]) continue;
    // Catches a stop requested between two kinds, before the next one takes its lock.
    if (progress.AbortRequested()) {
      aborted = true;
      break;
    }
    const DataKind kind = static_cast<DataKind>(i);
    switch (RebuildSearchKeys(s, kind, progress)) {
      case RebuildStatus::kDone: break;
      case RebuildStatus::kAborted: aborted = true; break;
      case RebuildStatus::kLockFailed:
      case RebuildStatus::kFilesInUse:
        incomplete = true;
        op.Tell(s.MessageTitle, msg::kClearFailed, MsgIcon::kCritical);
        break;
      case RebuildStatus::kFailed:
        incomplete = true;
        op.Tell(s.MessageTitle, RebuildFailedMessage(s, kind), MsgIcon::kCritical);
        break;
      case RebuildStatus::kDamaged:
        incomplete = true;
        op.Tell(s.MessageTitle, RebuildDamagedMessage(s, kind), MsgIcon::kCritical);
        break;
    }
  }
  // Tested before incomplete: if one kind failed and a later one was aborted, the result is
  // kAborted.
  if (aborted) {
    op.Tell(s.MessageTitle, msg::kRebuildAborted, MsgIcon::kCritical);
    return RebuildRunResult::kAborted;
  }
  if (incomplete) {
    op.Tell(s.MessageTitle, msg::kRebuildIncomplete, MsgIcon::kCritical);
    return RebuildRunResult::kIncomplete;
  }
  op.Tell(s.MessageTitle, msg::kRebuildDone, MsgIcon::kInformation);
  return RebuildRunResult::kDone;
}

}  // namespace krt
