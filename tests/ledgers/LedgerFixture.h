#pragma once
// A data folder with the management files and the customer and requester file sets
// open through the standing handles, as the entry program has them before a save; the
// write-back opens its own write set. Helpers read back what a write-back stored.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/FileSets.h"
#include "common/RecordReaders.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/PartyTables.h"
#include "index/TableCheck.h"
#include "support/TempDir.h"

namespace krt::test {

struct LedgerFolder {
  explicit LedgerFolder(FileEnv& env = FileEnv::Posix()) : s(dir.Path(), env) {
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path());
    SetDataFolderPaths(s, dir.Path());
    EXPECT_TRUE(OpenKanriFiles(s) && OpenCustomerFileSet(s) && OpenRequesterFileSet(s));
    s.files.SetPauseFunction([this](int) { ++pauses; });
  }

  int32_t Counter(int32_t record, int i) {
    KanriMgmtRecord rec;
    EXPECT_TRUE(ReadSlotRecord(s, 0, record, rec));
    return rec.Get(KanriMgmtRecord::a[static_cast<std::size_t>(i)]);
  }
  void SetCounter(int32_t record, int i, int32_t value) {
    KanriMgmtRecord rec;
    ASSERT_TRUE(ReadSlotRecord(s, 0, record, rec));
    rec.Set(KanriMgmtRecord::a[static_cast<std::size_t>(i)], value);
    ASSERT_EQ(PutSlotRecord(s, 0, record, rec.Bytes()), kErrNone);
  }
  std::string File(const std::string& base) const { return ReadFileBytes(dir / (base + ".KRT")); }
  // Every data file of the two ledgers and the management file, for "nothing written".
  std::string Snapshot() const {
    std::string all = File("KANRI");
    for (const char* ledger : {"TOKUI", "IRAINUSHI"}) {
      all += File(ledger);
      all += File(std::string(ledger) + (std::string(ledger) == "TOKUI" ? "2" : "1"));
      for (int k = 1; k <= 5; ++k)
        for (const char* part : {"", "M", "S"}) all += "|" + File(std::string(ledger) + "S" + std::to_string(k) + part);
    }
    return all;
  }
  // The invariants of the ledger's five tables; the first broken rule in `problem`.
  bool Check(PartyLedger ledger, std::string& problem) {
    int32_t records = Counter(PartyLedgerRecord(ledger), 0);
    for (int k = 0; k < kPartyTables; ++k) {
      std::vector<std::string> problems;
      if (!CheckTable(s, PartyTableDesc(ledger, k), records, problems)) {
        problem = problems.empty() ? "unreadable" : problems.front();
        return false;
      }
    }
    return true;
  }
  bool WriteSetClosed() const {
    for (int sl = 100; sl <= 145; ++sl)
      if (s.Handle(sl) != 0) return false;
    return true;
  }

  TempDir dir;
  Session s;
  int pauses = 0;
};

// A head whose consignee and requester blocks hold the given texts.
struct Consignee {
  std::string name, reading, postal, address1, phone, email;
  int16_t tax = 0;
};
struct Sender {
  std::string name, reading, postal, address1, phone, email;
};

inline void SetConsignee(WaybillHeadRecord& h, const Consignee& c) {
  using H = WaybillHeadRecord;
  h.Set(H::consigneeName, c.name);
  h.Set(H::consigneeReading, c.reading);
  h.Set(H::consigneePostal, c.postal);
  h.Set(H::consigneeAddress[0], c.address1);
  h.Set(H::consigneePhone, c.phone);
  h.Set(H::consigneeEmail, c.email);
  h.Set(H::taxFlag, c.tax);
}

inline void SetSender(WaybillHeadRecord& h, const Sender& q) {
  using H = WaybillHeadRecord;
  h.Set(H::requesterName, q.name);
  h.Set(H::requesterReading, q.reading);
  h.Set(H::requesterPostal, q.postal);
  h.Set(H::requesterAddress[0], q.address1);
  h.Set(H::requesterPhone, q.phone);
  h.Set(H::requesterEmail, q.email);
}

inline WaybillHeadRecord Waybill(const Consignee& c, const Sender& q = {}) {
  WaybillHeadRecord h;
  SetConsignee(h, c);
  SetSender(h, q);
  return h;
}

}  // namespace krt::test
