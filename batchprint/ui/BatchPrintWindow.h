#pragma once
// SFrm_Main of WaybillPrint: a search item and a range, the delivery kinds and the
// issue kind, and the batch print run, which serves this window between waybills: its
// "中断" button, the close key and the close box stop the run, the progress bar and the
// status bar count the waybills of the kind being printed. The Tool menu opens the
// position editor and the print settings of each kind.

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "batchprint/BatchRun.h"
#include "common/Session.h"
#include "common/ui/RunWindow.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStatusBar;
class QMenu;

namespace krt::ui {

class ByteLimitEdit;
class FormConventions;

// The start-up of the program after the single-instance rule: settings, data folder,
// files and the per-PC management file; false (told) when the program is to end.
bool StartBatchPrintProgram(Session& s);

class BatchPrintWindow : public RunWindow {
 public:
  explicit BatchPrintWindow(Session& s, QWidget* parent = nullptr);
  ~BatchPrintWindow() override;

  // Where the runs print: the printers of the kinds' settings, or PDF files ("%k" in
  // the path stands for the kind) when a path is given.
  void SetPdfTarget(const std::string& path) { pdfPath_ = path; }
  // Answers the paper prompts in place of the dialog (tests).
  using PromptHook = std::function<bool(const std::string& kindWord, const std::string& text)>;
  void SetPromptHook(PromptHook hook) { promptHook_ = std::move(hook); }
  // The run (Cmd_Print, "印刷(&P)", the print key); nothing while one is running.
  void RunPrint();
  bool IsPrinting() const { return IsRunning(); }
  const batch::RunResult& LastRun() const { return lastRun_; }

  // The window's idle (true) or printing (false) state.
  void SetPrintingState(bool idle);
  void ShowProgress(int value, int maximum, const std::string& status);
  batch::WindowRequest ServeWindow();
  bool AskForPaper(const std::string& kindWord, const std::string& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void BuildMenus();
  void ApplyEdition();
  void ChooseSearchItem(int index);
  void LeaveRangeBox(int box);
  bool MoveFocusByKey(QWidget* from);
  void OpenTool(int entry);
  batch::RunRequest Request() const;

  Session& s_;
  std::unique_ptr<FormConventions> form_;
  QGroupBox* rangeFrame_ = nullptr;
  QGroupBox* kindFrame_ = nullptr;
  QGroupBox* issueFrame_ = nullptr;
  QComboBox* item_ = nullptr;
  std::array<ByteLimitEdit*, 2> range_{};
  std::array<QRadioButton*, 3> kind_{};
  std::array<QRadioButton*, 2> issue_{};
  QPushButton* print_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QStatusBar* status_ = nullptr;
  std::array<QAction*, 6> tools_{};
  QList<QMenu*> menus_;
  int currentItem_ = -1;
  std::string pdfPath_;
  PromptHook promptHook_;
  batch::RunResult lastRun_;
};

}  // namespace krt::ui
