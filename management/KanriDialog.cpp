/*
 * Tracks the record locks of a registration as a stack and turns the results of opening and
 * registering into outcomes for the operator.
 */
#include "management/KanriDialog.h"

#include "management/KanriDefaults.h"

namespace krt {

bool HeldLocks::Lock(int32_t n) {
  int err = 0;
  if (!s_.files.LockRecordRetry(s_.Handle(slot_), n, err)) return false;
  held_.push_back(n);
  return true;
}

bool HeldLocks::ReleaseLast() {
  if (held_.empty()) return true;
  int err = 0;
  bool ok = s_.files.UnlockRecord(s_.Handle(slot_), held_.back(), err);
  // Dropped even when the unlock failed, so the loop in ReleaseAll ends and still tries the
  // remaining locks.
  held_.pop_back();
  return ok;
}

bool HeldLocks::ReleaseAll() {
  bool ok = true;
  while (!held_.empty()) ok = ReleaseLast() && ok;
  return ok;
}

Outcome KanriDialogModel::OpenKanri() {
  int err = 0;
  if (!kanri_.Open(path_, kanri::kCompleteLength, err)) return OpenFailed();
  return Outcome::Ok();
}

Outcome KanriDialogModel::Registered(bool ok) const {
  if (ok) return Outcome::Ok(s_.MessageTitle, msg::kRegistered, MsgIcon::kInformation);
  return Outcome::Fail(s_.MessageTitle, msg::kRegisterFailed, MsgIcon::kCritical);
}

}  // namespace krt
