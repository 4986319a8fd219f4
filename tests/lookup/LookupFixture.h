/*
 * Sets up a temporary data folder for the lookup tests and fills it record by record. The
 * constructor creates the data set, points the session's paths at it and opens the files in two
 * groups. The store helpers turn texts into a record, write it through Put and then update the
 * search keys under the same record number, so a list on the same session can find the row by key
 * and read its texts from the ledger.
 */
#pragma once
// A data folder with every ledger, the waybills and the management file open (standing
// handles and write sets), and helpers that store records with their search keys as
// the programs that write them do.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/LedgerRecords.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "index/GoodsFarmKeys.h"
#include "index/PartyTables.h"
#include "index/WaybillKeys.h"
#include "support/TempDir.h"

namespace krt::test {

struct LookupFolder {
  // A test that needs file errors passes its own FaultEnv and declares it before the folder, so it
  // outlives the session that uses it.
  explicit LookupFolder(int edition = 0, FileEnv& env = FileEnv::Posix()) : s(dir.Path(), env) {
    std::filesystem::create_directories(dir / "Data");
    MakeDataSet(dir.Path(), kManyLedgerRecords);
    SetDataFolderPaths(s, dir.Path());
    s.Edition = edition;
    s.MessageTitle = "顧客登録";
    EXPECT_TRUE(OpenKanriFiles(s) && OpenGoodsFileSet(s) && OpenCustomerFileSet(s) && OpenRequesterFileSet(s) &&
                OpenFarmFileSet(s) && OpenWaybillFileSet(s));
    EXPECT_TRUE(OpenKanriFile2(s) && OpenGoodsFileSet2(s) && OpenCustomerFileSet2(s) && OpenRequesterFileSet2(s) &&
                OpenFarmFileSet2(s) && OpenWaybillFileSet2(s));
    // A pause that returns at once keeps waits on the session's files from slowing the tests.
    s.files.SetPauseFunction([](int) {});
  }

  template <class Record>
  void Put(int slot, int32_t r, const Record& rec) {
    // The file has to reach record r before the write. A failed ASSERT leaves only this helper:
    // the test is marked failed, but the caller runs on.
    ASSERT_TRUE(ExtendSlotFile(s, slot, r));
    ASSERT_EQ(PutSlotRecord(s, slot, r, rec.Bytes()), kErrNone);
  }

  // A waybill head r with its five keys; deleted heads are marked in their keys too.
  void Waybill(int32_t r, const std::string& ownText, const std::string& reception, const std::string& consignee,
               bool deleted = false, const std::string& delivery = "", const std::string& desired = "") {
    WaybillHeadRecord h;
    // ownText must start with a number, since std::stoll throws on empty or other text.
    h.Set(WaybillHeadRecord::ownNo, CurrencyFromWhole(std::stoll(ownText)));
    h.Set(WaybillHeadRecord::ownNoText, ownText);
    h.Set(WaybillHeadRecord::receptionDate, reception);
    h.Set(WaybillHeadRecord::deliveryDate, delivery);
    h.Set(WaybillHeadRecord::desiredDate, desired);
    h.Set(WaybillHeadRecord::consigneeName, consignee);
    h.Set(WaybillHeadRecord::requesterName, "依頼主" + ownText);
    h.Set(WaybillHeadRecord::deleted, deleted ? 1 : 0);
    Put(slot::kWaybillHead, r, h);
    ASSERT_TRUE(UpdateWaybillKeys(s, {}, h, r, false, 0));
    // The keys are written as live first and marked afterwards. A test that wants only the head
    // deleted rewrites the head alone with Put.
    if (deleted) ASSERT_TRUE(MarkWaybillKeysDeleted(s, r));
  }

  void Customer(int32_t r, const std::string& no, const std::string& name, const std::string& phone = "",
                const std::string& reading = "") {
    CustomerRecord c;
    CustomerRecord2 c2;
    c.Set(CustomerRecord::partyNo, no);
    c.Set(CustomerRecord::name, name);
    c.Set(CustomerRecord::reading, reading);
    c2.Set(CustomerRecord2::phone[0], phone);
    c2.Set(CustomerRecord2::address[0], "東京都");
    c2.Set(CustomerRecord2::address[1], "港区");
    c2.Set(CustomerRecord2::address[2], "1-2-3");
    Put(slot::kCustomer, r, c);
    Put(slot::kCustomer2, r, c2);
    // The keys draw on both halves, the name from c and the phone from c2, so both are stored
    // under the same r.
    ASSERT_TRUE(UpdatePartyKeys(s, PartyLedger::kCustomer, CustomerKeySource(c, c2), r));
  }

  void Goods(int32_t r, const std::string& no, const std::string& name, int32_t cool, const std::string& spec = "") {
    GoodsRecord g;
    g.Set(GoodsRecord::goodsNo, no);
    g.Set(GoodsRecord::goodsName, name);
    g.Set(GoodsRecord::spec, spec);
    g.Set(GoodsRecord::coolKind, cool);
    Put(slot::kGoods, r, g);
    ASSERT_TRUE(UpdateGoodsKeys(s, g, r));
  }

  void Farm(int32_t r, const std::string& no, const std::string& name, const std::string& phone) {
    FarmRecord p;
    p.Set(FarmRecord::partyNo, no);
    p.Set(FarmRecord::name, name);
    p.Set(FarmRecord::phone, phone);
    p.Set(FarmRecord::address, "静岡県牧之原市");
    Put(slot::kFarm, r, p);
    ASSERT_TRUE(UpdateFarmKeys(s, p, r));
  }

  TempDir dir;
  // Declared after dir because it is built from dir's path, and so it is destroyed before the
  // folder goes.
  Session s{dir.Path()};
};

}  // namespace krt::test
