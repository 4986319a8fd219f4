#include "common/ui/Program.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"

namespace krt::ui {

QString ExecutableFolder() {
  const QString dir = QCoreApplication::applicationDirPath();
  const QString canonical = QFileInfo(dir).canonicalFilePath();
  return canonical.isEmpty() ? dir : canonical;
}

Program::Program(const QString& programName, const QString& programFolder)
    : name_(programName),
      session_(std::make_unique<krt::Session>(U8(programFolder.isEmpty() ? ExecutableFolder() : programFolder))) {
  QCoreApplication::setApplicationName(programName);
  InstallFontSubstitutes();
  session_->SetOperator(&operator_);
}

Program::~Program() {
  session_->SetOperator(nullptr);
}

bool Program::AnotherCopyRuns() {
  instance_ = std::make_unique<SingleInstance>(name_, Q(session_->ProgramFolder()));
  return instance_->Claim() == SingleInstance::Start::kOtherRuns;
}

void Program::SetMainWindow(QWidget* window) {
  session_->MessageTitle = U8(window->windowTitle());
  operator_.SetOwner(window);
  if (instance_) instance_->SetWindow(window);
}

}  // namespace krt::ui
