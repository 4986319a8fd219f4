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
// Writes go through the file seam (FileEnv); reading a staged file, listing, removing
// a folder and setting times and modes are not writes of file bytes and go straight to
// the system.

#include <string>
#include <vector>

#include "common/FileEnv.h"

namespace krt {

class FolderSwitch {
 public:
  enum class Way { kRename, kCopyInPlace };
  // `folder` ends in "/"; `tag` is the staging folders' name without its ending.
  FolderSwitch(FileEnv& env, std::string folder, std::string tag, Way way);

  // A new staging folder, empty: a committed set left behind is finished first (false
  // when it cannot be), a staging folder left behind is removed.
  bool Begin();
  const std::string& StagingFolder() const { return staging_; }
  // Copies `source` into the staging folder as `name`, with its times and mode.
  bool Stage(const std::string& source, const std::string& name);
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
  bool Pending() const;

 private:
  bool PutInPlace();
  void RemoveFolder(const std::string& folder);

  FileEnv& env_;
  std::string folder_, tag_, staging_, ready_, done_;
  Way way_;
  bool committed_ = false;
};

// The switch of a restore into the data folder (files copied in place).
FolderSwitch RestoreSwitch(FileEnv& env, const std::string& dataFolder);
// The switch of a backup set into its folder (files renamed over the old set).
FolderSwitch BackupSwitch(FileEnv& env, const std::string& backupFolder);

// Copies a regular file's bytes into `target` through the seam (created where missing,
// written in place, cut to the source's length, forced to the disk), then gives it the
// source's last-access and last-write times and its read-only state. A target that was
// there keeps its mode and group; a new one takes the mode of its folder's "KANRI.KRT"
// where there is one, else the source's. A link, a pipe or a device as the source or
// the target is refused (kErrNotRegularFile, told). An error number (0 = done).
int CopyFileThrough(FileEnv& env, const std::string& source, const std::string& target);

// Removes what killed copies of an older kind left in a folder (".copy-XXXXXX").
void RemoveStaleCopies(FileEnv& env, const std::string& folder);

}  // namespace krt
