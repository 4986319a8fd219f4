#pragma once
// The search-table entries of the goods ledger (0 No., 1 code, 2 name) and of the farm
// ledger (0 No., 1 name, 2 phone, 3 e-mail, 4 reading), and the upkeep of one record's
// entries once its ledger record has been written. Farm keys are built from the same
// texts as the customers' and requesters' (PartyTables.h); only the entry layout
// differs. The block scheme is the engine's (BlockScheme.h).
//
// Writers hold the ledger's lock (management record 3 or 50) on the management file's
// write handle for the whole change and have the ledger's write set open.

#include <cstdint>

#include "common/LedgerRecords.h"
#include "common/Session.h"
#include "index/PartyTables.h"
#include "index/SearchRecords.h"

namespace krt {

enum GoodsKeyKind : int { kGoodsNumberKey = 0, kGoodsCodeKey = 1, kGoodsNameKey = 2 };

// Goods table `kind`: the key (goods No., code or name, cut to the 25-character key),
// the record number, the goods name cut to the 25-character shown field.
SearchKeyEntry BuildGoodsKeyEntry(int kind, const GoodsRecord& rec, int32_t recordNo);

// The texts a farm's keys come from, each cut at its first NUL and without trailing
// spaces.
PartyKeySource FarmKeySource(const FarmRecord& rec);
// The same texts in their CP932 form, read from the record's bytes (PartyKeyBytes).
PartyKeyBytes FarmKeyBytes(const FarmRecord& rec);
// Farm table `kind`: the key text of PartyKeyText, the record number, the farm name as
// the first shown field and PartyShownText as the second. From texts, the entry of a
// record that stores them.
SearchKeyEntry BuildFarmKeyEntry(int kind, const PartyKeyBytes& src, int32_t recordNo);
SearchKeyEntry BuildFarmKeyEntry(int kind, const PartyKeySource& src, int32_t recordNo);

// After ledger record r has been written: each table's entry of r is rewritten in place
// when its key is unchanged, else moved to the new key's place; a record without an
// entry gets one. Works through the write set. False at the first table that fails
// (its kind in `failedKind`); tables done before stay done.
bool UpdateGoodsKeys(Session& s, const GoodsRecord& saved, int32_t recordNo, int* failedKind = nullptr);
bool UpdateFarmKeys(Session& s, const FarmRecord& saved, int32_t recordNo, int* failedKind = nullptr);

}  // namespace krt
