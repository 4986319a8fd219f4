// Write units and the ledgers' journals: what a unit keeps stays out of the files
// until it commits, reads inside the unit see it, a journal left complete is applied
// by the next writer and one cut anywhere is dropped whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "IndexFixture.h"
#include "common/Journal.h"
#include "index/TableCheck.h"
#include "index/WaybillKeys.h"
#include "support/FaultEnv.h"
#include "support/PowerCutEnv.h"

namespace krt::test {
namespace {

// Sets a file to the bytes in place (a truncation to nothing and a rewrite would make
// the file system write it out at once, each time).
void SetFile(const std::string& path, const std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes.size())), 0);
  ::close(fd);
}

std::string FileHead(const std::string& path) {
  char buf[32];
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ssize_t n = fd < 0 ? 0 : ::pread(fd, buf, sizeof buf, 0);
  if (fd >= 0) ::close(fd);
  return std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// A journal after a synced unit committed: empty, or holding the unit (and those before
// it) as a chain whose files are forced later ("KRTJNL02" at its start).
bool EmptyOrChained(const std::string& head) {
  return head == std::string(32, '\0') || head.compare(0, 8, "KRTJNL02") == 0;
}

std::string WaybillFiles(const IndexFixture& fx) {
  std::string all = fx.File("KANRI") + "|" + fx.File("DHEAD");
  for (int k = 1; k <= 5; ++k)
    for (const char* part : {"", "M", "S"}) all += "|" + fx.File("DHEADS" + std::to_string(k) + part);
  return all;
}

// The management file and the five tables, as the journal test compares them.
std::string TableFiles(const TempDir& dir) {
  std::string all = ReadFileBytes(dir / "KANRI.KRT");
  for (int k = 1; k <= 5; ++k)
    for (const char* part : {"", "M", "S"}) all += "|" + ReadFileBytes(dir / ("DHEADS" + std::to_string(k) + part + ".KRT"));
  return all;
}

void ExpectTablesWhole(Session& s, int32_t records, const std::function<bool(int32_t)>& listed = {}) {
  for (int k = 0; k < kWaybillTables; ++k) {
    std::vector<std::string> problems;
    EXPECT_TRUE(CheckTable(s, WaybillTableDesc(k, s.NumberingKind), records, problems, false, 20, listed))
        << (problems.empty() ? "" : problems.front());
  }
}

WaybillHeadRecord Head(int32_t r) {
  return MakeHead(r, "", "202401" + std::to_string(10 + r % 17), "20240201", r % 3 ? "" : "20240203", 1 + r % 4);
}

TEST(WriteUnit, WritesReachTheFilesOnlyAtTheCommitAndReadsInsideSeeThem) {
  IndexFixture fx;
  const std::string before = WaybillFiles(fx);
  WriteUnit unit(fx.s, JournalLedger::kWaybill);
  ASSERT_TRUE(unit.Begin());
  WaybillHeadRecord h = Head(3);
  ASSERT_TRUE(ExtendSlotFile(fx.s, slot::kWaybillHead, 3));
  ASSERT_EQ(PutSlotRecord(fx.s, slot::kWaybillHead, 3, h.Bytes()), kErrNone);
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, h, 3, false, 1));
  EXPECT_TRUE(SameBytes(WaybillFiles(fx), before)) << "nothing reaches the files before the commit";

  // Inside the unit its writes are there: past the file's end too, and in its length.
  WaybillHeadRecord back;
  ASSERT_TRUE(ReadSlotRecord(fx.s, slot::kWaybillHead, 3, back));
  EXPECT_EQ(back.Get(WaybillHeadRecord::ownNo), h.Get(WaybillHeadRecord::ownNo));
  uint64_t length = 0;
  ASSERT_EQ(fx.s.files.Length(fx.s.Handle(slot::kWaybillHead), length), kErrNone);
  EXPECT_EQ(length, 2 * 1280u + 1101u);

  ASSERT_TRUE(unit.Commit());
  EXPECT_TRUE(unit.Journalled());
  EXPECT_EQ(fx.File("DHEAD").size(), 2 * 1280u + 1101u);
  EXPECT_EQ(fx.File("DHEAD").substr(2 * 1280, 1101),
            std::string(reinterpret_cast<const char*>(h.Bytes().data()), 1101));
  ExpectTablesWhole(fx.s, 3, [](int32_t r) { return r == 3; });  // waybill 3 alone was saved
  EXPECT_TRUE(EmptyOrChained(ReadFileBytes(fx.dir / "DHEADJ.KRT").substr(0, 32)));
  // Settled for good (as a backup or a rebuild does), its files forced, it is emptied.
  ASSERT_TRUE(SettleJournal(fx.s, JournalLedger::kWaybill));
  EXPECT_EQ(ReadFileBytes(fx.dir / "DHEADJ.KRT").substr(0, 32), std::string(32, '\0')) << "emptied";
}

TEST(WriteUnit, AnAbandonedUnitAndAFailedChangeWriteNothing) {
  IndexFixture fx;
  for (int32_t r = 1; r <= 30; ++r) ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(r), r, false, 1));
  const std::string before = WaybillFiles(fx);
  {
    WriteUnit unit(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(31), 31, false, 1));
    // Ends without a commit.
  }
  EXPECT_TRUE(SameBytes(WaybillFiles(fx), before));

  // A change that fails half-way (a damaged mirror in the fourth table) writes nothing
  // of the three tables done before it.
  SearchMirrorEntry m;
  m.Set(SearchMirrorEntry::slot, 102);  // another waybill's entry
  ASSERT_EQ(PutSlotRecord(fx.s, 56, 7, m.Bytes()), kErrNone);
  const std::string damaged = WaybillFiles(fx);
  WaybillHeadRecord changed = Head(7);
  changed.Set(WaybillHeadRecord::receptionDate, "20231231");
  changed.Set(WaybillHeadRecord::deliveryDate, "20240105");
  EXPECT_FALSE(UpdateWaybillKeys(fx.s, Head(7), changed, 7, true, 1));
  EXPECT_TRUE(SameBytes(WaybillFiles(fx), damaged));
}

TEST(WriteUnit, AJoinedUnitLeavesTheWritingToTheOuterAndItsAbandonSpoilsIt) {
  IndexFixture fx;
  const std::string before = WaybillFiles(fx);
  WriteUnit outer(fx.s, JournalLedger::kWaybill);
  ASSERT_TRUE(outer.Begin());
  {
    WriteUnit inner(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(inner.Begin());
    EXPECT_TRUE(inner.Joined());
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(1), 1, false, 1));
    ASSERT_TRUE(inner.Commit());
  }
  EXPECT_TRUE(SameBytes(WaybillFiles(fx), before)) << "the inner commit writes nothing";
  {
    WriteUnit inner(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(inner.Begin());
    inner.Abandon();
  }
  EXPECT_FALSE(outer.Commit());
  EXPECT_TRUE(SameBytes(WaybillFiles(fx), before)) << "a spoiled unit writes nothing";
}

