/*
 * Builds the administration main window and carries data between its controls and the model that
 * holds the sender fields and the data folder text. ShowFields copies model to controls and
 * TakeFields copies controls to model; code that asks the model about the current input calls
 * TakeFields first. The model decides which text fields are usable and where the focus goes, and
 * the window carries that out. The constructor runs the model's start-up before it builds the
 * controls, and showEvent reports the result once. Buttons, menu items and function keys lead to
 * the same Register, Browse and close paths.
 */
#include "management/ui/AdminMainWindow.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "common/ui/AboutWindow.h"
#include "common/ui/HelpLinks.h"
#include "common/ui/QtText.h"
#include "management/ui/AmountDialog.h"
#include "management/ui/EntryOptionsDialog.h"
#include "management/ui/ExportPatternDialog.h"
#include "management/ui/FocusOrderDialog.h"
#include "management/ui/FormParts.h"
#include "management/ui/FunctionKeyDialog.h"
#include "management/ui/ItemSettingsDialog.h"
#include "management/ui/ItemStatesDialog.h"
#include "management/ui/NumberingKindDialog.h"

namespace krt::ui {
namespace {

// Client size in twips. The standard edition's client is 9000 - 675 = 8325 high.
constexpr int kWidth = 10260;
constexpr int kHeight = 9000;
// The standard edition has no phone prefix row: the window is this much lower.
constexpr int kPrefixRow = 675;

struct TextPlace {
  int left, top, width, height;
  const char* toolTip;
};
// Text1(0) to Text1(11); the farm row's tool tip is built from the farm label.
constexpr TextPlace kTexts[12] = {
    {2580, 540, 5835, 0, "氏名を入力して下さい。"},
    {2580, 900, 1215, 0, "郵便番号を入力して下さい。"},
    {2580, 1260, 5835, 0, "住所1を入力して下さい。"},
    {2580, 1620, 5835, 0, "住所2を入力して下さい。"},
    {2580, 1980, 2775, 0, "電話番号を入力して下さい。"},
    {2580, 2670, 615, 0, "発店コードを入力して下さい。"},
    {3480, 2670, 615, 0, "発店コードを入力して下さい。"},
    {2580, 3390, 3735, 0, "お客様コードを入力して下さい。"},
    {2580, 4140, 3135, 0, "取扱店・CVS名を入力して下さい。"},
    {2580, 4500, 3135, 0, "取扱店・CVS名を入力して下さい。"},
    {2580, 4860, 3135, 0, "取扱店・CVS名を入力して下さい。"},
    {2580, 6300, 1395, 285, ""},
};

struct LabelPlace {
  int index, left, top;
  const char* text;
  int buddy;  // Text1(buddy); -1 the requester print mode
};
// A label's & key moves the focus to its buddy. Index 3 is absent because BuildControls creates
// the data folder's label separately, at a place that depends on the edition.
constexpr LabelPlace kLabels[] = {
    {0, 240, 165, "ご依頼主(&R):", -1},     {1, 515, 605, "氏名(&N):", 0},
    {2, 515, 945, "郵便番号(&Z):", 1},      {4, 515, 1305, "住所1(&A):", 2},
    {5, 515, 1665, "住所2(&D):", 3},        {6, 515, 2025, "電話番号(&P):", 4},
    {7, 540, 2715, "発店コード(&S):", 5},   {8, 540, 3435, "お客様コード(&K):", 7},
    {9, 540, 4140, "取扱店・CVS名(&V):", 8},
};

struct CheckPlace {
  int index, top;
  const char* caption;
  const char* toolTip;
};
// Box 6 has no texts here because they contain the session's farm label, which is known only at
// run time.
constexpr CheckPlace kChecks[] = {
    {1, 2340, "発店コードを印刷する(&E)", "発店コードを印刷するときはチェックを付けます。"},
    {2, 3060, "お客様コードを印刷する(&I)", "お客様コードを印刷するときはチェックを付けます。"},
    {3, 3780, "取扱店・CVS名を印刷する(&C)", "取扱店・CVS名を印刷するときはチェックを付けます。"},
    {4, 5220, "受付日を印刷する(&W)", "受付日を印刷するときはチェックを付けます。"},
    {5, 5580, "お届け予定日を印刷する(&X)", "お届け予定日を印刷するときはチェックを付けます。"},
    {6, 5940, "", ""},
};

QString Text1Name(int i) { return IndexedName(QStringLiteral("Text1"), i); }

}  // namespace

FolderEdit::FolderEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // Tab would otherwise be typed into the path as a character instead of leaving the field.
  setTabChangesFocus(true);
  // A path may hold no spaces, so it has to be able to wrap at any character.
  setWordWrapMode(QTextOption::WrapAnywhere);
  setAcceptDrops(true);
}

