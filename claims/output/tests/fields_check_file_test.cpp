#include "claims/output/fields_check_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "claim_fill.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_field_catalogue.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix::testing {
using testsupport::claims::ShellFixture;

namespace {

class FieldsCheckFileTest : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Shell().checkFile = true;
    }

    // The block the claim appends to a fresh fields.chk.
    std::string Block(const Ub92ClaimRecord& record) {
        platform::fs::RemoveFile(Path("FIELDS.CHK"));
        EXPECT_TRUE(WriteClaimCheckFields(record));
        return Read("FIELDS.CHK");
    }
    // The block's lines (CR LF taken off) whose label starts with `prefix`.
    std::vector<std::string> Lines(const Ub92ClaimRecord& record, const std::string& prefix) {
        std::vector<std::string> out;
        std::istringstream in(Block(record));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.rfind(prefix, 0) == 0) out.push_back(line);
        }
        return out;
    }
};

// The line as the check file spells it, without its line end.
std::string Line(const std::string& label, const std::string& value) {
    std::string padded = label;
    if (padded.size() < 33) padded.append(33 - padded.size(), ' ');
    return padded + " \t>" + value + "<";
}

TEST_F(FieldsCheckFileTest, FullRecordWritesTheGoldenBlock) {
    auto record = FullClaimRecord();
    const std::string golden = GoldenFile("full_claim.chk");
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(Block(*record), golden);
    // Blocks are appended claim after claim.
    EXPECT_TRUE(WriteClaimCheckFields(*record));
    EXPECT_EQ(Read("FIELDS.CHK"), golden + golden);
}

// The check file held open over a run writes the same blocks, each on disk
// as soon as it is written; a write that fails gives false and closes the
// file, and the next claim's block follows the last whole one.
TEST_F(FieldsCheckFileTest, FileHeldOpenOverARunWritesWholeBlocks) {
    auto record = FullClaimRecord();
    const std::string golden = GoldenFile("full_claim.chk");
    ASSERT_FALSE(golden.empty());
    Put("FIELDS.CHK", "EARLIER\r\n");
    ClaimCheckFile held;
    EXPECT_TRUE(held.Write(*record));
    // Read while the file is still open.
    EXPECT_EQ(Read("FIELDS.CHK"), "EARLIER\r\n" + golden);
    EXPECT_TRUE(held.Write(*record));
    EXPECT_EQ(Read("FIELDS.CHK"), "EARLIER\r\n" + golden + golden);

    platform::fs::SetFaultHook([](platform::fs::Op op, const std::string& path) {
        return op == platform::fs::Op::Write && path.find("FIELDS.CHK") != std::string::npos
                   ? ENOSPC
                   : 0;
    });
    EXPECT_FALSE(held.Write(*record));
    platform::fs::SetFaultHook(nullptr);
    EXPECT_TRUE(held.Write(*record));
    held.Close();
    EXPECT_EQ(Read("FIELDS.CHK"), "EARLIER\r\n" + golden + golden + golden);

    // Nothing with the check file off.
    Shell().checkFile = false;
    ClaimCheckFile off;
    EXPECT_FALSE(off.Write(*record));
    EXPECT_EQ(Read("FIELDS.CHK"), "EARLIER\r\n" + golden + golden + golden);
}

TEST_F(FieldsCheckFileTest, LineForms) {
    struct Case {
        std::string value;
        size_t length;
        std::string written;
    };
    // clang-format off
    const Case cases[] = {
        {"XYZ", 1, ">X<"},
        {"XYZ", 0, ">X<"},
        {"XYZ", 250, ">X<"},
        {"XYZ", 2, ">XY<"},
        {"XYZ", 249, ">XYZ<"},
        {"", 5, "><"},
        {"", 1, "> <"}, // an empty field shows a blank, never a NUL byte
        {"  ", 5, ">  <"},
    };
    // clang-format on
    for (const Case& c : cases) {
        platform::fs::TextFile out;
        ASSERT_TRUE(out.Open(Path("line.txt"), "w"));
        EXPECT_TRUE(WriteCheckFieldLine(out, "Label: ", c.value, c.length, true));
        out.Close();
        EXPECT_EQ(Read("line.txt"), "Label:                            \t" + c.written + "\r\n")
            << c.value << " " << c.length;
    }
    // Without "always" a blank value writes nothing; a long label is not cut.
    platform::fs::TextFile out;
    ASSERT_TRUE(out.Open(Path("line.txt"), "w"));
    EXPECT_TRUE(WriteCheckFieldLine(out, "A: ", " \t", 5, false));
    EXPECT_TRUE(WriteCheckFieldLine(out, "B: ", " ", 1, false));
    EXPECT_TRUE(WriteCheckFieldLine(out, std::string(40, 'L'), "V", 5, false));
    out.Close();
    EXPECT_EQ(Read("line.txt"), std::string(40, 'L') + " \t>V<\r\n");
}

