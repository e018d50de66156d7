// Normalising a claim record after it was read.
#include "claims/input/claim_normaliser.h"

#include <cstdio>

#include "claims/address/address_parser.h"
#include "claims/codes/provider_table.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/person_name.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "claims/tables/insurance_file.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// NSF input (InputFileFormat 1).
constexpr int32_t kInputNsf = 1;
// Diagnosis codes are worked on in a 14-character buffer.
constexpr size_t kDiagnosisWidth = 14;
// At most this much of a name is searched for a leading id.
constexpr size_t kIdSearchLength = 44;
constexpr size_t kRateWidth = 5;
constexpr size_t kModifierTextLimit = 15;

// An order setting of 0 means last name first, another value first name first. The result is a
// view of fixed text, which lets NameSplitMemo keep it without a copy.
std::string_view NameOrder(const CAppOptions& options, NameBox box) {
    return options.NameFormats[box].order == 0 ? kLastNameFirst : std::string_view("FIRST");
}

bool HasDigit(std::string_view text) {
    for (char c : text)
        if (IsDigitByte(c)) return true;
    return false;
}

bool HasBlank(std::string_view text) {
    return text.find_first_of(" \t") != std::string_view::npos;
}

bool IsModifierSeparator(char c) {
    return IsWhiteSpace(c) || c == ',' || c == ';';
}

// The last split of a claim's names: the splitter's parts for one name, the
// parts it started from and the order, when that split wrote nothing to the
// log. A claim often names one person in several boxes (the patient, the
// responsible party and the first insured), and the same split gives the
// same parts. It lives for one claim, with the claim's titles.
struct NameSplitMemo {
    bool held = false;
    std::string whole, last, first;
    std::string_view order;
    PersonNameParts parts;

    // The last and first name are part of the key because the splitter may hand them back
    // unchanged, so the same whole name with other starting parts can give another result.
    bool Holds(std::string_view w, std::string_view l, std::string_view f,
               std::string_view o) const {
        return held && w == whole && l == last && f == first && o == order;
    }
};

// Splits a free-text name into its parts. The splitter leaves last and first
// name as they were when fewer than two words remain; with `wholeToLast`
// the whole name becomes the last name when both are still blank then.
void SplitName(FieldRef whole, FieldRef last, FieldRef first, FieldRef middle, FieldRef suffix,
               std::string_view order, std::span<const std::string> titles, bool wholeToLast,
               NameSplitMemo& memo) {
    // An empty name has no words: the splitter empties every part. Most
    // claims leave several of their names empty.
    if (whole.View().empty()) {
        last.Clear();
        first.Clear();
        middle.Clear();
        suffix.Clear();
        return;
    }
    if (!memo.Holds(whole.View(), last.View(), first.View(), order)) {
        memo.whole.assign(whole.View());
        memo.last.assign(last.View());
        memo.first.assign(first.View());
        memo.order = order;
        PersonNameParts& parts = memo.parts;
        parts.last = memo.last;
        parts.first = memo.first;
        bool logged = false;
        SplitPersonName(memo.whole, parts, order, titles, [&logged](std::string_view text) {
            logged = true;
            WriteToProcessLog(text);
        });
        // A split that wrote to the log is made again, so that it writes again.
        memo.held = !logged;
    }
    const PersonNameParts& parts = memo.parts;
    last.Assign(parts.last);
    first.Assign(parts.first);
    middle.Assign(parts.middle);
    suffix.Assign(parts.suffix);
    // With both parts blank, a one-word patient name such as "SMITH" becomes the last name here.
    // Only the patient and insured names ask for this.
    if (wholeToLast && last.IsBlank() && first.IsBlank()) last.Assign(whole.View());
}

// Whether the parser finds an empty group of fields wanting in this layout
// (its state is not two letters) and says so in the log.
bool LogsEmptyGroup(int layout) {
    return layout == kLayoutStateZip || layout == kLayoutCityState || layout == kLayoutCityStateZip;
}

