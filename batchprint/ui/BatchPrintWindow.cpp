/*
 * Checks the settings and data files at start-up, then lets the operator choose waybills and print
 * them in one run. StartBatchPrintProgram has to succeed first, because the window works on the
 * Session it fills. RunPrint turns the controls into a RunRequest and passes it to
 * batch::RunBatchPrint with a WindowEngine, which calls back into the window for progress, paper
 * prompts and pending events. The run takes place inside RunPrint's own call, so a click on stop
 * or close just leaves a request behind, which ServeWindow reports when the run next asks.
 */
#include "batchprint/ui/BatchPrintWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>

#include "batchprint/JobEngine.h"
#include "batchprint/SearchItems.h"
#include "batchprint/ui/PositionEditorDialog.h"
#include "batchprint/ui/PrintMessageDialog.h"
#include "common/FileSets.h"
#include "common/FileStore.h"
#include "common/KanriFiles.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "common/ui/ByteLimitEdit.h"
#include "common/ui/FormConventions.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "common/ui/WindowMenus.h"
#include "printing/CupsCatalog.h"
#include "printing/ui/QtPrintDevice.h"
#include "printing/ui/WaybillPrinting.h"

namespace krt::ui {
namespace {

// Both questions go to the RunWindow base: the first for closing an idle window, the second for
// closing while a run is under way.
constexpr const char* kCloseQuestion = "プログラムを終了します。\r\nよろしいですか？";
constexpr const char* kCloseWhilePrinting = "現在印刷を行っています。\r\n印刷を中断しプログラムを終了しますか？";

// The run's engine on Qt's printer, speaking through the window.
class WindowEngine final : public batch::PrintJobEngine {
 public:
  // device_ and catalog_ are handed to the base before they are constructed, since members come
  // after base classes. The base constructor may therefore bind to them but must not call them.
  WindowEngine(Session& s, BatchPrintWindow& w, const std::string& pdfPath)
      : PrintJobEngine(s, device_, &catalog_, pdfPath), w_(w) {}
  bool PromptForPaper(const std::string& word, const std::string& text) override { return w_.AskForPaper(word, text); }
  // The two flags have opposite senses: the engine reports "printing", the window takes "idle",
  // hence the negation.
  void SetPrinting(bool printing) override { w_.SetPrintingState(!printing); }
  void ShowProgress(int value, int maximum, const std::string& status) override {
    w_.ShowProgress(value, maximum, status);
  }
  batch::WindowRequest ServeWindow() override { return w_.ServeWindow(); }
  // Adds a message to the base's failure for a refused printer and leaves the result false. Other
  // failures pass through without a message from here.
  bool BeginJob() override {
    if (PrintJobEngine::BeginJob()) return true;
    // A printer that is not installed has been told by the job itself.
    if (LastBeginFailure() == print::kPrinterRefused) s_.Op().Tell(s_.MessageTitle, kPrinterNotReady, MsgIcon::kWarning);
    return false;
  }

