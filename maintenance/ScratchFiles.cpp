/*
 * Serves files from byte vectors in memory, found by path in a map. An open handle shares its
 * Content with the map entry, so handles on one path see each other's writes, and SendTo also
 * takes effect on handles already open. Once a Content is sent, writes and lengths go to its
 * WholeFile, while reads and cuts return an error.
 */
#include "maintenance/ScratchFiles.h"

#include <algorithm>
#include <cstring>

namespace krt {
namespace {

// Far past any table: a write beyond it is no write of the suite.
constexpr uint64_t kLargest = uint64_t{1} << 40;

class ScratchFile final : public OpenFile {
 public:
  explicit ScratchFile(std::shared_ptr<ScratchFiles::Content> content) : content_(std::move(content)) {}
  // Reading at or past the end succeeds with got = 0, and a read across the end is shortened: with
  // 10 bytes held, 4 asked at offset 8 give got = 2.
  int ReadAt(uint64_t offset, std::span<uint8_t> buf, std::size_t& got) override {
    got = 0;
    if (content_->sent) return kErrIo;
    const std::vector<uint8_t>& bytes = content_->bytes;
    if (offset >= bytes.size()) return kErrNone;
    got = static_cast<std::size_t>(std::min<uint64_t>(buf.size(), bytes.size() - offset));
    std::memcpy(buf.data(), bytes.data() + offset, got);
    return kErrNone;
  }
  int WriteAt(uint64_t offset, std::span<const uint8_t> data) override {
    // Subtracting instead of adding keeps a huge offset or size from wrapping round and passing
    // the test.
    if (offset > kLargest || data.size() > kLargest - offset) return kErrDiskFull;
    if (content_->sent) return content_->sent->WriteAt(offset, data);
    std::vector<uint8_t>& bytes = content_->bytes;
    const auto end = static_cast<std::size_t>(offset + data.size());
    // With 10 bytes held, 4 written at offset 12 zero-fill bytes 10 and 11 and leave 16.
    if (offset >= bytes.size()) {
      // A table is written front to back: its bytes are appended, not blanked first
      // and copied over.
      bytes.resize(static_cast<std::size_t>(offset), 0);
      bytes.insert(bytes.end(), data.begin(), data.end());
      return kErrNone;
    }
    if (end > bytes.size()) bytes.resize(end, 0);
    // An empty span may hold a null pointer, which memcpy must not get even for zero bytes.
    if (!data.empty()) std::memcpy(bytes.data() + offset, data.data(), data.size());
    return kErrNone;
  }
  int Size(uint64_t& size) override {
    size = content_->sent ? content_->sent->Length() : content_->bytes.size();
    return kErrNone;
  }
  int Lock(uint64_t, uint64_t, bool) override { return kErrNone; }
  int Unlock(uint64_t, uint64_t) override { return kErrNone; }
  int TestLocked(uint64_t, uint64_t, bool& lockedElsewhere) override {
    lockedElsewhere = false;
    return kErrNone;
  }
  int Truncate(uint64_t size) override {
    if (size > kLargest || content_->sent) return kErrDiskFull;
    content_->bytes.resize(static_cast<std::size_t>(size), 0);
    return kErrNone;
  }

 private:
  std::shared_ptr<ScratchFiles::Content> content_;
};

}  // namespace

int ScratchFiles::Open(const std::string& path, std::unique_ptr<OpenFile>& out) {
  // A new path gets a null entry here, filled just below; an existing file keeps its bytes.
  auto& content = files_[path];
  if (!content) content = std::make_shared<Content>();
  out = std::make_unique<ScratchFile>(content);
  return kErrNone;
}

int ScratchFiles::OpenExisting(const std::string& path, std::unique_ptr<OpenFile>& out) {
  if (files_.find(path) == files_.end()) return kErrFileNotFound;
  return Open(path, out);
}

PathKind ScratchFiles::Kind(const std::string& path) {
  return files_.find(path) != files_.end() ? PathKind::kFile : PathKind::kMissing;
}

int ScratchFiles::FileSize(const std::string& path, uint64_t& size) {
  auto it = files_.find(path);
  if (it == files_.end()) return kErrFileNotFound;
  size = it->second->sent ? it->second->sent->Length() : it->second->bytes.size();
  return kErrNone;
}

int ScratchFiles::Remove(const std::string& path) {
  // Only the map's reference goes: an open handle keeps the old Content alive, and a later Open
  // starts a new one.
  return files_.erase(path) > 0 ? kErrNone : kErrFileNotFound;
}

int ScratchFiles::Rename(const std::string& from, const std::string& to) {
  auto it = files_.find(from);
  if (it == files_.end()) return kErrFileNotFound;
  // Copied before the erase, which invalidates the iterator.
  auto content = it->second;
  files_.erase(it);
  files_[to] = std::move(content);
  return kErrNone;
}

void ScratchFiles::Reserve(const std::string& path, std::size_t size) {
  auto it = files_.find(path);
  if (it != files_.end()) it->second->bytes.reserve(size);
}

const std::vector<uint8_t>* ScratchFiles::Bytes(const std::string& path) const {
  auto it = files_.find(path);
  return it == files_.end() ? nullptr : &it->second->bytes;
}

void ScratchFiles::SendTo(const std::string& path, UndoUnit::WholeFile& to) {
  if (auto it = files_.find(path); it != files_.end()) it->second->sent = &to;
}

}  // namespace krt
