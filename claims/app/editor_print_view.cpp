/*
 * Runs a print request from the dialogs to the printer, the preview or a draft text. Print makes a
 * printer for the job from the kept setup, asks what to print and counts the pages; PaintJob then
 * has the printing model produce them. High-quality pages go through QtPrintCanvas, which turns
 * the model's rectangles and text positions into QPainter calls, while draft pages collect in a
 * string that is delivered once at the end. The dialogs are replaceable functions, and an empty
 * one counts as a cancelled dialog.
 */
#include "editor_print_view.h"

#include <QAbstractPrintDialog>
#include <QFile>
#include <QFontMetrics>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <algorithm>

#include "claims/editor/draft_printer.h"
#include "print_summary_view.h"
#include "qt_text.h"

namespace corvix::app {
namespace {

// Print asks for the whole job: there is no selection and no page range,
// since the pages come in the job's own order.
void LimitPrintDialog(QPrintDialog& dialog) {
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
}

CEditorPrinter::Dialogs QtDialogs() {
    CEditorPrinter::Dialogs d;
    d.askWhat = [](CPrintSummary& model) {
        CPrintSummaryView dialog(model);
        return dialog.exec() == QDialog::Accepted;
    };
    d.confirmPrinter = [](QPrinter& printer) {
        QPrintDialog dialog(&printer);
        LimitPrintDialog(dialog);
        return dialog.exec() == QDialog::Accepted;
    };
    d.setup = [](QPrinter& printer) {
        QPrintDialog dialog(&printer);
        dialog.setWindowTitle("Print Setup");
        LimitPrintDialog(dialog);
        return dialog.exec() == QDialog::Accepted;
    };
    d.preview = [](QPrinter& printer, const std::function<void(QPrinter*)>& paint) {
        QPrintPreviewDialog dialog(&printer);
        // Capturing the reference is enough, since exec returns only when the preview is closed
        // and the dialog is then destroyed.
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&paint](QPrinter* p) { paint(p); });
        dialog.exec();
    };
    return d;
}

// A job starts from the kept Print Setup configuration: its printer or
// file, its paper and its options.
void CopyPrinterSettings(const QPrinter& from, QPrinter& to) {
    // A printer name belongs to native output only; for a file format such as PDF the format is
    // copied instead.
    if (from.outputFormat() == QPrinter::NativeFormat)
        to.setPrinterName(from.printerName());
    else
        to.setOutputFormat(from.outputFormat());
    to.setOutputFileName(from.outputFileName());
    to.setPageLayout(from.pageLayout());
    to.setColorMode(from.colorMode());
    to.setDuplex(from.duplex());
    to.setCopyCount(from.copyCount());
    to.setFullPage(from.fullPage());
}

} // namespace

QFont PrintFontFor(PrintFontRequest request, QPaintDevice* device) {
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    const int height = std::max(request.height, 1);
    font.setPixelSize(height);
    // The request is the whole line height, as the printer's font mapper
    // takes it; a face taller than its pixel size is made smaller.
    int measured = QFontMetrics(font, device).height();
    if (measured > height) {
        // Scales by the measured excess: if 40 is asked for and the face measures 46, the size
        // becomes 40 * 40 / 46 = 34. Font heights do not scale evenly, so up to eight steps of one
        // pixel follow while it is still too tall. A face that is too low is not enlarged.
        font.setPixelSize(std::max(1, font.pixelSize() * height / measured));
        measured = QFontMetrics(font, device).height();
        for (int i = 0; i < 8 && measured > height && font.pixelSize() > 1; ++i) {
            font.setPixelSize(font.pixelSize() - 1);
            measured = QFontMetrics(font, device).height();
        }
    }
    if (request.width > 0) {
        const int average = QFontMetrics(font, device).averageCharWidth();
        // Stretch is a percentage of the normal width: 15 asked for with an average of 20 gives
        // 75. It is measured after the height is settled, because a change of size changes the
        // average too.
        if (average > 0) font.setStretch(std::clamp(100 * request.width / average, 1, 4000));
    }
    return font;
}

QtPrintCanvas::QtPrintCanvas(QPainter& painter) : painter_(painter) {}

PrintArea QtPrintCanvas::Area() const {
    QPaintDevice* device = painter_.device();
    return {device->width(), device->height()};
}

// The kind plays no part here; the request alone makes the font. The ascent is kept for DrawText,
// so a font must be selected before text is drawn.
PrintTextMetrics QtPrintCanvas::SelectFont(PrintFontKind, PrintFontRequest request) {
    const QFont font = PrintFontFor(request, painter_.device());
    painter_.setFont(font);
    const QFontMetrics fm(font, painter_.device());
    ascent_ = fm.ascent();
    return {fm.averageCharWidth(), fm.height()};
}

// Measures with the painter's current font, the one last given to SelectFont.
int32_t QtPrintCanvas::TextWidth(std::string_view text) {
    return QFontMetrics(painter_.font(), painter_.device()).horizontalAdvance(ToQt(text));
}

