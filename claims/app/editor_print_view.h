// Printing from the claim editor's window: Print Setup keeping one printer
// configuration, Print and direct print through the print-summary dialog,
// high quality drawn with a QPainter on the printer, draft delivered as one
// raw job at the end, and the print preview. The pages come from the
// printing model of claims/editor.
#pragma once

#include <QPainter>

#include <functional>
#include <memory>
#include <string>

#include "claims/editor/editor_print.h"
#include "claims/editor/print_summary.h"

class QPaintDevice;
class QPrinter;

namespace corvix::app {

// A page of the printing model drawn with a QPainter: Courier New sized so
// that a line's whole text height and the average character width are the
// ones asked for, text passed through the Windows-1252 codec.
class QtPrintCanvas final : public PrintCanvas {
public:
    explicit QtPrintCanvas(QPainter& painter);

    PrintArea Area() const override;
    PrintTextMetrics SelectFont(PrintFontKind kind, PrintFontRequest request) override;
    int32_t TextWidth(std::string_view text) override;
    void FillRect(const EditorRect& rect, int32_t grey) override;
    void DrawText(int32_t x, int32_t y, std::string_view text) override;
    void DrawBox(const EditorRect& rect, int32_t grey) override;

private:
    QPainter& painter_;
    int32_t ascent_ = 0;
};

// The font of a printed page on a device: the request's text height and
// average character width as closely as the face allows.
QFont PrintFontFor(PrintFontRequest request, QPaintDevice* device);

enum class PrintMode { Print, Direct, Preview };

class CEditorPrinter {
public:
    // The dialogs a print request shows; tests replace them.
    struct Dialogs {
        // The print-summary dialog; true on OK.
        std::function<bool(CPrintSummary&)> askWhat;
        // The printer dialog of Print; true to print.
        std::function<bool(QPrinter&)> confirmPrinter;
        // Print Setup's dialog over the kept configuration; true on OK.
        std::function<bool(QPrinter&)> setup;
        // The preview: calls `paint` for every rendering it needs.
        std::function<void(QPrinter&, const std::function<void(QPrinter*)>& paint)> preview;
    };

    CEditorPrinter(CEditorDoc& doc, EditorViews* views);
    ~CEditorPrinter();

    // Print Setup: the first time a configuration is made and shown, and
    // dropped again on Cancel; later the kept one is shown.
    void PrintSetup();
    // Print, direct print or preview of what the print-summary dialog
    // chooses; nothing when it is cancelled.
    void Print(PrintMode mode);

    // Paints one whole job onto a device: `newPage` is called between
    // pages. Draft text is collected into `draft`. The pages printed.
    int32_t PaintJob(const PrintChoice& choice, int32_t pageCount, QPaintDevice* device,
                     const std::function<void()>& newPage, std::string& draft);

    Dialogs& UseDialogs() { return dialogs_; }
    // The kept Print Setup configuration, or null.
    QPrinter* SetupPrinter() const { return setup_.get(); }
    // Whether the last draft job reached its printer or file.
    bool LastDraftDelivered() const { return lastDraftDelivered_; }

private:
    std::unique_ptr<QPrinter> JobPrinter() const;

    CEditorDoc& doc_;
    EditorViews* views_;
    Dialogs dialogs_;
    std::unique_ptr<QPrinter> setup_;
    bool lastDraftDelivered_ = false;
};

// The printer's device name as the print-summary dialog shows it.
std::string PrinterDeviceName(const QPrinter& printer);

} // namespace corvix::app
