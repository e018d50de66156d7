// msgtool as a separate process, over the shipped 837 definition and the
// definition files written by write_test_definitions: the tree and findings
// it prints, the text it writes back, its exit codes and its failures.
#include "testsupport/common/files.h"
#include "testsupport/common/run_program.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/EnvelopeDefinitions.h"
#include "testsupport/msglib/TestDefinitionFiles.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testsupport::common::ProgramOutcome;
using testsupport::common::RunProgram;

const char* const kSamples[] = {
    "837_005010X223A3_institutional-claim.837i", "837_005010X223A3_two-claims-single-provider.837i",
    "837_004010X096A1_institutional.837",        "837_005010X222A2_demo.example1.837",
    "837_005010X222A2_demo.cob.example3.A.837",
};

std::string Sample(const std::string& name) {
    return std::string(X12_SAMPLES_DIR) + "/" + name;
}

const std::string kX12 = X12_837_DEFINITION;

// The text without its line ends, as msgtool writes it back.
std::string Flat(const std::string& text) {
    std::string flat;
    for (char c : text)
        if (c != '\r' && c != '\n') flat.push_back(c);
    return flat;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// The finding lines: everything after the "--" line.
std::vector<std::string> Findings(const std::string& out) {
    std::vector<std::string> lines = Lines(out);
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "--")
            return std::vector<std::string>(lines.begin() + long(i) + 1, lines.end());
    ADD_FAILURE() << "no \"--\" line in:\n" << out;
    return {};
}

class MsgTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        defs_ = new testsupport::common::TempDir("msgtool-defs");
        const ProgramOutcome w = RunProgram({WRITE_DEFINITIONS_EXE, defs_->path()});
        ASSERT_EQ(w.exitCode, 0) << w.err;
    }
    static void TearDownTestSuite() {
        delete defs_;
        defs_ = nullptr;
    }
    static std::string Def(const std::string& name) { return *defs_ / name; }

    ProgramOutcome Tool(const std::string& command, const std::string& def,
                        const std::string& file) {
        return RunProgram({MSGTOOL_EXE, command, def, file});
    }

    testsupport::common::TempDir dir{"msgtool"};
    static testsupport::common::TempDir* defs_;
};

testsupport::common::TempDir* MsgTool::defs_ = nullptr;

TEST_F(MsgTool, TinyMessageTree) {
    dir.Put("a.txt", "A*x*y~");
    const ProgramOutcome r = Tool("parse", Def("tiny.pcf"), dir / "a.txt");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "M\nA\nA/F1 = x\nA/F2 = y\n--\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(MsgTool, BytesAboveAsciiRoundTripAndShowAsUtf8) {
    // Windows-1252: 0xE9 is e acute, 0x80 the euro sign, 0x81 unassigned.
    dir.Put("a.txt", std::string("A*\xE9\x80*\x81~", 7));
    const ProgramOutcome p = Tool("parse", Def("tiny.pcf"), dir / "a.txt");
    EXPECT_EQ(p.exitCode, 0) << p.err;
    EXPECT_EQ(p.out, "M\nA\nA/F1 = \xC3\xA9\xE2\x82\xAC\nA/F2 = \xC2\x81\n--\n");
    const ProgramOutcome w = Tool("write", Def("tiny.pcf"), dir / "a.txt");
    EXPECT_EQ(w.exitCode, 0) << w.err;
    EXPECT_EQ(w.out, std::string("A*\xE9\x80*\x81~", 7));
}

TEST_F(MsgTool, ValuesMixingAsciiAndOtherBytesShowAsUtf8) {
    // Bytes above ASCII after, between and before ASCII characters.
    const struct {
        const char* read;
        const char* shown;
    } cases[] = {
        {"ab\xE9", "ab\xC3\xA9"},
        {"\xE9yz", "\xC3\xA9yz"},
        {"x\x80y\xE9z", "x\xE2\x82\xACy\xC3\xA9z"},
        {"pq\x81", "pq\xC2\x81"},
    };
    for (const auto& c : cases) {
        dir.Put("a.txt", std::string("A*") + c.read + "*v~");
        const ProgramOutcome p = Tool("parse", Def("tiny.pcf"), dir / "a.txt");
        EXPECT_EQ(p.exitCode, 0) << c.read << ": " << p.err;
        EXPECT_EQ(p.out, std::string("M\nA\nA/F1 = ") + c.shown + "\nA/F2 = v\n--\n") << c.read;
    }
}

