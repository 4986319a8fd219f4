/*
 * Edits the page margins and the shift of each printed item for one waybill kind, with a picture
 * that follows the typing. stored_ holds the settings as loaded or last saved, while values_ holds
 * the typed text, one pair for each entry of rows_. Typing goes through ItemEdited into values_,
 * and Working merges that leniently over stored_ for the picture. Fnc_DataSave reads the same
 * texts strictly and replaces stored_ once the save has succeeded. The filling_ flag marks changes
 * made by the code, which must not be taken for typing.
 */
#include "batchprint/ui/PositionEditorDialog.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

#include "common/KanriFiles.h"
#include "common/Text.h"
#include "common/ui/ByteLimitEdit.h"
#include "common/ui/FormConventions.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "printing/PrintGrid.h"
#include "printing/ui/WaybillPrinting.h"

namespace krt::ui {
namespace {

// Right-aligns a value in four columns: "-5" becomes two spaces and "-5", and an empty value
// becomes four spaces, so the columns of the list stay in line.
std::string RightIn4(const std::string& v) { return RightAnsi("    " + v, 4); }

}  // namespace

// The form is 8 by 4.5 inches at the preview's scale. The extra pixel leaves room for the right
// and bottom border lines, and multiplying by 9 before halving keeps the half inch in integer
// arithmetic.
PositionPreview::PositionPreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Pic_Form"));
  setFixedSize(8 * kPixelsPerInch + 1, 9 * kPixelsPerInch / 2 + 1);
}

// A chosen item of -1 marks nothing. The picture is redrawn by the paint event that update()
// schedules, not within this call.
void PositionPreview::SetItems(print::PlacedItems items, int chosenItem) {
  items_ = std::move(items);
  chosen_ = chosenItem;
  update();
}

void PositionPreview::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(255, 255, 240));
  p.setPen(QColor(160, 160, 160));
  p.drawRect(0, 0, width() - 1, height() - 1);
  // The page as the engine draws it, every text tested by nothing: what moves off the
  // form shows where it went.
  const print::PageOps ops = print::RenderItems(items_, {100, 100}, true);
  // The drawing operations are in inches, so one factor turns positions and radii into pixels.
  const double k = kPixelsPerInch;
  for (const auto& op : ops) {
    // The test for 0 or more keeps an operation that carries -1 from turning red when no item is
    // chosen.
    p.setPen(op.item == chosen_ && chosen_ >= 0 ? Qt::red : Qt::black);
    if (op.kind == print::PageOp::kEllipse) {
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(QPointF(op.x * k, op.y * k), op.radiusX * k, op.radiusY * k);
      continue;
    }
    QFont f = RecordFont(Q(op.font.name), op.font.points > 0 ? op.font.points : 10);
    // A point is 1/72 inch, so the text shrinks with the form: at 48 pixels to the inch, 9 points
    // would give 6 pixels. A missing size counts as 10 points, and 4 pixels is the floor so that
    // small text still leaves a visible mark.
    f.setPixelSize(std::max(4, static_cast<int>(std::lround((op.font.points > 0 ? op.font.points : 10) * k / 72))));
    p.setFont(f);
    // The wide rectangle and TextDontClip let a long text run on, to be cut off by the edge of the
    // widget alone.
    p.drawText(QRectF(op.x * k, op.y * k, 20 * k, 2 * k), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip,
               Q(op.text));
  }
}

