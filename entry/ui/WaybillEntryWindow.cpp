/*
 * Runs the waybill entry screen by tying the block widgets to EntryCore, which holds the form.
 * Field events come in through eventFilter and the signals connected in ConnectField, go to the
 * core under their FieldRef, and Sync copies the form back into the widgets; ApplyFocus then moves
 * the focus where the form wants it. The commands of keys, buttons and menus meet in RunCommand.
 * Two flags are shared: syncing_ mutes the signals Sync itself raises, and busy_ keeps input out
 * while a save runs. Build must come before the first Sync, which works through the widgets
 * registered there.
 */
#include "entry/ui/WaybillEntryWindow.h"

#include <functional>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "common/FileSets.h"
#include "common/ui/AboutWindow.h"
#include "common/ui/FunctionKeys.h"
#include "common/ui/HelpLinks.h"
#include "common/ui/QtText.h"
#include "common/ui/Twips.h"
#include "common/ui/TypedReadingField.h"
#include "common/RecordReaders.h"
#include "common/Text.h"
#include "lookup/LookupList.h"
#include "lookup/ui/LookupDialog.h"
#include "printing/ui/WaybillPrinting.h"
#include "entry/PickLists.h"
#include "entry/ui/OwnNumberDialog.h"
#include "entry/ui/PickListDialog.h"

