#pragma once
// Backup and restore of the data folder (every data file as "<base>.BAK" in a chosen
// folder, with the conversion of restored data of the older layout) and of the per-PC
// layout file "KANRI2.KRT" as "KANRI2.BAK". The core of the two backup windows: it
// asks its questions through the operator, moves the window's bar, and hands back the
// one message the window shows at the end (none when the operator said No).
//
// Nothing is copied while another program has one of the files open: a copy of a file
// being written is no backup, and a file replaced under a program that holds it would
// lose what that program writes. Both put their set in place as one step
// (FolderSwitch.h): the whole set is first written beside the files it replaces, so a
// run that fails (a full disk) or is killed before that leaves the old files, and one
// killed after it is completed by the next backup or restore, or, in the data folder,
// by the next program that opens it. A backup set replaces the old one file by file by
// rename; a restore copies each file's bytes into the data file in place, so the files
// keep their identity for every program.

#include <sys/stat.h>

#include <string>

#include "common/Session.h"
#include "management/Outcome.h"
#include "maintenance/Progress.h"

namespace krt {

namespace msg {
inline constexpr const char* kBackupFolder = "バックアップ先フォルダを指定して下さい。";
inline constexpr const char* kOverwriteQuestion = "バックアップファイルと同名ファイルが存在します。\r\nファイルを上書きしますか?";
inline constexpr const char* kBackupQuestion =
    "バックアップを開始します。\r\n他のプログラムの終了を確認して下さい。\r\nバックアップを開始しますか？";
inline constexpr const char* kBackupDone = "バックアップが成功しました。";
inline constexpr const char* kBackupFailed = "バックアップに失敗しました。";
inline constexpr const char* kRestoreFolder = "復元元フォルダを指定して下さい。";
inline constexpr const char* kRestoreDataBad = "復元元データが不正です。";
inline constexpr const char* kRestoreQuestion =
    "復元を行うと現在のデータは全て削除されます。\r\n他のプログラムの終了を確認して下さい。\r\n復元を開始しますか？";
inline constexpr const char* kRestoreDone = "復元が成功しました。";
inline constexpr const char* kRestoreFailed =
    "復元に失敗しました。\r\n他のプログラムを終了しているか確認後やり直してください。";
// A set committed whole but not yet wholly in place (a full disk, a lost folder):
// whoever opens the folder next completes it.
inline constexpr const char* kBackupPending =
    "バックアップは記録されましたが、バックアップ先への書き込みが終わっていません。\r\n"
    "書き込みは次にバックアップか復元を行うときに行われます。";
inline constexpr const char* kRestorePending =
    "復元は記録されましたが、データフォルダへの書き込みが終わっていません。\r\n"
    "書き込みは次にプログラムがデータフォルダを開くときに行われます。";
inline constexpr const char* kLayoutBackupFolder = "レイアウトのバックアップ先フォルダを指定して下さい。";
inline constexpr const char* kLayoutBackupDone = "レイアウトのバックアップが成功しました。";
inline constexpr const char* kLayoutBackupFailed = "レイアウトのバックアップに失敗しました。";
inline constexpr const char* kLayoutRestoreFolder = "レイアウトの復元元フォルダを指定して下さい。";
inline constexpr const char* kLayoutRestoreDataBad = "レイアウトの復元元データが不正です。";
inline constexpr const char* kLayoutRestoreQuestion =
    "レイアウトの復元を行うと現在のレイアウトデータは全て削除されます。\r\n他のプログラムの終了を確認して下さい。\r\n"
    "復元を開始しますか？";
inline constexpr const char* kLayoutRestoreDone = "レイアウトの復元が成功しました。";
inline constexpr const char* kLayoutRestoreFailed =
    "レイアウトの復元に失敗しました。\r\n他のプログラムを終了しているか確認後やり直してください。";
}  // namespace msg

// Number of positions of the backup bar: the 79 files of a backup set, the journals and
// the marks of ledgers whose keys are being rebuilt.
int BackupPositions();

// The data folder into the folder typed (`folderText`, trimmed).
Outcome BackUpDataFolder(Session& s, Operator& op, const std::string& folderText, RunProgress& bar);
// A backup set from the folder typed into the data folder, then the conversion.
Outcome RestoreDataFolder(Session& s, Operator& op, const std::string& folderText, RunProgress& bar);
// Raises restored data of the older layout (data version 2: each requester's customer
// list inside its requester record) to the current one (3: the list in IRAINUSHI1).
// Each requester's list record is written before its old list is cleared, so a run
// that stops between the two loses no list. True when nothing needed converting too.
bool ConvertDataVersion(Session& s);

// Whether a file can be a per-PC file: at least the records its first start writes, a
// few hundred at the most, and of those first-start records none blank.
constexpr int kLayoutRecordLength = 256;
constexpr int kLayoutMostRecords = 256;
bool IsLayoutFile(int fd, const struct stat& st);

Outcome BackUpLayout(Session& s, Operator& op, const std::string& folderText, RunProgress& bar);
Outcome RestoreLayout(Session& s, Operator& op, const std::string& folderText, RunProgress& bar);

}  // namespace krt
