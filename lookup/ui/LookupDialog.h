#pragma once
// The lookup dialog, one form for the five kinds (SFrm_DenpyoHELP, SFrm_SyouhinHELP,
// SFrm_TokuisakiHELP, SFrm_IrainushiHELP, SFrm_PlaceHELP): a kind list, the search text,
// the search button and the list of found records. Enter or a double click on a row
// chooses it; the close key or the close box ends without a choice.
//
// The entry and registration windows open it through ChooseRecord:
//
//   if (auto r = krt::ui::ChooseRecord(session, krt::LookupKind::kCustomers, this))
//     ApplyCustomer(*r);

#include <QDialog>
#include <optional>

#include "common/Session.h"
#include "lookup/LookupList.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTreeWidget;

namespace krt::ui {

class FormConventions;

// Shows the dialog of `kind` modally over `owner`, the program-wide selection reset
// first: the record number chosen (a DHEAD record for waybills, else a record of the
// ledger), or nothing when the dialog was closed without a choice.
std::optional<int32_t> ChooseRecord(Session& s, LookupKind kind, QWidget* owner,
                                    LookupMemory& memory = ProgramLookups());

class LookupDialog : public QDialog {
 public:
  LookupDialog(Session& s, LookupKind kind, QWidget* owner, LookupMemory& memory = ProgramLookups());
  ~LookupDialog() override;

  LookupList& List() { return list_; }
  // Searching with the text as typed, as the search button does.
  void Search();
  // Choosing the selected row (Enter, double click): closes the dialog when it is one.
  bool ChooseSelected();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void OnKindChosen(int position);
  void ShowColumns();
  void StepKind(int step);

  Session& s_;
  LookupList list_;
  QComboBox* kinds_ = nullptr;
  QLineEdit* text_ = nullptr;
  QPushButton* search_ = nullptr;
  QTreeWidget* rows_ = nullptr;
  QStatusBar* status_ = nullptr;
  std::unique_ptr<FormConventions> form_;
};

}  // namespace krt::ui