namespace krt::ui {

using namespace krt::entry;

namespace {
// Maps a party to the group of its fields; whatever is neither customer nor requester counts as
// the farm, whose group is kPlace.
FieldGroup GroupOf(Party p) {
  return p == Party::kCustomer ? FieldGroup::kCustomer : p == Party::kRequester ? FieldGroup::kRequester
                                                                                : FieldGroup::kPlace;
}
bool IsPartyGroup(FieldGroup g) {
  return g == FieldGroup::kCustomer || g == FieldGroup::kRequester || g == FieldGroup::kPlace;
}
// Reverse of GroupOf. Ask IsPartyGroup first: a group that belongs to no party would come out as
// the farm.
Party PartyOfGroup(FieldGroup g) {
  return g == FieldGroup::kCustomer ? Party::kCustomer : g == FieldGroup::kRequester ? Party::kRequester
                                                                                     : Party::kFarm;
}
// Turns "nothing chosen" into record number 0, the value the lookups return for no record.
int32_t Chosen(Session& s, LookupKind kind, QWidget* owner) {
  auto r = ChooseRecord(s, kind, owner);
  return r ? *r : 0;
}
}  // namespace

int32_t EntryLookups::PickCustomer() { return Chosen(s_, LookupKind::kCustomers, owner_); }
int32_t EntryLookups::PickRequester() { return Chosen(s_, LookupKind::kRequesters, owner_); }
int32_t EntryLookups::PickFarm() { return Chosen(s_, LookupKind::kFarms, owner_); }
int32_t EntryLookups::PickGoods() { return Chosen(s_, LookupKind::kGoods, owner_); }
int32_t EntryLookups::PickWaybill() { return Chosen(s_, LookupKind::kWaybills, owner_); }
// Common end of the two linked lists: shows the rows and gives the chosen record number, or 0 when
// the list was closed without a choice.
int32_t EntryLookups::ShowPicks(const PickList& list) {
  // The rows read before a file error are still offered, after the operator is told.
  if (!list.complete) s_.Op().Tell(s_.MessageTitle, kLookupReadFailedMessage, MsgIcon::kCritical);
  auto r = ShowPickList(list, closeKey_, owner_);
  return r ? *r : 0;
}
int32_t EntryLookups::PickRequesterCustomer(int32_t requesterRecNo) {
  return ShowPicks(RequesterCustomerPickList(s_, requesterRecNo));
}
int32_t EntryLookups::PickFarmGoods(int32_t farmRecNo) { return ShowPicks(FarmGoodsPickList(s_, farmRecNo)); }

// Builds the screen in a fixed order: core, widgets, menus, remembered state, tips, layout, and
// last the first Sync, which fills the widgets from the form.
WaybillEntryWindow::WaybillEntryWindow(Session& s, const EntrySettings& settings, ReadingService& readings,
                                       EntryDialogs* dialogs, QWidget* parent, const EntryWindowVariant& variant)
    : QMainWindow(parent), s_(s), settings_(settings), variant_(variant) {
  setObjectName(QStringLiteral("Sfrm_Main"));
  setWindowTitle(Q(variant_.program));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setFont(EntryFont());
  s_.MessageTitle = U8(windowTitle());
  // The core is handed these lookups when the caller gives no dialogs of its own, so they must
  // exist before it.
  lookups_ = std::make_unique<EntryLookups>(s_, this, settings_.Key(kFnClose));
  core_ = std::make_unique<EntryCore>(s_, settings_, readings, dialogs ? *dialogs : *lookups_);
  iniPath_ = ProgramIniPath(s_, variant_.program);
  Build();
  // A variant without dates hides the frame and marks both date fields invisible in the form too,
  // so that screen and logic agree before Start runs.
  if (!variant_.dateBlock) {
    header_->dateFrame->hide();
    for (int i = 0; i < 2; ++i) core_->Form().At({FieldGroup::kHeader, i}).visible = false;
  }
  BuildMenus();
  core_->Start();
  // The remembered block order and search kinds go in after Start and before ChangeFrame, which
  // places the blocks by the input state. In searchKind, 0 is the customer, 1 the requester and 2
  // the farm, the order closeEvent writes.
  EntryState state = ReadEntryState(iniPath_, s_.Edition);
  core_->SetInputState(state.inputState);
  core_->SetSearchKind(Party::kRequester, state.searchKind[1]);
  if (s_.Edition == 1) core_->SetSearchKind(Party::kFarm, state.searchKind[2]);
  core_->SetSearchKind(Party::kCustomer, state.searchKind[0]);
  SetToolTips();
  // Any value other than 0 in this setting swaps the fee and tax rows. The farm edition has no
  // goods block and skips it.
  if (goods_ && settings_.Amount(5) != 0) goods_->SwapFeeAndTaxRows();
  // True sizes the window to the blocks; later moves pass false, because a new order leaves the
  // total height as it is.
  ChangeFrame(true);
  Sync();
}

WaybillEntryWindow::~WaybillEntryWindow() {
  // The fields go after the logic: their last focus events must not reach it.
  for (const auto& [ref, w] : fields_) w->removeEventFilter(this);
}

// Creates the controls, registers them as form fields, then binds keys and buttons. The core must
// exist already, since the goods block takes its line count and the name fields their reading
// objects from it.
void WaybillEntryWindow::Build() {
  client_ = new QWidget(this);
  client_->setObjectName(QStringLiteral("Client"));
  SetClientTwips(client_, frame::kClientWidth, frame::kClientHeight);
  setCentralWidget(client_);
  status_ = PlaceStatusBar(client_, frame::kStatusBar);
  form_ = std::make_unique<FormConventions>(this, status_, settings_.keys);
  // A refused date's note keeps the line: the tip of the control the focus arrives at,
  // or anything else shown there, gives way to it until the operator acts.
  connect(status_, &QStatusBar::messageChanged, this, [this](const QString& shown) {
    // Showing the note emits messageChanged again; the second time the text equals the note, so
    // the repetition ends there.
    if (!refusedDateNote_.isEmpty() && shown != refusedDateNote_) status_->showMessage(refusedDateNote_);
  });

  banner_ = new QLabel(QStringLiteral("登録中です。"), client_);
  banner_->setObjectName(QStringLiteral("Text2"));
  banner_->setAlignment(Qt::AlignCenter);
  {
    QFont f = EntryFont();
    f.setFamily(QStringLiteral("ＭＳ ゴシック"));
    f.setPointSizeF(20.25);
    f.setBold(true);
    banner_->setFont(f);
  }
  banner_->setStyleSheet(QStringLiteral("color: rgb(255,0,0); background: rgb(192,255,192);"));
  banner_->hide();
  header_ = new HeaderBlock(client_);
  header_->move(0, 0);
  customer_ = new PartyBlockWidget(true, client_);
  requester_ = new PartyBlockWidget(false, client_);
  // The edition decides the third block: edition 1 gets the farm block, the others the goods
  // block. The other pointer stays null, which the later tests of goods_ and farm_ rely on.
  const bool farm = s_.Edition == 1;
  if (farm) {
    farm_ = new FarmBlockWidget(client_, Q(s_.FarmEntryLabel1), Q(s_.FarmEntryLabel2));
    // The position in this list is the search kind the core works with: 0 number, 1 name, 2
    // telephone, 3 e-mail, 4 reading. SearchFieldTip counts on the same order.
    farm_->kind->addItems({Q(s_.FarmLabel + "№"), Q(s_.FarmNameLabel), QStringLiteral("電話番号"), QStringLiteral("E-Mail"),
                           QStringLiteral("フリガナ")});
    // Set before the signal is connected, so it does not count as a choice of the operator.
    farm_->kind->setCurrentIndex(0);
  } else {
    goods_ = new GoodsBlockWidget(core_->Buffers().LineCount(), client_);
  }

  // The readings of the two names follow what the input method composes in them; fed
  // after the window's own filter, which keeps input out while a save runs.
  FollowTypedReading(customer_->fields[1], core_->TypedName(Party::kCustomer));
  FollowTypedReading(requester_->fields[1], core_->TypedName(Party::kRequester));
  // Each reference pairs a group with the widget's index in its block, so these loops fix which
  // widget shows which form field.
  Register(header_->ownNo, {FieldGroup::kOwnNo, 0});
  for (int i = 0; i < 2; ++i) Register(header_->dates[static_cast<std::size_t>(i)], {FieldGroup::kHeader, i});
  for (int i = 0; i < 11; ++i) Register(customer_->fields[static_cast<std::size_t>(i)], {FieldGroup::kCustomer, i});
  for (int i = 0; i < 9; ++i) Register(requester_->fields[static_cast<std::size_t>(i)], {FieldGroup::kRequester, i});
  if (goods_) {
    // Cells are numbered through all goods lines, 14 to a line: cell 15 is the second field of the
    // second line.
    for (std::size_t i = 0; i < goods_->cells.size(); ++i) Register(goods_->cells[i], {FieldGroup::kGoods, static_cast<int>(i)});
    // An option slot may hold no widget; a null entry is left unregistered.
    for (int i = 0; i < 15; ++i)
      if (QWidget* w = goods_->options[static_cast<std::size_t>(i)]) Register(w, {FieldGroup::kOption, i});
  }
  if (farm_) {
    for (int i = 0; i < 5; ++i) Register(farm_->fields[static_cast<std::size_t>(i)], {FieldGroup::kPlace, i});
    for (int i = 0; i < 5; ++i) Register(farm_->detail[static_cast<std::size_t>(i)], {FieldGroup::kPlaceDetail, i});
  }
  // The own number gets its digit rule here once; Sync leaves the character kind of this field
  // alone.
  header_->ownNo->SetDigitsOnly(true);

  // The window's keys, seen before the focused control, in the order they are compared.
  auto& keys = form_->Keys();
  // What the delete, list and search keys do depends on the focused field, so they are passed on
  // to eventFilter and not bound for the whole window.
  keys.Pass(kFnDelete);
  keys.Pass(kFnList);
  keys.Bind(kFnPrint, [this] { RunCommand(kPrint); });
  keys.Bind(kFnRegister, [this] { RunCommand(kRegister); });
  keys.Bind(kFnNew, [this] { RunCommand(kNew); });
  keys.Pass(kFnSearch);
  keys.Bind(kFnPrevious, [this] { Step(false); });
  keys.Bind(kFnNext, [this] { Step(true); });
  keys.Bind(kFnClose, [this] { RunCommand(kClose); });

  // Buttons.
  for (int i = 0; i < 5; ++i)
    connect(header_->action[static_cast<std::size_t>(i)], &QPushButton::clicked, this, [this, i] { RunCommand(i); });
  connect(header_->next, &QPushButton::clicked, this, [this] { Step(true); });
  connect(header_->previous, &QPushButton::clicked, this, [this] { Step(false); });
  connect(header_->list, &QPushButton::clicked, this, [this] { WaybillList(); });
  // Wires one party block. The lambda is called for customer and requester alike, so a change here
  // reaches both.
  auto party = [&](PartyBlockWidget* b, Party p) {
    // The party's number serves as the block number; the goods and the farm block both pass 2, as
    // they share the third place.
    connect(b->move, &QPushButton::clicked, this, [this, p] { MoveBlock(static_cast<int>(p)); });
    // currentIndexChanged also fires when Sync sets the index. The flag keeps that from coming
    // back as a choice of the operator.
    connect(b->kind, &QComboBox::currentIndexChanged, this, [this, p](int i) {
      if (!syncing_) SearchKindChosen(p, i);
    });
    connect(b->search, &QPushButton::clicked, this, [this, p] { RunStep([&] { return core_->SearchButton(p); }); });
    connect(b->clear, &QPushButton::clicked, this, [this, p] { Run([&] { core_->ClearPartyBlock(p); }); });
    connect(b->reading, &QPushButton::clicked, this, [this, p] { Run([&] { core_->ReadingButton(p); }); });
    connect(b->address, &QPushButton::clicked, this, [this, p] { Run([&] { core_->AddressButton(p); }); });
    form_->Focus().Colour(b->kind);
    // The kind lists are not form fields and never go through Register, so they need the filter
    // installed here for their Enter key.
    b->kind->installEventFilter(this);
  };
  party(customer_, Party::kCustomer);
  party(requester_, Party::kRequester);
  // Connected for the customer block alone: the list offers the customers linked to the chosen
  // requester.
  connect(customer_->pickList, &QPushButton::clicked, this,
          [this] { RunStep([&] { return core_->RequesterCustomerList(); }); });
  if (goods_) {
    connect(goods_->move, &QPushButton::clicked, this, [this] { MoveBlock(2); });
    for (int l = 0; l < core_->Buffers().LineCount(); ++l) {
      connect(goods_->listButtons[static_cast<std::size_t>(l)], &QPushButton::clicked, this,
              [this, l] { Run([&] { core_->GoodsListButton(l); }); });
      connect(goods_->clearButtons[static_cast<std::size_t>(l)], &QPushButton::clicked, this,
              [this, l] { Run([&] { core_->ClearGoodsLine(l); }); });
    }
  }
  if (farm_) {
    connect(farm_->move, &QPushButton::clicked, this, [this] { MoveBlock(2); });
    connect(farm_->kind, &QComboBox::currentIndexChanged, this, [this](int i) {
      if (!syncing_) SearchKindChosen(Party::kFarm, i);
    });
    connect(farm_->search, &QPushButton::clicked, this,
            [this] { RunStep([&] { return core_->SearchButton(Party::kFarm); }); });
    connect(farm_->clear, &QPushButton::clicked, this, [this] { Run([&] { core_->ClearPartyBlock(Party::kFarm); }); });
    connect(farm_->address, &QPushButton::clicked, this, [this] { Run([&] { core_->AddressButton(Party::kFarm); }); });
    connect(farm_->detailList, &QPushButton::clicked, this, [this] { Run([&] { core_->PlaceDetailListButton(); }); });
    connect(farm_->farmGoods, &QPushButton::clicked, this, [this] { Run([&] { core_->FarmGoodsListButton(); }); });
    form_->Focus().Colour(farm_->kind);
    farm_->kind->installEventFilter(this);
  }
}

// Builds the menus. The entries of the file menu go through RunCommand like the buttons, so the
// same guards hold for them.
void WaybillEntryWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
  struct Item {
    const char* name;
    const char* caption;
    QKeySequence key;
    int command;
  } items[] = {{"MENU_WRITE", "登録(&W)", QKeySequence(Qt::CTRL | Qt::Key_W), kRegister},
               {"MENU_PRINT", "印刷(&P)", QKeySequence(Qt::CTRL | Qt::Key_P), kPrint},
               {"MENU_NEW", "新規(&N)", QKeySequence(Qt::CTRL | Qt::Key_N), kNew},
               {"MENU_DELETE", "削除(&D)", QKeySequence(Qt::CTRL | Qt::Key_D), kDelete}};
  for (const Item& it : items) {
    QAction* a = file->addAction(Q(it.caption));
    a->setObjectName(QString::fromLatin1(it.name));
    a->setShortcut(it.key);
    // The lambda outlives the local table, so it keeps its own copy of the command number.
    const int command = it.command;
    connect(a, &QAction::triggered, this, [this, command] { RunCommand(command); });
  }
  file->addSeparator();
  QAction* end = file->addAction(QStringLiteral("閉じる(&X)"));
  end->setObjectName(QStringLiteral("MENU_END"));
  connect(end, &QAction::triggered, this, [this] { RunCommand(kClose); });
  QMenu* settings = menuBar()->addMenu(QStringLiteral("ツール(&T)"));
  const char* prints[] = {"通常便 印刷設定(&O)...", "コレクト便 印刷設定(&P)...", "印刷設定(&P)"};
  for (int i = 0; i < 3; ++i) {
    QAction* a = settings->addAction(Q(prints[i]));
    a->setObjectName(IndexedName(QStringLiteral("MENU_PrintInfo"), i));
    // Edition 1 shows the third entry alone, the other editions the first two. The number i also
    // tells ShowPrintOptions which entry was picked.
    a->setVisible(s_.Edition == 1 ? i == 2 : i != 2);
    connect(a, &QAction::triggered, this, [this, i] {
      // A print dialog is not opened while a save or its follow-up runs.
      if (!busy_) ShowPrintOptions(s_, i, this);
    });
  }
  changeCode_ = settings->addAction(QStringLiteral("自社伝票№変更(&C)..."));
  changeCode_->setObjectName(QStringLiteral("MENU_ChangeCode"));
  changeCode_->setVisible(false);
  changeCode_->setEnabled(false);
  connect(changeCode_, &QAction::triggered, this, [this] { ChangeCodeMenu(); });
  QMenu* help = menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
  QAction* page = help->addAction(QStringLiteral("ヘルプ(&H)"));
  page->setObjectName(QStringLiteral("MENU_HELP1"));
  connect(page, &QAction::triggered, this, [this] { OpenHelpPage(s_); });
  // The entry is added only when an address is set, so no menu item leads nowhere.
  if (!MakerPageAddress(s_).empty()) {
    QAction* web = help->addAction(QStringLiteral("ホームページ(&W)"));
    web->setObjectName(QStringLiteral("MENU_HELP2"));
    connect(web, &QAction::triggered, this, [this] { OpenMakerPage(s_); });
  }
  QAction* about = help->addAction(QStringLiteral("バージョン情報(&V)"));
  about->setObjectName(QStringLiteral("MENU_HELP_SUB"));
  connect(about, &QAction::triggered, this, [this] { AboutWindow::ShowModal(s_, this); });
}

