#pragma once
// A run's progress on a window: the caption into a label, the range and value into a
// progress bar, and between two steps the window's pending events handled (a repaint,
// the close button), after which the run reads the window's stop request. A run reports
// every record, far more often than a window can show: a caption the label already shows
// is not set again, and the bar's value and the pending events go to the window at most
// every few milliseconds (the last value also when the run ends).

#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

#include <string>

#include "maintenance/Progress.h"

namespace krt::ui {

class QtProgress final : public RunProgress {
 public:
  QtProgress(QLabel* label, QProgressBar* bar, const bool* stop) : label_(label), bar_(bar), stop_(stop) {}
  ~QtProgress() override;
  QtProgress(const QtProgress&) = delete;
  QtProgress& operator=(const QtProgress&) = delete;
  void SetCaption(const std::string& text) override;
  void SetRange(int minimum, int maximum) override;
  void SetValue(int value) override;
  void Serve() override;
  bool AbortRequested() override { return stop_ && *stop_; }

 private:
  QPointer<QLabel> label_;
  QPointer<QProgressBar> bar_;
  const bool* stop_;
  std::string caption_;
  bool captionShown_ = false;
  int value_ = 0;
  bool valuePending_ = false;
  QElapsedTimer sinceServed_, sinceShown_;
  void ShowValue();
};

}  // namespace krt::ui
