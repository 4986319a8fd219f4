/*
 * Registers farms, their goods lists and goods items by filling a RecordWriteSteps with callbacks
 * and leaving their running to WriteLedgerRecord. Bytes the window does not show are copied over
 * the caller's record before it is written, from the ledger's copy or from a blank one. The
 * caller's rec and list are therefore changed in place. The callbacks capture locals by reference
 * and are valid only during that call.
 */
#include "registration/FarmGoodsWrite.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "common/FileSets.h"
#include "index/GoodsFarmKeys.h"

namespace krt {
namespace {

struct ByteRange {
  std::size_t offset, length;
};

// Ranges are not checked against N, so each must lie inside the record's bytes.
template <std::size_t N>
void Keep(PackedRecord<N>& image, const PackedRecord<N>& stored, std::initializer_list<ByteRange> ranges) {
  for (const ByteRange& r : ranges) std::memcpy(image.Bytes().data() + r.offset, stored.Bytes().data() + r.offset, r.length);
}

// The farm's leading 8 bytes, the 32-bit and 16-bit numbers after the reading, the ten
// flag bytes and the twenty numbers at its end.
void KeepHiddenFarm(FarmRecord& rec, const FarmRecord& from) { Keep(rec, from, {{0, 8}, {116, 6}, {370, 90}}); }

// The file is extended to reach record r first; if that fails, nothing is written.
template <class Record>
bool PutRecord(Session& s, int sl, int32_t r, const Record& rec, RetryRule& retry) {
  return ExtendSlotFile(s, sl, r) && WriteSlotRecord(s, sl, r, rec, retry);
}

// Sets every place, with 0 after the last number, so a shorter list leaves none of the old numbers
// behind.
void SetGoodsList(FarmRecord1& list, const std::vector<int32_t>& numbers) {
  for (std::size_t i = 0; i < RecordNoList::kPlaces; ++i)
    list.Set(FarmRecord1::goodsList[i], i < numbers.size() ? numbers[i] : 0);
}

// The list record as it goes to PLACE1: the bytes after the 200 numbers as on file.
bool BuildStoredList(Session& s, int32_t r, bool stored, const std::vector<int32_t>& rows, FarmRecord1& list,
                     RetryRule& retry) {
  // A new farm starts from the blank list; a stored one replaces it with the record on file, and a
  // failed read stops the write.
  FarmRecord1 onFile = BlankFarmRecord1();
  if (stored && !ReadSlotRecord(s, slot::kFarm1 + slot::kWrite, r, onFile, retry)) return false;
  list = onFile;
  SetGoodsList(list, DesignatedGoods(rows));
  return true;
}

}  // namespace

std::vector<int32_t> DesignatedGoods(const std::vector<int32_t>& rows) {
  std::vector<int32_t> out;
  for (int32_t x : rows) {
    // Rows 0, 12, 7, 12, 5 give 12, 7, 5: the zero and the second 12 are passed over and take no
    // place.
    if (x == 0 || std::find(out.begin(), out.end(), x) != out.end()) continue;
    if (out.size() >= RecordNoList::kPlaces) break;
    out.push_back(x);
  }
  return out;
}

// Returns all the places, zeros included, so the size is the same for an empty list.
std::vector<int32_t> GoodsListNumbers(const FarmRecord1& list) {
  std::vector<int32_t> v;
  for (std::size_t i = 0; i < RecordNoList::kPlaces; ++i) v.push_back(list.Get(FarmRecord1::goodsList[i]));
  return v;
}

bool RegisterFarm(Session& s, int32_t& recordNo, FarmRecord& rec, const std::vector<int32_t>& goodsRows,
                  FarmRecord1& list, RecordWriteFailure& failure) {
  RecordWriteSteps w;
  w.ledger = LedgerKind::kFarm;
  // Shared by the callbacks: keepStored sets it and writeRecords reads it to choose the list's
  // base, so keepStored has to run first for a stored farm.
  bool stored = false;
  w.number = [&] { return rec.Trimmed(FarmRecord::partyNo); };
  w.keepStored = [&](RetryRule& retry, int32_t r) {
    FarmRecord onFile = BlankFarmRecord();
    if (!ReadSlotRecord(s, slot::kFarm + slot::kWrite, r, onFile, retry)) return false;
    KeepHiddenFarm(rec, onFile);
    stored = true;
    return true;
  };
  w.startNew = [&] { KeepHiddenFarm(rec, BlankFarmRecord()); };
  w.writeRecords = [&](RetryRule& retry, int32_t r) {
    // The list is built before either write, so a failed read of it leaves both records unwritten.
    // The farm record goes before its list.
    return BuildStoredList(s, r, stored, goodsRows, list, retry) && PutRecord(s, slot::kFarm + slot::kWrite, r, rec, retry) &&
           PutRecord(s, slot::kFarm1 + slot::kWrite, r, list, retry);
  };
  w.updateKeys = [&](int32_t r) { return UpdateFarmKeys(s, rec, r); };
  return WriteLedgerRecord(s, w, recordNo, failure);
}

bool StoreGoodsList(Session& s, int32_t recordNo, const std::vector<int32_t>& goodsRows, FarmRecord1& list,
                    RecordWriteFailure& failure) {
  if (recordNo <= 0) {
    failure = RecordWriteFailure::kNoSuchRecord;
    return false;
  }
  RecordWriteSteps w;
  w.ledger = LedgerKind::kFarm;
  w.writeRecords = [&](RetryRule& retry, int32_t r) {
    return BuildStoredList(s, r, true, goodsRows, list, retry) && PutRecord(s, slot::kFarm1 + slot::kWrite, r, list, retry);
  };
  // The farm record and its number stay as they are, so there are no keys to bring up to date.
  w.updateKeys = [](int32_t) { return true; };
  int32_t r = recordNo;
  return WriteLedgerRecord(s, w, r, failure);
}

bool RegisterGoods(Session& s, int32_t& recordNo, GoodsRecord& rec, bool specShown, RecordWriteFailure& failure) {
  RecordWriteSteps w;
  w.ledger = LedgerKind::kGoods;
  w.number = [&] { return rec.Trimmed(GoodsRecord::goodsNo); };
  // Used with the ledger's record for a stored item and with a blank one for a new item. With the
  // spec hidden, whatever the caller put in that field is overwritten too.
  auto keep = [&](const GoodsRecord& from) {
    Keep(rec, from, {{0, 48}, {GoodsRecord::goodsCode.offset, GoodsRecord::goodsCode.width}});
    if (!specShown) Keep(rec, from, {{GoodsRecord::spec.offset, GoodsRecord::spec.width}});
  };
  w.keepStored = [&](RetryRule& retry, int32_t r) {
    GoodsRecord onFile = BlankGoodsRecord();
    if (!ReadSlotRecord(s, slot::kGoods + slot::kWrite, r, onFile, retry)) return false;
    keep(onFile);
    return true;
  };
  w.startNew = [&] {
    keep(BlankGoodsRecord());
    // No window gives a new item a code, nor the farm edition's a spec: they are stored
    // blank, as the layout has them.
    rec.Set(GoodsRecord::goodsCode, "");
    if (!specShown) rec.Set(GoodsRecord::spec, "");
  };
  w.writeRecords = [&](RetryRule& retry, int32_t r) { return PutRecord(s, slot::kGoods + slot::kWrite, r, rec, retry); };
  w.updateKeys = [&](int32_t r) { return UpdateGoodsKeys(s, rec, r); };
  return WriteLedgerRecord(s, w, recordNo, failure);
}

}  // namespace krt
