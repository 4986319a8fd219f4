// The write-back of a waybill's consignee and requester: first parties of empty
// ledgers, updates that keep what the waybill does not carry, the requester's list of
// customers, a lock held by another process, the end of the automatic numbers, and a
// save that failed part-way and is repeated.

#include <gtest/gtest.h>

#include "LedgerFixture.h"
#include "common/Cp932.h"
#include "index/BlockScheme.h"
#include "index/TableView.h"
#include "ledgers/PartyWriteBack.h"
#include "registration/RecordWrite.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

using H = WaybillHeadRecord;

const Consignee kYamada{"山田商店", "ヤマダショウテン", "100-0001", "東京都千代田区千代田１－１", "03-1234-5678", "", -1};
const Sender kSato{"佐藤農園", "サトウノウエン", "060-0001", "北海道札幌市中央区", "011-222-3333", "sato@example.jp"};

std::string Raw(std::span<const uint8_t> bytes, std::size_t offset, std::size_t length) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + offset), length);
}

TEST(WriteBack, FirstCustomerOfAnEmptyLedgerGetsRecordOneAndNumberA0000001) {
  LedgerFolder f;
  WaybillHeadRecord head = Waybill(kYamada);
  PartyWriteBackResult result;
  ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
  EXPECT_EQ(result.failedParty, WaybillParty::kNone);
  EXPECT_EQ(head.Get(H::customerRecNo), 1);
  EXPECT_EQ(f.Counter(2, 0), 1);
  EXPECT_EQ(f.Counter(2, 9), 1);

  CustomerRecord c;
  CustomerRecord2 c2;
  ASSERT_TRUE(ReadCustomerRecord(f.s, 1, c, c2));
  EXPECT_EQ(c.Trimmed(CustomerRecord::partyNo), "A0000001");
  EXPECT_EQ(c.Trimmed(CustomerRecord::name), "山田商店");
  EXPECT_EQ(c2.Trimmed(CustomerRecord2::address[0]), "東京都千代田区千代田１－１");
  EXPECT_EQ(c2.Get(CustomerRecord2::taxFlag), 1);

  // Every customer table has its first block: slot 101, mirror 1 = 101, a(0) = a(1) = 1.
  const char* keys[] = {"A0000001", "山田商店", "0312345678", "", "ﾔﾏﾀﾞｼｮｳﾃﾝ"};
  for (int k = 0; k < kPartyTables; ++k) {
    TableDesc d = PartyTableDesc(PartyLedger::kCustomer, k);
    EXPECT_EQ(f.Counter(d.counterRecord, 0), 1) << d.name;
    EXPECT_EQ(f.Counter(d.counterRecord, 1), 1) << d.name;
    SearchDirEntry dir;
    SearchKeyEntry e;
    SearchMirrorEntry m;
    ASSERT_EQ(GetSlotRecord(f.s, d.DirSlot(false), 1, dir.Bytes()), kErrNone);
    ASSERT_EQ(GetSlotRecord(f.s, d.KeySlot(false), 101, e.Bytes()), kErrNone);
    ASSERT_EQ(GetSlotRecord(f.s, d.MirrorSlot(false), 1, m.Bytes()), kErrNone);
    EXPECT_EQ(dir.Get(PartyDirFields::firstSlot), 101) << d.name;
    EXPECT_EQ(dir.Get(PartyDirFields::lastSlot), 101) << d.name;
    EXPECT_EQ(dir.Trimmed(PartyDirFields::firstKey), keys[k]) << d.name;
    EXPECT_EQ(dir.Trimmed(PartyDirFields::lastKey), keys[k]) << d.name;
    EXPECT_EQ(e.Trimmed(PartyKeyFields::key), keys[k]) << d.name;
    EXPECT_EQ(e.Get(PartyKeyFields::recordNo), 1) << d.name;
    EXPECT_EQ(e.Trimmed(PartyKeyFields::nameHead), "山田商店") << d.name;
    EXPECT_EQ(m.Get(SearchMirrorEntry::slot), 101) << d.name;
  }
  // An empty requester block writes nothing of the requester ledger.
  EXPECT_EQ(f.File("IRAINUSHI"), "");
  EXPECT_EQ(f.Counter(42, 0), 0);
  EXPECT_TRUE(f.WriteSetClosed());
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, problem)) << problem;
}

