#include "entry/WaybillSave.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <optional>
#include <vector>

#include "common/FileSets.h"
#include "common/Journal.h"
#include "common/KanriRecords.h"
#include "common/RecordReaders.h"
#include "common/Text.h"
#include "index/SearchRecords.h"
#include "index/TableDesc.h"
#include "index/TableView.h"
#include "index/WaybillKeys.h"
#include "index/WaybillLookups.h"
#include "ledgers/PartyWriteBack.h"

namespace krt::entry {

namespace {

using H = WaybillHeadRecord;
using L = WaybillLineRecord;
using M = KanriMgmtRecord;

constexpr int kHeadSlot = slot::kWaybillHead + slot::kWrite;
constexpr int kLineSlot = slot::kWaybillLine + slot::kWrite;
constexpr int kKanriSlot = slot::kKanri + slot::kWrite;

SaveResult Result(SaveOutcome o, std::string text, MsgIcon icon) {
  SaveResult r;
  r.outcome = o;
  r.message = std::move(text);
  r.icon = icon;
  return r;
}
SaveResult Failed(const std::string& why = {}) {
  return Result(SaveOutcome::kFailed, why.empty() ? kMsgSaveFailed : std::string(kMsgSaveFailed) + "\r\n" + why,
                MsgIcon::kCritical);
}

// Why a save or a deletion gave up, from the last file statement that failed: a lock
// held elsewhere, a full disk, another error; none at all means a check of the tables
// or counters refused what it read.
const char* FailureReason(const Session& s) {
  switch (s.files.LastFailure()) {
    case kErrNone: return kMsgWaybillsDamaged;
    case kErrLocked: return kMsgWaybillsBusy;
    case kErrDiskFull: return kMsgDiskFull;
    default: return kMsgWaybillsUnwritten;
  }
}

// The counters a save adds one to, at their end (a damaged management record).
constexpr int32_t kCounterEnd = INT32_MAX;

// The whole-number value of a text box as the collect test reads it; 0 when the text
// is no number.
int64_t WholeValue(const std::string& text) {
  const std::string t = TrimSpaces(text);
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return 0;
  return v;
}

bool IsDigits(const std::string& t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

// A date field as stored: its YYMM when it holds eight digits of a real day.
std::string MonthOf(const std::string& stored) {
  const std::string t = TrimSpaces(stored);
  if (t.size() != 8 || !IsDigits(t) || CompactDateText(ShownDate(t)) != t) return {};
  return t.substr(2, 4);
}

const char* MissingDateMessage(int kind) {
  return kind == 3 ? "お届け予定日を入力して下さい。" : "受付日を入力して下さい。";
}

std::string EightWide(std::string t) {
  if (t.size() < 8) t.append(8 - t.size(), ' ');
  return t;
}

// Counter `last` of the slot's ledger against the records its file holds. `past` when
// the counter lies past them, by the rule the party ledgers use for their new records
// (a last slot holding a tenth of a record counts): the file was cut short or the
// counter damaged, and a new record would go behind a run of blank ones. `behind` when
// a record after the counter holds anything: the counter would hand out a record a
// stored waybill or line still uses. The file's length is asked once.
bool CheckCounter(Session& s, int sl, int32_t last, RetryRule& retry, bool& past, bool& behind) {
  past = behind = false;
  const int recordLength = s.files.RecordLength(s.Handle(sl));  // the file's records, not the packed size
  if (recordLength <= 0) return false;
  uint64_t length = 0;
  if (retry.Run([&] { return s.files.Length(s.Handle(sl), length); }) != kErrNone) return false;
  const uint64_t L = static_cast<uint64_t>(recordLength);
  past = last > 0 && static_cast<uint64_t>(last) > length / L + ((length % L) * 10 >= L ? 1 : 0);
  if (past) return true;
  const int64_t held = static_cast<int64_t>((length + L - 1) / L);
  std::vector<uint8_t> rec(static_cast<std::size_t>(recordLength));
  for (int64_t r = int64_t{last} + 1; r <= held; ++r) {
    std::fill(rec.begin(), rec.end(), uint8_t{0});
    if (retry.Run([&] { return GetSlotRecord(s, sl, static_cast<int32_t>(r), rec); }) != kErrNone) return false;
    for (uint8_t b : rec)
      if (b != 0) {
        behind = true;
        return true;
      }
  }
  return true;
}

// Gives the head its month's next number; a refusal's text in `refused`.
bool NumberByMonth(Session& s, H& head, const std::string& prefix, std::string& refused) {
  std::string last, next;
  if (!FindLastWaybillNumber(s, prefix, last)) return false;
  if (!NextWaybillNumber(prefix, last, next)) {
    refused = kMsgNumbersUsedUp;
    return false;
  }
  head.Set(H::ownNoText, next);
  head.Set(H::ownNo, CurrencyFromWhole(std::stoll(next)));
  return true;
}

// Whether a waybill, live or deleted, has own number n under numbering kind 0: the
// own-number change may have given one a number the counter has not reached yet, and a
// counter set back (an older management file) would hand out a deleted one's number.
bool OwnNumberTaken(Session& s, int64_t n, bool& taken) {
  std::vector<WaybillRow> rows;
  int32_t count = 0;
  if (!SearchWaybills(s, 0, 1, kMatchExact, std::to_string(n), rows, count, 0)) return false;
  taken = count > 0;
  return true;
}

// The dates a waybill never had are blanks on file, as the layout has them; an older
// record's NUL bytes still read as no date.
void BlankUnsetDates(H& head) {
  for (TextField f : {H::receptionDate, H::deliveryDate, H::desiredDate}) {
    auto bytes = head.Bytes().subspan(f.offset, f.width);
    if (std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0; }))
      std::fill(bytes.begin(), bytes.end(), uint8_t{' '});
  }
}

}  // namespace

