/*
 * Keeps provider id numbers with the payer each belongs to, and turns both into display text. The
 * payer list is filled from the UB-92 insurance options and then searched by key, which is how
 * PayerNameText finds the name for a pin.
 */
#include "claims/tables/pin_info.h"

#include "claims/shell/shell_state.h"
#include "claims/tables/ins_opt.h"
#include "claims/tables/insurance_file_table.h"
#include "claims/tables/insurance_table.h"
#include "platform/serialization/archive.h"

namespace corvix {

bool CPinInfo::CPayerInfoList::LoadFromInsuranceOptions() {
    CInsOpt options;
    bool ok = options.Load(Shell().programDir, CInsOpt::kUb92);
    CInsuranceTable insurances;
    if (ok) {
        insurances.Build(options.Insurances());
        // The carrier files are built only to check the options.
        CInsuranceFileTable files;
        ok = files.Build(insurances, options.InsuranceFiles());
    }
    if (!ok) {
        ShellPrompter().Ask("Cannot process before insurance options file is fixed!", {},
                            platform::prompt::Buttons::Ok, platform::prompt::Icon::None);
        return false;
    }
    for (size_t i = 0; i < insurances.GetSize(); ++i) {
        const CInsurance* ins = insurances.GetAt(i);
        // Reached only when both checks passed, so a failed load leaves the list as it was. New
        // entries go after those already held.
        entries.push_back({ins->insuranceName, ins->insuranceId});
    }
    return true;
}

// With duplicate keys the first entry wins. The pointer leads into entries and must not be kept
// once the list changes.
const CPinInfo::CPayerInfo* CPinInfo::CPayerInfoList::FindByKey(int32_t payerKey) const {
    for (const CPayerInfo& p : entries)
        if (p.payerKey == payerKey) return &p;
    return nullptr;
}

// Null means no such payer, which keeps that apart from a payer whose name is empty.
const std::string* CPinInfo::CPayerInfoList::NameOf(int32_t payerKey) const {
    const CPayerInfo* p = FindByKey(payerKey);
    return p ? &p->payerName : nullptr;
}

// The fields carry no tags, so Deserialize must read them in exactly this order.
void CPinInfo::Serialize(platform::serialization::ArchiveWriter& ar) const {
    ar.WriteString(idNumber);
    ar.WriteInt32(payerKey);
    ar.WriteInt32(idKind);
}

void CPinInfo::Deserialize(platform::serialization::ArchiveReader& ar) {
    idNumber = ar.ReadString();
    payerKey = ar.ReadInt32();
    idKind = ar.ReadInt32();
}

std::string_view PinKindText(int32_t kind) {
    switch (kind) {
    case CPinInfo::kPin:
        return "PIN";
    case CPinInfo::kUpin:
        return "UPIN";
    default:
        return "";
    }
}

std::string PayerNameText(const CPinInfo& pin, const CPinInfo::CPayerInfoList& payers,
                          std::string_view fallback) {
    // Tested before the list, so a UPIN's payerKey is not looked up.
    if (pin.idKind == CPinInfo::kUpin) return "Not Applicable";
    const std::string* name = payers.NameOf(pin.payerKey);
    return name ? *name : std::string(fallback);
}

} // namespace corvix
