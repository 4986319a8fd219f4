// The management files: opening the file sets, readers and locked writers, the
// function keys and the first-start defaults of the per-PC file.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <filesystem>

#include "common/Cp932.h"
#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/RecordReaders.h"
#include "common/Settings.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"
#include "support/Planted.h"
#include "support/TempDir.h"

namespace krt {
namespace {

using test::LockHolder;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Runs the opens, record reads and locked writes of the management files against real files in a
// fresh temporary folder for each test. Session `s` works on a data set laid out under `Data`;
// tests that need a first start, a fault or a second program make further sessions over the same
// folder. Control goes from opening a file set, which fills numbered slots with handles, to
// readers and writers that address records counted from 1 in steps of 256 bytes. Tests often write
// raw bytes before an open or compare them after a write, so the layout on disk is checked as well
// as the values read back.
class KanriFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir / "Data");
    test::MakeDataSet(dir / "Data");
    SetDataFolderPaths(s, dir / "Data");
    // Stands in for the wait between tries on a locked record, so a test can count the waits in
    // `pauses`.
    s.files.SetPauseFunction([this](int) { ++pauses; });
  }
  std::string Kanri() const { return dir / "Data/KANRI.KRT"; }
  std::string Kanri2() const { return dir / "Data/KANRI2.KRT"; }
  TempDir dir;
  // Declared after `dir` because its initializer uses the folder's path. Members are destroyed in
  // reverse order, so the session goes before the folder does.
  Session s{dir.Path()};
  int pauses = 0;
};

// Stored kinds 2 and 3 are taken over, while 0, 7 and -1 all come out as 0. The kind is read as
// part of the open, so each case plants its file first and then opens it in a new session.
TEST_F(KanriFilesTest, OpeningTheManagementFilesReadsTheNumberingKind) {
  struct Case {
    int32_t stored, expected;
  } cases[] = {{2, 2}, {3, 3}, {0, 0}, {7, 0}, {-1, 0}};
  for (const auto& c : cases) {
    std::string bytes(4 * 256, '\0');
    // Record 4 starts at byte 3 * 256 = 768, so its field at offset 72 lies at byte 840 of the
    // file. The four bytes are copied in the machine's own order.
    std::memcpy(bytes.data() + 3 * 256 + 72, &c.stored, 4);
    WriteFileBytes(Kanri(), bytes);
    Session program(dir.Path());
    SetDataFolderPaths(program, dir / "Data");
    EXPECT_TRUE(OpenKanriFiles(program));
    EXPECT_EQ(program.NumberingKind, c.expected) << c.stored;
  }
  std::filesystem::remove(Kanri());
  Session fresh(dir.Path());
  SetDataFolderPaths(fresh, dir / "Data");
  EXPECT_FALSE(OpenKanriFiles(fresh)) << "only the administration program makes the management file";
  EXPECT_EQ(fresh.NumberingKind, 0);
  EXPECT_FALSE(std::filesystem::exists(Kanri()));
}

// A folder without the management file (mistyped, or a share not mounted: its mount
// point is an empty local folder) is no data set: nothing is created in it. Where the
// management file is, missing data files are created by their opens.
TEST_F(KanriFilesTest, OnlyTheManagementFileMakesADataSet) {
  TempDir mountPoint;
  Session program(dir.Path());
  SetDataFolderPaths(program, mountPoint.Path());
  EXPECT_FALSE(OpenKanriFiles(program));
  EXPECT_FALSE(OpenCustomerFileSet(program));
  EXPECT_FALSE(OpenWaybillFileSet(program));
  EXPECT_FALSE(OpenKanriFile2(program));
  EXPECT_FALSE(OpenWaybillFileSet2(program));
  int err = 0;
  EXPECT_FALSE(OpenSlot(program, slot::kGoods, err));
  EXPECT_EQ(err, kErrFileNotFound);
  EXPECT_TRUE(std::filesystem::is_empty(mountPoint.Path())) << "no file was created";
  // Empties whatever the refused opens left in the slots, so the same session can try again once
  // the management file exists.
  CloseAllSlots(program);

  // Zero bytes are enough: the existence of the file marks the folder as a data set, not its
  // content.
  WriteFileBytes(mountPoint / "KANRI.KRT", "");
  EXPECT_TRUE(OpenKanriFiles(program));
  EXPECT_TRUE(OpenCustomerFileSet(program));
  EXPECT_TRUE(OpenWaybillFileSet2(program));
  EXPECT_TRUE(std::filesystem::exists(mountPoint / "TOKUIS5S.KRT"));
  EXPECT_TRUE(std::filesystem::exists(mountPoint / "DHEAD.KRT"));
  EXPECT_TRUE(std::filesystem::exists(Kanri2())) << "the per-PC file lies beside the programs";
}

