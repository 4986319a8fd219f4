#pragma once
// Recording that a waybill was printed: the printed flag of its head and the printed
// byte of its entry in each of the five waybill search tables, under the lock on
// management record 4 that every writer of the waybill files holds. Nothing moves in
// the tables.

#include <cstdint>

#include "common/Session.h"

namespace krt {

// Through the standing handles of the waybill file set and the management file. False
// when the lock cannot be taken or the record lies past the waybill counter (nothing
// is written then), when a statement gives up
// (the rest is not written), or when a table holds no entry of the waybill (the other
// tables are still marked); the lock is always released.
bool MarkWaybillPrinted(Session& s, int32_t recordNo);

}  // namespace krt
