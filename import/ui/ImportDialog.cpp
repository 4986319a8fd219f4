/*
 * Builds the window that starts a ledger import and keeps it in step with the run. The constructor
 * places the controls, ties buttons and function keys to the same handlers, and tests whether the
 * management file opens. Run turns the controls into options and hands them to ImportData,
 * returning only when that call ends. Meanwhile running_ is the shared guard: a second start, a
 * close and a reject are all refused until it is cleared.
 */
#include "import/ui/ImportDialog.h"

#include <QCloseEvent>
#include <QFileDialog>

#include "common/FileSets.h"
#include "common/ui/QtText.h"
#include "maintenance/ui/QtProgress.h"

namespace krt::ui {

// The reading source is held by reference, so it must outlive the window.
ImportDialog::ImportDialog(Session& s, QWidget* owner, const ReadingSource& readings)
    // The window has no status bar: its tool tips show over the controls.
    : FixedDialog(s, QStringLiteral("SFrm_Sub14"), QStringLiteral("外部データ取り込み"), 7785, 4830, Gothic(11.25), owner,
                  0),
      readings_(readings) {
  const QFont font = Gothic(9.75);
  const bool farm = s.Edition == 1;
  const QString farmLabel = Q(s.FarmLabel);

  frame_ = PlaceFrame(this, QStringLiteral("Frame1"), QStringLiteral("データ取込"), font, 120, 150, 7515, 3735);
  QLabel* kindLabel = PlaceLabel(frame_, QStringLiteral("Label1(0)"), QStringLiteral("取込データ種類(&K):"), font, 240, 225);
  kind_ = PlaceIn<QComboBox>(frame_, QStringLiteral("Combo1"), font, 2340, 180, 1275, 315);
  // The order matters: Run casts the index to ImportKind and KindChanged compares it with that
  // enum. The farm entry comes last, so leaving it out does not shift the other indexes.
  kind_->addItems({QStringLiteral("顧客"), QStringLiteral("依頼主"), QStringLiteral("商品")});
  if (farm) kind_->addItem(farmLabel);
  kind_->setToolTip(QStringLiteral("取込データ種類を選択します。"));
  kindLabel->setBuddy(kind_);
  browse_ = PlaceButton(frame_, QStringLiteral("Command1"), QStringLiteral("参照"), font, 5700, 480, 1575, 315,
                        QStringLiteral("ファイル選択画面を開きます。"));
  QLabel* fileLabel =
      PlaceLabel(frame_, QStringLiteral("Label1(1)"), QStringLiteral("外部データファイル(&F):"), font, 240, 600);
  file_ = PlaceIn<FolderEdit>(frame_, QStringLiteral("Text1"), font, 240, 870, 7035, 1455);
  file_->setToolTip(QStringLiteral("外部データファイルをフルパス名で入力します。"));
  fileLabel->setBuddy(file_);

  const QString captions[4] = {
      QStringLiteral("データを初期化して外部データを取り込む(&C)"),
      farm ? QStringLiteral("顧客№、依頼主№、商品№、") + farmLabel + QStringLiteral("№は自動割り振りにする(&A)")
           : QStringLiteral("顧客№、依頼主№、商品№は自動割り振りにする(&A)"),
      QStringLiteral("取り込みデータの先頭行は無視する(&I)"),
      farm ? QStringLiteral("顧客№または商品№のみで指定しているデータの取り込み(&N)")
           : QStringLiteral("顧客№のみで指定しているデータの取り込み(&N)")};
  const QString tips[4] = {QStringLiteral("現在のデータを初期化する場合にチェックします。"),
                           QStringLiteral("№を自動割り振りにする場合にチェックします。"),
                           QStringLiteral("取り込みデータの先頭行は無視する場合にチェックを付けます。"), QString()};
  const int tops[4] = {2460, 2760, 3060, 3360};
  // Check1 to Check4 become checks_[0] to checks_[3], and Run reads them by these positions;
  // captions, tips and tops must keep the same order.
  for (int i = 0; i < 4; ++i)
    checks_[static_cast<std::size_t>(i)] =
        PlaceCheck(frame_, QStringLiteral("Check%1").arg(i + 1), captions[i], font, 240, tops[i], tips[i]);

  label_ = PlaceLabel(this, QStringLiteral("Label3"), {}, font, 120, 4020, 4200, 0);
  bar_ = Place<QProgressBar>(this, QStringLiteral("ProgressBar1"), 120, 4320, 3135, 315);
  bar_->setTextVisible(false);
  bar_->setRange(0, 100);
  bar_->setValue(0);
  run_ = PlaceButton(this, IndexedName(QStringLiteral("Command2"), 0), QStringLiteral("取り込み"), font, 4380, 4380, 1575,
                     315, QStringLiteral("データを取り込みます。"));
  back_ = PlaceButton(this, IndexedName(QStringLiteral("Command2"), 1), QStringLiteral("戻る"), font, 6060, 4380, 1575,
                      315, QStringLiteral("前の画面に戻ります。"));

  for (QWidget* w : std::initializer_list<QWidget*>{kind_, browse_, file_, checks_[0], checks_[1], checks_[2], checks_[3]})
    Form().Fields().Add(w, FieldNavigator::kEnter);
  Form().Focus().Colour(kind_);
  Form().Focus().Colour(file_);

  connect(kind_, &QComboBox::currentIndexChanged, this, [this] { KindChanged(); });
  connect(browse_, &QPushButton::clicked, this, &ImportDialog::Browse);
  connect(run_, &QPushButton::clicked, this, &ImportDialog::Run);
  connect(back_, &QPushButton::clicked, this, &QWidget::close);
  kind_->setCurrentIndex(0);
  // The box already stands at index 0 after its items were added, so setting 0 again emits no
  // change signal; this direct call gives the fourth check box its first state.
  KindChanged();

  FunctionKeyDispatcher& keys = Form().Keys();
  // A function key does not pass through the button, so each binding tests the button's state
  // itself.
  keys.Bind(kFnRegister, [this] {
    if (run_->isEnabled()) Run();
  });
  keys.Bind(kFnSearch, [this] {
    if (browse_->isEnabled()) Browse();
  });
  keys.Bind(kFnClose, [this] { close(); });
  for (int slot : {kFnDelete, kFnList, kFnPrint, kFnNew, kFnPrevious, kFnNext, kFnInsertLine}) keys.Bind(slot, [] {});

  // The management file must open; the window opens all the same.
  int err = 0;
  // Only a slot that is not open yet is tried, and only what was opened here is closed again; a
  // handle already in use stays as it is.
  if (s_.Handle(slot::kKanri) == 0) {
    if (!OpenSlot(s_, slot::kKanri, err)) {
      s_.Op().Tell(s_.MessageTitle, msg::kKanriOpenFailed, MsgIcon::kCritical);
    } else {
      CloseSlot(s_, slot::kKanri);
    }
  }
}

void ImportDialog::KindChanged() {
  // Only requesters and farms have linked lists; the box keeps its tick either way.
  const int k = kind_->currentIndex();
  checks_[3]->setEnabled(k == static_cast<int>(ImportKind::kRequester) ||
                         (s_.Edition == 1 && k == static_cast<int>(ImportKind::kFarm)));
}

void ImportDialog::Browse() {
  const QString chosen = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                      QStringLiteral("CSVファイル (*.CSV *.csv);;全てのファイル (*)"),
                                                      nullptr, QFileDialog::ReadOnly);
  if (!chosen.isEmpty()) file_->setPlainText(chosen.trimmed());
}

