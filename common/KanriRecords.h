#pragma once
// Record shapes of the two management files: KANRI in the data folder (shared
// settings and counters) and KANRI2 beside the programs (per-PC print settings). Both
// are files of 256-byte slots; each record number has one of these shapes.

#include "common/PackedRecord.h"

namespace krt {

// The general record: free texts, counters, values and flags.
struct KanriMgmtRecord : PackedRecord<240> {
  static constexpr TextArray s{0, 20, 3};
  static constexpr Int32Array a{60, 10};
  static constexpr Int32Array b{100, 10};
  static constexpr ByteArray f{140, 100};
};

// One byte per item index: per-item settings, orders, kinds, adjustments, column lists.
struct KanriByteRecord : PackedRecord<256> {
  static constexpr ByteArray v{0, 256};
};

// The function keys: for slot s (0-9) the key number in k(s) (0-15 = F1-F16, 16 = Esc)
// and its virtual-key code in k(20 + s) (112 + number, 27 for Esc; 0 = no key).
struct FunctionKeyRecord : PackedRecord<80> {
  static constexpr std::size_t kSlots = 10;
  static constexpr Int16Array k{0, 40};
  static constexpr Int16Field KeyNumber(std::size_t slot) { return k[slot]; }
  static constexpr Int16Field KeyCode(std::size_t slot) { return k[20 + slot]; }
};

// The commands of the ten function-key slots.
enum FunctionSlot : int {
  kFnDelete = 0,
  kFnList = 1,
  kFnPrint = 2,
  kFnNew = 3,
  kFnRegister = 4,
  kFnSearch = 5,
  kFnPrevious = 6,
  kFnNext = 7,
  kFnInsertLine = 8,
  kFnClose = 9,
};

constexpr int kKeyNumberEsc = 16;
constexpr int kVirtualKeyEsc = 27;
constexpr int kVirtualKeyF1 = 112;
constexpr int VirtualKeyOfKeyNumber(int n) { return n == kKeyNumberEsc ? kVirtualKeyEsc : kVirtualKeyF1 + n; }

struct PrinterRecord : PackedRecord<256> {
  static constexpr TextField deviceName{0, 256};
};

struct FontPaperRecord : PackedRecord<100> {
  static constexpr TextField fontName{0, 64};
  static constexpr FloatField fontSize{64};
  static constexpr Int32Field paperWidth{68};   // tenths of an inch
  static constexpr Int32Field paperHeight{72};  // tenths of an inch
  static constexpr ByteArray flags{76, 24};
  static constexpr ByteField customPaper = flags[0];        // 1 = print on the custom size
  static constexpr ByteField initialiseEachWaybill = flags[23];
};

struct PaperBinRecord : PackedRecord<240> {
  static constexpr Int32Field paperBin{0};
  static constexpr Int32Field paperSize{4};
  static constexpr Int32Field setPaperBin{40};
  static constexpr Int32Field setPaperSize{44};
};

// KANRI record 40: the sender data printed on waybills.
struct SenderDefaultsRecord : PackedRecord<218> {
  static constexpr Int16Field RequesterPrintMode{0};
  static constexpr TextField PostalCode{2, 8};
  static constexpr TextField Phone{10, 20};
  static constexpr TextField Name{30, 50};
  static constexpr TextField Address1{80, 50};
  static constexpr TextField Address2{130, 50};
  static constexpr Int16Field PrintBranchCode{180};
  static constexpr TextField BranchCode{182, 10};
  static constexpr Int16Field PrintCustomerCode{192};
  static constexpr TextField CustomerCode{194, 24};
};

// KANRI record 41: print options and the handling-shop names.
struct SenderShopsRecord : PackedRecord<78> {
  static constexpr Int16Field PrintReceptionDate{0};
  static constexpr Int16Field PrintDeliveryDate{2};
  static constexpr Int16Field PrintShops{4};
  static constexpr TextArray ShopName{6, 20, 3};
  static constexpr Int16Field PrintPhonePrefix{66};
  static constexpr TextField PhonePrefix{68, 10};
};

inline KanriMgmtRecord BlankKanriMgmtRecord() { return {}; }
inline KanriByteRecord BlankKanriByteRecord() { return {}; }
inline FunctionKeyRecord BlankFunctionKeyRecord() { return {}; }
inline PrinterRecord BlankPrinterRecord() { return {}; }
inline FontPaperRecord BlankFontPaperRecord() { return {}; }
inline PaperBinRecord BlankPaperBinRecord() { return {}; }
inline FontPaperRecord CopyFontPaperRecord(const FontPaperRecord& r) { return r; }

// Record numbers of KANRI that the common services and search tables rely on.
namespace kanri {
constexpr int32_t kCustomerCounter = 2;
constexpr int32_t kGoodsCounter = 3;
constexpr int32_t kWaybillCounter = 4;  // a(0) last DHEAD record, a(3) numbering kind
constexpr int32_t kFunctionKeys = 23;
constexpr int32_t kEntryOptions = 24;
constexpr int32_t kDataVersion = 38;
constexpr int32_t kSenderDefaults = 40;
constexpr int32_t kSenderShops = 41;
constexpr int32_t kRequesterCounter = 42;
constexpr int32_t kFarmCounter = 50;
constexpr int32_t kRecordCount = 57;
}  // namespace kanri

// Record numbers of the per-PC KANRI2.
namespace kanri2 {
constexpr int32_t kEntryOptions = 24;
// Byte of record 24 that chooses the outside reading program (0 = built-in readings).
constexpr std::size_t kReadingHelperByte = 142;
}  // namespace kanri2

}  // namespace krt
