#pragma once
// One operation's view of a search table: the counter record, directory records, key
// entries and mirror values it reads are fetched once and kept for the operation, and
// what it writes is kept until Flush writes it out, each run of neighbouring records
// in one statement. The operations themselves work on records in memory; only the
// view touches the files, always under the operation's retry rule and always through
// the table's own slots of the file slot table.
//
// A view lives for one operation. Writers hold the table's lock meanwhile, so what the
// view read stays true until it flushes; a lookup's view may see a table another
// program is changing, and the lookups check what they read instead of trusting it.
// Nothing is kept from one view to the next but the memory of its buffers.
//
// Where the data folder is local, the view reads key entries, directory records and
// mirror values in place from a read-only map of each file, without a copy; what it
// puts stays in its buffers and wins over the map, and its writes stay statements.
// On a share every read is a statement.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/FileStore.h"
#include "common/KanriRecords.h"
#include "common/Session.h"
#include "index/KeyOrder.h"
#include "index/SearchRecords.h"
#include "index/TableDesc.h"

namespace krt {

class TableView {
 public:
  TableView(Session& s, const TableDesc& desc, bool writeSet, RetryRule& retry);
  TableView(const TableView&) = delete;
  TableView& operator=(const TableView&) = delete;
  ~TableView();

  const TableDesc& Desc() const { return desc_; }
  Session& Owner() { return s_; }
  bool WriteSet() const { return writeSet_; }

  // The table's counter record (through the management file's write handle for the
  // write set, the standing handle otherwise).
  bool LoadCounter();
  // The counter record as the caller already read it (the five waybill tables' counter
  // records are neighbours and are read in one statement).
  void PresetCounter(const KanriMgmtRecord& rec);
  int32_t A0() const { return counter_.Get(KanriMgmtRecord::a[0]); }
  int32_t A1() const { return counter_.Get(KanriMgmtRecord::a[1]); }
  void SetCounters(int32_t a0, int32_t a1);

  // Directory record d (1 or more); records past the end of the file read blank. In a
  // lookup the first record asked for after the counter is known brings in every
  // record the counter counts, in one read (up to kWholeDirectory of them); a longer
  // directory comes in pages of 32 records. A change reads pages of 8 records.
  static constexpr int32_t kWholeDirectory = 2048;
  bool GetDir(int32_t d, SearchDirEntry& out);
  // The same without a copy, valid until the view's directory next grows. Where the
  // folder is local the record is read in place from the file's map.
  bool PeekDir(int32_t d, const SearchDirEntry*& out);
  // For a view that builds from empty: record d as PeekDir gives it, where the view put
  // it, inline (an insertion asks for its block's record several times); false for any
  // other record or view.
  bool PeekPutDir(int32_t d, const SearchDirEntry*& out) const {
    const auto i = static_cast<std::size_t>(d) - 1;
    if (!fromEmpty_ || d < 1 || i >= dirDirty_->size() || (*dirDirty_)[i] == 0) return false;
    out = *dirRecords_ + i;
    return true;
  }
  // Fetches the records lo..hi not yet known, in one read (nothing where they can be
  // read in place).
  bool LoadDir(int32_t lo, int32_t hi);
  void PutDir(int32_t d, const SearchDirEntry& rec);
  // For a view that builds from empty and put records p .. top: moves them up by one,
  // as PutDir of each from the top down would, with the comparison keys it keeps for
  // them (record p keeps its content). False, and nothing moved, for any other view or
  // records.
  bool ShiftDirUp(int32_t p, int32_t top) { return fromEmpty_ && ShiftBuiltDirUp(p, top); }
  // Number of whole directory records the file holds.
  bool DirRecordsInFile(int32_t& count);
  // a(0), for a directory too long to come in one read cut to the records the file
  // holds: a damaged count never makes a search allocate for records that are not there.
  bool SearchableBlocks(int32_t& count);

