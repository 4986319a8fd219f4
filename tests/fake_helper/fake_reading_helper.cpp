// A stand-in for the outside reading program, for the tests of the bridge. It follows
// the protocol ("FL:<file>" then "CH:0" "OP:1" for a reading or "CH:2" for an address;
// the file holds the input and must hold the answer when the program ends) and is
// steered by the environment the test sets:
//   FAKE_HELPER_LOG       file to which one record per run is appended: the pid, every
//                         argument, the exchange file's mode and the input bytes
//   FAKE_HELPER_MODE      "hang" (never ends, ignores SIGTERM), "empty" (empties the
//                         file), "remove" (removes it); otherwise it answers
//   FAKE_HELPER_REPLY     the answer's bytes; without it "[" input "]" followed by two
//                         blanks, a NUL and bytes that must be cut off
//   FAKE_HELPER_DELAY_MS  a pause before answering
//   FAKE_HELPER_MEET      a folder: the run leaves its pid there and answers only once a
//                         second run has done the same (gives up after 10 s, answering
//                         nothing), so two runs are known to overlap

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string ReadAll(const char* path) {
  std::string out;
  int fd = ::open(path, O_RDONLY);
  if (fd < 0) return out;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return out;
}

int CountEntries(const char* folder) {
  int n = 0;
  if (DIR* d = ::opendir(folder)) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++n;
    ::closedir(d);
  }
  return n;
}

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::exit(3);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::strncmp(argv[1], "FL:", 3) != 0) return 2;
  const char* path = argv[1] + 3;
  std::string input = ReadAll(path);

  if (const char* log = std::getenv("FAKE_HELPER_LOG")) {
    struct stat st {}, dir {};
    ::stat(path, &st);
    std::string folder(path);
    folder.erase(folder.rfind('/'));
    ::stat(folder.c_str(), &dir);
    std::string rec = "pid=" + std::to_string(::getpid()) + "\n";
    for (int i = 0; i < argc; ++i) rec += "arg=" + std::string(argv[i]) + "\n";
    char mode[16];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    rec += "mode=" + std::string(mode) + "\n";
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(dir.st_mode & 07777));
    rec += "dirmode=" + std::string(mode) + "\ninput=" + input + "\nend\n";
    int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) {
      WriteAll(fd, rec);
      ::close(fd);
    }
  }

  std::string mode = std::getenv("FAKE_HELPER_MODE") ? std::getenv("FAKE_HELPER_MODE") : "";
  if (mode == "hang") {
    ::signal(SIGTERM, SIG_IGN);
    for (;;) ::pause();
  }
  if (const char* delay = std::getenv("FAKE_HELPER_DELAY_MS")) ::usleep(static_cast<useconds_t>(std::atoi(delay)) * 1000);
  if (const char* meet = std::getenv("FAKE_HELPER_MEET")) {
    std::string mine = std::string(meet) + "/" + std::to_string(::getpid());
    ::close(::open(mine.c_str(), O_WRONLY | O_CREAT, 0600));
    int waited = 0;
    while (CountEntries(meet) < 2) {
      if (++waited > 1000) return 6;
      ::usleep(10000);
    }
  }
  if (mode == "remove") return ::unlink(path) == 0 ? 0 : 4;

  std::string reply;
  if (mode != "empty") {
    if (const char* r = std::getenv("FAKE_HELPER_REPLY")) {
      reply = r;
    } else {
      reply = "[" + input + "]  ";
      reply.push_back('\0');
      reply += "junk";
    }
  }
  int fd = ::open(path, O_WRONLY | O_TRUNC);
  if (fd < 0) return 5;
  WriteAll(fd, reply);
  ::close(fd);
  return 0;
}
