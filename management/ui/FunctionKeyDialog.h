#pragma once
// SFrm_Sub07 "キー設定": the key of each function slot; double-clicking a free key gives it
// to the selected slot. After a successful Register the program's own keys are the new
// ones at once, in this dialog too.

#include <QListWidget>

#include "management/FunctionKeys.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class FunctionKeyDialog : public FixedDialog {
 public:
  FunctionKeyDialog(Session& s, const std::string& kanriPath, QWidget* owner);

  FunctionKeyModel& Model() { return model_; }
  void Register();

 private:
  void ShowSlots();
  void ShowFreeKeys();
  void Assign();

  FunctionKeyModel model_;
  QListWidget* slots_ = nullptr;
  QListWidget* free_ = nullptr;
};

}  // namespace krt::ui
