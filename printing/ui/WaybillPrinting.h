#pragma once
// What the entry, batch and hand-written-form programs call to print: a stored
// waybill on the printer its kind's settings name, or into a PDF file; a job over
// many waybills of one kind; and the print options and print check dialogs. Every
// failure is told to the operator; the result says whether the waybill reached the
// spooler (or the file), so a caller marks it printed only then.

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "common/Session.h"

namespace krt::print {
class CupsCatalog;
class WaybillPrintJob;
}  // namespace krt::print

namespace krt::ui {

class QtPrintDevice;

// Where waybills go: the printer of the kind's settings, or a PDF file when a path is
// given (no printer needed).
struct PrintTarget {
  std::string pdfPath;
};

// A job over stored waybills of one kind: Begin, Print for each, End.
class WaybillPrinter {
 public:
  explicit WaybillPrinter(Session& s);
  ~WaybillPrinter();

  // Loads the kind's settings and sets up the page; tells the operator why it fails.
  bool Begin(int kind, const PrintTarget& target = {});
  // One waybill on its own page; false (told to the operator) when it cannot be read,
  // has another kind or no layout, or the printer fails while drawing it.
  bool Print(int32_t recordNo);
  // Hands the document over; false (told) when the spooler or the file refused it. A
  // queue that did not accept the job is named in the message with its reason.
  bool End();

 private:
  void TellNotPrinted();

  Session& s_;
  int kind_ = -1;
  std::unique_ptr<print::CupsCatalog> catalog_;
  std::unique_ptr<QtPrintDevice> device_;
  std::unique_ptr<print::WaybillPrintJob> job_;
};

// Prints one stored waybill with the settings of the kind its head names. True only
// when the document reached the spooler or the file.
bool PrintStoredWaybill(Session& s, int32_t recordNo, const PrintTarget& target = {});

// Prints it and then marks it printed (its head and its five key entries); false when
// either failed (a failed mark is told to the operator).
bool PrintAndMarkWaybill(Session& s, int32_t recordNo, const PrintTarget& target = {});

// The options dialog "印刷設定" of a waybill kind (0 normal, 1 collect, 2 farm edition),
// modal over the owner.
void ShowPrintOptions(Session& s, int kind, QWidget* owner);
// The print check dialog "印刷設定確認" of a kind, modal over the owner.
void ShowPrintCheck(Session& s, int kind, QWidget* owner);

// Texts the operator is told.
inline constexpr const char* kPrinterNotReady =
    "プリンタの初期化が出来ません。\r\n伝票を印刷するプリンタが設定されているかを確認してください。";
inline constexpr const char* kWaybillNotPrinted = "送り状を印刷できませんでした。";
inline constexpr const char* kPrintedMarkFailed = "印刷済みの記録に失敗しました。";

}  // namespace krt::ui