 private:
  print::CupsCatalog catalog_;
  QtPrintDevice device_;
  BatchPrintWindow& w_;
};

}  // namespace

// Works from settings to folder to files, each step relying on the one before. From the opening of
// the management files onward, each failure is told, closes all slots and returns false, so a new
// step added here has to do the same three things.
bool StartBatchPrintProgram(Session& s) {
  ReadGoodsInfoSettings(s);
  // Tells the operator to register first where the folder holds no management file.
  if (!SetupDataFolder(s, false)) return false;
  if (!OpenKanriFiles(s)) {
    s.Op().Tell(s.MessageTitle, "管理ファイルがオープンできません。", MsgIcon::kCritical);
    CloseAllSlots(s);
    return false;
  }
  // The function gives 0 when no record is missing; any other value names the record and picks the
  // message.
  if (const int32_t missing = FirstMissingKanriRecord(s); missing != 0) {
    s.Op().Tell(s.MessageTitle, KanriUnreadableMessage(missing), MsgIcon::kCritical);
    CloseAllSlots(s);
    return false;
  }
  // Pairs each file set with the message for its failure. The loop stops at the first set that
  // does not open, so the operator gets one message and the later sets are not tried.
  struct Set {
    bool (*open)(Session&);
    const char* message;
  } sets[] = {{OpenGoodsFileSet, "商品ファイルがオープンできません。"},
              {OpenCustomerFileSet, "顧客ファイルがオープンできません。"},
              {OpenWaybillFileSet, "送り状ファイルがオープンできません。"}};
  for (const Set& set : sets) {
    if (!set.open(s)) {
      s.Op().Tell(s.MessageTitle, set.message, MsgIcon::kCritical);
      CloseAllSlots(s);
      return false;
    }
  }
  WriteDefaultPrintSettings(s);
  // Read as a check that this PC's management file can be read; never written back,
  // so no stale copy overwrites what another program stored meanwhile.
  KanriMgmtRecord check;
  if (!ReadKanriMgmtRecord(s, 1, check, kKanri2File)) {
    s.Op().Tell(s.MessageTitle, "送り状印刷全体設定ファイルがオープンできません。", MsgIcon::kCritical);
    CloseAllSlots(s);
    return false;
  }
  ReadPrintAdjustIni(s);
  // The result is not tested, so a failed read does not end the start-up. The position editor
  // falls back on this table when its own read fails.
  ReadFunctionKeys(s, s.FunctionKeyTable);
  return true;
}

// The order matters: ApplyEdition moves controls made by Build and hides menu entries made by
// BuildMenus, and SetPrintingState hands on the frames and the menus, so it comes after all three.
BatchPrintWindow::BatchPrintWindow(Session& s, QWidget* parent)
    : RunWindow(s, kCloseQuestion, kCloseWhilePrinting, parent), s_(s) {
  setObjectName(QStringLiteral("SFrm_Main"));
  setWindowTitle(QStringLiteral("WaybillPrint"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));
  s_.MessageTitle = U8(windowTitle());
  Build();
  BuildMenus();
  ApplyEdition();
  // Setting the index from code does not emit activated, which QComboBox sends for a choice by the
  // user. ChooseSearchItem is therefore called directly; currentItem_ is still -1, so the call is
  // not taken for a repeat.
  item_->setCurrentIndex(1);
  ChooseSearchItem(1);
  kind_[0]->setChecked(true);
  issue_[0]->setChecked(true);
  SetPrintingState(true);
  item_->setFocus();
}

BatchPrintWindow::~BatchPrintWindow() {
  // The range boxes lose the focus while the window's children are deleted.
  for (auto* box : range_) box->removeEventFilter(this);
}

// Positions and sizes are in twips, 1440 to the inch, given as left, top, width, height. A frame
// 6135 wide at 120 leaves 120 free at the right of the 6375 wide client area.
void BatchPrintWindow::Build() {
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  SetClientTwips(client, 6375, 3840);
  setCentralWidget(client);
  status_ = PlaceStatusBar(client);
  status_->setObjectName(QStringLiteral("SBar_Bottom"));
  // Needs the status bar to exist, and must itself exist before the focus colours, Enter stops and
  // function keys below are registered with it.
  form_ = std::make_unique<FormConventions>(this, status_, s_.FunctionKeyTable);

  rangeFrame_ = Place<QGroupBox>(client, QStringLiteral("Fram_PrintRange"), 120, 120, 6135, 1095,
                                 QStringLiteral("印刷範囲指定"));
  auto* l0 = Place<QLabel>(rangeFrame_, IndexedName("Lbl_Name", 0), 240, 315, 1250, 240, QStringLiteral("検索項目(&S):"));
  l0->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  item_ = Place<QComboBox>(rangeFrame_, QStringLiteral("Cmb_SearchItem"), 1560, 240, 1695, 315);
  // The entries keep the order of kSearchItems, because the combo index is used both as the index
  // into that array and as the key kind in Request.
  for (const auto& it : batch::kSearchItems) item_->addItem(Q(it.name));
  item_->setToolTip(QStringLiteral("検索項目を選択してください。"));
  l0->setBuddy(item_);
  auto* l1 = Place<QLabel>(rangeFrame_, IndexedName("Lbl_Name", 1), 240, 660, 1250, 240, QStringLiteral("範囲(&R):"));
  l1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (int i = 0; i < 2; ++i) {
    range_[i] = Place<ByteLimitEdit>(rangeFrame_, IndexedName("Txt_Range", i), i == 0 ? 1560 : 3240, 615, 1250, 285);
    range_[i]->setToolTip(QStringLiteral("検索範囲を入力してください。"));
    // The filter sees the box's key presses and loss of focus before the box does; eventFilter
    // uses them to refuse characters and to tidy the text.
    range_[i]->installEventFilter(this);
  }
  l1->setBuddy(range_[0]);
  auto* wave = Place<QLabel>(rangeFrame_, QStringLiteral("Lbl_Wave"), 2880, 640, 255, 240, QStringLiteral("～"));
  wave->setAlignment(Qt::AlignCenter);
  connect(item_, &QComboBox::activated, this, [this](int index) { ChooseSearchItem(index); });
  form_->Focus().Colour(item_);

  kindFrame_ = Place<QGroupBox>(client, QStringLiteral("Fram_DenpyoType"), 120, 1320, 6135, 615, QStringLiteral("配達種類"));
  const char* kinds[] = {"全て(&L)", "通常便のみ(&O)", "コレクト便のみ(&W)"};
  const int kindX[] = {240, 1800, 3780}, kindW[] = {1455, 1875, 2175};
  for (int i = 0; i < 3; ++i) {
    kind_[i] = Place<QRadioButton>(kindFrame_, IndexedName("Opt_DenpyoType", i), kindX[i], 240, kindW[i], 255, Q(kinds[i]));
    kind_[i]->setToolTip(QStringLiteral("配達種類を選択してください。"));
  }
  issueFrame_ = Place<QGroupBox>(client, QStringLiteral("Fram_NewOrAgain"), 120, 2040, 6135, 615, QStringLiteral("発行区分"));
  issue_[0] = Place<QRadioButton>(issueFrame_, IndexedName("Opt_NewOrAgain", 0), 240, 240, 1455, 255, QStringLiteral("新規発行(&N)"));
  issue_[1] = Place<QRadioButton>(issueFrame_, IndexedName("Opt_NewOrAgain", 1), 2040, 240, 1335, 255, QStringLiteral("再発行(&A)"));
  for (auto* b : issue_) b->setToolTip(QStringLiteral("発行区分を選択してください。"));

  print_ = Place<QPushButton>(client, QStringLiteral("Cmd_Print"), 3720, 2760, 1215, 315, QStringLiteral("印刷"));
  print_->setToolTip(QStringLiteral("印刷を実行します。"));
  cancel_ = Place<QPushButton>(client, QStringLiteral("Cmd_Cancel"), 5040, 2760, 1215, 315, QStringLiteral("閉じる"));
  cancel_->setToolTip(QStringLiteral("プログラムを終了します。"));
  connect(print_, &QPushButton::clicked, this, [this] { RunPrint(); });
  // One button with two roles. In a run it leaves a stop request, which takes effect when the run
  // next calls ServeWindow; otherwise it closes the window.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (IsRunning()) {
      RequestStop();
    } else {
      close();
    }
  });
  bar_ = Place<QProgressBar>(client, QStringLiteral("PBar_Print"), 120, 3180, 6135, 255);
  bar_->setTextVisible(false);
  SetRunControls(cancel_, bar_, status_);

  setTabOrder(item_, range_[0]);
  setTabOrder(range_[0], range_[1]);
  setTabOrder(range_[1], kind_[0]);
  setTabOrder(kind_[2], issue_[0]);
  setTabOrder(issue_[1], print_);
  setTabOrder(print_, cancel_);

  // Enter moves through the window, an option group being one stop; the arrows keep
  // their own meaning.
  for (QWidget* w : std::initializer_list<QWidget*>{item_, range_[0], range_[1], kind_[0], kind_[1], kind_[2], issue_[0],
                                                    issue_[1], print_, cancel_})
    form_->Fields().Add(w, FieldNavigator::kEnter);
  form_->Fields().SetRule([this](QWidget* from, FieldNavigator::Direction) { return MoveFocusByKey(from); });

  auto& keys = form_->Keys();
  keys.Pass(kFnDelete);
  keys.Pass(kFnList);
  keys.Bind(kFnPrint, [this] {
    if (!IsRunning()) RunPrint();
  });
  for (int slot : {kFnRegister, kFnSearch, kFnPrevious, kFnNext}) keys.Pass(slot);
  // Follows the cancel button: a stop request during a run, closing the window otherwise.
  keys.Bind(kFnClose, [this] {
    if (IsRunning()) {
      RequestStop();
    } else {
      close();
    }
  });
}

