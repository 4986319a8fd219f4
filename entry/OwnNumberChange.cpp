/*
 * Checks that need no file come first and return at once. The rest runs in one lambda while the
 * lock on the counter record is held, so another program that takes the same lock cannot slip a
 * number in between the lookup and the write. The lambda answers in two ways: its bool says
 * whether the unit committed, and `refused` carries the text when a check turned the number down.
 * Whatever it returns, the lock is released first, then the files are closed, and only then is the
 * outcome chosen.
 */
#include "entry/OwnNumberChange.h"

#include <vector>

#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/KanriRecords.h"
#include "common/Text.h"
#include "common/WaybillRecords.h"
#include "index/WaybillKeys.h"
#include "index/WaybillLookups.h"

namespace krt::entry {

namespace {

using H = WaybillHeadRecord;
using M = KanriMgmtRecord;

NumberChangeResult Out(NumberChangeOutcome o, const char* text, MsgIcon icon) {
  NumberChangeResult r;
  r.outcome = o;
  r.message = text;
  r.icon = icon;
  return r;
}

bool AllDigits(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string OwnNumberDigits(int64_t ownNoCurrency) { return std::to_string(ownNoCurrency / kCurrencyScale); }

NumberChangeResult ChangeOwnNumber(Session& s, int32_t recordNo, int64_t shownOwnNo, const std::string& newText) {
  const std::string typed = TrimSpaces(newText);
  if (typed.empty()) return Out(NumberChangeOutcome::kRefused, kMsgEnterNewNumber, MsgIcon::kWarning);
  if (typed == OwnNumberDigits(shownOwnNo)) return Out(NumberChangeOutcome::kRefused, kMsgSameNumber, MsgIcon::kWarning);
  // The order of the tests matters: std::stoll sees only one to eight digits, so it can neither
  // throw nor overflow. The last test turns down "0" and "000".
  if (!AllDigits(typed) || typed.size() > 8 || std::stoll(typed) == 0)
    return Out(NumberChangeOutcome::kRefused, kMsgNumberNotDigits, MsgIcon::kWarning);
  if (recordNo <= 0) return Out(NumberChangeOutcome::kFailed, kMsgNumberChangeFailed, MsgIcon::kCritical);

  // The first close result is kept in `a` so that the second set is closed even when the first
  // close fails.
  WriteSet set(s, OpenKanriFile2(s) && OpenWaybillFileSet2(s), [](Session& x) {
    const bool a = CloseWaybillFileSet2(x);
    return CloseKanriFile2(x) && a;
  });
  const auto failed = [] { return Out(NumberChangeOutcome::kFailed, kMsgNumberChangeFailed, MsgIcon::kCritical); };
  if (!set.Opened()) return failed();
  const int16_t kanri = s.Handle(slot::kKanri + slot::kWrite);
  int err = 0;
  if (!s.files.LockRecordRetry(kanri, kanri::kWaybillCounter, err)) return failed();
  const char* refused = nullptr;
  // Each early return leaves before Commit, yet control still reaches the unlock and the close
  // below.
  const bool ok = [&] {
    WriteUnit unit(s, JournalLedger::kWaybill);
    if (!unit.Begin()) return false;
    RetryRule retry(s.files);
    M counter;
    if (!ReadSlotRecord(s, slot::kKanri + slot::kWrite, kanri::kWaybillCounter, counter, retry)) return false;
    const int kind = counter.Get(M::a[3]);
    s.NumberingKind = kind;
    if (recordNo > counter.Get(M::a[0])) return false;
    H stored;
    if (!ReadSlotRecord(s, slot::kWaybillHead + slot::kWrite, recordNo, stored, retry)) return false;
    if (stored.Get(H::ownNo) != shownOwnNo || stored.Get(H::deleted) == 1) {
      refused = kMsgNumberChangedElsewhere;
      return false;
    }
    // Under the kinds that number by month the text is the key: eight digits as the save forms it.
    if (kind != 0 && typed.size() != 8) {
      refused = kMsgNumberNotEight;
      return false;
    }
    // Kind 0 drops leading zeros, so "00123" is looked up and stored as "123". The other kinds
    // keep "05010007" whole as text while the number itself becomes 5010007.
    const std::string key = kind == 0 ? std::to_string(std::stoll(typed)) : typed;
    std::vector<WaybillRow> rows;
    int32_t count = 0;
    if (!SearchWaybills(s, 0, 1, kMatchExact, key, rows, count, 0)) return false;
    if (count > 0) {
      refused = kMsgDuplicateOwnNumber;
      return false;
    }
    // Edited as a copy, because the key update below needs the old head beside the new one.
    H head = stored;
    head.Set(H::ownNo, CurrencyFromWhole(std::stoll(typed)));
    std::string text = key;
    if (text.size() < 8) text.append(8 - text.size(), ' ');
    head.Set(H::ownNoText, text);
    // This is the highest filled slot plus one, not a count: with slots 0 and 2 filled it gives 3.
    int lines = 0;
    for (std::size_t i = 0; i < H::kLineSlots; ++i)
      if (head.Get(H::lineRecNo[i]) != 0) lines = static_cast<int>(i) + 1;
    if (!ExtendSlotFile(s, slot::kWaybillHead + slot::kWrite, recordNo) ||
        !WriteSlotRecord(s, slot::kWaybillHead + slot::kWrite, recordNo, head, retry))
      return false;
    if (!UpdateWaybillKeys(s, stored, head, recordNo, true, lines)) return false;
    return unit.Commit();
  }();
  const bool unlocked = s.files.UnlockRecord(kanri, kanri::kWaybillCounter, err);
  // On a share a failed close may be the only report of a lost write.
  const bool closed = set.Close();
  // A refusal takes precedence over a failed unlock or close, since every check that sets it comes
  // before the first record write.
  if (refused) return Out(NumberChangeOutcome::kRefused, refused, MsgIcon::kWarning);
  if (!ok || !unlocked || !closed) return failed();
  return Out(NumberChangeOutcome::kChanged, kMsgNumberChanged, MsgIcon::kInformation);
}

}  // namespace krt::entry
