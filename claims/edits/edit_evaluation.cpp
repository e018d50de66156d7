#include "claims/edits/edit_evaluation.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "claims/edits/claim_run.h"
#include "claims/edits/warnings_data.h"
#include "claims/input/continued_claims.h"
#include "claims/record/carrier_class.h"
#include "claims/shell/brief_error_file.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/report_writes.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "edit_log.h"
#include "edit_text.h"

namespace corvix {
namespace {

// Message kinds of ReportEditMessage.
constexpr int kKindError = 1;
constexpr int kKindWarning = 2;
constexpr int kKindFatal = 4;

// The leading digits of a text (at most the whole text).
std::string_view LeadingDigits(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && IsDigitByte(text[n]))
        ++n;
    return text.substr(0, n);
}

// The number as "%.2d" writes it: its sign, then at least two digits, zeros
// first; at `out`, which has room for twelve characters. Its length.
size_t PutAtLeastTwoDigits(char* out, int value) {
    char text[16];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value);
    std::string_view digits(text, static_cast<size_t>(written.ptr - text));
    size_t n = 0;
    if (!digits.empty() && digits.front() == '-') {
        out[n++] = '-';
        digits.remove_prefix(1);
    }
    if (digits.size() < 2) out[n++] = '0';
    digits.copy(out + n, digits.size());
    return n + digits.size();
}

bool Suppressed(const ClaimRun& run, std::string_view code, const Ub92ClaimRecord* claim) {
    const CWarningsData* warnings = run.edit.warnings;
    if (warnings == nullptr) return false;
    return warnings->Applies(code, claim ? claim->insurance_key : 0,
                             claim ? claim->insurance_type : '\0');
}

// Walks a term list: "&&" binds tighter than "||"; terms go left to right,
// an and-group stops at its first false term, and the list holds at the
// first and-group that holds (later groups are not evaluated).
template <typename TermValue>
int WalkTerms(const std::vector<RestrictionTerm>& terms, TermValue value) {
    if (terms.empty()) return 1;
    size_t i = 0;
    while (i < terms.size()) {
        bool groupHolds = true;
        // Evaluate the and-group that starts at i.
        for (; i < terms.size(); ++i) {
            if (groupHolds && !value(terms[i])) groupHolds = false;
            if (terms[i].op == kOperatorOr) {
                ++i;
                break;
            }
        }
        if (groupHolds) return 1;
    }
    return 0;
}

// The service lines the claim uses: every line from the result on is empty
// in each of its parts (the parts a line's use is judged by, box 43 aside).
size_t LinesInUse(const Ub92ClaimRecord& r) {
    size_t lines = kServiceLineSlots;
    while (lines > 0) {
        // Most lines of a claim are empty: the test passes over them by the
        // first bytes of their parts.
        if (IsServiceLineUsed(r, lines - 1)) break;
        --lines;
    }
    return lines;
}

// What an evaluation may have done besides answering: asked for an edit
// message (written or not), written an edit log line, or counted a
// processing error. An evaluation that moved none of them can give its
// answer to an alike restriction.
// The processing errors are the process's count (an edit may count one
// through another part of the program); the walk reads the counter it is
// given.
struct EvaluationMarks {
    uint64_t reports = 0;
    uint64_t logLines = 0;
    int processingErrors = 0;

    EvaluationMarks(const EditEngineState& state, const std::atomic<int>& errors)
        : reports(state.reportCalls), logLines(state.logLines),
          processingErrors(errors.load(std::memory_order_relaxed)) {}
    bool Unmoved(const EditEngineState& state, const std::atomic<int>& errors) const {
        return reports == state.reportCalls && logLines == state.logLines &&
               processingErrors == errors.load(std::memory_order_relaxed);
    }
};

} // namespace

void ResetEditReports(ClaimRun& run) {
    EditEngineState& state = run.edit;
    state.practiceNameWarned = 0;
    state.blank4510Reported = 0;
    state.redirectionCount = 0;

    platform::fs::TextFile brief;
    if (OpenBriefErrorFile(brief, "w", run.brief)) CloseBriefErrorFile(brief);
    CloseKeptProcessErrorFile();
    platform::fs::TextFile report;
    if (OpenFileChecked(report, "w", "GCE Error Output", Shell().checkFileDir, "",
                        GetCurrentInputName(), ".gce"))
        CloseReport(report);
    else
        NoteReportWriteFailure(JoinDirName(Shell().checkFileDir, GetCurrentInputName() + ".gce"),
                               report.ErrorText(), true);
}

