#pragma once
// What an entry screen shows, without any window: the text, list choice, enabled and
// shown state of every field, and which field has the focus. The entry logic reads and
// writes this model; a window mirrors it into its controls and reports the operator's
// typing, keys and focus moves back. Fields are named by their group and their field
// number within the group (the index of the control in its array, or the number that
// stands for a list box).

#include <array>
#include <string>
#include <vector>

namespace krt::entry {

enum class FieldGroup : int {
  kOwnNo = 0,     // the own waybill number (Text1)
  kHeader,        // reception and planned delivery dates (RText01 0-1)
  kCustomer,      // Txt_Kokyaku 0-10
  kRequester,     // Txt_Irainushi 0-8
  kGoods,         // MText01 0 .. 14 x lines - 1
  kOption,        // RText02 0-14, with the lists at 2, 3, 4, 8
  kPlace,         // Txt_Place 0-4
  kPlaceDetail,   // Txt_PlaceMeisai 0, 2, 3 with the lists at 1 and 4
};
constexpr int kFieldGroups = 8;

struct FieldRef {
  FieldGroup group = FieldGroup::kOwnNo;
  int n = -1;
  bool Valid() const { return n >= 0; }
  bool operator==(const FieldRef&) const = default;
};

struct FieldState {
  std::string text;
  int listIndex = 0;  // the chosen entry of a list field
  bool isList = false;
  bool enabled = true;
  bool visible = true;
};

// Option field numbers that stand for lists.
constexpr int kOptDesiredTime = 2, kOptGoodsKind = 3, kOptLeisure = 4, kOptCool = 8;
// Farm detail field numbers that stand for lists.
constexpr int kDetailDesiredTime = 1, kDetailCool = 4;

class EntryForm {
 public:
  explicit EntryForm(int edition = 0);

  int Edition() const { return edition_; }
  int LineCount() const { return edition_ == 1 ? 1 : 2; }
  int Size(FieldGroup g) const { return static_cast<int>(fields_[static_cast<std::size_t>(g)].size()); }
  bool Has(FieldRef f) const { return f.n >= 0 && f.n < Size(f.group); }

  FieldState& At(FieldRef f) { return fields_[static_cast<std::size_t>(f.group)].at(static_cast<std::size_t>(f.n)); }
  const FieldState& At(FieldRef f) const {
    return fields_[static_cast<std::size_t>(f.group)].at(static_cast<std::size_t>(f.n));
  }
  const std::string& Text(FieldRef f) const { return At(f).text; }
  void SetText(FieldRef f, std::string text) { At(f).text = std::move(text); }
  int ListIndex(FieldRef f) const { return At(f).listIndex; }
  // A field the focus may go to: enabled and shown.
  bool Usable(FieldRef f) const { return Has(f) && At(f).enabled && At(f).visible; }
  void SetEnabled(FieldRef f, bool on) { At(f).enabled = on; }

  // The focus as the logic last placed it; the window moves its own focus there.
  FieldRef Focus() const { return focus_; }
  // Moves the focus to a usable field; false (focus unchanged) otherwise.
  bool SetFocus(FieldRef f);
  // The window reports where the operator put the focus.
  void NoteFocus(FieldRef f) { focus_ = f; }

 private:
  int edition_;
  std::array<std::vector<FieldState>, kFieldGroups> fields_;
  FieldRef focus_{FieldGroup::kOwnNo, 0};
};

}  // namespace krt::entry
