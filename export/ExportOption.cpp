#include "export/ExportOption.h"

#include "common/KanriFiles.h"

namespace krt {

int ReadExportCorrectionMode(Session& s) {
  KanriMgmtRecord rec;
  if (!ReadKanriMgmtRecord(s, kExportOptionRecord, rec, kKanri2File)) return kCorrectionsInOneColumn;
  const uint8_t mode = rec.Get(KanriMgmtRecord::f[0]);
  return mode == kCorrectionsInTwoColumns ? kCorrectionsInTwoColumns : kCorrectionsInOneColumn;
}

bool WriteExportCorrectionMode(Session& s, int mode) {
  KanriMgmtRecord rec;
  // The rest of the record is written back as it was; one that cannot be read is not
  // written over with blanks.
  if (!ReadKanriMgmtRecord(s, kExportOptionRecord, rec, kKanri2File)) return false;
  rec.Set(KanriMgmtRecord::f[0], static_cast<uint8_t>(mode == kCorrectionsInTwoColumns ? 1 : 0));
  return WriteKanriMgmtRecordLocked(s, kExportOptionRecord, rec, kKanri2File);
}

}  // namespace krt
