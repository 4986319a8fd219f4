#pragma once
// SFrm_Sub04 "バックアップ&復元" (the data folder) and SFrm_Sub12 "レイアウトのバックアップ&復元"
// (the per-PC layout file): a backup page and a restore page on two tabs, each with
// its folder box, "参照...", its action button, "戻る" and a progress bar shown while
// the files are copied. The rules are those of Backup.h.

#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QWidget>

#include "management/ui/AdminMainWindow.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class BackupDialog : public FixedDialog {
 public:
  enum class Of { kDataFolder, kLayout };
  BackupDialog(Session& s, Of of, QWidget* owner);

  // Command1(4) and Command1(1).
  void BackUp();
  void Restore();
  // Command1(3) and Command1(0): the folder choice for the page.
  void Browse(int page);
  // Shows the page of the selected tab (0 backup, 1 restore).
  void SetTab(int page);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;

 private:
  void RunStep(int page);

  Of of_;
  QTabBar* tabs_ = nullptr;
  QWidget* frames_[2] = {};
  FolderEdit* folders_[2] = {};  // by page: backup, restore
  QProgressBar* bars_[2] = {};
  QPushButton* buttons_[6] = {};
  bool busy_ = false;
};

}  // namespace krt::ui