TEST_F(KanriFilesTest, AMissingDataFolderFailsBeforeTheSecondFile) {
  SetDataFolderPaths(s, dir / "NoSuchFolder");
  EXPECT_FALSE(OpenKanriFiles(s));
  // A handle of 0 means an empty slot. Both are checked because a failure on the first file must
  // also keep the second from being opened.
  EXPECT_EQ(s.Handle(slot::kKanri), 0);
  EXPECT_EQ(s.Handle(slot::kKanri2), 0);
  EXPECT_EQ(FileSetOpenFailedMessage("管理"), "管理ファイルがオープンできません。");
}

TEST_F(KanriFilesTest, FileSetsOpenInOrderAndStopAtTheFirstFailure) {
  // A path that is a directory cannot be opened as a record file, which makes the open fail in the
  // middle of the set.
  std::filesystem::create_directory(dir / "Data/TOKUIS1S.KRT");  // a folder in the way of the 5th file
  EXPECT_FALSE(OpenCustomerFileSet(s));
  // Files opened before the failure stay open; there is no rollback. The slots after the failing
  // one are not tried, so a caller that gets false may still hold open files.
  for (int sl : {12, 13, 14, 19}) EXPECT_NE(s.Handle(sl), 0) << sl;
  for (int sl : {24, 15, 20}) EXPECT_EQ(s.Handle(sl), 0) << sl;
  EXPECT_TRUE(OpenWaybillFileSet(s));
  EXPECT_TRUE(OpenWaybillFileSet2(s));
  EXPECT_NE(s.Handle(146), 0);
  EXPECT_NE(s.Handle(162), 0);
  CloseWaybillFileSet2(s);
  for (int sl = 146; sl <= 162; ++sl) EXPECT_EQ(s.Handle(sl), 0);
  CloseRequesterFileSet2(s);  // never opened: nothing happens
  ASSERT_TRUE(OpenKanriFile2(s));
  int16_t held = s.Handle(slot::kKanri + slot::kWrite);
  int err = 0;
  // Takes the lock through the write slot's handle. Locks belong to a handle, so the same session
  // can be refused when it comes through another slot.
  ASSERT_TRUE(s.files.LockRecordRetry(held, 4, err));
  // The lock of a save's write slot (100) blocks the program's own standing slot (0).
  ASSERT_TRUE(OpenKanriFiles(s));
  std::array<uint8_t, 256> bytes{};
  EXPECT_EQ(GetSlotRecord(s, slot::kKanri, 4, bytes), kErrLocked);
  // Record 3 still reads, which shows that the lock covers one record and not the whole file.
  EXPECT_EQ(GetSlotRecord(s, slot::kKanri, 3, bytes), kErrNone);
  EXPECT_EQ(GetSlotRecord(s, slot::kKanri + slot::kWrite, 4, bytes), kErrNone);
  EXPECT_FALSE(OpenKanriFile2(s)) << "an open write slot is not opened over";
  EXPECT_EQ(s.Handle(slot::kKanri + slot::kWrite), held);
  // Unlocking succeeds only if the refused second open neither closed nor replaced the handle that
  // holds the lock.
  EXPECT_TRUE(s.files.UnlockRecord(held, 4, err)) << "the lock is still held through it";
  CloseKanriFile2(s);
  for (int sl = 63; sl <= 79; ++sl) EXPECT_EQ(s.Handle(sl), 0) << "farm files only in the farm edition";
}