TEST(WriteBack, AStoredCustomerKeepsEveryFieldTheWaybillDoesNotCarry) {
  LedgerFolder f;
  WaybillHeadRecord head = Waybill(kYamada);
  PartyWriteBackResult result;
  ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
  ASSERT_TRUE(WriteBackWaybillParties(f.s, head = Waybill({"鈴木", "", "", "", "", ""}), result));  // record 2

  // What only the registration program writes: leading bytes, the field and numbers
  // after the reading, phone 2, remarks, the numbers after them, flags 0 and 2-9.
  CustomerRecord c;
  CustomerRecord2 c2;
  ASSERT_TRUE(ReadCustomerRecord(f.s, 1, c, c2));
  for (std::size_t i = 0; i < 8; ++i) c.Bytes()[i] = static_cast<uint8_t>(0xA0 + i);
  for (std::size_t i = 116; i < 126; ++i) c.Bytes()[i] = static_cast<uint8_t>(i);
  c2.Set(CustomerRecord2::phone[1], "090-0000-1111");
  c2.Set(CustomerRecord2::remarks[0], "午前着");
  c2.Set(CustomerRecord2::remarks[1], "置き配可");
  for (std::size_t i = 368; i < 382; ++i) c2.Bytes()[i] = static_cast<uint8_t>(i - 300);
  for (std::size_t i = 0; i < 10; ++i) c2.Bytes()[382 + i] = static_cast<uint8_t>(i + 1);
  ASSERT_EQ(PutSlotRecord(f.s, slot::kCustomer, 1, c.Bytes()), kErrNone);
  ASSERT_EQ(PutSlotRecord(f.s, slot::kCustomer2, 1, c2.Bytes()), kErrNone);

  // Picked from the ledger and edited on the waybill: new address and e-mail, no tax.
  Consignee edited = kYamada;
  edited.address1 = "大阪府大阪市北区梅田";
  edited.email = "ＹＡＭＡＤＡ＠ｅｘ．ｊｐ";
  edited.tax = 0;
  head = Waybill(edited);
  head.Set(H::customerRecNo, 1);
  ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
  EXPECT_EQ(head.Get(H::customerRecNo), 1);
  EXPECT_EQ(f.Counter(2, 0), 2) << "no record added";
  EXPECT_EQ(f.Counter(2, 9), 2) << "no number given out";

  CustomerRecord n;
  CustomerRecord2 n2;
  ASSERT_TRUE(ReadCustomerRecord(f.s, 1, n, n2));
  EXPECT_EQ(Raw(n.Bytes(), 0, 8), Raw(c.Bytes(), 0, 8));
  EXPECT_EQ(Raw(n.Bytes(), 116, 10), Raw(c.Bytes(), 116, 10));
  EXPECT_EQ(n.Trimmed(CustomerRecord::partyNo), "A0000001");
  EXPECT_EQ(n2.Trimmed(CustomerRecord2::phone[1]), "090-0000-1111");
  EXPECT_EQ(Raw(n2.Bytes(), 268, 114), Raw(c2.Bytes(), 268, 114));
  EXPECT_EQ(n2.Get(CustomerRecord2::flags[0]), 1);
  EXPECT_EQ(n2.Get(CustomerRecord2::taxFlag), 0) << "the tax flag comes from the waybill";
  EXPECT_EQ(Raw(n2.Bytes(), 384, 8), Raw(c2.Bytes(), 384, 8));
  EXPECT_EQ(n2.Trimmed(CustomerRecord2::address[0]), "大阪府大阪市北区梅田");
  EXPECT_EQ(n2.Trimmed(CustomerRecord2::email), "ＹＡＭＡＤＡ＠ｅｘ．ｊｐ") << "stored as typed";

  // The e-mail key moved to its narrowed text; the name entry was rewritten in place.
  TableDesc mail = PartyTableDesc(PartyLedger::kCustomer, kPartyEmailKey);
  SearchKeyEntry e;
  SearchMirrorEntry m;
  ASSERT_EQ(GetSlotRecord(f.s, mail.MirrorSlot(false), 1, m.Bytes()), kErrNone);
  ASSERT_EQ(GetSlotRecord(f.s, mail.KeySlot(false), m.Get(SearchMirrorEntry::slot), e.Bytes()), kErrNone);
  EXPECT_EQ(e.Trimmed(PartyKeyFields::key), "YAMADA@ex.jp");
  EXPECT_EQ(e.Trimmed(PartyKeyFields::shownText), "ＹＡＭＡＤＡ＠ｅｘ．ｊｐ");
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, problem)) << problem;
}

