#pragma once
// SFrm_CodeChange: the own-number change of the stored waybill on the entry screen.

#include <QDialog>
#include <cstdint>

#include "common/Session.h"

class QLineEdit;
class QStatusBar;

namespace krt::ui {

class OwnNumberDialog : public QDialog {
 public:
  // Shows the stored number of waybill r (read from the file as the dialog opens).
  OwnNumberDialog(Session& s, int32_t recordNo, QWidget* owner);
  // True when the register button ran the change (the window then reads the waybill back).
  bool Done() const { return done_; }

 private:
  void RegisterClicked();
  Session& s_;
  int32_t recordNo_;
  int64_t shown_ = 0;
  bool done_ = false;
  QLineEdit* oldNo_ = nullptr;
  QLineEdit* newNo_ = nullptr;
  QStatusBar* status_ = nullptr;
};

// Opens the dialog modally; true when the change ran.
bool ChangeOwnNumberDialog(Session& s, int32_t recordNo, QWidget* owner);

}  // namespace krt::ui
