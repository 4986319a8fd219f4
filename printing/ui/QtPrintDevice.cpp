#include "printing/ui/QtPrintDevice.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <cstdio>

#include "common/ui/QtText.h"
#include "common/ui/ScreenFonts.h"

namespace krt::ui {
namespace {

// Positions are drawn at this many device units to the inch.
constexpr int kResolution = 1200;

// A page of the size with no margins: the painter's origin is the paper's corner.
QPageLayout LayoutOf(double widthInches, double heightInches, const QString& name) {
  QPageLayout layout(QPageSize(QSizeF(widthInches, heightInches), QPageSize::Inch, name, QPageSize::ExactMatch),
                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
  layout.setMode(QPageLayout::FullPageMode);
  return layout;
}

}  // namespace

QtPrintDevice::QtPrintDevice() = default;

QtPrintDevice::~QtPrintDevice() { AbortDocument(); }

bool QtPrintDevice::Open(const print::PageSetup& setup) {
  AbortDocument();
  setup_ = setup;
  refused_ = false;
  answer_ = {};
  writer_.reset();
  QString path;
  if (!setup.pdfPath.empty()) {
    document_.reset();
    path = Q(setup.pdfPath);
  } else {
    if (setup.printer.empty()) return false;
    // The queue gets the document as a PDF of the page, drawn edge to edge; its own
    // margins are the options dialog's concern, not a reason to refuse the page.
    document_ = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/waybill-XXXXXX.pdf"));
    if (!document_->open()) return false;
    document_->close();
    path = document_->fileName();
  }
  writer_ = std::make_unique<QPdfWriter>(path);
  writer_->setResolution(kResolution);
  writer_->setTitle(Q(print::WaybillForm().name));
  writer_->setCreator(Q(print::WaybillForm().name));
  const QString pageName = setup.media.empty() ? Q(print::WaybillForm().name) : Q(setup.media);
  return writer_->setPageLayout(LayoutOf(setup.width, setup.height, pageName));
}

bool QtPrintDevice::SetPaperTwips(int width, int height) {
  if (!writer_) return false;
  return writer_->setPageLayout(LayoutOf(width / 1440.0, height / 1440.0, writer_->pageLayout().pageSize().name()));
}

double QtPrintDevice::PaperWidthTwips() {
  return writer_ ? writer_->pageLayout().fullRect(QPageLayout::Inch).width() * 1440 : 0;
}
double QtPrintDevice::PaperHeightTwips() {
  return writer_ ? writer_->pageLayout().fullRect(QPageLayout::Inch).height() * 1440 : 0;
}

print::PrintableArea QtPrintDevice::Area() {
  if (!writer_) return {};
  const QRectF page = writer_->pageLayout().paintRect(QPageLayout::Inch);
  return {page.width(), page.height()};
}

print::SpoolOptions QtPrintDevice::JobOptions() const {
  print::SpoolOptions options;
  if (!writer_) return options;
  if (!setup_.media.empty()) {
    options.push_back({"media", setup_.media});
  } else {
    // The page as it was set up (grown to fit), in the size form every queue reads.
    const QSizeF page = writer_->pageLayout().fullRect(QPageLayout::Inch).size();
    char size[64];
    std::snprintf(size, sizeof size, "Custom.%.4gx%.4gin", page.width(), page.height());
    options.push_back({"media", size});
  }
  if (!setup_.mediaSource.empty()) options.push_back({"media-source", setup_.mediaSource});
  return options;
}

bool QtPrintDevice::StartDocument() {
  if (!writer_) return false;
  refused_ = false;
  painter_ = std::make_unique<QPainter>();
  if (painter_->begin(writer_.get())) return true;
  painter_.reset();
  return false;
}

bool QtPrintDevice::Draw(const print::PageOp& op) {
  if (!painter_ || !painter_->isActive()) return false;
  const double dpi = writer_->resolution();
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

bool QtPrintDevice::NewPage() { return writer_ && painter_ && writer_->newPage(); }

bool QtPrintDevice::EndDocument() {
  if (!painter_) return false;
  const bool ended = painter_->end();
  painter_.reset();
  if (!ended) return false;
  if (!document_) return true;
  // The page counts as printed only when the queue took the job.
  answer_ = print::SubmitDocument(setup_.printer, U8(document_->fileName()), print::WaybillForm().name, JobOptions());
  refused_ = !answer_.accepted;
  return answer_.accepted;
}

void QtPrintDevice::AbortDocument() {
  // A document dropped half made is closed and never handed to a queue.
  if (!painter_) return;
  painter_->end();
  painter_.reset();
}

std::string QtPrintDevice::RefusalMessage() const {
  return refused_ ? print::NotAcceptedMessage(setup_.printer, answer_) : std::string();
}

}  // namespace krt::ui
