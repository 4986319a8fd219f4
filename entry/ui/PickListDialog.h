#pragma once
// SFrm_KokyakuList and SFrm_SyouhinList: a pick list of linked records, one report view
// with OK and キャンセル. Enter or a double click on a row chooses it; the close key of
// the function-key table closes without a choice, every other function key does nothing.

#include <QDialog>
#include <cstdint>
#include <optional>

#include "entry/PickLists.h"

class QTreeWidget;
class QPushButton;

namespace krt::ui {

class PickListDialog : public QDialog {
 public:
  PickListDialog(const krt::entry::PickList& list, int closeVirtualKey, QWidget* owner);
  std::optional<int32_t> Chosen() const { return chosen_; }
  QTreeWidget* List() const { return list_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  void Choose();
  QTreeWidget* list_ = nullptr;
  QPushButton* ok_ = nullptr;
  int closeKey_ = 0;
  std::optional<int32_t> chosen_;
};

// Shows the list modally; the chosen record number or nothing.
std::optional<int32_t> ShowPickList(const krt::entry::PickList& list, int closeVirtualKey, QWidget* owner);

}  // namespace krt::ui
