#pragma once
// A set of files put in place of the files of a folder as one step: the new set is
// written whole into a staging folder beside them ("<tag>-new"), then one rename makes
// it the committed set ("<tag>-ready"), and only then do its files take their names,
// after which the set is dropped ("<tag>-done", then removed). A run killed before
// the rename leaves the folder as it was (the next run removes the staging folder); one
// killed after it leaves the rest to whoever finishes the set next, and every step of
// that is safe to repeat. Restore and backup use it, and every program finishes a
// restore left behind before it opens the data folder.
//
// Two ways to put the files in place: a rename over the old name (a backup set, which
// no program holds open), or a copy of the bytes into the old file in place (the data
// folder: a program that holds a file open keeps seeing that file, never a replaced
// one). A name marked as going away is removed with the switch.
//
// Other users of a shared folder may put anything under the switch folders' names. The
// folder is opened once, each switch folder once, and every file is reached through
// those descriptors; a switch folder that is a link, no folder, or made by a user who is
// neither this user nor the owner of the folder's model file ("KANRI.KRT", "KANRI.BAK")
// is refused and nothing in it touched: the operator is told its name and how to clear
// it (Obstacle()). File bytes are written through the file seam (FileEnv).

#include <string>
#include <vector>

#include "common/FileEnv.h"

namespace krt {

class FolderSwitch {
 public:
  enum class Way { kRename, kCopyInPlace };
  // `folder`: where the set goes; `tag`: the staging folders' name without its ending;
  // `model`: the file of `folder` whose owner may have made a switch folder too.
  // `followLink`: `folder` may be a link (the data folder the settings name).
  FolderSwitch(FileEnv& env, std::string folder, std::string tag, Way way, std::string model, bool followLink = false);
  // The same for a folder already opened once.
  FolderSwitch(FileEnv& env, const FolderFd& folder, std::string tag, Way way, std::string model);

  // A new staging folder, empty: a committed set left behind is finished first (false
  // when it cannot be), a staging folder left behind is removed.
  bool Begin();
  // The staging folder, opened (valid after Begin).
  const FolderFd& Staging() const { return staging_; }
  // Copies `sourceName` of the folder `from` into the staging folder as `name`, with its
  // times and mode.
  bool Stage(const FolderFd& from, const std::string& sourceName, const std::string& name);
  // The switch removes `name` from the folder.
  bool StageRemoval(const std::string& name);
  // Makes the staged set the committed one, then puts it in place. After a false,
  // Committed() tells whether the set is committed (and left to Finish).
  bool Commit();
  bool Committed() const { return committed_; }
  // Removes the staging folder of a set that is not committed.
  void Drop();
  // Puts a committed set left behind in place. True when none is left behind.
  bool Finish();
  bool Pending();
  // What stands in the way of the last Begin, Commit or Finish that the operator must
  // clear (told through the refusal listener as well); empty where nothing does.
  const std::string& Obstacle() const { return obstacle_; }

 private:
  bool OpenFolder();
  bool OpenSwitchFolder(const std::string& name, FolderFd& out, const std::string& advice);
  bool Trusted(const struct stat& st);
  bool StillNamed(const std::string& name, const FolderFd& folder);
  bool PutInPlace();
  bool MakeFresh(const std::string& name);
  void RemoveFolder(const std::string& name, FolderFd& folder);
  void Block(const std::string& path, const std::string& text);
  std::string AdviceForReady() const;

  FileEnv& env_;
  std::string folderPath_, tag_, model_, newName_, readyName_, doneName_;
  Way way_;
  bool followLink_ = false;
  FolderFd folder_, staging_, ready_;
  bool committed_ = false;
  std::string obstacle_;
};

// The switch of a restore into the data folder (files copied in place).
FolderSwitch RestoreSwitch(FileEnv& env, const std::string& dataFolder);
FolderSwitch RestoreSwitch(FileEnv& env, const FolderFd& dataFolder);
// The switch of a backup set into its folder (files renamed over the old set).
FolderSwitch BackupSwitch(FileEnv& env, const std::string& backupFolder);
FolderSwitch BackupSwitch(FileEnv& env, const FolderFd& backupFolder);

// Copies the regular file `sourceName` of `from` into `targetName` of `to` through the
// seam (created where missing, written in place, cut to the source's length, forced to
// the disk), then gives the file it wrote the source's last-access and last-write times
// and its read-only state. A target that was there keeps its mode and group; a new one
// takes the mode of its folder's "KANRI.KRT" where there is one, else the source's. No
// set-id or sticky bit is ever given. A link, a pipe or a device as the source or the
// target is refused (kErrNotRegularFile, told). An error number (0 = done).
// With `fresh` the target must be made by this copy (a staging folder just made holds
// nothing another user could have put there first): a name already there is refused.
int CopyFileThrough(FileEnv& env, const FolderFd& from, const std::string& sourceName, const FolderFd& to,
                    const std::string& targetName, bool fresh = false);

// Removes what killed copies of an older kind left in a folder (".copy-XXXXXX").
void RemoveStaleCopies(const FolderFd& folder);

// A path by which the files of an opened folder are reached through its descriptor
// whatever its name shows meanwhile ("/proc/self/fd/N/"): for code that takes a folder
// by path (the file store), valid while `folder` stays open.
std::string DescriptorPath(const FolderFd& folder);

}  // namespace krt