// The keys are read before Build, which passes them to the form conventions, and the settings and
// rows before Fill, which shows them. The window is completed even when loading fails; the caller
// has to ask Loaded() before showing it.
PositionEditorDialog::PositionEditorDialog(Session& s, int kind, QWidget* owner)
    : QDialog(owner), s_(s), kind_(kind) {
  setObjectName(QStringLiteral("SFrm_Option_PrtCoord"));
  setWindowTitle(Q(batch::PositionEditorCaption(kind)));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::CustomizeWindowHint |
                 Qt::WindowCloseButtonHint);
  setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9));
  // The window's own copy of the function keys, read when it opens.
  if (!ReadFunctionKeys(s_, keys_)) keys_ = s_.FunctionKeyTable;
  // A record that cannot be read would show blank values and store them over it.
  loaded_ = stored_.Load(s_, kind_);
  if (!loaded_) s_.Op().Tell(s_.MessageTitle, kPositionLoadFailed, MsgIcon::kWarning);
  rows_ = batch::PositionRows(s_.Edition, kind_, s_.FarmLabel, s_.FarmNameLabel);
  Build();
  Fill();
}

PositionEditorDialog::~PositionEditorDialog() {
  // The boxes lose the focus while the window's children are deleted: nothing of this
  // window may answer then.
  for (QLineEdit* b : {margin_[0], margin_[1], itemBox_[0], itemBox_[1]}) {
    b->removeEventFilter(this);
    b->disconnect(this);
  }
  list_->disconnect(this);
}