  // Key-table entry at a slot (1 or more); slots past the end of the file read blank.
  bool GetEntry(int32_t slot, SearchKeyEntry& out);
  // The same without a copy: the entry as the view holds it, valid until the view's
  // entries next change.
  bool PeekEntry(int32_t slot, const SearchKeyEntry*& e);
  // The entries lo..hi of one block region side by side, without a copy, valid until
  // the view's entries next change.
  bool PeekEntries(int32_t lo, int32_t hi, const SearchKeyEntry*& first);
  // Fetches the slots lo..hi (one block region) not yet known, in one read (nothing
  // where they can be read in place).
  bool LoadEntries(int32_t lo, int32_t hi);
  void PutEntry(int32_t slot, const SearchKeyEntry& e);
  // A copy of the entry at a slot for one comparison (a bisection over blocks): as the
  // view holds it or in place, else read by itself and not kept.
  bool ReadEntry(int32_t slot, SearchKeyEntry& out);
  // Moves the known entries lo..hi by `delta` slots inside their block's region (the
  // whole range and its destination must lie in one region), as PutEntry of each.
  bool MoveEntries(int32_t lo, int32_t hi, int32_t delta);

  // The ledger's last record number (a(0) of the ledger's counter record, read once
  // through the same management handle as the table's counter): mirror records past it
  // belong to no record and are never written. A count below 0 or above
  // kMaxLedgerRecords is damage (false). Every record of a ledger has an entry in each
  // of its search tables, and a table's 32-bit slot numbers give it kMaxBlocks blocks
  // of 200 entries: no ledger holds more records than that, 2,147,483,400, which also
  // keeps record numbers and counts clear of the end of their 32-bit fields.
  static constexpr int32_t kMaxLedgerRecords = kMaxBlocks * kBlockSlots;
  bool LedgerCount(int32_t& count);
  void PresetLedgerCount(int32_t count);

  // Whether the files (or what this view put) reach a key-table slot, a directory
  // record, a mirror record. A length the view does not know yet costs one statement.
  bool KeySlotReached(int32_t slot, bool& yes);
  bool DirRecordReached(int32_t d, bool& yes);
  bool MirrorRecordReached(int32_t recordNo, bool& yes);

  // For a view that looks for one key (whether a number is taken): the directory and
  // the entries come as the search asks for them, never a whole directory or block in
  // one read; on a share that reads a few hundred bytes where a whole directory would
  // be a hundred kilobytes and more.
  void ReadSparingly() { sparing_ = true; }

  // Set once the table's counters were found fit for a change.
  bool ChangeChecked() const { return changeChecked_; }
  void SetChangeChecked() { changeChecked_ = true; }
  // A change checks each directory record as it reads it: the block the record names
  // is claimed for it. False when another record of this view claimed the block (two
  // records on one region).
  bool ClaimBlock(int32_t block, int32_t d);
  // Whether record d as the view holds it was put by this view, not read from the file.
  bool DirPut(int32_t d) const;

  // Record r's entry of a table, made again whenever a view that builds the table from
  // empty needs its bytes (from the same record, the same bytes every time). Called on
  // the view's thread.
  class EntryMaker {
   public:
    virtual ~EntryMaker() = default;
    virtual void Make(int32_t record, SearchKeyEntry& out) const = 0;
    // A hint that the record's entry is asked for soon (the flush lays out the entries
    // in slot order, the records at random).
    virtual void Prefetch(int32_t /*record*/) const {}
  };

