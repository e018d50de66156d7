/*
 * Validation routines for the addresses on a UB-92 claim: state code, zip format, zip against
 * state, completeness, and post office box. A routine takes the box its restriction names, reads
 * it from the claim and returns 1 to pass or 0 to fail, reporting failures together with the text
 * of the whole address. The address boxes are tied together in a table of groups that the routines
 * share. The first line of box 84 stands for three lines: a restriction on it also covers b and c,
 * which in the state and zip checks give only warnings. A run without a claim passes each check.
 */
#include "edit_address_validations.h"

#include <array>
#include <string>
#include <string_view>

#include "claims/address/address_parser.h"
#include "claims/address/zip_state_checks.h"
#include "claims/edits/claim_run.h"
#include "claims/edits/edit_evaluation.h"
#include "claims/shell/text_helpers.h"
#include "edit_log.h"

namespace corvix {
namespace {

// Used for line a of box 84 and for the boxes outside it, when the restriction brings no invalid
// text of its own.
constexpr char kNoteText[] = "Note: to guarantee correct recognition; put commas between "
                             "address, city, and state; do not use commas in the street address.";
// This text and the two after it serve lines b and c of box 84, which are reported as warnings.
constexpr char kBox84StateText[] =
    "Only complete addresses with a valid state abbreviation will be passed on to the payer. "
    "This is not a valid state abbreviation";
constexpr char kBox84ZipText[] = "Only complete addresses with a valid zips will be passed on to "
                                 "the payer. This is not a valid zip";
constexpr char kBox84ZipStateText[] = "Only complete addresses with a valid zips will be passed "
                                      "on to the payer. This zip does not match the state";
constexpr char kRequiredPrefix[] = "This payer requires this address. ";

// The boxes that make up one address. Reporting any of them can then show the complete address and
// not just the failing part.
struct AddressGroup {
    BoxField address;
    BoxField second;
    BoxField city;
    BoxField state;
    BoxField zip;
    // The responsible party's second line does not name its group.
    bool secondNamesGroup = true;
};

// Looks the boxes up by their form names. The results do not depend on a claim, so one table
// serves all runs.
AddressGroup MakeGroup(const char* address, const char* second, const char* city, const char* state,
                       const char* zip, bool secondNamesGroup = true) {
    return AddressGroup{FindUbBoxField(address, ""), FindUbBoxField(second, ""),
                        FindUbBoxField(city, ""),    FindUbBoxField(state, ""),
                        FindUbBoxField(zip, ""),     secondNamesGroup};
}

// The values index the table in Groups, so both must keep the same order. The three lines of box
// 84 must also stay next to each other, because the loops reach them as kBox84A + line.
enum GroupIndex : size_t {
    kProvider,
    kPatient,
    kResponsibleParty,
    kEmployerA,
    kEmployerB,
    kEmployerC,
    kBox84A,
    kBox84B,
    kBox84C,
    kGroupCount
};

// The table is built on the first call and then lives until the program ends, so pointers and
// references to its groups stay valid.
const std::array<AddressGroup, kGroupCount>& Groups() {
    static const std::array<AddressGroup, kGroupCount> groups = {
        MakeGroup("1b", "1b2", "1c", "1d", "1e"),
        MakeGroup("13a", "13a1", "13b", "13c", "13d"),
        MakeGroup("38b", "38c", "38d", "38e", "38f", false),
        MakeGroup("66a1", "66a1a", "66a2", "66a3", "66a4"),
        MakeGroup("66b1", "66b1a", "66b2", "66b3", "66b4"),
        MakeGroup("66c1", "66c1a", "66c2", "66c3", "66c4"),
        MakeGroup("84a1", "84a1a", "84a2", "84a3", "84a4"),
        MakeGroup("84b1", "84b1a", "84b2", "84b3", "84b4"),
        MakeGroup("84c1", "84c1a", "84c2", "84c3", "84c4"),
    };
    return groups;
}

// The index is not checked; callers pass a GroupIndex value, or kBox84A plus a line from 0 to 2.
const AddressGroup& Group(size_t index) {
    return Groups()[index];
}

// Finds the group a box belongs to, or null. Box 38c gives null, because the second line of the
// responsible party does not name its group.
const AddressGroup* GroupOf(const BoxField& box) {
    // A null box is turned away first, so it cannot match an empty entry of the table.
    if (box.IsNull()) return nullptr;
    for (const AddressGroup& group : Groups())
        if (box == group.address || box == group.city || box == group.state || box == group.zip ||
            (group.secondNamesGroup && box == group.second))
            return &group;
    return nullptr;
}

// Makes a copy because the formatting below needs a terminated string, which a view does not
// promise.
std::string Text(const Ub92ClaimRecord& claim, const BoxField& box) {
    return std::string(box.View(claim));
}

// The address as it was read, with each part in brackets so that blanks can be seen. The second
// line is named only when it holds something.
std::string GroupText(const Ub92ClaimRecord& claim, const AddressGroup& group) {
    const std::string second = Text(claim, group.second);
    if (IsBlank(second))
        return FormatText("Addr [%s], City [%s], State [%s], Zip [%s]",
                          Text(claim, group.address).c_str(), Text(claim, group.city).c_str(),
                          Text(claim, group.state).c_str(), Text(claim, group.zip).c_str());
    return FormatText("Addr [%s], Addr2 [%s], City [%s], State [%s], Zip [%s]",
                      Text(claim, group.address).c_str(), second.c_str(),
                      Text(claim, group.city).c_str(), Text(claim, group.state).c_str(),
                      Text(claim, group.zip).c_str());
}

// The detail of a failure: the function's text when the restriction has no
// invalid text of its own, else empty.
std::string_view Detail(const EditRestriction& restriction, std::string_view text) {
    // A restriction with its own invalid text gets an empty detail here, so the built-in note does
    // not come on top of it.
    return IsBlank(restriction.invalidText) ? text : std::string_view();
}

// 1 when an error (not a warning, nor a finding the carrier's warnings
// drop) was reported.
int ReportFailure(ClaimRun& run, const EditRestriction& restriction, std::string_view detail,
                  std::string_view data) {
    return ReportRestrictionError(run, restriction, restriction.displayName,
                                  restriction.errorNumber, detail, data);
}

// Reports a failure of box-84 line 0, 1 or 2: line a with the restriction's
// own severity and the note text; lines b and c as warnings, with the
// box-84 text.
int ReportBox84Line(ClaimRun& run, const EditRestriction& restriction, size_t line,
                    std::string_view box84Text, std::string_view data) {
    if (line == 0) return ReportFailure(run, restriction, Detail(restriction, kNoteText), data);
    // The restriction is shared and constant, so the lower severity goes into a new one that
    // carries over just the name, number and texts. Field and mask are left at their defaults;
    // code that comes to need them in the report must copy them here too.
    EditRestriction warning;
    warning.displayName = restriction.displayName;
    warning.fieldDescription = restriction.fieldDescription;
    warning.errorNumber = restriction.errorNumber;
    warning.missingText = restriction.missingText;
    warning.invalidText = restriction.invalidText;
    warning.severity = 'W';
    return ReportFailure(run, warning, Detail(restriction, box84Text), data);
}

// An error of an earlier line still fails the term when a later line only
// warns: the warning's report would otherwise clear the error flag the
// evaluation reads.
void KeepErrorReported(ClaimRun& run, bool error) {
    // Only ever sets the flag. Without an error it leaves whatever the last report put there.
    if (error) run.edit.errorReported = 1;
}

// Notes a restriction placed on a box the routine does not handle. Both callers then let the claim
// pass.
void LogUnexpectedBox(ClaimRun& run, const EditRestriction& restriction) {
    WriteEditLogLine(run.edit,
                     FormatText("***ERROR: Unexpected box %s for this validation routine.",
                                restriction.displayName.c_str()),
                     false);
}

bool IsPresent(const Ub92ClaimRecord& claim, const BoxField& box) {
    return !IsBlank(box.View(claim));
}

// Address, city, state and zip all present / all blank.
bool AllPresent(const Ub92ClaimRecord& claim, const AddressGroup& g) {
    // The second line plays no part here or in AllBlank, since an address is complete without it.
    return IsPresent(claim, g.address) && IsPresent(claim, g.city) && IsPresent(claim, g.state) &&
           IsPresent(claim, g.zip);
}
// Not the opposite of AllPresent: a group with only a city is neither all present nor all blank.
bool AllBlank(const Ub92ClaimRecord& claim, const AddressGroup& g) {
    return !IsPresent(claim, g.address) && !IsPresent(claim, g.city) &&
           !IsPresent(claim, g.state) && !IsPresent(claim, g.zip);
}

// The check returns 0 for a match; otherwise the reason is there for the caller to report.
bool ZipFits(std::string_view zip, std::string_view state, std::string& reason) {
    return CheckZipForState(zip, state, reason) == 0;
}

} // namespace

// Gives an empty text for a box outside the groups, so callers can pass the result on as report
// data without a test.
std::string AddressDetailText(const Ub92ClaimRecord& claim, const BoxField& box) {
    const AddressGroup* group = GroupOf(box);
    return group ? GroupText(claim, *group) : std::string();
}

// Fails when the box holds an unknown state code; IsKnownStateCode returns 0 for a known one. On
// box 84 a bad code on line b alone is a warning and passes, while one on line a can fail the
// term.
int gcev_state_abbrev(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    if (restriction.field == Group(kBox84A).state) {
        bool error = false;
        for (size_t line = 0; line < 3; ++line) {
            const AddressGroup& group = Group(kBox84A + line);
            const std::string_view state = group.state.View(*claim);
            // A blank state on a line of box 84 is not checked, since the line may be unused.
            if (IsBlank(state) || IsKnownStateCode(state) == 0) continue;
            if (ReportBox84Line(run, restriction, line, kBox84StateText, GroupText(*claim, group)))
                error = true;
        }
        // With bad codes on lines a and b, the warning for b is reported last, so the flag for the
        // error on a is set again here.
        KeepErrorReported(run, error);
        return error ? 0 : 1;
    }
    if (IsKnownStateCode(restriction.field.View(*claim)) == 0) return 1;
    ReportFailure(run, restriction, Detail(restriction, kNoteText),
                  AddressDetailText(*claim, restriction.field));
    // Fails whatever the severity, unlike the branch for box 84, which fails only when an error
    // was reported.
    return 0;
}

int gcev_zip(ClaimRun& run, const EditRestriction& restriction, const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    // A plain term reports an invalid zip, a negated term a valid one.
    auto reported = [&](std::string_view zip) {
        // A result of 0 means a valid zip. For a plain term an invalid zip gives false == false
        // and is reported; for a negated term a valid one gives true == true.
        return (IsValidZipFormat(zip, true) == 0) == term.negate;
    };
    // The first line of box 84 with a zip to report decides the result and ends the check. There
    // is then just one report, so its flag needs no restoring as in the state check.
    if (restriction.field == Group(kBox84A).zip) {
        for (size_t line = 0; line < 3; ++line) {
            const AddressGroup& group = Group(kBox84A + line);
            const std::string_view zip = group.zip.View(*claim);
            if (IsBlank(zip) || !reported(zip)) continue;
            // An error fails the term; a warning passes it.
            return ReportBox84Line(run, restriction, line, kBox84ZipText, GroupText(*claim, group))
                       ? 0
                       : 1;
        }
        return 1;
    }
    if (!reported(restriction.field.View(*claim))) return 1;
    ReportFailure(run, restriction, Detail(restriction, kNoteText),
                  AddressDetailText(*claim, restriction.field));
    return 0;
}

int gcev_zip_to_state(ClaimRun& run, const EditRestriction& restriction,
                      const RestrictionTerm& term) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    // The comparison makes sense only for a known state and a well-formed zip. Blank or malformed
    // values pass here and are left to the other checks.
    auto checkable = [](std::string_view zip, std::string_view state) {
        return !IsBlank(zip) && !IsBlank(state) && IsKnownStateCode(state) == 0 &&
               IsValidZipFormat(zip, true) == 0;
    };
    auto dataAsRead = [](const std::string& reason, std::string_view state, std::string_view zip) {
        return FormatText("%s Data as read: State[%s] Zip[%s]", reason.c_str(),
                          std::string(state).c_str(), std::string(zip).c_str());
    };
    std::string reason;
    // Outside box 84 the term itself names the state box to compare with; for box 84 the state
    // comes from the same line of the group.
    if (restriction.field != Group(kBox84A).zip) {
        const std::string_view zip = restriction.field.View(*claim);
        const std::string_view state = term.boxArgument.View(*claim);
        if (!checkable(zip, state) || ZipFits(zip, state, reason)) return 1;
        ReportFailure(run, restriction, Detail(restriction, kNoteText),
                      dataAsRead(reason, state, zip));
        return 0;
    }
    bool error = false;
    for (size_t line = 0; line < 3; ++line) {
        const AddressGroup& group = Group(kBox84A + line);
        const std::string_view zip = group.zip.View(*claim);
        const std::string_view state = group.state.View(*claim);
        if (!checkable(zip, state)) break;
        // Removes the reason of an earlier line, so that it cannot appear in the report of this
        // one.
        reason.clear();
        if (ZipFits(zip, state, reason)) continue;
        if (ReportBox84Line(run, restriction, line, kBox84ZipStateText,
                            dataAsRead(reason, state, zip)))
            error = true;
    }
    // Line a may have failed with an error before b or c gave a warning, and the error has to
    // remain the result.
    KeepErrorReported(run, error);
    return error ? 0 : 1;
}

