#pragma once
// The one painter adapter: page operations drawn on Qt's PDF writer. For a printer the
// file is a document of its own, handed to the CUPS queue through the spooler layer
// when it ends, so the queue's answer decides whether it printed; Qt's own printer
// engine is never asked.
// Positions come in inches, fonts by their stored names (mapped through the window
// layer's font table); nothing here knows a layout.

#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryFile>
#include <memory>

#include "printing/PrintJob.h"
#include "printing/Spooler.h"

namespace krt::ui {

class QtPrintDevice final : public print::PrintDevice {
 public:
  QtPrintDevice();
  ~QtPrintDevice() override;

  bool Open(const print::PageSetup& setup) override;
  bool SetPaperTwips(int width, int height) override;
  double PaperWidthTwips() override;
  double PaperHeightTwips() override;
  print::PrintableArea Area() override;
  bool StartDocument() override;
  bool Draw(const print::PageOp& op) override;
  bool NewPage() override;
  bool EndDocument() override;
  void AbortDocument() override;
  std::string RefusalMessage() const override;

  // The queue's answer to the last document handed over.
  const print::SpoolAnswer& LastAnswer() const { return answer_; }
  // The job options a document for the queue carries: the page and the imposed bin.
  print::SpoolOptions JobOptions() const;

 private:
  std::unique_ptr<QPdfWriter> writer_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<QTemporaryFile> document_;  // the PDF of a printer's document
  print::PageSetup setup_;
  print::SpoolAnswer answer_;
  bool refused_ = false;
};

}  // namespace krt::ui