// The signals are connected here, before Fill puts in the first values, so the handlers must cope
// with a half-built window: filling_ holds them back, and UpdatePreview returns while preview_ is
// still null.
void PositionEditorDialog::Build() {
  // The designed window, widened by the picture of the form.
  SetClientTwips(this, 5640 + PositionPreview::kPixelsPerInch * 8 * kTwipsPerPixel + 240, 4215);
  form_ = std::make_unique<FormConventions>(this, nullptr, keys_);

  auto* marginFrame = Place<QGroupBox>(this, QStringLiteral("Fram_Margin"), 120, 120, 3615, 735,
                                       QStringLiteral("印刷マージン(単位:㎜)"));
  const char* marginLabels[] = {"左(&L):", "上(&T):"};
  const char* marginTips[] = {"用紙の左マージンを㎜単位で入力してください。", "用紙の上マージンを㎜単位で入力してください。"};
  for (int i = 0; i < 2; ++i) {
    auto* l = Place<QLabel>(marginFrame, IndexedName("Lbl_Title", i), i == 0 ? 240 : 1920, 345, 700, 240,
                            Q(marginLabels[i]));
    margin_[i] = Place<ByteLimitEdit>(marginFrame, IndexedName("Txt_Margin", i), i == 0 ? 960 : 2640, 315, 765, 285);
    margin_[i]->setAlignment(Qt::AlignRight);
    margin_[i]->setMaxLength(9);
    margin_[i]->setToolTip(Q(marginTips[i]));
    margin_[i]->installEventFilter(this);
    l->setBuddy(margin_[i]);
    // Leaving the box or pressing Enter brings the text into its normal form. setText does not
    // emit textEdited, so the picture is refreshed here explicitly.
    connect(margin_[i], &QLineEdit::editingFinished, this, [this, i] {
      margin_[i]->setText(Q(batch::NormalizeMarginText(U8(margin_[i]->text()))));
      UpdatePreview();
    });
    // textEdited reports typing and not setText, so Fill and ResetToStandard redraw through
    // ChooseRow instead.
    connect(margin_[i], &QLineEdit::textEdited, this, [this] { UpdatePreview(); });
  }

  auto* itemsFrame = Place<QGroupBox>(this, QStringLiteral("Fram_Items"), 120, 960, 3615, 3135,
                                      QStringLiteral("各項目印字位置(単位:㎜)"));
  auto* nameLabel = Place<QLabel>(itemsFrame, IndexedName("Lbl_Title", 2), 240, 345, 1200, 240,
                                  QStringLiteral("項目名(&I):"));
  Place<QLabel>(itemsFrame, IndexedName("Lbl_Title", 3), 2280, 345, 300, 240, QStringLiteral("左"));
  Place<QLabel>(itemsFrame, IndexedName("Lbl_Title", 4), 2760, 345, 300, 240, QStringLiteral("上"));
  list_ = Place<QListWidget>(itemsFrame, QStringLiteral("Lst_Item"), 240, 600, 3195, 2040);
  list_->setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9));
  list_->setToolTip(QStringLiteral("印字位置を設定する項目を選択してください。"));
  nameLabel->setBuddy(list_);
  connect(list_, &QListWidget::currentRowChanged, this, [this](int row) { ChooseRow(row); });
  form_->Focus().Colour(list_);
  const char* itemTips[] = {"項目の左マージンを㎜単位で入力してください。", "項目の上マージンを㎜単位で入力してください。"};
  for (int i = 0; i < 2; ++i) {
    itemBox_[i] = Place<ByteLimitEdit>(itemsFrame, IndexedName("Txt_Item", i), i == 0 ? 2160 : 2640, 2670, 495, 270);
    itemBox_[i]->setAlignment(Qt::AlignRight);
    itemBox_[i]->setMaxLength(5);
    itemBox_[i]->setToolTip(Q(itemTips[i]));
    itemBox_[i]->installEventFilter(this);
    // textChanged also reports setText, unlike textEdited. That way a value normalized or set to
    // "0" by LeaveItemBox reaches values_ and the list row as well.
    connect(itemBox_[i], &QLineEdit::textChanged, this, [this, i](const QString& t) { ItemEdited(i, t); });
    connect(itemBox_[i], &QLineEdit::editingFinished, this, [this, i] { LeaveItemBox(i); });
  }

  auto button = [this](const char* name, int top, const char* text, const char* tip) {
    auto* b = Place<QPushButton>(this, QString::fromLatin1(name), 3840, top, 1575, 315, Q(text));
    if (*tip) b->setToolTip(Q(tip));
    // In a QDialog push buttons are auto-default, so Enter in an edit box would press one. Here
    // Enter has to move the focus instead.
    b->setAutoDefault(false);
    return b;
  };
  auto* ok = button("Cmd_OK", 240, "登録", "設定内容を登録し前の画面に戻ります。");
  auto* check = button("Cmd_Check", 600, "設定確認", "");
  check->setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));
  auto* cancel = button("Cmd_Cancel", 960, "戻る", "設定内容を登録せず前の画面に戻ります。");
  auto* reset = button("Cmd_Reset", 3780, "標準に戻す(&R)", "印刷マージン及び各項目印字位置を全て標準の値に戻します。");
  connect(ok, &QPushButton::clicked, this, [this] { Register(); });
  connect(check, &QPushButton::clicked, this, [this] { CheckSettings(); });
  connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
  connect(reset, &QPushButton::clicked, this, [this] { ResetToStandard(); });

  preview_ = new PositionPreview(this);
  preview_->move(Px(5640), Px(240));

  // One list serves both the Tab order and the Enter order, so the two cannot drift apart.
  const std::vector<QWidget*> order = {margin_[0], margin_[1], list_, itemBox_[0], itemBox_[1], ok, check, cancel, reset};
  for (std::size_t i = 0; i + 1 < order.size(); ++i) setTabOrder(order[i], order[i + 1]);
  for (QWidget* w : order) form_->Fields().Add(w, FieldNavigator::kEnter);
  // Enter wraps from the last control to the first.
  form_->Fields().SetRule([this, order](QWidget* from, FieldNavigator::Direction) {
    auto at = std::find(order.begin(), order.end(), from);
    if (at == order.end()) return false;
    for (std::size_t step = 1; step <= order.size(); ++step) {
      QWidget* next = order[(static_cast<std::size_t>(at - order.begin()) + step) % order.size()];
      if (FieldNavigator::CanTakeFocus(next)) {
        next->setFocus(Qt::TabFocusReason);
        return true;
      }
    }
    return true;
  });
  auto& keys = form_->Keys();
  for (int slot : {kFnDelete, kFnList, kFnPrint}) keys.Pass(slot);
  keys.Bind(kFnRegister, [this] { Register(); });
  for (int slot : {kFnSearch, kFnPrevious, kFnNext}) keys.Pass(slot);
  keys.Bind(kFnClose, [this] { reject(); });
}

