// What a page of the setup sheet asks of the sheet: to bring a page to the
// front, whether a page has been shown yet, and the Claims page's input
// format, which decides what the HIPAA page and the General page's checks
// look at.
#pragma once

namespace corvix {

// The sheet's pages, in the order it shows them.
enum SetupPage {
    kGeneralPage = 0,
    kClaimsPage,
    kHipaaPage,
    kPayerNamesPage,
    kCommunicationPage,
    kEligibilityPage,
    kSetupPageCount
};

// The input formats of the Claims page's list (the options' InputFileFormat).
enum InputFormat { kInputPrintImage = 0, kInputNsf = 1, kInput837i = 2 };

class SetupSheetPages {
public:
    virtual ~SetupSheetPages() = default;
    // Makes the page the active one; a page shown for the first time opens.
    virtual void SetActivePage(int page) = 0;
    // True once the page has been shown (its window exists).
    virtual bool HasWindow(int page) const = 0;
    virtual int InputFormat() const = 0;
};

} // namespace corvix
