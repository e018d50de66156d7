#include "claims/record/ub92_claim_reset.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "claims/record/carrier_class.h"
#include "claims/shell/field_normalizers.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

// True when the text after its leading blanks is digits only (and not
// empty); `digits` is that rest.
bool DigitsAfterBlanks(std::string_view text, std::string_view& digits) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    digits = text.substr(i);
    if (digits.empty()) return false;
    for (char c : digits)
        if (!IsDigitByte(c)) return false;
    return true;
}

std::string_view WithoutLeadingZeros(std::string_view digits) {
    size_t i = 0;
    while (i < digits.size() && digits[i] == '0')
        ++i;
    return digits.substr(i);
}

std::string CutTo(std::string_view text, size_t n) {
    return std::string(text.substr(0, n));
}

// "%d.%02d" of whole dollars and cents; a negative sum keeps one sign in
// front rather than one on each part.
std::string FormatDollars(int64_t cents) {
    uint64_t magnitude =
        cents < 0 ? 0 - static_cast<uint64_t>(cents) : static_cast<uint64_t>(cents);
    std::string text = cents < 0 ? "-" : "";
    text += std::to_string(magnitude / 100);
    text += '.';
    uint64_t rest = magnitude % 100;
    if (rest < 10) text += '0';
    text += std::to_string(rest);
    return text;
}

// The reset clears the record up to its list of unrecognised records with
// one memset: that list must be its last member, and every member before it
// one that zero bytes make empty.
static_assert(std::is_standard_layout_v<Ub92ClaimRecord>);
static_assert(offsetof(Ub92ClaimRecord, unknown_records) + sizeof(std::vector<std::string>) ==
              sizeof(Ub92ClaimRecord));

} // namespace

bool IsRevenueCodePresent(std::string_view text) {
    if (IsBlank(text)) return false;
    std::string_view digits;
    if (!DigitsAfterBlanks(text, digits)) return true;
    return !WithoutLeadingZeros(digits).empty();
}

bool IsTotalRevenueCode(std::string_view text) {
    std::string_view digits;
    return DigitsAfterBlanks(text, digits) && WithoutLeadingZeros(digits) == "1";
}

bool IsAccommodationRevenueCode(std::string_view text) {
    int32_t value = platform::text::AtoiPrefix(text);
    return value >= 100 && value <= 219;
}

bool IsInpatientBillType(std::string_view typeOfBill, int32_t carrierClass, int32_t) {
    // Facility and bill classification pairs billed as outpatient.
    static constexpr int32_t kOutpatientKinds[] = {12, 13, 14, 22, 23, 24, 32, 33, 34, 42,
                                                   43, 44, 52, 53, 54, 62, 63, 64, 71, 72,
                                                   73, 74, 75, 76, 79, 83, 84, 85, 89};
    const int32_t kind = platform::text::AtoiPrefix(typeOfBill.substr(0, 2));
    if (std::find(std::begin(kOutpatientKinds), std::end(kOutpatientKinds), kind) ==
        std::end(kOutpatientKinds))
        return true;
    // The IBC family bills these kinds as inpatient.
    const bool ibc = IsIbcCarrierClass(carrierClass);
    return ibc && (kind == 12 || kind == 22 || kind == 71);
}

