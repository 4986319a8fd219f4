#pragma once
// Files held in memory, behind the same seam as the disk: the rebuild writes the new
// search tables here, beside the old ones that stay on the disk untouched until the
// new ones go into place as one write unit. No locks (one session uses the files), no
// maps, and the folder counts as a share, so every read is a statement. A file may
// instead be sent straight to a file of the disk that the unit puts in place, as it is
// written.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/FileEnv.h"
#include "common/Journal.h"

namespace krt {

class ScratchFiles final : public FileEnv {
 public:
  int Open(const std::string& path, std::unique_ptr<OpenFile>& out) override;
  int OpenExisting(const std::string& path, std::unique_ptr<OpenFile>& out) override;
  PathKind Kind(const std::string& path) override;
  int FileSize(const std::string& path, uint64_t& size) override;
  int CreateFolder(const std::string&) override { return kErrNone; }
  int Remove(const std::string& path) override;
  int Rename(const std::string& from, const std::string& to) override;

  // The bytes of a file (null when there is none); Drop frees them.
  const std::vector<uint8_t>* Bytes(const std::string& path) const;
  // From now on the writes of the file go to `to` (a file the write unit keeps whole),
  // nothing of them kept here: its length is what `to` was written to, and it cannot
  // be read back or cut. The file must be there; `to` must outlive its writes.
  void SendTo(const std::string& path, UndoUnit::WholeFile& to);
  // Room for a file to grow to `size` bytes without being moved (a whole table written
  // in block order would otherwise be copied at each doubling).
  void Reserve(const std::string& path, std::size_t size);
  void Drop(const std::string& path) { files_.erase(path); }

  // A file's bytes, or where they are sent.
  struct Content {
    std::vector<uint8_t> bytes;
    UndoUnit::WholeFile* sent = nullptr;
  };

 private:
  std::map<std::string, std::shared_ptr<Content>> files_;
};

}  // namespace krt