// Bytes a unit writes again are replaced where the unit keeps them: the journal holds
// each byte range once, reads inside the unit and the files after it see the last
// write. Over a run of zero bytes, or over more kept writes than are looked through,
// the write is kept after them and applied after them.
TEST(WriteUnit, BytesWrittenAgainAreKeptOnceAndTheLastWriteWins) {
  struct Write {
    uint64_t offset;
    std::size_t length;
    char fill;  // '\0': zero bytes
  };
  auto valuesTwice = [] {
    std::vector<Write> w;
    for (int time = 0; time < 2; ++time)
      for (int k = 0; k < 50; ++k) w.push_back({static_cast<uint64_t>((k * 37) % 50) * 8, 4, static_cast<char>('a' + time)});
    return w;
  };
  auto manySmallThenOneOverAll = [] {
    std::vector<Write> w;
    for (int k = 0; k < 100; ++k) w.push_back({static_cast<uint64_t>(k) * 8, 4, 'a'});
    w.push_back({0, 800, 'b'});
    w.push_back({16, 4, 'c'});
    return w;
  };
  const struct {
    const char* name;
    std::vector<Write> writes;
    std::size_t held;  // bytes the journal holds
    bool overlapping;  // whether kept pieces overlap
  } cases[] = {
      {"the same record twice", {{40, 4, 'a'}, {40, 4, 'b'}}, 4, false},
      {"inside an earlier write", {{0, 64, 'a'}, {8, 4, 'b'}}, 64, false},
      {"over two kept writes and the bytes between", {{0, 8, 'a'}, {16, 8, 'b'}, {4, 16, 'c'}, {30, 4, 'd'}}, 28, false},
      {"mirror values in another order, each twice", valuesTwice(), 200, false},
      {"over a run of zero bytes", {{0, 8192, '\0'}, {100, 4, 'a'}, {100, 4, 'b'}, {9000, 4, 'c'}, {9000, 4, 'd'}}, 16, true},
      {"over more kept writes than are looked through", manySmallThenOneOverAll(), 100 * 4 + 800 + 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFixture fx;
    const std::string path = fx.dir / "DHEADS1M.KRT";
    std::string model(12000, '\x11');
    SetFile(path, model);
    const int16_t h = fx.s.Handle(WaybillTableDesc(0, 0).MirrorSlot(true));
    WriteUnit unit(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    for (const Write& w : c.writes) {
      const std::string bytes(w.length, w.fill);
      model.replace(w.offset, w.length, bytes);
      ASSERT_EQ(fx.s.files.PutBytes(h, w.offset,
                                    std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
                kErrNone);
    }
    std::string inside(model.size(), '\0');
    std::size_t got = 0;
    ASSERT_EQ(fx.s.files.GetBytes(h, 0, std::span(reinterpret_cast<uint8_t*>(inside.data()), inside.size()), &got),
              kErrNone);
    EXPECT_TRUE(SameBytes(inside, model)) << "read inside the unit";
    const StagedWrites* staged = fx.s.files.Staging();
    ASSERT_NE(staged, nullptr);
    ASSERT_EQ(staged->Files().size(), 1u);
    std::vector<StagedWrites::Piece> pieces = staged->Files()[0].pieces;
    std::size_t held = 0;
    for (const StagedWrites::Piece& p : pieces) held += p.at != 0 ? p.length : 0;
    EXPECT_EQ(held, c.held);
    std::sort(pieces.begin(), pieces.end(), [](const auto& a, const auto& b) { return a.offset < b.offset; });
    bool overlapping = false;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
      overlapping = overlapping || pieces[i].offset + pieces[i].length > pieces[i + 1].offset;
    EXPECT_EQ(overlapping, c.overlapping);
    ASSERT_TRUE(unit.Commit());
    EXPECT_TRUE(SameBytes(ReadFileBytes(path), model)) << "the files after the unit";
  }
}

// Records given as one list (the mirror values of a flush) are kept as each written by
// itself: the same journal, byte for byte, and the same files after the unit.
TEST(WriteUnit, RecordsWrittenAsOneListAreKeptAsEachWrittenByItself) {
  struct Write {
    uint64_t offset;
    std::size_t length;
    char fill;  // '\0': zero bytes
  };
  const struct {
    const char* name;
    std::vector<Write> before;  // written first, each by itself
    std::vector<int32_t> list;  // then these mirror records as one list
  } cases[] = {
      {"records far apart, out of order", {}, {900, 3, 41, 2000, 42}},
      {"over kept records and a kept run", {{40, 4, 'a'}, {400, 64, 'b'}}, {11, 12, 101, 105, 300}},
      {"a record twice", {}, {7, 8, 7}},
      {"over a run of zero bytes", {{0, 8192, '\0'}}, {5, 6, 1500, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string journals[2], files[2];
    for (int asList = 0; asList < 2; ++asList) {
      IndexFixture fx;
      const std::string path = fx.dir / "DHEADS1M.KRT";
      SetFile(path, std::string(12000, '\x11'));
      const int16_t h = fx.s.Handle(WaybillTableDesc(0, 0).MirrorSlot(true));
      WriteUnit unit(fx.s, JournalLedger::kWaybill);
      ASSERT_TRUE(unit.Begin());
      for (const Write& w : c.before) {
        const std::string bytes(w.length, w.fill);
        ASSERT_EQ(fx.s.files.PutBytes(h, w.offset, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
                  kErrNone);
      }
      std::vector<uint8_t> values;
      for (std::size_t i = 0; i < c.list.size(); ++i)
        for (int b = 0; b < 4; ++b) values.push_back(static_cast<uint8_t>(0x30 + i * 4 + b));
      if (asList) {
        ASSERT_EQ(fx.s.files.PutRecordList(h, c.list, values), kErrNone);
      } else {
        for (std::size_t i = 0; i < c.list.size(); ++i)
          ASSERT_EQ(fx.s.files.PutRecord(h, c.list[i], std::span<const uint8_t>(values).subspan(i * 4, 4)), kErrNone);
      }
      for (std::span<const uint8_t> part : fx.s.files.Staging()->BodyParts())
        journals[asList].append(reinterpret_cast<const char*>(part.data()), part.size());
      ASSERT_TRUE(unit.Commit());
      files[asList] = ReadFileBytes(path);
    }
    EXPECT_TRUE(SameBytes(journals[1], journals[0])) << "the journal's body";
    EXPECT_TRUE(SameBytes(files[1], files[0])) << "the file after the unit";
  }
}

// A handle closed inside a unit and given again to another file writes and reads that
// file: nothing the unit learnt of the handle's first file follows the number.
TEST(WriteUnit, AHandleNumberGivenAgainInsideAUnitWritesItsNewFile) {
  IndexFixture fx;
  const std::string first = fx.dir / "DHEADS1M.KRT", second = fx.dir / "DHEADS2M.KRT";
  SetFile(first, std::string(64, '\x11'));
  SetFile(second, std::string(64, '\x22'));
  WriteUnit unit(fx.s, JournalLedger::kWaybill);
  ASSERT_TRUE(unit.Begin());
  auto put = [&](int16_t h, uint64_t offset, const std::string& bytes) {
    return fx.s.files.PutBytes(h, offset, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  };
  auto read = [&](int16_t h) {
    std::string out(64, '\0');
    std::size_t got = 0;
    EXPECT_EQ(fx.s.files.GetBytes(h, 0, std::span(reinterpret_cast<uint8_t*>(out.data()), out.size()), &got), kErrNone);
    return out.substr(0, got);
  };
  int err = 0;
  int16_t h = 0;
  ASSERT_TRUE(fx.s.files.OpenBinaryFile("", first, h, kRangeLow, kAccessReadWrite, kLockShared, err));
  ASSERT_EQ(put(h, 8, "aaaa"), kErrNone);
  const int16_t number = h;
  ASSERT_TRUE(fx.s.files.CloseFileNo(h, err));
  // A read of a file the unit keeps nothing of, then the write: both after the close.
  ASSERT_TRUE(fx.s.files.OpenBinaryFile("", second, h, kRangeLow, kAccessReadWrite, kLockShared, err));
  ASSERT_EQ(h, number) << "the freed number comes back";
  EXPECT_EQ(read(h), std::string(64, '\x22'));
  ASSERT_EQ(put(h, 16, "bbbb"), kErrNone);
  EXPECT_EQ(read(h), std::string(16, '\x22') + "bbbb" + std::string(44, '\x22'));
  ASSERT_TRUE(fx.s.files.CloseFileNo(h, err));
  ASSERT_TRUE(unit.Commit());
  EXPECT_EQ(ReadFileBytes(first), std::string(8, '\x11') + "aaaa" + std::string(52, '\x11'));
  EXPECT_EQ(ReadFileBytes(second), std::string(16, '\x22') + "bbbb" + std::string(44, '\x22'));
}

// A file of many pieces (a mirror a move renumbered all over) is written in place on a
// local folder: its pieces inside the file are copied into its pages, the one past its
// end is a write that extends it, the bytes are those the statements give. Where the
// pieces lie over a hole of the file (a page written through a map would have to find
// room on the disk then) and on a share, every piece is a statement.
TEST(WriteUnit, AFileOfManyPiecesIsWrittenInPlaceWhereItsFolderIsLocalAndHasNoHoleThere) {
  const struct {
    const char* name;
    bool local, hole;
    bool inPlace;
  } cases[] = {
      {"local, no hole", true, false, true},
      {"local, a hole where the pieces lie", true, true, false},
      {"a share", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultEnv env;
    env.SetLocal(c.local);
    env.MapWrites(true);
    // The pages just written are dirty, as the disk tells until it takes them (a sync
    // elsewhere may do that at any moment where the folder lies on a disk).
    env.PagesCleanAnswer(-1);
    TempDir dir;
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path(), kManyLedgerRecords);
    const std::string path = dir / "DHEADS1M.KRT";
    std::string model(64 * 1024, '\x11');
    SetFile(path, model);
    if (c.hole) {
      // The first page stays, the rest becomes a hole that reads as zeros.
      ASSERT_EQ(::truncate(path.c_str(), 4096), 0);
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(model.size())), 0);
      std::fill(model.begin() + 4096, model.end(), '\0');
    }
    Session s(dir.Path(), env);
    SetDataFolderPaths(s, dir.Path());
    ASSERT_TRUE(OpenKanriFiles(s) && OpenWaybillFileSet(s) && OpenKanriFile2(s) && OpenWaybillFileSet2(s));
    const int16_t h = s.Handle(WaybillTableDesc(0, 0).MirrorSlot(true));
    WriteUnit unit(s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    auto put = [&](uint64_t offset, const std::string& bytes) {
      if (model.size() < offset + bytes.size()) model.resize(offset + bytes.size(), '\0');
      model.replace(offset, bytes.size(), bytes);
      ASSERT_EQ(s.files.PutBytes(h, offset, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
                kErrNone);
    };
    for (int k = 0; k < 40; ++k) put(8192 + static_cast<uint64_t>((k * 37) % 40) * 1200, std::string(4, 'a' + k % 26));
    put(model.size(), "endz");
    const int writesBefore = env.Writes();
    ASSERT_TRUE(unit.Commit());
    const int writes = env.Writes() - writesBefore;
    EXPECT_TRUE(SameBytes(ReadFileBytes(path), model));
    // The journal (which holds the unit until its chain's files are forced) and the
    // piece past the end.
    if (c.inPlace) {
      EXPECT_EQ(writes, 2);
    } else {
      EXPECT_GE(writes, 42);
    }
  }
}

// Where the pages a file's many pieces lie on are clean (the disk took the last
// writes), the pieces go as statements instead of through the map: one for each run of
// pages that follow one another and all hold pieces (at most 64 KB), with the bytes
// between the pieces as the file holds them; a page without a piece is not written.
TEST(WriteUnit, PiecesOnCleanPagesGoAsOneStatementForEachRunOfPagesThatHoldThem) {
  using Pieces = std::vector<std::pair<uint64_t, std::string>>;
  auto onEachPage = [](int first, int last) {
    Pieces p;
    for (int page = first; page <= last; ++page) p.emplace_back(page * 4096 + 8, "pg" + std::to_string(page % 10) + "!");
    return p;
  };
  const struct {
    const char* name;
    Pieces pieces;
    int statements;
  } cases[] = {
      {"four pieces on one page", {{8192, "aaaa"}, {8292, "bbbb"}, {10000, "cccc"}, {12284, "dddd"}}, 1},
      {"pages that follow one another", {{8200, "aaaa"}, {12788, "bbbb"}, {16380, "cccccccc"}, {20474, "dd"}}, 1},
      {"a page without a piece between", {{8200, "aaaa"}, {8300, "bbbb"}, {16400, "cccc"}, {24600, "dddd"}}, 3},
      {"a run of pages longer than 64 KB", onEachPage(2, 19), 2},
      {"a piece longer than a page goes on its own",
       {{8200, "aaaa"}, {12288, std::string(5000, 'L')}, {17300, "cccc"}, {17400, "dddd"}},
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultEnv env;
    env.SetLocal(true);
    env.MapWrites(true);
    env.PagesCleanAnswer(1);
    TempDir dir;
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path(), kManyLedgerRecords);
    const std::string path = dir / "DHEADS1M.KRT";
    std::string model(128 * 1024, '\0');
    for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char>(i * 7 % 251);
    SetFile(path, model);
    Session s(dir.Path(), env);
    SetDataFolderPaths(s, dir.Path());
    ASSERT_TRUE(OpenKanriFiles(s) && OpenWaybillFileSet(s) && OpenKanriFile2(s) && OpenWaybillFileSet2(s));
    const int16_t h = s.Handle(WaybillTableDesc(0, 0).MirrorSlot(true));
    WriteUnit unit(s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    auto put = [&](uint64_t offset, const std::string& bytes) {
      if (model.size() < offset + bytes.size()) model.resize(offset + bytes.size(), '\0');
      model.replace(offset, bytes.size(), bytes);
      ASSERT_EQ(s.files.PutBytes(h, offset, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
                kErrNone);
    };
    // Staged out of order: the unit writes them by offset.
    for (auto it = c.pieces.rbegin(); it != c.pieces.rend(); ++it) put(it->first, it->second);
    put(model.size(), "endz");
    const int writesBefore = env.Writes();
    ASSERT_TRUE(unit.Commit());
    EXPECT_TRUE(SameBytes(ReadFileBytes(path), model));
    // The journal, the pieces' statements and the piece past the end.
    EXPECT_EQ(env.Writes() - writesBefore, c.statements + 2);
  }
}

// Where a file's few pieces lie far apart, only the pages near them are asked about: a
// page written a moment ago elsewhere in the file (not yet on the disk) leaves the
// pieces' clean pages to statements, while a dirty page among them sends every piece
// through the map.
TEST(WriteUnit, OnlyThePagesNearAFilesPiecesDecideWhetherTheyGoAsStatements) {
  const struct {
    const char* name;
    int dirtyPage;
    int statements;
  } cases[] = {
      {"a dirty page far from every piece", 128, 3},
      {"a dirty page that holds a piece", 200, 0},
  };
  // The page cache is the whole machine's: a sync elsewhere (another program's, the
  // kernel's own writeback) may put the dirty page on the disk before the unit asks.
  // Such a try shows nothing and is made again, up to a bound.
  constexpr int kTries = 20;
  for (const auto& c : cases) {
    for (int attempt = 1;; ++attempt) {
      SCOPED_TRACE(std::string(c.name) + ", try " + std::to_string(attempt));
      FaultEnv env;
      env.SetLocal(true);
      env.MapWrites(true);  // the pages' real answer
      // On the disk (the tests' folders are on a memory file system, whose pages are
      // never written to a disk).
      const TempDir onDisk(std::filesystem::temp_directory_path());
      ASSERT_FALSE(onDisk.Path().empty());
      const std::string& folder = onDisk.Path();
      std::filesystem::create_directories(folder + "/Data");
      MakeDataSet(folder, kManyLedgerRecords);
      const std::string path = folder + "/DHEADS1M.KRT";
      std::string model(256 * 4096, '\0');
      for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char>(i * 7 % 251);
      {
        // Page by page, so that the page cache keeps each page apart, then on the disk.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        ASSERT_GE(fd, 0);
        for (std::size_t at = 0; at < model.size(); at += 4096)
          ASSERT_EQ(::pwrite(fd, model.data() + at, 4096, static_cast<off_t>(at)), 4096);
        ASSERT_EQ(::fdatasync(fd), 0);
        model[c.dirtyPage * 4096 + 100] = 'D';
        ASSERT_EQ(::pwrite(fd, "D", 1, c.dirtyPage * 4096 + 100), 1);
        ::close(fd);
      }
      Session s(folder, env);
      SetDataFolderPaths(s, folder);
      ASSERT_TRUE(OpenKanriFiles(s) && OpenWaybillFileSet(s) && OpenKanriFile2(s) && OpenWaybillFileSet2(s));
      const int16_t h = s.Handle(WaybillTableDesc(0, 0).MirrorSlot(true));
      OpenFile* file = s.files.FileOf(h);
      ASSERT_NE(file, nullptr);
      if (!file->PagesClean(0, 4096))
        GTEST_SKIP() << "the kernel cannot tell clean pages here (before 6.5, or no disk)";
      if (file->PagesClean(c.dirtyPage * 4096, c.dirtyPage * 4096 + 4096)) {
        ASSERT_LT(attempt, kTries) << "the dirty page was on the disk before the unit began, every try";
        continue;
      }
      WriteUnit unit(s, JournalLedger::kWaybill);
      ASSERT_TRUE(unit.Begin());
      // Pages 2 and 3 follow one another (one statement), 200 and 250 lie apart.
      for (const uint64_t offset : {2 * 4096 + 8, 3 * 4096 + 40, 200 * 4096 + 8, 250 * 4096 + 16}) {
        const std::string bytes = "p" + std::to_string(offset % 1000);
        model.replace(offset, bytes.size(), bytes);
        ASSERT_EQ(s.files.PutBytes(h, offset, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
                  kErrNone);
      }
      const int writesBefore = env.Writes(), dirtyBefore = env.DirtyAnswers();
      ASSERT_TRUE(unit.Commit());
      EXPECT_TRUE(SameBytes(ReadFileBytes(path), model));
      const bool dirtyWanted = c.statements == 0;
      if (dirtyWanted && env.DirtyAnswers() == dirtyBefore) {
        ASSERT_LT(attempt, kTries) << "the unit was told of no dirty page: it did not ask about the pieces' pages, or "
                                      "the page was on the disk first, every try";
        continue;
      }
      // The journal and the pieces' statements.
      EXPECT_EQ(env.Writes() - writesBefore, c.statements + 1);
      break;
    }
  }
}

// A save whose journal was written whole but whose files were not written: the journal
// as it lies (without what earlier, longer journals left behind it) and the files
// after the save.
struct LeftJournal {
  std::string journal, after;
};

void SaveLeavingItsJournal(int32_t records, LeftJournal& out) {
  {
    IndexFixture fx;
    for (int32_t r = 1; r <= records + 1; ++r) ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(r), r, false, 1));
    out.after = TableFiles(fx.dir);
  }
  FaultEnv env;
  TempDir dir;
  std::filesystem::create_directories(dir / "Data");
  MakeDataSet(dir.Path(), kManyLedgerRecords);
  Session s(dir.Path(), env);
  SetDataFolderPaths(s, dir.Path());
  OpenKanriFiles(s);
  OpenWaybillFileSet(s);
  OpenKanriFile2(s);
  OpenWaybillFileSet2(s);
  for (int32_t r = 1; r <= records; ++r) ASSERT_TRUE(UpdateWaybillKeys(s, {}, Head(r), r, false, 1));
  // The units so far settled for good: the last unit is the journal's first.
  ASSERT_TRUE(SettleJournal(s, JournalLedger::kWaybill));
  env.FailWritesAfter(1);  // the journal, then nothing
  EXPECT_FALSE(UpdateWaybillKeys(s, {}, Head(records + 1), records + 1, false, 1));
  std::string bytes = ReadFileBytes(dir / "DHEADJ.KRT");
  ASSERT_GE(bytes.size(), 32u);
  uint64_t length = 0;
  for (int i = 0; i < 8; ++i) length |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[8 + i])) << (8 * i);
  ASSERT_LE(32 + length, bytes.size());
  out.journal = bytes.substr(0, 32 + length);
}

TEST(Journal, ACompleteJournalIsAppliedByTheNextWriterAndACutOneIsDropped) {
  constexpr int32_t kStored = 24;
  LeftJournal left;
  ASSERT_NO_FATAL_FAILURE(SaveLeavingItsJournal(kStored, left));
  ASSERT_GT(left.journal.size(), 1000u);

  FaultEnv env;  // counts the writes of each settling
  TempDir dir;
  std::filesystem::create_directories(dir / "Data");
  MakeDataSet(dir.Path(), kManyLedgerRecords);
  Session s(dir.Path(), env);
  SetDataFolderPaths(s, dir.Path());
  ASSERT_TRUE(OpenKanriFiles(s) && OpenWaybillFileSet(s) && OpenKanriFile2(s) && OpenWaybillFileSet2(s));
  for (int32_t r = 1; r <= kStored; ++r) ASSERT_TRUE(UpdateWaybillKeys(s, {}, Head(r), r, false, 1));
  auto files = [&] { return TableFiles(dir); };
  const std::string before = files();
  const std::string journalPath = dir / "DHEADJ.KRT";
  // Cut at every byte (and followed by what an earlier, longer journal left there):
  // nothing of it is applied (the one write is the emptying), and it is emptied.
  for (std::size_t cut = 0; cut < left.journal.size(); ++cut) {
    for (bool tail : {false, true}) {
      std::string bytes = left.journal.substr(0, cut);
      if (tail) bytes += std::string(left.journal.size() - cut + 64, '\x5a');
      SetFile(journalPath, bytes);
      const int writes = env.Writes();
      ASSERT_TRUE(SettleJournal(s, JournalLedger::kWaybill)) << cut;
      ASSERT_LE(env.Writes() - writes, 1) << "cut at " << cut << (tail ? " with a tail" : "");
      if (cut % 61 == 0) {
        ASSERT_TRUE(SameBytes(files(), before)) << cut;
      }
      ASSERT_EQ(FileHead(journalPath), std::string(bytes.empty() ? 0 : 32, '\0'));
    }
  }
  // One changed byte anywhere in it: dropped as well.
  for (std::size_t at = 0; at < left.journal.size(); at += 97) {
    std::string bytes = left.journal;
    bytes[at] = static_cast<char>(bytes[at] ^ 0x10);
    SetFile(journalPath, bytes);
    const int writes = env.Writes();
    ASSERT_TRUE(SettleJournal(s, JournalLedger::kWaybill));
    ASSERT_EQ(env.Writes() - writes, 1) << "byte " << at << " changed";
  }
  ASSERT_TRUE(SameBytes(files(), before));
  // Whole, it is applied, twice like once; the next save goes on from there.
  for (int time = 0; time < 2; ++time) {
    SetFile(journalPath, left.journal);
    ASSERT_TRUE(SettleJournal(s, JournalLedger::kWaybill));
    ASSERT_TRUE(SameBytes(files(), left.after));
  }
  SetFile(journalPath, left.journal);
  ASSERT_TRUE(UpdateWaybillKeys(s, {}, Head(kStored + 2), kStored + 2, false, 1));
  ExpectTablesWhole(s, kStored + 2);
}

TEST(Journal, AJournalNamingAFileThatIsNoDataFileIsRefused) {
  IndexFixture fx;
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(1), 1, false, 1));
  // A journal of one write to "../x.KRT", with its checksums right.
  StagedWrites w;
  w.Reset(fx.s.DataFolder, 3);
  std::vector<uint8_t> body;
  auto head = [&](char tag, uint16_t file, uint32_t length, uint64_t offset) {
    uint8_t h[16] = {static_cast<uint8_t>(tag), 0, static_cast<uint8_t>(file), 0};
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<uint8_t>(offset >> (8 * i));
    body.insert(body.end(), h, h + 16);
  };
  const std::string name = "../x.KRT";
  head('F', 0, static_cast<uint32_t>(name.size()), 0);
  body.insert(body.end(), name.begin(), name.end());
  head('W', 0, 4, 0);
  body.insert(body.end(), {1, 2, 3, 4});
  EXPECT_FALSE(w.Load(body));
  uint8_t header[32] = {'K', 'R', 'T', 'J', 'N', 'L', '0', '1'};
  auto put = [&](int at, uint64_t v) {
    for (int i = 0; i < 8; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(8, body.size());
  put(16, JournalChecksum(body.data(), body.size()));
  put(24, JournalChecksum(header, 24));
  std::string bytes(reinterpret_cast<const char*>(header), 32);
  bytes.append(reinterpret_cast<const char*>(body.data()), body.size());
  WriteFileBytes(fx.dir / "DHEADJ.KRT", bytes);
  const std::string before = WaybillFiles(fx);
  // Whole, but written by no unit of the suite: refused as damaged and emptied.
  EXPECT_FALSE(SettleJournal(fx.s, JournalLedger::kWaybill));
  EXPECT_EQ(FileHead(fx.dir / "DHEADJ.KRT"), std::string(32, '\0'));
  EXPECT_FALSE(std::filesystem::exists(fx.dir / "../x.KRT"));
  EXPECT_TRUE(SameBytes(WaybillFiles(fx), before));
}

TEST(Journal, EachLedgerHasItsOwnJournalBesideItsFiles) {
  const std::pair<JournalLedger, const char*> cases[] = {
      {JournalLedger::kGoods, "GOODSJ"},         {JournalLedger::kCustomer, "TOKUIJ"},
      {JournalLedger::kRequester, "IRAINUSHIJ"}, {JournalLedger::kFarm, "PLACEJ"},
      {JournalLedger::kWaybill, "DHEADJ"},
  };
  const int32_t locks[] = {3, 2, 42, 50, 4};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(JournalBaseNames(cases[i].first), std::vector<std::string>{cases[i].second});
    EXPECT_FALSE(IsDataFileName(std::string(cases[i].second) + ".KRT")) << "a journal names no journal";
    EXPECT_EQ(JournalLockRecord(cases[i].first), locks[i]);
  }
  // A folder without journals reads and saves as before; the first save makes one.
  IndexFixture fx;
  EXPECT_FALSE(std::filesystem::exists(fx.dir / "DHEADJ.KRT"));
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(1), 1, false, 1));
  EXPECT_TRUE(std::filesystem::exists(fx.dir / "DHEADJ.KRT"));
}

}  // namespace
}  // namespace krt::test

namespace krt::test {
namespace {

// A journal with its checksums right, of the items given: ('F', name) files, ('W',
// file, offset, bytes) and ('Z', file, offset, length) writes, ('L', file, length as
// the offset) the length a file is given.
struct JournalItem {
  char tag;
  uint16_t file;
  uint64_t offset;
  uint32_t length;
  std::string bytes;  // the name of an 'F', the bytes of a 'W'
};

std::string JournalOf(const std::vector<JournalItem>& items) {
  std::vector<uint8_t> body;
  for (const JournalItem& it : items) {
    const uint32_t length = it.tag == 'Z' ? it.length : it.tag == 'L' ? 0 : static_cast<uint32_t>(it.bytes.size());
    uint8_t h[16] = {static_cast<uint8_t>(it.tag), 0, static_cast<uint8_t>(it.file), 0};
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<uint8_t>(length >> (8 * i));
    for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<uint8_t>(it.offset >> (8 * i));
    body.insert(body.end(), h, h + 16);
    body.insert(body.end(), it.bytes.begin(), it.bytes.end());
  }
  uint8_t header[32] = {'K', 'R', 'T', 'J', 'N', 'L', '0', '1'};
  auto put = [&](int at, uint64_t v) {
    for (int i = 0; i < 8; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  put(8, body.size());
  put(16, JournalChecksum(body.data(), body.size()));
  put(24, JournalChecksum(header, 24));
  std::string bytes(reinterpret_cast<const char*>(header), 32);
  bytes.append(reinterpret_cast<const char*>(body.data()), body.size());
  return bytes;
}

// A 32-bit number as the management file holds it.
std::string Int32Bytes(uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
// Where a(index) of management record `record` lies.
uint64_t CounterAt(int32_t record, int index) { return static_cast<uint64_t>(record - 1) * 256 + 60 + 4 * index; }
// The waybill counter of the fixture's management file (a million otherwise) set to the
// waybills the test stores: what the journals may write follows from it.
void SetWaybillCounter(const IndexFixture& fx, uint32_t last) {
  const std::string path = fx.dir / "KANRI.KRT";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const std::string bytes = Int32Bytes(last);
  ASSERT_EQ(::pwrite(fd, bytes.data(), 4, static_cast<off_t>(CounterAt(4, 0))), 4);
  ::close(fd);
}

// Writes no unit of the suite makes: past what the file can hold, past what the
// ledger's counters allow (a counter the journal raises itself counts only so far), or
// a run of zeros longer than the suite ever writes. Refused as damaged (the settling
// fails with no file statement to blame, which the operator is told as a damaged
// ledger), nothing applied, the journal emptied and the next save goes on; writes as a
// save or an import makes them are applied.
TEST(Journal, AJournalWritingPastWhatItsFilesCanHoldIsRefused) {
  const uint64_t dheadEnd = 3 * 1280;  // three waybills stored
  const uint64_t far = 20000;          // records past the slack of blank records a unit may add
  const struct {
    const char* name;
    std::vector<JournalItem> items;
    bool applied;
  } cases[] = {
      {"a record four terabytes out", {{'F', 0, 0, 0, "DHEAD.KRT"}, {'W', 0, uint64_t{1} << 42, 0, "abcd"}}, false},
      {"just past the most records of the head file",
       {{'F', 0, 0, 0, "DHEAD.KRT"}, {'W', 0, 1280ull << 31, 0, "abcd"}},
       false},
      {"a key-table slot 2^30 out (a sparse table of 256 GB)",
       {{'F', 0, 0, 0, "DHEADS1.KRT"}, {'W', 0, 256ull << 30, 0, "abcd"}},
       false},
      {"a head record far past the waybill counter", {{'F', 0, 0, 0, "DHEAD.KRT"}, {'W', 0, far * 1280, 0, "abcd"}},
       false},
      {"a table's block counter raised by the journal itself, then a slot of that block",
       {{'F', 0, 0, 0, "KANRI.KRT"}, {'W', 0, CounterAt(33, 1), 0, Int32Bytes(1u << 24)},
        {'F', 1, 0, 0, "DHEADS1.KRT"}, {'W', 1, 256ull * 200 * (1u << 24), 0, "abcd"}},
       false},
      {"a write whose end wraps past 2^64",
       {{'F', 0, 0, 0, "DHEADS1.KRT"}, {'Z', 0, ~uint64_t{0} - 10, 100}},
       false},
      {"four gigabytes of zeros over the lines", {{'F', 0, 0, 0, "DMEISAI.KRT"}, {'Z', 0, 0, 0xFFFFFFF0u}}, false},
      {"the head file given a length of four terabytes", {{'F', 0, 0, 0, "DHEAD.KRT"}, {'L', 0, uint64_t{1} << 42, 0}},
       false},
      {"one good write before a bad one refuses both",
       {{'F', 0, 0, 0, "DHEAD.KRT"}, {'W', 0, 0, 0, "good"}, {'F', 1, 0, 0, "DHEADS2.KRT"},
        {'W', 1, uint64_t{1} << 45, 0, "bad!"}},
       false},
      {"blank records past the end, as a save extends the file",
       {{'F', 0, 0, 0, "DHEAD.KRT"}, {'Z', 0, dheadEnd, 1 << 20}, {'W', 0, dheadEnd + 1280, 0, "next"}},
       true},
      {"a head record far out with the waybill counter the journal raises to it, as an import's unit",
       {{'F', 0, 0, 0, "KANRI.KRT"}, {'W', 0, CounterAt(4, 0), 0, Int32Bytes(static_cast<uint32_t>(far + 1))},
        {'F', 1, 0, 0, "DHEAD.KRT"}, {'W', 1, far * 1280, 0, "next"}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFixture fx;
    ASSERT_NO_FATAL_FAILURE(SetWaybillCounter(fx, 4));
    for (int32_t r = 1; r <= 3; ++r) {
      ASSERT_TRUE(ExtendSlotFile(fx.s, slot::kWaybillHead, r));
      ASSERT_EQ(PutSlotRecord(fx.s, slot::kWaybillHead, r, Head(r).Bytes()), kErrNone);
      ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(r), r, false, 1));
    }
    const std::string before = WaybillFiles(fx) + "|" + fx.File("DMEISAI");
    WriteFileBytes(fx.dir / "DHEADJ.KRT", JournalOf(c.items));
    fx.s.files.ClearLastFailure();
    EXPECT_EQ(SettleJournal(fx.s, JournalLedger::kWaybill), c.applied);
    EXPECT_EQ(fx.s.files.LastFailure(), kErrNone) << "no file statement failed: the ledger is damaged";
    EXPECT_EQ(FileHead(fx.dir / "DHEADJ.KRT"), std::string(32, '\0')) << "emptied either way";
    for (const char* name : {"DHEAD", "DMEISAI", "DHEADS1", "DHEADS2"})
      EXPECT_LE(std::filesystem::file_size(fx.dir / (std::string(name) + ".KRT")), (far + 1) * 1280 + (2u << 20))
          << name;
    if (c.applied) {
      const std::string head = fx.File("DHEAD");
      EXPECT_TRUE(head.substr(dheadEnd + 1280, 4) == "next" || head.substr(far * 1280, 4) == "next");
      continue;
    }
    EXPECT_TRUE(SameBytes(WaybillFiles(fx) + "|" + fx.File("DMEISAI"), before));
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(4), 4, false, 1));
    ExpectTablesWhole(fx.s, 4, [](int32_t r) { return r <= 4; });
  }
}

// A journal whose header names a body longer than its ledger's files could ever need
// (a sparse journal file of 1 GiB or 16 GiB, its header's checksum right) is refused before
// its body is read: the memory the settling takes stays small, no data file grows,
// and the journal is emptied. A body longer than the journal file is a torn write and
// is dropped as before.
TEST(Journal, AJournalLongerThanItsLedgerCouldNeedIsRefusedBeforeItsBodyIsRead) {
  const struct {
    const char* name;
    uint64_t bodyLength, fileLength;
    bool damaged;
  } cases[] = {
      {"a sparse body of 1 GiB", uint64_t{1} << 30, (uint64_t{1} << 30) + 32, true},
      {"a sparse body of 16 GiB", uint64_t{16} << 30, (uint64_t{16} << 30) + 32, true},
      {"a header naming 16 GiB in a short file (a torn write)", uint64_t{16} << 30, 4096, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    IndexFixture fx;
    ASSERT_NO_FATAL_FAILURE(SetWaybillCounter(fx, 2));
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(1), 1, false, 1));
    const std::string before = WaybillFiles(fx);
    uint8_t header[32] = {'K', 'R', 'T', 'J', 'N', 'L', '0', '1'};
    auto put = [&](int at, uint64_t v) {
      for (int i = 0; i < 8; ++i) header[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(8, c.bodyLength);
    put(24, JournalChecksum(header, 24));  // the body's checksum is never asked
    const std::string path = fx.dir / "DHEADJ.KRT";
    SetFile(path, std::string(reinterpret_cast<const char*>(header), 32));
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.fileLength)), 0);
    struct rusage use {};
    ::getrusage(RUSAGE_SELF, &use);
    const long peakBefore = use.ru_maxrss;  // KB
    fx.s.files.ClearLastFailure();
    EXPECT_EQ(SettleJournal(fx.s, JournalLedger::kWaybill), !c.damaged);
    EXPECT_EQ(fx.s.files.LastFailure(), kErrNone);
    ::getrusage(RUSAGE_SELF, &use);
    EXPECT_LT(use.ru_maxrss - peakBefore, 64 * 1024) << "KB more at the peak";
    EXPECT_EQ(FileHead(path), std::string(32, '\0'));
    EXPECT_TRUE(SameBytes(WaybillFiles(fx), before));
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(2), 2, false, 1));
  }
}