// Enters the pair in two places: fields_ for loops and for finding a widget, refs_ for finding the
// field of an event's widget. Both must hold the same pairs.
void WaybillEntryWindow::Register(QWidget* w, FieldRef f) {
  fields_.emplace_back(f, w);
  refs_.insert(w, f);
  w->installEventFilter(this);
  ConnectField(w, f);
}

// textEdited and activated report what the operator does, not what setText or setCurrentIndex
// does. After the core has taken the change, Sync shows whatever else it altered in the form.
void WaybillEntryWindow::ConnectField(QWidget* w, FieldRef f) {
  if (auto* e = qobject_cast<QLineEdit*>(w)) {
    connect(e, &QLineEdit::textEdited, this, [this, f](const QString& t) {
      if (syncing_) return;
      core_->TextEdited(f, U8(t));
      Sync();
    });
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    form_->Focus().Colour(c);
    connect(c, &QComboBox::activated, this, [this, f](int i) {
      if (syncing_) return;
      core_->ListChosen(f, i);
      Sync();
    });
  }
}

// Null when the field has no widget in this edition, such as a goods cell on the farm screen;
// callers must test for it.
QWidget* WaybillEntryWindow::WidgetOf(FieldRef f) const {
  for (const auto& [ref, w] : fields_)
    if (ref == f) return w;
  return nullptr;
}

// Empty for a control that is not a form field, and also for a null pointer, as when nothing has
// the focus.
std::optional<FieldRef> WaybillEntryWindow::RefOf(const QObject* w) const {
  auto it = refs_.find(w);
  if (it == refs_.end()) return std::nullopt;
  return *it;
}

