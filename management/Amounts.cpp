/*
 * Moves the amount settings between two management records and the text fields of the window. Load
 * fills the fields and marks them loaded; Register asks the operator, lets FieldProblem look at
 * the text, and hands over to Write, which refuses unless a Load succeeded. Checking and storing
 * use the same parser, so an accepted text is stored as the very value that was checked.
 */
#include "management/Amounts.h"

#include <cmath>
#include <limits>
#include <optional>

#include "common/FileSets.h"
#include "common/Text.h"
#include "management/KanriDefaults.h"

namespace krt {
namespace {

using M = KanriMgmtRecord;

// The text as a 32-bit whole number; none when it is no number or does not fit.
std::optional<int32_t> Number(const std::string& text) {
  auto n = ParseNumeric(text);
  // The first bound keeps the value small enough to round into a long long and, being negated,
  // also turns away NaN. 2147483648 passes it and is refused by the exact limits below.
  if (!n || !(std::fabs(*n) < 3e9)) return std::nullopt;
  long long v = RoundHalfEven(*n);
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(v);
}

bool InRange(const std::string& text, int lo, int hi) {
  // The check sees the rounded value: 100.4 becomes 100 and passes a range of 0 to 100.
  auto v = Number(text);
  return v && *v >= lo && *v <= hi;
}

}  // namespace

AmountModel::AmountModel(Session& s, std::string kanriPath) : KanriDialogModel(s, std::move(kanriPath)) {}

Outcome AmountModel::Load() {
  // Dropped first so that a load that fails part way leaves Write refusing.
  loaded_ = false;
  if (Outcome open = OpenKanri(); !open.ok) return open;
  if (!ReadSlotRecord(s_, slot::kKanri, kanri::kAmounts, amounts_) ||
      !ReadSlotRecord(s_, slot::kKanri, kanri::kCodFeeBands, bands_))
    return ReadFailed();
  auto show = [](int32_t v) { return std::to_string(v); };
  text[kTaxRate] = show(amounts_.Get(M::a[0]));
  text[kTaxRounding] = show(amounts_.Get(M::a[1]));
  text[kAmountRounding] = show(amounts_.Get(M::a[2]));
  // The shipping fee sits in a[4] and the fixed fee in a[3], the reverse of the field order; Write
  // must cross them the same way.
  text[kShippingFee] = show(amounts_.Get(M::a[4]));
  text[kFixedCodFee] = show(amounts_.Get(M::a[3]));
  for (std::size_t i = 0; i < 4; ++i) text[kBandFee1 + i] = show(bands_.Get(M::a[i]));
  excludeShippingFromTax = amounts_.Get(M::a[5]) != 0;
  feeByAmount = amounts_.Get(M::a[6]) != 0;
  loaded_ = true;
  return Outcome::Ok();
}

std::string AmountModel::FieldProblem() const {
  if (!InRange(text[kTaxRate], 0, 100)) return "消費税率を入力してください。";
  if (!InRange(text[kTaxRounding], 0, 2)) return "消費税端数を入力してください。";
  if (!InRange(text[kAmountRounding], 0, 2)) return "金額端数を入力してください。";
  if (!Number(text[kShippingFee])) return "送料を入力してください。";
  if (!feeByAmount) {
    if (!Number(text[kFixedCodFee])) return "代金引換手数料を入力してください。";
    return {};
  }
  static const char* const kBand[4] = {"1万円未満の代金引換手数料を入力してください。",
                                       "3万円未満の代金引換手数料を入力してください。",
                                       "10万円未満の代金引換手数料を入力してください。",
                                       "30万円までの代金引換手数料を入力してください。"};
  for (int i = 0; i < 4; ++i)
    if (!Number(text[static_cast<std::size_t>(kBandFee1 + i)])) return kBand[i];
  return {};
}

bool AmountModel::Write() {
  if (!loaded_ || !FieldProblem().empty()) return false;
  RetryRule retry(s_.files);
  HeldLocks locks(s_, slot::kKanri);
  if (!locks.Lock(kanri::kAmounts)) return false;
  KanriMgmtRecord amounts, bands;
  if (!ReadSlotRecord(s_, slot::kKanri, kanri::kAmounts, amounts, retry) ||
      !ReadSlotRecord(s_, slot::kKanri, kanri::kCodFeeBands, bands, retry))
    return false;
  // FieldProblem skips the fee fields of the other mode, so one may hold no number here; the value
  // just read then stays.
  auto put = [](KanriMgmtRecord& rec, Int32Field f, const std::string& t) {
    if (auto v = Number(t)) rec.Set(f, *v);
  };
  put(amounts, M::a[0], text[kTaxRate]);
  put(amounts, M::a[1], text[kTaxRounding]);
  put(amounts, M::a[2], text[kAmountRounding]);
  put(amounts, M::a[4], text[kShippingFee]);
  put(amounts, M::a[3], text[kFixedCodFee]);
  amounts.Set(M::a[5], excludeShippingFromTax ? 1 : 0);
  amounts.Set(M::a[6], feeByAmount ? 1 : 0);
  for (std::size_t i = 0; i < 4; ++i) put(bands, M::a[i], text[kBandFee1 + i]);
  if (!WriteSlotRecord(s_, slot::kKanri, kanri::kAmounts, amounts, retry) ||
      !WriteSlotRecord(s_, slot::kKanri, kanri::kCodFeeBands, bands, retry))
    return false;
  // A failed release makes the whole write report failure, although both records have been written
  // by then.
  return locks.ReleaseAll();
}

Outcome AmountModel::Register(Operator& op) {
  if (!AskRegister(op)) return Outcome::Fail();
  if (std::string problem = FieldProblem(); !problem.empty())
    return Outcome::Fail(s_.MessageTitle, problem, MsgIcon::kNone);
  return Registered(Write());
}

}  // namespace krt
