/*
 * Main window of an export program: it collects the search item, range, pattern and layout, then
 * runs the export and shows its progress. ExportSpecOf supplies the captions and search items for
 * the chosen ledger, and ApplySearchItem reshapes the range boxes to the selected item. RunExport
 * gathers the inputs into a request and hands it to the run together with Hooks, through which the
 * run reports back and asks whether to stop. Controls and menus are switched by SetExportingState,
 * so Build and BuildMenus must both come before its first call.
 */
#include "export/ui/ExportWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QUrl>

#include "batchprint/SearchItems.h"
#include "common/FileSets.h"
#include "common/ui/ByteLimitEdit.h"
#include "common/ui/FormConventions.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "common/ui/WindowMenus.h"
#include "export/ui/ExportOptionDialog.h"
#include "export/ui/ItemChoiceDialog.h"

namespace krt::ui {
namespace {

constexpr const char* kCloseQuestion = "プログラムを終了します。\r\nよろしいですか？";
constexpr const char* kCloseWhileExporting = "現在出力を行っています。\r\n出力を中断しプログラムを終了しますか？";

// Passes on the name's own character pointer, so the item must outlive the result; callers use
// items of spec_, which lasts as long as the window.
batch::SearchItemSpec DateItem(const SearchItemSpec& it) { return {it.name.c_str(), it.kind, it.maxBytes}; }

}  // namespace

// The run's view of the window.
class ExportWindow::Hooks final : public ExportRunHooks {
 public:
  explicit Hooks(ExportWindow& w) : w_(w) {}
  // The sense is turned round: the run reports that it is busy, while the window's method asks
  // whether it is idle.
  void Exporting(bool on) override { w_.SetExportingState(!on); }
  void Status(const std::string& text) override { w_.status_->showMessage(Q(text)); }
  void Progress(int value, int maximum) override {
    // A QProgressBar with minimum and maximum both 0 shows a busy animation, so the maximum is at
    // least 1. A report of 7 out of 0 therefore shows as 1 out of 1.
    w_.bar_->setMaximum(std::max(maximum, 1));
    w_.bar_->setValue(std::min(value, std::max(maximum, 1)));
  }
  bool AbortRequested() override {
    // Events are served before the answer is read, so a click on the cancel button still waiting
    // in the queue counts at this very check.
    w_.ServeEvents();
    return w_.StopRequested();
  }
  bool ProgramEnds() const override { return w_.QuitRequested(); }
  bool OpenWorkbook(const std::string& path) override {
    // A set opener_ takes the place of the desktop's own program for the file.
    if (w_.opener_) return w_.opener_(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(path)));
  }

 private:
  ExportWindow& w_;
};

ExportWindow::ExportWindow(Session& s, ExportLedger ledger, QWidget* parent)
    : RunWindow(s, kCloseQuestion, kCloseWhileExporting, parent), s_(s), spec_(ExportSpecOf(ledger, s)) {
  setObjectName(QStringLiteral("SFrm_Main"));
  setWindowTitle(Q(spec_.caption));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));
  s_.MessageTitle = spec_.caption;
  Build();
  BuildMenus();
  item_->setCurrentIndex(spec_.firstItem);
  // Called by hand because setCurrentIndex does not emit activated; forced so that the boxes are
  // set up whatever currentItem_ holds.
  ApplySearchItem(spec_.firstItem, true);
  pattern_[0]->setChecked(true);
  level_[0]->setChecked(true);
  SetExportingState(true);
  item_->setFocus();
}

ExportWindow::~ExportWindow() {
  // The boxes are child widgets and outlive this body. Without the removal, a late focus event
  // could reach eventFilter while the members it reads are being destroyed.
  for (auto* box : range_) box->removeEventFilter(this);
}

