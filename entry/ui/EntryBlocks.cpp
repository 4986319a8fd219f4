/*
 * Builds the blocks of a waybill entry form in code, with positions in twips and object names that
 * often carry an index. Small helpers each make one control in the common font and row height. The
 * block constructors call them and keep the pointers in members and indexed lists, while the Qt
 * parent owns the controls. Controls the form does not show are still created and then hidden, so
 * their slots hold a real widget. The text boxes also test what an edit inserts against their
 * character kind before the byte limit applies. No button is connected here and no waybill data is
 * loaded.
 */
#include "entry/ui/EntryBlocks.h"

#include <QValidator>
#include <QWheelEvent>

#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "entry/EntrySettings.h"

namespace krt::ui {

// Checks only what an edit inserts (typing, a paste, an input-method commit) against
// the field's character kind, then lets the byte limit of the box cut it.
class EntryLineEdit::KindValidator : public QValidator {
 public:
  // The edit is the QObject parent and deletes this validator with itself. The limit is only
  // borrowed and may be null, in which case no byte limit is applied.
  KindValidator(EntryLineEdit* edit, const QValidator* limit) : QValidator(edit), edit_(edit), limit_(limit) {}
  // Strips the start and the end that the old and new text share; what remains of the new text is
  // the insertion. From "1234" to "12a34" the prefix is 2, the suffix is 2 and "a" is tested. Text
  // already in the field is not tested again, so old content of another kind does not block an
  // edit elsewhere in it.
  State validate(QString& input, int& pos) const override {
    // The control has already taken the change: compare with the text it last showed.
    const QString& before = edit_->shown_;
    qsizetype prefix = 0;
    const qsizetype shorter = std::min(before.size(), input.size());
    while (prefix < shorter && before[prefix] == input[prefix]) ++prefix;
    qsizetype suffix = 0;
    // The suffix may not overlap the prefix. From "11" to "1111" the prefix is 2 and the bound
    // stops the suffix at 0, so "11" counts as inserted; without it the suffix would also reach 2
    // and the insertion would look empty.
    while (suffix < shorter - prefix && before[before.size() - 1 - suffix] == input[input.size() - 1 - suffix])
      ++suffix;
    const QString inserted = input.mid(prefix, input.size() - prefix - suffix);
    // A pure deletion inserts nothing and skips the kind check. On Invalid, QLineEdit takes back
    // the user's whole edit, so one refused character in a paste discards all of the paste.
    if (!inserted.isEmpty() && !krt::entry::AcceptsText(edit_->kind_, U8(inserted))) return Invalid;
    // Input and cursor position go on by reference, so a cut made by the limit reaches the
    // control. It comes last because the comparison above needs the text as the edit left it.
    return limit_ ? limit_->validate(input, pos) : Acceptable;
  }