bool FolderEdit::canInsertFromMimeData(const QMimeData* source) const {
  // Text is accepted by the base class already; this adds URLs, so that a folder dragged from a
  // file manager can be dropped.
  return source->hasUrls() || QPlainTextEdit::canInsertFromMimeData(source);
}

void FolderEdit::insertFromMimeData(const QMimeData* source) {
  if (source->hasUrls()) {
    // The first dropped file or folder replaces the text.
    const QList<QUrl> urls = source->urls();
    if (!urls.isEmpty() && urls.first().isLocalFile()) setPlainText(urls.first().toLocalFile());
    // Data with URLs ends here even when the first is not a local file: the text then stays as it
    // was, and no web address is inserted.
    return;
  }
  QPlainTextEdit::insertFromMimeData(source);
}

AdminMainWindow::AdminMainWindow(Session& s, QWidget* parent) : QMainWindow(parent), s_(s), model_(s) {
  setObjectName(QStringLiteral("SFrm_Main"));
  setWindowTitle(QStringLiteral("AdminSetup"));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setFont(Gothic(9));
  // Set before the start-up runs, so the title is in place for whatever is asked or shown from
  // then on; closeEvent uses it for its question.
  s_.MessageTitle = U8(windowTitle());
  // Runs before BuildControls, which reads the edition, the farm label and the function key table
  // from the session. A failed start-up does not stop the window from being built.
  const Outcome started = model_.StartUp();

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("Client"));
  SetClientTwips(client, kWidth, s_.Edition != 0 ? kHeight : kHeight - kPrefixRow);
  setCentralWidget(client);
  BuildControls(client);
  BuildMenus();
  // Ties the window to the size its content asks for, so the operator cannot resize it and the
  // absolute positions hold.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  ShowFields();
  // What the start-up has to say is shown over the window, once it stands.
  startMessage_ = started;
}

