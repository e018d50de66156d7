/*
 * Turns a print-image file of claims into a list of page offsets grouped in batches.
 * BuildPrintImageClaimList reads one form-sized page at a time into a single reused record, routes
 * it to a carrier file, adjusts its provider address and number, and gathers the entries that
 * OrderClaimListIntoBatches then groups. Page problems go to a text report, and a bad page ends
 * the reading. PrintImagePages can keep the lines read so that a page is found again by its file
 * offset; it expects Clear first, then BeginPage, AddLine and EndPage for the pages in file order.
 */
#include "claims/input/print_image_claim_list.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "claims/address/address_parser.h"
#include "claims/classification/carrier_classification.h"
#include "claims/input/claim_normaliser.h"
#include "claims/input/continued_claims.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/field_normalizers.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "platform/fs/fs.h"

namespace corvix {
namespace {

// Value of the PaperVsNotify option that sends claims of a paper carrier to the one file found for
// CARR_PAPER and state 0.
constexpr int32_t kPaperPolicySave = 4;
constexpr int32_t kStateNewMexico = 33;

// The report's account of a page that is not a UB-92 claim.
void ReportBadPage(TextFile& report, const Ub92ClaimRecord& record, int page) {
    // The type of bill is judged first, and the tax id is looked at only when that is valid, so
    // the report names a single likely cause.
    report.Write(FormatText("\n*** Bad claim format in or just before claim #%d.\n", page));
    const std::string bill = record.type_of_bill.Str();
    if (IsBlank(bill)) {
        report.Write(FormatText("\n*** Type of bill is missing in claim #%d.\n", page));
    } else if (IsValidTypeOfBill(bill)) {
        const std::string tax = record.federal_tax_id.Str();
        // Counts digits and the letters easily mistaken for them in the first ten characters. In
        // '85-O123456' the dash is passed over and the O counts, which gives 9 and leads to the
        // message about letters.
        int count = 0;
        for (size_t i = 0; i < 10 && i < tax.size(); ++i) {
            const char c = tax[i];
            if (IsDigitByte(c) || c == 'I' || c == 'O' || c == 'l') ++count;
        }
        // Ten such characters with a digit in front are handled like nine, so they get the same
        // message.
        if (count == 10 && IsDigitByte(tax[0])) count = 9;
        if (IsBlank(tax)) {
            report.Write("*** There are only blanks where the Doctor's tax id should appear.\n");
        } else if (count == 9) {
            report.Write("*** There are non-digits in the characters from where the Doctor's tax "
                         "id\n");
            report.Write(FormatText("*** should appear. The characters that were found are '%s'.\n",
                                    tax.c_str()));
            report.Write("*** You have entered the letters O,I or l which can look like the "
                         "digits 0 or 1.\n");
        } else {
            report.Write("*** There are not the right number of digits in the Doctor's tax id "
                         "or\n");
            report.Write("*** there are non-digits in the characters from where the Doctor's tax "
                         "id\n");
            report.Write(FormatText("*** should appear. The characters that were found are '%s'.\n",
                                    tax.c_str()));
        }
    } else {
        report.Write(
            FormatText("\n*** Type of bill '%s' must contain 3 digits (or 2 digits followed "
                       "by 'A') in claim #%d.\n",
                       bill.c_str(), page));
    }
    report.Write("*** May be caused by extra or missing line(s) in this or the previous claim,\n");
    report.Write("*** a missing or bad federal tax id, or a HCFA-1500 claim in a UB-92 file!\n");
    report.Write("\n***** Skipping rest of file! *****\n\n");
}

// The builder writes this after ReportBadPage as well, for a page that failed to scan, and not
// just for one that the end of the file cut short.
void ReportIncompletePage(TextFile& report, int page, int lines) {
    report.Write(FormatText("\n*** WARNING: Incomplete claim #%d at end of file contains only %d "
                            "lines. May be\n",
                            page, lines));
    report.Write("***   extra line(s) in previous claim, or missing line(s) in this claim, or a\n");
    report.Write("***   HCFA-1500 claim in a UB-92 claim file!\n\n");
}

// The fields the builder looks at afresh on every page.
void BlankScannedFields(Ub92ClaimRecord& record) {
    // One record serves the whole file. Without this, a page lacking a tax id would still show the
    // one from the page before, and the builder's blank tests would miss it.
    record.patient_name.Clear();
    record.payer_name[0].Clear();
    record.federal_tax_id.Clear();
    record.provider_no[0].Clear();
    record.cert_ssn_hic_id[0].Clear();
    for (size_t i = 0; i < kServiceLineSlots; ++i) {
        record.revenue_code[i].Clear();
        record.total_charges[i].Clear();
        record.non_covered_charges[i].Clear();
    }
}

// The provider number as an entry keeps it: cut to 19 characters and
// trimmed, 11 blanks when blank.
std::string EntryProviderNumber(std::string_view providerNumber) {
    std::string text(providerNumber.substr(0, 19));
    TrimBlanks(text);
    // The blanks keep the number from ever being empty, so a page without a provider number does
    // not compare equal to the entry of a bad page, whose number is never filled in.
    return IsBlank(text) ? std::string(11, ' ') : text;
}

} // namespace

// Classifies the claim by its first payer and returns the carrier file it belongs to, or null
// after a warning when there is none. With a memo the classification goes through it; without one
// the rules run directly.
CInsuranceFile* RouteClaimToCarrierFile(Ub92ClaimRecord& record, CInsuranceTable& insurances,
                                        CInsuranceFileTable& files, const CInsOpt& options,
                                        const CExtraPayerNamesList* extraNames,
                                        CarrierClassMemo* memo) {
    const int32_t paperPolicy = PublishedOrDefaultOptions().PaperVsNotify;
    int32_t destination = CARR_UNKNOWN;
    if (memo != nullptr)
        memo->Assign(record, 0, destination, insurances, extraNames, options, paperPolicy);
    else
        AssignCarrierClass(record, 0, destination, insurances, extraNames, options, paperPolicy);
    // The first payer's class and state become those of the claim. They are set even when null is
    // returned below, while insurance_file_id changes only on success.
    record.carrier_class = record.payer_carrier_class[0];
    record.carrier_state_number = record.payer_state_number[0];
    CInsurance* insurance = insurances.Find(record.carrier_class, record.carrier_state_number);
    CInsuranceFile* file = nullptr;
    if (insurance != nullptr) {
        file = files.GetAt(insurance->fileIndex);
        // Under this policy the paper carrier's own file index is overruled, and all such claims
        // meet in the general paper file.
        if (insurance->carrierId == CARR_PAPER && paperPolicy == kPaperPolicySave)
            file = files.GetAt(files.Find(CARR_PAPER, 0));
    }
    // A missing insurance leaves file null too, so in that case both warnings are shown.
    if (insurance == nullptr) ShellPrompter().Warn("Can't find insurance in list!!!");
    if (file == nullptr) {
        ShellPrompter().Warn("Can't find insurance file in list!!!");
        return nullptr;
    }
    record.insurance_file_id = file->carrierClass;
    return file;
}

namespace {

// Compares a page with the entry that opened the batch, not with its neighbour. The paper
// exception goes by the page's own file; a page without a file must match on type of bill.
bool SameBatch(const ClaimListEntry& first, const ClaimListEntry& page, bool compareState) {
    if (page.provider_number != first.provider_number || page.tax_id != first.tax_id ||
        page.carrier_class != first.carrier_class ||
        (compareState && page.state_number != first.state_number))
        return false;
    // A paper file takes every type of bill into one batch.
    const bool paper = page.insurance_file != nullptr && !IsNotPaperFormat(*page.insurance_file);
    return paper || page.type_of_bill == first.type_of_bill;
}

} // namespace

// Appends the entries to list batch by batch. Each round opens a batch with the first entry not
// yet taken and pulls in the later ones that match it, in their file order: A, B, A, B becomes A,
// A and then B, B.
void OrderClaimListIntoBatches(std::vector<ClaimListEntry>& entries, Ub92ClaimList& list,
                               bool compareState) {
    // Runs parallel to entries. Nothing is erased from the vector, so indices stay valid, and an
    // entry reaches the list at most once.
    std::vector<bool> taken(entries.size(), false);
    auto take = [&](size_t i) {
        list.Add(entries[i].file_offset, entries[i].insurance_file);
        taken[i] = true;
    };
    size_t next = 0;
    while (next < entries.size()) {
        const ClaimListEntry first = entries[next];
        list.StartBatch();
        take(next);
        for (size_t j = next + 1; j < entries.size(); ++j)
            if (!taken[j] && SameBatch(first, entries[j], compareState)) take(j);
        for (size_t j = next; j < entries.size(); ++j) {
            if (!taken[j]) continue;
            // A taken page is marked so that it matches nothing any more.
            entries[j].type_of_bill.clear();
            entries[j].provider_number.clear();
            entries[j].tax_id.clear();
            entries[j].carrier_class = CARR_UNKNOWN;
            entries[j].state_number = -1;
        }
        while (next < entries.size() && taken[next])
            ++next;
        // An untaken entry with an empty tax id ends the listing. The builder's bad page is such
        // an entry and comes last, so it is dropped unless it is also the first page, which opens
        // a batch without this test.
        if (next < entries.size() && entries[next].tax_id.empty()) break;
    }
}

// Gives the same address the same split without parsing it again. The result is stored under the
// inputs and written back into the record's five practice fields on every call, whether it was
// just made or found.
void ProviderAddressMemo::Split(const CAddressParser& parser, Ub92ClaimRecord& r, int layout) {
    // Stored splits hold for one parser only, so a change of parser empties the memo.
    if (&parser != parser_) {
        splits_.clear();
        parser_ = &parser;
    }
    // The split reads the input format of the options besides the fields.
    const CAppOptions* options = AppOptions();
    const int32_t format = options != nullptr ? options->InputFileFormat : -1;
    // Layout and input format go in as raw bytes of fixed size, ahead of the texts, so they cannot
    // run into the address fields. Anything else that comes to influence the split must join the
    // key.
    key_.assign(reinterpret_cast<const char*>(&layout), sizeof layout);
    key_.append(reinterpret_cast<const char*>(&format), sizeof format);
    for (const std::string_view text :
         {r.practice_address.View(), r.practice_address2.View(), r.practice_city.View(),
          r.practice_state_text.View(), r.practice_zip.View()}) {
        key_.append(text);
        key_.push_back('\0'); // a field's text holds no NUL, so the key reads one way only
    }
    auto found = splits_.find(key_);
    if (found == splits_.end()) {
        constexpr size_t kMostSplits = 1024;
        // Bounds the memory: when a new address finds 1024 splits stored, all are dropped and
        // collecting starts again.
        if (splits_.size() >= kMostSplits) splits_.clear();
        Result split;
        split.fields[0] = r.practice_address.Str();
        split.fields[1] = r.practice_address2.Str();
        split.fields[2] = r.practice_city.Str();
        split.fields[3] = r.practice_state_text.Str();
        split.fields[4] = r.practice_zip.Str();
        split.ok =
            parser.SplitAddressFields(split.fields[0], split.fields[1], split.fields[2],
                                      split.fields[3], split.fields[4], layout, split.message);
        found = splits_.emplace(key_, std::move(split)).first;
    }
    const Result& split = found->second;
    // The message is stored with the split, so a failed address is logged for each page that
    // carries it and not just for the first.
    if (!split.ok) WriteToProcessLog(split.message + "\n");
    r.practice_address.Assign(split.fields[0]);
    r.practice_address2.Assign(split.fields[1]);
    r.practice_city.Assign(split.fields[2]);
    r.practice_state_text.Assign(split.fields[3]);
    r.practice_zip.Assign(split.fields[4]);
}

// Without a parser the address stays as scanned. The fields are copied to strings because the
// parser rewrites its arguments in place, and Assign then puts them back.
void SplitProviderAddress(const CAddressParser* parser, Ub92ClaimRecord& r, int layout,
                          ProviderAddressMemo* memo) {
    if (parser == nullptr) return;
    if (memo != nullptr) {
        memo->Split(*parser, r, layout);
        return;
    }
    std::string address = r.practice_address.Str(), line2 = r.practice_address2.Str(),
                city = r.practice_city.Str(), state = r.practice_state_text.Str(),
                zip = r.practice_zip.Str();
    parser->FixAddressFields(address, line2, city, state, zip, layout);
    r.practice_address.Assign(address);
    r.practice_address2.Assign(line2);
    r.practice_city.Assign(city);
    r.practice_state_text.Assign(state);
    r.practice_zip.Assign(zip);
}

// Brings a New Mexico Medicaid or Consultec id to nine characters. '12345' becomes '000012345',
// and '00123456789' loses its first two characters to become '123456789'. A longer id that does
// not begin with 0 is left alone, and an empty one becomes nine zeros.
void PadMedicaidIdToNine(std::string& id, int32_t carrierClass, int32_t stateNumber) {
    if ((carrierClass != CARR_MEDICAID && carrierClass != CARR_CONSULTEC) ||
        stateNumber != kStateNewMexico)
        return;
    if (id.size() <= 9)
        id.insert(0, 9 - id.size(), '0');
    else if (id[0] == '0')
        id.erase(0, id.size() - 9);
}

void PrintImagePages::Clear() {
    text_.clear();
    // The line starts hold one element more than there are lines, the last being the end of the
    // text; the leading 0 is where the first line begins.
    lineStarts_.assign(1, 0);
    flags_.clear();
    pages_.clear();
    open_ = Page{};
    overBound_ = false;
}

void PrintImagePages::Reserve(size_t bytes) {
    // Room to spare, so that the next file, a little larger, finds room too.
    bytes = std::min(bytes, bound_);
    // A quarter is added, so 1000 bytes reserve 1250, but never more than the bound. Nothing
    // happens when the capacity already suffices.
    if (text_.capacity() < bytes) text_.reserve(std::min(bytes + bytes / 4, bound_));
}

// Cuts text, line starts and flags back to the end of the last kept page, then opens a new one.
// After kept pages of 3 and 4 lines, kept is 7, so 7 flags and 8 line starts remain.
void PrintImagePages::BeginPage(int64_t offset) {
    if (lineStarts_.empty()) lineStarts_.assign(1, 0);
    // Lines of a page that was not ended are dropped.
    const size_t kept = pages_.empty() ? 0 : pages_.back().firstLine + pages_.back().lines;
    text_.resize(lineStarts_[kept]);
    lineStarts_.resize(kept + 1);
    flags_.resize(kept);
    open_ = Page{};
    open_.offset = offset;
    open_.firstLine = kept;
}

// Copies the line, so the caller may reuse its buffer. Text, line starts and flags must grow
// together, since Line, Cut and HasComma use one index for all of them.
void PrintImagePages::AddLine(std::string_view line, bool cut, bool hasComma) {
    if (overBound_) return;
    if (text_.size() + line.size() > bound_) {
        // The pages from here on are read again from the file.
        overBound_ = true;
        return;
    }
    text_.append(line);
    lineStarts_.push_back(text_.size());
    flags_.push_back(static_cast<uint8_t>((cut ? kCut : 0) | (hasComma ? kComma : 0)));
    ++open_.lines;
}

void PrintImagePages::EndPage(int64_t end, bool whole) {
    // Only whole pages with rising offsets are kept, because Find searches by halves and needs
    // them sorted. For a refused page, BeginPage throws its lines away.
    if (!whole || overBound_ || (!pages_.empty() && open_.offset <= pages_.back().offset)) {
        BeginPage(open_.offset);
        return;
    }
    open_.end = end;
    pages_.push_back(open_);
    open_ = Page{};
}

// Null means that no kept page starts at exactly this offset; the caller must then do without the
// stored lines.
const PrintImagePages::Page* PrintImagePages::Find(int64_t offset) const {
    // The pages are kept in the order of the file.
    auto at = std::lower_bound(pages_.begin(), pages_.end(), offset,
                               [](const Page& page, int64_t o) { return page.offset < o; });
    return at != pages_.end() && at->offset == offset ? &*at : nullptr;
}

// Here n counts from 0 and must be below page.lines, which is not checked. The view points into
// the shared text and lasts only until that is changed or cleared.
std::string_view PrintImagePages::Line(const Page& page, size_t n) const {
    const size_t i = page.firstLine + n;
    return std::string_view(text_).substr(lineStarts_[i], lineStarts_[i + 1] - lineStarts_[i]);
}

bool PrintImagePages::Cut(const Page& page, size_t n) const {
    return (flags_[page.firstLine + n] & kCut) != 0;
}

bool PrintImagePages::HasComma(const Page& page, size_t n) const {
    return (flags_[page.firstLine + n] & kComma) != 0;
}

// Resets the display, which may be null, and opens the error report for the current input. The
// result tells whether the report could be opened.
bool StartClaimList(ProgressDisplay* dialog, platform::fs::TextFile& report) {
    if (dialog != nullptr) {
        dialog->SetClaimCounter("");
        dialog->SetOfCounter("");
        dialog->SetPhaseLine("Building claim list");
    }
    return OpenFileChecked(report, "w", "Preprocess Error Report", Shell().programDir, "",
                           GetCurrentInputName(), ".pre");
}

// Fills list with the batched pages and sets firstFile to the carrier file of its first entry. The
// context must supply insurances, insuranceFiles and options; the index, pages, firstCut and
// address parser may be null.
bool BuildPrintImageClaimList(ProgressDisplay* dialog, platform::fs::TextFile& file,
                              Ub92FormDatabase& form, Ub92ClaimRecord& record,
                              const PrintImageClaimListContext& context, Ub92ClaimList& list,
                              CInsuranceFile*& firstFile) {
    // Both outputs are emptied before the report is opened, so a failure there leaves no result of
    // an earlier run behind.
    list.Clear();
    firstFile = nullptr;
    TextFile report;
    if (!StartClaimList(dialog, report)) return false;

    ResetUb92ClaimRecord(record, 0, false);
    // What the later pages of a continued claim take from its first page.
    struct FirstPage {
        bool held = false;
        int32_t carrier_class = 0;
        decltype(Ub92ClaimRecord::provider_no)::value_type provider_no;
        decltype(Ub92ClaimRecord::federal_tax_id) federal_tax_id;
        decltype(Ub92ClaimRecord::type_of_bill) type_of_bill;
    };
    FirstPage pending;
    std::vector<ClaimListEntry> entries;
    char made[kPrintLineWidth];
    const int linesPerPage = form.linesPerPage;
    FormLineIndex ownIndex;
    if (context.index == nullptr) ownIndex = IndexFormLines(form);
    const FormLineIndex& index = context.index != nullptr ? *context.index : ownIndex;
    // The pages of one payer are classified by the rules once.
    CarrierClassMemo carrierMemo;
    if (context.pages != nullptr) {
        context.pages->Clear();
        // The lines of a file are about as long as the file less its line
        // ends.
        const int64_t size = platform::fs::FileSize(file.Path()) - file.Tell();
        if (size > 0) context.pages->Reserve(static_cast<size_t>(size));
    }
    int page = 0;
    // A form without lines would never move the file forward, so the loop is not entered at all.
    bool atEnd = linesPerPage <= 0;
    while (!atEnd) {
        const TodayPin today; // the page's dates expand against one reading of the clock
        // Taken before the first line is read: this offset identifies the page in the list and in
        // context.pages.
        const int64_t position = file.Tell();
        record.claim_number = page + 1;
        BlankScannedFields(record);
        int linesRead = 0;
        bool failed = false;
        if (context.pages != nullptr) context.pages->BeginPage(position);
        for (int n = 1; n <= linesPerPage; ++n) {
            bool cut = false;
            bool hasComma = true;
            // A print line at most: the rest of a longer line is dropped, as
            // ReadPrintImageLine drops it.
            std::string_view raw;
            if (!file.ReadLineView(raw, kPrintLineWidth + 1, &cut)) {
                atEnd = true;
                break;
            }
            const std::string_view line(made, MakePrintImageLine(raw, made, hasComma));
            // Page numbers start at 1, so 0 means that no cut line has been noted yet. Only the
            // first one is recorded, and the caller must pass the structure in with page 0.
            if (cut && context.firstCut != nullptr && context.firstCut->page == 0) {
                context.firstCut->page = page + 1;
                context.firstCut->line = n;
            }
            ++linesRead;
            if (context.pages != nullptr) context.pages->AddLine(line, cut, hasComma);
            if (!ScanPrintLine(form, index, line, hasComma, record, n)) {
                failed = true;
                break;
            }
        }
        // A page that failed or ran short is reported as not whole and is not kept.
        if (context.pages != nullptr)
            context.pages->EndPage(file.Tell(), !failed && linesRead == linesPerPage);
        if (linesRead == 0) break; // the file ended before this page
        ++page;
        if (failed) ReportBadPage(report, record, page);
        if (page % 10 == 0) {
            if (dialog != nullptr) dialog->SetOfCounter(std::to_string(page));
            PumpMessages();
        }

        ClaimListEntry entry;
        entry.file_offset = position;
        entry.type_of_bill = record.type_of_bill.Str();
        entry.carrier_class = CARR_UNKNOWN;
        // A patient without a tax id is no usable claim and stops the reading. A page with both
        // blank goes on, since it may be a later page of a continued claim and take its tax id
        // from the first.
        if (failed || (!record.patient_name.IsBlank() && record.federal_tax_id.IsBlank())) {
            ReportIncompletePage(report, page, linesRead + 1);
            entries.push_back(entry);
            break;
        }

        SplitProviderAddress(context.addressParser, record,
                             form.addressLayouts[kProviderAddressGroup], context.addressMemo);
        if (!record.federal_tax_id.IsBlank()) {
            CInsuranceFile* carrierFile =
                RouteClaimToCarrierFile(record, *context.insurances, *context.insuranceFiles,
                                        *context.options, nullptr, &carrierMemo);
            if (carrierFile == nullptr) continue; // the page is left out
            std::string providerNo = record.provider_no[0].Str();
            if (IsCimarronCarrierClass(record.carrier_class)) {
                // The code taken from the tax id is put into the record first, because
                // ApplyUnmProviderNumbers works on the record and not on the local string. The
                // number is therefore read back afterwards.
                PrefixThreeCharCode(providerNo, record.federal_tax_id.View());
                record.provider_no[0].Assign(providerNo);
                if (PublishedOrDefaultOptions().UnmPin != 0)
                    ApplyUnmProviderNumbers(carrierFile, record);
                providerNo = record.provider_no[0].Str();
            }
            PadMedicaidIdToNine(providerNo, record.carrier_class, record.carrier_state_number);
            record.provider_no[0].Assign(providerNo);
            entry.insurance_file = carrierFile;
        }

        // Asked before the record's fields are replaced by those of the first page.
        const bool continues = ClaimContinuesOnNextPage(record);
        // For a claim of three pages, the first continues and is stored, the second takes its
        // values and keeps them held, and the third takes them and, as it does not continue,
        // releases them for the next claim.
        if (pending.held) {
            // Every page of a claim falls into the batch of its first page.
            record.carrier_class = pending.carrier_class;
            record.provider_no[0] = pending.provider_no;
            record.federal_tax_id = pending.federal_tax_id;
            record.type_of_bill = pending.type_of_bill;
            if (!continues) pending.held = false;
        } else if (continues) {
            pending = FirstPage{true, record.carrier_class, record.provider_no[0],
                                record.federal_tax_id, record.type_of_bill};
        }

        entry.type_of_bill = record.type_of_bill.Str();
        entry.provider_number = EntryProviderNumber(record.provider_no[0].View());
        entry.tax_id = record.federal_tax_id.Str().substr(0, 19);
        // Railroad claims share batches with commercial ones; only the entry is changed, and the
        // record keeps its class.
        entry.carrier_class =
            record.carrier_class == CARR_RAILROAD ? CARR_COMMERCIAL : record.carrier_class;
        entries.push_back(entry);
    }

    if (dialog != nullptr) {
        dialog->SetPhaseLine("Sorting claim list");
        dialog->SetOfCounter(std::to_string(page));
    }
    // States are not compared, as the entries made here are never given a state number.
    OrderClaimListIntoBatches(entries, list, false);
    report.Close();
    if (!list.entries.empty()) firstFile = list.entries.front().insuranceFile;
    // A single entry without a carrier file, as when the very first page is bad, counts as
    // failure.
    return !(list.Count() == 1 && list.entries.front().insuranceFile == nullptr);
}

} // namespace corvix
