#pragma once
// The administration main window without its widgets: where the data folder and the
// management file are, the sender data it shows, and the registration that records the
// folder, makes the management file when needed and saves the sender data.
//
// The window mirrors the public fields: it shows them after ReadCommonIni and after
// every Register (which may reload them), and puts what the operator typed back into
// them before it calls Register or asks for a focus move.

#include <functional>
#include <optional>
#include <string>

#include "common/Session.h"
#include "management/DialogKeys.h"
#include "management/NumberingKind.h"
#include "management/Outcome.h"
#include "management/SenderDefaults.h"

namespace krt {

// Where the focus goes from a field of the main window.
struct MainFocus {
  enum Kind { kStay, kText, kCheck, kCombo } kind = kStay;
  int index = 0;  // Text1(index) or Check1(index)
  bool operator==(const MainFocus&) const = default;
};

class AdminMainModel {
 public:
  explicit AdminMainModel(Session& s) : s_(s) {}

  SenderFields fields;
  std::string dataFolderText;  // Text1(12), as typed

  // The window's start-up below its widgets, in its order: the edition and farm labels
  // of "SysCommon.INI" (the window is built for them), the retry pause, the folder and
  // sender data (ReadCommonIni, whose outcome this is), the function keys, and
  // "Version.INI" raised to this program's version.
  Outcome StartUp();
  // Start-up and after a restore: the folder from "Common.INI" and the sender data of
  // its management file. A folder without a management file yet shows blank fields and
  // nothing else (Register makes the file). When the file is there but cannot be read,
  // the fields stay blank, the outcome carries the read message, and Register will not
  // write these blanks over the stored sender data.
  Outcome ReadCommonIni();
  // Loads the session's function keys from the management file (the defaults when it
  // has none or cannot be read).
  bool ReadKeyInfo();
  // Whether the data initialisation menu item is hidden ("CLEATE" of "Common.INI").
  bool HideDataInitialisation() const { return hideDataInit_; }

  // KanriFileName from "Common.INI" (also sets the session's data file paths); false
  // and the name empty when "Common.INI" does not exist.
  bool SetKanriFileName();
  const std::string& KanriFileName() const { return kanriFileName_; }
  // The precondition of every settings menu item: a known management file name.
  Outcome CheckKanriFile();

  // The Register button: asks for the numbering kind when the typed folder has no
  // management file yet (showNumbering shows the numbering kind window for the kind in
  // force and gives its choice, or none when it was closed), repeats until the operator
  // confirms the kind, asks the registration question and runs KanriWrite. Questions go
  // to `op`; the outcome is what the window shows.
  using NumberingDialog = std::function<std::optional<NumberingChoice>(int currentKind)>;
  Outcome RegisterButton(Operator& op, const NumberingDialog& showNumbering);
  // Whether the typed folder still needs a management file made (and so a numbering).
  bool NeedsNumberingKind() const;
  // The registration proper. The folder is checked (not empty, no control characters,
  // an absolute path; made after the operator agrees when missing; not a file), its
  // management file checked or made, and only then "Common.INI" names it. Then the
  // sender data is saved under the lock of record 40 and the per-PC management file
  // gets its first-start defaults. Success shows nothing.
  Outcome KanriWrite(Operator& op);

  int NumberingKind() const { return s_.NumberingKind; }
  int32_t NumberingLastNo() const { return numberingLastNo_; }
  void SetNumbering(const NumberingChoice& c);

  // Field rules of the window.
  bool TextVisible(int index) const;
  bool TextEnabled(int index) const;
  bool CheckVisible(int index) const { return index != 6 || s_.Edition != 0; }
  // Enter or Down in Text1(index) (moveText false), and the moves from a check box.
  MainFocus NextFocus(int index, bool moveText) const;
  // Up in Text1(index).
  MainFocus BeforeFocus(int index) const;
  // Enter on Check1(index).
  MainFocus CheckEnterFocus(int index) const;
  // Where the folder browse starts.
  std::string BrowseStartFolder() const;

  // The management file of a data folder.
  static std::string KanriPathOf(const std::string& folder);
  // The folder text the registration accepts: not empty, an absolute path, no control
  // characters (a line break pasted into the multi-line field, for instance), only
  // characters CP932 holds ("Common.INI" is CP932).
  static bool AcceptableFolderText(const std::string& trimmed);
  // Why a folder text is refused, as the operator is told; empty text when it is not.
  static std::string FolderRefusal(const std::string& trimmed);

 private:
  Outcome LoadSenderRecords();
  bool WriteSenderRecords(bool fileIsNew);
  bool WritePerPcDefaults();

  Session& s_;
  std::string kanriFileName_;
  int32_t numberingLastNo_ = 0;
  bool hideDataInit_ = true;
  bool senderLoadFailed_ = false;
};

}  // namespace krt
