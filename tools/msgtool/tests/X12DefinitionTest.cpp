// The shipped 837 definition (definitions/x12-837.pcf of the build tree) over
// the bundled samples in every line layout, over hand-made claims that carry
// the guides' situational loops and segments, and over envelopes whose
// counts and control numbers disagree.
#include "testsupport/common/files.h"

#include "msglib/instances/MessageElement.h"
#include "msglib/instances/ValidationError.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Each must hold a single interchange that validates without a finding, because the layout test
// expects one message, no findings and the flat text back.
const char* const kSamples[] = {
    "837_005010X223A3_institutional-claim.837i", "837_005010X223A3_two-claims-single-provider.837i",
    "837_004010X096A1_institutional.837",        "837_005010X222A2_demo.example1.837",
    "837_005010X222A2_demo.cob.example3.A.837",
};

// EXPECT is used because ASSERT cannot stand in a function that returns a value. A failed read is
// reported with its path, and the test goes on with what was read.
std::string ReadBytes(const std::string& path) {
    std::string bytes;
    const platform::fs::Status read = platform::fs::ReadFile(path, bytes);
    EXPECT_TRUE(read) << path << ": " << read.message;
    return bytes;
}

// The interchange with every line end taken out.
std::string Flat(const std::string& text) {
    // CR and LF go wherever they stand, so the result does not depend on how a file was laid out
    // on disk. It is also the form in which messages are written back, which lets the tests
    // compare whole strings.
    std::string flat;
    for (char c : text)
        if (c != '\r' && c != '\n') flat.push_back(c);
    return flat;
}

// `lineEnd` after every terminator but the last; after the last too when
// `final`.
std::string Laid(const std::string& flat, const std::string& lineEnd, bool final) {
    std::string text;
    // '~' is taken as the segment terminator. With "\n", "A~B~" becomes "A~\nB~", or "A~\nB~\n"
    // when `final` is set; an empty `lineEnd` gives the text back unchanged.
    for (size_t i = 0; i < flat.size(); ++i) {
        text.push_back(flat[i]);
        if (flat[i] == '~' && (final || i + 1 < flat.size())) text += lineEnd;
    }
    return text;
}

// Sums up all messages of one text: findings and written text are appended message after message,
// so a test that expects one message checks `messages` as well.
struct Outcome {
    int messages = 0;
    // Counted in UTF-16 units, yet comparable with the size of the byte string, because
    // Windows-1252 has one byte for each character.
    size_t consumed = 0;
    std::vector<std::string> findings;
    std::string written;
};

// Number, path and text, parted by single spaces. The tests compare the beginning of this string,
// "1011 IEA/IEA01" for example, and leave the wording of the text open, so a change of this order
// breaks them.
std::string Show(const msglib::ValidationError& f) {
    return std::to_string(f.errorNumber) + " " + f.path + " " + platform::text::Utf16ToUtf8(f.text);
}

// One factory serves the whole suite, so the definition is loaded once and not for every test.
// Tests share it and must leave its definition as loaded.
class X12Definition : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        factory_ = new msglib::MessageFactory;
        factory_->LoadDefinition(X12_837_DEFINITION);
    }
    static void TearDownTestSuite() {
        delete factory_;
        factory_ = nullptr;
    }

    // Every message of the text, parsed, validated and written back.
    static Outcome Run(const std::string& bytes) {
        Outcome o;
        const std::u16string text = platform::text::Cp1252ToUtf16(bytes);
        size_t offset = 0;
        // ParseAt moves `offset` past the message it returns, which is what brings the loop to an
        // end. When it returns null the loop stops early, and `consumed` then shows how far the
        // reading came.
        while (offset < text.size()) {
            std::unique_ptr<msglib::MessageImpl> m = factory_->ParseAt(text, offset);
            if (!m) break;
            ++o.messages;
            // A new list for each message keeps the findings of an earlier one from being added
            // twice.
            std::list<msglib::ValidationError> errors;
            m->Validate(errors);
            for (const auto& e : errors)
                o.findings.push_back(Show(e));
            // Written after validation, so a test that compares the text also sees whether
            // validating changed a value.
            o.written += platform::text::Utf16ToCp1252(m->GetEncodedValue());
        }
        o.consumed = offset;
        return o;
    }

    static msglib::MessageFactory* factory_;
};

