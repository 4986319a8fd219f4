/*
 * Fills folders with reproducible ledger files and SQLite databases with matching rows, so both
 * sides can be timed on equal data. On the ledger side, LedgerWriter appends raw records,
 * SetCounter stores the counts and Data::Rebuild makes the search tables, in that order. On the
 * SQLite side, NewPeer opens one transaction, prepared inserts add the rows and ClosePeer commits.
 * The two sides agree because their generators start from fixed seeds and are asked for the same
 * records in the same order. SavePeer then times single saves, each in a transaction of its own.
 */
#include "bench/BenchFills.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/BenchSupport.h"
#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/Settings.h"
#include "index/WaybillKeys.h"
#include "maintenance/KeyRebuild.h"

namespace krt::bench {
namespace {

using H = WaybillHeadRecord;
using M = KanriMgmtRecord;

// The records of one ledger file written from the first on, in runs of a megabyte.
class LedgerWriter {
 public:
  // A failed open is not reported here; it stays in ok_, makes the later writes do nothing and
  // comes back from Finish.
  LedgerWriter(Session& s, int sl) : s_(s), slot_(sl), length_(static_cast<std::size_t>(SlotInfoOf(sl).recordLength)) {
    int err = 0;
    ok_ = OpenSlot(s, sl, err);
  }
  // Only a safety net for early returns: the result is lost here, so a caller that must know
  // whether the data was written calls Finish itself.
  ~LedgerWriter() { Finish(); }
  // Appends one record to the run, padded with zeros to the slot's record length. The record's
  // bytes must not be longer than that length, or the copy would run past the space just added.
  template <class Record>
  void Add(const Record& rec) {
    const std::size_t at = run_.size();
    run_.resize(at + length_, 0);
    std::copy(rec.Bytes().begin(), rec.Bytes().end(), run_.begin() + static_cast<std::ptrdiff_t>(at));
    ++count_;
    // A run may pass a megabyte by part of a record, since the size is checked only after a whole
    // record is in.
    if (run_.size() >= (1u << 20)) Flush();
  }
  // Writes the last partial run and closes the slot. It may be called repeatedly: open_ lets the
  // work happen once, and later calls just return the same result.
  bool Finish() {
    if (open_) {
      Flush();
      CloseSlot(s_, slot_);
      open_ = false;
    }
    return ok_;
  }

