/*
 * Starts the registration program of one ledger and runs its main window. StartRegistrationProgram
 * opens the management file and the ledgers that the window needs; PartyWindow then builds its
 * widgets from the layout in form_. The form holds the record: Show copies it to the screen, while
 * Texts and ListRecordNos read the screen back for a store. Leaving the number box, browsing and
 * the lookup replace the record, followed by Show and SetLoaded. While a registration runs,
 * registering_ holds off the number lookup, a second store and closing.
 */
#include "registration/ui/PartyWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>
#include <algorithm>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "common/ui/AboutWindow.h"
#include "common/ui/ByteLimitEdit.h"
#include "common/ui/FormConventions.h"
#include "common/ui/HelpLinks.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "common/ui/TypedReadingField.h"
#include "lookup/ui/LookupDialog.h"
#include "registration/ui/NumberDialogs.h"
#include "registration/ui/InsertedTextFilter.h"

namespace krt::ui {
namespace {

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h,
                    const std::string& tip = {}) {
  auto* b = Place<QPushButton>(parent, name, x, y, w, h, text);
  b->setAutoDefault(false);
  b->setToolTip(Q(tip));
  return b;
}

}  // namespace

// Opens things in order of dependence and stops at the first that fails. From the opening of the
// management file on, a failure reports itself and closes all slots again, so false leaves none of
// them open. The farm's title is set before the first message that uses it.
bool StartRegistrationProgram(Session& s, LedgerKind ledger) {
  ReadGoodsInfoSettings(s);
  // The farm window's caption, which titles its messages, carries the farm label.
  if (ledger == LedgerKind::kFarm) s.MessageTitle = FarmFormLayout(s).caption;
  if (!SetupDataFolder(s, false)) return false;
  // Existence alone is not enough: a folder with the management file's name is refused too.
  bool isFile = false;
  // Only the administration program makes a data set.
  if (!PathExists(s.Paths[slot::kKanri], isFile) || !isFile) {
    s.Op().Tell(s.MessageTitle, "管理台帳登録を先に行って下さい。", MsgIcon::kWarning);
    return false;
  }
  if (!OpenKanriFiles(s)) {
    s.Op().Tell(s.MessageTitle, "管理ファイルがオープンできません。", MsgIcon::kCritical);
    CloseAllSlots(s);
    return false;
  }
  // Zero means that no record is missing; any other value is the number of the first one that
  // could not be read, and the message is made from it.
  if (const int32_t missing = FirstMissingKanriRecord(s); missing != 0) {
    s.Op().Tell(s.MessageTitle, KanriUnreadableMessage(missing), MsgIcon::kCritical);
    CloseAllSlots(s);
    return false;
  }
  // What gets opened by ledger: customers need the customer set, requesters that and their own
  // because their list names customers, farms the farm and goods sets, goods just the goods set.
  const bool parties = ledger == LedgerKind::kCustomer || ledger == LedgerKind::kRequester;
  if (parties && !OpenCustomerFileSet(s)) {
    s.Op().Tell(s.MessageTitle, "顧客ファイルがオープンできません。", MsgIcon::kCritical);
    CloseAllSlots(s);
    return false;
  }
  if (ledger == LedgerKind::kFarm && !OpenFarmFileSet(s)) {
    s.Op().Tell(s.MessageTitle, "農園ファイルがオープンできません。", MsgIcon::kCritical);
    CloseAllSlots(s);
    return false;
  }
  // Farms show their designated goods.
  if ((ledger == LedgerKind::kFarm || ledger == LedgerKind::kGoods) && !OpenGoodsFileSet(s)) {
    s.Op().Tell(s.MessageTitle, "商品ファイルがオープンできません。", MsgIcon::kCritical);
    CloseAllSlots(s);
    return false;
  }
  if (ledger == LedgerKind::kRequester && !OpenRequesterFileSet(s)) {
    s.Op().Tell(s.MessageTitle, "依頼主ファイルがオープンできません。", MsgIcon::kCritical);
    CloseAllSlots(s);
    return false;
  }
  WriteDefaultPrintSettings(s);
  ReadFunctionKeys(s, s.FunctionKeyTable);
  return true;
}

PartyWindow::PartyWindow(Session& s, LedgerKind ledger) : s_(s), form_(s, ledger) {
  // The settings come first, since Build takes IME modes and layout from form_. SetLoaded has to
  // follow Build, which creates the menu entry it disables.
  form_.ReadSettings();
  Build();
  SetLoaded(false);
  Show();
  ShowCount();
}

// Defined here, where FormConventions is a complete type, as the unique_ptr conventions_ requires
// for deleting it.
PartyWindow::~PartyWindow() = default;

