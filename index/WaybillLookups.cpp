#include "index/WaybillLookups.h"

#include "index/KeyOrder.h"
#include "index/LookupBlocks.h"
#include "index/SearchRecords.h"
#include "index/TableDesc.h"

namespace krt {
namespace {

using F = WaybillKeyFields;

// Lookups compare kind 4 by "customer date", the reception date being sub-key A;
// sub-key B plays no part.
std::string LookupText(const TableDesc& d, std::span<const uint8_t> rec, TextField key, TextField subA) {
  std::string t = StoredText(rec, key);
  if (d.compositeKey) t += " " + StoredText(rec, subA);
  return t;
}

SortKey EntryValue(const TableDesc& d, const SearchKeyEntry& e) {
  return SortKeyOfText(d, LookupText(d, e.Bytes(), d.key, d.subKeyA));
}

SortKey DirValue(const TableDesc& d, const SearchDirEntry& r) {
  return SortKeyOfText(d, LookupText(d, r.Bytes(), d.firstKey, d.firstSubKeyA));
}

// The text the prefix and end tests compare: the trimmed key for kind 0 under both
// orders, else the comparison text.
std::string PrefixText(const TableDesc& d, const SearchKeyEntry& e) {
  return LookupText(d, e.Bytes(), d.key, d.subKeyA);
}

WaybillRow RowOf(const SearchKeyEntry& e) {
  WaybillRow r;
  r.key = StoredText(e.Bytes(), F::key);
  r.ownNo = e.Get(F::ownNo);
  r.consigneeHead = StoredText(e.Bytes(), F::consigneeHead);
  r.reserved107 = StoredText(e.Bytes(), F::reserved107);
  r.reserved127 = StoredText(e.Bytes(), F::reserved127);
  r.receptionDate = StoredText(e.Bytes(), F::receptionDate);
  r.reserved146 = StoredText(e.Bytes(), F::reserved146);
  r.deliveryDate = StoredText(e.Bytes(), F::deliveryDate);
  r.recordNo = e.Get(F::recordNo);
  return r;
}

bool ValidKind(int kind) { return kind >= 0 && kind < kWaybillTables; }

bool DirFind(TableView& v, const std::string& text, int32_t& position, int32_t& blocks) {
  const TableDesc& d = v.Desc();
  SortKey want = SortKeyOfText(d, text);
  return FindStartBlock(
      v, [&](const SearchDirEntry& rec) { return CompareKeys(DirValue(d, rec), want); }, position, blocks);
}

bool DirFind(TableView& v, const std::string& text, int32_t& position) {
  int32_t blocks = 0;
  return DirFind(v, text, position, blocks);
}

// The first four characters of a directory record's trimmed first or last key.
std::string Head4(const SearchDirEntry& r, TextField f) { return FirstChars(StoredText(r.Bytes(), f), 4); }

}  // namespace

std::size_t CharCount(const std::string& t) {
  std::size_t n = 0;
  for (unsigned char c : t)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

std::string FirstChars(const std::string& t, std::size_t n) {
  std::size_t i = 0, chars = 0;
  while (i < t.size()) {
    if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) {
      if (chars == n) break;
      ++chars;
    }
    ++i;
  }
  return t.substr(0, i);
}

bool WaybillDirFind(Session& s, int16_t kind, const std::string& text, int32_t& position) {
  if (!ValidKind(kind)) return false;
  RetryRule retry(s.files);
  TableView v(s, WaybillTableDesc(kind, s.NumberingKind), false, retry);
  return DirFind(v, text, position);
}

namespace {

// The search itself; `rows` takes the rows found: Make(n) makes n rows anew, Grow(n)
// keeps the first rows and makes room for n, Put(e, at) fills row `at` from entry e.
template <class Rows>
bool WalkWaybills(Session& s, int16_t kind, int32_t rowLimit, int32_t matchMode, const std::string& text,
                  Rows& rows, int32_t& count, int16_t skipFlag) {
  count = 0;
  if (!ValidKind(kind)) return true;
  RetryRule retry(s.files);
  TableView v(s, WaybillTableDesc(kind, s.NumberingKind), false, retry);
  if (matchMode == kMatchExact) v.ReadSparingly();  // one key: no whole directory or block
  const TableDesc& desc = v.Desc();
  int32_t start = 0, blocks = 0;
  // A table that cannot be read is no empty table: a caller asking whether a number is
  // free must not take "no rows" for an answer.
  if (!DirFind(v, text, start, blocks)) return false;
  if (start == 0) return true;
  if (rowLimit > 0) rows.Make(static_cast<std::size_t>(rowLimit));

  SortKey want = SortKeyOfText(desc, text);
  const std::size_t len = CharCount(text);
  const bool skipDeleted = skipFlag == 1;
  auto passes = [&](const SearchKeyEntry& e) { return !skipDeleted || e.Get(F::deleted) == 0; };
  // The sign of (the entry's lookup text - the text). A plain key compares its stored
  // bytes without decoding them; kind 4 compares "customer date", which the one key
  // order's composite (with sub-key B) does not.
  auto compare = [&](const SearchKeyEntry& x) {
    return desc.compositeKey ? CompareKeys(EntryValue(desc, x), want) : CompareEntryKey(desc, x, want);
  };
  // Stores a row of match modes 1 and 2; false when the row limit ends the search.
  auto store = [&](const SearchKeyEntry& e) {
    if (!passes(e)) return true;
    if (rowLimit > 0 && count + 1 > rowLimit) return false;
    if (rowLimit == 0) rows.Grow(static_cast<std::size_t>(count) + 1);
    rows.Put(e, static_cast<std::size_t>(count));
    ++count;
    return true;
  };
  auto single = [&](const SearchKeyEntry& e) {
    if (rowLimit == 0) rows.Make(1);
    rows.Put(e, 0);
    count = 1;
  };

  bool entered = false;
  SearchDirEntry rec;
  const SearchKeyEntry* e = nullptr;
  for (int32_t d = start; d <= blocks; ++d) {
    BlockRef b;
    bool usable = false;
    if (!ReadLookupBlock(v, d, rec, b, usable)) return false;
    if (!usable) continue;
    int32_t n = b.last - b.first + 1;
    if (!entered) {
      if (d == start) {
        if (!v.PeekEntry(b.last, e)) return false;
        if (compare(*e) < 0) continue;
      }
      entered = true;
      int32_t p = 0;
      bool hit = false;
      if (!FirstNotBelow(v, b, compare, p, hit)) return false;
      if (matchMode == kMatchExact) {
        if (!hit) continue;
        bool leftBlock = true;
        for (int32_t i = p; i <= n; ++i) {
          if (!v.PeekEntry(b.first + i - 1, e)) return false;
          if (compare(*e) != 0) {
            leftBlock = false;
            break;
          }
          if (passes(*e)) {
            single(*e);
            return true;
          }
        }
        // Only deleted entries of the text so far: the next blocks may hold a live one.
        if (!leftBlock) return true;
        continue;
      }
      if (matchMode == kMatchPrefix) {
        for (int32_t i = p; i <= n; ++i) {
          if (!v.PeekEntry(b.first + i - 1, e)) return false;
          if (FirstChars(PrefixText(desc, *e), len) != text) break;
          if (!store(*e)) return true;
        }
        continue;
      }
      if (matchMode == kMatchFrom) {
        for (int32_t i = p; i <= n; ++i) {
          if (!v.PeekEntry(b.first + i - 1, e)) return false;
          if (!store(*e)) return true;
        }
        continue;
      }
      return true;
    }
    for (int32_t sl = b.first; sl <= b.last; ++sl) {
      if (!v.PeekEntry(sl, e)) return false;
      if (matchMode == kMatchExact) {
        if (compare(*e) == 0 && passes(*e)) {
          single(*e);
          return true;
        }
        if (text < PrefixText(desc, *e)) return true;
      } else if (matchMode == kMatchPrefix) {
        std::string head = FirstChars(PrefixText(desc, *e), len);
        if (head == text) {
          if (!store(*e)) return true;
        } else if (text < head) {
          return true;
        }
      } else if (matchMode == kMatchFrom) {
        if (compare(*e) >= 0 && !store(*e)) return true;
      } else {
        return true;
      }
    }
  }
  return true;
}

}  // namespace

bool SearchWaybills(Session& s, int16_t kind, int32_t rowLimit, int32_t matchMode, const std::string& text,
                    std::vector<WaybillRow>& rows, int32_t& count, int16_t skipFlag) {
  struct Rows {
    std::vector<WaybillRow>& rows;
    void Make(std::size_t n) { rows.assign(n, WaybillRow{}); }
    void Grow(std::size_t n) { rows.resize(n); }
    void Put(const SearchKeyEntry& e, std::size_t at) { rows[at] = RowOf(e); }
  } sink{rows};
  return WalkWaybills(s, kind, rowLimit, matchMode, text, sink, count, skipFlag);
}

bool SearchWaybillRecordNos(Session& s, int16_t kind, int32_t rowLimit, int32_t matchMode, const std::string& text,
                            std::vector<int32_t>& recordNos, int32_t& count, int16_t skipFlag) {
  struct Numbers {
    std::vector<int32_t>& recordNos;
    void Make(std::size_t n) { recordNos.assign(n, 0); }
    void Grow(std::size_t n) { recordNos.resize(n); }
    void Put(const SearchKeyEntry& e, std::size_t at) { recordNos[at] = e.Get(F::recordNo); }
  } sink{recordNos};
  return WalkWaybills(s, kind, rowLimit, matchMode, text, sink, count, skipFlag);
}

bool WaybillFirstLastRec(Session& s, int16_t firstFlag, int32_t& recordNo) {
  RetryRule retry(s.files);
  TableView v(s, WaybillTableDesc(0, s.NumberingKind), false, retry);
  int32_t blocks = 0;
  if (!LiveBlockCount(v, blocks)) return false;
  recordNo = 0;
  SearchDirEntry rec;
  SearchKeyEntry e;
  for (int32_t i = 1; i <= blocks; ++i) {
    int32_t d = firstFlag != 0 ? i : blocks - i + 1;
    BlockRef b;
    bool usable = false;
    if (!ReadLookupBlock(v, d, rec, b, usable)) return false;
    if (!usable) continue;
    for (int32_t j = 0; j <= b.last - b.first; ++j) {
      int32_t sl = firstFlag != 0 ? b.first + j : b.last - j;
      if (!v.GetEntry(sl, e)) return false;
      if (e.Get(F::deleted) == 0) {
        recordNo = e.Get(F::recordNo);
        return true;
      }
    }
  }
  return true;
}

bool WaybillPrefixDirFind(Session& s, const std::string& prefix, int32_t& position) {
  RetryRule retry(s.files);
  TableView v(s, WaybillTableDesc(0, s.NumberingKind), false, retry);
  const TableDesc& desc = v.Desc();
  int32_t blocks = 0;
  if (!LiveBlockCount(v, blocks)) return false;
  if (blocks == 0) {
    position = 0;
    return true;
  }
  // With the directory in key order the search starts at record 1, or at the last
  // record when the prefix sorts below every number of the table.
  SearchDirEntry rec;
  if (!v.GetDir(1, rec)) return false;
  position = prefix < Head4(rec, desc.firstKey) ? blocks : 1;
  return true;
}

bool FindLastWaybillNumber(Session& s, const std::string& prefix, std::string& number) {
  int32_t start = 0;
  // Unread, the table would look empty and numbering would start again from 1.
  if (!WaybillPrefixDirFind(s, prefix, start)) return false;
  std::string result;
  if (start == 0) {
    number = result;
    return true;
  }
  RetryRule retry(s.files);
  TableView v(s, WaybillTableDesc(0, s.NumberingKind), false, retry);
  const TableDesc& desc = v.Desc();
  int32_t blocks = 0;
  if (!LiveBlockCount(v, blocks)) return false;
  // The first record from the start whose last key's head sorts above the prefix.
  SearchDirEntry rec;
  int32_t lo = start, hi = blocks + 1;
  while (lo < hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (!v.GetDir(mid, rec)) return false;
    if (Head4(rec, desc.lastKey) > prefix) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  if (lo > start) {
    if (!v.GetDir(lo - 1, rec)) return false;
    result = StoredText(rec.Bytes(), desc.lastKey);
  }
  if (lo <= blocks) {
    BlockRef b;
    bool usable = false;
    if (!ReadLookupBlock(v, lo, rec, b, usable)) return false;
    SearchKeyEntry e;
    for (int32_t sl = b.first; usable && sl <= b.last; ++sl) {
      if (!v.GetEntry(sl, e)) return false;
      std::string key = StoredText(e.Bytes(), desc.key);
      std::string head = FirstChars(key, 4);
      if (head == prefix) result = key;
      if (head > prefix) break;
    }
  }
  number = result;
  return true;
}

}  // namespace krt
