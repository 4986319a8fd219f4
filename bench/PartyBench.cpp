// Cost of the party write-back of one saved waybill when the customer ledger already
// holds N customers (N = 1,000, 10,000, 100,000): a new consignee, a stored consignee
// picked and edited on the waybill, and a new consignee with a stored requester. Most
// parties have no phone, e-mail or reading, so those three tables hold long runs of
// equal empty keys, the common case. Each size is filled once, untimed, through the
// write-back itself; every case starts from a copy of that folder and times 1,000
// write-backs, with the ledgers' journals off and on, and with the write set kept open
// between write-backs (a local folder) or opened and closed for each (as on a share).
// Nothing is synced to disk.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "common/FileSets.h"
#include "common/RecordReaders.h"
#include "common/Settings.h"
#include "common/WaybillRecords.h"
#include "ledgers/PartyWriteBack.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kTimedWriteBacks = 1000;
constexpr int kRequesters = 50;

using Folder = krt::test::DataSetDir;

// Party i: a name of a pool half the ledger's size (equal names occur), a phone on
// every fifth, a reading on every third, an e-mail on every tenth.
class Parties {
 public:
  explicit Parties(int pool) : pool_(pool), rng_(7) {}
  void Consignee(krt::WaybillHeadRecord& h, int i) {
    using H = krt::WaybillHeadRecord;
    int n = static_cast<int>(rng_() % static_cast<uint32_t>(pool_));
    h.Set(H::consigneeName, "お届け先" + std::to_string(n) + "様");
    h.Set(H::consigneeAddress[0], "東京都千代田区" + std::to_string(i % 100));
    h.Set(H::consigneePhone, i % 5 == 0 ? "03-" + std::to_string(1000 + n % 9000) + "-0000" : "");
    h.Set(H::consigneeReading, i % 3 == 0 ? "ｵﾄﾄﾞｹｻｷ" : "");
    h.Set(H::consigneeEmail, i % 10 == 0 ? "user" + std::to_string(n) + "@example.jp" : "");
  }
  void Requester(krt::WaybillHeadRecord& h, int k) {
    h.Set(krt::WaybillHeadRecord::requesterName, "ご依頼主" + std::to_string(k));
  }
  uint32_t Next() { return rng_(); }

 private:
  int pool_;
  std::mt19937 rng_;
};

// The real disk, but every folder taken for a network share: write sets are opened and
// closed for each write-back.
class ShareEnv final : public krt::FileEnv {
 public:
  int Open(const std::string& p, std::unique_ptr<krt::OpenFile>& out) override { return Posix().Open(p, out); }
  int OpenExisting(const std::string& p, std::unique_ptr<krt::OpenFile>& out) override {
    return Posix().OpenExisting(p, out);
  }
  krt::PathKind Kind(const std::string& p) override { return Posix().Kind(p); }
  int FileSize(const std::string& p, uint64_t& s) override { return Posix().FileSize(p, s); }
  int CreateFolder(const std::string& p) override { return Posix().CreateFolder(p); }
  int Remove(const std::string& p) override { return Posix().Remove(p); }
  int Rename(const std::string& a, const std::string& b) override { return Posix().Rename(a, b); }
  bool IsLocalFolder(const std::string&) override { return false; }
};

bool Open(krt::Session& s, const std::string& folder) {
  krt::SetDataFolderPaths(s, folder);
  return krt::OpenKanriFiles(s) && krt::OpenCustomerFileSet(s);
}

bool WriteBack(krt::Session& s, krt::WaybillHeadRecord& head) {
  krt::PartyWriteBackResult result;
  return krt::WriteBackWaybillParties(s, head, result);
}

// A folder holding N customers and the stored requesters, made once per size.
const std::string* FilledFolder(int n) {
  static std::map<int, std::unique_ptr<Folder>> filled;
  auto& f = filled[n];
  if (f) return &f->Path();
  f = std::make_unique<Folder>();
  krt::Session s(f->Path());
  if (!Open(s, f->Path())) return nullptr;
  s.Journals = krt::Session::JournalMode::kOff;  // the files come out the same, sooner
  Parties gen(n / 2);
  for (int i = 1; i <= n; ++i) {
    krt::WaybillHeadRecord h;
    gen.Consignee(h, i);
    if (i <= kRequesters) gen.Requester(h, i);
    if (!WriteBack(s, h)) return nullptr;
  }
  return &f->Path();
}

