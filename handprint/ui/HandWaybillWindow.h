#pragma once
// Sfrm_Main of HandWaybillPrint: the entry window's blocks and field events without
// the dates and without saving. The operator types a waybill or calls one up (the
// list, stepping in own-number order, its own number) and prints what the screen
// shows, in a chosen number of copies, onto the hand-written-style forms. The register
// and delete commands do nothing here, "クリア" empties the screen without a question,
// and nothing of a waybill is ever written.

#include <functional>
#include <string>

#include "entry/ui/WaybillEntryWindow.h"

namespace krt::ui {

class HandWaybillWindow final : public WaybillEntryWindow {
 public:
  HandWaybillWindow(Session& s, const krt::entry::EntrySettings& settings, krt::entry::ReadingService& readings,
                    krt::entry::EntryDialogs* dialogs = nullptr, QWidget* parent = nullptr);

  // 0 register and 2 delete do nothing, 1 closes, 3 prints, 4 clears.
  void RunCommand(int index) override;

  // The copies dialog: given the number chosen last, the number to print. Tests put
  // their own answer in its place.
  using CopiesAsker = std::function<int(int last, QWidget* owner)>;
  void SetCopiesAsker(CopiesAsker asker) { askCopies_ = std::move(asker); }
  // The number of copies chosen last in this run of the program (0 before the first).
  static int LastCopies();

 private:
  void HideWhatTheHandFormLacks();
  void PrintCopies();
  void Clear();

  CopiesAsker askCopies_;
};

}  // namespace krt::ui
