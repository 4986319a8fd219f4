/*
 * Sets up the folder and answers an export run needs, then turns its output back into text a test
 * can compare. ExportFolder holds the session, operator and out folder, and its Request goes to a
 * run that reports to RecordingHooks. Part and CalcCells then read the workbook through outside
 * programs, leaving their files in a scratch folder that must already exist for Part. HaveCalc
 * tells a test beforehand whether the CalcCells route can work at all.
 */
#pragma once
// A data folder for the export runs, the hooks a window gives a run, and the workbook
// read back: its parts unzipped and its cells through LibreOffice Calc converting it to
// CSV with a profile of its own, so runs in parallel do not meet.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/KanriFiles.h"
#include "export/ExportProgram.h"
#include "lookup/LookupFixture.h"

extern char** environ;

namespace krt::test {

struct RecordingHooks final : ExportRunHooks {
  void Exporting(bool on) override { states.push_back(on); }
  void Status(const std::string& t) override { statuses.push_back(t); }
  void Progress(int v, int) override { progress = v; }
  // Counts each call, even when aborting is off. With abortAfter 2 the first two calls answer
  // false and the third true; the default -1 never aborts.
  bool AbortRequested() override { return ++asked > abortAfter && abortAfter >= 0; }
  bool OpenWorkbook(const std::string& p) override {
    opened.push_back(p);
    return opens;
  }
  std::vector<bool> states;
  std::vector<std::string> statuses, opened;
  int progress = 0, asked = 0, abortAfter = -1;
  bool opens = true;
};

struct ExportFolder : LookupFolder {
  explicit ExportFolder(int edition = 0, FileEnv& env = FileEnv::Posix()) : LookupFolder(edition, env) {
    EXPECT_TRUE(WriteDefaultPrintSettings(s));
    std::filesystem::create_directories(out);
    s.SetOperator(&op);
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename().string());
    // Directory iteration has no set order, so the names are sorted before tests compare them.
    std::sort(names.begin(), names.end());
    return names;
  }
  ExportRequest Request(int item = 0) const {
    ExportRequest r;
    r.item = item;
    r.folder = out;
    r.stamp = "20240315143005";
    return r;
  }
  ScriptedOperator op;
  std::string out = dir / "out";
};

// Runs a program with its arguments, no shell; its exit status.
inline int RunProgram(const std::vector<std::string>& args) {
  // The pointers borrow from args, which outlives the spawn. args needs at least the program name,
  // and the closing null ends the list.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, the same as one that never started.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// One part of the workbook's zip.
inline std::string Part(const std::string& workbook, const std::string& part, const std::string& scratch) {
  const std::string to = scratch + "/part.xml";
  const std::string cmd = "unzip -p '" + workbook + "' '" + part + "' > '" + to + "'";
  // A failed unzip gives an empty string, the same as an empty part.
  if (std::system(cmd.c_str()) != 0) return {};
  return ReadText(to);
}

inline bool HaveCalc() { return RunProgram({"sh", "-c", "command -v soffice >/dev/null"}) == 0; }

// The sheet's cells as LibreOffice Calc reads them, one vector per row.
inline std::vector<std::vector<std::string>> CalcCells(const std::string& workbook, const std::string& scratch) {
  const std::string profile = "file://" + scratch + "/calc-profile";
  const std::string csvDir = scratch + "/csv";
  std::filesystem::create_directories(csvDir);
  const int rc = RunProgram({"soffice", "-env:UserInstallation=" + profile, "--headless", "--norestore",
                             "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76", "--outdir", csvDir, workbook});
  EXPECT_EQ(rc, 0);
  std::string csv;
  // The last file met wins, so one scratch folder should serve one workbook name.
  for (const auto& e : std::filesystem::directory_iterator(csvDir)) csv = ReadText(e.path().string());
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string cell;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const char c = csv[i];
    if (quoted) {
      // A doubled quote is tested before a closing one: "a,""b""" in the file becomes the single
      // cell a,"b".
      if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
        cell += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        cell += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(cell);
      cell.clear();
    } else if (c == '\n') {
      row.push_back(cell);
      rows.push_back(row);
      row.clear();
      cell.clear();
    } else if (c != '\r') {
      cell += c;
    }
    any = true;
  }
  // Keeps a last line without a newline; after a final newline both are empty and no extra row
  // appears.
  if (any && (!cell.empty() || !row.empty())) {
    row.push_back(cell);
    rows.push_back(row);
  }
  return rows;
}

}  // namespace krt::test
