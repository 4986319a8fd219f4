/*
 * Builds a session around its program folder and closes its files at the end.
 */
#include "common/Session.h"

namespace krt {

ProgramVersion BuildVersion() {
  return {WS_VERSION_MAJOR, WS_VERSION_MINOR, WS_VERSION_PATCH, WS_LEGAL_COPYRIGHT};
}

// Trailing slashes go, but a lone "/" stays.
Session::Session(std::string programFolder, FileEnv& env)
    : files(env), Version(BuildVersion()), programFolder_(std::move(programFolder)) {
  while (programFolder_.size() > 1 && programFolder_.back() == '/') programFolder_.pop_back();
}

Session::~Session() { files.CloseAll(); }

}  // namespace krt
