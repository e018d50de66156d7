// The engine object over message documents: mapping files assembled here
// with the mapper's test definition in both sections, inputs and outputs
// compared byte for byte with texts written by hand.
#include "mapper/engine/cmapper.h"

#include "engine_fixture.h"

#include "mapper/runtime/quor_seams.h"
#include "mapper/values/debug_output.h"
#include "platform/fs/file.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/MapperDefinition.h"
#include "testsupport/msglib/TestDefinitionFiles.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using mapper::engine::CMapper;
using platform::text::Utf16ToUtf8;
using platform::text::Utf8ToUtf16;

// Fills the output's H01 from the input's H01.
const std::string kCopyH01 =
    "(assign (dot (m \"H01\" none 1) (dot (m \"HDR\" none 2) (var (m \"target\" 1 2))))"
    " (dot (m \"H01\" none 1) (dot (m \"HDR\" none 2) (var (m \"source\" 0 2)))))";

// Wraps the body in a complete mapping file with one procedure, mainINVOICE, whose parameters are
// the source and target messages. The procedure's name is fixed, so tests that change the pairs
// still have the same entry. Both sections name the one definition file that Fixture::Write puts
// beside the program.
std::string Program(const std::string& body,
                    const std::string& pairs = "(pair \"INVOICE\" \"ORDER\")",
                    const std::string& globals = "") {
    return "(quorfile (version 1 6) (kinds 0 0) (pairs " + pairs +
           ") (doctype -1 \"\" \"\")"
           " (section \"InputPCF\" (file \"messages.pcf\"))"
           " (section \"OutputPCF\" (file \"messages.pcf\"))"
           " (declarations (entry \"mainINVOICE\" (procedure \"mainINVOICE\" 4 (texts)"
           " (params (m \"source\" 0 2) (m \"target\" 1 2)) " +
           body + ")))" + globals + ")";
}

// A valid invoice: every required structure filled.
const std::string kValid = "HDR*A*1*2*x:1*r*a|b*3**q~LIN*one*1~";
// H04 (required) missing and H09 (required) empty.
const std::string kInvalid = "HDR*A~LIN*one*1~";

using engine_test::Strings;

// Adds the message definition to the engine fixture. Programs name messages.pcf without a path, so
// it has to lie in the test's directory before LoadDefinition is called; going through Write
// ensures that.
struct Fixture : engine_test::EngineFixture {
    std::u16string Write(const std::string& name, const std::string& program) {
        // Written once per directory, so a test that loads several programs shares one definition
        // file.
        if (!platform::fs::Exists(dir / "messages.pcf")) {
            const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(
                testsupport::msglib::MapperDefinition(),
                testsupport::msglib::kTestDefinitionVersion);
            dir.Put("messages.pcf", std::string(bytes.begin(), bytes.end()));
        }
        return Assemble(name, program);
    }
};

// Without a program these calls return false and leave the error list empty. GetMappingDetails is
// the exception: it succeeds and says that nothing is loaded.
TEST_F(Fixture, EverythingFailsSilentlyBeforeALoad) {
    std::u16string text;
    EXPECT_FALSE(mapper.SetInput(u"HDR*A********~"));
    EXPECT_FALSE(mapper.ReadInput(Path("none")));
    EXPECT_FALSE(mapper.DoMapping());
    EXPECT_FALSE(mapper.GetOutput(text));
    EXPECT_FALSE(mapper.WriteOutput(Path("out")));
    EXPECT_FALSE(mapper.ResetGlobalVariables());
    EXPECT_EQ(mapper.GetErrors().Count(), 0);
    EXPECT_TRUE(mapper.GetMappingDetails(text));
    EXPECT_EQ(text, u"No definition loaded");
}

TEST_F(Fixture, MapsAMessageAndKeepsTheInputForAnotherRun) {
    mapper.SetStopOnError(true);
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(kCopyH01))));
    ASSERT_TRUE(mapper.SetInput(Utf8ToUtf16(kValid))) << ::testing::PrintToString(Errors());
    // One SetInput serves both runs. The second result equals the first only if a run leaves the
    // source document intact and begins with a new target.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(mapper.DoMapping()) << ::testing::PrintToString(Errors());
        std::u16string text;
        ASSERT_TRUE(mapper.GetOutput(text));
        // Only H01 is assigned; the eight separators after it stand for the empty fields H02 to
        // H09.
        EXPECT_EQ(Utf16ToUtf8(text), "HDR*A********~");
    }
    EXPECT_EQ(Errors(), Strings{});
    std::u16string details;
    mapper.GetMappingDetails(details);
    EXPECT_EQ(details, u"Mapping from Velmira 3 documents, to Velmira 3 documents.\r\n"
                       u"INVOICE -> ORDER\r\n");
}