// Copies the form into the widgets, in that direction alone. Values are set just where they
// differ, which spares needless signals and keeps the cursor in place.
void WaybillEntryWindow::Sync() {
  syncing_ = true;
  const EntryForm& form = core_->Form();
  for (const auto& [ref, w] : fields_) {
    if (!form.Has(ref)) continue;
    const FieldState& st = form.At(ref);
    if (auto* e = dynamic_cast<EntryLineEdit*>(w)) {
      // The limit is lifted while the form's text goes in, so the field does not cut it, and is
      // set again afterwards.
      e->SetByteLimit(0);
      const QString t = Q(st.text);
      if (e->text() != t) {
        const int cursor = e->cursorPosition();
        e->setText(t);
        // Keeps the operator's place in the text: a cursor at 3 stays at 3 if the new text has 5
        // characters, but goes to the end if it has 2. A cursor at 0 also goes to the end.
        e->setCursorPosition(cursor == 0 || cursor > t.size() ? static_cast<int>(t.size()) : cursor);
      }
      e->SetByteLimit(core_->ByteLimit(ref));
      if (ref.group != FieldGroup::kOwnNo) e->SetCharKind(core_->CharKindOf(ref));
    } else if (auto* c = qobject_cast<QComboBox*>(w)) {
      // An index past the last item is ignored and the list keeps its choice.
      if (c->currentIndex() != st.listIndex && st.listIndex < c->count()) c->setCurrentIndex(st.listIndex);
    }
    if (w->isEnabled() != st.enabled) w->setEnabled(st.enabled);
  }
  // The search kinds are kept outside the form fields, so they are copied separately. The tip of
  // each search field follows its kind.
  for (Party p : {Party::kCustomer, Party::kRequester, Party::kFarm}) {
    QComboBox* kind = p == Party::kCustomer ? customer_->kind : p == Party::kRequester ? requester_->kind
                                                              : farm_ ? farm_->kind : nullptr;
    // In the standard edition there is no farm list to update.
    if (!kind) continue;
    if (kind->currentIndex() != core_->SearchKind(p)) kind->setCurrentIndex(core_->SearchKind(p));
    SearchFieldTip(p);
  }
  if (goods_) {
    const int shown = core_->DeliveryKindShown();
    // Kind 0 paints the normal label red, kind 1 the collect label; with any other value both go
    // back to the ordinary text colour.
    auto colour = [](QLabel* l, bool red) {
      QPalette pal = l->palette();
      pal.setColor(QPalette::WindowText, red ? QColor(Qt::red) : QApplication::palette().color(QPalette::ButtonText));
      l->setPalette(pal);
    };
    colour(goods_->normalLabel, shown == 0);
    colour(goods_->collectLabel, shown == 1);
  }
  // The own number can be changed only for a stored waybill, and record number 0 means that none
  // is called up.
  changeCode_->setEnabled(core_->CurrentRecordNo() != 0);
  syncing_ = false;
}

// Moves the Qt focus to the field the form names. The move raises FocusOut and FocusIn, which pass
// through eventFilter to the core, hence the Sync afterwards.
void WaybillEntryWindow::ApplyFocus() {
  QWidget* w = WidgetOf(core_->Form().Focus());
  // A field that has the focus already is left alone. A disabled one is skipped, since it could
  // not take the focus.
  if (!w || !w->isEnabled() || QApplication::focusWidget() == w) return;
  w->setFocus(Qt::OtherFocusReason);
  Sync();
}

// Translates the core's input mode into what Qt can do for a widget. Call it again when the mode
// of a field changes while it has the focus, as ShowSearchKind does.
void WaybillEntryWindow::ApplyImeMode(QWidget* w, int mode) {
  // The platform's input methods cannot be switched to a given mode; what Qt offers is
  // whether a field takes input-method text at all, and hints of what it wants.
  // "Off" lets the operator switch the input method on, so only "off locked" and
  // half-width alphanumeric keep it out of the field.
  const bool off = mode == kImeOffLocked || mode == kImeHalfAlnum;
  w->setAttribute(Qt::WA_InputMethodEnabled, !off);
  Qt::InputMethodHints hints = Qt::ImhNone;
  if (mode == kImeOff || mode == kImeOffLocked || mode == kImeHalfAlnum) hints |= Qt::ImhPreferLatin;
  if (mode == kImeFullAlnum) hints |= Qt::ImhPreferLatin;
  // Uses the character kind the last Sync has set, so the kind must be up to date before this
  // call.
  if (auto* e = dynamic_cast<EntryLineEdit*>(w); e && e->CharKind() == kCharDigits) hints |= Qt::ImhDigitsOnly;
  w->setInputMethodHints(hints);
  // An active input method does not ask again by itself; only the focused widget needs the update
  // at once.
  if (QApplication::focusWidget() == w) QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImHints);
}

// Ends the edit of the focused field as if it had been left and entered again, without moving the
// focus. Commands call it first, because keys and menus leave the focus in the field and the core
// would otherwise not have finished with its text.
void WaybillEntryWindow::CommitFocusedField() {
  QWidget* w = QApplication::focusWidget();
  auto ref = RefOf(w);
  if (!ref) return;
  // Taken before LostFocus, which may blank a date it cannot read; NoteRefusedDate compares the
  // two states.
  const std::string before = core_->Form().Text(*ref);
  core_->LostFocus(*ref);
  core_->GotFocus(*ref);
  NoteRefusedDate(*ref, w, before);
}

namespace {
// Calls back at the first key or mouse press anywhere in the program.
class OperatorActionWatch final : public QObject {
 public:
  explicit OperatorActionWatch(std::function<void()> acted) : acted_(std::move(acted)) {}
  // Returns false so the event goes on: the key press that ends the note still does its own work.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress) acted_();
    return false;
  }

 private:
  std::function<void()> acted_;
};
}  // namespace

// Tells the operator why a date vanished. A refusal is recognised by its effect: the field had
// text before it was left and is blank after. A date that was already empty, or that remains,
// gives no note.
void WaybillEntryWindow::NoteRefusedDate(FieldRef f, QWidget* w, const std::string& before) {
  if (!EntryCore::IsDateField(f) || TrimSpaces(before).empty() || !TrimSpaces(core_->Form().Text(f)).empty()) return;
  refusedDateNote_ =
      QStringLiteral("「%1」は日付として読み取れませんでした。%2").arg(Q(TrimSpaces(before)), w->toolTip());
  status_->showMessage(refusedDateNote_);
  // The watch is made once and used again for later notes.
  if (!noteWatch_) noteWatch_ = std::make_unique<OperatorActionWatch>([this] { EndRefusedDateNote(); });
  // Installed on the application to see presses on any widget. Installing it again for a second
  // note does not make Qt call it twice.
  qApp->installEventFilter(noteWatch_.get());
}

// The text must be emptied for the status line to be free again, since the messageChanged handler
// puts the note back as long as it is set.
void WaybillEntryWindow::EndRefusedDateNote() {
  refusedDateNote_.clear();
  if (noteWatch_) qApp->removeEventFilter(noteWatch_.get());
}

// Tells whose search-kind list a widget is; empty for any other widget, so eventFilter can go on
// to the form fields.
std::optional<Party> WaybillEntryWindow::KindListOf(const QObject* w) const {
  if (w == customer_->kind) return Party::kCustomer;
  if (w == requester_->kind) return Party::kRequester;
  if (farm_ && w == farm_->kind) return Party::kFarm;
  return std::nullopt;
}

