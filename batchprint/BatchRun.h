#pragma once
// The batch print run: the waybills of a key range are selected, counted by kind and
// printed kind by kind (normal, collect, farm edition), each kind as one print job on
// its own forms after the operator has been asked to load them. A waybill is marked
// printed only once its page has reached the spooler; a mark that fails is counted
// and told at the end. The run speaks to the window, the printer and the marks through
// an engine, so that it runs in tests against a recording one.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Session.h"

namespace krt::batch {

// The window's delivery-kind choice.
enum class DeliveryChoice { kAll = 0, kNormalOnly = 1, kCollectOnly = 2 };

struct RunRequest {
  int16_t keyKind = 1;
  std::string fromText, toText;
  int16_t issueState = 0;
  DeliveryChoice delivery = DeliveryChoice::kAll;
};

// What a printed waybill became: not printed, on a page of the kind's open document
// (it reaches the spooler when the document ends), already handed to the spooler, or
// passed over because its kind is no longer the kind being printed.
enum class PrintOutcome { kFailed, kInDocument, kHandedOver, kKindChanged };

// What the operator asked for between waybills.
enum class WindowRequest { kGoOn, kStop, kQuit };

class RunEngine {
 public:
  virtual ~RunEngine() = default;
  // The paper prompt before a kind; true for OK, false skips the kind.
  virtual bool PromptForPaper(const std::string& kindWord, const std::string& text) = 0;
  // The window's printing state (true) or idle state (false).
  virtual void SetPrinting(bool printing) = 0;
  virtual void ShowProgress(int value, int maximum, const std::string& status) = 0;
  // Lets the window serve its events; says whether the operator asked to stop.
  virtual WindowRequest ServeWindow() = 0;
  // The kind's print settings; false when they cannot be read.
  virtual bool LoadSettings(int kind) = 0;
  // Sets up the printer of the loaded settings; false when it cannot (a missing
  // printer is told by the engine itself).
  virtual bool BeginJob() = 0;
  virtual PrintOutcome Print(int32_t recordNo) = 0;
  // Hands the document over; false when the spooler or the file refused it.
  virtual bool EndJob() = 0;
  virtual bool MarkPrinted(int32_t recordNo) = 0;
  // After a failed Print or EndJob: the operator's message when the printer's queue did
  // not accept the job, "" when the failure was another.
  virtual std::string RefusalMessage() { return {}; }
};

// The kind word of the prompt and the status bar: "通常便", "コレクト便", or nothing for
// the farm edition's waybills.
std::string KindWord(int kind);

// Heads of the listed waybills counted by kind byte (0, 1, 2, any other); `kinds`
// gets each waybill's kind byte (-1 for a head never written). False when a head
// cannot be read.
bool CountWaybillsByKind(Session& s, const std::vector<int32_t>& recordNos, std::array<int32_t, 4>& counts,
                         std::vector<int>& kinds);

// The prompt text of a kind.
std::string PaperPromptText(int count, const std::string& printerName, const std::string& kindWord);

struct RunResult {
  int32_t selected = 0;
  int32_t printed = 0;   // handed to the spooler
  int32_t marked = 0;
  int32_t unmarked = 0;  // printed, but the mark failed
  int32_t kindChanged = 0;  // passed over: another kind by the time it was to print
  int32_t refused = 0;      // printed into a job the queue did not accept
  std::vector<int> cancelledKinds;  // kinds whose paper prompt was cancelled
  bool stopped = false;  // the operator stopped the run
  bool failed = false;   // a printer or a waybill failed
  std::vector<int32_t> printedRecords;  // in print order
};

// The whole run, messages included. Always leaves the window idle.
RunResult RunBatchPrint(Session& s, const RunRequest& request, RunEngine& engine);

// Texts the operator is told.
inline constexpr const char* kSearchFailed = "送り状の検索に失敗しました。";
inline constexpr const char* kCountFailed = "送り状の種別ごとのカウントに失敗しました。";
inline constexpr const char* kNothingInRange =
    "指定された範囲の送り状が存在しません。\r\n検索の内容を変更し、再度印刷してください。";
inline constexpr const char* kPrintProblem =
    "印刷時に問題が発生しました。印刷状態を確認してください。\r\n印刷は中断されます。";
inline constexpr const char* kRunFinished = "印刷が終了しました。";
inline constexpr const char* kRunStopped = "印刷を中断しました。";
// A kind whose settings cannot be read: "<kind word>の" + this.
inline constexpr const char* kSettingsUnreadable = "印刷設定が読み込めません。\r\nこの種別の送り状は印刷されません。";
// After a refusal: the count of waybills the refused job held, then this.
inline constexpr const char* kRefusedTail = " 件の送り状は印刷されていません。";
inline constexpr const char* kRunBreaksOff = "印刷は中断されます。";
// Waybills whose kind changed after they were counted: the count, then this.
inline constexpr const char* kKindChangedTail =
    " 件の送り状は検索の後に配達種類が変わったため、印刷していません。";
// A kind whose paper prompt was cancelled: "<kind word>の" + this.
inline constexpr const char* kKindCancelled = "送り状の印刷は取り消されました。";
inline constexpr const char* kNothingPrinted = "送り状は印刷されていません。";
// Printed waybills whose mark failed: the count, then this.
inline constexpr const char* kUnmarkedTail =
    " 件の送り状は印刷されましたが、印刷済みの記録に失敗しました。\r\n新規発行で再び検索されます。";

}  // namespace krt::batch