// X12 has no escape for its separators: a value holding one would be read
// back as more segments or fields than were written. Such a value leaves the
// output, and the run has an error naming the field, under its stop policy.
TEST_F(Fixture, OutputValuesHoldingASeparatorAreRefused) {
    const std::string body =
        "(assign (dot (m \"H01\" none 1) (dot (m \"HDR\" none 2) (var (m \"target\" 1 2))))"
        " (string \"EVIL~LIN*INJECTED*9~HDR*X\"))";
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(body))));
    // Entries read as number, type, severity and description, with the source in brackets when
    // there is one: here number 1015, type 3 (map), severity 1 (error).
    const std::string refused = "1015 3 1 Invalid characters in field HDR/H01: the value holds a "
                                "separator of the output message and is not written";
    // The stop policy changes only what DoMapping returns. The error entry, the text and the file
    // are expected to be the same both times.
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        mapper.SetStopOnError(stop);
        ASSERT_TRUE(mapper.SetInput(Utf8ToUtf16(kValid))) << ::testing::PrintToString(Errors());
        EXPECT_EQ(mapper.DoMapping(), !stop);
        EXPECT_EQ(Errors(), Strings{refused});
        std::u16string text;
        // The target stays available after a failed run, so the output can be compared under both
        // policies.
        ASSERT_TRUE(mapper.GetOutput(text));
        EXPECT_EQ(Utf16ToUtf8(text), "HDR*********~");
        ASSERT_TRUE(mapper.WriteOutput(Path("out.txt")));
        EXPECT_EQ(Read("out.txt"), "HDR*********~");
    }
    // A number field writes its text as it is: the same holds for it. A
    // number that only holds a letter is no separator's business.
    const std::string number =
        "(assign (dot (m \"H02\" none 1) (dot (m \"HDR\" none 2) (var (m \"target\" 1 2))))"
        " (string \"1~LIN*INJECTED\"))"
        "(assign (dot (m \"H03\" none 1) (dot (m \"HDR\" none 2) (var (m \"target\" 1 2))))"
        " (string \"2x\"))";
    ASSERT_TRUE(mapper.LoadDefinition(Write("number.qf", Program(number))));
    mapper.SetStopOnError(false);
    ASSERT_TRUE(mapper.SetInput(Utf8ToUtf16(kValid)));
    EXPECT_TRUE(mapper.DoMapping());
    // H02 holds "~" and "*" and is emptied, while the "2x" in H03 has no separator and is written
    // although it is no number.
    EXPECT_EQ(Errors(), Strings{"1015 3 1 Invalid characters in field HDR/H02: the value holds a "
                                "separator of the output message and is not written"});
    std::u16string text;
    ASSERT_TRUE(mapper.GetOutput(text));
    EXPECT_EQ(Utf16ToUtf8(text), "HDR***2x******~");
    // One component separator is as much a separator as the others.
    const std::string component =
        "(assign (dot (m \"H01\" none 1) (dot (m \"HDR\" none 2) (var (m \"target\" 1 2))))"
        " (string \"A:B\"))";
    ASSERT_TRUE(mapper.LoadDefinition(Write("component.qf", Program(component))));
    mapper.SetStopOnError(false);
    ASSERT_TRUE(mapper.SetInput(Utf8ToUtf16(kValid)));
    EXPECT_TRUE(mapper.DoMapping());
    // The colon alone is enough for the same entry, as the field is HDR/H01 again.
    EXPECT_EQ(Errors(), Strings{refused});
}

// A run stopped by another error after it wrote such a value still leaves a
// target that MapFiles writes: the value is left out of it all the same, and
// named behind the error that stopped the run.
TEST_F(Fixture, ARunStoppedAfterASeparatorValueDoesNotWriteIt) {
    const std::string evil =
        "(assign (dot (m \"H01\" none 1) (dot (m \"HDR\" none 2) (var (m \"target\" 1 2))))"
        " (string \"EVIL~LIN*INJECTED*9~HDR*X\"))";
    const std::string refused = "1015 3 1 Invalid characters in field HDR/H01: the value holds a "
                                "separator of the output message and is not written";
    // The stopper is a program statement appended behind the assignment, so the value is already
    // in the target when the run ends.
    struct Case {
        const char* name;
        bool stop;
        std::string stopper;
        Strings errors;
    };
    // Severity 2 ends a run under either policy, severity 1 only with stop-on-error on. That is
    // why the plain error has no case with the policy off: such a run would go on to its end.
    const std::vector<Case> cases = {
        {"fatal, stop-on-error off",
         false,
         "(error \"fatal\" 10002 2)",
         {"10002 3 2 [USER ERROR] fatal", refused}},
        {"fatal, stop-on-error on",
         true,
         "(error \"fatal\" 10002 2)",
         {"10002 3 2 [USER ERROR] fatal", refused}},
        {"error, stop-on-error on",
         true,
         "(error \"stop\" 10001 1)",
         {"10001 3 1 [USER ERROR] stop", refused}},
    };
    dir.Put("in.txt", kValid);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(evil + c.stopper))));
        mapper.SetStopOnError(c.stop);
        // False reports the stopped run; the file is written all the same, as the read below
        // shows.
        EXPECT_FALSE(mapper.MapFiles(Path("in.txt"), Path("out.txt")));
        // The order counts: the error that stopped the run comes first, and the entry for the
        // emptied value, found at the end of the run, follows.
        EXPECT_EQ(Errors(), c.errors);
        EXPECT_EQ(Read("out.txt"), "HDR*********~");
        std::u16string text;
        ASSERT_TRUE(mapper.GetOutput(text));
        EXPECT_EQ(Utf16ToUtf8(text), "HDR*********~");
    }
}

