/*
 * Models one search table in memory as three byte vectors, for entries, mirror and directory, with
 * a0 counting the directory records in use and a1 the block regions handed out. Entries are sorted
 * within blocks of up to 200 slots, and a party's mirror holds its entry's slot. A change finds
 * the old slot, locates its block, removes the entry and inserts the new one, which picks a block,
 * then a slot, and shifts or splits. Each shift renumbers the mirrors, so the caller must keep
 * ledgerCount up to date.
 */
#include "ReferenceModel.h"

#include <cstring>

#include "common/Cp932.h"
#include "common/Text.h"

namespace krt::test {
namespace {

// Keys are compared as this stored text, already cut to the field width, converted from CP932 and
// trimmed.
std::string FieldOf(std::span<const uint8_t> rec, TextField f) {
  std::string raw(reinterpret_cast<const char*>(rec.data() + f.offset), f.width);
  return FieldText(FromCp932(raw), kTrimBoth);
}

// Plain decimal numbers with an optional sign and up to four decimals.
bool Number(const std::string& text, int64_t& out) {
  std::string t = TrimSpaces(text);
  std::size_t i = 0;
  bool neg = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
  std::string whole, frac;
  while (i < t.size() && isdigit(static_cast<unsigned char>(t[i]))) whole += t[i++];
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isdigit(static_cast<unsigned char>(t[i]))) frac += t[i++];
  }
  if (i != t.size() || (whole.empty() && frac.empty()) || frac.size() > 4 || whole.size() > 14) return false;
  while (frac.size() < 4) frac += '0';
  // The value is held in ten-thousandths: "12.5" gives 12 * 10000 + 5000 = 125000. The limit of 14
  // whole digits keeps the result below 10^18, inside int64_t.
  out = (whole.empty() ? 0 : std::stoll(whole)) * 10000 + std::stoll(frac);
  if (neg) out = -out;
  return true;
}

void CopyText(std::span<uint8_t> to, TextField tf, std::span<const uint8_t> from, TextField ff) {
  // A width of zero marks a field the table does not have, such as the sub-keys of a table without
  // a composite key.
  if (tf.width == 0 || ff.width == 0) return;
  std::memcpy(to.data() + tf.offset, from.data() + ff.offset, std::min(tf.width, ff.width));
}

// Records are numbered from 1. One past the end of the vector reads as zeros, so a mirror never
// written gives slot 0, meaning no entry.
template <std::size_t N>
void Read(const std::vector<uint8_t>& file, int32_t n, PackedRecord<N>& rec) {
  rec.Clear();
  std::size_t off = static_cast<std::size_t>(n - 1) * N;
  for (std::size_t i = 0; i < N && off + i < file.size(); ++i) rec.Bytes()[i] = file[off + i];
}

// The vector grows just far enough for this record, with zeros in any gap: a first entry in slot
// 101 leaves 100 blank ones before it. Lengths count too when compared with the files.
template <std::size_t N>
void Write(std::vector<uint8_t>& file, int32_t n, const PackedRecord<N>& rec) {
  std::size_t off = static_cast<std::size_t>(n - 1) * N;
  if (file.size() < off + N) file.resize(off + N, 0);
  std::memcpy(file.data() + off, rec.Bytes().data(), N);
}

}  // namespace

ModelTable::Key ModelTable::TextKey(const std::string& text) const {
  Key k;
  if (desc_.order == KeyOrder::kNumeric) {
    k.numeric = true;
    // Text that is no number counts as 0, so an empty key sorts level with "0" and after negative
    // values.
    if (!Number(text, k.value)) k.value = 0;
  } else {
    k.text = text;
  }
  return k;
}

ModelTable::Key ModelTable::EntryKey(const SearchKeyEntry& e) const {
  std::string t = FieldOf(e.Bytes(), desc_.key);
  if (desc_.compositeKey) t += " " + FieldOf(e.Bytes(), desc_.subKeyA) + " " + FieldOf(e.Bytes(), desc_.subKeyB);
  return TextKey(t);
}

