// Reads and writes on a shared folder whose server enforces byte-range locks: a lock
// held by another PC comes back from the read or the write itself as EACCES or EAGAIN,
// and must count as "locked elsewhere" so that the retry rule waits for it.
//
// The real disk never refuses a read that way, so this program puts its own pread and
// pwrite in front of the C library's; they fail as a server would for as many calls as
// a test asks, and pass every other call on.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "common/FileStore.h"
#include "support/TempDir.h"

namespace {
int gFailErrno = 0;
int gFailCalls = 0;

bool FailNow() {
  if (gFailCalls <= 0) return false;
  --gFailCalls;
  errno = gFailErrno;
  return true;
}
}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t offset) {
  using Fn = ssize_t (*)(int, void*, size_t, off_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pread"));
  if (FailNow()) return -1;
  return real(fd, buf, n, offset);
}

extern "C" ssize_t pwrite(int fd, const void* buf, size_t n, off_t offset) {
  using Fn = ssize_t (*)(int, const void*, size_t, off_t);
  static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "pwrite"));
  if (FailNow()) return -1;
  return real(fd, buf, n, offset);
}

namespace krt {
namespace {

TEST(ShareErrors, ALockTheServerEnforcesIsWaitedForAndOtherFailuresAreNot) {
  struct Case {
    int errnoValue;
    int calls;        // statements the server refuses
    bool write;
    int expected;     // what the statement under the retry rule ends with
    int pauses;
  } cases[] = {
      {EACCES, 3, false, kErrNone, 3},   // locked by another PC for three tries, then read
      {EAGAIN, 2, true, kErrNone, 2},
      {EACCES, 12, false, kErrLocked, 11},  // still locked after every retry
      {EIO, 1, false, kErrIo, 0},           // a real failure ends at once
      {ENOSPC, 1, true, kErrDiskFull, 0},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    FileStore store;
    int pauses = 0;
    store.SetPauseFunction([&](int) { ++pauses; });
    int16_t h = 0;
    int err = 0;
    ASSERT_TRUE(store.OpenRandomFile("l", dir / "f.KRT", h, kRangeHigh, 3, 4, 256, err));
    std::array<uint8_t, 16> rec{};
    rec.fill(7);
    ASSERT_EQ(store.PutRecord(h, 1, rec), kErrNone);
    gFailErrno = c.errnoValue;
    gFailCalls = c.calls;
    RetryRule retry(store);
    int e = retry.Run([&] { return c.write ? store.PutRecord(h, 1, rec) : store.GetRecord(h, 1, rec); });
    gFailCalls = 0;
    EXPECT_EQ(e, c.expected) << c.errnoValue << (c.write ? " write" : " read");
    EXPECT_EQ(pauses, c.pauses) << c.errnoValue;
  }
}

}  // namespace
}  // namespace krt
