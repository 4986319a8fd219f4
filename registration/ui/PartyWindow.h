#pragma once
// SFrm_Main of CustomerBook, SenderBook, FarmBook and GoodsBook: the one registration
// window template, configured by the ledger's field table (PartyForm): the number field
// with its lookup on leaving, zero-fill, ▼/▲ in number order, the lookup dialog, new,
// register behind its question with the "登録中です。" banner, the number change menu
// enabled exactly while a stored record is shown; for requesters the customer list
// below, for farms the designated goods, for goods the cool kind.

#include <QMainWindow>
#include <memory>
#include <string>
#include <vector>

#include "common/Session.h"
#include "registration/PartyForm.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace krt::ui {

class FormConventions;

// The start-up of a registration program after its single-instance check: settings
// files, the data folder, the management files and the ledger's files (messages on
// failure, every file closed); false when the program is to end.
bool StartRegistrationProgram(Session& s, LedgerKind ledger);

class PartyWindow : public QMainWindow {
 public:
  PartyWindow(Session& s, LedgerKind ledger);
  ~PartyWindow() override;

  PartyForm& Form() { return form_; }
  QLineEdit* FieldBox(int i) const { return fields_[static_cast<std::size_t>(i)]; }
  bool Registering() const { return registering_; }

  // The window's commands, as its buttons, menus and keys run them.
  void RegisterCommand();
  void NewCommand();
  void ClearCommand();
  void Browse(bool next);
  void LookupCommand();
  void ChangeNumberCommand();
  void ReadingCommand();
  void AddressCommand();
  void AddCustomerCommand();
  void DeleteCustomerCommand();
  // A farm's designated goods: add through the goods lookup, remove behind a question,
  // exchange the selected row with the one below (down) or above; each stored at once
  // while a farm is registered, a failed store shown.
  void AddGoodsCommand();
  void DeleteGoodsCommand();
  void MoveGoodsCommand(bool down);
  QComboBox* CoolBox() const { return cool_; }
  // The number field's lookup, as leaving the field runs it.
  void NumberLookup();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Build();
  void Show();
  void ShowList();
  void ShowCount();
  void SetLoaded(bool loaded);
  void ZeroFillNumber();
  // The number a registration stores: the field's (zero-filled), a stored record's own
  // when the field is empty, else one asked for; false (nothing to write) when none is
  // given or another number is typed over a stored record's (`refusedField` set).
  bool NumberToRegister(std::string& entered, QWidget*& refusedField);
  void FocusNext(int from);
  void FocusPrevious(int from);
  std::vector<std::string> Texts() const;
  std::vector<int32_t> ListRecordNos() const;
  void AppendListRow(const PartyForm::ListRow& row);
  bool FieldKey(int index, QKeyEvent* key);
  bool CoolKey(QKeyEvent* key);
  void StoreListShown();

  Session& s_;
  PartyForm form_;
  std::vector<QLineEdit*> fields_;
  QPushButton* register_ = nullptr;
  QPushButton* reading_ = nullptr;
  QPushButton* address_ = nullptr;
  QLabel* count_ = nullptr;
  QLineEdit* banner_ = nullptr;
  QTreeWidget* list_ = nullptr;
  QComboBox* cool_ = nullptr;
  QAction* changeCode_ = nullptr;
  std::unique_ptr<FormConventions> conventions_;
  bool registering_ = false;
  bool filling_ = false;  // the window sets the fields itself
};

}  // namespace krt::ui
