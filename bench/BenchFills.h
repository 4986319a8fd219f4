#pragma once
// The folders the benchmarks time their operations in, and SQLite's databases of the
// same rows. Each is filled once per shape and size (BenchSupport.h keeps it): the
// ledger records written as they lie in the files, then the search tables made by the
// rebuild, which gives the same bytes as inserting one record after another in
// record-number order. The hash of this file names the kept folders.
//
// The SQLite tables hold the same rows with the same five indexes per ledger, each
// index holding what the suite's key entry holds (the key, then the columns a list or
// selection shows from the entry), so that SQLite answers from the index wherever the
// suite answers from its key table.

#include <sqlite3.h>

#include <cstdint>
#include <random>
#include <string>

#include "common/LedgerRecords.h"
#include "common/WaybillRecords.h"

namespace krt::bench {

// ---- the five waybill keys (bench_index) ----

// Waybill r: own number r, a reception date (50 waybills a day, or random over a
// year), delivery one to three days later, a desired date on every fourth, one of 500
// customers.
struct KeyWaybill {
  int64_t ownNo;
  std::string reception, delivery, desired;
  int32_t customer;
};
class KeyWaybills {
 public:
  explicit KeyWaybills(bool randomDates) : random_(randomDates), rng_(42) {}
  KeyWaybill Next(int32_t r);

 private:
  bool random_;
  std::mt19937 rng_;
};
WaybillHeadRecord KeyHead(const KeyWaybill& w);
// Tables holding the keys of waybills 1..n (no head file: the key saves read none).
bool FillKeys(const std::string& folder, int n, bool randomDates);
// The peer: "peer.db" in the folder, table waybill(rec, own, reception, delivery,
// desired, customer, consignee, deleted, printed, lines) with the five indexes.
bool FillKeysPeer(const std::string& folder, int n, bool randomDates);
// Inserts waybill r as the peer's save does (a prepared statement of KeyInsertSql).
extern const char* const kKeyInsertSql;
bool InsertKeyRow(sqlite3_stmt* insert, const KeyWaybill& w, int32_t r);

// ---- parties (the write-back) ----

constexpr int kRequesters = 50;
// Party i: a name of a pool half the ledger's size (equal names occur), a phone on
// every fifth, a reading on every third, an e-mail on every tenth.
class Parties {
 public:
  explicit Parties(int pool) : pool_(pool), rng_(7) {}
  void Consignee(WaybillHeadRecord& h, int i);
  void Requester(WaybillHeadRecord& h, int k) const;
  uint32_t Next() { return rng_(); }
  int Pool() const { return pool_; }

 private:
  int pool_;
  std::mt19937 rng_;
};
// The peer's customer row of a party as Parties makes it.
extern const char* const kCustomerInsertSql;   // (rec, no, name, reading, phone, email, address, body)
extern const char* const kRequesterInsertSql;  // the same columns
bool InsertPartyRow(sqlite3_stmt* insert, int32_t rec, const WaybillHeadRecord& h, bool requester);

// ---- the one folder of the saves, write-backs, lookups and the selection ----

// n waybills over 100 days, record r on day (r * 37) % 100 (each day's waybills spread
// over the whole head file), every second one printed, each with two goods lines (only
// the last waybill's stored: nothing here reads them) and customer r (a Parties
// consignee) as its consignee; n customers, 50 requesters. The dates of a save timed
// later (SaveDate) lie after those days.
constexpr int kReadDays = 100;
bool FillSaves(const std::string& folder, int n);
bool FillSavesPeer(const std::string& folder, int n);
// The kept folder of n, and its peer (Filled).
const std::string* SavesFolder(int n);
const std::string* SavesPeer(int n);
// Waybill i of a save timed at n (rising reception dates after the filled ones).
std::string SaveDate(int i, int n);
// The peer's whole save of waybill i (new consignee, a new requester when asked, the
// waybill, two lines) in one transaction.
struct SavePeer {
  explicit SavePeer(sqlite3* db);
  ~SavePeer();
  bool Save(int i, int n, bool newRequester);
  sqlite3* db;
  sqlite3_stmt *w = nullptr, *l = nullptr, *c = nullptr, *q = nullptr, *begin = nullptr, *commit = nullptr;
  bool ok = false;
};

}  // namespace krt::bench
