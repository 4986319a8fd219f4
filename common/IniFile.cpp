/*
 * Keeps an INI text file as one ordered list of lines, so that lines nobody changes go back with
 * the bytes they came with. Load reads the file, settles its encoding and has Parse sort each line
 * into header, key or neither; a key belongs to the nearest header above it. Lookups and changes
 * work on that list in memory, and nothing reaches the disk until Save writes the whole list to a
 * temporary file and renames it over the target. The free functions at the end each load afresh
 * and share no state between calls.
 */
#include "common/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "common/Cp932.h"
#include "common/FileEnv.h"
#include "common/Text.h"
#include "common/Utf8.h"

namespace krt {
namespace {

// Folds case for ASCII letters only. Bytes from 0x80 up must match exactly, so tolower never
// alters part of a multibyte character, whatever the locale.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x < 0x80) x = static_cast<unsigned char>(std::tolower(x));
    if (y < 0x80) y = static_cast<unsigned char>(std::tolower(y));
    if (x != y) return false;
  }
  return true;
}

std::string TrimBlanks(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

bool HoldsLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A text the file can hold: no line break, and every character has a CP932 form (the
// others would be stored as "?" and read back as another text).
bool Storable(const std::string& s) { return !HoldsLineBreak(s) && Cp932Holds(s); }

// Valid UTF-8 with at least one character beyond ASCII. CP932 text is not: its kana
// and most kanji begin with bytes that UTF-8 only continues with (0x81-0x9F).
bool IsUtf8Text(const std::string& bytes) {
  bool beyondAscii = false;
  for (std::size_t i = 0; i < bytes.size();) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char u = DecodeUtf8At(bytes, i);
    if (!u.ok) return false;
    beyondAscii = true;
    i += u.len;
  }
  // Pure ASCII gives false and the file counts as CP932. Its present bytes read the same either
  // way, but Japanese text added later is then written as CP932.
  return beyondAscii;
}

}  // namespace

// A blank line, a ";" comment or a line without "=" comes back as neither section nor key: lookups
// pass over it, yet its text stays in the list for Save.
IniFile::Line IniFile::Parse(const std::string& text) {
  Line l;
  l.text = text;
  std::string t = TrimBlanks(text);
  if (t.empty() || t[0] == ';') return l;
  if (t[0] == '[') {
    auto close = t.find(']');
    l.isSection = true;
    // "[net] x" has its bracket at 4, so 3 characters are taken and the name is "net"; what
    // follows the bracket is ignored. Without a closing bracket the rest of the line is the name.
    l.section = TrimBlanks(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return l;
  }
  // The first "=" divides the line: "a=b=c" is key "a" with value "b=c".
  auto eq = t.find('=');
  if (eq == std::string::npos) return l;
  l.isKey = true;
  l.key = TrimBlanks(t.substr(0, eq));
  std::string v = t.substr(eq + 1);
  // A value ends at a NUL byte, as the platform's reader hands it over: what follows
  // one never lengthens a path.
  if (auto nul = v.find('\0'); nul != std::string::npos) v.erase(nul);
  // Blanks go before the quotes do, so blanks inside quotes survive. One pair is removed at most,
  // and a lone quote character stays as the value.
  v = TrimBlanks(v);
  // A value written in double quotes is read without them.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  l.value = v;
  return l;
}

bool IniFile::Load(const std::string& path) {
  lines_.clear();
  utf8_ = bom_ = false;
  // The file rule of the data files: a link, a pipe or a device is refused (and a pipe
  // never waited on).
  int error = kErrNone;
  const int fd = OpenRegularFile(path, O_RDONLY, false, error);
  if (fd < 0) {
    struct stat st;
    // A missing file counts as loaded and empty, which lets the write functions create it. The
    // lstat confirms that the name itself is absent: a link whose target is gone still has a name,
    // and gives false.
    return error == kErrPathNotFound && ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
  }
  std::string bytes;
  bool ok = true;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) return false;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.erase(0, 3);
    utf8_ = bom_ = true;
  } else {
    utf8_ = IsUtf8Text(bytes);
  }
  // Split at the line ends before decoding: no byte of a CP932 or UTF-8 character is CR
  // or LF.
  std::size_t pos = 0;
  // "a=1\r\nb=2" gives "a=1" up to the LF at 4, then "b=2" from 5. A line end at the very end of
  // the file adds no empty line.
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    std::string raw = bytes.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    Line l = Parse(utf8_ ? raw : FromCp932(raw));
    // The undecoded bytes are kept beside the text, so Save need not convert an unchanged line
    // back.
    l.raw = std::move(raw);
    l.fromFile = true;
    lines_.push_back(std::move(l));
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return true;
}

