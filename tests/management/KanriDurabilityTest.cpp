// The creation of a management file reaches the disk before anything names it: the
// new file's bytes are forced out before the rename, and the folder entry after it.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/FileEnv.h"
#include "management/KanriDefaults.h"
#include "management/KanriFile.h"
#include "Support.h"

namespace krt {
namespace {

// The real disk, with a log of the calls that decide durability and a sync that can be
// made to fail.
class RecordingEnv final : public FileEnv {
 public:
  // Entries are appended in call order as "sync <name>", "rename <from> <to>" or "sync folder
  // <path>". Files are shortened to their last path part while a folder keeps its full path, so a
  // test can check both the order and the target of each step.
  std::vector<std::string> log;
  // Any value but kErrNone is what File::Sync returns, and the real file is then not synced. It is
  // read at the time of the call, so it also acts on files that are already open.
  int syncError = kErrNone;

  // The real open comes first and its error is passed on with out untouched. A successful open is
  // wrapped in File, because a bare file would sync without leaving an entry in the log.
  int Open(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    std::unique_ptr<OpenFile> real;
    if (int e = FileEnv::Posix().Open(path, real); e != 0) return e;
    out = std::make_unique<File>(*this, path, std::move(real));
    return 0;
  }
  int OpenExisting(const std::string& path, std::unique_ptr<OpenFile>& out) override {
    std::unique_ptr<OpenFile> real;
    if (int e = FileEnv::Posix().OpenExisting(path, real); e != 0) return e;
    out = std::make_unique<File>(*this, path, std::move(real));
    return 0;
  }
  // The path is joined without adding a separator, so folder.Path() has to end in a slash for the
  // log to show the bare file name.
  int OpenIn(const FolderFd& folder, const std::string& name, bool create, std::unique_ptr<OpenFile>& out,
             bool* created) override {
    std::unique_ptr<OpenFile> real;
    if (int e = FileEnv::Posix().OpenIn(folder, name, create, real, created); e != 0) return e;
    out = std::make_unique<File>(*this, folder.Path() + name, std::move(real));
    return 0;
  }
  PathKind Kind(const std::string& p) override { return FileEnv::Posix().Kind(p); }
  int FileSize(const std::string& p, uint64_t& n) override { return FileEnv::Posix().FileSize(p, n); }
  int CreateFolder(const std::string& p) override { return FileEnv::Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return FileEnv::Posix().Remove(p); }
  // The entry is written before the call, so a rename that fails is in the log too.
  int Rename(const std::string& a, const std::string& b) override {
    log.push_back("rename " + Base(a) + " " + Base(b));
    return FileEnv::Posix().Rename(a, b);
  }
  // It is logged with the same word as Rename, so the log tells when a rename happened but not
  // which of the two was used.
  int RenameNoReplace(const std::string& a, const std::string& b) override {
    // Another PC makes the file between the last look and the rename.
    if (otherMakesItFirst) test::WriteFileBytes(b, "made elsewhere");
    log.push_back("rename " + Base(a) + " " + Base(b));
    return FileEnv::Posix().RenameNoReplace(a, b);
  }
  // Makes a file appear at the target inside RenameNoReplace itself, which is later than any
  // existence check the caller could have done. Rename ignores it.
  bool otherMakesItFirst = false;
  int SyncFolder(const std::string& p) override {
    log.push_back("sync folder " + p);
    return FileEnv::Posix().SyncFolder(p);
  }

  // A path without a slash comes back whole, since npos + 1 wraps to 0.
  static std::string Base(const std::string& p) { return p.substr(p.rfind('/') + 1); }

 private:
  // Owns the real file but only refers to its RecordingEnv, so it must be destroyed before that
  // environment.
  class File final : public OpenFile {
   public:
    File(RecordingEnv& env, std::string path, std::unique_ptr<OpenFile> real)
        : env_(env), path_(std::move(path)), real_(std::move(real)) {}
    int ReadAt(uint64_t o, std::span<uint8_t> b, std::size_t& g) override { return real_->ReadAt(o, b, g); }
    int WriteAt(uint64_t o, std::span<const uint8_t> d) override { return real_->WriteAt(o, d); }
    int Size(uint64_t& n) override { return real_->Size(n); }
    int Lock(uint64_t o, uint64_t l, bool x) override { return real_->Lock(o, l, x); }
    int Unlock(uint64_t o, uint64_t l) override { return real_->Unlock(o, l); }
    int TestLocked(uint64_t o, uint64_t l, bool& e) override { return real_->TestLocked(o, l, e); }
    // The attempt is logged before its outcome is chosen, so a forced failure still leaves its
    // entry.
    int Sync() override {
      env_.log.push_back("sync " + Base(path_));
      return env_.syncError != kErrNone ? env_.syncError : real_->Sync();
    }

