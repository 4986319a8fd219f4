#include "common/StagedWrites.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/FileSlots.h"

namespace krt {
namespace {

void PutU16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}
// Stored as one move where the machine is little-endian, as the journal is.
template <class T>
void PutLittle(uint8_t* at, T v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, &v, sizeof v);
  } else {
    for (std::size_t i = 0; i < sizeof v; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
  }
}
void PutU32(uint8_t* at, uint32_t v) { PutLittle(at, v); }
void PutU64(uint8_t* at, uint64_t v) { PutLittle(at, v); }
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

}  // namespace

bool AllZero(std::span<const uint8_t> data) {
  const uint8_t* p = data.data();
  const uint8_t* const end = p + data.size();
  for (; end - p >= 64; p += 64) {
    uint64_t w[8];
    std::memcpy(w, p, sizeof w);
    if ((w[0] | w[1] | w[2] | w[3] | w[4] | w[5] | w[6] | w[7]) != 0) return false;
  }
  return std::all_of(p, end, [](uint8_t b) { return b == 0; });
}

std::vector<ByteRun> RunsOf(std::span<const uint8_t> bytes) {
  constexpr std::size_t kGrain = 512, kRun = std::size_t{1} << 20;
  constexpr std::size_t kShortestBlank = 4096;
  auto blankAt = [&](std::size_t at) { return AllZero(bytes.subspan(at, std::min(kGrain, bytes.size() - at))); };
  // Runs of data and of blank grains, then blank runs too short to count joined to
  // their neighbours.
  std::vector<ByteRun> runs;
  for (std::size_t at = 0; at < bytes.size(); at += kGrain) {
    const bool blank = blankAt(at);
    const std::size_t size = std::min(kGrain, bytes.size() - at);
    if (!runs.empty() && runs.back().blank == blank) {
      runs.back().size += size;
    } else {
      runs.push_back({at, size, blank});
    }
  }
  std::vector<ByteRun> joined;
  for (ByteRun r : runs) {
    if (r.blank && r.size < kShortestBlank) r.blank = false;
    if (!joined.empty() && !joined.back().blank && !r.blank) {
      joined.back().size += r.size;
    } else {
      joined.push_back(r);
    }
  }
  std::vector<ByteRun> pieces;
  for (const ByteRun& r : joined)
    for (std::size_t at = r.at; at < r.at + r.size; at += kRun)
      pieces.push_back({at, std::min(kRun, r.at + r.size - at), r.blank});
  return pieces;
}

bool IsDataFileName(std::string_view name) {
  // Asked for every file a unit writes: a hashed look-up of names that live as long as
  // the program.
  static const std::vector<std::string> stored = [] {
    std::vector<std::string> n;
    for (int sl = 0; sl < slot::kFirstDataSlots; ++sl) {
      if (sl == slot::kKanri2) continue;  // per-PC, not in the data folder
      const SlotInfo& info = SlotInfoOf(sl);
      if (!info.baseName.empty()) n.push_back(info.baseName + ".KRT");
    }
    return n;
  }();
  static const std::unordered_set<std::string_view> names(stored.begin(), stored.end());
  return names.find(name) != names.end();
}

void StagedWrites::Reset(const std::string& folder, int owner) {
  if (folder_ != folder) folder_ = folder;
  owner_ = owner;
  bytes_.clear();
  std::memset(bytes_.Grow(kHeaderRoom), 0, kHeaderRoom);
  lent_.clear();
  lentBytes_ = 0;
  used_ = 0;
  pieces_ = 0;
  byHandle_.assign(512, 0);
  joins = 0;
  spoiled = false;
}

uint64_t StagedWrites::NamePrint(std::string_view name) {
  uint64_t a = 0, b = 0;
  if (name.size() >= 8) {
    std::memcpy(&a, name.data(), 8);
    std::memcpy(&b, name.data() + name.size() - 8, 8);
  } else if (!name.empty()) {
    std::memcpy(&a, name.data(), name.size());
  }
  return (a ^ std::rotl(b, 17)) + name.size();
}

