#pragma once
// A main window that runs a long batch (the batch printing, an export) and is served
// between its steps: the stop and quit the operator asks for, the look of the window
// while idle and while running, and the close questions. A close asked for during a
// run waits until the run has unwound, so the window is never destroyed under it.

#include <QList>
#include <QMainWindow>
#include <functional>
#include <string>
#include <vector>

#include "common/Session.h"

class QMenu;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace krt::ui {

class RunWindow : public QMainWindow {
 public:
  // Called between steps while a run serves the window (tests).
  void SetServeHook(std::function<void()> hook) { serveHook_ = std::move(hook); }
  bool IsRunning() const { return running_; }
  // The operator's stop ("中断", the close key): the run stops before its next step.
  void RequestStop() {
    if (running_) stopRequested_ = true;
  }

 protected:
  // `closeQuestion` is asked before an idle window closes, `closeWhileRunning` before a
  // close stops a run.
  RunWindow(Session& s, std::string closeQuestion, std::string closeWhileRunning, QWidget* parent);

  // The controls that change with the run: the cancel button ("閉じる" / "中断"), the
  // bar (shown while running), the status line (cleared at each change), and the
  // parts and menus that take input only while idle.
  void SetRunControls(QPushButton* cancel, QProgressBar* bar, QStatusBar* status) {
    cancel_ = cancel;
    bar_ = bar;
    status_ = status;
  }
  void SetRunState(bool idle, const std::vector<QWidget*>& idleOnly, const QList<QMenu*>& menus);
  // Runs `run` with the requests cleared; a quit asked for meanwhile closes the window
  // once it has returned.
  void RunThenMaybeClose(const std::function<void()>& run);
  // Handles what is pending (repaint, the close box, the stop button), then the hook.
  void ServeEvents();
  bool StopRequested() const { return stopRequested_; }
  bool QuitRequested() const { return quitRequested_; }

  void closeEvent(QCloseEvent* event) override;

 private:
  Session& session_;
  std::string closeQuestion_, closeWhileRunning_;
  QPushButton* cancel_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QStatusBar* status_ = nullptr;
  bool running_ = false;
  bool stopRequested_ = false;
  bool quitRequested_ = false;
  bool closing_ = false;
  std::function<void()> serveHook_;
};

}  // namespace krt::ui
