/*
 * Builds the search entries of a goods or farm record and brings the ledger's search tables into
 * line once the record is saved. On the save path the texts stay in their CP932 form from the
 * record's bytes to the entry. Both ledgers then go through UpdateKeys, which loads the counters
 * up front and builds, replaces and flushes one table at a time.
 */
#include "index/GoodsFarmKeys.h"

#include <functional>
#include <vector>

#include "common/Text.h"
#include "index/BlockScheme.h"
#include "index/KeyOrder.h"
#include "index/TableDesc.h"
#include "index/TableView.h"

namespace krt {
namespace {

std::string Stored(const std::string& decoded) { return FieldText(decoded, kTrimRight); }

// counters[k] must belong to table k, and descOf and entryOf must answer for 0 .. tables - 1. A
// failed counter read reports kind 0, just as a failure in table 0 does, but no table has been
// changed by then.
bool UpdateKeys(Session& s, int tables, const std::function<TableDesc(int)>& descOf,
                const std::function<SearchKeyEntry(int)>& entryOf, int32_t recordNo, int* failedKind) {
  std::vector<KanriMgmtRecord> counters;
  if (!ReadCounterRecords(s, descOf(0).counterRecord, tables, true, counters)) {
    if (failedKind) *failedKind = 0;
    return false;
  }
  for (int k = 0; k < tables; ++k) {
    RetryRule retry(s.files);
    TableView v(s, descOf(k), true, retry);
    // The counter goes in before the view is first used for a change. The changes then lie in
    // memory until Flush, so both ReplaceEntry and Flush must succeed for the table to count as
    // done.
    v.PresetCounter(counters[static_cast<std::size_t>(k)]);
    const TableDesc& desc = v.Desc();
    // Compares keys as the table orders them, not byte for byte: surrounding spaces do not count,
    // and in a numerically ordered table 007 and 7 are the same key. Such an entry keeps its slot
    // and only its contents are rewritten.
    auto sameKey = [&](const SearchKeyEntry& there, const SearchKeyEntry& now) {
      return CompareKeys(EntrySortKey(desc, there), EntrySortKey(desc, now)) == 0;
    };
    if (!ReplaceEntry(v, entryOf(k), recordNo, sameKey) || !v.Flush()) {
      if (failedKind) *failedKind = k;
      return false;
    }
  }
  return true;
}

}  // namespace

SearchKeyEntry BuildGoodsKeyEntry(int kind, const GoodsRecord& rec, int32_t recordNo) {
  SearchKeyEntry e = BlankGoodsKeyEntry();
  const std::string name = StoredTextBytes(rec.Raw(GoodsRecord::goodsName));
  switch (kind) {
    case kGoodsNumberKey: e.SetCp932(GoodsKeyFields::key, StoredTextBytes(rec.Raw(GoodsRecord::goodsNo))); break;
    case kGoodsCodeKey: e.SetCp932(GoodsKeyFields::key, StoredTextBytes(rec.Raw(GoodsRecord::goodsCode))); break;
    case kGoodsNameKey: e.SetCp932(GoodsKeyFields::key, name); break;
    // An unknown kind still yields an entry with its record number and name, but under the empty
    // key, which sorts first in a text table.
    default: e.SetCp932(GoodsKeyFields::key, {}); break;
  }
  e.Set(GoodsKeyFields::recordNo, recordNo);
  e.SetCp932(GoodsKeyFields::nameHead, name);
  return e;
}

PartyKeySource FarmKeySource(const FarmRecord& rec) {
  // The texts are matched to PartyKeySource by position, so this order must follow its members; a
  // swap of two texts would still compile.
  return {Stored(rec.Get(FarmRecord::partyNo)), Stored(rec.Get(FarmRecord::name)), Stored(rec.Get(FarmRecord::phone)),
          Stored(rec.Get(FarmRecord::email)), Stored(rec.Get(FarmRecord::reading))};
}

PartyKeyBytes FarmKeyBytes(const FarmRecord& rec) {
  PartyKeyBytes b;
  b.number = StoredTextBytes(rec.Raw(FarmRecord::partyNo));
  b.name = StoredTextBytes(rec.Raw(FarmRecord::name));
  b.phone = StoredTextBytes(rec.Raw(FarmRecord::phone));
  b.email = StoredTextBytes(rec.Raw(FarmRecord::email));
  b.reading = StoredTextBytes(rec.Raw(FarmRecord::reading));
  return b;
}

SearchKeyEntry BuildFarmKeyEntry(int kind, const PartyKeyBytes& src, int32_t recordNo) {
  SearchKeyEntry e = BlankFarmKeyEntry();
  e.SetCp932(FarmKeyFields::key, PartyKeyCp932(kind, src));
  e.Set(FarmKeyFields::recordNo, recordNo);
  e.SetCp932(FarmKeyFields::name, src.name);
  e.SetCp932(FarmKeyFields::shownText, PartyShownCp932(kind, src));
  return e;
}

SearchKeyEntry BuildFarmKeyEntry(int kind, const PartyKeySource& src, int32_t recordNo) {
  return BuildFarmKeyEntry(kind, KeyBytesOf(src), recordNo);
}

bool UpdateGoodsKeys(Session& s, const GoodsRecord& saved, int32_t recordNo, int* failedKind) {
  return UpdateKeys(
      s, kGoodsTables, GoodsTableDesc, [&](int k) { return BuildGoodsKeyEntry(k, saved, recordNo); }, recordNo,
      failedKind);
}

bool UpdateFarmKeys(Session& s, const FarmRecord& saved, int32_t recordNo, int* failedKind) {
  // Read once for all the tables; the lambda below refers to it, so it must outlive the UpdateKeys
  // call.
  const PartyKeyBytes src = FarmKeyBytes(saved);
  return UpdateKeys(
      s, kPartyTables, FarmTableDesc, [&](int k) { return BuildFarmKeyEntry(k, src, recordNo); }, recordNo,
      failedKind);
}

}  // namespace krt