   private:
    RecordingEnv& env_;
    std::string path_;
    std::unique_ptr<OpenFile> real_;
  };
};

class KanriDurabilityTest : public test::ManagementTest {
 protected:
  // The base class makes only the program folder, and these tests need the data folder to exist
  // before a file is created in it.
  void SetUp() override {
    ManagementTest::SetUp();
    std::filesystem::create_directories(data());
  }
  // Declared before the session that is built with it: members are constructed in this order and
  // destroyed in reverse, so the environment outlives the session and the files opened through it.
  RecordingEnv env;
  Session program{dir / "prog", env};
};

// The log has to hold exactly three entries in a fixed order. An extra or missing sync, or a
// second rename, fails the size check before the entries are read.
TEST_F(KanriDurabilityTest, TheBytesAreSyncedBeforeTheRenameAndTheFolderAfterIt) {
  int err = 0;
  ASSERT_TRUE(CreateKanriFile(program, kanri(), 0, 0, err)) << err;
  ASSERT_EQ(env.log.size(), 3u);
  // The temporary name is not fixed by the test. It is taken from the first entry by dropping the
  // five characters of "sync ", then has to turn up again as the source of the rename.
  const std::string temp = env.log[0].substr(std::string("sync ").size());
  EXPECT_NE(temp, "KANRI.KRT") << "the file is built under another name";
  EXPECT_EQ(env.log[1], "rename " + temp + " KANRI.KRT");
  EXPECT_EQ(env.log[2], "sync folder " + data());
  EXPECT_EQ(std::filesystem::file_size(kanri()), uint64_t{kanri::kRecordCount} * 256);
}

// The other file appears only at the rename, so the refusal has to come from the rename itself.
// The content check shows that the other file survived.
TEST_F(KanriDurabilityTest, AFileMadeElsewhereJustBeforeTheRenameIsNotReplaced) {
  env.otherMakesItFirst = true;
  int err = 0;
  EXPECT_FALSE(CreateKanriFile(program, kanri(), 0, 0, err));
  EXPECT_EQ(err, kErrFileAlreadyExists);
  EXPECT_EQ(test::ReadFileBytes(kanri()), "made elsewhere");
  std::size_t files = 0;
  // The bool adds 1 for a regular file and 0 for anything else, so the total of 1 can only be the
  // file made elsewhere.
  for (auto& f : std::filesystem::directory_iterator(data())) files += f.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}

// An empty folder proves both halves at once: the rename did not happen and the temporary file was
// removed.
TEST_F(KanriDurabilityTest, AFailedSyncLeavesNeitherTheFileNorItsTemporaryCopy) {
  env.syncError = kErrIo;
  int err = 0;
  EXPECT_FALSE(CreateKanriFile(program, kanri(), 0, 0, err));
  EXPECT_EQ(err, kErrIo);
  EXPECT_TRUE(std::filesystem::is_empty(data()));
}

TEST_F(KanriDurabilityTest, TheWindowsOpenOfAMissingOrShortFileMakesAndKeepsNothing) {
  int err = 0;
  EXPECT_FALSE(OpenExistingSlotFile(program, slot::kKanri, kanri(), kanri::kCompleteLength, err));
  EXPECT_EQ(err, kErrFileNotFound);
  EXPECT_FALSE(std::filesystem::exists(kanri()));

  // One record of zeros exists but is shorter than the complete length asked for. After the
  // refusal the slot must have no handle, the file must not be in use, and its size must still be
  // 256, so it was not extended either.
  test::WriteFileBytes(kanri(), std::string(256, '\0'));
  EXPECT_FALSE(OpenExistingSlotFile(program, slot::kKanri, kanri(), kanri::kCompleteLength, err));
  EXPECT_EQ(program.Handle(slot::kKanri), 0);
  EXPECT_FALSE(program.files.IsFileInUse(kanri(), err)) << "the refused open is closed again";
  EXPECT_EQ(std::filesystem::file_size(kanri()), 256u);
}

}  // namespace
}  // namespace krt
