/*
 * Reads the paper, paper source, resolution and duplex choices of a CUPS queue, and stores chosen
 * values as the user's options for it. Reading takes the current value from the stored options
 * first, then from the queue's default, and for the paper source finally from the driver file.
 * Both entry points fetch the destination list themselves and free it on each way out.
 */
#include "printing/QueueProperties.h"

#include <cups/cups.h>

#include <cstdio>
#include <cstring>

namespace krt::print {
namespace {

// The PPD option that says the same as each job option; a stored choice of the one
// replaces the other, so the two never disagree.
const char* PpdAlias(const std::string& option) {
  if (option == "media") return "PageSize";
  if (option == "media-source") return "InputSlot";
  if (option == "printer-resolution") return "Resolution";
  if (option == "sides") return "Duplex";
  return nullptr;
}

// Equal resolutions give one number, as "360dpi"; unequal ones give both, as "600x1200dpi". The
// text is the stored value as well as the source of the label, so its form has to stay the one
// CUPS accepts.
std::string ResolutionText(ipp_attribute_t* attr, int i) {
  int y = 0;
  ipp_res_t units = IPP_RES_PER_INCH;
  const int x = ippGetResolution(attr, i, &y, &units);
  const char* unit = units == IPP_RES_PER_CM ? "dpcm" : "dpi";
  char text[64];
  if (x == y)
    std::snprintf(text, sizeof text, "%d%s", x, unit);
  else
    std::snprintf(text, sizeof text, "%dx%d%s", x, y, unit);
  return text;
}

// "600x1200dpi" becomes "600 x 1200 dpi". The blank before the unit goes in first, while the unit
// is still the first character that is neither a digit nor an x. The search resumes three
// characters on, past the inserted " x ", or it would find the same x again without end.
std::string ResolutionLabel(const std::string& value) {
  std::string label = value;
  const std::size_t unit = label.find_first_not_of("0123456789x");
  if (unit != std::string::npos) label.insert(unit, " ");
  for (std::size_t at = label.find('x'); at != std::string::npos; at = label.find('x', at + 3)) label.replace(at, 1, " x ");
  return label;
}

// Labels of the common keywords in the operator's words; others as the queue names them.
const char* KnownLabel(const std::string& option, const std::string& value) {
  struct Known {
    const char *option, *value, *label;
  };
  static const Known known[] = {
      {"sides", "one-sided", "片面"},
      {"sides", "two-sided-long-edge", "両面 (長辺とじ)"},
      {"sides", "two-sided-short-edge", "両面 (短辺とじ)"},
      {"media-source", "auto", "自動"},
      {"media-source", "manual", "手差し"},
  };
  for (const Known& k : known)
    if (option == k.option && value == k.value) return k.label;
  return nullptr;
}

// The place of the driver's default among the choices of one of its options, in the
// order the driver lists them (the order CUPS offers them in); -1 when the queue has
// no driver file or it names no default.
int DriverDefaultIndex(const std::string& queue, const std::string& keyword) {
  // The temporary file disappears when it is closed, so nothing needs deleting afterwards.
  std::FILE* file = std::tmpfile();
  if (!file) return -1;
  const std::string resource = "/printers/" + queue + ".ppd";
  int index = -1;
  if (cupsGetFd(CUPS_HTTP_DEFAULT, resource.c_str(), fileno(file)) == HTTP_STATUS_OK) {
    // The download leaves the file position at the end, so reading has to go back to the start.
    std::rewind(file);
    const std::string defaultLine = "*Default" + keyword + ":", choiceLine = "*" + keyword + " ";
    std::string wanted;
    std::vector<std::string> choices;
    char line[1024];
    while (std::fgets(line, sizeof line, file)) {
      std::string text(line);
      // For a line of nothing but line ends the search gives npos, and npos + 1 is 0, so the whole
      // text is erased.
      text.erase(text.find_last_not_of("\r\n") + 1);
      // "*DefaultInputSlot: Tray2" gives "Tray2". The default is kept and compared after the loop,
      // so it may stand before or after the choices.
      if (text.rfind(defaultLine, 0) == 0) {
        wanted = text.substr(defaultLine.size());
        wanted.erase(0, wanted.find_first_not_of(" \t"));
        wanted.erase(wanted.find_last_not_of(" \t") + 1);
      } else if (text.rfind(choiceLine, 0) == 0) {
        // "*InputSlot Tray2/Lower tray: ..." gives "Tray2": the keyword ends at the slash before
        // its label, or at the colon when it has none. The blank at the end of choiceLine keeps
        // out longer keywords that begin the same way.
        const std::string rest = text.substr(choiceLine.size());
        choices.push_back(rest.substr(0, rest.find_first_of("/:")));
      }
    }
    for (std::size_t i = 0; i < choices.size(); ++i)
      if (choices[i] == wanted) index = static_cast<int>(i);
  }
  std::fclose(file);
  return index;
}

// Empty means that the destination carries no such option, which lets the caller go on to the next
// source.
std::string UserChoice(cups_dest_t* dest, const std::string& option) {
  if (const char* v = cupsGetOption(option.c_str(), dest->num_options, dest->options)) return v;
  return {};
}

}  // namespace

// False leaves the list empty. On true it holds media, media-source, printer-resolution and sides
// in that order, and an option the queue does not support is still there, without choices.
bool ReadQueueProperties(const std::string& queue, std::vector<QueueProperty>& out) {
  out.clear();
  if (queue.empty()) return false;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  cups_dest_t* dest = cupsGetDest(queue.c_str(), nullptr, count, dests);
  // The info is owned here and has to be freed apart from the destination list. Labels obtained
  // through it are copied into strings before that happens.
  cups_dinfo_t* info = dest ? cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest) : nullptr;
  if (!info) {
    cupsFreeDests(count, dests);
    return false;
  }

