#include "printing/ui/QtPrintDevice.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <cstdio>

#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"

namespace krt::ui {
namespace {

QPageSize PageOf(double widthInches, double heightInches, const QString& name) {
  return QPageSize(QSizeF(widthInches, heightInches), QPageSize::Inch, name, QPageSize::ExactMatch);
}

}  // namespace

QtPrintDevice::QtPrintDevice() = default;

QtPrintDevice::~QtPrintDevice() { AbortDocument(); }

bool QtPrintDevice::Open(const print::PageSetup& setup) {
  AbortDocument();
  setup_ = setup;
  refused_ = false;
  answer_ = {};
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer_->setOutputFormat(QPrinter::PdfFormat);
  if (!setup.pdfPath.empty()) {
    document_.reset();
    printer_->setOutputFileName(Q(setup.pdfPath));
  } else {
    if (setup.printer.empty()) return false;
    // The queue gets the document as a PDF of the page, drawn edge to edge; its own
    // margins are the options dialog's concern, not a reason to refuse the page.
    document_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/waybill-XXXXXX.pdf"));
    if (!document_->open()) return false;
    document_->close();
    printer_->setOutputFileName(document_->fileName());
  }
  printer_->setDocName(Q(print::WaybillForm().name));
  printer_->setFullPage(true);
  const QString pageName = setup.media.empty() ? Q(print::WaybillForm().name) : Q(setup.media);
  const QPageLayout layout(PageOf(setup.width, setup.height, pageName), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                           QPageLayout::Inch);
  return printer_->setPageLayout(layout);
}

bool QtPrintDevice::SetPaperTwips(int width, int height) {
  if (!printer_) return false;
  QPageLayout layout = printer_->pageLayout();
  layout.setPageSize(PageOf(width / 1440.0, height / 1440.0, layout.pageSize().name()), QMarginsF(0, 0, 0, 0));
  return printer_->setPageLayout(layout);
}

double QtPrintDevice::PaperWidthTwips() { return printer_ ? printer_->paperRect(QPrinter::Inch).width() * 1440 : 0; }
double QtPrintDevice::PaperHeightTwips() { return printer_ ? printer_->paperRect(QPrinter::Inch).height() * 1440 : 0; }

print::PrintableArea QtPrintDevice::Area() {
  if (!printer_) return {};
  const QRectF page = printer_->pageRect(QPrinter::Inch);
  return {page.width(), page.height()};
}

print::SpoolOptions QtPrintDevice::JobOptions() const {
  print::SpoolOptions options;
  if (!printer_) return options;
  if (!setup_.media.empty()) {
    options.push_back({"media", setup_.media});
  } else {
    // The page as it was set up (grown to fit), in the size form every queue reads.
    const QSizeF page = printer_->pageLayout().fullRect(QPageLayout::Inch).size();
    char size[64];
    std::snprintf(size, sizeof size, "Custom.%.4gx%.4gin", page.width(), page.height());
    options.push_back({"media", size});
  }
  if (!setup_.mediaSource.empty()) options.push_back({"media-source", setup_.mediaSource});
  return options;
}

bool QtPrintDevice::StartDocument() {
  if (!printer_) return false;
  refused_ = false;
  painter_ = std::make_unique<QPainter>();
  if (painter_->begin(printer_.get())) return true;
  painter_.reset();
  return false;
}

bool QtPrintDevice::Draw(const print::PageOp& op) {
  if (!painter_ || !painter_->isActive()) return false;
  const double dpi = printer_->resolution();
  if (op.kind == print::PageOp::kEllipse) {
    // The line width is in the printer's dots, so the mark prints as heavy as it was meant.
    const int dots = setup_.dotsPerInch > 0 ? setup_.dotsPerInch : print::kAssumedDotsPerInch;
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, op.lineWidth * dpi / dots));
    painter_->setPen(pen);
    painter_->setBrush(Qt::NoBrush);
    painter_->drawEllipse(QPointF(op.x * dpi, op.y * dpi), op.radiusX * dpi, op.radiusY * dpi);
    return true;
  }
  painter_->setPen(Qt::black);
  painter_->setFont(RecordFont(Q(op.font.name), op.font.points));
  // The position is the top-left corner of the text, as on the form's grid.
  const QRectF at(op.x * dpi, op.y * dpi, 100 * dpi, 10 * dpi);
  painter_->drawText(at, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | Qt::TextSingleLine, Q(op.text));
  return true;
}

bool QtPrintDevice::NewPage() { return printer_ && painter_ && printer_->newPage(); }

bool QtPrintDevice::EndDocument() {
  if (!painter_) return false;
  const bool ended = painter_->end();
  painter_.reset();
  if (!ended || printer_->printerState() == QPrinter::Error || printer_->printerState() == QPrinter::Aborted)
    return false;
  if (!document_) return true;
  // The page counts as printed only when the queue took the job.
  answer_ = print::SubmitDocument(setup_.printer, U8(document_->fileName()), U8(printer_->docName()), JobOptions());
  refused_ = !answer_.accepted;
  return answer_.accepted;
}

void QtPrintDevice::AbortDocument() {
  if (!painter_) return;
  printer_->abort();
  painter_->end();
  painter_.reset();
}

std::string QtPrintDevice::RefusalMessage() const {
  return refused_ ? print::NotAcceptedMessage(setup_.printer, answer_) : std::string();
}

}  // namespace krt::ui