TEST(WriteBack, AStoredRequesterKeepsEveryFieldTheWaybillDoesNotCarry) {
  LedgerFolder f;
  WaybillHeadRecord head = Waybill({"客", "", "", "", "", ""}, kSato);
  PartyWriteBackResult result;
  ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
  ASSERT_EQ(head.Get(H::requesterRecNo), 1);
  RequesterRecord q;
  RequesterRecord1 list;
  ASSERT_TRUE(ReadRequesterRecord(f.s, 1, q, list));
  EXPECT_EQ(q.Trimmed(RequesterRecord::partyNo), "A0000001") << "the requesters count numbers of their own";
  for (std::size_t i = 0; i < 8; ++i) q.Bytes()[i] = static_cast<uint8_t>(0xB0 + i);
  for (std::size_t i = 116; i < 122; ++i) q.Bytes()[i] = static_cast<uint8_t>(i);
  q.Set(RequesterRecord::phone[1], "080-1111-2222");
  q.Set(RequesterRecord::remarks[0], "毎週月曜");
  for (std::size_t i = 440; i < 530; ++i) q.Bytes()[i] = static_cast<uint8_t>(i % 251);
  ASSERT_EQ(PutSlotRecord(f.s, slot::kRequester, 1, q.Bytes()), kErrNone);

  Sender moved = kSato;
  moved.postal = "060-0002";
  moved.address1 = "北海道札幌市北区";
  head = Waybill({"客", "", "", "", "", ""}, moved);
  head.Set(H::customerRecNo, 1);
  head.Set(H::requesterRecNo, 1);
  ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
  RequesterRecord n;
  ASSERT_TRUE(ReadRequesterRecord(f.s, 1, n, list));
  EXPECT_EQ(Raw(n.Bytes(), 0, 8), Raw(q.Bytes(), 0, 8));
  EXPECT_EQ(Raw(n.Bytes(), 58, 8), Raw(q.Bytes(), 58, 8));
  EXPECT_EQ(Raw(n.Bytes(), 116, 6), Raw(q.Bytes(), 116, 6));
  EXPECT_EQ(Raw(n.Bytes(), 250, 20), Raw(q.Bytes(), 250, 20));
  EXPECT_EQ(Raw(n.Bytes(), 340, 190), Raw(q.Bytes(), 340, 190));
  EXPECT_EQ(n.Trimmed(RequesterRecord::postal), "060-0002");
  EXPECT_EQ(n.Trimmed(RequesterRecord::address[0]), "北海道札幌市北区");
  EXPECT_EQ(f.Counter(42, 0), 1);
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kRequester, problem)) << problem;
}

std::vector<int32_t> ListOf(LedgerFolder& f, int32_t requester) {
  RequesterRecord q;
  RequesterRecord1 list;
  EXPECT_TRUE(ReadRequesterRecord(f.s, requester, q, list));
  std::vector<int32_t> v;
  for (std::size_t i = 0; i < RecordNoList::kPlaces; ++i) v.push_back(list.Get(RequesterRecord1::customerList[i]));
  while (!v.empty() && v.back() == 0) v.pop_back();
  return v;
}

TEST(WriteBack, TheRequesterListsEachCustomerOnceInItsFirstEmptyPlace) {
  LedgerFolder f;
  PartyWriteBackResult result;
  auto save = [&](const std::string& customer, int32_t customerRecNo) {
    WaybillHeadRecord head = Waybill({customer, "", "", "", "", ""}, kSato);
    head.Set(H::customerRecNo, customerRecNo);
    head.Set(H::requesterRecNo, f.Counter(42, 0));  // the one requester, once it exists
    EXPECT_TRUE(WriteBackWaybillParties(f.s, head, result));
    return head.Get(H::customerRecNo);
  };
  int32_t a = save("甲", 0), b = save("乙", 0);
  EXPECT_EQ(ListOf(f, 1), (std::vector<int32_t>{a, b}));
  save("甲", a);  // already listed
  EXPECT_EQ(ListOf(f, 1), (std::vector<int32_t>{a, b}));
  save("", 0);  // no consignee: customer record number 0 is not listed
  EXPECT_EQ(ListOf(f, 1), (std::vector<int32_t>{a, b}));

  // A hole in the list takes the next customer.
  RequesterRecord1 list;
  list.Set(RequesterRecord1::customerList[0], 7);
  list.Set(RequesterRecord1::customerList[2], 9);
  ASSERT_EQ(PutSlotRecord(f.s, slot::kRequester1, 1, list.Bytes()), kErrNone);
  int32_t c = save("丙", 0);
  EXPECT_EQ(ListOf(f, 1), (std::vector<int32_t>{7, c, 9}));

  // A full list stays as it is, and the save goes on.
  for (std::size_t i = 0; i < RecordNoList::kPlaces; ++i)
    list.Set(RequesterRecord1::customerList[i], 1000 + static_cast<int32_t>(i));
  ASSERT_EQ(PutSlotRecord(f.s, slot::kRequester1, 1, list.Bytes()), kErrNone);
  std::string before = f.File("IRAINUSHI1");
  int32_t d = save("丁", 0);
  EXPECT_GT(d, c);
  EXPECT_EQ(f.File("IRAINUSHI1"), before);
}

