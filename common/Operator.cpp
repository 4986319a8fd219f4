/*
 * Reduces notices and Yes/No questions to the one virtual Ask, and supplies a scripted Ask that
 * logs each message before answering it.
 */
#include "common/Operator.h"

namespace krt {

void Operator::Tell(const std::string& caption, const std::string& text, MsgIcon icon) {
  Ask({caption, text, icon, MsgButtons::kOk, MsgAnswer::kOk});
}

bool Operator::Confirm(const std::string& caption, const std::string& text, bool defaultYes) {
  // Any answer other than kYes counts as a No, so a kCancel also gives false.
  return Ask({caption, text, MsgIcon::kQuestion, MsgButtons::kYesNo, defaultYes ? MsgAnswer::kYes : MsgAnswer::kNo}) ==
         MsgAnswer::kYes;
}

MsgAnswer ScriptedOperator::Ask(const OperatorMessage& message) {
  shown_.push_back(message);
  if (answers_.empty()) return message.defaultAnswer;
  MsgAnswer a = answers_.front();
  answers_.pop_front();
  return a;
}

std::vector<std::string> ScriptedOperator::Texts() const {
  std::vector<std::string> t;
  for (const auto& m : shown_) t.push_back(m.text);
  return t;
}

}  // namespace krt
