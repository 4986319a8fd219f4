#pragma once
// SFrm_Sub08 "Excel出力項目設定": two column patterns of a spreadsheet output of waybills,
// each an ordered output list and the items left out.

#include <QComboBox>
#include <QListWidget>

#include "management/ExportPatterns.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class ExportPatternDialog : public FixedDialog {
 public:
  ExportPatternDialog(Session& s, const std::string& kanriPath, QWidget* owner);

  ExportPatternModel& Model() { return model_; }
  void Register();

 private:
  void ShowLists();
  void TakeSelections();
  void Act(void (ExportPatternModel::*step)(), ExportPatternModel::List focusList, bool focus);

  ExportPatternModel model_;
  QComboBox* patterns_ = nullptr;
  QListWidget* lists_[2] = {};
  bool showing_ = false;
};

}  // namespace krt::ui