TEST(WriteBack, ALockHeldByAnotherProgramWritesNothingAndNamesTheParty) {
  LedgerFolder f;
  std::string before = f.Snapshot();
  {
    LockHolder other(f.dir / "KANRI.KRT", 1 * 256, 256);  // record 2
    ASSERT_TRUE(other.Locked());
    WaybillHeadRecord head = Waybill(kYamada, kSato);
    PartyWriteBackResult result;
    EXPECT_FALSE(WriteBackWaybillParties(f.s, head, result));
    EXPECT_EQ(result.failedParty, WaybillParty::kCustomer);
    EXPECT_EQ(result.failure, PartyWriteFailure::kLocked);
    EXPECT_EQ(PartyWriteBackFailureText(result), "登録に失敗しました。\r\n顧客台帳を他で更新中です。");
    EXPECT_EQ(head.Get(H::customerRecNo), 0);
    EXPECT_EQ(head.Get(H::requesterRecNo), 0) << "the save stops at the first party";
    EXPECT_EQ(f.Snapshot(), before) << "nothing written";
    EXPECT_TRUE(f.WriteSetClosed());
  }

  // The requester ledger locked: the customer is in, the requester is not.
  WaybillHeadRecord head = Waybill(kYamada, kSato);
  PartyWriteBackResult result;
  {
    LockHolder other(f.dir / "KANRI.KRT", 41 * 256, 256);  // record 42
    ASSERT_TRUE(other.Locked());
    EXPECT_FALSE(WriteBackWaybillParties(f.s, head, result));
    EXPECT_EQ(result.failedParty, WaybillParty::kRequester);
    EXPECT_EQ(result.failure, PartyWriteFailure::kLocked);
    EXPECT_EQ(head.Get(H::customerRecNo), 1);
    EXPECT_EQ(head.Get(H::requesterRecNo), 0);
    EXPECT_EQ(f.File("IRAINUSHI"), "");
    EXPECT_TRUE(f.WriteSetClosed());
  }
  // Saved again once the lock is gone: the customer is updated, not added again.
  ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
  EXPECT_EQ(f.Counter(2, 0), 1);
  EXPECT_EQ(head.Get(H::requesterRecNo), 1);
  EXPECT_EQ(ListOf(f, 1), (std::vector<int32_t>{1}));
}

TEST(WriteBack, TheAutomaticNumbersEndAtA9999999) {
  LedgerFolder f;
  f.SetCounter(2, 9, 9999998);
  WaybillHeadRecord head = Waybill(kYamada);
  PartyWriteBackResult result;
  ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
  CustomerRecord c;
  CustomerRecord2 c2;
  ASSERT_TRUE(ReadCustomerRecord(f.s, 1, c, c2));
  EXPECT_EQ(c.Trimmed(CustomerRecord::partyNo), "A9999999");

  std::string before = f.Snapshot();
  WaybillHeadRecord next = Waybill({"次の客", "", "", "", "", ""});
  EXPECT_FALSE(WriteBackWaybillParties(f.s, next, result));
  EXPECT_EQ(result.failure, PartyWriteFailure::kNumbersUsedUp);
  EXPECT_EQ(PartyWriteBackFailureText(result),
            "登録に失敗しました。\r\n顧客№の自動採番が上限（A9999999）に達しました。");
  EXPECT_EQ(next.Get(H::customerRecNo), 0);
  EXPECT_EQ(f.Snapshot(), before);
  // A stored customer is still updated.
  EXPECT_TRUE(WriteBackWaybillParties(f.s, head, result));

  // A negative counter is a damaged record: nothing written, and not called used up.
  f.SetCounter(2, 9, -5);
  before = f.Snapshot();
  EXPECT_FALSE(WriteBackWaybillParties(f.s, next, result));
  EXPECT_EQ(result.failure, PartyWriteFailure::kWriteFailed);
  EXPECT_EQ(f.Snapshot(), before);
}

