/*
 * Runs two modal dialogs about a ledger's numbers: one takes the number for a record that has
 * none, the other renumbers a stored record. Both read the ledger's fill rule, character kind and
 * IME mode while they are built, and zero-fill the typed text before judging it. Enter in the
 * number box fills the number and moves to the register button, where the next Enter runs
 * Register. The entry dialog checks the number and hands it back; the change dialog has
 * ChangeLedgerNumber write it.
 */
#include "registration/ui/NumberDialogs.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include "common/KanriFiles.h"
#include "common/Text.h"
#include "common/ui/ByteLimitEdit.h"
#include "common/ui/FormConventions.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "registration/NumberChange.h"
#include "registration/PartyForm.h"
#include "registration/ui/InsertedTextFilter.h"

namespace krt::ui {
namespace {

constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;

// The management record with the ledger's IME modes. The record after it holds the character
// kinds, so customers use 10 and 11, requesters 43 and 44; a new entry here has to keep that
// pairing.
int32_t ImeRecordOf(LedgerKind ledger) {
  switch (ledger) {
    case LedgerKind::kCustomer: return 10;
    case LedgerKind::kRequester: return 43;
    case LedgerKind::kFarm: return 51;
    case LedgerKind::kGoods: return 8;
  }
  return 0;
}

struct NumberSettings {
  NumberFill fill;
  int charKind = 0;
  int imeMode = 0;
};

// Entry 0 of both byte records belongs to the number item. The settings are read once per dialog,
// so a change made elsewhere shows when the dialog is next opened.
NumberSettings ReadNumberSettings(Session& s, LedgerKind ledger) {
  KanriByteRecord ime, kinds;
  KanriMgmtRecord options;
  const int32_t imeRecord = ImeRecordOf(ledger);
  ReadKanriByteRecord(s, imeRecord, ime, kKanriFile);
  ReadKanriByteRecord(s, imeRecord + 1, kinds, kKanriFile);
  ReadKanriMgmtRecord(s, kanri::kEntryOptions, options, kKanriFile);
  return {NumberFillOf(options, ledger), kinds.Get(KanriByteRecord::v[0]), ime.Get(KanriByteRecord::v[0])};
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

// Enter on the focused register button presses it: Enter in the number box moves the
// focus there, so the next Enter registers.
bool EnterOnButton(QObject* watched, QEvent* event, QPushButton* button) {
  // The event type is tested before the cast, because only a key event may be read as a QKeyEvent.
  return watched == button && event->type() == QEvent::KeyPress && button->isEnabled() &&
         IsEnter(static_cast<QKeyEvent*>(event)->key());
}

// Drops a typed character the number item's kind refuses; true when the key was taken.
bool RefusedCharacter(QKeyEvent* key, int kind) {
  const QString text = key->text();
  // Arrows have no text and Backspace has an unprintable one; such keys pass, since the kind
  // judges characters alone.
  if (text.isEmpty() || !text[0].isPrint()) return false;
  return !TypedCharacterAllowed(kind, U8(text));
}

QLabel* Label(QWidget* parent, const QString& name, const QString& text, int x, int y, int w, int h) {
  auto* l = Place<QLabel>(parent, name, x, y, w, h, text);
  // As plain text, a ledger word that happens to look like markup is shown as it stands.
  l->setTextFormat(Qt::PlainText);
  return l;
}

QPushButton* Button(QWidget* parent, const QString& name, const QString& text, int x, int y, const QString& tip) {
  auto* b = Place<QPushButton>(parent, name, x, y, 1215, 315, text);
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the number box
  // would then press one instead of just moving the focus.
  b->setAutoDefault(false);
  b->setToolTip(tip);
  return b;
}

}  // namespace

std::string NumberDialogTitle(const Session& s, LedgerKind ledger) {
  return ledger == LedgerKind::kFarm ? s.FarmLabel + "台帳登録" : s.MessageTitle;
}

// The result code of exec is not needed: entered_ is set just before accept, so every other way
// out, the window's close button included, leaves it empty.
std::string AskLedgerNumber(Session& s, LedgerKind ledger, QWidget* owner) {
  NumberEntryDialog d(s, ledger, owner);
  d.exec();
  return d.Entered();
}

bool ChangeNumber(Session& s, LedgerKind ledger, int32_t recordNo, QWidget* owner) {
  // Record 0 means that no stored record is on the screen, so there is nothing to renumber and no
  // dialog appears.
  if (recordNo == 0) return false;
  NumberChangeDialog d(s, ledger, recordNo, owner);
  d.exec();
  return d.Changed();
}

NumberEntryDialog::NumberEntryDialog(Session& s, LedgerKind ledger, QWidget* owner)
    : QDialog(owner, kDialogFlags), s_(s), ledger_(ledger) {
  const std::string word = LedgerWord(s, ledger);
  const bool wide = ledger == LedgerKind::kRequester || ledger == LedgerKind::kFarm;
  setObjectName(QStringLiteral("SFrm_CodeInput"));
  setWindowTitle(Q(word + "№入力"));
  setModal(true);
  setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));
  SetClientTwips(this, wide ? 3105 : 2820, 1335);
  Label(this, "Label1", Q(word + "№を入力して下さい。"), 180, 90, 0, 0);
  auto* edit = Place<ByteLimitEdit>(this, "Text1", 180, 390, 975, 285);
  edit->SetByteLimit(8);
  edit->setMaxLength(ledger == LedgerKind::kGoods ? 8 : 9);
  edit->setToolTip(Q(word + "№を入力します。"));
  text_ = edit;
  ok_ = Button(this, IndexedName("Command1", 0), QStringLiteral("登録"), wide ? 420 : 120, 840, Q(word + "№を確定します。"));
  auto* back = Button(this, IndexedName("Command1", 1), QStringLiteral("戻る"), wide ? 1740 : 1440, 840,
                      QStringLiteral("前の画面に戻ります。"));
  const NumberSettings settings = ReadNumberSettings(s, ledger);
  fill_ = settings.fill;
  charKind_ = settings.charKind;
  // Comes after SetByteLimit, since the filter goes in front of the validator the box holds at
  // this moment. The lambda reads charKind_ at each check.
  FilterInsertedText(text_, [this] { return charKind_; });
  text_->setProperty("imeMode", settings.imeMode);
  // The holder of the conventions' parts, which are the dialog's children.
  FormConventions conventions(this, nullptr, s.FunctionKeyTable);
  FormConventions* form = &conventions;
  for (int slot : {kFnDelete, kFnList, kFnPrint, kFnNew}) form->Keys().Pass(slot);
  form->Keys().Bind(kFnRegister, [this] { Register(); });
  for (int slot : {kFnSearch, kFnPrevious, kFnNext}) form->Keys().Pass(slot);
  form->Keys().Bind(kFnClose, [this] {
    // Going back by key or button empties entered_ first, because the empty text is what tells the
    // caller that no number was given.
    entered_.clear();
    reject();
  });
  connect(ok_, &QPushButton::clicked, this, &NumberEntryDialog::Register);
  connect(back, &QPushButton::clicked, this, [this] {
    entered_.clear();
    reject();
  });
  // Both widgets are watched by the dialog itself: the box for Enter and refused characters, the
  // button for the Enter that registers.
  text_->installEventFilter(this);
  ok_->installEventFilter(this);
  text_->setFocus();
}

