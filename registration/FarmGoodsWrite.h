#pragma once
// The registration of a farm with its designated goods and of a goods item, on the one
// record write of the ledgers (RecordWrite.h): under the ledger's header lock a typed
// number another record holds is refused, what the window does not show is taken from
// the record as the ledger holds it then, and the search tables follow through the one
// engine. The designated goods live in PLACE1; the twenty numbers inside the farm
// record are carried as stored.

#include <cstdint>
#include <vector>

#include "common/LedgerRecords.h"
#include "common/Session.h"
#include "registration/RecordWrite.h"

namespace krt {

// The list as stored from the rows of the window: in row order, closed up from place
// 0, without 0 and without a number twice, at most 200.
std::vector<int32_t> DesignatedGoods(const std::vector<int32_t>& rows);
std::vector<int32_t> GoodsListNumbers(const FarmRecord1& list);

// The farm and its list. A stored farm keeps its hidden fields (leading bytes, the
// numbers after the reading, the flag bytes and the twenty numbers) as the ledger holds
// them under the lock; a new one starts them blank. `list` receives what was stored.
bool RegisterFarm(Session& s, int32_t& recordNo, FarmRecord& rec, const std::vector<int32_t>& goodsRows,
                  FarmRecord1& list, RecordWriteFailure& failure);
// Stores only the list of the registered farm r under the lock of management record 50;
// the farm record is not written. `list` receives what was stored.
bool StoreGoodsList(Session& s, int32_t recordNo, const std::vector<int32_t>& goodsRows, FarmRecord1& list,
                    RecordWriteFailure& failure);

// The goods item. A stored one keeps its leading 48 bytes and its goods code as the
// ledger holds them under the lock, and its spec too when the window does not show the
// spec (the farm edition); a new one starts them blank.
bool RegisterGoods(Session& s, int32_t& recordNo, GoodsRecord& rec, bool specShown, RecordWriteFailure& failure);

}  // namespace krt