ModelTable::Key ModelTable::DirFirst(const SearchDirEntry& d) const {
  std::string t = FieldOf(d.Bytes(), desc_.firstKey);
  if (desc_.compositeKey)
    t += " " + FieldOf(d.Bytes(), desc_.firstSubKeyA) + " " + FieldOf(d.Bytes(), desc_.firstSubKeyB);
  return TextKey(t);
}

ModelTable::Key ModelTable::DirLast(const SearchDirEntry& d) const {
  std::string t = FieldOf(d.Bytes(), desc_.lastKey);
  if (desc_.compositeKey)
    t += " " + FieldOf(d.Bytes(), desc_.lastSubKeyA) + " " + FieldOf(d.Bytes(), desc_.lastSubKeyB);
  return TextKey(t);
}

int ModelTable::Cmp(const Key& a, const Key& b) {
  if (a.numeric) return a.value < b.value ? -1 : a.value > b.value ? 1 : 0;
  return a.text < b.text ? -1 : a.text > b.text ? 1 : 0;
}

SearchKeyEntry ModelTable::E(int32_t slot) const {
  SearchKeyEntry e;
  Read(key, slot, e);
  return e;
}
void ModelTable::PutE(int32_t slot, const SearchKeyEntry& e) { Write(key, slot, e); }
SearchDirEntry ModelTable::D(int32_t d) const {
  SearchDirEntry r;
  Read(dir, d, r);
  return r;
}
void ModelTable::PutD(int32_t d, const SearchDirEntry& rec) { Write(dir, d, rec); }
void ModelTable::PutM(int32_t r, int32_t slot) {
  SearchMirrorEntry m;
  m.Set(SearchMirrorEntry::slot, slot);
  Write(mirror, r, m);
}
int32_t ModelTable::MirrorOf(int32_t r) const {
  SearchMirrorEntry m;
  Read(mirror, r, m);
  return m.Get(SearchMirrorEntry::slot);
}
int32_t ModelTable::First(const SearchDirEntry& d) const { return d.Get(desc_.firstSlot); }
int32_t ModelTable::Last(const SearchDirEntry& d) const { return d.Get(desc_.lastSlot); }
// An unused directory record has first slot 0, and the plain difference would count one entry in
// it.
int32_t ModelTable::Count(const SearchDirEntry& d) const { return First(d) == 0 ? 0 : Last(d) - First(d) + 1; }

void ModelTable::FirstKeyFrom(SearchDirEntry& d, const SearchKeyEntry& e) const {
  CopyText(d.Bytes(), desc_.firstKey, e.Bytes(), desc_.key);
  CopyText(d.Bytes(), desc_.firstSubKeyA, e.Bytes(), desc_.subKeyA);
  CopyText(d.Bytes(), desc_.firstSubKeyB, e.Bytes(), desc_.subKeyB);
}
void ModelTable::LastKeyFrom(SearchDirEntry& d, const SearchKeyEntry& e) const {
  CopyText(d.Bytes(), desc_.lastKey, e.Bytes(), desc_.key);
  CopyText(d.Bytes(), desc_.lastSubKeyA, e.Bytes(), desc_.subKeyA);
  CopyText(d.Bytes(), desc_.lastSubKeyB, e.Bytes(), desc_.subKeyB);
}

