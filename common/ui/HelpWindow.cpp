#include "common/ui/HelpWindow.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace krt::ui {
namespace {

QPointer<HelpWindow> g_window;

}  // namespace

HelpWindow::HelpWindow(const QString& pagePath) : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName(QStringLiteral("HelpBrowser"));
  browser_->setOpenExternalLinks(true);
  layout->addWidget(browser_);
  browser_->setSource(QUrl::fromLocalFile(pagePath));
  const QString title = browser_->documentTitle();
  setWindowTitle(title.isEmpty() ? QStringLiteral("ヘルプ") : title);
  resize(900, 720);
}

HelpWindow* ShowHelpWindow(const QString& pagePath) {
  // Closing only hides the window; it is shown again as the operator left it.
  if (g_window && g_window->Browser()->source() != QUrl::fromLocalFile(pagePath)) delete g_window.data();
  if (!g_window) g_window = new HelpWindow(pagePath);
  g_window->show();
  g_window->raise();
  g_window->activateWindow();
  return g_window;
}

HelpWindow* ShownHelpWindow() { return g_window; }

}  // namespace krt::ui
