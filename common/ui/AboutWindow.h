#pragma once
// SFrm_About, the version window of every program: the program's title, the suite's
// version from "Version.INI", the program's copyright line and the support contact with
// its mail link. OK (also Enter and Esc) closes it.

#include <QDialog>
#include <string>

#include "common/Session.h"

class QLabel;

namespace krt::ui {

// "バージョン " and Major.Minor.Revision of "Version.INI" section [Version]; a part that is
// missing or not numeric is the program's own.
std::string AboutVersionText(const Session& s);
// MessageTitle when it is not blank, else the program's name.
std::string AboutTitle(const Session& s);

class AboutWindow : public QDialog {
 public:
  AboutWindow(Session& s, QWidget* owner);
  // Shows the window modally over the owner.
  static void ShowModal(Session& s, QWidget* owner);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Session& session_;
  std::string mail_;
  QLabel* mailLink_ = nullptr;
};

}  // namespace krt::ui
