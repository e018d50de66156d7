// The report viewer's window: a text document shown in a plain text widget
// inside a document window of the main window. Bytes reach the widget
// through the Windows-1252 conversion only; the file's CR LF line ends come
// back on save. Key and mouse presses report the caret's line and column
// before they take effect; printing puts the page setup's header and footer
// on every page.
#pragma once

#include <QDialog>
#include <QPlainTextEdit>

#include <functional>
#include <string>
#include <string_view>

#include "page_setup.h"
#include "tolvane_doc.h"
#include "viewer_settings.h"

class QLineEdit;
class QPrinter;

namespace corvix::app {

// What a viewer window tells the program around it.
struct ViewerHost {
    // The caret's line and column, from 0.
    std::function<void(int line, int column)> reportPosition;
    // The window got the focus.
    std::function<void()> focused;
};

class CTolvaneView final : public QPlainTextEdit {
public:
    CTolvaneView(ViewerSettings& settings, CPageSetupDlg& pages, ViewerHost host);

    CTolvaneDoc& Document() { return doc_; }

    // Reads the file into the widget; false when it cannot be read.
    bool LoadFile(std::string_view path);
    // Writes the widget's text with CR LF line ends; false on failure.
    bool SaveFile(std::string_view path);
    // The widget's text as the file's bytes.
    std::string FileBytes() const;

    // Word wrap on or off, keeping the text, the caret and the focus; the
    // process-wide setting follows.
    void SetWordWrap(bool on);
    bool WordWrap() const { return lineWrapMode() != QPlainTextEdit::NoWrap; }
    // Tab stops in dialog units (4 per character); the process-wide setting
    // follows.
    void SetTabStops(int32_t dialogUnits);
    int32_t TabStops() const { return tabStops_; }
    // The display font; the process-wide setting follows.
    void SetDisplayFont(const QFont& font);

    // The caret's (selection start's) line and column, from 0.
    std::pair<int, int> CaretPosition() const;

    // Prints every page with the page setup's header and footer; the path
    // (or the title) names the file in them.
    void PrintTo(QPrinter& printer);
    // Asks about portrait mode for an insurance report first; false when
    // the user said No.
    bool ConfirmOrientation(const QPrinter& printer) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void ReportPosition();
    void ApplyTabStops();

    ViewerSettings& settings_;
    CPageSetupDlg& pages_;
    ViewerHost host_;
    CTolvaneDoc doc_;
    int32_t tabStops_;
};

// Paints a text over the printer's pages: each page's header at the top with
// a rule under it, its footer at the bottom with a rule over it, the text
// between, wrapped at the page's width, with tab stops every `tabCharacters`
// characters.
void PrintReportText(QPrinter& printer, const QString& text, const QFont& font, int tabCharacters,
                     const std::function<QString(int page)>& header,
                     const std::function<QString(int page)>& footer);

// "Set Tab Stops": a whole number of characters from 1 to 16.
class CSetTabStopsView final : public QDialog {
public:
    CSetTabStopsView(int characters, QWidget* parent = nullptr);
    int Characters() const { return characters_; }
    QLineEdit* Field() const { return field_; }
    void accept() override;

private:
    QLineEdit* field_;
    int characters_;
};

// The page setup dialog over its object: OK takes the fields, Cancel leaves
// them.
class CPageSetupDlgView final : public QDialog {
public:
    CPageSetupDlgView(CPageSetupDlg& model, QWidget* parent = nullptr);
    void accept() override;

private:
    CPageSetupDlg& model_;
    CPageSetupDlg::Fields fields_;
};

} // namespace corvix::app