void BatchPrintWindow::BuildMenus() {
  QMenu* file = AddFileMenu(*this, QStringLiteral("印刷(&P)"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
    if (!IsRunning()) RunPrint();
  });

  QMenu* tools = menuBar()->addMenu(QStringLiteral("ツール(&T)"));
  tools->setObjectName(QStringLiteral("Mnu_Tool"));
  const char* captions[] = {"通常便 レイアウト設定(&R)...", "通常便 印刷設定(&O)...", "コレクト便 レイアウト設定(&S)...",
                            "コレクト便 印刷設定(&P)...", "レイアウト設定(&R)...",   "印刷設定(&O)..."};
  // The entry number carries the meaning for OpenTool: two entries for each kind, layout first and
  // print settings second. Reordering the captions would open the wrong dialog.
  for (int i = 0; i < 6; ++i)
    tools_[i] = AddMenuItem(tools, IndexedName("Mnu_Tool_Sub", i), Q(captions[i]), [this, i] { OpenTool(i); });

  QMenu* help = AddHelpMenu(*this, s_);
  menus_ = {file, tools, help};
}

// Edition 1 has no delivery kinds, so the kind frame goes and what stood below it moves up 720
// twips: the issue frame from 2040 to 1320, the buttons from 2760 to 2040, the bar from 3180 to
// 2460. The width shrinks by 1500, from 6375 to 4875. The buttons and the bar move relative to
// where they stand, so this may run just once, after Build.
void BatchPrintWindow::ApplyEdition() {
  const bool farm = s_.Edition == 1;
  // Edition 1 shows entries 4 and 5, which belong to kind 2; other editions show 0 to 3, the pairs
  // of kinds 0 and 1.
  for (int i = 0; i < 6; ++i) tools_[i]->setVisible(farm ? i >= 4 : i < 4);
  if (!farm) return;
  auto* client = centralWidget();
  SetClientTwips(client, 4875, 3840 - 720);
  kindFrame_->hide();
  kindFrame_->setEnabled(false);
  issueFrame_->move(issueFrame_->x(), Px(1320));
  for (QWidget* w : std::initializer_list<QWidget*>{rangeFrame_, issueFrame_, bar_}) w->resize(Px(4635), w->height());
  print_->move(Px(2220), print_->y() - Px(720));
  cancel_->move(Px(3540), cancel_->y() - Px(720));
  bar_->move(bar_->x(), bar_->y() - Px(720));
}

