/*
 * Maps each data kind to its counter records and its ledger, search-table and journal file names,
 * and turns base names into paths in the session's data folder. Callers such as the data
 * initialisation gather these names, test them for use by other programs and only then delete the
 * files. The backup set is a separate fixed list, so a table added to a kind must be entered in
 * both places.
 */
#include "maintenance/DataFiles.h"

#include "common/Journal.h"
#include "common/KanriRecords.h"

namespace krt {

DataKindInfo KindInfo(const Session& s, DataKind kind) {
  switch (kind) {
    case DataKind::kGoods: return {kind, "商品", kanri::kGoodsCounter, 25, 3, "GOODS", {"GOODS"}};
    // Table counters are consecutive from the fourth value: customers have 28 to 32, so a sixth
    // table would run into 33, the first of the waybills.
    case DataKind::kCustomer: return {kind, "顧客", kanri::kCustomerCounter, 28, 5, "TOKUI", {"TOKUI", "TOKUI2"}};
    case DataKind::kRequester:
      return {kind, "依頼主", kanri::kRequesterCounter, 45, 5, "IRAINUSHI", {"IRAINUSHI", "IRAINUSHI1"}};
    case DataKind::kFarm: return {kind, s.FarmLabel, kanri::kFarmCounter, 53, 5, "PLACE", {"PLACE", "PLACE1"}};
    case DataKind::kWaybill: return {kind, "送り状", kanri::kWaybillCounter, 33, 5, "DHEAD", {"DHEAD", "DMEISAI"}};
  }
  // Reached only by a value outside the enum; the table count of 0 and the empty file list give
  // callers' loops nothing to do.
  return {kind, "", 0, 0, 0, "", {}};
}

std::vector<std::string> TableFileBases(DataKind kind) {
  const char* base = "";
  int tables = 5;
  switch (kind) {
    case DataKind::kGoods: base = "GOODS"; tables = 3; break;
    case DataKind::kCustomer: base = "TOKUI"; break;
    case DataKind::kRequester: base = "IRAINUSHI"; break;
    case DataKind::kFarm: base = "PLACE"; break;
    case DataKind::kWaybill: base = "DHEAD"; break;
  }
  std::vector<std::string> names;
  for (int n = 1; n <= tables; ++n) {
    std::string t = std::string(base) + "S" + std::to_string(n);
    names.push_back(t);
    names.push_back(t + "M");
    names.push_back(t + "S");
  }
  return names;
}

std::vector<std::string> JournalFileBases(DataKind kind) {
  // The kinds are numbered as the journals' ledgers.
  return JournalBaseNames(static_cast<JournalLedger>(static_cast<int>(kind)));
}

std::string DataFilePath(const Session& s, const std::string& base) { return s.DataFolder + base + ".KRT"; }

bool AnyFileInUse(Session& s, const std::vector<std::string>& paths) {
  // The journals stay closed after the return, whatever the answer.
  CloseJournals(s);
  for (const std::string& p : paths) {
    int err = 0;
    // The first file in use or failing the check ends the search; an empty list gives false.
    if (s.files.IsFileInUse(p, err) || err != kErrNone) return true;
  }
  return false;
}

bool AnyDataFileInUse(Session& s, const std::vector<std::string>& bases) {
  std::vector<std::string> paths;
  for (const std::string& base : bases) paths.push_back(DataFilePath(s, base));
  return AnyFileInUse(s, paths);
}

const std::vector<BackupEntry>& BackupFileList() {
  // Built once, on the first call, so the returned reference stays valid.
  static const std::vector<BackupEntry> list = [] {
    std::vector<BackupEntry> l;
    // The suffix is the outer loop, unlike TableFileBases: GOODSS1, GOODSS2, GOODSS3, then
    // GOODSS1M and so on.
    auto tables = [&l](const std::string& base, int count, bool farm) {
      for (const char* suffix : {"", "M", "S"})
        for (int n = 1; n <= count; ++n) l.push_back({base + "S" + std::to_string(n) + suffix, farm, false});
    };
    l.push_back({"KANRI", false, false});
    l.push_back({"GOODS", false, false});
    tables("GOODS", 3, false);
    l.push_back({"TOKUI", false, false});
    l.push_back({"TOKUI2", false, false});
    tables("TOKUI", 5, false);
    l.push_back({"IRAINUSHI", false, false});
    l.push_back({"IRAINUSHI1", false, true});
    tables("IRAINUSHI", 5, false);
    l.push_back({"PLACE", true, false});
    l.push_back({"PLACE1", true, true});
    tables("PLACE", 5, true);
    l.push_back({"DHEAD", false, false});
    l.push_back({"DMEISAI", false, false});
    // The total is 1 + 10 + 4 × 17 = 79, farm entries included.
    tables("DHEAD", 5, false);
    return l;
  }();
  return list;
}

}  // namespace krt