std::string NumberPrefix(int numberingKind, const WaybillHeadRecord& head, CivilDate today) {
  switch (numberingKind) {
    case 1: {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%02d%02d", today.year % 100, today.month);
      return buf;
    }
    case 2: return MonthOf(head.Get(H::receptionDate));
    case 3: return MonthOf(head.Get(H::deliveryDate));
    default: return {};
  }
}

bool NextWaybillNumber(const std::string& prefix, const std::string& last, std::string& next) {
  const std::string t = TrimSpaces(last);
  if (t.size() != 8 || t.compare(0, prefix.size(), prefix) != 0 || !IsDigits(t)) {
    next = prefix + "0001";
    return true;
  }
  if (t.substr(4) == "9999") return false;
  char buf[24];  // room for any long long; the number has eight digits here
  std::snprintf(buf, sizeof buf, "%08lld", std::stoll(t) + 1);
  next = buf;
  return true;
}

std::string OwnNumberOf(const WaybillHeadRecord& head, int numberingKind) {
  if (numberingKind == 0) return std::to_string(head.Get(H::ownNo) / kCurrencyScale);
  return head.Get(H::ownNoText);
}

namespace {

// ---- the steps before the lock ----

// A collect waybill's amount: refused above the limit, asked about at zero.
std::optional<SaveResult> CheckCollectAmount(Session& s, const H& edited, const SaveRequest& request) {
  if (WholeValue(request.deliveryKindText) == 0) return std::nullopt;
  const int64_t total = edited.Get(H::total);
  if (total > kCollectLimit)
    return Result(SaveOutcome::kRefused, "集金額が多すぎます。代金引換ができません。", MsgIcon::kNone);
  if (total == 0) {
    OperatorMessage q{s.MessageTitle, kMsgCollectZero, MsgIcon::kNone, MsgButtons::kYesNo, MsgAnswer::kNo};
    if (s.Op().Ask(q) != MsgAnswer::kYes) return Result(SaveOutcome::kCancelled, {}, MsgIcon::kNone);
  }
  return std::nullopt;
}

// The goods lines: the filled ones moved up and numbered, in the buffer; `lineCount`
// takes how many there are (the farm edition's one line).
std::optional<SaveResult> CompactGoodsLines(WaybillBuffers& buffers, const SaveRequest& request, int& lineCount) {
  if (request.edition == 1) {
    lineCount = 1;
    if (!request.farmHasData) return Result(SaveOutcome::kRefused, kMsgNoFarmData, MsgIcon::kWarning);
    return std::nullopt;
  }
  const int slots = buffers.LineCount();
  std::vector<L> kept;
  for (int i = 0; i < slots; ++i)
    if (IsWaybillLineChanged(buffers.Line(i, 1))) kept.push_back(buffers.Line(i, 1));
  for (int i = 0; i < slots; ++i) {
    if (i < static_cast<int>(kept.size())) {
      buffers.Line(i, 1) = kept[static_cast<std::size_t>(i)];
      buffers.Line(i, 1).Set(L::lineNo, static_cast<uint8_t>(i + 1));
    } else {
      buffers.Line(i, 1) = BlankWaybillLine();
    }
  }
  lineCount = static_cast<int>(kept.size());
  if (lineCount == 0) return Result(SaveOutcome::kRefused, kMsgNoLines, MsgIcon::kWarning);
  return std::nullopt;
}

// A kind that numbers by a date needs that date before anything is written (checked
// again under the lock, where the kind is read).
std::optional<SaveResult> CheckNumberingDate(const Session& s, const H& edited, const SaveRequest& request) {
  if ((s.NumberingKind == 2 || s.NumberingKind == 3) && NumberPrefix(s.NumberingKind, edited, request.today).empty())
    return Result(SaveOutcome::kRefused, MissingDateMessage(s.NumberingKind), MsgIcon::kWarning);
  return std::nullopt;
}

// The consignee and the requester into their ledgers; the head keeps the record
// numbers they were written to.
std::optional<SaveResult> WriteBackParties(Session& s, H& edited) {
  PartyWriteBackResult party;
  s.files.ClearLastFailure();
  if (WriteBackWaybillParties(s, edited, party)) return std::nullopt;
  SaveResult r = Failed();
  r.message = party.failure == PartyWriteFailure::kWriteFailed && s.files.LastFailure() == kErrDiskFull
                  ? std::string(kMsgSaveFailed) + "\r\n" + kMsgDiskFull
                  : PartyWriteBackFailureText(party);
  return r;
}

// ---- the write under the lock on management record 4 ----

// Numbers the waybill and writes its lines, head and keys as one write unit of the
// waybill ledger. A step that refuses leaves its text in `refused`; one that fails
// says nothing (the files' last failure tells why).
class WaybillWrite {
 public:
  WaybillWrite(Session& s, const SaveRequest& request, const WaybillBuffers& buffers, int32_t recordNo, int lineCount)
      : recordNo(recordNo),
        head(buffers.Edited()),
        kind(s.NumberingKind),
        s_(s),
        request_(request),
        retry_(s.files),
        existed_(recordNo != 0),
        slots_(buffers.LineCount()),
        lineCount_(lineCount) {
    for (int i = 0; i < slots_; ++i) lines.push_back(buffers.Line(i, 1));
  }