TEST_F(MsgTool, ALongMessageIsWrittenBackByteForByte) {
    // Longer than the parts the output is written in, with bytes above
    // ASCII on every side of where a part ends.
    std::string value;
    for (int i = 0; value.size() < 200000; ++i)
        value += i % 3 == 0 ? "\xE9\x80" : i % 3 == 1 ? "ab\x81" : "\x9F";
    const std::string text = "A*" + value + "*\xFF~";
    dir.Put("a.txt", text);
    const ProgramOutcome w = Tool("write", Def("tiny.pcf"), dir / "a.txt");
    // The value is longer than its field allows: a finding, and the text
    // is written as read.
    EXPECT_EQ(w.exitCode, 1) << w.err;
    EXPECT_TRUE(w.out == text) << "written " << w.out.size() << " bytes of " << text.size();
}

TEST_F(MsgTool, Failures) {
    dir.Put("a.txt", "A*x*y~");
    dir.Put("empty.txt", "");
    dir.Put("junk.pcf", "not a definition");
    const struct {
        const char* what;
        std::vector<std::string> args;
        int exitCode;
        std::string err;
    } cases[] = {
        {"missing definition",
         {"parse", dir / "missing.pcf", dir / "a.txt"},
         3,
         "msgtool: Input file was not opened\n"},
        {"broken definition",
         {"write", dir / "junk.pcf", dir / "a.txt"},
         3,
         "msgtool: The PCF is newer than this version of Velmira\n"},
        {"missing text file",
         {"parse", Def("tiny.pcf"), dir / "none.txt"},
         3,
         "msgtool: " + (dir / "none.txt") + ": No such file or directory\n"},
        {"text is a directory",
         {"write", Def("tiny.pcf"), dir.path()},
         3,
         "msgtool: " + dir.path() + ": Is a directory\n"},
        {"empty text",
         {"parse", Def("tiny.pcf"), dir / "empty.txt"},
         2,
         "msgtool: Unrecognised message\n"},
        {"empty text written",
         {"write", Def("tiny.pcf"), dir / "empty.txt"},
         2,
         "msgtool: Unrecognised message\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{MSGTOOL_EXE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProgramOutcome r = RunProgram(argv);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
        EXPECT_EQ(r.out, "") << c.what;
    }
    const ProgramOutcome usage = RunProgram({MSGTOOL_EXE, "show", Def("tiny.pcf"), dir / "a.txt"});
    EXPECT_EQ(usage.exitCode, 3);
    EXPECT_NE(usage.err.find("usage: msgtool"), std::string::npos);
}

TEST_F(MsgTool, SamplesWriteBackApartFromLineEnds) {
    for (const char* sample : kSamples) {
        const ProgramOutcome r = Tool("write", kX12, Sample(sample));
        EXPECT_EQ(r.exitCode, 0) << sample << ": " << r.err;
        EXPECT_EQ(r.err, "") << sample;
        EXPECT_EQ(r.out, Flat(testsupport::common::ReadWholeFile(Sample(sample)))) << sample;
    }
}

std::vector<std::string> SplitAt(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    std::string part;
    while (std::getline(in, part, at))
        parts.push_back(part);
    if (!text.empty() && text.back() == at) parts.emplace_back();
    return parts;
}

// Whether a tree line is the line of segment `name`'s field `field` (from
// 1) with `value`, or, when `component` is not 0, of that component of the
// composite field: ".../NAME/NAMEnn = value", the segment possibly with an
// occurrence index, the component step "Cxxxkk".
bool IsFieldLine(const std::string& line, const std::string& name, size_t field, size_t component,
                 const std::string& value) {
    const size_t eq = line.find(" = ");
    if (eq == std::string::npos || line.substr(eq + 3) != value) return false;
    std::vector<std::string> steps = SplitAt(line.substr(0, eq), '/');
    auto twoDigits = [](size_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (component != 0) {
        if (steps.empty() || steps.back().size() != 6 || steps.back()[0] != 'C' ||
            steps.back().substr(4) != twoDigits(component))
            return false;
        steps.pop_back();
    }
    if (steps.size() < 2 || steps.back() != name + twoDigits(field)) return false;
    const std::string& segment = steps[steps.size() - 2];
    return segment == name || (segment.rfind(name + "[", 0) == 0 && segment.back() == ']');
}

TEST_F(MsgTool, TestTextsWriteBackByteForByte) {
    namespace env = testsupport::msglib;
    // The x12 and HL7 test definitions declare no composites where their
    // texts have components, so validation finds separators inside fields.
    const struct {
        const char* definition;
        std::u16string text;
        int exitCode;
    } cases[] = {
        {"x12.pcf", env::X12InterchangeText(), 1}, // two groups, three transactions
        {"edifact.pcf", env::EdifactText(), 0},    // UNA and released characters
        {"hl7.pcf", env::Hl7Text(), 1},            // repeats, components, escapes
        {"fixed.pcf", env::FixedWidthText(), 0},
    };
    for (const auto& c : cases) {
        const std::string bytes = platform::text::Utf16ToCp1252(c.text);
        dir.Put("text", bytes);
        const ProgramOutcome r = Tool("write", Def(c.definition), dir / "text");
        EXPECT_EQ(r.exitCode, c.exitCode) << c.definition << ": " << r.err;
        EXPECT_EQ(r.out, bytes) << c.definition;
        const ProgramOutcome p = Tool("parse", Def(c.definition), dir / "text");
        EXPECT_EQ(p.exitCode, c.exitCode) << c.definition << ": " << p.err;
        EXPECT_NE(p.out.find("\n--\n"), std::string::npos) << c.definition;
    }
}

// Every segment of the file appears in the tree, in file order: the line of
// its first non-empty field (or that field's first non-empty component).
void ExpectEverySegmentListed(const std::string& sample, const std::vector<std::string>& tree) {
    const std::string text = testsupport::common::ReadWholeFile(Sample(sample));
    size_t at = 0;
    int segments = 0;
    for (std::string segment : SplitAt(text, '~')) {
        if (!segment.empty() && segment[0] == '\n') segment.erase(0, 1);
        if (segment.empty()) continue;
        ++segments;
        const std::vector<std::string> fields = SplitAt(segment, '*');
        const std::string& name = fields[0];
        size_t i = 1;
        while (i < fields.size() && fields[i].empty())
            ++i;
        ASSERT_LT(i, fields.size()) << segment;
        std::string value = fields[i];
        size_t component = 0;
        if (name != "ISA" && value.find(':') != std::string::npos) {
            const std::vector<std::string> parts = SplitAt(value, ':');
            while (parts[component].empty())
                ++component;
            value = parts[component];
            ++component;
        }
        while (at < tree.size() && !IsFieldLine(tree[at], name, i, component, value))
            ++at;
        ASSERT_LT(at, tree.size()) << sample << ": segment " << segments << " \"" << segment
                                   << "\" is not in the tree in file order";
        ++at;
    }
    EXPECT_GT(segments, 40);
}

TEST_F(MsgTool, SamplesParseWithoutUnknownUnexpectedOrExtraData) {
    for (const char* sample : kSamples) {
        const ProgramOutcome r = Tool("parse", kX12, Sample(sample));
        ASSERT_EQ(r.exitCode, 0) << sample << ": " << r.err;
        const std::vector<std::string> findings = Findings(r.out);
        for (const std::string& finding : findings)
            for (const char* number : {"1003\t", "1004\t", "1009\t", "1022\t"})
                EXPECT_NE(finding.rfind(number, 0), 0u) << sample << ": " << finding;
        // The definitions describe the samples completely: nothing at all.
        EXPECT_TRUE(findings.empty()) << sample << ": " << findings.front();
        std::vector<std::string> tree = Lines(r.out);
        tree.resize(size_t(std::find(tree.begin(), tree.end(), "--") - tree.begin()));
        EXPECT_EQ(tree.front(), "Interchange") << sample;
        ExpectEverySegmentListed(sample, tree);
    }
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(MsgTool, TwoClaimsUnderTheirOwnLoopsAndServiceLinesUnderLx) {
    const std::string sample = "837_005010X223A3_two-claims-single-provider.837i";
    const ProgramOutcome r = Tool("parse", kX12, Sample(sample));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    const std::string tx = "FunctionalGroups[0]/Transactions[0]/";
    const std::string first = tx + "Loop2000A[0]/Loop2000B[0]/";
    const std::string second = tx + "Loop2000A[0]/Loop2000B[1]/";
    for (const std::string& line : {
             first + "HL/HL01 = 2",
             first + "Loop2300[0]/CLM/CLM01 = 756048Q",
             first + "Loop2300[0]/Loop2400[0]/LX/LX01 = 1",
             first + "Loop2300[0]/Loop2400[0]/SV2/SV201 = 0305",
             first + "Loop2300[0]/Loop2400[1]/LX/LX01 = 2",
             first + "Loop2300[0]/Loop2400[1]/SV2/SV201 = 0730",
             second + "HL/HL01 = 3",
             second + "Loop2300[0]/CLM/CLM01 = 756049Q",
             second + "Loop2300[0]/Loop2310A/PRV/PRV01 = AT",
             second + "Loop2300[0]/Loop2400[0]/LX/LX01 = 1",
             second + "Loop2300[0]/Loop2400[0]/SV2/SV201 = 0300",
         })
        EXPECT_TRUE(HasLine(lines, line)) << line;
    EXPECT_FALSE(HasLine(lines, first + "Loop2300[1]"));
    EXPECT_FALSE(HasLine(lines, second + "Loop2300[0]/Loop2400[1]"));
}

TEST_F(MsgTool, ProfessionalServiceLinesUnderLx) {
    const std::string sample = "837_005010X222A2_demo.example1.837";
    const ProgramOutcome r = Tool("parse", kX12, Sample(sample));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    const std::string claim =
        "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/Loop2000C[0]/Loop2300[0]/";
    for (int i = 0; i < 4; ++i) {
        const std::string line = claim + "Loop2400[" + std::to_string(i) + "]/";
        EXPECT_TRUE(HasLine(lines, line + "LX/LX01 = " + std::to_string(i + 1))) << line;
        EXPECT_TRUE(HasLine(lines, line + "SV1/SV101/C00301 = HC")) << line;
    }
}

// Broken variants of the institutional sample: their findings, exactly.
TEST_F(MsgTool, BrokenVariantsGiveTheirGoldenFindings) {
    for (const char* variant :
         {"missing-required-segment", "unknown-segment", "too-many-repeats", "surplus-field"}) {
        const std::string input = std::string(BROKEN_DIR) + "/" + variant + ".837i";
        const ProgramOutcome r = Tool("parse", kX12, input);
        ASSERT_EQ(r.exitCode, 1) << variant << ": " << r.err;
        const std::vector<std::string> findings = Findings(r.out);
        std::string got;
        for (const std::string& f : findings)
            got += f + "\n";
        EXPECT_EQ(got, testsupport::common::ReadWholeFile(std::string(GOLDEN_DIR) + "/" + variant +
                                                          ".txt"))
            << variant;
    }
}

// Every test definition's tree equals its golden file, defs-NAME.txt. With
// MSGTOOL_WRITE_GOLDEN set in the environment the goldens are written instead
// (to be read through before they are committed).
TEST_F(MsgTool, DefsOfEachTestDefinitionMatchItsGolden) {
    const bool write = std::getenv("MSGTOOL_WRITE_GOLDEN") != nullptr;
    for (const auto& file : testsupport::msglib::TestDefinitionFiles()) {
        SCOPED_TRACE(file.fileName);
        const ProgramOutcome r = RunProgram({MSGTOOL_EXE, "defs", Def(file.fileName)});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        const std::string stem = file.fileName.substr(0, file.fileName.rfind('.'));
        const std::string golden = std::string(GOLDEN_DIR) + "/defs-" + stem + ".txt";
        if (write) testsupport::common::WriteWholeFile(golden, r.out);
        EXPECT_EQ(r.out, testsupport::common::ReadWholeFile(golden));
    }
}

TEST_F(MsgTool, DefsFailures) {
    dir.Put("junk.pcf", "not a definition");
    const ProgramOutcome broken = RunProgram({MSGTOOL_EXE, "defs", dir / "junk.pcf"});
    EXPECT_EQ(broken.exitCode, 3);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err, "msgtool: The PCF is newer than this version of Velmira\n");
    const ProgramOutcome extra = RunProgram({MSGTOOL_EXE, "defs", Def("tiny.pcf"), dir / "x"});
    EXPECT_EQ(extra.exitCode, 3);
    EXPECT_NE(extra.err.find("msgtool defs DEF"), std::string::npos);
}

// ---- whole files and exit codes ------------------------------------------------------------

std::string InstitutionalSample() {
    return testsupport::common::ReadWholeFile(Sample("837_005010X223A3_institutional-claim.837i"));
}

TEST_F(MsgTool, HelpStatesTheExitCodes) {
    const ProgramOutcome r = RunProgram({MSGTOOL_EXE, "--help"});
    EXPECT_EQ(r.exitCode, 0);
    for (const char* line : {"  0  clean", "  1  findings", "  2  text not recognised",
                             "  3  wrong arguments, or an input/output or memory failure"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

TEST_F(MsgTool, EveryInterchangeOfAFileIsWritten) {
    const std::string first = InstitutionalSample();
    const std::string second =
        testsupport::common::ReadWholeFile(Sample("837_005010X222A2_demo.example1.837"));
    dir.Put("two.837", first + "\n" + second);
    const ProgramOutcome w = Tool("write", kX12, dir / "two.837");
    EXPECT_EQ(w.exitCode, 0) << w.err;
    EXPECT_EQ(w.out, Flat(first) + Flat(second));
    const ProgramOutcome p = Tool("parse", kX12, dir / "two.837");
    EXPECT_EQ(p.exitCode, 0) << p.err;
    const std::vector<std::string> lines = Lines(p.out);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Interchange"), 2);
    EXPECT_TRUE(Findings(p.out).empty());
}

TEST_F(MsgTool, TextLeftOverIsReportedWithItsOffset) {
    // A transaction outside any functional group: no message takes it.
    const std::string text = InstitutionalSample() + "\nST*837*0001~";
    dir.Put("rest.837", text);
    const std::string offset = std::to_string(text.find("ST*837*0001~"));
    const ProgramOutcome w = Tool("write", kX12, dir / "rest.837");
    EXPECT_EQ(w.exitCode, 2);
    EXPECT_EQ(w.out, Flat(InstitutionalSample()));
    EXPECT_NE(w.err.find("text at offset " + offset + " was not read"), std::string::npos) << w.err;
    const ProgramOutcome p = Tool("parse", kX12, dir / "rest.837");
    EXPECT_EQ(p.exitCode, 2);
    const std::vector<std::string> findings = Findings(p.out);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0], "text at offset " + offset + " not read as a message");
}

// Unknown text after an interchange is no part of it: it is text that no
// message takes, reported with its offset, and reading stops there.
TEST_F(MsgTool, UnknownTextAfterTheEnvelopeIsReportedWithItsOffset) {
    const std::string sample = InstitutionalSample();
    const std::string second =
        testsupport::common::ReadWholeFile(Sample("837_005010X222A2_demo.example1.837"));
    const struct {
        const char* what;
        std::string after;
    } cases[] = {
        {"an unknown segment", "NOT*A*SEGMENT~"},
        {"an unknown segment, then line ends", "NOT*A*SEGMENT~\r\n"},
        {"zero bytes", std::string(1000, '\0')},
        {"an unknown segment before another interchange", "NOT*A*SEGMENT~\n" + second},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = sample + c.after;
        dir.Put("after.837", text);
        const std::string offset = std::to_string(sample.size());
        const ProgramOutcome w = Tool("write", kX12, dir / "after.837");
        EXPECT_EQ(w.exitCode, 2);
        EXPECT_EQ(w.out, Flat(sample));
        EXPECT_EQ(w.err, "msgtool: text at offset " + offset + " was not read as a message\n" +
                             "text at offset " + offset + " not read as a message\n");
        const ProgramOutcome p = Tool("parse", kX12, dir / "after.837");
        EXPECT_EQ(p.exitCode, 2);
        const std::vector<std::string> findings = Findings(p.out);
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0], "text at offset " + offset + " not read as a message");
    }
}

// A group whose GS08 names no guide (none at all, or an unknown one): a
// transaction follows the guide its ST03 names, so it is read and written
// back whole. When GS08 names a guide, that guide is followed even where
// ST03 names another.
TEST_F(MsgTool, TheGuideComesFromSt03WhenGs08NamesNone) {
    const std::string sample = InstitutionalSample();
    const std::string gs08 = "*X*005010X223A3~";
    const size_t at = sample.find(gs08, sample.find("GS*"));
    ASSERT_NE(at, std::string::npos);
    const std::string claim =
        "FunctionalGroups[0]/Transactions[0]/Loop2000A[0]/Loop2000B[0]/Loop2300[0]/CLM/CLM01 = "
        "756048Q";
    const struct {
        const char* what;
        std::string groupEnd;
        bool guideOfSt03;
    } cases[] = {
        {"no GS08", "*X~", true},
        {"an empty GS08", "*X*~", true},
        {"an unknown GS08", "*X*005010X223A9~", true},
        {"a GS08 naming a guide by a prefix of its version", "*X*005010X~", true},
        {"a GS08 naming another guide", "*X*005010X222A1~", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = sample;
        text.replace(at, gs08.size(), c.groupEnd);
        dir.Put("group.837", text);
        const ProgramOutcome w = Tool("write", kX12, dir / "group.837");
        if (c.guideOfSt03) {
            // GS08 is required: an empty one is written with its separator.
            std::string written = Flat(text);
            const size_t none = written.find("*X~");
            if (none != std::string::npos) written.insert(none + 2, "*");
            EXPECT_EQ(w.out, written);
        }
        EXPECT_EQ(w.err.find("1005\t"), std::string::npos) << w.err;
        const ProgramOutcome p = Tool("parse", kX12, dir / "group.837");
        EXPECT_TRUE(HasLine(Lines(p.out), claim)) << p.out;
        // Under its own guide the transaction has no finding (the group's
        // missing GS08 aside); under the professional guide its service
        // lines are unexpected.
        const std::vector<std::string> findings = Findings(p.out);
        bool unexpected = false;
        for (const std::string& f : findings) {
            if (c.guideOfSt03) {
                EXPECT_NE(f.find("GS/GS08"), std::string::npos) << f;
            }
            unexpected = unexpected || f.rfind("1004\t", 0) == 0;
        }
        EXPECT_EQ(unexpected, !c.guideOfSt03);
    }
}

// An unknown segment inside a transaction is a finding, its text quoted
// whole: a NUL in it does not cut the line that write prints.
TEST_F(MsgTool, FindingsAreWrittenWholeAlsoWhenTheyHoldANul) {
    std::string text = InstitutionalSample();
    const size_t se = text.find("SE*");
    ASSERT_NE(se, std::string::npos);
    text.insert(se, std::string("ZZ*A\0B*C~\n", 10));
    dir.Put("nul.837", text);
    const ProgramOutcome w = Tool("write", kX12, dir / "nul.837");
    EXPECT_EQ(w.exitCode, 1);
    const std::string tail = std::string("ZZ*A\0B*C", 8) + ": Unknown segment, ignored\n";
    ASSERT_GE(w.err.size(), tail.size()) << w.err;
    EXPECT_EQ(w.err.substr(w.err.size() - tail.size()), tail);
    EXPECT_EQ(std::count(w.err.begin(), w.err.end(), '\n'), 1) << w.err;
}

TEST_F(MsgTool, NulBytesAreTextLikeAnyOther) {
    std::string text = InstitutionalSample();
    const size_t name = text.find("JONES HOSPITAL");
    ASSERT_NE(name, std::string::npos);
    text[name + 5] = '\0';
    dir.Put("nul.837", text);
    const ProgramOutcome w = Tool("write", kX12, dir / "nul.837");
    EXPECT_EQ(w.out, Flat(text));
    EXPECT_EQ(w.exitCode, 0) << w.err;
}

TEST_F(MsgTool, OutputThatCannotBeWrittenFails) {
    for (const char* command : {"write", "parse"}) {
        const ProgramOutcome r =
            RunProgram({MSGTOOL_EXE, command, kX12, Sample(kSamples[0])}, "/dev/full");
        EXPECT_EQ(r.exitCode, 3) << command;
        EXPECT_NE(r.err.find("msgtool: standard output: No space left on device"),
                  std::string::npos)
            << command << ": " << r.err;
    }
}

TEST_F(MsgTool, FindingsGiveExitCodeOne) {
    std::string text = InstitutionalSample();
    const size_t se = text.find("SE*42*");
    ASSERT_NE(se, std::string::npos);
    text.replace(se, 6, "SE*41*");
    dir.Put("count.837", text);
    const ProgramOutcome p = Tool("parse", kX12, dir / "count.837");
    EXPECT_EQ(p.exitCode, 1);
    ASSERT_EQ(Findings(p.out).size(), 1u);
    EXPECT_EQ(Findings(p.out)[0].rfind("1011\t", 0), 0u) << Findings(p.out)[0];
    const ProgramOutcome w = Tool("write", kX12, dir / "count.837");
    EXPECT_EQ(w.exitCode, 1);
    EXPECT_EQ(w.err.rfind("1011\t", 0), 0u) << w.err;
}

// ---- reading a file a window at a time ----------------------------------------------------

// msgtool with windows of `bytes` bytes (0: the default window).
ProgramOutcome WithWindow(size_t bytes, const std::string& command, const std::string& def,
                          const std::string& file) {
    std::vector<std::string> argv = {"/usr/bin/env"};
    if (bytes != 0) argv.push_back("MSGTOOL_WINDOW_BYTES=" + std::to_string(bytes));
    for (const std::string& a : {std::string(MSGTOOL_EXE), command, def, file})
        argv.push_back(a);
    return RunProgram(argv);
}

// Files of several interchanges, each read with windows smaller than one
// interchange, straddling the end of the first one, ending exactly where it
// ends, and holding the whole file: the same output, standard error and exit
// code every time, and what the whole file holds.
TEST_F(MsgTool, AWindowAtATimeReadsAsTheWholeFile) {
    // The institutional sample twice, last.
    std::vector<std::string> interchanges;
    for (const char* sample : kSamples)
        interchanges.insert(interchanges.begin(),
                            testsupport::common::ReadWholeFile(Sample(sample)));
    interchanges.push_back(InstitutionalSample());
    const std::string& first = interchanges.front();
    std::string many;
    std::string flat;
    for (const std::string& text : interchanges) {
        many += text + "\n";
        flat += Flat(text);
    }
    const std::string rest = many + "ST*837*0001~";
    const std::string unknown = many + "NOT*A*SEGMENT~";
    const struct {
        const char* what;
        std::string text;
        int exitCode;
        std::string out; // of write
        std::string err; // of write
    } files[] = {
        {"interchanges", many, 0, flat, ""},
        // A segment end with CR LF, then a line end that no message takes.
        {"line ends after the last", many.substr(0, many.size() - 1) + "\r\n\n", 0, flat, ""},
        {"a transaction after them", rest, 2, flat,
         "msgtool: text at offset " + std::to_string(many.size()) +
             " was not read as a message\ntext at offset " + std::to_string(many.size()) +
             " not read as a message\n"},
        {"an unknown segment after them", unknown, 2, flat,
         "msgtool: text at offset " + std::to_string(many.size()) +
             " was not read as a message\ntext at offset " + std::to_string(many.size()) +
             " not read as a message\n"},
        {"nothing", "", 2, "", "msgtool: Unrecognised message\n"},
        {"only line ends", "\r\n", 2, "", "msgtool: Unrecognised message\n"},
    };
    const size_t windows[] = {1, first.size() - 1, first.size(), first.size() + 40,
                              3 * first.size()};
    for (const auto& f : files) {
        SCOPED_TRACE(f.what);
        dir.Put("file", f.text);
        for (const char* command : {"write", "parse"}) {
            SCOPED_TRACE(command);
            const ProgramOutcome whole = WithWindow(0, command, kX12, dir / "file");
            EXPECT_EQ(whole.exitCode, f.exitCode) << whole.err;
            if (std::string(command) == "write") {
                EXPECT_EQ(whole.out, f.out);
                EXPECT_EQ(whole.err, f.err);
            }
            for (size_t window : windows) {
                const ProgramOutcome r = WithWindow(window, command, kX12, dir / "file");
                EXPECT_EQ(r.exitCode, whole.exitCode) << "window " << window;
                EXPECT_EQ(r.out, whole.out) << "window " << window;
                EXPECT_EQ(r.err, whole.err) << "window " << window;
            }
        }
    }
}

// A message holding bytes above 0x7F and release characters, read with a
// window of every size up to the message's: wherever a refill of the window
// falls (inside a two-byte sequence like "?+", between a release character
// and what it releases, beside a byte above 0x7F), the bytes are written
// back as read and the tree is the one the whole file gives.
TEST_F(MsgTool, AWindowRefilledAnywhereInAMessageReadsAsTheWholeFile) {
    std::string text = platform::text::Utf16ToCp1252(testsupport::msglib::EdifactText());
    const std::string plain = "BGM+220+PO?+123+9'";
    const std::string marked = "BGM+220+P\xE9?+1\x80?:3+\x81\xFF?'9'";
    ASSERT_NE(text.find(plain), std::string::npos);
    text.replace(text.find(plain), plain.size(), marked);
    dir.Put("text", text);
    const std::string def = Def("edifact.pcf");
    const ProgramOutcome whole = WithWindow(0, "parse", def, dir / "text");
    ASSERT_NE(whole.exitCode, 3) << whole.err;
    EXPECT_NE(whole.out.find("\xC3\xA9+1\xE2\x82\xAC:3"), std::string::npos) << whole.out;
    for (size_t window = 1; window <= text.size(); ++window) {
        const ProgramOutcome w = WithWindow(window, "write", def, dir / "text");
        EXPECT_EQ(w.exitCode, whole.exitCode) << "window " << window << ": " << w.err;
        EXPECT_TRUE(w.out == text) << "window " << window << " wrote " << w.out;
        const ProgramOutcome p = WithWindow(window, "parse", def, dir / "text");
        EXPECT_EQ(p.out, whole.out) << "window " << window;
    }
}

// Findings of every message, in file order, and the tree of each: the same
// with windows of any size, when the messages are the test definitions'
// texts of other kinds.
TEST_F(MsgTool, AWindowAtATimeKeepsEveryMessageKind) {
    namespace env = testsupport::msglib;
    const struct {
        const char* definition;
        std::u16string text;
    } cases[] = {
        {"x12.pcf", env::X12InterchangeText()},
        {"edifact.pcf", env::EdifactText()},
        {"hl7.pcf", env::Hl7Text()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.definition);
        const std::string one = platform::text::Utf16ToCp1252(c.text);
        dir.Put("text", one + one + one);
        for (const char* command : {"write", "parse"}) {
            const ProgramOutcome whole = WithWindow(0, command, Def(c.definition), dir / "text");
            ASSERT_NE(whole.exitCode, 3) << whole.err;
            if (std::string(command) == "write") {
                EXPECT_EQ(whole.out, one + one + one);
            }
            for (size_t window : {size_t(1), size_t(5), one.size() / 2, one.size() + 3}) {
                const ProgramOutcome r =
                    WithWindow(window, command, Def(c.definition), dir / "text");
                EXPECT_EQ(r.exitCode, whole.exitCode) << command << " window " << window;
                EXPECT_EQ(r.out, whole.out) << command << " window " << window;
                EXPECT_EQ(r.err, whole.err) << command << " window " << window;
            }
        }
    }
}

} // namespace

namespace {

// msgtool write with allocation `n` of the run failing (0: none fails).
ProgramOutcome WriteFailingAllocation(uint64_t n, const std::string& def, const std::string& file,
                                      bool count = false) {
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "MSGTOOL_FAIL_ALLOCATION=" + std::to_string(n)};
    if (count) argv.push_back("MSGTOOL_COUNT_ALLOCATIONS=1");
    for (const char* a : {MSGTOOL_ALLOCFAULT_EXE, "write"})
        argv.push_back(a);
    argv.push_back(def);
    argv.push_back(file);
    return RunProgram(argv);
}

} // namespace