// Zeros at the end of an input end its text; a zero with text after it is
// reported with where it stands, and the text after it is read all the same.
TEST_F(Fixture, AZeroBeforeTheEndOfTheInputIsReportedAndNothingAfterItIsLost) {
    // The output's H01 is the input's first H05, which follows the zero.
    const std::string copyH05 =
        "(assign (dot (m \"H01\" none 1) (dot (m \"HDR\" none 2) (var (m \"target\" 1 2))))"
        " (index 1 (dot (m \"H05\" none 3) (dot (m \"HDR\" none 2) (var (m \"source\" 0 2))))"
        " (int 0)))";
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(copyH05))));
    // Makes a little-endian file image with its mark in front, low byte first: "H" becomes 48 00.
    auto ucs2 = [](const std::u16string& text) {
        std::string out = "\xFF\xFE";
        for (char16_t u : text)
            out += std::string{char(u & 0xFF), char(u >> 8)};
        return out;
    };
    // The zero is added as a counted string because a literal turned into a string ends at its
    // first zero and would lose the rest.
    const std::u16string withZero = u"HDR*A" + std::u16string(1, u'\0') + u"B*1*2*x:1*r*a|b*3**q~";
    const std::string file = dir / "in.txt";

    dir.Put("in.txt", ucs2(withZero));
    mapper.SetStopOnError(true);
    // The offset counts from the start of the file: 2 bytes of mark and 5 characters of 2 bytes
    // each make 12.
    EXPECT_FALSE(mapper.ReadInput(Path("in.txt")));
    EXPECT_EQ(Errors(),
              Strings{"2053 2 1 The input holds a zero character at byte 12, before its end (" +
                      file + ")"});

    // With the policy off the same entry is made, but the input is accepted and can be mapped.
    mapper.SetStopOnError(false);
    ASSERT_TRUE(mapper.ReadInput(Path("in.txt")));
    EXPECT_EQ(Errors(),
              Strings{"2053 2 1 The input holds a zero character at byte 12, before its end (" +
                      file + ")"});
    ASSERT_TRUE(mapper.DoMapping());
    ASSERT_TRUE(mapper.WriteOutput(Path("out.txt")));
    // The "r" is the input's H05, which stands behind the zero, so its arrival proves that reading
    // went on. The mark is there because the output follows the input's encoding.
    EXPECT_EQ(Read("out.txt"), ucs2(u"HDR*r********~"));

    // UTF-8 after a byte-order mark: the offset counts the file's bytes.
    dir.Put("in.txt", "\xEF\xBB\xBFHDR*\xC3\xA9" + std::string(1, '\0') + "B*1*2*x:1*r*a|b*3**q~");
    // 3 bytes of mark, 4 of "HDR*" and 2 for the one accented letter put the zero at byte 9;
    // counting characters would give a smaller number.
    ASSERT_TRUE(mapper.ReadInput(Path("in.txt")));
    EXPECT_EQ(Errors(),
              Strings{"2053 2 1 The input holds a zero character at byte 9, before its end (" +
                      file + ")"});

    // Zeros with nothing after them: the end of the text, nothing to report.
    dir.Put("in.txt", ucs2(u"HDR*A*1*2*x:1*r*a|b*3**q~" + std::u16string(3, u'\0')));
    // The strict policy is switched on here so that a wrongly reported trailing zero would also
    // fail the read.
    mapper.SetStopOnError(true);
    ASSERT_TRUE(mapper.ReadInput(Path("in.txt"))) << ::testing::PrintToString(Errors());
    EXPECT_EQ(Errors(), Strings{});

    // A text handed over whole, the same way.
    EXPECT_FALSE(mapper.SetInput(withZero));
    // A text has no file and no mark, so the position is counted in characters ("HDR*A" is 5) and
    // no source is named.
    EXPECT_EQ(Errors(),
              Strings{"2053 2 1 The input holds a zero character at character 5, before its end"});
    mapper.SetStopOnError(false);
    ASSERT_TRUE(mapper.SetInput(withZero));
    ASSERT_TRUE(mapper.DoMapping());
    std::u16string text;
    ASSERT_TRUE(mapper.GetOutput(text));
    EXPECT_EQ(text, u"HDR*r********~");
    ASSERT_TRUE(mapper.SetInput(u"HDR*A*1*2*x:1*r*a|b*3**q~" + std::u16string(2, u'\0')));
    EXPECT_EQ(Errors(), Strings{});
}

// A load does not clear the list: the 6004 entry of the refused input is still there, ahead of the
// load's 1002.
TEST_F(Fixture, LoadFailuresAddBehindOlderEntries) {
    mapper.SetStopOnError(true);
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(kCopyH01))));
    EXPECT_FALSE(mapper.SetInput(u"nothing"));
    EXPECT_FALSE(mapper.LoadDefinition(Path("missing.qf")));
    const std::string missing = dir / "missing.qf";
    EXPECT_EQ(Errors(), (Strings{"6004 2 2 Could not parse input string (nothing)",
                                 "1002 0 2 Could not load Quor code from file (" + missing + ")"}));
    // The failed load leaves a program without descriptions.
    EXPECT_FALSE(mapper.SetInput(u"HDR*A********~"));
    // The answer is a missing input description, not the silent false of an engine that has never
    // loaded anything.
    EXPECT_EQ(Errors(), Strings{"1007 2 2 Input PCF does not exist"});
    std::u16string details;
    mapper.GetMappingDetails(details);
    EXPECT_EQ(details, u"Mapping from Unknown documents, to Unknown documents.\r\n");
}