int StagedWrites::NewFile(std::string_view name) {
  // The files of earlier units are used again, with the memory of their lists.
  if (used_ == files_.size()) files_.emplace_back();
  File& file = files_[used_];
  file.name.assign(name);
  file.print = NamePrint(name);
  file.handle = 0;
  file.end = 0;
  file.length = kNoLength;
  file.tangled = false;
  file.pieces.clear();
  return static_cast<int>(used_++);
}

int StagedWrites::FileOf(std::string_view name, bool add, std::size_t from) {
  if (from < used_) {
    const uint64_t print = NamePrint(name);
    for (std::size_t i = from; i < used_; ++i)
      if (files_[i].print == print && files_[i].name == name) return static_cast<int>(i);
  }
  return add ? AddFile(name) : -1;
}

int StagedWrites::AddFile(std::string_view name) {
  int f = NewFile(name);
  PutHead('F', f, static_cast<uint32_t>(name.size()), 0);
  bytes_.Append(reinterpret_cast<const uint8_t*>(name.data()), name.size());
  return f;
}

void StagedWrites::PutHeadAt(uint8_t* at, char tag, int file, uint32_t length, uint64_t offset) {
  // Composed on the stack and stored at once: a save keeps some hundreds of items.
  uint8_t h[kItemHead];
  h[0] = static_cast<uint8_t>(tag);
  h[1] = 0;
  PutU16(h + 2, static_cast<uint16_t>(file));
  PutU32(h + 4, length);
  PutU64(h + 8, offset);
  std::memcpy(at, h, kItemHead);
}

void StagedWrites::PutHead(char tag, int file, uint32_t length, uint64_t offset) {
  PutHeadAt(bytes_.Grow(kItemHead), tag, file, length, offset);
}

int StagedWrites::FileToWrite(const std::string& path, int16_t handle, std::size_t size) {
  if (size > UINT32_MAX) return -1;
  // A handle whose file the unit keeps already needs no look at its path.
  int f = FileOfHandle(path, handle);
  if (f < 0) {
    if (folder_.empty() || !path.starts_with(folder_)) return -1;
    std::string_view name = std::string_view(path).substr(folder_.size());
    if (!IsDataFileName(name)) return -1;
    // Not among the unit's files (FileOfHandle looked): made known without a second search.
    f = AddFile(name);
    if (handle > 0 && static_cast<std::size_t>(handle) < byHandle_.size())
      byHandle_[static_cast<std::size_t>(handle)] = f + 1;
  }
  files_[static_cast<std::size_t>(f)].handle = handle;
  return f;
}

bool StagedWrites::Add(const std::string& path, int16_t handle, uint64_t offset, std::span<const uint8_t> data) {
  const int f = FileToWrite(path, handle, data.size());
  if (f < 0) return false;
  File& file = files_[static_cast<std::size_t>(f)];
  if (offset < file.end && !file.tangled && Replace(f, offset, data)) return true;
  Append(f, offset, data);
  return true;
}

bool StagedWrites::AddRecords(const std::string& path, int16_t handle, std::size_t recordLength,
                              std::span<const int32_t> recordNos, std::span<const uint8_t> data) {
  if (recordNos.empty()) return true;
  const int f = FileToWrite(path, handle, recordLength);
  if (f < 0) return false;
  for (std::size_t i = 0; i < recordNos.size(); ++i) {
    const uint64_t offset = static_cast<uint64_t>(recordNos[i] - 1) * recordLength;
    const std::span<const uint8_t> one = data.subspan(i * recordLength, recordLength);
    const File& file = files_[static_cast<std::size_t>(f)];
    if (offset < file.end && !file.tangled && Replace(f, offset, one)) continue;
    Append(f, offset, one);
  }
  return true;
}

