#pragma once
// Where readings of words come from. The suite's own source is MeCab with the IPA
// dictionary, loaded into the process on first use; tests hand in sources of their own.

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace krt {

class ReadingSource {
 public:
  virtual ~ReadingSource() = default;
  // False when no reading can be had at all (the library or its dictionary is missing).
  virtual bool Available() const = 0;
  // The readings of the whole text in kana, best first; none when the source cannot read
  // every part of it.
  virtual std::vector<std::string> Readings(std::string_view text) const = 0;
};

// MeCab, opened from the shared library "libmecab.so.2" with the dictionary folder given.
// A text reads when every morpheme has a reading in the dictionary; a morpheme the
// dictionary does not know reads as itself only when it is already written in the
// characters of a reading (kana, letters, digits, ASCII symbols), so an unknown kanji
// makes the text unreadable. Calls are serialised: one parser serves the whole process.
class MecabReadingSource : public ReadingSource {
 public:
  explicit MecabReadingSource(std::string dictionaryFolder = kIpadicFolder);
  ~MecabReadingSource() override;
  MecabReadingSource(const MecabReadingSource&) = delete;
  MecabReadingSource& operator=(const MecabReadingSource&) = delete;

  bool Available() const override;
  std::vector<std::string> Readings(std::string_view text) const override;

  // The UTF-8 build of the IPA dictionary as Debian installs it.
  static constexpr const char* kIpadicFolder = "/var/lib/mecab/dic/ipadic-utf8";

 private:
  struct Impl;
  // Opens the library and the parser on first use; true when both are there.
  bool Open() const;
  std::string dictionaryFolder_;
  mutable std::mutex mutex_;
  mutable std::unique_ptr<Impl> impl_;
  mutable bool tried_ = false;
};

// The process's reading source: MeCab on the installed IPA dictionary.
const ReadingSource& SystemReadingSource();

}  // namespace krt