void PartyWindow::Build() {
  const PartyFormLayout& shape = form_.Layout();
  const bool requester = shape.customerList;
  setObjectName(QStringLiteral("SFrm_Main"));
  setWindowTitle(Q(shape.caption));
  const QFont font = RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75);
  setFont(font);
  auto* body = new QWidget(this);
  body->setObjectName(QStringLiteral("Body"));
  body->setFixedSize(TwipsSize(shape.width, shape.height - 315));
  setCentralWidget(body);

  // The index i is the field's place in the layout, in fields_ and in the widget names. Hidden
  // fields get a box as well, otherwise the later indexes would shift and texts would land in the
  // wrong record fields.
  for (int i = 0; i < static_cast<int>(shape.fields.size()); ++i) {
    const FormField& f = shape.fields[static_cast<std::size_t>(i)];
    auto* edit = Place<ByteLimitEdit>(body, IndexedName("Text1", i), f.x, f.y, f.width, f.height);
    if (!f.label.empty()) {
      // The label's access key moves the focus to its field.
      auto* l = Place<QLabel>(body, IndexedName("Label1", i), 120, f.y + 45, 0, 0, Q(f.label));
      l->setBuddy(edit);
    }
    edit->SetByteLimit(f.byteLimit);
    edit->setMaxLength(f.byteLimit + 1);
    edit->setToolTip(Q(f.toolTip));
    // The IME mode is found by f.item, the field's entry in the management record, whereas
    // CharKindOf takes the field index i; the two need not be equal.
    edit->setProperty("imeMode", form_.ImeModes().Get(KanriByteRecord::v[static_cast<std::size_t>(f.item)]));
    FilterInsertedText(edit, [this, i] { return form_.CharKindOf(i); });
    // The reading follows what the input method composes in the name; fed after the
    // window's own filter sees the event.
    if (shape.readingField >= 0 && i == shape.nameField) FollowTypedReading(edit, form_.TypedName());
    // Installed last on purpose: Qt asks the filter installed last first.
    edit->installEventFilter(this);
    if (!f.shown) {
      // A hidden item still carries its record field.
      edit->hide();
      edit->setEnabled(false);
      if (QLabel* l = body->findChild<QLabel*>(IndexedName("Label1", i))) l->hide();
    }
    fields_.push_back(edit);
  }
  const QFont small = RecordFont(QStringLiteral("ＭＳ ゴシック"), 9);
  auto* next = Button(body, IndexedName("Command2", 0), QStringLiteral("▼"), 2820, 60, 315, 285, shape.nextTip);
  auto* previous = Button(body, IndexedName("Command2", 1), QStringLiteral("▲"), 3180, 60, 315, 285, shape.previousTip);
  next->setFont(small);
  previous->setFont(small);
  const int h = requester ? 315 : 285;
  auto* lookup = Button(body, "Command4", QStringLiteral("一覧..."), 3600, 60, 1215, h, shape.listTip);
  // Stays null in the goods window, as reading_ and address_ do in a layout without a reading
  // field; the tab order and the connections below allow for that.
  QPushButton* fresh = nullptr;
  if (!shape.coolKind) fresh = Button(body, "Command5", QStringLiteral("新規"), 4860, 60, 975, h, "新規入力状態にします。");
  const int right = shape.width - 1320;
  register_ = Button(body, "Command1", QStringLiteral("登録"), right, 30, 1215, 315, "入力内容を登録します。");
  auto* closeButton = Button(body, "Command3", QStringLiteral("閉じる"), right, 420, 1215, 315, "プログラムを終了します。");
  count_ = Place<QLabel>(body, "Label2", 1800, 480, 2400, 240);
  if (shape.readingField >= 0) {
    reading_ = Button(body, "Cmd_KokyakuFurigana", QStringLiteral("フリガナ変換"), 4620, 840, 1455, 285, shape.readingTip);
    address_ = Button(body, "Cmd_Address", QStringLiteral("住所(&J)"), 120, 1920, 1200, 285,
                      "入力している郵便番号から住所を取得します。");
    if (!requester) address_->setFont(RecordFont(QStringLiteral("ＭＳ Ｐゴシック"), 9.75));
  }
  if (shape.searchLabel) {
    auto* search = Place<QLabel>(body, "Label3", 3600, requester ? 2640 : 2925, 0, 0, QStringLiteral("(検索用)"));
    search->setTextFormat(Qt::PlainText);
  }
  if (shape.coolKind) {
    cool_ = Place<QComboBox>(body, "Cmb_Cool", 1800, shape.coolTop, 1455, 300);
    // The entries are added and the first one chosen before currentIndexChanged is connected, so
    // this setup does not write into form_. An entry's position is the cool kind that gets stored,
    // so the order must not change.
    for (const char* kind : kCoolKindNames) cool_->addItem(Q(kind));
    cool_->setCurrentIndex(0);
    cool_->setToolTip(QStringLiteral("クール種類を選択して下さい。"));
    cool_->installEventFilter(this);
    // The label of the first hidden row in the edition's layout names the cool kind.
    const int labelIndex = shape.fields[2].shown ? 3 : 2;
    if (QLabel* l = body->findChild<QLabel*>(IndexedName("Label1", labelIndex))) {
      l->setText(QStringLiteral("クール(&C):"));
      l->move(l->x(), Px(shape.coolTop + 45));
      l->adjustSize();
      l->setBuddy(cool_);
      // Needed because the loop above hid this label together with its field.
      l->show();
    }
    // Qt reports -1 when nothing is chosen; it is taken as kind 0.
    connect(cool_, &QComboBox::currentIndexChanged, this, [this](int i) { form_.SetCoolKind(i < 0 ? 0 : i); });
  }

  if (requester) {
    auto* line = Place<QFrame>(body, "Line1", 0, 4740, shape.width, 15);
    line->setFrameShape(QFrame::HLine);
    auto* listLabel = Place<QLabel>(body, IndexedName("Label1", 4), 120, 4905, 0, 0, QStringLiteral("顧客一覧(&L):"));
    auto* add = Button(body, IndexedName("Cmd_KokyakuList", 0), QStringLiteral("追加"), 1800, 4860, 1455, 285,
                       "顧客一覧を追加します。");
    auto* remove = Button(body, IndexedName("Cmd_KokyakuList", 1), QStringLiteral("削除"), 3300, 4860, 1455, 285,
                          "顧客一覧から削除します。");
    // list_ serves the requester's customers here and the farm's goods below. In windows without a
    // list it stays null, which ShowList and the list commands test first.
    list_ = Place<QTreeWidget>(body, "LstView", 120, 5220, 7275, 2595);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("顧客№"), QStringLiteral("顧客名")});
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setColumnWidth(0, Px(1500));
    listLabel->setBuddy(list_);
    connect(add, &QPushButton::clicked, this, &PartyWindow::AddCustomerCommand);
    connect(remove, &QPushButton::clicked, this, &PartyWindow::DeleteCustomerCommand);
  }
  if (shape.goodsList) {
    auto* line = Place<QFrame>(body, "Line1", 0, 4020, shape.width, 15);
    line->setFrameShape(QFrame::HLine);
    auto* listLabel = Place<QLabel>(body, IndexedName("Label1", 4), 120, 4185, 0, 0, QStringLiteral("指定商品(&G)"));
    auto* down = Button(body, IndexedName("Cmd_SyouhinMove", 0), QStringLiteral("▼"), 1800, 4140, 315, 285);
    auto* up = Button(body, IndexedName("Cmd_SyouhinMove", 1), QStringLiteral("▲"), 2160, 4140, 315, 285);
    down->setFont(small);
    up->setFont(small);
    auto* add = Button(body, IndexedName("Cmd_SyouhinList", 0), QStringLiteral("追加"), 2640, 4140, 1215, 285);
    auto* remove = Button(body, IndexedName("Cmd_SyouhinList", 1), QStringLiteral("削除"), 3900, 4140, 1215, 285);
    list_ = Place<QTreeWidget>(body, "LstView", 120, 4500, 7275, 2595);
    list_->setColumnCount(2);
    list_->setHeaderLabels({QStringLiteral("商品№"), QStringLiteral("品名")});
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setColumnWidth(0, Px(1500));
    listLabel->setBuddy(list_);
    connect(add, &QPushButton::clicked, this, &PartyWindow::AddGoodsCommand);
    connect(remove, &QPushButton::clicked, this, &PartyWindow::DeleteGoodsCommand);
    connect(down, &QPushButton::clicked, this, [this] { MoveGoodsCommand(true); });
    connect(up, &QPushButton::clicked, this, [this] { MoveGoodsCommand(false); });
  }

  banner_ = Place<QLineEdit>(body, "Text2", 0, shape.bannerTop, shape.width - 45, 540);
  banner_->setText(QStringLiteral("登録中です。"));
  banner_->setReadOnly(true);
  // The banner covers part of the window during a write. It accepts neither typing nor focus, so
  // showing it does not disturb the field in use.
  banner_->setAlignment(Qt::AlignCenter);
  banner_->setFocusPolicy(Qt::NoFocus);
  banner_->setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 20.25, true));
  banner_->setStyleSheet(QStringLiteral("color: red; background-color: rgb(192, 255, 192);"));
  banner_->hide();

  auto* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
  auto* write = file->addAction(QStringLiteral("登録(&W)"), QKeySequence(Qt::CTRL | Qt::Key_W), this,
                                &PartyWindow::RegisterCommand);
  write->setObjectName(QStringLiteral("MENU_WRITE"));
  auto* newAction =
      file->addAction(QStringLiteral("新規(&N)"), QKeySequence(Qt::CTRL | Qt::Key_N), this, &PartyWindow::NewCommand);
  newAction->setObjectName(QStringLiteral("MENU_NEW"));
  file->addSeparator();
  file->addAction(QStringLiteral("閉じる(&X)"), this, &QWidget::close)->setObjectName(QStringLiteral("MENU_END"));
  auto* tools = menuBar()->addMenu(QStringLiteral("ツール(&T)"));
  changeCode_ = tools->addAction(Q(shape.changeMenu), this, &PartyWindow::ChangeNumberCommand);
  changeCode_->setObjectName(QStringLiteral("MENU_ChangeCode"));
  auto* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
  help->addAction(QStringLiteral("ヘルプ(&H)"), this, [this] { OpenHelpPage(s_); })
      ->setObjectName(QStringLiteral("MENU_HELP1"));
  // The home page entry appears only if an address is set.
  if (!MakerPageAddress(s_).empty()) {
    help->addSeparator();
    help->addAction(QStringLiteral("ホームページ(&P)"), this, [this] { OpenMakerPage(s_); })
        ->setObjectName(QStringLiteral("MENU_HELP2"));
  }
  help->addSeparator();
  help->addAction(QStringLiteral("バージョン情報(&V)"), this, [this] { AboutWindow::ShowModal(s_, this); })
      ->setObjectName(QStringLiteral("MENU_HELP_SUB"));

  auto* status = new QStatusBar(this);
  status->setObjectName(QStringLiteral("StatusBar1"));
  status->setSizeGripEnabled(false);
  setStatusBar(status);
  // The window takes the size of its content, and the operator cannot resize it.
  layout()->setSizeConstraint(QLayout::SetFixedSize);

  // Tab order of the form: the number, the browse and command buttons, then the fields.
  std::vector<QWidget*> order = {fields_[0], next, previous, lookup, fresh, fields_[1], reading_, fields_[2],
                                 fields_[3], address_};
  // Fields 0 to 3 are placed by hand above, so a layout must have at least four; the rest follow
  // in layout order.
  for (std::size_t i = 4; i < fields_.size(); ++i) order.push_back(fields_[i]);
  order.push_back(cool_);
  order.push_back(register_);
  order.push_back(closeButton);
  // Widgets that this layout lacks are null and must go before neighbours are paired. In the goods
  // window, which has no new button, the lookup button is then followed directly by field 1.
  order.erase(std::remove(order.begin(), order.end(), nullptr), order.end());
  for (std::size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);

  // Kept as a member, because the key bindings below serve the window for as long as it lives.
  conventions_ = std::make_unique<FormConventions>(this, status, s_.FunctionKeyTable);
  auto& keys = conventions_->Keys();
  for (int slot : {kFnDelete, kFnList, kFnPrint}) keys.Pass(slot);
  // The function key for new runs ClearCommand, which asks and then empties the window. The button
  // and the menu run NewCommand, which can keep the contents for a new record.
  keys.Bind(kFnNew, [this] { ClearCommand(); });
  keys.Bind(kFnRegister, [this] { RegisterCommand(); });
  keys.Pass(kFnSearch);
  keys.Bind(kFnPrevious, [this] { Browse(false); });
  keys.Bind(kFnNext, [this] { Browse(true); });
  keys.Pass(kFnInsertLine);
  keys.Bind(kFnClose, [this] { this->close(); });

  connect(next, &QPushButton::clicked, this, [this] { Browse(true); });
  connect(previous, &QPushButton::clicked, this, [this] { Browse(false); });
  connect(lookup, &QPushButton::clicked, this, &PartyWindow::LookupCommand);
  if (fresh) connect(fresh, &QPushButton::clicked, this, &PartyWindow::NewCommand);
  connect(register_, &QPushButton::clicked, this, &PartyWindow::RegisterCommand);
  connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
  if (reading_) connect(reading_, &QPushButton::clicked, this, &PartyWindow::ReadingCommand);
  if (address_) connect(address_, &QPushButton::clicked, this, &PartyWindow::AddressCommand);
  fields_[0]->setFocus();
}

