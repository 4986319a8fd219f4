/*
 * Builds the default content of the management file in memory, without touching the disk. Small
 * helpers put values into chosen bytes of a record that has just been cleared, so a byte they do
 * not mention stays 0. One switch picks the helper by record number and edition, where edition 0
 * has one layout and every other value the farm layout. The image builder starts from zeroed slots
 * and copies each finished record into place, reusing the same two record objects as scratch
 * space.
 */
#include "management/KanriDefaults.h"

#include <cstring>
#include <initializer_list>
#include <span>
#include <string>

#include "common/KanriFiles.h"

namespace krt {
namespace {

// A single byte is written with equal ends, as in {114, 114}.
struct Span {
  int from, to;  // inclusive
};

// Sets every byte of the spans to the value.
void Fill(KanriByteRecord& r, uint8_t value, std::initializer_list<Span> spans) {
  for (Span s : spans)
    for (int i = s.from; i <= s.to; ++i) r.Set(KanriByteRecord::v[static_cast<std::size_t>(i)], value);
}

// Sets the bytes from `first` on to the values in order.
void Run(KanriByteRecord& r, int first, std::initializer_list<int> values) {
  // Run(r, 26, {1, 2, 3, 5, 7, 6, 4, 8}) gives byte 29 the 5 and byte 33 the 8.
  for (int v : values) r.Set(KanriByteRecord::v[static_cast<std::size_t>(first++)], static_cast<uint8_t>(v));
}

// Sets the bytes from..to to 1, 2, 3, ...
void Count(KanriByteRecord& r, int from, int to) {
  // Subtracting `from` restarts the places at 1 for each group: 101 to 104 become 1 to 4.
  for (int i = from; i <= to; ++i)
    r.Set(KanriByteRecord::v[static_cast<std::size_t>(i)], static_cast<uint8_t>(i - from + 1));
}

// The gaps between the spans are the items where the focus stops. In edition 0 these include bytes
// 82, 91 and 113.
void FocusFlags(KanriByteRecord& r, bool farm) {
  if (farm) {
    Fill(r, 1, {{26, 33}, {51, 57}, {76, 79}});
  } else {
    Fill(r, 1, {{26, 33}, {51, 57}, {76, 81}, {83, 90}, {92, 93}, {108, 112}, {114, 114}});
  }
}

// Places restart at bytes 26, 51, 76 and 101. In edition 0 the last count gives byte 108 the place
// 8, and byte 113 then gets 8 as well; FocusFlags sets 108 to be passed over and leaves 113 as a
// stop.
void FocusOrder(KanriByteRecord& r, bool farm) {
  Run(r, 1, {1});
  Run(r, 26, {1, 2, 3, 5, 7, 6, 4, 8});
  Run(r, 51, {1, 2, 3, 5, 7, 6, 4});
  if (farm) {
    Count(r, 76, 79);
    Count(r, 101, 104);
  } else {
    Count(r, 76, 93);
    Count(r, 101, 112);
    // The total amount shares its place with the cost total, which the entry screen
    // hides; the focus order dialog shows the total there.
    Run(r, 113, {8, 13});
  }
}

// The 6 lies one past the kinds 0 to 5 and is the extra "follow the ledger" choice of the waybill
// entry tab. Bytes 30 and 55 are left out in both editions and stay 0.
void EntryCharKinds(KanriByteRecord& r, bool farm) {
  if (farm) {
    Fill(r, 5, {{0, 1}, {100, 100}});
    Fill(r, 6, {{26, 29}, {31, 32}, {51, 54}, {56, 57}, {76, 79}, {103, 103}});
    Fill(r, 1, {{101, 102}, {104, 107}, {113, 113}});
  } else {
    Fill(r, 5, {{0, 1}, {101, 101}, {106, 106}});
    Fill(r, 6, {{26, 29}, {31, 32}, {51, 54}, {56, 57}, {76, 77}});
    Fill(r, 1, {{75, 75}, {100, 100}, {102, 105}, {107, 107}});
    Fill(r, 4, {{113, 113}});
  }
}

// Here the extra choice is 9, one past the modes 0 to 8, and in each edition it covers ledger
// items much as the 6 does in EntryCharKinds.
void EntryImeModes(KanriByteRecord& r, bool farm) {
  if (farm) {
    Fill(r, 3, {{0, 1}, {100, 101}, {104, 107}, {113, 113}});
    Fill(r, 9, {{26, 29}, {31, 32}, {51, 54}, {56, 57}, {76, 79}, {102, 103}});
  } else {
    Fill(r, 3, {{0, 1}, {75, 75}, {100, 107}, {113, 113}});
    Fill(r, 9, {{26, 29}, {31, 32}, {51, 54}, {56, 57}, {76, 77}});
  }
}

void RequesterImeModes(KanriByteRecord& r) {
  Fill(r, 3, {{0, 0}, {3, 3}, {5, 6}});
  Fill(r, 4, {{1, 1}, {4, 4}, {8, 8}});
  Fill(r, 6, {{2, 2}});
}

void RequesterCharKinds(KanriByteRecord& r) {
  Fill(r, 3, {{0, 0}});
  Fill(r, 4, {{3, 3}, {5, 6}});
}

// Positions missing from the table, such as 53 and 54, are 0 only because the caller has cleared
// the record.
void EntryOptionDefaults(KanriMgmtRecord& r) {
  struct {
    std::size_t at;
    uint8_t value;
  } const options[] = {{0, 1},  {1, 1},  {50, 1}, {51, 11}, {52, 1}, {55, 1}, {56, 1}, {57, 1}, {58, 1},
                       {59, 1}, {60, 1}, {61, 5}, {62, 1},  {63, 5}, {64, 1}, {65, 5}, {66, 1}, {67, 5}};
  for (auto o : options) r.Set(KanriMgmtRecord::f[o.at], o.value);
}

}  // namespace

bool ClearMgmtRecord(KanriMgmtRecord& rec) {
  rec.Clear();
  for (std::size_t i = 0; i < KanriMgmtRecord::s.count; ++i) rec.Set(KanriMgmtRecord::s[i], "");
  return true;
}

bool ClearByteRecord(KanriByteRecord& rec) {
  rec.Clear();
  return true;
}

// The result is true even for a number without a case, so it does not tell whether a default
// exists.
bool BuildDefaultKanriRecord(int32_t n, int edition, KanriMgmtRecord& mgmt, KanriByteRecord& bytes) {
  const bool farm = edition != 0;
  ClearMgmtRecord(mgmt);
  switch (n) {
    // Clearing comes first because the helpers set only some bytes and the caller may pass a
    // record still filled for another number.
    case kanri::kFocusFlags: ClearByteRecord(bytes), FocusFlags(bytes, farm); break;
    case kanri::kFocusOrder: ClearByteRecord(bytes), FocusOrder(bytes, farm); break;
    case kanri::kEntryCharKinds: ClearByteRecord(bytes), EntryCharKinds(bytes, farm); break;
    case kanri::kEntryImeModes: ClearByteRecord(bytes), EntryImeModes(bytes, farm); break;
    case kanri::kGoodsImeModes:
      ClearByteRecord(bytes);
      if (farm) Run(bytes, 0, {3, 4, 3}); else Run(bytes, 0, {3, 4, 4, 3});
      break;
    case kanri::kGoodsCharKinds:
      ClearByteRecord(bytes);
      Fill(bytes, 3, {{0, 0}});
      // The last goods item is byte 2 in the farm edition and byte 3 otherwise, matching the three
      // and four modes above.
      Fill(bytes, 1, {{farm ? 2 : 3, farm ? 2 : 3}});
      break;
    case kanri::kCustomerImeModes:
      ClearByteRecord(bytes);
      Fill(bytes, 3, {{0, 0}, {3, 3}, {5, 6}, {8, 8}});
      Fill(bytes, 4, {{1, 1}, {4, 4}, {9, 9}});
      Fill(bytes, 6, {{2, 2}});
      break;
    case kanri::kCustomerCharKinds:
      ClearByteRecord(bytes);
      Fill(bytes, 3, {{0, 0}});
      Fill(bytes, 4, {{3, 3}, {5, 6}});
      Fill(bytes, 1, {{8, 8}});
      break;
    case kanri::kRequesterImeModes:
    case kanri::kFarmImeModes: ClearByteRecord(bytes), RequesterImeModes(bytes); break;
    case kanri::kRequesterCharKinds:
    case kanri::kFarmCharKinds: ClearByteRecord(bytes), RequesterCharKinds(bytes); break;
    case kanri::kExportPattern1:
    case kanri::kExportPattern2:
      for (std::size_t i = 0; i < KanriMgmtRecord::f.count; ++i)
        mgmt.Set(KanriMgmtRecord::f[i], static_cast<uint8_t>(i + 1));
      break;
    case kanri::kEntryOptions: EntryOptionDefaults(mgmt); break;
    default: break;
  }
  return true;
}

std::vector<uint8_t> BuildNewKanriImage(int edition, int numberingKind, int32_t numberingLastNo) {
  std::vector<uint8_t> image(static_cast<std::size_t>(kanri::kRecordCount) * kanri::kRecordLength, 0);
  // Record numbers start at 1, so record 38 begins at 37 * 256 = 9472. A record longer than a slot
  // would run into the next one.
  auto put = [&](int32_t n, std::span<const uint8_t> bytes) {
    std::memcpy(image.data() + static_cast<std::size_t>(n - 1) * kanri::kRecordLength, bytes.data(), bytes.size());
  };
  KanriMgmtRecord mgmt;
  KanriByteRecord bytes;

  ClearByteRecord(bytes);
  put(kanri::kItemStates, bytes.Bytes());

  ClearMgmtRecord(mgmt);
  // These slots are written although the image is already zero, because a cleared management
  // record has blank texts, not zero bytes.
  for (int32_t n : {2, 3, 18, 39, 42, 50}) put(n, mgmt.Bytes());
  for (int32_t n = 25; n <= 37; ++n) put(n, mgmt.Bytes());
  for (int32_t n = 45; n <= 49; ++n) put(n, mgmt.Bytes());
  for (int32_t n = 53; n <= 57; ++n) put(n, mgmt.Bytes());

  KanriMgmtRecord waybills;
  ClearMgmtRecord(waybills);
  waybills.Set(KanriMgmtRecord::a[1], numberingLastNo);
  waybills.Set(KanriMgmtRecord::a[3], numberingKind);
  put(kanri::kWaybillCounter, waybills.Bytes());

  // Each number here needs a case in BuildDefaultKanriRecord that fills `bytes`; without one, the
  // previous number's bytes would be written again.
  for (int32_t n : {5, 6, 7, 8, 9, 10, 11, 22, 43, 44, 51, 52}) {
    BuildDefaultKanriRecord(n, edition, mgmt, bytes);
    put(n, bytes.Bytes());
  }

  PrinterRecord printer;
  printer.Set(PrinterRecord::deviceName, "");
  put(12, printer.Bytes());
  FontPaperRecord font;
  font.Set(FontPaperRecord::fontName, "ＭＳ 明朝");
  font.Set(FontPaperRecord::fontSize, 11.0f);
  font.Set(FontPaperRecord::paperWidth, 80);
  font.Set(FontPaperRecord::paperHeight, 45);
  put(13, font.Bytes());

  KanriMgmtRecord unused;
  ClearMgmtRecord(unused);
  for (std::size_t i = 0; i < KanriMgmtRecord::f.count; ++i) unused.Set(KanriMgmtRecord::f[i], 127);
  for (int32_t n : {14, 15, 16}) put(n, unused.Bytes());

  BuildDefaultKanriRecord(kanri::kExportPattern1, edition, mgmt, bytes);
  put(kanri::kExportPattern1, mgmt.Bytes());
  // Records 20 and 21 have no case of their own and take copies of record 19.
  BuildDefaultKanriRecord(kanri::kExportPattern2, edition, mgmt, bytes);
  for (int32_t n : {19, 20, 21}) put(n, mgmt.Bytes());

  FunctionKeyRecord keys;
  DefaultFunctionKeys(keys, edition);
  put(kanri::kFunctionKeys, keys.Bytes());

  BuildDefaultKanriRecord(kanri::kEntryOptions, edition, mgmt, bytes);
  put(kanri::kEntryOptions, mgmt.Bytes());

  KanriMgmtRecord amounts;
  ClearMgmtRecord(amounts);
  amounts.Set(KanriMgmtRecord::a[0], 5);
  amounts.Set(KanriMgmtRecord::a[1], 1);
  amounts.Set(KanriMgmtRecord::a[2], 0);
  // InspectKanriFile compares this byte with the current version; without it a new file would be
  // reported as kWrongVersion.
  amounts.Set(KanriMgmtRecord::f[0], kanri::kCurrentDataVersion);
  put(kanri::kAmounts, amounts.Bytes());
  return image;
}

}  // namespace krt
