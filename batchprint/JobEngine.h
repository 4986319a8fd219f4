#pragma once
// The printing half of the run's engine: one print job per kind on a print device
// (Qt's printer in the program, a recorder in tests), and the printed marks of the
// waybill files. The window half (prompt, progress, serving the window) is left to
// the window layer.

#include <memory>
#include <string>

#include "batchprint/BatchRun.h"
#include "printing/PrintJob.h"

namespace krt::batch {

class PrintJobEngine : public RunEngine {
 public:
  // With a PDF path every kind is printed into a file (no printer needed): the path,
  // with "%k" in it standing for the kind's number.
  PrintJobEngine(Session& s, print::PrintDevice& device, print::PrinterCatalog* catalog, std::string pdfPath = {});
  ~PrintJobEngine() override;

  bool LoadSettings(int kind) override;
  bool BeginJob() override;
  PrintOutcome Print(int32_t recordNo) override;
  bool EndJob() override;
  bool MarkPrinted(int32_t recordNo) override;
  std::string RefusalMessage() override;

  // Why the last BeginJob failed (print::BeginFailure), 0 when it did not.
  int LastBeginFailure() const { return beginFailure_; }

 protected:
  Session& s_;

 private:
  print::PrintDevice& device_;
  print::PrinterCatalog* catalog_;
  std::string pdfPath_;
  std::unique_ptr<print::WaybillPrintJob> job_;
  int kind_ = -1;
  std::string refusal_;  // of the job EndJob ended
  int beginFailure_ = 0;
  bool begun_ = false;
};

}  // namespace krt::batch
