/*
 * Shows a text file in an editable widget, saves it, prints it and runs the two small dialogs for
 * tab stops and page setup. Loading passes the bytes through the document's line-end conversion
 * into the widget, and saving takes the reverse path. The view writes its wrap, tab and font
 * changes into settings shared by reference, while its own tab stops are a copy. Printing lays out
 * the whole text first, then places it line by line, asking callbacks for the header and footer as
 * each page starts.
 */
#include "tolvane_view.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QRadioButton>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <memory>
#include <vector>

#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"
#include "qt_font.h"
#include "qt_text.h"

namespace corvix::app {

// The tab stops are copied, so a later change in another view alters the shared settings but not
// this view. The font is set before the tab stops because their width is measured from it.
CTolvaneView::CTolvaneView(ViewerSettings& settings, CPageSetupDlg& pages, ViewerHost host)
    : settings_(settings), pages_(pages), host_(std::move(host)), tabStops_(settings.tabStops) {
    setLineWrapMode(settings.wordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    setFont(ToQFont(settings.displayFont, kDisplayDpi));
    ApplyTabStops();
    connect(this, &QPlainTextEdit::modificationChanged, this,
            [this](bool changed) { doc_.SetModifiedFlag(changed); });
}

// A failed read returns before anything is touched, so the old text, path and modified mark stay.
bool CTolvaneView::LoadFile(std::string_view path) {
    std::string bytes;
    if (!platform::fs::ReadFile(platform::fs::ResolveCase(path), bytes)) return false;
    setPlainText(ToQt(CTolvaneDoc::WidgetText(bytes)));
    doc_.SetPathName(path);
    document()->setModified(false);
    // The widget signals only a change of its modified state, so the document's mark is also
    // cleared directly in case the two differed.
    doc_.SetModifiedFlag(false);
    return true;
}

std::string CTolvaneView::FileBytes() const {
    // The raw text keeps no-break spaces (the plain text turns them into
    // blanks); its paragraphs end in U+2029.
    QString text = document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return CTolvaneDoc::FileBytes(FromQt(text));
}

// A failed write leaves the modified mark as it was. The document's path is not changed here, so
// saving under a new name needs SetPathName from the caller.
bool CTolvaneView::SaveFile(std::string_view path) {
    if (!platform::fs::WriteFileAtomically(path, FileBytes(), 0644).ok()) return false;
    document()->setModified(false);
    doc_.SetModifiedFlag(false);
    return true;
}

void CTolvaneView::SetWordWrap(bool on) {
    // With nothing to change, the shared setting is left alone too, even if another view has since
    // set it differently.
    if (on == WordWrap()) return;
    // The widget keeps its text, caret and focus across the change.
    setLineWrapMode(on ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    settings_.wordWrap = on ? 1 : 0;
}

void CTolvaneView::SetTabStops(int32_t dialogUnits) {
    tabStops_ = dialogUnits;
    settings_.tabStops = dialogUnits;
    ApplyTabStops();
}

void CTolvaneView::SetDisplayFont(const QFont& font) {
    setFont(font);
    settings_.displayFont = FromQFont(font, kDisplayDpi);
    // The tab distance is held in pixels of the old font, so it has to be worked out again.
    ApplyTabStops();
}

void CTolvaneView::ApplyTabStops() {
    const QFontMetricsF metrics(font());
    // 32 dialog units make 8 characters, so a tab stop falls every 8 blank widths. The division
    // drops a remainder: 30 units give 7.
    setTabStopDistance(CSetTabStops::Characters(tabStops_) * metrics.horizontalAdvance(' '));
}

std::pair<int, int> CTolvaneView::CaretPosition() const {
    const QTextCursor cursor = textCursor();
    // A block is a whole paragraph, so a line that is wrapped on screen still counts as one, and
    // the column runs on across its wrapped rows.
    const QTextBlock block = document()->findBlock(cursor.selectionStart());
    return {block.blockNumber(), cursor.selectionStart() - block.position()};
}

void CTolvaneView::ReportPosition() {
    if (!host_.reportPosition) return;
    const auto [line, column] = CaretPosition();
    host_.reportPosition(line, column);
}

void CTolvaneView::keyPressEvent(QKeyEvent* event) {
    ReportPosition();
    QPlainTextEdit::keyPressEvent(event);
}

void CTolvaneView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        // Only brings the document window to the top.
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
                sub->raise();
                break;
            }
        // The base class does not get a right press.
        return;
    }
    if (event->button() == Qt::LeftButton) ReportPosition();
    QPlainTextEdit::mousePressEvent(event);
}