void ImportDialog::Run() {
  // Returning before Idle exists matters: its destructor would otherwise clear running_ and enable
  // the controls in the middle of the first run.
  if (running_) return;
  const int k = kind_->currentIndex();
  if (k < 0) return;
  ImportOptions o;
  o.initialise = checks_[0]->isChecked();
  o.automaticNumbers = checks_[1]->isChecked();
  o.skipFirstLine = checks_[2]->isChecked();
  o.numbersOnly = checks_[3]->isChecked();
  // Whatever way the run ends, the window is idle again afterwards.
  struct Idle {
    ImportDialog& d;
    ~Idle() {
      d.running_ = false;
      for (QWidget* w : std::initializer_list<QWidget*>{d.frame_, d.run_, d.back_}) w->setEnabled(true);
    }
  } idle{*this};
  running_ = true;
  // Disabling the frame also disables the controls inside it, browse_ included, which is what
  // stops the search key during a run.
  for (QWidget* w : std::initializer_list<QWidget*>{frame_, run_, back_}) w->setEnabled(false);
  // Declared after idle, so it is destroyed first, before the controls are enabled again.
  QtProgress progress(label_, bar_, nullptr);
  // lastDone_ keeps the previous run's answer until ImportData returns.
  lastDone_ = ImportData(s_, s_.Op(), static_cast<ImportKind>(k), U8(file_->toPlainText()), o, readings_, progress);
}

void ImportDialog::closeEvent(QCloseEvent* event) {
  // The import offers no stop: the window stays until the run ends.
  if (running_) {
    event->ignore();
    return;
  }
  FixedDialog::closeEvent(event);
}

// Escape reaches a QDialog here and not through closeEvent, so the running test is needed in both.
void ImportDialog::reject() {
  if (running_) return;
  FixedDialog::reject();
}

}  // namespace krt::ui
