/*
 * Brings a session from nothing to ready in one pass, and keeps the operator's search kinds and
 * block order between runs. StartEntryProgram stops at the first step that fails, after a message
 * for each failure it detects itself. The state functions need only a path and an edition, so they
 * don't depend on that start-up.
 */
#include "entry/EntryProgram.h"

#include "common/FileSets.h"
#include "common/IniFile.h"
#include "common/KanriFiles.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "entry/EntryCore.h"

namespace krt::entry {

bool StartEntryProgram(Session& s, EntrySettings& settings) {
  ReadGoodsInfoSettings(s);
  if (!SetupDataFolder(s, false)) return false;
  struct Set {
    bool (*open)(Session&);
    std::string word;
    bool wanted;
  };
  const Set sets[] = {{OpenKanriFiles, "管理", true},           {OpenGoodsFileSet, "商品", true},
                      {OpenCustomerFileSet, "顧客", true},      {OpenRequesterFileSet, "依頼主", true},
                      {OpenFarmFileSet, s.FarmLabel, s.Edition == 1}, {OpenWaybillFileSet, "送り状", true}};
  // Sets open in table order, and the farm set is skipped outside edition 1, so its absence there
  // can't stop the start.
  for (const auto& set : sets) {
    if (!set.wanted) continue;
    if (!set.open(s)) {
      s.Op().Tell(s.MessageTitle, FileSetOpenFailedMessage(set.word), MsgIcon::kCritical);
      return false;
    }
  }
  if (const int32_t missing = FirstMissingKanriRecord(s); missing != 0) {
    s.Op().Tell(s.MessageTitle, KanriUnreadableMessage(missing), MsgIcon::kCritical);
    return false;
  }
  std::string failed;
  if (!LoadEntrySettings(s, settings, failed)) {
    s.Op().Tell(s.MessageTitle, std::string(kMsgSettingsUnreadable) + "\r\n(" + failed + ")", MsgIcon::kCritical);
    return false;
  }
  WriteDefaultPrintSettings(s);
  ReadPrintAdjustIni(s);
  return true;
}

std::string ProgramIniPath(const Session& s, const std::string& programName) {
  return s.ProgramFile(programName + ".INI");
}

EntryState ReadEntryState(const std::string& path, int edition) {
  EntryState st;
  // A missing key leaves v empty, which parses to no number and gives 0. Halves round to even: 4.5
  // becomes 4 and is kept, while 5 becomes 0. The range is checked before narrowing to int, so a
  // huge value can't wrap into it.
  auto kind = [&](const char* key) {
    std::string v;
    ReadIniString(path, "State", key, v);
    auto n = ParseNumeric(v);
    long long k = n ? RoundHalfEven(*n) : 0;
    return k >= 0 && k <= 4 ? static_cast<int>(k) : 0;
  };
  st.searchKind[0] = kind("CustomerSearch");
  st.searchKind[1] = kind("IrainushiSearch");
  if (edition == 1) st.searchKind[2] = kind("PlaceSearch");
  std::string order;
  ReadIniString(path, "State", "InputState", order);
  st.inputState = NormalizeInputState(TrimSpaces(order));
  return st;
}

bool WriteEntryState(const std::string& path, int edition, const EntryState& st) {
  bool ok = WriteIniString(path, "State", "CustomerSearch", std::to_string(st.searchKind[0]));
  // The write stands before "&& ok" so that an earlier failure doesn't short-circuit it; the
  // remaining keys are still attempted.
  ok = WriteIniString(path, "State", "IrainushiSearch", std::to_string(st.searchKind[1])) && ok;
  if (edition == 1) ok = WriteIniString(path, "State", "PlaceSearch", std::to_string(st.searchKind[2])) && ok;
  return WriteIniString(path, "State", "InputState", st.inputState) && ok;
}

}  // namespace krt::entry
