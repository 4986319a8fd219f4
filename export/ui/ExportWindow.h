#pragma once
// SFrm_Main of the five export programs, one window configured by the ledger's spec: a
// search item and its range boxes, the column pattern, the decoration, for requesters
// and farms the number-only check box, and the export run, which serves the window
// between records: its "中断" button, the close key and the close box stop the run,
// the progress bar and the status bar count the records. The window is never destroyed
// under a running run: a close asked for meanwhile waits until the run has unwound.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "common/Session.h"
#include "common/ui/RunWindow.h"
#include "export/ExportProgram.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;

namespace krt::ui {

class ByteLimitEdit;
class FormConventions;

class ExportWindow : public RunWindow {
 public:
  ExportWindow(Session& s, ExportLedger ledger, QWidget* parent = nullptr);
  ~ExportWindow() override;

  const ExportProgramSpec& Spec() const { return spec_; }
  // Where workbooks are written (the desktop's documents folder unless set) and how a
  // finished one is opened (the desktop's program for it unless set); for tests.
  void SetFolder(const std::string& folder) { folder_ = folder; }
  void SetOpener(std::function<bool(const std::string&)> open) { opener_ = std::move(open); }
  // The run (Cmd_Print, "出力(&O)", the print key); nothing while one is running.
  void RunExport();
  bool IsExporting() const { return IsRunning(); }
  ExportOutcome LastOutcome() const { return lastOutcome_; }
  const std::string& LastPath() const { return lastPath_; }
  // The search item as the combo box chooses it: layout and boxes applied afresh.
  void ApplySearchItem(int index, bool force);
  void SetExportingState(bool idle);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class Hooks;
  void Build();
  void BuildMenus();
  void LeaveRangeBox(int box);
  bool MoveFocusByKey(QWidget* from);
  void OpenItemChoice();
  std::string Folder() const;

  Session& s_;
  ExportProgramSpec spec_;
  std::unique_ptr<FormConventions> form_;
  QGroupBox* rangeFrame_ = nullptr;
  QGroupBox* patternFrame_ = nullptr;
  QGroupBox* levelFrame_ = nullptr;
  QComboBox* item_ = nullptr;
  QLabel* rangeLabel_ = nullptr;
  QLabel* wave_ = nullptr;
  std::array<ByteLimitEdit*, 2> range_{};
  std::array<QRadioButton*, 2> pattern_{};
  std::array<QRadioButton*, 2> level_{};
  QCheckBox* check_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QStatusBar* status_ = nullptr;
  QList<QMenu*> menus_;
  int currentItem_ = -1;
  std::string folder_;
  std::function<bool(const std::string&)> opener_;
  ExportOutcome lastOutcome_ = ExportOutcome::kNotStarted;
  std::string lastPath_;
};

}  // namespace krt::ui