 private:
  EntryLineEdit* edit_;
  const QValidator* limit_;
};

EntryLineEdit::EntryLineEdit(QWidget* parent) : ByteLimitEdit(parent) {
  // The argument is evaluated before the replacement, so validator() still returns the one the
  // base class installed, and that becomes the limit. Replacing it does not delete it, since
  // QLineEdit does not own its validators.
  setValidator(new KindValidator(this, validator()));
  // QLineEdit emits textChanged after validation, so validate still finds the former text in
  // shown_. The signal also fires for setText; with textEdited, a text loaded by the program would
  // count as inserted at the next keystroke.
  connect(this, &QLineEdit::textChanged, this, [this](const QString& t) { shown_ = t; });
}

// StrongFocus takes focus by Tab or click but not by the wheel, unlike the WheelFocus a combo box
// has by default.
EntryComboBox::EntryComboBox(QWidget* parent) : QComboBox(parent) { setFocusPolicy(Qt::StrongFocus); }

// An ignored wheel event passes to the parent, so turning the wheel over a list can scroll the
// form and never changes the chosen entry, even when the list has focus.
void EntryComboBox::wheelEvent(QWheelEvent* e) { e->ignore(); }

QFont EntryFont() { return RecordFont(QStringLiteral("ＭＳ ゴシック"), 9); }

namespace {
// In twips, 1440 to the inch: 315 is 21 pixels at 96 dpi.
constexpr int kRow = 315;  // height of a field row
}

EntryLineEdit* PlaceEdit(QWidget* parent, const QString& name, int left, int top, int width, int maxChars,
                         bool rightAligned) {
  auto* e = Place<EntryLineEdit>(parent, name, left, top, width, kRow);
  e->setFont(EntryFont());
  // Zero means no character limit is set here; passing it on to setMaxLength would make the box
  // refuse all text.
  if (maxChars > 0) e->setMaxLength(maxChars);
  if (rightAligned) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return e;
}

QLabel* PlaceCaption(QWidget* parent, const QString& name, const QString& text, int left, int top, int width) {
  auto* l = Place<QLabel>(parent, name, left, top, width, kRow);
  l->setFont(EntryFont());
  l->setText(text);
  // A width of 0 fits the label to its text. This has to follow setFont and setText, because the
  // size hint depends on both.
  if (width == 0) l->resize(l->sizeHint().width(), Px(kRow));
  return l;
}

QPushButton* PlaceCommand(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                          const QString& toolTip) {
  auto* b = Place<QPushButton>(parent, name, left, top, width, kRow);
  b->setFont(EntryFont());
  b->setText(text);
  // Inside a dialog, push buttons are auto-default unless told otherwise, and Enter in a field
  // could then press one of them.
  b->setAutoDefault(false);
  b->setDefault(false);
  if (!toolTip.isEmpty()) b->setToolTip(toolTip);
  return b;
}

EntryComboBox* PlaceList(QWidget* parent, const QString& name, int left, int top, int width,
                         const std::vector<const char*>& items) {
  auto* c = Place<EntryComboBox>(parent, name, left, top, width, kRow);
  c->setFont(EntryFont());
  for (const char* i : items) c->addItem(Q(i));
  // Lists with entries start on the first one; a list made without entries keeps the current index
  // -1 until it is filled.
  if (!items.empty()) c->setCurrentIndex(0);
  return c;
}

namespace {
// Left edge and width are the same for all frames made here. The top counts from the parent block,
// not from the form.
QFrame* MakeFrame(QWidget* parent, const QString& name, int top, int height) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setFrameShape(QFrame::Box);
  f->setFrameShadow(QFrame::Sunken);
  f->setGeometry(Twips(frame::kLeft, top, frame::kWidth, height));
  return f;
}
// A field that the form never shows.
template <class W>
W* Hidden(W* w) {
  // An explicitly hidden child stays hidden when its parent is shown. The widget is returned so
  // that the call can wrap a creation inside an assignment.
  w->hide();
  return w;
}
const QString kMoveTip = QStringLiteral("入力位置を切り替えます。");
}  // namespace

