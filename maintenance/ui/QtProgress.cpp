#include "maintenance/ui/QtProgress.h"

#include <QCoreApplication>

#include "common/ui/QtText.h"

namespace krt::ui {

void QtProgress::SetCaption(const std::string& text) {
  if (!label_) return;
  label_->setText(Q(text));
  label_->adjustSize();
}

void QtProgress::SetRange(int minimum, int maximum) {
  if (bar_) bar_->setRange(minimum, maximum);
}

void QtProgress::SetValue(int value) {
  if (bar_) bar_->setValue(value);
}

void QtProgress::Serve() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace krt::ui
