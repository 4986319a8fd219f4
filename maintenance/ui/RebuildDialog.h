#pragma once
// SFrm_Sub10, "検索キー再構築": the operator ticks the search tables to rebuild and runs
// the rebuild; closing the window while it runs asks whether to stop it. The run's
// rules are RunRebuild's.

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <array>

#include "maintenance/RebuildRun.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class RebuildDialog : public FixedDialog {
 public:
  RebuildDialog(Session& s, QWidget* owner);

  // Command2(0), "再構築".
  void Run();
  bool Running() const { return running_; }
  // What the last run ended with.
  RebuildRunResult LastResult() const { return last_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  // While a run goes on, a request to close asks whether to stop it.
  void AskToStop();

  std::array<QCheckBox*, kDataKinds> checks_{};
  QLabel* label_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* back_ = nullptr;
  bool running_ = false;
  bool stop_ = false;
  RebuildRunResult last_ = RebuildRunResult::kNothingChosen;
};

}  // namespace krt::ui
