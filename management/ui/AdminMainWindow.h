#pragma once
// SFrm_Main, the start window of AdminSetup: the sender data that printed waybills carry,
// the data folder of the installation, Register and Close, and the menus that open the
// settings dialogs. Its rules are AdminMainModel's; the window shows the model's fields
// and puts what the operator typed back into them.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>
#include <utility>

#include "common/ui/ByteLimitEdit.h"
#include "common/ui/FormConventions.h"
#include "management/AdminMain.h"

namespace krt::ui {

// The data folder field: several lines high for a long path, no line breaks, and a
// dropped file or folder becomes its text.
class FolderEdit : public QPlainTextEdit {
 public:
  explicit FolderEdit(QWidget* parent);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

class AdminMainWindow : public QMainWindow {
 public:
  explicit AdminMainWindow(Session& s, QWidget* parent = nullptr);

  AdminMainModel& Model() { return model_; }
  // The model's fields onto the window, and the window's back into the model.
  void ShowFields();
  void TakeFields();

  // The Register button, the folder browse and the menu items' dialogs.
  void Register();
  void Browse();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void BuildControls(QWidget* client);
  void BuildMenus();
  void ApplyEnabling();
  bool MoveFocus(QWidget* from, FieldNavigator::Direction direction);
  void FocusTo(const MainFocus& target);
  template <class Dialog, class... Extra>
  void OpenSettings(Extra... extra);

  Session& s_;
  AdminMainModel model_;
  std::unique_ptr<FormConventions> form_;
  QComboBox* printMode_ = nullptr;
  std::array<ByteLimitEdit*, 12> text_{};
  FolderEdit* folder_ = nullptr;
  std::array<QCheckBox*, 7> check_{};  // Check1(1) to Check1(6)
  bool centred_ = false;
  Outcome startMessage_;
};

}  // namespace krt::ui
