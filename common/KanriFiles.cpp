#include "common/KanriFiles.h"

#include <type_traits>

#include "common/FileSets.h"
#include "common/FolderSwitch.h"
#include "common/Journal.h"

namespace krt {
namespace {

int SlotOf(int16_t fileFlag) { return fileFlag == 0 ? slot::kKanri : slot::kKanri2; }

template <class Record>
bool ReadKanri(Session& s, int32_t n, Record& rec, int16_t flag) {
  return ReadSlotRecord(s, SlotOf(flag), n, rec);
}

template <class Record>
bool WriteKanriLocked(Session& s, int32_t n, const Record& rec, int16_t flag) {
  int sl = SlotOf(flag);
  int16_t h = s.Handle(sl);
  int err = 0;
  if (!s.files.LockRecordRetry(h, n, err)) return false;
  RetryRule retry(s.files);
  bool ok = WriteSlotRecord(s, sl, n, rec, retry);
  bool unlocked = s.files.UnlockRecord(h, n, err);
  return ok && unlocked;
}

}  // namespace

bool ReadKanriMgmtRecord(Session& s, int32_t n, KanriMgmtRecord& r, int16_t f) { return ReadKanri(s, n, r, f); }
bool ReadKanriByteRecord(Session& s, int32_t n, KanriByteRecord& r, int16_t f) { return ReadKanri(s, n, r, f); }
bool ReadPrinterRecord(Session& s, int32_t n, PrinterRecord& r, int16_t f) { return ReadKanri(s, n, r, f); }
bool ReadFontPaperRecord(Session& s, int32_t n, FontPaperRecord& r, int16_t f) { return ReadKanri(s, n, r, f); }
bool ReadPaperBinRecord(Session& s, int32_t n, PaperBinRecord& r, int16_t f) { return ReadKanri(s, n, r, f); }

bool WriteKanriMgmtRecordLocked(Session& s, int32_t n, const KanriMgmtRecord& r, int16_t f) {
  return WriteKanriLocked(s, n, r, f);
}
bool WriteKanriByteRecordLocked(Session& s, int32_t n, const KanriByteRecord& r, int16_t f) {
  return WriteKanriLocked(s, n, r, f);
}
bool WritePrinterRecordLocked(Session& s, int32_t n, const PrinterRecord& r, int16_t f) {
  return WriteKanriLocked(s, n, r, f);
}
bool WriteFontPaperRecordLocked(Session& s, int32_t n, const FontPaperRecord& r, int16_t f) {
  return WriteKanriLocked(s, n, r, f);
}
bool WritePaperBinRecordLocked(Session& s, int32_t n, const PaperBinRecord& r, int16_t f) {
  return WriteKanriLocked(s, n, r, f);
}

int32_t FirstMissingKanriRecord(Session& s) {
  uint64_t length = 0;
  RetryRule retry(s.files);
  if (retry.Run([&] { return s.files.Length(s.Handle(slot::kKanri), length); }) != kErrNone) return -1;
  constexpr uint64_t kSlot = 256;
  // The last record is whole once its packed bytes are there.
  if (length >= (kanri::kRecordCount - 1) * kSlot + KanriMgmtRecord::kSize) return 0;
  return static_cast<int32_t>(length / kSlot) + 1;
}

std::string KanriUnreadableMessage(int32_t record) {
  return "管理ファイルの設定を読み込めませんでした。\r\n(KANRI.KRT" +
         (record > 0 ? " " + std::to_string(record) : std::string()) + ")";
}

bool ReadSenderDefaults(Session& s, SenderDefaultsRecord& defaults, SenderShopsRecord& shops, int16_t flag) {
  // Read under the retry rule: the administration program may be writing the records
  // under their lock, and a waybill printed without its sender would be wrong.
  RetryRule retry(s.files);
  int sl = SlotOf(flag);
  if (retry.Run([&] { return GetSlotRecord(s, sl, kanri::kSenderDefaults, defaults.Bytes()); }) != kErrNone)
    return false;
  return retry.Run([&] { return GetSlotRecord(s, sl, kanri::kSenderShops, shops.Bytes()); }) == kErrNone;
}

bool DefaultFunctionKeys(FunctionKeyRecord& keys, int edition) {
  // slot -> key number: F2 F3 F4 F6 F7 F8 F9 F10 F12 Esc
  static constexpr int kDefaults[FunctionKeyRecord::kSlots] = {1, 2, 3, 5, 6, 7, 8, 9, 11, kKeyNumberEsc};
  for (std::size_t slotNo = 0; slotNo < FunctionKeyRecord::kSlots; ++slotNo) {
    if (slotNo == kFnInsertLine && edition != 0) continue;
    keys.Set(FunctionKeyRecord::KeyNumber(slotNo), static_cast<int16_t>(kDefaults[slotNo]));
    keys.Set(FunctionKeyRecord::KeyCode(slotNo), static_cast<int16_t>(VirtualKeyOfKeyNumber(kDefaults[slotNo])));
  }
  return true;
}

bool ReadFunctionKeys(Session& s, FunctionKeyRecord& keys) {
  if (!ReadSlotRecord(s, slot::kKanri, kanri::kFunctionKeys, keys)) {
    keys.Clear();
    return false;
  }
  bool any = false;
  for (std::size_t i = 2; i <= 9; ++i) any = any || keys.Get(FunctionKeyRecord::k[i]) != 0;
  if (!any) DefaultFunctionKeys(keys, s.Edition);
  return true;
}

namespace {

FontPaperRecord Font(const char* name, float size, int width, int height) {
  FontPaperRecord r;
  r.Set(FontPaperRecord::fontName, name);
  r.Set(FontPaperRecord::fontSize, size);
  r.Set(FontPaperRecord::paperWidth, width);
  r.Set(FontPaperRecord::paperHeight, height);
  return r;
}

KanriByteRecord Sequence(int count) {
  KanriByteRecord r;
  for (int i = 0; i < count; ++i) r.Set(KanriByteRecord::v[static_cast<std::size_t>(i)], static_cast<uint8_t>(i + 1));
  return r;
}

// Writes the default when the record is still blank; false only when a read or the
// write failed.
// The test and the write happen under the record's lock, so a record another program
// sets meanwhile is never overwritten.
template <class Record>
bool CompleteRecord(Session& s, int32_t n, const Record& def, bool& wrote) {
  int16_t h = s.Handle(slot::kKanri2);
  int err = 0;
  if (!s.files.LockRecordRetry(h, n, err)) return false;
  RetryRule retry(s.files);
  Record current;
  bool ok = ReadSlotRecord(s, slot::kKanri2, n, current, retry);
  Record value = def;
  if constexpr (std::is_same_v<Record, KanriByteRecord>) {
    // The reading-helper switch in record 24 may be set before the list is: the record
    // counts as blank without it, and the switch goes into the default as it is.
    if (n == kanri2::kEntryOptions) {
      const auto at = KanriByteRecord::v[kanri2::kReadingHelperByte];
      value.Set(at, current.Get(at));
      current.Set(at, uint8_t{0});
    }
  }
  if (ok && current.IsBlank()) {
    ok = WriteSlotRecord(s, slot::kKanri2, n, value, retry);
    wrote = true;
  }
  bool unlocked = s.files.UnlockRecord(h, n, err);
  return ok && unlocked;
}

}  // namespace

bool WriteDefaultPrintSettings(Session& s) {
  const bool farm = s.Edition != 0;
  PrinterRecord printer;
  printer.Set(PrinterRecord::deviceName, std::string(256, ' '));
  KanriMgmtRecord offsets;
  for (std::size_t i = 0; i < 100; ++i) offsets.Set(KanriMgmtRecord::f[i], 127);
  offsets.Set(KanriMgmtRecord::a[1], 200);
  KanriByteRecord noShift;
  for (std::size_t i = 0; i < 256; ++i) noShift.Set(KanriByteRecord::v[i], 127);

  // A file that held records but not these (cut, or not a per-PC file at all) is
  // completed, and the operator is told that settings were lost and how to get them back.
  uint64_t length = 0;
  const bool filled = s.files.Length(s.Handle(slot::kKanri2), length) == kErrNone && length > 0;
  bool ok = true, wrote = false;
  auto each = [&](std::initializer_list<int32_t> records, const auto& def) {
    for (int32_t n : records) ok = CompleteRecord(s, n, def, wrote) && ok;
  };
  each({2, 5, 25}, printer);
  each({3, 6, 26}, Font("ＭＳ 明朝", 11.0f, 80, 45));
  each({15, 17, 28}, Font("ＭＳ ゴシック", 25.0f, 0, 0));
  each({16, 18, 29}, Font("ＭＳ ゴシック", 20.0f, 0, 0));
  each({36, 37, 38}, Font("ＭＳ ゴシック", 10.0f, 0, 0));
  each({39, 40, 41}, Font("ＭＳ ゴシック", 10.0f, 0, 0));
  each({4, 7, 27}, offsets);
  each({30, 31, 32, 33, 34, 35}, noShift);
  each({9, 11}, Sequence(11));
  each({21, 22}, Sequence(30));
  each({10, 14}, Sequence(farm ? 3 : 4));
  // Record 24 also holds the reading-helper switch at byte 142, kept as it is.
  each({23, 24}, Sequence(29));
  each({12, 13}, Sequence(farm ? 17 : 20));
  if (filled && wrote) {
    const std::string& path = s.Paths[slot::kKanri2];
    TellRefusal(path, "このPCの管理ファイルは読めない状態だったため、印刷の設定の一部を初期値にしました。\r\n" + path +
                          "\r\nレイアウトのバックアップがあれば、レイアウトの復元で戻して下さい。");
  }
  return ok;
}

WriterLocks::~WriterLocks() {
  int err = 0;
  for (int32_t r : held_) s_.files.UnlockRecord(s_.Handle(slot::kKanri), r, err);
  if (opened_) CloseSlot(s_, slot::kKanri);
}

bool WriterLocks::Take() {
  int err = 0;
  if (s_.Handle(slot::kKanri) == 0) {
    if (!OpenSlot(s_, slot::kKanri, err)) return false;
    opened_ = true;
  }
  for (int32_t r : {kanri::kGoodsCounter, kanri::kCustomerCounter, kanri::kRequesterCounter, kanri::kFarmCounter,
                    kanri::kWaybillCounter}) {
    if (!s_.files.LockRecordRetry(s_.Handle(slot::kKanri), r, err)) return false;
    held_.push_back(r);
  }
  return true;
}

bool WriterLocks::AnyInUse(const std::vector<std::string>& paths) {
  CloseJournals(s_);
  for (const std::string& p : paths) {
    if (p == s_.Paths[slot::kKanri]) continue;
    int err = 0;
    if (s_.files.IsFileInUse(p, err) || err != kErrNone) return true;
  }
  OpenFile* kanri = s_.files.FileOf(s_.Handle(slot::kKanri));
  bool elsewhere = true;
  return !kanri || kanri->TestLocked(kInUseSentinelOffset, kInUseSentinelLength, elsewhere) != kErrNone || elsewhere;
}

bool FinishLeftRestore(Session& s) {
  if (s.DataFolder.empty()) return true;
  FolderSwitch sw = RestoreSwitch(s.files.Env(), s.DataFolder);
  if (!sw.Pending()) return sw.Finish();
  // The set goes into place while no writer of any PC saves.
  WriterLocks locks(s);
  if (!locks.Take()) {
    TellRefusal(s.DataFolder, "データフォルダの復元を完了できません。他のプログラムが書き込み中です。\r\n" + s.DataFolder +
                                  "\r\nしばらくしてから、このプログラムを起動し直して下さい。");
    return false;
  }
  return sw.Finish();
}

}  // namespace krt
