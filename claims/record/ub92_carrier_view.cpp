/*
 * Lays a carrier-oriented view over a claim record: three payer lines' worth of slots, provider
 * and date fields, and the claim-level results. Carrier classes and state keys are handed over as
 * addresses inside the record, so a write through the view changes the claim itself. The record
 * must therefore outlive the view and stay where it is.
 */
#include "claims/record/ub92_carrier_view.h"

namespace corvix {

CarrierClaimView MakeCarrierClaimView(Ub92ClaimRecord& record, int32_t& destinationClass) {
    // The view's widths are the record's; a change on either side must show.
    static_assert(decltype(record.payer_name)::value_type::kWidth == kPayerNameWidth);
    static_assert(decltype(record.source_of_payment)::value_type::kWidth == kSourceOfPaymentWidth);
    static_assert(decltype(record.payer_id)::value_type::kWidth == kPayerIdWidth);
    static_assert(decltype(record.payer_plan_code)::value_type::kWidth == kClaimOfficeCodeWidth);
    static_assert(decltype(record.practice_state_text)::kWidth == kProviderStateWidth);
    static_assert(decltype(record.practice_zip)::kWidth == kProviderZipWidth);
    static_assert(decltype(record.statement_from)::kWidth == kFromDateWidth);
    CarrierClaimView view;
    // Index i picks the same payer slot from six parallel record arrays, so each needs a slot for
    // every view line; the asserts above compare widths only.
    for (size_t i = 0; i < view.lines.size(); ++i) {
        CarrierPayerLine& line = view.lines[i];
        line.payerName = {record.payer_name[i].text, kPayerNameWidth};
        line.sourceOfPayment = {record.source_of_payment[i].text, kSourceOfPaymentWidth};
        line.payerId = {record.payer_id[i].text, kPayerIdWidth};
        // After a record reset this holds "NOCD" until a claim supplies a code.
        line.claimOfficeCode = {record.payer_plan_code[i].text, kClaimOfficeCodeWidth};
        line.carrierClass = &record.payer_carrier_class[i];
        line.stateKey = &record.payer_state_number[i];
    }
    view.providerState = {record.practice_state_text.text, kProviderStateWidth};
    view.providerZip = {record.practice_zip.text, kProviderZipWidth};
    view.fromDate = {record.statement_from.text, kFromDateWidth};
    view.primaryCarrierClass = &record.carrier_class;
    view.primaryStateKey = &record.carrier_state_number;
    // The destination class lives with the caller, not in the record, so that variable must also
    // outlive the view.
    view.primaryDestinationClass = &destinationClass;
    return view;
}

} // namespace corvix