HeaderBlock::HeaderBlock(QWidget* parent) : QWidget(parent) {
  resize(Px(frame::kClientWidth), Px(frame::kOwnNo + frame::kDate));
  ownNoFrame = MakeFrame(this, QStringLiteral("Frm_JisyaNo"), 0, frame::kOwnNo);
  dateFrame = MakeFrame(this, QStringLiteral("Frm_Date"), frame::kOwnNo, frame::kDate);
  QWidget* f = ownNoFrame;
  labels.push_back(PlaceCaption(f, QStringLiteral("Lbl_Header"), QStringLiteral("自社送り状№"), 180, 30, 1200));
  ownNo = PlaceEdit(f, QStringLiteral("Text1"), 1380, 30, 1380, 9, true);
  // The index runs against the layout: 1 is the upward button to the previous waybill, 0 the
  // downward one to the next.
  previous = PlaceCommand(f, IndexedName(QStringLiteral("Cmd_UpDown"), 1), QStringLiteral("▲"), 2820, 30, 360,
                          QStringLiteral("自社送り状№順で前の伝票を呼び出します。"));
  next = PlaceCommand(f, IndexedName(QStringLiteral("Cmd_UpDown"), 0), QStringLiteral("▼"), 3180, 30, 360,
                      QStringLiteral("自社送り状№順で次の伝票を呼び出します。"));
  list = PlaceCommand(f, QStringLiteral("Cmd_DenpyouList"), QStringLiteral("一覧..."), 3600, 30, 900,
                      QStringLiteral("送り状一覧画面を開きます。"));
  struct Action {
    int index;
    const char* caption;
    const char* tip;
    int left;
  };
  // The captions name no key: the keys are the management file's to assign.
  const Action actions[] = {{0, "登録", "送り状を登録します。", 5460},
                            {1, "閉じる", "プログラムを終了します。", 9420},
                            {2, "削除", "送り状を削除します。", 8430},
                            {3, "印刷", "送り状を印刷します。", 6450},
                            {4, "新規", "新規入力状態にします。", 7440}};
  // Slots follow the index, places follow left: from left to right the indexes are 0, 3, 4, 2, 1.
  // The steps are 990 twips and the buttons 960 wide, which leaves gaps of 30.
  action.resize(5);
  for (const auto& a : actions)
    action[static_cast<std::size_t>(a.index)] =
        PlaceCommand(f, IndexedName(QStringLiteral("Cmd_Action"), a.index), Q(a.caption), a.left, 30, 960, Q(a.tip));
  QWidget* d = dateFrame;
  labels.push_back(PlaceCaption(d, IndexedName(QStringLiteral("Lbl_Header2"), 0), QStringLiteral("受 付 日"), 180, 30, 1200));
  // The header dates take a date in any written form ("2024年12月30日"): no length limit.
  dates.push_back(PlaceEdit(d, IndexedName(QStringLiteral("RText01"), 0), 1380, 30, 1380, 0));
  labels.push_back(
      PlaceCaption(d, IndexedName(QStringLiteral("Lbl_Header2"), 1), QStringLiteral("お届け予定日"), 3180, 30, 1320));
  dates.push_back(PlaceEdit(d, IndexedName(QStringLiteral("RText01"), 1), 4560, 30, 1380, 0));
}

