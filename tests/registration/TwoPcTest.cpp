// Two PCs on one customer or requester, each with its own session on one data folder:
// a screen loaded before the other PC registered, renumbered or changed the list must
// not undo that, and is told so; an unchanged record saves as before. And a
// registration whose journal is whole but whose files were not all written is said to
// be recorded, registering again updates that record and a new screen adds no second.

#include <gtest/gtest.h>

#include <memory>

#include "../ledgers/LedgerFixture.h"
#include "registration/NumberChange.h"
#include "registration/PartyForm.h"
#include "support/FaultEnv.h"

namespace krt::test {
namespace {

// Another PC: its own session, handles and locks on the same folder.
struct OtherPc {
  explicit OtherPc(const std::filesystem::path& folder) : s(folder) {
    SetDataFolderPaths(s, folder);
    EXPECT_TRUE(OpenKanriFiles(s) && OpenCustomerFileSet(s) && OpenRequesterFileSet(s));
  }
  ~OtherPc() { CloseAllSlots(s); }
  Session s;
};

// A window's form with record r called up.
std::unique_ptr<PartyForm> Loaded(Session& s, LedgerKind ledger, int32_t r) {
  auto form = std::make_unique<PartyForm>(s, ledger);
  form->ReadSettings();
  EXPECT_TRUE(form->Load(r));
  return form;
}

// Registers the form's texts with field i changed to `text`.
bool RegisterWith(PartyForm& form, std::initializer_list<std::pair<int, std::string>> changes, FormMessage& message,
                  const std::vector<int32_t>& rows = {}) {
  std::vector<std::string> texts = form.Texts();
  for (const auto& [i, text] : changes) texts[static_cast<std::size_t>(i)] = text;
  return form.Register(texts, "", rows, message);
}

int32_t NewParty(Session& s, LedgerKind ledger, const std::string& number, const std::vector<int32_t>& rows = {}) {
  PartyForm form(s, ledger);
  std::vector<std::string> texts = form.Texts();
  texts[0] = number;
  texts[1] = "最初の名前";
  FormMessage message;
  EXPECT_TRUE(form.Register(texts, "", rows, message)) << message.text;
  return form.CurrentRecordNo();
}

struct LedgerCase {
  const char* name;
  LedgerKind ledger;
  int remarks, other;  // the field A changes (備考) and the one B changes (電話2 or FAX)
  const char* word;
};
const LedgerCase kLedgers[] = {
    {"customers", LedgerKind::kCustomer, 12, 8, "顧客"},
    {"requesters", LedgerKind::kRequester, 10, 8, "依頼主"},
};

TEST(RegistrationTwoPcs, AStaleScreenIsRefusedAndDoesNotUndoTheOtherPcsSave) {
  for (const LedgerCase& c : kLedgers) {
    SCOPED_TRACE(c.name);
    LedgerFolder f;
    OtherPc b(f.dir.Path());
    const int32_t r = NewParty(f.s, c.ledger, "00013");
    auto onA = Loaded(f.s, c.ledger, r);
    auto onB = Loaded(b.s, c.ledger, r);
    FormMessage message;
    ASSERT_TRUE(RegisterWith(*onA, {{c.remarks, "Aの備考"}}, message)) << message.text;
    const std::string afterA = f.Snapshot();
    EXPECT_FALSE(RegisterWith(*onB, {{c.other, "099-999-9999"}}, message));
    EXPECT_EQ(message.text, "他で変更されています。\r\n" + std::string(c.word) + "を呼び出し直してから、変更をやり直して下さい。");
    EXPECT_EQ(message.icon, MsgIcon::kWarning);
    EXPECT_TRUE(f.Snapshot() == afterA) << "B writes nothing";
    EXPECT_EQ(onB->CurrentRecordNo(), r);
    // Called up again, B's change goes in beside A's.
    onB = Loaded(b.s, c.ledger, r);
    EXPECT_EQ(onB->Texts()[static_cast<std::size_t>(c.remarks)], "Aの備考");
    ASSERT_TRUE(RegisterWith(*onB, {{c.other, "099-999-9999"}}, message)) << message.text;
    auto check = Loaded(f.s, c.ledger, r);
    EXPECT_EQ(check->Texts()[static_cast<std::size_t>(c.remarks)], "Aの備考");
    EXPECT_EQ(check->Texts()[static_cast<std::size_t>(c.other)], "099-999-9999");
    // A screen that registered its own change registers again: its own write is not
    // another PC's.
    ASSERT_TRUE(RegisterWith(*onB, {{c.remarks, "Bの備考"}}, message)) << message.text;
    ASSERT_TRUE(RegisterWith(*onB, {{c.remarks, "Bの備考2"}}, message)) << message.text;
  }
}

TEST(RegistrationTwoPcs, ARenumberingOnTheOtherPcIsNotUndone) {
  for (const LedgerCase& c : kLedgers) {
    SCOPED_TRACE(c.name);
    LedgerFolder f;
    OtherPc b(f.dir.Path());
    const int32_t r = NewParty(f.s, c.ledger, "00041");
    auto onA = Loaded(f.s, c.ledger, r);
    ASSERT_EQ(ChangeLedgerNumber(b.s, c.ledger, r, "00041", "00043"), NumberChangeResult::kChanged);
    FormMessage message;
    EXPECT_FALSE(RegisterWith(*onA, {{c.remarks, "Aの備考"}}, message));
    EXPECT_EQ(message.text.rfind("他で変更されています。", 0), 0u) << message.text;
    int32_t holder = 0;
    ASSERT_TRUE(RecordHoldingNumber(f.s, c.ledger, "00043", 0, holder));
    EXPECT_EQ(holder, r) << "the new number still finds the record";
    ASSERT_TRUE(RecordHoldingNumber(f.s, c.ledger, "00041", 0, holder));
    EXPECT_EQ(holder, 0) << "the old number is not written back";
  }
}

TEST(RegistrationTwoPcs, ACustomerRemovedFromTheListElsewhereStaysRemoved) {
  LedgerFolder f;
  OtherPc b(f.dir.Path());
  for (const char* n : {"C1", "C2", "C3"}) NewParty(f.s, LedgerKind::kCustomer, n);
  const int32_t q = NewParty(f.s, LedgerKind::kRequester, "00001", {1, 2, 3});
  auto onA = Loaded(f.s, LedgerKind::kRequester, q);
  ASSERT_EQ(onA->ListRows().size(), 3u);
  auto onB = Loaded(b.s, LedgerKind::kRequester, q);
  ASSERT_EQ(onB->ListRows().size(), 3u);
  ASSERT_TRUE(onB->StoreList({2, 3}));  // B removes customer 1
  // A, showing the list from before, changes 電話2 and registers with its rows as shown.
  FormMessage message;
  ASSERT_TRUE(RegisterWith(*onA, {{7, "03-0000-0000"}}, message, {1, 2, 3})) << message.text;
  RequesterRecord stored;
  RequesterRecord1 list;
  ASSERT_TRUE(ReadRequesterRecord(f.s, q, stored, list));
  const std::vector<int32_t> numbers = ListNumbers(list);
  EXPECT_EQ(std::vector<int32_t>(numbers.begin(), numbers.begin() + 3), (std::vector<int32_t>{2, 3, 0}));
  EXPECT_EQ(stored.Trimmed(RequesterRecord::phone[1]), "03-0000-0000");
}

// Every place a registration can stop at: either nothing is in the ledger and it says
// it failed, or the journal is whole, the record is in the ledger (once the next
// writer settles it) and it says so; registering the same screen again then updates
// that record, also when its number was given in the number entry dialog.
TEST(RegistrationTwoPcs, ARecordedRegistrationSaysSoAndARetryUpdatesIt) {
  for (bool numberFromDialog : {false, true}) {
    SCOPED_TRACE(numberFromDialog ? "number from the dialog" : "number typed");
    int recorded = 0;
    for (int writes = 0;; ++writes) {
      SCOPED_TRACE(writes);
      FaultEnv env;
      LedgerFolder f(env);
      PartyForm form(f.s, LedgerKind::kCustomer);
      form.ReadSettings();
      std::vector<std::string> texts = form.Texts();
      texts[0] = numberFromDialog ? "" : "C1";
      texts[1] = "山田商店";
      FormMessage message;
      env.FailWritesAfter(writes, kErrDiskFull);
      const bool ok = form.Register(texts, numberFromDialog ? "C1" : "", {}, message);
      env.FailWritesAfter(-1);
      if (ok) {
        EXPECT_EQ(message.text, "登録しました。");
        break;
      }
      if (form.CurrentRecordNo() == 0) {
        EXPECT_EQ(message.text, "登録に失敗しました。\r\nディスクの空き容量が足りません。");
        continue;
      }
      ++recorded;
      EXPECT_EQ(message.text,
                "顧客は記録されましたが、台帳への書き込みが終わっていません。\r\n書き込みは次に顧客を登録するときに"
                "行われます。\r\nディスクの空き容量が足りません。");
      EXPECT_EQ(message.icon, MsgIcon::kWarning);
      // Typed again on a new screen, the customer is not added a second time.
      {
        PartyForm fresh(f.s, LedgerKind::kCustomer);
        std::vector<std::string> again = fresh.Texts();
        again[1] = "山田商店";
        FormMessage refused;
        EXPECT_FALSE(fresh.Register(again, "C1", {}, refused));
        EXPECT_EQ(refused.text, "同一顧客№が存在します。");
      }
      // The window keeps its screen; with the number field empty it keeps the number.
      texts[12] = "二度目";
      ASSERT_TRUE(form.Register(texts, numberFromDialog ? form.StoredNumber() : "", {}, message)) << message.text;
      EXPECT_EQ(f.Counter(2, 0), 1) << "the customer is in once";
      int32_t holder = 0;
      ASSERT_TRUE(RecordHoldingNumber(f.s, LedgerKind::kCustomer, "C1", 0, holder));
      EXPECT_EQ(holder, 1);
      std::string problem;
      EXPECT_TRUE(f.Check(PartyLedger::kCustomer, problem)) << problem;
    }
    EXPECT_GT(recorded, 0) << "some stops lie after the journal";
  }
}

}  // namespace
}  // namespace krt::test
