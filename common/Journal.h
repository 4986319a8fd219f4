#pragma once
// Write units: every change that one ledger's lock guards (the waybills under
// management record 4, customers under 2, requesters under 42, goods under 3, farms
// under 50) is written as one unit. The records it changes (ledger records, key-table
// entries, mirror values, directory records, counter records) are kept in memory
// while the change runs, then written whole with a checksum to the ledger's journal
// in the data folder, then applied to the files, then the journal is emptied. A writer
// that takes the lock and finds a complete journal applies it again first (its writes
// are whole records at fixed places, so applying twice changes nothing); an
// incomplete one is dropped, since nothing of it was applied. So a process killed at
// any point leaves every file as before the unit or as after it, once the next writer
// of the ledger has begun.
//
// The journal is written and read only under the ledger's lock; readers never look at
// it. A data folder without journals is read as before, and the data files keep their
// layouts.
//
// A journal file: a 32-byte header ("KRTJNL01", the body length, the body's checksum
// and the header's own checksum; all zero when the journal is empty) and the body of
// StagedWrites.h. Bytes after the body belong to no journal.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/Session.h"
#include "common/StagedWrites.h"

namespace krt {

enum class JournalLedger { kGoods = 0, kCustomer = 1, kRequester = 2, kFarm = 3, kWaybill = 4 };
constexpr int kJournalLedgers = 5;

// The base names of a ledger's journal files; each is "<base>.KRT" in the data folder:
// "DHEADJ" for the waybills, "TOKUIJ", "IRAINUSHIJ", "GOODSJ", "PLACEJ". Backup,
// restore, initialisation and the rebuild treat each with its ledger: a restored or
// initialised ledger must not keep a journal of the files it replaced (the next writer
// would apply it to them), and the rebuild settles the journal before it reads the
// ledger.
std::vector<std::string> JournalBaseNames(JournalLedger ledger);
// The management record whose lock guards the ledger.
int32_t JournalLockRecord(JournalLedger ledger);
// The ledger's files: its record files, tables and directories.
const FileFamily& FamilyOf(JournalLedger ledger);

// Under the ledger's lock: applies a complete journal left behind and empties it, or
// drops an incomplete one. False when the journal cannot be read or a write fails;
// the journal is then left as it was. (Backup and the rebuild call this before they
// read a ledger's files.)
bool SettleJournal(Session& s, JournalLedger ledger);

// Closes the journals the session keeps open (maintenance asks whether a journal is
// open in another program before it replaces or removes it).
void CloseJournals(Session& s);

// A 64-bit checksum of bytes (four lanes of multiply and rotate).
uint64_t JournalChecksum(const uint8_t* data, std::size_t size);
// The same checksum of bytes given in parts, one after another (a body whose parts lie
// in different places).
class JournalChecksummer {
 public:
  JournalChecksummer();
  void Add(const uint8_t* data, std::size_t size);
  uint64_t Value() const;

 private:
  void Stripe(const uint8_t* p);
  uint64_t v_[4];
  uint64_t size_ = 0;
  uint8_t stripe_[32] = {};  // the bytes of a stripe not yet whole
  std::size_t heldCount_ = 0;
};

// One unit of writes. Made and begun by a writer that holds the ledger's lock:
//
//   WriteUnit unit(s, JournalLedger::kWaybill);
//   if (!unit.Begin()) return false;       // a journal left behind could not be settled
//   ... reads and writes through the file store, as without a unit ...
//   return unit.Commit();
//
// A unit begun while one of the same ledger is open in the session joins it: its
// Commit leaves the writing to the outer unit, and its Abandon spoils the outer unit,
// which then writes nothing. A unit of another ledger begun inside keeps its own
// writes and journal. A unit neither committed nor abandoned is abandoned when it ends.
class WriteUnit {
 public:
  WriteUnit(Session& s, JournalLedger ledger);
  ~WriteUnit();
  WriteUnit(const WriteUnit&) = delete;
  WriteUnit& operator=(const WriteUnit&) = delete;

  bool Begin();
  // Writes the journal, applies the writes and empties the journal. True when all of
  // it was done. After a false, Journalled() tells whether the journal was complete:
  // then the writes reach the files, if not now then when the next writer begins.
  bool Commit();
  bool Journalled() const { return journalled_; }
  // Ends the unit without writing anything.
  void Abandon();
  bool Joined() const { return joined_; }

 private:
  void End();
  // Appends the unit (its body in the buffer behind the header's room) to the
  // session's chain in the journal `h` and writes its files.
  bool Chain(int16_t h, std::span<const uint8_t> body);
  // Writes the body behind the header's room, summed into bodySum_.
  bool WriteBody(int16_t h, bool sync, const std::vector<std::span<const uint8_t>>& parts);

