#pragma once
// A run's progress on a window: the caption into a label, the range and value into a
// progress bar, and between two steps the window's pending events handled (a repaint,
// the close button), after which the run reads the window's stop request.

#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include "maintenance/Progress.h"

namespace krt::ui {

class QtProgress final : public RunProgress {
 public:
  QtProgress(QLabel* label, QProgressBar* bar, const bool* stop) : label_(label), bar_(bar), stop_(stop) {}
  void SetCaption(const std::string& text) override;
  void SetRange(int minimum, int maximum) override;
  void SetValue(int value) override;
  void Serve() override;
  bool AbortRequested() override { return stop_ && *stop_; }

 private:
  QPointer<QLabel> label_;
  QPointer<QProgressBar> bar_;
  const bool* stop_;
};

}  // namespace krt::ui
