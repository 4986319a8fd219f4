#pragma once
// SFrm_PrintMessage: before a kind is printed, the operator is asked to load its forms.
// The kind word stands in red before "の送り状を印刷します。"; without a kind word the
// dialog is narrower and reads "送り状を印刷します。".

#include <QDialog>
#include <string>

class QLabel;

namespace krt::ui {

class PrintMessageDialog : public QDialog {
 public:
  PrintMessageDialog(const std::string& kindWord, const std::string& prompt, QWidget* owner = nullptr);
  // 1 for OK, 2 for キャンセル, Esc or the close box.
  int Answer() const { return answer_; }

  // Shows it modally; true for OK.
  static bool Ask(const std::string& kindWord, const std::string& prompt, QWidget* owner);

 private:
  int answer_ = 2;
};

}  // namespace krt::ui
