/*
 * Reads ledger and waybill records through the session's file slots, with a second record or the
 * line records where the kind has them. Reads that belong together share one retry rule and stop
 * at the first failure.
 */
#include "common/RecordReaders.h"

#include "common/FileSets.h"

namespace krt {
namespace {

template <class First, class Second>
bool ReadTwoParts(Session& s, const FileFamily& f, int32_t n, First& first, Second& second) {
  RetryRule retry(s.files);
  // Cleared before the first read, so a failure there cannot leave an earlier record's second part
  // beside the new one.
  second.Clear();
  if (!ReadSlotRecord(s, f.mainSlot, n, first, retry)) return false;
  return ReadSlotRecord(s, f.secondSlot, n, second, retry);
}

}  // namespace

bool ReadGoodsRecord(Session& s, int32_t n, GoodsRecord& rec) { return ReadSlotRecord(s, slot::kGoods, n, rec); }

bool ReadCustomerRecord(Session& s, int32_t n, CustomerRecord& rec, CustomerRecord2& rec2) {
  return ReadTwoParts(s, kCustomerFamily, n, rec, rec2);
}

bool ReadRequesterRecord(Session& s, int32_t n, RequesterRecord& rec, RequesterRecord1& list) {
  return ReadTwoParts(s, kRequesterFamily, n, rec, list);
}

bool ReadFarmRecord(Session& s, int32_t n, FarmRecord& rec, FarmRecord1& list) {
  return ReadTwoParts(s, kFarmFamily, n, rec, list);
}

bool ReadWaybillHead(Session& s, int32_t n, WaybillHeadRecord& head) {
  return ReadSlotRecord(s, slot::kWaybillHead, n, head);
}

bool ReadWaybillWithLines(Session& s, int32_t n, WaybillHeadRecord& head, WaybillLines& lines, int& count) {
  for (auto& l : lines) l.Clear();
  count = 0;
  RetryRule retry(s.files);
  if (!ReadSlotRecord(s, slot::kWaybillHead, n, head, retry)) return false;
  for (std::size_t i = 0; i < kPrintedLineSlots; ++i) {
    int32_t lineNo = head.Get(WaybillHeadRecord::lineRecNo[i]);
    // A zero marks an unused place. Lines keep their place: with the first and third filled, count
    // is 2 and lines[1] stays blank, so count is no bound for an index.
    if (lineNo == 0) continue;
    if (!ReadSlotRecord(s, slot::kWaybillLine, lineNo, lines[i], retry)) return false;
    ++count;
  }
  return true;
}

}  // namespace krt
