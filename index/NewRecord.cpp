#include "index/NewRecord.h"

#include "common/FileSets.h"
#include "index/SearchRecords.h"
#include "index/TableView.h"

namespace krt {

NewRecordPlace PlaceOfNewRecord(Session& s, int ledgerSlot, const TableDesc& numberTable, int32_t r) {
  const int16_t h = s.Handle(ledgerSlot);
  const uint64_t L = static_cast<uint64_t>(SlotInfoOf(ledgerSlot).recordLength);
  if (L == 0) return NewRecordPlace::kUnreadable;
  RetryRule retry(s.files);
  uint64_t length = 0;
  if (retry.Run([&] { return s.files.Length(h, length); }) != kErrNone) return NewRecordPlace::kUnreadable;
  const uint64_t held = length / L + ((length % L) * 10 >= L ? 1 : 0);
  if (r < 1 || static_cast<uint64_t>(r) > held + 1) return NewRecordPlace::kPastEnd;
  // Past the most records the search tables hold, a record that would fit is refused.
  const NewRecordPlace fits = r > TableView::kMaxLedgerRecords ? NewRecordPlace::kLedgerFull : NewRecordPlace::kFits;
  if (static_cast<uint64_t>(r) == held + 1) return fits;
  if (static_cast<uint64_t>(r) < held) return NewRecordPlace::kBelowEnd;
  // The last record: a stored one has its keys, the leftover of a stopped addition
  // (records written, counter not) none.
  SearchMirrorEntry m;
  if (!ReadSlotRecord(s, numberTable.MirrorSlot(true), r, m, retry)) return NewRecordPlace::kUnreadable;
  return m.Get(SearchMirrorEntry::slot) == 0 ? fits : NewRecordPlace::kBelowEnd;
}

std::string LedgerFullText(const std::string& word) {
  return word + "台帳の件数が上限（" + std::to_string(TableView::kMaxLedgerRecords) + "件）に達しています。";
}

}  // namespace krt
