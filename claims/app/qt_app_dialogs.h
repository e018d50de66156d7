// The program's viewer and dialogs behind the application object: report
// viewer windows in the main window's document area with their commands
// (save, fonts, tab stops, word wrap, printing), the page setup, the about
// box, and the settings of both in the application profile.
#pragma once

#include <QObject>

#include <functional>
#include <memory>

#include "app_interfaces.h"
#include "claims/dialogs/communication_page.h"
#include "claims/dialogs/eligibility_page.h"
#include "page_setup.h"
#include "viewer_settings.h"

class QPrinter;

namespace corvix {
class CTolvaneApp;
class FileChooser;
} // namespace corvix

namespace corvix::app {

class CAboutBoxView;
class CTolvaneView;
class MainFrameView;
class CSetupPropertySheetView;

class QtAppDialogs final : public QObject, public AppDialogs {
public:
    QtAppDialogs();
    ~QtAppDialogs() override;

    void Bind(MainFrameView* window, CTolvaneApp* app, FileChooser* chooser);

    // ---- AppDialogs ---------------------------------------------------------------
    void RunAbout() override;
    void RunPageSetup() override;
    // The "Setup" sheet over the published options record (a record of its
    // own before start-up published one). On the offscreen platform it ends
    // as cancelled unless a runner is set.
    bool RunSetupSheet(std::string_view title) override;
    void ShowTextDocument(std::string_view path, std::string_view title) override;
    bool OpenTextDocument(std::string_view path) override;
    void LoadViewerSettings() override;
    void SaveViewerSettings() override;
    void LoadPageSetup() override;
    void SavePageSetup() override;

    // The viewer's commands on the active viewer window (and File New and
    // Print Setup); false for one it does not handle.
    bool RunCommand(int command);
    // Whether the command's menu entry is checked (Word Wrap).
    bool IsChecked(int command) const;

    // The about box over this machine's summary.
    std::unique_ptr<CAboutBoxView> MakeAboutBox();
    // What runs the sheet's window instead of its modal loop (tests type
    // into it and press OK); true for OK.
    void SetSetupSheetRunner(std::function<bool(CSetupPropertySheetView&)> runner) {
        sheetRunner_ = std::move(runner);
    }
    // The modems the Communication page lists and the Eligibility page
    // detects; without them the page lists none.
    void SetModems(CommunicationModems* modems, ModemDetector detector) {
        modems_ = modems;
        detector_ = std::move(detector);
    }

    // The about box's free-space reading, replaceable for tests.
    void SetFreeDiskBytes(std::function<int64_t(const std::string&)> read);

    ViewerSettings& Settings() { return settings_; }
    CPageSetupDlg& PageSetup() { return pages_; }
    QPrinter& Printer();
    CTolvaneView* ActiveView() const;
    // A new viewer window, empty, in the document area.
    CTolvaneView* NewView();

protected:
    // A document window closing over unsaved changes asks to save them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // False when the document is still unsaved (a failed or cancelled save).
    bool Save(CTolvaneView* view, bool askName);
    void Print(CTolvaneView* view, bool preview);

    MainFrameView* window_ = nullptr;
    CTolvaneApp* app_ = nullptr;
    FileChooser* chooser_ = nullptr;
    ViewerSettings settings_;
    CPageSetupDlg pages_;
    std::unique_ptr<QPrinter> printer_;
    std::function<int64_t(const std::string&)> freeDiskBytes_;
    std::function<bool(CSetupPropertySheetView&)> sheetRunner_;
    CommunicationModems* modems_ = nullptr;
    ModemDetector detector_;
};

} // namespace corvix::app
