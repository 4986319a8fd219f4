/*
 * Turns the chosen numbering kind and the typed start text into the pair the caller stores, and
 * words the options and the confirming question for each kind. SelectKind tidies the text when the
 * kind changes, while Register checks it afresh, because SetStartText takes text unchecked. A kind
 * outside 0-3 counts as 0 throughout.
 */
#include "management/NumberingKind.h"

#include <cmath>

#include "common/Text.h"

namespace krt {
namespace {

int ValidKind(int k) { return (k >= 0 && k <= 3) ? k : 0; }

// The whole number the text stands for, or none when it is no number or out of range.
bool StartNumber(const std::string& text, int kind, int32_t& out) {
  auto n = ParseNumeric(text);
  if (!n) return false;
  const double limit = kind == 0 ? 100000000.0 : 10000.0;
  // Written as a negated less-than so that NaN is refused too. The bound keeps huge numbers from
  // being rounded into a long long.
  if (!(std::fabs(*n) < 1e12)) return false;
  long long v = RoundHalfEven(*n);
  if (v < 1 || v >= static_cast<long long>(limit)) return false;
  out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

NumberingKindModel::NumberingKindModel(int currentKind) : kind_(ValidKind(currentKind)) { SelectKind(kind_); }

void NumberingKindModel::SelectKind(int kind) {
  kind_ = ValidKind(kind);
  if (kind_ == 0) return;
  // The typed number stays only while it fits the four-digit running part.
  double v = ParseNumeric(startText_).value_or(0);
  long long n = std::fabs(v) < 1e12 ? RoundHalfEven(v) : 0;
  if (n < 1 || n > 9999) n = 1;
  startText_ = std::to_string(n);
}

std::string NumberingKindModel::RangeLabel() const { return kind_ == 0 ? "(1～99999999)" : "(1～9999)"; }

NumberingChoice NumberingKindModel::Register() const {
  int32_t start = 1;
  if (!StartNumber(startText_, kind_, start)) start = 1;
  // With kind 1, a typed 500 gives 499, and 12345, being out of range, gives 0.
  return {kind_, start - 1};
}

const char* NumberingKindModel::OptionCaption(int kind) {
  switch (ValidKind(kind)) {
    case 1: return "入力年(西暦下2桁)+月(2桁)+4桁連番";
    case 2: return "受付年(西暦下2桁)+月(2桁)+4桁連番";
    case 3: return "お届け予定年(西暦下2桁)+月(2桁)+4桁連番";
    default: return "1番からの連番です。";
  }
}

std::string NumberingKindQuestion(int kind) {
  static const char* const kText[] = {"連番", "入力年月", "受付年月", "お届け予定年月"};
  return std::string("自社送り状№の自動割り振りは、") + kText[ValidKind(kind)] + "で行います。\r\nよろしいですか？";
}

}  // namespace krt
