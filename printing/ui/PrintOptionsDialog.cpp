/*
 * Edits the print settings of one waybill kind through an options model that the constructor loads
 * before it builds and fills the boxes. Printer and font changes go into the model at once, while
 * the bin, the paper and the check boxes stay in the widgets until Save gathers them. Choosing a
 * printer, saving for a check and finding a paper all refill the bin and paper lists through
 * FillPrinterLists. Signals raised by the window's own filling would write to the model, so the
 * order of filling and connecting matters, and guard_ covers the font size.
 */
#include "printing/ui/PrintOptionsDialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>

#include "common/KanriFiles.h"
#include "common/Text.h"
#include "common/ui/FunctionKeys.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "printing/CupsCatalog.h"
#include "printing/ui/PrintCheckDialog.h"
#include "printing/ui/PrinterPropertiesDialog.h"

namespace krt::ui {
namespace {

// The colour of a box, focused or not. A list's popup draws its current row with the
// box's sheet: that row keeps the selection colours, or it shows as an empty row.
QString BoxColour(bool focused) {
  return QStringLiteral("background-color: %1; selection-background-color: palette(highlight); "
                        "selection-color: palette(highlighted-text);")
      .arg(focused ? QStringLiteral("rgb(255, 255, 192)") : QStringLiteral("white"));
}

// Creates a placed child widget. The text is set on buttons, check boxes and labels only; for
// other widget types the argument has no effect.
template <class W>
W* In(QWidget* parent, const char* name, int left, int top, int width, int height, const QString& text = {}) {
  W* w = Place<W>(parent, QString::fromUtf8(name), left, top, width, height);
  if constexpr (std::is_base_of_v<QAbstractButton, W> || std::is_same_v<W, QLabel>) w->setText(text);
  return w;
}

QGroupBox* Frame(QWidget* parent, const char* name, const QString& caption, int left, int top, int width, int height) {
  auto* g = Place<QGroupBox>(parent, QString::fromUtf8(name), left, top, width, height);
  g->setTitle(caption);
  return g;
}

// Takes the text of one key press: empty text or several characters at once do not count as a
// number key.
bool IsNumberKey(const QString& text) { return text.size() == 1 && (text[0].isDigit() || text[0] == u'.'); }

}  // namespace

PrintOptionsDialog::PrintOptionsDialog(Session& s, int kind, QWidget* owner, print::PrinterCatalog* catalog,
                                       print::PrintDevice* checkDevice)
    : QDialog(owner), s_(s), kind_(kind), catalog_(catalog), checkDevice_(checkDevice) {
  // The model is built on *catalog_, so the catalog has to exist first. ownCatalog_ is also
  // declared before model_ and is therefore destroyed after it.
  if (!catalog_) {
    ownCatalog_ = std::make_unique<print::CupsCatalog>();
    catalog_ = ownCatalog_.get();
  }
  model_ = std::make_unique<print::PrintOptionsModel>(s, *catalog_, kind);
  setObjectName(QStringLiteral("SFrm_Option_Print"));
  QString caption = QStringLiteral("印刷設定");
  if (kind == print::kNormalWaybill) caption += QStringLiteral(" - 通常便");
  if (kind == print::kCollectWaybill) caption += QStringLiteral(" - コレクト便");
  setWindowTitle(caption);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetClientTwips(this, 6840, 4680);
  setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));

  ReadFunctionKeys(s, keys_);
  // After this return the widget pointers are still null, so with CanOpen() false neither Save nor
  // the other actions may be called.
  if (!model_->Load()) return;
  canOpen_ = true;

  QGroupBox* pf = Frame(this, "Fram_Printer", QStringLiteral("プリンタ"), 120, 60, 6600, 1740);
  auto* printerLabel = In<QLabel>(pf, "Label1", 120, 300, 1620, 255, QStringLiteral("プリンタ名(&P):"));
  printer_ = In<QComboBox>(pf, "Cmb_Printer", 1800, 240, 3180, 330);
  printerLabel->setBuddy(printer_);
  printer_->setToolTip(QStringLiteral("使用するプリンター名を選択してください。"));
  // The two buttons on the right take the frame's room up to its edge: seven wide
  // characters with a button's own padding do not fit the narrower width.
  auto* props = In<QPushButton>(pf, "Cmd_PPropaty", 5040, 240, 1500, 345, QStringLiteral("プロパティ"));
  imposeBin_ = In<QCheckBox>(pf, "Chk_Kyuushi", 120, 720, 1680, 255, QStringLiteral("給紙方法(&K):"));
  bins_ = In<QComboBox>(pf, "Cmb_Kyuushi", 1800, 660, 3180, 330);
  imposePaper_ = In<QCheckBox>(pf, "Chk_Paper", 120, 1140, 1680, 255, QStringLiteral("用紙サイズ(&Z):"));
  papers_ = In<QComboBox>(pf, "Cmb_PaperSize", 1800, 1080, 3180, 330);
  autoPaper_ = In<QPushButton>(pf, "Cmd_AutoPaper", 5040, 1080, 1500, 345, QStringLiteral("用紙の自動検索"));

  QGroupBox* ff = Frame(this, "Fram_Font", QStringLiteral("フォント"), 120, 1860, 6600, 1320);
  auto* kindLabel = In<QLabel>(ff, "Label2", 120, 300, 1620, 255, QStringLiteral("フォント種類(&O):"));
  fontKind_ = In<QComboBox>(ff, "Cmb_FontKind", 1800, 240, 2400, 330);
  kindLabel->setBuddy(fontKind_);
  auto* nameLabel = In<QLabel>(ff, "Label3", 120, 720, 1620, 255, QStringLiteral("フォント名(&F):"));
  fontName_ = In<QComboBox>(ff, "Cmb_FontName", 1800, 660, 2400, 330);
  nameLabel->setBuddy(fontName_);
  fontName_->setToolTip(QStringLiteral("フォントの名前を選択してください。"));
  auto* sizeLabel = In<QLabel>(ff, "Label4", 4380, 720, 1080, 255, QStringLiteral("サイズ(&S):"));
  fontSize_ = In<QLineEdit>(ff, "Txt_FontSize", 5520, 660, 735, 330);
  sizeLabel->setBuddy(fontSize_);
  fontSize_->setText(QStringLiteral("00.0"));
  fontSize_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  fontSize_->setMaxLength(5);
  fontSize_->setToolTip(QStringLiteral("フォントのサイズを入力してください。"));

  QGroupBox* cf = Frame(this, "Fram_ChainPrt", QStringLiteral("連続印刷"), 120, 3240, 6600, 660);
  resetEach_ = In<QCheckBox>(cf, "Chk_SetDefPerChk", 120, 300, 5000, 255, QStringLiteral("伝票ごとにプリンタを初期化する(&R)"));

  // The custom paper size is carried through as stored: its frame lies below the window.
  QGroupBox* sf = Frame(this, "Fram_PaperSize", QStringLiteral("用紙サイズ"), 120, 6000, 6600, 1020);
  // The disabled frame keeps its children disabled, even when ApplyChecks enables the two size
  // boxes.
  sf->setEnabled(false);
  customSize_ = In<QCheckBox>(sf, "Chk_PSAssign", 120, 300, 4000, 255, QStringLiteral("用紙サイズ指定を有効にする(&E)"));
  customSize_->setToolTip(QStringLiteral("用紙サイズの指定を有効にする場合はチェックします。"));
  paperWidth_ = In<QLineEdit>(sf, IndexedName(QStringLiteral("Txt_PaperSize"), 0).toUtf8().constData(), 960, 600, 600, 300);
  paperHeight_ = In<QLineEdit>(sf, IndexedName(QStringLiteral("Txt_PaperSize"), 1).toUtf8().constData(), 3120, 600, 600, 300);
  for (QLineEdit* e : {paperWidth_, paperHeight_}) {
    e->setText(QStringLiteral("00.0"));
    e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    e->setMaxLength(4);
  }
  paperWidth_->setToolTip(QStringLiteral("用紙の横サイズを入力してください。"));
  paperHeight_->setToolTip(QStringLiteral("用紙の縦サイズを入力してください。"));

  auto* check = In<QPushButton>(this, "Cmd_Check", 120, 4080, 1455, 420, QStringLiteral("設定確認"));
  auto* ok = In<QPushButton>(this, "Cmd_OK", 4020, 4080, 1275, 420, QStringLiteral("登録"));
  ok->setToolTip(QStringLiteral("設定内容を登録し前の画面に戻ります。"));
  auto* cancel = In<QPushButton>(this, "Cmd_Cancel", 5400, 4080, 1275, 420, QStringLiteral("戻る"));
  cancel->setToolTip(QStringLiteral("設定内容を登録せず前の画面に戻ります。"));

  // Printers, then the stored bin and paper preselected.
  for (const std::string& name : model_->Printers()) printer_->addItem(Q(name));
  printer_->setCurrentIndex(model_->PrinterIndex());
  FillPrinterLists(model_->PaperBin().Get(PaperBinRecord::paperSize), model_->PaperBin().Get(PaperBinRecord::paperBin));
  // activated comes only from the operator's choice, not from setCurrentIndex, so preselecting the
  // stored printer does not choose it anew. The paper and bin numbers are read after
  // ChoosePrinter, when the model's lists belong to the new printer.
  connect(printer_, &QComboBox::activated, this, [this](int index) {
    model_->ChoosePrinter(index);
    FillPrinterLists(model_->PaperBin().Get(PaperBinRecord::paperSize), model_->PaperBin().Get(PaperBinRecord::paperBin));
  });
  imposeBin_->setChecked(model_->PaperBin().Get(PaperBinRecord::setPaperBin) != 0);
  imposePaper_->setChecked(model_->PaperBin().Get(PaperBinRecord::setPaperSize) != 0);
  connect(imposeBin_, &QCheckBox::toggled, this, &PrintOptionsDialog::ApplyChecks);
  connect(imposePaper_, &QCheckBox::toggled, this, &PrintOptionsDialog::ApplyChecks);

  // Both lists are filled before their signals are connected: the first entry added to an empty
  // box becomes current and raises currentIndexChanged, which would store that font name in the
  // model.
  for (const char* name : print::kFontNames) fontName_->addItem(QString::fromUtf8(name));
  for (const std::string& label : print::PrintOptionsModel::FontKindLabels(kind)) fontKind_->addItem(Q(label));
  connect(fontKind_, &QComboBox::currentIndexChanged, this, &PrintOptionsDialog::ShowFontKind);
  connect(fontName_, &QComboBox::currentIndexChanged, this,
          [this](int i) { model_->SetFontName(fontKind_->currentIndex(), i); });
  // textChanged also fires when the program sets the text; guard_ marks those changes so that they
  // are not stored as typed input.
  connect(fontSize_, &QLineEdit::textChanged, this, [this](const QString& t) {
    if (!guard_) model_->SetFontSizeText(fontKind_->currentIndex(), U8(t));
  });
  fontSize_->installEventFilter(this);
  fontKind_->setCurrentIndex(0);
  // Filling the list has already made entry 0 current, so the line above raises no signal and the
  // first font kind must be shown by this call.
  ShowFontKind(0);

  const FontPaperRecord& main = model_->Font(print::kMainFont);
  customSize_->setChecked(main.Get(FontPaperRecord::customPaper) != 0);
  paperWidth_->setText(Q(model_->PaperInchesText(false)));
  paperHeight_->setText(Q(model_->PaperInchesText(true)));
  // Only a stored 1 ticks this box, whereas the custom paper, bin and paper flags take any value
  // other than 0.
  resetEach_->setChecked(main.Get(FontPaperRecord::initialiseEachWaybill) == 1);
  connect(customSize_, &QCheckBox::toggled, this, &PrintOptionsDialog::ApplyChecks);
  // The boxes were ticked partly before their signals were connected, so the enabled states are
  // set once here.
  ApplyChecks();

  connect(ok, &QPushButton::clicked, this, &PrintOptionsDialog::Register);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(check, &QPushButton::clicked, this, &PrintOptionsDialog::CheckPrint);
  connect(autoPaper_, &QPushButton::clicked, this, &PrintOptionsDialog::AutoPaper);
  connect(props, &QPushButton::clicked, this,
          [this] { PrinterPropertiesDialog::ShowModal(s_, U8(printer_->currentText()), this); });

  dispatcher_ = new FunctionKeyDispatcher(this, keys_);
  for (int slot : {kFnDelete, kFnList, kFnPrint}) dispatcher_->Pass(slot);
  // The function key takes the same path as the button, so a failed save keeps the window open
  // either way.
  dispatcher_->Bind(kFnRegister, [this] { Register(); });
  for (int slot : {kFnSearch, kFnPrevious, kFnNext}) dispatcher_->Pass(slot);
  dispatcher_->Bind(kFnClose, [this] { reject(); });
  // Runs last, because only widgets that exist by now get the filter. The font size box had it
  // already; Qt does not install the same filter twice but moves it to the front.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