int gcev_address_complete(ClaimRun& run, const EditRestriction& restriction,
                          const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    // The claim's primary payer requires the address when its column of the
    // restriction holds "S".
    const bool required = CarrierColumnBit(claim->carrier_class, claim->carrier_state_number,
                                           restriction.specialMask) != 0;
    // Opens the report data when the payer requires the address, either with the restriction's
    // missing text or with the built-in sentence.
    std::string prefix;
    if (required) {
        if (restriction.missingText.empty()) {
            prefix = kRequiredPrefix;
        } else {
            prefix = restriction.missingText;
            // Keeps the text apart from the address: "Needed." becomes "Needed. Addr [...".
            // Calling back() is valid because the empty case was handled above.
            if (prefix.back() != ' ') prefix += ' ';
        }
    }
    // Returns 0 in all cases, so a failed completeness check fails the term even when it is
    // reported as a warning.
    auto report = [&](const AddressGroup& group) {
        ReportFailure(run, restriction, "", prefix + GroupText(*claim, group));
        return 0;
    };
    const BoxField& field = restriction.field;
    if (field == Group(kProvider).address || field == Group(kPatient).address) {
        const AddressGroup& group = Group(field == Group(kProvider).address ? kProvider : kPatient);
        // An address may be left out as a whole unless the payer requires it. A partly filled one,
        // such as a city without a street, is reported either way.
        if (AllPresent(*claim, group) || (!required && AllBlank(*claim, group))) return 1;
        return report(group);
    }
    // This group also looks at its second line: if the payer does not require the address, text in
    // 38c without a street in 38b is reported as incomplete.
    if (field == Group(kResponsibleParty).address) {
        const AddressGroup& g = Group(kResponsibleParty);
        const bool cityStateZip =
            IsPresent(*claim, g.city) && IsPresent(*claim, g.state) && IsPresent(*claim, g.zip);
        bool passes = false;
        if (required)
            passes = AllPresent(*claim, g);
        else if (!IsPresent(*claim, g.address))
            passes = AllBlank(*claim, g) && !IsPresent(*claim, g.second);
        else
            passes = cityStateZip;
        // Where an address is given, city, state and zip must follow; where none is given,
        // everything including the second line has to be blank.
        return passes ? 1 : report(g);
    }
    if (field == Group(kBox84A).address) {
        for (size_t line = 0; line < 3; ++line) {
            const AddressGroup& group = Group(kBox84A + line);
            // The payer's requirement applies only to line a. It needs a test of its own because a
            // blank line would otherwise pass as all blank.
            const bool requiredAndNoAddress =
                line == 0 && required && !IsPresent(*claim, group.address);
            if (!requiredAndNoAddress && (AllPresent(*claim, group) || AllBlank(*claim, group)))
                continue;
            // The first incomplete line ends the check and is reported with the restriction's own
            // severity, also for b and c.
            return report(group);
        }
        return 1;
    }
    LogUnexpectedBox(run, restriction);
    return 1;
}