// Binary search with the walks over equal keys, one entry read per probe.
int32_t ModelTable::FindK(int32_t d, const Key& c) {
  SearchDirEntry rec = D(d);
  int32_t first = First(rec), last = Last(rec), n = Count(rec);
  if (n <= 0) return first;
  int32_t lo = 1, hi = n, mid = 0;
  bool hit = false, up = false;
  do {
    mid = (lo + hi) / 2;
    int k = Cmp(EntryKey(E(first + mid - 1)), c);
    if (k == 0) {
      hit = true;
      break;
    }
    if (k < 0) {
      lo = mid + 1;
      up = true;
    } else {
      hi = mid - 1;
      up = false;
    }
  } while (lo <= hi);
  if (!hit && up) {
    ++mid;
    if (mid <= n && Cmp(EntryKey(E(first + mid - 1)), c) == 0) hit = true;
  }
  if (hit) {
    while (mid <= n && Cmp(EntryKey(E(first + mid - 1)), c) == 0) ++mid;
    // A run of equal keys filling the block to slot 200 would give the slot after its region, 301
    // for a block at 101. The last slot, 300, is returned instead, and InsertAfter then works
    // inside the block.
    if (mid > 200) mid = n;
    return first + mid - 1;
  }
  // No equal entry: step down to one below c, then up to the first above it. With keys 10, 20, 20,
  // 30 in slots 101 to 104, 25 gets slot 104; past the end the answer is last + 1.
  for (;;) {
    if (mid <= 1) return first;
    --mid;
    if (Cmp(c, EntryKey(E(first + mid - 1))) > 0) break;
  }
  for (;;) {
    if (mid + 1 > n) return last + 1;
    ++mid;
    if (Cmp(c, EntryKey(E(first + mid - 1))) < 0) return first + mid - 1;
  }
}

int32_t ModelTable::FindBlockK(const Key& c) {
  int32_t n = a0;
  if (n <= 0) return 0;
  int32_t lo = 1, hi = n, mid = 0;
  bool hit = false, up = false;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    SearchDirEntry r = D(mid);
    Key f = DirFirst(r), l = DirLast(r);
    if (Cmp(f, c) == 0 || (Cmp(f, c) < 0 && Cmp(l, c) >= 0)) {
      hit = true;
      break;
    }
    if (Cmp(f, c) < 0) {
      lo = mid + 1;
      up = true;
    } else {
      hi = mid - 1;
      up = false;
    }
  }
  if (!hit && up) ++mid;
  if (mid > n) return n;
  if (Cmp(DirFirst(D(mid)), c) > 0) {
    for (int32_t d = mid - 1; d >= 1; --d)
      if (Cmp(DirFirst(D(d)), c) <= 0) return d;
    return 1;
  }
  // The walk passes blocks that start at or below c but stops short of the last one. With three
  // blocks that all start with the empty key, the search hits block 2, j stays at 3 and the answer
  // is 2.
  int32_t j = mid + 1;
  while (j < n && Cmp(DirFirst(D(j)), c) <= 0) ++j;
  return j - 1;
}

int32_t ModelTable::FindPosK(const Key& c) {
  int32_t n = a0;
  if (n <= 0) return 1;
  auto holds = [&](int32_t d) {
    SearchDirEntry r = D(d);
    return Cmp(DirFirst(r), c) <= 0 && Cmp(c, DirLast(r)) <= 0;
  };
  auto below = [&](int32_t d) {
    SearchDirEntry r = D(d);
    return Cmp(c, DirFirst(r)) >= 0 && Cmp(c, DirLast(r)) > 0;
  };
  auto above = [&](int32_t d) { return Cmp(c, DirFirst(D(d))) < 0; };
  int32_t lo = 1, hi = n, mid = 0;
  bool hit = false, up = false;
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    if (holds(mid)) {
      hit = true;
      break;
    }
    if (below(mid)) {
      lo = mid + 1;
      up = true;
    } else {
      hi = mid - 1;
      up = false;
    }
  }
  if (!hit && up) {
    ++mid;
    if (mid <= n && holds(mid)) hit = true;
  }
  if (hit) {
    while (mid <= n && holds(mid)) ++mid;
    // One holding block puts the new record after it; a run of them puts it before the run's last.
    // If block 1 is all empty keys and block 2 runs from empty to "5", an empty key gets position
    // 2, ahead of the "5".
    int32_t r = mid - 1;
    if (r >= 2 && holds(r - 1)) return r;
    return r + 1;
  }
  for (;;) {
    if (mid <= 1) return 1;
    --mid;
    if (below(mid)) break;
  }
  for (;;) {
    if (mid + 1 > n) return n + 1;
    ++mid;
    if (above(mid)) return mid;
  }
}