void ExportWindow::Build() {
  const bool withCheck = !spec_.checkCaption.empty();
  // Room for the optional check box: the client grows from 3840 to 4200 twips, and the buttons and
  // the progress bar move down by the same 360.
  const int extra = withCheck ? 360 : 0;
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  SetClientTwips(client, 5160, 3840 + extra);
  setCentralWidget(client);
  status_ = PlaceStatusBar(client);
  status_->setObjectName(QStringLiteral("SBar_Bottom"));
  form_ = std::make_unique<FormConventions>(this, status_, s_.FunctionKeyTable);

  rangeFrame_ = Place<QGroupBox>(client, QStringLiteral("Fram_PrintRange"), 120, 120, 4935, 1095,
                                 QStringLiteral("出力範囲指定"));
  auto* l0 = Place<QLabel>(rangeFrame_, IndexedName("Lbl_Name", 0), 120, 315, 1320, 240, QStringLiteral("検索項目(&S):"));
  l0->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  item_ = Place<QComboBox>(rangeFrame_, QStringLiteral("Cmb_SearchItem"), 1440, 240, 1800, 315);
  for (const auto& it : spec_.items) item_->addItem(Q(it.name));
  item_->setToolTip(QStringLiteral("検索項目を選択してください。"));
  l0->setBuddy(item_);
  rangeLabel_ = Place<QLabel>(rangeFrame_, IndexedName("Lbl_Name", 1), 120, 660, 1320, 240, QStringLiteral("範囲(&R):"));
  rangeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (int i = 0; i < 2; ++i) {
    range_[i] = Place<ByteLimitEdit>(rangeFrame_, IndexedName("Txt_Range", i), i == 0 ? 1440 : 3240, 622, 1450, 285);
    range_[i]->setToolTip(QStringLiteral("検索範囲を入力してください。"));
    range_[i]->installEventFilter(this);
  }
  rangeLabel_->setBuddy(range_[0]);
  wave_ = Place<QLabel>(rangeFrame_, QStringLiteral("Lbl_Wave"), 2952, 667, 255, 240, QStringLiteral("～"));
  wave_->setAlignment(Qt::AlignCenter);
  // activated comes only from the user, and also when the same entry is picked again; without
  // force that second case keeps what was typed.
  connect(item_, &QComboBox::activated, this, [this](int index) { ApplySearchItem(index, false); });
  form_->Focus().Colour(item_);

  patternFrame_ = Place<QGroupBox>(client, QStringLiteral("Fram_Pattern"), 120, 1320, 4935, 615,
                                   QStringLiteral("出力パターン"));
  levelFrame_ = Place<QGroupBox>(client, QStringLiteral("Fram_OutLevel"), 120, 2040, 4935, 615, QStringLiteral("装飾"));
  const char* patterns[] = {"パターン1(&P)", "パターン2(&Q)"};
  const char* levels[] = {"装飾なし(&N)", "印刷体裁(&O)"};
  for (int i = 0; i < 2; ++i) {
    pattern_[i] = Place<QRadioButton>(patternFrame_, IndexedName("Opt_Pattern", i), i == 0 ? 600 : 2400, 240, 1695, 255,
                                      Q(patterns[i]));
    pattern_[i]->setToolTip(QStringLiteral("出力内容のパターンを選択してください。"));
    level_[i] = Place<QRadioButton>(levelFrame_, IndexedName("Opt_OutLevel", i), i == 0 ? 600 : 2400, 240, 1695, 255,
                                    Q(levels[i]));
    level_[i]->setToolTip(QStringLiteral("出力結果の装飾の有無を選択してください。"));
  }
  if (withCheck) check_ = Place<QCheckBox>(client, QStringLiteral("Check1"), 240, 2740, 4695, 255, Q(spec_.checkCaption));

  print_ = Place<QPushButton>(client, QStringLiteral("Cmd_Print"), 2520, 2760 + extra, 1215, 315, QStringLiteral("出力"));
  print_->setToolTip(QStringLiteral("出力を実行します。"));
  cancel_ = Place<QPushButton>(client, QStringLiteral("Cmd_Cancel"), 3840, 2760 + extra, 1215, 315,
                               QStringLiteral("閉じる"));
  cancel_->setToolTip(QStringLiteral("プログラムを終了します。"));
  connect(print_, &QPushButton::clicked, this, [this] { RunExport(); });
  connect(cancel_, &QPushButton::clicked, this, [this] {
    // One button, two roles: during a run it asks for a stop, otherwise it closes the window.
    if (IsRunning()) {
      RequestStop();
    } else {
      close();
    }
  });
  bar_ = Place<QProgressBar>(client, QStringLiteral("PBar_Print"), 120, 3180 + extra, 4935, 255);
  bar_->setTextVisible(false);
  SetRunControls(cancel_, bar_, status_);

  std::vector<QWidget*> order = {item_, range_[0], range_[1], pattern_[0], pattern_[1], level_[0], level_[1]};
  if (check_) order.push_back(check_);
  order.push_back(print_);
  order.push_back(cancel_);
  // setTabOrder links two widgets at a time, so the pairs must be chained from first to last.
  for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  for (QWidget* w : order) form_->Fields().Add(w, FieldNavigator::kEnter);
  // The direction is ignored: each move handled by the rule goes forward through MoveFocusByKey.
  form_->Fields().SetRule([this](QWidget* from, FieldNavigator::Direction) { return MoveFocusByKey(from); });

  auto& keys = form_->Keys();
  for (int slot : {kFnDelete, kFnList, kFnRegister, kFnSearch, kFnPrevious, kFnNext}) keys.Pass(slot);
  keys.Bind(kFnPrint, [this] {
    // The key binding stays alive during a run, when the button is disabled, so it checks for
    // itself.
    if (!IsRunning()) RunExport();
  });
  keys.Bind(kFnClose, [this] {
    if (IsRunning()) {
      RequestStop();
    } else {
      close();
    }
  });
}

