#pragma once
// SFrm_Option_PrtCoord: the margins of one waybill kind's form and the shift of each
// printed item, edited in a list and stored in this PC's management file, beside a
// picture of the 8 x 4.5 inch form with every item where the print engine places it
// with the values being edited (the chosen item in red).

#include <QDialog>
#include <QWidget>
#include <array>
#include <memory>
#include <vector>

#include "batchprint/PositionAdjust.h"
#include "common/Session.h"
#include "printing/PlacedItem.h"

class QLineEdit;
class QListWidget;
class QPushButton;

namespace krt::ui {

class FormConventions;

// The form with its placed items.
class PositionPreview : public QWidget {
 public:
  static constexpr int kPixelsPerInch = 56;
  explicit PositionPreview(QWidget* parent = nullptr);
  void SetItems(print::PlacedItems items, int chosenItem);
  const print::PlacedItems& Items() const { return items_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  print::PlacedItems items_;
  int chosen_ = -1;
};

class PositionEditorDialog : public QDialog {
 public:
  PositionEditorDialog(Session& s, int kind, QWidget* owner = nullptr);
  ~PositionEditorDialog() override;

  // False when the kind's records could not be read at opening (told then): the window
  // is not to be shown, and it stores nothing, so no record it never read is overwritten.
  bool Loaded() const { return loaded_; }

  // Checks and stores the kind's settings; true when the records were written. A value
  // out of range and a write that fails are told; the window keeps what was typed.
  bool Fnc_DataSave();
  // The buttons.
  void Register();
  void CheckSettings();
  void ResetToStandard();

  QLineEdit* MarginBox(int i) const { return margin_[static_cast<std::size_t>(i)]; }
  QLineEdit* ItemBox(int i) const { return itemBox_[static_cast<std::size_t>(i)]; }
  QListWidget* List() const { return list_; }
  PositionPreview* Preview() const { return preview_; }
  // The row whose item number is given; -1 when the kind does not list it.
  int RowOfItem(int item) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Build();
  void Fill();
  void ChooseRow(int row);
  void ItemEdited(int box, const QString& text);
  void RebuildRow(int row);
  bool LeaveItemBox(int box);
  void UpdatePreview();
  batch::PositionSettings Working() const;

  Session& s_;
  int kind_;
  batch::PositionSettings stored_;
  std::vector<batch::PositionRow> rows_;
  std::vector<std::array<std::string, 2>> values_;  // per row; empty for headings
  FunctionKeyRecord keys_;
  std::unique_ptr<FormConventions> form_;
  std::array<QLineEdit*, 2> margin_{};
  std::array<QLineEdit*, 2> itemBox_{};
  QListWidget* list_ = nullptr;
  PositionPreview* preview_ = nullptr;
  bool filling_ = false;
  bool loaded_ = false;
};

// Texts the operator is told.
inline constexpr const char* kPositionLoadFailed =
    "レイアウト設定の読み込みに失敗しました。\r\n他のプログラムが使用中の可能性があります。";
inline constexpr const char* kPositionSaveFailed = "レイアウト設定の登録に失敗しました。";
inline constexpr const char* kCheckStoreQuestion = "設定の確認を行う前に、設定データを登録します。\r\nよろしいですか？";
inline constexpr const char* kCheckStoreFailed = "データ登録ができません。";

}  // namespace krt::ui