// A unit that would write past what a file can hold is refused at its commit: nothing
// is journalled, nothing reaches the files.
TEST(WriteUnit, AWritePastWhatTheFileCanHoldIsNeverJournalled) {
  IndexFixture fx;
  const std::string before = WaybillFiles(fx);
  WriteUnit unit(fx.s, JournalLedger::kWaybill);
  ASSERT_TRUE(unit.Begin());
  ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(1), 1, false, 1));
  const uint8_t bytes[4] = {1, 2, 3, 4};
  ASSERT_EQ(fx.s.files.PutBytes(fx.s.Handle(slot::kWaybillHead), uint64_t{1} << 42, bytes), kErrNone);
  EXPECT_FALSE(unit.Commit());
  EXPECT_FALSE(unit.Journalled());
  EXPECT_TRUE(SameBytes(WaybillFiles(fx), before));
  EXPECT_LT(std::filesystem::file_size(fx.dir / "DHEAD.KRT"), 1u << 20);
}

// The checksum of a body given in parts, as a rebuild's lent tables give it, is the
// checksum of the same bytes in one piece, wherever the parts are cut.
TEST(Journal, TheChecksumOfABodyInPartsIsThatOfTheWholeBody) {
  std::vector<uint8_t> bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 + (i >> 3));
  for (std::size_t size : {0, 1, 7, 8, 31, 32, 33, 63, 64, 65, 100, 1000}) {
    const uint64_t whole = JournalChecksum(bytes.data(), size);
    for (std::size_t part : {1, 3, 8, 31, 32, 33, 200}) {
      JournalChecksummer sum;
      for (std::size_t at = 0; at < size; at += part) sum.Add(bytes.data() + at, std::min(part, size - at));
      EXPECT_EQ(sum.Value(), whole) << size << " bytes in parts of " << part;
    }
    // Uneven parts, empty ones among them.
    JournalChecksummer sum;
    for (std::size_t at = 0, step = 0; at < size; at += step, step = (step * 7 + 5) % 41)
      sum.Add(bytes.data() + at, std::min(step, size - at));
    EXPECT_EQ(sum.Value(), whole) << size << " bytes in uneven parts";
  }
}

