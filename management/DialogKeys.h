#pragma once
// Keys in the settings windows: which function slot a pressed key stands for, and the
// filter of the number fields.

#include <initializer_list>

#include "common/KanriRecords.h"

namespace krt {

// The first slot, in the order given, whose virtual-key code in the table is the key;
// -1 when none is. A key of 0 never matches (a slot with code 0 has no key).
int MatchFunctionSlot(const FunctionKeyRecord& table, int virtualKey, std::initializer_list<int> slotsInOrder);

// The filter of the settings windows' number fields: Enter, Backspace, Tab and Esc
// always pass, any other key only when it is "0" to "9". A refused key is discarded.
bool DigitKeyPasses(int keyAscii);

// What a key does in a settings window.
enum class DialogKey { kNone, kRegister, kClose, kSearch, kPrevious, kNext };

// The form's keys of the windows that know only register and close.
DialogKey RegisterCloseKey(const FunctionKeyRecord& table, int virtualKey);

}  // namespace krt