void ResetUb92ClaimRecord(Ub92ClaimRecord& record, int64_t filePosition, bool nsfOr837) {
    // The values an NSF file states once per file or batch, cut to the width
    // the header records give them.
    std::string submitterId = CutTo(record.submitter_id.View(), 21);
    std::string nsfVersion = CutTo(record.nsf_version.View(), 3);
    std::string federalTaxId = CutTo(record.federal_tax_id.View(), 10);
    std::string federalTaxIdQualifier = CutTo(record.federal_tax_id_qualifier.View(), 3);
    std::string batchFtsid = CutTo(record.batch_ftsid.View(), 4);
    std::array<std::string, 5> batchProviderIds;
    for (size_t i = 0; i < batchProviderIds.size(); ++i)
        batchProviderIds[i] = CutTo(record.batch_provider_id[i].View(), 13);
    std::string practicePhone = CutTo(record.practice_phone.View(), 10);
    std::string practiceName = CutTo(record.practice_name.View(), 25);
    std::string practiceAddress = CutTo(record.practice_address.View(), 25);
    std::string practiceAddress2 = CutTo(record.practice_address2.View(), 25);
    std::string practiceCity = CutTo(record.practice_city.View(), 14);
    std::string practiceState = CutTo(record.practice_state_text.View(), 2);
    std::string practiceZip = CutTo(record.practice_zip.View(), 9);

    // Everything goes, the list of unrecognised records included. Every
    // member before the list is a fixed text field, an integer or the
    // insurance file pointer, all of which are empty as zero bytes: one
    // memset clears them, where making the record anew writes each field on
    // its own.
    std::vector<std::string>().swap(record.unknown_records);
    char* const fixedBegin = reinterpret_cast<char*>(&record);
    char* const fixedEnd = reinterpret_cast<char*>(&record.unknown_records);
    std::memset(fixedBegin, 0, static_cast<size_t>(fixedEnd - fixedBegin));

    record.payer_flag[0].Assign("X");
    record.payer_flag[1].Assign(" ");
    record.payer_flag[2].Assign(" ");
    for (size_t i = 0; i < 3; ++i) {
        record.payer_plan_code[i].Assign("NOCD");
        record.payer_group_code[i].Assign("999999");
        record.payer_id[i].Assign("     ");
    }

    record.submitter_id.Assign(submitterId);
    if (nsfOr837 && filePosition >= 0) {
        record.nsf_version.Assign(nsfVersion);
        record.federal_tax_id.Assign(federalTaxId);
        record.federal_tax_id_qualifier.Assign(federalTaxIdQualifier);
        record.batch_ftsid.Assign(batchFtsid);
        for (size_t i = 0; i < batchProviderIds.size(); ++i)
            record.batch_provider_id[i].Assign(batchProviderIds[i]);
        record.practice_phone.Assign(practicePhone);
        record.practice_name.Assign(practiceName);
        record.practice_address.Assign(practiceAddress);
        record.practice_address2.Assign(practiceAddress2);
        record.practice_city.Assign(practiceCity);
        record.practice_state_text.Assign(practiceState);
        record.practice_zip.Assign(practiceZip);
    }
}

int CountBilledServiceLines(const Ub92ClaimRecord& record) {
    int count = 0;
    // An empty code (most slots) is neither present nor the total line: its
    // first byte tells.
    for (const auto& code : record.revenue_code)
        if (code.text[0] != '\0' && IsRevenueCodePresent(code.View()) &&
            !IsTotalRevenueCode(code.View()))
            ++count;
    return count;
}

void TotalClaimCharges(Ub92ClaimRecord& record, int64_t& totalCharges, int64_t& nonCoveredCharges,
                       bool nsfOr837) {
    totalCharges = 0;
    nonCoveredCharges = 0;
    bool found = false;
    for (size_t slot = 0; slot < kServiceLineSlots; ++slot) {
        // An empty code is no total line, and most slots are empty.
        if (record.revenue_code[slot].text[0] == '\0' ||
            !IsTotalRevenueCode(record.revenue_code[slot].View()))
            continue;
        totalCharges = AmountToCents(record.total_charges[slot].View());
        nonCoveredCharges = AmountToCents(record.non_covered_charges[slot].View());
        found = true;
    }
    if (found || !nsfOr837) return;

    int64_t total = 0;
    int64_t nonCovered = 0;
    for (size_t slot = 0; slot < kServiceLineSlots; ++slot) {
        if (IsRevenueCodePresent(record.revenue_code[slot].View())) {
            total += AmountToCents(record.total_charges[slot].View());
            nonCovered += AmountToCents(record.non_covered_charges[slot].View());
            continue;
        }
        record.revenue_code[slot].Assign("001");
        record.total_charges[slot].Assign(FormatDollars(total));
        record.non_covered_charges[slot].Assign(FormatDollars(nonCovered));
        totalCharges = total;
        nonCoveredCharges = nonCovered;
        return;
    }
}

} // namespace corvix
