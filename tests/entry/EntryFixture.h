/*
 * Builds real files in a temporary folder with the program's own open, record and index calls, so
 * tests run the entry logic against data it could meet in use. EntryFolder owns the session and
 * numbers the records of each ledger from 1; its Add methods write the records, then bring the
 * counter and search keys into line with them. EntryHarness loads the settings from that folder,
 * lets a test change them, and has Start create the EntryCore with scripted services and a fixed
 * date. From then on it tracks the focused field itself, so that Click, Type, Enter and Key report
 * focus changes in the order a window would. Start has to come before any of these.
 */
#pragma once
// A data folder made by the test: the management file with its defaults, small ledgers
// with their search tables, stored waybills; and a driver that works the entry logic
// as a window does (focus moves reported as GotFocus and LostFocus).

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/Operator.h"
#include "common/RecordReaders.h"
#include "common/Settings.h"
#include "entry/EntryCore.h"
#include "index/BlockScheme.h"
#include "index/PartyTables.h"
#include "index/SearchRecords.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"
#include "management/KanriDefaults.h"
#include "support/TempDir.h"

namespace krt::test {

using namespace krt::entry;

// A fixed day keeps results that depend on the date the same on every run.
inline CivilDate FixedToday() { return {2024, 12, 30}; }

// Readings and addresses on call, counting what was asked.
class FakeReadings final : public ReadingService {
 public:
  // The name is noted before the answer is chosen, so refused requests count too. An empty
  // readingAnswer means no reading is found, and the caller's string is then left as it was.
  bool NameReading(std::string_view name, std::string& reading) override {
    names.emplace_back(name);
    if (readingAnswer.empty()) return false;
    reading = readingAnswer;
    return true;
  }
  // The result tells whether the service could be asked, not whether it found anything: with the
  // defaults it returns true and an empty candidate list. The candidates are copied out even when
  // available is false.
  bool AddressCandidates(std::string_view code, krt::AddressCandidates& out) override {
    codes.emplace_back(code);
    out = candidates;
    return available;
  }
  std::string readingAnswer;
  krt::AddressCandidates candidates;
  bool available = true;
  std::vector<std::string> names, codes;
};

// Each dialog answers at once with the record number the test set beforehand. The default 0 is no
// record of this fixture, whose numbers start at 1.
class FakeDialogs final : public EntryDialogs {
 public:
  int32_t PickCustomer() override { return customer; }
  int32_t PickRequester() override { return requester; }
  int32_t PickFarm() override { return farm; }
  int32_t PickGoods() override { return goods; }
  int32_t PickWaybill() override { return waybill; }
  int32_t PickRequesterCustomer(int32_t requesterRecNo) override {
    listedFor = requesterRecNo;
    return requesterCustomer;
  }
  int32_t customer = 0, requester = 0, farm = 0, goods = 0, waybill = 0, requesterCustomer = 0;
  int32_t listedFor = 0;  // the requester whose customer list was asked for
};

struct EntryFolder {
  explicit EntryFolder(int edition = 0, FileEnv& env = FileEnv::Posix()) : s(dir.Path(), env) {
    std::filesystem::create_directories(dir / "Data");
    SetDataFolderPaths(s, dir.Path());
    s.Edition = edition;
    // The management file must be on disk before the opens below, which expect to find it.
    auto image = BuildNewKanriImage(edition, 0, 0);
    WriteFileBytes(dir / "KANRI.KRT", std::string(image.begin(), image.end()));
    // EXPECT is used because a constructor cannot contain ASSERT. The chain stops at the first
    // open that fails.
    EXPECT_TRUE(OpenKanriFiles(s) && OpenGoodsFileSet(s) && OpenCustomerFileSet(s) && OpenRequesterFileSet(s));
    // The farm files are opened for edition 1 alone, so AddFarm needs a folder made with that
    // edition.
    if (edition == 1) {
      EXPECT_TRUE(OpenFarmFileSet(s));
    }
    EXPECT_TRUE(OpenWaybillFileSet(s));
    EXPECT_TRUE(OpenKanriFile2(s) && OpenGoodsFileSet2(s) && OpenCustomerFileSet2(s) && OpenRequesterFileSet2(s) &&
                OpenWaybillFileSet2(s));
    if (edition == 1) {
      EXPECT_TRUE(OpenFarmFileSet2(s));
    }
    s.SetOperator(&op);
    s.MessageTitle = "WaybillEntry";
  }

