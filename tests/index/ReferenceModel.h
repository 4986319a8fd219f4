#pragma once
// A plain model of one search table, written straight from the rules of the block
// scheme: the three files as byte vectors, every step a single-record read or write,
// every move record by record, and every move followed by a scan of the whole mirror
// over the ledger's record count. It shares nothing with the engine but the record
// shapes and the CP932 decoder, so the equivalence test compares two independent
// readings of the same rules.

#include <cstdint>
#include <string>
#include <vector>

#include "index/SearchRecords.h"
#include "index/TableDesc.h"

namespace krt::test {

class ModelTable {
 public:
  explicit ModelTable(TableDesc desc) : desc_(std::move(desc)) {}

  // The ledger's highest record number: the mirror values a renumbering visits.
  int32_t ledgerCount = 0;
  std::vector<uint8_t> key, mirror, dir;
  int32_t a0 = 0, a1 = 0;

  void Insert(const SearchKeyEntry& e, int32_t r);
  // The save's upkeep of one table for an existing record (old comparison text given).
  bool Update(const std::string& oldText, const SearchKeyEntry& e, int32_t r);
  bool Move(int32_t oldSlot, const SearchKeyEntry& e);
  void MarkDeleted(int32_t r);
  // Takes record r's entry out of its block; false when it has none.
  bool RemoveRecord(int32_t r);
  int32_t MirrorOf(int32_t r) const;

  // Location, for the tests of the engine's searches.
  int32_t FindBlock(const std::string& text);
  int32_t Find(int32_t d, const std::string& text);
  int32_t FindPos(const std::string& text);
  int32_t Locate(int32_t slot);

 private:
  struct Key {
    bool numeric = false;
    int64_t value = 0;
    std::string text;
  };
  Key TextKey(const std::string& text) const;
  Key EntryKey(const SearchKeyEntry& e) const;
  Key DirFirst(const SearchDirEntry& d) const;
  Key DirLast(const SearchDirEntry& d) const;
  static int Cmp(const Key& a, const Key& b);

  SearchKeyEntry E(int32_t slot) const;
  void PutE(int32_t slot, const SearchKeyEntry& e);
  SearchDirEntry D(int32_t d) const;
  void PutD(int32_t d, const SearchDirEntry& rec);
  void PutM(int32_t r, int32_t slot);
  int32_t First(const SearchDirEntry& d) const;
  int32_t Last(const SearchDirEntry& d) const;
  int32_t Count(const SearchDirEntry& d) const;
  void FirstKeyFrom(SearchDirEntry& d, const SearchKeyEntry& e) const;
  void LastKeyFrom(SearchDirEntry& d, const SearchKeyEntry& e) const;

  int32_t FindK(int32_t d, const Key& c);
  int32_t FindPosK(const Key& c);
  int32_t FindBlockK(const Key& c);
  void RecordGap(int32_t p);
  void InsertAt(int32_t d, int32_t p);
  void InsertAfter(int32_t d, int32_t p);
  void Remove(int32_t p, int32_t d);
  void InsertInto(int32_t d, const SearchKeyEntry& e, int32_t r);
  void Renumber(int32_t lo, int32_t hi, int delta, int32_t zeroAt);

  TableDesc desc_;
};

}  // namespace krt::test
