/*
 * Keeps the main window's state without drawing it: the menu tree, the toolbar choice, eight
 * status texts, the saved placement and the flags that decide which commands may run. A command
 * enters through OnCommand, and the methods that start a run hold busy_ at 1 meanwhile, so that
 * IsEnabled refuses the commands that must not overlap it. Changes go out through parts_.window,
 * whose view then reads the state back. Create has to succeed first; the first show restores the
 * placement that OnClose stored, and OnDestroy comes last.
 */
#include "main_frame.h"

#include <algorithm>
#include <cstdio>

#include "claims/checks/startup_checks.h"
#include "claims/dialogs/report_chooser.h"
#include "claims/shell/outside_programs.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "platform/profile/profile.h"
#include "platform/prompt/prompt.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

using platform::prompt::Buttons;
using platform::prompt::Icon;

// The popup list stays empty, and that is what makes IsPopup false for a command.
MenuEntry Item(int id, std::string text) {
    return MenuEntry{id, std::move(text), {}};
}
MenuEntry Separator() {
    return MenuEntry{};
}
// A pop-up carries id 0 just as a separator does, so code that walks a menu must test IsPopup
// before it looks at the id.
MenuEntry Popup(std::string text, std::vector<MenuEntry> entries) {
    return MenuEntry{kCmdSeparator, std::move(text), std::move(entries)};
}

// Framework commands of the View menu.
constexpr int kCmdViewToolbar = 59392;
// main_frame_view.cpp holds both numbers again as kViewToolbar and kViewStatusBar and makes tick
// entries of them, so a change here must be made there too.
constexpr int kCmdViewStatusBar = 59393;

// The path is read from the shell at each call rather than kept, so a path set after this object
// was built is still used.
const std::string& ProfilePath() {
    return Shell().appProfilePath;
}

// A pattern of "*.<letter><digit>*" for every digit, after `first`.
std::string DigitPatterns(std::string first, char letter) {
    for (char digit = '0'; digit <= '9'; ++digit) {
        // An empty `first` gets no leading semicolon: ("", 'c') gives "*.c0*;*.c1*" and so on to
        // "*.c9*", while ("*.835", 'i') starts "*.835;*.i0*".
        if (!first.empty()) first += ';';
        first += "*.";
        first += letter;
        first += digit;
        first += '*';
    }
    return first;
}

// Works through nested pop-ups first, so that a pop-up emptied by the removal can be dropped on
// the way back. Separators are kept even if `ids` holds 0, because their id is tested before the
// search.
void RemoveCommands(std::vector<MenuEntry>& entries, const std::vector<int>& ids) {
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->IsPopup()) {
            RemoveCommands(it->popup, ids);
            // A pop-up left without entries goes too.
            if (it->popup.empty()) {
                // Erase returns the entry after the removed one, so the loop continues without
                // stepping; a step here would skip an entry. Left in place, the emptied pop-up
                // would have id 0 and no entries, which the view draws as a separator.
                it = entries.erase(it);
                continue;
            }
        } else if (it->id != kCmdSeparator &&
                   std::find(ids.begin(), ids.end(), it->id) != ids.end()) {
            it = entries.erase(it);
            continue;
        }
        ++it;
    }
}

// Changes each entry with this id at any depth and leaves the tree alone when there is none.
// Passing 0 would put the text on the separators.
void SetCommandText(std::vector<MenuEntry>& entries, int id, const std::string& text) {
    for (MenuEntry& entry : entries) {
        if (entry.IsPopup())
            SetCommandText(entry.popup, id, text);
        else if (entry.id == id)
            entry.text = text;
    }
}

} // namespace