// The same faulty message is given as text and as a file. The findings must agree in number, order
// and wording, and differ only in the error number, 6001 for text and 6007 for a file.
TEST_F(Fixture, ValidationErrorsFailOnlyWithStopOnError) {
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(kCopyH01))));
    dir.Put("in.txt", kInvalid);
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop);
        mapper.SetStopOnError(stop);
        EXPECT_EQ(mapper.SetInput(Utf8ToUtf16(kInvalid)), !stop);
        const Strings fromText = Errors();
        // An empty list would let the loops below pass without checking anything.
        ASSERT_FALSE(fromText.empty());
        for (const std::string& e : fromText)
            EXPECT_EQ(e.substr(0, 9), "6001 2 1 ");
        EXPECT_EQ(mapper.ReadInput(Path("in.txt")), !stop);
        const Strings fromFile = Errors();
        // The sizes must agree before the loop uses one index for both lists.
        ASSERT_EQ(fromFile.size(), fromText.size());
        for (size_t i = 0; i < fromFile.size(); ++i)
            EXPECT_EQ(fromFile[i], "6007" + fromText[i].substr(4));
    }
}

// The message itself is valid and of type INVOICE, but the program's only pair starts from ORDER.
// The number tells the way in: 6009 for a text, 6008 for a file.
TEST_F(Fixture, RefusesAnInputTheProgramHasNoPairFor) {
    mapper.SetStopOnError(true);
    ASSERT_TRUE(
        mapper.LoadDefinition(Write("map.qf", Program(kCopyH01, "(pair \"ORDER\" \"ORDER\")"))));
    dir.Put("in.txt", kValid);
    EXPECT_FALSE(mapper.SetInput(Utf8ToUtf16(kValid)));
    EXPECT_EQ(
        Errors(),
        Strings{"6009 2 2 Given input document isn't of a known type for this mapping (INVOICE)"});
    EXPECT_FALSE(mapper.ReadInput(Path("in.txt")));
    EXPECT_EQ(
        Errors(),
        Strings{"6008 2 2 Given input document isn't of a known type for this mapping (INVOICE)"});
    EXPECT_FALSE(mapper.ReadInput(Path("absent.txt")));
    EXPECT_EQ(Errors(), Strings{"1011 2 2 File not found (" + (dir / "absent.txt") + ")"});
    // None of the refused inputs left a source document behind, so the run has nothing to start
    // from.
    EXPECT_FALSE(mapper.DoMapping());
    // Looks only at the newest entry, so the test does not depend on whether earlier ones are
    // still listed.
    EXPECT_EQ(Errors().back(), "1006 3 2 No input to map, call set input string first");
}

TEST_F(Fixture, ARunStoppedByAFatalErrorFailsWhateverTheStopPolicy) {
    // The copy comes first, so the target already holds H01 when the errors are raised. The two
    // errors are in rising severity, which lets one program show both policies.
    const std::string body = kCopyH01 + "(error \"first\" 10001 1) (error \"fatal\" 10002 2)";
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(body))));
    dir.Put("in.txt", kValid);
    mapper.SetStopOnError(false);
    ASSERT_TRUE(mapper.SetInput(Utf8ToUtf16(kValid)));
    EXPECT_FALSE(mapper.DoMapping());
    // The fatal error that ended the run is listed before the plain error collected earlier, so
    // this is not the order in which they were raised.
    EXPECT_EQ(Errors(), (Strings{"10002 3 2 [USER ERROR] fatal", "10001 3 1 [USER ERROR] first"}));
    // The output is written though the run failed, and MapFiles reports it.
    EXPECT_FALSE(mapper.MapFiles(Path("in.txt"), Path("out.txt")));
    EXPECT_EQ(Read("out.txt"), "HDR*A********~");

    mapper.SetStopOnError(true);
    ASSERT_TRUE(mapper.SetInput(Utf8ToUtf16(kValid)));
    EXPECT_FALSE(mapper.DoMapping());
    // Under the strict policy the first error already ends the run, and the fatal statement behind
    // it is not reached.
    EXPECT_EQ(Errors(), Strings{"10001 3 1 [USER ERROR] first"});
}

// With the policy off a plain error is only collected: the run goes on, DoMapping returns true and
// the entry appears in the list afterwards.
TEST_F(Fixture, ACompletedRunAddsWhatItCollected) {
    const std::string body = "(error \"note\" 10003 1)" + kCopyH01;
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(body))));
    mapper.SetStopOnError(false);
    ASSERT_TRUE(mapper.SetInput(Utf8ToUtf16(kValid)));
    EXPECT_TRUE(mapper.DoMapping());
    EXPECT_EQ(Errors(), Strings{"10003 3 1 [USER ERROR] note"});
}