  QueueProperty media{"media", {}, UserChoice(dest, "media")};
  const int papers = cupsGetDestMediaCount(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT);
  for (int i = 0; i < papers; ++i) {
    cups_size_t size;
    if (!cupsGetDestMediaByIndex(CUPS_HTTP_DEFAULT, dest, info, i, CUPS_MEDIA_FLAGS_DEFAULT, &size)) continue;
    const char* label = cupsLocalizeDestMedia(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size);
    media.choices.push_back({size.media, label ? label : size.media});
  }
  // The queue's default paper counts just when the user has stored none.
  if (media.current.empty()) {
    cups_size_t size;
    if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size)) media.current = size.media;
  }
  out.push_back(std::move(media));

  for (const std::string option : {"media-source", "printer-resolution", "sides"}) {
    QueueProperty p{option, {}, UserChoice(dest, option)};
    const bool resolution = option == "printer-resolution";
    if (ipp_attribute_t* supported = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, option.c_str())) {
      for (int i = 0; i < ippGetCount(supported); ++i) {
        if (resolution) {
          // Values of another type cannot be read as resolutions, so the choices stay empty.
          if (ippGetValueTag(supported) != IPP_TAG_RESOLUTION) break;
          const std::string value = ResolutionText(supported, i);
          p.choices.push_back({value, ResolutionLabel(value)});
          continue;
        }
        const char* value = ippGetString(supported, i, nullptr);
        if (!value) continue;
        // The operator's own wording comes first, then the text CUPS has for the value, then the
        // bare keyword.
        const char* label = KnownLabel(option, value);
        if (!label) label = cupsLocalizeDestValue(CUPS_HTTP_DEFAULT, dest, info, option.c_str(), value);
        p.choices.push_back({value, label ? label : value});
      }
    }
    if (p.current.empty() && resolution) {
      // A choice stored under the PPD's name still counts ("360dpi").
      p.current = UserChoice(dest, "Resolution");
    }
    // The tag is checked for a resolution because ippGetResolution needs a value of that type; the
    // other options are read as strings.
    if (p.current.empty()) {
      if (ipp_attribute_t* def = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, option.c_str())) {
        if (resolution && ippGetValueTag(def) == IPP_TAG_RESOLUTION)
          p.current = ResolutionText(def, 0);
        else if (!resolution)
          if (const char* v = ippGetString(def, 0, nullptr)) p.current = v;
      }
    }
    if (p.current.empty() && option == "media-source") {
      // CUPS names no default paper source for a queue with a driver file: the file's own
      // default, by its place among the sources the queue offers.
      const int at = DriverDefaultIndex(queue, "InputSlot");
      // The driver's keyword and the CUPS keyword may differ, so the position links them: a
      // default listed third gives index 2 and the third offered source. The bounds check covers a
      // driver file that lists more sources than the queue offers.
      if (at >= 0 && static_cast<std::size_t>(at) < p.choices.size()) p.current = p.choices[static_cast<std::size_t>(at)].value;
    }
    out.push_back(std::move(p));
  }
  cupsFreeDestInfo(info);
  cupsFreeDests(count, dests);
  return true;
}

// Changes one destination inside the full list and writes that list back. False means an empty
// name, an unknown queue or a failed write.
bool SaveQueueProperties(const std::string& queue, const SpoolOptions& values) {
  if (queue.empty()) return false;
  cups_dest_t* dests = nullptr;
  const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  cups_dest_t* dest = cupsGetDest(queue.c_str(), nullptr, count, dests);
  if (!dest) {
    cupsFreeDests(count, dests);
    return false;
  }
  for (const SpoolOption& v : values) {
    // The driver's name for the option is removed before the new value is added: storing sides
    // drops an old Duplex choice. Both calls may change the option array, so the count they return
    // has to be kept with it.
    if (const char* alias = PpdAlias(v.name)) dest->num_options = cupsRemoveOption(alias, dest->num_options, &dest->options);
    dest->num_options = cupsAddOption(v.name.c_str(), v.value.c_str(), dest->num_options, &dest->options);
  }
  // CUPS writes the whole list back into this user's file, keeping every other choice.
  const bool saved = cupsSetDests2(CUPS_HTTP_DEFAULT, count, dests) == 0;
  cupsFreeDests(count, dests);
  return saved;
}

}  // namespace krt::print