// Builds a new tree at each call, so the frame can edit its own copy in menu_. The HCFA texts here
// are the starting ones; ApplyReturningUserMenu replaces two of them.
std::vector<MenuEntry> MainMenuResource() {
    return {
        Popup(
            "&File",
            {Item(kCmdFileNew, "&New"), Item(kCmdFileOpen, "&Open..."), Item(kCmdFileSave, "&Save"),
             Item(kCmdFileSaveAs, "Save &As..."), Separator(), Item(kCmdPrint, "&Print..."),
             Item(kCmdPrintPreview, "Print Pre&view"), Item(kCmdPrintSetup, "P&rint Setup..."),
             Item(kCmdPageSetup, "Page Se&tup..."), Separator(), Item(kCmdSetFont, "Set &Font..."),
             Item(kCmdSetPrinterFont, "Set &Printer Font..."),
             Item(kCmdTabStops, "Set Ta&b Stops..."), Item(kCmdWordWrap, "&Word Wrap"), Separator(),
             Item(kCmdRecentFile1, "Recent File"), Separator(), Item(kCmdExit, "E&xit")}),
        Popup("&View", {Item(kCmdViewToolbar, "&Toolbar"), Item(kCmdViewStatusBar, "&Status Bar")}),
        Popup("&Process",
              {Item(kCmdProcess, "&Process HCFA Claims"), Item(kCmdFix, "&Fix HCFA Claims"),
               Item(kCmdStatements, "Process P&atient Statements"),
               Item(kCmdSend, "&Send Processed Files and Recv Reports"),
               Popup("Send Other Files", {Item(kCmdSendSummary, "Send Summary File"),
                                          Item(kCmdSendClaimToMap, "Send Claim File To Map"),
                                          Item(kCmdSendSetupFiles, "Send Setup Files")}),
               Separator(), Item(kCmdSetup, "Set&up"),
               Item(kCmdEligibility, "Check &Eligibility")}),
        Popup("&Reports",
              {Item(kCmdCurrentClaims, "&Current Claim(s)"),
               Item(kCmdArchivedClaims, "Archived C&laim(s)"), Item(kCmdFieldsChk, "&Fields.chk"),
               Item(kCmdSummary, "&Processing Summary"),
               Item(kCmdInsuranceReports, "&Insurance Reports")}),
        Popup("&Claims",
              {Item(kCmdPreviousClaim, "Pre&vious Claim"), Item(kCmdNextClaim, "Next &Claim"),
               Item(kCmdPreviousError, "Go To &Previous Error"),
               Item(kCmdNextError, "Go To Next &Error")}),
        Popup("&Help", {Item(kCmdHelpIndex, "&Help Topics"), Separator(),
                        Item(kCmdAbout, "&About Claims Processor")}),
    };
}

// kCmdContextHelp is the one command here without an entry in MainMenuResource, so the view has to
// take its button text from the tool tip.
const std::vector<int>& ToolbarCommands() {
    static const std::vector<int> commands = {kCmdFileOpen,
                                              kCmdFileSave,
                                              kCmdPrint,
                                              0,
                                              kCmdSetup,
                                              0,
                                              kCmdProcess,
                                              kCmdFix,
                                              kCmdStatements,
                                              kCmdSend,
                                              0,
                                              kCmdArchivedClaims,
                                              kCmdSummary,
                                              kCmdInsuranceReports,
                                              0,
                                              kCmdEligibility,
                                              0,
                                              kCmdHelpIndex,
                                              kCmdContextHelp};
    return commands;
}