// The checksum is part of the journal's layout: a journal left by a program of the
// suite before is still whole to this one. Values of the journals written so far.
TEST(Journal, TheChecksumIsThatOfTheJournalsWrittenBefore) {
  const std::pair<std::size_t, uint64_t> known[] = {
      {0, 0xEF46DB3751D8E999ull},  {1, 0xF592C0C7639C4CB6ull},   {7, 0x1F15A27194250E0Eull},
      {8, 0x57CB2B7521F3E21Aull},  {24, 0xFA2D58B357E1565Eull},  {31, 0x006A4FAE4D5D10F5ull},
      {32, 0xCC6B8AAADA790B2Dull}, {33, 0x35EC49850475A832ull},  {100, 0x007708086B2F6FC1ull},
      {1000, 0x128DA10CFBDC59D9ull},
  };
  for (const auto& [size, value] : known) {
    std::vector<uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    EXPECT_EQ(JournalChecksum(bytes.data(), size), value) << size << " bytes";
  }
}

// Bytes lent to a unit (a rebuild's tables, kept where they lie) make the same journal
// body as the same writes copied into it, reads inside the unit see them, and the
// commit writes them to the file.
TEST(WriteUnit, LentBytesAreJournalledReadAndWrittenAsCopiedOnes) {
  IndexFixture fx;
  const int16_t h = fx.s.Handle(slot::kWaybillKey + slot::kWrite);
  ASSERT_NE(h, 0);
  const std::string path = fx.s.files.PathOf(h);
  std::vector<uint8_t> table(3 * 65536);
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(1 + i % 251);
  std::fill(table.begin() + 65536, table.begin() + 2 * 65536, uint8_t{0});  // a blank run between
  auto part = [&](std::size_t at, std::size_t n) { return std::span<const uint8_t>(table.data() + at, n); };
  StagedWrites copied, lent;
  for (StagedWrites* w : {&copied, &lent}) {
    w->Reset(fx.s.DataFolder, static_cast<int>(JournalLedger::kWaybill));
    const bool lend = w == &lent;
    ASSERT_TRUE(lend ? w->Lend(path, h, 0, part(0, 65536)) : w->Add(path, h, 0, part(0, 65536)));
    ASSERT_TRUE(w->Add(path, h, 65536, part(65536, 65536)));
    ASSERT_TRUE(lend ? w->Lend(path, h, 2 * 65536, part(2 * 65536, 65536)) : w->Add(path, h, 2 * 65536, part(2 * 65536, 65536)));
    ASSERT_TRUE(w->SetLength(path, h, table.size()));
  }
  ASSERT_EQ(copied.BodyParts().size(), 1u);
  EXPECT_GT(lent.BodyParts().size(), 2u);
  EXPECT_LT(lent.Capacity(), table.size() / 2) << "the lent bytes are not copied";
  std::vector<uint8_t> body;
  JournalChecksummer sum;
  for (std::span<const uint8_t> p : lent.BodyParts()) {
    body.insert(body.end(), p.begin(), p.end());
    sum.Add(p.data(), p.size());
  }
  const std::span<const uint8_t> whole = copied.BodyParts().front();
  EXPECT_EQ(lent.BodyLength(), whole.size());
  EXPECT_TRUE(std::equal(body.begin(), body.end(), whole.begin(), whole.end())) << "the same journal body";
  EXPECT_EQ(sum.Value(), JournalChecksum(whole.data(), whole.size()));
  StagedWrites back;
  back.Reset(fx.s.DataFolder, -1);
  ASSERT_TRUE(back.Load(body));
  ASSERT_EQ(back.Files().size(), 1u);
  EXPECT_EQ(back.Files()[0].pieces.size(), 3u);

  // Through the file store: reads see the lent bytes; the commit writes them.
  WriteUnit unit(fx.s, JournalLedger::kWaybill);
  ASSERT_TRUE(unit.Begin());
  StagedWrites* staged = fx.s.files.Staging();
  ASSERT_NE(staged, nullptr);
  ASSERT_TRUE(staged->Lend(path, h, 0, part(0, 65536)));
  ASSERT_EQ(fx.s.files.PutBytes(h, 65536, part(65536, 65536)), kErrNone);
  ASSERT_TRUE(staged->Lend(path, h, 2 * 65536, part(2 * 65536, 65536)));
  ASSERT_TRUE(staged->SetLength(path, h, table.size()));
  std::vector<uint8_t> seen(100);
  ASSERT_EQ(fx.s.files.GetBytes(h, 65536 - 50, seen), kErrNone);
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), table.begin() + 65536 - 50));
  ASSERT_EQ(fx.s.files.GetBytes(h, 2 * 65536 + 1000, seen), kErrNone);
  EXPECT_TRUE(std::equal(seen.begin(), seen.end(), table.begin() + 2 * 65536 + 1000));
  ASSERT_TRUE(unit.Commit());
  EXPECT_TRUE(SameBytes(fx.File("DHEADS1"), std::string(table.begin(), table.end())));
  EXPECT_TRUE(EmptyOrChained(ReadFileBytes(fx.dir / "DHEADJ.KRT").substr(0, 32)));
  // Settled for good (as a backup or a rebuild does), its files forced, it is emptied.
  ASSERT_TRUE(SettleJournal(fx.s, JournalLedger::kWaybill));
  EXPECT_EQ(ReadFileBytes(fx.dir / "DHEADJ.KRT").substr(0, 32), std::string(32, '\0')) << "emptied";
}

