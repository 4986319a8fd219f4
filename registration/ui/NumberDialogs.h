#pragma once
// The two number dialogs every registration program carries, configured by ledger:
// SFrm_CodeInput asks for the number of a record registered without one (zero-filled,
// refused when the ledger holds it), SFrm_CodeChange gives the record on the screen a
// new number.
//
//   std::string n = krt::ui::AskLedgerNumber(s, krt::LedgerKind::kCustomer, this);
//   if (krt::ui::ChangeNumber(s, krt::LedgerKind::kCustomer, recordNo, this)) Reload();

#include <QDialog>
#include <string>

#include "common/Session.h"
#include "registration/Ledger.h"

class QLineEdit;
class QPushButton;

namespace krt::ui {

// The accepted number, or the empty text when the operator went back.
std::string AskLedgerNumber(Session& s, LedgerKind ledger, QWidget* owner);
// True when the change ran (NumberChanged), whatever it reported: the window then reads
// the record again.
bool ChangeNumber(Session& s, LedgerKind ledger, int32_t recordNo, QWidget* owner);

// The title of the dialogs' messages: the farm ledger's own, else the program's.
std::string NumberDialogTitle(const Session& s, LedgerKind ledger);

class NumberEntryDialog : public QDialog {
 public:
  NumberEntryDialog(Session& s, LedgerKind ledger, QWidget* owner);
  const std::string& Entered() const { return entered_; }
  void Register();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Session& s_;
  LedgerKind ledger_;
  NumberFill fill_;
  int charKind_ = 0;
  QLineEdit* text_ = nullptr;
  QPushButton* ok_ = nullptr;
  std::string entered_;
};

class NumberChangeDialog : public QDialog {
 public:
  NumberChangeDialog(Session& s, LedgerKind ledger, int32_t recordNo, QWidget* owner);
  bool Changed() const { return changed_; }
  void Register();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Session& s_;
  LedgerKind ledger_;
  int32_t recordNo_;
  NumberFill fill_;
  int charKind_ = 0;
  std::string loaded_;
  QLineEdit* old_ = nullptr;
  QLineEdit* new_ = nullptr;
  QPushButton* ok_ = nullptr;
  bool changed_ = false;
};

}  // namespace krt::ui
