#include "index/MarkPrinted.h"

#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/KanriRecords.h"
#include "common/WaybillRecords.h"
#include "index/SearchRecords.h"
#include "index/TableDesc.h"
#include "index/TableView.h"

namespace krt {

bool MarkWaybillPrinted(Session& s, int32_t recordNo) {
  if (recordNo < 1) return false;
  int16_t kanri = s.Handle(slot::kKanri);
  int err = 0;
  if (!s.files.LockRecordRetry(kanri, kanri::kWaybillCounter, err)) return false;
  RetryRule retry(s.files);
  bool complete = true;
  WriteUnit unit(s, JournalLedger::kWaybill);
  bool ok = unit.Begin() && [&] {
    // A record past the waybill counter is no stored waybill: marking it would grow
    // DHEAD with blank heads and store one marked printed.
    KanriMgmtRecord counter;
    if (!ReadSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, counter, retry)) return false;
    if (recordNo > counter.Get(KanriMgmtRecord::a[0])) return false;
    WaybillHeadRecord head;
    if (!ReadSlotRecord(s, slot::kWaybillHead, recordNo, head, retry)) return false;
    head.Set(WaybillHeadRecord::printed, uint8_t{1});
    if (!ExtendSlotFile(s, slot::kWaybillHead, recordNo)) return false;
    if (!WriteSlotRecord(s, slot::kWaybillHead, recordNo, head, retry)) return false;
    for (int k = 0; k < kWaybillTables; ++k) {
      TableView v(s, WaybillTableDesc(k, s.NumberingKind), false, retry);
      int32_t at = 0;
      if (!v.GetMirror(recordNo, at)) return false;
      SearchKeyEntry e;
      if (at != 0 && !v.GetEntry(at, e)) return false;
      // No entry of this waybill here (a damaged table): nothing of another waybill's
      // is touched, and the caller hears of it.
      if (at == 0 || e.Get(WaybillKeyFields::recordNo) != recordNo) {
        complete = false;
        continue;
      }
      e.Set(WaybillKeyFields::printed, uint8_t{1});
      v.PutEntry(at, e);
      if (!v.Flush()) return false;
    }
    return true;
  }();
  ok = ok ? unit.Commit() : (unit.Abandon(), false);
  bool unlocked = s.files.UnlockRecord(kanri, kanri::kWaybillCounter, err);
  return ok && complete && unlocked;
}

}  // namespace krt