void SetEditRunContext(ClaimRun& run, CInsuranceTable* insuranceTable,
                       const CExtraPayerNamesList* extraPayerNames, const CInsOpt* insuranceOptions,
                       std::string_view providerHandling) {
    EditEngineState& state = run.edit;
    state.insuranceTable = insuranceTable;
    state.extraPayerNames = extraPayerNames;
    state.insuranceOptions = insuranceOptions;
    state.providerHandling = std::string(providerHandling);
}

void SetEditWarnings(ClaimRun& run, const CWarningsData* warnings) {
    run.edit.warnings = warnings;
}

int CarrierColumnBitNumber(int carrierClass, int stateKey) {
    switch (carrierClass) {
    case CARR_COMMERCIAL:
    case CARR_LOVELACE:
        return 0;
    case CARR_THIN:
        return 1;
    case CARR_MEDICARE:
        return 2;
    case CARR_CONSULTEC:
        return 4;
    case CARR_BCBS:
    case CARR_HMO:
        if (stateKey == 33) return 6; // NM
        if (stateKey == 46) return 7; // TX
        return -1;
    case CARR_CHAMPUS_TRICARE:
        return 9;
    case CARR_HEALTHPLUS:
    case CARR_MEDICAID_PHP:
        return 10;
    case CARR_MEDICAID_LOVELACE:
    case CARR_MEDICAID_HARRINGTON:
        return 11;
    case CARR_MEDICAID_CIM:
    case CARR_CIMARRON:
    case CARR_QUALMED:
    case CARR_MEDICAID_CIM_UNM:
    case CARR_CIMARRON_UNM:
    case CARR_QUALMED_UNM:
    case CARR_MOLINA_UNMSCI:
        return 12;
    case CARR_LMS:
        return 13;
    case CARR_NHP:
        return 14;
    case CARR_IBC:
    case CARR_IBC_ENC:
    case CARR_IBC_AHPC:
    case CARR_IBC_KHPE:
    case CARR_IBC_PC:
        return 15;
    case CARR_OHP:
        return 16;
    case CARR_MAGELLAN:
        return 17;
    case CARR_MEDICAID_VALUEOPTIONS:
        return 18;
    case CARR_HARRINGTON:
        return 20;
    case CARR_UHC:
        return 21;
    default:
        return 19;
    }
}

int CarrierColumnBit(int carrierClass, int stateKey, uint32_t mask) {
    const int bit = CarrierColumnBitNumber(carrierClass, stateKey);
    return bit < 0 ? 0 : static_cast<int>((mask >> bit) & 1u);
}

uint32_t CarrierColumnMask(int carrierClass, int stateKey) {
    const int bit = CarrierColumnBitNumber(carrierClass, stateKey);
    return bit < 0 ? 0u : 1u << bit;
}

void CarrierColumnOutcome(int carrierClass, int stateKey, const EditRestriction& restriction,
                          int& required, int& optional, int& special) {
    required = CarrierColumnBit(carrierClass, stateKey, restriction.requiredMask);
    optional = CarrierColumnBit(carrierClass, stateKey, restriction.optionalMask);
    special = CarrierColumnBit(carrierClass, stateKey, restriction.specialMask);
}

void CarrierColumnOutcome(const RestrictionTable& table, int carrierClass, int stateKey,
                          size_t restrictionIndex, int& required, int& optional, int& special) {
    required = optional = special = 0;
    if (restrictionIndex >= table.Count()) return;
    CarrierColumnOutcome(carrierClass, stateKey, table.records[restrictionIndex], required,
                         optional, special);
}

int EvaluateConditions(ClaimRun& run, const EditRestriction& restriction) {
    EditEngineState& state = run.edit;
    return WalkTerms(restriction.conditions, [&](const RestrictionTerm& term) {
        if (term.function == nullptr) return !term.negate;
        int8_t* known = nullptr;
        if (state.claimConditionsLive) {
            if (term.claimCondition >= 0 &&
                static_cast<size_t>(term.claimCondition) < kClaimConditionCount)
                known = &state.claimConditions[static_cast<size_t>(term.claimCondition)];
            else if (term.perServiceLine && restriction.serviceLine >= 0 &&
                     static_cast<size_t>(restriction.serviceLine) < kServiceLineSlots)
                known = &state.serviceLineConditions[static_cast<size_t>(restriction.serviceLine)];
        }
        int result = 0;
        if (known == nullptr) {
            result = term.function(run, restriction, term);
        } else {
            if (*known < 0) *known = term.function(run, restriction, term) != 0 ? 1 : 0;
            result = *known;
        }
        return (result != 0) != term.negate;
    });
}

