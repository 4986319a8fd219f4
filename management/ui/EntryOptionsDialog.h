#pragma once
// SFrm_Sub09 "入力&登録処理設定": the entry and registration options of management record
// 24, and this PC's switch between readings through the input method and the outside
// reading program.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <array>
#include <vector>

#include "common/ui/ByteLimitEdit.h"
#include "management/EntryOptions.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class EntryOptionsDialog : public FixedDialog {
 public:
  EntryOptionsDialog(Session& s, const std::string& kanriPath, QWidget* owner);

  EntryOptionsModel& Model() { return model_; }
  void Register();

 private:
  using Focus = EntryOptionsModel::Focus;
  void ShowValues();
  void TakeValues();
  void ApplyEnabling();
  QWidget* WidgetOf(const Focus& f) const;
  Focus FocusOf(const QWidget* w) const;
  void MoveTo(const Focus& target);

  EntryOptionsModel model_;
  QCheckBox* newEntry_ = nullptr;        // Check1(0)
  QCheckBox* registerAfterLast_ = nullptr;  // Check1(1)
  QCheckBox* readingHelper_ = nullptr;   // Check1(2)
  QCheckBox* autoNumber_ = nullptr;      // Check2(0), hidden
  ByteLimitEdit* autoDigits_ = nullptr;  // Text1, hidden
  QCheckBox* zeroFill_ = nullptr;        // Check3, hidden
  QLabel* autoLabels_[2] = {};
  QCheckBox* printAfter_ = nullptr;      // Check2(1)
  QCheckBox* receptionToday_ = nullptr;  // Check2(2)
  QCheckBox* presetDelivery_ = nullptr;  // Check4
  ByteLimitEdit* days_ = nullptr;        // Text2
  QLabel* daysLabels_[2] = {};
  QCheckBox* changedIsNew_ = nullptr;    // Check5
  std::array<QCheckBox*, 4> fixedDigits_{};  // Check6(i)
  std::array<QLineEdit*, 4> digitCount_{};   // Text3(i)
  std::array<QLabel*, 8> digitLabels_{};     // Label2(0..7)
  QGroupBox* codeFrame_ = nullptr;
  QPushButton* register_ = nullptr;
  QPushButton* back_ = nullptr;
};

}  // namespace krt::ui