// A unit that replaces whole tables (a rebuild's): a mirror value copied in, and two
// key tables of 9 MB each lent in pieces of a megabyte. The bytes of table k.
std::vector<uint8_t> LargeTable(int k) {
  std::vector<uint8_t> t(9u << 20);
  for (std::size_t i = 0; i < t.size(); ++i) t[i] = static_cast<uint8_t>(1 + (i * (k + 3) + i / 4099) % 253);
  return t;
}
void StageLargeUnit(Session& s, const std::vector<std::vector<uint8_t>>& tables) {
  StagedWrites* staged = s.files.Staging();
  ASSERT_NE(staged, nullptr);
  // The small file first: it is written first too.
  const uint8_t value[4] = {7, 0, 0, 0};
  ASSERT_EQ(s.files.PutBytes(s.Handle(kWaybillFamily.MirrorSlot(0) + slot::kWrite), 0, value), kErrNone);
  for (std::size_t k = 0; k < tables.size(); ++k) {
    const int16_t h = s.Handle(kWaybillFamily.KeySlot(static_cast<int>(k)) + slot::kWrite);
    const std::string& path = s.files.PathOf(h);
    for (std::size_t at = 0; at < tables[k].size(); at += 1u << 20)
      ASSERT_TRUE(staged->Lend(path, h, at, std::span<const uint8_t>(tables[k].data() + at, 1u << 20)));
    ASSERT_TRUE(staged->SetLength(path, h, tables[k].size()));
  }
}

// A synced unit of large files writes every one of its files, the small one too,
// before it syncs them (the disk writes them meanwhile, not one file after another at
// its sync), touches none before its journal is on the disk and ends its journal only
// after the last file's sync.
TEST(WriteUnit, ASyncedUnitOfLargeFilesWritesThemAllBeforeItSyncsThem) {
  PowerCutEnv env;
  IndexFixture fx(0, env);
  fx.s.Journals = Session::JournalMode::kSynced;
  const std::vector<std::vector<uint8_t>> tables{LargeTable(0), LargeTable(1)};
  env.Start(fx.dir.Path());
  WriteUnit unit(fx.s, JournalLedger::kWaybill);
  ASSERT_TRUE(unit.Begin());
  ASSERT_NO_FATAL_FAILURE(StageLargeUnit(fx.s, tables));
  ASSERT_TRUE(unit.Commit());
  env.Stop();
  const std::string journal = fx.dir / "DHEADJ.KRT";
  const std::string written[] = {fx.dir / "DHEADS1.KRT", fx.dir / "DHEADS2.KRT", fx.dir / "DHEADS1M.KRT"};
  std::ptrdiff_t journalSynced = -1, firstData = -1, lastData = -1, journalEnded = -1;
  std::map<std::string, std::ptrdiff_t> synced;
  const auto& events = env.Events();
  for (std::size_t i = 0; i < events.size(); ++i) {
    const auto& e = events[i];
    const auto n = static_cast<std::ptrdiff_t>(i);
    const bool isJournal = e.path == journal;
    if (e.kind == PowerCutEnv::Event::kSync && isJournal && journalSynced < 0) journalSynced = n;
    if (e.kind == PowerCutEnv::Event::kSync && !isJournal) synced[e.path] = n;
    if ((e.kind == PowerCutEnv::Event::kWrite || e.kind == PowerCutEnv::Event::kTruncate) && !isJournal) {
      if (firstData < 0) firstData = n;
      lastData = n;
    }
    if (e.kind == PowerCutEnv::Event::kWrite && isJournal) journalEnded = n;
  }
  ASSERT_GE(journalSynced, 0);
  EXPECT_LT(journalSynced, firstData) << "no file is touched before the journal is on the disk";
  for (const std::string& f : written) {
    ASSERT_TRUE(synced.count(f)) << f;
    EXPECT_GT(synced[f], lastData) << f << " is synced after every file is written";
    EXPECT_GT(journalEnded, synced[f]) << "the journal ends after " << f << "'s sync";
  }
  EXPECT_EQ(events[static_cast<std::size_t>(journalEnded)].bytes, std::string(32, '\0'));
  EXPECT_TRUE(SameBytes(fx.File("DHEADS1"), std::string(tables[0].begin(), tables[0].end())));
  EXPECT_TRUE(SameBytes(fx.File("DHEADS2"), std::string(tables[1].begin(), tables[1].end())));
}

