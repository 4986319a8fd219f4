#pragma once
// Readers and locked writers of the management records, the function-key table and
// the first-start defaults of the per-PC management file KANRI2.
//
// The file flag chooses the file: 0 KANRI (slot 0), any other value KANRI2 (slot 1).

#include <cstdint>
#include <string>
#include <vector>

#include "common/KanriRecords.h"
#include "common/Session.h"

namespace krt {

constexpr int16_t kKanriFile = 0;
constexpr int16_t kKanri2File = -1;

// Readers: the record is blanked, then read under the retry rule. A record beyond the
// end of the file reads as blank and true; a record number below 1 gives false.
bool ReadKanriMgmtRecord(Session& s, int32_t recordNo, KanriMgmtRecord& rec, int16_t fileFlag);
bool ReadKanriByteRecord(Session& s, int32_t recordNo, KanriByteRecord& rec, int16_t fileFlag);
bool ReadPrinterRecord(Session& s, int32_t recordNo, PrinterRecord& rec, int16_t fileFlag);
bool ReadFontPaperRecord(Session& s, int32_t recordNo, FontPaperRecord& rec, int16_t fileFlag);
bool ReadPaperBinRecord(Session& s, int32_t recordNo, PaperBinRecord& rec, int16_t fileFlag);

// Locked writers: the record is written under its record lock. False when the lock
// cannot be taken (nothing is written then) or a write fails.
bool WriteKanriMgmtRecordLocked(Session& s, int32_t recordNo, const KanriMgmtRecord& rec, int16_t fileFlag);
bool WriteKanriByteRecordLocked(Session& s, int32_t recordNo, const KanriByteRecord& rec, int16_t fileFlag);
bool WritePrinterRecordLocked(Session& s, int32_t recordNo, const PrinterRecord& rec, int16_t fileFlag);
bool WriteFontPaperRecordLocked(Session& s, int32_t recordNo, const FontPaperRecord& rec, int16_t fileFlag);
bool WritePaperBinRecordLocked(Session& s, int32_t recordNo, const PaperBinRecord& rec, int16_t fileFlag);

// The first management record KANRI does not hold whole: 0 when it holds all
// kanri::kRecordCount, -1 when its length cannot be asked. A file cut short (a failed
// copy, a full disk) would read as blank records past its end, a data set that looks
// empty; the programs refuse to start on it.
int32_t FirstMissingKanriRecord(Session& s);
// What a program says at the start when KANRI cannot be read whole, with the record.
std::string KanriUnreadableMessage(int32_t record);

// Reads records 40 and 41 (the sender data printed on waybills).
bool ReadSenderDefaults(Session& s, SenderDefaultsRecord& defaults, SenderShopsRecord& shops, int16_t fileFlag);

// Reads KANRI record 23; a record whose slots 2 to 9 hold no key gets the defaults. On a
// failed read the table stays blank (no function key acts) and false is returned.
bool ReadFunctionKeys(Session& s, FunctionKeyRecord& keys);
// The default keys F2, F3, F4, F6, F7, F8, F9, F10, F12, Esc; slot 8 (insert line)
// only in the standard edition.
bool DefaultFunctionKeys(FunctionKeyRecord& keys, int edition);

// Fills the per-PC management file with its first-start defaults: every record that
// has a default and is still blank (all zero, or beyond the end) gets it, so a file
// left half filled by an interrupted first start is completed. Records already set
// are never touched, and byte 142 of record 24 (the reading-helper switch) is kept.
bool WriteDefaultPrintSettings(Session& s);

// The locks every writer of the ledgers takes: each ledger's counter record in KANRI
// (goods, customers, requesters, farms, waybills). Maintenance that replaces or copies
// the ledgers holds them all from its in-use check to its end, so that no program of
// any PC saves meanwhile: a writer that meets them waits through its retries and is
// then told the ledger is locked. Released when the object goes.
class WriterLocks {
 public:
  explicit WriterLocks(Session& s) : s_(s) {}
  ~WriterLocks();
  WriterLocks(const WriterLocks&) = delete;
  WriterLocks& operator=(const WriterLocks&) = delete;
  // False when a writer holds one of them past the retries, or KANRI cannot be opened.
  bool Take();
  // Whether another program has one of the files open (or it cannot be told). KANRI is
  // asked through the handle that holds the locks, whose own mark of use is no other
  // program's. Asked after Take.
  bool AnyInUse(const std::vector<std::string>& paths);

 private:
  Session& s_;
  std::vector<int32_t> held_;
  bool opened_ = false;
};

// Finishes a restore a killed run left in the data folder, under the writers' locks,
// before anything of the folder is read; true when none is left (or it is finished).
bool FinishLeftRestore(Session& s);

}  // namespace krt