// What follows the tab or backspace in a text is more than a label: MenuShortcutText reads it and
// the view binds it as the key. Changing "Ctrl+P" here changes the key that prints.
std::vector<MenuEntry> EditorMenuResource() {
    return {
        Popup("&File",
              {Item(kCmdFileNew, "&New\tCtrl+N"), Item(kCmdFileOpen, "&Open...\tCtrl+O"),
               Item(kCmdSaveClaims, "&Save Claims"), Item(kCmdFileClose, "&Close"), Separator(),
               Item(kCmdPrintSetup, "P&rint Setup..."), Item(kCmdPrint, "&Print...\bCtrl+P"),
               Item(kCmdPrintPreview, "Print Pre&view"), Item(kCmdPrintDirect, "Print &Direct"),
               Separator(), Item(kCmdRecentFile1, "Recent &File"), Separator(),
               Item(kCmdExit, "E&xit\tAlt+F4")}),
        Popup("&Edit", {Item(kCmdFind, "&Find..."), Separator(),
                        Item(kCmdPreviousError, "Go To &Previous Error \tHome"),
                        Item(kCmdNextError, "Go To Next &Error \tEnd"), Separator(),
                        Item(kCmdPreviousClaim, "Pre&vious Claim \tLeft Arrow"),
                        Item(kCmdNextClaim, "Next &Claim \tRight Arrow")}),
        Popup("&View", {Item(kCmdSetEditorFont, "Set &Font..."), Separator(),
                        Item(kCmdViewToolbar, "&Toolbar"), Item(kCmdViewStatusBar, "&Status Bar")}),
        Popup("&Process",
              {Item(kCmdReprocess, "&Reprocess HCFA Claims"), Separator(),
               Item(kCmdEligibility, "Check &Eligibility"), Item(kCmdSetup, "Set&up...")}),
        Popup("&Reports",
              {Item(kCmdCurrentClaims, "&Current Claims"),
               Item(kCmdArchivedClaims, "Archived C&laim(s)"), Item(kCmdFieldsChk, "&Fields.chk"),
               Item(kCmdSummary, "&Processing Summary"),
               Item(kCmdInsuranceReports, "&Insurance Reports")}),
        Popup("&Window", {Item(kCmdWindowCascade, "&Cascade"), Item(kCmdWindowTile, "&Tile"),
                          Item(kCmdWindowArrange, "&Arrange Icons")}),
        Popup("&Help",
              {Item(kCmdHelpIndex, "&Help Index\tF1"),
               Item(kCmdContextHelp, "Help &On...\t Shift+F1"), Item(kCmdHelpUsing, "&Using Help"),
               Separator(), Item(kCmdAbout, "&About Claims Processor")}),
    };
}

// Each command here also stands in EditorMenuResource, so its button and its menu entry end up
// sharing one action in the view.
const std::vector<int>& EditorToolbarCommands() {
    static const std::vector<int> commands = {kCmdFileOpen,
                                              kCmdSaveClaims,
                                              kCmdPrint,
                                              kCmdPrintPreview,
                                              0,
                                              kCmdSetup,
                                              0,
                                              kCmdReprocess,
                                              0,
                                              kCmdPreviousClaim,
                                              kCmdNextClaim,
                                              0,
                                              kCmdPreviousError,
                                              kCmdNextError,
                                              0,
                                              kCmdArchivedClaims,
                                              kCmdSummary,
                                              kCmdInsuranceReports,
                                              0,
                                              kCmdEligibility,
                                              0,
                                              kCmdHelpIndex,
                                              kCmdContextHelp};
    return commands;
}

std::string MenuShortcutText(std::string_view text) {
    // Whichever of the two marks comes first ends the visible text, so "&Print...\bCtrl+P" gives
    // "Ctrl+P" just as a tab would. A text without a mark gives an empty key, which the view uses
    // to clear the shortcut.
    const size_t mark = text.find_first_of("\t\b");
    if (mark == std::string_view::npos) return {};
    // Trimming matters because some texts have a blank after the tab: "\t Shift+F1" becomes
    // "Shift+F1".
    std::string key(platform::text::Trim(text.substr(mark + 1), " "));
    // "Left Arrow" and "Right Arrow" are the keys Left and Right.
    constexpr std::string_view kArrow = " Arrow";
    // The view hands the result to QKeySequence, which knows the key as "Left". So "Left Arrow",
    // ten characters, is cut by six to leave "Left".
    if (key.size() > kArrow.size() &&
        key.compare(key.size() - kArrow.size(), kArrow.size(), kArrow) == 0)
        key.resize(key.size() - kArrow.size());
    return key;
}

