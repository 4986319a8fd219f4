/*
 * Edits one small number per entry item, an input method mode or a kind of character, as setting_
 * selects at construction. Load reads a record per entry screen into a tab, and Assign changes
 * values in memory. The choice lists double as the value range, since the line number of a choice
 * is the value stored. Write puts the values back tab by tab into freshly read records, and needs
 * a complete Load first.
 */
#include "management/ItemSettings.h"

#include "common/FileSets.h"

namespace krt {
namespace {

// Line number and value must agree, so the order is fixed. The last line has to stay last, because
// ValueLines removes it with pop_back for tabs other than the waybill.
const std::vector<std::string>& ImeModeLines() {
  static const std::vector<std::string> lines = {"0-なし",         "1-オン",         "2-オフ",
                                                 "3-オフ固定",     "4-全角ひらがな", "5-全角カタカナ",
                                                 "6-半角カタカナ", "7-全角英数",     "8-半角英数",
                                                 "9-台帳の設定"};
  return lines;
}

const std::vector<std::string>& CharKindLines() {
  static const std::vector<std::string> lines = {"0-全て",     "1-半角文字", "2-全角文字",  "3-半角数字",
                                                 "4-半角通貨", "5-半角日付", "6-台帳の設定"};
  return lines;
}

}  // namespace

ItemSettingsModel::ItemSettingsModel(Session& s, std::string kanriPath, ItemSetting setting)
    : KanriDialogModel(s, std::move(kanriPath)), setting_(setting) {}

// Load keeps the result in the tab, so Write goes back to the record the values came from.
int32_t ItemSettingsModel::RecordOf(EntryScreen screen) const {
  return setting_ == ItemSetting::kImeMode ? ImeModeRecordOf(screen) : CharKindRecordOf(screen);
}

std::string ItemSettingsModel::Caption() const {
  return setting_ == ItemSetting::kImeMode ? "入力時IMEモード設定" : "入力文字種設定";
}

Outcome ItemSettingsModel::Load() {
  tabs_.clear();
  loaded_ = false;
  if (Outcome open = OpenKanri(); !open.ok) return open;
  // Filled aside and moved over at the end, so a failure on a later screen leaves tabs_ empty and
  // not half filled.
  std::vector<Tab> tabs;
  for (EntryScreen screen : EntryScreensOf(s_.Edition)) {
    Tab tab{screen, EntryScreenCaption(screen, s_.FarmLabel), RecordOf(screen), {}};
    KanriByteRecord rec;
    // Items shown as 0 because their record could not be read would be written back as
    // 0: a record that cannot be read makes the whole load fail.
    if (!ReadSlotRecord(s_, slot::kKanri, tab.record, rec)) return ReadFailed();
    for (const EntryItem& item : EntryItemsOf(screen, s_.Edition, s_.FarmLabel, s_.FarmNameLabel))
      tab.lines.push_back({item.name, item.index, rec.Get(KanriByteRecord::v[static_cast<std::size_t>(item.index)])});
    tabs.push_back(std::move(tab));
  }
  tabs_ = std::move(tabs);
  loaded_ = true;
  return Outcome::Ok();
}

std::vector<std::string> ItemSettingsModel::ValueLines(int tab) const {
  // A copy, so that pop_back does not shorten the shared static list.
  std::vector<std::string> lines = setting_ == ItemSetting::kImeMode ? ImeModeLines() : CharKindLines();
  const bool waybillTab = tab >= 0 && tab < static_cast<int>(tabs_.size()) &&
                          tabs_[static_cast<std::size_t>(tab)].screen == EntryScreen::kWaybill;
  // Modes run from 0 to 9 on the waybill tab and from 0 to 8 elsewhere, kinds from 0 to 6 and from
  // 0 to 5.
  if (!waybillTab) lines.pop_back();
  return lines;
}

std::string ItemSettingsModel::LineText(int tab, int line) const {
  const Line& l = tabs_.at(static_cast<std::size_t>(tab)).lines.at(static_cast<std::size_t>(line));
  // Aligns to two places by keeping the last two characters: 7 gives " 7", and 12 goes through "
  // 12" to "12".
  std::string v = " " + std::to_string(l.value);
  return l.name + "\t" + v.substr(v.size() - 2);
}

int ItemSettingsModel::ValueLineOf(int tab, int line) const {
  const Line& l = tabs_.at(static_cast<std::size_t>(tab)).lines.at(static_cast<std::size_t>(line));
  // A stored mode 9 on a tab that offers 0 to 8 has no line and gives -1. The value itself stays
  // in the tab and is written back unless Assign replaces it.
  return l.value < static_cast<int>(ValueLines(tab).size()) ? l.value : -1;
}

bool ItemSettingsModel::Assign(int tab, int line, int valueLine) {
  if (tab < 0 || tab >= static_cast<int>(tabs_.size())) return false;
  auto& lines = tabs_[static_cast<std::size_t>(tab)].lines;
  if (line < 0 || line >= static_cast<int>(lines.size())) return false;
  // Measured against the tab's own list, so the waybill's extra choice is refused on other tabs.
  if (valueLine < 0 || valueLine >= static_cast<int>(ValueLines(tab).size())) return false;
  lines[static_cast<std::size_t>(line)].value = valueLine;
  return true;
}

bool ItemSettingsModel::Write() {
  if (!loaded_) return false;
  RetryRule retry(s_.files);
  for (const Tab& tab : tabs_) {
    // One record is locked at a time, and bytes of items without a line keep what the fresh read
    // brought. The first failure ends the run, with the tabs before it already stored.
    HeldLocks locks(s_, slot::kKanri);
    if (!locks.Lock(tab.record)) return false;
    KanriByteRecord rec;
    if (!ReadSlotRecord(s_, slot::kKanri, tab.record, rec, retry)) return false;
    for (const Line& l : tab.lines)
      rec.Set(KanriByteRecord::v[static_cast<std::size_t>(l.index)], static_cast<uint8_t>(l.value));
    if (!WriteSlotRecord(s_, slot::kKanri, tab.record, rec, retry)) return false;
    if (!locks.ReleaseAll()) return false;
  }
  return true;
}

Outcome ItemSettingsModel::Register(Operator& op) {
  if (!AskRegister(op)) return Outcome::Fail();
  return Registered(Write());
}


}  // namespace krt