// Runs one case on a copy of the filled folder; `save` makes and writes back waybill i.
template <class Save>
void Run(benchmark::State& state, Save save) {
  const int n = static_cast<int>(state.range(0));
  const std::string* filled = FilledFolder(n);
  if (!filled) {
    state.SkipWithError("filling the ledger failed");
    return;
  }
  Folder copy;
  std::filesystem::copy(*filled, copy.Path(), std::filesystem::copy_options::recursive |
                                                  std::filesystem::copy_options::overwrite_existing);
  static ShareEnv share;
  krt::Session s(copy.Path(), state.range(2) != 0 ? krt::FileEnv::Posix() : share);
  if (!Open(s, copy.Path())) {
    state.SkipWithError("cannot open the data files");
    return;
  }
  s.Journals = state.range(1) != 0 ? krt::Session::JournalMode::kOn : krt::Session::JournalMode::kOff;
  Parties gen(n / 2);
  int i = n;
  for (auto _ : state) {
    ++i;
    if (!save(s, gen, i, n)) {
      state.SkipWithError("a write-back failed");
      return;
    }
  }
  state.counters["customers"] = i;
}

void NewConsignee(benchmark::State& state) {
  Run(state, [](krt::Session& s, Parties& gen, int i, int) {
    krt::WaybillHeadRecord h;
    gen.Consignee(h, i);
    return WriteBack(s, h);
  });
}

// A customer picked from the ledger with its address edited; every fourth also gets a
// new phone number, whose key moves.
void StoredConsignee(benchmark::State& state) {
  Run(state, [](krt::Session& s, Parties& gen, int i, int n) {
    using H = krt::WaybillHeadRecord;
    int32_t r = 1 + static_cast<int32_t>(gen.Next() % static_cast<uint32_t>(n));
    krt::CustomerRecord c;
    krt::CustomerRecord2 c2;
    if (!krt::ReadCustomerRecord(s, r, c, c2)) return false;
    H h;
    h.Set(H::customerRecNo, r);
    h.Set(H::consigneeName, c.Trimmed(krt::CustomerRecord::name));
    h.Set(H::consigneeReading, c.Trimmed(krt::CustomerRecord::reading));
    h.Set(H::consigneePhone, c2.Trimmed(krt::CustomerRecord2::phone[0]));
    h.Set(H::consigneeEmail, c2.Trimmed(krt::CustomerRecord2::email));
    h.Set(H::consigneeAddress[0], "大阪府大阪市北区" + std::to_string(i % 100));
    if (i % 4 == 0) h.Set(H::consigneePhone, "090-" + std::to_string(i % 10000) + "-1111");
    return WriteBack(s, h);
  });
}

// The whole write-back of a typical save: a new consignee and a stored requester,
// whose customer list learns the consignee until it is full.
void NewConsigneeStoredRequester(benchmark::State& state) {
  Run(state, [](krt::Session& s, Parties& gen, int i, int) {
    krt::WaybillHeadRecord h;
    gen.Consignee(h, i);
    int k = 1 + static_cast<int>(gen.Next() % kRequesters);
    gen.Requester(h, k);
    h.Set(krt::WaybillHeadRecord::requesterRecNo, k);
    return WriteBack(s, h);
  });
}

// Each size with the ledgers' journals off (straight to the files) and on, the write
// set opened for each write-back or kept open.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 10000, 100000})
    for (int journal : {0, 1})
      for (int kept : {0, 1}) b->Args({n, journal, kept});
  b->ArgNames({"N", "journal", "kept"})->Iterations(kTimedWriteBacks)->Unit(benchmark::kMicrosecond)->UseRealTime();
}

BENCHMARK(NewConsignee)->Apply(Sizes);
BENCHMARK(StoredConsignee)->Apply(Sizes);
BENCHMARK(NewConsigneeStoredRequester)->Apply(Sizes);

}  // namespace