TEST_F(KanriFilesTest, AFailedCloseEmptiesItsSlotSoALaterCloseCannotCloseAnotherSetsFile) {
  test::FaultEnv env;
  Session faulty(dir.Path(), env);
  SetDataFolderPaths(faulty, dir / "Data");
  WriteFileBytes(Kanri(), std::string(256, '\0'));
  ASSERT_TRUE(OpenWaybillFileSet2(faulty));
  // From here each close reports an I/O error until the setting is put back to 0.
  env.FailCloses(kErrIo);
  EXPECT_FALSE(CloseWaybillFileSet2(faulty)) << "a write lost at the close is reported";
  // Slots must be emptied even when the close fails. A stale handle number left in one could later
  // be given to a file of another set.
  for (int sl = 146; sl <= 162; ++sl) EXPECT_EQ(faulty.Handle(sl), 0) << sl;
  env.FailCloses(0);
  // The freed numbers go to the next set; a repeated close of the first set must not
  // reach them.
  ASSERT_TRUE(OpenCustomerFileSet2(faulty));
  // With its slots already empty, the repeated close has nothing to do and succeeds; the customer
  // files opened in between must stay open.
  EXPECT_TRUE(CloseWaybillFileSet2(faulty));
  for (int sl = 112; sl <= 128; ++sl) EXPECT_TRUE(faulty.files.IsOpen(faulty.Handle(sl))) << sl;
  EXPECT_TRUE(CloseCustomerFileSet2(faulty));
}

TEST_F(KanriFilesTest, ReadersAddressEitherFileAndReadBlankBeyondTheEnd) {
  ASSERT_TRUE(OpenKanriFiles(s));
  KanriMgmtRecord rec;
  rec.Set(KanriMgmtRecord::a[0], 42);
  ASSERT_TRUE(WriteKanriMgmtRecordLocked(s, 24, rec, kKanri2File));
  KanriMgmtRecord back;
  // Both -1 and 1 select the per-PC file, so callers may pass either value as the flag.
  for (int16_t flag : {int16_t{-1}, int16_t{1}}) {
    ASSERT_TRUE(ReadKanriMgmtRecord(s, 24, back, flag));
    EXPECT_EQ(back.Get(KanriMgmtRecord::a[0]), 42);
  }
  // Record 24 of the other file is still blank, so the write above went to one file alone.
  ASSERT_TRUE(ReadKanriMgmtRecord(s, 24, back, kKanriFile));
  EXPECT_TRUE(back.IsBlank());
  // Dirties the record first, so the blank check below proves that the reader clears it and does
  // not merely leave it as it was.
  back.Set(KanriMgmtRecord::a[1], 9);
  EXPECT_TRUE(ReadKanriMgmtRecord(s, 57, back, kKanriFile)) << "beyond the end";
  EXPECT_TRUE(back.IsBlank());
  // Record numbers start at 1. Zero is an error, unlike a number beyond the end, which reads as
  // blank with success.
  EXPECT_FALSE(ReadKanriMgmtRecord(s, 0, back, kKanriFile));
  EXPECT_EQ(pauses, 0) << "a bad record number is not retried";
  FontPaperRecord font;
  ASSERT_TRUE(WriteFontPaperRecordLocked(s, 3, BlankFontPaperRecord(), kKanri2File));
  ASSERT_TRUE(ReadFontPaperRecord(s, 3, font, kKanri2File));
  EXPECT_EQ(font.Trimmed(FontPaperRecord::fontName), "");
  EXPECT_EQ(font.Get(FontPaperRecord::fontSize), 0.0f);

  // Bytes that no field names go to the file and come back as they were.
  KanriMgmtRecord odd;
  // Since 37 is odd, the pattern repeats no value within 256 bytes: it runs 11, 48, 85 and so on,
  // wrapping at 256. A shifted, swapped or dropped byte would therefore show in the comparison.
  for (std::size_t i = 0; i < KanriMgmtRecord::kSize; ++i) odd.Bytes()[i] = static_cast<uint8_t>(i * 37 + 11);
  ASSERT_TRUE(WriteKanriMgmtRecordLocked(s, 30, odd, kKanriFile));
  ASSERT_TRUE(ReadKanriMgmtRecord(s, 30, back, kKanriFile));
  EXPECT_TRUE(std::equal(back.Bytes().begin(), back.Bytes().end(), odd.Bytes().begin()));
}

