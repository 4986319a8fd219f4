/*
 * Builds a fixed-layout version dialog entirely in its constructor, placing controls by twips. The
 * caption and the heading share one title string, and the version text comes from an ini file with
 * the session's own numbers as fallback. The support address is fetched once, before any control
 * exists; whether it is empty decides the wording of the thanks text and whether the contact line
 * shows. That line is a chain of labels, each positioned from the one before, and clicks on its
 * link arrive through the event filter, which opens the mail. The session is held by reference and
 * has to outlive the dialog.
 */
#include "common/ui/AboutWindow.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <climits>

#include "common/IniFile.h"
#include "common/Settings.h"
#include "common/Text.h"
#include "common/ui/HelpLinks.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"

namespace krt::ui {
namespace {

// A missing key, text that is not numeric and a number outside the int range all end in `own`. The
// range is tested on the long long, before the cast could change the value.
int VersionPart(const std::string& file, const char* key, int own) {
  std::string value;
  if (!ReadIniString(file, "Version", key, value)) return own;
  const std::optional<double> n = ParseNumeric(value);
  if (!n) return own;
  const long long whole = RoundHalfEven(*n);
  if (whole < INT_MIN || whole > INT_MAX) return own;
  return static_cast<int>(whole);
}

// A label that sizes itself to its text, as the form's self-sizing labels do; trailing
// blanks count, so labels set side by side keep their gaps.
void SizeToText(QLabel* label) {
  // Measures with the font the label has now, so the font must be set before the call; a later
  // change does not resize the label. Empty text still splits into one line and gets width 0 and
  // the height of one line.
  const QFontMetrics fm(label->font());
  const QStringList lines = label->text().split(u'\n');
  int width = 0;
  for (const QString& line : lines) width = std::max(width, fm.horizontalAdvance(line));
  label->resize(width, fm.lineSpacing() * static_cast<int>(lines.size()));
}

QLabel* Label(QWidget* parent, const QString& name, const QString& text, int left, int top, int width = 0,
              int height = 0) {
  auto* l = Place<QLabel>(parent, name, left, top, width, height, text);
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return l;
}

// The line is nothing but the filled background of a frameless widget, so without the auto-fill it
// would not be seen. Its length is the difference of two converted ends, which keeps the right end
// on the pixel that Px(right) gives. The thickness is in pixels, not twips.
QFrame* Line(QWidget* parent, const QString& name, int left, int top, int right, QColor colour, int widthPx) {
  auto* line = new QFrame(parent);
  line->setObjectName(name);
  line->setFrameShape(QFrame::NoFrame);
  line->setAutoFillBackground(true);
  QPalette p = line->palette();
  p.setColor(QPalette::Window, colour);
  line->setPalette(p);
  line->setGeometry(Px(left), Px(top), Px(right) - Px(left), widthPx);
  return line;
}

}  // namespace

// Each part falls back by itself: a file holding just Minor=5, beside the program's own 2.1.7,
// gives 2.5.7.
std::string AboutVersionText(const Session& s) {
  const std::string file = s.ProgramFile(kVersionIni);
  const int major = VersionPart(file, "Major", s.Version.major);
  const int minor = VersionPart(file, "Minor", s.Version.minor);
  const int revision = VersionPart(file, "Revision", s.Version.revision);
  return "バージョン " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(revision);
}

// Trimming serves the blank test alone; a title that passes is returned with its surrounding
// blanks.
std::string AboutTitle(const Session& s) {
  if (!TrimSpaces(s.MessageTitle).empty()) return s.MessageTitle;
  return U8(QCoreApplication::applicationName());
}

AboutWindow::AboutWindow(Session& s, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      session_(s),
      mail_(SupportMailAddress(s)) {
  setObjectName(QStringLiteral("SFrm_About"));
  // Set before any child is created, so that labels without a font of their own inherit it and
  // SizeToText measures with it.
  setFont(RecordFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
  SetClientTwips(this, 9120, 2760);

  const QString title = Q(AboutTitle(s));
  setWindowTitle(title + QStringLiteral(" のバージョン情報"));

  auto* icon = Place<QLabel>(this, QStringLiteral("Img_Icon"), 240, 240, 480, 480);
  icon->setScaledContents(true);
  // The owner may be null or have no icon; then the application's icon is used, and if that is
  // null too the label stays empty.
  const QIcon programIcon = owner && !owner->windowIcon().isNull() ? owner->windowIcon() : QApplication::windowIcon();
  if (!programIcon.isNull()) icon->setPixmap(programIcon.pixmap(Px(480), Px(480)));

  auto* lblTitle = Label(this, QStringLiteral("lblTitle"), title, 1050, 240, 7890, 285);
  lblTitle->setFont(RecordFont(QStringLiteral("ＭＳ Ｐゴシック"), 9, true));
  Label(this, QStringLiteral("lblVersion"), Q(AboutVersionText(s)), 1050, 600, 7890, 225);
  auto* copyright = Label(this, QStringLiteral("lblCopyright"), Q(s.Version.legalCopyright), 120, 960, 8880, 435);
  copyright->setWordWrap(true);

  // Both lines start at the same point: the grey one, 1 pixel thick and raised, covers the upper
  // row of the white one, 2 pixels thick, leaving an engraved edge of grey above white.
  Line(this, IndexedName(QStringLiteral("Line1"), 0), 120, 1800, 8940, Qt::white, 2);
  Line(this, IndexedName(QStringLiteral("Line1"), 1), 120, 1800, 8940, QColor(128, 128, 128), 1)->raise();

  const QString name = QStringLiteral("lblDisclaimer");
  // The lead-in of the contact line goes with it: without an address the sentence
  // would end in the middle.
  auto* thanks = Label(this, IndexedName(name, 0),
                       mail_.empty() ? QStringLiteral("ご利用ありがとうございます。")
                                     : QStringLiteral("ご利用ありがとうございます。\nご不明な点、ご要望がございましたら"),
                       120, 1980);
  SizeToText(thanks);
  auto* byMail = Label(this, IndexedName(name, 1), QStringLiteral("メールで "), 0, 0);
  SizeToText(byMail);
  // Uses the height SizeToText has just given the thanks label, so that call has to come first.
  byMail->move(thanks->x(), thanks->y() + thanks->height());
  mailLink_ = Label(this, IndexedName(name, 2), Q(mail_), 0, 0);
  // The font comes before SizeToText because the measured width decides where the next label
  // starts.
  mailLink_->setFont(RecordFont(QStringLiteral("ＭＳ Ｐゴシック"), 9, false, true));
  QPalette blue = mailLink_->palette();
  blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
  mailLink_->setPalette(blue);
  mailLink_->setCursor(Qt::PointingHandCursor);
  SizeToText(mailLink_);
  mailLink_->move(byMail->x() + byMail->width(), byMail->y());
  // A label with plain text reports no clicks of its own, so the window watches its mouse events.
  mailLink_->installEventFilter(this);
  auto* contact = Label(this, IndexedName(name, 3), QStringLiteral(" までご連絡ください。"), 0, 0);
  SizeToText(contact);
  contact->move(mailLink_->x() + mailLink_->width(), byMail->y());
  // Without a support address of the installation there is no contact line to show.
  if (mail_.empty())
    for (QLabel* l : {byMail, mailLink_, contact}) l->hide();
  // The mail link is left out of this list because it keeps its blue.
  for (QLabel* l : {lblTitle, thanks, byMail, contact}) {
    QPalette black = l->palette();
    black.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(black);
  }

  auto* ok = Place<QPushButton>(this, QStringLiteral("cmdOK"), 7590, 1935, 1380, 345, QStringLiteral("OK"));
  ok->setDefault(true);
  ok->setAutoDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();
}

// exec() blocks until the dialog closes, so the stack object and its reference to the session stay
// valid throughout. The result is dropped, as OK and Esc mean the same here.
void AboutWindow::ShowModal(Session& s, QWidget* owner) {
  AboutWindow about(s, owner);
  about.exec();
}

// Acts on the release, and only inside the label, so pressing on the link and dragging off it
// cancels. With an empty address the label is hidden and gets no clicks.
bool AboutWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == mailLink_ && event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton && mailLink_->rect().contains(mouse->position().toPoint())) {
      OpenSupportMail(session_, mail_);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace krt::ui