  // True when the unit committed; `journalled` tells whether its journal was whole.
  bool Run() {
    WriteUnit unit(s_, JournalLedger::kWaybill);
    if (!unit.Begin()) return false;
    if (!ReadCounter()) return false;
    if (!(existed_ ? NumberChanged() : NumberNew())) return false;
    head.Set(H::deleted, uint8_t{0});
    if (request_.edition == 1) head.Set(H::waybillKind, uint8_t{2});
    if (!WriteLines() || !WriteHead() || !FreeUnusedLines()) return false;
    if (!UpdateWaybillKeys(s_, stored_, head, recordNo, existed_, lineCount_)) return false;
    return Commit(unit);
  }

  int32_t recordNo;
  H head;
  std::vector<L> lines;
  int kind;
  std::string refused;
  bool journalled = false;

 private:
  bool Refuse(std::string text) {
    refused = std::move(text);
    return false;
  }
  bool RefuseAsFailed(const char* why) { return Refuse(std::string(kMsgSaveFailed) + "\r\n" + why); }

  // Management record 4 and the numbering kind it holds.
  bool ReadCounter() {
    if (!ReadSlotRecord(s_, kKanriSlot, kanri::kWaybillCounter, counter_, retry_)) return false;
    kind = counter_.Get(M::a[3]);
    if (kind < 0 || kind > 3) return RefuseAsFailed(kMsgNumberingKindDamaged);
    s_.NumberingKind = kind;
    return true;
  }

  // The counter against the ledger file of `sl` (heads or lines).
  bool CheckCounterOf(int sl, int32_t last, bool checkBehind) {
    bool past = false, behind = false;
    if (!CheckCounter(s_, sl, last, retry_, past, behind)) return false;
    if (past) return RefuseAsFailed(kMsgCounterPastLedger);
    if (checkBehind && behind) return RefuseAsFailed(kMsgCounterBehind);
    return true;
  }