TEST_F(KanriFilesTest, LockedElsewhereReadsGiveUpAndWritersWriteNothing) {
  ASSERT_TRUE(OpenKanriFiles(s));
  KanriByteRecord rec;
  rec.Set(KanriByteRecord::v[0], 5);
  ASSERT_TRUE(WriteKanriByteRecordLocked(s, 7, rec, kKanriFile));
  // Record 7 covers bytes 1536 to 1791, since (7 - 1) * 256 = 1536.
  LockHolder other(Kanri(), 6 * 256, 256);
  ASSERT_TRUE(other.Locked());
  KanriByteRecord back;
  back.Set(KanriByteRecord::v[1], 1);
  EXPECT_FALSE(ReadKanriByteRecord(s, 7, back, kKanriFile));
  // One refused read waits 11 times before it gives up. The count is checked before the write
  // below, which may add waits of its own.
  EXPECT_EQ(pauses, 11);
  // A failed read also clears the caller's record, so the value set above does not pass for data
  // from the file.
  EXPECT_TRUE(back.IsBlank());
  rec.Set(KanriByteRecord::v[0], 6);
  EXPECT_FALSE(WriteKanriByteRecordLocked(s, 7, rec, kKanriFile)) << "the lock was refused: report it";
  other.Release();
  ASSERT_TRUE(ReadKanriByteRecord(s, 7, back, kKanriFile));
  EXPECT_EQ(back.Get(KanriByteRecord::v[0]), 5) << "nothing was written";
}

TEST_F(KanriFilesTest, AFailedWriteReleasesTheLock) {
  test::FaultEnv env;
  Session faulty(dir.Path(), env);
  SetDataFolderPaths(faulty, dir / "Data");
  ASSERT_TRUE(OpenKanriFiles(faulty));
  // Set after the open, so that opening succeeds and the first write is the one to fail.
  env.FailWritesAfter(0);
  EXPECT_FALSE(WriteKanriMgmtRecordLocked(faulty, 4, BlankKanriMgmtRecord(), kKanriFile));
  ASSERT_TRUE(OpenKanriFiles(s));
  int err = 0;
  // The faulty session is still open here, so the lock can be had only because the failed write
  // released it, not because its file was closed.
  EXPECT_TRUE(s.files.LockRecordRetry(s.Handle(slot::kKanri), 4, err)) << "no lock is left behind";
}

TEST_F(KanriFilesTest, FunctionKeysDefaultWhenSlotsTwoToNineAreEmpty) {
  ASSERT_TRUE(OpenKanriFiles(s));
  // Each pair is key number and key code. The code is the number plus 112, as in 1 and 113 or 11
  // and 123, except for the last pair, 16 and 27.
  const int16_t expected[10][2] = {{1, 113}, {2, 114}, {3, 115}, {5, 117}, {6, 118},
                                   {7, 119}, {8, 120}, {9, 121}, {11, 123}, {16, 27}};
  FunctionKeyRecord stored;
  // The pair 4 and 116 is not among the defaults, so finding 1 and 113 in slot 0 afterwards proves
  // that the whole record was replaced.
  stored.Set(FunctionKeyRecord::KeyNumber(0), 4);  // slots 0 and 1 are not looked at
  stored.Set(FunctionKeyRecord::KeyCode(0), 116);
  ASSERT_EQ(PutSlotRecord(s, slot::kKanri, 23, stored.Bytes()), 0);
  for (int edition : {0, 1}) {
    s.Edition = edition;
    FunctionKeyRecord keys;
    ASSERT_TRUE(ReadFunctionKeys(s, keys));
    for (std::size_t slotNo = 0; slotNo < 10; ++slotNo) {
      // Edition 1 has no key for inserting a line, so that slot stays 0 while the others keep
      // their defaults.
      bool none = edition == 1 && slotNo == kFnInsertLine;
      EXPECT_EQ(keys.Get(FunctionKeyRecord::KeyNumber(slotNo)), none ? 0 : expected[slotNo][0]) << slotNo;
      EXPECT_EQ(keys.Get(FunctionKeyRecord::KeyCode(slotNo)), none ? 0 : expected[slotNo][1]) << slotNo;
    }
  }
  stored.Set(FunctionKeyRecord::KeyNumber(5), 0);
  stored.Set(FunctionKeyRecord::KeyCode(5), 0);
  // One filled slot among 2 to 9 is enough to keep the stored record. Its empty slots then stay
  // empty and are not filled from the defaults.
  stored.Set(FunctionKeyRecord::KeyNumber(9), 3);
  stored.Set(FunctionKeyRecord::KeyCode(9), 115);
  ASSERT_EQ(PutSlotRecord(s, slot::kKanri, 23, stored.Bytes()), 0);
  FunctionKeyRecord keys;
  ASSERT_TRUE(ReadFunctionKeys(s, keys));
  EXPECT_EQ(keys, stored) << "a record that holds keys is taken as it is";
}

