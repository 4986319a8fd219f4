#pragma once
// SFrm_SubInput "印刷枚数設定": the number of copies to print, at most four digits. It
// opens with the number chosen last (1 the first time) selected, so typing replaces it;
// only digits reach the field, Enter stands for OK.

#include <QDialog>
#include <QLineEdit>

namespace krt::ui {

class CopiesDialog : public QDialog {
 public:
  CopiesDialog(int shown, QWidget* owner);
  // The copies chosen: the typed number after OK (a text that is no number counts as
  // 1, 0 taken as typed), else the number it opened with.
  int Copies() const { return copies_; }
  void Accept();  // Command1

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* text_ = nullptr;
  int copies_;
};

// Shows the dialog modally and gives the copies chosen.
int AskCopies(int last, QWidget* owner);

}  // namespace krt::ui