std::optional<WindowPlacement> ParseWindowPlacement(std::string_view text) {
    WindowPlacement p;
    // sscanf needs a terminating zero, which a string_view does not promise, hence the copy.
    const std::string s(text);
    // The two unsigned values are read into plain unsigned variables so that the pointers match
    // "%u".
    unsigned flags = 0, show = 0;
    int n = std::sscanf(s.c_str(), "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", &flags, &show, &p.minX, &p.minY,
                        &p.maxX, &p.maxY, &p.left, &p.top, &p.right, &p.bottom);
    // sscanf returns how many numbers it converted, or a negative value for empty text, so one
    // test covers both: "0,1,5,5" gives 4 and is refused. The ranges are not checked here, and
    // text after the tenth number is ignored.
    if (n < 10) return std::nullopt;
    p.flags = flags;
    p.showState = show;
    return p;
}

// The order of the fields must stay that of ParseWindowPlacement, since the next start reads this
// text back through it.
std::string FormatWindowPlacement(const WindowPlacement& p) {
    // With 32-bit numbers the longest text is two of 10 characters, eight of 11 and nine commas,
    // 117 in all, which fits with its final zero.
    char text[160];
    std::snprintf(text, sizeof text, "%u,%u,%d,%d,%d,%d,%d,%d,%d,%d", p.flags, p.showState, p.minX,
                  p.minY, p.maxX, p.maxY, p.left, p.top, p.right, p.bottom);
    return text;
}

// Gives "*.sum;*.s0*;*.s1*" and so on to "*.s9*".
std::string SummaryReportPattern() {
    return DigitPatterns("*.sum", 's');
}

Point CenterOnDesktop(int desktopWidth, int desktopHeight, int windowWidth, int windowHeight) {
    // Each half is cut to a whole number by itself: a window of 800 by 560 on a desktop of 1024 by
    // 768 goes to 512 - 400 = 112 and 384 - 280 = 104. A window larger than the desktop gets a
    // negative corner. The point counts from the desktop's own corner, so the caller adds its
    // origin.
    return {desktopWidth / 2 - windowWidth / 2, desktopHeight / 2 - windowHeight / 2};
}

std::string StatusClaimText(int claim, std::string_view path) {
    // Claim 0 or an empty path blanks the pane, which is how a caller clears it.
    if (claim == 0 || path.empty()) return {};
    // Both kinds of slash end a folder name, so claim 3 with "in/a.txt" or "in\a.txt" reads "Claim
    // 3 in a.txt".
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return "Claim " + std::to_string(claim) + " in " + std::string(name);
}

// Takes a line counted from 0 and shows it counted from 1 with at least five digits: 0 gives
// "00001" and 41 gives "00042". A longer number widens the text and is not cut.
std::string StatusLineText(int line) {
    char text[32];
    std::snprintf(text, sizeof text, "%5.5d", line + 1);
    return text;
}

// Counts from 0 like the line, but pads to three digits: column 0 gives "001". The panes start
// with "00000" and "000", values that no position from 0 upward produces.
std::string StatusColumnText(int column) {
    char text[32];
    std::snprintf(text, sizeof text, "%3.3d", column + 1);
    return text;
}

// ---- CMainFrame ------------------------------------------------------------------------

CMainFrame::CMainFrame(const MainFrameParts& parts)
    : parts_(parts),
      menu_(MainMenuResource()), panes_{"", "", "", "CAP", "NUM", "SCRL", "00000", "000"} {
    // From here on other code can reach this object through TheMainFrameHost, so the destructor
    // has to undo it.
    SetMainFrameHost(this);
}

CMainFrame::~CMainFrame() {
    // The host is cleared only if it is still this object; a frame registered later keeps its
    // place.
    if (TheMainFrameHost() == this) SetMainFrameHost(nullptr);
}

bool CMainFrame::Create() {
    // A missing window ends start-up the same way as one that fails to be made. AfterStartupChecks
    // and OnClose use the window without testing it, so they rely on this having returned true.
    return parts_.window != nullptr && parts_.window->Create();
}

