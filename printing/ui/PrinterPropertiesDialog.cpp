/*
 * Builds one list box for each property read from a printer queue and, on OK, saves only the
 * choices that differ from those first shown. A failed read leaves loaded_ false and the window
 * without boxes, and ShowModal then does not run it. properties_, boxes_ and shown_ grow in step,
 * so one index means the same option in all three when Store compares them.
 */
#include "printing/ui/PrinterPropertiesDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"

namespace krt::ui {
namespace {

// The box of each job option: its object name and its label.
struct Row {
  const char *option, *name, *label;
};
constexpr Row kRows[] = {
    {"media", "Cmb_Media", "用紙サイズ(&Z):"},
    {"media-source", "Cmb_MediaSource", "給紙方法(&K):"},
    {"printer-resolution", "Cmb_Resolution", "解像度(&R):"},
    {"sides", "Cmb_Sides", "両面印刷(&D):"},
};
// An option that is not in the table gets the first row's name and label.
const Row& RowOf(const std::string& option) {
  for (const Row& r : kRows)
    if (option == r.option) return r;
  return kRows[0];
}

}  // namespace

PrinterPropertiesDialog::PrinterPropertiesDialog(Session& s, const std::string& queue, QWidget* owner)
    : QDialog(owner), s_(s), queue_(queue) {
  setObjectName(QStringLiteral("SFrm_PrinterProperties"));
  setWindowTitle(Q(queue) + QStringLiteral(" のプロパティ"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));
  if (!print::ReadQueueProperties(queue, properties_)) {
    s_.Op().Tell(s_.MessageTitle, "プリンタ " + queue + " の設定を読み込めませんでした。", MsgIcon::kWarning);
    return;
  }
  loaded_ = true;
  auto* form = new QFormLayout;
  for (const print::QueueProperty& p : properties_) {
    const Row& row = RowOf(p.option);
    auto* box = new QComboBox(this);
    box->setObjectName(QString::fromUtf8(row.name));
    // Stays -1 when the value in force is not among the choices; the box then opens with nothing
    // selected.
    int current = -1;
    for (const print::PropertyChoice& c : p.choices) {
      // Taken before the entry is added, so the count is the index it will get: 0 for the first
      // choice.
      if (c.value == p.current) current = box->count();
      box->addItem(Q(c.label), Q(c.value));
    }
    // A setting the queue does not offer is shown, and left alone.
    box->setEnabled(!p.choices.empty());
    box->setCurrentIndex(current);
    boxes_.push_back(box);
    shown_.push_back(current);
    form->addRow(QString::fromUtf8(row.label), box);
  }
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("Cmd_OK"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("キャンセル"), this);
  cancel->setObjectName(QStringLiteral("Cmd_Cancel"));
  connect(ok, &QPushButton::clicked, this, &PrinterPropertiesDialog::Store);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("プリンタ: ") + Q(queue), this));
  layout->addLayout(form);
  layout->addLayout(buttons);
}

void PrinterPropertiesDialog::Store() {
  print::SpoolOptions changed;
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    const int index = boxes_[i]->currentIndex();
    // A box opened at 2 and still at 2 is skipped, one moved from 2 to 0 is saved. One opened at
    // -1 counts as changed once an entry is picked.
    if (index >= 0 && index != shown_[i]) changed.push_back({properties_[i].option, U8(boxes_[i]->itemData(index).toString())});
  }
  // With nothing changed the queue is not written and the window just closes. A failed save
  // returns before accept, so the operator's choices stay on screen for another try.
  if (!changed.empty() && !print::SaveQueueProperties(queue_, changed)) {
    s_.Op().Tell(s_.MessageTitle, kPropertiesNotSaved, MsgIcon::kWarning);
    return;
  }
  accept();
}

void PrinterPropertiesDialog::ShowModal(Session& s, const std::string& queue, QWidget* owner) {
  PrinterPropertiesDialog dialog(s, queue, owner);
  // The constructor has already reported a failed read, so nothing more is said here.
  if (dialog.Loaded()) dialog.exec();
}

}  // namespace krt::ui
