#pragma once
// Readers of the ledger and waybill records through the standing handles. They take
// no lock and follow the retry rule; after a failure the out records hold what was
// read so far (at least blank records).

#include <array>
#include <cstdint>

#include "common/LedgerRecords.h"
#include "common/Session.h"
#include "common/WaybillRecords.h"

namespace krt {

bool ReadGoodsRecord(Session& s, int32_t recordNo, GoodsRecord& rec);
bool ReadCustomerRecord(Session& s, int32_t recordNo, CustomerRecord& rec, CustomerRecord2& rec2);
bool ReadRequesterRecord(Session& s, int32_t recordNo, RequesterRecord& rec, RequesterRecord1& list);
bool ReadFarmRecord(Session& s, int32_t recordNo, FarmRecord& rec, FarmRecord1& list);

bool ReadWaybillHead(Session& s, int32_t recordNo, WaybillHeadRecord& head);

// Lines of a waybill for printing: the first nine line places of the head.
constexpr std::size_t kPrintedLineSlots = 9;
using WaybillLines = std::array<WaybillLineRecord, kPrintedLineSlots>;
bool ReadWaybillWithLines(Session& s, int32_t recordNo, WaybillHeadRecord& head, WaybillLines& lines, int& count);

}  // namespace krt