bool IniFile::Save(const std::string& path) const {
  std::string bytes = bom_ ? "\xEF\xBB\xBF" : "";
  // Each line gets CR LF here, so a file that had bare LF ends, or none after its last line, comes
  // out with them.
  for (const auto& l : lines_) bytes += (l.fromFile ? l.raw : utf8_ ? l.text : ToCp932(l.text)) + "\r\n";

  // The temporary file must be in the target's own folder, since a rename cannot cross file
  // systems. "conf/a.ini" gives "conf", "/a.ini" gives "/", and a bare name gives ".".
  std::string folder = ".";
  if (auto slash = path.rfind('/'); slash != std::string::npos) folder = path.substr(0, slash == 0 ? 1 : slash);
  std::string tmpl = folder + "/.ini-XXXXXX";
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  // The file keeps its mode and group; a new one takes its folder's.
  struct stat st;
  mode_t mode = 0644;
  gid_t group = static_cast<gid_t>(-1);
  if (::lstat(path.c_str(), &st) == 0) {
    // lstat looks at the name itself, so a link is refused here; the rename below would otherwise
    // replace the link with a plain file.
    if (!S_ISREG(st.st_mode)) {
      TellRefusedFile(path, IrregularKindOf(path));
      return false;
    }
    // No set-id or sticky bit is carried onto the new file.
    mode = st.st_mode & 0777;
    group = st.st_gid;
  } else if (!NewFileModeAndGroup(path, mode, group)) {
    group = static_cast<gid_t>(-1);
  }
  // mkostemp creates the file readable by its owner alone, so mode and group are set before it
  // takes the target's name.
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  if (group != static_cast<gid_t>(-1)) GiveModeAndGroup(fd, mode, group);
  else ::fchmod(fd, mode);
  bool ok = true;
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes; the loop goes on from done. A return of 0 counts as
    // failure, or the loop might never end.
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  // The bytes are forced to the disk before the rename, so the target's name does not come to
  // stand for a half-written file after a crash.
  ok = ok && ::fsync(fd) == 0;
  // close stands first in the condition so that it runs after a failed write too.
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = ::rename(name.data(), path.c_str()) == 0;
  if (!ok) ::unlink(name.data());
  return ok;
}

// With two headers of the same name the first one wins, and keys under the second are not found
// through it. The -1 for "none" is why the index is signed.
long IniFile::FindSection(const std::string& section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].isSection && EqualsNoCase(lines_[i].section, section)) return static_cast<long>(i);
  return -1;
}

std::size_t IniFile::SectionEnd(std::size_t header) const {
  std::size_t i = header + 1;
  while (i < lines_.size() && !lines_[i].isSection) ++i;
  return i;
}

// The first matching key of the section is returned. A key with nothing after "=" gives an empty
// string, which callers can tell from nullopt.
std::optional<std::string> IniFile::Get(const std::string& section, const std::string& key) const {
  long h = FindSection(section);
  if (h < 0) return std::nullopt;
  for (std::size_t i = static_cast<std::size_t>(h) + 1, e = SectionEnd(static_cast<std::size_t>(h)); i < e; ++i)
    if (lines_[i].isKey && EqualsNoCase(lines_[i].key, key)) return lines_[i].value;
  return std::nullopt;
}

bool IniFile::HasSection(const std::string& section) const { return FindSection(section) >= 0; }

