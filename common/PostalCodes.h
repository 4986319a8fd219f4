#pragma once
// Addresses of postal codes from the suite's postal-code dictionary, the file
// "Postal/PostalCodes.tsv" beside the programs that the set-up generates
// (scripts/postal/). The address completion of the party blocks takes its candidates
// from here.
//
// File format (UTF-8, LF line ends): the first line is "KRTPOSTAL<TAB>1"; lines starting
// with "#" are comments; every other line is one town of one code:
//   code<TAB>prefecture<TAB>city<TAB>town<TAB>prefecture reading<TAB>city reading<TAB>town reading
// with the seven-digit code without hyphen, the readings in half-width katakana and
// the town possibly empty (the code covers the whole city). Lines are sorted by code;
// a code with several towns has several lines, in the order they are offered.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace krt {

struct PostalAddress {
  std::string prefecture, city, town;
  std::string prefectureReading, cityReading, townReading;
  // Prefecture, city and town as one address.
  std::string Address() const { return prefecture + city + town; }
  // Prefecture and city: the part of the address in which the city boundary lies.
  std::string CityHead() const { return prefecture + city; }
};

// The candidates of a postal code in the shape the address completion hands them to
// PickAddressCandidate: the address texts, and for each the prefecture and city it
// begins with (empty when not known, e.g. for the helper program's answer).
struct AddressCandidates {
  std::vector<std::string> texts;
  std::vector<std::string> cityHeads;
  int Count() const { return static_cast<int>(texts.size()); }
  // The city head of the candidate with exactly that text, or the empty text.
  std::string CityHeadOf(std::string_view text) const;
};

// The seven digits of a postal code as operators type it: "2720034", "272-0034",
// "〒272-0034", "272 0034", full-width digits alike, and in place of the hyphen any of
// the dashes, the minus sign or the long-vowel mark an input method offers; surrounding
// blanks ignored. The empty text for anything else.
std::string NormalizePostalCode(std::string_view text);

class PostalDictionary {
 public:
  // Reads the whole file; false (and the dictionary empty) when it is missing, not of
  // the format above, or a link, a pipe or a device (refused and told, never waited on).
  bool Load(const std::string& path);
  bool Loaded() const { return loaded_; }
  // Every town of the code, typed with or without the hyphen; none for an unknown code.
  std::vector<PostalAddress> Lookup(std::string_view code) const;

 private:
  std::string text_;
  std::vector<std::size_t> lineStarts_;  // record lines, sorted by code
  bool loaded_ = false;
};

// Where the dictionary lies, relative to the program folder.
inline constexpr const char* kPostalDictionaryFile = "Postal/PostalCodes.tsv";

// The dictionary beside the programs of that folder, loaded once per process; null
// while the file is missing or unreadable (tried again on the next call).
const PostalDictionary* PostalDictionaryOf(const std::string& programFolder);

// The address candidates of a postal code: true with the towns of the code (count 0
// when the code is unknown or the text is no postal code); false when there is no
// dictionary to ask.
bool PostalCodeCandidates(const PostalDictionary* dictionary, std::string_view code, AddressCandidates& out);
bool PostalCodeCandidates(const std::string& programFolder, std::string_view code, AddressCandidates& out);

}  // namespace krt