// One text per field in layout order, hidden fields included, as CheckTexts and Register address
// them by position.
std::vector<std::string> PartyWindow::Texts() const {
  std::vector<std::string> t;
  for (QLineEdit* e : fields_) t.push_back(U8(e->text()));
  return t;
}

// Shows the record held by form_, which must already be loaded or cleared. Whatever was typed and
// not stored is overwritten.
void PartyWindow::Show() {
  filling_ = true;
  const std::vector<std::string> texts = form_.Texts();
  for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->setText(Q(texts[i]));
  // A stored kind outside the three entries is shown as the nearest one, 5 as index 2. If the
  // index changes, the handler connected in Build passes the shown kind on to form_.
  if (cool_) cool_->setCurrentIndex(std::clamp(form_.CoolKind(), 0, 2));
  filling_ = false;
  ShowList();
}

void PartyWindow::ShowList() {
  if (!list_) return;
  list_->clear();
  for (const PartyForm::ListRow& row : form_.ListRows()) AppendListRow(row);
}

void PartyWindow::AppendListRow(const PartyForm::ListRow& row) {
  auto* item = new QTreeWidgetItem({Q(row.number), Q(row.name)});
  // The row carries its ledger record number as a key, record 12 as "A12". The visible number can
  // be changed by the operator, the record number cannot.
  item->setData(0, Qt::UserRole, Q("A" + std::to_string(row.recordNo)));
  list_->addTopLevelItem(item);
}