void StagedWrites::Append(int f, uint64_t offset, std::span<const uint8_t> data) {
  File& file = files_[static_cast<std::size_t>(f)];
  const auto length = static_cast<uint32_t>(data.size());
  if (data.size() >= kZeroRun && AllZero(data)) {
    PutHead('Z', f, length, offset);
    file.pieces.push_back({offset, length, 0});
  } else {
    // The head and its bytes in one step: most pieces of a save are a mirror value of
    // four bytes.
    uint8_t* head = bytes_.Grow(kItemHead + data.size());
    PutHeadAt(head, 'W', f, length, offset);
    if (!data.empty()) std::memcpy(head + kItemHead, data.data(), data.size());
    file.pieces.push_back({offset, length, static_cast<std::size_t>(head - bytes_.data()) + kItemHead});
  }
  file.end = std::max(file.end, offset + data.size());
  ++pieces_;
}

bool StagedWrites::Replace(int f, uint64_t offset, std::span<const uint8_t> data) {
  File& file = files_[static_cast<std::size_t>(f)];
  const uint64_t end = offset + data.size();
  // The kept pieces the write falls on; over a run of zero bytes (which keeps no bytes
  // to write into), over too many, or in a file of too many pieces to look through,
  // the write is kept after them instead and the file's pieces are applied in the
  // order written from then on.
  thread_local std::vector<std::size_t> hit;
  hit.clear();
  if (file.pieces.size() > kMostScanned) {
    file.tangled = true;
    return false;
  }
  for (std::size_t i = 0; i < file.pieces.size(); ++i) {
    const Piece& p = file.pieces[i];
    if (p.offset >= end || p.offset + p.length <= offset) continue;
    if (p.at == 0 || hit.size() == kMostReplaced) {
      file.tangled = true;
      return false;
    }
    hit.push_back(i);
  }
  if (hit.empty()) return false;
  std::sort(hit.begin(), hit.end(), [&](std::size_t a, std::size_t b) {
    return file.pieces[a].offset < file.pieces[b].offset;
  });
  // The bytes the unit keeps already are replaced where they lie; only the rest of the
  // write is kept anew. (The pieces of a file never overlap until it is tangled.)
  uint64_t next = offset;
  for (std::size_t i : hit) {
    const Piece p = file.pieces[i];
    const uint64_t lo = std::max(offset, p.offset), hi = std::min(end, p.offset + p.length);
    if (lo > next) Append(f, next, data.subspan(static_cast<std::size_t>(next - offset), static_cast<std::size_t>(lo - next)));
    std::memcpy(bytes_.data() + p.at + (lo - p.offset), data.data() + (lo - offset), static_cast<std::size_t>(hi - lo));
    next = hi;
  }
  if (next < end) Append(f, next, data.subspan(static_cast<std::size_t>(next - offset)));
  return true;
}

bool StagedWrites::Lend(const std::string& path, int16_t handle, uint64_t offset, std::span<const uint8_t> data) {
  const int f = FileToWrite(path, handle, data.size());
  if (f < 0) return false;
  File& file = files_[static_cast<std::size_t>(f)];
  // Bytes the caller keeps cannot be written over: a later write to them is kept
  // after them, in order.
  file.tangled = true;
  const auto length = static_cast<uint32_t>(data.size());
  PutHead('W', f, length, offset);
  lent_.push_back({bytes_.size(), data});
  lentBytes_ += data.size();
  file.pieces.push_back({offset, length, 0, data.data()});
  file.end = std::max(file.end, offset + data.size());
  ++pieces_;
  return true;
}

std::vector<std::span<const uint8_t>> StagedWrites::BodyParts() const {
  std::vector<std::span<const uint8_t>> parts;
  std::size_t from = kHeaderRoom;
  for (const Lent& l : lent_) {
    if (l.at > from) parts.emplace_back(bytes_.data() + from, l.at - from);
    if (!l.bytes.empty()) parts.push_back(l.bytes);
    from = l.at;
  }
  if (bytes_.size() > from || parts.empty()) parts.emplace_back(bytes_.data() + from, bytes_.size() - from);
  return parts;
}

