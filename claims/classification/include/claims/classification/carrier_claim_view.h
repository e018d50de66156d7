// What the carrier classification reads and writes of a claim, as a view
// over the claim record's own fields: the record lives with the UB-92 run,
// which makes the view, and tools and tests make one over plain buffers.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace corvix {

// A text field of the claim record: at most `width` characters followed by a
// NUL, in a buffer of width + 1 bytes that the record owns.
struct ClaimTextField {
    char* data = nullptr;
    size_t width = 0;

    std::string_view Text() const {
        return data ? std::string_view(data, strnlen(data, width)) : std::string_view();
    }
    // Stores the text cut to the width, NUL-terminated.
    void Assign(std::string_view text) const {
        if (!data) return;
        const size_t n = text.size() < width ? text.size() : width;
        if (n) std::memmove(data, text.data(), n);
        data[n] = '\0';
    }
};

// The widths of the payer line fields.
inline constexpr size_t kPayerNameWidth = 41;
inline constexpr size_t kSourceOfPaymentWidth = 2;
inline constexpr size_t kPayerIdWidth = 26;
inline constexpr size_t kClaimOfficeCodeWidth = 5;
// The claim-wide fields as the claim record holds them.
inline constexpr size_t kProviderStateWidth = 70;
inline constexpr size_t kProviderZipWidth = 12;
inline constexpr size_t kFromDateWidth = 14;

struct CarrierPayerLine {
    ClaimTextField payerName;
    ClaimTextField sourceOfPayment;
    ClaimTextField payerId;
    ClaimTextField claimOfficeCode;
    int32_t* carrierClass = nullptr;
    int32_t* stateKey = nullptr;
};

struct CarrierClaimView {
    std::array<CarrierPayerLine, 3> lines;
    ClaimTextField providerState;
    ClaimTextField providerZip;
    // The statement covers-period from date, as stored on the claim.
    ClaimTextField fromDate;
    int32_t* primaryCarrierClass = nullptr;
    int32_t* primaryStateKey = nullptr;
    int32_t* primaryDestinationClass = nullptr;
};

// Plain storage of those fields at the claim record's widths, for callers
// without a claim record. View() points into this object.
struct CarrierClaimFields {
    struct Line {
        char payerName[kPayerNameWidth + 1] = {};
        char sourceOfPayment[kSourceOfPaymentWidth + 1] = {};
        char payerId[kPayerIdWidth + 1] = {};
        char claimOfficeCode[kClaimOfficeCodeWidth + 1] = {};
        int32_t carrierClass = 0;
        int32_t stateKey = 0;
    };
    std::array<Line, 3> lines;
    char providerState[kProviderStateWidth + 1] = {};
    char providerZip[kProviderZipWidth + 1] = {};
    char fromDate[kFromDateWidth + 1] = {};
    int32_t primaryCarrierClass = 0;
    int32_t primaryStateKey = 0;
    int32_t primaryDestinationClass = 0;

    CarrierClaimView View() {
        CarrierClaimView v;
        for (size_t i = 0; i < lines.size(); ++i) {
            Line& l = lines[i];
            v.lines[i].payerName = {l.payerName, kPayerNameWidth};
            v.lines[i].sourceOfPayment = {l.sourceOfPayment, kSourceOfPaymentWidth};
            v.lines[i].payerId = {l.payerId, kPayerIdWidth};
            v.lines[i].claimOfficeCode = {l.claimOfficeCode, kClaimOfficeCodeWidth};
            v.lines[i].carrierClass = &l.carrierClass;
            v.lines[i].stateKey = &l.stateKey;
        }
        v.providerState = {providerState, kProviderStateWidth};
        v.providerZip = {providerZip, kProviderZipWidth};
        v.fromDate = {fromDate, kFromDateWidth};
        v.primaryCarrierClass = &primaryCarrierClass;
        v.primaryStateKey = &primaryStateKey;
        v.primaryDestinationClass = &primaryDestinationClass;
        return v;
    }
};

} // namespace corvix