void ExportWindow::BuildMenus() {
  QMenu* file = AddFileMenu(*this, QStringLiteral("出力(&O)"), QKeySequence(Qt::CTRL | Qt::Key_O), [this] {
    if (!IsRunning()) RunExport();
  });

  QMenu* tools = menuBar()->addMenu(QStringLiteral("ツール(&T)"));
  tools->setObjectName(QStringLiteral("Mnu_Tool"));
  AddMenuItem(tools, IndexedName("Mnu_Tool_Sub", 0), Q(spec_.itemMenu), [this] { OpenItemChoice(); });
  // The export option is kept hidden from the operators (and in WaybillExport also
  // disabled): no run reads it.
  QAction* option = AddMenuItem(tools, IndexedName("Mnu_Tool_Sub", 99), QStringLiteral("Excel出力設定(&O)..."), [this] {
    ExportOptionDialog dialog(s_, this);
    dialog.exec();
    // Reapplied with force, which clears typed ranges and puts today's date back for a date item.
    ApplySearchItem(item_->currentIndex(), true);
  });
  option->setVisible(false);
  if (spec_.ledger == ExportLedger::kWaybill) option->setEnabled(false);

  QMenu* help = AddHelpMenu(*this, s_, [this] { ApplySearchItem(item_->currentIndex(), true); });
  // Kept so that SetExportingState can switch the menus along with the controls.
  menus_ = {file, tools, help};
}

void ExportWindow::ApplySearchItem(int index, bool force) {
  // A combo box without a selection gives -1, which ends here and leaves the boxes as they are.
  if (index < 0 || index >= static_cast<int>(spec_.items.size())) return;
  if (index == currentItem_ && !force) return;
  currentItem_ = index;
  const SearchItemSpec& it = spec_.items[static_cast<std::size_t>(index)];
  rangeLabel_->setText(it.boxes == 0 ? QString() : QStringLiteral("範囲(&R):"));
  range_[0]->setVisible(it.boxes >= 1);
  // A single box widens from 1450 to 2720 twips, taking up space the hidden wave and second box
  // leave free.
  range_[0]->resize(Px(it.boxes == 1 ? 2720 : 1450), range_[0]->height());
  range_[1]->setVisible(it.boxes == 2);
  wave_->setVisible(it.boxes == 2);
  for (auto* box : range_) {
    box->SetByteLimit(it.maxBytes);
    box->setMaxLength(it.maxBytes + 1);
    box->SetDigitsOnly(it.kind == 'N');
    // Both boxes are reset, hidden ones too, so no value from the previous item can slip into a
    // request.
    box->setText(it.kind == 'D' ? Q(batch::TodayText()) : QString());
  }
}

void ExportWindow::LeaveRangeBox(int box) {
  if (currentItem_ < 0) return;
  const SearchItemSpec& it = spec_.items[static_cast<std::size_t>(currentItem_)];
  // Only date items are tidied on leaving; other kinds keep the text as typed.
  if (it.kind != 'D') return;
  range_[box]->setText(Q(batch::LeaveRangeBox(DateItem(it), U8(range_[box]->text()))));
}

