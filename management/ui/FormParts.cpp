#include "management/ui/FormParts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QPainter>
#include <QTabBar>

#include "common/ui/ByteLimitEdit.h"
#include "common/ui/FunctionKeys.h"
#include "management/DialogKeys.h"

namespace krt::ui {
namespace {

class DigitKeyFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString text = key->text();
    // Keys without a character (arrows, function keys, Delete) are no typing.
    if (text.isEmpty() || !text[0].isPrint()) return false;
    return !(text.size() == 1 && text[0].unicode() < 128 && DigitKeyPasses(text[0].unicode()));
  }
};

class FunctionKeyWatcher : public QObject {
 public:
  FunctionKeyWatcher(QWidget* w, std::function<bool(int)> onKey) : QObject(w), onKey_(std::move(onKey)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const int vk = VirtualKeyOfQtKey(static_cast<QKeyEvent*>(event)->key());
    return vk != 0 && onKey_(vk);
  }

 private:
  std::function<bool(int)> onKey_;
};

class EnterWatcher : public QObject {
 public:
  EnterWatcher(QWidget* w, std::function<void()> action) : QObject(w), action_(std::move(action)) {}

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    action_();
    return true;
  }

 private:
  std::function<void()> action_;
};

}  // namespace

QLabel* PlaceLabel(QWidget* parent, const QString& name, const QString& text, const QFont& font, int left, int top,
                   int width, int height) {
  auto* l = PlaceIn<QLabel>(parent, name, font, left, top, width, height, text);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

QGroupBox* PlaceFrame(QWidget* parent, const QString& name, const QString& caption, const QFont& font, int left,
                      int top, int width, int height, bool boldCaption) {
  auto* frame = PlaceIn<QGroupBox>(parent, name, font, left, top, width, height, caption);
  const int half = QFontMetrics(font).height() / 2;
  frame->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); margin-top: %1px; }"
                                      "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }")
                           .arg(half));
  // The controls inside are placed in their own fonts, so only the caption is bold.
  if (boldCaption) {
    QFont bold = font;
    bold.setBold(true);
    frame->setFont(bold);
  }
  return frame;
}

QPushButton* PlaceButton(QWidget* parent, const QString& name, const QString& text, const QFont& font, int left,
                         int top, int width, int height, const QString& toolTip) {
  auto* b = PlaceIn<QPushButton>(parent, name, font, left, top, width, height, text);
  b->setAutoDefault(false);
  b->setDefault(false);
  b->setToolTip(toolTip);
  return b;
}

QCheckBox* PlaceCheck(QWidget* parent, const QString& name, const QString& text, const QFont& font, int left, int top,
                      const QString& toolTip) {
  auto* c = PlaceIn<QCheckBox>(parent, name, font, left, top, 0, 0, text);
  c->setToolTip(toolTip);
  return c;
}

void TabStopDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = opt.text;
  const qsizetype tab = text.indexOf(u'\t');
  if (tab < 0) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The row without its value, then the value at the stop in the row's text colour.
  opt.text = text.left(tab);
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
  const int stop = opt.fontMetrics.averageCharWidth() * stopChars_;
  // A value that would run past the row's end is pulled back to it, where a list box
  // with a scroll bar cuts it.
  const QString value = text.mid(tab + 1);
  QRect valueRect = textRect;
  valueRect.setLeft(std::min(textRect.left() + stop, textRect.right() - opt.fontMetrics.horizontalAdvance(value)));
  painter->save();
  painter->setFont(opt.font);
  const bool selected = opt.state & QStyle::State_Selected;
  painter->setPen(opt.palette.color(opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                    selected ? QPalette::HighlightedText : QPalette::Text));
  painter->drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, value);
  painter->restore();
}

QSize TabStopDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // As wide as the name: the value stands at the stop within the list's width, as in a
  // list box, and never asks for a horizontal scroll bar.
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  opt.text = opt.text.left(opt.text.indexOf(u'\t'));
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  return style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), widget);
}

void SetListTabStop(QListWidget* list) {
  // 40 dialog units of the system font: twenty average characters.
  list->setItemDelegate(new TabStopDelegate(20, list));
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void FitTabsToStrip(QTabWidget* tabs) {
  QTabBar* bar = tabs->tabBar();
  auto fits = [&] {
    bar->ensurePolished();
    return bar->sizeHint().width() <= tabs->width();
  };
  if (fits()) return;
  bar->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 4px; }"));
  if (fits()) return;
  bar->setUsesScrollButtons(false);
  bar->setElideMode(Qt::ElideRight);
}

void AcceptDigitKeysOnly(QWidget* field) {
  field->installEventFilter(new DigitKeyFilter(field));
  // Text an input method commits, or a paste, comes without key presses: no input
  // method in a digit field, and a validator for whatever else arrives.
  field->setAttribute(Qt::WA_InputMethodEnabled, false);
  // A byte-limited field keeps its own validator, which holds the limit: it takes the
  // digits rule on itself.
  if (auto* limited = dynamic_cast<ByteLimitEdit*>(field)) {
    limited->SetDigitsOnly(true);
  } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
    static const QRegularExpression kDigits(QStringLiteral("[0-9]*"));
    line->setValidator(new QRegularExpressionValidator(kDigits, line));
  }
}

void WatchFunctionKeys(QWidget* w, std::function<bool(int)> onKey) {
  w->installEventFilter(new FunctionKeyWatcher(w, std::move(onKey)));
}

void OnEnter(QWidget* w, std::function<void()> action) {
  w->installEventFilter(new EnterWatcher(w, std::move(action)));
}

void ShowOutcome(Session& s, const Outcome& outcome) {
  if (outcome.HasMessage()) s.Op().Ask(outcome.message);
}

FixedDialog::FixedDialog(Session& s, const QString& name, const QString& caption, int widthTwips, int heightTwips,
                         const QFont& font, QWidget* owner, int statusTwips)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint),
      s_(s) {
  setObjectName(name);
  setWindowTitle(caption);
  setFont(font);
  setModal(true);
  setSizeGripEnabled(false);
  SetClientTwips(this, widthTwips, heightTwips);
  if (statusTwips > 0) status_ = PlaceStatusBar(this, statusTwips);
  form_ = std::make_unique<FormConventions>(this, status_, s.FunctionKeyTable);
}

}  // namespace krt::ui
