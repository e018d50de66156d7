// The claim editor's window: a document window holding a vertical splitter
// with the claim view above (the current page drawn as the printed form,
// every field outlined, the selected or erroneous field inverted, and the
// in-place edit box) and the summary pane below (the processing summary
// drawn from the claim's summary window, with the selected error's lines
// inverted). Both panes are thin Qt classes over CEditorDoc and the
// geometry rules of claims/editor; text passes the Windows-1252 codec only
// where it is drawn or typed.
#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QLineEdit>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "claims/editor/editor_doc.h"
#include "claims/editor/editor_geometry.h"
#include "log_font.h"

class QSplitter;

namespace corvix::app {

class CEditorView;
class CEditorErrorView;
class CFindDlgView;
class CEditorPrinter;

// The document font as a QFont: the face by name, the height in pixels,
// always fixed pitch.
QFont ToQFont(const EditorFont& font);
// The metrics the panes lay out with: average character width, text height
// and leading in pixels.
EditorMetrics MetricsOf(const QFont& font);

// Chooses a font for Set Font, starting from `from`; nothing on Cancel. The
// program opens a font dialog limited to monospaced fonts.
using FontChooser = std::function<std::optional<QFont>(const QFont& from)>;

// The in-place edit box over a field: frameless, at most N characters, with
// zero margins unless the field is one character long. Enter, Escape, the
// loss of the focus and a click outside it all write its text into the page
// lines; there is no way to leave it without applying.
class CEditorChangeDlg final : public QLineEdit {
public:
    CEditorChangeDlg(CEditorView* view, CClaim* claim, int32_t line, int32_t column,
                     int32_t length);
    // Writes the text into the page lines (once) and ends the box.
    void Apply();
    bool Applied() const { return applied_; }
    bool ZeroMargins() const { return zeroMargins_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    CEditorView* view_;
    CClaim* claim_;
    int32_t line_, column_, length_;
    bool applied_ = false;
    bool zeroMargins_ = false;
};

// What both panes share: the document, the other pane and the window's
// commands.
class EditorPanes {
public:
    virtual ~EditorPanes() = default;
    virtual CEditorDoc& Doc() = 0;
    virtual CEditorView* ClaimPane() = 0;
    virtual CEditorErrorView* SummaryPane() = 0;
    // Reprocess: write back, move back, close without asking, run.
    virtual void Reprocess() = 0;
    virtual const FontChooser& ChooseFont() = 0;
    // Every pane repaints now.
    virtual void RepaintAll() = 0;
};

// The key handling of both panes; false for a key they leave to the
// default handling.
bool HandleEditorKey(EditorPanes& panes, int qtKey);

// What both panes do alike: a scroll area over the document that takes the
// focus by tab and click, hands its keys to HandleEditorKey, shows the
// editor toolbar when it gets the focus and turns a left-button release into
// ClickAt.
class EditorScrollPane : public QAbstractScrollArea {
public:
    // A click of the user at a point of the viewport (left button up).
    virtual void ClickAt(const QPoint& point) = 0;
    void ScrollBy(int dy);
    const EditorMetrics& Metrics() const { return metrics_; }

protected:
    EditorScrollPane(EditorPanes& panes, QWidget* parent);
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    // Set Font's choice, started from this pane's font; nothing on Cancel or
    // without a chooser.
    std::optional<QFont> AskFont();

    EditorPanes& panes_;
    EditorMetrics metrics_;
};

class CEditorView final : public EditorScrollPane {
public:
    CEditorView(EditorPanes& panes, QWidget* parent = nullptr);
    ~CEditorView() override;

    // Reads "EditorFont", names the window "ClaimView", takes the metrics,
    // sets the scroll range and selects record 0.
    void InitialUpdate();

    // The field under the point is selected and its box opens; none between
    // fields.
    void ClickAt(const QPoint& point) override;
    // Opens the box on the selected field (a double click).
    void OpenFieldEditor();
    // Set Font: the chosen font (at most 20 pixels) replaces the document's;
    // "EditorFont" is written also on Cancel.
    void SetFontCommand();

