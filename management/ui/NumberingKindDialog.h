#pragma once
// SFrm_Sub11, "自社送り状№割り振りの設定": the numbering kind and the start number of a new
// management file. Register hands both back together; the close box hands back nothing.

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <optional>

#include "management/NumberingKind.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class NumberingKindDialog : public FixedDialog {
 public:
  NumberingKindDialog(Session& s, int currentKind, QWidget* owner);

  // Shows the dialog modally for the kind in force; the choice, or none when it was
  // closed without Register.
  static std::optional<NumberingChoice> Ask(Session& s, int currentKind, QWidget* owner);

  std::optional<NumberingChoice> Choice() const { return choice_; }

 private:
  void OnKind(int kind);
  void OnRegister();

  NumberingKindModel model_;
  QRadioButton* options_[4] = {};
  QLineEdit* start_ = nullptr;
  QLabel* range_ = nullptr;
  std::optional<NumberingChoice> choice_;
};

}  // namespace krt::ui
