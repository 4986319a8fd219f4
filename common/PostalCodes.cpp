/*
 * Turns a typed postal code into address candidates, using a tab-separated dictionary held in
 * memory. PostalDictionaryOf loads it once per program folder and shares the result; Load checks
 * the whole text and notes where each data line starts. Lookup reduces the input to seven digits,
 * binary-searches those starts and splits just the matching lines. PostalCodeCandidates then fills
 * two parallel lists, which CityHeadOf reads back by address text.
 */
#include "common/PostalCodes.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>

#include "common/FileEnv.h"
#include "common/KanaWidth.h"
#include "common/Text.h"

namespace krt {
namespace {

constexpr std::string_view kMagic = "KRTPOSTAL\t1";
constexpr std::size_t kCodeLength = 7;

bool IsDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string_view> SplitTabs(std::string_view line) {
  std::vector<std::string_view> out;
  while (true) {
    std::size_t t = line.find('\t');
    out.push_back(line.substr(0, t));
    if (t == std::string_view::npos) break;
    line.remove_prefix(t + 1);
  }
  return out;
}

}  // namespace

std::string AddressCandidates::CityHeadOf(std::string_view text) const {
  // When two candidates share the same text, the first one's city head is returned.
  for (std::size_t i = 0; i < texts.size() && i < cityHeads.size(); ++i)
    if (texts[i] == text) return cityHeads[i];
  return {};
}

std::string NormalizePostalCode(std::string_view text) {
  std::string t = TrimSpaces(NarrowText(text));
  // The postal mark typed before the code, with or without a blank after it.
  for (std::string_view mark : {"〒", "〶"}) {
    if (t.compare(0, mark.size(), mark) == 0) {
      t = TrimSpaces(std::string_view(t).substr(mark.size()));
      break;
    }
  }
  // The length test comes first, so the offsets used here and below stay in range. For 123-4567
  // the size is 8, the first three and last four bytes are digits, and the one byte between them
  // is the hyphen, giving 1234567.
  if (t.size() < kCodeLength || !IsDigits(std::string_view(t).substr(0, 3)) ||
      !IsDigits(std::string_view(t).substr(t.size() - 4)))
    return {};
  // Between the two parts: nothing, the hyphen or one of the characters an input method
  // offers for it (dashes, the minus sign, the long-vowel mark), or one blank.
  std::string_view between = std::string_view(t).substr(3, t.size() - kCodeLength);
  static constexpr std::string_view kSeparators[] = {
      "",  "-", " ", "\u2010", "\u2011", "\u2012", "\u2013", "\u2014", "\u2015", "\u2212", "\uFE63", "\uFF70", "\u30FC",
  };
  for (std::string_view sep : kSeparators)
    if (between == sep) return t.substr(0, 3) + t.substr(t.size() - 4);
  return {};
}

bool PostalDictionary::Load(const std::string& path) {
  text_.clear();
  lineStarts_.clear();
  loaded_ = false;
  // A file of the program folder like any other: a link, a pipe or a device there is
  // refused (and told), never followed or waited on.
  int error = kErrNone;
  const int fd = OpenRegularFile(path, O_RDONLY, false, error);
  if (fd < 0) return false;
  std::string text;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      if (n < 0) return false;
      break;
    }
    text.append(buf, static_cast<std::size_t>(n));
  }
  // The signature must end at a line break or at the end of the file, so a first line ending in 10
  // instead of 1 is refused.
  if (text.compare(0, kMagic.size(), kMagic) != 0 ||
      (text.size() > kMagic.size() && text[kMagic.size()] != '\n' && text[kMagic.size()] != '\r'))
    return false;
  std::vector<std::size_t> starts;
  std::string_view prev;
  for (std::size_t pos = text.find('\n'); pos != std::string::npos && pos + 1 < text.size();) {
    std::size_t start = pos + 1;
    pos = text.find('\n', start);
    std::string_view line(text.data() + start, (pos == std::string::npos ? text.size() : pos) - start);
    if (line.empty() || line[0] == '#') continue;
    std::string_view code = line.substr(0, kCodeLength);
    // Equal codes may follow one another, since one code can have several addresses, but a lower
    // code after a higher one refuses the whole file: the binary search in Lookup needs ascending
    // order.
    if (line.size() <= kCodeLength || line[kCodeLength] != '\t' || !IsDigits(code) || code < prev) return false;
    prev = code;
    // Offsets are kept instead of views because they stay valid when the string is moved into the
    // member below.
    starts.push_back(start);
  }
  text_ = std::move(text);
  lineStarts_ = std::move(starts);
  loaded_ = true;
  return true;
}

std::vector<PostalAddress> PostalDictionary::Lookup(std::string_view code) const {
  std::vector<PostalAddress> out;
  std::string key = NormalizePostalCode(code);
  if (!loaded_ || key.empty()) return out;
  auto codeAt = [this](std::size_t start) { return std::string_view(text_).substr(start, kCodeLength); };
  // Lands on the first of several equal codes; the loop then gathers the rest in file order.
  auto it = std::lower_bound(lineStarts_.begin(), lineStarts_.end(), key,
                             [&](std::size_t start, const std::string& k) { return codeAt(start) < k; });
  for (; it != lineStarts_.end() && codeAt(*it) == key; ++it) {
    std::size_t end = text_.find('\n', *it);
    std::string_view line = std::string_view(text_).substr(*it, end == std::string::npos ? std::string::npos : end - *it);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> f = SplitTabs(line);
    // Field 0 is the code. A line with fewer fields is filled up with empty ones, so f[6] exists;
    // surplus fields are dropped.
    f.resize(7);
    out.push_back({std::string(f[1]), std::string(f[2]), std::string(f[3]), std::string(f[4]), std::string(f[5]),
                   std::string(f[6])});
  }
  return out;
}

const PostalDictionary* PostalDictionaryOf(const std::string& programFolder) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<PostalDictionary>> loaded;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = loaded[programFolder];
  if (!slot) {
    auto d = std::make_unique<PostalDictionary>();
    // A failed load leaves the slot null, so the next call tries the file again. A filled slot is
    // not replaced, which keeps the returned pointers valid.
    if (!d->Load(programFolder + "/" + kPostalDictionaryFile)) return nullptr;
    slot = std::move(d);
  }
  return slot.get();
}

// False means that no dictionary is at hand; an unknown or malformed code gives true with empty
// lists.
bool PostalCodeCandidates(const PostalDictionary* dictionary, std::string_view code, AddressCandidates& out) {
  out = {};
  if (!dictionary || !dictionary->Loaded()) return false;
  for (const auto& a : dictionary->Lookup(code)) {
    out.texts.push_back(a.Address());
    out.cityHeads.push_back(a.CityHead());
  }
  return true;
}

bool PostalCodeCandidates(const std::string& programFolder, std::string_view code, AddressCandidates& out) {
  return PostalCodeCandidates(PostalDictionaryOf(programFolder), code, out);
}

}  // namespace krt
