#pragma once
// Sfrm_Main of WaybillEntry: the own-number bar and the dates above three movable
// blocks (customer, requester, goods or farm), over the entry logic of entry/. The
// window mirrors the logic's form into its controls after every event and hands the
// operator's typing, keys and focus moves to it; it decides nothing itself.
//
// Saving, deleting and printing belong to their own parts of the program: until they
// are built, their buttons and keys stand inactive.

#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

#include "common/Session.h"
#include "common/ui/FormConventions.h"
#include "entry/EntryCore.h"
#include "entry/EntryProgram.h"
#include "entry/ui/EntryBlocks.h"

class QAction;

namespace krt::ui {

inline constexpr const char* kMsgQuit = "プログラムを終了します。\r\nよろしいですか？";
inline constexpr const char* kMsgMandatory = "必須入力項目が入力されていません。";

// The lookup dialogs as the entry logic asks for them.
class EntryLookups final : public krt::entry::EntryDialogs {
 public:
  EntryLookups(Session& s, QWidget* owner) : s_(s), owner_(owner) {}
  int32_t PickCustomer() override;
  int32_t PickRequester() override;
  int32_t PickFarm() override;
  int32_t PickGoods() override;
  int32_t PickWaybill() override;

 private:
  Session& s_;
  QWidget* owner_;
};

class WaybillEntryWindow : public QMainWindow {
 public:
  // `dialogs` null: the lookup dialogs of the suite.
  WaybillEntryWindow(Session& s, const krt::entry::EntrySettings& settings, krt::entry::ReadingService& readings,
                     krt::entry::EntryDialogs* dialogs = nullptr, QWidget* parent = nullptr);
  ~WaybillEntryWindow() override;

  krt::entry::EntryCore& Core() { return *core_; }
  QWidget* WidgetOf(krt::entry::FieldRef f) const;
  std::optional<krt::entry::FieldRef> RefOf(const QObject* w) const;
  // The logic's form onto the controls; the focus where the logic put it.
  void Sync();
  void ApplyFocus();

  // Commands of the window.
  void NewWaybill();
  void Step(bool next);
  void WaybillList();
  void MoveBlock(int block);
  // The checks a save or print runs first: the first empty mandatory item is named and
  // focused, the collect amount checked. True when the waybill may be saved.
  bool CheckBeforeSave();

  // The block order's stacking (kind 0 also fits the window's height) and tab order.
  void ChangeFrame(bool fitHeight);
  void SetTabOrder();
  QWidget* Block(int digit) const;
  int ClientHeightTwips() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  using FieldRef = krt::entry::FieldRef;
  void Build();
  void BuildMenus();
  void Register(QWidget* w, FieldRef f);
  void ConnectField(QWidget* w, FieldRef f);
  void SetToolTips();
  void ApplyImeMode(QWidget* w, int mode);
  void SearchKindChosen(krt::entry::Party p, int kind);
  void SearchFieldTip(krt::entry::Party p);
  // The focused field's value is taken before a command acts on the waybill.
  void CommitFocusedField();
  template <class F>
  void Run(F&& f) {
    f();
    Sync();
    ApplyFocus();
  }

  Session& s_;
  const krt::entry::EntrySettings& settings_;
  std::unique_ptr<EntryLookups> lookups_;
  std::unique_ptr<krt::entry::EntryCore> core_;
  std::unique_ptr<FormConventions> form_;
  QWidget* client_ = nullptr;
  QStatusBar* status_ = nullptr;
  HeaderBlock* header_ = nullptr;
  PartyBlockWidget* customer_ = nullptr;
  PartyBlockWidget* requester_ = nullptr;
  GoodsBlockWidget* goods_ = nullptr;
  FarmBlockWidget* farm_ = nullptr;
  std::vector<std::pair<FieldRef, QWidget*>> fields_;
  QHash<const QObject*, FieldRef> refs_;
  QAction* changeCode_ = nullptr;
  bool firstActivationDone_ = false;
  bool syncing_ = false;
  std::string iniPath_;
};

}  // namespace krt::ui
