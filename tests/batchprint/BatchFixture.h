#pragma once
// Stored waybills for the selection and the run: a data set with the print settings
// at their first-start values, and a plain list of what was stored (the model the
// selection is compared with).

#include <algorithm>
#include <string>
#include <vector>

#include "index/MarkPrinted.h"
#include "index/WaybillLookups.h"
#include "index/WaybillKeys.h"
#include "printing/PrintFixture.h"

namespace krt::test {

struct StoredWaybill {
  int32_t record = 0;
  std::string keys[4];  // own number, reception, planned delivery, desired date
  int kind = 0;
  bool deleted = false, printed = false;
  int lines = 0;
};

struct BatchFolder : PrintFixture {
  explicit BatchFolder(int edition = 0) : PrintFixture(edition) { s.MessageTitle = "WaybillPrint"; }

  void Add(const StoredWaybill& w) {
    WaybillHeadRecord h;
    h.Set(WaybillHeadRecord::waybillKind, static_cast<uint8_t>(w.kind));
    h.Set(WaybillHeadRecord::receptionDate, w.keys[1]);
    h.Set(WaybillHeadRecord::deliveryDate, w.keys[2]);
    h.Set(WaybillHeadRecord::desiredDate, w.keys[3]);
    h.Set(WaybillHeadRecord::consigneeName, "お届け先" + std::to_string(w.record));
    std::vector<WaybillLineRecord> lines;
    for (int i = 0; i < w.lines; ++i) lines.push_back(Line("品" + std::to_string(i), ""));
    Store(w.record, h, lines);
    if (w.deleted) {
      ASSERT_TRUE(MarkWaybillKeysDeleted(s, w.record));
    }
    if (w.printed) {
      ASSERT_TRUE(MarkWaybillPrinted(s, w.record));
    }
    stored.push_back(w);
    stored.back().keys[0] = std::to_string(w.record);
  }

  // What the selection is to give, from the plain list: every waybill whose key lies
  // in the range, sorted by key (equal keys in the order they were stored; the table
  // may hold them in another order).
  std::vector<int32_t> Expected(int kind, const std::string& from, const std::string& to, int issue,
                                int64_t* lines = nullptr) const {
    std::vector<StoredWaybill> hits;
    for (const auto& w : stored) {
      const std::string& k = w.keys[kind];
      bool in;
      if (kind == 0) {
        auto num = [](const std::string& t) { return t.empty() ? 0L : std::stol(t); };
        in = std::stol(k) >= num(from) && std::stol(k) <= num(to);
      } else {
        in = k >= from && k <= to;
      }
      if (!in || w.deleted) continue;
      if (issue == 0 && w.printed) continue;
      if (issue == 1 && !w.printed) continue;
      hits.push_back(w);
    }
    std::stable_sort(hits.begin(), hits.end(), [&](const StoredWaybill& a, const StoredWaybill& b) {
      if (kind == 0) return std::stol(a.keys[0]) < std::stol(b.keys[0]);
      return a.keys[kind] < b.keys[kind];
    });
    std::vector<int32_t> out;
    int64_t total = 0;
    for (const auto& w : hits) {
      out.push_back(w.record);
      total += w.lines;
    }
    if (lines) *lines = total;
    return out;
  }

  // The same waybills in the order the lookups list the table from the lower bound
  // (deleted ones included), which is the order of the key table.
  std::vector<int32_t> ExpectedInTableOrder(int kind, const std::string& from, const std::string& to,
                                            int issue) const {
    const auto wanted = Expected(kind, from, to, issue);
    std::vector<WaybillRow> rows;
    int32_t count = 0;
    EXPECT_TRUE(SearchWaybills(const_cast<Session&>(s), static_cast<int16_t>(kind), 0, kMatchFrom, from, rows,
                               count, 0));
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) {
      const int32_t r = rows[static_cast<std::size_t>(i)].recordNo;
      if (std::find(wanted.begin(), wanted.end(), r) != wanted.end()) out.push_back(r);
    }
    return out;
  }

  std::vector<StoredWaybill> stored;
};

inline std::string Day(int offset) {
  // Days from 2024-01-01, over the first months of the year.
  static const int lengths[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int month = 0;
  while (offset >= lengths[month]) offset -= lengths[month++];
  char buf[32];
  std::snprintf(buf, sizeof buf, "2024%02d%02d", month + 1, offset + 1);
  return buf;
}

}  // namespace krt::test
