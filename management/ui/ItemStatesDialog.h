#pragma once
// SFrm_Sub02 "送り状入力項目設定": the waybill items that may be entered (checked: must be)
// and those that may not, moved between the two lists.

#include <QListWidget>

#include "management/ItemStates.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class ItemStatesDialog : public FixedDialog {
 public:
  ItemStatesDialog(Session& s, const std::string& kanriPath, QWidget* owner);

  ItemStatesModel& Model() { return model_; }
  void Register();

 private:
  // The lists as the model holds them, with its selections.
  void ShowLists();
  void TakeSelections();
  void Move(int button);

  ItemStatesModel model_;
  QListWidget* lists_[2] = {};
  bool showing_ = false;
};

}  // namespace krt::ui