// Shows stored_ in the boxes and the list. Heading rows keep two empty texts in values_, so that
// list rows, rows_ and values_ share one index.
void PositionEditorDialog::Fill() {
  filling_ = true;
  margin_[0]->setText(Q(batch::FormatMargin(stored_.LeftMargin())));
  margin_[1]->setText(Q(batch::FormatMargin(stored_.TopMargin())));
  list_->clear();
  values_.assign(rows_.size(), {});
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (!rows_[r].heading)
      values_[r] = {std::to_string(stored_.ShiftX(rows_[r].item)), std::to_string(stored_.ShiftY(rows_[r].item))};
    // Constructing the item with the list as its parent appends it, which lets RebuildRow find it
    // by its row number below.
    auto* it = new QListWidgetItem(list_);
    it->setData(Qt::UserRole, rows_[r].item);
    RebuildRow(static_cast<int>(r));
  }
  filling_ = false;
  // The list signals a change of row and nothing else, so ChooseRow is also called directly in
  // case row 0 is already current. Both calls come after filling_ is cleared, as ChooseRow does
  // nothing while it is set.
  list_->setCurrentRow(0);
  ChooseRow(0);
}

int PositionEditorDialog::RowOfItem(int item) const {
  for (std::size_t r = 0; r < rows_.size(); ++r)
    if (rows_[r].item == item) return static_cast<int>(r);
  return -1;
}

// Builds fixed columns: the name padded with spaces and cut to 22, then 4 for the left shift, a
// space and 4 for the top shift, 31 in all. A heading gets its name alone.
void PositionEditorDialog::RebuildRow(int row) {
  const auto& r = rows_[static_cast<std::size_t>(row)];
  std::string text = LeftAnsi(r.name + std::string(22, ' '), 22);
  if (!r.heading) {
    const auto& v = values_[static_cast<std::size_t>(row)];
    text += RightIn4(TrimSpaces(v[0])) + " " + RightIn4(TrimSpaces(v[1]));
  }
  if (auto* it = list_->item(row)) it->setText(Q(text));
}

// Brings the row's texts into the boxes. filling_ is set meanwhile, because each setText would
// otherwise run ItemEdited and write back into the row just read. A row of -1, as from an empty
// list, is ignored.
void PositionEditorDialog::ChooseRow(int row) {
  if (filling_ || row < 0 || row >= static_cast<int>(rows_.size())) return;
  filling_ = true;
  const bool heading = rows_[static_cast<std::size_t>(row)].heading;
  for (int i = 0; i < 2; ++i)
    itemBox_[i]->setText(heading ? QString() : Q(TrimSpaces(values_[static_cast<std::size_t>(row)][i])));
  filling_ = false;
  UpdatePreview();
}

// Keeps the text as typed, even if it is no finished number yet; Working and Fnc_DataSave decide
// later what it is worth.
void PositionEditorDialog::ItemEdited(int box, const QString& text) {
  if (filling_) return;
  const int row = list_->currentRow();
  if (row < 0) return;
  // A value typed while a heading is chosen shows in the row but is never stored.
  values_[static_cast<std::size_t>(row)][static_cast<std::size_t>(box)] = U8(text);
  // RebuildRow leaves out the values of a heading, so the line is put together here from the
  // boxes. The picture is unaffected, as headings have no position.
  if (rows_[static_cast<std::size_t>(row)].heading) {
    if (auto* it = list_->item(row))
      it->setText(Q(LeftAnsi(rows_[static_cast<std::size_t>(row)].name + std::string(22, ' '), 22) +
                    RightIn4(U8(itemBox_[0]->text())) + " " + RightIn4(U8(itemBox_[1]->text()))));
    return;
  }
  RebuildRow(row);
  UpdatePreview();
}