bool StagedWrites::SetLength(const std::string& path, int16_t handle, uint64_t length) {
  if (folder_.empty() || !path.starts_with(folder_)) return false;
  std::string_view name = std::string_view(path).substr(folder_.size());
  if (!IsDataFileName(name)) return false;
  const int f = FileOf(name, true);
  File& file = files_[static_cast<std::size_t>(f)];
  file.handle = handle;
  file.length = length;
  PutHead('L', f, 0, length);
  ++pieces_;
  return true;
}

int StagedWrites::FileOfHandle(const std::string& path, int16_t handle) {
  const bool cached = handle > 0 && static_cast<std::size_t>(handle) < byHandle_.size();
  // Files already looked through for this handle: none of them was its file.
  std::size_t from = 0;
  if (cached) {
    // A file number, or "none among the first -v - 1 files".
    const int32_t v = byHandle_[static_cast<std::size_t>(handle)];
    if (v > 0) return v - 1;
    if (v < 0) {
      from = static_cast<std::size_t>(-v - 1);
      if (from == used_) return -1;
      if (from > used_) from = 0;  // asked before the unit's files were read back anew
    }
  }
  int f = -1;
  if (!folder_.empty() && path.starts_with(folder_))
    f = FileOf(std::string_view(path).substr(folder_.size()), false, from);
  if (cached) byHandle_[static_cast<std::size_t>(handle)] = f < 0 ? -static_cast<int32_t>(used_) - 1 : f + 1;
  return f;
}

void StagedWrites::Overlay(const std::string& path, int16_t handle, uint64_t offset, std::span<uint8_t> buf,
                           std::size_t& got) {
  if (used_ == 0) return;
  int f = FileOfHandle(path, handle);
  if (f < 0) return;
  const File* file = &files_[static_cast<std::size_t>(f)];
  const uint64_t end = offset + buf.size();
  for (const Piece& p : file->pieces) {
    uint64_t lo = std::max(offset, p.offset), hi = std::min(end, p.offset + p.length);
    if (lo >= hi) continue;
    auto to = static_cast<std::size_t>(lo - offset), n = static_cast<std::size_t>(hi - lo);
    // Bytes between what the file gave and this write read as zero, as a file
    // extended by the write would.
    if (to > got) std::memset(buf.data() + got, 0, to - got);
    if (IsZero(p)) {
      std::memset(buf.data() + to, 0, n);
    } else {
      std::memcpy(buf.data() + to, DataOf(p) + (lo - p.offset), n);
    }
    got = std::max(got, to + n);
  }
}

uint64_t StagedWrites::EndOf(const std::string& path, int16_t handle) {
  int f = FileOfHandle(path, handle);
  return f < 0 ? 0 : files_[static_cast<std::size_t>(f)].end;
}

bool StagedWrites::Load(std::span<const uint8_t> body) {
  std::span<uint8_t> room = LoadRoom(body.size());
  if (!body.empty()) std::memcpy(room.data(), body.data(), body.size());
  return LoadFromRoom();
}

std::span<uint8_t> StagedWrites::LoadRoom(std::size_t size) {
  used_ = 0;
  pieces_ = 0;
  lent_.clear();
  lentBytes_ = 0;
  bytes_.clear();
  std::memset(bytes_.Grow(kHeaderRoom), 0, kHeaderRoom);
  return {bytes_.Grow(size), size};
}

bool StagedWrites::LoadFromRoom() {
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
      if (f != used_ || bytes_.size() - at < length) return false;
      std::string name(reinterpret_cast<const char*>(bytes_.data() + at), length);
      // The journal names the files it writes: only the suite's own data files.
      if (!IsDataFileName(name) || FileOf(name, false) >= 0) return false;
      NewFile(name);
      at += length;
      continue;
    }
    if ((tag != 'W' && tag != 'Z' && tag != 'L') || f >= used_ || offset > (uint64_t{1} << 48)) return false;
    File& file = files_[f];
    if (tag == 'L') {
      file.length = offset;
      ++pieces_;
      continue;
    }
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