void QtPrintCanvas::FillRect(const EditorRect& r, int32_t grey) {
    painter_.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top),
                      QColor(grey, grey, grey));
}

void QtPrintCanvas::DrawText(int32_t x, int32_t y, std::string_view text) {
    painter_.setPen(Qt::black);
    // The caller gives the top of the line but QPainter places text by its baseline, hence the
    // added ascent.
    painter_.drawText(QPoint(x, y + ascent_), ToQt(text));
}

void QtPrintCanvas::DrawBox(const EditorRect& r, int32_t grey) {
    painter_.save();
    painter_.setPen(QPen(QColor(grey, grey, grey), 0));
    painter_.setBrush(Qt::NoBrush);
    // The outline of drawRect reaches one pixel past the given width and height. With left 10 and
    // right 20 the width is 9 and the line covers columns 10 to 19, inside the rectangle.
    painter_.drawRect(QRect(r.left, r.top, r.right - r.left - 1, r.bottom - r.top - 1));
    painter_.restore();
}

std::string PrinterDeviceName(const QPrinter& printer) {
    return FromQt(printer.printerName());
}

CEditorPrinter::CEditorPrinter(CEditorDoc& doc, EditorViews* views)
    : doc_(doc), views_(views), dialogs_(QtDialogs()) {}

CEditorPrinter::~CEditorPrinter() = default;

// Each job gets a printer of its own, so choices made in the Print dialog do not change the kept
// setup.
std::unique_ptr<QPrinter> CEditorPrinter::JobPrinter() const {
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (setup_) CopyPrinterSettings(*setup_, *printer);
    return printer;
}

void CEditorPrinter::PrintSetup() {
    const bool first = setup_ == nullptr;
    if (first) setup_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    const bool ok = dialogs_.setup && dialogs_.setup(*setup_);
    // Cancel drops only a configuration made by this call; an earlier one is kept.
    if (!ok && first) setup_.reset();
}

int32_t CEditorPrinter::PaintJob(const PrintChoice& choice, int32_t pageCount, QPaintDevice* device,
                                 const std::function<void()>& newPage, std::string& draft) {
    // The record of printed pages is new for each call, because a preview may paint the same job
    // many times.
    PrintDone done;
    BeginPrintJob(doc_, done);
    QPainter painter;
    std::unique_ptr<QtPrintCanvas> canvas;
    // Without a device or high quality the canvas stays null and the pages are produced as draft
    // text. A painter that cannot begin ends the job with 0 pages.
    if (choice.highQuality && device != nullptr) {
        if (!painter.begin(device)) return 0;
        canvas = std::make_unique<QtPrintCanvas>(painter);
    }
    const int32_t printed = RunPrintPages(views_, doc_, canvas.get(), choice, done, pageCount,
                                          draft, [&](int32_t page) {
                                              // Page 1 is already open once the painter has begun,
                                              // so a new page is asked for from page 2 on.
                                              if (page > 1 && canvas != nullptr && newPage)
                                                  newPage();
                                          });
    if (painter.isActive()) painter.end();
    return printed;
}

void CEditorPrinter::Print(PrintMode mode) {
    if (doc_.Claim() == nullptr) return;
    std::unique_ptr<QPrinter> printer = JobPrinter();
    CPrintSummary what;
    what.label = CPrintSummary::LabelFor(PrinterDeviceName(*printer));
    if (!dialogs_.askWhat || !dialogs_.askWhat(what)) return;
    const PrintSummaryChecks& v = what.values;
    const PrintChoice choice{v.allClaims, v.activeClaim, v.summaryFile, v.highQuality};
    // Counted once, before the preview or the job, and passed to every painting of it.
    const int32_t count = CountPrintPages(doc_, choice);

    if (mode == PrintMode::Preview) {
        // A preview shows the high-quality pages; draft text is never sent
        // from a preview.
        if (dialogs_.preview)
            dialogs_.preview(*printer, [&](QPrinter* target) {
                // PaintJob needs a string for draft text; a preview throws it away.
                std::string ignored;
                PaintJob(
                    choice, count, target, [target] { target->newPage(); }, ignored);
            });
        return;
    }
    // Direct printing skips the printer dialog and goes to the printer as it was set up.
    if (mode == PrintMode::Print && !(dialogs_.confirmPrinter && dialogs_.confirmPrinter(*printer)))
        return;
    std::string draft;
    if (choice.highQuality) {
        QPrinter* target = printer.get();
        PaintJob(
            choice, count, target, [target] { target->newPage(); }, draft);
        return;
    }
    // The null device selects draft output, so no painter is started on the printer; it only
    // supplies the name and file for delivery.
    PaintJob(choice, count, nullptr, {}, draft);
    // Set by draft jobs alone: after a high-quality job, a preview or a cancelled request it still
    // tells of the draft before.
    lastDraftDelivered_ = DeliverDraft(draft, FromQt(printer->printerName()),
                                       QFile::encodeName(printer->outputFileName()).toStdString());
}

} // namespace corvix::app
