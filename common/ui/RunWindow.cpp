/*
 * Lets a long run and its window share one thread. The run calls ServeEvents between steps, which
 * lets a close reach closeEvent; that only sets flags while running, and RunThenMaybeClose closes
 * the window after the run has returned. Nothing here interrupts the run, so it has to check the
 * flags itself.
 */
#include "common/ui/RunWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "common/FileSets.h"

namespace krt::ui {

RunWindow::RunWindow(Session& s, std::string closeQuestion, std::string closeWhileRunning, QWidget* parent)
    : QMainWindow(parent),
      session_(s),
      closeQuestion_(std::move(closeQuestion)),
      closeWhileRunning_(std::move(closeWhileRunning)) {}

void RunWindow::SetRunState(bool idle, const std::vector<QWidget*>& idleOnly, const QList<QMenu*>& menus) {
  if (status_) status_->clearMessage();
  if (cancel_) cancel_->setText(idle ? QStringLiteral("閉じる") : QStringLiteral("中断"));
  if (bar_) bar_->setVisible(!idle);
  for (QWidget* w : idleOnly) w->setEnabled(idle);
  for (QMenu* m : menus) m->menuAction()->setEnabled(idle);
  if (cancel_) cancel_->setEnabled(true);
  running_ = !idle;
  // Comes after the button is enabled, since a disabled widget cannot take the focus.
  if (!idle && cancel_) cancel_->setFocus();
}

void RunWindow::RunThenMaybeClose(const std::function<void()>& run) {
  stopRequested_ = false;
  quitRequested_ = false;
  run();
  if (quitRequested_) {
    // Set before close(), so that closeEvent accepts at once instead of asking a second time.
    closing_ = true;
    close();
  }
}

void RunWindow::ServeEvents() {
  QApplication::processEvents(QEventLoop::AllEvents);
  if (serveHook_) serveHook_();
}

void RunWindow::closeEvent(QCloseEvent* event) {
  if (closing_) {
    CloseAllSlots(session_);
    event->accept();
    return;
  }
  if (running_) {
    // The run stops at its next step and unwinds; the window closes after it.
    if (session_.Op().Confirm(session_.MessageTitle, closeWhileRunning_, false)) {
      stopRequested_ = true;
      quitRequested_ = true;
    }
    // Ignored whatever the answer: the run is still on the stack below this event.
    event->ignore();
    return;
  }
  if (!session_.Op().Confirm(session_.MessageTitle, closeQuestion_, true)) {
    event->ignore();
    return;
  }
  CloseAllSlots(session_);
  event->accept();
}

}  // namespace krt::ui
