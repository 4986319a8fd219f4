#include "common/ui/HelpWindow.h"

#include <QFile>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FileEnv.h"

namespace krt::ui {
namespace {

QPointer<HelpWindow> g_window;

// A help page, picture or style sheet larger than this is no part of the help.
constexpr off_t kLargestHelpFile = off_t{32} << 20;

// The page and everything it names are read by the one file rule, as every other file
// beside the programs: a link, a pipe or a device in a file's place is never followed,
// read or waited on, and a file is read up to its own size.
class HelpBrowser final : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;

 protected:
  QVariant loadResource(int type, const QUrl& name) override {
    const QUrl url = name.isRelative() && source().isValid() ? source().resolved(name) : name;
    if (!url.isLocalFile()) return QTextBrowser::loadResource(type, name);
    const std::string path = QFile::encodeName(url.toLocalFile()).toStdString();
    // A refusal is an empty resource, never nothing: for nothing the document would read
    // the file by its name itself.
    const QVariant refused = QVariant(QByteArray());
    int error = kErrNone;
    const int fd = OpenRegularFile(path, O_RDONLY, false, error);
    if (fd < 0) return refused;
    QByteArray bytes;
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size <= kLargestHelpFile) {
      bytes.resize(static_cast<qsizetype>(st.st_size));
      if (::pread(fd, bytes.data(), static_cast<std::size_t>(bytes.size()), 0) != static_cast<ssize_t>(bytes.size()))
        bytes.clear();
    }
    ::close(fd);
    if (bytes.isEmpty()) return refused;
    return bytes;
  }
};

}  // namespace

HelpWindow::HelpWindow(const QString& pagePath) : QWidget(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  browser_ = new HelpBrowser(this);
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