// The block goes to a text-mode file as writing its LF text would put it
// there, LF and CR inside values included, and to a binary file as it is.
TEST_F(FieldsCheckFileTest, BlockWithLineEndsInsideValuesAsTextWriteGivesIt) {
    auto record = FullClaimRecord();
    record->patient_name.Assign("ANN\nLEE\r\nX\r");
    record->insured_sex[0].Assign("\nM");
    record->remarks[1].Assign("\n");
    std::string lf;
    AppendClaimCheckBlock(lf, *record);
    ASSERT_NE(lf.find(">ANN\nLEE\r\nX\r<\n"), std::string::npos);
    {
        platform::fs::TextFile reference;
        ASSERT_TRUE(reference.Open(Path("reference.txt"), "w"));
        ASSERT_TRUE(reference.Write(lf));
        ASSERT_TRUE(reference.Close());
    }
    platform::fs::TextFile text;
    ASSERT_TRUE(text.Open(Path("text.txt"), "w"));
    EXPECT_TRUE(WriteClaimCheckBlock(text, *record));
    ASSERT_TRUE(text.Close());
    EXPECT_EQ(Read("text.txt"), Read("reference.txt"));
    EXPECT_NE(Read("text.txt").find(">ANN\r\nLEE\r\r\nX\r<\r\n"), std::string::npos);

    platform::fs::TextFile binary;
    ASSERT_TRUE(binary.Open(Path("binary.txt"), "wb"));
    EXPECT_TRUE(WriteClaimCheckBlock(binary, *record));
    ASSERT_TRUE(binary.Close());
    EXPECT_EQ(Read("binary.txt"), lf);
}

// The largest block there can be: every field of every slot filled to its
// width with LFs, so that every row is written and every byte of its value
// doubles in a text-mode file. Written after it, a small block is whole.
TEST_F(FieldsCheckFileTest, BlockOfEveryFieldFullOfLineEndsIsWrittenWhole) {
    auto record = std::make_unique<Ub92ClaimRecord>();
    for (const Ub92FieldInfo& field : Ub92Fields())
        for (size_t slot = 0; slot < field.slots; ++slot)
            field.At(*record, slot).Assign(std::string(field.width, '\n'));
    std::string lf;
    AppendClaimCheckBlock(lf, *record);
    const auto small = FullClaimRecord();
    std::string smallLf;
    AppendClaimCheckBlock(smallLf, *small);
    {
        platform::fs::TextFile reference;
        ASSERT_TRUE(reference.Open(Path("reference.txt"), "w"));
        ASSERT_TRUE(reference.Write(lf));
        ASSERT_TRUE(reference.Write(smallLf));
        ASSERT_TRUE(reference.Close());
    }
    platform::fs::TextFile text;
    ASSERT_TRUE(text.Open(Path("text.txt"), "w"));
    EXPECT_TRUE(WriteClaimCheckBlock(text, *record));
    EXPECT_TRUE(WriteClaimCheckBlock(text, *small));
    ASSERT_TRUE(text.Close());
    const std::string written = Read("text.txt");
    EXPECT_EQ(written, Read("reference.txt"));
    EXPECT_NE(written.find(">\r\n\r\n\r\n\r\n"), std::string::npos);

    std::string appended = "before";
    AppendClaimCheckBlock(appended, *record);
    EXPECT_EQ(appended, "before" + lf);
}

TEST_F(FieldsCheckFileTest, ConditionCodesAreNumberedBySlot) {
    Ub92ClaimRecord record;
    EXPECT_TRUE(Lines(record, "Condition Code").empty());
    record.condition_code[4].Assign("A1");
    EXPECT_EQ(Lines(record, "Condition Code"),
              std::vector<std::string>{Line("Condition Code[5]: ", "A1")});
}

