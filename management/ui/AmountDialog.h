#pragma once
// SFrm_Sub13 "金額設定": consumption tax, rounding, the shipping fee and the cash-on-delivery
// fee, fixed or by the amount to collect. The form sees no function key.

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <array>

#include "management/Amounts.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class AmountDialog : public FixedDialog {
 public:
  AmountDialog(Session& s, const std::string& kanriPath, QWidget* owner);

  AmountModel& Model() { return model_; }
  void Register();

 private:
  void ShowValues();
  void TakeValues();
  bool MoveFocus(QWidget* from, FieldNavigator::Direction direction);
  int FieldIndex(const QWidget* w) const;
  void FocusField(int to);

  AmountModel model_;
  std::array<QLineEdit*, AmountModel::kFieldCount> text_{};
  QCheckBox* exclude_ = nullptr;
  QRadioButton* fixed_ = nullptr;
  QRadioButton* byAmount_ = nullptr;
  QPushButton* register_ = nullptr;
};

}  // namespace krt::ui
