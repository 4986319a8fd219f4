/*
 * Looks keys up in the function key table passed in, so a changed assignment takes effect without
 * a change here.
 */
#include "management/DialogKeys.h"

namespace krt {

int MatchFunctionSlot(const FunctionKeyRecord& table, int vk, std::initializer_list<int> slots) {
  if (vk == 0) return -1;
  for (int sl : slots)
    if (table.Get(FunctionKeyRecord::KeyCode(static_cast<std::size_t>(sl))) == vk) return sl;
  return -1;
}

bool DigitKeyPasses(int key) {
  if (key == 13 || key == 8 || key == 9 || key == 27) return true;
  return key >= '0' && key <= '9';
}

DialogKey RegisterCloseKey(const FunctionKeyRecord& table, int vk) {
  // Register is tried first, so it wins if both slots hold the same key code.
  switch (MatchFunctionSlot(table, vk, {kFnRegister, kFnClose})) {
    case kFnRegister: return DialogKey::kRegister;
    case kFnClose: return DialogKey::kClose;
    default: return DialogKey::kNone;
  }
}

}  // namespace krt
