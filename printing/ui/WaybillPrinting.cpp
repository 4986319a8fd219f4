/*
 * Runs print jobs over stored waybills of one kind and tells the operator when one fails. Begin
 * puts a job on the printer's device, Print feeds it record numbers, and End hands the document
 * over and drops the job. job_ is set only from a successful Begin until End, so Print or End at
 * another time fails with a message. The free functions wrap a job of one waybill.
 */
#include "printing/ui/WaybillPrinting.h"

#include "common/RecordReaders.h"
#include "index/MarkPrinted.h"
#include "printing/CupsCatalog.h"
#include "printing/PrintJob.h"
#include "printing/ui/PrintCheckDialog.h"
#include "printing/ui/PrintOptionsDialog.h"
#include "printing/ui/QtPrintDevice.h"

namespace krt::ui {

WaybillPrinter::WaybillPrinter(Session& s)
    : s_(s), catalog_(std::make_unique<print::CupsCatalog>()), device_(std::make_unique<QtPrintDevice>()) {}

// Members go in reverse order of declaration, so job_ ends before the device and the catalog it
// was given.
WaybillPrinter::~WaybillPrinter() = default;

bool WaybillPrinter::Begin(int kind, const PrintTarget& target) {
  job_ = std::make_unique<print::WaybillPrintJob>(s_, *device_, catalog_.get());
  kind_ = kind;
  if (!job_->Load(kind)) {
    s_.Op().Tell(s_.MessageTitle, kWaybillNotPrinted, MsgIcon::kWarning);
    job_.reset();
    return false;
  }
  int failure = 0;
  if (!job_->Begin(failure, target.pdfPath)) {
    // A printer that is not installed has been told by the job itself.
    if (failure == print::kPrinterRefused) s_.Op().Tell(s_.MessageTitle, kPrinterNotReady, MsgIcon::kWarning);
    job_.reset();
    return false;
  }
  return true;
}

bool WaybillPrinter::Print(int32_t recordNo) {
  WaybillHeadRecord head;
  // A waybill of another kind would print with the wrong form's settings.
  const bool ok = job_ && ReadWaybillHead(s_, recordNo, head) && head.Get(WaybillHeadRecord::waybillKind) == kind_ &&
                  job_->PrintRecord(recordNo);
  if (!ok) TellNotPrinted();
  return ok;
}

bool WaybillPrinter::End() {
  const bool ok = job_ && job_->End();
  // This must come before the reset: TellNotPrinted takes the queue's refusal from job_.
  if (!ok) TellNotPrinted();
  job_.reset();
  return ok;
}

void WaybillPrinter::TellNotPrinted() {
  // A queue that refused the job is named with its own words, so the operator knows
  // where to look.
  const std::string refusal = job_ ? job_->RefusalMessage() : std::string();
  s_.Op().Tell(s_.MessageTitle, refusal.empty() ? kWaybillNotPrinted : refusal + "\r\n" + kWaybillNotPrinted,
               MsgIcon::kWarning);
}

bool PrintStoredWaybill(Session& s, int32_t recordNo, const PrintTarget& target) {
  WaybillHeadRecord head;
  if (!ReadWaybillHead(s, recordNo, head) || head.IsBlank()) {
    s.Op().Tell(s.MessageTitle, kWaybillNotPrinted, MsgIcon::kWarning);
    return false;
  }
  WaybillPrinter printer(s);
  if (!printer.Begin(head.Get(WaybillHeadRecord::waybillKind), target)) return false;
  // Returning here skips End; a document still open is then aborted by the device's destructor.
  if (!printer.Print(recordNo)) return false;
  return printer.End();
}

bool PrintAndMarkWaybill(Session& s, int32_t recordNo, const PrintTarget& target) {
  if (!PrintStoredWaybill(s, recordNo, target)) return false;
  // When only the mark fails, the waybill has already been handed over, so a caller that repeats
  // the call on false prints it twice.
  if (MarkWaybillPrinted(s, recordNo)) return true;
  s.Op().Tell(s.MessageTitle, kPrintedMarkFailed, MsgIcon::kWarning);
  return false;
}

void ShowPrintOptions(Session& s, int kind, QWidget* owner) {
  PrintOptionsDialog dialog(s, kind, owner);
  if (dialog.CanOpen()) dialog.exec();
}

void ShowPrintCheck(Session& s, int kind, QWidget* owner) {
  PrintCheckDialog dialog(s, kind, owner);
  dialog.exec();
}

}  // namespace krt::ui
