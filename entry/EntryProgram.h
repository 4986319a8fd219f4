#pragma once
// The start-up and shutdown of a program built on the entry logic, below its window:
// the settings files, the data files opened set by set in their fixed order, the
// management settings, and the program's own state file with its search kinds and
// block order.

#include <array>
#include <string>

#include "common/Session.h"
#include "entry/EntrySettings.h"

namespace krt::entry {

inline constexpr const char* kMsgSettingsUnreadable = "管理ファイルの設定を読み込めませんでした。";

// Everything before the screen is built: the edition and farm labels, the data folder
// ("管理台帳登録を先に行って下さい。" when none is registered), the management, goods,
// customer, requester, farm (farm edition) and waybill files, each set failing with
// "<word>ファイルがオープンできません。", the per-PC file's defaults, the print
// adjustments, and every management setting; a setting that cannot be read stops the
// start-up with kMsgSettingsUnreadable and the record it concerns. Messages go to the
// session's operator; false means the program ends.
bool StartEntryProgram(Session& s, EntrySettings& settings);

// The [State] section of the program's own settings file.
struct EntryState {
  std::array<int, 3> searchKind{};  // customer, requester, farm
  std::string inputState = "102";
};
// The program's settings file beside it: "<program>.INI".
std::string ProgramIniPath(const Session& s, const std::string& programName);
// Missing keys and bad values fall back: a search kind that is no number or outside 0-4
// is 0, a block order that is not an arrangement of "012" is "102". The farm's kind is
// read only in the farm edition.
EntryState ReadEntryState(const std::string& iniPath, int edition);
// Writes the kinds (the farm's only in the farm edition) and the block order.
bool WriteEntryState(const std::string& iniPath, int edition, const EntryState& state);

}  // namespace krt::entry
