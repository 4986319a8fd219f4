#pragma once
// A maintenance run killed at each of its file writes: a child process runs it on the
// data folder and is killed (SIGKILL) at its n-th write through the file seam, half of
// that write's bytes written (or just before its n-th rename). What a folder holds is compared as a snapshot of its
// data files (the suite's own names), byte for byte.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "common/StagedWrites.h"
#include "support/KillEnv.h"
#include "support/TempDir.h"

namespace krt::test {

using Snapshot = std::map<std::string, std::string>;

inline Snapshot TakeDataFiles(const std::string& folder) {
  Snapshot out;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.is_regular_file() && IsDataFileName(e.path().filename().string()))
      out[e.path().filename()] = ReadFileBytes(e.path());
  return out;
}

// The first file two snapshots differ in; empty when they are equal.
inline std::string FirstDifference(const Snapshot& a, const Snapshot& b) {
  for (const auto& [name, bytes] : a) {
    auto it = b.find(name);
    if (it == b.end()) return name + " missing";
    if (it->second != bytes) return name + " differs";
  }
  for (const auto& [name, bytes] : b)
    if (a.find(name) == a.end()) return name + " added";
  return "";
}

// Puts a snapshot's files into a folder (written in place, as a program sees them).
inline void PutDataFiles(const std::string& folder, const Snapshot& files) {
  for (const auto& [name, bytes] : files) WriteFileBytes(folder + "/" + name, bytes);
}

// The environment of the runs: renames are points too, and syncs are skipped.
inline void Prepare(KillEnv& env) {
  env.CountRenames(true);
  env.SkipSyncs(true);
}

// An environment that never kills, for what a test does around the runs.
struct QuietEnv {
  QuietEnv() { Prepare(env); }
  KillEnv env;
};

// The run, made in this process with a counting environment: its number of writes.
inline int CountWrites(const std::function<void(KillEnv&)>& run) {
  KillEnv env;
  Prepare(env);
  run(env);
  return env.Writes();
}

// Runs `run` in a child killed at its write n (counted from the start of the run).
// False (with a test failure) when the child was not killed.
inline bool RunKilledAt(int n, const std::function<void(KillEnv&)>& run) {
  pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork";
    return false;
  }
  if (pid == 0) {
    KillEnv env;
    Prepare(env);
    env.KillAtWrite(n);
    run(env);
    ::_exit(0);
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid) {
    ADD_FAILURE() << "waitpid";
    return false;
  }
  if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
    ADD_FAILURE() << "the run was not killed at write " << n;
    return false;
  }
  return true;
}

}  // namespace krt::test
