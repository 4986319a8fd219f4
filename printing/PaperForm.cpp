/*
 * Holds the wanted waybill size, judges papers against it, and maps a printer's papers and bins to
 * stored numbers and back. Numbers are not kept with the papers: NumberPapers and NumberBins
 * derive them again from the printer's list on each lookup, so the same list in the same order
 * gives the same numbers. FindWaybillPaper combines both halves, testing the listed papers first
 * and then a page of the form's own size.
 */
#include "printing/PaperForm.h"

#include <cmath>
#include <sstream>

namespace krt::print {
namespace {

WaybillFormSpec& Spec() {
  static WaybillFormSpec spec;
  return spec;
}

constexpr double kHmmPerInch = 2540;
// Papers are measured in hundredths of a millimetre but compared in twips: a length of 11430 is
// 4.5 inches, or 6480 twips.
double HmmToTwips(int hmm) { return hmm / kHmmPerInch * 1440; }
int InchesToHmm(float inches) { return static_cast<int>(std::lround(inches * kHmmPerInch)); }

// Default stream formatting drops trailing zeros, so 8.0f becomes "8" and 4.5f stays "4.5" in page
// names and messages.
std::string Shortest(float v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

struct KnownName {
  int number;
  const char* name;
};
// Paper numbers the records held for the common papers.
constexpr KnownName kKnownPapers[] = {
    {1, "na_letter_8.5x11in"}, {5, "na_legal_8.5x14in"},  {8, "iso_a3_297x420mm"},     {9, "iso_a4_210x297mm"},
    {11, "iso_a5_148x210mm"},  {12, "jis_b4_257x364mm"}, {13, "jis_b5_182x257mm"},     {43, "jpn_hagaki_100x148mm"},
};
// Bin numbers the records held for the common paper sources.
constexpr KnownName kKnownBins[] = {
    {1, "top"}, {2, "bottom"}, {3, "middle"}, {4, "manual"}, {5, "envelope"}, {7, "auto"}, {11, "large-capacity"},
};

// Returns 0 for a name not in the table. No entry uses 0, so callers can take it as "unknown".
template <std::size_t N>
int KnownNumber(const KnownName (&table)[N], const std::string& name) {
  for (const KnownName& k : table)
    if (name == k.name) return k.number;
  return 0;
}

}  // namespace

const WaybillFormSpec& WaybillForm() { return Spec(); }

void SetWaybillFormSpec(float width, float height, const std::string& name) {
  Spec().width = width == -1.0f ? 8.0f : width;
  Spec().height = height == -1.0f ? 4.5f : height;
  Spec().name = name.empty() ? "宅急便送り状" : name;
}

bool PaperHeightMatches(double heightTwips, float wantedInches) {
  // With the default 4.5 inches this accepts 6470 to 6490 twips.
  return std::fabs(heightTwips - wantedInches * 1440.0) <= kPaperToleranceTwips;
}

bool PaperWidthSuffices(double widthTwips, float wantedInches) {
  // Only a lower limit: for 8 inches, anything from 11510 twips up will do.
  return widthTwips >= wantedInches * 1440.0 - kPaperToleranceTwips;
}

MediaInfo WaybillPage() {
  MediaInfo m;
  // The default form gives "custom_waybill_8x4.5in", 20320 wide and 11430 long. The margins keep
  // their zero defaults.
  m.name = "custom_waybill_" + Shortest(Spec().width) + "x" + Shortest(Spec().height) + "in";
  m.label = Spec().name;
  m.width = InchesToHmm(Spec().width);
  m.length = InchesToHmm(Spec().height);
  return m;
}

std::optional<MediaInfo> WaybillPageOn(PrinterCatalog& catalog, const std::string& printer) {
  MediaInfo page = WaybillPage();
  MediaInfo taken;
  if (!catalog.TakesCustomSize(printer, page.width, page.length, taken)) return std::nullopt;
  // The size and name stay the form's; the margins are what the printer leaves blank.
  page.left = taken.left;
  page.right = taken.right;
  page.top = taken.top;
  page.bottom = taken.bottom;
  return page;
}

std::vector<NumberedPaper> NumberPapers(const std::vector<MediaInfo>& papers,
                                        const std::optional<MediaInfo>& waybillPage) {
  std::vector<NumberedPaper> out;
  if (waybillPage) out.push_back({kWaybillPaperNumber, *waybillPage});
  // Counting starts at 257 whether or not the waybill page is listed, so its presence never shifts
  // another paper's number. Known papers use up no number: A4, an unknown paper and A5 become 9,
  // 257 and 11.
  int next = kWaybillPaperNumber + 1;
  for (const MediaInfo& m : papers) {
    const int known = KnownNumber(kKnownPapers, m.name);
    out.push_back({known ? known : next++, m});
  }
  return out;
}

std::vector<NumberedBin> NumberBins(const std::vector<BinInfo>& bins) {
  std::vector<NumberedBin> out;
  // Bins count from 257 independently of papers, so one number can stand for both a paper and a
  // bin.
  int next = kWaybillPaperNumber + 1;
  for (const BinInfo& b : bins) {
    const int known = KnownNumber(kKnownBins, b.keyword);
    out.push_back({known ? known : next++, b});
  }
  return out;
}

std::optional<MediaInfo> PaperOfNumber(PrinterCatalog& catalog, const std::string& printer, int number) {
  std::vector<MediaInfo> papers;
  // The result is not tested: if no papers come back, the waybill page can still be found under
  // its number.
  catalog.Papers(printer, papers);
  for (const NumberedPaper& p : NumberPapers(papers, WaybillPageOn(catalog, printer)))
    if (p.number == number) return p.media;
  return std::nullopt;
}

std::optional<BinInfo> BinOfNumber(PrinterCatalog& catalog, const std::string& printer, int number) {
  std::vector<BinInfo> bins;
  if (!catalog.Bins(printer, bins)) return std::nullopt;
  for (const NumberedBin& b : NumberBins(bins))
    if (b.number == number) return b.bin;
  return std::nullopt;
}

bool CheckWaybillPaperForm(const MediaInfo* paper, std::string& reason) {
  const WaybillFormSpec& spec = Spec();
  // The null test must come first, as everything below reads the paper. `reason` is written only
  // on failure and keeps its old text on success.
  if (!paper || !PaperHeightMatches(HmmToTwips(paper->length), spec.height)) {
    reason = "設定用紙の高さが「" + Shortest(spec.height) + "インチ」でありません。";
    return false;
  }
  if (!PaperWidthSuffices(HmmToTwips(paper->width), spec.width)) {
    reason = "設定用紙の幅が「" + Shortest(spec.width) + "インチ以上」ありません。";
    return false;
  }
  if (paper->left != 0) return reason = "設定用紙の左余白が「0」でありません。", false;
  if (paper->top != 0) return reason = "設定用紙の上余白が「0」でありません。", false;
  if (paper->right != 0) return reason = "設定用紙の右余白が「0」でありません。", false;
  if (paper->bottom != 0) return reason = "設定用紙の下余白が「0」でありません。", false;
  return true;
}

int FindWaybillPaper(PrinterCatalog& catalog, const std::string& printer, int current) {
  std::vector<MediaInfo> papers;
  catalog.Papers(printer, papers);
  const NumberedPaper* best = nullptr;
  // `best` points into this vector, so it must stay alive and unchanged until the number is
  // returned. Leaving the waybill page out keeps it from competing with the listed papers.
  const std::vector<NumberedPaper> numbered = NumberPapers(papers, std::nullopt);
  for (const NumberedPaper& p : numbered) {
    std::string reason;
    // The strict comparison keeps the first of several equally wide papers, in the printer's
    // order.
    if (CheckWaybillPaperForm(&p.media, reason) && (!best || p.media.width > best->media.width)) best = &p;
  }
  if (best) return best->number;
  // The page of the form's own size fits only where the printer prints it to the edges.
  const auto page = WaybillPageOn(catalog, printer);
  std::string reason;
  if (page && CheckWaybillPaperForm(&*page, reason)) return kWaybillPaperNumber;
  return current;
}

}  // namespace krt::print