// Picking the item already chosen returns early, so a range typed for it is kept. A real change
// resets both boxes: empty for a numeric item, and the same day's text in both for the others, so
// an untouched range covers that one day.
void BatchPrintWindow::ChooseSearchItem(int index) {
  if (index == currentItem_ || index < 0 || index >= static_cast<int>(batch::kSearchItems.size())) return;
  currentItem_ = index;
  const auto& it = batch::kSearchItems[static_cast<std::size_t>(index)];
  for (auto* box : range_) {
    box->SetByteLimit(it.maxBytes);
    box->setMaxLength(it.maxBytes + 1);
    box->SetDigitsOnly(it.kind == 'N');
    box->setText(it.kind == 'N' ? QString() : Q(batch::TodayText()));
  }
}

// Runs when a box loses the focus and also from RunPrint, which a shortcut can reach while the box
// still has it. Before the first item is chosen there are no rules to apply, so the text stays.
void BatchPrintWindow::LeaveRangeBox(int box) {
  if (currentItem_ < 0) return;
  const auto& it = batch::kSearchItems[static_cast<std::size_t>(currentItem_)];
  range_[box]->setText(Q(batch::LeaveRangeBox(it, U8(range_[box]->text()))));
}

// Returning true swallows the event, false lets the box have it. Loss of focus is acted on but not
// swallowed, because the box needs it as well.
bool BatchPrintWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    for (int i = 0; i < 2; ++i)
      if (watched == range_[i]) LeaveRangeBox(i);
  }
  if (event->type() == QEvent::KeyPress && currentItem_ >= 0) {
    for (auto* box : range_) {
      if (watched != box) continue;
      auto* key = static_cast<QKeyEvent*>(event);
      const QString text = key->text();
      // Control keys (Backspace, Enter, the arrows) pass; of the characters only those
      // the item takes.
      if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7f) return false;
      const auto& it = batch::kSearchItems[static_cast<std::size_t>(currentItem_)];
      // Takes a whole code point, so a character outside the basic plane is judged as one and not
      // as half a surrogate pair.
      const char32_t c = text.toUcs4().value(0);
      if (!batch::RangeCharAllowed(it, c)) return true;
      // A full box still takes a character while text is selected, since typing replaces the
      // selection.
      if (CpBytes(box->text()) >= it.maxBytes && !box->hasSelectedText()) return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

// Moves to the next stop that can take the focus and wraps at the end. With seven stops, leaving
// the cancel button at index 6 gives (6 + 1) % 7 = 0, the search item. False means the widget is
// no stop of this window; true is returned even when no stop could take the focus.
bool BatchPrintWindow::MoveFocusByKey(QWidget* from) {
  // The stops in tab order: an option group is one stop, its selected button.
  auto selected = [](auto& group) -> QWidget* {
    for (auto* b : group)
      if (b->isChecked()) return b;
    return group[0];
  };
  std::vector<std::vector<QWidget*>> stops = {{item_}, {range_[0]}, {range_[1]}};
  if (s_.Edition != 1) stops.push_back({kind_[0], kind_[1], kind_[2]});
  stops.push_back({issue_[0], issue_[1]});
  stops.push_back({print_});
  stops.push_back({cancel_});
  int at = -1;
  for (int i = 0; i < static_cast<int>(stops.size()); ++i)
    for (QWidget* w : stops[static_cast<std::size_t>(i)])
      if (w == from) at = i;
  if (at < 0) return false;
  const int n = static_cast<int>(stops.size());
  for (int step = 1; step <= n; ++step) {
    auto& stop = stops[static_cast<std::size_t>((at + step) % n)];
    // The size of a stop tells which group it is: three buttons for the delivery kind, two for the
    // issue kind. Another group of either size would need a different test.
    QWidget* target = stop.size() == 1 ? stop[0] : stop.size() == 3 ? selected(kind_) : selected(issue_);
    if (FieldNavigator::CanTakeFocus(target)) {
      target->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  return true;
}

// Even entries open the layout editor, odd ones the print settings, and entry / 2 is the kind:
// entry 3 gives the print settings of kind 1, entry 4 the layout of kind 2. An editor whose
// settings failed to load has already told the operator in its constructor and is not shown.
void BatchPrintWindow::OpenTool(int entry) {
  const int kind = entry / 2;
  if (entry % 2 == 0) {
    PositionEditorDialog dialog(s_, kind, this);
    if (dialog.Loaded()) dialog.exec();
  } else {
    ShowPrintOptions(s_, kind, this);
  }
}

batch::RunRequest BatchPrintWindow::Request() const {
  batch::RunRequest r;
  r.keyKind = static_cast<int16_t>(item_->currentIndex());
  r.fromText = U8(range_[0]->text());
  r.toText = U8(range_[1]->text());
  // The numbers are those of IssueState; 2, for all waybills, would result only if neither button
  // were checked.
  r.issueState = issue_[0]->isChecked() ? 0 : issue_[1]->isChecked() ? 1 : 2;
  r.delivery = kind_[1]->isChecked()   ? batch::DeliveryChoice::kNormalOnly
               : kind_[2]->isChecked() ? batch::DeliveryChoice::kCollectOnly
                                       : batch::DeliveryChoice::kAll;
  // The farm edition prints every kind.
  if (s_.Edition == 1) r.delivery = batch::DeliveryChoice::kAll;
  return r;
}

// Events are served during a run, so a second print command can arrive in the middle of one; the
// check keeps runs from nesting. The request is read from the controls once, before the run
// starts, and the engine with its printer device lives for that one run. lastRun_ changes when the
// run returns.
void BatchPrintWindow::RunPrint() {
  if (IsRunning()) return;
  // A box being edited is taken as it will stand once left.
  if (QWidget* f = QApplication::focusWidget(); f == range_[0] || f == range_[1]) LeaveRangeBox(f == range_[0] ? 0 : 1);
  RunThenMaybeClose([this] {
    WindowEngine engine(s_, *this, pdfPath_);
    lastRun_ = batch::RunBatchPrint(s_, Request(), engine);
  });
}

// The cancel button is left out of the list because it has to stay usable for stopping the run. In
// edition 1 the kind frame is left out too, so that the return to idle does not enable what
// ApplyEdition disabled.
void BatchPrintWindow::SetPrintingState(bool idle) {
  std::vector<QWidget*> parts = {rangeFrame_, issueFrame_, print_};
  if (s_.Edition != 1) parts.push_back(kindFrame_);
  SetRunState(idle, parts, menus_);
}

// A maximum of 0 would turn Qt's bar into a busy indicator, so it is raised to 1. The maximum is
// set first because QProgressBar ignores a value outside its current range; a value of 5 with a
// maximum of 3 shows as 3. An empty status leaves the last message standing.
void BatchPrintWindow::ShowProgress(int value, int maximum, const std::string& status) {
  bar_->setMaximum(std::max(maximum, 1));
  bar_->setValue(std::min(value, std::max(maximum, 1)));
  if (!status.empty()) status_->showMessage(Q(status));
}

// Pending events are handled first, so a click made since the last call already counts. Quit is
// tested before stop and wins when both were requested.
batch::WindowRequest BatchPrintWindow::ServeWindow() {
  ServeEvents();
  if (QuitRequested()) return batch::WindowRequest::kQuit;
  return StopRequested() ? batch::WindowRequest::kStop : batch::WindowRequest::kGoOn;
}

bool BatchPrintWindow::AskForPaper(const std::string& kindWord, const std::string& text) {
  if (promptHook_) return promptHook_(kindWord, text);
  return PrintMessageDialog::Ask(kindWord, text, this);
}

}  // namespace krt::ui
