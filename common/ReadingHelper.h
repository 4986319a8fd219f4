#pragma once
// The bridge to the outside reading and address program "KRTFurigana" in the program
// folder, which a per-PC switch chooses instead of the built-in readings and postal
// dictionary. The program is handed an exchange file holding the input (CP932, no line
// end, no terminator) and leaves its result in the same file before it ends.
//
// Each call has an exchange file of its own, created new (mode 0600) in a private folder
// made for the call, and passed as an absolute path, so two programs asking at the same
// time never read each other's answer. The program is started with an argument list
// (never through a shell) and ended when it has not finished within the time limit.

#include <string>
#include <string_view>

#include "common/KanriRecords.h"
#include "common/PostalCodes.h"

namespace krt {

// The outside program's file name in the program folder.
inline constexpr const char* kReadingHelperName = "KRTFurigana";
// How long a call waits for the outside program before it ends it.
inline constexpr int kReadingHelperTimeLimitMs = 60000;

// True when the per-PC entry options (KANRI2 record 24) choose the outside program.
bool ReadingHelperChosen(const KanriMgmtRecord& pcEntryOptions);

// The full path of the outside program beside the programs of that folder.
std::string FuriganaHelperPath(const std::string& programFolder);

enum class HelperTask {
  kReading,  // arguments "FL:<file>" "CH:0" "OP:1"
  kAddress,  // arguments "FL:<file>" "CH:2"
};

// Whether the outside program may be started: a regular file (never a link) owned by
// root or by this user, which neither its group nor other users may write, and which
// may be run. A refused one comes with the operator's message in `why`; a missing one
// is no fault (the program is an option).
enum class HelperCheck { kOk, kMissing, kRefused };
HelperCheck CheckHelperProgram(const std::string& helperPath, std::string& why);

// One run of the outside program. A program the check refuses is not started, and the
// refusal is told (TellRefusal). True when it ran and ended within the time limit;
// `result` is then the file's text cut at its first NUL and trimmed at its right end
// (empty when the program left nothing). False, with `result` empty, when the exchange
// file could not be made or read, the program could not be started, or it had to be
// ended at the time limit.
bool RunFuriganaHelper(const std::string& helperPath, HelperTask task, std::string_view input, std::string& result,
                       int timeLimitMs = kReadingHelperTimeLimitMs);

// The reading of a name through the outside program; true only with a non-empty reading,
// which the caller then puts into the reading field.
bool HelperReading(const std::string& programFolder, std::string_view name, std::string& reading,
                   int timeLimitMs = kReadingHelperTimeLimitMs);

// The address of a postal code through the outside program, as candidates: one
// candidate (without a known city head) when it answered, none when it answered
// nothing; false when the run failed.
bool HelperAddressCandidates(const std::string& programFolder, std::string_view postalCode, AddressCandidates& out,
                             int timeLimitMs = kReadingHelperTimeLimitMs);

// Waits until the process has ended (and reaps it) or the time has passed; true when it
// ended. A negative time waits without limit.
bool WaitForProcess(int pid, int timeoutMs);

}  // namespace krt
