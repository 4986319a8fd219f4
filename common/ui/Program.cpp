#include "common/ui/Program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

#include "common/Settings.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"

namespace krt::ui {

QString ExecutableFolder() {
  const QString dir = QCoreApplication::applicationDirPath();
  const QString canonical = QFileInfo(dir).canonicalFilePath();
  return canonical.isEmpty() ? dir : canonical;
}

bool InstallQtTranslations() {
  static QTranslator* installed = nullptr;
  if (installed) return true;
  auto* translator = new QTranslator(QCoreApplication::instance());
  // Debian's qt6-translations-l10n puts them where Qt looks for its own.
  if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  installed = translator;
  return true;
}

Program::Program(const QString& programName, const QString& programFolder)
    : name_(programName),
      session_(std::make_unique<krt::Session>(U8(programFolder.isEmpty() ? ExecutableFolder() : programFolder))) {
  QCoreApplication::setApplicationName(programName);
  InstallFontSubstitutes();
  InstallQtTranslations();
  session_->SetOperator(&operator_);
  // A file the seam refuses (a link, a pipe, a device placed in a shared folder) is told
  // with its name and why, before the message of the operation that needed it.
  previousListener_ = SetRefusalListener([this](const std::string&, const std::string& text) {
    operator_.Tell(session_->MessageTitle, text, MsgIcon::kWarning);
  });
}

Program::~Program() {
  SetRefusalListener(std::move(previousListener_));
  session_->SetOperator(nullptr);
}

bool Program::AnotherCopyRuns() {
  instance_ = std::make_unique<SingleInstance>(name_, Q(session_->ProgramFolder()));
  if (instance_->Claim() == SingleInstance::Start::kOtherRuns) return true;
  // The defaults depend on the edition; the main window reads it again for itself.
  ReadGoodsInfoSettings(*session_);
  PreparePerPcFile(*session_);
  return false;
}

void Program::SetMainWindow(QWidget* window) {
  session_->MessageTitle = U8(window->windowTitle());
  operator_.SetOwner(window);
  if (instance_) instance_->SetWindow(window);
}

}  // namespace krt::ui