// Numbers typed in the registration windows may be ones the automatic numbering would
// give next: the write-back passes over them, for customers and requesters alike.
TEST(WriteBack, AutomaticNumbersPassOverNumbersTypedInTheLedger) {
  LedgerFolder f;
  RecordWriteFailure why;
  for (const char* typed : {"A0000001", "A0000002", "A0000004"}) {
    CustomerRecord c;
    CustomerRecord2 c2;
    c.Set(CustomerRecord::partyNo, typed);
    c.Set(CustomerRecord::name, "手入力");
    int32_t r = 0;
    ASSERT_TRUE(RegisterCustomer(f.s, r, c, c2, why));
    RequesterRecord q;
    q.Set(RequesterRecord::partyNo, typed);
    q.Set(RequesterRecord::name, "手入力");
    RequesterRecord1 list;
    r = 0;
    ASSERT_TRUE(RegisterRequester(f.s, r, q, {}, list, why));
  }
  std::vector<std::string> customers, requesters;
  for (int i = 0; i < 2; ++i) {
    WaybillHeadRecord head = Waybill({"新しい客" + std::to_string(i), "", "", "", "", ""},
                                     {"新しい依頼主" + std::to_string(i), "", "", "", "", ""});
    PartyWriteBackResult result;
    ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
    CustomerRecord c;
    CustomerRecord2 c2;
    ASSERT_TRUE(ReadCustomerRecord(f.s, head.Get(H::customerRecNo), c, c2));
    customers.push_back(c.Trimmed(CustomerRecord::partyNo));
    RequesterRecord q;
    RequesterRecord1 list;
    ASSERT_TRUE(ReadRequesterRecord(f.s, head.Get(H::requesterRecNo), q, list));
    requesters.push_back(q.Trimmed(RequesterRecord::partyNo));
  }
  EXPECT_EQ(customers, (std::vector<std::string>{"A0000003", "A0000005"}));
  EXPECT_EQ(requesters, (std::vector<std::string>{"A0000003", "A0000005"}));
  EXPECT_EQ(f.Counter(2, 9), 5) << "the counter names the last number given";
  EXPECT_EQ(f.Counter(42, 9), 5);
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, problem)) << problem;
  EXPECT_TRUE(f.Check(PartyLedger::kRequester, problem)) << problem;
}

TEST(WriteBack, ARecordNumberOutsideTheLedgerIsRefused) {
  LedgerFolder f;
  std::string before = f.Snapshot();
  WaybillHeadRecord head = Waybill(kYamada);
  head.Set(H::customerRecNo, 3);
  PartyWriteBackResult result;
  EXPECT_FALSE(WriteBackWaybillParties(f.s, head, result));
  EXPECT_EQ(result.failure, PartyWriteFailure::kNoSuchRecord);
  EXPECT_EQ(head.Get(H::customerRecNo), 3);
  EXPECT_EQ(f.Snapshot(), before);
}

