/*
 * Answers the printer questions of the print layer by querying CUPS afresh on each call, with
 * nothing cached between calls. The two name queries read the destination list directly. The
 * others open a Destination for the named printer, give up when it is not Ok(), and translate the
 * CUPS answers into MediaInfo, BinInfo or a dpi figure. Its destructor releases the CUPS data on
 * every return.
 */
#include "printing/CupsCatalog.h"

#include <cups/cups.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace krt::print {
namespace {

// One destination with its capabilities, released on every path out.
class Destination {
 public:
  // An empty name leaves all members null, so Ok() is false without asking CUPS. The null instance
  // argument selects the plain queue rather than one of its saved instances.
  explicit Destination(const std::string& name) {
    if (name.empty()) return;
    count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_);
    dest_ = cupsGetDest(name.c_str(), nullptr, count_, dests_);
    if (dest_) info_ = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest_);
  }
  // dest_ points into the dests_ array and is released with it; freeing it separately would be a
  // double free. Only info_ is an allocation of its own.
  ~Destination() {
    if (info_) cupsFreeDestInfo(info_);
    if (dests_) cupsFreeDests(count_, dests_);
  }
  Destination(const Destination&) = delete;
  Destination& operator=(const Destination&) = delete;

  bool Ok() const { return dest_ && info_; }
  cups_dest_t* dest() const { return dest_; }
  cups_dinfo_t* info() const { return info_; }

 private:
  int count_ = 0;
  cups_dest_t* dests_ = nullptr;
  cups_dest_t* dest_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
};

}  // namespace

std::vector<std::string> CupsCatalog::PrinterNames() {
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::vector<std::string> names;
  // An instance is a saved set of options for a queue already in the list, so entries with one are
  // skipped to show each queue by its plain name.
  for (int i = 0; i < n; ++i)
    if (!dests[i].instance) names.emplace_back(dests[i].name);
  cupsFreeDests(n, dests);
  return names;
}

std::string CupsCatalog::DefaultPrinter() {
  cups_dest_t* dests = nullptr;
  const int n = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  std::string name;
  for (int i = 0; i < n; ++i)
    if (dests[i].is_default) name = dests[i].name;
  cupsFreeDests(n, dests);
  return name;
}

bool CupsCatalog::Papers(const std::string& printer, std::vector<MediaInfo>& out) {
  out.clear();
  Destination d(printer);
  if (!d.Ok()) return false;
  const int n = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, d.dest(), d.info(), CUPS_MEDIA_FLAGS_DEFAULT);
  for (int i = 0; i < n; ++i) {
    cups_size_t size;
    if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, d.dest(), d.info(), i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) continue;
    bool seen = false;
    // Several entries can carry the same media name, for example with different margins; the first
    // one CUPS lists is kept.
    for (const MediaInfo& m : out) seen = seen || m.name == size.media;
    if (seen) continue;
    MediaInfo m;
    m.name = size.media;
    const char* label = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, d.dest(), d.info(), CUPS_MEDIA_FLAGS_DEFAULT, &size);
    m.label = label ? label : size.media;
    // cups_size_t already counts in hundredths of a millimetre, the unit of MediaInfo, so sizes
    // and margins are copied without conversion.
    m.width = size.width;
    m.length = size.length;
    m.left = size.left;
    m.right = size.right;
    m.top = size.top;
    m.bottom = size.bottom;
    out.push_back(std::move(m));
  }
  return true;
}

// False covers an unreachable printer, one that reports no media-source, and a list that yields no
// usable keyword.
bool CupsCatalog::Bins(const std::string& printer, std::vector<BinInfo>& out) {
  out.clear();
  Destination d(printer);
  if (!d.Ok()) return false;
  ipp_attribute_t* sources = cupsFindDestSupported(CUPS_HTTP_DEFAULT, d.dest(), d.info(), "media-source");
  if (!sources) return false;
  for (int i = 0; i < ippGetCount(sources); ++i) {
    const char* keyword = ippGetString(sources, i, nullptr);
    if (!keyword) continue;
    const char* label = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, d.dest(), d.info(), "media-source", keyword);
    out.push_back({keyword, label ? label : keyword});
  }
  return !out.empty();
}

bool CupsCatalog::TakesCustomSize(const std::string& printer, int width, int length, MediaInfo& taken) {
  Destination d(printer);
  if (!d.Ok()) return false;
  cups_size_t size;
  // An exact match among the papers, or a custom size within the printer's range; the
  // margins are those the queue prints that page with.
  if (!cupsGetDestMediaBySize(CUPS_HTTP_DEFAULT, d.dest(), d.info(), width, length, CUPS_MEDIA_FLAGS_DEFAULT, &size))
    return false;
  // CUPS may answer with a size merely close to the one asked for, so both sides must match
  // exactly. `taken` is written only after this test and keeps its old content on failure.
  if (size.width != width || size.length != length) return false;
  taken.name = size.media;
  taken.label = size.media;
  taken.width = size.width;
  taken.length = size.length;
  taken.left = size.left;
  taken.right = size.right;
  taken.top = size.top;
  taken.bottom = size.bottom;
  return true;
}

int CupsCatalog::Resolution(const std::string& printer) {
  Destination d(printer);
  if (!d.Ok()) return 0;
  // The user's choice first ("600dpi", "300x600dpi"), as a job would carry it.
  for (const char* name : {"printer-resolution", "Resolution"}) {
    if (const char* value = cupsGetOption(name, d.dest()->num_options, d.dest()->options)) {
      // atoi stops at the first non-digit, so "300x600dpi" gives 300, the horizontal figure. A
      // value without leading digits gives 0 and the next option name is tried. Dots per
      // centimetre are converted and rounded: 118dpcm is 299.72, hence 300.
      const int dpi = std::atoi(value);
      if (dpi > 0) return std::strstr(value, "dpcm") ? static_cast<int>(dpi * 2.54 + 0.5) : dpi;
    }
  }
  ipp_attribute_t* def = cupsFindDestDefault(CUPS_HTTP_DEFAULT, d.dest(), d.info(), "printer-resolution");
  if (!def || ippGetValueTag(def) != IPP_TAG_RESOLUTION) return 0;
  int y = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  // Only the horizontal resolution is returned; y is there because the call needs somewhere to
  // store it.
  const int x = ippGetResolution(def, 0, &y, &units);
  return units == IPP_RES_PER_CM ? static_cast<int>(x * 2.54 + 0.5) : x;
}

}  // namespace krt::print
