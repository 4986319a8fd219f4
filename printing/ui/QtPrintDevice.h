#pragma once
// The one painter adapter: page operations drawn on a QPrinter that prints to a CUPS
// queue by name or writes a PDF file. Positions come in inches, fonts by their stored
// names (mapped through the window layer's font table); nothing here knows a layout.

#include <QPainter>
#include <QPrinter>
#include <memory>

#include "printing/PrintJob.h"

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

  QPrinter* Printer() { return printer_.get(); }

 private:
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
};

}  // namespace krt::ui