// The way by which focus and key events of the fields reach the core. Kind lists are handled
// first, then the block during a save, then the event itself. Returning true ends the event;
// otherwise Qt and the widget still get it.
bool WaybillEntryWindow::eventFilter(QObject* watched, QEvent* event) {
  if (auto p = KindListOf(watched); p && event->type() == QEvent::KeyPress) {
    // Enter in a search-kind list goes on to the block's search field.
    const int k = static_cast<QKeyEvent*>(event)->key();
    if (k != Qt::Key_Return && k != Qt::Key_Enter) return QMainWindow::eventFilter(watched, event);
    if (!busy_) {
      // Field 0 of a party's group is its search field.
      core_->Form().SetFocus({GroupOf(*p), 0});
      ApplyFocus();
    }
    // Enter is used up even while busy, so it does not act on the list.
    return true;
  }
  auto ref = RefOf(watched);
  if (!ref) return QMainWindow::eventFilter(watched, event);
  // A save runs: no field event reaches the logic.
  if (busy_) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:
      case QEvent::InputMethod:
        return true;
      default:
        return QMainWindow::eventFilter(watched, event);
    }
  }
  auto* w = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::FocusIn: {
      // A message box or list closing gives the focus back: that is no new visit.
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
      core_->GotFocus(*ref);
      // A list takes no typed text: no input-method mode of its own.
      if (!qobject_cast<QComboBox*>(w)) ApplyImeMode(w, core_->ImeModeOf(*ref));
      break;
    }
    case QEvent::FocusOut: {
      const auto reason = static_cast<QFocusEvent*>(event)->reason();
      if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
      // A refused value keeps the field: LostFocus is not called and the focus is sent back.
      if (!core_->Validate(*ref)) {
        Sync();
        // The focus change is still under way here, so the return waits for the next turn of the
        // event loop. The guarded pointer covers a widget destroyed in between.
        QPointer<QWidget> back = w;
        QTimer::singleShot(0, this, [back] {
          if (back) back->setFocus(Qt::OtherFocusReason);
        });
        break;
      }
      const std::string before = core_->Form().Text(*ref);
      core_->LostFocus(*ref);
      Sync();
      NoteRefusedDate(*ref, w, before);
      break;
    }
    case QEvent::KeyPress: {
      auto* key = static_cast<QKeyEvent*>(event);
      const int k = key->key();
      // A list field filters typed keys by its item's character kind as a text field
      // does: a refused key does not reach the list's own search by letter.
      if (auto* list = qobject_cast<QComboBox*>(w); list && !key->text().isEmpty() && k != Qt::Key_Return &&
                                                    k != Qt::Key_Enter && key->text()[0].isPrint() &&
                                                    !AcceptsText(core_->CharKindOf(*ref), U8(key->text())))
        return true;
      // The core decides where Enter leads: it sets the focus in the form, which ApplyFocus
      // follows, and may ask for registration, which starts after the focus has moved.
      if (k == Qt::Key_Return || k == Qt::Key_Enter) {
        KeyResult r = core_->Enter(*ref);
        Sync();
        ApplyFocus();
        if (r.registerWaybill) RunCommand(kRegister);
        return true;
      }
      // The core knows keys by virtual key code. The four movement keys get their own codes here;
      // a key that ends up with 0 goes to the widget untouched.
      int vk = VirtualKeyOfQtKey(k);
      if (k == Qt::Key_Up) vk = kKeyUp;
      if (k == Qt::Key_Down) vk = kKeyDown;
      if (k == Qt::Key_PageUp) vk = kKeyPageUp;
      if (k == Qt::Key_PageDown) vk = kKeyPageDown;
      if (vk == 0) break;
      // The delete key in a party's search field stands for deleting the waybill.
      if (ref->n == 0 && (ref->group == FieldGroup::kCustomer || ref->group == FieldGroup::kRequester) &&
          vk == settings_.Key(kFnDelete)) {
        RunCommand(kDelete);
        return true;
      }
      // The list key opens the waybill list only from the own-number field; in other fields it
      // goes on to KeyDown.
      if (ref->group == FieldGroup::kOwnNo && vk == settings_.Key(kFnList)) {
        WaybillList();
        return true;
      }
      // Remembered to see whether KeyDown changes the search kind; -1 marks a field outside the
      // party blocks.
      const int kindBefore = IsPartyGroup(ref->group) ? core_->SearchKind(PartyOfGroup(ref->group)) : -1;
      KeyResult r = core_->KeyDown(*ref, vk);
      Sync();
      // Page Up or Down in a search field paged the kind: as when it is chosen in the list.
      if (kindBefore >= 0 && core_->SearchKind(PartyOfGroup(ref->group)) != kindBefore)
        ShowSearchKind(PartyOfGroup(ref->group));
      ApplyFocus();
      // The arrow keys end here even when the core did not use them, because they move between
      // fields and must not reach the widget.
      if (r.consumed || vk == kKeyUp || vk == kKeyDown) return true;
      break;
    }
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

// Sync comes first because it renews the tip of the search field, which ShowSearchKind then puts
// in the status line.
void WaybillEntryWindow::SearchKindChosen(Party p, int kind) {
  core_->SetSearchKind(p, kind);
  Sync();
  ShowSearchKind(p);
}

// Shows the tip and sets the input mode that belong to the new kind. Both ways of changing it, the
// list and the paging keys, end here.
void WaybillEntryWindow::ShowSearchKind(Party p) {
  const FieldRef f{GroupOf(p), 0};
  if (QWidget* w = WidgetOf(f)) {
    status_->showMessage(w->toolTip());
    ApplyImeMode(w, core_->ImeModeOf(f));
  }
}

// Kinds 2 to 4 mean the same for all parties and share their texts: kind 3 takes common[1], the
// e-mail tip. Kinds 0 and 1 name the party's own number and name.
void WaybillEntryWindow::SearchFieldTip(Party p) {
  const int kind = core_->SearchKind(p);
  std::string tip;
  const char* common[] = {"電話番号を入力して下さい。", "E-Mailを入力して下さい。", "フリガナを入力して下さい。"};
  if (kind >= 2 && kind <= 4) tip = common[kind - 2];
  else if (p == Party::kCustomer) tip = kind == 0 ? "顧客№を入力して下さい。" : "顧客名を入力して下さい。";
  else if (p == Party::kRequester) tip = kind == 0 ? "依頼主№を入力して下さい。" : "依頼主名を入力して下さい。";
  else tip = kind == 0 ? s_.FarmLabel + "№を入力して下さい。" : s_.FarmNameLabel + "を入力して下さい。";
  QWidget* f = p == Party::kCustomer ? customer_->fields[0] : p == Party::kRequester ? requester_->fields[0]
                                                            : farm_ ? farm_->fields[0] : nullptr;
  // The farm's search field is missing in the standard edition.
  if (f) f->setToolTip(Q(tip));
}