int EvaluateValidations(ClaimRun& run, const EditRestriction& restriction) {
    EditEngineState& state = run.edit;
    auto value = [&](const RestrictionTerm& term) {
        state.errorReported = 0;
        if (term.function) term.function(run, restriction, term);
        return state.errorReported == 0;
    };
    const bool hasOr = restriction.validationsOr == EditRestriction::kOrUnknown
                           ? TermListHasOr(restriction.validations)
                           : restriction.validationsOr != 0;
    if (!hasOr) return WalkTerms(restriction.validations, value);

    // With "||" a failing alternative must not report while another may
    // still pass: its errors are held and written only when every
    // alternative failed.
    state.holdReports = true;
    state.held.clear();
    const int result = WalkTerms(restriction.validations, value);
    state.holdReports = false;
    std::vector<HeldEditReport> held = std::move(state.held);
    state.held.clear();
    if (result == 0)
        for (const HeldEditReport& report : held)
            ReportEditMessage(run.brief, report.number, report.kind, report.message, report.box,
                              report.claim, report.data);
    return result;
}

int EvaluateClaimRestrictions(Ub92ClaimRecord& record, CInsuranceFile* carrierFile, ClaimRun& run) {
    EditEngineState& state = run.edit;
    // The claim's messages go to the brief error file and the .gce once, at
    // the end of the walk (or of the run's whole claim, when it holds them
    // longer).
    const ClaimEditReports reports(run.brief);
    run.claim = &record;
    Ub92ClaimRecord* claim = &record;
    state.insuranceFile = carrierFile;

    const int32_t ownClass = claim->carrier_class;
    if (claim->payer_name[0].IsBlank()) claim->carrier_class = CARR_PAPER;

    // The column bits of the two carriers, worked out once for the claim;
    // each restriction then tests its masks against them.
    const uint32_t carriers =
        CarrierColumnMask(claim->carrier_class, claim->carrier_state_number) |
        CarrierColumnMask(claim->insurance_file_id, claim->insurance_file_state_id);
    state.claimConditions.fill(-1);
    // The lines past the last one in use have no part: the line conditions
    // are false there and their fields blank without looking.
    state.linesInUse = LinesInUse(*claim);
    std::fill(state.serviceLineConditions.begin(),
              state.serviceLineConditions.begin() + static_cast<ptrdiff_t>(state.linesInUse), -1);
    std::fill(state.serviceLineConditions.begin() + static_cast<ptrdiff_t>(state.linesInUse),
              state.serviceLineConditions.end(), 0);
    state.walkTodayKnown = false;
    state.todayResult = -1;
    state.todayTextKnown = false;
    state.claimFieldsKnown = false;
    state.claimConditionsLive = true;

    bool failed = false;
    // No term changes the table: the steps of the claim's carriers and the
    // records are taken once, not again after every call a restriction
    // makes.
    const RestrictionSteps& steps = run.restrictions.Steps(carriers);
    const EditRestriction* const records = run.restrictions.records.data();
    state.sharedConditions.assign(steps.shareGroups, -1);
    state.sharedValidations.assign(steps.shareGroups, -1);
    state.settledGroups.assign(steps.shareGroups, 0);
    const uint8_t* const settled = state.settledGroups.data();
    const size_t linesInUse = state.linesInUse;
    const char* claimBytes = reinterpret_cast<const char*>(claim);
    // A line's result known false for this claim: the restriction gated on
    // it cannot hold.
    const auto gatedOff = [&](const RestrictionStep& step) {
        if (step.lineGate == EditRestriction::kNoLineGate) return false;
        const int8_t known = state.serviceLineConditions[static_cast<size_t>(step.serviceLine)];
        return known >= 0 && (known != 0) == (step.lineGate != 0);
    };
    const auto isBlank = [&](const RestrictionStep& step) {
        if (step.line >= 0 && static_cast<size_t>(step.line) >= linesInUse) return true;
        if (step.fieldOffset != kNoWalkPlace)
            return FieldIsBlank(claimBytes + step.fieldOffset, step.fieldWidth);
        return IsBlank(records[step.record].field.View(*claim));
    };
    // The two term lists of a step's restriction, a group's answers taken
    // when an alike restriction gave them in this walk and kept when asking
    // did nothing else. Only a validation list that passed without asking
    // for a message is kept: a failure reports again for each restriction.
    const std::atomic<int>& processingErrors = LogCounters().hcfa;
    const auto askConditions = [&](const RestrictionStep& step,
                                   const EditRestriction& restriction) {
        if (step.shareGroup == kNoShareGroup) return EvaluateConditions(run, restriction);
        int8_t& known = state.sharedConditions[step.shareGroup];
        if (known >= 0) return static_cast<int>(known);
        const EvaluationMarks marks(state, processingErrors);
        const int result = EvaluateConditions(run, restriction);
        if (marks.Unmoved(state, processingErrors)) {
            known = result != 0 ? 1 : 0;
            if (result == 0) state.settledGroups[step.shareGroup] = 1;
        }
        return result;
    };
    // `filled`: the field is known not blank.
    const auto askValidations = [&](const RestrictionStep& step, const EditRestriction& restriction,
                                    bool filled) {
        if (step.shareGroup == kNoShareGroup) return EvaluateValidations(run, restriction);
        int8_t& known = state.sharedValidations[step.shareGroup];
        if (known == 1) {
            // As the walk of the list would leave it: its last term passed.
            if (!restriction.validations.empty()) state.errorReported = 0;
            if (filled && state.sharedConditions[step.shareGroup] == 1)
                state.settledGroups[step.shareGroup] = 1;
            return 1;
        }
        const EvaluationMarks marks(state, processingErrors);
        const int result = EvaluateValidations(run, restriction);
        if (result != 0 && marks.Unmoved(state, processingErrors)) {
            known = 1;
            // The conditions were asked first and held.
            if (filled && state.sharedConditions[step.shareGroup] == 1)
                state.settledGroups[step.shareGroup] = 1;
        }
        return result;
    };
    // One restriction whose field's blankness is known; false when a fatal
    // failure ends the walk.
    const auto take = [&](const RestrictionStep& step, bool blank) {
        if (gatedOff(step)) return true;
        const bool required = (step.outcome & RestrictionStep::kRequired) != 0;
        const bool optional = (step.outcome & RestrictionStep::kOptional) != 0;
        const bool special = (step.outcome & RestrictionStep::kSpecial) != 0;
        // Only optional, and blank: nothing to check.
        if (!required && !special && blank) return true;

        const EditRestriction& restriction = records[step.record];
        const bool fatal = restriction.severity == 'F';
        // Every restriction that gets here has its conditions asked below,
        // and a gated list asks its line's result first: work it out here
        // when this claim has not yet, and pass the restriction over when
        // it makes the list false.
        if (step.lineGate != EditRestriction::kNoLineGate) {
            int8_t& known = state.serviceLineConditions[static_cast<size_t>(step.serviceLine)];
            if (known < 0) {
                const RestrictionTerm& first = restriction.conditions.front();
                known = first.function(run, restriction, first) != 0 ? 1 : 0;
                if ((known != 0) == (step.lineGate != 0)) return true;
            }
        }

        if (required && askConditions(step, restriction)) {
            if (blank) {
                if (ReportRestrictionError(run, restriction, restriction.displayName, 0, "", "") ==
                    1)
                    failed = true;
            } else if (!askValidations(step, restriction, true)) {
                failed = true;
                if (fatal) return false;
            }
        }
        if (optional && !blank && askConditions(step, restriction) &&
            !askValidations(step, restriction, true)) {
            failed = true;
            if (fatal) return false;
        }
        // A special step's field may be blank: `blank` is only known for
        // the other two.
        if (special && askConditions(step, restriction) &&
            !askValidations(step, restriction, false)) {
            failed = true;
            if (fatal) return false;
        }
        return true;
    };

    // A step of a group whose alike step settled it does nothing (see
    // EditEngineState::settledGroups): most steps of a claim are copies of
    // a row for other carriers, met again after the first one answered.
    const auto isSettled = [settled](const RestrictionStep& step) {
        return step.shareGroup != kNoShareGroup && settled[step.shareGroup] != 0;
    };

    // No term writes a field of the claim (the payor condition lends payer
    // line C's name and puts it back), so whether a field is blank holds for
    // the whole walk: a run of optional steps learns which of its fields
    // are filled once per claim, and every run over the same fields (the
    // copies of a row) takes only those.
    if (++state.walkNumber == 0) {
        // Past the counter's end: no group's mark may pass for this walk's.
        for (EditEngineState::FilledFields& filled : state.blankRuns)
            filled.walk = 0;
        state.walkNumber = 1;
    }
    if (state.blankRuns.size() < steps.runGroups) state.blankRuns.resize(steps.runGroups);
    const std::vector<RestrictionStep>& list = steps.steps;
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i) {
        const RestrictionStep& step = list[i];
        if (step.blankRun > 0) {
            EditEngineState::FilledFields& filled = state.blankRuns[step.blankGroup];
            if (filled.walk != state.walkNumber) {
                // Gathered in locals: the field bytes read may alias the
                // state, which would otherwise be written and read again
                // for every field.
                const RestrictionStep* const run = list.data() + i;
                size_t length = step.blankRun;
                // Lines from the last in use on are blank: their bits stay 0.
                if (step.blankRunLines != 0) {
                    const size_t first = static_cast<size_t>(step.line);
                    length = first >= linesInUse ? 0 : std::min(length, linesInUse - first);
                }
                uint64_t mask = 0;
                for (size_t k = 0; k < length; ++k)
                    if (!isBlank(run[k])) mask |= uint64_t{1} << k;
                filled.walk = state.walkNumber;
                filled.mask = mask;
            }
            bool ended = false;
            for (uint64_t rest = filled.mask; rest != 0 && !ended; rest &= rest - 1) {
                const RestrictionStep& filledStep =
                    list[i + static_cast<size_t>(std::countr_zero(rest))];
                if (!isSettled(filledStep)) ended = !take(filledStep, false);
            }
            if (ended) break;
            i += step.blankRun - 1;
            continue;
        }
        // A run of gated steps on lines one after another passes over the
        // steps whose line's result is known false, reading only the
        // results, and takes the first other one.
        if (step.gateRun > 0) {
            const int8_t off = step.lineGate != 0 ? 1 : 0;
            const int8_t* known =
                &state.serviceLineConditions[static_cast<size_t>(step.serviceLine)];
            // Eight results at a time while they are all known false.
            const uint64_t offs = uint64_t{0x0101010101010101} * static_cast<uint8_t>(off);
            size_t passed = 0;
            for (uint64_t eight = 0; passed + 8 <= step.gateRun; passed += 8) {
                std::memcpy(&eight, known + passed, sizeof eight);
                if (eight != offs) break;
            }
            while (passed < step.gateRun && known[passed] == off)
                ++passed;
            if (passed == step.gateRun) {
                i += passed - 1;
                continue;
            }
            i += passed;
        }
        const RestrictionStep& taken = list[i];
        if (isSettled(taken)) continue;
        const bool blank =
            (taken.outcome & (RestrictionStep::kRequired | RestrictionStep::kOptional)) != 0 &&
            isBlank(taken);
        if (!take(taken, blank)) break;
    }

    state.claimConditionsLive = false;
    claim->carrier_class = ownClass;
    state.insuranceFile = nullptr;
    return failed ? 0 : 1;
}

