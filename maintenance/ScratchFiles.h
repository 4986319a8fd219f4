#pragma once
// Files held in memory, behind the same seam as the disk: the rebuild writes the new
// search tables here, beside the old ones that stay on the disk untouched until the
// new ones go into place as one write unit. No locks (one session uses the files), no
// maps, and the folder counts as a share, so every read is a statement.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/FileEnv.h"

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
  // Room for a file to grow to `size` bytes without being moved (a whole table written
  // in block order would otherwise be copied at each doubling).
  void Reserve(const std::string& path, std::size_t size);
  void Drop(const std::string& path) { files_.erase(path); }

 private:
  std::map<std::string, std::shared_ptr<std::vector<uint8_t>>> files_;
};

}  // namespace krt
