#include "printing/ui/QtPrintDevice.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPrintEngine>
#include <QPrinterInfo>

#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"

namespace krt::ui {
namespace {

// Qt's CUPS print engine takes further job options ("name", "value", ...) under this
// key; it is how a job asks for a paper source.
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

QPageSize PageOf(double widthInches, double heightInches, const QString& name) {
  return QPageSize(QSizeF(widthInches, heightInches), QPageSize::Inch, name, QPageSize::ExactMatch);
}

}  // namespace

QtPrintDevice::QtPrintDevice() = default;

QtPrintDevice::~QtPrintDevice() { AbortDocument(); }

bool QtPrintDevice::Open(const print::PageSetup& setup) {
  AbortDocument();
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (!setup.pdfPath.empty()) {
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(Q(setup.pdfPath));
  } else {
    const QString name = Q(setup.printer);
    if (!QPrinterInfo::availablePrinterNames().contains(name)) return false;
    printer_->setPrinterName(name);
    if (printer_->printerName() != name || !printer_->isValid()) return false;
    if (!setup.mediaSource.empty())
      printer_->printEngine()->setProperty(kCupsOptions, QStringList{QStringLiteral("media-source"), Q(setup.mediaSource)});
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

bool QtPrintDevice::StartDocument() {
  if (!printer_) return false;
  painter_ = std::make_unique<QPainter>();
  if (painter_->begin(printer_.get())) return true;
  painter_.reset();
  return false;
}

bool QtPrintDevice::Draw(const print::PageOp& op) {
  if (!painter_ || !painter_->isActive()) return false;
  const double dpi = printer_->resolution();
  if (op.kind == print::PageOp::kEllipse) {
    QPen pen(Qt::black);
    pen.setWidthF(std::max(1.0, std::round(op.lineWidth)));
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
  return ended && printer_->printerState() != QPrinter::Error && printer_->printerState() != QPrinter::Aborted;
}

void QtPrintDevice::AbortDocument() {
  if (!painter_) return;
  printer_->abort();
  painter_->end();
  painter_.reset();
}

}  // namespace krt::ui
