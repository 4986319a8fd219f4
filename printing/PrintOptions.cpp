/*
 * Edits the stored print options of one waybill kind in memory and writes them back on request.
 * Load has to succeed first: it fills the working records and the printer list and picks a
 * printer, and FillLists then numbers that printer's papers and bins. The setters change the
 * working fonts, while the paper, bin and custom-size controls arrive together in a Choice. Save
 * checks the fonts, asks about an unfit paper and then writes the records one after another, so a
 * failed write does not undo the earlier ones.
 */
#include "printing/PrintOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/KanriFiles.h"
#include "common/Text.h"

namespace krt::print {
namespace {

// Folds case byte by byte, so full-width letters are not folded as letters. The unsigned char
// parameter matters: a negative char value is undefined for tolower.
std::string Lower(std::string t) {
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

// Shortest plain decimal text of a stored float (11, 10.5, 4.5).
std::string Plain(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6g", v);
  return buf;
}

}  // namespace

// SetFontSizeText parses the result again without a check, so each return here has to be text that
// ParseNumeric accepts.
std::string NormalFontSizeText(const std::string& typed) {
  const std::string t = TrimSpaces(typed);
  const auto n = ParseNumeric(t);
  if (!n) return "11";
  // The cap comes before the test for a point, so 100 and 99.95 both give "99.9".
  if (*n > 99.9) return "99.9";
  if (t.find('.') == std::string::npos) return t;
  // 10.25 becomes 102.5, rounds to 103 and prints as 10.3; "%.1f" on 10.25 itself would print
  // 10.2.
  char buf[32];
  // One decimal, halves rounded away from zero as the format pattern rounds them.
  std::snprintf(buf, sizeof buf, "%.1f", std::round(*n * 10) / 10);
  std::string s = buf;
  if (s.rfind("0.", 0) == 0) s.erase(0, 1);  // "#.0" writes no leading zero
  return s;
}

PrintOptionsModel::PrintOptionsModel(Session& s, PrinterCatalog& catalog, int kind)
    : s_(s), catalog_(catalog), kind_(kind) {}

// The position of a label is its FontKind value, and the number of labels has to agree with
// FontKindCount: three for the collect kind, six otherwise.
std::vector<std::string> PrintOptionsModel::FontKindLabels(int kind) {
  std::vector<std::string> labels = {"全体フォント", "郵便番号", "電話番号"};
  if (kind != kCollectWaybill)
    for (const char* l : {"取扱店・CVS名(1)", "取扱店・CVS名(2)", "取扱店・CVS名(3)"}) labels.push_back(l);
  return labels;
}

bool PrintOptionsModel::Load() {
  printers_ = catalog_.PrinterNames();
  if (printers_.empty()) {
    s_.Op().Tell(s_.MessageTitle, kNoPrinterMessage, MsgIcon::kCritical);
    return false;
  }
  const auto recs = RecordsOfKind(kind_);
  // A kind without records fails silently, unlike the other two failures, which tell the operator.
  if (!recs) return false;
  recs_ = *recs;
  // Every record shown is written back by a save: one shown blank because it could not
  // be read would overwrite the stored settings.
  bool read = ReadPrinterRecord(s_, recs_.printer, printer_, kKanri2File);
  // The leading "read &&" stops further reads after the first failure.
  read = read && ReadFontPaperRecord(s_, recs_.mainFont, fonts_[kMainFont], kKanri2File);
  read = read && ReadFontPaperRecord(s_, recs_.postalFont, fonts_[kPostalFont], kKanri2File);
  read = read && ReadFontPaperRecord(s_, recs_.phoneFont, fonts_[kPhoneFont], kKanri2File);
  for (int i = 0; i < 3; ++i)
    if (recs_.shopFonts[static_cast<std::size_t>(i)])
      read = read && ReadFontPaperRecord(s_, recs_.shopFonts[static_cast<std::size_t>(i)],
                                         fonts_[static_cast<std::size_t>(kShopFont1 + i)], kKanri2File);
  read = read && ReadPaperBinRecord(s_, recs_.paperBin, paperBin_, kKanri2File);
  if (!read) {
    s_.Op().Tell(s_.MessageTitle, kOptionsNotReadMessage, MsgIcon::kCritical);
    return false;
  }

  // The stored name is matched without regard to case or outer blanks, and with several matches
  // the last one wins. Without a match the default printer is taken, and failing that entry 0,
  // which exists because an empty list has already returned.
  const std::string stored = Lower(TrimFixed(printer_.Get(PrinterRecord::deviceName)));
  printerIndex_ = -1;
  for (std::size_t i = 0; i < printers_.size(); ++i)
    if (Lower(TrimSpaces(printers_[i])) == stored) printerIndex_ = static_cast<int>(i);
  if (printerIndex_ < 0) {
    const std::string def = catalog_.DefaultPrinter();
    const auto it = std::find(printers_.begin(), printers_.end(), def);
    printerIndex_ = it == printers_.end() ? 0 : static_cast<int>(it - printers_.begin());
  }
  FillLists();
  return true;
}

// An index outside the list is ignored and keeps the current printer. The stored paper and bin
// numbers stay as they are, so PaperIndexOf and BinIndexOf may give -1 on the new printer.
void PrintOptionsModel::ChoosePrinter(int index) {
  if (index < 0 || index >= static_cast<int>(printers_.size())) return;
  printerIndex_ = index;
  FillLists();
}

std::string PrintOptionsModel::PrinterName() const {
  return printerIndex_ >= 0 ? printers_[static_cast<std::size_t>(printerIndex_)] : std::string();
}

// Has to run after each change of printerIndex_, since papers_ and bins_ describe the chosen
// printer alone. The bin list stays empty when the bins cannot be obtained.
void PrintOptionsModel::FillLists() {
  const std::string printer = PrinterName();
  std::vector<MediaInfo> papers;
  catalog_.Papers(printer, papers);
  papers_ = NumberPapers(papers, WaybillPageOn(catalog_, printer));
  std::vector<BinInfo> bins;
  bins_.clear();
  if (catalog_.Bins(printer, bins)) bins_ = NumberBins(bins);
}

int PrintOptionsModel::PaperIndexOf(int number) const {
  int found = -1;
  for (std::size_t i = 0; i < papers_.size(); ++i)
    if (papers_[i].number == number) found = static_cast<int>(i);
  return found;
}

int PrintOptionsModel::BinIndexOf(int number) const {
  int found = -1;
  for (std::size_t i = 0; i < bins_.size(); ++i)
    if (bins_[i].number == number) found = static_cast<int>(i);
  return found;
}

int PrintOptionsModel::FontNameIndex(int fontKind) const {
  const std::string name = Lower(TrimFixed(fonts_[static_cast<std::size_t>(fontKind)].Get(FontPaperRecord::fontName)));
  for (int i = 0; i < 2; ++i)
    if (name == Lower(kFontNames[i])) return i;
  return 0;
}

// Index 1 selects the second name and any other value the first, so the array is never read out of
// bounds.
void PrintOptionsModel::SetFontName(int fontKind, int nameIndex) {
  // Padded with blanks to the field's 64 bytes.
  fonts_[static_cast<std::size_t>(fontKind)].Set(FontPaperRecord::fontName, kFontNames[nameIndex == 1 ? 1 : 0]);
}

std::string PrintOptionsModel::FontSizeText(int fontKind) const {
  return Plain(fonts_[static_cast<std::size_t>(fontKind)].Get(FontPaperRecord::fontSize));
}

void PrintOptionsModel::SetFontSizeText(int fontKind, const std::string& typed) {
  fonts_[static_cast<std::size_t>(fontKind)].Set(FontPaperRecord::fontSize,
                                                 static_cast<float>(*ParseNumeric(NormalFontSizeText(typed))));
}

// The record holds tenths of an inch: 45 shows as "4.5" and 80 as "8".
std::string PrintOptionsModel::PaperInchesText(bool height) const {
  const int32_t tenths = fonts_[kMainFont].Get(height ? FontPaperRecord::paperHeight : FontPaperRecord::paperWidth);
  return tenths == 0 ? "0" : Plain(tenths / 10.0);
}

// Works on copies until every question is answered, so a refusal leaves the file and the working
// records as they were. The font check covers just the kinds this waybill shows; shop fonts are
// not tested for the collect kind.
bool PrintOptionsModel::Save(const Choice& c) {
  for (int k = 0; k < FontKindCount(); ++k) {
    if (fonts_[static_cast<std::size_t>(k)].Get(FontPaperRecord::fontSize) < 1.0f) {
      s_.Op().Tell(s_.MessageTitle, kFontTooSmallMessage, MsgIcon::kWarning);
      return false;
    }
  }
  PrinterRecord printer = printer_;
  printer.Set(PrinterRecord::deviceName, std::string(256, ' '));
  printer.Set(PrinterRecord::deviceName, PrinterName());
  PaperBinRecord bin = paperBin_;
  bin.Set(PaperBinRecord::setPaperBin, c.imposeBin ? 1 : 0);
  bin.Set(PaperBinRecord::setPaperSize, c.imposePaper ? 1 : 0);
  bin.Set(PaperBinRecord::paperBin, c.paperBinNumber);
  int paper = c.paperNumber;
  if (c.imposePaper) {
    const int index = PaperIndexOf(paper);
    std::string reason;
    // A number of 0, or one the printer does not offer, goes into the form check as no paper at
    // all.
    const MediaInfo* media = index >= 0 ? &papers_[static_cast<std::size_t>(index)].media : nullptr;
    if (!CheckWaybillPaperForm(paper ? media : nullptr, reason)) {
      if (!s_.Op().Confirm(s_.MessageTitle, reason + "\r\n用紙を自動設定します。\r\nよろしいですか？", true)) return false;
      // The search starts from 0 rather than from the rejected number. A result of 0 means no
      // paper was found; the operator may then drop the imposed paper, or decline and get advice
      // to create one by hand.
      paper = FindWaybillPaper(catalog_, PrinterName(), 0);
      if (paper == 0) {
        if (!s_.Op().Confirm(s_.MessageTitle, "用紙サイズが設定できません。\r\n用紙サイズの指定を外します。\r\nよろしいですか？",
                             true)) {
          s_.Op().Tell(s_.MessageTitle, "用紙サイズが設定できません。\r\n用紙を手動で作成し、用紙サイズに設定してください。",
                       MsgIcon::kNone);
          return false;
        }
        bin.Set(PaperBinRecord::setPaperSize, 0);
      }
    }
  }
  // Set after the questions because they may have replaced the number. It is stored even when no
  // paper is imposed.
  bin.Set(PaperBinRecord::paperSize, paper);
  FontPaperRecord main = fonts_[kMainFont];
  main.Set(FontPaperRecord::customPaper, c.customSize ? 1 : 0);
  // Inches become whole tenths with halves going to the even side: 8.25 gives 82 and 8.75 gives
  // 88. Text that is not a number gives 0, for which WaybillPrintJob::Begin uses the waybill
  // form's own size.
  auto tenths = [](const std::string& text) {
    const auto v = ParseNumeric(text);
    return static_cast<int32_t>(v ? RoundHalfEven(*v * 10) : 0);
  };
  main.Set(FontPaperRecord::paperWidth, tenths(c.paperWidthText));
  main.Set(FontPaperRecord::paperHeight, tenths(c.paperHeightText));
  main.Set(FontPaperRecord::initialiseEachWaybill, c.resetEachWaybill ? 1 : 0);

  // Each write stands to the left of "&& ok", so it still runs after an earlier one has failed.
  bool ok = WritePrinterRecordLocked(s_, recs_.printer, printer, kKanri2File);
  ok = WriteFontPaperRecordLocked(s_, recs_.mainFont, main, kKanri2File) && ok;
  ok = WriteFontPaperRecordLocked(s_, recs_.postalFont, fonts_[kPostalFont], kKanri2File) && ok;
  ok = WriteFontPaperRecordLocked(s_, recs_.phoneFont, fonts_[kPhoneFont], kKanri2File) && ok;
  ok = WritePaperBinRecordLocked(s_, recs_.paperBin, bin, kKanri2File) && ok;
  for (int i = 0; i < 3; ++i)
    if (recs_.shopFonts[static_cast<std::size_t>(i)])
      ok = WriteFontPaperRecordLocked(s_, recs_.shopFonts[static_cast<std::size_t>(i)],
                                      fonts_[static_cast<std::size_t>(kShopFont1 + i)], kKanri2File) &&
           ok;
  // The working records take the new values even when a write failed, so SavedPaperNumber reports
  // the number chosen here and not necessarily the one in the file.
  printer_ = printer;
  fonts_[kMainFont] = main;
  paperBin_ = bin;
  if (!ok) s_.Op().Tell(s_.MessageTitle, kOptionsNotSavedMessage, MsgIcon::kWarning);
  return ok;
}

}  // namespace krt::print