// On the disk itself a large unit's runs of data and the blank runs between them are
// written as runs of many parts in one statement: more parts than one statement takes,
// empty ones among them, give the file byte for byte, synced or not.
TEST(WriteUnit, ALargeUnitOfDataAndBlankRunsIsWrittenByteForByte) {
  {
    TempDir dir;
    std::unique_ptr<OpenFile> f;
    ASSERT_EQ(FileEnv::Posix().Open(dir / "parts", f), kErrNone);
    std::vector<uint8_t> bytes(3000 * 7);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 241 + 1);
    std::vector<std::span<const uint8_t>> parts;
    for (std::size_t at = 0; at < bytes.size(); at += 7) {
      parts.emplace_back(bytes.data() + at, 7);
      if (at % 5 == 0) parts.emplace_back(bytes.data(), 0);
    }
    ASSERT_GT(parts.size(), 2048u);
    ASSERT_EQ(f->WriteAtV(100, parts), kErrNone);
    EXPECT_EQ(ReadFileBytes(dir / "parts"), std::string(100, '\0') + std::string(bytes.begin(), bytes.end()));
  }
  for (bool synced : {true, false}) {
    SCOPED_TRACE(synced ? "synced" : "not synced");
    IndexFixture fx;
    fx.s.Journals = synced ? Session::JournalMode::kSynced : Session::JournalMode::kOn;
    // Lent pieces of 512 bytes side by side, every 64th followed by 4, 8 or 64 KB of
    // blank, over 16 MB: thousands of parts to a run.
    std::vector<uint8_t> table(16u << 20, 0);
    std::vector<std::pair<std::size_t, std::size_t>> data;
    for (std::size_t at = 0, k = 0; at + 512 <= table.size(); ++k) {
      for (std::size_t i = at; i < at + 512; ++i) table[i] = static_cast<uint8_t>(1 + (i / 7 + k) % 250);
      data.emplace_back(at, 512);
      at += 512;
      if (k % 64 == 63) at += k % 3 == 0 ? 4096 : k % 3 == 1 ? 8192 : 65536;
    }
    const int16_t h = fx.s.Handle(kWaybillFamily.KeySlot(0) + slot::kWrite);
    const std::string path = fx.s.files.PathOf(h);
    WriteUnit unit(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    StagedWrites* staged = fx.s.files.Staging();
    std::size_t from = 0;
    for (const auto& [at, n] : data) {
      if (at > from)
        ASSERT_EQ(fx.s.files.PutBytes(h, from, std::span<const uint8_t>(table.data() + from, at - from)), kErrNone);
      ASSERT_TRUE(staged->Lend(path, h, at, std::span<const uint8_t>(table.data() + at, n)));
      from = at + n;
    }
    ASSERT_TRUE(staged->SetLength(path, h, table.size()));
    ASSERT_GE(staged->BodyLength(), uint64_t{8} << 20) << "a unit of a rebuild's size";
    ASSERT_TRUE(unit.Commit());
    EXPECT_TRUE(SameBytes(fx.File("DHEADS1"), std::string(table.begin(), table.end())));
    EXPECT_EQ(FileHead(fx.dir / "DHEADJ.KRT"), std::string(32, '\0'));
  }
}

// A unit of large files that fails at a write of its second file, or at the files'
// syncs that wait until every file is written, is reported as not written but
// journalled: the next writer of the ledger completes it.
TEST(WriteUnit, AFailureAmongTheLargeFilesOfAUnitIsCompletedByTheNextWriter) {
  const std::vector<std::vector<uint8_t>> tables{LargeTable(0), LargeTable(1)};
  // The writes of a whole commit, the journal's end the last of them: the second
  // table's last pieces come just before that end.
  int commitWrites = 0;
  {
    FaultEnv env;
    IndexFixture fx(0, env);
    WriteUnit unit(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    ASSERT_NO_FATAL_FAILURE(StageLargeUnit(fx.s, tables));
    const int before = env.Writes();
    ASSERT_TRUE(unit.Commit());
    commitWrites = env.Writes() - before;
  }
  for (bool syncs : {false, true}) {
    SCOPED_TRACE(syncs ? "the files' syncs fail" : "a write of the second file fails");
    FaultEnv env;
    IndexFixture fx(0, env);
    WriteUnit unit(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    ASSERT_NO_FATAL_FAILURE(StageLargeUnit(fx.s, tables));
    if (syncs) {
      env.FailSyncsAfter(1);  // the journal's own sync passes
    } else {
      env.FailWritesAfter(commitWrites - 5);
    }
    EXPECT_FALSE(unit.Commit());
    EXPECT_TRUE(unit.Journalled());
    if (!syncs) EXPECT_FALSE(SameBytes(fx.File("DHEADS2"), std::string(tables[1].begin(), tables[1].end())));
    EXPECT_NE(FileHead(fx.dir / "DHEADJ.KRT"), std::string(32, '\0')) << "the journal stays for the next writer";
    env.FailWritesAfter(-1);
    env.FailSyncsAfter(-1);
    WriteUnit next(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(next.Begin());
    next.Abandon();
    EXPECT_TRUE(SameBytes(fx.File("DHEADS1"), std::string(tables[0].begin(), tables[0].end())));
    EXPECT_TRUE(SameBytes(fx.File("DHEADS2"), std::string(tables[1].begin(), tables[1].end())));
    EXPECT_EQ(fx.File("DHEADS1M").substr(0, 4), std::string("\x07\0\0\0", 4));
    EXPECT_EQ(FileHead(fx.dir / "DHEADJ.KRT"), std::string(32, '\0'));
  }
}

// A journal of an older build holds a record once for each time it was written and
// mirror values joined with the records between them: it is applied in the order
// written, the last write of a record winning.
TEST(Journal, AJournalHoldingARecordTwiceIsAppliedInTheOrderWritten) {
  IndexFixture fx;
  const std::string path = fx.dir / "DHEADS1M.KRT";
  std::string model(4096, '\x11');
  SetFile(path, model);
  WriteFileBytes(fx.dir / "DHEADJ.KRT", JournalOf({{'F', 0, 0, 0, "DHEADS1M.KRT"},
                                                   {'W', 0, 40, 0, "aaaa"},
                                                   {'W', 0, 32, 0, std::string(16, 'b')},
                                                   {'W', 0, 40, 0, "cccc"},
                                                   {'W', 0, 200, 0, "dddd"}}));
  ASSERT_TRUE(SettleJournal(fx.s, JournalLedger::kWaybill));
  model.replace(32, 16, std::string(16, 'b'));
  model.replace(40, 4, "cccc");
  model.replace(200, 4, "dddd");
  EXPECT_TRUE(SameBytes(ReadFileBytes(path), model));
}

// A unit whose own journal is not made sure of on the disk (its sync fails, or its
// write) is reported as not written, and nothing of it reaches the files afterwards:
// not at the next unit of this program, nor at another program's settling, even where
// the disk refused the journal's emptying too (this program then keeps it from being
// applied, and empties it at its next unit).
TEST(WriteUnit, AUnitWhoseOwnJournalSyncFailsNeverReachesTheFiles) {
  const struct {
    const char* name;
    int syncs, writes;  // allowed before the failures start, from the unit's commit on
    bool otherProgram;  // another program settles next (else this one's next unit)
  } cases[] = {
      {"the journal's sync fails; this program's next unit", 0, -1, false},
      {"the journal's sync fails; another program settles", 0, -1, true},
      {"the sync fails and so does the emptying; this program's next unit", 0, 1, false},
      {"the journal's write fails (a full disk)", -1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultEnv env;
    IndexFixture fx(0, env);
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(1), 1, false, 1));
    const std::string before = WaybillFiles(fx);
    {
      WriteUnit unit(fx.s, JournalLedger::kWaybill);
      ASSERT_TRUE(unit.Begin());
      ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(2), 2, false, 1));
      env.FailSyncsAfter(c.syncs);
      env.FailWritesAfter(c.writes);
      EXPECT_FALSE(unit.Commit());
      EXPECT_FALSE(unit.Journalled()) << "reported as not written";
      env.FailSyncsAfter(-1);
      env.FailWritesAfter(-1);
    }
    EXPECT_TRUE(SameBytes(WaybillFiles(fx), before));
    if (c.otherProgram) {
      Session other(fx.dir.Path(), env);
      SetDataFolderPaths(other, fx.dir.Path());
      ASSERT_TRUE(OpenKanriFiles(other) && OpenWaybillFileSet(other) && OpenKanriFile2(other) &&
                  OpenWaybillFileSet2(other));
      ASSERT_TRUE(SettleJournal(other, JournalLedger::kWaybill));
      EXPECT_TRUE(SameBytes(WaybillFiles(fx), before)) << "another program's settling applied it";
      continue;
    }
    // The next unit writes record 3 alone: record 2 of the failed unit never appears.
    ASSERT_TRUE(UpdateWaybillKeys(fx.s, {}, Head(3), 3, false, 1));
    EXPECT_TRUE(EmptyOrChained(FileHead(fx.dir / "DHEADJ.KRT")));
    ExpectTablesWhole(fx.s, 3, [](int32_t r) { return r != 2; });
    for (int k = 1; k <= 5; ++k)
      EXPECT_EQ(fx.File("DHEADS" + std::to_string(k) + "M").substr(4, 4), std::string(4, '\0'))
          << "record 2 has an entry in table " << k;
  }
}

// ---- units journalled by what undoes them ----

// Old files of every shape the undo journal must give back byte for byte: data runs
// and blank runs (longer than the reads it is made in, and shorter than a grain), a
// tail that ends inside a grain, an empty file, a missing one, and two records of the
// management file.
struct UndoFiles {
  std::string keys, mirror, dir, kanri;
  static UndoFiles Make(IndexFixture& fx) {
    UndoFiles f;
    f.keys = std::string(5000, 'k') + std::string(5u << 20, '\0') + "middle" + std::string(3000, '\0') +
             std::string(4096 * 3, 'x') + std::string(100, '\0') + "end";
    SetFile(fx.dir / "DHEADS1.KRT", f.keys);
    std::filesystem::remove(fx.dir / "DHEADS1M.KRT");
    SetFile(fx.dir / "DHEADS1S.KRT", "");
    f.kanri = fx.File("KANRI");
    return f;
  }
  void Expect(IndexFixture& fx) const {
    EXPECT_TRUE(SameBytes(fx.File("DHEADS1"), keys));
    EXPECT_TRUE(SameBytes(fx.File("DHEADS1M"), "")) << "the missing file comes back empty";
    EXPECT_TRUE(SameBytes(fx.File("DHEADS1S"), ""));
    EXPECT_TRUE(SameBytes(fx.File("KANRI"), kanri));
  }
  // A unit killed before its emptying left `left` as its journal: the next writer puts
  // these files back.
  void ExpectPutBackFrom(IndexFixture& fx, const std::string& journal, const std::string& left) const {
    SetFile(journal, left);
    Session next(fx.dir.Path());
    SetDataFolderPaths(next, fx.dir.Path());
    ASSERT_TRUE(SettleJournal(next, JournalLedger::kWaybill));
    CloseJournals(next);
    Expect(fx);
  }
};

std::vector<UndoUnit::Kept> UndoKept(IndexFixture& fx) {
  return {{fx.dir / "DHEADS1.KRT"}, {fx.dir / "DHEADS1M.KRT"}, {fx.dir / "DHEADS1S.KRT"},
          {fx.dir / "KANRI.KRT", 256, 512}};
}

