#pragma once
// SFrm_Sub01, "データ初期化": the operator ticks the data to empty (and for the waybills
// whether the own numbering starts again) and runs the initialisation. The rules are
// RunDataInit's.

#include <QCheckBox>
#include <QPushButton>
#include <array>

#include "maintenance/DataInit.h"
#include "management/ui/FormParts.h"

namespace krt::ui {

class DataInitDialog : public FixedDialog {
 public:
  DataInitDialog(Session& s, QWidget* owner);

  // Command1(0), "初期化".
  void Run();

 private:
  std::array<QCheckBox*, 5> checks_{};
  QCheckBox* numbering_ = nullptr;
  QPushButton* run_ = nullptr;
};

}  // namespace krt::ui