// Reads the keys written by AppendListRow back in screen order: "A12" gives 12, and a key with
// nothing after its first character gives 0. This order is the one that gets stored.
std::vector<int32_t> PartyWindow::ListRecordNos() const {
  std::vector<int32_t> v;
  if (!list_) return v;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const std::string key = U8(list_->topLevelItem(i)->data(0, Qt::UserRole).toString());
    v.push_back(key.size() > 1 ? static_cast<int32_t>(std::stol(key.substr(1))) : 0);
  }
  return v;
}

void PartyWindow::ShowCount() { count_->setText(Q(form_.CountText())); }

// Only a stored record can be renumbered, so this follows each load, clear and registration.
void PartyWindow::SetLoaded(bool loaded) { changeCode_->setEnabled(loaded); }

void PartyWindow::ZeroFillNumber() {
  filling_ = true;
  fields_[0]->setText(Q(ZeroFilled(U8(fields_[0]->text()), form_.Fill())));
  filling_ = false;
}

// Skips hidden and disabled fields. Moving on from field 0 takes the focus off the number box, and
// that event is what makes eventFilter call up the typed number.
void PartyWindow::FocusNext(int from) {
  for (std::size_t i = static_cast<std::size_t>(from) + 1; i < fields_.size(); ++i) {
    if (fields_[i]->isVisible() && fields_[i]->isEnabled()) {
      fields_[i]->setFocus(Qt::TabFocusReason);
      return;
    }
  }
  // The goods window's last item is its cool kind.
  if (cool_) cool_->setFocus(Qt::TabFocusReason);
}

// Starts below `from`, which may therefore be one past the last field, as CoolKey passes it. From
// the first usable field nothing moves.
void PartyWindow::FocusPrevious(int from) {
  for (int i = from - 1; i >= 0; --i) {
    if (fields_[static_cast<std::size_t>(i)]->isVisible() && fields_[static_cast<std::size_t>(i)]->isEnabled()) {
      fields_[static_cast<std::size_t>(i)]->setFocus(Qt::BacktabFocusReason);
      return;
    }
  }
}

