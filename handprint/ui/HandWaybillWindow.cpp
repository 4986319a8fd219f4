#include "handprint/ui/HandWaybillWindow.h"

#include <QAction>
#include <QApplication>

#include "common/ui/QtText.h"
#include "common/ui/Twips.h"
#include "handprint/HandFitCheck.h"
#include "handprint/HandPrint.h"
#include "handprint/ui/CopiesDialog.h"
#include "printing/CupsCatalog.h"
#include "printing/ui/PrintCheckDialog.h"
#include "printing/ui/QtPrintDevice.h"

namespace krt::ui {

using namespace krt::entry;

namespace {
int& Copies() {
  static int copies = 0;  // kept while the program runs, never stored
  return copies;
}

EntryWindowVariant HandVariant() {
  EntryWindowVariant v;
  v.program = "HandWaybillPrint";
  v.dateBlock = false;
  return v;
}

ScreenVariant HandScreen() {
  ScreenVariant v;
  v.askBeforeDroppingEdits = false;
  v.ownNumberEnterByBlockOrder = true;
  v.emptiedOwnNumberClears = true;
  v.keepAddressWhenNoneFound = true;
  return v;
}
}  // namespace

int HandWaybillWindow::LastCopies() { return Copies(); }

HandWaybillWindow::HandWaybillWindow(Session& s, const EntrySettings& settings, ReadingService& readings,
                                     EntryDialogs* dialogs, QWidget* parent)
    : WaybillEntryWindow(s, settings, readings, dialogs, parent, HandVariant()), askCopies_(AskCopies) {
  core_->SetVariant(HandScreen());
  // The print settings' check measures these forms, not the entry program's.
  PrintCheckDialog::UseFitCheck(hand::CheckHandWaybillFit);
  HideWhatTheHandFormLacks();
  Sync();
}

void HandWaybillWindow::HideWhatTheHandFormLacks() {
  EntryForm& form = core_->Form();
  auto hide = [&](QWidget* w) {
    if (!w) return;
    w->hide();
    if (auto ref = RefOf(w)) form.At(*ref).visible = false;
  };
  // No register or delete in view; "クリア" where the entry window has "新規".
  hide(header_->action[kRegister]);
  hide(header_->action[kDelete]);
  header_->action[kNew]->setText(QStringLiteral("クリア"));
  // From the left: next, previous, the list, clear, print, close.
  const int top = header_->next->y();
  header_->next->move(Px(2820), top);
  header_->previous->move(Px(3180), top);
  header_->action[kPrint]->move(Px(8430), top);
  for (auto* a : findChildren<QAction*>()) {
    const QString name = a->objectName();
    if (name == QLatin1String("MENU_WRITE") || name == QLatin1String("MENU_DELETE")) a->setVisible(false);
    if (name == QLatin1String("MENU_NEW")) a->setText(QStringLiteral("クリア(&N)"));
  }
  // Reading and e-mail of both parties, with their reading buttons.
  for (PartyBlockWidget* b : {customer_, requester_}) {
    for (int i : {2, 6}) {
      hide(b->fields[static_cast<std::size_t>(i)]);
      hide(b->labels[static_cast<std::size_t>(i)]);
    }
    hide(b->reading);
  }
  if (goods_) {
    // The desired date and time, the clubs, the play date and the total.
    for (int n : {1, 2, 5, 6, 7, 14}) hide(goods_->options[static_cast<std::size_t>(n)]);
    for (int l : {13, 16, 17, 20, 21}) hide(goods_->optionLabels[static_cast<std::size_t>(l)]);
  }
  if (farm_) {
    for (int n : {0, 1}) {
      hide(farm_->detail[static_cast<std::size_t>(n)]);
      hide(farm_->detailLabels[static_cast<std::size_t>(n)]);
    }
  }
}

void HandWaybillWindow::RunCommand(int index) {
  if (busy_) return;
  // The header row takes no clicks while a command runs, its questions included.
  SetCommandFrameEnabled(false);
  switch (index) {
    case kClose: close(); break;
    case kPrint: PrintCopies(); break;
    case kNew: Clear(); break;
    default: break;  // register and delete: nothing on this screen
  }
  SetCommandFrameEnabled(true);
}

void HandWaybillWindow::Clear() {
  SetCommandFrameEnabled(true);
  core_->NewWaybill();
  core_->Form().SetFocus({FieldGroup::kOwnNo, 0});
  Sync();
  ApplyFocus();
}

void HandWaybillWindow::PrintCopies() {
  const hand::HandPrintBuffers buffers = hand::CopyScreen(core_->Form());
  if (!buffers.entered) {
    s_.Op().Tell(s_.MessageTitle, hand::kMsgNothingToPrint, MsgIcon::kWarning);
    return;
  }
  Copies() = askCopies_(Copies() <= 0 ? 1 : Copies(), this);
  if (!s_.Op().Confirm(s_.MessageTitle, hand::ConfirmPrintText(buffers.kind, Copies()), true)) return;
  print::CupsCatalog catalog;
  QtPrintDevice device;
  hand::PrintHandCopies(s_, device, &catalog, buffers, Copies(), pdfPath_);
}

}  // namespace krt::ui