PartyBlockWidget::PartyBlockWidget(bool customer, QWidget* parent) : QFrame(parent), customer_(customer) {
  const QString word = customer ? QStringLiteral("Kokyaku") : QStringLiteral("Irainushi");
  setObjectName(customer ? QStringLiteral("Frm_Kokyaku") : QStringLiteral("Frm_Irainushi"));
  setFrameShape(QFrame::Box);
  setFrameShadow(QFrame::Sunken);
  setGeometry(Twips(frame::kLeft, 0, frame::kWidth, customer ? frame::kCustomer : frame::kRequester));
  // Grows the list on demand, because labels are not made in index order: 5 comes before 4, so
  // slot 4 is null until its own call.
  auto label = [&](int i, const char* text, int left, int top, int width) {
    if (static_cast<int>(labels.size()) <= i) labels.resize(static_cast<std::size_t>(i) + 1, nullptr);
    labels[static_cast<std::size_t>(i)] =
        PlaceCaption(this, IndexedName(QStringLiteral("Lbl_") + word, i), Q(text), left, top, width);
  };
  // Valid indexes are 0 to 10 for the consignee and 0 to 8 for the requester, so code shared by
  // both must not touch 9 or 10 without checking which block it has.
  const int fieldCount = customer ? 11 : 9;
  fields.assign(static_cast<std::size_t>(fieldCount), nullptr);
  auto field = [&](int i, int left, int top, int width) {
    fields[static_cast<std::size_t>(i)] = PlaceEdit(this, IndexedName(QStringLiteral("Txt_") + word, i), left, top, width);
  };
  move = PlaceCommand(this, customer ? QStringLiteral("Command6") : QStringLiteral("Command14"), QStringLiteral("▽"), 120,
                      60, 330, kMoveTip);
  label(0, customer ? "お届け先" : "ご依頼主", 540, 60, 1020);
  // Both lists keep the same order of search kinds (number, name, telephone, e-mail, reading), so
  // an index means the same in either block.
  if (customer)
    kind = PlaceList(this, QStringLiteral("Cmb_Kokyaku"), 1620, 60, 1500, {"顧客№", "顧客名", "電話番号", "E-Mail", "フリガナ"});
  else
    kind = PlaceList(this, QStringLiteral("Cmb_Irainushi"), 1620, 60, 1500,
                     {"依頼主№", "依頼主名", "電話番号", "E-Mail", "フリガナ"});
  field(0, 3180, 60, 2580);
  search = PlaceCommand(this, QStringLiteral("Cmd_") + word + QStringLiteral("Search"), QStringLiteral("一覧..."), 5820, 60, 900);
  // Created for the consignee only; the requester branch does not set pickList.
  if (customer) pickList = PlaceCommand(this, QStringLiteral("Cmd_KokyakuList"), QStringLiteral("顧客リスト"), 6780, 60, 1380);
  label(1, customer ? "お届け先名" : "依頼主名", 540, 450, 1020);
  field(1, 1620, 450, 4140);
  clear = PlaceCommand(this, QStringLiteral("Cmd_") + word + QStringLiteral("Clear"), QStringLiteral("クリア"), 5820, 450, 900);
  label(2, "フリガナ", 540, 840, 1020);
  field(2, 1620, 840, 4140);
  reading = PlaceCommand(this, QStringLiteral("Cmd_") + word + QStringLiteral("Furigana"), QStringLiteral("フリガナ変換"), 5820,
                         840, 1200, QStringLiteral("顧客名のフリガナを取得します。"));
  label(3, "郵便番号", 540, 1230, 1020);
  field(3, 1620, 1230, 1140);
  address = PlaceCommand(this, IndexedName(QStringLiteral("Cmd_") + word + QStringLiteral("Address"), 0),
                         QStringLiteral("住所"), 2820, 1230, 1080, QStringLiteral("郵便番号から住所を取得します。"));
  label(5, "住所", 540, 1620, 1020);
  field(7, 1620, 1620, 8640);
  field(8, 1620, 2010, 8640);
  if (customer) field(9, 1620, 2400, 8640);
  label(4, "電話番号", 7080, 450, 1020);
  field(4, 8160, 450, 2100);
  label(6, "E-Mail", 7080, 840, 1020);
  field(6, 8160, 840, 2100);
  Hidden(PlaceEdit(this, IndexedName(QStringLiteral("Txt_") + word, 5), 10800, 450, 2100));
  // Looks up the field just made by its object name, so the name here must stay identical to the
  // one in the creation above.
  fields[5] = findChild<EntryLineEdit*>(IndexedName(QStringLiteral("Txt_") + word, 5));
  if (customer) {
    fields[10] = Hidden(PlaceEdit(this, IndexedName(QStringLiteral("Txt_Kokyaku"), 10), 10800, 840, 600));
  }
}

