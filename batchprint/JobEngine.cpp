#include "batchprint/JobEngine.h"

#include "common/RecordReaders.h"
#include "common/WaybillRecords.h"
#include "index/MarkPrinted.h"

namespace krt::batch {

PrintJobEngine::PrintJobEngine(Session& s, print::PrintDevice& device, print::PrinterCatalog* catalog,
                               std::string pdfPath)
    : s_(s), device_(device), catalog_(catalog), pdfPath_(std::move(pdfPath)) {}

PrintJobEngine::~PrintJobEngine() = default;

bool PrintJobEngine::LoadSettings(int kind) {
  job_ = std::make_unique<print::WaybillPrintJob>(s_, device_, catalog_);
  begun_ = false;
  refusal_.clear();
  kind_ = kind;
  if (job_->Load(kind)) return true;
  job_.reset();
  return false;
}

bool PrintJobEngine::BeginJob() {
  beginFailure_ = 0;
  std::string path = pdfPath_;
  if (const auto at = path.find("%k"); at != std::string::npos) path.replace(at, 2, std::to_string(kind_));
  begun_ = job_ && job_->Begin(beginFailure_, path);
  return begun_;
}

PrintOutcome PrintJobEngine::Print(int32_t recordNo) {
  if (!begun_) return PrintOutcome::kFailed;
  WaybillHeadRecord head;
  if (!ReadWaybillHead(s_, recordNo, head)) return PrintOutcome::kFailed;
  // A waybill whose kind changed since it was counted would print on another kind's
  // forms: it is passed over, as the walk passes every other kind.
  if (head.Get(WaybillHeadRecord::waybillKind) != kind_) return PrintOutcome::kKindChanged;
  if (!job_->PrintRecord(recordNo)) return PrintOutcome::kFailed;
  // With a reset per waybill each waybill is a document of its own, already handed
  // over; into a file every waybill stays in the one document.
  const bool ownDocument =
      job_->Settings().mainFont.Get(FontPaperRecord::initialiseEachWaybill) != 0 && pdfPath_.empty();
  return ownDocument ? PrintOutcome::kHandedOver : PrintOutcome::kInDocument;
}

std::string PrintJobEngine::RefusalMessage() { return job_ ? job_->RefusalMessage() : refusal_; }

bool PrintJobEngine::EndJob() {
  if (!job_) return true;
  const bool ok = !begun_ || job_->End();
  refusal_ = ok ? std::string() : job_->RefusalMessage();
  job_.reset();
  begun_ = false;
  return ok;
}

bool PrintJobEngine::MarkPrinted(int32_t recordNo) { return MarkWaybillPrinted(s_, recordNo); }

}  // namespace krt::batch
