#pragma once
// A recording printer device and a catalogue of printers as CUPS would list them.

#include <map>
#include <string>
#include <vector>

#include "printing/PaperForm.h"
#include "printing/PrintJob.h"

namespace krt::test {

// Records what a job does: documents, pages and what was drawn on each.
class RecordingDevice final : public print::PrintDevice {
 public:
  struct Document {
    std::vector<print::PageOps> pages;
    bool sent = false, aborted = false;
  };

  bool Open(const print::PageSetup& setup) override {
    opened.push_back(setup);
    if (refuse) return false;
    widthTwips = setup.width * 1440;
    heightTwips = setup.height * 1440;
    return true;
  }
  bool SetPaperTwips(int w, int h) override {
    sizes.push_back({w, h});
    widthTwips = w;
    heightTwips = h;
    return true;
  }
  double PaperWidthTwips() override { return reportedWidth ? reportedWidth : widthTwips; }
  double PaperHeightTwips() override { return reportedHeight ? reportedHeight : heightTwips; }
  // The printable area is the paper less a fixed unprintable strip.
  print::PrintableArea Area() override { return {(widthTwips - lostTwips) / 1440, (heightTwips - lostTwips) / 1440}; }
  bool StartDocument() override {
    docs.push_back({});
    docs.back().pages.emplace_back();
    return true;
  }
  bool Draw(const print::PageOp& op) override {
    if (failDrawAfter == 0) return false;
    if (failDrawAfter > 0) --failDrawAfter;
    docs.back().pages.back().push_back(op);
    return true;
  }
  bool NewPage() override {
    docs.back().pages.emplace_back();
    return true;
  }
  bool EndDocument() override {
    docs.back().sent = !failEnd;
    return !failEnd;
  }
  void AbortDocument() override { docs.back().aborted = true; }
  std::string RefusalMessage() const override { return failEnd ? refusal : std::string(); }

  std::vector<print::PageSetup> opened;
  std::vector<std::pair<int, int>> sizes;
  std::vector<Document> docs;
  double widthTwips = 0, heightTwips = 0, lostTwips = 0;
  double reportedWidth = 0, reportedHeight = 0;  // a driver that rounds the paper it was given
  bool refuse = false, failEnd = false;
  std::string refusal;  // the spooler's words for a failed EndDocument
  int failDrawAfter = -1;  // draws that succeed before every draw fails; -1 never
};

class FakeCatalog final : public print::PrinterCatalog {
 public:
  struct Printer {
    std::vector<print::MediaInfo> papers;
    std::vector<print::BinInfo> bins;
    bool custom = false;
    int customMargin = 0;  // the margins a custom size prints with, hundredths of a millimetre
  };
  std::vector<std::string> PrinterNames() override {
    std::vector<std::string> names;
    for (const auto& [name, p] : printers) names.push_back(name);
    return names;
  }
  std::string DefaultPrinter() override { return defaultPrinter; }
  bool Papers(const std::string& printer, std::vector<print::MediaInfo>& out) override {
    out.clear();
    auto it = printers.find(printer);
    if (it == printers.end()) return false;
    out = it->second.papers;
    return true;
  }
  bool Bins(const std::string& printer, std::vector<print::BinInfo>& out) override {
    out.clear();
    auto it = printers.find(printer);
    if (it == printers.end()) return false;
    out = it->second.bins;
    return !out.empty();
  }
  bool TakesCustomSize(const std::string& printer, int w, int l, print::MediaInfo& taken) override {
    auto it = printers.find(printer);
    if (it == printers.end() || !it->second.custom) return false;
    const int m = it->second.customMargin;
    taken = {"custom", "custom", w, l, m, m, m, m};
    return true;
  }

  std::map<std::string, Printer> printers;
  std::string defaultPrinter;
};

// A paper in inches with its margins in hundredths of a millimetre.
inline print::MediaInfo Paper(const std::string& name, double w, double h, int margin = 0) {
  return {name, name, static_cast<int>(w * 2540 + 0.5), static_cast<int>(h * 2540 + 0.5), margin, margin, margin, margin};
}

}  // namespace krt::test
