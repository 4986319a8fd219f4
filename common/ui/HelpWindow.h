#pragma once
// The suite's own help window: the operators' help page shown by Qt itself, with its
// styles and pictures, so that a PC without a graphical browser (a fresh machine set up
// by the README's commands) shows it too. Links within the help pages stay in the
// window; a link to the web goes to the desktop's browser. One window per program,
// brought to the front when asked for again.

#include <QWidget>

class QTextBrowser;

namespace krt::ui {

class HelpWindow : public QWidget {
 public:
  explicit HelpWindow(const QString& pagePath);
  QTextBrowser* Browser() const { return browser_; }

 private:
  QTextBrowser* browser_ = nullptr;
};

// Shows the page in the program's help window (made at the first call); the window.
HelpWindow* ShowHelpWindow(const QString& pagePath);
// The program's help window, or null before it was first shown (for tests).
HelpWindow* ShownHelpWindow();

}  // namespace krt::ui
