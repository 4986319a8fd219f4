#pragma once
// What the core hands back to a settings window after a step: whether it succeeded and
// the one message the window must show (none when the text is empty). The core never
// shows anything itself; questions it must ask in the middle of a step go through the
// Operator it is given.

#include <string>

#include "common/Operator.h"

namespace krt {

struct Outcome {
  bool ok = false;
  OperatorMessage message;  // text empty: nothing to show

  bool HasMessage() const { return !message.text.empty(); }

  static Outcome Ok() { return {true, {}}; }
  static Outcome Ok(const std::string& caption, const std::string& text, MsgIcon icon) {
    return {true, {caption, text, icon, MsgButtons::kOk, MsgAnswer::kOk}};
  }
  static Outcome Fail() { return {false, {}}; }
  static Outcome Fail(const std::string& caption, const std::string& text, MsgIcon icon) {
    return {false, {caption, text, icon, MsgButtons::kOk, MsgAnswer::kOk}};
  }
};

// The texts the administration program shows.
namespace msg {
inline constexpr const char* kRegisterQuestion = "登録します。\r\nよろしいですか？";
inline constexpr const char* kRegistered = "登録しました。";
inline constexpr const char* kRegisterFailed = "登録に失敗しました。";
inline constexpr const char* kOpenFailed = "管理ファイルのオープンに失敗しました。";
// The file opened, but a record stayed locked elsewhere or could not be read.
inline constexpr const char* kReadFailed =
    "管理ファイルの読み込みに失敗しました。\r\n他のプログラムが使用中の可能性があります。";
inline constexpr const char* kRegisterFirst = "データ用フォルダを入力し、<登録>を先に行って下さい。";
inline constexpr const char* kNoDataFolder = "データ用フォルダを指定してください。";
// Why a folder text that is not empty is refused.
inline constexpr const char* kFolderNotAbsolute =
    "データ用フォルダは「/」から始まるフォルダの位置(絶対パス)で指定してください。";
inline constexpr const char* kFolderHasControl =
    "データ用フォルダに改行などの制御文字が含まれています。\r\n1行で指定してください。";
// Followed by the characters, then kFolderCharacterTail.
inline constexpr const char* kFolderCharacterHead = "データ用フォルダに使用できない文字「";
inline constexpr const char* kFolderCharacterTail =
    "」が含まれています。\r\nこの文字を含まないフォルダを指定してください。";
inline constexpr const char* kCreateFolderQuestion =
    "指定フォルダが存在しません。\r\nフォルダを作成します。\r\nよろしいですか？";
inline constexpr const char* kCreateFolderFailed = "フォルダの作成に失敗しました。";
inline constexpr const char* kChooseFolder = "フォルダを指定してください。";
inline constexpr const char* kFolderIsFile = "ファイルが存在します。\r\nフォルダを指定してください。";
inline constexpr const char* kWrongDataVersion = "データのバージョンが違います。\r\n新しいフォルダを指定してください。";
inline constexpr const char* kCloseQuestion = "プログラムを終了します。\r\nよろしいですか？";
}  // namespace msg

}  // namespace krt
