// The set-up script on a machine where a package is missing and the user is neither
// root nor has sudo: it must say what is needed and stop, not fail on a missing sudo.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/TempDir.h"

namespace krt {
namespace {

namespace fs = std::filesystem;

void WriteTool(const std::string& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/bash\n" << body << "\n";
  fs::permissions(path, fs::perms::owner_all);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(InstallScript, WithoutRootOrSudoItNamesTheMissingPackagesAndStops) {
  const std::string script = fs::path(WS_TEST_FIXTURES).parent_path().parent_path() / "scripts/install-deps.sh";
  ASSERT_TRUE(fs::exists(script)) << script;
  test::TempDir dir;
  const std::string bin = dir / "bin";
  fs::create_directories(bin);
  // Only these tools are on the PATH: an ordinary user, nothing installed, no sudo.
  for (const char* tool : {"dirname", "grep"}) {
    const char* found = nullptr;
    for (const char* d : {"/usr/bin/", "/bin/"})
      if (fs::exists(std::string(d) + tool)) {
        found = d;
        break;
      }
    ASSERT_NE(found, nullptr) << tool;
    fs::create_symlink(std::string(found) + tool, bin + "/" + tool);
  }
  WriteTool(bin + "/id", "echo 1000");
  WriteTool(bin + "/dpkg-query", "exit 1");
  WriteTool(bin + "/apt-get", "echo \"$@\" >> '" + dir / "apt-calls" + "'");
  const std::string cmd = "env -i PATH='" + bin + "' /bin/bash '" + script + "' >'" + dir / "out" + "' 2>'" +
                          dir / "err" + "'";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::string err = ReadAll(dir / "err");
  EXPECT_NE(err.find("needs root"), std::string::npos) << err;
  EXPECT_NE(err.find("qt6-base-dev"), std::string::npos) << err;
  EXPECT_EQ(err.find("command not found"), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(dir / "apt-calls")) << "nothing is installed without root";
}

}  // namespace
}  // namespace krt