// Normalizes the text and then tests it. ShiftValue gives an optional, so 0 counts as a value and
// passes. A value it refuses is reported, replaced by "0" and given the focus again. An empty box
// on a heading row is left alone.
bool PositionEditorDialog::LeaveItemBox(int box) {
  QLineEdit* b = itemBox_[static_cast<std::size_t>(box)];
  const int row = list_->currentRow();
  if (row >= 0 && rows_[static_cast<std::size_t>(row)].heading && b->text().isEmpty()) return true;
  b->setText(Q(batch::NormalizeShiftText(U8(b->text()))));
  if (batch::ShiftValue(U8(b->text()))) return true;
  s_.Op().Tell(s_.MessageTitle, batch::ShiftRangeMessage(), MsgIcon::kWarning);
  b->setText(QStringLiteral("0"));
  b->setFocus();
  return false;
}

// Starts from a copy of stored_, so anything the editor does not set is carried over. Unlike
// Fnc_DataSave it cannot fail, which lets the picture be redrawn after every keystroke.
batch::PositionSettings PositionEditorDialog::Working() const {
  batch::PositionSettings w = stored_;
  w.SetMargins(batch::MarginHundredths(U8(margin_[0]->text())), batch::MarginHundredths(U8(margin_[1]->text())));
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r].heading) continue;
    // A value not yet whole or in range shows the item where it stood.
    const int x = batch::ShiftValue(values_[r][0]).value_or(stored_.ShiftX(rows_[r].item));
    const int y = batch::ShiftValue(values_[r][1]).value_or(stored_.ShiftY(rows_[r].item));
    w.SetShift(rows_[r].item, x, y);
  }
  return w;
}

void PositionEditorDialog::UpdatePreview() {
  if (!preview_) return;
  const int row = list_->currentRow();
  const int chosen = row >= 0 && !rows_[static_cast<std::size_t>(row)].heading ? rows_[static_cast<std::size_t>(row)].item : -1;
  preview_->SetItems(batch::PreviewItems(s_, Working()), chosen);
}

// Checks the boxes being edited, then the margins, then all rows, and writes only when everything
// holds. False means the reason has been told and nothing was taken into stored_. Without loaded
// settings it refuses at once.
bool PositionEditorDialog::Fnc_DataSave() {
  if (!loaded_) {
    s_.Op().Tell(s_.MessageTitle, kPositionLoadFailed, MsgIcon::kWarning);
    return false;
  }
  const int row = list_->currentRow();
  if (row >= 0 && !rows_[static_cast<std::size_t>(row)].heading) {
    for (int i = 0; i < 2; ++i) {
      const auto v = batch::ShiftValue(TrimSpaces(U8(itemBox_[i]->text())));
      // Empty text and a lone "-" are let past at this point; the loop over all rows still decides
      // whether they can be stored.
      if (!v && !itemBox_[i]->text().trimmed().isEmpty() && itemBox_[i]->text() != QStringLiteral("-")) {
        s_.Op().Tell(s_.MessageTitle, batch::ShiftRangeMessage(), MsgIcon::kWarning);
        itemBox_[i]->setText(QStringLiteral("0"));
        itemBox_[i]->setFocus();
        return false;
      }
    }
  }
  // A margin whose normal form is "0" is shown as "0"; other margins keep the text as typed.
  for (auto* m : margin_)
    if (batch::NormalizeMarginText(U8(m->text())) == "0") m->setText(QStringLiteral("0"));
  batch::PositionSettings w = stored_;
  w.SetMargins(batch::MarginHundredths(U8(margin_[0]->text())), batch::MarginHundredths(U8(margin_[1]->text())));
  // The arrow keys can leave a row without its box losing the focus, so a value may arrive here
  // without having gone through LeaveItemBox. That is why all rows are tested, not just the
  // current one.
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r].heading) continue;
    const auto x = batch::ShiftValue(TrimSpaces(values_[r][0])), y = batch::ShiftValue(TrimSpaces(values_[r][1]));
    if (!x || !y) {
      // A row left with a value that cannot be stored is shown, not silently dropped.
      s_.Op().Tell(s_.MessageTitle, batch::ShiftRangeMessage(), MsgIcon::kWarning);
      list_->setCurrentRow(static_cast<int>(r));
      // Puts the focus on the box at fault: the top shift when the left one is good, otherwise the
      // left. Selecting the row first loads its texts into the boxes.
      itemBox_[x ? 1 : 0]->setFocus();
      return false;
    }
    w.SetShift(rows_[r].item, *x, *y);
  }
  if (!w.Save(s_)) {
    s_.Op().Tell(s_.MessageTitle, kPositionSaveFailed, MsgIcon::kWarning);
    return false;
  }
  // Replaced after the save has succeeded, so after a failure stored_ still matches the last
  // settings loaded or saved, while the typed values stay for another try.
  stored_ = w;
  return true;
}