// Runs the address parser over one group of fields in place.
void FixAddress(const CAddressParser* parser, FieldRef address, FieldRef line2, FieldRef city,
                FieldRef state, FieldRef zip, int layout) {
    if (parser == nullptr) return;
    // A group with nothing in it stays empty, and in most layouts the parser
    // has nothing to say of it: most claims leave their employers' groups
    // empty.
    if (address.View().empty() && line2.View().empty() && city.View().empty() &&
        state.View().empty() && zip.View().empty() && !LogsEmptyGroup(layout))
        return;
    // The parser works on strings and may change several of them, so the five fields are copied
    // out and written back together.
    std::string a = address.Str(), l = line2.Str(), c = city.Str(), s = state.Str(), z = zip.Str();
    parser->FixAddressFields(a, l, c, s, z, layout);
    address.Assign(a);
    line2.Assign(l);
    city.Assign(c);
    state.Assign(s);
    zip.Assign(z);
}

// Payer A's address from the remarks, when the claim gives none.
void TakePayerAddressFromRemarks(Ub92ClaimRecord& r, const CAddressParser* parser) {
    if (parser == nullptr) return;
    // One filled field is enough to leave the claim's own address alone. payer_address_name is not
    // tested, so a claim with only a payer name still has its remarks parsed.
    if (!r.payer_address[0].IsBlank() || !r.payer_address2[0].IsBlank() ||
        !r.payer_city[0].IsBlank() || !r.payer_state[0].IsBlank() || !r.payer_zip[0].IsBlank())
        return;
    std::array<std::string, 4> lines;
    for (size_t i = 0; i < lines.size(); ++i)
        lines[i] = r.remarks[i].Str();
    AddressLineOutputs out;
    // The parser's first address line becomes the payer's name and the next two the street lines.
    // The outputs start from the present values, so a part the parser does not set is written back
    // unchanged.
    out.address1 = r.payer_address_name[0].Str();
    out.address2 = r.payer_address[0].Str();
    out.address3 = r.payer_address2[0].Str();
    out.city = r.payer_city[0].Str();
    out.state = r.payer_state[0].Str();
    out.zip = r.payer_zip[0].Str();
    parser->ParseAddressLines(lines, out);
    r.payer_address_name[0].Assign(out.address1);
    r.payer_address[0].Assign(out.address2);
    r.payer_address2[0].Assign(out.address3);
    r.payer_city[0].Assign(out.city);
    r.payer_state[0].Assign(out.state);
    r.payer_zip[0].Assign(out.zip);
    for (size_t i = 0; i < out.remains.size(); ++i)
        r.remarks_rest[i].Assign(out.remains[i]);
}

// The id part of an attending id: from the first blank on, trimmed, when it
// is longer than 5 characters and holds a blank.
void KeepIdAfterBlank(FieldRef id) {
    // "AB123 98765" becomes "98765", while "12 34" has five characters and is only trimmed. Each
    // call cuts one leading part, so "AB CD 98765" is "CD 98765" after one call and "98765" after
    // two.
    std::string text(TrimmedBlanks(id.View()));
    if (text.size() > 5) {
        if (const size_t blank = text.find_first_of(" \t"); blank != std::string::npos) {
            text.erase(0, blank);
            TrimBlanks(text);
        }
    }
    id.Assign(text);
}

void NormalizeServiceLines(Ub92ClaimRecord& r) {
    for (size_t i = 0; i < kServiceLineSlots; ++i) {
        if (r.hcpcs_rates[i].View().empty()) continue;
        // The same box holds a rate on accommodation lines and a procedure code with modifiers on
        // the others, so the revenue code decides how it is read.
        if (IsAccommodationRevenueCode(r.revenue_code[i].View())) {
            const int64_t units = platform::text::AtoiPrefix(r.service_units[i].View());
            const int64_t rate = platform::text::AtoiPrefix(r.hcpcs_rates[i].View());
            const int64_t total = platform::text::AtoiPrefix(r.total_charges[i].View());
            // Tests whether the rate came without its decimal point. With 3 units, rate 45000 and
            // total 1350, 3 * 45000 / 100 is 1350, so the rate is in cents and becomes 450.00. A
            // rate read as 450 gives 13, does not match and stays as it is.
            if (units * rate / 100 == total) {
                char text[32];
                std::snprintf(text, sizeof text, "%.2f", static_cast<double>(rate) / 100.0);
                r.hcpcs_rates[i].Assign(text);
            }
        } else {
            SplitHcpcsModifiers(r.hcpcs_rates[i].Ref(), r.modifier1[i].Ref(), r.modifier2[i].Ref());
        }
    }
}

