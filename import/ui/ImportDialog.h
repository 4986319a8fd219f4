#pragma once
// SFrm_Sub14, "外部データ取り込み": the operator chooses the ledger, names the file (typed,
// chosen in the file dialog or dropped onto the name box) and the four options, and
// starts the import; the label counts the lines, then follows the rebuild with the bar.
// The run's rules are ImportData's.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <array>

#include "common/ReadingSource.h"
#include "import/ImportRun.h"
#include "management/ui/AdminMainWindow.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class ImportDialog : public FixedDialog {
 public:
  ImportDialog(Session& s, QWidget* owner, const ReadingSource& readings = SystemReadingSource());

  // Command2(0), "取り込み": asks, runs and tells.
  void Run();
  // Command1, "参照": the file dialog; its choice becomes the file name, a cancel keeps it.
  void Browse();
  bool Running() const { return running_; }
  bool LastRunDone() const { return lastDone_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void KindChanged();

  const ReadingSource& readings_;
  QGroupBox* frame_ = nullptr;
  QComboBox* kind_ = nullptr;
  FolderEdit* file_ = nullptr;
  std::array<QCheckBox*, 4> checks_{};
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* browse_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* back_ = nullptr;
  bool running_ = false;
  bool lastDone_ = false;
};

}  // namespace krt::ui
