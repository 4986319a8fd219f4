#pragma once
// SFrm_PrintCheck "印刷設定確認": the operator chooses which items of one waybill kind to
// check and runs the fit check against the printer, paper and fonts saved for it. The
// check sets up the page as a print would and measures it; it never starts a print
// job, so nothing reaches the printer. The choice of items lasts for the run.

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <memory>

#include "common/Session.h"
#include "printing/FitCheck.h"
#include "printing/PaperForm.h"
#include "printing/PrintJob.h"

namespace krt::ui {

class PrintCheckDialog : public QDialog {
 public:
  // Without a device and catalog the dialog uses the Qt printer and CUPS.
  PrintCheckDialog(Session& s, int kind, QWidget* owner, print::PrintDevice* device = nullptr,
                   print::PrinterCatalog* catalog = nullptr);
  ~PrintCheckDialog() override;

  // The OK button's check.
  void Check();
  // Copies the list's check boxes into the run's choice of the kind.
  void StoreChoice();

  // A new run: every kind's list starts with every item checked again.
  static void ForgetChoices();
  // The check the program measures its forms with (the entry program's forms unless set).
  using FitCheck = bool (*)(const print::FitCheckInput& in, std::string& message);
  static void UseFitCheck(FitCheck check);

 protected:
  void done(int result) override;

 private:
  void Fill();

  Session& s_;
  int kind_;
  std::unique_ptr<print::PrintDevice> ownDevice_;
  std::unique_ptr<print::PrinterCatalog> ownCatalog_;
  print::PrintDevice* device_;
  print::PrinterCatalog* catalog_;
  QListWidget* list_ = nullptr;
};

}  // namespace krt::ui