void NormalizeDiagnosisCode(FieldRef field) {
    // Most codes hold no blank, and most slots are empty: left as they are.
    if (!HasBlank(field.View())) return;
    // The blanks are taken out before the point is set: "250 00" closes up to 25000 and
    // FormatIcd9Code makes it 250.00. Trimming comes last so that fill blanks do not reach the
    // field.
    std::string code = field.Str();
    RemoveBlanksBlankFill(code, kDiagnosisWidth);
    FormatIcd9Code(code, kDiagnosisWidth);
    TrimBlanks(code);
    field.Assign(code);
}

// SplitIdFromName with whether the input is NSF already looked up.
void SplitIdFromName(FieldRef name, FieldRef id, bool nsfInput) {
    if (nsfInput) return;
    const bool namePresent = !name.IsBlank();
    const bool idPresent = !id.IsBlank();
    const bool nameDigits = HasDigit(name.View());
    const bool idDigits = HasDigit(id.View());
    // Already as wanted: a name without digits and an id with some. Digits are what tells the two
    // apart in this function.
    if (namePresent && idPresent && !nameDigits && idDigits) return;

    auto swap = [&] {
        const std::string oldName = name.Str();
        name.Assign(id.View());
        id.Assign(oldName);
    };
    // The two boxes are the wrong way round. After the exchange the name holds no digits, so there
    // is no id left to look for in it.
    if (namePresent && idPresent && nameDigits && !idDigits) {
        swap();
        return;
    }
    // A name found in the id box moves to the name box. It has no digits either, so the search
    // below takes nothing from it.
    if (!namePresent && idPresent && !idDigits) swap();

    // Looks for an id at the start of the name: "A12345 SMITH JOHN" gives id A12345 and name
    // "SMITH JOHN". The run of letters and digits must hold a digit and end at a blank or the end
    // of the text, so "SMITH JOHN" and "A123,SMITH" are left alone.
    const std::string_view text = name.View().substr(0, kIdSearchLength);
    size_t run = 0;
    bool runDigit = false;
    while (run < text.size() && (IsDigitByte(text[run]) || IsAlphaByte(text[run]))) {
        runDigit = runDigit || IsDigitByte(text[run]);
        ++run;
    }
    if (run == 0 || !runDigit) return;
    if (run < text.size() && text[run] != ' ') return;
    // Both parts are copied before either field is written, because text is a view into the name
    // field.
    const std::string newId(text.substr(0, run));
    std::string rest = run < text.size() ? std::string(text.substr(run + 1)) : std::string();
    TrimBlanks(rest);
    id.Assign(newId);
    name.Assign(rest);
}

} // namespace

// ---- the entry points ----------------------------------------------------------------------