bool IniFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  std::string k = TrimBlanks(key);
  // All checks come before the first change, so a false leaves the list as it was.
  if (k.empty() || !Storable(k) || !Storable(value) || !Storable(section) || k.find('=') != std::string::npos)
    return false;
  // Going through Parse makes a following Get return what a later Load would: a value given in
  // quotes is read back without them, while the text keeps them.
  Line line = Parse(k + "=" + value);
  line.text = k + "=" + value;
  long h = FindSection(section);
  if (h < 0) {
    lines_.push_back(Parse("[" + section + "]"));
    lines_.push_back(line);
    return true;
  }
  std::size_t end = SectionEnd(static_cast<std::size_t>(h));
  for (std::size_t i = static_cast<std::size_t>(h) + 1; i < end; ++i) {
    if (lines_[i].isKey && EqualsNoCase(lines_[i].key, k)) {
      // Keep the key as stored.
      line.text = lines_[i].key + "=" + value;
      line.key = lines_[i].key;
      lines_[i] = line;
      return true;
    }
  }
  // New keys go after the section's last key, before trailing blank lines.
  std::size_t at = end;
  while (at > static_cast<std::size_t>(h) + 1 && TrimBlanks(lines_[at - 1].text).empty()) --at;
  // With the header at 0, a key at 1, blanks at 2 and 3 and the next header at 4, the position
  // steps back from 4 to 2. The blanks go on separating the sections.
  lines_.insert(lines_.begin() + static_cast<long>(at), line);
  return true;
}

std::vector<std::pair<std::string, std::string>> IniFile::Section(const std::string& section) const {
  std::vector<std::pair<std::string, std::string>> out;
  long h = FindSection(section);
  if (h < 0) return out;
  for (std::size_t i = static_cast<std::size_t>(h) + 1, e = SectionEnd(static_cast<std::size_t>(h)); i < e; ++i)
    if (lines_[i].isKey) out.emplace_back(lines_[i].key, lines_[i].value);
  return out;
}

bool IniFile::SetSection(const std::string& section, const std::vector<std::pair<std::string, std::string>>& entries) {
  // Every entry is checked before the old ones are erased, so a refused entry cannot leave the
  // section half replaced.
  for (const auto& [k, v] : entries)
    if (TrimBlanks(k).empty() || !Storable(k) || !Storable(v)) return false;
  if (!Storable(section)) return false;
  long h = FindSection(section);
  if (h < 0) {
    lines_.push_back(Parse("[" + section + "]"));
    h = static_cast<long>(lines_.size() - 1);
  } else {
    std::size_t end = SectionEnd(static_cast<std::size_t>(h));
    // Everything between this header and the next goes, comments and blank lines included; the
    // header line stays as stored. With no entries an empty section remains.
    lines_.erase(lines_.begin() + h + 1, lines_.begin() + static_cast<long>(end));
  }
  std::size_t at = static_cast<std::size_t>(h) + 1;
  for (const auto& [k, v] : entries) {
    Line l = Parse(TrimBlanks(k) + "=" + v);
    lines_.insert(lines_.begin() + static_cast<long>(at++), l);
  }
  return true;
}

// True with an empty value also covers a missing file, section or key; false means that the file
// could not be read.
bool ReadIniString(const std::string& file, const std::string& section, const std::string& key, std::string& value) {
  value.clear();
  IniFile ini;
  if (!ini.Load(file)) return false;
  if (auto v = ini.Get(section, key)) value = TrimRightSpaces(*v);
  return true;
}

bool WriteIniString(const std::string& file, const std::string& section, const std::string& key,
                    const std::string& value) {
  if (TrimSpaces(key).empty()) return false;
  IniFile ini;
  // A file that exists but cannot be read stops the write here; saving after a failed load would
  // replace its contents with this one key.
  if (!ini.Load(file)) return false;
  if (!ini.Set(section, key, value)) return false;
  return ini.Save(file);
}

bool ReadIniSection(const std::string& file, const std::string& section,
                    std::vector<std::pair<std::string, std::string>>& entries) {
  entries.clear();
  IniFile ini;
  if (!ini.Load(file)) return false;
  entries = ini.Section(section);
  return true;
}

// The given entries become the whole section: keys not among them are lost, while other sections
// stay.
bool WriteIniSection(const std::string& file, const std::string& section,
                     const std::vector<std::pair<std::string, std::string>>& entries) {
  IniFile ini;
  if (!ini.Load(file)) return false;
  if (!ini.SetSection(section, entries)) return false;
  return ini.Save(file);
}

}  // namespace krt