// Expected KANRI2 after the first start, written from the table of first-start
// defaults.
std::string ExpectedKanri2(int edition) {
  std::string f(41 * 256, '\0');
  // Takes record numbers from 1, so record 2 starts at byte 256.
  auto put = [&](int rec, std::size_t off, const std::string& bytes) {
    std::memcpy(f.data() + (rec - 1) * 256 + off, bytes.data(), bytes.size());
  };
  auto font = [&](int rec, const std::string& name, float size, int32_t w, int32_t h) {
    std::string n = ToCp932(name);
    // Padding comes after the conversion because the field is 64 bytes of CP932, where a
    // full-width character takes two bytes and not the three of UTF-8.
    n.resize(64, ' ');
    put(rec, 0, n);
    put(rec, 64, std::string(reinterpret_cast<const char*>(&size), 4));
    put(rec, 68, std::string(reinterpret_cast<const char*>(&w), 4));
    put(rec, 72, std::string(reinterpret_cast<const char*>(&h), 4));
  };
  // Writes the numbers 1 to `count` into consecutive bytes from the start of the record: a count
  // of 4 gives 1, 2, 3, 4.
  auto seq = [&](int rec, int count) {
    for (int i = 0; i < count; ++i) put(rec, static_cast<std::size_t>(i), std::string(1, static_cast<char>(i + 1)));
  };
  for (int r : {2, 5, 25}) put(r, 0, std::string(256, ' '));
  for (int r : {3, 6, 26}) font(r, "ＭＳ 明朝", 11.0f, 80, 45);
  for (int r : {15, 17, 28}) font(r, "ＭＳ ゴシック", 25.0f, 0, 0);
  for (int r : {16, 18, 29}) font(r, "ＭＳ ゴシック", 20.0f, 0, 0);
  for (int r : {36, 37, 38, 39, 40, 41}) font(r, "ＭＳ ゴシック", 10.0f, 0, 0);
  // These records hold the number 200 at byte 64 and a run of 0x7F from byte 140 to 239; the bytes
  // around them stay zero.
  for (int r : {4, 7, 27}) {
    int32_t top = 200;
    put(r, 64, std::string(reinterpret_cast<const char*>(&top), 4));
    put(r, 140, std::string(100, '\x7f'));
  }
  for (int r = 30; r <= 35; ++r) put(r, 0, std::string(256, '\x7f'));
  for (int r : {9, 11}) seq(r, 11);
  for (int r : {21, 22}) seq(r, 30);
  // Edition 1 has shorter lists here and in records 12 and 13, so a file filled for one edition
  // differs from that of the other.
  for (int r : {10, 14}) seq(r, edition ? 3 : 4);
  for (int r : {23, 24}) seq(r, 29);
  for (int r : {12, 13}) seq(r, edition ? 17 : 20);
  return f;
}

TEST_F(KanriFilesTest, FirstStartDefaultsOfThePerPcFile) {
  for (int edition : {0, 1}) {
    // Without this the second edition would find the file already filled and its defaults would
    // not be written.
    std::filesystem::remove(Kanri2());
    Session program(dir.Path());
    SetDataFolderPaths(program, dir / "Data");
    program.Edition = edition;
    ASSERT_TRUE(OpenKanriFiles(program));
    EXPECT_TRUE(WriteDefaultPrintSettings(program));
    std::string bytes = ReadFileBytes(Kanri2());
    std::string expected = ExpectedKanri2(edition);
    // The last record's slot ends with its packed size.
    ASSERT_EQ(bytes.size(), 40 * 256 + 100u);
    // Cuts the image from 41 * 256 = 10496 bytes to the 10340 of the real file, whose record 41
    // has just 100 bytes.
    expected.resize(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i)
      ASSERT_EQ(bytes[i], expected[i]) << "edition " << edition << " record " << i / 256 + 1 << " byte " << i % 256;
    EXPECT_TRUE(WriteDefaultPrintSettings(program));
    EXPECT_EQ(ReadFileBytes(Kanri2()), bytes) << "a filled file is left alone";
  }
}

