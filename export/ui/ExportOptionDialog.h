#pragma once
// SFrm_Option_xlsOut of every export program, "Excel出力設定": this PC's choice of how
// corrected values are written (KANRI2 record 8). "登録" stores it, "戻る" leaves it.
// The export window's menu entry for it stays hidden, so operators do not reach it.

#include <QDialog>
#include <memory>

#include "common/Session.h"

class QRadioButton;

namespace krt::ui {

class FormConventions;

class ExportOptionDialog : public QDialog {
 public:
  ExportOptionDialog(Session& s, QWidget* owner);
  ~ExportOptionDialog() override;

  void Register();

 private:
  Session& s_;
  std::unique_ptr<FormConventions> form_;
  QRadioButton* options_[2] = {};
};

}  // namespace krt::ui
