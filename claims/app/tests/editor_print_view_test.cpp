// Printing from the claim editor's window over the processed day: the pages
// painted on a recording paint device, the Print command opening the
// print-summary dialog with the printer's name, Print Setup keeping its
// configuration, a high-quality job through PDF read back with pdftotext, a
// draft job into a file target, and the preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextItem>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app_profile.h"
#include "claims/editor/editor_print.h"
#include "claims/shell/shell_state.h"
#include "editor_fixture.h"
#include "editor_print_view.h"
#include "editor_views.h"
#include "hold_for_looking.h"
#include "main_frame.h"
#include "platform/process/process.h"
#include "print_summary_view.h"
#include "qt_text.h"

namespace corvix::app {
namespace {

// What a page received: text items with their baseline points and fonts,
// and rectangles with the pen and brush they were drawn with.
struct PaintedText {
    int page = 0;
    QPointF at;
    QString text;
    QFont font;
};
struct PaintedRect {
    int page = 0;
    QRectF rect;
    QPen pen;
    QBrush brush;
};

class RecordingEngine final : public QPaintEngine {
public:
    RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
        if (state.state() & QPaintEngine::DirtyPen) pen_ = state.pen();
        if (state.state() & QPaintEngine::DirtyBrush) brush_ = state.brush();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        texts.push_back({page, p, item.text(), item.font()});
    }
    void drawRects(const QRect* rects, int count) override {
        for (int i = 0; i < count; ++i)
            rects_.push_back({page, QRectF(rects[i]), pen_, brush_});
    }
    void drawRects(const QRectF* rects, int count) override {
        for (int i = 0; i < count; ++i)
            rects_.push_back({page, rects[i], pen_, brush_});
    }
    Type type() const override { return QPaintEngine::User; }

    int page = 0;
    std::vector<PaintedText> texts;
    std::vector<PaintedRect> rects_;

private:
    QPen pen_;
    QBrush brush_;
};

// A 600-dpi sheet that records what is painted on it.
class RecordingDevice final : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    mutable RecordingEngine engine;

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return 4800;
        case PdmHeight:
            return 6400;
        case PdmWidthMM:
            return 203;
        case PdmHeightMM:
            return 271;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 600;
        case PdmNumColors:
            return 256;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(QPaintDevice::devicePixelRatioFScale());
        default:
            return 0;
        }
    }
};

class EditorPrintViewTest : public corvix::testing::EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        Shell().appProfilePath = Path("config/corvix.ini");
        ASSERT_TRUE(CreatePrivateProfile(Shell().appProfilePath));
        auto doc = std::make_unique<CEditorDoc>();
        ASSERT_TRUE(doc->OnOpenDocument(SummaryPath()));
        child_ = std::make_unique<CEdChild>(std::move(doc), FontChooser{});
        CEditorPrinter::Dialogs& d = child_->Printing().UseDialogs();
        // Unless a test says otherwise, every dialog is answered without a
        // window: the print-summary dialog with `choose_`.
        d.askWhat = [this](CPrintSummary& model) {
            labels_.push_back(model.label);
            model.Open();
            for (int control : choose_)
                model.Click(control);
            model.Ok();
            return true;
        };
        d.confirmPrinter = [this](QPrinter&) {
            ++confirms_;
            return true;
        };
        d.setup = [this](QPrinter& printer) {
            if (setupTarget_.empty()) return false;
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(setupTarget_));
            return true;
        };
    }
    void TearDown() override {
        child_.reset();
        EditorFixture::TearDown();
    }
    CEditorDoc& Doc() { return child_->Doc(); }

    std::string Pdftotext(const std::string& pdf) {
        const std::string txt = pdf + ".txt";
        const platform::process::RunResult run =
            platform::process::RunProgramAndWait({"pdftotext", "-layout", pdf, txt});
        EXPECT_TRUE(run.started) << run.error;
        EXPECT_EQ(run.exitCode, 0);
        std::string text;
        platform::fs::ReadFile(txt, text);
        return text;
    }
    // pdftotext spaces out the glyphs of a narrowed font and takes close
    // repeated glyphs ("***") for one overprinted glyph: texts are compared
    // without their blanks and the titles without their stars.
    // Text as compared with what pdftotext reads back: without blanks, and
    // with each run of one character kept once, since pdftotext drops a glyph
    // that overlaps the same glyph beside it in the narrow printer font
    // ("AL11" reads "AL1").
    static std::string Squeezed(std::string text) {
        text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
        text.erase(std::unique(text.begin(), text.end()), text.end());
        return text;
    }

    std::unique_ptr<CEdChild> child_;
    std::vector<int> choose_;
    std::vector<std::string> labels_;
    std::string setupTarget_;
    int confirms_ = 0;
};