PrintOptionsDialog::~PrintOptionsDialog() = default;

// Refills both lists from the model and selects the entries for the given numbers. The number is
// kept as the entry's data, and Save reads it from there, so a position in the list has no meaning
// once the printer changes.
void PrintOptionsDialog::FillPrinterLists(int paperNumber, int binNumber) {
  bins_->clear();
  for (const auto& b : model_->Bins()) bins_->addItem(Q(b.bin.label), b.number);
  bins_->setCurrentIndex(model_->BinIndexOf(binNumber));
  papers_->clear();
  for (const auto& p : model_->Papers()) papers_->addItem(Q(p.media.label), p.number);
  papers_->setCurrentIndex(model_->PaperIndexOf(paperNumber));
}

void PrintOptionsDialog::ShowFontKind(int fontKind) {
  if (fontKind < 0) return;
  // Showing the name stores it too: a name that is neither entry becomes the first.
  const int nameIndex = model_->FontNameIndex(fontKind);
  // setCurrentIndex raises a signal only when the index changes, and the signal's handler is what
  // stores the name. Going from a kind at entry 0 to another at entry 0 raises none, so the name
  // is stored directly; going from entry 0 to entry 1 leaves it to the handler.
  if (fontName_->currentIndex() == nameIndex) model_->SetFontName(fontKind, nameIndex);
  fontName_->setCurrentIndex(nameIndex);
  guard_ = true;
  fontSize_->setText(Q(model_->FontSizeText(fontKind)));
  guard_ = false;
}

