// What a registration that cannot be done tells the operator: the ledger's lock held
// elsewhere, a full disk, a write error, a damaged search table, a ledger as full as
// its search tables allow, each its own second line under "登録に失敗しました。",
// never the bare failure.

#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "../ledgers/LedgerFixture.h"
#include "index/TableView.h"
#include "registration/PartyForm.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

TEST(RegistrationMessages, EachCauseOfAFailedRegistrationIsSaid) {
  const struct {
    const char* name;
    int writeError;
    bool lockElsewhere, damagedTable, fullLedger;
    std::string reason;
  } cases[] = {
      {"the customer ledger's lock held elsewhere", 0, true, false, false, "顧客台帳を他で更新中です。"},
      {"a full disk", kErrDiskFull, false, false, false, "ディスクの空き容量が足りません。"},
      {"an I/O error", kErrIo, false, false, false, "顧客台帳に書き込めませんでした。"},
      {"a damaged search table", 0, false, true, false,
       "顧客台帳が壊れています。バックアップからの復元か検索キー再構築が必要です。"},
      // As many customers as the search tables hold: a sparse ledger file of that many.
      {"a full ledger", 0, false, false, true, "顧客台帳の件数が上限（2147483400件）に達しています。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultEnv env;
    LedgerFolder f(env);
    PartyForm form(f.s, LedgerKind::kCustomer);
    std::vector<std::string> texts = form.Texts();
    ASSERT_GE(texts.size(), 2u);
    texts[0] = "C1";
    texts[1] = "一番";
    FormMessage message;
    ASSERT_TRUE(form.Register(texts, "", {}, message)) << message.text;
    KanriMgmtRecord table;
    if (c.damagedTable) {
      ASSERT_TRUE(ReadSlotRecord(f.s, slot::kKanri, 29, table));  // the name table's counters
      KanriMgmtRecord damaged = table;
      damaged.Set(KanriMgmtRecord::a[0], INT_MAX);
      damaged.Set(KanriMgmtRecord::a[1], INT_MAX);
      ASSERT_EQ(PutSlotRecord(f.s, slot::kKanri, 29, damaged.Bytes()), kErrNone);
    }
    if (c.fullLedger) {
      std::filesystem::resize_file(f.dir / "TOKUI.KRT", static_cast<uintmax_t>(TableView::kMaxLedgerRecords) *
                                                            static_cast<uintmax_t>(SlotInfoOf(slot::kCustomer).recordLength));
      f.SetCounter(kanri::kCustomerCounter, 0, TableView::kMaxLedgerRecords);
    }
    // A full ledger's sparse file is not read whole.
    const std::string before = c.fullLedger ? std::string() : f.Snapshot();
    std::unique_ptr<LockHolder> other;
    if (c.lockElsewhere) other = std::make_unique<LockHolder>(f.dir / "KANRI.KRT", 1 * 256, 256);
    if (c.writeError != 0) env.FailWritesAfter(0, c.writeError);
    PartyForm next(f.s, LedgerKind::kCustomer);
    std::vector<std::string> second = next.Texts();
    second[0] = "C2";
    second[1] = "二番";
    EXPECT_FALSE(next.Register(second, "", {}, message));
    env.FailWritesAfter(-1);
    EXPECT_EQ(message.text, "登録に失敗しました。\r\n" + c.reason);
    EXPECT_EQ(message.icon, MsgIcon::kCritical);
    if (c.fullLedger) {
      EXPECT_EQ(f.Counter(kanri::kCustomerCounter, 0), TableView::kMaxLedgerRecords);
    } else {
      EXPECT_TRUE(f.Snapshot() == before) << "nothing written";
    }
  }
}

}  // namespace
}  // namespace krt::test