int32_t ModelTable::FindBlock(const std::string& text) { return FindBlockK(TextKey(text)); }
int32_t ModelTable::Find(int32_t d, const std::string& text) { return FindK(d, TextKey(text)); }
int32_t ModelTable::FindPos(const std::string& text) { return FindPosK(TextKey(text)); }

int32_t ModelTable::Locate(int32_t slot) {
  if (a0 <= 0 || slot < 1) return 0;
  SearchKeyEntry e = E(slot);
  int32_t pos = FindPosK(TextKey(FieldOf(e.Bytes(), desc_.key)));
  if (pos > a0) pos = a0;
  // The key only chooses where the scan starts. The slot range decides, and all blocks are tried,
  // so 0 means that no block holds the slot, as for slot 150 when the block ends at 104.
  Key k = EntryKey(e);
  int32_t s = pos;
  for (int32_t d = pos; d >= 1; --d) {
    int c = Cmp(k, DirFirst(D(d)));
    if (c > 0) {
      s = d;
      break;
    }
    if (c == 0) s = d;
  }
  auto holdsSlot = [&](int32_t d) {
    SearchDirEntry r = D(d);
    return First(r) != 0 && First(r) <= slot && slot <= Last(r);
  };
  for (int32_t d = s; d <= a0; ++d)
    if (holdsSlot(d)) return d;
  for (int32_t d = 1; d < s; ++d)
    if (holdsSlot(d)) return d;
  return 0;
}

// One pass moves each mirror at most once. Callers set the mirror of the entry they place
// afterwards, or it would be shifted along with the others.
void ModelTable::Renumber(int32_t lo, int32_t hi, int delta, int32_t zeroAt) {
  for (int32_t r = 1; r <= ledgerCount; ++r) {
    int32_t v = MirrorOf(r);
    if (zeroAt != 0 && v == zeroAt) {
      PutM(r, 0);
    } else if (v >= lo && v <= hi && v != 0) {
      PutM(r, v + delta);
    }
  }
}

// Works from the top down so that no record is overwritten before it is copied. It runs to a1, not
// a0, so blank records left by emptied blocks move too and the directory grows to a1 + 1 records.
void ModelTable::RecordGap(int32_t p) {
  for (int32_t d = a1; d >= p; --d) PutD(d + 1, D(d));
}

// Needs a free slot after the last entry. Slot p keeps its old content until the caller writes it,
// and the directory record is the caller's to update.
void ModelTable::InsertAt(int32_t d, int32_t p) {
  int32_t last = Last(D(d));
  for (int32_t s = last; s >= p; --s) PutE(s + 1, E(s));
  Renumber(p, last, 1, 0);
}

// For a full block: the last entry is overwritten, so the caller must hold a copy. Its mirror is
// moved past the block unless already set elsewhere, and the caller must set it again.
void ModelTable::InsertAfter(int32_t d, int32_t p) {
  int32_t last = Last(D(d));
  for (int32_t s = last - 1; s >= p; --s) PutE(s + 1, E(s));
  Renumber(p, last, 1, 0);
}

void ModelTable::Remove(int32_t p, int32_t d) {
  SearchDirEntry rec = D(d);
  int32_t last = Last(rec);
  for (int32_t s = p + 1; s <= last; ++s) PutE(s - 1, E(s));
  PutE(last, SearchKeyEntry{});
  Renumber(p + 1, last, -1, p);
  rec = D(d);
  // A block losing its only entry leaves the directory, but a1 stays, so its region is not handed
  // out by the next split. Otherwise only the last slot changes; the stored first and last keys
  // may then span more than the entries.
  if (First(rec) == Last(rec)) {
    for (int32_t e = d + 1; e <= a0; ++e) PutD(e - 1, D(e));
    PutD(a0, SearchDirEntry{});
    --a0;
  } else {
    rec.Set(desc_.lastSlot, last - 1);
    PutD(d, rec);
  }
}