// Runs from ShowFirstTime once the checks are done. A stored placement is also the sign of a
// returning user, which decides the menu.
void CMainFrame::AfterStartupChecks(int requestedState) {
    const int32_t noWait = platform::profile::GetInt(ProfilePath(), "Options", "NoWait", 0);
    // The default is empty text, which does not parse, so a profile without the key leaves saved_
    // empty and takes the first-use branch.
    saved_ = ParseWindowPlacement(
        platform::profile::GetString(ProfilePath(), kSettingsSection, kWindowPosKey, ""));
    if (saved_) {
        // The requested state goes into a copy, because StartShowState reads the flags in saved_
        // later and Reprocess and placement queries should see what was stored.
        WindowPlacement placement = *saved_;
        // A special request, such as starting minimised, wins over the stored state; a normal one
        // lets the stored state stand.
        if (requestedState != kShowNormal)
            placement.showState = static_cast<uint32_t>(requestedState);
        // The rectangle is set before the show, so the window first appears where it was left.
        parts_.window->ApplyPlacement(placement);
        parts_.window->Show(static_cast<int>(placement.showState));
        reprocess_ = 0;
        ApplyReturningUserMenu();
    } else {
        parts_.window->Show(requestedState);
        reprocess_ = 0;
    }
    // Comes last, so the window is up and its menu is final before the run begins. It calls
    // RunProcess directly and does not pass through OnCommand or IsEnabled.
    if (noWait != 0) RunProcess(0);
}

void CMainFrame::ApplyReturningUserMenu() {
    // These three are the whole of "Send Other Files", so RemoveCommands takes that pop-up away as
    // well.
    RemoveCommands(menu_, {kCmdSendSummary, kCmdSendClaimToMap, kCmdSendSetupFiles});
    SetCommandText(menu_, kCmdProcess, "&Process UB92 Claims");
    SetCommandText(menu_, kCmdFix, "&Fix UB92 Claims");
    // The view builds its menu from a reading of menu_, so edits stay unseen until it is told to
    // build again.
    parts_.window->MenuChanged();
}

// Hidden, minimised or other special requests pass through unchanged; only a plain one can turn
// into maximised, and then only if OnClose stored the restore bit.
int CMainFrame::StartShowState(int programState) const {
    const bool plain =
        programState == kShowNormal || programState == kShowShow || programState == kShowDefault;
    if (saved_ && (saved_->flags & kRestoreToMaximized) && plain) return kShowMaximized;
    return programState;
}

// The view asks this for each action it holds when it greys entries, and again just before it runs
// a command. It changes nothing, so it can be called at any time.
bool CMainFrame::IsEnabled(int command, bool childWindowActive) const {
    switch (command) {
    case kCmdProcess:
    case kCmdSend:
    case kCmdCurrentClaims:
    case kCmdFieldsChk:
    case kCmdSummary:
    case kCmdInsuranceReports:
    case kCmdArchivedClaims:
    case kCmdSetup:
    case kCmdEligibility:
    case kCmdStatements:
        return busy_ == 0;
    case kCmdFix:
        // Fix needs input format 0, no document open in the editor and no run going on. A missing
        // editor counts as having no open document.
        return PublishedOrDefaultOptions().InputFileFormat == 0 &&
               !(parts_.editor && parts_.editor->HasOpenDocument()) && busy_ == 0;
    case kCmdPreviousClaim:
        // The navigation flags are negative: 0 means there is a claim or error to move to. Whoever
        // holds Navigation() sets them, and this method just reads them.
        return navigation_.noPreviousClaim == 0 && busy_ == 0;
    case kCmdNextClaim:
        return navigation_.noNextClaim == 0 && busy_ == 0;
    case kCmdPreviousError:
        return navigation_.noPreviousError == 0 && busy_ == 0;
    case kCmdNextError:
        return navigation_.noNextError == 0 && busy_ == 0;
    case kCmdSetFont:
    case kCmdSetPrinterFont:
    case kCmdPrint:
    case kCmdPrintPreview:
    case kCmdFileSave:
    case kCmdFileSaveAs:
    case kCmdTabStops:
    case kCmdWordWrap:
        // These act on a document window, so they depend on one being active and not on busy_.
        return childWindowActive;
    default:
        // Commands without a rule, such as New, Open and Exit, stay enabled even during a run.
        return true;
    }
}