// New bytes for each: a shorter key table, the missing file made, two records.
void NewUndoBytes(IndexFixture& fx, StagedWrites& w) {
  w.Reset(fx.s.DataFolder, -1);
  const std::string keys(3000, 'n'), mirror(9000, 'm'), records(512, 'r');
  auto bytes = [](const std::string& t) { return std::span(reinterpret_cast<const uint8_t*>(t.data()), t.size()); };
  ASSERT_TRUE(w.Add(fx.dir / "DHEADS1.KRT", 0, 0, bytes(keys)));
  ASSERT_TRUE(w.SetLength(fx.dir / "DHEADS1.KRT", 0, keys.size()));
  ASSERT_TRUE(w.Add(fx.dir / "DHEADS1M.KRT", 0, 0, bytes(mirror)));
  ASSERT_TRUE(w.SetLength(fx.dir / "DHEADS1M.KRT", 0, mirror.size()));
  ASSERT_TRUE(w.Add(fx.dir / "KANRI.KRT", 0, 256, bytes(records)));
}

// The journal an undo unit writes before it touches a file puts back every kept file
// as it was, however far the new bytes went: replayed by the next writer after a kill
// (here the journal as it stood while the files were new), or by the unit itself when
// it is abandoned. Committed, the new files stay and the journal is empty.
TEST(UndoUnit, ItsJournalPutsBackEveryKeptFileAsItWas) {
  for (Session::JournalMode mode : {Session::JournalMode::kSynced, Session::JournalMode::kOn}) {
    SCOPED_TRACE(mode == Session::JournalMode::kSynced ? "synced" : "not synced");
    IndexFixture fx;
    fx.s.Journals = mode;
    const UndoFiles old = UndoFiles::Make(fx);
    const std::string journal = fx.dir / "DHEADJ.KRT";
    std::string left, newKanri;
    {
      UndoUnit unit(fx.s, JournalLedger::kWaybill);
      ASSERT_TRUE(unit.Begin(UndoKept(fx)));
      ASSERT_TRUE(unit.Ready());
      StagedWrites w;
      ASSERT_NO_FATAL_FAILURE(NewUndoBytes(fx, w));
      ASSERT_TRUE(unit.Put(w));
      EXPECT_TRUE(SameBytes(fx.File("DHEADS1"), std::string(3000, 'n')));
      EXPECT_TRUE(SameBytes(fx.File("DHEADS1M"), std::string(9000, 'm')));
      newKanri = fx.File("KANRI");
      EXPECT_TRUE(SameBytes(newKanri.substr(256, 512), std::string(512, 'r')));
      left = ReadFileBytes(journal);
      ASSERT_EQ(left.substr(0, 8), "KRTJNL01");
      // The blank runs go as lengths.
      EXPECT_LT(left.size(), 64u * 1024);
      ASSERT_TRUE(unit.Commit());
    }
    EXPECT_EQ(FileHead(journal), std::string(32, '\0'));
    EXPECT_TRUE(SameBytes(fx.File("DHEADS1"), std::string(3000, 'n')));
    EXPECT_TRUE(SameBytes(fx.File("KANRI"), newKanri));
    // Killed before the emptying: the next writer puts the old files back.
    old.ExpectPutBackFrom(fx, journal, left);
    EXPECT_EQ(FileHead(journal), std::string(32, '\0'));
    // Abandoned after it wrote: the unit puts them back itself.
    {
      UndoUnit unit(fx.s, JournalLedger::kWaybill);
      ASSERT_TRUE(unit.Begin(UndoKept(fx)));
      StagedWrites w;
      ASSERT_NO_FATAL_FAILURE(NewUndoBytes(fx, w));
      ASSERT_TRUE(unit.Put(w));
      unit.Abandon();
    }
    old.Expect(fx);
    EXPECT_EQ(FileHead(journal), std::string(32, '\0'));
  }
}

// Whole files written each on a thread of its own (Take, Write, Cut): the new bytes and
// lengths, a blank run inside a file's old length written as zeros and one past it left
// unwritten, each file forced once at a synced commit and never otherwise, and the
// journal putting the old files back after a kill, after an abandon and after a write
// that failed. A file the unit keeps in part, or not at all, is refused.
struct WholeFiles {
  // The old key table is longer than 5 MB: its new blank run lies inside it; the new
  // mirror's lies past the end of a file that was missing.
  const std::string keys = std::string(4096, 'n') + std::string(5u << 20, '\0') + "tail";
  const std::string mirror = std::string(9000, 'm') + std::string(3u << 20, '\0') + "m";
  const std::string bases[3] = {"DHEADS1", "DHEADS1M", "DHEADS1S"};
  const std::string* news[3] = {&keys, &mirror, nullptr};
  int16_t handles[3] = {};
  explicit WholeFiles(IndexFixture& fx) {
    for (int i = 0; i < 3; ++i) {
      int err = 0;
      EXPECT_TRUE(fx.s.files.OpenBinaryFile("", fx.dir / (bases[i] + ".KRT"), handles[i], kRangeHigh, kAccessReadWrite,
                                            kLockShared, err));
    }
  }
  static std::span<const uint8_t> Bytes(const std::string* t) {
    return t ? std::span(reinterpret_cast<const uint8_t*>(t->data()), t->size()) : std::span<const uint8_t>();
  }
  // Takes every file, writes each on a thread of its own, and cuts them: whether all
  // of it went through.
  bool Write(UndoUnit& unit) {
    UndoUnit::WholeFile files[3];
    for (int i = 0; i < 3; ++i)
      if (!unit.Take(handles[i], files[i])) return false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back([&, i] { files[i].Write(Bytes(news[i])); });
    for (std::thread& t : threads) t.join();
    bool cut = true;
    for (int i = 0; i < 3; ++i) cut = unit.Cut(handles[i], files[i]) && cut;
    return cut;
  }
};

TEST(UndoUnit, WholeFilesWrittenOnThreadsOfTheirOwnAreNewAfterTheCommitAndOldOtherwise) {
  for (Session::JournalMode mode : {Session::JournalMode::kSynced, Session::JournalMode::kOn}) {
    SCOPED_TRACE(mode == Session::JournalMode::kSynced ? "synced" : "not synced");
    PowerCutEnv env;
    IndexFixture fx(0, env);
    fx.s.Journals = mode;
    const UndoFiles old = UndoFiles::Make(fx);
    WholeFiles whole(fx);
    const std::string journal = fx.dir / "DHEADJ.KRT";
    std::string left;
    {
      env.Start(fx.s.DataFolder);
      UndoUnit unit(fx.s, JournalLedger::kWaybill);
      ASSERT_TRUE(unit.Begin(UndoKept(fx)));
      ASSERT_TRUE(whole.Write(unit));
      EXPECT_TRUE(SameBytes(fx.File("DHEADS1"), whole.keys));
      EXPECT_TRUE(SameBytes(fx.File("DHEADS1M"), whole.mirror));
      EXPECT_TRUE(SameBytes(fx.File("DHEADS1S"), ""));
      struct stat st {};
      ASSERT_EQ(::stat((fx.dir / "DHEADS1M.KRT").c_str(), &st), 0);
      EXPECT_LT(static_cast<uint64_t>(st.st_blocks) * 512, whole.mirror.size() / 2)
          << "the blank run past the end is not written";
      left = ReadFileBytes(journal);
      ASSERT_EQ(left.substr(0, 8), "KRTJNL01");
      ASSERT_TRUE(unit.Commit());
      env.Stop();
    }
    for (const std::string& base : whole.bases) {
      const std::string path = fx.dir / (base + ".KRT");
      const auto syncs = std::count_if(env.Events().begin(), env.Events().end(), [&](const PowerCutEnv::Event& e) {
        return e.kind == PowerCutEnv::Event::kSync && e.path == path;
      });
      EXPECT_EQ(syncs, mode == Session::JournalMode::kSynced ? 1 : 0) << base;
    }
    EXPECT_EQ(FileHead(journal), std::string(32, '\0'));
    EXPECT_TRUE(SameBytes(fx.File("DHEADS1"), whole.keys));
    // Killed before the emptying: the next writer puts the old files back.
    old.ExpectPutBackFrom(fx, journal, left);
    // Abandoned after it wrote: the unit puts them back itself.
    {
      UndoUnit unit(fx.s, JournalLedger::kWaybill);
      ASSERT_TRUE(unit.Begin(UndoKept(fx)));
      ASSERT_TRUE(whole.Write(unit));
      unit.Abandon();
    }
    old.Expect(fx);
    EXPECT_EQ(FileHead(journal), std::string(32, '\0'));
    // A file kept in part (two management records) and one not kept at all.
    const int16_t kanri = fx.s.Handle(slot::kKanri + slot::kWrite);
    int16_t other = 0;
    int err = 0;
    ASSERT_TRUE(fx.s.files.OpenBinaryFile("", fx.dir / "DHEADS2.KRT", other, kRangeHigh, kAccessReadWrite, kLockShared, err));
    const std::string otherTable = fx.File("DHEADS2");
    for (int16_t refused : {kanri, other}) {
      UndoUnit unit(fx.s, JournalLedger::kWaybill);
      ASSERT_TRUE(unit.Begin(UndoKept(fx)));
      UndoUnit::WholeFile f;
      EXPECT_FALSE(unit.Take(refused, f));
      EXPECT_FALSE(unit.Commit());
      old.Expect(fx);
      EXPECT_TRUE(SameBytes(fx.File("DHEADS2"), otherTable));
    }
  }
  // A disk that fills up in the middle of the files' writes: the unit fails with that
  // failure and puts back every file.
  FaultEnv env;
  IndexFixture fx(0, env);
  const UndoFiles old = UndoFiles::Make(fx);
  WholeFiles whole(fx);
  for (int allowed : {0, 3, 6}) {
    SCOPED_TRACE("writes allowed: " + std::to_string(allowed));
    fx.s.files.ClearLastFailure();
    {
      UndoUnit unit(fx.s, JournalLedger::kWaybill);
      ASSERT_TRUE(unit.Begin(UndoKept(fx)));
      ASSERT_TRUE(unit.Ready());
      env.FailWritesAfter(allowed);
      EXPECT_FALSE(whole.Write(unit));
      env.FailWritesAfter(-1);
      EXPECT_EQ(fx.s.files.LastFailure(), kErrDiskFull);
      EXPECT_FALSE(unit.Commit());
    }
    old.Expect(fx);
    EXPECT_EQ(FileHead(fx.dir / "DHEADJ.KRT"), std::string(32, '\0'));
  }
}