// The input side of the pair is sound, so SetInput succeeds and the unknown output name first
// shows when the run has to create its target.
TEST_F(Fixture, AnOutputPairNamingNoMessageIsAnOrderlyFailure) {
    ASSERT_TRUE(
        mapper.LoadDefinition(Write("map.qf", Program(kCopyH01, "(pair \"INVOICE\" \"NOSUCH\")"))));
    mapper.SetStopOnError(false);
    ASSERT_TRUE(mapper.SetInput(Utf8ToUtf16(kValid)));
    EXPECT_FALSE(mapper.DoMapping());
    std::u16string text;
    EXPECT_FALSE(mapper.GetOutput(text));
    // Both entries have number 1001; the type tells them apart, 3 for the run and 4 for fetching
    // the result from a target that does not exist.
    EXPECT_EQ(Errors(), (Strings{"1001 3 2 Could not create output document (NOSUCH)",
                                 "1001 4 2 Unexpected error when retrieving result"}));
}

// A program without pairs still loads; its description simply ends after the line about the two
// document kinds.
TEST_F(Fixture, ProgramWithoutPairsIsDescribedInOneLine) {
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(kCopyH01, ""))));
    std::u16string details;
    mapper.GetMappingDetails(details);
    EXPECT_EQ(details, u"Mapping from Velmira 3 documents, to Velmira 3 documents.\r\n");
}

TEST_F(Fixture, GlobalsTakeOnlyValuesOfTheirDeclaredType) {
    const std::string globals = " (globals (global \"gs\" \"string\" (string \"x\"))"
                                " (global \"gi\" \"int\" (int 5)))";
    ASSERT_TRUE(mapper.LoadDefinition(
        Write("map.qf", Program(kCopyH01, "(pair \"INVOICE\" \"ORDER\")", globals))));
    // True does not mean that the value was taken: after the run gs still holds its initial "x".
    // Giving a text to the int global in the next line is answered with false.
    EXPECT_TRUE(mapper.SetGlobalVariable("gs", int32_t(7)));
    EXPECT_FALSE(mapper.SetGlobalVariable("gi", std::u16string(u"7")));
    EXPECT_TRUE(mapper.SetGlobalVariable("gi", int32_t(9)));
    ASSERT_TRUE(mapper.SetInput(Utf8ToUtf16(kValid)));
    // GetGlobalVariable reports values from the end of a completed run, so the program has to run
    // before the reads below.
    ASSERT_TRUE(mapper.DoMapping());
    int kind = 0;
    std::u16string text;
    int32_t number = 0;
    double real = 0;
    bool flag = false;
    mapper::values::QuorBinary binary;
    // One call has an output for each kind of value; kind says which of them to read, here text
    // for gs and number for gi.
    ASSERT_TRUE(mapper.GetGlobalVariable("gs", kind, text, number, real, flag, binary));
    EXPECT_EQ(kind, mapper::engine::GK_String);
    EXPECT_EQ(text, u"x");
    ASSERT_TRUE(mapper.GetGlobalVariable("gi", kind, text, number, real, flag, binary));
    EXPECT_EQ(kind, mapper::engine::GK_Long);
    EXPECT_EQ(number, 9);
    EXPECT_FALSE(mapper.GetGlobalVariable("nosuch", kind, text, number, real, flag, binary));
    // An unknown name also sets kind, so the GK_Long left by the call before does not survive.
    EXPECT_EQ(kind, mapper::engine::GK_None);
}

