#pragma once
// The blocks of an entry screen as widgets, laid out in twips as the forms were: the
// own-number bar, the dates, the customer and requester blocks, the goods block (column
// titles, goods lines, options and totals) and the farm block (farm and detail line).
// Each block only builds and holds its controls, named as the forms name them; the
// window that shows it connects them to the entry logic, so another window (the
// hand-written-form program) can show the same blocks.

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <vector>

#include "common/ui/ByteLimitEdit.h"

namespace krt::ui {

// A text field of an entry screen: its byte limit, and a character kind that decides
// what may be typed, pasted or committed by an input method (a refused insertion leaves
// the text as it was).
class EntryLineEdit : public ByteLimitEdit {
 public:
  explicit EntryLineEdit(QWidget* parent = nullptr);
  void SetCharKind(int kind) { kind_ = kind; }
  int CharKind() const { return kind_; }

 private:
  class KindValidator;
  int kind_ = 0;
  QString shown_;
};

// A list field that does not change its choice on the arrow keys or the wheel: those
// move the focus on an entry screen.
class EntryComboBox : public QComboBox {
 public:
  explicit EntryComboBox(QWidget* parent = nullptr);

 protected:
  void wheelEvent(QWheelEvent* e) override;
};

// Builders of the blocks' controls (twips, the screen font).
QFont EntryFont();
EntryLineEdit* PlaceEdit(QWidget* parent, const QString& name, int left, int top, int width, int maxChars = 0,
                         bool rightAligned = false);
QLabel* PlaceCaption(QWidget* parent, const QString& name, const QString& text, int left, int top, int width = 0);
QPushButton* PlaceCommand(QWidget* parent, const QString& name, const QString& text, int left, int top, int width,
                          const QString& toolTip = {});
EntryComboBox* PlaceList(QWidget* parent, const QString& name, int left, int top, int width,
                         const std::vector<const char*>& items);

// Frm_JisyaNo: own number, stepping, list and the command buttons; then Frm_Date.
class HeaderBlock : public QWidget {
 public:
  explicit HeaderBlock(QWidget* parent);
  EntryLineEdit* ownNo = nullptr;                 // Text1
  QPushButton* next = nullptr;                    // Cmd_UpDown(0) ▼
  QPushButton* previous = nullptr;                // Cmd_UpDown(1) ▲
  QPushButton* list = nullptr;                    // Cmd_DenpyouList
  std::vector<QPushButton*> action;               // Cmd_Action(0..4)
  std::vector<EntryLineEdit*> dates;              // RText01(0..1)
  std::vector<QLabel*> labels;                    // Lbl_Header, Lbl_Header2(0), Lbl_Header2(1)
  QFrame* ownNoFrame = nullptr;                   // Frm_JisyaNo
  QFrame* dateFrame = nullptr;                    // Frm_Date
};

// Frm_Kokyaku (customer: 11 fields) or Frm_Irainushi (requester: 9 fields).
class PartyBlockWidget : public QFrame {
 public:
  PartyBlockWidget(bool customer, QWidget* parent);
  bool Customer() const { return customer_; }
  QPushButton* move = nullptr;      // Command6 / Command14 ▽
  EntryComboBox* kind = nullptr;    // Cmb_Kokyaku / Cmb_Irainushi
  std::vector<EntryLineEdit*> fields;
  QPushButton* search = nullptr;    // Cmd_KokyakuSearch
  QPushButton* pickList = nullptr;  // Cmd_KokyakuList (customer only)
  QPushButton* clear = nullptr;
  QPushButton* reading = nullptr;
  QPushButton* address = nullptr;
  std::vector<QLabel*> labels;      // Lbl_Kokyaku(0..) / Lbl_Irainushi(0..)

 private:
  bool customer_;
};

// The goods block of the standard edition: Frm_MeisaiTitle, Frm_Meisai(0..lines-1) and
// Frm_Total, stacked.
class GoodsBlockWidget : public QWidget {
 public:
  GoodsBlockWidget(int lines, QWidget* parent);
  QPushButton* move = nullptr;                 // Command7(0)
  std::vector<EntryLineEdit*> cells;           // MText01(0..14 x lines - 1)
  std::vector<QPushButton*> listButtons;       // Cmd_SyouhinList(l)
  std::vector<QPushButton*> clearButtons;      // Cmd_MeisaiClear(l)
  std::vector<QWidget*> options;               // the option fields 0-14 (lists at 2, 3, 4, 8)
  std::vector<QLabel*> optionLabels;           // Lbl_Meisai(9..22)
  QLabel* normalLabel = nullptr;               // Lbl_Haitatu(1) "0:通常便"
  QLabel* collectLabel = nullptr;              // Lbl_Haitatu(2) "1:コレクト便"
  QFrame* title = nullptr;
  std::vector<QFrame*> lineFrames;
  QFrame* totals = nullptr;
  // Swaps the places of the shipping-fee and the tax rows.
  void SwapFeeAndTaxRows();
};

// The farm block of the farm edition: Frm_Place and Frm_PlaceMeisai, stacked.
class FarmBlockWidget : public QWidget {
 public:
  FarmBlockWidget(QWidget* parent, const QString& label1, const QString& label2);
  QPushButton* move = nullptr;          // Command7(1)
  EntryComboBox* kind = nullptr;        // Cmb_Place
  std::vector<EntryLineEdit*> fields;   // Txt_Place(0..4)
  QPushButton* search = nullptr;        // Cmd_PlaceSearch
  QPushButton* clear = nullptr;         // Cmd_PlaceClear
  QPushButton* address = nullptr;       // Cmd_PlaceAddress(0)
  std::vector<QWidget*> detail;         // the detail fields 0-4 (lists at 1 and 4)
  QPushButton* detailList = nullptr;    // Cmd_PlaceMeisaiList(9)
  QPushButton* farmGoods = nullptr;     // Cmd_SetSyouhinList
  std::vector<QLabel*> labels;          // Lbl_Place(0..3)
  std::vector<QLabel*> detailLabels;    // Lbl_PlaceMeisai(0..4)
  QFrame* place = nullptr;
  QFrame* placeDetail = nullptr;
};

// Frame heights of the forms, in twips.
namespace frame {
constexpr int kOwnNo = 375, kDate = 375, kCustomer = 2940, kRequester = 2640, kGoodsTitle = 375, kGoodsLine = 675,
              kTotal = 1470, kPlace = 1755, kPlaceDetail = 1020;
constexpr int kWidth = 14415, kLeft = -60;
constexpr int kClientWidth = 10440, kClientHeight = 12810, kStatusBar = 315;
}  // namespace frame

}  // namespace krt::ui
