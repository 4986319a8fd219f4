// The print windows' and the Qt print path's tests run in a QApplication on the
// offscreen platform, with the record fonts mapped as the programs map them. CUPS
// keeps a user's printer choices in a file of the user's (of the system's for root):
// the tests point both at a folder of their own, so no choice reaches the machine.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ui/ScreenFonts.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string tmpl = (std::filesystem::temp_directory_path() / "krt-cups-user-XXXXXX").string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const char* own = ::mkdtemp(buf.data());
  if (own) {
    ::setenv("CUPS_SERVERROOT", own, 1);
    ::setenv("HOME", own, 1);
  }
  int result = 0;
  {
    QApplication app(argc, argv);
    krt::ui::InstallFontSubstitutes();
    ::testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  }
  if (own) {
    std::error_code ec;
    std::filesystem::remove_all(own, ec);
  }
  return result;
}
