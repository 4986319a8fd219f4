// The hand-written-form window's tests run in a QApplication on the offscreen
// platform, with the record fonts mapped as the programs map them.

#include <gtest/gtest.h>

#include <QApplication>

#include "common/ui/ScreenFonts.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  krt::ui::InstallFontSubstitutes();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