void NormalizePrintImageClaim(Ub92ClaimRecord& r, CInsuranceFile* carrierFile,
                              const PrintImageNormaliserContext& context) {
    // Works on the record in place: addresses first, then names and ids, then service lines, and
    // last NormalizeNsfClaim for the remaining steps. The parser may be null;
    // TakePayerAddressFromRemarks and FixAddress then return at once.
    const CAddressParser* parser = context.addressParser;
    TakePayerAddressFromRemarks(r, parser);

    FixAddress(parser, r.patient_address.Ref(), r.patient_address2.Ref(), r.patient_city.Ref(),
               r.patient_state.Ref(), r.patient_zip.Ref(), context.patientLayout);
    // An employer without a layout of its own is parsed with layout 0.
    for (size_t i = 0; i < r.employer_address.size(); ++i)
        FixAddress(parser, r.employer_address[i].Ref(), r.employer_address2[i].Ref(),
                   r.employer_city[i].Ref(), r.employer_state[i].Ref(), r.employer_zip[i].Ref(),
                   i < context.employerLayouts.size() ? context.employerLayouts[i] : 0);

    // A second address line may hold the responsible party's city, state and
    // zip when the form prints them there.
    if (!r.resp_party_address2.IsBlank() &&
        (r.resp_party_city.IsBlank() || r.resp_party_state.IsBlank()) &&
        (context.respPartyLayout & 1) != 0) {
        // The whole line goes into city and state and its first 12 characters into zip; the
        // FixAddress call below then works on them under the same layout. A copy is needed since
        // the last of these steps clears the line.
        const std::string line2 = r.resp_party_address2.Str();
        r.resp_party_city.Assign(line2);
        r.resp_party_state.Assign(line2);
        r.resp_party_zip.Assign(std::string_view(line2).substr(0, 12));
        r.resp_party_address2.Clear();
    }
    FixAddress(parser, r.resp_party_address.Ref(), r.resp_party_address2.Ref(),
               r.resp_party_city.Ref(), r.resp_party_state.Ref(), r.resp_party_zip.Ref(),
               context.respPartyLayout);

    // The options the steps read, looked up once for the claim.
    const CAppOptions& options = PublishedOrDefaultOptions();
    const bool nsfInput = options.InputFileFormat == kInputNsf;
    const auto titles = context.titles;
    NameSplitMemo names;
    SplitName(r.patient_name.Ref(), r.patient_last_name.Ref(), r.patient_first_name.Ref(),
              r.patient_middle_name.Ref(), r.patient_generation.Ref(),
              NameOrder(options, kPatientName), titles, true, names);
    // Either name stands in for the other when only one is given. This comes before both are
    // split, so the parts are made from the filled-in name.
    if (r.insured_name[0].IsBlank())
        r.insured_name[0].Assign(r.resp_party_name.View());
    else if (r.resp_party_name.IsBlank())
        r.resp_party_name.Assign(r.insured_name[0].View());
    SplitName(r.resp_party_name.Ref(), r.resp_party_last_name.Ref(), r.resp_party_first_name.Ref(),
              r.resp_party_middle_name.Ref(), r.resp_party_generation.Ref(),
              NameOrder(options, kRespPartyName), titles, false, names);
    for (size_t i = 0; i < r.insured_name.size(); ++i)
        SplitName(r.insured_name[i].Ref(), r.insured_last_name[i].Ref(),
                  r.insured_first_name[i].Ref(), r.insured_middle_name[i].Ref(),
                  r.insured_generation[i].Ref(), NameOrder(options, kInsuredName), titles, true,
                  names);

    // The id has to leave the name before the split, or "A12345" would be taken for one of the
    // person's names. The same order holds for the operating and other physicians below.
    SplitIdFromName(r.attending_name.Ref(), r.attending_id.Ref(), nsfInput);
    SplitName(r.attending_name.Ref(), r.attending_last_name.Ref(), r.attending_first_name.Ref(),
              r.attending_middle_name.Ref(), r.attending_generation.Ref(),
              NameOrder(options, kAttendPhysName), titles, false, names);
    SplitIdFromName(r.operating_name.Ref(), r.operating_id.Ref(), nsfInput);
    SplitName(r.operating_name.Ref(), r.operating_last_name.Ref(), r.operating_first_name.Ref(),
              r.operating_middle_name.Ref(), r.operating_generation.Ref(),
              NameOrder(options, kOperPhysName), titles, false, names);
    for (size_t i = 0; i < r.other_phys_name.size(); ++i) {
        SplitIdFromName(r.other_phys_name[i].Ref(), r.other_phys_id[i].Ref(), nsfInput);
        SplitName(r.other_phys_name[i].Ref(), r.other_phys_last_name[i].Ref(),
                  r.other_phys_first_name[i].Ref(), r.other_phys_middle_name[i].Ref(),
                  r.other_phys_generation[i].Ref(), NameOrder(options, kOtherPhysName), titles,
                  false, names);
    }

    NormalizeServiceLines(r);
    // Runs after the ids were split off, because the attending id it may shorten and translate can
    // have been filled from the name above.
    NormalizeNsfClaim(r, carrierFile);
}