int ReportEditError(ClaimRun& run, std::string_view kind, std::string_view description,
                    std::string_view box, int line, int number, std::string_view explanation,
                    std::string_view detail, char severity, std::string_view data,
                    const Ub92ClaimRecord* claim) {
    EditEngineState& state = run.edit;
    ++state.reportCalls;
    // "U" and the number as the warnings file names it; the number's text
    // starts at code[1].
    char code[66] = "U";
    char* const numberText = code + 1;
    size_t numberSize = 0;
    if (number != 0 && number != 1) {
        // "%2.2d"
        numberSize = PutAtLeastTwoDigits(numberText, number);
    } else {
        // "%2.2s%2.2d": the box's first two leading digits, blanks before
        // them up to two characters, then the number.
        const std::string_view digits = LeadingDigits(box).substr(0, 2);
        for (size_t n = digits.size(); n < 2; ++n)
            numberText[numberSize++] = ' ';
        digits.copy(numberText + numberSize, digits.size());
        numberSize += digits.size();
        numberSize += PutAtLeastTwoDigits(numberText + numberSize, number);
    }
    numberText[numberSize] = '\0';
    const std::string_view numberString(numberText, numberSize);
    const int reported = ReadDecimal(numberString);

    // The box as a C text shows it: up to its first NUL.
    const std::string_view boxText = box.substr(0, box.find('\0'));
    std::string& message = state.messageText;
    message.clear();
    message += kind;
    message += ' ';
    message += description;
    message += " (Box ";
    message += boxText;
    if (line > 0) {
        message += " Line ";
        message += std::to_string(line);
    }
    message += "). ";
    message += explanation;
    message += ' ';
    message += detail;

    int messageKind = 0;
    int result = 0;
    switch (severity) {
    case 'E':
    case 'X': {
        // With a three-digit number the code is looked up a second time
        // with a leading zero ("U0" and the number).
        char zeroCode[sizeof code + 1] = "U0";
        std::memcpy(zeroCode + 2, numberText, numberString.size() + 1);
        if (!Suppressed(run, std::string_view(code, numberString.size() + 1), claim) &&
            !(numberString.size() == 3 && Suppressed(run, zeroCode, claim))) {
            messageKind = kKindError;
            result = 1;
        }
        break;
    }
    case 'F':
        messageKind = kKindFatal;
        result = 1;
        break;
    case 'W':
        if (!Suppressed(run, numberString, claim)) messageKind = kKindWarning;
        break;
    default:
        break;
    }

    if (messageKind != 0) {
        // The fields of the claim under the walk are made once for its
        // messages; any other claim's for each.
        const bool walked = state.claimConditionsLive && claim != nullptr && claim == run.claim;
        if (walked && !state.claimFieldsKnown) {
            state.claimFields = MakeEditClaimFields(*claim);
            state.claimFieldsKnown = true;
        }
        EditClaimFields other;
        if (!walked && claim != nullptr) other = MakeEditClaimFields(*claim);
        const EditClaimFields& fields = walked ? state.claimFields : other;
        if (state.holdReports && result == 1)
            state.held.push_back(HeldEditReport{reported, messageKind, message, std::string(box),
                                                fields, std::string(data)});
        else
            ReportEditMessage(run.brief, reported, messageKind, message, box, fields, data);
    }
    state.errorReported = result;
    return result;
}