  // A failed ASSERT leaves only this helper; the Add method that called it carries on and the test
  // is marked as failed.
  template <class Rec>
  void Put(int slot, int32_t r, const Rec& rec) {
    ASSERT_EQ(PutSlotRecord(s, slot, r, rec.Bytes()), kErrNone);
  }
  void Insert(const TableDesc& desc, const SearchKeyEntry& e, int32_t r) {
    // The ledger holds record r, as its registration leaves the counter.
    KanriMgmtRecord counter;
    ASSERT_TRUE(ReadSlotRecord(s, slot::kKanri, desc.ledgerCounterRecord, counter));
    // The counter only ever rises. For a new customer 2 the first key table lifts it from 1 to 2,
    // and the remaining tables find 2 already there and write nothing.
    if (counter.Get(KanriMgmtRecord::a[0]) < r) {
      counter.Set(KanriMgmtRecord::a[0], r);
      ASSERT_EQ(PutSlotRecord(s, slot::kKanri, desc.ledgerCounterRecord, counter.Bytes()), kErrNone);
    }
    RetryRule retry(s.files);
    TableView v(s, desc, true, retry);
    // Flush runs only after a successful insert, and it must happen before the view goes, so that
    // later readers of the table find the entry.
    ASSERT_TRUE(InsertEntry(v, e, r) && v.Flush());
  }

