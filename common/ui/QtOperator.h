#pragma once
// The operator interface as message boxes: caption, text, icon, buttons and the default
// button of each message. Texts keep the suite's "\r\n" line breaks; the box shows them
// as line breaks.

#include <QPointer>
#include <QWidget>
#include <memory>

#include "common/Operator.h"

class QMessageBox;

namespace krt::ui {

class QtOperator final : public Operator {
 public:
  // Boxes are centred on the active window, or on `owner` when no window is active.
  explicit QtOperator(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  MsgAnswer Ask(const OperatorMessage& message) override;

 private:
  QPointer<QWidget> owner_;
};

// The box for one message, not yet shown: its buttons read "はい(&Y)", "いいえ(&N)", "OK"
// and "キャンセル", the default button is the message's default answer, and Esc answers
// Cancel, else No, else OK.
std::unique_ptr<QMessageBox> BuildMessageBox(const OperatorMessage& message, QWidget* parent);
// The answer a shown box was closed with.
MsgAnswer AnswerOf(const QMessageBox& box, const OperatorMessage& message);
// "\r\n" (and a lone "\r") as "\n".
QString MessageText(const std::string& text);

}  // namespace krt::ui