// Sets the fixed tips. FormConventions and the status notes work with these texts, so they are
// messages as well as tips. The search fields' tips are replaced by SearchFieldTip at each Sync.
void WaybillEntryWindow::SetToolTips() {
  auto tip = [](QWidget* w, const std::string& t) {
    if (w) w->setToolTip(Q(t));
  };
  tip(header_->ownNo, "自社送り状№を入力してください。");
  tip(header_->dates[0], "受付日を入力して下さい。");
  tip(header_->dates[1], "お届け予定日を入力して下さい。");
  const char* customer[] = {"顧客№を入力して下さい。", "顧客名を入力して下さい。", "顧客のフリガナを入力して下さい。",
                            "顧客の郵便番号を入力して下さい。", "顧客の電話番号を入力して下さい。",
                            "顧客のFAX番号を入力して下さい。", "顧客のE-Mailアドレスを入力して下さい。",
                            "顧客の住所1を入力して下さい。", "顧客の住所2を入力して下さい。",
                            "顧客の住所3を入力して下さい。", "消費税有無を入力して下さい。"};
  for (int i = 0; i < 11; ++i) tip(customer_->fields[static_cast<std::size_t>(i)], customer[i]);
  const char* requester[] = {"依頼主№を入力して下さい。", "依頼主名を入力して下さい。", "依頼主のフリガナを入力して下さい。",
                             "依頼主の郵便番号を入力して下さい。", "依頼主の電話番号を入力して下さい。",
                             "依頼主のFAX番号を入力して下さい。", "依頼主のE-Mailアドレスを入力して下さい。",
                             "依頼主の住所1を入力して下さい。", "依頼主の住所2を入力して下さい。"};
  for (int i = 0; i < 9; ++i) tip(requester_->fields[static_cast<std::size_t>(i)], requester[i]);
  tip(customer_->clear, "顧客の入力内容をクリアします。");
  tip(requester_->clear, "依頼主の入力内容をクリアします。");
  tip(customer_->kind, "顧客検索種類を選択して下さい。");
  tip(customer_->search, "顧客一覧画面を開きます。");
  tip(customer_->pickList, "選択依頼主の顧客リスト画面を開きます。");
  tip(requester_->kind, "依頼主検索種類を選択して下さい。");
  tip(requester_->search, "依頼主一覧画面を開きます。");
  tip(requester_->reading, "顧客名のフリガナを取得します。");
  if (goods_) {
    const char* cells[] = {"商品№を入力して下さい。",   "品名を入力して下さい。",     "規格を入力して下さい。",
                           "商品コードを入力して下さい。", "色を入力して下さい。",       "入数を入力して下さい。",
                           "サイズを入力して下さい。",   "ケースを入力して下さい。",   "単位を入力して下さい。",
                           "数量を入力して下さい。",     "原単価を入力して下さい。",   "原価金額を入力して下さい。",
                           "売単価を入力して下さい。",   "売価金額を入力して下さい。"};
    // The texts repeat for each goods line: cell 16 takes text 2, the third field of the second
    // line.
    for (std::size_t i = 0; i < goods_->cells.size(); ++i) tip(goods_->cells[i], cells[i % 14]);
    for (auto* b : goods_->clearButtons) tip(b, "1明細の入力内容をクリアします。");
    const std::pair<int, const char*> options[] = {
        {0, "配達種類を入力して下さい。[0:通常便 1:コレクト便]"}, {1, "希望日を入力して下さい。"},
        {2, "希望時間を選択して下さい。"}, {3, "品名種類を選択して下さい。"}, {4, "レジャー種類を選択して下さい。"},
        {5, "クラブ本数を入力して下さい。"}, {6, "ゴルフ・スキープレー日又は搭乗日を入力して下さい。（月）"},
        {7, "ゴルフ・スキープレー日又は搭乗日を入力して下さい。（日）"}, {8, "クール種類を選択して下さい。"},
        {9, "原価金額合計を入力して下さい。"}, {10, "売価金額合計を入力して下さい。"}, {11, "送料を入力して下さい。"},
        {12, "消費税を入力して下さい。"}, {13, "代金引換手数料を入力して下さい。"}, {14, "合計を入力して下さい。"}};
    for (const auto& [n, t] : options) tip(goods_->options[static_cast<std::size_t>(n)], t);
  }
  if (farm_) {
    // The farm's tips are put together from the configured label, so they use the word that the
    // rest of the screen shows.
    const std::string& f = s_.FarmLabel;
    tip(farm_->kind, f + "検索種類を選択して下さい。");
    tip(farm_->fields[0], f + "№を入力してください。");
    tip(farm_->fields[1], f + "の郵便番号を入力してください。");
    tip(farm_->fields[2], f + "の住所を入力してください。");
    tip(farm_->fields[3], s_.FarmNameLabel + "を入力してください。");
    tip(farm_->fields[4], f + "の電話番号を入力してください。");
    tip(farm_->search, f + "一覧画面を開きます。");
    tip(farm_->clear, f + "の入力内容をクリアします。");
    tip(farm_->detail[0], "希望日を入力して下さい。");
    tip(farm_->detail[1], "希望時間を選択して下さい。");
    tip(farm_->detail[4], "クール種類を選択して下さい。");
    tip(farm_->detail[2], "商品№を入力して下さい。");
    tip(farm_->detail[3], "品名を入力して下さい。");
    tip(farm_->farmGoods, "選択" + f + "の商品リスト画面を開きます。");
  }
}

// Gives the widget for a digit of the input state: 0 customer, 1 requester, anything else the
// third block, which is goods or farm by edition.
QWidget* WaybillEntryWindow::Block(int digit) const {
  if (digit == 0) return customer_;
  if (digit == 1) return requester_;
  return goods_ ? static_cast<QWidget*>(goods_) : static_cast<QWidget*>(farm_);
}

int WaybillEntryWindow::ClientHeightTwips() const { return client_->height() * kTwipsPerPixel; }

// Stacks the blocks from top to bottom in the order of the input state. With the date row the
// first starts at 375 + 375 = 750 twips, and a first block 2940 high puts the second at 3690.
void WaybillEntryWindow::ChangeFrame(bool fitHeight) {
  int y = frame::kOwnNo + (variant_.dateBlock ? frame::kDate : 0);
  for (char c : core_->InputState()) {
    QWidget* b = Block(c - '0');
    const int height = b->height() * kTwipsPerPixel;
    b->move(b->x(), Px(y));
    y += height;
  }
  // Fits the client area to the stack, with the status bar directly under the last block. The
  // fixed size constraint makes the window follow its content.
  if (fitHeight) {
    client_->setFixedSize(TwipsSize(frame::kClientWidth, y + frame::kStatusBar));
    status_->setGeometry(0, Px(y), client_->width(), Px(frame::kStatusBar));
    if (layout()) layout()->setSizeConstraint(QLayout::SetFixedSize);
  }
  // The tab chain depends on the block order, so it is rebuilt after each arrangement.
  SetTabOrder();
}

