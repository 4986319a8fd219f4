/*
 * Asks an outside program one question at a time and turns its answer into a reading or an address
 * candidate. HelperReading and HelperAddressCandidates both go through RunFuriganaHelper, which
 * opens and checks the program, writes the input to a fresh exchange file, spawns, waits, and then
 * reads the same file back. The program's descriptor stays open from the check to the spawn, so
 * what was checked is what runs. The file must be read only after the wait, and its folder goes
 * when the call returns. Calls share no state.
 */
#include "common/ReadingHelper.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "common/Cp932.h"
#include "common/FileEnv.h"
#include "common/Text.h"

extern char** environ;

namespace krt {
namespace {

// Read tests this before each block, so a longer result is cut off near 1 MiB and is not treated
// as an error.
constexpr std::size_t kMaxResultBytes = 1 << 20;

// A folder only this user can enter: the user's runtime folder when it is one of ours,
// else the temporary folder.
std::string PrivateFolderBase() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && run[0] == '/') {
    struct stat st {};
    // lstat makes a link count as no directory. Any group or other bit rules the folder out: 0700
    // & 077 is 0 and passes, 0750 & 077 is 050 and does not.
    if (::lstat(run, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0)
      return run;
  }
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') return tmp;
  return "/tmp";
}

// The private folder and exchange file of one call; both go when the call is done.
class ExchangeFile {
 public:
  ~ExchangeFile() {
    if (!folder_.empty()) {
      std::error_code ec;
      // The error_code form keeps remove_all from throwing file system errors out of a destructor;
      // a folder that can't be removed is simply left.
      std::filesystem::remove_all(folder_, ec);
    }
  }

  bool Create(std::string_view bytes) {
    std::string tmpl = PrivateFolderBase() + "/krt-furigana-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!::mkdtemp(buf.data())) return false;  // mode 0700
    // Set before the file is made, so that the destructor removes the folder even when a later
    // step fails.
    folder_ = buf.data();
    path_ = folder_ + "/Kana.txt";
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // The umask can take bits away from the mode given to open; this sets exactly 0600.
    bool ok = ::fchmod(fd, 0600) == 0;
    // A write may take only part of the bytes, so the loop goes on from `done`. A return of 0
    // counts as failure, or the loop might never end.
    for (std::size_t done = 0; ok && done < bytes.size();) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
  }

  // The file's bytes after the program has ended; a file the program removed reads empty.
  bool Read(std::string& bytes) const {
    bytes.clear();
    // Opened anew by name, so a program that replaces the file instead of rewriting it is read as
    // well. A link left in its place makes the open fail.
    int fd = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    char buf[4096];
    bool ok = true;
    while (bytes.size() < kMaxResultBytes) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      bytes.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok;
  }

  const std::string& Path() const { return path_; }

