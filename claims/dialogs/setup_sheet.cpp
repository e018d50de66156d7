/*
 * Moves the program options between their stored form and the pages of a settings sheet. DoModal
 * loads the options, fills the page fields, runs the sheet and, if it was accepted, copies the
 * fields back and saves. A page is set up the first time SetActivePage shows it, and opened_
 * records this so that OnOk and OnCancel can pass over pages the user did not visit. Built-in
 * pages have the lowest numbers, and added pages follow from kSetupPageCount on.
 */
#include "claims/dialogs/setup_sheet.h"

#include "claims/checks/startup_checks.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/text/sized_text.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// The sheet's text fields hold at most this many characters.
constexpr size_t kPathText = 259;
constexpr size_t kSpecialHandling2Text = 15;

// The order must match the flag arrays in ComposeExtraSettings1 and ApplyExtraSettings1, which
// pair with these tokens by index.
constexpr const char* kPinTokens[] = {"SKIP_PIN_CHECK", "SKIP_PIN_OVERWRITE", "UNM_PIN"};

// Indexed by the page's choice. FillPages maps "4" to 0, "5" to 1 and anything else to 2, so
// another stored value is saved as "9" unless the user picks differently.
constexpr const char* kCodingMethods[] = {"4", "5", "9"};
constexpr int kPaperPolicies[] = {kPaperPaper, kPaperNotify, kPaperSave};

} // namespace

CSetupPropertySheet::CSetupPropertySheet(std::string caption, CAppOptions& options,
                                         const SetupSheetServices& services)
    : caption_(std::move(caption)), options_(options), claims_(*this, services.dialogs),
      hipaa_(*this, services.dialogs),
      general_({*this, claims_, hipaa_, services.folders, services.dialogs}, Shell().programDir),
      payerNames_(services.payerInfo), communication_(services.modems, Shell().programDir),
      eligibility_(services.detector, Shell().programDir) {}

// A number outside both the built-in and the added pages gives an empty title.
std::string CSetupPropertySheet::PageTitle(int page) const {
    static constexpr const char* kTitles[kSetupPageCount] = {
        "General", "Claims", "HIPAA", "Payer Names", "Communication", "Eligibility"};
    if (page >= 0 && page < kSetupPageCount) return kTitles[page];
    if (page >= kSetupPageCount && page < PageCount())
        return extraPages_[static_cast<size_t>(page - kSetupPageCount)]->Title();
    return "";
}

// Only the pointer is kept, so the page must outlive its use by the sheet. The flag is added along
// with it because opened_ is indexed by page number.
void CSetupPropertySheet::AddPage(SetupExtraPage& page) {
    extraPages_.push_back(&page);
    opened_.push_back(false);
}

void CSetupPropertySheet::SetActivePage(int page) {
    if (page < 0 || page >= PageCount()) return;
    // Setup runs once per page, so coming back to a page does not set it up again over the user's
    // entries.
    if (!opened_[static_cast<size_t>(page)]) {
        opened_[static_cast<size_t>(page)] = true;
        // Added pages are numbered after the built-in ones: with six of those, page 6 is
        // extraPages_[0].
        if (page >= kSetupPageCount)
            extraPages_[static_cast<size_t>(page - kSetupPageCount)]->Open();
        switch (page) {
        case kGeneralPage:
            general_.Open();
            break;
        case kClaimsPage:
            claims_.Open();
            break;
        case kPayerNamesPage:
            payerNames_.Open();
            break;
        case kCommunicationPage:
            communication_.OnInitDialog();
            break;
        case kEligibilityPage:
            eligibility_.OnInitDialog();
            break;
        default:
            break;
        }
    }
    active_ = page;
    // Unlike the one-time setup above, this runs on every visit to the page, once active_ names
    // it.
    if (page == kHipaaPage) hipaa_.OnSetActive();
}

// Stays true after the user moves on to another page.
bool CSetupPropertySheet::HasWindow(int page) const {
    return page >= 0 && page < PageCount() && opened_[static_cast<size_t>(page)];
}

// Only a value of exactly 1 counts as set. With SkipPinCheck and UnmPin at 1 and SkipPinOverwrite
// at 0, the text is "SKIP_PIN_CHECK,UNM_PIN".
std::string CSetupPropertySheet::ComposeExtraSettings1(const CAppOptions& options) {
    const int32_t flags[] = {options.SkipPinCheck, options.SkipPinOverwrite, options.UnmPin};
    std::string text;
    for (size_t i = 0; i < std::size(flags); ++i) {
        if (flags[i] != 1) continue;
        if (!text.empty()) text += ',';
        text += kPinTokens[i];
    }
    return text;
}