TEST_F(EditorPrintViewTest, ThePagesArePaintedWithTheirTitlesWordsBandsAndBoxes) {
    RecordingDevice device;
    const PrintChoice choice{0, 1, 1, 1};
    const int32_t count = CountPrintPages(Doc(), choice);
    std::string draft;
    const int32_t printed = child_->Printing().PaintJob(
        choice, count, &device, [&device] { ++device.engine.page; }, draft);
    EXPECT_EQ(printed, count);
    EXPECT_TRUE(draft.empty());
    const RecordingEngine& e = device.engine;
    ASSERT_EQ(e.page, count - 1);

    auto textsOf = [&e](int page) {
        std::vector<PaintedText> out;
        for (const PaintedText& t : e.texts)
            if (t.page == page) out.push_back(t);
        return out;
    };
    const std::vector<PaintedText> claim = textsOf(0);
    ASSERT_FALSE(claim.empty());
    const QString title = ToQt("*** Claim #1 in File '" + Path("claims/cvx/CLM1.clm") + "' ***");
    EXPECT_EQ(claim.front().text, title);
    EXPECT_TRUE(claim.front().font.fixedPitch());
    const PrintFontRequest request =
        ClaimPrintFont({4800, 6400}, Doc().Claim()->linesPerPage, Doc().Claim()->lineWidth);
    EXPECT_LE(QFontMetrics(claim.front().font, &device).height(), request.height);
    EXPECT_GT(QFontMetrics(claim.front().font, &device).height(), request.height * 3 / 4);
    // Every word of the page's first line is painted.
    for (const LineWord& word : SplitWords(FileLine(clm1_, 0, 1))) {
        EXPECT_TRUE(std::any_of(claim.begin(), claim.end(), [&](const PaintedText& t) {
            return t.text == ToQt(word.text);
        })) << word.text;
    }
    // The page is white, the title's band light grey and centred, the
    // field boxes dark grey.
    bool white = false, band = false, box = false;
    for (const PaintedRect& r : e.rects_) {
        if (r.page != 0) continue;
        if (r.brush.style() == Qt::SolidPattern && r.brush.color() == QColor(255, 255, 255) &&
            r.rect == QRectF(0, 0, 4800, 6400))
            white = true;
        if (r.brush.style() == Qt::SolidPattern && r.brush.color() == QColor(221, 221, 221)) {
            band = true;
            EXPECT_EQ(r.rect.top(), 0);
            EXPECT_NEAR(r.rect.left(), 4800 - r.rect.right(), 2.0);
        }
        if (r.pen.color() == QColor(85, 85, 85) && r.brush.style() == Qt::NoBrush) box = true;
    }
    EXPECT_TRUE(white);
    EXPECT_TRUE(band);
    EXPECT_TRUE(box);

    const std::vector<PaintedText> summary = textsOf(1);
    ASSERT_FALSE(summary.empty());
    EXPECT_EQ(summary.front().text,
              ToQt("*** Page 1 of File '" + Doc().Claim()->summaryPath + "' ***"));
}

TEST_F(EditorPrintViewTest, PrintOpensThePrintSummaryDialogAndCancelPrintsNothing) {
    // The real dialog: its label, High Quality checked at opening, the
    // claim choices excluding each other; then Cancel.
    child_->Printing().UseDialogs().askWhat = [](CPrintSummary& model) {
        CPrintSummaryView dialog(model);
        return dialog.exec() == QDialog::Accepted;
    };
    QString label;
    bool highQuality = false, onlyAll = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = dynamic_cast<CPrintSummaryView*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        label = dialog->Label()->text();
        highQuality = dialog->Box(kPrintHighQuality)->isChecked();
        HoldForLooking();
        dialog->Box(kPrintActiveClaim)->click();
        dialog->Box(kPrintAllClaims)->click();
        onlyAll = dialog->Box(kPrintAllClaims)->isChecked() &&
                  !dialog->Box(kPrintActiveClaim)->isChecked();
        dialog->reject();
    });
    EXPECT_TRUE(child_->Command(kCmdPrint));
    // The default printer's name, or "(no printer)" on a machine without one.
    const QString printer = QPrinterInfo::defaultPrinterName();
    EXPECT_EQ(label, "Printing on: " + (printer.isEmpty() ? QString("(no printer)") : printer));
    EXPECT_TRUE(highQuality);
    EXPECT_TRUE(onlyAll);
    EXPECT_EQ(confirms_, 0);
}