void NormalizeNsfClaim(Ub92ClaimRecord& r, CInsuranceFile* carrierFile) {
    NormalizeDiagnosisCode(r.principal_diag_code.Ref());
    NormalizeDiagnosisCode(r.admission_diag_code.Ref());
    NormalizeDiagnosisCode(r.e_code.Ref());
    for (auto& code : r.other_diag_code)
        NormalizeDiagnosisCode(code.Ref());

    if (PublishedOrDefaultOptions().UnmPin != 0) {
        KeepIdAfterBlank(r.attending_id.Ref());
        ApplyUnmProviderNumbers(carrierFile, r);
    }

    // The record keeps the carrier pointer without owning it, so the carrier file must outlive the
    // record's use of it. The flag is copied now and does not follow later changes; without a
    // carrier it is 0.
    r.insurance_file = carrierFile;
    r.insurance_file_value = carrierFile != nullptr ? carrierFile->hipaaFlag : 0;
    r.drg_code.Assign(FindDrgCode(r));
}

// ---- the steps -----------------------------------------------------------------------------

void SplitIdFromName(FieldRef name, FieldRef id) {
    SplitIdFromName(name, id, PublishedOrDefaultOptions().InputFileFormat == kInputNsf);
}

void SplitHcpcsModifiers(FieldRef rate, FieldRef modifier1, FieldRef modifier2) {
    // "99213 25,LT" becomes rate 99213 with modifiers 25 and LT; "992132550" gives 25 and 50
    // without separators. A text of five characters or fewer returns at once and leaves both
    // modifiers as they were, while a longer one clears a modifier it does not find.
    const std::string text = rate.Str();
    if (text.size() <= kRateWidth) return;
    const std::string rest = text.substr(kRateWidth, kModifierTextLimit);
    rate.Assign(std::string_view(text).substr(0, kRateWidth));

    size_t pos = 0;
    auto takeModifier = [&](FieldRef modifier) {
        modifier.Clear();
        while (pos < rest.size() && IsModifierSeparator(rest[pos]))
            ++pos;
        if (pos >= rest.size()) return;
        std::string value(1, rest[pos++]);
        if (pos < rest.size() && !IsModifierSeparator(rest[pos])) value.push_back(rest[pos++]);
        modifier.Assign(value);
    };
    takeModifier(modifier1);
    takeModifier(modifier2);
}

std::string FindDrgCode(const Ub92ClaimRecord& r) {
    auto qualifies = [](std::string_view field, std::string& out) {
        const std::string_view text = TrimmedBlanks(field);
        if (text.empty() || text.size() > 3 || !IsAllDigits(text)) return false;
        out = text;
        return true;
    };
    std::string drg;
    // The order of the boxes is the order of preference: wrc_2 wins over wrc_1, and box31_lower is
    // searched before box31_upper.
    if (qualifies(r.wrc_2.View(), drg) || qualifies(r.wrc_1.View(), drg)) return drg;
    for (const auto& code : r.box31_lower)
        if (qualifies(code.View(), drg)) return drg;
    for (const auto& code : r.box31_upper)
        if (qualifies(code.View(), drg)) return drg;
    return {};
}

void ApplyUnmProviderNumbers(CInsuranceFile* carrierFile, Ub92ClaimRecord& r) {
    if (carrierFile == nullptr) return;
    const int32_t carrierClass = carrierFile->carrierClass;
    const std::string_view taxId = r.federal_tax_id.View();
    const bool hospital = taxId.starts_with("856003005");
    const bool sciences = taxId.starts_with("856000642");
    if (hospital || sciences) {
        std::string_view number;
        // The first two classes have separate numbers for inpatient and other bills; the next two
        // use one number for both. For another carrier class number stays empty and provider_no is
        // not touched.
        switch (carrierClass) {
        case CARR_MEDICAID_CIM_UNM:
        case CARR_MOLINA_UNMSCI:
            if (IsInpatientBillType(r.type_of_bill.View(), r.carrier_class, r.carrier_state_number))
                number = hospital ? "856003005002" : "856000642006";
            else
                number = hospital ? "856003005003" : "856000642005";
            break;
        case CARR_CIMARRON_UNM:
            number = hospital ? "856003005001" : "856000642007";
            break;
        case CARR_QUALMED_UNM:
            number = hospital ? "856003005007" : "856000642073";
            break;
        default:
            break;
        }
        if (!number.empty()) r.provider_no[0].Assign(number);
    }
    if (carrierClass == CARR_MEDICAID_CIM_UNM || carrierClass == CARR_CIMARRON_UNM ||
        carrierClass == CARR_QUALMED_UNM || carrierClass == CARR_MOLINA_UNMSCI) {
        // The cut has to come first, as TranslateUnmDoctorId judges the id by its length. That
        // function translates for two of these four classes and returns at once for the others.
        KeepIdAfterBlank(r.attending_id.Ref());
        TranslateUnmDoctorId(carrierFile, r.attending_id.Ref(), Shell().programDir);
    }
}

