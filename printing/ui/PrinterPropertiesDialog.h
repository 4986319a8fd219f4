#pragma once
// The properties of one printer for this user, opened from the print options'
// "プロパティ": the paper, the paper source, the resolution and two-sided printing its
// CUPS queue offers, each preselected with the value in force. OK stores what the
// operator changed as this user's defaults for the queue; the print options read
// nothing back, the queue's jobs carry them.

#include <QComboBox>
#include <QDialog>
#include <string>
#include <vector>

#include "common/Session.h"
#include "printing/QueueProperties.h"

namespace krt::ui {

class PrinterPropertiesDialog : public QDialog {
 public:
  PrinterPropertiesDialog(Session& s, const std::string& queue, QWidget* owner);

  // False when the queue could not be asked: the operator has been told and the
  // window is not to be shown.
  bool Loaded() const { return loaded_; }
  // OK: stores the changed choices; the window closes once they are stored.
  void Store();

  // Shows the properties of the queue modally over the owner.
  static void ShowModal(Session& s, const std::string& queue, QWidget* owner);

 private:
  Session& s_;
  std::string queue_;
  bool loaded_ = false;
  std::vector<print::QueueProperty> properties_;
  std::vector<QComboBox*> boxes_;
  std::vector<int> shown_;  // the entry each box showed when the window opened
};

inline constexpr const char* kPropertiesNotSaved = "プリンタの設定を保存できませんでした。";

}  // namespace krt::ui