  // A changed waybill keeps its record; it is numbered anew only when the month its
  // numbering kind reads changed.
  bool NumberChanged() {
    if (recordNo < 0 || recordNo > counter_.Get(M::a[0])) return false;
    if (!CheckCounterOf(kHeadSlot, counter_.Get(M::a[0]), false)) return false;
    if (!ReadSlotRecord(s_, kHeadSlot, recordNo, stored_, retry_)) return false;
    // Deleted elsewhere meanwhile: saving it makes it live again, and counted.
    if (stored_.Get(H::deleted) == 1) counter_.Set(M::a[2], std::min(kCounterEnd - 1, counter_.Get(M::a[2])) + 1);
    if (request_.changedIsNewIssue) head.Set(H::printed, uint8_t{0});
    if (kind == 2 || kind == 3) {
      const std::string prefix = NumberPrefix(kind, head, request_.today);
      if (prefix.empty()) return Refuse(MissingDateMessage(kind));
      const std::string before = NumberPrefix(kind, stored_, request_.today);
      if (prefix != before && !NumberByMonth(s_, head, prefix, refused)) return false;
    }
    return true;
  }

  // A new waybill: the record after the counter's and the next own number.
  bool NumberNew() {
    // A counter at its end cannot number another waybill (adding one would wrap).
    // The search tables hold no more waybills than TableView::kMaxLedgerRecords.
    if (counter_.Get(M::a[0]) >= TableView::kMaxLedgerRecords || counter_.Get(M::a[1]) >= kCounterEnd ||
        counter_.Get(M::a[2]) >= kCounterEnd)
      return RefuseAsFailed(kMsgCounterAtEnd);
    if (!CheckCounterOf(kHeadSlot, counter_.Get(M::a[0]), true)) return false;
    recordNo = counter_.Get(M::a[0]) + 1;
    counter_.Set(M::a[0], recordNo);
    counter_.Set(M::a[1], counter_.Get(M::a[1]) + 1);
    counter_.Set(M::a[2], counter_.Get(M::a[2]) + 1);
    // A waybill made new from a stored one's content owns none of that one's lines.
    for (std::size_t i = 0; i < H::kLineSlots; ++i) head.Set(H::lineRecNo[i], 0);
    head.Set(H::printed, uint8_t{0});
    head.Set(H::deleted, uint8_t{0});
    if (kind == 0) return NumberByCounter();
    const std::string prefix = NumberPrefix(kind, head, request_.today);
    if (prefix.empty()) return Refuse(MissingDateMessage(kind));
    return NumberByMonth(s_, head, prefix, refused);
  }

  // Numbering kind 0: the next number no waybill has, live or deleted; an own number
  // has at most eight digits.
  bool NumberByCounter() {
    bool taken = true;
    while (true) {
      if (!OwnNumberTaken(s_, counter_.Get(M::a[1]), taken)) return false;
      if (!taken) break;
      if (counter_.Get(M::a[1]) >= 99999999) return false;
      counter_.Set(M::a[1], counter_.Get(M::a[1]) + 1);
    }
    head.Set(H::ownNo, CurrencyFromWhole(counter_.Get(M::a[1])));
    head.Set(H::ownNoText, EightWide(std::to_string(counter_.Get(M::a[1]))));
    return true;
  }

  // The lines in their new state, each to its own record or a new one.
  bool WriteLines() {
    bool checkedLines = false;
    for (int i = 0; i < slots_; ++i) {
      const auto f = H::lineRecNo[static_cast<std::size_t>(i)];
      if (i >= lineCount_) {
        head.Set(f, 0);
        continue;
      }
      int32_t n = head.Get(f);
      if (n == 0) {
        if (counter_.Get(M::a[5]) >= kCounterEnd) return RefuseAsFailed(kMsgCounterAtEnd);
        n = counter_.Get(M::a[5]) + 1;
        if (!checkedLines) {
          if (!CheckCounterOf(kLineSlot, counter_.Get(M::a[5]), true)) return false;
          checkedLines = true;
        }
        counter_.Set(M::a[5], n);
        head.Set(f, n);
      }
      L& line = lines[static_cast<std::size_t>(i)];
      line.Set(L::deleted, uint8_t{0});
      if (!ExtendSlotFile(s_, kLineSlot, n) || !WriteSlotRecord(s_, kLineSlot, n, line, retry_)) return false;
    }
    return true;
  }

  // The counter, then the head.
  bool WriteHead() {
    if (!WriteSlotRecord(s_, kKanriSlot, kanri::kWaybillCounter, counter_, retry_)) return false;
    BlankUnsetDates(head);
    return ExtendSlotFile(s_, kHeadSlot, recordNo) && WriteSlotRecord(s_, kHeadSlot, recordNo, head, retry_);
  }