// Disabling a list does not clear its selection: Save still passes the chosen bin and paper
// numbers next to the unticked flags.
void PrintOptionsDialog::ApplyChecks() {
  bins_->setEnabled(imposeBin_->isChecked());
  papers_->setEnabled(imposePaper_->isChecked());
  autoPaper_->setEnabled(imposePaper_->isChecked());
  paperWidth_->setEnabled(customSize_->isChecked());
  paperHeight_->setEnabled(customSize_->isChecked());
}

// Returning true ends the event here; whatever falls through to the base class goes on to the
// widget.
bool PrintOptionsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Backspace and keys without text, such as the arrows, skip these tests and reach the box.
    if (watched == fontSize_ && key->key() != Qt::Key_Backspace && !key->text().isEmpty()) {
      // Digits and "." only, and one character short of the box's length.
      if (!IsNumberKey(key->text())) return true;
      // The box holds 5 characters, so typing stops at 4: after "10.5" a further digit is refused.
      // With a selection the key replaces text instead of adding to it, so it is let through.
      if (LenAnsi(U8(fontSize_->text())) >= fontSize_->maxLength() - 1 && !fontSize_->hasSelectedText()) return true;
    }
    // A Return that gets this far moves the focus and is used up, otherwise the dialog would press
    // its default button.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && watched->isWidgetType()) {
      focusNextChild();
      return true;
    }
  }
  if (watched == printer_ || watched == fontName_ || watched == fontSize_) {
    auto* w = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::FocusIn) w->setStyleSheet(BoxColour(true));
    if (event->type() == QEvent::FocusOut) w->setStyleSheet(BoxColour(false));
  }
  // On leaving the box the text is put into its normal form. The guard keeps textChanged from
  // storing it, and the explicit call below stores it once, even if the text did not change.
  if (watched == fontSize_ && event->type() == QEvent::FocusOut) {
    guard_ = true;
    fontSize_->setText(Q(print::NormalFontSizeText(U8(fontSize_->text()))));
    guard_ = false;
    model_->SetFontSizeText(fontKind_->currentIndex(), U8(fontSize_->text()));
  }
  // Selecting the old size lets the first typed digit replace it; a four-character size would
  // otherwise block typing.
  if (watched == fontSize_ && event->type() == QEvent::FocusIn) fontSize_->selectAll();
  return QDialog::eventFilter(watched, event);
}