  // A customer is spread over two records in two files that share one record number. Both are
  // filled before the keys are built, since the key source draws on the pair.
  int32_t AddCustomer(const std::string& no, const std::string& name, const std::string& phone = "",
                      const std::string& email = "", const std::string& reading = "", bool taxable = true) {
    // Counting up first makes the first record number 1.
    const int32_t r = ++customers;
    CustomerRecord c;
    CustomerRecord2 c2;
    c.Set(CustomerRecord::partyNo, no);
    c.Set(CustomerRecord::name, name);
    c.Set(CustomerRecord::reading, reading);
    c2.Set(CustomerRecord2::postal, "100-0001");
    c2.Set(CustomerRecord2::address[0], name + "の住所");
    c2.Set(CustomerRecord2::phone[0], phone);
    c2.Set(CustomerRecord2::email, email);
    c2.Set(CustomerRecord2::taxFlag, taxable ? 1 : 0);
    Put(slot::kCustomer, r, c);
    Put(slot::kCustomer2, r, c2);
    // One entry goes into each party table, all pointing to the same record r; a table left out
    // would make the customer unfindable by that key.
    for (int k = 0; k < kPartyTables; ++k)
      Insert(CustomerTableDesc(k), BuildPartyKeyEntry(k, CustomerKeySource(c, c2), r), r);
    return r;
  }
  // Unlike a customer, a requester fits in one record. Postal code and address are the same for
  // all of them, so tests tell requesters apart by number, name or phone.
  int32_t AddRequester(const std::string& no, const std::string& name, const std::string& phone = "") {
    const int32_t r = ++requesters;
    RequesterRecord q;
    q.Set(RequesterRecord::partyNo, no);
    q.Set(RequesterRecord::name, name);
    q.Set(RequesterRecord::phone[0], phone);
    q.Set(RequesterRecord::postal, "272-0034");
    q.Set(RequesterRecord::address[0], "千葉県市川市");
    Put(slot::kRequester, r, q);
    for (int k = 0; k < kPartyTables; ++k)
      Insert(RequesterTableDesc(k), BuildPartyKeyEntry(k, RequesterKeySource(q), r), r);
    return r;
  }
  int32_t AddGoods(const std::string& no, const std::string& name, int cool = 0, const std::string& spec = "") {
    const int32_t r = ++goods;
    GoodsRecord g;
    g.Set(GoodsRecord::goodsNo, no);
    g.Set(GoodsRecord::goodsName, name);
    g.Set(GoodsRecord::spec, spec);
    // The code is derived from the number but differs from it, "12" giving "C12", so a test
    // notices when the two fields are mixed up.
    g.Set(GoodsRecord::goodsCode, "C" + no);
    g.Set(GoodsRecord::coolKind, cool);
    Put(slot::kGoods, r, g);
    SearchKeyEntry e;
    e.Set(GoodsKeyFields::key, no);
    e.Set(GoodsKeyFields::recordNo, r);
    e.Set(GoodsKeyFields::nameHead, name);
    Insert(GoodsTableDesc(0), e, r);
    return r;
  }
  // A farm whose designated goods (PLACE1) are `designated`; the twenty numbers inside
  // PLACE hold `inside`, which must not be used.
  int32_t AddFarm(const std::string& no, const std::string& name, std::vector<int32_t> designated,
                  std::vector<int32_t> inside = {}) {
    const int32_t r = ++farms;
    FarmRecord f;
    FarmRecord1 list;
    f.Set(FarmRecord::partyNo, no);
    f.Set(FarmRecord::name, name);
    f.Set(FarmRecord::postal, "005-0001");
    f.Set(FarmRecord::address, "北海道札幌市南区");
    f.Set(FarmRecord::phone, "011-000-0000");
    // Numbers fill the list from index 0 and nothing here checks the length, so a caller must not
    // pass more than the record's list can hold.
    for (std::size_t i = 0; i < designated.size(); ++i) list.Set(FarmRecord1::goodsList[i], designated[i]);
    for (std::size_t i = 0; i < inside.size(); ++i) f.Set(FarmRecord::goodsList20[i], inside[i]);
    Put(slot::kFarm, r, f);
    Put(slot::kFarm1, r, list);
    SearchKeyEntry e;
    e.Set(FarmKeyFields::key, no);
    e.Set(FarmKeyFields::recordNo, r);
    e.Set(FarmKeyFields::name, name);
    Insert(FarmTableDesc(0), e, r);
    return r;
  }
  // A stored waybill with its own number and lines, and its five key entries.
  int32_t AddWaybill(int64_t ownNo, WaybillHeadRecord h, std::vector<WaybillLineRecord> lines = {}) {
    // The head and lines are taken by value, so the numbers filled in below do not reach the
    // caller's copies.
    const int32_t r = ++waybills;
    h.Set(WaybillHeadRecord::ownNo, CurrencyFromWhole(ownNo));
    for (std::size_t l = 0; l < lines.size(); ++l) {
      // Lines have their own running number. If the first waybill has two lines, they are line
      // records 1 and 2, and the second waybill's first line is record 3 although its head is
      // record 2; lineRecNo in the head is what ties them together.
      const int32_t lr = ++waybillLines;
      lines[l].Set(WaybillLineRecord::lineNo, static_cast<uint8_t>(l + 1));
      Put(slot::kWaybillLine, lr, lines[l]);
      h.Set(WaybillHeadRecord::lineRecNo[l], lr);
    }
    // The head is written after its lines, when its links to them are complete.
    Put(slot::kWaybillHead, r, h);
    // The waybill counter counts the head, as the save leaves it.
    KanriMgmtRecord counter;
    EXPECT_TRUE(ReadSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, counter));
    if (counter.Get(KanriMgmtRecord::a[0]) < r) {
      counter.Set(KanriMgmtRecord::a[0], r);
      EXPECT_EQ(PutSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, counter.Bytes()), kErrNone);
    }
    // The keys are built from the finished head, so this has to follow the own number and the line
    // links.
    for (int16_t k = 0; k < kWaybillTables; ++k)
      EXPECT_TRUE(InsertWaybillKey(s, k, BuildWaybillKeyEntry(k, h, r, static_cast<int>(lines.size()), 0), r));
    return r;
  }

  // The folder is declared before the session because the session is constructed from its path; it
  // also outlives the session, as members are destroyed in reverse order.
  TempDir dir;
  Session s;
  ScriptedOperator op;
  // The last record number given out in each ledger, which is also how many the test has added.
  int32_t customers = 0, requesters = 0, goods = 0, farms = 0, waybills = 0, waybillLines = 0;
};

