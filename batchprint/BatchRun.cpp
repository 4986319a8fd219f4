/*
 * Searches the waybills of a range once, then walks that one list again for each kind to be
 * printed. The list and the vector of kinds run in parallel, so index i means the same waybill in
 * both for the whole run. For a kind the engine is called in a fixed order: settings, paper
 * prompt, start of the job, the waybills, end of the job. The counters in the result build up
 * across the kinds and decide which closing messages the operator gets.
 */
#include "batchprint/BatchRun.h"

#include "batchprint/WaybillSelection.h"
#include "common/KanriFiles.h"
#include "common/RecordReaders.h"
#include "common/Text.h"
#include "common/WaybillRecords.h"
#include "printing/PrintSettings.h"

namespace krt::batch {

std::string KindWord(int kind) {
  switch (kind) {
    case 0:
      return "通常便";
    case 1:
      return "コレクト便";
    default:
      return "";
  }
}

// Both outputs are overwritten, not added to. On a false return they cover only the heads read so
// far, so the caller must drop them.
bool CountWaybillsByKind(Session& s, const std::vector<int32_t>& recordNos, std::array<int32_t, 4>& counts,
                         std::vector<int>& kinds) {
  counts = {0, 0, 0, 0};
  kinds.assign(recordNos.size(), -1);
  WaybillHeadRecord head;
  for (std::size_t i = 0; i < recordNos.size(); ++i) {
    if (!ReadWaybillHead(s, recordNos[i], head)) return false;
    // A head never written (a key entry left by a damaged table) has no form to print on.
    const int kind = head.IsBlank() ? -1 : head.Get(WaybillHeadRecord::waybillKind);
    kinds[i] = kind;
    // Slots 0 to 2 are the printable kinds and slot 3 takes the rest: kinds 0, 0, 1, 7 and -1 give
    // {2, 1, 0, 2}.
    ++counts[kind >= 0 && kind <= 2 ? static_cast<std::size_t>(kind) : 3];
  }
  return true;
}

std::string PaperPromptText(int count, const std::string& printerName, const std::string& kindWord) {
  return "送り状が " + std::to_string(count) + " 件検索されました。\r\n\r\nプリンタ " + printerName + " に" +
         kindWord + "用紙をセットし、\r\n<OK>ボタンを押してください。";
}

namespace {

// An unknown kind or an unreadable printer record gives an empty name; the prompt is shown all the
// same.
std::string PrinterNameOf(Session& s, int kind) {
  const auto recs = print::RecordsOfKind(kind);
  PrinterRecord p;
  if (!recs || !ReadPrinterRecord(s, recs->printer, p, kKanri2File)) return "";
  return FieldText(p.Get(PrinterRecord::deviceName), 1);
}

// Kind 2 passes under every choice, so kNormalOnly lets kinds 0 and 2 through and kCollectOnly
// kinds 1 and 2.
bool KindChosen(DeliveryChoice choice, int kind) {
  if (kind == 0) return choice != DeliveryChoice::kCollectOnly;
  if (kind == 1) return choice != DeliveryChoice::kNormalOnly;
  return true;
}

}  // namespace

RunResult RunBatchPrint(Session& s, const RunRequest& request, RunEngine& engine) {
  RunResult result;
  const std::string& title = s.MessageTitle;
  auto idle = [&] {
    engine.SetPrinting(false);
    engine.ShowProgress(0, 0, "");
  };

  std::vector<int32_t> list;
  int32_t count = 0;
  int64_t lines = 0;
  if (!SearchWaybillsForPrint(s, request.keyKind, request.fromText, request.toText, list, count,
                              request.issueState, lines)) {
    s.Op().Tell(title, kSearchFailed, MsgIcon::kCritical);
    idle();
    return result;
  }
  result.selected = count;
  std::array<int32_t, 4> counts{0, 0, 0, 0};
  std::vector<int> kinds;
  if (count != 0 && !CountWaybillsByKind(s, list, counts, kinds)) {
    s.Op().Tell(title, kCountFailed, MsgIcon::kCritical);
    idle();
    return result;
  }
  // kAll tests the whole selection, not the printable kinds: a range with nothing but slot 3
  // waybills gets past here, prints nothing and ends with kNothingPrinted.
  if ((request.delivery == DeliveryChoice::kAll && count == 0) ||
      (request.delivery == DeliveryChoice::kNormalOnly && counts[0] == 0) ||
      (request.delivery == DeliveryChoice::kCollectOnly && counts[1] == 0)) {
    s.Op().Tell(title, kNothingInRange, MsgIcon::kWarning);
    idle();
    return result;
  }

  // A quit also sets result.stopped; this flag only keeps the closing message from appearing then.
  bool quit = false;
  bool printing = false;
  for (int kind = 0; kind <= 2 && !result.stopped && !result.failed; ++kind) {
    const int32_t kindCount = counts[static_cast<std::size_t>(kind)];
    if (!KindChosen(request.delivery, kind) || kindCount == 0) continue;
    const std::string word = KindWord(kind);
    // Settings first: the operator is not asked to load forms that cannot be printed on.
    if (!engine.LoadSettings(kind)) {
      s.Op().Tell(title, word + "の" + kSettingsUnreadable, MsgIcon::kWarning);
      continue;
    }
    if (!engine.PromptForPaper(word, PaperPromptText(kindCount, PrinterNameOf(s, kind), word))) {
      result.cancelledKinds.push_back(kind);
      continue;
    }
    // The window turns to printing at the first accepted prompt and stays so between kinds.
    if (!printing) {
      engine.SetPrinting(true);
      printing = true;
    }
    engine.ShowProgress(0, kindCount, "");
    // No job is open after a failed start, so the break leaves the kind loop without reaching
    // EndJob.
    if (!engine.BeginJob()) {
      result.failed = true;
      break;
    }
    // Waybills on pages of the open document: marked once the document is handed over.
    std::vector<int32_t> inDocument;
    // Counted as printed before the mark is tried, so printed equals marked plus unmarked.
    auto mark = [&](int32_t recordNo) {
      ++result.printed;
      result.printedRecords.push_back(recordNo);
      if (engine.MarkPrinted(recordNo)) {
        ++result.marked;
      } else {
        ++result.unmarked;
      }
    };
    int progress = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      // Served before the kind test, so a stop is also noticed while a long stretch of other kinds
      // is skipped.
      const WindowRequest asked = engine.ServeWindow();
      if (asked != WindowRequest::kGoOn) {
        result.stopped = true;
        quit = asked == WindowRequest::kQuit;
        break;
      }
      if (kinds[i] != kind) continue;
      // Counts waybills reached, not printed: with 5 counted and one changed since, the bar still
      // ends at 5/5.
      ++progress;
      engine.ShowProgress(progress, kindCount,
                          "印刷中 - " + word + " (" + std::to_string(progress) + "/" + std::to_string(kindCount) +
                              ")...");
      const PrintOutcome outcome = engine.Print(list[i]);
      if (outcome == PrintOutcome::kFailed) {
        // The waybill's own document was refused: it is counted, as a refused kind's are.
        const std::string refusal = engine.RefusalMessage();
        if (!refusal.empty()) ++result.refused;
        s.Op().Tell(title,
                    refusal.empty() ? std::string(kPrintProblem)
                                    : refusal + "\r\n1" + kRefusedTail + "\r\n" + kRunBreaksOff,
                    MsgIcon::kCritical);
        // The break leaves only the waybill loop; EndJob below still closes the job with the
        // earlier pages.
        result.failed = true;
        break;
      }
      if (outcome == PrintOutcome::kKindChanged) {
        ++result.kindChanged;
        continue;
      }
      if (outcome == PrintOutcome::kHandedOver) {
        mark(list[i]);
      } else {
        inDocument.push_back(list[i]);
      }
    }
    // The kind's job ends before the next kind's prompt: the operator changes the forms.
    // What was printed before a stop or a failure still goes to the spooler.
    if (engine.EndJob()) {
      for (int32_t r : inDocument) mark(r);
    } else {
      const std::string refusal = engine.RefusalMessage();
      if (!refusal.empty()) result.refused += static_cast<int32_t>(inDocument.size());
      // A failed waybill has already been told above, so a failing end of the same job adds no
      // second message.
      if (!result.failed)
        s.Op().Tell(title,
                    refusal.empty() ? std::string(kPrintProblem)
                                    : refusal + "\r\n" + std::to_string(inDocument.size()) + kRefusedTail,
                    MsgIcon::kCritical);
      result.failed = true;
    }
  }

  if (!result.failed && !quit) {
    // What the run left out is said with its end, so no skipped kind passes for printed.
    std::string left;
    for (int kind : result.cancelledKinds) {
      const std::string word = KindWord(kind);
      left += "\r\n" + (word.empty() ? std::string() : word + "の") + kKindCancelled;
    }
    if (result.kindChanged > 0) left += "\r\n" + std::to_string(result.kindChanged) + kKindChangedTail;
    std::string text = result.stopped ? kRunStopped : kRunFinished;
    // Each part of left starts with a line break, two characters that substr(2) drops when it
    // opens the message. With kind 1 cancelled and nothing printed, the cancellation comes first
    // and kNothingPrinted follows.
    if (result.printed == 0 && !result.stopped)
      text = left.empty() ? std::string(kNothingPrinted) : left.substr(2) + "\r\n" + kNothingPrinted;
    else
      text += left;
    s.Op().Tell(title, text, MsgIcon::kInformation);
  }
  // Told even after a failure or a quit, since those waybills are on paper but not recorded as
  // printed.
  if (result.unmarked > 0) s.Op().Tell(title, std::to_string(result.unmarked) + kUnmarkedTail, MsgIcon::kWarning);
  idle();
  return result;
}

}  // namespace krt::batch