bool ExportWindow::eventFilter(QObject* watched, QEvent* event) {
  // The box is tidied, but the event is not consumed: it goes on to the default handling below, so
  // the focus change completes normally.
  if (event->type() == QEvent::FocusOut) {
    for (int i = 0; i < 2; ++i)
      if (watched == range_[i]) LeaveRangeBox(i);
  }
  if (event->type() == QEvent::KeyPress && currentItem_ >= 0) {
    for (auto* box : range_) {
      if (watched != box) continue;
      auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      // Backspace, Enter and Delete carry control characters as their text. They pass unfiltered,
      // otherwise a full box could not be edited.
      if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7f) return false;
      const SearchItemSpec& it = spec_.items[static_cast<std::size_t>(currentItem_)];
      // Decoded to UCS-4 so that a character outside the basic plane, two QChars long, is judged
      // as one.
      const char32_t c = text.toUcs4().value(0);
      // Returning true swallows the key. Items of kind 'S' accept any character and are bound only
      // by the byte limit.
      if (it.kind != 'S' && !batch::RangeCharAllowed(DateItem(it), c)) return true;
      // A full box refuses further characters unless text is selected, since typing then replaces
      // it. The length is measured in bytes, not characters.
      if (CpBytes(box->text()) >= it.maxBytes && !box->hasSelectedText()) return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

bool ExportWindow::MoveFocusByKey(QWidget* from) {
  // The stops in tab order: an option group is one stop, entered at its chosen button.
  auto chosen = [](const std::array<QRadioButton*, 2>& group) -> QWidget* {
    // With nothing checked the first button stands for the group.
    return group[1]->isChecked() ? group[1] : group[0];
  };
  std::vector<std::vector<QWidget*>> stops = {{item_}, {range_[0]}, {range_[1]}, {pattern_[0], pattern_[1]},
                                              {level_[0], level_[1]}};
  if (check_) stops.push_back({check_});
  stops.push_back({print_});
  stops.push_back({cancel_});
  int at = -1;
  for (int i = 0; i < static_cast<int>(stops.size()); ++i)
    for (QWidget* w : stops[static_cast<std::size_t>(i)])
      if (w == from) at = i;
  // Not one of this window's stops: the navigator is told that the move was not handled.
  if (at < 0) return false;
  const int n = static_cast<int>(stops.size());
  for (int step = 1; step <= n; ++step) {
    // The index wraps: without the check box there are 7 stops, so from the last, (6 + 1) % 7 = 0
    // leads back to the search item. Stops that cannot take the focus, such as hidden range boxes,
    // are passed over; the last step comes back to the start itself.
    const auto& stop = stops[static_cast<std::size_t>((at + step) % n)];
    QWidget* target = stop.size() == 1 ? stop[0] : stop[0] == pattern_[0] ? chosen(pattern_) : chosen(level_);
    if (FieldNavigator::CanTakeFocus(target)) {
      target->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  // Nothing could take the focus, yet the move is reported as handled so that no other rule acts
  // on it.
  return true;
}

void ExportWindow::OpenItemChoice() {
  ItemChoiceDialog dialog(s_, spec_, this);
  dialog.exec();
  // The boxes are set afresh once the window is active again.
  ApplySearchItem(item_->currentIndex(), true);
}

std::string ExportWindow::Folder() const {
  // A folder set on the window wins over the user's documents.
  if (!folder_.empty()) return folder_;
  QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (docs.isEmpty()) docs = QDir::homePath();
  // Creates the folder when it is absent, because the workbook's hidden file is made directly
  // inside it.
  QDir().mkpath(docs);
  return U8(docs);
}

void ExportWindow::RunExport() {
  if (IsRunning()) return;
  // A run started by key or menu can leave the focus in a range box, so no FocusOut has tidied its
  // date yet; it is done here before the text is read.
  if (QWidget* f = QApplication::focusWidget(); f == range_[0] || f == range_[1]) LeaveRangeBox(f == range_[0] ? 0 : 1);
  // The inputs are copied before the run starts, so events served during it cannot change what is
  // being exported.
  ExportRequest rq;
  rq.item = item_->currentIndex();
  rq.from = U8(range_[0]->text());
  rq.to = U8(range_[1]->text());
  rq.pattern = pattern_[1]->isChecked() ? 1 : 0;
  rq.printLayout = level_[1]->isChecked();
  rq.numberOnly = check_ && check_->isChecked();
  rq.folder = Folder();
  // Fourteen digits, the form IsPartOf expects after the prefix when it looks for leftovers.
  rq.stamp = U8(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")));
  Hooks hooks(*this);
  lastPath_.clear();
  // The lambda refers to locals of this call, so the run has to be over before RunExport returns.
  RunThenMaybeClose([&] { lastOutcome_ = krt::RunExport(s_, spec_, rq, hooks, &lastPath_); });
}

void ExportWindow::SetExportingState(bool idle) {
  // The cancel button is left out because it must stay usable to stop the run.
  std::vector<QWidget*> parts = {rangeFrame_, patternFrame_, levelFrame_, print_};
  if (check_) parts.push_back(check_);
  SetRunState(idle, parts, menus_);
}

}  // namespace krt::ui