// Does not ask IsEnabled itself; the caller has to do so first, as the view's Run does. The result
// says whether the command was known here, not whether its work succeeded.
bool CMainFrame::OnCommand(int command) {
    switch (command) {
    case kCmdProcess:
        RunProcess(reprocess_);
        return true;
    case kCmdSend:
        RunSend();
        return true;
    case kCmdStatements:
        RunPatientStatements();
        return true;
    case kCmdEligibility:
        // The message is the whole of this command: no run starts, busy_ stays as it is and the
        // answer is not looked at.
        ShellPrompter().Ask("Eligibility checking must now be invoked through Verifex.exe or the "
                            "internet. Call Pellora Claims for instructions.",
                            "", Buttons::Ok, Icon::Error);
        return true;
    case kCmdCurrentClaims:
    case kCmdArchivedClaims:
    case kCmdFieldsChk:
    case kCmdSummary:
    case kCmdInsuranceReports:
        OpenReportList(command);
        return true;
    case kCmdSendOther:
    case kCmdSendSummary:
    case kCmdSendClaimToMap:
    case kCmdSendSetupFiles:
    case kCmdHelpIndex:
    case kCmdHelpUsing:
    case kCmdContextHelp:
    case kCmdHelpF1:
    case kCmdHelp:
        // Nothing to do; there are no help files.
        return true;
    default:
        // Lets the caller offer the command elsewhere. Setup, Fix and the claim and error moves
        // take this way, though IsEnabled has rules for them.
        return false;
    }
}

void CMainFrame::RunProcess(int reprocess) {
    // Kept in the member so that Reprocess() can tell code called during the run which kind it is.
    reprocess_ = reprocess;
    busy_ = 1;
    if (parts_.drivers) parts_.drivers->Process(reprocess_);
    // busy_ is a plain 0 or 1 and not a count, so a run started inside another would enable the
    // commands as soon as the inner one ended.
    busy_ = 0;
    // Back to 0, so the next Process chosen from the menu does not repeat the reprocess value of
    // this run.
    reprocess_ = 0;
}

void CMainFrame::RunSend() {
    busy_ = 1;
    // Without drivers nothing is sent, but busy_ still returns to 0.
    if (parts_.drivers) parts_.drivers->Send();
    busy_ = 0;
}

void CMainFrame::RunPatientStatements() {
    busy_ = 1;
    // Set before the log is opened and the run starts, so code that reads the shell's run type
    // meanwhile sees a statement run. It goes back to kRunNone before busy_ is cleared.
    Shell().runType = kRunStatements;
    ProcessLog& log = TheProcessLog();
    // A log that does not open does not stop the statements; it just gets no line here.
    if (log.Open("a")) log.Write(" ");
    if (parts_.statements) parts_.statements->Run();
    log.Close();
    Shell().runType = kRunNone;
    busy_ = 0;
}

