/*
 * Runs the application's Qt dialogs and its text viewer windows. Bind supplies the main window,
 * application and file chooser, which are not owned and may be null. NewView makes each viewer
 * inside the main window's document area and installs this object as event filter, so that closing
 * a changed document first asks to save. RunCommand acts on the active viewer, while viewer
 * settings, page setup and one printer are shared by the commands. Where the offscreen platform is
 * tested for, dialogs may be built but are not executed.
 */
#include "qt_app_dialogs.h"

#include <QApplication>
#include <QFontDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPageSetupDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include "about_splash_view.h"
#include "claims/dialogs/dialog_runners.h"
#include "claims/dialogs/setup_sheet.h"
#include "claims/output/packaging.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "main_frame.h"
#include "main_frame_view.h"
#include "platform/fs/fs.h"
#include "platform/prompt/prompt.h"
#include "platform/sysinfo/sysinfo.h"
#include "ps_property_page_view.h"
#include "qt_dialog_runners.h"
#include "qt_font.h"
#include "qt_text.h"
#include "setup_sheet_view.h"
#include "tolvane_app.h"
#include "tolvane_view.h"

namespace corvix::app {
namespace {

// The viewer's file filter, with the claim-file pattern in both places.
std::string ViewerFilter() {
    // Entries are label and pattern pairs split by bars, with a double bar at the end. A pattern
    // of UB*.clm gives "Claim (UB*.clm;*.c*)|UB*.clm;*.c*".
    const std::string& pattern = PublishedOrDefaultOptions().ClaimFileNameUb;
    return "All Files (*.*)|*.*|Check Fields (corvix.chk)|corvix.chk|Claim (" + pattern +
           ";*.c*)|" + pattern + ";*.c*|Insurance Rpt (*.i*)|*.i*|Summary (*.s*)|*.s*||";
}

// The statement settings, the sheet's last page. Its widget opens the model
// when it is made and runs its OK.
class StatementsSheetPage final : public SetupExtraPage {
public:
    explicit StatementsSheetPage(FileChooser& chooser) : model_(chooser) {}
    std::string Title() const override { return "Patient Statements"; }
    void Open() override {}
    // A page whose widget was never made, or is already destroyed, has nothing to take over and
    // does not keep the sheet open.
    bool Ok() override { return view_ == nullptr || view_->Ok(); }
    QWidget* MakeView(QWidget* parent) {
        // The parent owns the widget; the QPointer turns null when the parent deletes it, so Ok
        // never reaches a dead view.
        view_ = new CPSPropertyPageView(model_, parent);
        return view_;
    }

private:
    CPSPropertyPage model_;
    QPointer<CPSPropertyPageView> view_;
};

bool Modal() {
    // Nobody can answer a dialog on the offscreen platform.
    return QGuiApplication::platformName() != "offscreen";
}

} // namespace

QtAppDialogs::QtAppDialogs()
    : freeDiskBytes_([](const std::string& dir) { return platform::sysinfo::FreeDiskBytes(dir); }) {
}

QtAppDialogs::~QtAppDialogs() = default;

// Viewers cannot be opened before this has supplied a window: NewView returns null without one.
void QtAppDialogs::Bind(MainFrameView* window, CTolvaneApp* app, FileChooser* chooser) {
    window_ = window;
    app_ = app;
    chooser_ = chooser;
}

QPrinter& QtAppDialogs::Printer() {
    // Made on first use and then kept, so choices from the page setup dialog still hold when a
    // document is printed.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void QtAppDialogs::SetFreeDiskBytes(std::function<int64_t(const std::string&)> read) {
    freeDiskBytes_ = std::move(read);
}

std::unique_ptr<CAboutBoxView> QtAppDialogs::MakeAboutBox() {
    // Collect fills the record that Fields reads, so it has to run first.
    platform::sysinfo::CSysInfo info;
    info.Collect();
    // The free space of the practice's file system, where the program's
    // files grow, not of the executable's folder.
    const std::string& dir = Shell().programDir;
    return std::make_unique<CAboutBoxView>(CAboutBox::Fields(info, freeDiskBytes_(dir), dir),
                                           window_);
}

void QtAppDialogs::RunAbout() {
    // The box is built even when it cannot be shown; just the modal loop is skipped.
    std::unique_ptr<CAboutBoxView> box = MakeAboutBox();
    if (Modal()) box->exec();
}

void QtAppDialogs::RunPageSetup() {
    CPageSetupDlgView dialog(pages_, window_);
    if (Modal()) dialog.exec();
}

// Returns true when DoModal gives 1, and false for any other result. A set sheetRunner_ takes the
// place of the modal loop, so the sheet then runs on the offscreen platform too.
bool QtAppDialogs::RunSetupSheet(std::string_view title) {
    // Nobody can fill the sheet in: it is not even loaded.
    if (!sheetRunner_ && !Modal()) return false;
    CAppOptions ownRecord;
    // Without published options the sheet edits a blank record that lives just for this call.
    CAppOptions& options = AppOptions() != nullptr ? *AppOptions() : ownRecord;
    QtFolderChooser folders(window_);
    QtSetupPageDialogs pageDialogs(window_);
    QtExtraPayerInfoDialogs payerInfo(window_);
    NoCommunicationModems noModems;
    // With no detector set, the stand-by one reports that no modem was found.
    ModemDetector detector = detector_ ? detector_ : [] { return std::optional<DetectedModem>(); };
    const SetupSheetServices services{folders, pageDialogs, payerInfo,
                                      modems_ ? *modems_ : noModems, detector};
    QtFileChooser files(window_);
    // The bound chooser is preferred; the local one serves when none was bound. These helpers are
    // declared before the sheet and are therefore destroyed after it.
    StatementsSheetPage statements(chooser_ != nullptr ? *chooser_ : files);
    CSetupPropertySheet sheet(std::string(title), options, services);
    sheet.AddPage(statements);
    // Read straight after AddPage, while the statements page is the last: with seven pages its
    // index is 6.
    const int statementsPage = sheet.PageCount() - 1;
    return sheet.DoModal([&](CSetupPropertySheet& model) {
        // The callback supplies a widget for the statements page and null for each other index.
        CSetupPropertySheetView view(model, window_, [&](int page, QWidget* parent) {
            return page == statementsPage ? statements.MakeView(parent) : nullptr;
        });
        // The helpers were made over the main window. From here their dialogs belong to the sheet,
        // which is the window the user is working in.
        folders.SetParent(&view);
        pageDialogs.SetParent(&view);
        payerInfo.SetParent(&view);
        files.SetParent(&view);
        if (sheetRunner_) return sheetRunner_(view);
        return view.exec() == QDialog::Accepted;
    }) == 1;
}

CTolvaneView* QtAppDialogs::NewView() {
    if (window_ == nullptr) return nullptr;
    // The callbacks capture this object, so it must outlive the viewers it opens.
    ViewerHost host;
    host.reportPosition = [this](int line, int column) {
        if (app_) app_->Frame().SetStatusPosition(line, column);
    };
    // Focus in a viewer brings back the main toolbar; the choice is made before the window reloads
    // it.
    host.focused = [this] {
        if (app_) app_->Frame().ChooseToolbar(ToolbarChoice::Main);
        if (window_) {
            window_->ReloadToolbar();
            window_->Update();
        }
    };
    auto* view = new CTolvaneView(settings_, pages_, std::move(host));
    QMdiSubWindow* sub = window_->DocumentArea()->addSubWindow(view);
    // Closing destroys the sub-window and the viewer inside it, so a pointer from NewView must not
    // be kept past that.
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // Routes the sub-window's close event through eventFilter, where unsaved changes are asked
    // about.
    sub->installEventFilter(this);
    sub->setWindowTitle(ToQt(view->Document().Title()));
    // The title was copied once above; this connection carries later changes of the viewer's title
    // to its frame.
    connect(view, &QWidget::windowTitleChanged, sub, &QWidget::setWindowTitle);
    sub->resize(640, 400);
    sub->show();
    view->setFocus();
    window_->RefreshEnabled();
    return view;
}

void QtAppDialogs::ShowTextDocument(std::string_view path, std::string_view title) {
    CTolvaneView* view = NewView();
    if (view == nullptr) return;
    view->LoadFile(path);
    // Clearing the flag lets the window close without a save question.
    view->Document().SetModifiedFlag(false);
    // The title stays when the window gets the focus again.
    view->Document().SetTitle(title);
    view->setWindowTitle(ToQt(title));
}

bool QtAppDialogs::OpenTextDocument(std::string_view path) {
    std::string bytes;
    // A trial read before any window is made, so an unreadable file leaves no empty viewer behind.
    // The bytes are dropped; the viewer loads the file itself.
    if (window_ == nullptr || !platform::fs::ReadFile(platform::fs::ResolveCase(path), bytes))
        return false;
    CTolvaneView* view = NewView();
    if (view == nullptr || !view->LoadFile(path)) return false;
    view->setWindowTitle(ToQt(view->Document().Title()));
    return true;
}

void QtAppDialogs::LoadViewerSettings() {
    // The printer font's pixels are the printer's, the resolution it is
    // printed at.
    settings_.Load(Shell().appProfilePath, Printer().resolution());
}

void QtAppDialogs::SaveViewerSettings() {
    settings_.Save(Shell().appProfilePath);
}

void QtAppDialogs::LoadPageSetup() {
    pages_.LoadSettings(Shell().appProfilePath);
}

void QtAppDialogs::SavePageSetup() {
    pages_.SaveSettings(Shell().appProfilePath);
}

// Null when there is no window, no active sub-window, or the active one holds some other widget.
CTolvaneView* QtAppDialogs::ActiveView() const {
    if (window_ == nullptr || window_->DocumentArea() == nullptr) return nullptr;
    QMdiSubWindow* sub = window_->DocumentArea()->activeSubWindow();
    return sub ? dynamic_cast<CTolvaneView*>(sub->widget()) : nullptr;
}

bool QtAppDialogs::IsChecked(int command) const {
    if (command != kCmdWordWrap) return false;
    const CTolvaneView* view = ActiveView();
    // With no viewer active, the check mark shows the stored setting.
    return view ? view->WordWrap() : settings_.wordWrap != 0;
}

// Returns whether the command was handled, not whether it had an effect: a cancelled dialog still
// gives true. The first switch holds the commands that work without a viewer; the rest give false
// when none is active.
bool QtAppDialogs::RunCommand(int command) {
    CTolvaneView* view = ActiveView();
    switch (command) {
    case kCmdFileNew:
        NewView();
        return true;
    case kCmdPrintSetup: {
        QPageSetupDialog dialog(&Printer(), window_);
        if (Modal()) dialog.exec();
        return true;
    }
    default:
        break;
    }
    if (view == nullptr) return false;
    switch (command) {
    case kCmdFileOpen: {
        if (chooser_ == nullptr) return true;
        FileChooserSpec spec;
        spec.title = "Open";
        spec.defaultExtension = "*.*";
        spec.filter = ViewerFilter();
        spec.initialDirectory = Shell().programDir;
        spec.mustExist = true;
        // Nothing is opened when the chooser comes back empty.
        if (auto chosen = chooser_->ChooseOpen(spec)) OpenInTextEditor(*chosen, true);
        return true;
    }
    case kCmdFileSave:
        // A document without a path has to be named first, so Save then acts as Save As.
        Save(view, view->Document().PathName().empty());
        return true;
    case kCmdFileSaveAs:
        Save(view, true);
        return true;
    case kCmdSetFont: {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, view->font(), window_, "Font");
        if (ok) view->SetDisplayFont(font);
        return true;
    }
    case kCmdSetPrinterFont: {
        QPrinter& printer = Printer();
        bool ok = false;
        // The stored font is in printer pixels, so both conversions must use the same printer's
        // resolution or the size would change on each visit.
        const QFont font = QFontDialog::getFont(
            &ok, ToQFont(settings_.printerFont, printer.resolution()), window_, "Printer Font");
        if (ok) settings_.printerFont = FromQFont(font, printer.resolution());
        return true;
    }
    case kCmdTabStops: {
        // The dialog works in characters and the viewer in dialog units, so the value is converted
        // on the way in and back on the way out.
        CSetTabStopsView dialog(CSetTabStops::Characters(view->TabStops()), window_);
        if (Modal() && dialog.exec() == QDialog::Accepted)
            view->SetTabStops(CSetTabStops::DialogUnits(dialog.Characters()));
        return true;
    }
    case kCmdWordWrap:
        view->SetWordWrap(!view->WordWrap());
        return true;
    case kCmdPrint:
        Print(view, false);
        return true;
    case kCmdPrintPreview:
        Print(view, true);
        return true;
    default:
        return false;
    }
}