// The height grows with the number of lines, and the totals frame starts right below the last one.
// Pointers are kept in flat lists, which callers index by line and column.
GoodsBlockWidget::GoodsBlockWidget(int lines, QWidget* parent) : QWidget(parent) {
  const int height = frame::kGoodsTitle + lines * frame::kGoodsLine + frame::kTotal;
  setGeometry(Twips(0, 0, frame::kClientWidth, height));
  title = MakeFrame(this, QStringLiteral("Frm_MeisaiTitle"), 0, frame::kGoodsTitle);
  move = PlaceCommand(title, IndexedName(QStringLiteral("Command7"), 0), QStringLiteral("▽"), 120, 30, 330, kMoveTip);
  const char* titles[] = {"商品", "商品名", "商品コード", "色/入数", "サイズ/ケース", "単位", "数量", "原単価", "原価金額", "売単価", "売価金額"};
  const int titleLeft[] = {540, 2700, 10800, 11400, 12000, 12600, 13000, 13400, 13800, 14100, 14300};
  for (int i = 0; i < 11; ++i) {
    QLabel* l = PlaceCaption(title, IndexedName(QStringLiteral("Lbl_SyouhinTitle"), i), Q(titles[i]), titleLeft[i], 30, 1500);
    // Only the first two headings are shown; the others belong to columns whose cells are hidden
    // as well.
    if (i >= 2) l->hide();
  }
  static constexpr int kMaxChars[] = {9, 31, 31, 14, 8, 8, 6, 6, 4, 8, 10, 10, 7, 10};
  cells.assign(static_cast<std::size_t>(14 * lines), nullptr);
  for (int l = 0; l < lines; ++l) {
    QFrame* f = MakeFrame(this, IndexedName(QStringLiteral("Frm_Meisai"), l), frame::kGoodsTitle + l * frame::kGoodsLine,
                          frame::kGoodsLine);
    lineFrames.push_back(f);
    auto cell = [&](int c, int left, int top, int width) {
      cells[static_cast<std::size_t>(14 * l + c)] =
          PlaceEdit(f, IndexedName(QStringLiteral("MText01"), 14 * l + c), left, top, width, kMaxChars[c],
                    c == 5 || c == 7 || c >= 9);
    };
    cell(0, 540, 30, 1200);
    listButtons.push_back(PlaceCommand(f, IndexedName(QStringLiteral("Cmd_SyouhinList"), l), QStringLiteral("一覧..."),
                                       1800, 30, 840, QStringLiteral("商品一覧画面を開きます。")));
    cell(1, 2700, 30, 4560);
    // The second name row sits directly under the first: 30 + 315 = 345.
    cell(2, 2700, 345, 4560);
    clearButtons.push_back(
        PlaceCommand(f, IndexedName(QStringLiteral("Cmd_MeisaiClear"), l), QStringLiteral("クリア"), 7320, 30, 840));
    // Columns 3 to 13 are real edits that hold values without being seen, so code can read and
    // write them like the visible ones.
    for (int c = 3; c < 14; ++c) {
      cell(c, 10800 + (c - 3) * 300, 30, 300);
      Hidden(cells[static_cast<std::size_t>(14 * l + c)]);
    }
  }
  totals = MakeFrame(this, QStringLiteral("Frm_Total"), frame::kGoodsTitle + lines * frame::kGoodsLine, frame::kTotal);
  QWidget* t = totals;
  options.assign(15, nullptr);
  // Only slots 9 to 22 are filled below; 0 to 8 stay null, so a loop over this list has to test
  // for null.
  optionLabels.assign(23, nullptr);
  auto label = [&](int i, const char* text, int left, int top, int width) {
    optionLabels[static_cast<std::size_t>(i)] =
        PlaceCaption(t, IndexedName(QStringLiteral("Lbl_Meisai"), i), Q(text), left, top, width);
  };
  // These boxes get no character limit, unlike the goods cells above.
  auto text = [&](int n, int left, int top, int width, bool right = false) {
    options[static_cast<std::size_t>(n)] = PlaceEdit(t, IndexedName(QStringLiteral("RText02"), n), left, top, width, 0, right);
  };
  label(14, "配達種類", 180, 90, 1020);
  text(0, 1260, 90, 360);
  // The two delivery-kind captions have members of their own and are not part of optionLabels.
  normalLabel = PlaceCaption(t, IndexedName(QStringLiteral("Lbl_Haitatu"), 1), QStringLiteral("0:通常便"), 1680, 90, 960);
  collectLabel =
      PlaceCaption(t, IndexedName(QStringLiteral("Lbl_Haitatu"), 2), QStringLiteral("1:コレクト便"), 2640, 90, 1260);
  label(15, "", 3900, 90, 60);
  label(16, "希 望 日", 4080, 90, 900);
  text(1, 5040, 90, 1380);
  label(17, "希望時間", 6600, 90, 960);
  // Slots 2, 3, 4 and 8 hold lists while the rest hold text boxes, so the index decides how a
  // value is read. Entry 0 means nothing specified and is the starting choice.
  options[2] = PlaceList(t, QStringLiteral("Cmb_KibouTime"), 7620, 90, 1800,
                         {"指定なし", "午前中", "12時→14時", "14時→16時", "16時→18時", "18時→20時", "20時→21時"});
  label(18, "品名種類", 180, 510, 1020);
  options[3] = PlaceList(t, QStringLiteral("Cmb_HinmeiKind"), 1260, 510, 1500, {"指定なし", "ワレモノ", "なまもの"});
  label(19, "レジャー種類", 3000, 510, 1260);
  options[4] = PlaceList(t, QStringLiteral("Cmb_Leisure"), 4320, 510, 1500, {"指定なし", "ゴルフ", "スキー", "空港"});
  label(20, "クラブ本数", 6000, 510, 1080);
  text(5, 7140, 510, 720, true);
  label(21, "ゴルフ・スキープレー日又は搭乗日", 180, 930, 3300);
  text(6, 3540, 930, 420, true);
  text(7, 4020, 930, 420, true);
  label(22, "クール", 4620, 930, 660);
  options[8] = PlaceList(t, QStringLiteral("Cmb_Cool"), 5340, 930, 1500, {"指定なし", "冷凍", "冷蔵"});
  label(13, "合計", 7080, 930, 600);
  text(14, 7740, 930, 1800, true);
  // The amounts but the total are hidden fields beyond the edge.
  const char* hiddenLabels[] = {"小計", "送料", "消費税", "代金引換手数料"};
  for (int i = 0; i < 4; ++i) {
    label(9 + i, hiddenLabels[i], 10800, 90 + 240 * i, 1200);
    Hidden(optionLabels[static_cast<std::size_t>(9 + i)]);
  }
  for (int n = 9; n <= 13; ++n) {
    text(n, 12100, 90 + 240 * (n - 9), 1200, true);
    Hidden(options[static_cast<std::size_t>(n)]);
  }
}