// The file name is split at its first dot: for "a.b.c", %n is "a" and %e is "b.c", so "%n%e" gives
// "ab.c". The dot belongs to neither part, hence "plain." for "%n.%e" on a name without one. %i is
// the counter, an unknown letter such as %x gives nothing, and an empty format keeps the name.
TEST(CMapperNames, OutputNames) {
    struct Case {
        const char16_t* format;
        const char16_t* file;
        int counter;
        const char16_t* expected;
    } cases[] = {
        {u"", u"claims.edi", 1, u"claims.edi"},   {u"%n.out", u"claims.edi", 1, u"claims.out"},
        {u"out%i.txt", u"b.edi", 2, u"out2.txt"}, {u"%n%e", u"a.b.c", 1, u"ab.c"},
        {u"%n%x-%e", u"a.b", 1, u"a-b"},          {u"%n_tail%", u"a.b", 1, u"a"},
        {u"%n.%e", u"plain", 1, u"plain."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf16ToUtf8(CMapper::OutputName(c.format, c.file, c.counter)),
                  Utf16ToUtf8(c.expected))
            << Utf16ToUtf8(c.format);
}

TEST(CMapperEncoding, Utf8Test) {
    // The count is kept apart from the bytes so that a scan can end inside a sequence or just
    // before a bad byte. One literal is written in two pieces because an "A" directly after \x98
    // would be read as another hex digit.
    struct Case {
        std::string bytes;
        size_t count;
        bool expected;
    } cases[] = {
        {"plain", 5, false},
        {"caf\xC3\xA9", 5, true},
        {"caf\xE9", 4, false},
        {"\xE2\x82\xAC", 3, true},
        // Four-byte sequences: F0 to F4, three continuation bytes each.
        {"\xF0\x9F\x98\x80", 4, true},
        {"smile \xF0\x9F\x98\x80", 10, true},
        {"\xF4\x8F\xBF\xBF", 4, true},
        {"\xF5\x80\x80\x80", 4, false},
        {"\xFF\x80\x80\x80", 4, false},
        // Not UTF-8 though shaped like it: overlong forms, a surrogate, a
        // code point above U+10FFFF. The shortest forms beside them are.
        {"\xC0\x80", 2, false},
        {"\xC1\xBF", 2, false},
        {"\xE0\x80\xAF", 3, false},
        {"\xE0\x9F\xBF", 3, false},
        {"\xE0\xA0\x80", 3, true},
        {"\xED\xA0\x80", 3, false},
        {"\xED\xBF\xBF", 3, false},
        {"\xED\x9F\xBF", 3, true},
        {"\xF0\x8F\xBF\xBF", 4, false},
        {"\xF0\x90\x80\x80", 4, true},
        {"\xF4\x90\x80\x80", 4, false},
        {"ok \xC3\xA9 then \xC0\x80", 12, false},
        // Cut off at the end: the trailing zeros end it, nothing beyond them
        // is read.
        {"\xF0\x9F\x98", 3, false},
        {"\xF0\x9F", 2, false},
        {"\xF0\x9F\x98"
         "A",
         4, false},
        {"\xE2\x82", 2, false},
        // A sequence starting inside the scanned bytes is read beyond them.
        {"ab\xC3\xA9", 3, true},
        {"\xC3\xA9\xE9", 2, true},
    };
    for (const Case& c : cases) {
        // Supplies the two zero bytes that the scan relies on to end a sequence cut off at the
        // end.
        std::string buffer = c.bytes + std::string(2, '\0');
        EXPECT_EQ(CMapper::IsUtf8(reinterpret_cast<const uint8_t*>(buffer.data()), c.count),
                  c.expected)
            << c.bytes;
    }
}

TEST(CMapperEncoding, SurrogatePairAcrossTheBlockBoundaryStaysOneCharacter) {
    testsupport::common::TempDir dir("cmapper-enc");
    // 2047 letters put the two halves of the pair at units 2047 and 2048, on either side of the
    // writer's 2048-unit block boundary.
    std::u16string text(2047, u'a');
    text += u"\U0001F600";
    // The letter behind the pair shows that the second block goes on at the right unit, with
    // nothing lost or written twice.
    text += u"z";
    platform::fs::File file;
    ASSERT_TRUE(file.Open(dir / "out", platform::fs::File::Access::Create));
    ASSERT_TRUE(CMapper::WriteMultiByte(file, CMapper::CP_UTF8, text));
    // Closed before reading back, so that the comparison sees the complete file.
    ASSERT_TRUE(file.Close());
    std::string bytes;
    ASSERT_TRUE(platform::fs::ReadFile(dir / "out", bytes));
    EXPECT_EQ(bytes, std::string(2047, 'a') + "\xF0\x9F\x98\x80z");
}

// On Linux /dev/full can be opened but refuses each write for lack of space, so the failure comes
// from writing and not from opening. The entry must carry the system's reason and the file's name.
TEST_F(Fixture, AFullDeviceIsAWriteFailure) {
    if (!platform::fs::Exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(kCopyH01))));
    ASSERT_TRUE(mapper.SetInput(Utf8ToUtf16(kValid)));
    ASSERT_TRUE(mapper.DoMapping());
    EXPECT_FALSE(mapper.WriteOutput(u"/dev/full"));
    EXPECT_EQ(Errors(), Strings{"1050 4 2 Could not write output file: No space left on device "
                                "(/dev/full)"});
}