void ModelTable::InsertInto(int32_t d, const SearchKeyEntry& e, int32_t r) {
  int32_t p = FindK(d, EntryKey(e));
  InsertAt(d, p);
  PutE(p, e);
  PutM(r, p);
  SearchDirEntry rec = D(d);
  if (p == First(rec)) FirstKeyFrom(rec, e);
  // Last(rec) is still the old last slot here, so p lies beyond it only when e became the new last
  // entry.
  if (p > Last(rec)) LastKeyFrom(rec, e);
  rec.Set(desc_.lastSlot, Last(rec) + 1);
  PutD(d, rec);
}

void ModelTable::Insert(const SearchKeyEntry& e, int32_t r) {
  Key c = EntryKey(e);
  auto newRecord = [&](int32_t slot, const SearchKeyEntry& from) {
    SearchDirEntry n;
    n.Set(desc_.firstSlot, slot);
    n.Set(desc_.lastSlot, slot);
    FirstKeyFrom(n, from);
    LastKeyFrom(n, from);
    return n;
  };
  int32_t d = FindBlockK(c);
  if (d == 0) {
    PutD(1, newRecord(101, e));
    d = 1;
  }
  SearchDirEntry rec = D(d);
  if (a0 == 0) {
    a0 = a1 = 1;
    PutE(101, e);
    PutM(r, 101);
    return;
  }
  int32_t n = Count(rec);
  // Splitting a block that has no room: e alone to the new block b, or the block's
  // last entry to b and e into the block.
  auto split = [&](int32_t b) {
    // The block's record must be stored before InsertInto, which reads it again. An e equal to the
    // last entry goes out to b, so equal keys stay in order of arrival.
    SearchKeyEntry L = E(Last(rec));
    if (Cmp(c, EntryKey(L)) >= 0) {
      PutE(b, e);
      PutM(r, b);
      LastKeyFrom(rec, L);
      PutD(d, rec);
      return newRecord(b, e);
    }
    PutE(b, L);
    PutM(L.Get(desc_.recordNo), b);
    PutE(Last(rec), SearchKeyEntry{});
    rec.Set(desc_.lastSlot, Last(rec) - 1);
    LastKeyFrom(rec, E(Last(rec)));
    PutD(d, rec);
    InsertInto(d, e, r);
    return newRecord(b, L);
  };
  // The last block splits at 100 entries, the others hold up to 200. With ascending keys the 101st
  // goes alone to the region at 200 * 2 - 99 = 301, leaving block 1 half empty for later keys.
  if (d == a0 && n >= 100) {
    ++a0;
    ++a1;
    SearchDirEntry nb = split(200 * a1 - 99);
    PutD(a0, nb);
    return;
  }
  if ((d == a0 && n < 100) || (d != a0 && n < 200)) {
    InsertInto(d, e, r);
    return;
  }
  // Block d is full. Earlier blocks that end with the same key can take e at their end without
  // breaking the order, so the nearest one with room is used.
  for (int32_t j = d;;) {
    SearchDirEntry rj = D(j);
    if (Cmp(DirLast(rj), c) != 0) break;
    if (Count(rj) < 200) {
      InsertInto(j, e, r);
      return;
    }
    if (j == 1) break;
    --j;
  }
  SearchDirEntry next = D(d + 1);
  if (First(next) == 0 && Last(next) == 0) {
    ++a1;
    SearchDirEntry nb = split(200 * a1 - 99);
    PutD(d + 1, nb);
    return;
  }
  SearchKeyEntry L = E(Last(rec));
  if (Count(next) >= 200) {
    // Unlike in split, an e equal to L stays and L is carried out.
    bool eOut = Cmp(EntryKey(L), c) < 0;
    SearchKeyEntry carried = eOut ? e : L, kept = eOut ? L : e;
    // Placed among the existing blocks, before the new one is counted.
    int32_t q = FindPosK(EntryKey(carried));
    ++a0;
    ++a1;
    int32_t b = 200 * a1 - 99;
    PutE(b, carried);
    PutM(carried.Get(desc_.recordNo), b);
    RecordGap(q);
    PutD(q, newRecord(b, carried));
    // A record inserted at or before d has pushed the full block one position further.
    if (q <= d) ++d;
    int32_t p = FindK(d, EntryKey(kept));
    InsertAfter(d, p);
    PutE(p, kept);
    // Set after InsertAfter, because when L is the one kept, the renumbering has just moved its
    // mirror past the block.
    PutM(kept.Get(desc_.recordNo), p);
    rec = D(d);
    if (p == First(rec)) FirstKeyFrom(rec, kept);
    LastKeyFrom(rec, E(Last(rec)));
    PutD(d, rec);
    return;
  }
  SearchKeyEntry carried = e;
  if (Cmp(EntryKey(L), c) > 0) {
    carried = L;
    int32_t p = FindK(d, c);
    InsertAfter(d, p);
    PutE(p, e);
    PutM(r, p);
    rec = D(d);
    if (p == First(rec)) FirstKeyFrom(rec, e);
    LastKeyFrom(rec, E(Last(rec)));
    PutD(d, rec);
  } else {
    LastKeyFrom(rec, L);
    PutD(d, rec);
  }
  // The carried key is not above the next block's first key, so it becomes the first key even
  // where FindK places it behind entries equal to it.
  int32_t p2 = FindK(d + 1, EntryKey(carried));
  InsertAt(d + 1, p2);
  PutE(p2, carried);
  PutM(carried.Get(desc_.recordNo), p2);
  SearchDirEntry r2 = D(d + 1);
  FirstKeyFrom(r2, carried);
  r2.Set(desc_.lastSlot, Last(r2) + 1);
  PutD(d + 1, r2);
}

