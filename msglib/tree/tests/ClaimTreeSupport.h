// A claim interchange built only through element operations, over the
// claim-shaped test definition.
#pragma once

#include "MessageSetImpl.h"
#include "RepeatItemImpl.h"
#include "SegmentGroupImpl.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageImpl.h"
#include "msglib/tree/SegmentImpl.h"
#include "testsupport/msglib/ClaimTreeDefinition.h"
#include "testsupport/msglib/DefnTestSupport.h"

#include <list>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace msglib::claimtest {

// Gives tests a loaded definition, fresh messages over it, and helpers that fill a claim by path
// and collect validation results as comparable tuples. A test makes a ClaimWorld, takes a message
// from it and passes it to FillClaim, which adds the loops from the outside in and ends in
// AddClaim. The same claim stands below as text, so a filled tree can be compared with a written
// or parsed one. Messages are built on definitions reached through the world's warehouse, so the
// world has to outlive them.
struct ClaimWorld {
    ClaimWorld()
        : warehouse(testsupport::msglib::Load(testsupport::msglib::ClaimTreeDefinition(), 857)) {}

    const MessageDefn& InterchangeDefn() const { return warehouse->MessageSet(0).Message(0); }
    const MessageDefn& ClaimDefn() const { return warehouse->MessageSet(2).Message(0); }

    std::unique_ptr<MessageImpl> NewClaim() const {
        return std::make_unique<MessageImpl>(&ClaimDefn());
    }
    std::unique_ptr<MessageImpl> NewInterchange() const {
        return std::make_unique<MessageImpl>(&InterchangeDefn());
    }

    std::unique_ptr<MessageWarehouseDefn> warehouse;
};

// The looked-up element is dereferenced unchecked, so the path must resolve from the given
// element, not from the message root.
inline void Set(MessageElement& from, const char* path, const char16_t* value) {
    from.GetElementByPath(path)->SetValue(value);
}

// Returns the new occurrence itself, so later paths can start from it and need no index such as
// Loop2300[0].
inline MessageElement& Append(MessageElement& from, const char* path, const char* type = "") {
    return *from.GetElementByPath(path)->AppendElement(type);
}

// One claim loop: CLM01 and CLM02, and, when given, the choice's REF and the
// unordered group's DTP and REF.
inline MessageElement& AddClaim(MessageElement& subscriber, const char16_t* id,
                                const char16_t* amount, bool withRef = true,
                                bool withDates = true) {
    // Each call appends another occurrence, so two calls on one subscriber give two claims.
    MessageElement& claim = Append(subscriber, "Loop2300");
    Set(claim, "CLM/CLM01", id);
    Set(claim, "CLM/CLM02", amount);
    if (withRef) {
        Set(claim, "ClaimRef/REF/REF01", u"D9");
        Set(claim, "ClaimRef/REF/REF02", u"X1");
    }
    if (withDates) {
        // DTP is appended as an occurrence, while its sibling REF is set directly by path.
        MessageElement& date = Append(claim, "Dates/DTP");
        Set(date, "DTP01", u"431");
        Set(date, "DTP02", u"20260101");
        Set(claim, "Dates/REF/REF01", u"EA");
        Set(claim, "Dates/REF/REF02", u"7");
    }
    return claim;
}

// Clearing provider also drops the subscriber and its claim, since both are built inside that
// loop.
struct ClaimParts {
    bool batchRef = true;
    bool provider = true;
    bool trailer = true;
};

// The claim of the tests: header, submitter with one contact and the batch
// reference, one billing provider loop holding one subscriber with one claim.
inline void FillClaim(MessageElement& m, ClaimParts parts = {}) {
    Set(m, "ST/ST01", u"837");
    Set(m, "ST/ST02", u"0001");
    Set(m, "BHT/BHT01", u"0019");
    Set(m, "Loop1000A/NM1/NM101", u"41");
    Set(m, "Loop1000A/NM1/NM102", u"2");
    Set(m, "Loop1000A/NM1/NM103", u"ACME");
    MessageElement& per = Append(m, "Loop1000A/PER");
    Set(per, "PER01", u"IC");
    Set(per, "PER02", u"JANE");
    if (parts.batchRef) {
        Set(m, "BatchRef/REF01", u"87");
        Set(m, "BatchRef/REF02", u"B1");
    }
    if (parts.provider) {
        MessageElement& provider = Append(m, "Loop2000A");
        // HL02 stays unset here, which is the empty field in HL*1**20 of the text.
        Set(provider, "HL/HL01", u"1");
        Set(provider, "HL/HL03", u"20");
        Set(provider, "PRV/PRV01", u"BI");
        Set(provider, "Loop2010AA/NM1/NM101", u"85");
        Set(provider, "Loop2010AA/NM1/NM102", u"2");
        Set(provider, "Loop2010AA/NM1/NM103", u"CLINIC");
        MessageElement& subscriber = Append(provider, "Loop2000B");
        Set(subscriber, "HL/HL01", u"2");
        // HL02 names the parent level: 1 is the HL01 given to the provider above.
        Set(subscriber, "HL/HL02", u"1");
        Set(subscriber, "HL/HL03", u"22");
        Set(subscriber, "SBR/SBR01", u"P");
        AddClaim(subscriber, u"A1", u"100");
    }
    // Only SE02 is set; the count in SE01 is left alone.
    if (parts.trailer) Set(m, "SE/SE02", u"0001");
}

// SE01 is 15, counting every segment from ST to SE. The three REF segments stand for different
// items: 87 is BatchRef, D9 the claim's ClaimRef, EA the REF in Dates.
inline const char16_t* kClaimText = u"ST*837*0001~"
                                    u"BHT*0019~"
                                    u"NM1*41*2*ACME~"
                                    u"PER*IC*JANE~"
                                    u"REF*87*B1~"
                                    u"HL*1**20~"
                                    u"PRV*BI~"
                                    u"NM1*85*2*CLINIC~"
                                    u"HL*2*1*22~"
                                    u"SBR*P~"
                                    u"CLM*A1*100~"
                                    u"REF*D9*X1~"
                                    u"DTP*431*20260101~"
                                    u"REF*EA*7~"
                                    u"SE*15*0001~";

using Finding = std::tuple<int32_t, std::string, std::u16string>;

// Keeps the order of the errors, so a comparison with expected findings depends on order too.
inline std::vector<Finding> Findings(const std::list<ValidationError>& errors) {
    std::vector<Finding> out;
    for (const auto& e : errors)
        out.emplace_back(e.errorNumber, e.path, e.text);
    return out;
}

inline std::vector<Finding> Validated(MessageElement& e) {
    // Starts from an empty list, so the findings come from this call alone.
    std::list<ValidationError> errors;
    e.Validate(errors);
    return Findings(errors);
}

} // namespace msglib::claimtest