// A per-PC file that holds bytes but not its records (not a per-PC file at all, or cut)
// is completed with the defaults, and the operator is told the settings were lost; a
// first start and a filled file say nothing.
TEST_F(KanriFilesTest, APerPcFileThatCannotBeReadIsCompletedAndTheOperatorTold) {
  for (const char* what : {"first start", "filled", "300 bytes of noise"}) {
    SCOPED_TRACE(what);
    std::filesystem::remove(Kanri2());
    Session program(dir.Path());
    SetDataFolderPaths(program, dir / "Data");
    const std::string kind = what;
    if (kind != "first start") {
      ASSERT_TRUE(OpenKanriFiles(program));
      ASSERT_TRUE(WriteDefaultPrintSettings(program));
      // Closed before the file is overwritten, so the next open meets the changed bytes as a new
      // start would.
      CloseAllSlots(program);
    }
    // 300 bytes cover record 1 and 44 bytes of record 2, so the file is not empty, yet the records
    // from 3 on are missing.
    if (kind == "300 bytes of noise") WriteFileBytes(Kanri2(), std::string(300, '\x5a'));
    ASSERT_TRUE(OpenKanriFiles(program));
    // Created after the preparing call above, so it collects only what the second fill reports.
    test::RefusalLog log;
    EXPECT_TRUE(WriteDefaultPrintSettings(program));
    EXPECT_EQ(log.told.size(), kind == "300 bytes of noise" ? 1u : 0u);
    if (!log.told.empty()) {
      EXPECT_EQ(log.told[0].first, Kanri2());
      EXPECT_NE(log.told[0].second.find("レイアウトの復元"), std::string::npos);
    }
    CloseAllSlots(program);
  }
}

TEST_F(KanriFilesTest, AHalfFilledPerPcFileIsCompletedWithoutTouchingWhatIsSet) {
  ASSERT_TRUE(OpenKanriFiles(s));
  // An interrupted first start wrote only the printers; the operator then chose a
  // printer for kind 0 and set the reading-helper switch.
  for (int r : {2, 5, 25}) ASSERT_TRUE(WritePrinterRecordLocked(s, r, BlankPrinterRecord(), kKanri2File));
  PrinterRecord chosen;
  chosen.Set(PrinterRecord::deviceName, "Office");
  ASSERT_TRUE(WritePrinterRecordLocked(s, 2, chosen, kKanri2File));
  KanriMgmtRecord options;
  // The same bytes are read back below through the byte view of record 24, where the switch sits
  // beyond the 29 entries of the list.
  options.Set(KanriMgmtRecord::f[2], 1);
  ASSERT_TRUE(WriteKanriMgmtRecordLocked(s, kanri2::kEntryOptions, options, kKanri2File));

  EXPECT_TRUE(WriteDefaultPrintSettings(s));
  PrinterRecord printer;
  ASSERT_TRUE(ReadPrinterRecord(s, 2, printer, kKanri2File));
  EXPECT_EQ(printer.Trimmed(PrinterRecord::deviceName), "Office");
  // Record 5 was stored blank, which counts as not set, while record 2 with a name in it is kept.
  // Filling is decided per record, not for the file as a whole.
  ASSERT_TRUE(ReadPrinterRecord(s, 5, printer, kKanri2File));
  EXPECT_EQ(printer.Raw(PrinterRecord::deviceName), std::string(256, ' ')) << "blank printer record completed";
  FontPaperRecord font;
  ASSERT_TRUE(ReadFontPaperRecord(s, 36, font, kKanri2File));
  EXPECT_EQ(font.Trimmed(FontPaperRecord::fontName), "ＭＳ ゴシック");
  KanriByteRecord list;
  ASSERT_TRUE(ReadKanriByteRecord(s, 24, list, kKanri2File));
  EXPECT_EQ(list.Get(KanriByteRecord::v[kanri2::kReadingHelperByte]), 1) << "the switch survives";
  EXPECT_EQ(list.Get(KanriByteRecord::v[0]), 1) << "the list of record 24 is completed around the switch";
  EXPECT_EQ(list.Get(KanriByteRecord::v[28]), 29);
  // A list the operator has set is not touched, nor the switch beside it.
  list.Set(KanriByteRecord::v[0], 5);
  ASSERT_TRUE(WriteKanriByteRecordLocked(s, 24, list, kKanri2File));
  ASSERT_TRUE(WriteDefaultPrintSettings(s));
  ASSERT_TRUE(ReadKanriByteRecord(s, 24, list, kKanri2File));
  EXPECT_EQ(list.Get(KanriByteRecord::v[0]), 5);
  EXPECT_EQ(list.Get(KanriByteRecord::v[kanri2::kReadingHelperByte]), 1);
  // These records have no defaults. 42 to 44 lie beyond the last default record, 41, and read
  // blank for that reason.
  for (int r : {1, 8, 19, 20, 42, 43, 44}) {
    KanriByteRecord none;
    ASSERT_TRUE(ReadKanriByteRecord(s, r, none, kKanri2File));
    EXPECT_TRUE(none.IsBlank()) << r;
  }
}

