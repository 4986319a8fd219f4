// The entry window tests run in a QApplication on the offscreen
// platform, with the screen fonts mapped as the program maps them.

#include <gtest/gtest.h>

#include <QApplication>

#include "common/ui/ScreenFonts.h"

namespace krt::test {
// The child of the real input method's test (RealInputMethodTest.cpp).
int RunRealInputMethodChild();
}  // namespace krt::test

int main(int argc, char** argv) {
  // Also when the test list is read at build time, outside ctest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  krt::ui::InstallFontSubstitutes();
  if (!qEnvironmentVariableIsEmpty("WS_REAL_IME_CHILD")) return krt::test::RunRealInputMethodChild();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
