#pragma once
// The start-up every program of the suite shares:
//
//   int main(int argc, char** argv) {
//     QApplication app(argc, argv);
//     krt::ui::Program program("AdminSetup");
//     if (program.AnotherCopyRuns()) return 0;   // the running copy came to the front
//     MainWindow window(program.Session());      // reads settings, opens files
//     program.SetMainWindow(&window);            // MessageTitle = its caption
//     window.show();
//     return app.exec();
//   }
//
// The program folder is the executable's folder; message boxes go through QtOperator;
// the fonts of the forms and records map to the installed Japanese fonts; Qt's own
// dialogs and buttons (the folder chooser, Yes and No) speak Japanese.

#include <QString>
#include <QWidget>
#include <memory>

#include "common/FileEnv.h"
#include "common/Session.h"
#include "common/ui/QtOperator.h"
#include "common/ui/SingleInstance.h"

namespace krt::ui {

class Program {
 public:
  // `programFolder` empty: the folder of the running executable.
  explicit Program(const QString& programName, const QString& programFolder = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  krt::Session& Session() { return *session_; }
  QtOperator& Operator() { return operator_; }

  // The single-instance rule, the very first step of a start: true when another copy
  // of this program in this folder runs; it has been asked to come to the front and
  // this copy is to end without showing anything. Otherwise this copy goes on, and this
  // PC's management file is made with its first-start defaults where it has none yet.
  bool AnotherCopyRuns();

  // The main window, once built: its caption becomes MessageTitle, message boxes are
  // centred on it, and a later copy brings it to the front.
  void SetMainWindow(QWidget* window);

 private:
  QString name_;
  QtOperator operator_;
  std::unique_ptr<krt::Session> session_;
  std::unique_ptr<SingleInstance> instance_;
  krt::RefusalListener previousListener_;
};

// The folder of the running executable, without a trailing "/".
QString ExecutableFolder();

// Loads Qt's Japanese translations (its dialogs, buttons and context menus) into the
// application once; false when they are not installed.
bool InstallQtTranslations();

}  // namespace krt::ui
