/*
 * Builds the two-page backup and restore window and runs the chosen operation on either the data
 * folder or the layout, as fixed by the constructor's Of value. The action buttons and the
 * register key both end in RunStep, which hands the page's folder text to one of four functions
 * and shows the Outcome. The page number (0 backup, 1 restore) indexes the frames, folder boxes
 * and bars alike. While busy_ is set, further runs, folder choices and closing are refused,
 * because the event loop keeps being served during the copying.
 */
#include "maintenance/ui/BackupDialog.h"

#include <QCloseEvent>
#include <QFileDialog>

#include "common/ui/QtText.h"
#include "maintenance/Backup.h"
#include "maintenance/ui/QtProgress.h"

namespace krt::ui {
namespace {

// Twips of the window and its pages.
constexpr int kWidth = 6495, kHeight = 2715;
constexpr int kPageTop = 450, kPageHeight = 1755;

}  // namespace

BackupDialog::BackupDialog(Session& s, Of of, QWidget* owner)
    : FixedDialog(s, of == Of::kDataFolder ? QStringLiteral("SFrm_Sub04") : QStringLiteral("SFrm_Sub12"),
                  of == Of::kDataFolder ? QStringLiteral("バックアップ&復元")
                                        : QStringLiteral("レイアウトのバックアップ&復元"),
                  kWidth, kHeight, of == Of::kDataFolder ? Gothic(9.75) : PGothic(9.75), owner),
      of_(of) {
  const QFont font = Gothic(9.75);
  tabs_ = Place<QTabBar>(this, QStringLiteral("TabStrip1"), 60, 60, kWidth - 120, 360);
  tabs_->addTab(QStringLiteral("バックアップ"));
  tabs_->addTab(QStringLiteral("復元"));
  tabs_->setToolTip(QStringLiteral("バックアップまたは復元を選択します。"));
  tabs_->setFocusPolicy(Qt::StrongFocus);

  // Page 0 backs up (its controls are Label1(1), Text1(1), Command1(3), (4), (5) and
  // ProgressBar1(0)); page 1 restores (Label1(0), Text1(0), Command1(0), (1), (2) and
  // ProgressBar1(1)).
  for (int page = 0; page < 2; ++page) {
    // Both control numbers follow from the page: page 0 gives text 1 and buttons 3 to 5, page 1
    // gives text 0 and buttons 0 to 2. Together the two passes fill all six entries of buttons_,
    // which RunStep walks without a null check.
    const int text = page == 0 ? 1 : 0, first = page == 0 ? 3 : 0;
    QWidget* frame = Place<QWidget>(this, IndexedName(QStringLiteral("Frame1"), page), 60, kPageTop, kWidth - 120,
                                    kPageHeight);
    frames_[page] = frame;
    QLabel* label = PlaceLabel(frame, IndexedName(QStringLiteral("Label1"), text),
                               page == 0 ? QStringLiteral("バックアップフォルダ(&F):") : QStringLiteral("復元元フォルダ(&F):"),
                               font, 60, 60);
    FolderEdit* box = new FolderEdit(frame);
    box->setObjectName(IndexedName(QStringLiteral("Text1"), text));
    box->setFont(font);
    box->setGeometry(Px(60), Px(330), Px(4935), Px(645));
    box->setToolTip(page == 0 ? QStringLiteral("バックアップ先フォルダを入力して下さい。")
                              : QStringLiteral("復元元のフォルダを入力して下さい。"));
    label->setBuddy(box);
    OnEnter(box, [] {});  // a folder box takes no line break
    folders_[page] = box;
    buttons_[first] = PlaceButton(frame, IndexedName(QStringLiteral("Command1"), first), QStringLiteral("参照..."), font,
                                  5115, 330, 1140, 375, QStringLiteral("フォルダ参照を開きます。"));
    buttons_[first + 1] = PlaceButton(frame, IndexedName(QStringLiteral("Command1"), first + 1),
                                      page == 0 ? QStringLiteral("バックアップ") : QStringLiteral("復元"), font, 3720, 1200,
                                      1275, 375,
                                      page == 0 ? QStringLiteral("バックアップを行います。") : QStringLiteral("復元を行います。"));
    buttons_[first + 2] = PlaceButton(frame, IndexedName(QStringLiteral("Command1"), first + 2), QStringLiteral("戻る"),
                                      font, 5115, 1200, 1140, 375, QStringLiteral("前の画面に戻ります。"));
    bars_[page] = Place<QProgressBar>(frame, IndexedName(QStringLiteral("ProgressBar1"), page), 60, 1260, 3540, 255);
    bars_[page]->setTextVisible(false);
    bars_[page]->hide();
    // The page is captured by value, so each button keeps acting on its own page whatever tab is
    // current later.
    connect(buttons_[first], &QPushButton::clicked, this, [this, page] { Browse(page); });
    connect(buttons_[first + 1], &QPushButton::clicked, this, [this, page] { RunStep(page); });
    connect(buttons_[first + 2], &QPushButton::clicked, this, &QWidget::close);
  }
  connect(tabs_, &QTabBar::currentChanged, this, &BackupDialog::SetTab);
  // The first addTab already made tab 0 current, before the signal was connected, so the first
  // page has to be shown by hand; otherwise both frames would stay visible on top of each other.
  SetTab(0);

  FunctionKeyDispatcher& keys = Form().Keys();
  for (int slot : {kFnDelete, kFnList, kFnPrint}) keys.Bind(slot, [] {});
  // The keys belong to the window, not to a page, so they look up the current tab at the moment
  // they are pressed.
  keys.Bind(kFnRegister, [this] { RunStep(tabs_->currentIndex()); });
  keys.Bind(kFnSearch, [this] { Browse(tabs_->currentIndex()); });
  for (int slot : {kFnPrevious, kFnNext, kFnNew, kFnInsertLine}) keys.Bind(slot, [] {});
  keys.Bind(kFnClose, [this] { close(); });
}

// Works from a tab click and from a direct call. A direct SetTab(1) while tab 0 is current shows
// frame 1, then moves the tab, which emits currentChanged and enters here once more; the index now
// matches and the recursion ends.
void BackupDialog::SetTab(int page) {
  for (int i = 0; i < 2; ++i) {
    frames_[i]->setVisible(i == page);
    frames_[i]->setEnabled(i == page);
  }
  if (tabs_->currentIndex() != page) tabs_->setCurrentIndex(page);
}

void BackupDialog::Browse(int page) {
  if (busy_) return;
  const QString start = folders_[page]->toPlainText().trimmed();
  const QString chosen =
      QFileDialog::getExistingDirectory(this, QStringLiteral("フォルダを選択して下さい。"), start, QFileDialog::ShowDirsOnly);
  // A cancelled choice returns an empty string; the earlier text is then put back, trimmed,
  // instead of being wiped.
  folders_[page]->setPlainText(chosen.isEmpty() ? start : chosen);
}

void BackupDialog::BackUp() { RunStep(0); }
void BackupDialog::Restore() { RunStep(1); }

// Runs one operation to its end on the calling thread. busy_ is tested first because a function
// key can still arrive here while the buttons are disabled.
void BackupDialog::RunStep(int page) {
  // One operation at a time: the window is served while files are copied.
  if (busy_) return;
  busy_ = true;
  // Restores the window on whatever way the function is left, exceptions included. It is declared
  // before the progress objects and so destroyed after them: QtProgress can still draw its pending
  // last value before the bar is hidden and the buttons return.
  struct Idle {
    BackupDialog& d;
    int page;
    ~Idle() {
      d.bars_[page]->hide();
      for (QPushButton* b : d.buttons_) b->setEnabled(true);
      d.tabs_->setEnabled(true);
      d.busy_ = false;
    }
  } idle{*this, page};
  for (QPushButton* b : buttons_) b->setEnabled(false);
  tabs_->setEnabled(false);
  // The bar shows once the run begins to copy, after its questions are answered.
  QtProgress bar(nullptr, bars_[page], nullptr);
  // Wraps the bar so that the first SetRange makes it visible; range, value and event handling are
  // passed on. Captions and the abort query are not forwarded, so RunProgress's own versions apply
  // to them.
  struct ShownAtStart final : RunProgress {
    QProgressBar* shown;
    QtProgress& inner;
    ShownAtStart(QProgressBar* b, QtProgress& p) : shown(b), inner(p) {}
    void SetRange(int minimum, int maximum) override {
      shown->show();
      inner.SetRange(minimum, maximum);
    }
    void SetValue(int value) override { inner.SetValue(value); }
    void Serve() override { inner.Serve(); }
  } progress(bars_[page], bar);
  const std::string folder = U8(folders_[page]->toPlainText());
  Outcome out;
  if (of_ == Of::kDataFolder) {
    out = page == 0 ? BackUpDataFolder(s_, s_.Op(), folder, progress) : RestoreDataFolder(s_, s_.Op(), folder, progress);
  } else {
    out = page == 0 ? BackUpLayout(s_, s_.Op(), folder, progress) : RestoreLayout(s_, s_.Op(), folder, progress);
  }
  // Hidden here already, since Idle only acts after ShowOutcome has returned; busy_ and the
  // disabled buttons stay in force until then.
  bars_[page]->hide();
  ShowOutcome(s_, out);
}

// Closing is refused during a run because RunStep is still on the stack and uses this dialog's
// members. There is no question about stopping, unlike in the rebuild window.
void BackupDialog::closeEvent(QCloseEvent* event) {
  if (busy_) {
    event->ignore();
    return;
  }
  FixedDialog::closeEvent(event);
}

// QDialog turns the Escape key into reject() without a close event, so the busy test is needed
// here as well.
void BackupDialog::reject() {
  if (!busy_) FixedDialog::reject();
}

}  // namespace krt::ui