// Collects the controls in the order they are to be visited and links them pair by pair. It must
// follow the input state, or Tab would jump between moved blocks.
void WaybillEntryWindow::SetTabOrder() {
  std::vector<QWidget*> order;
  auto add = [&](std::initializer_list<QWidget*> ws) {
    for (QWidget* w : ws)
      if (w) order.push_back(w);
  };
  const auto& h = *header_;
  add({h.ownNo, h.next, h.previous, h.list, h.action[0], h.action[3], h.action[4], h.action[2], h.action[1], h.dates[0],
       h.dates[1]});
  auto party = [&](PartyBlockWidget* b) {
    const auto& f = b->fields;
    add({b->move, b->kind, f[0], b->search, b->pickList, f[1], b->clear, f[2], b->reading, f[3], b->address, f[7], f[8]});
    if (b->Customer()) add({f[9]});
    add({f[4], f[6]});
  };
  for (char c : core_->InputState()) {
    if (c == '0') party(customer_);
    if (c == '1') party(requester_);
    if (c == '2' && goods_) {
      add({goods_->move});
      for (std::size_t l = 0; l < goods_->listButtons.size(); ++l) {
        // Each line has 14 cells, so line l starts at cell 14 * l. The first three of them are
        // linked, with the list button after the first.
        add({goods_->cells[14 * l], goods_->listButtons[l], goods_->cells[14 * l + 1], goods_->cells[14 * l + 2],
             goods_->clearButtons[l]});
      }
      const auto& o = goods_->options;
      add({o[0], o[1], o[2], o[3], o[4], o[5], o[6], o[7], o[8], o[14]});
    }
    if (c == '2' && farm_) {
      const auto& f = farm_->fields;
      const auto& d = farm_->detail;
      add({farm_->move, farm_->kind, f[0], farm_->search, f[1], farm_->clear, farm_->address, f[2], f[3], f[4], d[0], d[1],
           d[2], d[3], farm_->detailList, farm_->farmGoods, d[4]});
    }
  }
  // Qt takes the order as pairs; each call puts a control behind the one before it.
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

// The core changes the input state, and ChangeFrame then places the blocks by it, so the two calls
// must keep this order.
void WaybillEntryWindow::MoveBlock(int block) {
  if (busy_) return;
  core_->MoveBlock(block);
  ChangeFrame(false);
}

void WaybillEntryWindow::NewWaybill() {
  // The edit in progress must be in the form before MayDropEdits looks for edits, or the last
  // typed field would not count.
  CommitFocusedField();
  if (!core_->MayDropEdits()) return;
  Run([&] {
    core_->NewWaybill();
    core_->Form().SetFocus({FieldGroup::kOwnNo, 0});
  });
}

// Goes to the next or previous waybill. The busy test comes before the commit, so nothing reaches
// the core while a save runs.
void WaybillEntryWindow::Step(bool next) {
  if (busy_) return;
  CommitFocusedField();
  Run([&] { core_->Step(next); });
}

void WaybillEntryWindow::WaybillList() {
  if (busy_) return;
  CommitFocusedField();
  Run([&] { core_->WaybillListButton(); });
}

// Says whether the form may be saved. The focused field is committed first, so its latest text is
// checked as well.
bool WaybillEntryWindow::CheckBeforeSave() {
  CommitFocusedField();
  // On the goods screen the delivery kind, option 0, is validated again, since a command can start
  // without the focus having left that field.
  if (goods_ && !core_->Validate({FieldGroup::kOption, 0})) {
    Sync();
    return false;
  }
  int line = 0;
  // A negative result means that nothing is missing; otherwise line tells the goods line the item
  // belongs to.
  const int item = core_->FirstMissingItem(line);
  if (item < 0) return true;
  // The focus goes to the item's field when it can; the status line names the field
  // (its tip), also when the field cannot take the focus.
  core_->FocusItem(item, line);
  const auto field = core_->ItemField(item, line);
  QWidget* target = field ? WidgetOf(*field) : nullptr;
  s_.Op().Tell(s_.MessageTitle, kMsgMandatory, MsgIcon::kWarning);
  Sync();
  ApplyFocus();
  // Shown after ApplyFocus, so that the tip of a field focused on the way does not replace it.
  if (target) status_->showMessage(target->toolTip());
  return false;
}

void WaybillEntryWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A window may be shown again, for example after being minimised; only the first time puts the
  // focus into the own number.
  if (firstActivationDone_) return;
  firstActivationDone_ = true;
  header_->ownNo->setFocus(Qt::OtherFocusReason);
}

void WaybillEntryWindow::closeEvent(QCloseEvent* event) {
  // Closing is refused while a save or its follow-up runs; the files closed further down are still
  // in use then.
  if (registering_ || busy_) {
    event->ignore();
    return;
  }
  if (!s_.Op().Confirm(s_.MessageTitle, kMsgQuit, true)) {
    event->ignore();
    return;
  }
  // The state is written only once the operator has agreed to quit, and the files are closed last.
  EntryState st;
  st.searchKind = {core_->SearchKind(Party::kCustomer), core_->SearchKind(Party::kRequester),
                   core_->SearchKind(Party::kFarm)};
  st.inputState = core_->InputState();
  WriteEntryState(iniPath_, s_.Edition, st);
  CloseAllSlots(s_);
  event->accept();
}

// ---- the command handler ----

namespace {
inline constexpr const char* kMsgRegisterAsk = "登録します。\r\nよろしいですか？";
inline constexpr const char* kMsgPrintChangedAsk = "入力内容が変更されています。\r\n登録します。\r\nよろしいですか？";
inline constexpr const char* kMsgCallUpToDelete = "削除する送り状を呼び出して下さい。";
inline constexpr const char* kMsgCallUpToPrint = "印刷する送り状を呼び出して下さい。";
inline constexpr const char* kMsgKeepAsNew = "読込伝票の内容を新規データにしますか？";

// A yes/no question without an icon. The flag sets which answer is offered as the default;
// anything but yes counts as no.
bool AskPlain(Session& s, const std::string& text, bool defaultYes) {
  OperatorMessage q{s.MessageTitle, text, MsgIcon::kNone, MsgButtons::kYesNo,
                    defaultYes ? MsgAnswer::kYes : MsgAnswer::kNo};
  return s.Op().Ask(q) == MsgAnswer::kYes;
}
}  // namespace

// Single entry for the five commands. The command row is disabled for the duration, so a second
// command cannot be started from its buttons, and enabled again at the end whichever way the
// command returned.
void WaybillEntryWindow::RunCommand(int index) {
  if (busy_) return;
  // A key or a menu leaves the focus in the field, and the first question takes it to
  // another window: the field's edit becomes the waybill's before anything is asked.
  if (index == kRegister || index == kPrint) {
    CommitFocusedField();
    Sync();
  }
  SetCommandFrameEnabled(false);
  switch (index) {
    case kRegister: RegisterCommand(); break;
    case kClose: close(); break;
    case kDelete: DeleteCommand(); break;
    case kPrint: PrintCommand(); break;
    case kNew: NewCommand(); break;
    default: break;
  }
  // Done here and not in DeleteCommand, which has several ways out; for the other commands nothing
  // is painted and the call has no effect.
  PaintDeleteFrames(false);
  SetCommandFrameEnabled(true);
}

void WaybillEntryWindow::SetCommandFrameEnabled(bool enabled) {
  header_->ownNo->setEnabled(enabled);
  header_->next->setEnabled(enabled);
  header_->previous->setEnabled(enabled);
  header_->list->setEnabled(enabled);
  for (QPushButton* b : header_->action) b->setEnabled(enabled);
}

// Puts the notice across the middle of the window at twice its natural text height: with a height
// of 30 it is 60 high, and in a client area of 600 it starts at 270. The menu bar is closed as
// long as it shows.
void WaybillEntryWindow::ShowBanner(bool shown) {
  if (shown) {
    const int h = banner_->sizeHint().height() * 2;
    banner_->setGeometry(0, (client_->height() - h) / 2, client_->width(), h);
    // The notice was created before the blocks and would lie behind them without this.
    banner_->raise();
    banner_->show();
  } else {
    banner_->hide();
  }
  menuBar()->setEnabled(!shown);
}

// RunCommand has disabled the own-number field, and ApplyFocus passes over a disabled widget. Sync
// therefore comes first: it puts back the enabled state held in the form.
void WaybillEntryWindow::FocusOwnNo() {
  core_->Form().SetFocus({FieldGroup::kOwnNo, 0});
  Sync();
  ApplyFocus();
}