 private:
  void Flush() {
    if (run_.empty()) return;
    // count_ already includes the records in the run, so the run's start is the total length less
    // its own size. With 512-byte records the first run is full at 2048 records and goes to offset
    // 0; the second, at 4096 records, goes to 1048576.
    const uint64_t offset = static_cast<uint64_t>(count_) * length_ - run_.size();
    // After one failure nothing more is written, so a later good write cannot hide a gap.
    ok_ = ok_ && s_.files.PutBytes(s_.Handle(slot_), offset, run_) == kErrNone;
    run_.clear();
  }
  Session& s_;
  int slot_;
  std::size_t length_;
  std::vector<uint8_t> run_;
  int64_t count_ = 0;
  bool ok_ = false, open_ = true;
};

// Changes only the listed fields of one management record: it reads the record, sets each pair of
// field index and value, and writes it back. The kanri slot must be open, which Data's constructor
// sees to.
bool SetCounter(Session& s, int32_t record, std::initializer_list<std::pair<int, int32_t>> values) {
  M rec;
  ReadSlotRecord(s, slot::kKanri, record, rec);
  for (auto [i, v] : values) rec.Set(M::a[static_cast<std::size_t>(i)], v);
  return PutSlotRecord(s, slot::kKanri, record, rec.Bytes()) == kErrNone;
}

// A session on one folder with the kanri slot open, as the counters and rebuilds need it. Check
// ok, or go through Rebuild, which tests it first.
struct Data {
  explicit Data(const std::string& folder) : s(folder) {
    // Straight to the files: a rebuild of a million records as one write unit would
    // journal every table it writes, more than a journal may hold.
    s.Journals = Session::JournalMode::kOff;
    SetDataFolderPaths(s, folder);
    int err = 0;
    ok = OpenSlot(s, slot::kKanri, err);
  }
  // Anything but a completed rebuild counts as failure, and so does a kanri slot that did not
  // open.
  bool Rebuild(DataKind kind) {
    NoProgress quiet;
    return ok && RebuildSearchKeys(s, kind, quiet) == RebuildStatus::kDone;
  }
  Session s;
  bool ok;
};

// Seven digits with leading zeros after the A, so 42 gives "A0000042". The text stays eight
// characters wide up to 9,999,999.
std::string PartyNumber(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "A%07d", i);
  return buf;
}

// Pads on the right: "42" becomes "42" and six spaces. Longer texts pass unchanged, not cut.
std::string EightWide(std::string t) {
  if (t.size() < 8) t.append(8 - t.size(), ' ');
  return t;
}

// A customer as the write-back makes it from a waybill's consignee.
void CustomerOf(const H& h, int i, CustomerRecord& c, CustomerRecord2& c2) {
  // Both records start blank, so nothing from an earlier customer remains when a caller reuses
  // them.
  c = CustomerRecord{};
  c2 = CustomerRecord2{};
  c.Set(CustomerRecord::name, h.Trimmed(H::consigneeName));
  c.Set(CustomerRecord::partyNo, PartyNumber(i));
  c.Set(CustomerRecord::reading, h.Trimmed(H::consigneeReading));
  c2.Set(CustomerRecord2::address[0], h.Trimmed(H::consigneeAddress[0]));
  c2.Set(CustomerRecord2::phone[0], h.Trimmed(H::consigneePhone));
  c2.Set(CustomerRecord2::email, h.Trimmed(H::consigneeEmail));
}

// Customers 1..n from `consignee(i)`, and the 50 requesters, with their counters.
template <class Consignee>
bool WriteParties(Data& d, int n, Consignee consignee) {
  {
    // Two writers advance together, so record i of both files belongs to the same customer. The
    // block ends before the counters and rebuilds, with both slots closed.
    LedgerWriter a(d.s, slot::kCustomer), b(d.s, slot::kCustomer2);
    for (int i = 1; i <= n; ++i) {
      CustomerRecord c;
      CustomerRecord2 c2;
      // consignee(i) is called once per customer in rising order. A generator behind it draws a
      // random number per call, so a second call here would shift all later customers.
      CustomerOf(consignee(i), i, c, c2);
      a.Add(c);
      b.Add(c2);
    }
    if (!a.Finish() || !b.Finish()) return false;
  }
  {
    LedgerWriter a(d.s, slot::kRequester), b(d.s, slot::kRequester1);
    for (int k = 1; k <= kRequesters; ++k) {
      RequesterRecord q;
      q.Set(RequesterRecord::name, "ご依頼主" + std::to_string(k));
      q.Set(RequesterRecord::partyNo, PartyNumber(k));
      a.Add(q);
      b.Add(RequesterRecord1{});
    }
    if (!a.Finish() || !b.Finish()) return false;
  }
  // Runs only once the four files are complete. The chain stops at the first failure, so no
  // rebuild starts after a counter that could not be stored.
  return SetCounter(d.s, kanri::kCustomerCounter, {{0, n}, {9, n}}) &&
         SetCounter(d.s, kanri::kRequesterCounter, {{0, kRequesters}, {9, kRequesters}}) &&
         d.Rebuild(DataKind::kCustomer) && d.Rebuild(DataKind::kRequester);
}

// ---- SQLite ----

const char* const kWaybillSchema =
    "CREATE TABLE waybill(rec INTEGER PRIMARY KEY, own INTEGER, reception TEXT, delivery TEXT, desired TEXT,"
    " customer INTEGER, consignee TEXT, deleted INTEGER, printed INTEGER, lines INTEGER, requester INTEGER,"
    " requester_name TEXT, head BLOB);"
    // Each index holds what the key entry holds: the key, the record, the own number,
    // the consignee, both dates and the marks.
    "CREATE INDEX w_own ON waybill(own, consignee, reception, delivery, deleted, printed, lines);"
    "CREATE INDEX w_reception ON waybill(reception, own, consignee, delivery, deleted, printed, lines);"
    "CREATE INDEX w_delivery ON waybill(delivery, own, consignee, reception, deleted, printed, lines);"
    "CREATE INDEX w_desired ON waybill(desired, own, consignee, reception, delivery, deleted, printed, lines);"
    "CREATE INDEX w_customer ON waybill(customer, reception, own, consignee, delivery, deleted, printed, lines);";

// customer and requester have the same columns in the same order, which lets InsertPartyRow serve
// both. FillSavesPeer appends this text to the waybill schema and runs them as one script, so the
// closing semicolons matter.
const char* const kPartySchema =
    "CREATE TABLE customer(rec INTEGER PRIMARY KEY, no TEXT, name TEXT, reading TEXT, phone TEXT, email TEXT,"
    " address TEXT, body BLOB);"
    // The key, the name and the shown text, as the party key entry.
    "CREATE INDEX c_no ON customer(no, name, address); CREATE INDEX c_name ON customer(name, address);"
    "CREATE INDEX c_phone ON customer(phone, name, address); CREATE INDEX c_email ON customer(email, name, address);"
    "CREATE INDEX c_reading ON customer(reading, name, address);"
    "CREATE TABLE requester(rec INTEGER PRIMARY KEY, no TEXT, name TEXT, reading TEXT, phone TEXT, email TEXT,"
    " address TEXT, body BLOB);"
    "CREATE INDEX q_no ON requester(no, name, address); CREATE INDEX q_name ON requester(name, address);"
    "CREATE INDEX q_phone ON requester(phone, name, address); CREATE INDEX q_email ON requester(email, name, address);"
    "CREATE INDEX q_reading ON requester(reading, name, address);"
    "CREATE TABLE line(rec INTEGER PRIMARY KEY, waybill INTEGER, body BLOB);";

// deleted is the constant 0, so from there on the parameter number is one less than the column's
// place: printed is the ninth column but parameter 8. InsertWaybill binds by these numbers.
const char* const kWaybillInsertSql =
    "INSERT INTO waybill(rec, own, reception, delivery, desired, customer, consignee, deleted, printed, lines,"
    " requester, requester_name, head) VALUES(?,?,?,?,?,?,?,0,?,?,?,?,?)";

sqlite3* NewPeer(const std::string& folder, const char* schema) {
  sqlite3* db = nullptr;
  if (sqlite3_open((folder + "/peer.db").c_str(), &db) != SQLITE_OK || !Exec(db, "PRAGMA journal_mode=DELETE") ||
      !Exec(db, "PRAGMA synchronous=OFF") || !Exec(db, schema) || !Exec(db, "BEGIN")) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// Commits only when the fill succeeded; otherwise closing rolls the open transaction back.
// Statements must be finalized first, or sqlite3_close refuses with SQLITE_BUSY and this returns
// false.
bool ClosePeer(sqlite3* db, bool ok) {
  ok = ok && Exec(db, "COMMIT");
  return sqlite3_close(db) == SQLITE_OK && ok;
}

// Runs a statement that returns no rows and resets it at once, ready for the next binding. A reset
// keeps the bound values, so callers bind each parameter anew for the next row.
bool Step(sqlite3_stmt* st) {
  const bool done = sqlite3_step(st) == SQLITE_DONE;
  sqlite3_reset(st);
  return done;
}

// SQLITE_TRANSIENT makes SQLite copy the text, needed because callers pass temporaries that are
// gone before the statement is stepped. The length of -1 ends the text at its first zero byte.
void Text(sqlite3_stmt* st, int i, const std::string& t) { sqlite3_bind_text(st, i, t.c_str(), -1, SQLITE_TRANSIENT); }

// A waybill row of a head as the saves and reads peers store it.
// r 0: the next free row.
bool InsertWaybill(sqlite3_stmt* st, int32_t r, const H& h, int lines) {
  if (r > 0) {
    sqlite3_bind_int(st, 1, r);
  } else {
    // An explicit null is needed, as the number bound for an earlier row would survive the reset.
    // For an INTEGER PRIMARY KEY, SQLite then assigns the row number itself.
    sqlite3_bind_null(st, 1);
  }
  sqlite3_bind_int64(st, 2, h.Get(H::ownNo));
  Text(st, 3, h.Trimmed(H::receptionDate));
  Text(st, 4, h.Trimmed(H::deliveryDate));
  Text(st, 5, h.Trimmed(H::desiredDate));
  sqlite3_bind_int(st, 6, h.Get(H::customerRecNo));
  Text(st, 7, h.Trimmed(H::consigneeName));
  sqlite3_bind_int(st, 8, h.Get(H::printed));
  sqlite3_bind_int(st, 9, lines);
  sqlite3_bind_int(st, 10, h.Get(H::requesterRecNo));
  Text(st, 11, h.Trimmed(H::requesterName));
  // The whole head record goes in as a blob beside the columns taken from it.
  sqlite3_bind_blob(st, 12, h.Bytes().data(), static_cast<int>(h.Bytes().size()), SQLITE_TRANSIENT);
  return Step(st);
}

// Row k is requester k, matching the requesterRecNo that StoredHead and SaveHead give. Only the
// name is set; the other texts are empty. It runs inside the transaction NewPeer opened.
bool InsertRequesters(sqlite3* db) {
  sqlite3_stmt* q = nullptr;
  bool ok = sqlite3_prepare_v2(db, kRequesterInsertSql, -1, &q, nullptr) == SQLITE_OK;
  for (int k = 1; ok && k <= kRequesters; ++k) {
    H h;
    h.Set(H::requesterName, "ご依頼主" + std::to_string(k));
    ok = InsertPartyRow(q, k, h, true);
  }
  sqlite3_finalize(q);
  return ok;
}

// ---- the whole save's waybills ----

H SaveHead(int i, int n) {
  H h;
  // The date moves on once per 50 saves past n. With n = 1000, save 1049 is received on day 200
  // and delivered on day 201, while save 1007 has day 200 for both.
  h.Set(H::receptionDate, SaveDate(i, n));
  h.Set(H::deliveryDate, SaveDate(i + 1, n));
  // Names repeat after n / 2 + 1 saves, and the added 1 keeps the divisor above zero for small n.
  // With n = 1000, save 1007 gets name number 1007 % 501 = 5.
  h.Set(H::consigneeName, "お届け先" + std::to_string(i % (n / 2 + 1)) + "様");
  h.Set(H::consigneeAddress[0], "東京都千代田区" + std::to_string(i % 100));
  h.Set(H::consigneePhone, i % 5 == 0 ? "03-" + std::to_string(1000 + i % 9000) + "-0000" : "");
  const int k = 1 + i % kRequesters;
  h.Set(H::requesterName, "ご依頼主" + std::to_string(k));
  h.Set(H::requesterRecNo, k);
  h.Set(H::customerRecNo, i);
  h.Set(H::ownNo, CurrencyFromWhole(i));
  h.Set(H::ownNoText, EightWide(std::to_string(i)));
  h.Set(H::desiredDate, std::string(8, ' '));
  h.Set(H::lineRecNo[0], 2 * i - 1);
  h.Set(H::lineRecNo[1], 2 * i);
  return h;
}

// A blank goods line but for its name, which differs by l so the two lines of a waybill can be
// told apart.
WaybillLineRecord SaveLine(int l) {
  WaybillLineRecord line;
  line.Set(WaybillLineRecord::goodsName, "品名" + std::to_string(l));
  return line;
}

// ---- the stored waybills of the saves and reads ----

// Waybill r of the filled folder: over 100 days, record r on day (r * 37) % 100, own
// number r, every second one printed, customer r as its consignee, one of the 50
// requesters, lines 2r - 1 and 2r.
H StoredHead(int32_t r, const H& consignee) {
  H h = consignee;
  // 37 and 100 share no factor, so any 100 successive records fall on 100 different days. Record
  // 10 lands on day 370 % 100 = 70, is delivered on day 71, has requester 11 and is not printed.
  // The product fits an int up to about 58 million records.
  const int day = (r * 37) % kReadDays;
  h.Set(H::ownNo, CurrencyFromWhole(r));
  h.Set(H::ownNoText, EightWide(std::to_string(r)));
  h.Set(H::receptionDate, DateText(day));
  h.Set(H::deliveryDate, DateText(day + 1));
  h.Set(H::desiredDate, std::string(8, ' '));
  h.Set(H::customerRecNo, r);
  const int k = 1 + r % kRequesters;
  h.Set(H::requesterName, "ご依頼主" + std::to_string(k));
  h.Set(H::requesterRecNo, k);
  h.Set(H::printed, static_cast<uint8_t>(r % 2));
  h.Set(H::lineRecNo[0], 2 * r - 1);
  h.Set(H::lineRecNo[1], 2 * r);
  return h;
}

}  // namespace

// ---- keys ----

KeyWaybill KeyWaybills::Next(int32_t r) {
  // In the fixed mode record 120 falls on day 120 / 50 = 2. The random mode draws one number more
  // per waybill, so the two modes give different deliveries and customers as well.
  int day = random_ ? static_cast<int>(rng_() % 365) : r / 50;
  // Braces evaluate their parts from left to right, which fixes the order of the random draws; as
  // plain function arguments the order could differ between compilers.
  KeyWaybill w{r, DateText(day), DateText(day + 1 + static_cast<int>(rng_() % 3)), "",
               static_cast<int32_t>(1 + rng_() % 500)};
  if (r % 4 == 0) w.desired = w.delivery;
  return w;
}

// The consignee name is the same text InsertKeyRow binds, so the ledger's keys and the peer's
// index entries carry equal names.
WaybillHeadRecord KeyHead(const KeyWaybill& w) {
  H h;
  h.Set(H::ownNo, CurrencyFromWhole(w.ownNo));
  h.Set(H::receptionDate, w.reception);
  h.Set(H::deliveryDate, w.delivery);
  h.Set(H::desiredDate, w.desired);
  h.Set(H::customerRecNo, w.customer);
  h.Set(H::consigneeName, "お届け先様");
  return h;
}

// Writes n heads, stores the counter, has the keys rebuilt from the heads and then deletes the
// head file. If the rebuild does not complete, the keys are saved one at a time through a second
// session instead.
bool FillKeys(const std::string& folder, int n, bool randomDates) {
  std::string head;
  {
    Data d(folder);
    KeyWaybills gen(randomDates);
    {
      LedgerWriter w(d.s, slot::kWaybillHead);
      for (int32_t r = 1; r <= n; ++r) {
        H h = KeyHead(gen.Next(r));
        h.Set(H::lineRecNo[0], r);  // one line, as the key saves have it
        w.Add(h);
      }
      // The last run reaches the file only here, so this must come before the rebuild.
      if (!w.Finish()) return false;
    }
    if (!SetCounter(d.s, kanri::kWaybillCounter, {{0, n}})) return false;
    // The rebuild refuses tables of more than 2 GB (a million waybills with random
    // dates): then one save of the keys after another, as the programs would have.
    if (!d.Rebuild(DataKind::kWaybill)) {
      std::fprintf(stderr, "the rebuild refused the tables; saving the keys one by one...\n");
      // Releases the first session's kanri slot before a second session opens the same folder's
      // files.
      CloseSlot(d.s, slot::kKanri);
      Session one(folder);
      SetDataFolderPaths(one, folder);
      one.Journals = Session::JournalMode::kOff;
      if (!OpenKanriFiles(one) || !OpenWaybillFileSet(one) || !OpenKanriFile2(one) || !OpenWaybillFileSet2(one))
        return false;
      // A new generator starts from the same seed and so repeats the waybills already written as
      // heads. Going on with gen would give other dates and customers.
      KeyWaybills again(randomDates);
      const H none;
      for (int32_t r = 1; r <= n; ++r)
        if (!UpdateWaybillKeys(one, none, KeyHead(again.Next(r)), r, false, 1)) return false;
    }
    // The path is copied out because the session holding it ends with this block; the file is
    // removed only after that.
    head = d.s.Paths[slot::kWaybillHead];
  }
  std::error_code ec;
  // The error code form does not throw, and a removal that fails does not make the fill fail.
  std::filesystem::remove(head, ec);
  return true;
}

// Seven parameters: the marks and the line count are constants, and the columns not named here
// stay NULL.
const char* const kKeyInsertSql =
    "INSERT INTO waybill(rec, own, reception, delivery, desired, customer, consignee, deleted, printed, lines)"
    " VALUES(?,?,?,?,?,?,?,0,0,1)";

// The caller supplies a statement prepared from kKeyInsertSql. The row number comes from r, not
// from the waybill, whose own number is a column of its own.
bool InsertKeyRow(sqlite3_stmt* insert, const KeyWaybill& w, int32_t r) {
  sqlite3_bind_int(insert, 1, r);
  sqlite3_bind_int64(insert, 2, w.ownNo);
  Text(insert, 3, w.reception);
  Text(insert, 4, w.delivery);
  Text(insert, 5, w.desired);
  sqlite3_bind_int(insert, 6, w.customer);
  // SQLITE_STATIC avoids a copy, which is allowed because a literal outlives the statement.
  sqlite3_bind_text(insert, 7, "お届け先様", -1, SQLITE_STATIC);
  return Step(insert);
}

// Uses its own generator with the same seed and the same call order as FillKeys, so row r equals
// waybill r there. The statement is finalized before ClosePeer, also when an insert failed.
bool FillKeysPeer(const std::string& folder, int n, bool randomDates) {
  sqlite3* db = NewPeer(folder, kWaybillSchema);
  if (!db) return false;
  sqlite3_stmt* insert = nullptr;
  bool ok = sqlite3_prepare_v2(db, kKeyInsertSql, -1, &insert, nullptr) == SQLITE_OK;
  KeyWaybills gen(randomDates);
  for (int32_t r = 1; ok && r <= n; ++r) ok = InsertKeyRow(insert, gen.Next(r), r);
  sqlite3_finalize(insert);
  return ClosePeer(db, ok);
}

// ---- parties ----

void Parties::Consignee(WaybillHeadRecord& h, int i) {
  // One draw per call whatever i is, so the n-th call on a new generator gives the same name
  // number everywhere. The pool must be above zero, which is why callers pass max(1, n / 2).
  int n = static_cast<int>(rng_() % static_cast<uint32_t>(pool_));
  h.Set(H::consigneeName, "お届け先" + std::to_string(n) + "様");
  h.Set(H::consigneeAddress[0], "東京都千代田区" + std::to_string(i % 100));
  // i decides whether there is a phone, the drawn number what it is: i = 5 with draw 7 gives
  // "03-1007-0000". Otherwise the field is set blank, clearing an earlier value.
  h.Set(H::consigneePhone, i % 5 == 0 ? "03-" + std::to_string(1000 + n % 9000) + "-0000" : "");
  h.Set(H::consigneeReading, i % 3 == 0 ? "ｵﾄﾄﾞｹｻｷ" : "");
  h.Set(H::consigneeEmail, i % 10 == 0 ? "user" + std::to_string(n) + "@example.jp" : "");
}

// Sets the name alone; the record number in the head is left to the caller.
void Parties::Requester(WaybillHeadRecord& h, int k) const {
  h.Set(H::requesterName, "ご依頼主" + std::to_string(k));
}

const char* const kCustomerInsertSql =
    "INSERT INTO customer(rec, no, name, reading, phone, email, address, body) VALUES(?,?,?,?,?,?,?,?)";
const char* const kRequesterInsertSql =
    "INSERT INTO requester(rec, no, name, reading, phone, email, address, body) VALUES(?,?,?,?,?,?,?,?)";

// Stores the consignee or the requester side of a head as a party row, chosen by the flag, which
// must match the table the statement inserts into. With rec 0 SQLite numbers the row, and the
// caller can ask for that number afterwards.
bool InsertPartyRow(sqlite3_stmt* st, int32_t rec, const WaybillHeadRecord& h, bool requester) {
  // The rest of the party's records (518 bytes for a customer, 1,554 for a requester
  // with its customer list) as one blob.
  static const std::string customerBody(518 - 150, 'x'), requesterBody(530 + 1024 - 150, 'x');
  const std::string& body = requester ? requesterBody : customerBody;
  if (rec > 0) {
    sqlite3_bind_int(st, 1, rec);
  } else {
    sqlite3_bind_null(st, 1);
  }
  Text(st, 2, PartyNumber(rec));
  Text(st, 3, h.Trimmed(requester ? H::requesterName : H::consigneeName));
  Text(st, 4, h.Trimmed(requester ? H::requesterReading : H::consigneeReading));
  Text(st, 5, h.Trimmed(requester ? H::requesterPhone : H::consigneePhone));
  Text(st, 6, h.Trimmed(requester ? H::requesterEmail : H::consigneeEmail));
  Text(st, 7, h.Trimmed(requester ? H::requesterAddress[0] : H::consigneeAddress[0]));
  // The bodies are function statics, 368 bytes for a customer and 1404 for a requester. They live
  // to the program's end, so SQLite may point at them without copying.
  sqlite3_bind_blob(st, 8, body.data(), static_cast<int>(body.size()), SQLITE_STATIC);
  return Step(st);
}

// ---- the whole save ----

std::string SaveDate(int i, int n) { return DateText(kReadDays + 100 + std::max(0, i - n) / 50); }

// Writes heads, the last two lines, counters and parties, and stops at the first failure. n must
// be at least 1, as the line offset is worked out from 2n - 2 in unsigned numbers.
bool FillSaves(const std::string& folder, int n) {
  Data d(folder);
  {
    LedgerWriter heads(d.s, slot::kWaybillHead);
    Parties gen(std::max(1, n / 2));
    for (int32_t r = 1; r <= n; ++r) {
      H consignee;
      gen.Consignee(consignee, r);
      heads.Add(StoredHead(r, consignee));
    }
    if (!heads.Finish()) return false;
  }
  {
    // The lines of the stored waybills are never read here: only the last waybill's
    // are written, the rest of the file is left blank (a sparse file, for the disk).
    int err = 0;
    if (!OpenSlot(d.s, slot::kWaybillLine, err)) return false;
    const uint64_t length = static_cast<uint64_t>(SlotInfoOf(slot::kWaybillLine).recordLength);
    // Room for two full records; the second starts one whole record length in, and bytes a record
    // does not fill stay zero.
    std::vector<uint8_t> last(2 * length, 0);
    for (int k = 0; k < 2; ++k) {
      const WaybillLineRecord line = SaveLine(k);
      std::copy(line.Bytes().begin(), line.Bytes().end(), last.begin() + static_cast<std::ptrdiff_t>(k * length));
    }
    const bool put = d.s.files.PutBytes(d.s.Handle(slot::kWaybillLine), (2 * static_cast<uint64_t>(n) - 2) * length,
                                        last) == kErrNone;
    // Closed before the result is looked at, so the slot is not left open when the write failed.
    CloseSlot(d.s, slot::kWaybillLine);
    if (!put) return false;
  }
  // Starts the random sequence over, so customer i gets the same consignee as waybill i. The
  // generator used for the heads is already n draws further on.
  Parties gen(std::max(1, n / 2));
  // Field 5 gets 2n, the number of line records, counting those left blank.
  return SetCounter(d.s, kanri::kWaybillCounter, {{0, n}, {1, n}, {2, n}, {3, 0}, {5, 2 * n}}) &&
         d.Rebuild(DataKind::kWaybill) && WriteParties(d, n, [&](int i) {
           H h;
           gen.Consignee(h, i);
           return h;
         });
}

// The size is part of the name, and the peer has a prefix of its own, so fills of different sizes
// and kinds do not share a folder.
const std::string* SavesFolder(int n) {
  return Filled("saves-" + std::to_string(n), [=](const std::string& f) { return FillSaves(f, n); });
}
const std::string* SavesPeer(int n) {
  return Filled("saves-sqlite-" + std::to_string(n), [=](const std::string& f) { return FillSavesPeer(f, n); });
}

// Stores the same rows as FillSaves in one transaction: customer r and waybill r side by side,
// then the requesters. The first failed insert ends the loop, and ClosePeer then leaves nothing
// committed.
bool FillSavesPeer(const std::string& folder, int n) {
  sqlite3* db = NewPeer(folder, (std::string(kWaybillSchema) + kPartySchema).c_str());
  if (!db) return false;
  sqlite3_stmt *w = nullptr, *l = nullptr, *c = nullptr;
  bool ok = sqlite3_prepare_v2(db, kWaybillInsertSql, -1, &w, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "INSERT INTO line(rec, waybill, body) VALUES(?,?,?)", -1, &l, nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, kCustomerInsertSql, -1, &c, nullptr) == SQLITE_OK;
  // Same pool size and seed as in FillSaves, with one draw per record, so both sides hold equal
  // consignees.
  Parties gen(std::max(1, n / 2));
  for (int32_t r = 1; ok && r <= n; ++r) {
    H consignee;
    gen.Consignee(consignee, r);
    ok = InsertPartyRow(c, r, consignee, false) && InsertWaybill(w, r, StoredHead(r, consignee), 2);
    // As in the files, only the last waybill's lines are stored.
    for (int k = 0; ok && r == n && k < 2; ++k) {
      const WaybillLineRecord line = SaveLine(k);
      sqlite3_bind_int(l, 1, 2 * r - 1 + k);
      sqlite3_bind_int(l, 2, r);
      sqlite3_bind_blob(l, 3, line.Bytes().data(), static_cast<int>(line.Bytes().size()), SQLITE_TRANSIENT);
      ok = Step(l);
    }
  }
  // Statements that were not prepared are still null, which sqlite3_finalize accepts.
  for (sqlite3_stmt* st : {w, l, c}) sqlite3_finalize(st);
  ok = ok && InsertRequesters(db);
  return ClosePeer(db, ok);
}

// Prepares what a save needs once, so timed saves do not include parsing SQL. Check ok before
// calling Save. The database is borrowed, not owned: the caller closes it.
SavePeer::SavePeer(sqlite3* d) : db(d) {
  ok = db && sqlite3_prepare_v2(db, kWaybillInsertSql, -1, &w, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "INSERT INTO line(waybill, body) VALUES(?,?)", -1, &l, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, kCustomerInsertSql, -1, &c, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, kRequesterInsertSql, -1, &q, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr) == SQLITE_OK &&
       sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr) == SQLITE_OK;
}

