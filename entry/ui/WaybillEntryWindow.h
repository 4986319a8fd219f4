#pragma once
// Sfrm_Main of WaybillEntry: the own-number bar and the dates above three movable
// blocks (customer, requester, goods or farm), over the entry logic of entry/. The
// window mirrors the logic's form into its controls after every event and hands the
// operator's typing, keys and focus moves to it; it decides nothing itself.
//
// The five commands (register, close, delete, print, new) run through one handler,
// from the buttons, the File menu, the function keys and the Enter after the last
// field. While a save runs the window takes no input at all.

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
#include "entry/PickLists.h"
#include "entry/EntryProgram.h"
#include "entry/ui/EntryBlocks.h"

class QAction;

namespace krt::ui {

inline constexpr const char* kMsgQuit = "プログラムを終了します。\r\nよろしいですか？";
inline constexpr const char* kMsgMandatory = "必須入力項目が入力されていません。";

// The lookup dialogs as the entry logic asks for them.
class EntryLookups final : public krt::entry::EntryDialogs {
 public:
  EntryLookups(Session& s, QWidget* owner, int closeKey) : s_(s), owner_(owner), closeKey_(closeKey) {}
  int32_t PickCustomer() override;
  int32_t PickRequester() override;
  int32_t PickFarm() override;
  int32_t PickGoods() override;
  int32_t PickWaybill() override;
  int32_t PickRequesterCustomer(int32_t requesterRecNo) override;
  int32_t PickFarmGoods(int32_t farmRecNo) override;

 private:
  int32_t ShowPicks(const krt::entry::PickList& list);
  Session& s_;
  QWidget* owner_;
  int closeKey_;
};

// What another program's window made of this one changes: its name (caption and
// settings file) and whether the dates stand below the own number.
struct EntryWindowVariant {
  std::string program = "WaybillEntry";
  bool dateBlock = true;
};

class WaybillEntryWindow : public QMainWindow {
 public:
  // `dialogs` null: the lookup dialogs of the suite.
  WaybillEntryWindow(Session& s, const krt::entry::EntrySettings& settings, krt::entry::ReadingService& readings,
                     krt::entry::EntryDialogs* dialogs = nullptr, QWidget* parent = nullptr,
                     const EntryWindowVariant& variant = {});
  ~WaybillEntryWindow() override;

  krt::entry::EntryCore& Core() { return *core_; }
  QWidget* WidgetOf(krt::entry::FieldRef f) const;
  std::optional<krt::entry::FieldRef> RefOf(const QObject* w) const;
  // The logic's form onto the controls; the focus where the logic put it.
  void Sync();
  void ApplyFocus();

  // The command handler: 0 register, 1 close, 2 delete, 3 print, 4 new.
  enum Command : int { kRegister = 0, kClose = 1, kDelete = 2, kPrint = 3, kNew = 4 };
  virtual void RunCommand(int index);
  bool IsRegistering() const { return registering_; }
  // Where a print goes (a PDF file for tests; empty: the kind's printer).
  void SetPrintTarget(std::string pdfPath) { pdfPath_ = std::move(pdfPath); }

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

  // Protected for a window made of this one.
  using FieldRef = krt::entry::FieldRef;
  void Build();
  void BuildMenus();
  void Register(QWidget* w, FieldRef f);
  void ConnectField(QWidget* w, FieldRef f);
  void SetToolTips();
  void ApplyImeMode(QWidget* w, int mode);
  void SearchKindChosen(krt::entry::Party p, int kind);
  void SearchFieldTip(krt::entry::Party p);
  // The search field's tip in the status bar and its input-method mode, after its kind changed.
  void ShowSearchKind(krt::entry::Party p);
  std::optional<krt::entry::Party> KindListOf(const QObject* w) const;
  // The focused field's value is taken before a command acts on the waybill.
  void CommitFocusedField();
  // A date box the logic emptied on leaving (a date it could not read): the status line
  // says the typed date could not be read, with the box's tip, and keeps saying it until
  // the operator's next key or click.
  void NoteRefusedDate(FieldRef f, QWidget* w, const std::string& before);
  void EndRefusedDateNote();
  template <class F>
  void Run(F&& f) {
    if (busy_) return;
    f();
    Sync();
    ApplyFocus();
  }
  // A button of a block that may step past the last field and register.
  template <class F>
  void RunStep(F&& f) {
    if (busy_) return;
    auto r = f();
    Sync();
    ApplyFocus();
    if (r.registerWaybill) RunCommand(kRegister);
  }
  void RegisterCommand();
  void DeleteCommand();
  void PrintCommand();
  void NewCommand();
  // The save with the banner up and the window closed to input; its message shown.
  bool SaveWithBanner();
  void ShowBanner(bool shown);
  void SetCommandFrameEnabled(bool enabled);
  void PaintDeleteFrames(bool red);
  void FocusOwnNo();
  void ChangeCodeMenu();

  Session& s_;
  const krt::entry::EntrySettings& settings_;
  EntryWindowVariant variant_;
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
  QLabel* banner_ = nullptr;
  bool registering_ = false;
  bool busy_ = false;  // a save (and what follows it) runs: input is ignored
  std::string pdfPath_;
  bool firstActivationDone_ = false;
  bool syncing_ = false;
  std::string iniPath_;
  QString refusedDateNote_;
  std::unique_ptr<QObject> noteWatch_;  // sees the next key or click while the note stands
};

}  // namespace krt::ui