  Session& s_;
  JournalLedger ledger_;
  bool open_ = false, joined_ = false, journalled_ = false, off_ = false;
  StagedWrites* before_ = nullptr;
  StagedWrites* writes_ = nullptr;
  // The body written so far and the part of it sent to the disk (in body bytes), with
  // its checksum so far.
  uint64_t bodyAt_ = 0, bodySent_ = 0;
  JournalChecksummer bodySum_;
};

// The most units a journal holds one after another (a chain: a synced unit of the size
// of a save is appended to it, and its files are forced once for all of them when the
// journal is full or settled for good).
constexpr int kJournalChainUnits = 128;

// Whether a unit of the ledger is open in the session: a unit begun now would join it.
bool UnitOpen(Session& s, JournalLedger ledger);

// A unit that puts whole files of a ledger in place (a rebuild's search tables) and
// some records of others (their counter records), journalled by what undoes it: the
// journal, in the format above, holds the bytes and lengths the files have before the
// unit, written (on a thread of its own, while the caller builds the new bytes) and
// forced to the disk before any byte of them changes. Then the new bytes go straight
// to the files, which are all forced to the disk before the journal is emptied (and
// that forced too). Killed before the emptying, the next writer
// of the ledger applies the journal and so brings back the files as they were; after
// it, the new files stay. A unit that fails or is abandoned after it wrote a file puts
// the old bytes back itself (or leaves it to the next writer when that fails too).
//
// Made and begun by a writer that holds the ledger's lock, with journals on and no unit
// of the ledger open in the session (there the outer unit writes). A file the unit
// keeps nothing of is never written: Put refuses it.
class UndoUnit {
 public:
  UndoUnit(Session& s, JournalLedger ledger);
  ~UndoUnit();
  UndoUnit(const UndoUnit&) = delete;
  UndoUnit& operator=(const UndoUnit&) = delete;

  // The part of a file whose present bytes the journal keeps: [offset, offset + length),
  // or with kWhole every byte of it and its length. A missing file is kept as an empty
  // one (every program creates a missing data file empty when it opens it).
  static constexpr uint64_t kWhole = UINT64_MAX;
  struct Kept {
    std::string path;
    uint64_t offset = 0, length = kWhole;
  };
  // Settles the ledger's journal and starts writing the journal of the kept parts. False
  // when the journal could not be settled or a part lies outside the data folder's data
  // files: nothing was written then.
  bool Begin(std::vector<Kept> kept);
  // Waits until the journal is whole (and on the disk where synced). False when it could
  // not be written (a full disk): the files are as they were and the unit writes nothing.
  bool Ready();
  // Writes the new bytes the caller kept in `w` (a unit of writes of its own, not the
  // session's staging) to their files once the journal is ready. False when a file of
  // `w` lies outside what the journal keeps (nothing is written) or a write failed.
  bool Put(const StagedWrites& w);
  // A file the journal keeps whole, its new bytes written on a thread of the caller's
  // while the session's store is left alone (a rebuild's tables, each by the thread
  // that builds it). Take and Cut are made one at a time, on a thread that alone uses
  // the session's store meanwhile; a file's writes on any one thread.
  class WholeFile {
   public:
    // Writes bytes at `offset`. Blank bytes past the file's old length and past every
    // byte written so far are left out: the file reads zeros there once its length
    // reaches past them. Synced, the bytes are sent to the disk as they are written.
    // kErrNone or the failure, which is also kept (Error).
    int WriteAt(uint64_t offset, std::span<const uint8_t> data);
    // Writes `bytes` as the file's new bytes from its start, run by run as above.
    int Write(std::span<const uint8_t> bytes);
    // The end of what was written (its blank bytes left out included).
    uint64_t Length() const { return length_; }
    int Error() const { return err_; }

   private:
    friend class UndoUnit;
    OpenFile* file_ = nullptr;
    uint64_t present_ = 0;  // the file's length before the unit
    uint64_t length_ = 0, written_ = 0, sent_ = 0;
    bool send_ = false;     // sent to the disk as it is written (synced, on this PC)
    int err_ = 0;
  };
  // Waits until the journal is ready and gives the file open through `handle`. False
  // (nothing may be written) when the journal could not be written or the unit does not
  // keep the whole file.
  bool Take(int16_t handle, WholeFile& out);
  // After the writes: the file cut to their Length and forced at the commit with the
  // others. False when a write failed (its error is kept as the store's last failure)
  // or the cut did.
  bool Cut(int16_t handle, const WholeFile& f);
  // Empties the journal: the new files stay. False when that failed: the old files are
  // put back.
  bool Commit();
  // Ends the unit, the old files put back where any byte of them was written.
  void Abandon();

 private:
  bool WriteJournal();
  bool Keeps(const StagedWrites& w) const;

  Session& s_;
  JournalLedger ledger_;
  // The journal's own handles (and those that read the files' old bytes), used by the
  // thread that writes it while the caller reads through the session's.
  std::unique_ptr<Session> js_;
  std::vector<Kept> kept_;
  // The handles of the files written, forced at the commit.
  std::vector<int16_t> toSync_;
  std::thread writer_;
  bool begun_ = false, written_ = false, touched_ = false, failed_ = false;
};

}  // namespace krt