 private:
  std::string folder_, path_;
};

// Starts the program in a process group of its own, stdin from /dev/null, no
// descriptor of ours but stdout and stderr; 0 when it could not be started.
// Starts the program held open by `programFd` (checked on that descriptor, so a name
// swapped after the check starts nothing else): the child gets it as descriptor 3 and
// runs it through /proc/self/fd/3.
pid_t Spawn(int programFd, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The actions run in the order added: the program must be on 3 before everything from 4 up is
  // closed, as programFd may itself be 4 or higher.
  posix_spawn_file_actions_adddup2(&actions, programFd, 3);
  posix_spawn_file_actions_addclosefrom_np(&actions, 4);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // Blocked and ignored signals survive an exec, so the child gets an empty mask and default
  // handling whatever this process has set.
  for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  // Group 0 means a new group numbered like the child's pid, which is what lets RunFuriganaHelper
  // end the whole group through -pid.
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  int rc = ::posix_spawn(&pid, "/proc/self/fd/3", &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : 0;
}

// The helper program opened once, its name not followed: -1 when missing or refused
// (`why` says why for a refusal).
int OpenHelperProgram(const std::string& helperPath, HelperCheck& check, std::string& why) {
  why.clear();
  check = HelperCheck::kMissing;
  if (helperPath.empty() || helperPath[0] != '/') return -1;
  // O_PATH needs no read permission on the program. Together with O_NOFOLLOW it opens a link as
  // the link itself, which the regular-file test below then refuses.
  const int fd = ::open(helperPath.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    if (fd >= 0) ::close(fd);
    struct stat named;
    if (::lstat(helperPath.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
      why = RefusedFileText(helperPath, IrregularKindOf(helperPath));
      check = HelperCheck::kRefused;
    }
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    why = RefusedFileText(helperPath, IrregularKindOf(helperPath));
    check = HelperCheck::kRefused;
    return -1;
  }
  // A program that another user could have put there or could change would run with
  // this user's rights.
  const bool ownerTrusted = st.st_uid == 0 || st.st_uid == ::getuid();
  // Mode 0755 passes; 0775 has the group write bit and is refused.
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (!ownerTrusted || othersWrite) {
    ::close(fd);
    why = std::string("読み仮名・住所の取得プログラムを起動しませんでした。\r\n") + helperPath + "\r\n" +
          (ownerTrusted ? "他のユーザーが書き換えられるファイルです。" : "root でもこのユーザーでもないユーザーのファイルです。") +
          "管理者が所有者を root にし、他のユーザーの書き込みを外して下さい。";
    check = HelperCheck::kRefused;
    return -1;
  }
  // A file that may not be run leaves `check` at kMissing, so the caller fails without a message.
  if (::faccessat(fd, "", X_OK, AT_EMPTY_PATH | AT_EACCESS) != 0) {
    ::close(fd);
    return -1;
  }
  check = HelperCheck::kOk;
  return fd;
}

}  // namespace

bool ReadingHelperChosen(const KanriMgmtRecord& pcEntryOptions) {
  return pcEntryOptions.Get(ByteField{kanri2::kReadingHelperByte}) != 0;
}

std::string FuriganaHelperPath(const std::string& programFolder) {
  return programFolder + "/" + kReadingHelperName;
}

bool WaitForProcess(int pid, int timeoutMs) {
  // waitpid takes 0 and negative values as groups or any child, so they must not reach it.
  if (pid <= 0) return true;
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto pause = std::chrono::milliseconds(1);
  while (true) {
    int status = 0;
    pid_t r = ::waitpid(pid, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, for example because it was already
    // reaped; that counts as ended. The exit status is not passed on.
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    if (r < 0 && errno != EINTR) return true;
    // Tested after waitpid, so a limit of 0 still looks once. With a negative limit the deadline
    // is already past but is never consulted.
    if (timeoutMs >= 0 && Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    // The pauses run 1, 2, 4, 8, 16, then 20 ms: a quick program is noticed soon, a slow one costs
    // few wake-ups.
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
}

HelperCheck CheckHelperProgram(const std::string& helperPath, std::string& why) {
  HelperCheck check;
  const int fd = OpenHelperProgram(helperPath, check, why);
  if (fd >= 0) ::close(fd);
  return check;
}

bool RunFuriganaHelper(const std::string& helperPath, HelperTask task, std::string_view input, std::string& result,
                       int timeLimitMs) {
  result.clear();
  std::string why;
  HelperCheck check;
  // Closes the descriptor on every way out; the child works with its own copy.
  struct Program {
    int fd;
    ~Program() {
      if (fd >= 0) ::close(fd);
    }
  } program{OpenHelperProgram(helperPath, check, why)};
  switch (check) {
    case HelperCheck::kOk: break;
    case HelperCheck::kMissing: return false;
    case HelperCheck::kRefused: TellRefusal(helperPath, why); return false;
  }
  ExchangeFile exchange;
  if (!exchange.Create(ToCp932(input))) return false;
  std::vector<std::string> args = {helperPath, "FL:" + exchange.Path()};
  if (task == HelperTask::kReading) {
    args.insert(args.end(), {"CH:0", "OP:1"});
  } else {
    args.push_back("CH:2");
  }
  pid_t pid = Spawn(program.fd, args);
  if (pid == 0) return false;
  // On a timeout the group is killed first, to catch processes the program started, then the
  // program itself. The unlimited wait reaps it before the exchange folder is removed.
  if (!WaitForProcess(pid, timeLimitMs)) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    WaitForProcess(pid, -1);
    return false;
  }
  std::string bytes;
  if (!exchange.Read(bytes)) return false;
  result = FieldText(FromCp932(bytes), kTrimRight);
  return true;
}

bool HelperReading(const std::string& programFolder, std::string_view name, std::string& reading, int timeLimitMs) {
  std::string result;
  // `reading` is assigned only on success, so the caller's text survives a failed or empty answer.
  if (!RunFuriganaHelper(FuriganaHelperPath(programFolder), HelperTask::kReading, TrimSpaces(name), result,
                         timeLimitMs) ||
      result.empty())
    return false;
  reading = std::move(result);
  return true;
}

bool HelperAddressCandidates(const std::string& programFolder, std::string_view postalCode, AddressCandidates& out,
                             int timeLimitMs) {
  out = {};
  std::string result;
  if (!RunFuriganaHelper(FuriganaHelperPath(programFolder), HelperTask::kAddress, TrimSpaces(postalCode), result,
                         timeLimitMs))
    return false;
  if (!result.empty()) {
    out.texts.push_back(result);
    // An empty city head keeps both lists the same length, so index i means the same candidate in
    // each.
    out.cityHeads.emplace_back();
  }
  return true;
}

}  // namespace krt