// Reads the text back into the three flags. They are cleared first, so taking a token out of the
// text turns its option off.
void CSetupPropertySheet::ApplyExtraSettings1(std::string& text, CAppOptions& options) {
    options.SkipPinCheck = 0;
    options.SkipPinOverwrite = 0;
    options.UnmPin = 0;
    // "skip" alone is the short way of asking to skip the PIN check.
    if (platform::text::EqualsNoCase(text, "SKIP")) {
        options.SkipPinCheck = 1;
        // The caller's text is replaced by the full token too, so the short form does not remain
        // in the field.
        text = kPinTokens[0];
        return;
    }
    int32_t* flags[] = {&options.SkipPinCheck, &options.SkipPinOverwrite, &options.UnmPin};
    // Tokens are searched for anywhere in the text, so their order and separators do not matter
    // and other words are ignored.
    for (size_t i = 0; i < std::size(flags); ++i)
        if (platform::text::Contains(text, kPinTokens[i])) *flags[i] = 1;
}

// Fills the fields of pages that may not be shown as well, because CopyBack reads them all; a
// field left unfilled would overwrite its option.
void CSetupPropertySheet::FillPages() {
    const CAppOptions& o = options_;
    general_.claimsFolder = std::string(platform::text::Trim(o.ClaimDir, kWhiteSpace));
    general_.claimFileName = std::string(platform::text::Trim(o.ClaimFileNameUb, kWhiteSpace));
    general_.extraSettings2 = std::string(platform::text::Trim(o.SpecialHandling2, kWhiteSpace));
    general_.extraSettings1 =
        std::string(platform::text::Trim(ComposeExtraSettings1(o), kWhiteSpace));

    claims_.inputFormat = o.InputFileFormat;
    for (int box = 0; box < kNameBoxCount; ++box)
        claims_.rows[box] = o.NameFormats[box];
    claims_.codingMethod = o.DefaultPc == "4" ? 0 : o.DefaultPc == "5" ? 1 : 2;
    switch (o.PaperVsNotify) {
    case kPaperPaper:
        claims_.paperClaims = 0;
        break;
    case kPaperNotify:
        claims_.paperClaims = 1;
        break;
    case kPaperSave:
        claims_.paperClaims = 2;
        break;
    default:
        break; // ERROR and unknown policies show the page's own first choice
    }

    hipaa_.federalTaxIdType = o.HIPAAFederalTaxIdType;
    hipaa_.relationCodeType = o.HIPAAPatientRelationCode;
    hipaa_.providerIdType = o.HIPAAProviderIdType;
    hipaa_.attendingIdType = o.HIPAAAttendPhysIdType;
    hipaa_.otherAIdType = o.HIPAAOtherPhysAIdType;
    hipaa_.otherBIdType = o.HIPAAOtherPhysBIdType;
    // Only 1 ticks a box. CopyBack writes 1 or 0, so any other stored number becomes 0 unless the
    // box is ticked.
    hipaa_.defaultToTaxId = o.HIPAADefaultToFederalTaxId == 1;
    hipaa_.paperEob = o.HIPAAPaperEOBRequested == 1;
    hipaa_.acceptsAssignment = o.HIPAAProviderAcceptsAssignment == 1;
    hipaa_.signatureOnFile = o.HIPAAProviderSigOnFile == 1;
    hipaa_.removeExtraPayers = o.HIPAARemoveExtraPayerInfo == 1;
}

// Returns 1 when the sheet was accepted and 2 when not, in which case nothing is copied back or
// saved. A failed load does not keep the sheet from opening.
int CSetupPropertySheet::DoModal(const std::function<bool(CSetupPropertySheet&)>& run) {
    if (!options_.Load()) {
        // The user is about to put right what the load reported.
        RunLogCounters& counters = LogCounters();
        // The test keeps the count from dropping below zero.
        if (counters.errorPreProc > 0) --counters.errorPreProc;
    }
    FillPages();
    SetActivePage(kGeneralPage);
    if (!run(*this)) return 2;
    CopyBack();
    SaveOptions();
    return 1;
}