int ReportRestrictionError(ClaimRun& run, const EditRestriction& restriction, std::string_view box,
                           int number, std::string_view detail, std::string_view data) {
    // Only the rare "Data changed" kind is made; the others are constants.
    std::string changed;
    std::string_view kind;
    int passed = number;
    std::string_view explanation;
    if (number == 0) {
        kind = "Missing";
        passed = ReadDecimal(box.substr(0, 2)) * 100;
        explanation = restriction.missingText;
    } else if (number == 1) {
        changed = FormatText("Data changed (Box %s).", std::string(box).c_str());
        kind = changed;
        passed = 1;
        explanation = restriction.invalidText;
    } else {
        kind = "Invalid";
        explanation = restriction.invalidText;
    }
    return ReportEditError(run, kind, restriction.fieldDescription, box, 0, passed, explanation,
                           detail, restriction.severity, data, run.claim);
}

int ReportRestrictionErrorText(ClaimRun& run, const EditRestriction& restriction,
                               std::string_view box, int number, std::string_view explanation,
                               std::string_view detail, char severity, std::string_view data) {
    std::string changed;
    std::string_view kind;
    int passed = number;
    if (number == 0) {
        kind = "Missing";
        passed = ReadDecimal(box.substr(0, 2)) * 100;
    } else if (number == 1) {
        changed = FormatText("Data changed (Box %s).", std::string(box).c_str());
        kind = changed;
    } else {
        kind = "Invalid";
        passed = number + 100 * ReadDecimal(box.substr(0, 2));
    }
    return ReportEditError(run, kind, restriction.fieldDescription, box, 0, passed, explanation,
                           detail, severity, data, run.claim);
}

bool EditErrorReporter::ReportClaimEditError(const ClaimEditError& error,
                                             const Ub92ClaimRecord& record) {
    return ReportEditError(run_, error.title, error.message, error.box, error.line, error.number,
                           error.message2, error.text, error.severity, error.data, &record) == 1;
}

} // namespace corvix
