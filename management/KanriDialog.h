#pragma once
// What every settings window of the administration program shares below its widgets:
// its own handle of the management file for as long as it is open, the load that may
// fail, and the register step (question, locked rewrite, message).
//
// A window whose load failed shows no stored values and cannot register. Register locks
// each record it owns, reads it afresh under the lock and changes only the bytes the
// window shows, so whatever other programs wrote elsewhere in the record survives; when
// the lock or that read fails, nothing of that record is written.

#include <cstdint>
#include <string>
#include <vector>

#include "common/FileStore.h"
#include "common/Session.h"
#include "management/KanriFile.h"
#include "management/Outcome.h"

namespace krt {

// Record locks taken by one registration, released in the opposite order on every way
// out.
class HeldLocks {
 public:
  HeldLocks(Session& s, int slot) : s_(s), slot_(slot) {}
  ~HeldLocks() { ReleaseAll(); }
  HeldLocks(const HeldLocks&) = delete;
  HeldLocks& operator=(const HeldLocks&) = delete;

  bool Lock(int32_t recordNo);
  // Releases the last lock taken; false when the unlock failed.
  bool ReleaseLast();
  bool ReleaseAll();

 private:
  Session& s_;
  int slot_;
  std::vector<int32_t> held_;
};

class KanriDialogModel {
 public:
  KanriDialogModel(const KanriDialogModel&) = delete;
  KanriDialogModel& operator=(const KanriDialogModel&) = delete;

  // Whether the load succeeded (the window shows stored values and may register).
  bool Loaded() const { return loaded_; }

 protected:
  // `kanriPath` is the main window's KanriFileName.
  KanriDialogModel(Session& s, std::string kanriPath) : s_(s), path_(std::move(kanriPath)), kanri_(s, slot::kKanri) {}
  ~KanriDialogModel() = default;

  // Opens the management file into slot 0; the open message when it cannot.
  Outcome OpenKanri();
  Outcome OpenFailed() const { return Outcome::Fail(s_.MessageTitle, msg::kOpenFailed, MsgIcon::kCritical); }
  // A record of the opened file that could not be read, locked elsewhere beyond the
  // retry rule or damaged: the window then shows no values, for values shown as 0 would
  // be written back over the stored ones.
  Outcome ReadFailed() const { return Outcome::Fail(s_.MessageTitle, msg::kReadFailed, MsgIcon::kCritical); }
  // The registration question; true on Yes.
  bool AskRegister(Operator& op) const { return op.Confirm(s_.MessageTitle, msg::kRegisterQuestion, true); }
  // "登録しました。" or "登録に失敗しました。".
  Outcome Registered(bool ok) const;

  Session& s_;
  std::string path_;
  SlotLease kanri_;
  bool loaded_ = false;
};

}  // namespace krt
