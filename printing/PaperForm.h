#pragma once
// The carrier's waybill paper (8 x 4.5 inches, no margins) on the printers CUPS knows:
// the wanted size, the test whether a printer's paper fits it, the search for such a
// paper, and the one table that gives the paper and bin numbers stored in KANRI2 their
// meaning on a CUPS destination (media and media-source names).

#include <optional>
#include <string>
#include <vector>

namespace krt::print {

// The wanted paper, process-wide.
struct WaybillFormSpec {
  float width = 8.0f;   // inches, the least width
  float height = 4.5f;  // inches, the exact height
  std::string name = "宅急便送り状";
};
const WaybillFormSpec& WaybillForm();
// -1 for a default size, "" for the default name.
void SetWaybillFormSpec(float width, float height, const std::string& name);

// Paper sizes come back from CUPS rounded to points or to hundredths of a millimetre,
// so they are compared within half a point.
constexpr int kPaperToleranceTwips = 10;
bool PaperHeightMatches(double heightTwips, float wantedInches);
bool PaperWidthSuffices(double widthTwips, float wantedInches);

// A paper (CUPS media) of a printer: its name, the name shown, its size and the
// margins it prints with, in hundredths of a millimetre.
struct MediaInfo {
  std::string name;   // PWG self-describing name ("iso_a4_210x297mm", "custom_...")
  std::string label;  // as the destination localises it
  int width = 0, length = 0;
  int left = 0, right = 0, top = 0, bottom = 0;
};
// A paper source (CUPS media-source) of a printer.
struct BinInfo {
  std::string keyword;  // "auto", "manual", "tray-1", ...
  std::string label;
};

// What the print layer asks of the printers; CupsCatalog answers for CUPS, tests fake it.
class PrinterCatalog {
 public:
  virtual ~PrinterCatalog() = default;
  virtual std::vector<std::string> PrinterNames() = 0;
  virtual std::string DefaultPrinter() = 0;
  // False when the printer cannot be asked.
  virtual bool Papers(const std::string& printer, std::vector<MediaInfo>& out) = 0;
  virtual bool Bins(const std::string& printer, std::vector<BinInfo>& out) = 0;
  // True when the printer takes a page of exactly this size (hundredths of a
  // millimetre): one of its papers, or a custom size within its range. `taken` is that
  // page with the margins the printer really prints it with.
  virtual bool TakesCustomSize(const std::string& printer, int width, int length, MediaInfo& taken) = 0;
  // The resolution the printer prints at for this user, in dots per inch; 0 when it
  // does not say.
  virtual int Resolution(const std::string& /*printer*/) { return 0; }
};

// The numbers stored in KANRI2. Well-known papers and bins keep the numbers the
// records always held for them; 256 is the waybill page of its own size; the
// printer's other papers and bins are numbered from 257 in the printer's order.
constexpr int kWaybillPaperNumber = 256;
struct NumberedPaper {
  int number;
  MediaInfo media;
};
struct NumberedBin {
  int number;
  BinInfo bin;
};
// The papers of a printer as the options dialog lists them, with the waybill page
// first when the printer takes it.
std::vector<NumberedPaper> NumberPapers(const std::vector<MediaInfo>& papers,
                                        const std::optional<MediaInfo>& waybillPage);
std::vector<NumberedBin> NumberBins(const std::vector<BinInfo>& bins);
// The paper or bin of a stored number on a printer.
std::optional<MediaInfo> PaperOfNumber(PrinterCatalog& catalog, const std::string& printer, int number);
std::optional<BinInfo> BinOfNumber(PrinterCatalog& catalog, const std::string& printer, int number);
// The waybill page as a paper: the wanted size, no margins.
MediaInfo WaybillPage();
// The waybill page as the printer takes it, with the margins it prints it with;
// nothing when it takes no page of that size.
std::optional<MediaInfo> WaybillPageOn(PrinterCatalog& catalog, const std::string& printer);

// Whether a paper fits the waybill: its height that of the wanted form, its width at
// least the wanted one, no margins. On failure the reason says which rule failed; no
// paper at all fails on the height.
bool CheckWaybillPaperForm(const MediaInfo* paper, std::string& reason);

// The number of the widest fitting paper of the printer; else the waybill page when
// the printer takes it without margins; else `current` unchanged.
int FindWaybillPaper(PrinterCatalog& catalog, const std::string& printer, int current);

}  // namespace krt::print