TEST_F(FieldsCheckFileTest, FixedGroupsAreAlwaysWritten) {
    Ub92ClaimRecord record;
    const std::string block = Block(record);
    EXPECT_EQ(Lines(record, "ICN_DCN").size(), 3u);
    EXPECT_EQ(Lines(record, "Remarks[").size(), 4u);
    EXPECT_EQ(Lines(record, "payer[").size(), 3u);
    EXPECT_EQ(Lines(record, "Insured Name[").size(), 3u);
    EXPECT_EQ(Lines(record, "Payer Address[").size(), 3u);
    EXPECT_EQ(Lines(record, "ICN_DCN[2]")[0], Line("ICN_DCN[2]: ", ""));
    // The repeated groups write no empty slot.
    for (const char* label : {"Revenue Code", "Occurrence Code", "Occurrence Span", "Val Code",
                              "Other Diag Code", "Other Procedure Code", "Box31"})
        EXPECT_EQ(block.find(label), std::string::npos) << label;
    EXPECT_EQ(block.substr(block.size() - 24), "\r\n\r\nEnd of Information\r\n");
}

TEST_F(FieldsCheckFileTest, ServiceLineWithOnlyADescriptionIsWritten) {
    Ub92ClaimRecord record;
    record.rev_description[6].Assign("ROOM AND BOARD");
    EXPECT_EQ(Lines(record, "Revenue Code"),
              std::vector<std::string>{Line("Revenue Code[7]: ", "")});
    EXPECT_EQ(Lines(record, "    Rev description"),
              std::vector<std::string>{Line("    Rev description[7]: ", "ROOM AND BOARD")});
    EXPECT_EQ(Lines(record, "    Box 49").size(), 1u);
}

// An entry written when any of its values is not blank: one that is empty,
// one of blanks only, and one filled in its last item only.
TEST_F(FieldsCheckFileTest, OccurrenceEntryIsWrittenWhenAnyValueIsNotBlank) {
    struct Case {
        const char* name;
        const char* code;
        const char* date;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"empty", "", "", {}},
        {"blanks only", "   ", " ", {}},
        {"date only",
         "",
         "010203",
         {Line("Occurrence Code[3]: ", ""), Line("Occurrence Date[3]: ", "010203")}},
        {"code of blanks, date",
         "  ",
         "010203",
         {Line("Occurrence Code[3]: ", "  "), Line("Occurrence Date[3]: ", "010203")}},
    };
    for (const Case& c : cases) {
        Ub92ClaimRecord record;
        record.occurrence_code[2].Assign(c.code);
        record.occurrence_date[2].Assign(c.date);
        EXPECT_EQ(Lines(record, "Occurrence "), c.lines) << c.name;
    }
}

TEST_F(FieldsCheckFileTest, CarrierTextOfEachPayer) {
    struct Case {
        int32_t carrierClass;
        const char* payerName;
        std::string first, second;
    };
    const Case cases[] = {
        {CARR_UNKNOWN, "", "", ""},
        {CARR_UNKNOWN, "ACME HEALTH", "UNKNOWN!!!", "UNKNOWN!!!"},
        {CARR_CHAMPUS_FOUND, "", "UNKNOWN_ID!!!", "UNKNOWN_ID!!!"},
        {CARR_CONSULTEC, "", "MEDICAID-CONSULTEC", "MEDICAID"},
        {CARR_MEDICARE, "", "MEDICARE", "MEDICARE"},
        {CARR_OHP, "", "OXFORD", "OXFORD"},
        {CARR_UNKNOWN + 1, "", "UNKNOWN_ID!!!", "UNKNOWN_ID!!!"},
    };
    for (const Case& c : cases) {
        Ub92ClaimRecord record;
        record.payer_carrier_class = {c.carrierClass, c.carrierClass, c.carrierClass};
        record.payer_name[0].Assign(c.payerName);
        record.payer_name[1].Assign(c.payerName);
        EXPECT_EQ(Lines(record, "    carrier_id_other"),
                  (std::vector<std::string>{Line("    carrier_id_other[1]: ", c.first),
                                            Line("    carrier_id_other[2]: ", c.second),
                                            Line("    carrier_id_other[3]: ",
                                                 c.carrierClass == CARR_UNKNOWN ? "" : c.second)}))
            << c.carrierClass;
    }
}

TEST_F(FieldsCheckFileTest, NothingIsWrittenWithTheCheckFileOff) {
    Shell().checkFile = false;
    auto record = FullClaimRecord();
    EXPECT_FALSE(WriteClaimCheckFields(*record));
    EXPECT_FALSE(Has("FIELDS.CHK"));
    EXPECT_FALSE(Has("fields.chk"));
}

} // namespace
} // namespace corvix::testing
