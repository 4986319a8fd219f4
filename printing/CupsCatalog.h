#pragma once
// The printers of this PC as CUPS lists them, with each destination's papers (media
// and their margins) and paper bins (media-source). CUPS_SERVER chooses the scheduler.

#include "printing/PaperForm.h"

namespace krt::print {

class CupsCatalog final : public PrinterCatalog {
 public:
  std::vector<std::string> PrinterNames() override;
  std::string DefaultPrinter() override;
  bool Papers(const std::string& printer, std::vector<MediaInfo>& out) override;
  bool Bins(const std::string& printer, std::vector<BinInfo>& out) override;
  bool TakesCustomSize(const std::string& printer, int width, int length, MediaInfo& taken) override;
  int Resolution(const std::string& printer) override;
};

}  // namespace krt::print
