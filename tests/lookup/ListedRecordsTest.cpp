// The records of a list's rows read together: the same bytes as one read per record,
// in any order and with repeats, on a share and in place on a local folder; neighbours
// in one statement; what another program writes or locks meanwhile is seen.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "LookupFixture.h"
#include "common/Cp932.h"
#include "common/Text.h"
#include "index/LedgerLookups.h"
#include "lookup/ListedRecords.h"
#include "lookup/LookupList.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

CustomerRecord Named(const std::string& name) {
  CustomerRecord c;
  c.Set(CustomerRecord::partyNo, name);
  c.Set(CustomerRecord::name, name);
  return c;
}

// The columns trim a field before decoding it: the same text as decoding the whole
// field and trimming it, whatever bytes it holds (lone lead bytes, NULs, spaces).
TEST(ListedRecords, ShownTextIsTheDecodedFieldTrimmed) {
  std::mt19937 rng(11);
  const uint8_t pool[] = {' ', ' ', ' ', 0, 'a', '1', 0x82, 0xA0, 0x88, 0x9F, 0xB1, 0xE0, 0xFC, 0x40, 0x7F, 0x81};
  for (int i = 0; i < 20000; ++i) {
    std::string raw(1 + rng() % 12, ' ');
    for (char& c : raw) c = static_cast<char>(pool[rng() % sizeof pool]);
    EXPECT_EQ(ShownFieldText(raw), FieldText(FromCp932(raw), kTrimBoth)) << i;
  }
  EXPECT_EQ(ShownFieldText("\x8e\x52\x93\x63   "), "山田");
}

TEST(ListedRecords, GiveWhatOneReadPerRecordGives) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local folder" : "share");
    FaultEnv env;
    env.SetLocal(local);
    LookupFolder f(0, env);
    constexpr int32_t kRecords = 300;
    for (int32_t r = 1; r <= kRecords; ++r) f.Put(slot::kCustomer, r, Named("客" + std::to_string(r)));
    std::mt19937 rng(5);
    std::vector<int32_t> wanted = {0, -4, kRecords, kRecords + 1, kRecords + 500, 7, 7, 8, 1};
    for (int i = 0; i < 200; ++i) wanted.push_back(1 + static_cast<int32_t>(rng() % kRecords));
    std::vector<CustomerRecord> got;
    std::vector<bool> read;
    EXPECT_FALSE(ReadListedRecords(f.s, slot::kCustomer, wanted, got, read)) << "record numbers below 1";
    ASSERT_EQ(got.size(), wanted.size());
    for (std::size_t i = 0; i < wanted.size(); ++i) {
      CustomerRecord one;
      const bool single = ReadSlotRecord(f.s, slot::kCustomer, wanted[i], one);
      EXPECT_EQ(read[i], single) << wanted[i];
      EXPECT_TRUE(got[i] == one) << wanted[i] << ": past the end reads blank";
    }
    std::vector<int32_t> none;
    EXPECT_TRUE(ReadListedRecords(f.s, slot::kCustomer, none, got, read));
    CloseSlot(f.s, slot::kCustomer);
    const std::vector<int32_t> one = {1};
    EXPECT_FALSE(ReadListedRecords(f.s, slot::kCustomer, one, got, read)) << "a slot without its file";
    EXPECT_EQ(read, std::vector<bool>{false});
  }
}

// Statements a list's search issues: the search table's few, then the records' runs
// (none on a local folder, where they are read in place).
TEST(ListedRecords, AListOf200RowsReadsItsRecordsInRuns) {
  struct Case {
    const char* name;
    LookupKind kind;
    bool local;
    int32_t spacing;  // record numbers of the listed rows this far apart
    int mostReads;
  } cases[] = {
      {"waybills on a share, neighbours", LookupKind::kWaybills, false, 1, 8},
      {"waybills on a share, every 10th head", LookupKind::kWaybills, false, 10, 8},
      {"customers on a share, neighbours", LookupKind::kCustomers, false, 1, 8},
      {"customers on a share, every 20th record", LookupKind::kCustomers, false, 20, 8},
      {"waybills on a local folder", LookupKind::kWaybills, true, 10, 2},
      {"customers on a local folder", LookupKind::kCustomers, true, 20, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultEnv env;
    env.SetLocal(c.local);
    LookupFolder f(0, env);
    for (int32_t i = 0; i < 210; ++i) {
      const int32_t r = 1 + i * c.spacing;
      if (c.kind == LookupKind::kWaybills) {
        f.Waybill(r, std::to_string(1000 + i), "20261201", "客" + std::to_string(i));
      } else {
        f.Customer(r, "A" + std::to_string(1000000 + i), "客" + std::to_string(i));
      }
    }
    LookupMemory memory;
    LookupList list(f.s, c.kind, memory);
    list.Search("");  // the search tables' maps and buffers, as a dialog's first search
    const int before = env.Reads();
    ASSERT_TRUE(list.Search(""));
    EXPECT_LE(env.Reads() - before, c.mostReads) << "one statement per record would be 200 or 400";
    ASSERT_EQ(list.Rows().size(), 200u);
    EXPECT_TRUE(list.Complete());
    EXPECT_EQ(list.Rows()[199].recordNo, 1 + 199 * c.spacing);
    EXPECT_EQ(list.Rows()[199].cells[1], "客199") << "the consignee or the name";
  }
}

TEST(ListedRecords, ListsShowWhatAnotherProgramWroteOrLocked) {
  for (bool local : {false, true}) {
    SCOPED_TRACE(local ? "local folder" : "share");
    FaultEnv env;
    env.SetLocal(local);
    LookupFolder f(0, env);
    for (int32_t r = 1; r <= 5; ++r) f.Customer(r, "A000000" + std::to_string(r), "客" + std::to_string(r));
    LookupMemory memory;
    LookupList list(f.s, LookupKind::kCustomers, memory);
    ASSERT_TRUE(list.Search(""));
    ASSERT_EQ(list.Rows().size(), 5u);

    // Another program changes record 2 and adds records past the end the last search saw.
    Session other(f.dir.Path());
    SetDataFolderPaths(other, f.dir.Path());
    ASSERT_TRUE(OpenKanriFiles(other) && OpenCustomerFileSet(other));
    ASSERT_EQ(PutSlotRecord(other, slot::kCustomer, 2, Named("書き換えた").Bytes()), kErrNone);
    f.Customer(400, "A0000006", "新しい客");
    ASSERT_TRUE(list.Search(""));
    ASSERT_EQ(list.Rows().size(), 6u);
    EXPECT_EQ(list.Rows()[1].cells[1], "書き換えた");
    EXPECT_EQ(list.Rows()[5].cells[1], "新しい客");
    EXPECT_TRUE(list.Complete());

    // A record locked elsewhere keeps its row, blank; its neighbours are read.
    const uint64_t L = static_cast<uint64_t>(SlotInfoOf(slot::kCustomer).recordLength);
    LockHolder lock(f.s.files.PathOf(f.s.Handle(slot::kCustomer)), 2 * L, L);
    ASSERT_TRUE(lock.Locked());
    ASSERT_TRUE(list.Search(""));
    ASSERT_EQ(list.Rows().size(), 6u);
    EXPECT_FALSE(list.Complete());
    EXPECT_EQ(list.Rows()[2].cells[1], "") << "record 3";
    EXPECT_EQ(list.Rows()[3].cells[1], "客4");
    EXPECT_EQ(list.Rows()[1].cells[1], "書き換えた");
  }
}

}  // namespace
}  // namespace krt::test