  // The line records the stored waybill used and the saved one does not, marked deleted.
  bool FreeUnusedLines() {
    if (!existed_) return true;
    for (int i = 0; i < slots_; ++i) {
      const int32_t old = stored_.Get(H::lineRecNo[static_cast<std::size_t>(i)]);
      if (old == 0) continue;
      bool used = false;
      for (int j = 0; j < slots_; ++j) used = used || head.Get(H::lineRecNo[static_cast<std::size_t>(j)]) == old;
      if (used) continue;
      L line;
      if (!ReadSlotRecord(s_, kLineSlot, old, line, retry_)) return false;
      line.Set(L::deleted, uint8_t{1});
      if (!WriteSlotRecord(s_, kLineSlot, old, line, retry_)) return false;
    }
    return true;
  }

  bool Commit(WriteUnit& unit) {
    const bool committed = unit.Commit();
    journalled = committed || unit.Journalled();
    return committed;
  }

  Session& s_;
  const SaveRequest& request_;
  RetryRule retry_;
  M counter_;
  H stored_;
  const bool existed_;
  const int slots_, lineCount_;
};

// What the save tells, and what the screen keeps: a waybill written, or bound to be
// once its journal is settled, keeps its numbers on the screen, so that a repeat
// updates this record.
SaveResult OutcomeOf(Session& s, const WaybillWrite& write, bool ok, bool closed, WaybillBuffers& buffers,
                     int32_t& currentRecordNo) {
  if (ok || write.journalled) {
    currentRecordNo = write.recordNo;
    buffers.Edited() = write.head;
    for (int i = 0; i < buffers.LineCount(); ++i) buffers.Line(i, 1) = write.lines[static_cast<std::size_t>(i)];
  }
  if (!ok) {
    if (!write.refused.empty())
      return Result(SaveOutcome::kRefused, write.refused,
                    write.refused.rfind(kMsgSaveFailed, 0) == 0 ? MsgIcon::kCritical : MsgIcon::kWarning);
    if (write.journalled) {
      // The journal is whole: the waybill is stored, and the next writer of the
      // waybills puts it into the files. Saving again updates this record.
      SaveResult f = Result(SaveOutcome::kFailed,
                            std::string(kMsgSavedPending) + "\r\n自社送り状№：" + OwnNumberOf(write.head, write.kind) +
                                "\r\n" + FailureReason(s),
                            MsgIcon::kWarning);
      f.recordNo = write.recordNo;
      return f;
    }
    return Failed(FailureReason(s));
  }
  if (!closed) {
    SaveResult f = Failed(kMsgWaybillsUnwritten);
    f.recordNo = write.recordNo;
    return f;
  }
  buffers.Load(write.head, write.lines);
  SaveResult done = Result(SaveOutcome::kSaved,
                           std::string(kMsgSaved) + "\r\n自社送り状№：" + OwnNumberOf(write.head, write.kind),
                           MsgIcon::kInformation);
  done.recordNo = write.recordNo;
  return done;
}

}  // namespace

SaveResult SaveWaybill(Session& s, WaybillBuffers& buffers, int32_t& currentRecordNo, const SaveRequest& request) {
  H& edited = buffers.Edited();
  int lineCount = 0;
  if (auto refused = CheckCollectAmount(s, edited, request)) return *refused;
  if (auto refused = CompactGoodsLines(buffers, request, lineCount)) return *refused;
  if (auto refused = CheckNumberingDate(s, edited, request)) return *refused;
  if (auto failed = WriteBackParties(s, edited)) return *failed;

  s.files.ClearLastFailure();
  // Given up after the save as the write-backs give up theirs: on a local folder the
  // files stay open underneath for the next save; a share closes them every time.
  WriteSet set(s, OpenKanriFile2(s) && OpenWaybillFileSet2(s), [](Session& x) {
    const bool a = ReleaseWaybillFileSet2(x);
    return ReleaseKanriFile2(x) && a;
  });
  if (!set.Opened()) return Failed(kMsgWaybillsUnwritten);
  const int16_t kanri = s.Handle(kKanriSlot);
  int err = 0;
  if (!s.files.LockRecordRetry(kanri, kanri::kWaybillCounter, err))
    return Failed(err == kErrLocked ? kMsgWaybillsBusy : kMsgWaybillsUnwritten);
  WaybillWrite write(s, request, buffers, currentRecordNo, lineCount);
  const bool ok = write.Run();
  // A lock that cannot be given back goes with the write set's handles when they close;
  // the outcome is the save's.
  s.files.UnlockRecord(kanri, kanri::kWaybillCounter, err);
  // A network folder may report a lost write only when its files close: a save is not
  // shown as stored before they did.
  const bool closed = set.Close();
  return OutcomeOf(s, write, ok, closed, buffers, currentRecordNo);
}