// Runs when the number box loses the focus. A number on file loads its record; an unknown or empty
// one clears the window for a new record.
void PartyWindow::NumberLookup() {
  ZeroFillNumber();
  const std::string typed = TrimSpaces(U8(fields_[0]->text()));
  const int32_t r = typed.empty() ? 0 : form_.FindByNumber(typed);
  if (r != 0) {
    form_.Load(r);
    Show();
    SetLoaded(true);
    return;
  }
  form_.Clear();
  SetLoaded(false);
  Show();
  filling_ = true;
  // Show has just written the cleared form into the boxes, so the typed number has to be put back
  // afterwards.
  fields_[0]->setText(Q(typed));
  filling_ = false;
}

// Decides under which number the record is stored. True lets the registration go on: `entered`
// then holds a number that is not in the box, or stays empty when the box has it. On false the
// operator has already been told or has gone back.
bool PartyWindow::NumberToRegister(std::string& entered, QWidget*& refusedField) {
  // The register key in the number field: the number is stored as the number dialogs
  // store it. A stored record's own number stays as stored, also one shorter than the
  // fill (kept from an import or older data).
  std::string typed = TrimSpaces(U8(fields_[0]->text()));
  const bool stored = form_.CurrentRecordNo() != 0;
  if (!stored || typed != form_.StoredNumber()) {
    ZeroFillNumber();
    typed = TrimSpaces(U8(fields_[0]->text()));
  }
  const std::string word = LedgerWord(s_, form_.Ledger());
  if (typed.empty() && stored) {
    // A stored record keeps its number (one given in the number entry dialog is not
    // shown in the field).
    entered = form_.StoredNumber();
    return true;
  }
  if (typed.empty()) {
    s_.Op().Tell(s_.MessageTitle, word + "№を入力して下さい。", MsgIcon::kWarning);
    entered = AskLedgerNumber(s_, form_.Ledger(), this);
    // Going back in the number dialog returns the empty text, which ends the registration with
    // nothing written.
    return !TrimSpaces(entered).empty();
  }
  if (stored && typed != form_.StoredNumber()) {
    // Another number typed over a stored record's (and not yet looked up): a record is
    // renumbered only through the number change dialog.
    s_.Op().Tell(s_.MessageTitle,
                 word + "№が呼び出した" + word + "と違います。\r\n" + word + "№を変更するときは、ツールメニューの「" +
                     word + "№変更」で行って下さい。",
                 MsgIcon::kWarning);
    // The focus cannot be set here, because RegisterCommand has disabled the whole central widget;
    // the field is handed back and focused at the end.
    refusedField = fields_[0];
    return false;
  }
  return true;
}

void PartyWindow::RegisterCommand() {
  if (!s_.Op().Confirm(s_.MessageTitle, "登録します。\r\nよろしいですか？", true)) return;
  if (registering_) return;
  // Set before the widgets are disabled. Disabling can take the focus off the number box, and
  // without the flag that would run NumberLookup and replace the record about to be stored.
  registering_ = true;
  register_->setEnabled(false);
  banner_->show();
  banner_->raise();
  // The window takes no input while the write runs: no second store through a key.
  centralWidget()->setEnabled(false);
  menuBar()->setEnabled(false);
  // Lets the banner be painted before the write occupies the thread. Keys and clicks are left out,
  // so none of them can start another command here.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  std::string entered;
  const PartyFormLayout& shape = form_.Layout();
  QWidget* refusedField = nullptr;  // focused once the window takes input again
  // The number is settled first, and each later check runs only if the earlier ones passed, so one
  // attempt gives one refusal.
  bool go = NumberToRegister(entered, refusedField);
  bool ok = false;
  // In the goods window field 1 is the goods name, which must not be empty.
  if (go && shape.coolKind && TrimSpaces(U8(fields_[1]->text())).empty()) {
    s_.Op().Tell(s_.MessageTitle, "品名を入力して下さい。", MsgIcon::kWarning);
    refusedField = fields_[1];
    go = false;
  }
  if (go && (shape.ledger == LedgerKind::kFarm || shape.ledger == LedgerKind::kGoods)) {
    FormMessage refused;
    int field = 0;
    if (!form_.CheckTexts(Texts(), refused, field)) {
      s_.Op().Tell(s_.MessageTitle, refused.text, refused.icon);
      refusedField = fields_[static_cast<std::size_t>(field)];
      go = false;
    }
  }
  if (go) {
    FormMessage message;
    // The texts are read again here, since NumberToRegister may have zero-filled the number box in
    // the meantime.
    ok = form_.Register(Texts(), entered, ListRecordNos(), message);
    s_.Op().Tell(s_.MessageTitle, message.text, message.icon);
    // Goes by the record number and not by ok: a record can be in the ledger although a later step
    // of the write failed, and it then counts as stored.
    SetLoaded(form_.CurrentRecordNo() != 0);
    // Storing merges the list with the one on file, so the screen is filled again with what was
    // really stored.
    if (list_ && message.stored) ShowList();
  }
  ShowCount();
  registering_ = false;
  // Has to come before the focus calls below, as a disabled box does not take the focus.
  centralWidget()->setEnabled(true);
  menuBar()->setEnabled(true);
  register_->setEnabled(true);
  banner_->hide();
  // With this option set, a successful registration empties the window for the next record;
  // otherwise the stored record stays on the screen.
  if (ok && form_.EntryOptions().Get(KanriMgmtRecord::f[0]) == 1) {
    form_.Clear();
    form_.SetCoolKind(0);
    SetLoaded(false);
    Show();
  }
  if (ok) fields_[0]->setFocus();
  if (refusedField && refusedField->isEnabled()) refusedField->setFocus();
}