void NumberEntryDialog::Register() {
  // The filled number goes back into the box, so the operator sees exactly the number that is
  // checked and returned.
  text_->setText(Q(ZeroFilled(U8(text_->text()), fill_)));
  const std::string t = TrimSpaces(U8(text_->text()));
  const std::string title = NumberDialogTitle(s_, ledger_);
  if (t.empty()) {
    s_.Op().Tell(title, LedgerWord(s_, ledger_) + "№を入力して下さい。", MsgIcon::kWarning);
    text_->setFocus();
    return;
  }
  int32_t holder = 0;
  // An early answer for the operator. Another PC may take the number before the record is stored,
  // which is why the ledger's write checks it again under the lock.
  RecordHoldingNumber(s_, ledger_, t, 0, holder);
  if (holder != 0) {
    s_.Op().Tell(title, "同一" + LedgerWord(s_, ledger_) + "№が存在します。", MsgIcon::kWarning);
    text_->setFocus();
    // With the refused number selected, the next typed key replaces it.
    text_->selectAll();
    return;
  }
  entered_ = t;
  accept();
}

bool NumberEntryDialog::eventFilter(QObject* watched, QEvent* event) {
  if (EnterOnButton(watched, event, ok_)) {
    Register();
    return true;
  }
  if (watched == text_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsEnter(key->key())) {
      // Enter fills the number without checking it; the checks wait for Register, so the operator
      // can still go back to the box and correct it.
      text_->setText(Q(ZeroFilled(U8(text_->text()), fill_)));
      ok_->setFocus();
      return true;
    }
    // A refused key is swallowed before the box sees it. Pasted or composed text does not come as
    // single keys and is caught by FilterInsertedText.
    if (RefusedCharacter(key, charKind_)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

NumberChangeDialog::NumberChangeDialog(Session& s, LedgerKind ledger, int32_t recordNo, QWidget* owner)
    : QDialog(owner, kDialogFlags), s_(s), ledger_(ledger), recordNo_(recordNo) {
  const std::string word = LedgerWord(s, ledger);
  const bool wide = ledger == LedgerKind::kRequester || ledger == LedgerKind::kFarm;
  setObjectName(QStringLiteral("SFrm_CodeChange"));
  setWindowTitle(Q(word + "№変更"));
  setModal(true);
  const QFont gothic = RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75);
  setFont(wide ? gothic : RecordFont(QStringLiteral("ＭＳ Ｐゴシック"), 9.75));
  SetClientTwips(this, wide ? 4575 : 4395, wide ? 1110 : 1155);
  const int labelWidth = wide ? 1470 : 1200, textLeft = wide ? 1680 : (ledger == LedgerKind::kGoods ? 1440 : 1560),
            buttonLeft = wide ? 3240 : 3120;
  QLabel* oldLabel = Label(this, IndexedName("Label1", 0), Q("旧" + word + "№(&O):"), 120, 105, labelWidth, 195);
  QLabel* newLabel = Label(this, IndexedName("Label1", 1), Q("新" + word + "№(&N):"), 120, 465, labelWidth, 195);
  oldLabel->setFont(gothic);
  newLabel->setFont(gothic);
  old_ = Place<QLineEdit>(this, IndexedName("Text1", 0), textLeft, 60, 1335, 285);
  old_->setMaxLength(8);
  // The old number is for reading only; Register compares the new one with it.
  old_->setEnabled(false);
  old_->setFont(gothic);
  auto* edit = Place<ByteLimitEdit>(this, IndexedName("Text1", 1), textLeft, 420, 1335, 285);
  edit->SetByteLimit(8);
  edit->setMaxLength(ledger == LedgerKind::kGoods ? 8 : 9);
  edit->setToolTip(Q("新しい" + word + "№を入力して下さい。"));
  edit->setFont(gothic);
  new_ = edit;
  // The labels' access keys move the focus to their boxes.
  oldLabel->setTextFormat(Qt::AutoText);
  newLabel->setTextFormat(Qt::AutoText);
  oldLabel->setBuddy(old_);
  newLabel->setBuddy(new_);
  ok_ = Button(this, IndexedName("Command1", 0), QStringLiteral("登録"), buttonLeft, 60, Q(word + "№を変更します。"));
  auto* back = Button(this, IndexedName("Command1", 1), QStringLiteral("戻る"), buttonLeft, 420,
                      QStringLiteral("前の画面に戻ります。"));
  ok_->setFont(gothic);
  back->setFont(gothic);
  QStatusBar* status = PlaceStatusBar(this);
  const NumberSettings settings = ReadNumberSettings(s, ledger);
  fill_ = settings.fill;
  charKind_ = settings.charKind;
  FilterInsertedText(new_, [this] { return charKind_; });
  new_->setProperty("imeMode", settings.imeMode);
  // The number as stored when the dialog opens. It is shown in the old box and later handed to
  // ChangeLedgerNumber beside the new one, so it must not be altered in between.
  ReadLedgerNumber(s, ledger, recordNo, loaded_);
  old_->setText(Q(loaded_));
  FormConventions conventions(this, status, s.FunctionKeyTable);
  FormConventions* form = &conventions;
  for (int slot : {kFnDelete, kFnList, kFnPrint, kFnNew}) form->Keys().Pass(slot);
  form->Keys().Bind(kFnRegister, [this] { Register(); });
  for (int slot : {kFnSearch, kFnPrevious, kFnNext}) form->Keys().Pass(slot);
  form->Keys().Bind(kFnClose, [this] { reject(); });
  connect(ok_, &QPushButton::clicked, this, &NumberChangeDialog::Register);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);
  new_->installEventFilter(this);
  ok_->installEventFilter(this);
  new_->setFocus();
}