void AdminMainWindow::BuildControls(QWidget* client) {
  const QFont font = Gothic(9.75);
  const bool farm = s_.Edition != 0;
  QStatusBar* status = PlaceStatusBar(client);
  form_ = std::make_unique<FormConventions>(this, status, s_.FunctionKeyTable);

  printMode_ = PlaceIn<QComboBox>(client, QStringLiteral("Cmb_Irainushi"), font, 2580, 120, 5835, 0);
  for (const char* mode : kRequesterPrintModes) printMode_->addItem(Q(mode));
  printMode_->setCurrentIndex(0);
  form_->Focus().Colour(printMode_);

  for (int i = 0; i < 12; ++i) {
    const TextPlace& p = kTexts[i];
    auto* e = PlaceIn<ByteLimitEdit>(client, Text1Name(i), font, p.left, p.top, p.width, p.height);
    e->setMaxLength(SenderTextMaxLength(i));
    e->SetByteLimit(SenderTextByteLimit(i));
    e->setToolTip(Q(p.toolTip));
    e->setAcceptDrops(false);
    text_[static_cast<std::size_t>(i)] = e;
  }
  for (const LabelPlace& l : kLabels) {
    QLabel* label = PlaceLabel(client, IndexedName(QStringLiteral("Label1"), l.index), Q(l.text), font, l.left, l.top);
    // The print mode and all text fields must exist by now, since a buddy is a pointer to a
    // finished widget.
    label->setBuddy(l.buddy < 0 ? static_cast<QWidget*>(printMode_) : text_[static_cast<std::size_t>(l.buddy)]);
  }
  auto* line = new QFrame(client);
  line->setObjectName(QStringLiteral("Line1"));
  line->setFrameShape(QFrame::HLine);
  // A dash between the two branch codes. The first field ends at 2580 + 615 = 3195 and the second
  // starts at 3480, so the line from 3240 to 3435 lies in the gap, at half the height of the first
  // field.
  line->setGeometry(Px(3240), text_[5]->y() + text_[5]->height() / 2, Px(3435) - Px(3240), 1);

  for (const CheckPlace& c : kChecks) {
    QString caption = Q(c.caption), tip = Q(c.toolTip);
    if (c.index == 6) {
      caption = Q(s_.FarmLabel + "の電話番号の前に文字を追加して印刷する(&Y)");
      tip = Q(s_.FarmLabel + "の電話番号の前に文字を追加して印刷する場合にチェックを付けます。");
    }
    check_[static_cast<std::size_t>(c.index)] =
        PlaceCheck(client, IndexedName(QStringLiteral("Check1"), c.index), caption, font, 240, c.top, tip);
  }
  text_[kTxtPhonePrefix]->setToolTip(Q(s_.FarmLabel + "の電話番号の前に印刷する文字を入力します。"));
  // Nothing later shows box 6 again, but the visibility and enabling of the prefix field are set
  // anew by ApplyEnabling, so the model has to agree with what is done here.
  if (!farm) {
    check_[6]->hide();
    check_[6]->setEnabled(false);
    text_[kTxtPhonePrefix]->hide();
    text_[kTxtPhonePrefix]->setEnabled(false);
  }

  // The data folder block; the standard edition moves it up into the prefix row.
  const int up = farm ? 0 : -kPrefixRow;
  // In the standard edition the label's top becomes 6615 - 675 = 5940, the row of the hidden box
  // 6.
  QLabel* folderLabel =
      PlaceLabel(client, QStringLiteral("Label1(3)"), QStringLiteral("データ用フォルダ(&L):"), font, 180, 6615 + up);
  folder_ = PlaceIn<FolderEdit>(client, Text1Name(kTxtDataFolder), font, 180, 6870 + up, 10035, 1185);
  folder_->setToolTip(QStringLiteral("データ用フォルダを入力して下さい。(必須)"));
  folderLabel->setBuddy(folder_);
  QPushButton* browse = PlaceButton(client, QStringLiteral("Command2"), QStringLiteral("参照..."), font, 9240, 6540 + up,
                                    975, 315, QStringLiteral("フォルダ参照を開きます。"));
  QLabel* note = PlaceLabel(client, QStringLiteral("Label2"),
                            QStringLiteral("※データ用フォルダは、このシステムで使用する専用のフォルダを指定します。"
                                           "専用フォルダが存在しない場合は、作成してください。"),
                            font, 180, 8100 + up, 9900, 540);
  note->setWordWrap(true);
  QPalette red = note->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  note->setPalette(red);

  QPushButton* reg = PlaceButton(client, IndexedName(QStringLiteral("Command1"), 0), QStringLiteral("登録"), font, 9000,
                                 30, 1215, 375, QStringLiteral("設定内容を登録します。"));
  QPushButton* closeButton = PlaceButton(client, IndexedName(QStringLiteral("Command1"), 1), QStringLiteral("閉じる"), font,
                                   9000, 420, 1215, 375, QStringLiteral("プログラムを終了します。"));

  // Screen order: the print mode, the fields and the boxes that govern them, the folder.
  FieldNavigator& fields = form_->Fields();
  fields.Add(printMode_, FieldNavigator::kEnter);
  for (int i = 0; i < 12; ++i) fields.Add(text_[static_cast<std::size_t>(i)]);
  fields.Add(folder_);
  for (int c = 1; c <= 6; ++c) fields.Add(check_[static_cast<std::size_t>(c)], FieldNavigator::kEnter);
  // MoveFocus returns true for each widget registered above, including when it decides that the
  // focus stays.
  fields.SetRule([this](QWidget* from, FieldNavigator::Direction d) { return MoveFocus(from, d); });
  // The tab order follows the screen.
  QWidget* order[] = {reg, closeButton, printMode_, text_[0], text_[1], text_[2], text_[3], text_[4], check_[1],
                      text_[5], text_[6], check_[2], text_[7], check_[3], text_[8], text_[9], text_[10],
                      check_[4], check_[5], check_[6], text_[11], folder_, browse};
  // Qt builds the order from pairs, so they are chained from first to last: each call relies on
  // the one before it. A new control has to be entered in the array at its place on the screen.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  FunctionKeyDispatcher& keys = form_->Keys();
  keys.Pass(kFnDelete);
  keys.Pass(kFnList);
  keys.Pass(kFnPrint);
  keys.Bind(kFnRegister, [this] { Register(); });
  keys.Bind(kFnSearch, [this] { Browse(); });
  keys.Pass(kFnPrevious);
  keys.Pass(kFnNext);
  keys.Bind(kFnClose, [this] { close(); });

  connect(reg, &QPushButton::clicked, this, &AdminMainWindow::Register);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
  connect(browse, &QPushButton::clicked, this, &AdminMainWindow::Browse);
  for (int c = 1; c <= 6; ++c)
    connect(check_[static_cast<std::size_t>(c)], &QCheckBox::toggled, this, [this] {
      // ApplyEnabling asks the model and not the boxes, so the box's new state has to reach the
      // model first; otherwise the fields would follow the state before the click.
      TakeFields();
      ApplyEnabling();
    });
}

