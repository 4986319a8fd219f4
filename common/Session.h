#pragma once
// Everything one program of the suite holds for the run: where the programs and the
// data lie, the edition, the open data files in their slots, the numbering kind and
// the function keys in force, and the operator to speak to. Built once by the main
// window's start-up; tests build several to stand for several programs.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "common/FileSlots.h"
#include "common/FileStore.h"
#include "common/KanriRecords.h"
#include "common/Operator.h"

namespace krt {

struct JournalChain;  // common/Journal.cpp

// The program's own version and legal notice, raised into "Version.INI" at start-up.
struct ProgramVersion {
  int major = 0, minor = 0, revision = 0;
  std::string legalCopyright;
};
ProgramVersion BuildVersion();

// The full path of every data file by the slot it is opened into (0-79).
struct DataFilePaths {
  std::array<std::string, slot::kFirstDataSlots> bySlot;
  const std::string& operator[](int s) const { return bySlot.at(static_cast<std::size_t>(s % slot::kWrite)); }
};

class Session {
 public:
  explicit Session(std::string programFolder, FileEnv& env = FileEnv::Posix());
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The folder of the programs, without a trailing "/".
  const std::string& ProgramFolder() const { return programFolder_; }
  // A file beside the programs ("Common.INI", ...).
  std::string ProgramFile(const std::string& name) const { return programFolder_ + "/" + name; }
  // The standing (or write) handle of a slot.
  int16_t Handle(int s) const { return FileSlotTable[s]; }

  Operator& Op() { return *op_; }
  void SetOperator(Operator* op) { op_ = op ? op : &silent_; }

  FileStore files;
  krt::FileSlotTable FileSlotTable;
  std::string DataFolder;  // always ends in "/"
  DataFilePaths Paths;
  int Edition = 0;  // 0 standard, 1 farm edition
  std::string FarmLabel, FarmNameLabel, FarmEntryLabel1, FarmEntryLabel2;
  float StdLeft = 0;
  bool XYNoCheck = false;
  int NumberingKind = 0;
  FunctionKeyRecord FunctionKeyTable;
  std::string MessageTitle;
  ProgramVersion Version;
  // The ledgers' journals (Journal.h), opened by the first write unit of each and kept
  // open like the standing file sets, and how the units use them.
  std::array<int16_t, 5> JournalHandles{};
  // The units each ledger's journal holds whose files this session has not yet forced
  // to the disk (Journal.cpp); none where the journal holds none of its units.
  std::array<std::shared_ptr<JournalChain>, 5> JournalChains{};
  enum class JournalMode {
    kOn,      // journal, then the files: whole against a killed process only
    kSynced,  // the journal forced to the disk before the files are written, and the
              // files before it is emptied: whole against power loss as well
    kOff,     // straight to the files, as before the journals: for measurements only
  };
  JournalMode Journals = JournalMode::kSynced;

 private:
  std::string programFolder_;
  SilentOperator silent_;
  Operator* op_ = &silent_;
};

}  // namespace krt
