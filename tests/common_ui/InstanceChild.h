#pragma once
// The child modes of the test program that stand for a second copy of a program.

namespace krt::test {

// argv: mode, runtime folder, program name, program folder.
inline constexpr const char* kSecondMode = "--instance-second";  // claims, exits with a code below
inline constexpr const char* kHoldMode = "--instance-holder";    // claims, prints "held", waits for input
inline constexpr int kExitOtherRuns = 10;
inline constexpr int kExitFirst = 20;

}  // namespace krt::test