int TranslateUnmDoctorId(CInsuranceFile* carrierFile, FieldRef id,
                         std::string_view programDirectory) {
    if (carrierFile == nullptr || (carrierFile->carrierClass != CARR_CIMARRON_UNM &&
                                   carrierFile->carrierClass != CARR_QUALMED_UNM))
        return 1;
    const std::string text = id.Str();
    // In an id of 12 or more characters the first nine are kept and only the rest is looked up. A
    // rest of three characters is left as it is, so an id of exactly 12 is not looked up.
    const size_t offset = text.size() >= 12 ? 9 : 0;
    std::string part = text.substr(offset);
    if (part.size() == 3) return 1;
    const int found = LookupDoctorId(part, programDirectory);
    id.Assign(text.substr(0, offset) + part);
    return found;
}

void FormatCodeDecimal(std::string& code, size_t blanks, size_t digits) {
    // "  41401" with 3 digits becomes "  414.01"; leading blanks stay. At most two characters
    // follow the point and the remainder is dropped. "414" has nothing to follow, and "414.01" has
    // a point where a letter or digit is required, so both are left alone and a second call
    // changes nothing.
    size_t pos = 0;
    while (pos < code.size() && pos < blanks && code[pos] == ' ')
        ++pos;
    auto isAlnum = [&](size_t at) {
        return at < code.size() && (IsDigitByte(code[at]) || IsAlphaByte(code[at]));
    };
    for (size_t n = 0; n < digits && isAlnum(pos); ++n)
        ++pos;
    if (!isAlnum(pos)) return;
    const std::string tail = code.substr(pos, 2);
    code.resize(pos);
    code += '.';
    code += tail;
}

void FormatIcd9Code(std::string& code, size_t blanks) {
    size_t pos = 0;
    while (pos < code.size() && pos < blanks && code[pos] == ' ')
        ++pos;
    if (pos >= code.size()) return;
    const char first = code[pos];
    // E codes take the point after four characters, the others after three: E8859 gives E885.9 and
    // V3000 gives V30.00. Codes that start with another letter, or with a lower-case e or v, are
    // left as they are.
    if (first == 'E')
        FormatCodeDecimal(code, blanks, 4);
    else if (IsDigitByte(first) || first == 'V')
        FormatCodeDecimal(code, blanks, 3);
}

// ---- shared with the edit engine -----------------------------------------------------------

int CountDigits(std::string_view text) {
    int count = 0;
    for (char c : text)
        if (IsDigitByte(c)) ++count;
    return count;
}

int IsAtLeastAge(std::string_view birth, std::string_view reference, int years) {
    std::string a, b;
    ExpandTwoDigitYear(a, birth);
    ExpandTwoDigitYear(b, reference);
    // A reference date of zeros gives no age to work out, and the answer is 1.
    if (b.starts_with("000000")) return 1;
    if (years == 1) return IsMoreThanOneYearApart(a, b) ? 0 : 1;
    int wholeYears = 0, units = 0;
    // Answers 0 only when DateDifference returns 0 and the years fall short, as with 17 whole
    // years against 18. With another return value the result is 1.
    if (DateDifference(a, b, wholeYears, units) == 0 && wholeYears < years) return 0;
    return 1;
}

} // namespace corvix