  // For a view that builds a table from empty by insertions alone (the rebuild): every
  // entry lies in a block, so the view keeps no mirror values while the table is built
  // (the moves need not renumber them, PutMirror and MirrorValue change nothing), and
  // Flush writes each record's value as the slot its entry ended in, which is what the
  // renumbering gives on a consistent table; kept in an array for records 1 to `records`.
  // A block's slots hold entry numbers: a move inside a block moves numbers, and the
  // entries are laid out at the flush. Each record's entry is kept once; with a `maker`
  // (which must outlive the view) not even that: the first entry put for record r must
  // be the maker's, and its bytes are made again where they are needed, so the view
  // holds a comparison key per record and no entry (one read from the file is kept as
  // any other entry).
  void BuildFromEmpty(int32_t records, const EntryMaker* maker = nullptr);
  bool MirrorAtFlush() const { return fromEmpty_; }
  // For such a view, where `e` is the entry it keeps for its record (as PeekEntry gives
  // it): the sign of CompareKeys(EntrySortKey(e), key) from the comparison key the view
  // keeps for each record, decoded the first time the record is compared. False for
  // any other entry or view: the caller compares the stored key itself.
  bool CompareKept(const SearchKeyEntry& e, const SortKey& key, int& sign);
  // For such a view: the comparison key of an entry about to be placed, kept from now on
  // as its record's (the first entry given for a record is the one kept: a change of the
  // view's entries), valid until the view is next asked; null where the view keeps
  // another entry for the record or none.
  const SortKey* KeyOfNewEntry(const SearchKeyEntry& e);
  // The same for directory record d's first (or last) key, `rec` being record d as the
  // view holds it: the comparison key is kept for each record while its key bytes stay
  // the same (asked again only after the record was put), decoded when they change.
  // Only for the record as the view holds it (PeekDir's), never a copy of it.
  bool CompareKeptDir(const SearchDirEntry& rec, int32_t d, bool first, const SortKey& key, int& sign);
  // For such a view: the sign of the kept key of the entry at the slot against `key`,
  // where the slot holds a record's kept entry; false otherwise (nothing is read).
  bool CompareKeptAt(int32_t slot, const SortKey& key, int& sign);
  // For such a view: the comparison key kept for the entry at the slot (what
  // EntrySortKey gives for it, without decoding it again), where the slot holds a
  // record's kept entry; false otherwise.
  bool KeptKeyAt(int32_t slot, SortKey& out);
  // For such a view, directory record d where this view put it: the record (as PeekDir
  // gives it) and the signs of its first and last key against `key`, as CompareKeptDir
  // gives them, in one question; false for any other record.
  bool KeptDirSigns(int32_t d, const SortKey& key, const SearchDirEntry*& rec, int& first, int& last);

  // Mirror value of a ledger record: as written in this view, else read.
  bool GetMirror(int32_t recordNo, int32_t& slot);
  // The value written in this view, if any.
  bool KnownMirror(int32_t recordNo, int32_t& slot) const;
  void PutMirror(int32_t recordNo, int32_t slot);
  // The value put in this view for a record, put as `assumed` first where none was: for
  // a move that changes every value it looks at.
  int32_t& MirrorValue(int32_t recordNo, int32_t assumed);

  // Writes everything put since the view was made: entries, mirror values, directory
  // records, then the counter record. False at the first statement that gives up.
  bool Flush();
  // Number of file statements the view issued (reads and writes), for tests.
  int Statements() const { return statements_; }

  // A comparison key a view that builds from empty keeps, one per record: its value
  // (numeric order), or its text's first sixteen bytes as two numbers that order as
  // they do (most comparisons end there), the rest of the text in the view's texts.
  struct BuiltKey {
    uint64_t head[2] = {};  // numeric order: the value in head[0]
    uint64_t tail : 40 = 0;  // the offset of the text past its head in the view's texts
    uint64_t size : 16 = 0;  // the text's length (its fields' are a few hundred bytes at most)
    uint64_t ready : 1 = 0;  // for a directory record's key, and whether a record's entry was given
    int64_t Value() const { return static_cast<int64_t>(head[0]); }
  };
  // The sign of CompareKeys(kept, key), `head` being the key's head.
  static int KeptSign(const BuiltKey& k, bool numeric, const std::string& texts, const SortKey& key,
                      const uint64_t* head) {
    if (numeric) {
      // As CompareKeys: a stored numeric key against a text key compares as empty text.
      if (!key.numeric) return key.text.empty() ? 0 : -1;
      return k.Value() < key.value ? -1 : (k.Value() > key.value ? 1 : 0);
    }
    if (k.head[0] != head[0]) return k.head[0] < head[0] ? -1 : 1;
    if (k.head[1] != head[1]) return k.head[1] < head[1] ? -1 : 1;
    return KeptTailSign(k, texts, key);
  }