void CTolvaneView::mouseReleaseEvent(QMouseEvent* event) {
    // The press was reported before the caret moved, so this report is the one that can carry the
    // clicked position.
    if (event->button() == Qt::LeftButton) ReportPosition();
    QPlainTextEdit::mouseReleaseEvent(event);
}

void CTolvaneView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    // The title is taken anew at each focus, which picks up a document renamed since the last one.
    setWindowTitle(ToQt(doc_.Title()));
    if (host_.focused) host_.focused();
}

bool CTolvaneView::ConfirmOrientation(const QPrinter& printer) const {
    const bool landscape = printer.pageLayout().orientation() == QPageLayout::Landscape;
    if (!AsksAboutPortrait(doc_.PathName(), landscape)) return true;
    using platform::prompt::Answer;
    // Any answer other than Yes counts as a refusal.
    return ShellPrompter().Ask(kPortraitQuestion, "", platform::prompt::Buttons::YesNo,
                               platform::prompt::Icon::Question) == Answer::Yes;
}

void CTolvaneView::PrintTo(QPrinter& printer) {
    const std::string name = doc_.PathName().empty() ? doc_.Title() : doc_.PathName();
    // The font is converted at the printer's own resolution, not the display's, so its size suits
    // the page.
    const QFont font = ToQFont(settings_.printerFont, printer.resolution());
    PrintReportText(
        printer, toPlainText(), font, CSetTabStops::Characters(tabStops_),
        [&](int page) { return ToQt(pages_.FormatHeader(0, name, page)); },
        [&](int page) { return ToQt(pages_.FormatFooter(0, name, page)); });
}

// Works in device pixels throughout. If the painter cannot start, nothing is printed and the
// caller is not told.
void PrintReportText(QPrinter& printer, const QString& text, const QFont& baseFont,
                     int tabCharacters, const std::function<QString(int page)>& header,
                     const std::function<QString(int page)>& footer) {
    QPainter painter;
    if (!painter.begin(&printer)) return;
    // Binding the font to the printer makes the metrics, the layouts and the painter agree on
    // sizes; screen metrics would break lines at the wrong places.
    const QFont font(baseFont, &printer);
    painter.setFont(font);
    const QFontMetricsF metrics(font, &printer);
    const QRectF page = printer.pageLayout().paintRectPixels(printer.resolution());
    const qreal width = page.width();
    const qreal height = page.height();
    const qreal line = metrics.lineSpacing();

    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(tabCharacters * metrics.horizontalAdvance(' '));
    // Held by pointer because a QTextLayout can be neither copied nor moved.
    std::vector<std::unique_ptr<QTextLayout>> layouts;
    const QStringList paragraphs = text.split('\n');
    for (const QString& paragraph : paragraphs) {
        auto layout = std::make_unique<QTextLayout>(paragraph, font, &printer);
        layout->setTextOption(option);
        layout->beginLayout();
        // Each line needs its width before the next is created, since the width decides where the
        // next one begins. An empty paragraph still yields one line, which keeps blank lines in
        // print.
        for (QTextLine l = layout->createLine(); l.isValid(); l = layout->createLine())
            l.setLineWidth(width);
        layout->endLayout();
        layouts.push_back(std::move(layout));
    }
    // A last line end does not start another printed line.
    if (layouts.size() > 1 && paragraphs.back().isEmpty()) layouts.pop_back();

    int pageNumber = 1;
    qreal y = 0;
    qreal bottom = height;
    // Reads pageNumber, so the number must be raised before the call. An empty header or footer
    // takes no room and draws no rule.
    const auto startPage = [&] {
        const QString head = header(pageNumber);
        const QString foot = footer(pageNumber);
        y = 0;
        bottom = height;
        if (!head.isEmpty()) {
            painter.drawText(QPointF(0, metrics.ascent()), head);
            // With a line spacing of 40, the rule lies at 50 and the text starts at 60.
            const qreal rule = line + line / 4;
            painter.drawLine(QPointF(0, rule), QPointF(width, rule));
            y = rule + line / 4;
        }
        if (!foot.isEmpty()) {
            painter.drawText(QPointF(0, height - line + metrics.ascent()), foot);
            // With a height of 1000 and a spacing of 40, the rule lies at 950 and the text must
            // end by 940.
            const qreal rule = height - line - line / 4;
            painter.drawLine(QPointF(0, rule), QPointF(width, rule));
            bottom = height - line - line / 2;
        }
    };
    startPage();
    for (const auto& layout : layouts) {
        for (int i = 0; i < layout->lineCount(); ++i) {
            // With text from 60 to 940 and a spacing of 40, 22 lines fit and the 23rd starts a
            // page. The test on y keeps a page without a header from being left blank when even
            // one line is too tall for it.
            if (y + line > bottom && y > 0) {
                printer.newPage();
                ++pageNumber;
                startPage();
            }
            const QTextLine l = layout->lineAt(i);
            // Drawing adds the line's own offset within its layout, so that offset is taken off to
            // land exactly at y.
            l.draw(&painter, QPointF(0, y - l.y()));
            y += line;
        }
    }
    painter.end();
}

