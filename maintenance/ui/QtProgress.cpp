#include "maintenance/ui/QtProgress.h"

#include <QCoreApplication>

#include "common/ui/QtText.h"

namespace krt::ui {

namespace {
// Often enough for the bar to move smoothly and a stop to be taken at once.
constexpr qint64 kServeEveryMs = 15;
}  // namespace

void QtProgress::SetCaption(const std::string& text) {
  if (!label_) return;
  if (captionShown_ && text == caption_) return;
  caption_ = text;
  captionShown_ = true;
  label_->setText(Q(text));
  label_->adjustSize();
}

void QtProgress::SetRange(int minimum, int maximum) {
  if (bar_) bar_->setRange(minimum, maximum);
}

QtProgress::~QtProgress() {
  if (valuePending_) ShowValue();
}

void QtProgress::SetValue(int value) {
  if (!bar_) return;
  value_ = value;
  valuePending_ = true;
  // Each value a bar is given is drawn at once: only as often as anyone could see it.
  if (!sinceShown_.isValid() || sinceShown_.hasExpired(kServeEveryMs) || value == bar_->maximum()) ShowValue();
}

void QtProgress::ShowValue() {
  valuePending_ = false;
  if (!bar_) return;
  bar_->setValue(value_);
  sinceShown_.start();
}

void QtProgress::Serve() {
  if (sinceServed_.isValid() && !sinceServed_.hasExpired(kServeEveryMs)) return;
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  sinceServed_.start();
}

}  // namespace krt::ui