  // For a view that builds from empty: the signs of the keys it keeps against one key,
  // answered inline (a search asks a dozen directory records and a dozen slots per
  // entry placed). Each question answers false where the view keeps no ready key for
  // it (a slot holding an entry read from the file, a directory record not put by the
  // view or whose key bytes changed since it was last compared): the caller then asks
  // the plain way, which makes the key ready. Valid while the view lives; nothing the
  // view does meanwhile makes an answer stale.
  class KeptSigns {
   public:
    // Directory record d's first (last) key against the key.
    bool DirFirst(int32_t d, int& sign) const { return Dir(d, 0, sign); }
    bool DirLast(int32_t d, int& sign) const { return Dir(d, 1, sign); }
    // Directory record d as the view holds it, where DirFirst or DirLast answered for it.
    const SearchDirEntry* DirRecord(int32_t d) const { return *dir_ + (d - 1); }
    // The entry at `slot` of the block whose slots were given to KeptSlotsOf.
    bool Slot(int32_t slot, int& sign) const {
      const uint32_t n = at_[slot - base_];
      if (n < 1 || n > records_ || !(*recordKeys_)[n].ready) return false;
      sign = KeptSign((*recordKeys_)[n], numeric_, *texts_, *key_, head_);
      return true;
    }

   private:
    friend class TableView;
    bool Dir(int32_t d, int side, int& sign) const {
      const auto i = static_cast<std::size_t>(d);
      if (d < 1 || i > dirty_->size() || !(*dirty_)[i - 1] || i >= dirKeys_[side]->size()) return false;
      const BuiltKey& k = (*dirKeys_[side])[i];
      if (!k.ready) return false;
      sign = KeptSign(k, numeric_, *texts_, *key_, head_);
      return true;
    }
    const SortKey* key_ = nullptr;
    uint64_t head_[2] = {};
    bool numeric_ = false;
    const std::string* texts_ = nullptr;
    const std::vector<uint8_t>* dirty_ = nullptr;
    const SearchDirEntry* const* dir_ = nullptr;
    const std::vector<BuiltKey>* dirKeys_[2] = {};
    const std::vector<BuiltKey>* recordKeys_ = nullptr;
    uint32_t records_ = 0;
    const uint32_t* at_ = nullptr;  // the block's entry numbers, slot base_ at 0
    int32_t base_ = 0;
  };
  // For such a view: the signs against `key` (which must outlive them) of the directory
  // records' kept keys; false for any other view.
  bool KeptSignsOf(const SortKey& key, KeptSigns& out) { return fromEmpty_ && BuiltSignsOf(key, out); }
  // The same, and of the entries at slots first..last of one block, where the view holds
  // every one of them (false otherwise).
  bool KeptSlotsOf(int32_t first, int32_t last, const SortKey& key, KeptSigns& out) {
    return fromEmpty_ && BuiltSlotsOf(first, last, key, out);
  }

  struct Region;
  struct Buffers;

 private:
  enum File { kKeys, kMirror, kDir, kFiles };
  int SlotOf(File f) const;
  Region* RegionOf(int32_t slot);
  Region* FindRegion(int32_t slot) const;
  template <class F>
  bool Do(F&& statement);
  bool ReadRecords(File f, int32_t first, std::size_t count, std::size_t recordLength, uint8_t* dest);
  // Reads in place (FileStore::MapFile): asked once per file and view, which also tells
  // the view the file's length.
  bool AskInPlace(File f, bool& on);
  // The address of `size` bytes at `offset` in place, or null where a statement must
  // read them.
  bool Peek(File f, uint64_t offset, std::size_t size, const uint8_t*& at);
  bool FetchDir(int32_t lo, int32_t hi);
  // The buffers' marks of the records put and the records themselves, for PeekPutDir.
  const std::vector<uint8_t>* dirDirty_ = nullptr;
  const SearchDirEntry* const* dirRecords_ = nullptr;
  bool FetchEntries(int32_t lo, int32_t hi);
  bool WriteRecords(File f, int32_t first, std::size_t count, std::size_t recordLength, const uint8_t* data);
  bool WriteRecordList(File f, std::span<const int32_t> records, std::size_t recordLength, const uint8_t* data);
  bool FileLength(File f, uint64_t& length);
  void Saw(File f, uint64_t offset, std::size_t wanted, std::size_t got);
  bool FlushMirror();
  // Asks once per file whether anything in it is locked elsewhere (see BeginQuiet).
  void Quiet(File f);

