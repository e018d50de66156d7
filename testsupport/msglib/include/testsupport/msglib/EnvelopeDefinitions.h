// Definitions of whole message texts for the parser's tests, benchmarks and
// tools, each with texts that parse into it:
// - an X12 envelope of three sets (interchange, functional group, an
//   837-shaped transaction), the element, repeat and component separators
//   taken from the ISA;
// - EDIFACT whose UNA service string gives the separators;
// - HL7 whose MSH gives the field separator and the encoding characters;
// - a fixed-width file of tagged records.
#pragma once

#include "msglib/defs/SeparatorDefn.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::msglib {

// A separator whose value the data carries at `path`: a segment name and a
// position after its tag (1, 2 ...), or a field path and an offset in the
// field's value.
inline defwriter::Separator FromData(const std::string& value, const std::string& path,
                                     int32_t position, int32_t positionCode,
                                     const std::string& replacement = {}) {
    defwriter::Separator s;
    s.definitionKind = 1;
    s.value = value;
    s.replacement = replacement;
    s.fieldPath = path;
    s.position = position;
    s.positionCode = positionCode;
    return s;
}

inline defwriter::Segment TextSegment(uint32_t id, const std::string& name, int fieldCount,
                                      const std::string& tag = {}) {
    std::vector<defwriter::Field> fields;
    for (int i = 1; i <= fieldCount; ++i) {
        char n[32];
        std::snprintf(n, sizeof n, "%s%02d", name.c_str(), i);
        fields.push_back(defwriter::TextField(n));
    }
    return defwriter::SegmentOf(id, name, std::move(fields), tag);
}

// ---- X12 ----------------------------------------------------------------------------------

inline constexpr uint32_t kInterchangeSet = 1;
inline constexpr uint32_t kGroupSet = 2;
inline constexpr uint32_t kTransactionSet = 3;

// Interchange: ISA, functional groups (at least one), IEA. The ISA carries
// the element separator right after its tag, the repeat separator in ISA11
// and the component separator in ISA16; "~" ends segments, and a carriage
// return and line feed may stand for it.
// Functional group: GS, transactions (at least one), GE.
// Transaction "837": ST, BHT, Submitter (NM1, PER), BillingProvider loops
// (HL, PRV, NM1, Subscriber loops (HL, SBR, Claim loops (CLM, HI, DTP
// repeated))), SE. The two nested sets take their separators from the
// enclosing message.
inline defwriter::Definition X12Envelope() {
    using namespace defwriter;
    Definition d;

    MessageSet interchange = BareSet();
    interchange.name = "Interchange";
    interchange.id = kInterchangeSet;
    interchange.trimSegments = true;
    interchange.separators[v3SepSegment] = Fixed("~", kAfter);
    interchange.separators[v3SepCrlf] = Fixed("~", kBetween, "\r\n");
    interchange.separators[v3SepField1] = FromData("*", "ISA", 1, kBefore);
    interchange.separators[v3SepRepeat] = FromData("^", "ISA/ISA11", 0, kBetween);
    interchange.separators[v3SepField2] = FromData(":", "ISA/ISA16", 0, kBetween);
    interchange.segments = {TextSegment(1, "ISA", 16), TextSegment(2, "IEA", 2)};
    Item groups = MessageSetItem("FunctionalGroups", int32_t(kGroupSet), true, 0);
    groups.minRepeats = 1;
    interchange.messages.push_back(MessageOf(
        "Interchange", {SegmentItem("ISA", 1, true), groups, SegmentItem("IEA", 2, true)}));

    MessageSet group = X12Set();
    group.name = "FunctionalGroup";
    group.id = kGroupSet;
    group.initializeSeparatorsFromParent = true;
    group.segments = {TextSegment(1, "GS", 8), TextSegment(2, "GE", 2)};
    Item transactions = MessageSetItem("Transactions", int32_t(kTransactionSet), true, 0);
    transactions.minRepeats = 1;
    group.messages.push_back(MessageOf(
        "FunctionalGroup", {SegmentItem("GS", 1, true), transactions, SegmentItem("GE", 2, true)}));

    MessageSet transaction = X12Set();
    transaction.name = "Transaction";
    transaction.id = kTransactionSet;
    transaction.initializeSeparatorsFromParent = true;
    transaction.segments = {
        TextSegment(1, "ST", 3),   TextSegment(2, "BHT", 6), TextSegment(3, "NM1", 9),
        TextSegment(4, "PER", 8),  TextSegment(5, "HL", 4),  TextSegment(6, "PRV", 3),
        TextSegment(7, "SBR", 9),  TextSegment(8, "CLM", 9), TextSegment(9, "HI", 4),
        TextSegment(10, "DTP", 3), TextSegment(11, "SE", 2)};
    Item claim = GroupItem(
        "Claim",
        {SegmentItem("CLM", 8, true), SegmentItem("HI", 9), SegmentItem("DTP", 10, false, 0)},
        false, 0);
    Item subscriber = GroupItem(
        "Subscriber", {SegmentItem("HL", 5, true), SegmentItem("SBR", 7, true), claim}, false, 0);
    Item provider = GroupItem("BillingProvider",
                              {SegmentItem("HL", 5, true), SegmentItem("PRV", 6),
                               SegmentItem("NM1", 3, true), subscriber},
                              true, 0);
    provider.minRepeats = 1;
    transaction.messages.push_back(MessageOf(
        "837",
        {SegmentItem("ST", 1, true), SegmentItem("BHT", 2, true),
         GroupItem("Submitter", {SegmentItem("NM1", 3, true), SegmentItem("PER", 4)}, true),
         provider, SegmentItem("SE", 11, true)},
        "837"));

    d.sets = {std::move(interchange), std::move(group), std::move(transaction)};
    return d;
}