// Running out of memory anywhere in a run ends it with the out-of-memory
// text and a failing exit code; it never passes for a shorter message
// written with success, and what is written is all or nothing.
TEST_F(MsgTool, RunningOutOfMemoryAnywhereFailsTheRunWithoutPartialOutput) {
    const std::string text = "ISA*00*          *00*          *ZZ*SENDER         *ZZ*RECEIVER       "
                             "*200101*1200*^*00501*000000001*0*P*:~"
                             "GS*HC*S*R*20200101*1200*1*X*005010X223A3~"
                             "ST*837*0001*005010X223A3~SE*2*0001~GE*1*1~IEA*1*000000001~";
    dir.Put("a.txt", text);
    const std::string def = Def("x12.pcf");
    const ProgramOutcome whole = WriteFailingAllocation(0, def, dir / "a.txt", true);
    // The bare transaction gives findings (exit 1), which is fine here.
    ASSERT_EQ(whole.exitCode, 1) << whole.err;
    ASSERT_FALSE(whole.out.empty());
    const std::string prefix = "allocations: ";
    const size_t at = whole.err.rfind(prefix);
    ASSERT_NE(at, std::string::npos) << whole.err;
    const uint64_t total = std::strtoull(whole.err.c_str() + at + prefix.size(), nullptr, 10);
    ASSERT_GT(total, 0u);
    // Every allocation of a small run, or an even spread over a large one.
    const uint64_t step = std::max<uint64_t>(1, total / 150);
    // A run either is the whole run, or fails (exit 3) with its reason: the
    // definition's load error while it loads, the out-of-memory text after.
    int outOfMemory = 0;
    for (uint64_t n = 1; n <= total; n += step) {
        const ProgramOutcome r = WriteFailingAllocation(n, def, dir / "a.txt");
        if (r.exitCode == whole.exitCode && r.out == whole.out) continue;
        EXPECT_EQ(r.exitCode, 3) << "allocation " << n << ": " << r.err;
        EXPECT_TRUE(r.out.empty()) << "allocation " << n << " wrote " << r.out.size() << " bytes";
        EXPECT_FALSE(r.err.empty()) << "allocation " << n;
        if (r.err.find("Out of memory while parsing the message") != std::string::npos)
            ++outOfMemory;
    }
    EXPECT_GT(outOfMemory, 0);
}