// Two refusals keep the dialog open: the same number and an empty one. The comparison comes first,
// so for a record without a number an empty box is answered with the same-number message, not with
// the request to type one.
void NumberChangeDialog::Register() {
  new_->setText(Q(ZeroFilled(U8(new_->text()), fill_)));
  const std::string t = TrimSpaces(U8(new_->text()));
  const std::string title = NumberDialogTitle(s_, ledger_);
  // A refused number is typed again where it was typed.
  if (TrimSpaces(U8(old_->text())) == t) {
    s_.Op().Tell(title, "同じ番号です。", MsgIcon::kWarning);
    new_->setFocus();
    return;
  }
  if (t.empty()) {
    s_.Op().Tell(title, "変更番号を入力して下さい。", MsgIcon::kWarning);
    new_->setFocus();
    return;
  }
  // From here on the dialog closes whatever the result; the icon alone tells success, refusal and
  // failure apart.
  const NumberChangeResult result = ChangeLedgerNumber(s_, ledger_, recordNo_, loaded_, t);
  const MsgIcon icon = result == NumberChangeResult::kChanged  ? MsgIcon::kInformation
                       : result == NumberChangeResult::kFailed ? MsgIcon::kCritical
                                                               : MsgIcon::kWarning;
  s_.Op().Tell(title, NumberChangeMessage(s_, ledger_, result), icon);
  changed_ = true;
  accept();
}

// Same key handling as in the entry dialog, with the new number's box in place of its single box.
bool NumberChangeDialog::eventFilter(QObject* watched, QEvent* event) {
  if (EnterOnButton(watched, event, ok_)) {
    Register();
    return true;
  }
  if (watched == new_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsEnter(key->key())) {
      new_->setText(Q(ZeroFilled(U8(new_->text()), fill_)));
      ok_->setFocus();
      return true;
    }
    if (RefusedCharacter(key, charKind_)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace krt::ui
