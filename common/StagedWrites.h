#pragma once
// The writes of one write unit, kept in memory until the unit commits: each record a
// statement wrote, with the file (by its name in the data folder) and the offset, in
// the order written. The bytes are laid out as the ledger's journal stores them, so
// the journal is this buffer behind a header. While a unit is open the file store
// keeps every write here instead of writing it (FileStore::SetStaging), and its reads
// and lengths see what is kept for their file.
//
// The journal body is a sequence of items, each a 16-byte head and its bytes:
//   'F'  a file: the head's length is that of the name that follows; files are
//        numbered from 0 in the order they first appear
//   'W'  bytes written: file number, length, offset, then the bytes
//   'Z'  zero bytes written (a file extended with blank records): no bytes follow
//   'L'  the file's length once the unit is applied (its offset field): the file is cut
//        or extended to it after the unit's writes to it; no bytes follow
// Numbers are little-endian.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace krt {

class StagedWrites {
 public:
  static constexpr std::size_t kItemHead = 16;
  // An item's head (tag, file number, length, offset) as the journal holds it.
  static void PutHeadAt(uint8_t* at, char tag, int file, uint32_t length, uint64_t offset);
  // Room the journal's header takes before the body in the same buffer.
  static constexpr std::size_t kHeaderRoom = 32;

  // `folder` is the data folder (ending in "/"); only its files can be kept.
  void Reset(const std::string& folder, int owner);
  int Owner() const { return owner_; }
  bool Empty() const { return pieces_ == 0; }

  // Keeps a write. False for a file outside the data folder (nothing kept then).
  // `handle` is the handle that wrote, used again when the unit applies its writes.
  // Bytes the unit keeps already are replaced where they are kept, so the journal
  // holds each byte range once and the pieces of a file do not overlap (but for a
  // write over a run of zero bytes, after which the file is tangled: its pieces are
  // kept and applied in the order written).
  bool Add(const std::string& path, int16_t handle, uint64_t offset, std::span<const uint8_t> data);
  // The same for records of one file, record recordNos[i] from the i-th `recordLength`
  // bytes of `data`, as Add of each in turn (the mirror values a flush writes: the file
  // is looked for once, not at every value).
  bool AddRecords(const std::string& path, int16_t handle, std::size_t recordLength, std::span<const int32_t> recordNos,
                  std::span<const uint8_t> data);
  // Keeps a write whose bytes stay where they are: the caller keeps them unchanged
  // until the unit has ended. For a unit that replaces whole files (the rebuild of
  // search tables), whose bytes would otherwise be held twice. The bytes are written
  // to the journal and to the file from there; the pieces are kept in the order
  // written. False for a file outside the data folder, or bytes longer than an item
  // can hold.
  bool Lend(const std::string& path, int16_t handle, uint64_t offset, std::span<const uint8_t> data);
  // The file ends at `length` once the unit is applied: it is cut (or extended with
  // zeros) to it after the unit's writes to it. For a unit that replaces whole files
  // (the rebuild of search tables): reads and lengths inside the unit do not see the cut.
  // False for a file outside the data folder.
  bool SetLength(const std::string& path, int16_t handle, uint64_t length);
  // What a read of the file sees: `buf` holds what the file gave (`got` bytes); the
  // kept writes that fall into it are laid over it, and `got` grows when they reach
  // past the file's end (the bytes between read as zero).
  void Overlay(const std::string& path, int16_t handle, uint64_t offset, std::span<uint8_t> buf, std::size_t& got);
  // The handle was closed: what was learnt of its file is forgotten.
  void ForgetHandle(int16_t handle) {
    if (handle > 0 && static_cast<std::size_t>(handle) < byHandle_.size()) byHandle_[static_cast<std::size_t>(handle)] = 0;
  }
  // The end of the file's furthest kept write; 0 when none is kept.
  uint64_t EndOf(const std::string& path, int16_t handle);

  // The journal as it is written: kHeaderRoom bytes of room for the header, then the
  // body. The header's room is the buffer's first bytes.
  std::span<uint8_t> Header() { return {bytes_.data(), kHeaderRoom}; }
  // Bytes the buffer holds in memory, used or not (lent bytes are not counted).
  std::size_t Capacity() const { return bytes_.capacity(); }
  // The body in the order it is written: runs of the buffer with the lent bytes
  // between them. One part when nothing was lent.
  std::vector<std::span<const uint8_t>> BodyParts() const;
  uint64_t BodyLength() const { return bytes_.size() - kHeaderRoom + lentBytes_; }

  // Reads a journal body back into the buffer (a replay); false when it is not a
  // well-formed sequence of items or names a file that is no data file of the suite.
  bool Load(std::span<const uint8_t> body);
  // The same in two steps without a second copy of the body: room for `size` bytes,
  // to be filled by the caller, then read as a body.
  std::span<uint8_t> LoadRoom(std::size_t size);
  bool LoadFromRoom();

