#pragma once
// SFrm_Option_Item of every export program: the output list of the pattern shown, in
// column order, beside the items left out, with the move and order buttons; "登録"
// writes both patterns, "戻る" drops the edits.

#include <QDialog>

#include "export/ItemChoice.h"

class QComboBox;
class QListWidget;
class QStatusBar;

namespace krt::ui {

class FormConventions;

class ItemChoiceDialog : public QDialog {
 public:
  ItemChoiceDialog(Session& s, const ExportProgramSpec& spec, QWidget* owner);
  ~ItemChoiceDialog() override;

  ItemChoiceModel& Model() { return model_; }
  void Register();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowLists();
  void TakeSelections();
  void Act(void (ItemChoiceModel::*step)(), ItemChoiceModel::List focusList, bool focus);

  Session& s_;
  ItemChoiceModel model_;
  std::unique_ptr<FormConventions> form_;
  QComboBox* patterns_ = nullptr;
  QListWidget* lists_[2] = {};
};

}  // namespace krt::ui