// The ISA of the texts, with the element separator `e`, the repeat
// separator `r` and the component separator `c`.
inline std::u16string Isa(char16_t e = u'*', char16_t r = u'^', char16_t c = u':') {
    std::u16string s = u"ISA";
    const char16_t* fields[] = {
        u"00", u"          ",      u"00",     u"          ", u"ZZ", u"SUBMITTER      ",
        u"ZZ", u"RECEIVER       ", u"261214", u"0620"};
    for (const char16_t* f : fields) {
        s += e;
        s += f;
    }
    s += e;
    s += r;
    for (const char16_t* f : {u"00501", u"000000001", u"0", u"P"}) {
        s += e;
        s += f;
    }
    s += e;
    s += c;
    s += u'~';
    return s;
}

// One 837-shaped transaction with `claims` claims under one subscriber.
inline std::u16string Transaction837(const std::u16string& control, int claims, char16_t e = u'*') {
    auto seg = [e](std::initializer_list<std::u16string> parts) {
        std::u16string s;
        bool first = true;
        for (const auto& p : parts) {
            if (!first) s += e;
            s += p;
            first = false;
        }
        return s + u"~";
    };
    std::u16string body;
    int count = 0;
    auto add = [&](std::u16string s) {
        body += s;
        ++count;
    };
    add(seg({u"ST", u"837", control}));
    add(seg({u"BHT", u"0019", u"00", u"244579", u"20261214", u"1023", u"CH"}));
    add(seg({u"NM1", u"41", u"2", u"PREMIER BILLING"}));
    add(seg({u"PER", u"IC", u"JERRY", u"TE", u"3055552222"}));
    add(seg({u"HL", u"1", u"", u"20", u"1"}));
    add(seg({u"PRV", u"BI", u"PXC", u"203BF0100Y"}));
    add(seg({u"NM1", u"85", u"2", u"BEN KILDARE SERVICE"}));
    add(seg({u"HL", u"2", u"1", u"22", u"0"}));
    add(seg({u"SBR", u"P", u"18", u"12312-A"}));
    for (int i = 0; i < claims; ++i) {
        const std::u16string id = u"C" + std::u16string(1, char16_t(u'0' + i % 10)) +
                                  std::u16string(1, char16_t(u'0' + (i / 10) % 10));
        add(seg({u"CLM", id, u"100", u"", u"", u"11:B:1"}));
        add(seg({u"HI", u"ABK:J020"}));
        if (i % 2 == 0) add(seg({u"DTP", u"472", u"D8", u"20261201"}));
    }
    ++count;
    char n[16];
    std::snprintf(n, sizeof n, "%d", count);
    std::u16string number;
    for (const char* p = n; *p; ++p)
        number += char16_t(*p);
    body += seg({u"SE", number, control});
    return body;
}