// Passes when either address line is recognised as a post office box, and reports the address
// otherwise.
int gcev_address_is_pobox(ClaimRun& run, const EditRestriction& restriction,
                          const RestrictionTerm&) {
    const Ub92ClaimRecord* claim = run.claim;
    if (claim == nullptr) return 1;
    const AddressGroup* group = nullptr;
    // Compares with the address boxes only. GroupOf would also accept a city, state or zip box,
    // for which this check has no meaning.
    for (size_t index : {kProvider, kPatient, kResponsibleParty, kEmployerA, kEmployerB, kEmployerC,
                         kBox84A, kBox84B, kBox84C})
        if (restriction.field == Group(index).address) group = &Group(index);
    if (group == nullptr) {
        LogUnexpectedBox(run, restriction);
        return 1;
    }
    const std::string address = Text(*claim, group->address);
    const std::string second = Text(*claim, group->second);
    const CAddressParser* parser = run.edit.addressParser;
    // Without a parser neither line can be recognised, so the address is reported.
    if (parser && (parser->IsPoBoxAddress(address) || parser->IsPoBoxAddress(second))) return 1;
    ReportFailure(run, restriction, "",
                  FormatText("Addr [%s], Addr2 [%s]", address.c_str(), second.c_str()));
    return 0;
}

} // namespace corvix
