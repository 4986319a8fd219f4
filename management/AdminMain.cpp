/*
 * Holds the logic behind the administration main window: where the data folder is, the sender
 * fields, the function keys and the order in which Enter moves between controls. The folder
 * recorded in the common settings file determines kanriFileName_, and the sender and key records
 * are read from that file. Registration goes the other way: it checks the folder, creates the
 * management file if needed, records the folder and only then writes the fields. senderLoadFailed_
 * links the two directions, so that blanks left by a failed load do not overwrite stored data.
 */
#include "management/AdminMain.h"

#include "common/Cp932.h"
#include "common/FileSets.h"
#include "common/IniFile.h"
#include "common/KanriFiles.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "management/KanriDefaults.h"
#include "management/KanriFile.h"

namespace krt {
namespace {

// A directory of that name counts as absent.
bool CommonIniPresent(Session& s) {
  bool isFile = false;
  return PathExists(s.ProgramFile(kCommonIni), isFile) && isFile;
}

// Looks for control characters in UTF-8 text. The bytes C2 85 are U+0085 and are found; C2 A5, the
// yen sign, is not a control character and passes.
bool HasControlCharacter(const std::string& t) {
  for (std::size_t i = 0; i < t.size(); ++i) {
    // Where char is signed, the bytes of multibyte characters would be negative and all fall below
    // 0x20, so the conversion is needed.
    unsigned char c = static_cast<unsigned char>(t[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F
    if (c == 0xC2 && i + 1 < t.size() && static_cast<unsigned char>(t[i + 1]) < 0xA0) return true;
  }
  return false;
}

}  // namespace

// Adds a slash only where none is there: "/a" and "/a/" both give "/a/KANRI.KRT", and an empty
// folder gives "/KANRI.KRT".
std::string AdminMainModel::KanriPathOf(const std::string& folder) {
  return folder + (folder.empty() || folder.back() != '/' ? "/" : "") + "KANRI.KRT";
}

// The folder is recorded in "Common.INI", which holds CP932 texts only.
bool AdminMainModel::AcceptableFolderText(const std::string& t) { return FolderRefusal(t).empty(); }

// Returns the message for the first rule the text breaks, or an empty string if it is acceptable.
// front() is safe to call at the end because the empty text has already returned.
std::string AdminMainModel::FolderRefusal(const std::string& t) {
  if (t.empty()) return msg::kNoDataFolder;
  if (HasControlCharacter(t)) return msg::kFolderHasControl;
  if (!Cp932Holds(t)) {
    std::string bad;
    // Tests character by character to name the culprits, each one once however often it occurs.
    for (const std::string& ch : SplitUtf8Chars(t))
      if (!Cp932Holds(ch) && bad.find(ch) == std::string::npos) bad += ch;
    return std::string(msg::kFolderCharacterHead) + bad + msg::kFolderCharacterTail;
  }
  if (t.front() != '/') return msg::kFolderNotAbsolute;
  return {};
}

// Derives the management file's path from the settings file anew on each call and sets the
// session's data folder paths along with it. A blank or missing folder entry stands for "Data"
// under the program folder; without a settings file the name is cleared and false is returned.
bool AdminMainModel::SetKanriFileName() {
  if (!CommonIniPresent(s_)) {
    kanriFileName_.clear();
    return false;
  }
  std::string folder;
  ReadIniString(s_.ProgramFile(kCommonIni), "FILE", "FOLDER", folder);
  folder = TrimSpaces(folder);
  if (folder.empty()) folder = s_.ProgramFolder() + "/Data";
  SetDataFolderPaths(s_, folder);
  kanriFileName_ = KanriPathOf(folder);
  return true;
}

// Judges by the name alone: it succeeds as soon as the settings file exists, whether or not the
// management file can be opened.
Outcome AdminMainModel::CheckKanriFile() {
  SetKanriFileName();
  if (!kanriFileName_.empty()) return Outcome::Ok();
  return Outcome::Fail(s_.MessageTitle, msg::kRegisterFirst, MsgIcon::kWarning);
}

Outcome AdminMainModel::LoadSenderRecords() {
  SenderDefaultsRecord defaults;
  SenderShopsRecord shops;
  SlotLease kanri(s_, slot::kKanri);
  int err = 0;
  bool read = kanri.Open(kanriFileName_, kanri::kCompleteLength, err) &&
              ReadSenderDefaults(s_, defaults, shops, kKanriFile);
  // Both records are cleared on failure, so a partly read pair never reaches the fields.
  if (!read) {
    defaults.Clear();
    shops.Clear();
  }
  fields = SenderFieldsFromRecords(defaults, shops);
  // Remembered for WriteSenderRecords, which must tell fields blanked by a failed load from fields
  // the operator emptied.
  senderLoadFailed_ = !read;
  if (read) return Outcome::Ok();
  // A folder that has no management file yet is what Register is for: nothing to say.
  const KanriFileState state = InspectKanriFile(s_, kanriFileName_);
  // This failure carries no message, yet it is still a failure and senderLoadFailed_ stays set.
  if (state == KanriFileState::kMissing || state == KanriFileState::kEmpty) return Outcome::Fail();
  return Outcome::Fail(s_.MessageTitle, msg::kReadFailed, MsgIcon::kCritical);
}

// Resets the fields and reloads everything that depends on the settings file. Without that file
// the data initialisation is hidden, the folder box gets a proposal and the result is Ok, as a
// first start is no error.
Outcome AdminMainModel::ReadCommonIni() {
  fields = SenderFields{};
  senderLoadFailed_ = false;
  hideDataInit_ = true;
  const std::string settings = s_.ProgramFile(kCommonIni);
  if (!CommonIniPresent(s_)) {
    kanriFileName_.clear();
    // At the first start the box offers the place a blank folder stands for.
    dataFolderText = s_.ProgramFile("Data");
    if (s_.Edition != 0) {
      fields.printPhonePrefix = true;
      fields.phonePrefix = "℡:";
    }
    return Outcome::Ok();
  }
  std::string folder;
  // If the entry cannot be read, the folder box keeps the text it had.
  if (ReadIniString(settings, "FILE", "FOLDER", folder)) dataFolderText = folder;
  SetKanriFileName();
  Outcome loaded = LoadSenderRecords();
  std::string cleate;
  hideDataInit_ = false;
  if (ReadIniString(settings, "FILE", "CLEATE", cleate)) {
    std::string upper;
    for (char c : cleate) upper.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    // The comparison ignores case, so "on" hides the entry as "ON" does; a different value or a
    // missing entry shows it.
    hideDataInit_ = upper == "ON" || upper == "1" || upper == "-1";
  }
  return loaded;
}

// Only the outcome of reading the settings is returned, and the remaining steps run even when that
// reading failed.
Outcome AdminMainModel::StartUp() {
  ReadGoodsInfoSettings(s_);
  s_.files.SetRetryInterval();
  // This PC's settings file exists from the first start on, so every settings window
  // finds it, also before a data folder is registered.
  PreparePerPcFile(s_);
  Outcome read = ReadCommonIni();
  ReadKeyInfo();
  UpdateVersionIni(s_);
  return read;
}

// Reports true in either case, since the table is filled from the file or with the edition's
// defaults.
bool AdminMainModel::ReadKeyInfo() {
  SetKanriFileName();
  bool read = false;
  if (!TrimSpaces(kanriFileName_).empty()) {
    SlotLease kanri(s_, slot::kKanri);
    int err = 0;
    read = kanri.Open(kanriFileName_, kanri::kCompleteLength, err) && ReadFunctionKeys(s_, s_.FunctionKeyTable);
  }
  // Without a readable record the keys of a new file are in force, never no keys at all.
  if (!read) {
    s_.FunctionKeyTable.Clear();
    DefaultFunctionKeys(s_.FunctionKeyTable, s_.Edition);
  }
  return true;
}

void AdminMainModel::SetNumbering(const NumberingChoice& c) {
  s_.NumberingKind = c.kind;
  numberingLastNo_ = c.numberingLastNo;
}

// True only for the two states, missing and empty, in which KanriWrite would create the file.
// Unacceptable text or a path that is a file gives false here, and KanriWrite then reports the
// reason.
bool AdminMainModel::NeedsNumberingKind() const {
  std::string folder = TrimSpaces(dataFolderText);
  if (!AcceptableFolderText(folder)) return false;
  bool isFile = false;
  if (PathExists(folder, isFile) && isFile) return false;
  KanriFileState state = InspectKanriFile(s_, KanriPathOf(folder));
  return state == KanriFileState::kMissing || state == KanriFileState::kEmpty;
}

Outcome AdminMainModel::RegisterButton(Operator& op, const NumberingDialog& showNumbering) {
  const std::string& caption = s_.MessageTitle;
  if (NeedsNumberingKind()) {
    // Repeats until the operator confirms the kind with Yes; a No opens the numbering dialog
    // again.
    for (;;) {
      // Reset in each round, so a last number from a choice just declined is not carried into the
      // new file.
      numberingLastNo_ = 0;
      // If the dialog returns no choice, the session's current kind stays and is the one put to
      // the operator.
      if (showNumbering)
        if (auto choice = showNumbering(s_.NumberingKind)) SetNumbering(*choice);
      OperatorMessage q{caption, NumberingKindQuestion(s_.NumberingKind), MsgIcon::kNone, MsgButtons::kYesNo,
                        MsgAnswer::kNo};
      if (op.Ask(q) == MsgAnswer::kYes) break;
    }
  }
  if (!op.Confirm(caption, msg::kRegisterQuestion, true)) return Outcome::Fail();
  return KanriWrite(op);
}

// Each step depends on the one before it: acceptable text, an existing folder, a usable management
// file, the recorded folder, then the records. A failure up to the recording returns before the
// old folder entry is replaced.
Outcome AdminMainModel::KanriWrite(Operator& op) {
  const std::string& caption = s_.MessageTitle;
  const Outcome failed = Outcome::Fail(caption, msg::kRegisterFailed, MsgIcon::kCritical);
  const std::string folder = TrimSpaces(dataFolderText);
  if (std::string why = FolderRefusal(folder); !why.empty()) return Outcome::Fail(caption, why, MsgIcon::kWarning);

  bool isFile = false;
  if (!PathExists(folder, isFile)) {
    OperatorMessage q{caption, msg::kCreateFolderQuestion, MsgIcon::kQuestion, MsgButtons::kYesNo, MsgAnswer::kYes};
    if (op.Ask(q) != MsgAnswer::kYes) return Outcome::Fail(caption, msg::kChooseFolder, MsgIcon::kWarning);
    int code = 0;
    if (!CreateFolderPath(folder, code)) return Outcome::Fail(caption, msg::kCreateFolderFailed, MsgIcon::kCritical);
  } else if (isFile) {
    return Outcome::Fail(caption, msg::kFolderIsFile, MsgIcon::kWarning);
  }

  // The folder is recorded only once it holds a management file this program can use.
  const std::string path = KanriPathOf(folder);
  bool fileIsNew = false;
  switch (InspectKanriFile(s_, path)) {
    case KanriFileState::kValid: break;
    case KanriFileState::kMissing:
    case KanriFileState::kEmpty: {
      int err = 0;
      if (!CreateKanriFile(s_, path, s_.NumberingKind, numberingLastNo_, err)) return failed;
      // A file just created holds no sender data to protect, so WriteSenderRecords may write to it
      // even after a failed load.
      fileIsNew = true;
      break;
    }
    case KanriFileState::kIncomplete:
    case KanriFileState::kWrongVersion:
      return Outcome::Fail(caption, msg::kWrongDataVersion, MsgIcon::kNone);
    case KanriFileState::kNotAFile:
    case KanriFileState::kUnreadable: return failed;
  }
  if (!WriteIniString(s_.ProgramFile(kCommonIni), "FILE", "FOLDER", folder)) return failed;
  // Reads the folder back from the settings, so that the writing below goes to the new folder's
  // file and not to the one loaded earlier.
  SetKanriFileName();

  bool ok = WriteSenderRecords(fileIsNew);
  // The call stands before && so that the per-PC file is prepared even when the sender records
  // could not be written.
  ok = WritePerPcDefaults() && ok;
  return ok ? Outcome::Ok() : failed;
}

// Changes the record under a lock: lock, read, put the fields in, write, unlock. Reading again
// after locking means the fields are laid over the file's present content, not over what was
// loaded at the start.
bool AdminMainModel::WriteSenderRecords(bool fileIsNew) {
  // Fields left blank by a failed load are no data of the operator's: they must not
  // replace what the file holds. Show what it holds instead; the next Register saves.
  if (senderLoadFailed_ && !fileIsNew) {
    // A successful reload clears senderLoadFailed_, which is what lets the next attempt save. This
    // one still returns false, so the operator sees that nothing was stored.
    LoadSenderRecords();
    return false;
  }
  SlotLease kanri(s_, slot::kKanri);
  int err = 0;
  if (!kanri.Open(kanriFileName_, kanri::kCompleteLength, err)) return false;
  const int16_t h = s_.Handle(slot::kKanri);
  if (!s_.files.LockRecordRetry(h, kanri::kSenderDefaults, err)) return false;
  SenderDefaultsRecord defaults;
  SenderShopsRecord shops;
  bool ok = ReadSenderDefaults(s_, defaults, shops, kKanriFile);
  if (ok) {
    PutSenderFields(fields, s_.Edition, defaults, shops);
    ok = WriteSenderDefaults(s_, defaults, shops, kKanriFile);
  }
  // The unlock comes first in the expression, so it happens even when reading or writing failed.
  ok = s_.files.UnlockRecord(h, kanri::kSenderDefaults, err) && ok;
  if (ok) senderLoadFailed_ = false;
  return ok;
}

bool AdminMainModel::WritePerPcDefaults() {
  SetupDataFolder(s_, true);
  return PreparePerPcFile(s_);
}

bool AdminMainModel::TextVisible(int index) const { return index != kTxtPhonePrefix || s_.Edition != 0; }

// A text is enabled by the tick that governs it; the phone prefix also needs an edition other than
// 0.
bool AdminMainModel::TextEnabled(int index) const {
  switch (index) {
    case kTxtBranch1:
    case kTxtBranch2: return fields.printBranchCode;
    case kTxtCustomerCode: return fields.printCustomerCode;
    case kTxtShop1:
    case kTxtShop2:
    case kTxtShop3: return fields.printShops;
    case kTxtPhonePrefix: return s_.Edition != 0 && fields.printPhonePrefix;
    default: return true;
  }
}

// Finds where Enter goes from a text. With moveText false a governing box comes first: kTxtPhone
// gives check 1. With moveText true that box is passed over and the search starts at the next
// text; a disabled text yields its following box, so a disabled kTxtBranch2 gives check 2. An
// empty result means nothing follows.
MainFocus AdminMainModel::NextFocus(int index, bool moveText) const {
  // The check box that governs the fields after these.
  auto boxAfter = [](int i) {
    switch (i) {
      case kTxtPhone: return 1;
      case kTxtBranch2: return 2;
      case kTxtCustomerCode: return 3;
      case kTxtShop3: return 4;
      default: return 0;
    }
  };
  if (!moveText) {
    if (int box = boxAfter(index)) return {MainFocus::kCheck, box};
    for (int i = index + 1; i < kSenderTextCount; ++i)
      if (TextVisible(i) && TextEnabled(i)) return {MainFocus::kText, i};
    return {};
  }
  for (int i = index + 1; i < kSenderTextCount; ++i) {
    if (!TextVisible(i)) continue;
    if (TextEnabled(i)) return {MainFocus::kText, i};
    if (int box = boxAfter(i)) return {MainFocus::kCheck, box};
  }
  return {};
}

// The way back. The first texts of a group go straight to the box that governs them; the others
// walk down to the nearest enabled text, or to the box before a disabled one.
MainFocus AdminMainModel::BeforeFocus(int index) const {
  switch (index) {
    case kTxtName: return {MainFocus::kCombo, 0};
    case kTxtBranch1: return {MainFocus::kCheck, 1};
    case kTxtCustomerCode: return {MainFocus::kCheck, 2};
    case kTxtShop1: return {MainFocus::kCheck, 3};
    case kTxtPhonePrefix: return {MainFocus::kCheck, 6};
    case kTxtDataFolder:
      // Edition 0 has no phone prefix, so box 5 is the one before the folder; other editions leave
      // the switch and use the search below.
      if (s_.Edition == 0) return {MainFocus::kCheck, 5};
      break;
    default: break;
  }
  auto boxBefore = [](int n) {
    switch (n) {
      case kTxtBranch2: return 1;
      case kTxtCustomerCode: return 2;
      case kTxtShop3: return 3;
      case kTxtPhonePrefix: return 6;
      default: return 0;
    }
  };
  for (int n = index - 1; n >= 0; --n) {
    if (!TextVisible(n)) continue;
    if (TextEnabled(n)) return {MainFocus::kText, n};
    if (int box = boxBefore(n)) return {MainFocus::kCheck, box};
  }
  return {};
}

// Passes moveText as true because the box itself has just been left: with false, kTxtPhone would
// answer check 1 again and Enter would never get past it.
MainFocus AdminMainModel::CheckEnterFocus(int index) const {
  switch (index) {
    case 1: return NextFocus(kTxtPhone, true);
    case 2: return NextFocus(kTxtBranch2, true);
    case 3: return NextFocus(kTxtCustomerCode, true);
    case 4: return {MainFocus::kCheck, 5};
    // The farm edition's prefix box comes next, else it could never be reached by Enter.
    case 5:
      if (CheckVisible(6)) return {MainFocus::kCheck, 6};
      return NextFocus(kTxtShop3, true);
    case 6: return NextFocus(kTxtShop3, true);
    default: return {};
  }
}


std::string AdminMainModel::BrowseStartFolder() const {
  std::string t = TrimSpaces(dataFolderText);
  return t.empty() ? s_.ProgramFolder() : t;
}

}  // namespace krt
