/*
 * Shows the printable items of one waybill kind as a check list and measures the ticked ones
 * against the page as a print job would set it up. The ticks move between the list and a store
 * that outlives the window: Fill reads the store when the window is built, StoreChoice writes it
 * back during a check and on closing. Check needs a page that Begin has set up before it can ask
 * the device for paper sizes and the printable area, and it hands everything to the check function
 * in one input.
 */
#include "printing/ui/PrintCheckDialog.h"

#include <QLabel>
#include <array>
#include <vector>

#include "common/KanriFiles.h"
#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"
#include "common/ui/Twips.h"
#include "printing/CupsCatalog.h"
#include "printing/FitCheck.h"
#include "printing/ui/QtPrintDevice.h"
#include "printing/ui/WaybillPrinting.h"

namespace krt::ui {
namespace {

// PrnCheckBuff: the items checked per kind, kept in memory for the run.
struct Choices {
  // Indexed by item number, not by list row; empty until Fill first sizes it for the kind.
  std::array<std::vector<bool>, 3> checked;
  std::array<bool, 3> filled{};
};
Choices& RunChoices() {
  static Choices c;
  return c;
}

void Tell(Session& s, const std::string& text) { s.Op().Tell(s.MessageTitle, text, MsgIcon::kNone); }

// The function pointer Check calls. It is shared by all windows of the program; UseFitCheck
// replaces it, and a null argument there brings the default back.
PrintCheckDialog::FitCheck& ProgramFitCheck() {
  static PrintCheckDialog::FitCheck check = print::CheckWaybillFit;
  return check;
}

}  // namespace

// The filled flags are cleared too, so the next Fill ticks everything again.
void PrintCheckDialog::ForgetChoices() { RunChoices() = {}; }
void PrintCheckDialog::UseFitCheck(FitCheck check) { ProgramFitCheck() = check ? check : print::CheckWaybillFit; }

PrintCheckDialog::PrintCheckDialog(Session& s, int kind, QWidget* owner, print::PrintDevice* device,
                                   print::PrinterCatalog* catalog)
    : QDialog(owner), s_(s), kind_(kind), device_(device), catalog_(catalog) {
  // A device or catalog passed in stays the caller's and must outlive the window; the own...
  // members hold only what is made here.
  if (!device_) {
    ownDevice_ = std::make_unique<QtPrintDevice>();
    device_ = ownDevice_.get();
  }
  if (!catalog_) {
    ownCatalog_ = std::make_unique<print::CupsCatalog>();
    catalog_ = ownCatalog_.get();
  }
  setObjectName(QStringLiteral("SFrm_PrintCheck"));
  QString caption = QStringLiteral("印刷設定確認");
  if (kind == print::kNormalWaybill) caption += QStringLiteral(" - 通常便");
  if (kind == print::kCollectWaybill) caption += QStringLiteral(" - コレクト便");
  setWindowTitle(caption);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  SetClientTwips(this, 6030, 3000);
  setFont(RecordFont(QStringLiteral("ＭＳ ゴシック"), 9.75));

  Place<QLabel>(this, QStringLiteral("Label1"), 120, 60, 2000, 240)->setText(QStringLiteral("確認項目"));
  list_ = Place<QListWidget>(this, QStringLiteral("Lst_Item"), 120, 300, 4215, 2535);
  auto* ok = Place<QPushButton>(this, QStringLiteral("OKButton"), 4680, 120, 1215, 375);
  ok->setText(QStringLiteral("確認"));
  auto* back = Place<QPushButton>(this, QStringLiteral("CancelButton"), 4680, 600, 1215, 375);
  back->setText(QStringLiteral("戻る"));
  connect(ok, &QPushButton::clicked, this, &PrintCheckDialog::Check);
  connect(back, &QPushButton::clicked, this, &QDialog::reject);

  print::SetWaybillFormSpec(-1, -1, "");
  Fill();
}

PrintCheckDialog::~PrintCheckDialog() = default;

void PrintCheckDialog::Fill() {
  list_->clear();
  if (kind_ < 0 || kind_ > 2) return;
  Choices& c = RunChoices();
  auto& checked = c.checked[static_cast<std::size_t>(kind_)];
  // Item numbers start at 0, hence the + 1: a last item of 20 needs 21 flags.
  if (!c.filled[static_cast<std::size_t>(kind_)])
    checked.assign(static_cast<std::size_t>(print::LastCheckItem(kind_) + 1), true);
  for (const auto& e : print::CheckListEntries(kind_, s_.FarmLabel, s_.FarmNameLabel)) {
    auto* item = new QListWidgetItem(Q(e.label), list_);
    item->setData(Qt::UserRole, e.item);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked[static_cast<std::size_t>(e.item)] ? Qt::Checked : Qt::Unchecked);
  }
  list_->setCurrentRow(0);
  c.filled[static_cast<std::size_t>(kind_)] = true;
}

void PrintCheckDialog::StoreChoice() {
  if (kind_ < 0 || kind_ > 2) return;
  auto& checked = RunChoices().checked[static_cast<std::size_t>(kind_)];
  for (int i = 0; i < list_->count(); ++i) {
    const auto item = static_cast<std::size_t>(list_->item(i)->data(Qt::UserRole).toInt());
    // The store is empty if ForgetChoices ran while the window was open; nothing is written then.
    if (item < checked.size()) checked[item] = list_->item(i)->checkState() == Qt::Checked;
  }
}

// OK, back and the title bar's close button differ, but QDialog brings accept and reject through
// here, so the ticks survive a cancel as well.
void PrintCheckDialog::done(int result) {
  StoreChoice();
  QDialog::done(result);
}

void PrintCheckDialog::Check() {
  print::WaybillPrintJob job(s_, *device_, catalog_);
  job.Load(kind_);
  int failure = 0;
  // The page is set up as a print sets it up, and only measured: no job is started.
  if (!job.Begin(failure)) {
    if (failure == print::kPrinterRefused) Tell(s_, kPrinterNotReady);
    return;
  }
  // Must come before the input is built, which takes its ticks from the store and not from the
  // list.
  StoreChoice();
  bool any = false;
  for (int i = 0; i < list_->count(); ++i) any = any || list_->item(i)->checkState() == Qt::Checked;
  if (!any) {
    Tell(s_, "確認項目が一つもチェックされていません。");
    return;
  }
  const auto& form = print::WaybillForm();
  // The height has to match the form, while the paper may be wider than it.
  if (!print::PaperHeightMatches(device_->PaperHeightTwips(), form.height) ||
      !print::PaperWidthSuffices(device_->PaperWidthTwips(), form.width)) {
    Tell(s_, "用紙が正しく設定されていません。\r\n使用するプリンタドライバーの設定を確認してください。");
    return;
  }
  print::FitCheckInput in;
  in.kind = kind_;
  // An unknown kind cannot index the store here: its list is empty, so the test for a ticked item
  // has already returned.
  in.checked = RunChoices().checked[static_cast<std::size_t>(kind_)];
  ReadSenderDefaults(s_, in.sender, in.shops, kKanriFile);
  in.settings = job.Settings();
  in.stdLeft = s_.StdLeft;
  in.xyNoCheck = s_.XYNoCheck;
  in.area = device_->Area();
  in.farmLabel = s_.FarmLabel;
  in.farmNameLabel = s_.FarmNameLabel;
  std::string message;
  if (ProgramFitCheck()(in, message))
    Tell(s_, "設定項目は印刷範囲内に収まります。");
  else
    Tell(s_, message);
}

}  // namespace krt::ui