bool StoredOwnNumber(Session& s, int32_t recordNo, std::string& text) {
  text.clear();
  if (recordNo <= 0) return true;
  H head;
  if (!ReadWaybillHead(s, recordNo, head)) return false;
  text = s.NumberingKind == 0 ? OwnNumberOf(head, 0) : head.Trimmed(H::ownNoText);
  return true;
}

DeleteResult DeleteWaybill(Session& s, int32_t recordNo, int lineCount) {
  DeleteResult out;
  if (recordNo <= 0) {
    out.deleted = true;
    return out;
  }
  const int16_t kanri = s.Handle(slot::kKanri);
  int err = 0;
  s.files.ClearLastFailure();
  if (!s.files.LockRecordRetry(kanri, kanri::kWaybillCounter, err)) {
    out.message = std::string(kMsgDeleteFailed) + "\r\n" + (err == kErrLocked ? kMsgWaybillsBusy : kMsgWaybillsUnwritten);
    out.icon = MsgIcon::kCritical;
    return out;
  }
  bool already = false, journalled = false;
  const bool ok = [&] {
    WriteUnit unit(s, JournalLedger::kWaybill);
    if (!unit.Begin()) return false;
    RetryRule retry(s.files);
    M counter;
    if (!ReadSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, counter, retry)) return false;
    if (recordNo > counter.Get(M::a[0])) return false;
    H head;
    if (!ReadSlotRecord(s, slot::kWaybillHead, recordNo, head, retry)) return false;
    // Deleted by another program since it was called up: nothing is flagged or counted twice.
    if (head.Get(H::deleted) == 1) {
      already = true;
      unit.Abandon();
      return true;
    }
    head.Set(H::deleted, uint8_t{1});
    if (!WriteSlotRecord(s, slot::kWaybillHead, recordNo, head, retry)) return false;
    for (int i = 0; i < lineCount; ++i) {
      const int32_t n = head.Get(H::lineRecNo[static_cast<std::size_t>(i)]);
      if (n == 0) continue;
      L line;
      if (!ReadSlotRecord(s, slot::kWaybillLine, n, line, retry)) return false;
      line.Set(L::deleted, uint8_t{1});
      if (!ExtendSlotFile(s, slot::kWaybillLine, n) || !WriteSlotRecord(s, slot::kWaybillLine, n, line, retry))
        return false;
    }
    for (int k = 0; k < kWaybillTables; ++k) {
      TableView v(s, WaybillTableDesc(k, s.NumberingKind), false, retry);
      int32_t at = 0;
      if (!v.GetMirror(recordNo, at)) return false;
      if (at == 0) continue;  // no entry of this waybill in that table
      SearchKeyEntry e;
      if (!v.GetEntry(at, e)) return false;
      if (e.Get(WaybillKeyFields::recordNo) != recordNo) continue;  // another waybill's entry: left alone
      e.Set(WaybillKeyFields::deleted, uint8_t{1});
      v.PutEntry(at, e);
      if (!v.Flush()) return false;
    }
    counter.Set(M::a[2], std::max(0, counter.Get(M::a[2]) - 1));
    if (!WriteSlotRecord(s, slot::kKanri, kanri::kWaybillCounter, counter, retry)) return false;
    const bool committed = unit.Commit();
    journalled = committed || unit.Journalled();
    return committed;
  }();
  const bool unlocked = s.files.UnlockRecord(kanri, kanri::kWaybillCounter, err);
  if (!ok && journalled) {
    // The journal is whole: the next writer of the waybills flags the waybill deleted.
    out.deleted = true;
    out.message = std::string(kMsgDeletedPending) + "\r\n" + FailureReason(s);
    out.icon = MsgIcon::kWarning;
    return out;
  }
  if (!ok || !unlocked) {
    out.message = std::string(kMsgDeleteFailed) + "\r\n" + FailureReason(s);
    out.icon = MsgIcon::kCritical;
    return out;
  }
  out.deleted = true;
  out.message = already ? kMsgAlreadyDeleted : kMsgDeleted;
  out.icon = MsgIcon::kInformation;
  return out;
}

}  // namespace krt::entry
