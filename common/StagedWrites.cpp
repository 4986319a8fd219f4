#include "common/StagedWrites.h"

#include <algorithm>
#include <cstring>

#include "common/FileSlots.h"

namespace krt {
namespace {

void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(uint8_t* at, uint64_t v) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t GetU16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }
uint32_t GetU32(const uint8_t* at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(at[i]) << (8 * i);
  return v;
}
uint64_t GetU64(const uint8_t* at) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(at[i]) << (8 * i);
  return v;
}

// Runs of zero bytes this long or longer are kept without their bytes: the blank
// records a file is extended with.
constexpr std::size_t kZeroRun = 4096;

bool AllZero(std::span<const uint8_t> data) {
  return std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; });
}

}  // namespace

bool IsDataFileName(std::string_view name) {
  for (int sl = 0; sl < slot::kFirstDataSlots; ++sl) {
    if (sl == slot::kKanri2) continue;  // per-PC, not in the data folder
    const SlotInfo& info = SlotInfoOf(sl);
    if (!info.baseName.empty() && name.size() == info.baseName.size() + 4 && name.starts_with(info.baseName) &&
        name.ends_with(".KRT"))
      return true;
  }
  return false;
}

void StagedWrites::Reset(std::string folder, int owner) {
  folder_ = std::move(folder);
  owner_ = owner;
  bytes_.assign(kHeaderRoom, 0);
  files_.clear();
  pieces_ = 0;
  last_ = 0;
  joins = 0;
  spoiled = false;
}

int StagedWrites::FileOf(std::string_view name, bool add) {
  for (std::size_t i = 0; i < files_.size(); ++i)
    if (files_[i].name == name) return static_cast<int>(i);
  if (!add) return -1;
  files_.push_back(File{std::string(name), 0, 0, {}});
  int f = static_cast<int>(files_.size() - 1);
  PutHead('F', f, static_cast<uint32_t>(name.size()), 0);
  bytes_.insert(bytes_.end(), name.begin(), name.end());
  return f;
}

void StagedWrites::PutHead(char tag, int file, uint32_t length, uint64_t offset) {
  std::size_t at = bytes_.size();
  bytes_.resize(at + kItemHead);
  uint8_t* h = bytes_.data() + at;
  h[0] = static_cast<uint8_t>(tag);
  h[1] = 0;
  PutU16(h + 2, static_cast<uint16_t>(file));
  PutU32(h + 4, length);
  PutU64(h + 8, offset);
}

bool StagedWrites::Add(const std::string& path, int16_t handle, uint64_t offset, std::span<const uint8_t> data) {
  if (folder_.empty() || !path.starts_with(folder_) || data.size() > UINT32_MAX) return false;
  std::string_view name = std::string_view(path).substr(folder_.size());
  // Runs of writes go to one file: the last file is asked first.
  int f = last_ < files_.size() && files_[last_].name == name ? static_cast<int>(last_) : FileOf(name, false);
  if (f < 0) {
    if (!IsDataFileName(name)) return false;
    f = FileOf(name, true);
  }
  last_ = static_cast<std::size_t>(f);
  File& file = files_[static_cast<std::size_t>(f)];
  file.handle = handle;
  const auto length = static_cast<uint32_t>(data.size());
  if (data.size() >= kZeroRun && AllZero(data)) {
    PutHead('Z', f, length, offset);
    file.pieces.push_back({offset, length, 0});
  } else {
    PutHead('W', f, length, offset);
    std::size_t at = bytes_.size();
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    file.pieces.push_back({offset, length, at});
  }
  file.end = std::max(file.end, offset + data.size());
  ++pieces_;
  return true;
}

void StagedWrites::Overlay(const std::string& path, uint64_t offset, std::span<uint8_t> buf, std::size_t& got) const {
  if (files_.empty() || !path.starts_with(folder_)) return;
  std::string_view name = std::string_view(path).substr(folder_.size());
  const File* file = nullptr;
  for (const File& f : files_)
    if (f.name == name) file = &f;
  if (!file) return;
  const uint64_t end = offset + buf.size();
  for (const Piece& p : file->pieces) {
    uint64_t lo = std::max(offset, p.offset), hi = std::min(end, p.offset + p.length);
    if (lo >= hi) continue;
    auto to = static_cast<std::size_t>(lo - offset), n = static_cast<std::size_t>(hi - lo);
    // Bytes between what the file gave and this write read as zero, as a file
    // extended by the write would.
    if (to > got) std::memset(buf.data() + got, 0, to - got);
    if (p.at == 0) {
      std::memset(buf.data() + to, 0, n);
    } else {
      std::memcpy(buf.data() + to, bytes_.data() + p.at + (lo - p.offset), n);
    }
    got = std::max(got, to + n);
  }
}

uint64_t StagedWrites::EndOf(const std::string& path) const {
  if (!path.starts_with(folder_)) return 0;
  std::string_view name = std::string_view(path).substr(folder_.size());
  for (const File& f : files_)
    if (f.name == name) return f.end;
  return 0;
}

bool StagedWrites::Load(std::span<const uint8_t> body) {
  files_.clear();
  pieces_ = 0;
  bytes_.assign(kHeaderRoom, 0);
  bytes_.insert(bytes_.end(), body.begin(), body.end());
  std::size_t at = kHeaderRoom;
  while (at < bytes_.size()) {
    if (bytes_.size() - at < kItemHead) return false;
    const uint8_t* h = bytes_.data() + at;
    const char tag = static_cast<char>(h[0]);
    const uint16_t f = GetU16(h + 2);
    const uint32_t length = GetU32(h + 4);
    const uint64_t offset = GetU64(h + 8);
    at += kItemHead;
    if (tag == 'F') {
      if (f != files_.size() || bytes_.size() - at < length) return false;
      std::string name(reinterpret_cast<const char*>(bytes_.data() + at), length);
      // The journal names the files it writes: only the suite's own data files.
      if (!IsDataFileName(name) || FileOf(name, false) >= 0) return false;
      files_.push_back(File{name, 0, 0, {}});
      at += length;
      continue;
    }
    if ((tag != 'W' && tag != 'Z') || f >= files_.size() || offset > (uint64_t{1} << 48)) return false;
    File& file = files_[f];
    if (tag == 'W') {
      if (bytes_.size() - at < length) return false;
      file.pieces.push_back({offset, length, at});
      at += length;
    } else {
      file.pieces.push_back({offset, length, 0});
    }
    file.end = std::max(file.end, offset + length);
    ++pieces_;
  }
  return true;
}

}  // namespace krt