// Saves with input held off. The result message is told while busy_ is still set, so the focus
// events around it do not reach the core.
bool WaybillEntryWindow::SaveWithBanner() {
  registering_ = true;
  busy_ = true;
  ShowBanner(true);
  const SaveResult r = core_->Save();
  Sync();
  if (!r.message.empty()) s_.Op().Tell(s_.MessageTitle, r.message, r.icon);
  // Cleared without regard to its earlier value; a caller that was busy before must set it again,
  // as PrintCommand does.
  busy_ = false;
  registering_ = false;
  ShowBanner(false);
  return r.Saved();
}

// Asks, checks and saves, then does what the settings want after a save. A failed save leaves the
// entry on the screen with the focus in its field.
void WaybillEntryWindow::RegisterCommand() {
  if (!s_.Op().Confirm(s_.MessageTitle, kMsgRegisterAsk, true)) return;
  if (!CheckBeforeSave()) return;
  if (!SaveWithBanner()) {
    ApplyFocus();
    return;
  }
  // SaveWithBanner has ended its own busy phase, so a new one is opened for printing and clearing.
  busy_ = true;
  ShowBanner(true);
  // When this option is 1 the waybill is printed right after the save. It is read back first, so
  // that the screen shows what was stored.
  if (settings_.Option(55) == 1) {
    if (core_->ReadWaybill(core_->CurrentRecordNo())) core_->ShowWaybill();
    Sync();
    PrintCommand();
  }
  // When this option is 1 the screen is emptied for the next waybill; otherwise the saved one
  // stays. It follows the printing, which needs the current record.
  if (settings_.Option(0) == 1) core_->NewWaybill();
  busy_ = false;
  ShowBanner(false);
  FocusOwnNo();
}

void WaybillEntryWindow::PaintDeleteFrames(bool red) {
  // The consignee, goods and date frames turn red while the deletion is asked.
  std::vector<QWidget*> frames{customer_};
  if (goods_) frames.push_back(goods_);
  for (QWidget* w : header_->findChildren<QFrame*>(QStringLiteral("Frm_Date"))) frames.push_back(w);
  for (QWidget* w : frames) {
    // The mark keeps a frame that is already red from being taken as the original look, so calling
    // this twice with true does no harm to the kept palette.
    if (red && !w->property("deletePainted").toBool()) {
      w->setProperty("deletePainted", true);
      w->setProperty("keptPalette", QVariant::fromValue(w->palette()));
      w->setProperty("keptFill", w->autoFillBackground());
      QPalette pal = w->palette();
      pal.setColor(QPalette::Window, QColor(255, 0, 0));
      w->setPalette(pal);
      w->setAutoFillBackground(true);
    } else if (!red && w->property("deletePainted").toBool()) {
      w->setProperty("deletePainted", false);
      w->setPalette(w->property("keptPalette").value<QPalette>());
      w->setAutoFillBackground(w->property("keptFill").toBool());
    }
  }
}

void WaybillEntryWindow::DeleteCommand() {
  const int32_t r = core_->CurrentRecordNo();
  if (r == 0) {
    s_.Op().Tell(s_.MessageTitle, kMsgCallUpToDelete, MsgIcon::kNone);
    return;
  }
  PaintDeleteFrames(true);
  std::string number;
  // The question names the number stored in the file, not the text on the screen, which the
  // operator may have edited since.
  StoredOwnNumber(s_, r, number);
  const std::string ask = "送り状を削除します。\r\n削除する自社送り状№：" + number + "\r\nよろしいですか？";
  if (!s_.Op().Confirm(s_.MessageTitle, ask, false)) return;
  const DeleteResult d = core_->Delete();
  if (!d.message.empty()) s_.Op().Tell(s_.MessageTitle, d.message, d.icon);
  // After a failed deletion the focus and the waybill stay as they are.
  if (d.deleted) FocusOwnNo();
}

// Prints the stored waybill, not the text on the screen; changes are therefore saved first, and
// declining that save ends the command.
void WaybillEntryWindow::PrintCommand() {
  const int32_t r = core_->CurrentRecordNo();
  if (r == 0) {
    s_.Op().Tell(s_.MessageTitle, kMsgCallUpToPrint, MsgIcon::kNone);
    return;
  }
  if (!CheckBeforeSave()) return;
  if (core_->HasEdits()) {
    if (!s_.Op().Confirm(s_.MessageTitle, kMsgPrintChangedAsk, true)) return;
    // Called from RegisterCommand this runs inside a busy phase, which SaveWithBanner would end;
    // it is opened again so that the caller's phase lasts.
    const bool wasBusy = busy_;
    if (!SaveWithBanner()) return;
    if (wasBusy) {
      busy_ = true;
      ShowBanner(true);
    }
  }
  WaybillHeadRecord head;
  if (!ReadWaybillHead(s_, r, head)) {
    s_.Op().Tell(s_.MessageTitle, kMsgReadFailed, MsgIcon::kCritical);
    return;
  }
  // The kind comes from the record just read, as that is what gets printed. With a kind other than
  // 0 or 1 the question leaves out the line naming it.
  const int kind = head.Get(WaybillHeadRecord::waybillKind);
  std::string ask;
  if (kind == 0) ask = "送り状種類： 通常便\r\n\r\n";
  if (kind == 1) ask = "送り状種類： コレクト便\r\n\r\n";
  ask += "送り状を印刷します。\r\nよろしいですか?";
  if (!s_.Op().Confirm(s_.MessageTitle, ask, true)) return;
  PrintTarget target;
  target.pdfPath = pdfPath_;
  // Marked printed only once the print went through; the screen then shows the mark,
  // so a later save keeps it.
  if (PrintAndMarkWaybill(s_, r, target) && !core_->HasEdits() && core_->ReadWaybill(r)) {
    core_->ShowWaybill();
    Sync();
  }
}

// The dialog changes the file, not the form. After it ran, the waybill is read back so the screen
// carries the new number.
void WaybillEntryWindow::ChangeCodeMenu() {
  const int32_t r = core_->CurrentRecordNo();
  if (busy_ || r == 0) return;
  if (!ChangeOwnNumberDialog(s_, r, this)) return;
  if (core_->ReadWaybill(r)) core_->ShowWaybill();
  Sync();
  ApplyFocus();
}

// With no waybill called up this is a plain new entry. Otherwise the operator chooses whether the
// shown contents become the start of a new waybill or the screen is emptied.
void WaybillEntryWindow::NewCommand() {
  if (core_->CurrentRecordNo() == 0) {
    NewWaybill();
    return;
  }
  CommitFocusedField();
  if (AskPlain(s_, kMsgKeepAsNew, true)) {
    Run([&] {
      core_->KeepAsNew();
      // Kept contents need new dates rather than a number, so the focus goes to the first date; an
      // empty screen starts at the own number.
      core_->Form().SetFocus({FieldGroup::kHeader, 0});
    });
  } else {
    Run([&] {
      core_->NewWaybill();
      core_->Form().SetFocus({FieldGroup::kOwnNo, 0});
    });
  }
}

}  // namespace krt::ui