void PartyWindow::NewCommand() {
  if (cool_) {
    // The goods window starts afresh without a question, the cool kind with it.
    form_.Clear();
    form_.SetCoolKind(0);
    SetLoaded(false);
    Show();
    fields_[0]->setFocus();
    return;
  }
  // If the number box has the focus, disabling it moves the focus on. NumberLookup thus runs now,
  // before the question, and not later on the emptied box.
  fields_[0]->setEnabled(false);
  // The farm window asks under its program's name.
  const std::string title = form_.Ledger() == LedgerKind::kFarm ? std::string("FarmBook") : s_.MessageTitle;
  // Yes keeps the field texts on the screen as the start of a new record. No, or no stored record
  // at all, falls through to an empty window.
  if (form_.CurrentRecordNo() != 0 && s_.Op().Confirm(title, form_.Layout().newQuestion, true)) {
    form_.MakeNew();
    filling_ = true;
    fields_[0]->clear();
    filling_ = false;
    // A registration takes the list from these rows, so the new record starts without those of the
    // old one.
    if (list_) list_->clear();
    SetLoaded(false);
    fields_[0]->setEnabled(true);
    // The focus goes straight to field 1. Leaving the empty number box would run NumberLookup,
    // which clears the contents just kept.
    fields_[1]->setFocus();
    return;
  }
  form_.Clear();
  SetLoaded(false);
  Show();
  fields_[0]->setEnabled(true);
  fields_[0]->setFocus();
}

// No is the preset answer, because a stray Enter would otherwise throw away what was typed.
void PartyWindow::ClearCommand() {
  OperatorMessage m{s_.MessageTitle, "編集中データをクリアします。\r\nよろしいですか？", MsgIcon::kQuestion, MsgButtons::kYesNo,
                    MsgAnswer::kNo};
  if (s_.Op().Ask(m) != MsgAnswer::kYes) return;
  form_.Clear();
  SetLoaded(false);
  Show();
  fields_[0]->setFocus();
}

void PartyWindow::Browse(bool next) {
  int32_t r = 0;
  // Without a neighbouring record the window stays as it is, unsaved typing included.
  if (!form_.Step(next, r)) return;
  form_.Load(r);
  Show();
  SetLoaded(true);
}

void PartyWindow::LookupCommand() {
  LookupKind kind = LookupKind::kCustomers;
  switch (form_.Ledger()) {
    case LedgerKind::kCustomer: kind = LookupKind::kCustomers; break;
    case LedgerKind::kRequester: kind = LookupKind::kRequesters; break;
    case LedgerKind::kFarm: kind = LookupKind::kFarms; break;
    case LedgerKind::kGoods: kind = LookupKind::kGoods; break;
  }
  if (std::optional<int32_t> r = ChooseRecord(s_, kind, this)) {
    form_.Load(*r);
    Show();
    SetLoaded(true);
    // After a choice the operator goes on with the field behind the number; going back returns to
    // the number box.
    FocusNext(0);
  } else {
    fields_[0]->setFocus();
  }
}

void PartyWindow::ChangeNumberCommand() {
  // The record number is noted before the dialog opens and stays the same when the ledger number
  // changes, so the same record can be read again afterwards.
  const int32_t r = form_.CurrentRecordNo();
  if (r == 0) return;
  if (!ChangeNumber(s_, form_.Ledger(), r, this)) return;
  form_.Load(r);
  Show();
  SetLoaded(true);
}

void PartyWindow::ReadingCommand() {
  if (!reading_) return;
  QLineEdit* reading = fields_[static_cast<std::size_t>(form_.Layout().readingField)];
  if (reading->isEnabled()) reading->setFocus();
  // The button stays disabled during the conversion, so it cannot be started twice. If the
  // conversion fails, the reading keeps its text.
  reading_->setEnabled(false);
  std::string text;
  if (form_.Reading(U8(fields_[static_cast<std::size_t>(form_.Layout().nameField)]->text()), text))
    reading->setText(Q(text));
  reading_->setEnabled(true);
}

void PartyWindow::AddressCommand() {
  const PartyFormLayout& shape = form_.Layout();
  if (!address_) return;
  QLineEdit* line1 = fields_[static_cast<std::size_t>(shape.addressField)];
  if (line1->isEnabled()) line1->setFocus();
  std::string a1, a2;
  // A postal code without a result leaves the address lines untouched.
  if (!form_.Address(U8(fields_[static_cast<std::size_t>(shape.postalField)]->text()), a1, a2)) return;
  if (shape.addressLines == 1) {
    // The farm keeps its address on one line.
    line1->setText(Q(a1 + a2));
    return;
  }
  QLineEdit* line2 = fields_[static_cast<std::size_t>(shape.addressField + 1)];
  line1->setText(Q(a1));
  line2->setText(Q(a2));
  if (shape.addressLines == 2) {
    // With two lines the focus goes on to the second, unless the first came back empty; then it
    // stays on the first, where it was put above.
    if (!line1->text().isEmpty()) line2->setFocus();
    return;
  }
  // Any other count is handled as three lines. The first empty one gets the focus: with both parts
  // found that is normally the third, with an empty second part it is the second. If none is
  // empty, the third gets it.
  for (int i = 0; i < 3; ++i) {
    QLineEdit* e = fields_[static_cast<std::size_t>(shape.addressField + i)];
    if (e->isEnabled() && e->text().isEmpty()) {
      e->setFocus();
      return;
    }
  }
  QLineEdit* line3 = fields_[static_cast<std::size_t>(shape.addressField + 2)];
  if (line3->isEnabled()) line3->setFocus();
}