// Must run before the owner closes the database, since sqlite3_close refuses while statements are
// open.
SavePeer::~SavePeer() {
  for (sqlite3_stmt* st : {w, l, c, q, begin, commit}) sqlite3_finalize(st);
}

// Inserts in the order of the references: customer, requester if new, waybill, then lines, because
// each later row stores a number SQLite gave an earlier one. n only shapes the dates and names,
// not which rows are written.
bool SavePeer::Save(int i, int n, bool newRequester) {
  H h = SaveHead(i, n);
  if (!Step(begin)) return false;
  bool done = InsertPartyRow(c, 0, h, false);
  // Must be read before the next insert, which replaces the last row number.
  h.Set(H::customerRecNo, static_cast<int32_t>(sqlite3_last_insert_rowid(db)));
  if (newRequester) {
    h.Set(H::requesterName, "新しいご依頼主" + std::to_string(i));
    done = done && InsertPartyRow(q, 0, h, true);
    h.Set(H::requesterRecNo, static_cast<int32_t>(sqlite3_last_insert_rowid(db)));
  }
  done = done && InsertWaybill(w, 0, h, 2);
  // Kept in a variable because the first line insert changes the last row number; both lines need
  // the waybill's.
  const sqlite3_int64 id = sqlite3_last_insert_rowid(db);
  for (int k = 0; done && k < 2; ++k) {
    const WaybillLineRecord line = SaveLine(k);
    sqlite3_bind_int64(l, 1, id);
    sqlite3_bind_blob(l, 2, line.Bytes().data(), static_cast<int>(line.Bytes().size()), SQLITE_TRANSIENT);
    done = Step(l);
  }
  return Step(commit) && done;
}

}  // namespace krt::bench