// Collects what the model does not know yet. The printer and the fonts are missing from the choice
// because their boxes have already written to the model. A list with no current entry gives the
// number 0.
bool PrintOptionsDialog::Save() {
  print::PrintOptionsModel::Choice c;
  c.paperBinNumber = bins_->currentIndex() >= 0 ? bins_->currentData().toInt() : 0;
  c.paperNumber = papers_->currentIndex() >= 0 ? papers_->currentData().toInt() : 0;
  c.imposeBin = imposeBin_->isChecked();
  c.imposePaper = imposePaper_->isChecked();
  c.customSize = customSize_->isChecked();
  c.resetEachWaybill = resetEach_->isChecked();
  c.paperWidthText = U8(paperWidth_->text());
  c.paperHeightText = U8(paperHeight_->text());
  return model_->Save(c);
}

void PrintOptionsDialog::Register() {
  // A save that failed (told to the operator) keeps the window and its edits.
  if (Save()) accept();
}

// Saves first because the check dialog loads the settings for the kind through a print job of its
// own. Refusing the question leaves everything unsaved and runs no check.
void PrintOptionsDialog::CheckPrint() {
  if (!s_.Op().Confirm(s_.MessageTitle, "設定の確認を行う前に、設定データを登録します。\r\nよろしいですか？", true)) return;
  if (!Save()) {
    s_.Op().Tell(s_.MessageTitle, "データ登録ができません。", MsgIcon::kNone);
    return;
  }
  // The window is brought in line with the model after the save, before the check dialog covers
  // it.
  imposePaper_->setChecked(model_->PaperBin().Get(PaperBinRecord::setPaperSize) != 0);
  FillPrinterLists(model_->SavedPaperNumber(), model_->PaperBin().Get(PaperBinRecord::paperBin));
  // A null device is passed on as it is; the check dialog then creates its own.
  PrintCheckDialog dialog(s_, kind_, this, checkDevice_, catalog_);
  dialog.exec();
}

void PrintOptionsDialog::AutoPaper() {
  if (!s_.Op().Confirm(s_.MessageTitle, "用紙を自動検索します。\r\nよろしいですか？", true)) return;
  const int number = model_->FindPaper();
  if (number != 0) {
    // Refilling clears both lists, so the bin selected now is read first and passed along to be
    // selected again. The paper found is only selected here and is stored by the next Save.
    FillPrinterLists(number, bins_->currentIndex() >= 0 ? bins_->currentData().toInt() : 0);
    return;
  }
  // Unticking the box raises toggled, and ApplyChecks then disables the paper list and the search
  // button. If the operator declines, the tick stays and the message asks for a paper made by
  // hand.
  if (s_.Op().Confirm(s_.MessageTitle, "用紙サイズが設定できません。\r\n用紙サイズの指定を外します。\r\nよろしいですか？", true))
    imposePaper_->setChecked(false);
  else
    s_.Op().Tell(s_.MessageTitle, "用紙サイズが設定できません。\r\n用紙を手動で作成し、用紙サイズに設定してください。", MsgIcon::kNone);
}

}  // namespace krt::ui
