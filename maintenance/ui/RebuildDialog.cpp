/*
 * Lets the operator tick search tables and rebuilds them through RunRebuild on the calling thread.
 * The window stays responsive because the progress object handles pending events during the run,
 * and so a close request can arrive in the middle of it. Such a request never closes the window;
 * it leads to AskToStop, whose answer reaches the run through stop_. running_ separates the two
 * meanings of closing and also blocks a second run.
 */
#include "maintenance/ui/RebuildDialog.h"

#include <QCloseEvent>

#include "common/FileSets.h"
#include "common/ui/QtText.h"
#include "maintenance/ui/QtProgress.h"

namespace krt::ui {

RebuildDialog::RebuildDialog(Session& s, QWidget* owner)
    : FixedDialog(s, QStringLiteral("SFrm_Sub10"), QStringLiteral("検索キー再構築"), 4935, s.Edition == 1 ? 3735 : 3480,
                  Gothic(9.75), owner) {
  const QFont font = Gothic(9.75);
  const bool farm = s.Edition == 1;
  const QString farmLabel = Q(s.FarmLabel);
  const QString captions[kDataKinds] = {
      QStringLiteral("商品検索キーを再構築する(&G)"), QStringLiteral("顧客検索キーを再構築する(&C)"),
      QStringLiteral("依頼主検索キーを再構築する(&I)"), farmLabel + QStringLiteral("検索キーを再構築する(&P)"),
      QStringLiteral("送り状検索キーを再構築する(&D)")};
  const QString tips[kDataKinds] = {
      QStringLiteral("商品検索キーを再構築します。"), QStringLiteral("顧客検索キーを再構築します。"),
      QStringLiteral("依頼主検索キーを再構築します。"), farmLabel + QStringLiteral("検索キーを再構築します。"),
      QStringLiteral("送り状検索キーを再構築します。")};
  // Outside Edition 1 the last two rows share 1140, as the farm box is hidden; with it the waybill
  // row moves down to 1500. The label, bar and buttons shift by 240 in the same way.
  const int tops[kDataKinds] = {60, 420, 780, 1140, farm ? 1500 : 1140};
  for (int i = 0; i < kDataKinds; ++i) {
    checks_[static_cast<std::size_t>(i)] =
        PlaceCheck(this, IndexedName(QStringLiteral("Check1"), i), captions[i], font, 360, tops[i], tips[i]);
    Form().Fields().Add(checks_[static_cast<std::size_t>(i)], FieldNavigator::kEnter);
  }
  QCheckBox* farmBox = checks_[static_cast<std::size_t>(DataKind::kFarm)];
  farmBox->setVisible(farm);
  // Run leaves out disabled boxes, so this also keeps the farm table from being rebuilt in other
  // editions.
  farmBox->setEnabled(farm);

  QFont bold = font;
  bold.setBold(true);
  label_ = PlaceLabel(this, QStringLiteral("Label1"), {}, bold, 360, farm ? 1830 : 1590);
  QPalette red = label_->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  label_->setPalette(red);
  label_->hide();
  bar_ = Place<QProgressBar>(this, QStringLiteral("ProgressBar1"), 360, farm ? 2130 : 1890, 4215, 255);
  bar_->setTextVisible(false);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  const int buttons = farm ? 2520 : 2280;
  run_ = PlaceButton(this, IndexedName(QStringLiteral("Command2"), 0), QStringLiteral("再構築"), font, 1980, buttons, 1215,
                     375, QStringLiteral("検索キーを再構築します。"));
  back_ = PlaceButton(this, IndexedName(QStringLiteral("Command2"), 1), QStringLiteral("戻る"), font, 3360, buttons, 1215,
                      375, QStringLiteral("前の画面に戻ります。"));
  connect(run_, &QPushButton::clicked, this, &RebuildDialog::Run);
  connect(back_, &QPushButton::clicked, this, &QWidget::close);

  FunctionKeyDispatcher& keys = Form().Keys();
  // The key does not pass through the button, so it checks the button's state itself.
  keys.Bind(kFnRegister, [this] {
    if (run_->isEnabled()) Run();
  });
  keys.Bind(kFnClose, [this] { close(); });
  for (int slot : {kFnDelete, kFnList, kFnPrint, kFnNew, kFnSearch, kFnPrevious, kFnNext, kFnInsertLine})
    keys.Bind(slot, [] {});

  // The management file must be there to be locked; the window opens all the same.
  int err = 0;
  // Only a slot with no open handle is tried, so a file already in use elsewhere in the program is
  // not closed here by mistake.
  if (s_.Handle(slot::kKanri) == 0) {
    if (!OpenSlot(s_, slot::kKanri, err)) {
      s_.Op().Tell(s_.MessageTitle, msg::kOpenFailed, MsgIcon::kCritical);
    } else {
      CloseSlot(s_, slot::kKanri);
    }
  }
}

// Collects the ticks, puts the window into its running state and blocks until the rebuild returns;
// the result is kept for LastResult.
void RebuildDialog::Run() {
  if (running_) return;
  std::array<bool, kDataKinds> ticked{};
  for (int i = 0; i < kDataKinds; ++i) {
    QCheckBox* c = checks_[static_cast<std::size_t>(i)];
    ticked[static_cast<std::size_t>(i)] = c->isChecked() && c->isEnabled();
  }
  // Whatever way the run ends, the window is idle again afterwards.
  struct Idle {
    RebuildDialog& d;
    // Runs after the QtProgress declared below has been destroyed, so the last pending bar value
    // is drawn first. Clearing stop_ keeps an old request from ending the next run.
    ~Idle() {
      d.running_ = false;
      d.stop_ = false;
      d.label_->hide();
      d.run_->setEnabled(true);
      d.back_->setEnabled(true);
    }
  } idle{*this};
  run_->setEnabled(false);
  running_ = true;
  // The back button stays enabled on purpose of the stop: its click becomes a close event, which
  // asks the question.
  stop_ = false;
  label_->setText({});
  label_->show();
  // The progress object holds the address of stop_, not its value, so a Yes given during the run
  // shows at the next AbortRequested.
  QtProgress progress(label_, bar_, &stop_);
  last_ = RunRebuild(s_, s_.Op(), ticked, progress);
}

// Only sets the flag; the run ends when it next looks at it. No is the preset answer, and a No
// leaves an earlier request as it is.
void RebuildDialog::AskToStop() {
  if (s_.Op().Ask({s_.MessageTitle, msg::kAbortQuestion, MsgIcon::kQuestion, MsgButtons::kYesNo, MsgAnswer::kNo}) ==
      MsgAnswer::kYes)
    stop_ = true;
}

// The event is ignored even when the operator agrees to stop, because Run is still using the
// window. It has to be closed again once the run is over.
void RebuildDialog::closeEvent(QCloseEvent* event) {
  if (running_) {
    event->ignore();
    AskToStop();
    return;
  }
  FixedDialog::closeEvent(event);
}

// Escape comes in here without a close event and gets the same treatment.
void RebuildDialog::reject() {
  if (running_) {
    AskToStop();
    return;
  }
  FixedDialog::reject();
}

}  // namespace krt::ui