// An interchange of two functional groups: the first with two 837-shaped
// transactions, the second with one.
inline std::u16string X12InterchangeText() {
    std::u16string t = Isa();
    t += u"GS*HC*SENDER*RECEIVER*20261214*0620*1*X*005010X222A1~";
    t += Transaction837(u"0001", 2);
    t += Transaction837(u"0002", 1);
    t += u"GE*2*1~";
    t += u"GS*HC*SENDER*RECEIVER*20261214*0621*2*X*005010X222A1~";
    t += Transaction837(u"0003", 3);
    t += u"GE*1*2~";
    t += u"IEA*2*000000001~";
    return t;
}

// ---- EDIFACT ------------------------------------------------------------------------------

// One set: the UNA service string gives the component separator, the
// element separator, the decimal mark, the release character and the
// repetition mark right after its tag; "'" ends segments. Items: UNA, UNB,
// UNH, BGM, DTM (repeated), UNT, UNZ; composite elements have up to four
// components.
inline defwriter::Definition EdifactInterchange() {
    using namespace defwriter;
    Definition d;
    MessageSet set = BareSet();
    set.name = "Edifact";
    set.trimSegments = true;
    set.separators[v3SepSegment] = Fixed("'", kAfter, "?'");
    set.separators[v3SepField2] = FromData(":", "UNA", 1, kBetween, "?:");
    set.separators[v3SepField1] = FromData("+", "UNA", 2, kBefore, "?+");
    set.separators[v3SepDecimal] = FromData(".", "UNA", 3, kBetween);
    set.separators[v3SepUser1] = FromData("?", "UNA", 4, kBetween, "??");
    set.separators[v3SepRepeat] = FromData(" ", "UNA", 5, kBetween);
    // Composite data elements of up to four components.
    set.composites = {CompositeOf(
        1, "C4", {TextField("C01"), TextField("C02"), TextField("C03"), TextField("C04")})};
    auto segment = [](uint32_t id, const std::string& name, const std::vector<bool>& composite) {
        std::vector<Field> fields;
        for (size_t i = 0; i < composite.size(); ++i) {
            char n[32];
            std::snprintf(n, sizeof n, "%s%02zu", name.c_str(), i + 1);
            fields.push_back(composite[i] ? CompositeField(n, 1) : TextField(n));
        }
        return SegmentOf(id, name, std::move(fields), name);
    };
    // The service string has no data elements, and no element separator
    // stands in it.
    Segment una = SegmentOf(1, "UNA", {}, "UNA");
    una.separatorKind = v3SepNone;
    set.segments = {una,
                    segment(2, "UNB", {true, false, false, true, false}),
                    segment(3, "UNH", {false, true}),
                    segment(4, "BGM", {false, false, false}),
                    segment(5, "DTM", {true}),
                    segment(6, "UNT", {false, false}),
                    segment(7, "UNZ", {false, false})};
    // The service string is written whenever the message is.
    set.messages.push_back(
        MessageOf("ORDERS", {SegmentItem("UNA", 1, true), SegmentItem("UNB", 2, true),
                             SegmentItem("UNH", 3, true), SegmentItem("BGM", 4, true),
                             SegmentItem("DTM", 5, false, 0), SegmentItem("UNT", 6, true),
                             SegmentItem("UNZ", 7, true)}));
    d.sets = {std::move(set)};
    return d;
}

inline std::u16string EdifactText() {
    return u"UNA:+.? '"
           u"UNB+UNOC:3+SENDER+RECEIVER+261214:0620+1'"
           u"UNH+1+ORDERS:D:96A:UN'"
           u"BGM+220+PO?+123+9'"
           u"DTM+137:20261214:102'"
           u"DTM+2:20261220:102'"
           u"UNT+5+1'"
           u"UNZ+1+1'";
}