// Exchanges only the vertical positions; columns, indexes and contents stay as they are. A second
// call puts the rows back.
void GoodsBlockWidget::SwapFeeAndTaxRows() {
  auto swapTops = [](QWidget* a, QWidget* b) {
    // The top of the first widget is saved because the next move overwrites it.
    const int ya = a->y();
    a->move(a->x(), b->y());
    b->move(b->x(), ya);
  };
  swapTops(optionLabels[10], optionLabels[11]);
  swapTops(options[11], options[12]);
}

FarmBlockWidget::FarmBlockWidget(QWidget* parent, const QString& label1, const QString& label2) : QWidget(parent) {
  setGeometry(Twips(0, 0, frame::kClientWidth, frame::kPlace + frame::kPlaceDetail));
  place = MakeFrame(this, QStringLiteral("Frm_Place"), 0, frame::kPlace);
  placeDetail = MakeFrame(this, QStringLiteral("Frm_PlaceMeisai"), frame::kPlace, frame::kPlaceDetail);
  QWidget* p = place;
  move = PlaceCommand(p, IndexedName(QStringLiteral("Command7"), 1), QStringLiteral("▽"), 120, 60, 330, kMoveTip);
  // Holds captions 0 to 3 only. The address caption, number 4, is created below without being
  // stored and can be reached only as a child by its name.
  labels.assign(4, nullptr);
  labels[0] = PlaceCaption(p, IndexedName(QStringLiteral("Lbl_Place"), 0), label1, 540, 60, 1020);
  // Made without entries, so whoever uses the block must fill it before an index is chosen.
  kind = PlaceList(p, QStringLiteral("Cmb_Place"), 1620, 60, 1500, {});
  fields.assign(5, nullptr);
  auto field = [&](int i, int left, int top, int width) {
    fields[static_cast<std::size_t>(i)] = PlaceEdit(p, IndexedName(QStringLiteral("Txt_Place"), i), left, top, width);
  };
  field(0, 3180, 60, 2580);
  search = PlaceCommand(p, QStringLiteral("Cmd_PlaceSearch"), QStringLiteral("一覧..."), 5820, 60, 900);
  labels[1] = PlaceCaption(p, IndexedName(QStringLiteral("Lbl_Place"), 1), QStringLiteral("郵便番号"), 540, 450, 1020);
  field(1, 1620, 450, 1140);
  address = PlaceCommand(p, IndexedName(QStringLiteral("Cmd_PlaceAddress"), 0), QStringLiteral("住所"), 2820, 450, 1080,
                         QStringLiteral("郵便番号から住所を取得します。"));
  clear = PlaceCommand(p, QStringLiteral("Cmd_PlaceClear"), QStringLiteral("クリア"), 5820, 450, 900);
  PlaceCaption(p, IndexedName(QStringLiteral("Lbl_Place"), 4), QStringLiteral("住所"), 540, 840, 1020);
  field(2, 1620, 840, 8640);
  labels[2] = PlaceCaption(p, IndexedName(QStringLiteral("Lbl_Place"), 2), label2, 540, 1230, 1020);
  field(3, 1620, 1230, 4140);
  labels[3] = PlaceCaption(p, IndexedName(QStringLiteral("Lbl_Place"), 3), QStringLiteral("電話番号"), 7080, 1230, 1020);
  field(4, 8160, 1230, 2100);
  QWidget* d = placeDetail;
  detail.assign(5, nullptr);
  detailLabels.assign(5, nullptr);
  // Caption and field indexes part ways after 1: caption 2 belongs to detail[4], caption 3 to
  // detail[2] and caption 4 to detail[3].
  auto dlabel = [&](int i, const char* text, int left, int top, int width) {
    detailLabels[static_cast<std::size_t>(i)] =
        PlaceCaption(d, IndexedName(QStringLiteral("Lbl_PlaceMeisai"), i), Q(text), left, top, width);
  };
  dlabel(0, "希 望 日", 180, 90, 900);
  // Ten characters are enough for a date such as "2024/12/30", but not for the longer written
  // forms the header dates take.
  detail[0] = PlaceEdit(d, IndexedName(QStringLiteral("Txt_PlaceMeisai"), 0), 1140, 90, 1380, 10);
  dlabel(1, "希望時間", 2760, 90, 960);
  // Same seven entries in the same order as the time list of the goods block, so an index stands
  // for the same time in both; a change to one list has to be made in the other.
  detail[1] = PlaceList(d, QStringLiteral("Cmb_PlaceMeisai"), 3780, 90, 1800,
                        {"指定なし", "午前中", "12時→14時", "14時→16時", "16時→18時", "18時→20時", "20時→21時"});
  dlabel(2, "クール", 5820, 90, 660);
  detail[4] = PlaceList(d, QStringLiteral("Cmb_PlaceMeisai_Cool"), 6540, 90, 1500, {"指定なし", "冷凍", "冷蔵"});
  dlabel(3, "商品№", 180, 540, 900);
  detail[2] = PlaceEdit(d, IndexedName(QStringLiteral("Txt_PlaceMeisai"), 2), 1140, 540, 1200, 9);
  detailList = PlaceCommand(d, IndexedName(QStringLiteral("Cmd_PlaceMeisaiList"), 9), QStringLiteral("一覧..."), 2400, 540, 840,
                            QStringLiteral("商品一覧画面を開きます。"));
  dlabel(4, "品名", 3420, 540, 600);
  detail[3] = PlaceEdit(d, IndexedName(QStringLiteral("Txt_PlaceMeisai"), 3), 4080, 540, 4200, 30);
  farmGoods = PlaceCommand(d, QStringLiteral("Cmd_SetSyouhinList"), QStringLiteral("商品リスト"), 8400, 540, 1440);
}

}  // namespace krt::ui