// After a failed save the window stays open with the typed values.
void PositionEditorDialog::Register() {
  if (Fnc_DataSave()) accept();
}

// ShowPrintCheck is given the kind and not the edited values, so these have to be stored first;
// the operator is asked because going back afterwards no longer undoes them. If the save fails,
// its own message is followed by one saying that the check does not take place.
void PositionEditorDialog::CheckSettings() {
  OperatorMessage q{s_.MessageTitle, kCheckStoreQuestion, MsgIcon::kNone, MsgButtons::kYesNo, MsgAnswer::kYes};
  if (s_.Op().Ask(q) != MsgAnswer::kYes) return;
  if (!Fnc_DataSave()) {
    s_.Op().Tell(s_.MessageTitle, kCheckStoreFailed, MsgIcon::kNone);
    return;
  }
  ShowPrintCheck(s_, kind_, this);
}

// Changes the boxes and values_ but stores nothing: going back afterwards keeps the old settings.
// The closing ChooseRow reloads the item boxes from the reset values and redraws the picture with
// the new margins.
void PositionEditorDialog::ResetToStandard() {
  for (auto* m : margin_) m->setText(QStringLiteral("0"));
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    if (rows_[r].heading) continue;
    values_[r] = {"0", "0"};
    RebuildRow(static_cast<int>(r));
  }
  ChooseRow(list_->currentRow());
}

bool PositionEditorDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // Up and Down in an item box change the list row and leave the focus in the box, so a whole
  // column can be typed in one go. At the first or last row the key is swallowed without effect.
  for (int i = 0; i < 2; ++i) {
    if (watched == itemBox_[i] && (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up)) {
      const int row = list_->currentRow() + (key->key() == Qt::Key_Down ? 1 : -1);
      if (row >= 0 && row < list_->count()) list_->setCurrentRow(row);
      return true;
    }
  }
  auto* box = qobject_cast<QLineEdit*>(watched);
  const bool isMargin = box == margin_[0] || box == margin_[1];
  const bool isItem = box == itemBox_[0] || box == itemBox_[1];
  if (!isMargin && !isItem) return QDialog::eventFilter(watched, event);
  const QString text = key->text();
  if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7f) return false;
  const QChar c = text.at(0);
  const bool allowed = c.isDigit() || c == QLatin1Char('-') || (isMargin && c == QLatin1Char('.'));
  // isDigit also accepts digits of other scripts, such as full-width ones, so anything beyond
  // ASCII is refused separately.
  if (!allowed || c.unicode() > 0x7f) return true;
  // Typing stops at 6 bytes for a margin and 4 for a shift, enough for "-12.34" and "-123". With
  // text selected the key replaces it and is let through.
  if (CpBytes(box->text()) >= (isMargin ? 6 : 4) && !box->hasSelectedText()) return true;
  return false;
}

}  // namespace krt::ui