// Sees the events of each sub-window made by NewView. False lets an event go on to the sub-window,
// true ends it here.
bool QtAppDialogs::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::Close) return QObject::eventFilter(watched, event);
    auto* sub = qobject_cast<QMdiSubWindow*>(watched);
    auto* view = sub ? dynamic_cast<CTolvaneView*>(sub->widget()) : nullptr;
    if (view == nullptr || !view->Document().IsModified()) return false;
    using platform::prompt::Answer;
    const Answer answer = ShellPrompter().Ask("Save changes to " + view->Document().Title() + "?",
                                              "", platform::prompt::Buttons::YesNoCancel,
                                              platform::prompt::Icon::Warning);
    // Save runs on Yes alone. The window stays on Cancel, and also when Save returns false, as
    // when its file dialog is cancelled; on No it closes and the changes are dropped.
    const bool stays = answer == Answer::Cancel ||
                       (answer == Answer::Yes && !Save(view, view->Document().PathName().empty()));
    if (stays) {
        // Both steps are needed: ignoring the event tells Qt that the close was refused, and
        // returning true keeps the sub-window's own handler from accepting it.
        event->ignore();
        return true;
    }
    return false;
}

// True means the file was written. eventFilter relies on this to decide whether a window may
// close.
bool QtAppDialogs::Save(CTolvaneView* view, bool askName) {
    CTolvaneDoc& doc = view->Document();
    std::string path = doc.PathName();
    if (askName) {
        if (chooser_ == nullptr) return false;
        FileChooserSpec spec;
        spec.title = "Save As";
        spec.filter = ViewerFilter();
        spec.defaultName = path;
        spec.overwritePrompt = true;
        const std::optional<std::string> chosen = chooser_->ChooseSave(spec);
        if (!chosen) {
            // The name stays; a named document still goes to the top of
            // the recent files.
            if (!path.empty() && app_) app_->AddToRecentFileList(path);
            return false;
        }
        path = *chosen;
    }
    // The document takes its new path after a successful write, so a failed Save As leaves it
    // under the old name.
    if (!view->SaveFile(path)) {
        ShellPrompter().Ask("Cannot save " + path + ".", "", platform::prompt::Buttons::Ok,
                            platform::prompt::Icon::Error);
        return false;
    }
    doc.SetPathName(path);
    view->setWindowTitle(ToQt(doc.Title()));
    // A plain save leaves the recent files as they are; a newly chosen name is added.
    if (askName && app_) app_->AddToRecentFileList(path);
    return true;
}

void QtAppDialogs::Print(CTolvaneView* view, bool preview) {
    QPrinter& printer = Printer();
    if (preview) {
        QPrintPreviewDialog dialog(&printer, window_);
        // The preview asks for its pages again whenever its settings change, so drawing must be
        // repeatable. With the viewer as context, the connection ends if the viewer is destroyed.
        connect(&dialog, &QPrintPreviewDialog::paintRequested, view,
                [view](QPrinter* p) { view->PrintTo(*p); });
        if (Modal()) dialog.exec();
        return;
    }
    QPrintDialog dialog(&printer, window_);
    if (!Modal() || dialog.exec() != QDialog::Accepted) return;
    // Asked after the print dialog, where the orientation can still change; a refusal prints
    // nothing.
    if (!view->ConfirmOrientation(printer)) return;
    view->PrintTo(printer);
}

} // namespace corvix::app