// A customer counter that disagrees with the ledger file (a restored older or a
// truncated management file, bad bytes): the next new customer would take a stored
// customer's number or extend TOKUI.KRT by gigabytes. Refused, named, nothing written.
TEST(WriteBack, ACounterThatDisagreesWithTheLedgerFileIsRefusedAndNamed) {
  struct Case {
    const char* name;
    int32_t counter;  // -1: the management file is emptied
  } cases[] = {{"counter 0 over three stored customers", 0},
               {"an older counter", 2},
               {"an emptied management file", -1},
               {"a counter far past the ledger file", 50000000},
               {"a counter one past the ledger file", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LedgerFolder f;
    for (const char* name : {"一", "二", "三"}) {
      WaybillHeadRecord head = Waybill({name, "", "", "", "", ""});
      PartyWriteBackResult result;
      ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
    }
    ASSERT_EQ(f.Counter(2, 0), 3);
    if (c.counter < 0) {
      WriteFileBytes(f.dir / "KANRI.KRT", "");
    } else {
      f.SetCounter(2, 0, c.counter);
    }
    const std::string before = f.Snapshot();
    WaybillHeadRecord head = Waybill(kYamada);
    PartyWriteBackResult result;
    EXPECT_FALSE(WriteBackWaybillParties(f.s, head, result));
    EXPECT_EQ(result.failedParty, WaybillParty::kCustomer);
    EXPECT_EQ(result.failure, PartyWriteFailure::kLedgerDamaged);
    EXPECT_EQ(PartyWriteBackFailureText(result),
              "登録に失敗しました。\r\n管理ファイルの顧客台帳の件数が顧客台帳と合いません（管理ファイルが古いか壊れています）。");
    EXPECT_EQ(head.Get(H::customerRecNo), 0);
    EXPECT_TRUE(f.Snapshot() == before) << "nothing written";
    EXPECT_TRUE(f.WriteSetClosed());
    CustomerRecord one;
    CustomerRecord2 one2;
    ASSERT_TRUE(ReadCustomerRecord(f.s, 1, one, one2));
    EXPECT_EQ(one.Trimmed(CustomerRecord::name), "一");
  }
}

// Every customer has an entry in each of the ledger's five search tables, whose 32-bit
// slot numbers give a table room for TableView::kMaxLedgerRecords entries: the one
// ceiling. A ledger of ten million customers or more takes the next one; a full ledger
// refuses it and says so. The ledger files and mirrors are sparse, made to hold that
// many records by their length alone.
TEST(WriteBack, ALedgerTakesNewRecordsUpToWhatItsSearchTablesHold) {
  const struct {
    const char* name;
    int32_t held;
    bool taken;
  } cases[] = {
      {"ten million customers", 10'000'000, true},
      {"one below the most", TableView::kMaxLedgerRecords - 1, true},
      {"the most", TableView::kMaxLedgerRecords, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LedgerFolder f;
    auto hold = [&](const std::string& base, int length) {
      std::filesystem::resize_file(f.dir / (base + ".KRT"), static_cast<uintmax_t>(c.held) * static_cast<uintmax_t>(length));
    };
    hold("TOKUI", SlotInfoOf(slot::kCustomer).recordLength);
    hold("TOKUI2", SlotInfoOf(slot::kCustomer2).recordLength);
    for (int k = 1; k <= kPartyTables; ++k) hold("TOKUIS" + std::to_string(k) + "M", kMirrorEntryLength);
    f.SetCounter(2, 0, c.held);
    WaybillHeadRecord head = Waybill(kYamada);
    PartyWriteBackResult result;
    EXPECT_EQ(WriteBackWaybillParties(f.s, head, result), c.taken)
        << static_cast<int>(result.failure) << " " << f.s.files.LastFailure();
    if (c.taken) {
      EXPECT_EQ(head.Get(H::customerRecNo), c.held + 1);
      EXPECT_EQ(f.Counter(2, 0), c.held + 1);
      CustomerRecord one;
      CustomerRecord2 two;
      ASSERT_TRUE(ReadCustomerRecord(f.s, c.held + 1, one, two));
      EXPECT_EQ(one.Trimmed(CustomerRecord::name), "山田商店");
      EXPECT_EQ(two.Trimmed(CustomerRecord2::phone[0]), "03-1234-5678");
    } else {
      EXPECT_EQ(result.failure, PartyWriteFailure::kLedgerFull);
      EXPECT_EQ(PartyWriteBackFailureText(result), "登録に失敗しました。\r\n顧客台帳の件数が上限（2147483400件）に達しています。");
      EXPECT_EQ(head.Get(H::customerRecNo), 0);
      EXPECT_EQ(f.Counter(2, 0), c.held);
      EXPECT_TRUE(f.WriteSetClosed());
    }
  }
}

TEST(WriteBack, BlocksBecomeTrimmedImagesWithoutANumber) {
  WaybillHeadRecord head = Waybill({"  山田  ", "", "", "", "", ""});
  head.Set(H::consigneeFax, " 03-9999-0000 ");
  head.Set(H::consigneeAddress[2], "３階");
  CustomerRecord c;
  CustomerRecord2 c2;
  ASSERT_TRUE(CustomerImageFromHead(head, c, c2));
  EXPECT_EQ(c.Trimmed(CustomerRecord::name), "山田");
  EXPECT_EQ(c.Raw(CustomerRecord::name).substr(0, 4), ToCp932("山田"));
  EXPECT_EQ(c.Raw(CustomerRecord::partyNo), std::string(8, '\0'));
  EXPECT_EQ(c2.Trimmed(CustomerRecord2::fax), "03-9999-0000");
  EXPECT_EQ(c2.Trimmed(CustomerRecord2::address[2]), "３階");
  EXPECT_EQ(c2.Get(CustomerRecord2::taxFlag), 0);

  // A block of blanks holds no text, whatever its tax flag.
  WaybillHeadRecord blank = Waybill({"", "", "", "", "", "", 1});
  EXPECT_FALSE(CustomerImageFromHead(blank, c, c2));
  EXPECT_EQ(c2.Get(CustomerRecord2::taxFlag), 1);
  RequesterRecord q;
  EXPECT_FALSE(RequesterImageFromHead(blank, q));
  blank.Set(H::requesterAddress[1], "２号棟");
  EXPECT_TRUE(RequesterImageFromHead(blank, q));
  EXPECT_EQ(q.Trimmed(RequesterRecord::address[1]), "２号棟");
}

// The images hold each text as the screen reads it, trimmed and written again: stored
// bytes of every kind give the bytes that decoding and encoding them give.
TEST(WriteBack, ImagesHoldTheTextsAsDecodedTrimmedAndWrittenAgain) {
  const std::string raws[] = {
      "  \x8eR\x93c  ",              // spaces around a double-byte text
      std::string("ab\0cd", 5),      // the text ends at its NUL
      "\x81 x",                      // a lead byte without its trail byte reads as nothing
      " \x81",                       // the same at the end
      "\x81\x40\x8eR",               // a full-width space is text, not trimmed
      "\x87\x9a\xed\x40",            // characters with two codes take the one written
      "\xa0\xfd",                    // bytes without a character
      "\xb1\xb2 ",                   // half-width kana
      std::string(60, '\x88') + "\x9f",  // longer than the fields, cut between characters
  };
  auto oracle = [](const WaybillHeadRecord& head, auto& rec, TextField to, TextField from) {
    rec.Set(to, head.Trimmed(from));
  };
  for (const std::string& raw : raws) {
    WaybillHeadRecord head;
    for (TextField f : {H::consigneeName, H::consigneeReading, H::consigneePostal, H::consigneeAddress[0],
                        H::consigneeAddress[1], H::consigneeAddress[2], H::consigneePhone, H::consigneeFax,
                        H::consigneeEmail, H::requesterName, H::requesterReading, H::requesterPostal,
                        H::requesterAddress[0], H::requesterAddress[1], H::requesterPhone, H::requesterFax,
                        H::requesterEmail})
      head.SetRaw(f, raw);
    CustomerRecord c, wantC = BlankCustomerRecord();
    CustomerRecord2 c2, wantC2 = BlankCustomerRecord2();
    RequesterRecord q, wantQ = BlankRequesterRecord();
    oracle(head, wantC, CustomerRecord::name, H::consigneeName);
    oracle(head, wantC, CustomerRecord::reading, H::consigneeReading);
    oracle(head, wantC2, CustomerRecord2::postal, H::consigneePostal);
    for (std::size_t i = 0; i < 3; ++i) oracle(head, wantC2, CustomerRecord2::address[i], H::consigneeAddress[i]);
    oracle(head, wantC2, CustomerRecord2::phone[0], H::consigneePhone);
    oracle(head, wantC2, CustomerRecord2::fax, H::consigneeFax);
    oracle(head, wantC2, CustomerRecord2::email, H::consigneeEmail);
    wantC2.Set(CustomerRecord2::taxFlag, uint8_t{0});
    oracle(head, wantQ, RequesterRecord::name, H::requesterName);
    oracle(head, wantQ, RequesterRecord::reading, H::requesterReading);
    oracle(head, wantQ, RequesterRecord::postal, H::requesterPostal);
    for (std::size_t i = 0; i < 2; ++i) oracle(head, wantQ, RequesterRecord::address[i], H::requesterAddress[i]);
    oracle(head, wantQ, RequesterRecord::phone[0], H::requesterPhone);
    oracle(head, wantQ, RequesterRecord::fax, H::requesterFax);
    oracle(head, wantQ, RequesterRecord::email, H::requesterEmail);
    const bool any = !head.Trimmed(H::consigneeName).empty();
    EXPECT_EQ(CustomerImageFromHead(head, c, c2), any) << raw;
    EXPECT_EQ(RequesterImageFromHead(head, q), any) << raw;
    EXPECT_EQ(Raw(c.Bytes(), 0, c.Bytes().size()), Raw(wantC.Bytes(), 0, wantC.Bytes().size())) << raw;
    EXPECT_EQ(Raw(c2.Bytes(), 0, c2.Bytes().size()), Raw(wantC2.Bytes(), 0, wantC2.Bytes().size())) << raw;
    EXPECT_EQ(Raw(q.Bytes(), 0, q.Bytes().size()), Raw(wantQ.Bytes(), 0, wantQ.Bytes().size())) << raw;
  }
}

// A save that fails after any number of writes and is then repeated: the parties are
// in their ledgers once, under the first record and automatic numbers, and the tables
// of the empty ledgers come out whole.
TEST(WriteBack, ASaveRepeatedAfterAFailedWriteAddsNoPartyTwice) {
  int total = 0;
  {
    FaultEnv env;
    LedgerFolder f(env);
    WaybillHeadRecord head = Waybill(kYamada, kSato);
    PartyWriteBackResult result;
    ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
    total = env.Writes();
  }
  ASSERT_GT(total, 20);
  int failures = 0;
  for (int cut = 0; cut < total; ++cut) {
    SCOPED_TRACE("writes allowed: " + std::to_string(cut));
    FaultEnv env;
    LedgerFolder f(env);
    WaybillHeadRecord head = Waybill(kYamada, kSato);
    PartyWriteBackResult result;
    env.FailWritesAfter(cut);
    if (!WriteBackWaybillParties(f.s, head, result)) {
      ++failures;
      EXPECT_NE(result.failedParty, WaybillParty::kNone);
      EXPECT_EQ(result.failure, PartyWriteFailure::kWriteFailed);
      EXPECT_EQ(PartyWriteBackFailureText(result).rfind("登録に失敗しました。", 0), 0u);
    }
    EXPECT_TRUE(f.WriteSetClosed());
    env.FailWritesAfter(-1);
    ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
    EXPECT_EQ(head.Get(H::customerRecNo), 1);
    EXPECT_EQ(head.Get(H::requesterRecNo), 1);
    EXPECT_EQ(f.Counter(2, 0), 1);
    EXPECT_EQ(f.Counter(2, 9), 1);
    EXPECT_EQ(f.Counter(42, 0), 1);
    EXPECT_EQ(f.Counter(42, 9), 1);
    CustomerRecord c;
    CustomerRecord2 c2;
    ASSERT_TRUE(ReadCustomerRecord(f.s, 1, c, c2));
    EXPECT_EQ(c.Trimmed(CustomerRecord::partyNo), "A0000001");
    EXPECT_EQ(ListOf(f, 1), (std::vector<int32_t>{1}));
    std::string problem;
    EXPECT_TRUE(f.Check(PartyLedger::kCustomer, problem)) << problem;
    EXPECT_TRUE(f.Check(PartyLedger::kRequester, problem)) << problem;
  }
  EXPECT_EQ(failures, total);
}

TEST(WriteBack, AWriteLostAtTheCloseIsReportedAndTheRepeatAddsNothing) {
  FaultEnv env;
  LedgerFolder f(env);
  WaybillHeadRecord head = Waybill(kYamada);
  PartyWriteBackResult result;
  env.FailCloses(kErrIo);
  EXPECT_FALSE(WriteBackWaybillParties(f.s, head, result));
  EXPECT_EQ(result.failedParty, WaybillParty::kCustomer);
  EXPECT_EQ(result.failure, PartyWriteFailure::kWriteFailed);
  env.FailCloses(0);
  ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
  EXPECT_TRUE(f.WriteSetClosed());
  EXPECT_EQ(head.Get(H::customerRecNo), 1);
  EXPECT_EQ(f.Counter(2, 0), 1) << "the party is not added twice";
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, problem)) << problem;
}

