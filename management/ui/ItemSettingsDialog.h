#pragma once
// SFrm_Sub05 "入力時IMEモード設定" and SFrm_Sub06 "入力文字種設定": one tab per entry screen
// listing its items with their values, and the value list that gives the selected item
// another value (double click, Space or Enter).

#include <QListWidget>
#include <QTabWidget>
#include <vector>

#include "management/ItemSettings.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class ItemSettingsDialog : public FixedDialog {
 public:
  ItemSettingsDialog(Session& s, const std::string& kanriPath, QWidget* owner, ItemSetting setting);

  ItemSettingsModel& Model() { return model_; }
  void Register();

 private:
  void FillItemLists();
  void FillValueList();
  void ShowSelectedValue();
  void AssignSelectedValue();
  int CurrentTab() const;

  ItemSettingsModel model_;
  QTabWidget* tabs_ = nullptr;
  std::vector<QListWidget*> items_;
  QListWidget* values_ = nullptr;
};

}  // namespace krt::ui