void AdminMainWindow::BuildMenus() {
  // Creates one menu item with its object name and handler, and returns it so that the caller can
  // add a shortcut or hide it.
  auto item = [this](QMenu* menu, const char* name, const QString& caption, auto slot) {
    QAction* a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
  file->setObjectName(QStringLiteral("MENU_FILE"));
  QAction* write = item(file, "MENU_WRITE", QStringLiteral("登録(&W)"), [this] { Register(); });
  write->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
  file->addSeparator();
  item(file, "MENU_END", QStringLiteral("閉じる(&X)"), [this] { close(); });

  QMenu* tools = menuBar()->addMenu(QStringLiteral("ツール(&T)"));
  tools->setObjectName(QStringLiteral("MENU_TOOL"));
  item(tools, "MENU_DenpyoInput", QStringLiteral("送り状入力項目設定(&D)..."), [this] { OpenSettings<ItemStatesDialog>(); });
  item(tools, "MENU_ItemMove", QStringLiteral("項目移動順設定(&M)..."), [this] { OpenSettings<FocusOrderDialog>(); });
  item(tools, "MENU_IME", QStringLiteral("入力時IMEモード設定(&I)..."),
       [this] { OpenSettings<ItemSettingsDialog>(ItemSetting::kImeMode); });
  item(tools, "MENU_InputKind", QStringLiteral("入力文字種設定(&R)..."),
       [this] { OpenSettings<ItemSettingsDialog>(ItemSetting::kCharKind); });
  tools->addSeparator();
  // The doubled && shows as a single ampersand; the single one before W marks the access key.
  item(tools, "WriteInfo", QStringLiteral("入力&&登録処理設定(&W)..."), [this] { OpenSettings<EntryOptionsDialog>(); });
  // Amounts and export columns keep the values their records are made with: both items
  // exist but are never shown.
  QAction* money = item(tools, "MENU_Money", QStringLiteral("金額設定(&M)"), [this] { OpenSettings<AmountDialog>(); });
  money->setVisible(false);
  money->setEnabled(false);
  tools->addSeparator();
  item(tools, "MENU_SETKEY", QStringLiteral("キー設定(&K)..."), [this] { OpenSettings<FunctionKeyDialog>(); });
  QAction* excelSeparator = tools->addSeparator();
  QAction* excel =
      item(tools, "MENU_Excel", QStringLiteral("Excel出力項目設定(&E)..."), [this] { OpenSettings<ExportPatternDialog>(); });
  excelSeparator->setVisible(false);
  excel->setVisible(false);

  QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
  help->setObjectName(QStringLiteral("MENU_HELP"));
  item(help, "MENU_HELP1", QStringLiteral("ヘルプ(&H)"), [this] { OpenHelpPage(s_); });
  // The maker's page is a setting of the installation; without one the item is hidden.
  const bool page = !MakerPageAddress(s_).empty();
  QAction* pageSeparator = help->addSeparator();
  QAction* maker = item(help, "MENU_HELP2", QStringLiteral("サポートのホームページ(&S)"), [this] { OpenMakerPage(s_); });
  pageSeparator->setVisible(page);
  maker->setVisible(page);
  help->addSeparator();
  item(help, "MENU_HELP_SUB", QStringLiteral("バージョン情報(&V)"), [this] { AboutWindow::ShowModal(s_, this); });
}

template <class Dialog, class... Extra>
void AdminMainWindow::OpenSettings(Extra... extra) {
  // The file is checked at each opening, not just at start-up, because the dialog works on it by
  // name. If the check fails, its message is shown and no dialog is created.
  Outcome known = model_.CheckKanriFile();
  if (!known.ok) {
    ShowOutcome(s_, known);
    return;
  }
  Dialog dialog(s_, model_.KanriFileName(), this, extra...);
  dialog.exec();
}

void AdminMainWindow::ShowFields() {
  const SenderFields& f = model_.fields;
  const int mode = f.requesterPrintMode;
  // A stored mode outside 0-3 is shown as no selection. TakeFields skips index -1, so a stored 7
  // stays 7 in the model until the operator picks an entry.
  printMode_->setCurrentIndex(mode >= 0 && mode < printMode_->count() ? mode : -1);
  const std::string* texts[12] = {&f.name,        &f.postalCode,   &f.address1,     &f.address2,
                                  &f.phone,       &f.branchCode1,  &f.branchCode2,  &f.customerCode,
                                  &f.shopNames[0], &f.shopNames[1], &f.shopNames[2], &f.phonePrefix};
  for (int i = 0; i < 12; ++i) text_[static_cast<std::size_t>(i)]->setText(Q(*texts[i]));
  const bool checks[7] = {false, f.printBranchCode, f.printCustomerCode, f.printShops, f.printReceptionDate,
                          f.printDeliveryDate, f.printPhonePrefix};
  for (int c = 1; c <= 6; ++c) {
    // Without the blocker, a box that changes would run TakeFields in the middle of this copy. The
    // folder editor still holds its old text at this point, so that text would overwrite the
    // model's new one and then be shown below.
    QSignalBlocker quiet(check_[static_cast<std::size_t>(c)]);
    check_[static_cast<std::size_t>(c)]->setChecked(checks[c]);
  }
  folder_->setPlainText(Q(model_.dataFolderText));
  ApplyEnabling();
}

void AdminMainWindow::TakeFields() {
  SenderFields& f = model_.fields;
  if (printMode_->currentIndex() >= 0) f.requesterPrintMode = printMode_->currentIndex();
  std::string* texts[12] = {&f.name,        &f.postalCode,   &f.address1,     &f.address2,
                            &f.phone,       &f.branchCode1,  &f.branchCode2,  &f.customerCode,
                            &f.shopNames[0], &f.shopNames[1], &f.shopNames[2], &f.phonePrefix};
  // Hidden and disabled fields are read as well, so switching a box off does not lose the text
  // that belongs to it.
  for (int i = 0; i < 12; ++i) *texts[i] = U8(text_[static_cast<std::size_t>(i)]->text());
  f.printBranchCode = check_[1]->isChecked();
  f.printCustomerCode = check_[2]->isChecked();
  f.printShops = check_[3]->isChecked();
  f.printReceptionDate = check_[4]->isChecked();
  f.printDeliveryDate = check_[5]->isChecked();
  f.printPhonePrefix = check_[6]->isChecked();
  model_.dataFolderText = U8(folder_->toPlainText());
}

void AdminMainWindow::ApplyEnabling() {
  for (int i = 0; i < 12; ++i) {
    ByteLimitEdit* e = text_[static_cast<std::size_t>(i)];
    // Covers the twelve line fields; the folder editor and the boxes are left alone.
    e->setVisible(model_.TextVisible(i));
    e->setEnabled(model_.TextEnabled(i));
  }
}

bool AdminMainWindow::MoveFocus(QWidget* from, FieldNavigator::Direction d) {
  const bool next = d == FieldNavigator::Direction::kNext;
  if (from == printMode_) {
    if (next) FocusTo({MainFocus::kText, kTxtName});
    // Backwards from the print mode the focus stays put, and the move still counts as handled.
    return true;
  }
  // The model works out the next field from its own copy of the input, so that copy is brought up
  // to date before it is asked.
  TakeFields();
  for (int i = 0; i < kSenderTextCount; ++i) {
    // Index 12 is the folder editor, which is kept apart from the text_ array because it is
    // another widget type.
    QWidget* field = i == kTxtDataFolder ? static_cast<QWidget*>(folder_) : text_[static_cast<std::size_t>(i)];
    if (field == from) {
      FocusTo(next ? model_.NextFocus(i, false) : model_.BeforeFocus(i));
      return true;
    }
  }
  for (int c = 1; c <= 6; ++c)
    if (check_[static_cast<std::size_t>(c)] == from) {
      // From a box there is a way forward only; a backward move leaves the focus on it.
      if (next) FocusTo(model_.CheckEnterFocus(c));
      return true;
    }
  return false;
}

void AdminMainWindow::FocusTo(const MainFocus& target) {
  QWidget* w = nullptr;
  switch (target.kind) {
    case MainFocus::kStay: return;
    case MainFocus::kCombo: w = printMode_; break;
    case MainFocus::kText:
      w = target.index == kTxtDataFolder ? static_cast<QWidget*>(folder_)
                                         : text_.at(static_cast<std::size_t>(target.index));
      break;
    case MainFocus::kCheck: w = check_.at(static_cast<std::size_t>(target.index)); break;
  }
  // A target that cannot take the focus leaves it where it is. Qt line edits select their whole
  // text when focused for the Tab reason, so typing replaces the old entry.
  if (w && FieldNavigator::CanTakeFocus(w)) w->setFocus(Qt::TabFocusReason);
}

void AdminMainWindow::Register() {
  TakeFields();
  // The model runs the whole registration and gets its questions through the operator and the
  // callback, which opens the numbering kind dialog with this window as parent.
  const Outcome done = model_.RegisterButton(
      s_.Op(), [this](int kind) { return NumberingKindDialog::Ask(s_, kind, this); });
  ShowOutcome(s_, done);
  // Runs after a failure too, so the controls show whatever the model holds after the attempt.
  ShowFields();
}

void AdminMainWindow::Browse() {
  TakeFields();
  const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("フォルダを選択して下さい。"),
                                                           Q(model_.BrowseStartFolder()), QFileDialog::ShowDirsOnly);
  // An empty result means the dialog was cancelled, and the typed text stays. A chosen folder goes
  // into the editor alone; the model gets it at the next TakeFields, and nothing is registered by
  // browsing.
  if (!chosen.isEmpty()) folder_->setPlainText(chosen);
}

void AdminMainWindow::closeEvent(QCloseEvent* event) {
  // The close button, the menu item, the function key and the title bar all arrive here, so the
  // question is asked in one place.
  if (!s_.Op().Confirm(s_.MessageTitle, msg::kCloseQuestion, true)) {
    event->ignore();
    return;
  }
  // Done only after the operator has agreed: a refused close leaves the window working with its
  // files still open.
  s_.files.CloseAll();
  event->accept();
}

void AdminMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Qt sends show events again when a hidden window is shown. The guard keeps a window the
  // operator has moved from jumping back, and keeps the start message from being scheduled twice.
  if (centred_) return;
  centred_ = true;
  if (QScreen* screen = this->screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  if (startMessage_.HasMessage())
    QTimer::singleShot(0, this, [this] {
      // The message is taken out and emptied before it is shown, as a message box runs its own
      // event loop.
      const Outcome message = std::exchange(startMessage_, Outcome::Ok());
      ShowOutcome(s_, message);
    });
}

}  // namespace krt::ui
