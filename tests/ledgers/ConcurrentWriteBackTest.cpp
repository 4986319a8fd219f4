// Eight programs writing back waybill parties into one data folder at once, each a
// process of its own with its own handles and locks. Each saves a run of waybills with
// a new consignee and one of three requesters of its own, and repeats a save that
// failed, as an operator would. Afterwards every party is in its ledger exactly once
// under a record number and an automatic number of its own (or its save reported the
// failure every time), every requester lists the customers sent to, and the invariants
// hold on all ten search tables.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>

#include "LedgerFixture.h"
#include "ledgers/PartyWriteBack.h"

namespace krt::test {
namespace {

constexpr int kPrograms = 8;
constexpr int kWaybills = 60;
constexpr int kTries = 5;

std::string CustomerName(int program, int i) { return "顧客" + std::to_string(program) + "-" + std::to_string(i); }
std::string RequesterName(int program, int i) { return "依頼主" + std::to_string(program) + "-" + std::to_string(i % 3); }

// One program's run; one line per waybill: i, customer record, requester record, tries,
// 1 when the last try succeeded.
int RunProgram(const std::string& folder, int program) {
  Session s(folder);
  SetDataFolderPaths(s, folder);
  std::ofstream out(folder + "/result" + std::to_string(program) + ".txt");
  std::map<std::string, int32_t> requesters;
  for (int i = 0; i < kWaybills; ++i) {
    // Most parties have no phone, e-mail or reading: long runs of equal empty keys.
    Consignee c{CustomerName(program, i), "", "", "東京都", i % 5 == 0 ? "03-0000-" + std::to_string(i) : "", "", 0};
    if (i % 7 == 0) c.reading = "ヤマダ";
    std::string rn = RequesterName(program, i);
    WaybillHeadRecord head = Waybill(c, {rn, "", "", "", "", ""});
    head.Set(WaybillHeadRecord::requesterRecNo, requesters[rn]);
    bool ok = false;
    int tries = 0;
    while (!ok && tries < kTries) {
      ++tries;
      PartyWriteBackResult result;
      ok = WriteBackWaybillParties(s, head, result);
    }
    requesters[rn] = head.Get(WaybillHeadRecord::requesterRecNo);
    out << i << ' ' << head.Get(WaybillHeadRecord::customerRecNo) << ' ' << head.Get(WaybillHeadRecord::requesterRecNo)
        << ' ' << tries << ' ' << (ok ? 1 : 0) << '\n';
  }
  return out.good() ? 0 : 1;
}

struct Outcome {
  int32_t customer = 0, requester = 0;
  int tries = 0;
  bool ok = false;
};

TEST(ConcurrentWriteBack, EightProgramsGiveEveryPartyARecordOfItsOwn) {
  LedgerFolder f;  // the checks read through its standing handles afterwards
  std::vector<pid_t> children;
  for (int p = 0; p < kPrograms; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(RunProgram(f.dir.Path(), p));
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  std::map<std::pair<int, int>, Outcome> outcomes;
  int failed = 0, repeated = 0;
  for (int p = 0; p < kPrograms; ++p) {
    std::ifstream in(f.dir / ("result" + std::to_string(p) + ".txt"));
    int i = 0;
    Outcome o;
    int ok = 0;
    while (in >> i >> o.customer >> o.requester >> o.tries >> ok) {
      o.ok = ok == 1;
      outcomes[{p, i}] = o;
      failed += o.ok ? 0 : 1;
      repeated += o.tries > 1 ? 1 : 0;
    }
  }
  ASSERT_EQ(outcomes.size(), static_cast<std::size_t>(kPrograms * kWaybills));

  const int32_t customers = f.Counter(2, 0), requesterCount = f.Counter(42, 0);
  EXPECT_EQ(f.Counter(2, 9), customers) << "one automatic number per customer record";
  EXPECT_EQ(f.Counter(42, 9), requesterCount);

  // Every customer record holds one party, and no party is in two records.
  std::map<std::string, int32_t> recordOf;
  std::set<std::string> numbers;
  for (int32_t r = 1; r <= customers; ++r) {
    CustomerRecord c;
    CustomerRecord2 c2;
    ASSERT_TRUE(ReadCustomerRecord(f.s, r, c, c2));
    EXPECT_TRUE(recordOf.emplace(c.Trimmed(CustomerRecord::name), r).second) << "customer twice: record " << r;
    EXPECT_TRUE(numbers.insert(c.Trimmed(CustomerRecord::partyNo)).second) << "number twice: record " << r;
  }
  std::map<std::string, int32_t> requesterOf;
  for (int32_t r = 1; r <= requesterCount; ++r) {
    RequesterRecord q;
    RequesterRecord1 list;
    ASSERT_TRUE(ReadRequesterRecord(f.s, r, q, list));
    EXPECT_TRUE(requesterOf.emplace(q.Trimmed(RequesterRecord::name), r).second) << "requester twice: record " << r;
  }
  std::set<int32_t> given;
  for (const auto& [key, o] : outcomes) {
    std::string name = CustomerName(key.first, key.second);
    auto it = recordOf.find(name);
    if (o.customer != 0) {
      // Once a record number came back the party is in it, also when a later step failed.
      ASSERT_NE(it, recordOf.end()) << name;
      EXPECT_EQ(it->second, o.customer) << name;
      EXPECT_TRUE(given.insert(o.customer).second) << "record " << o.customer << " given twice";
    } else {
      EXPECT_FALSE(o.ok) << name;
      EXPECT_EQ(it, recordOf.end()) << name << " is in the ledger without its record number";
    }
    if (!o.ok) continue;
    std::string rn = RequesterName(key.first, key.second);
    ASSERT_EQ(requesterOf.count(rn), 1u) << rn;
    EXPECT_EQ(requesterOf[rn], o.requester) << rn;
    RequesterRecord q;
    RequesterRecord1 list;
    ASSERT_TRUE(ReadRequesterRecord(f.s, o.requester, q, list));
    bool listed = false;
    for (std::size_t i = 0; i < RecordNoList::kPlaces; ++i)
      listed = listed || list.Get(RequesterRecord1::customerList[i]) == o.customer;
    EXPECT_TRUE(listed) << rn << " does not list " << name;
  }
  EXPECT_EQ(given.size(), static_cast<std::size_t>(customers));

  EXPECT_GT(f.Counter(30, 1), 2) << "the phone table should have split blocks";
  std::string problem;
  EXPECT_TRUE(f.Check(PartyLedger::kCustomer, problem)) << problem;
  EXPECT_TRUE(f.Check(PartyLedger::kRequester, problem)) << problem;
  RecordProperty("failed", failed);
  RecordProperty("repeated", repeated);
  std::cout << "waybills whose write-back failed every try: " << failed << ", repeated: " << repeated << "\n";
}

}  // namespace
}  // namespace krt::test
