#pragma once
// SFrm_Option_Print "印刷設定": the printer, the imposed paper bin and paper, the fonts of
// up to six groups of printed text and the reset per waybill of one waybill kind, kept
// in the per-PC KANRI2. A window over PrintOptionsModel.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "common/Session.h"
#include "printing/PrintJob.h"
#include "printing/PrintOptions.h"

namespace krt::ui {

class FunctionKeyDispatcher;

class PrintOptionsDialog : public QDialog {
 public:
  // Without a catalog the dialog asks CUPS; the device is handed to the check dialog.
  PrintOptionsDialog(Session& s, int kind, QWidget* owner, print::PrinterCatalog* catalog = nullptr,
                     print::PrintDevice* checkDevice = nullptr);
  ~PrintOptionsDialog() override;

  // False when the PC has no printer: the operator has been told and the window is
  // not to be shown.
  bool CanOpen() const { return canOpen_; }
  print::PrintOptionsModel& Model() { return *model_; }

  // Fnc_DataSave: the window's state into the kind's records.
  bool Save();
  void Register();    // Cmd_OK
  void CheckPrint();  // Cmd_Check
  void AutoPaper();   // Cmd_AutoPaper

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillPrinterLists(int paperNumber, int binNumber);
  void ShowFontKind(int fontKind);
  void ApplyChecks();

  Session& s_;
  int kind_;
  std::unique_ptr<print::PrinterCatalog> ownCatalog_;
  print::PrinterCatalog* catalog_;
  print::PrintDevice* checkDevice_;
  std::unique_ptr<print::PrintOptionsModel> model_;
  bool canOpen_ = false;
  bool guard_ = false;
  FunctionKeyRecord keys_;
  FunctionKeyDispatcher* dispatcher_ = nullptr;

  QComboBox* printer_ = nullptr;
  QCheckBox* imposeBin_ = nullptr;
  QComboBox* bins_ = nullptr;
  QCheckBox* imposePaper_ = nullptr;
  QComboBox* papers_ = nullptr;
  QPushButton* autoPaper_ = nullptr;
  QComboBox* fontKind_ = nullptr;
  QComboBox* fontName_ = nullptr;
  QLineEdit* fontSize_ = nullptr;
  QCheckBox* resetEach_ = nullptr;
  QCheckBox* customSize_ = nullptr;
  QLineEdit* paperWidth_ = nullptr;
  QLineEdit* paperHeight_ = nullptr;
};

}  // namespace krt::ui
