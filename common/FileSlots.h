#pragma once
// The fixed numbering of the data files: which file lives in which slot of the file
// slot table, its record length, the packed size of its records and its label.
// A save opens a second handle of a file into its slot + 100 for one transaction.

#include <array>
#include <cstdint>
#include <string>

namespace krt {

// What ExtendSlotFile writes as a blank record of a slot.
enum class BlankKind {
  kNone,    // no file in the slot
  kNever,   // management files: never extended
  kRecord,  // zero bytes of the packed record size
  kMirror,  // one zero 32-bit number
  kList,    // a zero 1024-byte list record
};

struct SlotInfo {
  std::string baseName;  // e.g. "TOKUIS3"; empty when the slot holds no file
  int recordLength = 0;
  int packedSize = 0;
  BlankKind blank = BlankKind::kNone;
  std::string label;  // names the file for people; the opens do not use it
};

namespace slot {
constexpr int kCount = 256;
constexpr int kWrite = 100;  // offset of the second handle of a file
constexpr int kKanri = 0;
constexpr int kKanri2 = 1;
constexpr int kGoods = 2;
constexpr int kGoodsKey = 3;  // keys 1-3 at 3-5, mirrors 6-8, directories 9-11
constexpr int kCustomer = 12;
constexpr int kCustomer2 = 13;
constexpr int kCustomerKey = 14;  // keys 1-5 at 14-18, mirrors 19-23, directories 24-28
constexpr int kRequester = 29;
constexpr int kRequester1 = 30;
constexpr int kRequesterKey = 31;
constexpr int kWaybillHead = 46;
constexpr int kWaybillLine = 47;
constexpr int kWaybillKey = 48;
constexpr int kFarm = 63;
constexpr int kFarm1 = 64;
constexpr int kFarmKey = 65;
constexpr int kFirstDataSlots = 80;  // slots 0-79 hold the standing handles
}  // namespace slot

// The files of one ledger (or of the waybills) and where their search tables lie.
struct FileFamily {
  int mainSlot;
  int secondSlot;  // -1 for goods
  int firstKeySlot;
  int keyCount;
  int mirrorDistance;  // mirror of key k = key slot + distance
  int dirDistance;
  constexpr int KeySlot(int index) const { return firstKeySlot + index; }
  constexpr int MirrorSlot(int index) const { return firstKeySlot + index + mirrorDistance; }
  constexpr int DirSlot(int index) const { return firstKeySlot + index + dirDistance; }
};

constexpr FileFamily kGoodsFamily{slot::kGoods, -1, slot::kGoodsKey, 3, 3, 6};
constexpr FileFamily kCustomerFamily{slot::kCustomer, slot::kCustomer2, slot::kCustomerKey, 5, 5, 10};
constexpr FileFamily kRequesterFamily{slot::kRequester, slot::kRequester1, slot::kRequesterKey, 5, 5, 10};
constexpr FileFamily kWaybillFamily{slot::kWaybillHead, slot::kWaybillLine, slot::kWaybillKey, 5, 5, 10};
constexpr FileFamily kFarmFamily{slot::kFarm, slot::kFarm1, slot::kFarmKey, 5, 5, 10};

// What a slot holds (a second-handle slot 100-179 holds what its first slot holds).
const SlotInfo& SlotInfoOf(int slot);

// The process-wide table of open files: 256 handles indexed by slot, 0 = no file.
class FileSlotTable {
 public:
  int16_t& operator[](int s) { return handles_.at(static_cast<std::size_t>(s)); }
  int16_t operator[](int s) const { return handles_.at(static_cast<std::size_t>(s)); }

 private:
  std::array<int16_t, slot::kCount> handles_{};
};

}  // namespace krt