// ---- HL7 ----------------------------------------------------------------------------------

// One set: the MSH gives the field separator right after its tag and the
// component, repeat, escape and sub-component characters in MSH02; a
// carriage return ends segments. Items: MSH, EVN, PID, PV1 (optional), OBX
// (repeated).
inline defwriter::Definition Hl7Message() {
    using namespace defwriter;
    Definition d;
    MessageSet set = BareSet();
    set.name = "HL7";
    set.trimSegments = true;
    set.separators[v3SepSegment] = Fixed("\r", kAfter);
    set.separators[v3SepField1] = FromData("|", "MSH", 1, kBefore);
    set.separators[v3SepField2] = FromData("^", "MSH/MSH02", 0, kBetween);
    set.separators[v3SepRepeat] = FromData("~", "MSH/MSH02", 1, kBetween);
    set.separators[v3SepUser1] = FromData("\\", "MSH/MSH02", 2, kBetween);
    set.separators[v3SepField3] = FromData("&", "MSH/MSH02", 3, kBetween);
    Segment msh = SegmentOf(1, "MSH", {}, "MSH");
    for (int i = 2; i <= 12; ++i) {
        char n[16];
        std::snprintf(n, sizeof n, "MSH%02d", i);
        msh.fields.push_back(TextField(n));
    }
    set.segments = {msh, TextSegment(2, "EVN", 2), TextSegment(3, "PID", 8),
                    TextSegment(4, "PV1", 3), TextSegment(5, "OBX", 5)};
    set.messages.push_back(MessageOf("ADT", {SegmentItem("MSH", 1, true), SegmentItem("EVN", 2),
                                             SegmentItem("PID", 3, true), SegmentItem("PV1", 4),
                                             SegmentItem("OBX", 5, false, 0)}));
    d.sets = {std::move(set)};
    return d;
}

inline std::u16string Hl7Text() {
    return u"MSH|^~\\&|ADMIT|CLINIC|LAB|HOSP|202612140620||ADT^A01|MSG00001|P|2.3\r"
           u"EVN|A01|202612140620\r"
           u"PID|1||12345^^^CLINIC||DOE^JANE||19700101|F\r"
           u"PV1|1|I\r"
           u"OBX|1|NM|WT||72\r"
           u"OBX|2|NM|HT||170\r";
}

// ---- fixed width ----------------------------------------------------------------------------

// One fixed-width set of tagged records, each ended by a line feed: a header
// "H" (sender 10, date 8), details "D" (item 6, quantity 4, price 8) and a
// trailer "T" (count 4).
inline defwriter::Definition FixedWidthFile() {
    using namespace defwriter;
    Definition d;
    MessageSet set = BareSet();
    set.name = "Fixed";
    set.fixedWidth = true;
    set.separators[v3SepSegment] = Fixed("\n", kAfter);
    set.separators[v3SepFiller] = Fixed(" ", kBetween);
    // Required, so that they are written at their full width.
    auto field = [](const std::string& name, uint32_t width) {
        Field f = TextField(name, true, width);
        f.minLength = width;
        return f;
    };
    set.segments = {
        SegmentOf(1, "Header", {field("Sender", 10), field("Date", 8)}, "H"),
        SegmentOf(2, "Detail", {field("Item", 6), field("Quantity", 4), field("Price", 8)}, "D"),
        SegmentOf(3, "Trailer", {field("Count", 4)}, "T")};
    set.messages.push_back(
        MessageOf("Batch", {SegmentItem("Header", 1, true), SegmentItem("Detail", 2, false, 0),
                            SegmentItem("Trailer", 3, true)}));
    d.sets = {std::move(set)};
    return d;
}

inline std::u16string FixedWidthText() {
    return u"HACME      20261214\n"
           u"DA1234 0002    9.50\n"
           u"DB9876 0010   12.00\n"
           u"T0002\n";
}

} // namespace testsupport::msglib