void CMainFrame::OpenReportList(int command) {
    // Without a chooser the command does nothing and shows no message, yet OnCommand still reports
    // it as handled.
    if (parts_.chooser == nullptr) return;
    const ShellState& shell = Shell();
    switch (command) {
    case kCmdCurrentClaims: {
        // The name pattern comes from the options in force at this moment, so a changed option
        // counts at the next opening.
        const std::string pattern = PublishedOrDefaultOptions().ClaimFileNameUb;
        ChooseAndOpenReport(shell.claimsDir, "Claims", pattern, pattern, true, *parts_.chooser);
        break;
    }
    case kCmdArchivedClaims:
        // This case, the summaries and the insurance reports share the archive folder; their
        // patterns alone keep the three lists apart.
        ChooseAndOpenReport(shell.archiveDir, "Archived Claims", DigitPatterns("", 'c'), ".c*",
                            true, *parts_.chooser);
        break;
    case kCmdFieldsChk:
        ChooseAndOpenReport(shell.checkFileDir, "Check Fields", "fields.chk", "fields.chk", true,
                            *parts_.chooser);
        break;
    case kCmdSummary:
        ChooseAndOpenReport(shell.archiveDir, "Summary", SummaryReportPattern(), ".s*", true,
                            *parts_.chooser);
        break;
    case kCmdInsuranceReports:
        ChooseAndOpenReport(shell.archiveDir, "Insurance Rpts", DigitPatterns("*.835", 'i'),
                            ".i*;*.835", true, *parts_.chooser);
        break;
    default:
        break;
    }
}

// Called before the window goes, while its geometry can still be read. The placement is written
// before the question, so it is stored even if the user then decides to stay.
bool CMainFrame::OnClose() {
    WindowPlacement placement = parts_.window->CurrentPlacement();
    // The view leaves the flags at their default, so the bit for maximised is added here;
    // StartShowState tests it at the next start.
    placement.flags = parts_.window->IsMaximized() ? kRestoreToMaximized : 0;
    if (!ProfilePath().empty())
        platform::profile::WriteString(ProfilePath(), kSettingsSection, kWindowPosKey,
                                       FormatWindowPlacement(placement));

    // An answer other than Yes keeps the window open, including one that comes from dismissing the
    // question.
    if (parts_.editor && parts_.editor->HasUnreprocessedChanges()) {
        if (ShellPrompter().Ask("Do you want to quit the application without reprocessing the "
                                "claims opened in the summary? (If you chose to click YES and "
                                "quit, your changes will be lost)",
                                "", Buttons::YesNo,
                                Icon::Question) != platform::prompt::Answer::Yes)
            return false;
        // The user has given the changes up. Without this, a close that is stopped later by a
        // document window would bring the same question again at the next try.
        parts_.editor->ClearUnreprocessedChanges();
    }
    Shell().runType = kRunNone;
    return true;
}

void CMainFrame::OnDestroy() {
    // The reference objects are freed before an upgrade is started, and the upgrade starts only if
    // the drivers reported one during this session.
    FreeReferenceObjects();
    if (parts_.drivers && parts_.drivers->UpgradeReported()) StartUpgrade(Shell().programDir);
}

void CMainFrame::SetMessageText(std::string_view text) {
    // Pane 0 holds the message, 1 the status, 2 the claim, 6 the line and 7 the column; 3 to 5
    // keep the key texts given in the constructor. The view's labels follow the same order.
    panes_[0] = text;
    Redraw();
}

void CMainFrame::SetStatusMessage(std::string_view text) {
    panes_[1] = text;
    Redraw();
}

void CMainFrame::SetStatusClaim(int claim, std::string_view path) {
    panes_[2] = StatusClaimText(claim, path);
    Redraw();
}

void CMainFrame::ChooseToolbar(ToolbarChoice choice) {
    // Only the choice is stored; the view compares it with the toolbar it shows and rebuilds the
    // buttons if they differ.
    toolbar_ = choice;
    Redraw();
}

bool CMainFrame::ShowReport(std::string_view path) {
    // A set opener decides alone: if it returns false, the dialogs are not tried.
    if (reportOpener_) return reportOpener_(path);
    return parts_.dialogs != nullptr && parts_.dialogs->OpenTextDocument(path);
}

void CMainFrame::SetStatusPosition(int line, int column) {
    panes_[6] = StatusLineText(line);
    panes_[7] = StatusColumnText(column);
    Redraw();
}

void CMainFrame::Redraw() {
    // The host's methods may be called on a frame without a window; the texts are then stored and
    // nothing is drawn.
    if (parts_.window) parts_.window->Update();
}

} // namespace corvix
