/*
 * Holds the stored and the edited waybill, together with a baseline of the edited one that
 * HasEdits compares against. Clear and Load both end by resetting that baseline through
 * MarkUnchanged. The date helpers move between the compact text kept in records and the slashed
 * text used for display, and AddDays does its arithmetic on a plain day count so that month ends
 * and leap years need no special cases.
 */
#include "entry/WaybillBuffers.h"

#include <cstdio>
#include <string>

#include "common/Text.h"

namespace krt::entry {

WaybillBuffers::WaybillBuffers(int edition) {
  const std::size_t n = edition == 1 ? 1 : 2;
  for (auto& copy : lines_) copy.assign(n, BlankWaybillLine());
  baseLines_.assign(n, BlankWaybillLine());
}

std::string CompactDate(CivilDate d) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year, d.month, d.day);
  return buf;
}

std::string CompactDateText(const std::string& d) {
  // Only the length and the slashes are tested; that the rest is digits is up to the caller.
  // "2024/03/05" gives "20240305".
  if (d.size() != 10 || d[4] != '/' || d[7] != '/') return {};
  return d.substr(0, 4) + d.substr(5, 2) + d.substr(8, 2);
}

std::string ShownDate(const std::string& stored) {
  std::string out;
  std::string t = FieldText(stored, kTrimBoth);
  if (t.empty() || !NormalizeDateTimeText(t, out, kModeDate)) return {};
  return out;
}

namespace {
// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the very end; January and February
  // belong to the year before.
  y -= m <= 2;
  // An era is 400 years or 146097 days. Subtracting 399 makes the division round down for negative
  // years.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the March-based year: 1 March gives 0 and 1 January gives 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // For 1970-01-01 the era is 4 and doe is 135080, so 584388 + 135080 - 719468 gives 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
CivilDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days, so the era's last day, 146096, gives year 399 and not
  // 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int>(y + (m <= 2)), static_cast<int>(m), static_cast<int>(d)};
}
}  // namespace

bool AddDays(const std::string& normalized, int days, std::string& result) {
  const std::string c = CompactDateText(normalized);
  if (c.empty()) return false;
  CivilDate d = CivilFromDays(DaysFromCivil(std::stoi(c.substr(0, 4)), static_cast<unsigned>(std::stoi(c.substr(4, 2))),
                                            static_cast<unsigned>(std::stoi(c.substr(6, 2)))) +
                              days);
  // A five-digit year would break the ten-character form; `result` is left untouched then.
  if (d.year > 9999) return false;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year, d.month, d.day);
  result = buf;
  return true;
}

void WaybillBuffers::Clear(const EntrySettings& settings, CivilDate today) {
  for (auto& h : head_) h = BlankWaybillHead();
  for (auto& copy : lines_)
    for (auto& l : copy) l = BlankWaybillLine();
  auto& e = head_[1];
  e.Set(WaybillHeadRecord::taxFlag, kFlagYes);
  if (settings.Option(56) == 1) {
    e.Set(WaybillHeadRecord::receptionDate, CompactDate(today));
    // The planned date that leaving the reception date would give, from the start.
    std::string planned;
    // AddDays accepts only the slashed form, so today is formatted a second time.
    char shown[32];
    std::snprintf(shown, sizeof shown, "%04d/%02d/%02d", today.year, today.month, today.day);
    if (settings.Option(57) == 1 && AddDays(shown, settings.Option(58), planned))
      e.Set(WaybillHeadRecord::deliveryDate, CompactDateText(planned));
  }
  e.Set(WaybillHeadRecord::shippingFee, CurrencyFromWhole(settings.Amount(4)));
  // Comes after the presets, so that they do not count as edits.
  MarkUnchanged();
}

// The baseline stays as it was, so clearing a nonzero own number right after a Load makes HasEdits
// true.
void WaybillBuffers::ReuseAsNew() {
  head_[0] = BlankWaybillHead();
  head_[1].Set(WaybillHeadRecord::ownNo, 0);
  head_[1].Set(WaybillHeadRecord::ownNoText, "        ");
  for (auto& l : lines_[0]) l = BlankWaybillLine();
}

void WaybillBuffers::Load(const WaybillHeadRecord& head, const std::vector<WaybillLineRecord>& lines) {
  head_[0] = head_[1] = head;
  // Lines beyond the edition's slots are dropped, and slots without a line are blanked.
  for (std::size_t l = 0; l < lines_[0].size(); ++l) {
    lines_[0][l] = lines_[1][l] = l < lines.size() ? lines[l] : BlankWaybillLine();
  }
  MarkUnchanged();
}

bool WaybillBuffers::HasEdits() const { return !(head_[1] == baseHead_) || lines_[1] != baseLines_; }

void WaybillBuffers::MarkUnchanged() {
  baseHead_ = head_[1];
  baseLines_ = lines_[1];
}

bool IsWaybillLineChanged(const WaybillLineRecord& line) {
  using L = WaybillLineRecord;
  // One nonzero number is enough, lineNo included: a line once numbered counts as filled even when
  // its texts are empty.
  if (line.Get(L::lineNo) != 0 || line.Get(L::piecesPerCase) != 0 || line.Get(L::quantity) != 0 ||
      line.Get(L::goodsRecNo) != 0 || line.Get(L::cases) != 0)
    return true;
  // A text is empty when its stored bytes hold spaces alone up to the first NUL, which
  // StoredTextBytes tells without decoding them (a blank line's eight texts are asked
  // at every save).
  for (TextField f : {L::goodsName, L::spec, L::goodsCode, L::colour, L::size, L::unit, TextField{172, 9},
                      TextField{189, 9}})
    if (!StoredTextBytes(line.Raw(f)).empty()) return true;
  for (CurrencyField f : {L::costUnitPrice, L::costAmount, L::saleUnitPrice, L::saleAmount})
    if (line.Get(f) != 0) return true;
  return false;
}

}  // namespace krt::entry
