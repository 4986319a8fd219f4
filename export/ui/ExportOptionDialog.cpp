/*
 * Lets the user pick one of two ways to write corrected values and stores the choice through the
 * session. The constructor lays out the window, wires buttons and function keys to the same two
 * actions, and finally checks the button for the stored mode. Register writes the new mode and
 * closes the dialog only when that succeeded; leaving by any other way writes nothing.
 */
#include "export/ui/ExportOptionDialog.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

#include "common/ui/FormConventions.h"
#include "common/ui/FunctionKeys.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "export/ExportOption.h"

namespace krt::ui {

ExportOptionDialog::ExportOptionDialog(Session& s, QWidget* owner) : QDialog(owner), s_(s) {
  setObjectName(QStringLiteral("SFrm_Option_xlsOut"));
  setWindowTitle(QStringLiteral("Excel出力設定"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::CustomizeWindowHint);
  setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));
  SetClientTwips(this, 5400, 2250);
  QStatusBar* status = PlaceStatusBar(this);
  form_ = std::make_unique<FormConventions>(this, status, s_.FunctionKeyTable);

  auto* frame = Place<QGroupBox>(this, QStringLiteral("Fram_CorrectItem"), 120, 60, 5160, 1200);
  frame->setTitle(QStringLiteral("訂正値の出力"));
  QFont bold = frame->font();
  bold.setBold(true);
  frame->setFont(bold);
  auto* group = new QButtonGroup(this);
  const char* captions[2] = {"訂正前・後の値を一列で出力する(&M)", "訂正前・後の値をそれぞれの列に出力する(&S)"};
  for (int i = 0; i < 2; ++i) {
    options_[i] = Place<QRadioButton>(frame, IndexedName(QStringLiteral("Opt_CorrectItem"), i), 240, 330 + 390 * i,
                                      4800, 300, Q(captions[i]));
    // Children inherit the frame's bold font, so the options are set back to the dialog's own.
    options_[i]->setFont(font());
    options_[i]->setToolTip(QStringLiteral("訂正値の出力方法を選択してください。"));
    group->addButton(options_[i], i);
  }
  auto* ok = Place<QPushButton>(this, QStringLiteral("Cmd_OK"), 2700, 1440, 1215, 315, QStringLiteral("登録"));
  ok->setToolTip(QStringLiteral("設定内容を登録し前の画面に戻ります。"));
  auto* cancel = Place<QPushButton>(this, QStringLiteral("Cmd_Cancel"), 4035, 1440, 1215, 315, QStringLiteral("戻る"));
  cancel->setToolTip(QStringLiteral("設定内容を登録せず前の画面に戻ります。"));
  connect(ok, &QPushButton::clicked, this, &ExportOptionDialog::Register);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Enter from the option group goes on to 登録, past the group's other button; on a
  // button it presses it, as on every dialog of the suite.
  for (QRadioButton* option : options_) form_->Fields().Add(option, FieldNavigator::kEnter);
  // Only a forward move from a radio button is handled here; returning false leaves other moves to
  // the navigator's usual order.
  form_->Fields().SetRule([ok](QWidget* from, FieldNavigator::Direction d) {
    if (d != FieldNavigator::Direction::kNext || !qobject_cast<QRadioButton*>(from)) return false;
    ok->setFocus();
    return true;
  });
  form_->Keys().Bind(kFnRegister, [this] { Register(); });
  form_->Keys().Bind(kFnClose, [this] { reject(); });
  for (int slot : {kFnDelete, kFnList, kFnPrint, kFnSearch, kFnPrevious, kFnNext}) form_->Keys().Pass(slot);

  // The stored mode is used directly as an index, so ReadExportCorrectionMode must return 0 or 1.
  options_[ReadExportCorrectionMode(s_)]->setChecked(true);
}

// Defined here because the header only forward-declares FormConventions, and unique_ptr needs the
// complete type to delete it.
ExportOptionDialog::~ExportOptionDialog() = default;

void ExportOptionDialog::Register() {
  // Reading the second button is enough, since the group is exclusive and the constructor checked
  // one of the two.
  const int mode = options_[1]->isChecked() ? kCorrectionsInTwoColumns : kCorrectionsInOneColumn;
  if (!WriteExportCorrectionMode(s_, mode)) {
    // Told, and the dialog stays for another try or 戻る.
    s_.Op().Tell(U8(windowTitle()), "設定を登録できませんでした。", MsgIcon::kCritical);
    return;
  }
  accept();
}

}  // namespace krt::ui
