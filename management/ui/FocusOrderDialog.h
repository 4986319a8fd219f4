#pragma once
// SFrm_Sub03 "項目移動順設定": one check-box list per block of the waybill entry screen; the
// order of the rows is the forward focus order, a checked row is a stop.

#include <QListWidget>
#include <array>

#include "management/FocusOrder.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class FocusOrderDialog : public FixedDialog {
 public:
  FocusOrderDialog(Session& s, const std::string& kanriPath, QWidget* owner);

  FocusOrderModel& Model() { return model_; }
  void Register();

 private:
  void ShowList(int group);
  void Reorder(int group, bool down);

  FocusOrderModel model_;
  std::array<QListWidget*, FocusOrderModel::kGroups> lists_{};
  bool showing_ = false;
};

}  // namespace krt::ui