msglib::MessageFactory* X12Definition::factory_ = nullptr;

std::string Joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines)
        s += l + "\n";
    return s;
}

// A line end between segments is layout and not data: whichever is used, the message is the same
// and is written back without it.
TEST_F(X12Definition, SamplesInEveryLineLayout) {
    const struct {
        const char* name;
        const char* lineEnd;
        bool final;
    } layouts[] = {
        {"none", "", false},
        {"LF", "\n", false},
        {"CR LF", "\r\n", false},
        {"LF and a final LF", "\n", true},
        {"CR LF and a final CR LF", "\r\n", true},
    };
    for (const char* sample : kSamples) {
        // Flattened first, so that the layout under test is the only source of line ends.
        const std::string flat = Flat(ReadBytes(std::string(X12_SAMPLES_DIR) + "/" + sample));
        for (const auto& layout : layouts) {
            SCOPED_TRACE(std::string(sample) + ", " + layout.name);
            const std::string text = Laid(flat, layout.lineEnd, layout.final);
            const Outcome o = Run(text);
            EXPECT_EQ(o.messages, 1);
            // Line ends after the last terminator must be consumed with the message. Left over,
            // they would send Run round its loop once more with text that holds no message.
            EXPECT_EQ(o.consumed, text.size());
            EXPECT_TRUE(o.findings.empty()) << Joined(o.findings);
            EXPECT_EQ(o.written, flat);
        }
    }
}

// Replaces the segment of tag `tag` (the first one, or the last when `last`)
// by `segment`.
std::string WithSegment(std::string flat, const std::string& tag, const std::string& segment,
                        bool last = false) {
    // The '~' in front ties the match to the start of a segment, so the text must be flat, and its
    // first segment, which has no '~' before it, cannot be chosen. `tag` may carry elements to
    // pick among segments of one tag, as "NM1*85" does.
    const std::string key = "~" + tag + "*";
    const size_t at = last ? flat.rfind(key) : flat.find(key);
    EXPECT_NE(at, std::string::npos) << tag;
    const size_t end = flat.find('~', at + 1);
    // Both terminators stay, so `segment` comes without one. In "A*1~B*2~C*3~" with tag "B", `at`
    // is 3 and `end` is 7; the 3 characters from 4 are replaced.
    flat.replace(at + 1, end - at - 1, segment);
    return flat;
}

