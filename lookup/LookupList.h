#pragma once
// The search list behind every lookup dialog (waybills, goods, customers, requesters,
// farms): the search kinds it offers, the columns of each kind, the search through the
// ledger's or the waybills' search tables from the typed text on, at most 200 rows,
// each read from its record, and the choice of a row. A list only reads; it writes no
// file and no setting. The window (lookup/ui) shows it and asks the operator.
//
// What outlives a dialog is program-wide (LookupMemory): the last choice and the last
// search kind of each dialog, never written to a file.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateText.h"
#include "common/KanriRecords.h"
#include "common/Session.h"

namespace krt {

enum class LookupKind : int { kWaybills = 0, kGoods = 1, kCustomers = 2, kRequesters = 3, kFarms = 4 };
constexpr int kLookupKinds = 5;
constexpr int32_t kLookupRowLimit = 200;
inline constexpr const char* kLookupNoDataMessage = "検索データが見つかりません。";
// A search table or record that cannot be read is said so, never shown as "no data".
inline constexpr const char* kLookupReadFailedMessage = "検索データを読み込めませんでした。";

// The result of the last lookup (SelectionMade, SelectedRecordNo) and the last search
// kind of each dialog (0 when the program starts).
struct LookupMemory {
  bool selectionMade = false;
  int32_t selectedRecordNo = 0;
  std::array<int16_t, kLookupKinds> lastKind{};
};
// The one program-wide memory.
LookupMemory& ProgramLookups();

struct LookupColumn {
  std::string title;
  int widthTwips = 1440;
};

// One listed record: its key "A" followed by the record number, and a text per column.
struct LookupRow {
  std::string key;
  int32_t recordNo = 0;
  std::vector<std::string> cells;
};

// A stored date field as the list shows it, for the plain form every save writes: eight
// digits of a valid day from 1899 on give "yyyy/mm/dd" in `out` and true, the text the
// date normaliser gives, without it. False (out untouched) for anything else.
bool ShownStoredDate(std::string_view raw, std::string& out);

class LookupList {
 public:
  // Opening: reads the dialog's input-method record (all zeros when it cannot be read)
  // and chooses the dialog's last search kind.
  LookupList(Session& s, LookupKind kind, LookupMemory& memory = ProgramLookups());

  LookupKind Kind() const { return kind_; }
  // The window's control name ("SFrm_TokuisakiHELP") and caption ("顧客一覧").
  std::string WindowName() const;
  std::string Caption() const;
  // The names of the search kinds in the order of the kind list.
  std::vector<std::string> KindNames() const;
  // The caption of the no-data message: MessageTitle, or empty for the program's own
  // title (the waybill list).
  std::string MessageCaption() const;
  // The waybill list moves from the text to an empty list on Down only when it has rows.
  bool DownNeedsRows() const { return kind_ == LookupKind::kWaybills; }

  // Choosing a search kind: remembered for the next opening, the rows emptied, the
  // titles and widths of the kind's columns set (the other columns keep theirs). False
  // for a position outside the kind list (nothing changes).
  bool ChooseKind(int position);
  int CurrentKind() const { return current_; }
  const std::vector<LookupColumn>& Columns() const { return columns_; }
  // The input-method mode the search text takes under the current kind.
  int ImeMode() const;

  // The key text searched for a typed text: trimmed; in the waybill list the dates of
  // kinds 1 to 3 in the stored form yyyymmdd when the text denotes a date.
  std::string KeyText(const std::string& typed) const;
  // Searching: the rows from the first key not below the key text, in key order, at
  // most 200, deleted waybills left out; true when there are rows. A search that stops
  // on a file error keeps the rows found before it, and a row whose record cannot be
  // read stays with blank texts (`Complete()` false then).
  bool Search(const std::string& typed);
  const std::vector<LookupRow>& Rows() const { return rows_; }
  bool Complete() const { return complete_; }

  // Choosing a row by its key (Fnc_SelectListData): the part after the first character,
  // when numeric, becomes the selected record number; a number other than 0 also sets
  // the selection and gives true. Never clears the selection.
  bool SelectRow(const std::string& rowKey);

  // Today for the short date forms; tests fix it.
  void SetToday(TodayFunction today) { today_ = today; }

 private:
  enum class Field;
  struct ColumnShape;
  std::vector<ColumnShape> ShapeOf(int kind) const;
  int ColumnCount() const;
  // A row of the record: `text` puts the text of each column into its cell. The rows
  // of the last search give their memory to the next one's.
  template <class Text>
  void AddRow(int32_t recordNo, const Text& text);
  void ReleaseRows();
  void SearchWaybills(int16_t kind, const std::string& key);
  void SearchLedger(int16_t kind, const std::string& key);

  Session& s_;
  LookupKind kind_;
  LookupMemory& memory_;
  KanriByteRecord imeModes_;
  int current_ = 0;
  std::vector<LookupColumn> columns_;
  std::vector<Field> fields_;
  std::vector<LookupRow> rows_, spare_;
  bool complete_ = true;
  TodayFunction today_ = LocalToday;
};

}  // namespace krt
