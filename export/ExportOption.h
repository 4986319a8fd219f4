#pragma once
// The per-PC export option of every export program: how corrected values are to be
// written, before and after in one column (0) or each in its own column (1). It lives
// in byte f(0) of record 8 of this PC's "Data/KANRI2.KRT"; no export run reads it yet.

#include <cstdint>

#include "common/Session.h"

namespace krt {

constexpr int32_t kExportOptionRecord = 8;

enum ExportCorrectionMode : int { kCorrectionsInOneColumn = 0, kCorrectionsInTwoColumns = 1 };

// The stored mode; a record that cannot be read, was never written or holds another
// value reads as kCorrectionsInOneColumn.
int ReadExportCorrectionMode(Session& s);
// Stores the mode under the record's lock: the record is read whole and written back
// with f(0) alone changed. False when it could not be written (the record then keeps
// what it held).
bool WriteExportCorrectionMode(Session& s, int mode);

}  // namespace krt