TEST_F(Fixture, DetectsInputEncodingsAndWritesTheSameBack) {
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(kCopyH01))));
    // The accented letter is C3 A9 in UTF-8, E9 in ISO-8859-1 and 00E9 in UCS-2, so a mistaken
    // encoding changes the output bytes.
    const std::string valid = "HDR*\xC3\xA9*1*2*x:1*r*a|b*3**q~";
    // Makes the two-byte text without a mark; the table puts the mark in front where a case wants
    // one.
    auto ucs2 = [](const std::string& utf8, bool bigEndian) {
        std::string out;
        for (char16_t u : Utf8ToUtf16(utf8)) {
            const char hi = char(u >> 8), lo = char(u & 0xFF);
            out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return out;
    };
    // The cases without a mark rest on the zero byte's place: "H" puts it at offset 1 in
    // little-endian and at offset 0 in big-endian text. For the ISO-8859-1 cases, getting the same
    // bytes back shows that reading and writing are inverse for them.
    struct Case {
        std::string name, input;
        int scheme;
        std::string encodingName, output;
    } cases[] = {
        {"fe ff", "\xFE\xFF" + ucs2(valid, true), 3, "ucs-2",
         "\xFE\xFF" + ucs2("HDR*\xC3\xA9********~", true)},
        {"ff fe", "\xFF\xFE" + ucs2(valid, false), 3, "ucs-2",
         "\xFF\xFE" + ucs2("HDR*\xC3\xA9********~", false)},
        {"le no bom", ucs2(valid, false), 3, "ucs-2", ucs2("HDR*\xC3\xA9********~", false)},
        {"be no bom", ucs2(valid, true), 3, "ucs-2", ucs2("HDR*\xC3\xA9********~", true)},
        {"utf-8 bom", "\xEF\xBB\xBF" + valid, 2, "utf-8", "\xEF\xBB\xBFHDR*\xC3\xA9********~"},
        {"utf-8", valid, 2, "utf-8", "HDR*\xC3\xA9********~"},
        {"latin", "HDR*\xE9*1*2*x:1*r*a|b*3**q~", 1, "ISO-8859-1", "HDR*\xE9********~"},
        // Shaped like UTF-8 but not UTF-8: an overlong form, a surrogate,
        // a code point above U+10FFFF. Every byte comes back.
        {"overlong", "HDR*\xC0\x80*1*2*x:1*r*a|b*3**q~", 1, "ISO-8859-1", "HDR*\xC0\x80********~"},
        {"overlong three bytes", "HDR*\xE0\x80\xAF*1*2*x:1*r*a|b*3**q~", 1, "ISO-8859-1",
         "HDR*\xE0\x80\xAF********~"},
        {"surrogate", "HDR*\xED\xA0\x80*1*2*x:1*r*a|b*3**q~", 1, "ISO-8859-1",
         "HDR*\xED\xA0\x80********~"},
        {"above U+10FFFF", "HDR*\xF4\x90\x80\x80*1*2*x:1*r*a|b*3**q~", 1, "ISO-8859-1",
         "HDR*\xF4\x90\x80\x80********~"},
    };
    mapper.SetStopOnError(true);
    // One engine maps all the files in turn, so byte order, encoding name or BOM flag left over
    // from one case would spoil the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir.Put("in.txt", c.input);
        // The BOM flag passed as true is replaced when each file is read; the cases without a mark
        // expect none in the output.
        ASSERT_TRUE(mapper.SetOutputEncodingScheme(mapper::engine::CS_SameAsInput, u"x", true));
        ASSERT_TRUE(mapper.MapFiles(Path("in.txt"), Path("out.txt")))
            << ::testing::PrintToString(Errors());
        EXPECT_EQ(mapper.GetInputScheme(), c.scheme);
        EXPECT_EQ(Utf16ToUtf8(mapper.GetInputEncodingName()), c.encodingName);
        EXPECT_EQ(Read("out.txt"), c.output);
    }
    // Starting values that the call must overwrite, so an untouched output would be noticed.
    int scheme = -2;
    std::u16string name = u"?";
    bool bom = false;
    mapper.GetOutputEncodingScheme(scheme, name, bom);
    // The name "x" given with CS_SameAsInput is not kept.
    EXPECT_EQ(name, u"");
}

// A byte-order mark before bytes that are not UTF-8: the warning, and each
// byte read as one character, so none is lost.
TEST_F(Fixture, BadUtf8AfterAByteOrderMarkIsReadByteByByte) {
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(kCopyH01))));
    mapper.SetStopOnError(true);
    dir.Put("in.txt", "\xEF\xBB\xBFHDR*\xC0\xAF*1*2*x:1*r*a|b*3**q~");
    // Succeeds even with stop-on-error on: entry 1157 is a warning here and does not refuse the
    // input.
    ASSERT_TRUE(mapper.ReadInput(Path("in.txt")));
    EXPECT_EQ(Errors(), Strings{"1157 2 1 Could not convert input file from UTF-8 to Unicode, "
                                "doing ASCII conversion instead"});
    ASSERT_TRUE(mapper.DoMapping());
    std::u16string text;
    ASSERT_TRUE(mapper.GetOutput(text));
    // C0 and AF have each become the character with the same number, U+00C0 and U+00AF.
    EXPECT_EQ(text, u"HDR*\u00C0\u00AF********~");
}

TEST_F(Fixture, ScanLengthLimitsTheDetection) {
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(kCopyH01))));
    mapper.SetInputEncodingScanLength(-5);
    // The negative length is stored as 0, which means that nothing is scanned.
    EXPECT_EQ(mapper.GetInputEncodingScanLength(), 0);
    mapper.SetStopOnError(false);
    dir.Put("in.txt", "HDR*\xC3\xA9********~");
    // The result is ignored because the message lacks required fields; only the detected scheme
    // matters here.
    mapper.ReadInput(Path("in.txt"));
    // The text is valid UTF-8, but no byte of it was looked at, so the fallback applies.
    EXPECT_EQ(mapper.GetInputScheme(), mapper::engine::CS_Ascii);
    // A zero at offset 12 lies beyond a scan of 10 bytes.
    mapper.SetInputEncodingScanLength(10);
    dir.Put("in.txt", std::string("HDR*A*1*2*x") + '\0' + "~");
    mapper.ReadInput(Path("in.txt"));
    EXPECT_EQ(mapper.GetInputScheme(), mapper::engine::CS_Ascii);
}

TEST_F(Fixture, OutputEncodingChoices) {
    ASSERT_TRUE(mapper.LoadDefinition(Write("map.qf", Program(kCopyH01))));
    // CS_Other is refused whatever the name, because the loaded program writes messages and not
    // XML.
    EXPECT_FALSE(mapper.SetOutputEncodingScheme(mapper::engine::CS_Other, u"X", true));
    EXPECT_FALSE(mapper.SetOutputEncodingScheme(mapper::engine::CS_Invalid, u"", false));
    EXPECT_EQ(
        Errors(),
        (Strings{"1152 2 1 Encoding not supported for EDI outputs (Ascii, UTF-8, USC2 supported)",
                 "1150 2 1 Cannot set encoding to \"Invalid\""}));
    int scheme = -2;
    std::u16string name;
    bool bom = false;
    mapper.GetOutputEncodingScheme(scheme, name, bom);
    // The two refused calls have changed nothing: the scheme and the BOM flag are still those of a
    // new engine.
    EXPECT_EQ(scheme, mapper::engine::CS_SameAsInput);
    EXPECT_TRUE(bom);
    ASSERT_TRUE(mapper.SetOutputEncodingScheme(mapper::engine::CS_Ucs2, u"x", false));
    mapper.GetOutputEncodingScheme(scheme, name, bom);
    // A fixed scheme stores its own name, so the "x" passed in is dropped.
    EXPECT_EQ(name, u"ucs-2");
    EXPECT_FALSE(bom);
}

