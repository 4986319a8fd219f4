#pragma once
// Settings files beside the programs ("Common.INI", "SysCommon.INI", ...): sections in
// square brackets, one key=value per line, CP932 on disk so that files written on the
// platform they come from read as they are. A file saved in UTF-8 (as Linux editors
// save it: with a byte order mark, or valid UTF-8 holding text beyond ASCII, which
// CP932 text practically never is) is read as UTF-8 and written back in UTF-8. Sections
// and keys are found without regard to ASCII case and written back as stored; lines
// the suite does not know are kept.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace krt {

class FileEnv;

class IniFile {
 public:
  // Reads the file; a missing file gives an empty one and true. False when an existing
  // file cannot be read, and for a name that is no regular file (a link, a pipe, a
  // device: refused and told, never followed or waited on). A value ends at a NUL byte.
  bool Load(const std::string& path);
  // Replaces the file atomically: written under a temporary name in the same folder,
  // then renamed over it.
  bool Save(const std::string& path) const;

  std::optional<std::string> Get(const std::string& section, const std::string& key) const;
  // Sets a key, adding the section or key at its end when missing. Refuses (false) an
  // empty key and any section, key or value holding CR or LF or a character that
  // CP932 has no form for.
  bool Set(const std::string& section, const std::string& key, const std::string& value);
  bool HasSection(const std::string& section) const;
  // Every key=value line of the section, in file order.
  std::vector<std::pair<std::string, std::string>> Section(const std::string& section) const;
  // Replaces the whole section's keys.
  bool SetSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& entries);
  // Whether the file was read as UTF-8.
  bool IsUtf8() const { return utf8_; }

 private:
  struct Line {
    std::string text;     // the line as read (UTF-8), without its line end
    std::string key;      // for key lines
    std::string value;
    bool isSection = false;
    bool isKey = false;
    std::string section;  // for section lines: its name
    // The line's bytes as the file held them, written back unchanged while the line is
    // not changed: bytes CP932 has no character for survive a write of another key.
    std::string raw;
    bool fromFile = false;
  };
  static Line Parse(const std::string& text);
  // Index of the section's header line, or -1.
  long FindSection(const std::string& section) const;
  // One past the last line that belongs to the section starting at `header`.
  std::size_t SectionEnd(std::size_t header) const;

  std::vector<Line> lines_;
  bool utf8_ = false;
  bool bom_ = false;  // a UTF-8 file that began with the byte order mark keeps it
};

// Private-profile style access used by the start-up of every program.
// The value of a key with trailing spaces removed; a missing file, section or key gives
// the empty text and true. False only on an unexpected failure (file unreadable).
bool ReadIniString(const std::string& file, const std::string& section, const std::string& key, std::string& value);
// Writes one key. False for a blank key, a value holding CR or LF, or a failed write.
bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value);
bool ReadIniSection(const std::string& file, const std::string& section,
                    std::vector<std::pair<std::string, std::string>>& entries);
bool WriteIniSection(const std::string& file, const std::string& section,
                     const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace krt