// ---- Set Tab Stops ------------------------------------------------------------------

namespace {

// The dialog's fields above its OK and Cancel buttons.
void AddFormWithOkCancel(QDialog* dialog, QFormLayout* form) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // accept is virtual, so OK runs the dialog's own override, which checks or stores the input
    // before closing.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

} // namespace

// Characters() returns the value given here until a valid entry is accepted, so Cancel leaves it
// unchanged.
CSetTabStopsView::CSetTabStopsView(int characters, QWidget* parent)
    : QDialog(parent), characters_(characters) {
    setWindowTitle("Set Tab Stops");
    auto* form = new QFormLayout;
    field_ = new QLineEdit(QString::number(characters));
    field_->setObjectName("tabStops");
    auto* label = new QLabel("&Tab Stops:");
    label->setBuddy(field_);
    form->addRow(label, field_);
    AddFormWithOkCancel(this, form);
}

void CSetTabStopsView::accept() {
    bool ok = false;
    const int value = field_->text().trimmed().toInt(&ok);
    // Blanks around the number are allowed; empty text, "abc", 0 and 17 are refused.
    if (!ok || !CSetTabStops::Accepts(value)) {
        ShellPrompter().Ask("Please enter an integer between 1 and 16.", "",
                            platform::prompt::Buttons::Ok, platform::prompt::Icon::Warning);
        field_->selectAll();
        field_->setFocus();
        // Returning without the base accept keeps the dialog open, with the entry selected for
        // retyping.
        return;
    }
    characters_ = value;
    QDialog::accept();
}

// ---- Page Setup -----------------------------------------------------------------------

namespace {

// The button ids 0 and 1 are the stored choice values themselves. Any other choice leaves both
// buttons unchecked. The group is handed back through the reference and belongs to the owner.
QGroupBox* TimeChoice(const QString& name, int choice, QButtonGroup*& group, QWidget* owner) {
    auto* box = new QGroupBox;
    auto* row = new QHBoxLayout(box);
    group = new QButtonGroup(owner);
    auto* file = new QRadioButton("File Time");
    auto* system = new QRadioButton("System Time");
    file->setObjectName(name + "FileTime");
    system->setObjectName(name + "SystemTime");
    group->addButton(file, 0);
    group->addButton(system, 1);
    if (choice == 0) file->setChecked(true);
    if (choice == 1) system->setChecked(true);
    row->addWidget(file);
    row->addWidget(system);
    return box;
}

} // namespace

// Edits go into fields_, a copy of the model's values, as they are made; the model sees none of
// them before OK.
CPageSetupDlgView::CPageSetupDlgView(CPageSetupDlg& model, QWidget* parent)
    : QDialog(parent), model_(model), fields_(model.Values()) {
    setWindowTitle("Page Setup");
    auto* header = new QLineEdit(ToQt(fields_.header));
    auto* footer = new QLineEdit(ToQt(fields_.footer));
    header->setObjectName("header");
    footer->setObjectName("footer");
    QButtonGroup* headerTime = nullptr;
    QButtonGroup* footerTime = nullptr;
    auto* form = new QFormLayout;
    auto* headerLabel = new QLabel("&Header:");
    headerLabel->setBuddy(header);
    auto* footerLabel = new QLabel("&Footer:");
    footerLabel->setBuddy(footer);
    form->addRow(headerLabel, header);
    form->addRow("", TimeChoice("header", fields_.headerTime, headerTime, this));
    form->addRow(footerLabel, footer);
    form->addRow("", TimeChoice("footer", fields_.footerTime, footerTime, this));
    AddFormWithOkCancel(this, form);
    connect(header, &QLineEdit::textChanged, this,
            [this](const QString& text) { fields_.header = FromQt(text); });
    connect(footer, &QLineEdit::textChanged, this,
            [this](const QString& text) { fields_.footer = FromQt(text); });
    // idClicked comes only from a user's click and passes the button's id, which is stored as it
    // is.
    connect(headerTime, &QButtonGroup::idClicked, this,
            [this](int id) { fields_.headerTime = id; });
    connect(footerTime, &QButtonGroup::idClicked, this,
            [this](int id) { fields_.footerTime = id; });
    resize(420, sizeHint().height());
}

void CPageSetupDlgView::accept() {
    // The one place where the edited copy reaches the model; it happens before the dialog closes,
    // so a caller sees the new values on return.
    model_.Accept(fields_);
    QDialog::accept();
}

} // namespace corvix::app
