#pragma once
// Small helpers of the window tests: showing a window so that it has the focus, and
// typing texts character by character as a keyboard would.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QStringView>
#include <QTest>
#include <QWidget>

namespace krt::test {

// Shows the window and waits until it is the active window.
inline ::testing::AssertionResult ShowActive(QWidget& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  w.activateWindow();
  if (!QTest::qWaitForWindowActive(&w)) return ::testing::AssertionFailure() << "window did not become active";
  return ::testing::AssertionSuccess();
}

// One key press and release per character (a surrogate pair is one character).
inline void TypeText(QWidget* w, const QString& text) {
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
    const QString ch = text.mid(i, n);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
    QApplication::sendEvent(w, &release);
    i += n;
  }
}

}  // namespace krt::test
