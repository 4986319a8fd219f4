// The window tests run in a QApplication on the offscreen platform. The same program
// also plays a second copy of a program for the single-instance tests, started by them
// with one of the child modes below.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "InstanceChild.h"
#include "common/ui/SingleInstance.h"

namespace {

int RunChild(int argc, char** argv) {
  if (argc < 5) return 2;
  QCoreApplication app(argc, argv);
  krt::ui::SingleInstance instance(QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4]), QString::fromUtf8(argv[2]));
  const auto start = instance.Claim();
  if (std::strcmp(argv[1], krt::test::kHoldMode) == 0) {
    std::cout << (start == krt::ui::SingleInstance::Start::kFirst ? "held" : "refused") << std::endl;
    std::string line;
    std::getline(std::cin, line);  // keeps the lock until the test closes our input or kills us
    return 0;
  }
  return start == krt::ui::SingleInstance::Start::kOtherRuns ? krt::test::kExitOtherRuns : krt::test::kExitFirst;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::strcmp(argv[1], krt::test::kSecondMode) == 0 || std::strcmp(argv[1], krt::test::kHoldMode) == 0))
    return RunChild(argc, argv);
  // Also when the test list is read at build time, outside ctest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
