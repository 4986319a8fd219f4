#pragma once
// The two copies of the waybill an entry screen holds: as stored (0, blank for a new
// waybill) and as edited (1). Field handlers write the edited copy, a save writes it,
// and the edited copy compared with where it started tells whether there are unsaved
// edits.

#include <array>
#include <cstdint>
#include <vector>

#include "common/DateText.h"
#include "common/Text.h"
#include "common/WaybillRecords.h"
#include "entry/EntrySettings.h"

namespace krt::entry {

constexpr int kGoodsColumns = 14;

class WaybillBuffers {
 public:
  // Goods lines of the edition: 2 standard, 1 farm (line 0 carries the farm detail goods).
  explicit WaybillBuffers(int edition = 0);

  int LineCount() const { return static_cast<int>(lines_[0].size()); }
  // 14 x lines - 1, the highest goods cell in use.
  int LastGoodsCell() const { return kGoodsColumns * LineCount() - 1; }
  static int GoodsCell(int column, int line) { return kGoodsColumns * line + column; }

  WaybillHeadRecord& Head(int copy) { return head_[static_cast<std::size_t>(copy)]; }
  const WaybillHeadRecord& Head(int copy) const { return head_[static_cast<std::size_t>(copy)]; }
  WaybillLineRecord& Line(int line, int copy) { return lines_[static_cast<std::size_t>(copy)].at(static_cast<std::size_t>(line)); }
  const WaybillLineRecord& Line(int line, int copy) const {
    return lines_[static_cast<std::size_t>(copy)].at(static_cast<std::size_t>(line));
  }
  WaybillHeadRecord& Edited() { return head_[1]; }
  const WaybillHeadRecord& Edited() const { return head_[1]; }

  // An empty waybill: both copies blank, then in the edited head the consignee taxable,
  // the reception date today when the options say so (and the planned delivery date
  // from it, when they preset that too), the default shipping fee.
  void Clear(const EntrySettings& settings, CivilDate today);
  // A new waybill from what the screen holds: the stored copies blank, the edited head
  // without its own number.
  void ReuseAsNew();
  // Takes a waybill read from the files as both copies.
  void Load(const WaybillHeadRecord& head, const std::vector<WaybillLineRecord>& lines);

  // True when the edited copy differs from where it stood after the last Clear, Load
  // or MarkUnchanged.
  bool HasEdits() const;
  void MarkUnchanged();

 private:
  std::array<WaybillHeadRecord, 2> head_{};
  std::array<std::vector<WaybillLineRecord>, 2> lines_;
  WaybillHeadRecord baseHead_{};
  std::vector<WaybillLineRecord> baseLines_;
};

// True when the line holds anything a blank line does not (texts compared trimmed;
// the deleted flag and the texts no entry field feeds are not compared).
bool IsWaybillLineChanged(const WaybillLineRecord& line);

// Stores a text into a record field unless the field already holds it (compared
// trimmed), so moving through a stored waybill does not turn its NUL-filled fields
// into blank-padded ones and count as an edit.
template <class Record>
void StoreText(Record& rec, TextField f, const std::string& text) {
  if (rec.Trimmed(f) != TrimSpaces(text)) rec.Set(f, text);
}

// "YYYYMMDD" of a date.
std::string CompactDate(CivilDate d);
// "YYYYMMDD" of a normalised "yyyy/mm/dd"; the empty text for anything else.
std::string CompactDateText(const std::string& normalized);
// A stored "YYYYMMDD" (or anything a date field holds) as shown: "yyyy/mm/dd", or the
// empty text when it gives no valid date.
std::string ShownDate(const std::string& stored);
// The date `days` after a normalised "yyyy/mm/dd"; false past the year 9999.
bool AddDays(const std::string& normalized, int days, std::string& result);

}  // namespace krt::entry
