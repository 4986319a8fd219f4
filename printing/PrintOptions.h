#pragma once
// The print options of one waybill kind as the options dialog edits them: working
// copies of the kind's KANRI2 records (printer, fonts, custom paper, paper bin), the
// rules of the font-size field, the printer's papers and bins by their stored numbers,
// and the save with its paper questions. Nothing reaches the file before Save.

#include <array>
#include <string>
#include <vector>

#include "common/KanriRecords.h"
#include "common/Session.h"
#include "printing/PaperForm.h"
#include "printing/PrintSettings.h"

namespace krt::print {

// Font records shown by the font kind list: main, postal code, phone, shops 1-3.
enum FontKind : int { kMainFont = 0, kPostalFont = 1, kPhoneFont = 2, kShopFont1 = 3 };

// The two font names offered; a record holding another name is shown (and saved) as the first.
inline constexpr const char* kFontNames[2] = {"ＭＳ 明朝", "ＭＳ ゴシック"};

// The font-size text as stored: not a number gives "11", above 99.9 gives "99.9", a
// text with "." is written with one decimal by "#.0" (9. -> "9.0", 0.5 -> ".5").
std::string NormalFontSizeText(const std::string& typed);

class PrintOptionsModel {
 public:
  PrintOptionsModel(Session& s, PrinterCatalog& catalog, int kind);

  // Reads the kind's records and chooses the printer. False, with the operator told,
  // when the PC has no printer at all or a record cannot be read.
  bool Load();

  int Kind() const { return kind_; }
  int FontKindCount() const { return kind_ == kCollectWaybill ? 3 : 6; }
  static std::vector<std::string> FontKindLabels(int kind);

  // The installed printers in CUPS's order and the one chosen.
  const std::vector<std::string>& Printers() const { return printers_; }
  int PrinterIndex() const { return printerIndex_; }
  void ChoosePrinter(int index);
  std::string PrinterName() const;

  // The chosen printer's papers and bins with their stored numbers.
  const std::vector<NumberedPaper>& Papers() const { return papers_; }
  const std::vector<NumberedBin>& Bins() const { return bins_; }
  // The entry of the stored number, -1 when the printer offers none with it (the last
  // entry when several have it).
  int PaperIndexOf(int number) const;
  int BinIndexOf(int number) const;

  // The working records.
  PaperBinRecord& PaperBin() { return paperBin_; }
  FontPaperRecord& Font(int fontKind) { return fonts_[static_cast<std::size_t>(fontKind)]; }
  // The entry of kFontNames the record shows: its name trimmed, compared without
  // regard to case; 0 when neither.
  int FontNameIndex(int fontKind) const;
  void SetFontName(int fontKind, int nameIndex);
  // The size as the field shows it: plain decimal text (11, 10.5).
  std::string FontSizeText(int fontKind) const;
  void SetFontSizeText(int fontKind, const std::string& typed);
  // The custom paper width and height in inches as the fields show them ("8", "4.5", "0").
  std::string PaperInchesText(bool height) const;

  // What the window's controls hold when it saves.
  struct Choice {
    int paperBinNumber = 0;  // of the chosen entry, 0 when none is chosen
    int paperNumber = 0;
    bool imposeBin = false, imposePaper = false;
    bool customSize = false, resetEachWaybill = false;
    std::string paperWidthText, paperHeightText;  // inches
  };
  // Stores the choice into the records of the kind, asking the paper questions through
  // the operator. False, writing nothing, when the operator declines them or a font is
  // smaller than 1 point; false, told to the operator, when a record cannot be written.
  bool Save(const Choice& choice);
  // The paper number Save (or the automatic search) ended with.
  int SavedPaperNumber() const { return paperBin_.Get(PaperBinRecord::paperSize); }

  // The automatic paper search from the stored paper number.
  int FindPaper() { return FindWaybillPaper(catalog_, PrinterName(), paperBin_.Get(PaperBinRecord::paperSize)); }

 private:
  void FillLists();

  Session& s_;
  PrinterCatalog& catalog_;
  int kind_;
  KindRecords recs_{};
  PrinterRecord printer_;
  std::array<FontPaperRecord, 6> fonts_{};
  PaperBinRecord paperBin_;
  std::vector<std::string> printers_;
  int printerIndex_ = -1;
  std::vector<NumberedPaper> papers_;
  std::vector<NumberedBin> bins_;
};

// Messages of the options dialog.
inline constexpr const char* kNoPrinterMessage =
    "このパソコンからプリンタを検出することができませんでした。\r\n設定を行うためには、プリンタドライバのインストールが必要です。";
inline constexpr const char* kFontTooSmallMessage = "フォントのサイズは1以上を入力してください。";
inline constexpr const char* kOptionsNotSavedMessage = "印刷設定の登録に失敗しました。";
inline constexpr const char* kOptionsNotReadMessage = "印刷設定の読み込みに失敗しました。";

}  // namespace krt::print