// A mirror value lost (0) while the entry stayed: the write-back that follows finds the
// stale entry whether or not the key of that table changed with it, so the record keeps
// one entry per table and lookups find it under its new key only.
TEST(WriteBack, AnEntryWhoseMirrorValueWasLostIsFoundUnderItsFormerKey) {
  struct Case {
    const char* name;
    bool requester;
    int kind;
    Consignee changed;
  };
  const Consignee renamed{"山田商店本店", kYamada.reading, kYamada.postal, kYamada.address1, kYamada.phone, "", -1};
  const Consignee rephoned{kYamada.name, kYamada.reading, kYamada.postal, kYamada.address1, "03-9999-0000", "", -1};
  for (const Case& c : {Case{"customer name changed", false, kPartyNameKey, renamed},
                        Case{"customer phone changed", false, kPartyPhoneKey, rephoned},
                        Case{"customer name kept, phone table lost", false, kPartyPhoneKey, renamed},
                        Case{"requester name changed", true, kPartyNameKey, renamed},
                        Case{"requester phone changed", true, kPartyPhoneKey, rephoned}}) {
    SCOPED_TRACE(c.name);
    LedgerFolder f;
    const PartyLedger ledger = c.requester ? PartyLedger::kRequester : PartyLedger::kCustomer;
    auto asSender = [](const Consignee& x) { return Sender{x.name, x.reading, x.postal, x.address1, x.phone, x.email}; };
    // Five parties; the fifth is the one changed.
    int32_t recNo = 0;
    for (int i = 1; i <= 5; ++i) {
      Consignee party = kYamada;
      if (i < 5) {
        party.name = "客" + std::to_string(i);
        party.phone = "0" + std::to_string(i) + "-0000-0000";
      }
      WaybillHeadRecord head = c.requester ? Waybill({}, asSender(party)) : Waybill(party);
      PartyWriteBackResult result;
      ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
      recNo = head.Get(c.requester ? H::requesterRecNo : H::customerRecNo);
    }
    ASSERT_EQ(recNo, 5);
    const TableDesc d = PartyTableDesc(ledger, c.kind);
    SearchMirrorEntry lost;
    ASSERT_EQ(PutSlotRecord(f.s, d.MirrorSlot(false), recNo, lost.Bytes()), kErrNone);

    WaybillHeadRecord head = c.requester ? Waybill({}, asSender(c.changed)) : Waybill(c.changed);
    head.Set(c.requester ? H::requesterRecNo : H::customerRecNo, recNo);
    PartyWriteBackResult result;
    ASSERT_TRUE(WriteBackWaybillParties(f.s, head, result));
    std::string problem;
    EXPECT_TRUE(f.Check(ledger, problem)) << problem;
    SearchMirrorEntry m;
    ASSERT_EQ(GetSlotRecord(f.s, d.MirrorSlot(false), recNo, m.Bytes()), kErrNone);
    SearchKeyEntry e;
    ASSERT_EQ(GetSlotRecord(f.s, d.KeySlot(false), m.Get(SearchMirrorEntry::slot), e.Bytes()), kErrNone);
    EXPECT_EQ(e.Get(PartyKeyFields::recordNo), recNo);
    EXPECT_EQ(e.Trimmed(PartyKeyFields::key), c.kind == kPartyNameKey ? c.changed.name : PhoneKeyText(c.changed.phone));
  }
}

}  // namespace
}  // namespace krt::test
