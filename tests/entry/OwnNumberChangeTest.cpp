// Renumbering a stored waybill: the checks of the typed number, the checks under the
// lock, and the tables afterwards.

#include <gtest/gtest.h>

#include "SaveFixture.h"
#include "entry/OwnNumberChange.h"
#include "support/FaultEnv.h"
#include "support/LockHolder.h"

namespace krt::test {
namespace {

// Both dates are fixed, so the heads built here differ only in the name.
H Dated(const std::string& name) {
  H h;
  h.Set(H::receptionDate, "20241201");
  h.Set(H::deliveryDate, "20241202");
  h.Set(H::consigneeName, name);
  return h;
}

// Gives the record number only when exactly one waybill matches the whole key. No match and
// several matches both give 0, so a key left on two records fails a check just as a missing one
// does.
int32_t Found(Session& s, const std::string& key) {
  std::vector<WaybillRow> rows;
  int32_t count = 0;
  EXPECT_TRUE(SearchWaybills(s, 0, 1, kMatchExact, key, rows, count, 1));
  return count == 1 ? rows[0].recordNo : 0;
}

// Blanks around the number do not count: " 42 " is taken as 42, and " 7 " is still the same number
// as 7. Letters, zero and nine digits share one message.
TEST(OwnNumberChange, TypedNumbersAndWhatTheyGive) {
  struct Case {
    std::string typed;
    NumberChangeOutcome outcome;
    std::string message;
  } cases[] = {
      {" 42 ", NumberChangeOutcome::kChanged, "変更しました。"},
      {"7", NumberChangeOutcome::kRefused, "同じ番号です。"},
      {" 7 ", NumberChangeOutcome::kRefused, "同じ番号です。"},
      {"  ", NumberChangeOutcome::kRefused, "変更番号を入力して下さい。"},
      {"8", NumberChangeOutcome::kRefused, "同一自社送り状№が存在します。"},
      {"12a", NumberChangeOutcome::kRefused, "自社伝票№は数字で入力して下さい。"},
      {"0", NumberChangeOutcome::kRefused, "自社伝票№は数字で入力して下さい。"},
      {"123456789", NumberChangeOutcome::kRefused, "自社伝票№は数字で入力して下さい。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.typed + "'");
    SaveFolder f;
    const int32_t r = f.Stored(7, Dated("七"), {GoodsLine("a"), GoodsLine("b")});
    // The second waybill holds 8, so typing "8" meets a number already in use.
    f.Stored(8, Dated("八"), {GoodsLine("c")});
    f.Ready();
    // Taken after the set-up has written and before the change, so a refusal can be compared byte
    // for byte.
    const std::string head = ReadFileBytes(f.dir / "DHEAD.KRT");
    NumberChangeResult res = ChangeOwnNumber(f.s, r, CurrencyFromWhole(7), c.typed);
    EXPECT_EQ(res.outcome, c.outcome);
    EXPECT_EQ(res.message, c.message);
    if (c.outcome != NumberChangeOutcome::kChanged) {
      EXPECT_EQ(ReadFileBytes(f.dir / "DHEAD.KRT"), head) << "a refusal wrote";
      continue;
    }
    const H h = f.HeadAt(r);
    EXPECT_EQ(h.Get(H::ownNo), CurrencyFromWhole(42));
    // The text is left-aligned and filled with blanks to eight bytes: "42" and six blanks.
    EXPECT_EQ(h.Get(H::ownNoText), "42      ") << "the text follows the number";
    // The new number must lead to the same record and the old one to nothing: the search entry is
    // moved, not added.
    EXPECT_EQ(Found(f.s, "42"), r);
    EXPECT_EQ(Found(f.s, "7"), 0);
    f.ExpectConsistent("after the change");
  }
}

TEST(OwnNumberChange, UnderTheLockTheStoredNumberAndTheLockDecide) {
  SaveFolder f;
  const int32_t r = f.Stored(7, Dated("七"), {GoodsLine("a")});
  f.Ready();
  // Another PC renumbered it after the dialog showed 5.
  EXPECT_EQ(ChangeOwnNumber(f.s, r, CurrencyFromWhole(5), "9").message, "変更のコードが既に変更されています。");
  {
    // The hold lasts to the end of this block; the last change below needs it gone.
    LockHolder other(f.dir / "KANRI.KRT", 3 * 256, 256);
    NumberChangeResult res = ChangeOwnNumber(f.s, r, CurrencyFromWhole(7), "9");
    EXPECT_EQ(res.outcome, NumberChangeOutcome::kFailed);
    EXPECT_EQ(res.message, "自社伝票№の変更に失敗しました。");
  }
  // Neither failed attempt altered the number, so 7 is still the right old number for the next
  // call.
  EXPECT_EQ(f.HeadAt(r).Get(H::ownNo), CurrencyFromWhole(7));
  EXPECT_TRUE(ChangeOwnNumber(f.s, r, CurrencyFromWhole(7), "9").Changed());
}

// On a share the close is where a lost write is reported: a change whose write set
// fails to close is not shown as made.
TEST(OwnNumberChange, AFailedCloseOnAShareIsAFailure) {
  FaultEnv env;
  env.SetLocal(false);
  SaveFolder f(0, 0, env);
  const int32_t r = f.Stored(7, Dated("七"), {GoodsLine("a")});
  f.Ready();
  // Set only after the stored waybill and the set-up are done, so the change is what meets the
  // failing close.
  env.FailCloses(kErrIo);
  const NumberChangeResult res = ChangeOwnNumber(f.s, r, CurrencyFromWhole(7), "9");
  env.FailCloses(0);
  EXPECT_EQ(res.outcome, NumberChangeOutcome::kFailed);
  EXPECT_EQ(res.message, "自社伝票№の変更に失敗しました。");
}

TEST(OwnNumberChange, MonthNumbersTakeEightDigits) {
  SaveFolder f(0, 1);
  const int32_t r = f.Stored(24120001, Dated("一"), {GoodsLine("a")}, "24120001");
  f.Ready();
  EXPECT_EQ(ChangeOwnNumber(f.s, r, CurrencyFromWhole(24120001), "2412").message, "自社伝票№は8桁の数字で入力して下さい。");
  ASSERT_TRUE(ChangeOwnNumber(f.s, r, CurrencyFromWhole(24120001), "24120077").Changed());
  EXPECT_EQ(f.HeadAt(r).Get(H::ownNoText), "24120077");
  EXPECT_EQ(Found(f.s, "24120077"), r);
  f.ExpectConsistent("after the change");
  // A later save numbers after it.
  WaybillBuffers b;
  b.Edited() = Dated("二");
  b.Line(0, 1) = GoodsLine("b");
  int32_t r2 = 0;
  // The change raised the numbering too: the next number is 24120077 + 1, where counting on from
  // the first waybill would have given 24120002.
  ASSERT_TRUE(f.Save(b, r2).Saved());
  EXPECT_EQ(f.HeadAt(r2).Get(H::ownNoText), "24120078");
}

}  // namespace
}  // namespace krt::test
