// Recording stand-ins for the windows, drivers and dialogs the application
// object and the main window hand work to.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_interfaces.h"
#include "claims/dialogs/dialog_runners.h"
#include "claims/shell/shell_state.h"
#include "main_frame.h"

namespace corvix::testing {

// Logs creation, placement, showing and destruction as text in one list, so a test can check their
// order. Menu changes are only counted, the title keeps its last value and Update leaves no trace.
struct RecordingWindow final : FrameWindow {
    std::vector<std::string> calls;
    // CurrentPlacement returns this start value until ApplyPlacement replaces it.
    WindowPlacement placement{0, kShowNormal, -1, -1, -1, -1, 10, 20, 810, 620};
    // Set to false to make Create fail; the attempt is still logged.
    bool creates = true;
    bool minimized = false;
    bool maximized = false;
    int menuChanges = 0;
    std::string title;

    bool Create() override {
        calls.push_back("create");
        return creates;
    }
    void ApplyPlacement(const WindowPlacement& p) override {
        calls.push_back("place " + FormatWindowPlacement(p));
        placement = p;
    }
    WindowPlacement CurrentPlacement() const override { return placement; }
    void Show(int state) override { calls.push_back("show " + std::to_string(state)); }
    void Update() override {}
    bool IsMinimized() const override { return minimized; }
    bool IsMaximized() const override { return maximized; }
    void MenuChanged() override { ++menuChanges; }
    void SetTitle(std::string_view text) override { title = text; }
    void Destroy() override { calls.push_back("destroy"); }
};

// Records each run with the batch flag and the run type it saw.
struct RecordingDrivers final : RunDrivers {
    // A Process entry reads like "process 1 batch 0 busy 1", with the flags as they stood during
    // the call. Send logs the batch flag alone.
    std::vector<std::string> calls;
    bool upgrade = false;
    // Optional; without a frame the busy part reads -1, which tells "not watched" from a real flag
    // of 0.
    CMainFrame* frame = nullptr;
    void Process(int reprocess) override {
        calls.push_back("process " + std::to_string(reprocess) + " batch " +
                        std::to_string(Shell().batchRun ? 1 : 0) + " busy " +
                        std::to_string(frame ? frame->Busy() : -1));
    }
    void Send() override {
        calls.push_back("send batch " + std::to_string(Shell().batchRun ? 1 : 0));
    }
    bool UpgradeReported() const override { return upgrade; }
    // How the runs are to have ended.
    ProcessOutcome process{ProcessEnd::Done, ""};
    // Both outcomes start as Done, which BatchExitFor turns into status 0; a test sets another end
    // to reach the other statuses.
    SendOutcome send{SendEnd::Done, ""};
    ProcessOutcome LastProcess() const override { return process; }
    SendOutcome LastSend() const override { return send; }
};

// The flags are independent: OpenDocument records the path, even when it is told to fail, but does
// not set open. A test sets that itself.
struct RecordingEditor final : EditorTemplate {
    bool open = false;
    bool changed = false;
    bool opens = true;
    std::vector<std::string> opened;
    bool HasOpenDocument() const override { return open; }
    bool OpenDocument(std::string_view path) override {
        opened.emplace_back(path);
        return opens;
    }
    bool HasUnreprocessedChanges() const override { return changed; }
    // Really resets the flag, so a later HasUnreprocessedChanges returns false.
    void ClearUnreprocessedChanges() override { changed = false; }
};

struct RecordingDialogs final : AppDialogs {
    std::vector<std::string> calls;
    void RunAbout() override { calls.push_back("about"); }
    void RunPageSetup() override { calls.push_back("page setup"); }
    bool RunSetupSheet(std::string_view title) override {
        // The run type is read during the call, so the entry shows what the caller had set before
        // opening the sheet.
        calls.push_back("sheet " + std::string(title) + " run type " +
                        std::to_string(Shell().runType));
        // Always false, so the path after a true result cannot be tested with this class.
        return false;
    }
    // Only the title is logged; the first argument is ignored.
    void ShowTextDocument(std::string_view, std::string_view title) override {
        calls.push_back("show " + std::string(title));
    }
    bool opens = true;
    bool OpenTextDocument(std::string_view path) override {
        calls.push_back("open " + std::string(path));
        return opens;
    }
    void LoadViewerSettings() override { calls.push_back("load viewer"); }
    void SaveViewerSettings() override { calls.push_back("save viewer"); }
    void LoadPageSetup() override { calls.push_back("load page setup"); }
    void SavePageSetup() override { calls.push_back("save page setup"); }
};

// Counts calls without pairing them: Destroy adds one even if Create never ran, and Create always
// succeeds.
struct RecordingSplash final : SplashWindow {
    int created = 0;
    int destroyed = 0;
    // Where raises are noted, beside the window's calls when set.
    std::vector<std::string>* log = nullptr;
    bool Create() override {
        ++created;
        return true;
    }
    void Destroy() override { ++destroyed; }
    void Raise() override {
        // With log pointing at a RecordingWindow's calls, the entry falls between that window's
        // own, so the order of "show" and "raise splash" can be checked. The list must outlive its
        // use here.
        if (log) log->push_back("raise splash");
    }
};

struct RecordingChooser final : FileChooser {
    // Open and save requests share this list, in call order.
    std::vector<FileChooserSpec> asked;
    // Returned on each ChooseOpen and not used up; left unset, it gives an empty optional.
    // ChooseSave has its own answer.
    std::optional<std::string> answer;
    std::optional<std::string> ChooseOpen(const FileChooserSpec& spec) override {
        asked.push_back(spec);
        return answer;
    }
    std::optional<std::string> saveAnswer;
    std::optional<std::string> ChooseSave(const FileChooserSpec& spec) override {
        asked.push_back(spec);
        return saveAnswer;
    }
};

// Logs the run type and busy flag found when Run is called, such as "run type 2 busy 1", or busy
// -1 when no frame is set.
struct RecordingStatements final : PatientStatementRun {
    std::vector<std::string> calls;
    CMainFrame* frame = nullptr;
    void Run() override {
        calls.push_back("run type " + std::to_string(Shell().runType) + " busy " +
                        std::to_string(frame ? frame->Busy() : -1));
    }
};

} // namespace corvix::testing
