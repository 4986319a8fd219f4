/*
 * Brings a session's settings in from the INI files beside the programs and works out where its
 * data files lie. SetupDataFolder reads the data folder, fills the slot paths from it and then
 * updates the version file; the other readers fill the edition, labels and print adjustments. The
 * path helpers at the end serve these steps, and nearly all results are left in the Session.
 */
#include "common/Settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/FileEnv.h"
#include "common/FileSets.h"
#include "common/IniFile.h"
#include "common/KanriFiles.h"
#include "common/Text.h"

namespace krt {

// Gives each slot with a base name the path folder, base name and ".KRT"; a slot without one gets
// an empty path. The kKanri2 path is set after the loop because it lies under the program folder,
// and the loop would otherwise leave it in the data folder.
void SetDataFolderPaths(Session& s, const std::string& folder) {
  s.DataFolder = folder;
  if (s.DataFolder.empty() || s.DataFolder.back() != '/') s.DataFolder += '/';
  for (int i = 0; i < slot::kFirstDataSlots; ++i) {
    const SlotInfo& info = SlotInfoOf(i);
    s.Paths.bySlot[static_cast<std::size_t>(i)] = info.baseName.empty() ? "" : s.DataFolder + info.baseName + ".KRT";
  }
  s.Paths.bySlot[slot::kKanri2] = s.ProgramFile("Data/KANRI2.KRT");
}

bool PreparePerPcFile(Session& s) {
  const std::string folder = s.ProgramFile("Data");
  bool isFile = false;
  if (!PathExists(folder, isFile)) {
    int code = 0;
    if (!CreateFolderPath(folder, code)) return false;
  } else if (isFile) {
    return false;
  }
  const std::string path = s.ProgramFile("Data/KANRI2.KRT");
  s.Paths.bySlot[slot::kKanri2] = path;
  // The per-PC file is this PC's own, never a data set: it is made here, wherever the
  // data folder stands.
  int error = kErrNone;
  // The descriptor itself is not used: opening only ensures that a regular file is there before
  // the slot is opened.
  const int fd = OpenRegularFile(path, O_RDONLY, true, error);
  if (fd < 0) return false;
  ::close(fd);
  // A handle already open is used and left open; otherwise the slot is opened just for this write.
  if (s.Handle(slot::kKanri2) != 0) return WriteDefaultPrintSettings(s);
  int err = 0;
  if (!OpenSlot(s, slot::kKanri2, err)) return false;
  const bool ok = WriteDefaultPrintSettings(s);
  // CloseSlot stands first so that it runs even when the write failed; with the operands swapped,
  // a failed write would leave the slot open.
  return CloseSlot(s, slot::kKanri2) && ok;
}

namespace {

// No data folder: only the per-PC management file has a path.
void ClearDataFolderPaths(Session& s) {
  s.DataFolder.clear();
  for (auto& p : s.Paths.bySlot) p.clear();
  s.Paths.bySlot[slot::kKanri2] = s.ProgramFile("Data/KANRI2.KRT");
}

}  // namespace

// Returns true for an unregistered data folder when quiet is set, so a quiet caller cannot take
// true to mean that a data set exists.
bool SetupDataFolder(Session& s, bool quiet) {
  std::string settings = s.ProgramFile(kCommonIni);
  // A link, a pipe or a folder in the settings file's place is no setting of this
  // installation: refused and told, never followed.
  if (const std::string kind = IrregularKindOf(settings); !kind.empty()) {
    TellRefusedFile(settings, kind);
    return false;
  }
  bool isFile = false;
  bool present = PathExists(settings, isFile) && isFile;
  bool registered = present;
  if (present) {
    std::string folder;
    if (!ReadIniString(settings, "FILE", "FOLDER", folder)) return false;
    folder = TrimSpaces(folder);
    if (folder.empty()) folder = s.ProgramFolder() + "/Data";
    // A relative folder would be taken from wherever the program was started.
    if (folder.front() == '/') {
      SetDataFolderPaths(s, folder);
    } else {
      // Paths from an earlier set-up are emptied too, so no slot still points into the former data
      // folder.
      ClearDataFolderPaths(s);
      registered = false;
    }
    bool dataIsFile = false;
    if (!PathExists(s.ProgramFile("Data"), dataIsFile)) {
      int code = 0;
      CreateFolderPath(s.ProgramFile("Data"), code);
    }
    // Only the creation of the management file makes a data set: a folder without it
    // (mistyped, or a share that is not mounted, whose mount point is an empty local
    // folder) is no data set, and nothing may be created there.
    bool kanriIsFile = false;
    // The path is looked up only while registered still holds, and a folder bearing the management
    // file's name does not count.
    registered = registered && PathExists(s.Paths[slot::kKanri], kanriIsFile) && kanriIsFile;
  }
  if (!registered && !quiet) {
    s.Op().Tell(s.MessageTitle, "管理台帳登録を先に行って下さい。", MsgIcon::kWarning);
    return false;
  }
  UpdateVersionIni(s);
  s.files.SetRetryInterval();
  return true;
}

// Only a value that rounds to 1 selects the farm edition: 1.4 does, while 1.5 rounds to 2 and
// gives the standard one, as does missing or non-numeric text.
bool ReadGoodsInfoSettings(Session& s) {
  std::string file = s.ProgramFile(kSysCommonIni);
  std::string v;
  ReadIniString(file, "商品情報", "種類", v);
  s.Edition = 0;
  if (auto n = ParseNumeric(v)) {
    long long e = RoundHalfEven(*n);
    s.Edition = (e == 1) ? 1 : 0;
  }
  ReadIniString(file, "商品情報", "名称", s.FarmLabel);
  ReadIniString(file, "商品情報", "名称の名前用", s.FarmNameLabel);
  ReadIniString(file, "商品情報", "送り状入力用ラベル1", s.FarmEntryLabel1);
  ReadIniString(file, "商品情報", "送り状入力用ラベル2", s.FarmEntryLabel2);
  return true;
}

bool UpdateVersionIni(Session& s) {
  std::string file = s.ProgramFile(kVersionIni);
  const int own[3] = {s.Version.major, s.Version.minor, s.Version.revision};
  const char* keys[3] = {"Major", "Minor", "Revision"};
  for (int i = 0; i < 3; ++i) {
    std::string v;
    ReadIniString(file, "Version", keys[i], v);
    // A missing or non-numeric entry counts as 0, so an own number of 0 is not written for it.
    long long stored = 0;
    if (auto n = ParseNumeric(v)) stored = RoundHalfEven(*n);
    if (stored < own[i]) WriteIniString(file, "Version", keys[i], std::to_string(own[i]));
  }
  std::string copyright;
  ReadIniString(file, "Title", "LegalCopyright", copyright);
  if (copyright != s.Version.legalCopyright) WriteIniString(file, "Title", "LegalCopyright", s.Version.legalCopyright);
  return true;
}

bool ReadPrintAdjustIni(Session& s) {
  std::string file = s.ProgramFile(kPrintAdjustIni);
  std::string v;
  ReadIniString(file, "Print", "StdLeft", v);
  auto n = ParseNumeric(v);
  s.StdLeft = n ? static_cast<float>(*n) : 0.0f;
  ReadIniString(file, "Print", "XYNoCheck", v);
  // Text that is neither a number nor true or false leaves the check on.
  s.XYNoCheck = VariantToBool(v, false);
  return true;
}

// Follows links, so a link to nothing counts as absent. Anything that is not a folder counts as a
// file, pipes and devices included. When the result is false isFile is not touched, so callers set
// it beforehand.
bool PathExists(const std::string& raw, bool& isFile) {
  std::string path = TrimSpaces(raw);
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return false;
  isFile = !S_ISDIR(st.st_mode);
  return true;
}

// Makes the missing folders of an absolute path from the top down. For "/a//b" it tries "/a" and
// then "/a/b", the empty name between the slashes being skipped. Folders made before a failure
// stay, and code tells the outcome apart where the result alone cannot, such as created from
// already there.
bool CreateFolderPath(const std::string& raw, int& code) {
  code = kFolderCreated;
  std::string path = TrimSpaces(raw);
  bool isFile = false;
  if (PathExists(path, isFile)) {
    code = isFile ? kFolderFileInWay : kFolderExisted;
    return !isFile;
  }
  if (path.empty() || path[0] != '/') {
    code = kFolderBadPath;
    return false;
  }
  std::string current;
  std::size_t pos = 1;
  while (pos <= path.size()) {
    std::size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    std::string name = path.substr(pos, next - pos);
    pos = next + 1;
    if (name.empty()) continue;
    current += "/" + name;
    bool f = false;
    if (PathExists(current, f)) {
      if (f) {
        code = kFolderFileInWay;
        return false;
      }
      continue;
    }
    // EEXIST is accepted because another program may make the same folder between the check above
    // and this call.
    if (::mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) {
      code = kFolderFailed;
      return false;
    }
  }
  return true;
}

// Puts exactly one slash at the joint: "a/" with "/b" and "a" with "b" both give "a/b". An empty
// first part gives a path from the root, "/b".
std::string JoinPath(const std::string& first, const std::string& second) {
  bool a = !first.empty() && first.back() == '/';
  bool b = !second.empty() && second.front() == '/';
  if (a && b) return first + second.substr(1);
  if (a || b) return first + second;
  return first + "/" + second;
}

// A number is tried first, so "0" is false and "-1" or "2" true; then the words in any letter
// case, and other text such as "yes" gives the default.
bool VariantToBool(const std::string& value, bool defaultValue) {
  if (auto n = ParseNumeric(value)) return *n != 0;
  std::string t = TrimSpaces(value);
  std::string lower;
  for (char c : t) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  if (lower == "true") return true;
  if (lower == "false") return false;
  return defaultValue;
}

}  // namespace krt