TEST_F(EditorPrintViewTest, PrintSetupKeepsOneConfigurationThatJobsStartFrom) {
    EXPECT_TRUE(child_->Command(kCmdPrintSetup));
    EXPECT_EQ(child_->Printing().SetupPrinter(), nullptr) << "a cancelled first setup is dropped";
    setupTarget_ = Path("job.pdf");
    child_->Command(kCmdPrintSetup);
    QPrinter* kept = child_->Printing().SetupPrinter();
    ASSERT_NE(kept, nullptr);
    setupTarget_.clear();
    child_->Command(kCmdPrintSetup);
    EXPECT_EQ(child_->Printing().SetupPrinter(), kept) << "a later Cancel keeps it";

    // A high-quality job of the active page and the summary, through the
    // printer dialog, into the kept configuration's PDF file.
    choose_ = {kPrintActiveClaim, kPrintSummaryFile};
    EXPECT_TRUE(child_->Command(kCmdPrint));
    EXPECT_EQ(confirms_, 1);
    ASSERT_TRUE(Has("job.pdf"));
    const std::string text = Squeezed(Pdftotext(Path("job.pdf")));
    EXPECT_NE(text.find(Squeezed("Claim #1 in File '" + Path("claims/cvx/CLM1.clm") + "'")),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(Squeezed("Page 1 of File '" + Doc().Claim()->summaryPath + "'")),
              std::string::npos)
        << text;
    const std::string line = FileLine(clm1_, 0, 1);
    const std::string word = SplitWords(line).front().text;
    EXPECT_NE(text.find(Squeezed(word)), std::string::npos) << word;
    const std::string summaryFirst = Read("claims/cvx/" + summaryName_);
    const std::string firstWord =
        SplitWords(summaryFirst.substr(0, summaryFirst.find('\r'))).front().text;
    EXPECT_NE(text.find(Squeezed(firstWord)), std::string::npos) << firstWord;
}

TEST_F(EditorPrintViewTest, DraftGoesIntoTheFileTargetOnceAndAPreviewNeverSendsIt) {
    setupTarget_ = Path("draft.prn");
    child_->Command(kCmdPrintSetup);
    choose_ = {kPrintActiveClaim, kPrintDraft};

    int previews = 0;
    child_->Printing().UseDialogs().preview = [&](QPrinter& printer, const auto& paint) {
        ++previews;
        paint(&printer);
    };
    child_->Command(kCmdPrintPreview);
    EXPECT_EQ(previews, 1);
    EXPECT_FALSE(Has("draft.prn"));

    ApplyFieldText(*Doc().Claim(), editField_.line, editField_.column, editField_.length,
                   "IN MEMORY");
    EXPECT_TRUE(child_->Command(kCmdPrintDirect));
    EXPECT_EQ(confirms_, 0) << "direct print shows no printer dialog";
    EXPECT_TRUE(child_->Printing().LastDraftDelivered());
    std::string expected;
    for (int32_t r = 0; r < Doc().Claim()->linesPerPage; ++r)
        for (char c : Doc().Claim()->PageLineText(r))
            expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_NE(expected.find("IN MEMORY"), std::string::npos);
    EXPECT_EQ(Read("draft.prn"), expected);
}

TEST_F(EditorPrintViewTest, ThePreviewShowsTheClaimPage) {
    choose_ = {kPrintActiveClaim};
    int paints = 0;
    child_->Printing().UseDialogs().preview = [&paints](QPrinter& printer, const auto& paint) {
        QPrintPreviewDialog dialog(&printer);
        QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                         [&paint, &paints](QPrinter* p) {
                             ++paints;
                             paint(p);
                         });
        dialog.resize(900, 800);
        QTimer::singleShot(0, &dialog, [&dialog] {
            HoldForLooking();
            dialog.reject();
        });
        dialog.exec();
    };
    EXPECT_TRUE(child_->Command(kCmdPrintPreview));
    EXPECT_GE(paints, 1);
    // The current page is where it was.
    EXPECT_EQ(Doc().currentPage, 0);
}

} // namespace
} // namespace corvix::app
