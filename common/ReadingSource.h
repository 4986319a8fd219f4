#pragma once
// Where readings of words come from. The suite's own source is MeCab with the IPA
// dictionary, loaded into the process on first use; tests hand in sources of their own.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace krt {

// Which part of a person's name a word is, as far as the name shows it: of a name of two
// words the first is the family name and the second the given name.
enum class NamePart { kUnknown, kFamily, kGiven };

class ReadingSource {
 public:
  virtual ~ReadingSource() = default;
  // False when no reading can be had at all (the library or its dictionary is missing).
  virtual bool Available() const = 0;
  // The readings of the whole text in kana, best first; none when the source cannot read
  // every part of it.
  virtual std::vector<std::string> Readings(std::string_view text) const = 0;
  // The reading of the text as a person's name, from the dictionary's person-name
  // entries only: one entry spanning the whole text (of the part asked for first), or,
  // for a part not known, a family name followed by a given name. None when the
  // dictionary has no such entries; a source without name entries never has any.
  virtual std::vector<std::string> NameReadings(std::string_view /*text*/, NamePart /*part*/) const { return {}; }
};

// MeCab, opened from the shared library "libmecab.so.2" with the dictionary folder given.
// A text reads when every morpheme has a reading in the dictionary; a morpheme the
// dictionary does not know reads as itself only when it is already written in the
// characters of a reading (kana, letters, digits, ASCII symbols), so an unknown kanji
// makes the text unreadable. Calls are serialised: one parser serves the whole process.
//
// A user dictionary of person names (built with the suite, see scripts/names/) is added
// when its file is there; a missing or unusable one leaves the IPA dictionary alone.
class MecabReadingSource : public ReadingSource {
 public:
  explicit MecabReadingSource(std::string dictionaryFolder = kIpadicFolder, std::string nameDictionary = {});
  ~MecabReadingSource() override;
  MecabReadingSource(const MecabReadingSource&) = delete;
  MecabReadingSource& operator=(const MecabReadingSource&) = delete;

  bool Available() const override;
  std::vector<std::string> Readings(std::string_view text) const override;
  std::vector<std::string> NameReadings(std::string_view text, NamePart part) const override;
  // True when the user dictionary of person names was taken in.
  bool HasNameDictionary() const;

  // The UTF-8 build of the IPA dictionary as Debian installs it.
  static constexpr const char* kIpadicFolder = "/var/lib/mecab/dic/ipadic-utf8";

 private:
  struct Impl;
  // Opens the library and the parser on first use; true when both are there.
  bool Open() const;
  // One parse of MeCab's output lines into a reading; false when a morpheme has none.
  struct Parse {
    std::string reading;
    long long cost = 0;
  };
  bool ParseConstrained(const std::vector<std::pair<std::string, std::string>>& tokens, Parse& out) const;
  std::string dictionaryFolder_;
  std::string nameDictionary_;
  mutable std::mutex mutex_;
  mutable std::unique_ptr<Impl> impl_;
  mutable bool tried_ = false;
};

// Where the user dictionary of person names lies, relative to the program folder.
inline constexpr const char* kNameDictionaryFile = "Readings/names.dic";

// The process's reading source: MeCab on the installed IPA dictionary, with the name
// dictionary beside the running program.
const ReadingSource& SystemReadingSource();

}  // namespace krt
