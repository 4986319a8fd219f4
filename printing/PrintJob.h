#pragma once
// The print job: one kind's settings, a printer or a PDF file, and stored waybills
// placed by their layouts and drawn on a device. A page advance leaves a new page
// pending until something is drawn, so a job never ends on an empty page, and a
// document that draws nothing never reaches the spooler.

#include <cstdint>
#include <string>

#include "common/Session.h"
#include "printing/PaperForm.h"
#include "printing/PrintGrid.h"
#include "printing/PrintSettings.h"
#include "printing/WaybillLayouts.h"

namespace krt::print {

// What the device is to print on.
struct PageSetup {
  std::string printer;  // a CUPS destination; empty with a PDF file
  std::string pdfPath;  // a PDF file in place of a printer
  double width = 0, height = 0;  // the page in inches, no margins
  std::string media;        // a paper imposed by name ("" none): its size is the page
  std::string mediaSource;  // a paper bin imposed by name ("" none)
  int dotsPerInch = 0;      // the printer's resolution, 0 when it does not say
};

// The resolution marks are drawn at when the printer does not say its own.
constexpr int kAssumedDotsPerInch = 300;

// The printer object: a page set up by Open (nothing reaches the spooler), then a
// document of pages. Qt's printer stands behind it in the program, a recorder in tests.
class PrintDevice {
 public:
  virtual ~PrintDevice() = default;
  virtual bool Open(const PageSetup& setup) = 0;
  // Sets the page to a size in twips, keeping everything else.
  virtual bool SetPaperTwips(int width, int height) = 0;
  virtual double PaperWidthTwips() = 0;
  virtual double PaperHeightTwips() = 0;
  virtual PrintableArea Area() = 0;
  virtual bool StartDocument() = 0;
  virtual bool Draw(const PageOp& op) = 0;
  virtual bool NewPage() = 0;
  // Hands the document to the spooler (or closes the file); false when that failed.
  virtual bool EndDocument() = 0;
  virtual void AbortDocument() = 0;
  // The operator's message when the spooler did not accept the last document handed
  // over ("" when it did, or when the document went into a file).
  virtual std::string RefusalMessage() const { return {}; }
};

// Failure kinds of Begin.
enum BeginFailure : int { kPrinterMissing = 1, kPrinterRefused = 2 };

// Grows the page one twip at a time, at most 21 twips past the wanted size, until the
// printable area reaches it: height first, then width.
void FitCustomPaper(PrintDevice& device, double widthInches, double heightInches);

class WaybillPrintJob {
 public:
  // The catalog is asked for the installed printers and their papers and bins; it may
  // be null for a job that only writes PDF files.
  WaybillPrintJob(Session& s, PrintDevice& device, PrinterCatalog* catalog);
  ~WaybillPrintJob();

  // The kind's settings from KANRI2; false when a record cannot be read.
  bool Load(int kind);
  const PrintSettings& Settings() const { return settings_; }

  // Sets up the page on the kind's printer, or on a PDF file when pdfPath is given.
  // A printer that is not installed is told to the operator; `failure` says why it
  // failed. Nothing reaches the spooler before something is drawn.
  bool Begin(int& failure, const std::string& pdfPath = {});
  // Reads the stored waybill and the sender data and prints it on its own page. False
  // when it or the sender data cannot be read, it was never written, its kind has no layout, or the device fails while drawing
  // (what was drawn stays on a page of its own: the next waybill begins a new page).
  bool PrintRecord(int32_t recordNo);
  bool PrintWaybill(const WaybillToPrint& w);
  // Items placed by another program's layout, on a page of their own as a waybill.
  bool PrintItems(const PlacedItems& items);
  // Ends the document; true when it reached the spooler or the file (or nothing was
  // drawn at all).
  bool End();

  // The page set up by Begin, and whether Begin succeeded.
  const PageSetup& Setup() const { return setup_; }
  // Why the spooler refused the last document of the job, told as the operator reads
  // it; "" when nothing was refused.
  std::string RefusalMessage() const { return device_.RefusalMessage(); }

 private:
  bool EnsurePage();

  Session& s_;
  PrintDevice& device_;
  PrinterCatalog* catalog_;
  PrintSettings settings_;
  PageSetup setup_;
  bool begun_ = false;
  bool started_ = false;
  bool pendingPage_ = false;
  bool failed_ = false;
};

// The messages of a printer that is not installed.
std::string PrinterMissingMessage(const std::string& name);

}  // namespace krt::print