// A file, a byte range or a length the journal does not keep is never written: the
// unit refuses the whole put, and abandoned leaves every file and no journal.
TEST(UndoUnit, AWriteOutsideWhatTheJournalKeepsIsRefused) {
  struct Case {
    const char* name;
    std::string path;
    uint64_t offset;
    bool length;
  };
  IndexFixture fx;
  const UndoFiles old = UndoFiles::Make(fx);
  const Case cases[] = {{"a file not kept", fx.dir / "DHEADS2.KRT", 0, false},
                        {"a record before the kept ones", fx.dir / "KANRI.KRT", 0, false},
                        {"bytes reaching past them", fx.dir / "KANRI.KRT", 600, false},
                        {"a length of a file kept in part", fx.dir / "KANRI.KRT", 256, true}};
  const std::string otherTable = fx.File("DHEADS2");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UndoUnit unit(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin(UndoKept(fx)));
    StagedWrites w;
    ASSERT_NO_FATAL_FAILURE(NewUndoBytes(fx, w));
    const std::string record(256, 'z');
    ASSERT_TRUE(w.Add(c.path, 0, c.offset, std::span(reinterpret_cast<const uint8_t*>(record.data()), record.size())));
    if (c.length) ASSERT_TRUE(w.SetLength(c.path, 0, 4096));
    EXPECT_FALSE(unit.Put(w));
    EXPECT_FALSE(unit.Commit());
    old.Expect(fx);
    EXPECT_TRUE(SameBytes(fx.File("DHEADS2"), otherTable));
    EXPECT_EQ(FileHead(fx.dir / "DHEADJ.KRT"), std::string(32, '\0'));
  }
}

// A full disk (or a sync that fails) while the undo journal is written: the unit is
// not ready, writes nothing, and leaves no journal a later writer would apply.
TEST(UndoUnit, AFullDiskWhileItsJournalIsWrittenLeavesEveryFileAndNoJournal) {
  FaultEnv env;
  IndexFixture fx(0, env);
  const UndoFiles old = UndoFiles::Make(fx);
  int journalWrites = 0;
  {
    const int before = env.Writes();
    UndoUnit unit(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin(UndoKept(fx)));
    ASSERT_TRUE(unit.Ready());
    journalWrites = env.Writes() - before;
  }
  ASSERT_GE(journalWrites, 3) << "the body in parts, then the header";
  for (int allowed = -1; allowed < journalWrites; ++allowed) {
    const bool syncFails = allowed < 0;
    SCOPED_TRACE(syncFails ? "the sync fails" : "writes allowed: " + std::to_string(allowed));
    if (syncFails) {
      env.FailSyncsAfter(0);
    } else {
      env.FailWritesAfter(allowed);
    }
    UndoUnit unit(fx.s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin(UndoKept(fx)));
    EXPECT_FALSE(unit.Ready());
    StagedWrites w;
    ASSERT_NO_FATAL_FAILURE(NewUndoBytes(fx, w));
    EXPECT_FALSE(unit.Put(w));
    EXPECT_FALSE(unit.Commit());
    env.FailWritesAfter(-1);
    env.FailSyncsAfter(-1);
    old.Expect(fx);
    // Whatever the journal holds now is dropped, never applied.
    const int writes = env.Writes();
    ASSERT_TRUE(SettleJournal(fx.s, JournalLedger::kWaybill));
    EXPECT_LE(env.Writes() - writes, 1);
    old.Expect(fx);
  }
}

// A file longer than any file of the suite (a damaged one, sparse) cannot be kept in a
// journal the next writer would apply: the unit is refused before it writes anything.
TEST(UndoUnit, AFileLongerThanAJournalCanPutBackIsRefusedBeforeAnythingIsWritten) {
  IndexFixture fx;
  const UndoFiles old = UndoFiles::Make(fx);
  const std::string huge = fx.dir / "DHEADS2.KRT";
  std::filesystem::resize_file(huge, uint64_t{1} << 40);
  std::vector<UndoUnit::Kept> kept = UndoKept(fx);
  kept.push_back({huge});
  UndoUnit unit(fx.s, JournalLedger::kWaybill);
  ASSERT_TRUE(unit.Begin(kept));
  EXPECT_FALSE(unit.Ready());
  EXPECT_FALSE(unit.Commit());
  old.Expect(fx);
  EXPECT_EQ(std::filesystem::file_size(huge), uint64_t{1} << 40);
  EXPECT_EQ(FileHead(fx.dir / "DHEADJ.KRT").find("KRTJNL01"), std::string::npos);
}

// A unit over the five mirror files of the waybill tables, on clean pages: three of
// them with many pieces, one with a few, one with a piece past its end (on a local
// folder all written by the pool's threads and this one, each taking the next file).
// `models` holds each file's bytes as the unit leaves them; `failAfter` writes are
// allowed once the unit begins.
struct ManyFilesUnit {
  FaultEnv env;
  TempDir dir;
  std::vector<std::string> models;
  bool committed = false, journalled = false;
  int failure = kErrNone;

  std::string PathOf(int k) const { return dir / ("DHEADS" + std::to_string(k + 1) + "M.KRT"); }

  // What the unit is told of the pages its files of many pieces lie on: clean (1) or
  // some dirty (-1).
  int pages = 1;
  // The data folder on this PC or on a share.
  bool local = true;

  void Run(int round, int failAfter) {
    env.SetLocal(local);
    env.MapWrites(true);
    env.PagesCleanAnswer(pages);
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path(), kManyLedgerRecords);
    for (int k = 0; k < kWaybillTables; ++k) {
      std::string model(96 * 1024, '\0');
      for (std::size_t i = 0; i < model.size(); ++i) model[i] = static_cast<char>((i * (7 + k) + round) % 251);
      SetFile(PathOf(k), model);
      models.push_back(model);
    }
    Session s(dir.Path(), env);
    SetDataFolderPaths(s, dir.Path());
    ASSERT_TRUE(OpenKanriFiles(s) && OpenWaybillFileSet(s) && OpenKanriFile2(s) && OpenWaybillFileSet2(s));
    WriteUnit unit(s, JournalLedger::kWaybill);
    ASSERT_TRUE(unit.Begin());
    auto put = [&](int k, uint64_t offset, const std::string& bytes) {
      std::string& model = models[k];
      if (model.size() < offset + bytes.size()) model.resize(offset + bytes.size(), '\0');
      model.replace(offset, bytes.size(), bytes);
      const int16_t h = s.Handle(WaybillTableDesc(k, 0).MirrorSlot(true));
      ASSERT_EQ(s.files.PutBytes(h, offset, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())),
                kErrNone);
    };
    const int pieces[kWaybillTables] = {40, 2, 23, 60, 5};
    for (int k = 0; k < kWaybillTables; ++k)
      for (int i = 0; i < pieces[k]; ++i) {
        // Scattered over the pages, some two on a page, some pages apart.
        const uint64_t offset = static_cast<uint64_t>((i * 53 + k * 11) % 90) * 1024 + 4 * static_cast<uint64_t>(i % 7);
        put(k, offset, std::string(4, static_cast<char>('A' + (i + k + round) % 26)));
      }
    put(1, models[1].size(), "endz");
    if (failAfter >= 0) env.FailWritesAfter(failAfter);
    s.files.ClearLastFailure();
    committed = unit.Commit();
    journalled = unit.Journalled();
    failure = s.files.LastFailure();
    env.FailWritesAfter(-1);
  }
};

TEST(WriteUnit, FilesOfManyPiecesOnCleanPagesWrittenSideBySideGetTheBytesOfTheirModels) {
  // The pool's threads take part when they are free in time: a few rounds, until one
  // of them has written.
  int elsewhere = 0;
  for (int round = 0; round < 20 && elsewhere == 0; ++round) {
    SCOPED_TRACE(round);
    ManyFilesUnit u;
    ASSERT_NO_FATAL_FAILURE(u.Run(round, -1));
    ASSERT_TRUE(u.committed);
    for (int k = 0; k < kWaybillTables; ++k) EXPECT_TRUE(SameBytes(ReadFileBytes(u.PathOf(k)), u.models[k])) << k;
    EXPECT_TRUE(EmptyOrChained(FileHead(u.dir / "DHEADJ.KRT")));
    elsewhere = u.env.WritesElsewhere();
  }
  EXPECT_GT(elsewhere, 0) << "no file was written on a thread of the pool";
}

// On a share every file is written by statements on the calling thread: neither the
// pool nor a map.
TEST(WriteUnit, FilesOfManyPiecesOnAShareAreWrittenByTheCallingThreadAlone) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ManyFilesUnit u;
    u.local = false;
    ASSERT_NO_FATAL_FAILURE(u.Run(round, -1));
    ASSERT_TRUE(u.committed);
    for (int k = 0; k < kWaybillTables; ++k) EXPECT_TRUE(SameBytes(ReadFileBytes(u.PathOf(k)), u.models[k])) << k;
    EXPECT_TRUE(EmptyOrChained(FileHead(u.dir / "DHEADJ.KRT")));
    EXPECT_EQ(u.env.WritesElsewhere(), 0);
    EXPECT_EQ(u.env.WriteMapAsks(), 0);
  }
}

// Where some of their pages are dirty (saves back to back), the files of many pieces
// are still handed to the pool, which copies their pieces in place through the map.
TEST(WriteUnit, FilesOfManyPiecesOnDirtyPagesWrittenInPlaceOnThePoolGetTheBytesOfTheirModels) {
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ManyFilesUnit u;
    u.pages = -1;
    ASSERT_NO_FATAL_FAILURE(u.Run(round, -1));
    ASSERT_TRUE(u.committed);
    for (int k = 0; k < kWaybillTables; ++k) EXPECT_TRUE(SameBytes(ReadFileBytes(u.PathOf(k)), u.models[k])) << k;
    EXPECT_TRUE(EmptyOrChained(FileHead(u.dir / "DHEADJ.KRT")));
  }
}

// Every write after the journal fails (a full disk), those of the pool's threads too:
// the unit fails with the disk's error, its journal stays whole, and the next writer
// of the ledger applies it, giving the unit's bytes.
TEST(WriteUnit, AWriteFailingOnAThreadOfThePoolFailsTheUnitAndLeavesItsJournalForTheNextWriter) {
  int elsewhere = 0;
  for (int round = 0; round < 20 && elsewhere == 0; ++round) {
    SCOPED_TRACE(round);
    ManyFilesUnit u;
    ASSERT_NO_FATAL_FAILURE(u.Run(round, 1));
    EXPECT_FALSE(u.committed);
    EXPECT_TRUE(u.journalled);
    EXPECT_EQ(u.failure, kErrDiskFull);
    EXPECT_EQ(FileHead(u.dir / "DHEADJ.KRT").substr(0, 8), "KRTJNL02") << "whole, as a chain's unit";
    elsewhere = u.env.WritesElsewhere();
    Session s(u.dir.Path(), u.env);
    SetDataFolderPaths(s, u.dir.Path());
    ASSERT_TRUE(OpenKanriFiles(s) && OpenWaybillFileSet(s) && OpenKanriFile2(s) && OpenWaybillFileSet2(s));
    ASSERT_TRUE(SettleJournal(s, JournalLedger::kWaybill));
    for (int k = 0; k < kWaybillTables; ++k) EXPECT_TRUE(SameBytes(ReadFileBytes(u.PathOf(k)), u.models[k])) << k;
    EXPECT_EQ(FileHead(u.dir / "DHEADJ.KRT"), std::string(32, '\0'));
  }
  EXPECT_GT(elsewhere, 0) << "no write failed on a thread of the pool";
}

}  // namespace
}  // namespace krt::test