// The logic over a folder, driven as a window drives it.
struct EntryHarness {
  explicit EntryHarness(int edition = 0, FileEnv& env = FileEnv::Posix()) : folder(edition, env) {
    std::string failed;
    EXPECT_TRUE(LoadEntrySettings(folder.s, settings, failed)) << failed;
  }
  // This and the setters below change the loaded settings in memory only; the folder's management
  // file keeps its defaults.
  void SetItem(int i, uint8_t v) { settings.items.Set(KanriByteRecord::v[static_cast<std::size_t>(i)], v); }
  void SetStop(int i, uint8_t v) { settings.focusStop.Set(KanriByteRecord::v[static_cast<std::size_t>(i)], v); }
  void SetOrder(int i, uint8_t v) { settings.focusOrder.Set(KanriByteRecord::v[static_cast<std::size_t>(i)], v); }
  void SetOption(int i, uint8_t v) { settings.entryOptions.Set(KanriMgmtRecord::f[static_cast<std::size_t>(i)], v); }
  void SetAmount(int i, int32_t v) { settings.amounts.Set(KanriMgmtRecord::a[static_cast<std::size_t>(i)], v); }
  void SetBand(int i, int32_t v) { settings.codFeeBands.Set(KanriMgmtRecord::a[static_cast<std::size_t>(i)], v); }

  // May be called again to begin with a fresh core on the same folder and settings; references to
  // the earlier core, its form or its buffers are then no longer valid.
  EntryCore& Start(const std::string& inputState = "102") {
    core = std::make_unique<EntryCore>(folder.s, settings, readings, dialogs, FixedToday);
    core->SetInputState(inputState);
    core->Start();
    // The logic has placed the first focus itself, so the harness takes it over and reports the
    // GotFocus a window would send.
    current = core->Form().Focus();
    core->GotFocus(current);
    return *core;
  }
  EntryForm& Form() { return core->Form(); }
  WaybillHeadRecord& Head() { return core->Buffers().Edited(); }

  // Follows the focus the logic placed, reporting each move.
  void Settle() {
    // At most ten moves are followed, so fields that keep sending the focus to each other cannot
    // loop forever.
    for (int i = 0; i < 10 && !(core->Form().Focus() == current); ++i) {
      FieldRef old = current;
      core->LostFocus(old);
      // LostFocus may itself move the focus. If it puts it back on the old field, no GotFocus is
      // reported and the loop ends; otherwise the field that holds the focus now is entered, which
      // need not be the one first aimed at.
      if (!(core->Form().Focus() == old)) {
        current = core->Form().Focus();
        core->GotFocus(current);
      }
    }
  }
  // The operator puts the focus into a field (by mouse or Tab).
  void Click(FieldRef f) {
    // A click into the field that already has the focus is no move, so nothing is reported.
    if (f == current) return;
    // An option field must pass its check before it can be left; if refused, the focus stays where
    // it was.
    if (current.group == FieldGroup::kOption && !core->Validate(current)) return;
    core->LostFocus(current);
    // The new focus is noted after LostFocus, so the operator's choice wins over a move made
    // there. What GotFocus then moves is followed by Settle.
    core->Form().NoteFocus(f);
    current = f;
    core->GotFocus(f);
    Settle();
  }
  // The text arrives whole in a single TextEdited call, not key by key.
  void Type(FieldRef f, const std::string& text) {
    Click(f);
    core->TextEdited(f, text);
  }
  // The returned result is that of the key itself; focus moves it caused have already been
  // reported by then.
  KeyResult Enter(FieldRef f) {
    Click(f);
    KeyResult r = core->Enter(f);
    Settle();
    return r;
  }
  KeyResult Key(FieldRef f, int vk) {
    Click(f);
    KeyResult r = core->KeyDown(f, vk);
    Settle();
    return r;
  }
  const std::string& Text(FieldRef f) { return core->Form().Text(f); }

  // The core is declared after everything it is given, so it is destroyed before the folder,
  // settings and fakes.
  EntryFolder folder;
  EntrySettings settings;
  FakeReadings readings;
  FakeDialogs dialogs;
  std::unique_ptr<EntryCore> core;
  FieldRef current;
};

inline FieldRef Cust(int n) { return {FieldGroup::kCustomer, n}; }
inline FieldRef Req(int n) { return {FieldGroup::kRequester, n}; }
inline FieldRef Goods(int n) { return {FieldGroup::kGoods, n}; }
inline FieldRef Opt(int n) { return {FieldGroup::kOption, n}; }
inline FieldRef Hdr(int n) { return {FieldGroup::kHeader, n}; }
// Farm fields belong to the group called kPlace in the form, and their details to kPlaceDetail.
inline FieldRef Farm(int n) { return {FieldGroup::kPlace, n}; }
inline FieldRef Detail(int n) { return {FieldGroup::kPlaceDetail, n}; }
inline FieldRef OwnNo() { return {FieldGroup::kOwnNo, 0}; }

}  // namespace krt::test
