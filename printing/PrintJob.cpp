#include "printing/PrintJob.h"

#include <cmath>

#include "common/FileSets.h"
#include "common/KanriFiles.h"
#include "common/RecordReaders.h"

namespace krt::print {

void FitCustomPaper(PrintDevice& device, double widthInches, double heightInches) {
  const double wantW = widthInches * kTwipsPerInch, wantH = heightInches * kTwipsPerInch;
  double w = wantW, h = wantH;
  device.SetPaperTwips(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
  while (device.Area().height < heightInches && h - 20 <= wantH) {
    h += 1;
    device.SetPaperTwips(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
  }
  while (device.Area().width < widthInches && w - 20 <= wantW) {
    w += 1;
    device.SetPaperTwips(static_cast<int>(std::lround(w)), static_cast<int>(std::lround(h)));
  }
}

std::string PrinterMissingMessage(const std::string& name) {
  if (name.empty()) return "印刷に使用するプリンタが選択されていません。\r\n印刷設定画面を開きプリンタを登録してください。";
  return "現在選択されているプリンタ " + name +
         " の情報がこのPCに存在しません。\r\n印刷設定画面を開きプリンタを登録しなおしてください。";
}

WaybillPrintJob::WaybillPrintJob(Session& s, PrintDevice& device, PrinterCatalog* catalog)
    : s_(s), device_(device), catalog_(catalog) {}

WaybillPrintJob::~WaybillPrintJob() {
  // A job dropped without End sends nothing half made.
  if (started_) device_.AbortDocument();
}

bool WaybillPrintJob::Load(int kind) {
  std::vector<std::string> names;
  if (catalog_) names = catalog_->PrinterNames();
  return LoadPrintSettings(s_, kind, names, settings_);
}

bool WaybillPrintJob::Begin(int& failure, const std::string& pdfPath) {
  begun_ = false;
  PageSetup setup;
  const FontPaperRecord& main = settings_.mainFont;
  const bool custom = main.Get(FontPaperRecord::customPaper) != 0;
  const int32_t w = main.Get(FontPaperRecord::paperWidth), h = main.Get(FontPaperRecord::paperHeight);
  // Every job prints on the waybill's own page; the custom size replaces it when set.
  setup.width = custom && w > 0 ? w / 10.0 : WaybillForm().width;
  setup.height = custom && h > 0 ? h / 10.0 : WaybillForm().height;
  if (pdfPath.empty()) {
    bool installed = false;
    if (catalog_)
      for (const std::string& name : catalog_->PrinterNames()) installed = installed || name == settings_.deviceName;
    if (!installed) {
      s_.Op().Tell(s_.MessageTitle, PrinterMissingMessage(settings_.deviceName), MsgIcon::kWarning);
      failure = kPrinterMissing;
      return false;
    }
    setup.printer = settings_.deviceName;
    const PaperBinRecord& bins = settings_.paperBin;
    if (bins.Get(PaperBinRecord::setPaperBin) == 1)
      if (auto bin = BinOfNumber(*catalog_, setup.printer, bins.Get(PaperBinRecord::paperBin)))
        setup.mediaSource = bin->keyword;
    if (bins.Get(PaperBinRecord::setPaperSize) == 1)
      if (auto paper = PaperOfNumber(*catalog_, setup.printer, bins.Get(PaperBinRecord::paperSize))) {
        setup.media = paper->name;
        setup.width = paper->width / 2540.0;
        setup.height = paper->length / 2540.0;
      }
  } else {
    setup.pdfPath = pdfPath;
  }
  // Marks are drawn in the printer's own dots; a file takes them as the kind's printer would print them.
  if (catalog_ && !settings_.deviceName.empty()) setup.dotsPerInch = catalog_->Resolution(settings_.deviceName);
  if (setup.dotsPerInch <= 0) setup.dotsPerInch = kAssumedDotsPerInch;
  if (!device_.Open(setup)) {
    failure = kPrinterRefused;
    return false;
  }
  if (setup.media.empty()) FitCustomPaper(device_, setup.width, setup.height);
  setup_ = setup;
  begun_ = true;
  return true;
}

bool WaybillPrintJob::EnsurePage() {
  if (!started_) {
    if (!device_.StartDocument()) return false;
    started_ = true;
    pendingPage_ = false;
    return true;
  }
  if (pendingPage_) {
    if (!device_.NewPage()) return false;
    pendingPage_ = false;
  }
  return true;
}

bool WaybillPrintJob::PrintRecord(int32_t recordNo) {
  WaybillToPrint w;
  // A waybill without its sender is a wrong form, not a printed one.
  if (!ReadSenderDefaults(s_, w.sender, w.shops, kKanriFile)) return false;
  if (!ReadWaybillWithLines(s_, recordNo, w.head, w.lines, w.lineCount)) return false;
  // A record past the file's end reads blank: there is no waybill to print there.
  if (w.head.IsBlank()) return false;
  return PrintWaybill(w);
}

bool WaybillPrintJob::PrintWaybill(const WaybillToPrint& w) {
  if (!begun_) return false;
  PlacedItems items;
  // A kind without a layout prints nothing: no blank page for a waybill to be marked by.
  if (!LayOutWaybill(w, settings_, s_.StdLeft, items)) return false;
  return PrintItems(items);
}

bool WaybillPrintJob::PrintItems(const PlacedItems& items) {
  if (!begun_) return false;
  const PageOps ops = RenderItems(items, device_.Area(), s_.XYNoCheck);
  if (!EnsurePage()) return false;
  bool ok = true;
  for (const PageOp& op : ops) {
    if (!device_.Draw(op)) {
      ok = false;
      break;
    }
  }
  // The page is done either way, so the next waybill never prints over a broken one.
  if (settings_.mainFont.Get(FontPaperRecord::initialiseEachWaybill) != 0 && setup_.pdfPath.empty()) {
    const bool sent = device_.EndDocument();
    started_ = false;
    ok = ok && sent;
    failed_ = failed_ || !sent;
  } else {
    pendingPage_ = true;
  }
  return ok;
}

bool WaybillPrintJob::End() {
  pendingPage_ = false;
  if (!started_) return !failed_;
  started_ = false;
  return device_.EndDocument() && !failed_;
}

}  // namespace krt::print
