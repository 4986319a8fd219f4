#pragma once
// The one way a program speaks to its operator: a message box with a caption, a text,
// an icon and buttons, answered by a button. Windows use the Qt implementation; tests
// use ScriptedOperator, which records what was shown and gives scripted answers.

#include <deque>
#include <string>
#include <vector>

namespace krt {

enum class MsgIcon { kNone, kInformation, kWarning, kCritical, kQuestion };
enum class MsgButtons { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MsgAnswer { kOk, kCancel, kYes, kNo };

struct OperatorMessage {
  std::string caption;
  std::string text;
  MsgIcon icon = MsgIcon::kNone;
  MsgButtons buttons = MsgButtons::kOk;
  MsgAnswer defaultAnswer = MsgAnswer::kOk;
};

class Operator {
 public:
  virtual ~Operator() = default;
  virtual MsgAnswer Ask(const OperatorMessage& message) = 0;

  // A message with an OK button.
  void Tell(const std::string& caption, const std::string& text, MsgIcon icon);
  // A Yes/No question. Destructive questions default to No.
  bool Confirm(const std::string& caption, const std::string& text, bool defaultYes);
};

// Answers questions from a script; with the script empty, every question gets its
// default button. Remembers every message shown.
class ScriptedOperator final : public Operator {
 public:
  MsgAnswer Ask(const OperatorMessage& message) override;
  void Script(MsgAnswer answer) { answers_.push_back(answer); }
  const std::vector<OperatorMessage>& Shown() const { return shown_; }
  std::vector<std::string> Texts() const;
  void Clear() { shown_.clear(); }

 private:
  std::deque<MsgAnswer> answers_;
  std::vector<OperatorMessage> shown_;
};

// Shows nothing and answers every question with its default; for programs' core code
// run without an operator.
class SilentOperator final : public Operator {
 public:
  MsgAnswer Ask(const OperatorMessage& message) override { return message.defaultAnswer; }
};

}  // namespace krt