void PartyWindow::AddCustomerCommand() {
  if (!list_) return;
  // The same limit of 200 that the merge of the stored list keeps, checked before the operator
  // picks a customer in vain.
  if (list_->topLevelItemCount() >= 200) {
    s_.Op().Tell(s_.MessageTitle, "これ以上顧客リストに追加することはできません。", MsgIcon::kNone);
    return;
  }
  std::optional<int32_t> r = ChooseRecord(s_, LookupKind::kCustomers, this);
  if (!r) return;
  const std::vector<int32_t> rows = ListRecordNos();
  const bool listed = std::find(rows.begin(), rows.end(), *r) != rows.end();
  // The row goes on the screen before the store, because StoreList is given the rows shown. A
  // customer already listed adds no row and causes no write.
  if (!listed) AppendListRow(PartyForm::CustomerRow(s_, *r));
  FocusNext(0);
  // A successful store may have brought in rows added by another PC, so the list is shown afresh.
  // Otherwise the new row stays and goes along with the next registration.
  if (!listed && form_.StoreList(ListRecordNos())) ShowList();
}

void PartyWindow::DeleteCustomerCommand() {
  if (!list_) return;
  QTreeWidgetItem* item = list_->currentItem();
  // The current row need not be a selected one; both are asked for, so that no row is deleted that
  // the operator does not see marked.
  if (!item || !item->isSelected()) {
    s_.Op().Tell(s_.MessageTitle, "顧客リストから削除する顧客が選択されていません。", MsgIcon::kNone);
    return;
  }
  const std::string text = "コード：" + U8(item->text(0)) + "\r\n名前：" + U8(item->text(1)) +
                           "\r\nを顧客リストから削除します。\r\nよろしいですか？";
  OperatorMessage m{s_.MessageTitle, text, MsgIcon::kNone, MsgButtons::kYesNo, MsgAnswer::kYes};
  if (s_.Op().Ask(m) != MsgAnswer::kYes) return;
  // Deleting the item also takes it out of the tree, so ListRecordNos no longer returns it. The
  // question's text was built from it earlier for this reason.
  delete item;
  if (form_.StoreList(ListRecordNos())) ShowList();
}

// Stores the goods rows as shown and keeps the selection on its place. The extra flag tells a
// failed write from a false that needs no message.
void PartyWindow::StoreListShown() {
  bool failed = false;
  // The position is noted as an index, because ShowList deletes the items and a pointer would not
  // outlive it.
  const int at = list_->currentItem() && list_->currentItem()->isSelected()
                     ? list_->indexOfTopLevelItem(list_->currentItem())
                     : -1;
  if (form_.StoreList(ListRecordNos(), &failed)) {
    ShowList();
    // The list on file may have become shorter than the noted position; then nothing is selected.
    if (at >= 0 && at < list_->topLevelItemCount()) {
      list_->setCurrentItem(list_->topLevelItem(at));
      list_->topLevelItem(at)->setSelected(true);
    }
  } else if (failed) {
    // The rows stay on the screen; the next store or registration writes them.
    s_.Op().Tell(s_.MessageTitle, "指定商品の登録に失敗しました。", MsgIcon::kCritical);
  }
}

void PartyWindow::AddGoodsCommand() {
  if (!list_) return;
  if (list_->topLevelItemCount() >= 200) {
    s_.Op().Tell(s_.MessageTitle, "これ以上商品リストに追加することはできません。", MsgIcon::kNone);
    return;
  }
  std::optional<int32_t> r = ChooseRecord(s_, LookupKind::kGoods, this);
  if (!r) return;
  const std::vector<int32_t> rows = ListRecordNos();
  // Each goods record appears once in the list; choosing a listed one just moves the focus.
  const bool listed = std::find(rows.begin(), rows.end(), *r) != rows.end();
  if (!listed) AppendListRow(PartyForm::GoodsRow(s_, *r));
  FocusNext(0);
  if (!listed) StoreListShown();
}

void PartyWindow::DeleteGoodsCommand() {
  if (!list_) return;
  QTreeWidgetItem* item = list_->currentItem();
  if (!item || !item->isSelected()) {
    s_.Op().Tell(s_.MessageTitle, "商品リストから削除する商品が選択されていません。", MsgIcon::kNone);
    return;
  }
  const std::string text = "コード：" + U8(item->text(0)) + "\r\n名前：" + U8(item->text(1)) +
                           "\r\nを商品リストから削除します。\r\nよろしいですか？";
  OperatorMessage m{s_.MessageTitle, text, MsgIcon::kNone, MsgButtons::kYesNo, MsgAnswer::kYes};
  if (s_.Op().Ask(m) != MsgAnswer::kYes) return;
  // The row goes from the screen at once, and StoreListShown then reports it if the write fails.
  delete item;
  StoreListShown();
}

void PartyWindow::MoveGoodsCommand(bool down) {
  if (!list_) return;
  QTreeWidgetItem* item = list_->currentItem();
  if (!item || !item->isSelected()) return;
  const int a = list_->indexOfTopLevelItem(item);
  const int b = down ? a + 1 : a - 1;
  // The first row cannot go up nor the last one down; nothing is written then.
  if (b < 0 || b >= list_->topLevelItemCount()) return;
  // The rows exchange their contents; the selection stays on its place, so the same
  // button again exchanges them back.
  QTreeWidgetItem* other = list_->topLevelItem(b);
  for (int c = 0; c < 2; ++c) {
    const QString t = item->text(c);
    item->setText(c, other->text(c));
    other->setText(c, t);
  }
  // The key must move along with the two texts, since the key is what gets stored. Rows 12 and 7
  // with the first moved down are stored as 7, 12; without this swap the screen would show the new
  // order and the file keep the old.
  const QVariant key = item->data(0, Qt::UserRole);
  item->setData(0, Qt::UserRole, other->data(0, Qt::UserRole));
  other->setData(0, Qt::UserRole, key);
  list_->setCurrentItem(item);
  StoreListShown();
}