  struct Piece {
    uint64_t offset;
    uint32_t length;
    std::size_t at;  // index of the bytes in the buffer; 0 for zero bytes and lent ones
    const uint8_t* lent = nullptr;  // bytes the caller keeps (Lend)
  };
  static bool IsZero(const Piece& p) { return p.at == 0 && p.lent == nullptr; }
  // The bytes of a piece that holds some (not a zero run).
  const uint8_t* DataOf(const Piece& p) const { return p.lent ? p.lent : bytes_.data() + p.at; }
  static constexpr uint64_t kNoLength = UINT64_MAX;
  struct File {
    std::string name;  // in the data folder
    int16_t handle = 0;
    uint64_t end = 0;
    uint64_t length = kNoLength;  // set by SetLength
    bool tangled = false;
    std::vector<Piece> pieces;  // in the order written
    uint64_t print = 0;         // NamePrint(name)
  };
  std::span<const File> Files() const { return {files_.data(), used_}; }
  const uint8_t* At(std::size_t index) const { return bytes_.data() + index; }
  const std::string& Folder() const { return folder_; }

  // Units that joined this one and are still open, and whether one of them was
  // abandoned (the unit then writes nothing).
  int joins = 0;
  bool spoiled = false;

 private:
  // The unit's file of that name, looked for from the from-th on; -1 where none is (made
  // known where `add`).
  int FileOf(std::string_view name, bool add, std::size_t from = 0);
  // A number that equal names share, for looking through the unit's files without
  // comparing each name (a save asks after some hundred handles, most of them not yet
  // among a unit's files).
  static uint64_t NamePrint(std::string_view name);
  // A file not yet among the unit's: its item written, its number given.
  int AddFile(std::string_view name);
  int NewFile(std::string_view name);
  // The file a handle writes to, -1 when the unit keeps nothing of it (remembered per
  // handle: a save reads and writes the same few handles hundreds of times).
  int FileOfHandle(const std::string& path, int16_t handle);
  // The file a write of `size` bytes through the handle goes to, made known where it is
  // new; -1 for a path outside the data folder or no data file, or bytes longer than an
  // item holds.
  int FileToWrite(const std::string& path, int16_t handle, std::size_t size);
  void PutHead(char tag, int file, uint32_t length, uint64_t offset);
  void Append(int file, uint64_t offset, std::span<const uint8_t> data);
  // Writes over kept bytes in place; false (nothing done) where the write meets no kept
  // piece or cannot be laid over them.
  bool Replace(int file, uint64_t offset, std::span<const uint8_t> data);
  static constexpr std::size_t kMostReplaced = 64;
  static constexpr std::size_t kMostScanned = 4096;

  std::string folder_;
  int owner_ = -1;
  // Bytes that grow without being cleared first: what is added is written at once.
  class ByteBuffer {
   public:
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    void clear() { size_ = 0; }
    uint8_t* Grow(std::size_t n) {
      if (size_ + n > capacity_) {
        std::size_t c = std::max<std::size_t>(2 * capacity_, std::max<std::size_t>(size_ + n, 64 * 1024));
        std::unique_ptr<uint8_t[]> bigger(new uint8_t[c]);
        if (size_ > 0) std::memcpy(bigger.get(), data_.get(), size_);
        data_ = std::move(bigger);
        capacity_ = c;
      }
      uint8_t* at = data_.get() + size_;
      size_ += n;
      return at;
    }
    void Append(const uint8_t* from, std::size_t n) {
      if (n > 0) std::memcpy(Grow(n), from, n);
    }

   private:
    std::unique_ptr<uint8_t[]> data_;
    std::size_t size_ = 0, capacity_ = 0;
  };
  ByteBuffer bytes_;
  // Lent bytes, each after the buffer's first `at` bytes in the body.
  struct Lent {
    std::size_t at;
    std::span<const uint8_t> bytes;
  };
  std::vector<Lent> lent_;
  uint64_t lentBytes_ = 0;
  std::vector<File> files_;  // the first used_ are this unit's
  std::size_t used_ = 0;
  std::size_t pieces_ = 0;
  // 0 not asked yet, file + 1, or -(files kept when asked) - 1 for none of those.
  std::vector<int32_t> byHandle_;
};

// Whether a name is one of the suite's data files in the data folder ("TOKUIS3M.KRT").
bool IsDataFileName(std::string_view name);
// Whether every byte is zero, eight words at a time: the blank runs of a rebuild's
// tables are megabytes long.
bool AllZero(std::span<const uint8_t> data);

// Whole files' bytes as a journal's items: runs of data, and the blank runs between
// them (a table's free slots), which the journal keeps without their bytes. A blank run
// shorter than a page stays in its data run (a head costs more); no run is longer than
// a megabyte.
struct ByteRun {
  std::size_t at, size;
  bool blank;
};
std::vector<ByteRun> RunsOf(std::span<const uint8_t> bytes);

}  // namespace krt
