#pragma once
// The record map of the management file KANRI.KRT and what every record holds when the
// file is created. The file is 57 slots of 256 bytes; each record number has one shape
// (common/KanriRecords.h) and one meaning.

#include <cstdint>
#include <vector>

#include "common/KanriRecords.h"

namespace krt {

// Record numbers of KANRI beside those the common services name.
namespace kanri {
constexpr int32_t kItemStates = 1;         // byte per waybill item: 0 enterable, 1 mandatory, 2 not enterable
constexpr int32_t kFocusFlags = 5;         // waybill items: 0 the focus stops, 1 it passes over
constexpr int32_t kFocusOrder = 6;         // waybill items: place within the group
constexpr int32_t kEntryCharKinds = 7;     // waybill items
constexpr int32_t kGoodsImeModes = 8;
constexpr int32_t kGoodsCharKinds = 9;
constexpr int32_t kCustomerImeModes = 10;
constexpr int32_t kCustomerCharKinds = 11;
constexpr int32_t kExportPattern1 = 17;
constexpr int32_t kExportPattern2 = 19;
constexpr int32_t kEntryImeModes = 22;     // waybill items
constexpr int32_t kAmounts = 38;           // also f(0), the data version
constexpr int32_t kCodFeeBands = 39;
constexpr int32_t kRequesterImeModes = 43;
constexpr int32_t kRequesterCharKinds = 44;
constexpr int32_t kFarmImeModes = 51;
constexpr int32_t kFarmCharKinds = 52;

// Data version of the record shapes this program writes (f(0) of record 38).
constexpr uint8_t kCurrentDataVersion = 3;
constexpr int kRecordLength = 256;
// A file holds all its records once the packed bytes of the last one are there.
constexpr uint64_t kCompleteLength = uint64_t{kRecordCount - 1} * kRecordLength + KanriMgmtRecord::kSize;
}  // namespace kanri

// The cleared forms: a KanriMgmtRecord with blank texts (0x20) and every number 0, a
// KanriByteRecord of zeros.
bool ClearMgmtRecord(KanriMgmtRecord& rec);
bool ClearByteRecord(KanriByteRecord& rec);

// Fills the default of one record number for the edition: the management record is
// always cleared first; the byte-record numbers clear and fill the byte record (which
// is left alone for every other number); 17, 19 and 24 get their values in the
// management record.
bool BuildDefaultKanriRecord(int32_t recordNo, int edition, KanriMgmtRecord& mgmt, KanriByteRecord& bytes);

// The whole content of a new management file: records 1 to 57 in full 256-byte slots
// (the bytes after a shorter record are zero). Record 4 takes the numbering kind and
// the last own waybill number; records 40 and 41, the sender data, stay zero for the
// main window to write.
std::vector<uint8_t> BuildNewKanriImage(int edition, int numberingKind, int32_t numberingLastNo);

}  // namespace krt