// Handles the keys that move between fields and returns true for a key that is used up. Anything
// else goes on to the character check in eventFilter.
bool PartyWindow::FieldKey(int index, QKeyEvent* key) {
  const int k = key->key();
  const int last = static_cast<int>(fields_.size()) - 1;
  const bool registerAtEnd = form_.EntryOptions().Get(KanriMgmtRecord::f[1]) == 1;
  if (index == 0) {
    if (k == Qt::Key_Up) return true;
    if (IsEnter(k) || k == Qt::Key_Down) {
      // Enter on an empty number stays put, because leaving the box would run NumberLookup and
      // clear the window.
      if (!TrimSpaces(U8(fields_[0]->text())).empty()) {
        ZeroFillNumber();
        FocusNext(0);
      }
      return true;
    }
    // The list key is whatever the function key table assigns, translated to Qt's code; 0 means it
    // has no Qt key. It is looked at in the number box alone.
    const int listKey = QtKeyOfVirtualKey(s_.FunctionKeyTable.Get(FunctionKeyRecord::KeyCode(kFnList)));
    if (listKey != 0 && k == listKey) {
      LookupCommand();
      return true;
    }
    return false;
  }
  if (k == Qt::Key_Up) {
    FocusPrevious(index);
    return true;
  }
  if (IsEnter(k) || k == Qt::Key_Down) {
    if (index == last && registerAtEnd) {
      RegisterCommand();
      return true;
    }
    // The focus moves before the conversions below, as ReadingCommand and AddressCommand may set
    // it themselves and must have the last word.
    FocusNext(index);
    // Down just moves on; Enter also fills in the reading or the address. Both are filled only
    // while still empty, so nothing the operator typed is overwritten.
    if (IsEnter(k)) {
      const PartyFormLayout& shape = form_.Layout();
      if (shape.readingField >= 0 && index == shape.nameField &&
          TrimSpaces(U8(fields_[static_cast<std::size_t>(shape.readingField)]->text())).empty()) {
        ReadingCommand();
      } else if (shape.postalField >= 0 && index == shape.postalField) {
        QLineEdit* postal = fields_[static_cast<std::size_t>(index)];
        postal->setText(Q(HyphenatedPostalCode(U8(postal->text()))));
        if (!TrimSpaces(U8(postal->text())).empty() &&
            TrimSpaces(U8(fields_[static_cast<std::size_t>(shape.addressField)]->text())).empty())
          AddressCommand();
      }
    }
    return true;
  }
  return false;
}

bool PartyWindow::CoolKey(QKeyEvent* key) {
  const int k = key->key();
  if (k != Qt::Key_Up && k != Qt::Key_Down && !IsEnter(k)) return false;
  // The three keys never change the chosen kind.
  if (k == Qt::Key_Up) {
    // Passing the number of fields starts the search at the last one: with 5 fields, index 4 is
    // tried first.
    FocusPrevious(static_cast<int>(fields_.size()));
  } else if (form_.EntryOptions().Get(KanriMgmtRecord::f[1]) == 1) {
    RegisterCommand();
  }
  // Also reached when Enter or Down did nothing because the option is off; the combo box must
  // still not see the key.
  return true;
}

bool PartyWindow::eventFilter(QObject* watched, QEvent* event) {
  if (cool_ && watched == cool_) {
    if (event->type() == QEvent::KeyPress && CoolKey(static_cast<QKeyEvent*>(event))) return true;
    return QMainWindow::eventFilter(watched, event);
  }
  auto it = std::find(fields_.begin(), fields_.end(), watched);
  if (it == fields_.end()) return QMainWindow::eventFilter(watched, event);
  const int index = static_cast<int>(it - fields_.begin());
  // During a registration the box loses the focus through being disabled, and that must not call
  // up a record.
  if (event->type() == QEvent::FocusOut && index == 0 && !registering_) {
    // Leaving the number field calls the record of that number up.
    auto* focus = static_cast<QFocusEvent*>(event);
    // An opened popup or a switch to another window is not leaving the field: the operator comes
    // back to the same box, and a lookup would discard unsaved typing.
    if (focus->reason() != Qt::PopupFocusReason && focus->reason() != Qt::ActiveWindowFocusReason) NumberLookup();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  if (FieldKey(index, key)) return true;
  const QString text = key->text();
  // Combinations with Ctrl or Alt are commands, not typed characters, and pass unchecked; pasted
  // text is checked by FilterInsertedText.
  if (!text.isEmpty() && text[0].isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
      !TypedCharacterAllowed(form_.CharKindOf(index), U8(text)))
    return true;
  return false;
}

void PartyWindow::closeEvent(QCloseEvent* event) {
  // The write still needs the open files, so a close request that arrives meanwhile is dropped
  // without a question.
  if (registering_) {
    event->ignore();
    return;
  }
  OperatorMessage m{s_.MessageTitle, "プログラムを終了します。\r\nよろしいですか？", MsgIcon::kQuestion, MsgButtons::kYesNo,
                    MsgAnswer::kYes};
  if (s_.Op().Ask(m) != MsgAnswer::kYes) {
    event->ignore();
    return;
  }
  // Closed only after the operator's yes, since a window that stays open goes on reading and
  // writing through these slots.
  CloseAllSlots(s_);
  event->accept();
}

}  // namespace krt::ui