  Session& s_;
  TableDesc desc_;
  bool writeSet_;
  RetryRule& retry_;
  std::unique_ptr<Buffers> buf_;
  KanriMgmtRecord counter_;
  bool counterLoaded_ = false, counterDirty_ = false;
  int32_t ledgerCount_ = 0;
  bool ledgerLoaded_ = false;
  bool changeChecked_ = false;
  bool fromEmpty_ = false;
  bool sparing_ = false;
  // The directory record and the key slot read last by a change or a sparing view: a
  // record asked for near the one before is a bisection closing in, and the records
  // around it come in the same read.
  int32_t lastDirRead_ = 0, lastSlotRead_ = 0;
  int32_t unusedMirror_ = 0;
  bool Reached(File f, uint64_t endOffset, bool& yes);
  bool dirAsked_ = false;
  std::map<int32_t, Region*> regions_;  // by block number
  // What a view that builds a table from empty holds instead of regions.
  struct Built;
  int CompareKeptKey(const BuiltKey& k, const SortKey& key) const;
  bool BuiltSignsOf(const SortKey& key, KeptSigns& out);
  bool BuiltSlotsOf(int32_t first, int32_t last, const SortKey& key, KeptSigns& out);
  bool ShiftBuiltDirUp(int32_t p, int32_t top);
  // KeptSign where the heads are equal: the texts past them, then their lengths.
  static int KeptTailSign(const BuiltKey& k, const std::string& texts, const SortKey& key) {
    // Equal heads: texts of 16 bytes or more each, or equal texts.
    const std::size_t n = std::min<std::size_t>(k.size, key.text.size());
    const int c = n > 16 ? std::memcmp(texts.data() + k.tail, key.text.data() + 16, n - 16) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return k.size < key.text.size() ? -1 : (k.size > key.text.size() ? 1 : 0);
  }
  void KeyHead(const SortKey& key, uint64_t* w) const;
  BuiltKey& KeptDirKey(const SearchDirEntry& rec, int32_t d, bool first);
  BuiltKey& MakeDirKey(const SearchDirEntry& rec, int32_t d, bool first);
  void KeepKey(BuiltKey& k, const SortKey& sk);
  void KeepEntryKey(BuiltKey& k, const SearchKeyEntry& e);
  void SortKeyOf(const BuiltKey& k, SortKey& out) const;
  std::unique_ptr<Built> built_;
  struct BuiltRegion;
  BuiltRegion* BuiltOf(int32_t slot, bool make);
  bool FetchBuilt(int32_t lo, int32_t hi);
  // The number of an entry given by PutEntry (`given`) or read from the file.
  uint32_t EntryNumber(const SearchKeyEntry& e, bool given = true);
  bool Hold(const SearchKeyEntry& e, uint32_t& n, bool mayKeep = true);
  // The region asked for last: a block's entries are asked one after another.
  mutable Region* lastRegion_ = nullptr;
  mutable int32_t lastBlock_ = 0;
  // What the view knows of a file's length: at least this many bytes (from its reads
  // and writes), or exactly when `exact`.
  struct Known {
    uint64_t atLeast = 0;
    bool exact = false;
  };
  Known lengths_[kFiles];
  int16_t quietHandles_[kFiles] = {};
  enum class InPlaceState : uint8_t { kUnasked, kOn, kOff };
  InPlaceState inPlace_[kFiles] = {};
  // A file read in place with nothing locked elsewhere and nothing kept by the write
  // unit: its bytes are taken from the map without asking the store, as long as the
  // unit keeps no further writes.
  struct Direct {
    const uint8_t* base = nullptr;
    uint64_t length = 0;
    uint64_t stagedCount = 0;
  };
  Direct direct_[kFiles];
  const uint8_t* DirectAt(File f, uint64_t offset, std::size_t size) const {
    const Direct& m = direct_[f];
    return m.base && offset + size <= m.length && s_.files.StagedCount() == m.stagedCount ? m.base + offset
                                                                                          : nullptr;
  }
  int statements_ = 0;
};

// The counter records first .. first + count - 1 of neighbouring tables (the five
// waybill tables, the five tables of a ledger) in one read, for PresetCounter. Through
// the management file's write handle for the write set, the standing handle otherwise.
bool ReadCounterRecords(Session& s, int32_t first, int count, bool writeSet, std::vector<KanriMgmtRecord>& out);

}  // namespace krt