// The steps that can refuse come first. Payer names, communication and eligibility are stored only
// after the others have agreed, so a refusal leaves those three untouched.
bool CSetupPropertySheet::OnOk() {
    // No opened_ test is needed here, as DoModal shows this page before the sheet runs.
    if (!general_.OnApply()) return false;
    if (opened_[kClaimsPage] && !claims_.OnApply()) return false;
    if (opened_[kHipaaPage] && !hipaa_.OnApply()) return false;
    for (int page = kSetupPageCount; page < PageCount(); ++page) {
        if (!opened_[static_cast<size_t>(page)]) continue;
        if (!extraPages_[static_cast<size_t>(page - kSetupPageCount)]->Ok()) {
            // Brings the refusing page to the front, where the user can correct it.
            SetActivePage(page);
            return false;
        }
    }
    // A page never shown has nothing new to save, and saving it would
    // replace its file with an empty list.
    if (opened_[kPayerNamesPage]) payerNames_.Ok();
    if (opened_[kCommunicationPage]) communication_.OnOK();
    if (opened_[kEligibilityPage]) eligibility_.OnOK();
    return true;
}

// The options need no undoing here, since FillPages gave the pages copies and only CopyBack writes
// them back.
void CSetupPropertySheet::OnCancel() {
    if (opened_[kPayerNamesPage]) payerNames_.Cancel();
}

// Takes the page fields into the options and the shared shell state. Nothing reaches the file
// until SaveOptions.
void CSetupPropertySheet::CopyBack() {
    CAppOptions& o = options_;
    ShellState& shell = Shell();
    o.ClaimDir =
        WithTrailingSeparator(std::string(platform::text::Cut(general_.claimsFolder, kPathText)));
    o.ClaimFileNameUb = platform::text::Cut(general_.claimFileName, kPathText);
    shell.ubPattern = o.ClaimFileNameUb;
    o.CorvixDir = WithTrailingSeparator(shell.programDir);
    // This call works from o, so the folder fields above are set before it.
    DeriveShellDirectories(o);

    o.InputFileFormat = claims_.inputFormat;
    for (int box = 0; box < kNameBoxCount; ++box)
        o.NameFormats[box] = claims_.rows[box];
    // An index outside 0 to 2 leaves the stored option as it was and keeps the table read in
    // bounds. The paper policy below follows the same rule.
    if (claims_.codingMethod >= 0 && claims_.codingMethod < 3)
        o.DefaultPc = kCodingMethods[claims_.codingMethod];
    if (claims_.paperClaims >= 0 && claims_.paperClaims < 3)
        o.PaperVsNotify = kPaperPolicies[claims_.paperClaims];

    o.SpecialHandling2 = platform::text::Cut(general_.extraSettings2, kSpecialHandling2Text);
    // The options keep flags rather than this text, which is composed anew the next time the pages
    // are filled.
    ApplyExtraSettings1(general_.extraSettings1, o);

    o.HIPAAFederalTaxIdType = hipaa_.federalTaxIdType;
    o.HIPAAPatientRelationCode = hipaa_.relationCodeType;
    o.HIPAAProviderIdType = hipaa_.providerIdType;
    o.HIPAAAttendPhysIdType = hipaa_.attendingIdType;
    o.HIPAAOtherPhysAIdType = hipaa_.otherAIdType;
    o.HIPAAOtherPhysBIdType = hipaa_.otherBIdType;
    o.HIPAADefaultToFederalTaxId = hipaa_.defaultToTaxId ? 1 : 0;
    o.HIPAAPaperEOBRequested = hipaa_.paperEob ? 1 : 0;
    o.HIPAAProviderAcceptsAssignment = hipaa_.acceptsAssignment ? 1 : 0;
    o.HIPAAProviderSigOnFile = hipaa_.signatureOnFile ? 1 : 0;
    o.HIPAARemoveExtraPayerInfo = hipaa_.removeExtraPayers ? 1 : 0;
}

// Tries again for as long as the user agrees. After a refusal the new options still hold in
// memory, but the file has not taken them.
void CSetupPropertySheet::SaveOptions() {
    while (!options_.Save()) {
        if (!ShellPrompter().Confirm(
                "Could not save Program Options in file <" +
                WithTrailingSeparator(Shell().programDir) +
                "corvix1.ini>. File must be read-only or edited by another program. Do you want "
                "to try to save it again?"))
            return;
    }
}

} // namespace corvix