TEST_F(Fixture, MapsADirectory) {
    std::vector<std::string> debug;
    // The sink gets the address of the local vector as its context and adds each debug line to it.
    mapper::values::SetDebugOutputSink(
        [](std::string_view text, void* context) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(text);
        },
        &debug);
    const std::u16string map = Write("map.qf", Program(kCopyH01));
    ASSERT_TRUE(mapper.LoadDefinition(map));
    mapper.SetStopOnError(true);
    dir.Put("in/a.edi", kValid);
    // The middle file cannot be parsed, which shows that the files after it are still mapped.
    dir.Put("in/b.edi", "garbage");
    dir.Put("in/c.edi", kValid);
    // A directory whose name matches the pattern; no error entry is expected for it, nor any for
    // the file inside.
    dir.Put("in/sub.edi/x.edi", kValid);
    dir.Put("in/skip.txt", kValid);
    // Placed only to bring the output directory into being.
    dir.Put("out/.keep", "");
    // True although b.edi fails and stop-on-error is on: a single file's failure goes into the
    // error list and does not end the directory run.
    EXPECT_TRUE(mapper.MapDirectories(Path("in"), u"*.edi", Path("out"), u"%n_%i.out"));
    EXPECT_EQ(Read("out/a_1.out"), "HDR*A********~");
    // The counter moves on for the failed file too, so c.edi gets 3 and not 2.
    EXPECT_EQ(Read("out/c_3.out"), "HDR*A********~");
    EXPECT_FALSE(platform::fs::Exists(dir / "out/b_2.out"));
    EXPECT_EQ(Errors(), Strings{"6006 2 2 Could not parse input file [ b.edi ] (" + (dir / "in") +
                                "\\b.edi)"});
    EXPECT_EQ(debug, Strings{"CMapper::MapDirectories - Map file failed\r\n"});

    // Files are there but none matches the pattern, which is a failure; the directory without any
    // files further down is a success.
    EXPECT_FALSE(mapper.MapDirectories(Path("in"), u"*.none", Path("out"), u""));
    EXPECT_EQ(Errors().back(), "1055 2 2 Search of input directory failed");
    dir.Put("empty/.x", "");
    // Putting a file and removing it again leaves an existing, empty directory.
    platform::fs::RemoveFile(dir / "empty/.x");
    EXPECT_TRUE(mapper.MapDirectories(Path("empty"), u"", Path("out"), u""));
    EXPECT_FALSE(mapper.MapDirectories(Path("nodir"), u"", Path("out"), u""));
    EXPECT_EQ(Errors().back(),
              "1053 2 2 Input Directory does not exist   (" + (dir / "nodir") + ")");
    // A format without a % would give all the files one output name, so it is refused before
    // anything is mapped.
    EXPECT_FALSE(mapper.MapDirectories(Path("in"), u"", Path("out"), u"fixed.txt"));
    EXPECT_EQ(Errors().back(),
              "1054 2 2 No formating charaters in output name format, name will always be the "
              "same   (" +
                  (dir / "out") + ")");
    // The sink is not tied to the engine object and still points at the local vector, so it is
    // taken out before the vector goes.
    mapper::values::SetDebugOutputSink(nullptr, nullptr);
}

} // namespace

namespace {

// Records the calls that reach the process's database and module seams.
struct LinkRecorder : mapper::runtime::DatabaseCollectionSeam, mapper::runtime::ExternalModuleSeam {
    // One object stands for both seams and keeps one list, so the order of calls across the two
    // can be compared.
    std::vector<std::string> calls;
    void EndTransactions(bool) override { calls.push_back("end"); }
    void DisconnectAll() override { calls.push_back("disconnect"); }
    void UnloadAll() override { calls.push_back("unload"); }
};

TEST(CMapperLinks, ResetLinksClosesDatabasesThenUnloadsModules) {
    LinkRecorder recorder;
    mapper::runtime::SetDatabaseCollection(&recorder);
    mapper::runtime::SetExternalModules(&recorder);
    // No program is loaded: ResetLinks works on what the process holds and needs nothing from the
    // engine.
    CMapper engine;
    engine.ResetLinks();
    // The seams hold the address of a local object and outlive this test, so they are cleared
    // before it ends.
    mapper::runtime::SetDatabaseCollection(nullptr);
    mapper::runtime::SetExternalModules(nullptr);
    // The exact list also shows that ResetLinks makes no call to EndTransactions, which would
    // appear as "end".
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"disconnect", "unload"}));
    EXPECT_EQ(engine.GetErrors().Count(), 0);
}

} // namespace