TEST_F(KanriFilesTest, WaybillReadersTakeTheFirstNineLines) {
  ASSERT_TRUE(OpenKanriFiles(s));
  ASSERT_TRUE(OpenWaybillFileSet(s));
  WaybillHeadRecord head;
  head.Set(WaybillHeadRecord::lineRecNo[1], 7);
  // Index 9 is the tenth entry and lies outside the nine lines that are read, so it must not add
  // to the count.
  head.Set(WaybillHeadRecord::lineRecNo[9], 8);
  head.Set(WaybillHeadRecord::deleted, 1);
  ASSERT_TRUE(ExtendSlotFile(s, slot::kWaybillHead, 3));
  ASSERT_EQ(PutSlotRecord(s, slot::kWaybillHead, 3, head.Bytes()), 0);
  WaybillLineRecord line;
  line.Set(WaybillLineRecord::goodsName, "梨");
  ASSERT_TRUE(ExtendSlotFile(s, slot::kWaybillLine, 7));
  ASSERT_EQ(PutSlotRecord(s, slot::kWaybillLine, 7, line.Bytes()), 0);
  WaybillHeadRecord back;
  WaybillLines lines;
  int count = -1;
  ASSERT_TRUE(ReadWaybillWithLines(s, 3, back, lines, count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(back.Get(WaybillHeadRecord::deleted), 1) << "a deleted waybill still reads";
  EXPECT_TRUE(lines[0].IsBlank());
  // A line keeps the index it has in the head: entry 1 arrives at `lines[1]`, and the empty entry
  // 0 leaves a blank line before it. The count of 1 is therefore not the index at which the lines
  // end.
  EXPECT_EQ(lines[1].Trimmed(WaybillLineRecord::goodsName), "梨");
  for (std::size_t i = 2; i < lines.size(); ++i) EXPECT_TRUE(lines[i].IsBlank());
}

TEST_F(KanriFilesTest, LedgerReadersGiveBlankSecondParts) {
  ASSERT_TRUE(OpenCustomerFileSet(s));
  CustomerRecord c;
  c.Set(CustomerRecord::name, "顧客");
  ASSERT_EQ(PutSlotRecord(s, slot::kCustomer, 1, c.Bytes()), 0);
  CustomerRecord back;
  CustomerRecord2 back2;
  // Leftover text from an earlier read. Only the first part of customer 1 is stored, so the reader
  // must succeed and still wipe this second part.
  back2.Set(CustomerRecord2::email, "old");
  ASSERT_TRUE(ReadCustomerRecord(s, 1, back, back2));
  EXPECT_EQ(back.Trimmed(CustomerRecord::name), "顧客");
  EXPECT_EQ(back2.Trimmed(CustomerRecord2::email), "");
  EXPECT_EQ(back2.Get(CustomerRecord2::taxFlag), 0);
}

}  // namespace
}  // namespace krt