    int32_t SelectedField() const { return selected_; }
    void ClearSelectedField() { selected_ = -1; }
    CEditorChangeDlg* EditBox() const { return box_; }
    const LogFont& SavedFont() const { return saved_; }
    ScrollPosition Scroll() const;
    void SetScroll(ScrollPosition p);
    // Takes the document font's metrics and sets the scroll range again.
    void Relayout();
    // The box ended: it goes away later, outside its own event.
    void BoxEnded();
    // Applies the open box's text and ends the box; nothing without one.
    void EndBox();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void Invert(class QPainter& painter, int32_t record, bool scrollTo);

    int32_t selected_ = -1;
    LogFont saved_;
    CEditorChangeDlg* box_ = nullptr;
};

class CEditorErrorView final : public EditorScrollPane {
public:
    CEditorErrorView(EditorPanes& panes, QWidget* parent = nullptr);

    // Sets the navigation flags, names the window "SummaryView", counts the
    // summary's lines and sets the scroll range.
    void InitialUpdate();

    // The document takes the summary line under the point.
    void ClickAt(const QPoint& point) override;
    // Set Font from this pane: the document's font changes, the profile
    // stays.
    void SetFontCommand();
    // The search mark of the find dialog; column -1 clears it.
    void SetSearchMark(int32_t column, int32_t line, int32_t length);

    int32_t LineCount() const { return lines_; }
    int32_t TextOffset() const;
    SummaryScroll ScrollState() const;
    // Takes the metrics and sets the scroll range again.
    void Relayout();
    // The pane repaints without scrolling to the selected error (its own
    // click).
    void SetHoldScroll(bool hold) { holdScroll_ = hold; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void OnScroll();

    int32_t lines_ = 0;
    int32_t markColumn_ = -1, markLine_ = -1, markLength_ = -1;
    bool holdScroll_ = false;
};

// The editor's document window: the splitter with both panes over the
// document it owns.
class CEdChild final : public QWidget, public EditorPanes, public EditorViews {
public:
    CEdChild(std::unique_ptr<CEditorDoc> doc, FontChooser chooseFont, QWidget* parent = nullptr);
    ~CEdChild() override;

    // Runs an editor command; false for one it does not handle.
    bool Command(int command);
    // Called once the window stands in the document area: both panes'
    // initial updates.
    void InitialUpdate();
    // Whether this is the window's first activation (and clears the mark).
    bool TakeFirstActivation();
    // What Reprocess calls once the document is closed: ends the window.
    void SetCloseWindow(std::function<void()> close) { closeWindow_ = std::move(close); }

    // ---- EditorPanes -----------------------------------------------------------
    CEditorDoc& Doc() override { return *doc_; }
    CEditorView* ClaimPane() override { return claim_; }
    CEditorErrorView* SummaryPane() override { return summary_; }
    void Reprocess() override;
    const FontChooser& ChooseFont() override { return chooseFont_; }

    // ---- EditorViews ------------------------------------------------------------
    void ClearSelectedField() override;
    void RepaintAll() override;

    QSplitter* Splitter() const { return splitter_; }
    // The Find dialog, hidden until the Find command shows it.
    CFindDlgView* FindDialog() const { return find_; }
    // Printing from either pane, with the Print Setup configuration kept
    // while the window lives.
    CEditorPrinter& Printing() { return *printer_; }

private:
    std::unique_ptr<CEditorDoc> doc_;
    std::unique_ptr<CEditorPrinter> printer_;
    FontChooser chooseFont_;
    QSplitter* splitter_ = nullptr;
    CEditorView* claim_ = nullptr;
    CEditorErrorView* summary_ = nullptr;
    CFindDlgView* find_ = nullptr;
    std::function<void()> closeWindow_;
    bool firstActivation_ = true;
};

} // namespace corvix::app
