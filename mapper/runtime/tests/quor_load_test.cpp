// Loading whole mapping files: hand-written files of every version, a
// program with every node written back byte for byte and printed back, and
// hostile files that must fail the load without harm.
#include "mapper/runtime/quor.h"
#include "mapper/values/quor_exception.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

using namespace mapper::runtime;
using mapper::values::QuorException;
using namespace std::string_literals;

namespace {

std::u16string Wide(const std::string& s) {
    return std::u16string(s.begin(), s.end());
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string EveryNodeSource(int minor) {
    std::string s = ReadFile(std::string(QUOR_TEST_DATA) + "/every_node.qfs");
    s.replace(s.find("@VERSION@"), 9, std::to_string(minor));
    s.replace(s.find("@GLOBALS@"), 9,
              minor >= 4 ? "(globals (global \"gList\" \"int\" (int 5)) (global \"gTwo\" "
                           "\"string\" (string \"x\")))"
                         : "");
    return s;
}

// Little-endian fields written by hand, independent of both the runtime and
// the assembler.
std::string I32(int32_t v) {
    std::string b;
    for (int k = 0; k < 4; ++k)
        b += char((uint32_t(v) >> (8 * k)) & 0xFF);
    return b;
}
std::string Header(int minor) {
    return "QUORFILE\x01\x00"s + char(minor) + "\x00"s + I32(0) + I32(1);
}

class QuorLoadTest : public ::testing::Test {
protected:
    std::u16string Put(const std::string& bytes, const std::string& name = "in.qf") {
        temp_.Put(name, bytes);
        return Wide(temp_ / name);
    }
    // Loads the bytes; a QuorException counts as a failed load.
    bool Load(Quor& q, const std::string& bytes) {
        try {
            return q.load(Put(bytes));
        } catch (const QuorException&) {
            return false;
        }
    }
    testsupport::common::TempDir temp_{"quor-load"};
};

} // namespace

// ---- hand-written files of every version --------------------------------------------

TEST_F(QuorLoadTest, Version10000HasNoPairTableAndNoDocumentType) {
    Quor q;
    ASSERT_TRUE(q.load(Put(Header(0) + "\x00\x00"s + "\x01"s + I32(0))));
    EXPECT_EQ(q.getVersion(), 0x10000);
    EXPECT_TRUE(q.getPairs().empty());
    EXPECT_FALSE(q.acceptsInput("837"));
    EXPECT_EQ(q.getDocType().type, -1);
    EXPECT_EQ(q.getDocType().name, u"");
    EXPECT_EQ(q.getKindNames(),
              std::make_pair(std::u16string(u"Velmira 3"), std::u16string(u"XML")));
    EXPECT_EQ(q.getMainProcedure(), nullptr);
    EXPECT_EQ(q.getGlobals()->size(), 0u);
}

TEST_F(QuorLoadTest, EachVersionReadsExactlyItsHeaderFields) {
    const std::string pairs = "\x01\x00\x03"s + "837" + "\x03"s + "OUT";
    struct Case {
        int minor;
        std::string afterKinds;
        int32_t docType;
        std::u16string docName;
    } cases[] = {
        {1, pairs + "\x00\x00\x01"s + I32(0), -1, u""},
        // 0x10003: the document type, its name and uri as narrow bytes.
        {3, pairs + I32(2) + "\x04n\xE9te"s + "\x00"s + "\x00\x00\x01"s + I32(0), 2, u"n\u00E9te"},
        // 0x10004: the declaration table is followed by the globals list.
        {4,
         pairs + I32(2) +
             "\x01"
             "d"s +
             "\x00"s + "\x00\x00\x01"s + I32(0) + I32(0),
         2, u"d"},
        // 0x10005: a length byte of 255 announces a 32-bit length.
        {5,
         pairs + I32(3) +
             "\xFF\x03\x00\x00\x00"
             "abc"s +
             "\x00"s + "\x00\x00\x01"s + I32(0) + I32(0),
         3, u"abc"},
        // 0x10006: wide texts are UTF-16LE.
        {6,
         pairs + I32(1) +
             "\x02"
             "d\x00\xAC\x20"s +
             "\x00"s + "\x00\x00\x01"s + I32(0) + I32(0),
         1, u"d\u20AC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minor);
        Quor q;
        ASSERT_TRUE(q.load(Put(Header(c.minor) + c.afterKinds)));
        EXPECT_EQ(q.getVersion(), 0x10000 + c.minor);
        EXPECT_TRUE(q.acceptsInput("837"));
        EXPECT_EQ(q.getOutputName("837"), "OUT");
        EXPECT_EQ(q.getOutputName("other"), "");
        EXPECT_EQ(q.getDocType().type, c.docType);
        EXPECT_EQ(q.getDocType().name, c.docName);
        EXPECT_EQ(q.getDocType().uri, u"");
    }
    // Without the globals list a 0x10004 file is one int short.
    Quor shortFile;
    EXPECT_FALSE(
        shortFile.load(Put(Header(4) + pairs + I32(2) + "\x00\x00"s + "\x00\x00\x01"s + I32(0))));
}

TEST_F(QuorLoadTest, Version10007IsRefused) {
    Quor q;
    EXPECT_FALSE(q.load(
        Put(Header(7) + "\x00\x00"s + I32(-1) + "\x00\x00"s + "\x00\x00\x01"s + I32(0) + I32(0))));
    Quor empty;
    EXPECT_FALSE(empty.load(u""));
    Quor missing;
    EXPECT_FALSE(missing.load(Wide(temp_ / "missing.qf")));
}

TEST_F(QuorLoadTest, LongDocumentNamesLoad) {
    // 0x10004: 255 is a plain length byte.
    const std::string name255(255, 'D');
    Quor q4;
    ASSERT_TRUE(q4.load(Put(Header(4) + "\x01\x00\xFF"s + name255 + "\x03OUT"s + I32(-1) +
                            "\x00\x00"s + "\x00\x00\x01"s + I32(0) + I32(0))));
    EXPECT_TRUE(q4.acceptsInput(name255));
    // 0x10005: 255 and a 32-bit length of 300.
    const std::string name300(300, 'E');
    Quor q5;
    ASSERT_TRUE(q5.load(Put(Header(5) + "\x01\x00\xFF\x2C\x01\x00\x00"s + name300 + "\x03OUT"s +
                            I32(-1) + "\x00\x00"s + "\x00\x00\x01"s + I32(0) + I32(0))));
    EXPECT_TRUE(q5.acceptsInput(name300));
}

// ---- the program tree written back and printed back ---------------------------------

TEST_F(QuorLoadTest, EveryNodeWritesBackTheSameBytesAndPrintsTheSameProgram) {
    for (int minor : {6, 3}) {
        SCOPED_TRACE(minor);
        const std::string source = EveryNodeSource(minor);
        const std::string bytes = testsupport::quor::Assemble(source);
        Quor q;
        ASSERT_TRUE(q.load(Put(bytes)));
        {
            mapper::values::QuorOutputFile out(Wide(temp_ / "out.qf"));
            ASSERT_TRUE(q.write(out));
            ASSERT_TRUE(out.close());
        }
        EXPECT_EQ(temp_.Read("out.qf"), bytes);
        EXPECT_EQ(testsupport::quor::Normalise(q.print()), testsupport::quor::Normalise(source));
        ASSERT_NE(q.getMainProcedure(), nullptr);
        EXPECT_EQ(q.getMainProcedure()->getLocalCount(), 6);
        std::vector<std::u16string> databases;
        EXPECT_TRUE(q.collectDatabaseNames(databases));
        EXPECT_EQ(databases, std::vector<std::u16string>{u"Orders"});
        // The table's own global, and from 0x10004 on the list's, in order.
        const QuorGlobalsCollection& globals = *q.getGlobals();
        ASSERT_EQ(globals.size(), minor >= 4 ? 3u : 1u);
        EXPECT_EQ(globals.getAt(globals.size() - 1)->getName(), "gOld");
        if (minor >= 4) {
            EXPECT_EQ(globals.getAt(0)->getName(), "gList");
        }
    }
}

TEST_F(QuorLoadTest, SectionsAndPairs) {
    const std::string bytes = testsupport::quor::Assemble(R"(
        (quorfile (version 1 6) (kinds 1 0)
          (pairs (pair "b" "2") (pair "a" "1") (pair "b" "3"))
          (doctype -1 "" "")
          (section "S" (hex "0102")) (section "T" (hex "")) (section "S" (hex "AABBCC"))
          (declarations))
    )");
    Quor q;
    ASSERT_TRUE(q.load(Put(bytes)));
    std::u16string text = u"pairs:\r\n";
    q.describePairs(text);
    EXPECT_EQ(text, u"pairs:\r\na -> 1\r\nb -> 2\r\n");
    int32_t word = -1;
    QuorInputFile* in = q.findSection("S", word);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(word, 2) << "the first of a repeated name";
    int8_t b;
    ASSERT_TRUE(in->readByte(b));
    EXPECT_EQ(b, 1);
    ASSERT_NE(q.findSection("T", word), nullptr);
    EXPECT_EQ(word, 0);
    EXPECT_EQ(q.findSection("missing", word), nullptr);
    q.closeFile();
    EXPECT_EQ(q.findSection("S", word), nullptr);
}

// A section given as a byte file lands behind the program with its length
// as the leading word.
TEST_F(QuorLoadTest, SectionFromAByteFile) {
    temp_.Put("def.bin", "\x10\x20\x30"s);
    const std::string bytes =
        testsupport::quor::Assemble("(quorfile (version 1 2) (kinds 0 0) (pairs) (section "
                                    "\"InputPCF\" (file \"def.bin\")) (declarations))",
                                    temp_.path());
    Quor q;
    ASSERT_TRUE(q.load(Put(bytes)));
    int32_t word = -1;
    QuorInputFile* in = q.findSection("InputPCF", word);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(word, 3);
    std::string content(3, '\0');
    ASSERT_TRUE(in->readBytes(content.data(), 3));
    EXPECT_EQ(content, "\x10\x20\x30"s);
    EXPECT_EQ(bytes.substr(bytes.size() - 7), I32(3) + "\x10\x20\x30"s);
}

TEST_F(QuorLoadTest, OneProcedureForm) {
    const std::string bytes = testsupport::quor::Assemble(R"(
        (quorfile (version 1 6) (kinds 0 0) (pairs (pair "837" "OUT")) (doctype -1 "" "")
          (program (procedure "only" 0 (texts) (params (m "s" 0 2) (m "t" 1 2)) (empty))))
    )");
    Quor q;
    ASSERT_TRUE(q.load(Put(bytes)));
    ASSERT_NE(q.getMainProcedure(), nullptr);
    EXPECT_EQ(q.getMainProcedure()->getName(), "only");
    EXPECT_EQ(q.getDeclarations(), nullptr);
    EXPECT_EQ(q.getGlobals(), nullptr);
    std::vector<std::u16string> names{u"x"};
    EXPECT_FALSE(q.collectDatabaseNames(names));
    EXPECT_TRUE(names.empty());
    mapper::values::QuorOutputFile out(Wide(temp_ / "out.qf"));
    ASSERT_TRUE(q.write(out));
    ASSERT_TRUE(out.close());
    EXPECT_EQ(temp_.Read("out.qf"), bytes);
}

// ---- hostile files ------------------------------------------------------------------

namespace {

// A program whose main procedure holds the given statement.
std::string WithStatement(const std::string& statement, int minor = 6) {
    return testsupport::quor::Assemble(
        "(quorfile (version 1 " + std::to_string(minor) +
        ") (kinds 0 0) (pairs) (doctype -1 \"\" \"\")"
        "(declarations (entry \"main\" (procedure \"main\" 0 (texts) (params) " +
        statement + "))))");
}

std::string Nested(const std::string& open, const std::string& inner, int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += open;
    s += inner;
    s.append(size_t(depth), ')');
    return s;
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

} // namespace

TEST_F(QuorLoadTest, MalformedNodesFailTheLoad) {
    const std::string bad[] = {
        "(debug \"\" (raw \"00\"))",            // expression tag 0
        "(debug \"\" (raw \"0A\"))",            // expression tag 10
        "(debug \"\" (raw \"0200\"))",          // operator byte 0
        "(debug \"\" (raw \"0218\"))",          // operator byte 24
        "(debug \"\" (raw \"0700\"))",          // unary operator 0
        "(debug \"\" (raw \"0706\"))",          // unary operator 6
        "(raw \"00\")",                         // statement tag 0
        "(raw \"0F\")",                         // statement tag 15
        "(debug \"\" (raw \"060103\"))",        // collection kind 3
        "(debug \"\" (sizeof (raw \"0100\")))", // collection kind 0
        "(debug \"\" (type 7))",                // value type 7
        "(raw \"08 FFFFFF7F\")",                // statement count beyond the file
        "(raw \"07 0178 FFFFFF7F\")",           // argument count beyond the file
        "(raw \"02 01 00000000 FFFFFF7F\")",    // int list beyond the file
        "(raw \"06 00 00 03 FFFFFF7F\")",       // moniker of a local cut short
    };
    for (const auto& statement : bad) {
        SCOPED_TRACE(statement);
        const std::string bytes = WithStatement(statement);
        Quor q;
        EXPECT_FALSE(q.load(Put(bytes)));
    }
    // An unknown declaration tag, and a table count beyond the file.
    for (const char* table : {"(entry \"a\" (raw \"07\"))", "(raw \"\")"}) {
        Quor q;
        std::string bytes =
            testsupport::quor::Assemble(std::string("(quorfile (version 1 6) (kinds 0 0) (pairs) "
                                                    "(doctype -1 \"\" \"\") (declarations ") +
                                        table + "))");
        if (std::string(table) == "(raw \"\")") {
            // Count 1 announced as 0x7FFFFFFF.
            bytes.replace(bytes.size() - 8, 4, I32(0x7FFFFFFF));
        }
        EXPECT_FALSE(q.load(Put(bytes))) << table;
    }
}

TEST_F(QuorLoadTest, BadPathKindsThrow2020) {
    for (const char* kind : {"00", "02", "03", "0A", "FF"}) {
        SCOPED_TRACE(kind);
        Quor q;
        const std::u16string file =
            Put(WithStatement(std::string("(assign (raw \"") + kind + "\") (int 1))"));
        try {
            q.load(file);
            ADD_FAILURE() << "no exception";
        } catch (const QuorException& e) {
            EXPECT_EQ(e.getErrorNumber(), 2020);
            EXPECT_EQ(e.getSeverity(), 1);
            EXPECT_EQ(e.getMessage(), u"Invalid path expression type in file");
        }
    }
}

TEST_F(QuorLoadTest, ChooseLabelsOfDifferentTypesThrow2026) {
    Quor q;
    const std::u16string file = Put(WithStatement(
        "(choose (int 1) (empty) (when (int 1) (empty)) (when (string \"a\") (empty)))"));
    try {
        q.load(file);
        ADD_FAILURE() << "no exception";
    } catch (const QuorException& e) {
        EXPECT_EQ(e.getErrorNumber(), 2026);
    }
    // Equal labels keep the first statement.
    Quor dup;
    ASSERT_TRUE(dup.load(Put(WithStatement("(choose (int 1) (empty) (when (int 1) (debug \"first\" "
                                           "(int 1))) (when (int 1) (empty)))"))));
    EXPECT_NE(dup.print().find("first"), std::string::npos);
}

TEST_F(QuorLoadTest, EveryTruncationFailsTheLoad) {
    const std::string bytes = testsupport::quor::Assemble(EveryNodeSource(6));
    // Every cut inside the program fails, and so does every cut that leaves
    // a section's leading word outside the file. The last section's two
    // content bytes are its reader's to check.
    for (size_t n = 0; n + 2 < bytes.size(); ++n) {
        Quor q;
        ASSERT_FALSE(Load(q, bytes.substr(0, n))) << "cut at " << n << " of " << bytes.size();
    }
    Quor q;
    EXPECT_TRUE(Load(q, bytes.substr(0, bytes.size() - 1)));
}

TEST_F(QuorLoadTest, SectionOffsetsMustLieInTheFile) {
    const std::string good = Header(6) + "\x00\x00"s + I32(-1) + "\x00\x00"s + "\x01\x00\x01S"s;
    const std::string rest = "\x01"s + I32(0) + I32(0);
    const int32_t end = int32_t(good.size() + 4 + rest.size());
    Quor inside;
    ASSERT_TRUE(inside.load(Put(good + I32(end) + rest + I32(9))));
    int32_t word;
    ASSERT_NE(inside.findSection("S", word), nullptr);
    EXPECT_EQ(word, 9);
    for (int32_t offset : {end + 1, end + 100, -1, INT32_MAX}) {
        Quor q;
        EXPECT_FALSE(q.load(Put(good + I32(offset) + rest + I32(9)))) << offset;
    }
}

TEST_F(QuorLoadTest, NestingIsBounded) {
    // Expressions, statements and paths share one limit.
    Quor ok;
    EXPECT_TRUE(ok.load(Put(WithStatement(
        "(debug \"\" " + Nested("(not ", "(bool true)", kQuorMaxNesting - 10) + ")"))));
    const std::string deep[] = {
        "(debug \"\" " + Nested("(not ", "(bool true)", kQuorMaxNesting + 1) + ")",
        Nested("(block ", "", kQuorMaxNesting + 1),
        "(assign " + Nested("(dot (m \"a\" none 2) ", "(var (m \"v\" 0 1))", kQuorMaxNesting + 1) +
            " (int 1))",
        // Far deeper than any stack could take if the reader recursed freely:
        // 100000 negations, written as raw bytes.
        "(debug \"\" (raw \"" + Repeat("0702", 100000) + "050101000000" + Repeat("05", 100000) +
            "\"))",
    };
    for (const auto& statement : deep) {
        Quor q;
        EXPECT_FALSE(q.load(Put(WithStatement(statement)))) << statement.substr(0, 40);
    }
}
