/*
 * Answers ledger searches by key from the search tables. A search first finds the directory block
 * where the text could begin, then looks inside the first block that can hold it for the first key
 * not below the text, and from there walks entries slot by slot and block by block until the key
 * order or the row limit ends it. WalkTable does this once for both kinds of result; a small row
 * sink decides whether shown texts or just record numbers are kept. The ledger functions at the
 * end only choose a table by kind.
 */
#include "index/LedgerLookups.h"

#include "common/Cp932.h"
#include "common/Text.h"
#include "index/KeyOrder.h"
#include "index/LookupBlocks.h"
#include "index/WaybillLookups.h"

namespace krt {
namespace {

// Compares the bare first key as text, even for a numeric or composite table. The stored key is
// trimmed but `text` is taken as given, so a caller must pass it trimmed: "12 " would sort after a
// stored "12" and never equal it.
bool DirFind(TableView& v, const std::string& text, int32_t& position, int32_t& blocks) {
  const TextField first = v.Desc().firstKey;
  return FindStartBlock(
      v, [&](const SearchDirEntry& rec) { return StoredText(rec.Bytes(), first).compare(text); }, position, blocks);
}

bool DirFind(TableView& v, const std::string& text, int32_t& position) {
  int32_t blocks = 0;
  return DirFind(v, text, position, blocks);
}

template <class DescOf>
bool Search(Session& s, int16_t kind, int tables, DescOf descOf, int32_t rowLimit, int32_t matchMode,
            const std::string& text, LedgerRows& rows, int32_t& count, int32_t& position) {
  // A kind outside the tables is a search that finds nothing, not a failure: count is 0, while the
  // rows and position stay as the caller had them.
  count = 0;
  if (kind < 0 || kind >= tables) return true;
  return SearchLedgerTable(s, descOf(kind), rowLimit, matchMode, text, rows, count, position);
}

template <class DescOf>
bool Find(Session& s, int16_t kind, int tables, DescOf descOf, const std::string& text, int32_t& position) {
  // Unlike Search, an unknown kind is a failure here.
  if (kind < 0 || kind >= tables) return false;
  return LedgerDirFind(s, descOf(kind), text, position);
}

}  // namespace

void ShownFieldTextInto(std::string_view raw, std::string& out) {
  if (std::size_t nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
  // With "  AB  " e becomes 4 and b 2, which leaves "AB". A field of spaces gives e = 0, so the
  // loop does not run and the text is empty.
  std::size_t b = 0, e = PaddedEnd(raw);
  while (b < e && raw[b] == ' ') ++b;
  raw = raw.substr(b, e - b);
  // Numbers and codes decode to themselves.
  if (Ascii(raw)) {
    out.assign(raw);
    return;
  }
  FromCp932Into(raw, out);
  // A lead byte without its second byte before a space drops out and leaves the space.
  if (!out.empty() && (out.front() == ' ' || out.back() == ' ')) out = TrimSpaces(out);
}

std::string ShownFieldText(std::string_view raw) {
  std::string text;
  ShownFieldTextInto(raw, text);
  return text;
}

// True with position 0 means that the directory was read but offers no block to start from.
bool LedgerDirFind(Session& s, const TableDesc& desc, const std::string& text, int32_t& position) {
  RetryRule retry(s.files);
  TableView v(s, desc, false, retry);
  return DirFind(v, text, position);
}

namespace {

// The sign of (a stored key - the text), decoded only as far as the first difference;
// the same order as comparing StoredText.
int KeyVersus(std::string_view raw, const std::string& text) {
  if (std::size_t nul = raw.find('\0'); nul != std::string_view::npos) raw = raw.substr(0, nul);
  return CompareCp932Trimmed(raw, text);
}

// The search itself; `rows` takes the rows found: Make(n) makes n rows anew, Grow(n)
// keeps the first rows and makes room for n, Put(e, at) fills row `at` from entry e.
template <class Rows>
bool WalkTable(Session& s, const TableDesc& desc, int32_t rowLimit, int32_t matchMode, const std::string& text,
               Rows& rows, int32_t& count, int32_t& position) {
  count = 0;
  RetryRule retry(s.files);
  TableView v(s, desc, false, retry);
  int32_t start = 0, blocks = 0;
  if (!DirFind(v, text, start, blocks)) return false;
  // No block to start from: success with count 0, and rows and position untouched, so callers must
  // go by count rather than by the size of the rows.
  if (start == 0) return true;
  // With a limit the rows are made at full size now, and those past count stay blank. A limit of 0
  // means no limit, and rows are then added one by one.
  if (rowLimit > 0) rows.Make(static_cast<std::size_t>(rowLimit));
  const std::size_t len = CharCount(text);
  // False means the limit is reached, which ends the search as a success; the caller is not told
  // that more entries match. With limit 3 the fourth match is refused and count stays 3.
  auto store = [&](const SearchKeyEntry& e) {
    if (rowLimit > 0 && count + 1 > rowLimit) return false;
    // The first call shrinks the rows to one, which also drops any left from an earlier search.
    if (rowLimit == 0) rows.Grow(static_cast<std::size_t>(count) + 1);
    rows.Put(e, static_cast<std::size_t>(count));
    ++count;
    return true;
  };
  // An exact search gives one row, however many entries share the key. With a limit the rows
  // already exist, so only row 0 is filled.
  auto single = [&](const SearchKeyEntry& e) {
    if (rowLimit == 0) rows.Make(1);
    rows.Put(e, 0);
    count = 1;
  };
  auto key = [&](const SearchKeyEntry& e) { return StoredText(e.Bytes(), desc.key); };
  auto compare = [&](const SearchKeyEntry& e) { return KeyVersus(e.Raw(desc.key), text); };

  bool searched = false;
  SearchDirEntry rec;
  SearchKeyEntry e;
  for (int32_t d = start; d <= blocks; ++d) {
    BlockRef b;
    bool usable = false;
    if (!ReadLookupBlock(v, d, rec, b, usable)) return false;
    // An unusable block is passed over without ending the search. If it was the start block, the
    // next usable one is searched in its place.
    if (!usable) continue;
    int32_t n = b.last - b.first + 1;
    if (!searched) {
      if (d == start) {
        // When even the last key of the start block is below the text, the text falls in the gap
        // before the next block, which is then the one to search. Later blocks need no such test.
        if (!v.GetEntry(b.last, e)) return false;
        if (compare(e) < 0) continue;
      }
      // From here on `searched` sends later blocks to the plain walk below. p counts from 1 inside
      // the block, so slot b.first + p - 1 holds entry p, and position is set only in this block.
      searched = true;
      int32_t p = 0;
      bool found = false;
      if (!FirstNotBelow(v, b, compare, p, found)) return false;
      if (matchMode == kMatchExact) {
        if (!found) continue;
        position = b.first + p - 1;
        if (!v.GetEntry(position, e)) return false;
        single(e);
        return true;
      }
      if (matchMode == kMatchPrefix) {
        position = b.first + p - 1;
        // For "12" among "119", "12", "125", "13", p is 2: "12" and "125" are stored, and "13",
        // whose head is greater, ends the search. The head is cut by characters, not bytes, so a
        // double-byte text compares whole. An empty text has an empty head everywhere and matches
        // each entry.
        for (int32_t i = p; i <= n; ++i) {
          if (!v.GetEntry(b.first + i - 1, e)) return false;
          std::string head = FirstChars(key(e), len);
          if (head == text) {
            if (!store(e)) return true;
          } else if (text < head) {
            return true;
          }
        }
        continue;
      }
      if (matchMode == kMatchFrom) {
        // p past n means that no key in this block reaches the text, so there is no slot to
        // report.
        if (p <= n) position = b.first + p - 1;
        for (int32_t i = p; i <= n; ++i) {
          if (!v.GetEntry(b.first + i - 1, e)) return false;
          if (!store(e)) return true;
        }
        continue;
      }
      // An unknown match mode finds nothing and is no failure.
      return true;
    }
    // Matches may run on over a block boundary, so later blocks are read from their first slot.
    for (int32_t sl = b.first; sl <= b.last; ++sl) {
      if (!v.GetEntry(sl, e)) return false;
      if (matchMode == kMatchExact) {
        const int c = compare(e);
        if (c == 0) {
          single(e);
          return true;
        }
        // Keys only rise from here, so a greater one proves that the text is not in the table.
        if (c > 0) return true;
      } else if (matchMode == kMatchPrefix) {
        std::string head = FirstChars(key(e), len);
        if (head == text) {
          if (!store(e)) return true;
        } else if (text < head) {
          return true;
        }
      } else if (matchMode == kMatchFrom) {
        if (compare(e) >= 0 && !store(e)) return true;
      } else {
        return true;
      }
    }
  }
  return true;
}

}  // namespace

bool SearchLedgerTable(Session& s, const TableDesc& desc, int32_t rowLimit, int32_t matchMode,
                       const std::string& text, LedgerRows& rows, int32_t& count, int32_t& position) {
  // Row sink for the shown texts. The three vectors are always resized together, so one index
  // serves all of them; Make blanks every row, while Grow keeps the rows already filled.
  struct Texts {
    const TableDesc& desc;
    LedgerRows& rows;
    void Make(std::size_t n) {
      rows.text1.assign(n, {});
      rows.text2.assign(n, {});
      rows.recordNo.assign(n, 0);
    }
    void Grow(std::size_t n) {
      rows.text1.resize(n);
      rows.text2.resize(n);
      rows.recordNo.resize(n);
    }
    void Put(const SearchKeyEntry& e, std::size_t at) {
      rows.text1[at] = ShownFieldText(e.Raw(desc.text1));
      rows.text2[at] = ShownFieldText(e.Raw(desc.text2));
      rows.recordNo[at] = e.Get(desc.recordNo);
    }
  } texts{desc, rows};
  return WalkTable(s, desc, rowLimit, matchMode, text, texts, count, position);
}

bool SearchLedgerRecordNos(Session& s, const TableDesc& desc, int32_t rowLimit, int32_t matchMode,
                           const std::string& text, std::vector<int32_t>& recordNos, int32_t& count,
                           int32_t& position) {
  // Row sink for callers that need no shown texts: it spares decoding two fields for each match.
  struct Numbers {
    const TableDesc& desc;
    std::vector<int32_t>& recordNos;
    void Make(std::size_t n) { recordNos.assign(n, 0); }
    void Grow(std::size_t n) { recordNos.resize(n); }
    void Put(const SearchKeyEntry& e, std::size_t at) { recordNos[at] = e.Get(desc.recordNo); }
  } numbers{desc, recordNos};
  return WalkTable(s, desc, rowLimit, matchMode, text, numbers, count, position);
}

// The searches by ledger differ only in their descriptor function and in the table count that
// bounds `kind`; goods have a count of their own.
bool SearchCustomers(Session& s, int16_t kind, int32_t limit, int32_t mode, const std::string& text, LedgerRows& rows,
                     int32_t& count, int32_t& position) {
  return Search(s, kind, kPartyTables, CustomerTableDesc, limit, mode, text, rows, count, position);
}
bool SearchRequesters(Session& s, int16_t kind, int32_t limit, int32_t mode, const std::string& text,
                      LedgerRows& rows, int32_t& count, int32_t& position) {
  return Search(s, kind, kPartyTables, RequesterTableDesc, limit, mode, text, rows, count, position);
}
bool SearchFarms(Session& s, int16_t kind, int32_t limit, int32_t mode, const std::string& text, LedgerRows& rows,
                 int32_t& count, int32_t& position) {
  return Search(s, kind, kPartyTables, FarmTableDesc, limit, mode, text, rows, count, position);
}
bool SearchGoods(Session& s, int16_t kind, int32_t limit, int32_t mode, const std::string& text, LedgerRows& rows,
                 int32_t& count, int32_t& position) {
  return Search(s, kind, kGoodsTables, GoodsTableDesc, limit, mode, text, rows, count, position);
}
// These give just the starting directory position for a text and read no entries.
bool CustomerDirFind(Session& s, int16_t kind, const std::string& text, int32_t& position) {
  return Find(s, kind, kPartyTables, CustomerTableDesc, text, position);
}
bool RequesterDirFind(Session& s, int16_t kind, const std::string& text, int32_t& position) {
  return Find(s, kind, kPartyTables, RequesterTableDesc, text, position);
}
bool FarmDirFind(Session& s, int16_t kind, const std::string& text, int32_t& position) {
  return Find(s, kind, kPartyTables, FarmTableDesc, text, position);
}
bool GoodsDirFind(Session& s, int16_t kind, const std::string& text, int32_t& position) {
  return Find(s, kind, kGoodsTables, GoodsTableDesc, text, position);
}

}  // namespace krt