bool ModelTable::Update(const std::string& oldText, const SearchKeyEntry& e, int32_t r) {
  int32_t s = MirrorOf(r);
  if (s != 0) {
    std::string newText = FieldOf(e.Bytes(), desc_.key);
    if (desc_.compositeKey)
      newText += " " + FieldOf(e.Bytes(), desc_.subKeyA) + " " + FieldOf(e.Bytes(), desc_.subKeyB);
    // Equal text means the position holds, but the rest of the entry may have changed, so it is
    // rewritten in place. The texts are compared even in a numeric table, where "1" and "1.0"
    // count as a change.
    if (oldText == newText) {
      PutE(s, e);
      return true;
    }
    int32_t d = Locate(s);
    if (d == 0) return false;
    Remove(s, d);
  }
  Insert(e, r);
  return true;
}

// Even an unchanged key is taken out and inserted again, which places the entry behind those equal
// to it. A slot no block holds returns false before anything is changed.
bool ModelTable::Move(int32_t oldSlot, const SearchKeyEntry& e) {
  if (oldSlot != 0) {
    int32_t d = Locate(oldSlot);
    if (d == 0) return false;
    Remove(oldSlot, d);
  }
  Insert(e, e.Get(desc_.recordNo));
  return true;
}

bool ModelTable::RemoveRecord(int32_t r) {
  int32_t s = MirrorOf(r);
  if (s == 0) return false;
  int32_t d = Locate(s);
  if (d == 0) return false;
  Remove(s, d);
  return true;
}

// Only the mark changes; the entry keeps its slot, and its mirror and block stay as they are.
void ModelTable::MarkDeleted(int32_t r) {
  int32_t s = MirrorOf(r);
  if (s == 0) return;
  SearchKeyEntry e = E(s);
  e.Bytes()[desc_.deleted.offset] = 1;
  PutE(s, e);
}

}  // namespace krt::test
