// The claim list of a print-image file: the builder reads the file page by
// page with the form database, checks each page's type of bill and tax id
// (writing what it finds wrong to the file's ".pre" report), routes each page
// to its carrier's output file and orders the pages into batches of the same
// provider, type of bill, tax id and carrier class. The run then takes the
// claims at the positions the list gives, from the pages the list pass kept
// (PrintImagePages) or, for a page it did not keep, from the file again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "claims/input/ub92_form_database.h"
#include "claims/record/ub92_claim_record.h"
#include "platform/fs/textfile.h"

namespace corvix {

class CAddressParser;
class CarrierClassMemo;
class CExtraPayerNamesList;
class CInsOpt;
class CInsuranceFile;
class CInsuranceFileTable;
class CInsuranceTable;
class ProgressDisplay;
class ProviderAddressMemo;

// One page of the file while the list is built.
struct ClaimListEntry {
    std::string type_of_bill;    // at most 6 characters
    std::string provider_number; // payer A's provider number, 11 blanks when blank
    std::string tax_id;          // at most 19 characters
    int32_t carrier_class = 0;   // class 17 is entered as 2
    int32_t state_number = 82;   // compared only by the NSF claim list
    int64_t file_offset = 0;
    CInsuranceFile* insurance_file = nullptr; // not owned
};

// What the builder works with beyond the file and the record.
// Where the list pass first met a line longer than a print line.
struct PrintImageLineCut {
    int page = 0;
    int line = 0;
};

// The pages the claim-list pass read whole, each line as ReadPrintImageLine
// gave it, so that the claim pass takes a page from here instead of reading
// the file again. Pages are kept while their text stays within a bound; a
// page past it, and a page the pass did not read to its end, are read again
// from the file.
class PrintImagePages {
public:
    static constexpr size_t kDefaultBound = 64u << 20;
    explicit PrintImagePages(size_t boundBytes = kDefaultBound) : bound_(boundBytes) {}

    // Empties the pages; the room they took is kept for the next file's.
    void Clear();
    // Makes room for `bytes` of lines (at most the bound) at once, so that
    // the lines of a large file are not moved as the pages grow.
    void Reserve(size_t bytes);
    // The list pass: a page at `offset`, its lines in order, then its end.
    // A page is kept only when `whole` (every line of the page was read).
    // `hasComma` false says the line holds no comma.
    void BeginPage(int64_t offset);
    void AddLine(std::string_view line, bool cut, bool hasComma = true);
    void EndPage(int64_t end, bool whole);

    struct Page {
        int64_t offset = 0;
        int64_t end = 0; // the file offset after its last line
        size_t firstLine = 0;
        size_t lines = 0;
    };
    // The page that starts at `offset`; null when none is kept.
    const Page* Find(int64_t offset) const;
    std::string_view Line(const Page& page, size_t n) const;
    bool Cut(const Page& page, size_t n) const;
    // False only when the line was added as holding no comma.
    bool HasComma(const Page& page, size_t n) const;

private:
    size_t bound_;
    std::string text_;
    std::vector<size_t> lineStarts_; // one more than the lines: the end of the last
    // By line: kCut, kComma.
    std::vector<uint8_t> flags_;
    static constexpr uint8_t kCut = 1, kComma = 2;
    std::vector<Page> pages_;
    Page open_;
    bool overBound_ = false;
};

struct PrintImageClaimListContext {
    CInsuranceTable* insurances = nullptr;
    CInsuranceFileTable* insuranceFiles = nullptr;
    const CInsOpt* options = nullptr;
    // Splits the provider's address; none leaves it as read.
    const CAddressParser* addressParser = nullptr;
    // When given, receives the page and line number (from 1) of the first
    // line longer than a print line; both stay 0 when there is none.
    PrintImageLineCut* firstCut = nullptr;
    // When given, receives the pages read whole (cleared first).
    PrintImagePages* pages = nullptr;
    // When given, the provider's address is split through it.
    ProviderAddressMemo* addressMemo = nullptr;
    // When given, the line index of the form database (as IndexFormLines
    // makes it of that database); otherwise one is made for the file.
    const FormLineIndex* index = nullptr;
};

// Builds the claim list of one print-image file read from its start. The
// file's ".pre" report is written to the program directory. `firstFile` is
// the carrier file of the list's first entry. False when the report cannot be
// created or the list is one page without a carrier file (a file whose first
// page is not a claim).
bool BuildPrintImageClaimList(ProgressDisplay* dialog, platform::fs::TextFile& file,
                              Ub92FormDatabase& form, Ub92ClaimRecord& record,
                              const PrintImageClaimListContext& context, Ub92ClaimList& list,
                              CInsuranceFile*& firstFile);

// The opening both claim-list builders share: the progress display (when
// given) shows "Building claim list" with its counters cleared, and the
// current input file's ".pre" report is created in the program directory.
// False, after the usual open-failure box, when the report cannot be made.
bool StartClaimList(ProgressDisplay* dialog, platform::fs::TextFile& report);

// Classifies payer A of the claim and finds the carrier output file that its
// claims go to: the insurance of the class and state, its file, or the
// CARR_PAPER file when the insurance is paper and PaperVsNotify is SAVE. Stores
// the class, state and file's carrier class in the record. Null, after the
// box "Can't find insurance in list!!!" and/or "Can't find insurance file in
// list!!!", when either cannot be found. Both claim lists route with it.
// With a memo, payer A is classified through it.
CInsuranceFile* RouteClaimToCarrierFile(Ub92ClaimRecord& record, CInsuranceTable& insurances,
                                        CInsuranceFileTable& files, const CInsOpt& options,
                                        const CExtraPayerNamesList* extraNames,
                                        CarrierClassMemo* memo = nullptr);

// Orders a file's entries into the list's batches: the first untaken entry
// opens a batch and every later untaken entry with the same provider number,
// tax id and carrier class (and state number when `compareState`) joins it,
// in file order, and with the same type of bill unless its carrier file is a
// paper file. Ordering stops at an untaken entry whose tax id is empty. The
// entries are marked as they are taken.
void OrderClaimListIntoBatches(std::vector<ClaimListEntry>& entries, Ub92ClaimList& list,
                               bool compareState);

// The New Mexico Medicaid provider-number rule: for carrier classes 1 and 23
// in state 33 an id of nine characters or fewer is left-padded with zeros to
// nine, and a longer id that starts with '0' keeps its last nine characters.
void PadMedicaidIdToNine(std::string& id, int32_t carrierClass, int32_t stateNumber);

// The provider's address splits of one input file, both passes: every page
// of a practice's file carries the same provider address, so it is split by
// the parser once and the split (and the log line a bad one writes) is given
// again for the same text. A split holds for the parser, the layout, the
// input format and the five fields as read; the parser's word sets must not
// change while the memo is used.
class ProviderAddressMemo {
public:
    void Clear() { splits_.clear(); }
    void Split(const CAddressParser& parser, Ub92ClaimRecord& record, int layout);

private:
    struct Result {
        std::string fields[5];
        bool ok = true;
        std::string message;
    };
    std::string key_;
    std::unordered_map<std::string, Result> splits_;
    const CAddressParser* parser_ = nullptr;
};

// Splits the provider's address (box 1) in place by the form's layout of it;
// no parser leaves it as read. With a memo, a text split before is given
// its split again.
void SplitProviderAddress(const CAddressParser* parser, Ub92ClaimRecord& record, int layout,
                          ProviderAddressMemo* memo = nullptr);

} // namespace corvix