// Every trailer carries a count and a control number, and each case spoils one of the two. A wrong
// count gives 1011, a control number that differs from its header's gives 1037, at the
// transaction, the group and the interchange alike.
TEST_F(X12Definition, EnvelopeCountsAndControlNumbers) {
    const std::string flat = Flat(
        ReadBytes(std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i"));
    const struct {
        const char* what;
        const char* tag;
        const char* segment;
        // The beginning of the finding as Show writes it, number and path without the text.
        const char* finding;
    } cases[] = {
        {"segment count", "SE", "SE*41*987654", "1011 FunctionalGroups[0]/Transactions[0]/SE/SE01"},
        {"transaction control number", "SE", "SE*42*987655",
         "1037 FunctionalGroups[0]/Transactions[0]/SE/SE02"},
        {"transaction count", "GE", "GE*2*1", "1011 FunctionalGroups[0]/GE/GE01"},
        {"group control number", "GE", "GE*1*2", "1037 FunctionalGroups[0]/GE/GE02"},
        {"group count", "IEA", "IEA*2*000000907", "1011 IEA/IEA01"},
        {"interchange control number", "IEA", "IEA*1*000000908", "1037 IEA/IEA02"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome o = Run(WithSegment(flat, c.tag, c.segment));
        ASSERT_EQ(o.messages, 1);
        // Exactly one: a wrong value in one trailer must not bring findings at the other levels.
        // It is an ASSERT because the next check reads the first element.
        ASSERT_EQ(o.findings.size(), 1u) << Joined(o.findings);
        EXPECT_EQ(o.findings[0].substr(0, std::string(c.finding).size()), c.finding)
            << o.findings[0];
    }
}

// Required elements left empty, dates that are no calendar dates or not
// written as their qualifier says, and amounts that are no numbers, each in
// one segment of the institutional sample: exactly the finding of that
// element. Values the guides allow (leap days, ranges, dates with times,
// times) give none, and come back as written.
TEST_F(X12Definition, RequiredElementsDatesAndAmounts) {
    const std::string flat = Flat(
        ReadBytes(std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i"));
    // Path of the first subscriber loop. Parts that can repeat carry an index from 0, while those
    // that occur once, such as CLM or Loop2010BA, have none.
    const std::string claim = "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/";
    // The numbers part the kinds of fault: 1006 a required element left empty, 1012 a value that
    // does not fit its own type, 1014 a qualifier that is not known, 1034 a date that does not fit
    // the qualifier beside it. So a bad date in DMG gives 1012 but one in DTP gives 1034. As for
    // leap days, 19000229 fails because 1900 was a common year, and 20000229 passes.
    const struct {
        const char* what;
        const char* tag;
        std::string segment;
        // In the order Validate reports them; an empty list means that the value is allowed.
        std::vector<std::string> findings; // number and path of each
    } cases[] = {
        {"claim id and amount empty",
         "CLM",
         "CLM*****14:A:1*Y*A*Y*Y",
         {"1006 " + claim + "Loop2300[0]/CLM/CLM01", "1006 " + claim + "Loop2300[0]/CLM/CLM02"}},
        {"billing provider without a name",
         "NM1*85",
         "NM1*85*2******XX*9876540809",
         {"1006 FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2010AA/NM1/NM103"}},
        {"month 13, day 99",
         "DMG",
         "DMG*D8*19261399*M",
         {"1012 " + claim + "Loop2010BA/DMG/DMG02"}},
        {"February 29 of a common year",
         "DTP",
         "DTP*434*D8*19000229",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"a range ending on no date",
         "DTP",
         "DTP*434*RD8*19960901-19960931",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"a range whose first date is after its second",
         "DTP",
         "DTP*434*RD8*19960930-19960901",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"a range across a year end in reverse",
         "DTP",
         "DTP*434*RD8*19970101-19961231",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"a date with an hour 24",
         "DTP",
         "DTP*434*DT*199609112400",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"a range where D8 names one date",
         "DTP",
         "DTP*434*D8*19960901-19960930",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"a date and time where D8 names a date",
         "DTP",
         "DTP*434*D8*199609112359",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"one date where RD8 names a range",
         "DTP",
         "DTP*434*RD8*19960901",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"a date without its time where DT names both",
         "DTP",
         "DTP*434*DT*19960911",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"a time of 24:60",
         "DTP",
         "DTP*434*TM*2460",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"a date where TM names a time",
         "DTP",
         "DTP*434*TM*19960911",
         {"1034 " + claim + "Loop2300[0]/DTP[0]/DTP03"}},
        {"a qualifier the guides do not know: only the qualifier is reported",
         "DTP",
         "DTP*434*D6*960911",
         {"1014 " + claim + "Loop2300[0]/DTP[0]/DTP02"}},
        {"an amount that is no number",
         "CLM",
         "CLM*756048Q*89,93***14:A:1*Y*A*Y*Y",
         {"1012 " + claim + "Loop2300[0]/CLM/CLM02"}},
        {"a diagnosis code without its qualifier",
         "HI",
         "HI*:3669",
         {"1006 " + claim + "Loop2300[0]/HI[0]/HI01/C02201"}},
        {"a diagnosis date whose qualifier names a range",
         "HI",
         "HI*BH:A1:RD8:19261111*BH:A2:D8:19911101",
         {"1034 " + claim + "Loop2300[0]/HI[0]/HI01/C02204"}},
        {"a diagnosis range whose qualifier names a date",
         "HI",
         "HI*BH:A1:D8:19261111*BH:A2:D8:19911101-19911102",
         {"1034 " + claim + "Loop2300[0]/HI[0]/HI02/C02204"}},
        {"a diagnosis date that is no date",
         "HI",
         "HI*BH:A1:D8:19261131",
         {"1034 " + claim + "Loop2300[0]/HI[0]/HI01/C02204"}},
        {"a diagnosis date after a qualifier the guides do not know",
         "HI",
         "HI*BH:A1:D6:261111",
         {"1014 " + claim + "Loop2300[0]/HI[0]/HI01/C02203"}},
        {"diagnosis dates and ranges",
         "HI",
         "HI*BH:A1:D8:19261111*BH:A2:RD8:19911101-19911102",
         {}},
        {"February 29 of leap years", "DTP", "DTP*434*RD8*20000229-20040229", {}},
        {"a D8 date", "DTP", "DTP*434*D8*20000229", {}},
        {"a date and time", "DTP", "DTP*434*DT*199609112359", {}},
        {"a time", "DTP", "DTP*434*TM*2359", {}},
        {"a time at midnight", "DTP", "DTP*434*TM*0000", {}},
        {"a range of one day", "DTP", "DTP*434*RD8*19960930-19960930", {}},
        {"a whole amount", "CLM", "CLM*756048Q*89***14:A:1*Y*A*Y*Y", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the first segment of the tag is replaced, which is why the expected paths end in
        // DTP[0] and HI[0].
        const std::string text = WithSegment(flat, c.tag, c.segment);
        const Outcome o = Run(text);
        ASSERT_EQ(o.messages, 1);
        // Checked for the faulty cases too: validation reports a bad value but does not correct it
        // or drop it on writing.
        EXPECT_EQ(o.written, text);
        // Stops the case when the counts differ, since the loop below indexes both lists together.
        ASSERT_EQ(o.findings.size(), c.findings.size()) << Joined(o.findings);
        // The space that Show puts after the path is compared as well, so that ".../HI01" cannot
        // pass for ".../HI01/C02201".
        for (size_t i = 0; i < c.findings.size(); ++i)
            EXPECT_EQ(o.findings[i].substr(0, c.findings[i].size() + 1), c.findings[i] + " ")
                << o.findings[i];
    }
}

// A date whose qualifier is changed after the read is checked by the new
// qualifier, and one whose date is set before its qualifier (as a mapper
// fills a segment) by the qualifier set after it; the values are written
// as set.
TEST_F(X12Definition, ADateFollowsItsQualifierWhenEitherIsSet) {
    const std::string flat = Flat(
        ReadBytes(std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i"));
    // Put in front of both the fields to set and the expected finding, which the cases give
    // relative to the claim loop.
    const std::string claim =
        "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/Loop2300[0]/";
    const char* const dtp02 = "DTP[0]/DTP02";
    const char* const dtp03 = "DTP[0]/DTP03";
    const char* const c02203 = "HI[0]/HI01/C02203";
    const char* const c02204 = "HI[0]/HI01/C02204";
    const struct {
        const char* what;
        // A list of pairs and not a map because the order is what is tested: the same range and
        // RD8 are set in both orders and must end in the same segment without a finding.
        std::vector<std::pair<const char*, const char16_t*>> values; // field, value, in order
        // Null when the values agree. The finding falls on the date even where only the qualifier
        // was set: the sample's 19960911 is fine under D8, and after RD8 is set DTP03 is the field
        // reported.
        const char* finding; // the field of the one finding, or none
        const char* tag;
        const char* written;
    } cases[] = {
        {"a D8 date read, RD8 set", {{dtp02, u"RD8"}}, dtp03, "DTP", "DTP*434*RD8*19960911"},
        {"RD8 set, then a range",
         {{dtp02, u"RD8"}, {dtp03, u"19960911-19960912"}},
         nullptr,
         "DTP",
         "DTP*434*RD8*19960911-19960912"},
        {"a range set, then RD8",
         {{dtp03, u"19960911-19960912"}, {dtp02, u"RD8"}},
         nullptr,
         "DTP",
         "DTP*434*RD8*19960911-19960912"},
        {"a time set, then D8",
         {{dtp03, u"1200"}, {dtp02, u"D8"}},
         dtp03,
         "DTP",
         "DTP*434*D8*1200"},
        {"a time set, then TM",
         {{dtp03, u"1200"}, {dtp02, u"TM"}},
         nullptr,
         "DTP",
         "DTP*434*TM*1200"},
        {"a diagnosis range set, then RD8",
         {{c02204, u"19960911-19960912"}, {c02203, u"RD8"}},
         nullptr,
         "HI",
         "HI*BK:3669:RD8:19960911-19960912"},
        {"a diagnosis range set, then D8",
         {{c02204, u"19960911-19960912"}, {c02203, u"D8"}},
         c02204,
         "HI",
         "HI*BK:3669:D8:19960911-19960912"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string text = platform::text::Cp1252ToUtf16(flat);
        size_t offset = 0;
        // Parsed again for each case, so that values set by one case do not reach the next.
        std::unique_ptr<msglib::MessageImpl> m = factory_->ParseAt(text, offset);
        ASSERT_TRUE(m);
        // No check runs between the settings, so a pair may disagree for a while; only the state
        // after the last one is validated.
        for (const auto& [field, value] : c.values)
            m->GetElementByPath((claim + field).c_str())->SetValue(value);
        std::list<msglib::ValidationError> errors;
        m->Validate(errors);
        std::vector<std::string> findings;
        for (const auto& e : errors)
            findings.push_back(Show(e));
        if (c.finding) {
            ASSERT_EQ(findings.size(), 1u) << Joined(findings);
            // Every finding expected here is 1034. The closing space marks the end of the path, as
            // Show writes it.
            const std::string expected = "1034 " + claim + c.finding + " ";
            EXPECT_EQ(findings[0].substr(0, expected.size()), expected);
        } else {
            EXPECT_TRUE(findings.empty()) << Joined(findings);
        }
        const std::string written = platform::text::Utf16ToCp1252(m->GetEncodedValue());
        // The whole interchange is compared, which shows that the set values are written and that
        // nothing else changed. In the HI cases the code BK:3669 that was read stays, and the new
        // parts follow it.
        EXPECT_EQ(written, WithSegment(flat, c.tag, c.written));
    }
}

// The functional group of a sample read without its interchange header, in
// lines: alone, and with the interchange end after it. The group is read
// with its own separators and written back with them. After an interchange
// end out of place, which no message takes, a reader of one message after
// another stops; a parse of the whole text passes over it, which leaves the
// interchange's separators unread when the group begins.
// Names and reference identifications longer than 004010 allows and as
// long as 005010 allows: a finding in the 004010 sample, none in the 005010
// one, and both come back as written.
TEST_F(X12Definition, ElementLengthsOfEachVersion) {
    // Lengths that lie between the limits of the two versions: 60 for a last name, 35 for a first
    // name, 50 for a reference. The definition has to apply the limit of the version a message
    // names, although one factory reads both.
    const std::string last(60, 'L'), first(35, 'F'), reference(50, '9');
    const struct {
        const char* tag;
        std::string segment;
        // Only the end of the path, starting at a '/', because the loops above the segment are not
        // part of this check.
        const char* field; // the field of the 004010 finding
    } cases[] = {
        {"NM1*IL", "NM1*IL*1*" + last + "*JOHN*T***MI*030005074A", "/NM1/NM103"},
        {"NM1*IL", "NM1*IL*1*DOE*" + first + "*T***MI*030005074A", "/NM1/NM104"},
        {"REF*G2", "REF*G2*" + reference, "/REF[0]/REF02"},
        {"BHT", "BHT*0019*00*" + reference + "*19960918*0932*CH", "/BHT/BHT03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segment);
        for (const char* sample :
             {"837_004010X096A1_institutional.837", "837_005010X223A3_institutional-claim.837i"}) {
            SCOPED_TRACE(sample);
            // The version is taken from the sample's file name, so a sample added to this list
            // needs "004010" in its name to be expected to give a finding.
            const bool v4010 = std::string(sample).find("004010") != std::string::npos;
            const std::string text = WithSegment(
                Flat(ReadBytes(std::string(X12_SAMPLES_DIR) + "/" + sample)), c.tag, c.segment);
            const Outcome o = Run(text);
            ASSERT_EQ(o.messages, 1);
            // Checked for both versions before they part: a value that is too long is reported but
            // not cut.
            EXPECT_EQ(o.written, text);
            if (!v4010) {
                EXPECT_TRUE(o.findings.empty()) << Joined(o.findings);
                continue;
            }
            ASSERT_EQ(o.findings.size(), 1u) << Joined(o.findings);
            const std::string& f = o.findings[0];
            EXPECT_EQ(f.substr(0, 5), "1008 ") << f;
            // "1008 " takes 5 characters, so the path starts at 5 and runs to the next space. From
            // "1008 X/NM1/NM103 text" this gives "X/NM1/NM103", whose end is then compared with
            // the field.
            const std::string path = f.substr(5, f.find(' ', 5) - 5);
            EXPECT_EQ(path.substr(path.size() - std::string(c.field).size()), c.field) << f;
        }
    }
}

TEST_F(X12Definition, AGroupWithoutItsInterchangeHeaderKeepsItsSeparators) {
    const std::string flat = Flat(
        ReadBytes(std::string(X12_SAMPLES_DIR) + "/837_005010X223A3_institutional-claim.837i"));
    // One past the terminator before GS, so the group starts with its own tag. The end is taken
    // the same way before IEA, which keeps the terminator of GE inside the group.
    const size_t groupStart = flat.find("~GS*") + 1;
    const size_t groupEnd = flat.find("~IEA*") + 1;
    const std::string group = flat.substr(groupStart, groupEnd - groupStart);
    const std::string interchangeEnd = flat.substr(groupEnd);
    const struct {
        const char* what;
        std::string after;
    } cases[] = {
        {"the group alone", ""},
        {"the interchange without its header", interchangeEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An interchange end after the group neither counts as a message nor adds a finding, and
        // it is missing from the written text, which is the group alone in both cases.
        const Outcome o = Run(Laid(group + c.after, "\n", true));
        EXPECT_EQ(o.messages, 1);
        EXPECT_TRUE(o.findings.empty()) << Joined(o.findings);
        EXPECT_EQ(o.written, group);
    }

    // With the interchange end in front, Run gets null from its first ParseAt and stops with the
    // offset still at 0.
    const std::string endFirst = Laid(interchangeEnd + group, "\n", true);
    const Outcome o = Run(endFirst);
    EXPECT_EQ(o.messages, 0);
    EXPECT_EQ(o.consumed, 0u);
    // Parse, unlike ParseAt in Run, gets past the stray segment and finds the group. Writing it
    // back equal to `group` shows that the separators came from the group itself, as no
    // interchange header was read.
    std::unique_ptr<msglib::MessageImpl> m =
        factory_->Parse(platform::text::Cp1252ToUtf16(endFirst), 0);
    ASSERT_NE(m, nullptr);
    std::list<msglib::ValidationError> errors;
    m->Validate(errors);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(platform::text::Utf16ToCp1252(m->GetEncodedValue()), group);
}

// Hand-made claims, one per guide, with every loop of the guide present once
// and the situational segments real claims carry: read without a finding,
// written back equal, and the segments in the loops the guide gives them.
TEST_F(X12Definition, EveryLoopOfEachGuide) {
    // Each prefix extends the one before: subscriber, then the claim under a patient loop
    // (Loop2000C), then its first service line. The claims in these files therefore all hang from
    // a patient and not directly from the subscriber.
    const std::string tx = "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/";
    const std::string claim = tx + "Loop2000C[0]/Loop2300[0]/";
    const std::string line = claim + "Loop2400[0]/";
    const struct {
        const char* file;
        // A sample of places for each guide, chosen by path, so a segment taken by the wrong loop
        // shows up even though the text would still be written back equal. Indexes start at 0:
        // HI[6] is the seventh HI of the claim.
        std::vector<std::pair<std::string, std::string>> values; // path, value
    } cases[] = {
        {"837i-4010-every-loop.837",
         {{tx + "Loop2010BC/NM1/NM104", "UDO"},
          {claim + "QTY[0]/QTY01", "CA"},
          {claim + "QTY[1]/QTY01", "NA"},
          {claim + "Loop2305[0]/CR7/CR701", "AI"},
          {claim + "Loop2310C/NM1/NM101", "73"},
          {claim + "Loop2320[0]/Loop2330F/REF[0]/REF02", "OPOT"},
          {line + "HCP/HCP01", "03"},
          {line + "Loop2420C/NM1/NM101", "73"},
          {line + "Loop2430[0]/SVD/SVD02", "1200"}}},
        {"837p-4010-every-loop.837",
         {{tx + "Loop2010BD/REF[0]/REF02", "CARD1"},
          {claim + "Loop2310C/NM1/NM101", "QB"},
          {claim + "Loop2320[0]/Loop2330H/REF[0]/REF02", "OPSUP"},
          {line + "CR5/CR502", "12"},
          {line + "Loop2420G[0]/REF[0]/REF01", "9F"},
          {line + "Loop2440[0]/FRM[0]/FRM01", "1A"}}},
        {"837i-5010-every-loop.837",
         {{claim + "HI[6]/HI01/C02201", "BG"},
          {claim + "Loop2310C/NM1/NM101", "ZZ"},
          {claim + "Loop2320[0]/MIA/MIA04", "100"},
          {claim + "Loop2320[0]/Loop2330I/REF[0]/REF02", "OPBL"},
          {line + "HCP/HCP03", "1200"},
          {line + "Loop2410/CTP/CTP04", "2"},
          {line + "Loop2420D/NM1/NM101", "DN"}}},
        {"837p-5010-every-loop.837",
         {{tx + "PAT/PAT09", "Y"},
          {claim + "Loop2310F/NM1/NM103", "MEMORIAL HOSPITAL"},
          {claim + "Loop2320[0]/Loop2330G/REF[0]/REF02", "OPBILL"},
          {line + "HCP/HCP03", "90"},
          {line + "QTY[0]/QTY01", "PT"},
          {line + "Loop2420H/NM1/NM103", "DROP OFF"},
          {line + "Loop2430[0]/AMT/AMT01", "EAF"},
          {line + "Loop2440[0]/LQ/LQ02", "01.02"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string bytes = ReadBytes(std::string(HANDMADE_DIR) + "/" + c.file);
        const std::u16string text = platform::text::Cp1252ToUtf16(bytes);
        size_t offset = 0;
        // ParseAt is called here and not through Run, because the message itself is needed below
        // to look up elements by path.
        std::unique_ptr<msglib::MessageImpl> m = factory_->ParseAt(text, offset);
        ASSERT_TRUE(m);
        // A segment that the definition has no place for would end the message early, and the
        // offset would then fall short of the text.
        EXPECT_EQ(offset, text.size());
        std::list<msglib::ValidationError> errors;
        m->Validate(errors);
        // Each finding becomes a failure of its own and the test goes on, so one run lists all
        // that is wrong with a guide.
        for (const auto& e : errors)
            ADD_FAILURE() << Show(e);
        // The files may be laid out in lines while messages are written without line ends, so the
        // flat form is the one to compare.
        EXPECT_EQ(platform::text::Utf16ToCp1252(m->GetEncodedValue()), Flat(bytes));
        for (const auto& [path, value] : c.values) {
            // A path that leads nowhere may show as an exception or as null. Both end in a null
            // pointer here, so the failure names the path and the remaining paths are still looked
            // up.
            msglib::MessageElement* e = nullptr;
            try {
                e = m->GetElementByPath(path.c_str());
            } catch (...) {
                e = nullptr;
            }
            if (!e) {
                ADD_FAILURE() << "no element " << path;
                continue;
            }
            EXPECT_EQ(platform::text::Utf16ToUtf8(e->GetValue()), value) << path;
        }
    }
}

} // namespace
