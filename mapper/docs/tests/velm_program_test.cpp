// A compiled mapping program over a parsed input message and a new output
// message, as the mapper runs one: both definitions are read from the
// mapping file's sections through a file positioned there, the program
// renames fields, fills a repeat, appends the message of an embedded set,
// sets array items and writes a whole segment with set-encoded text, and the
// output's text is compared with a text written by hand.
#include "velm_fixture.h"

#include "mapper/runtime/quor.h"
#include "mapper/runtime/quor_seams.h"
#include "platform/fs/file.h"
#include "testsupport/quor/assembler.h"

namespace velm_test {
namespace {

// Paths of the program's text form.
std::string Dot(const std::string& name, int type, const std::string& base) {
    return "(dot (m \"" + name + "\" none " + std::to_string(type) + ") " + base + ")";
}
std::string Item(int type, const std::string& collection, int index) {
    return "(index " + std::to_string(type) + " " + collection + " (int " + std::to_string(index) +
           "))";
}
const std::string kSource = "(var (m \"source\" 0 2))";
const std::string kTarget = "(var (m \"target\" 1 2))";

std::string Line(const std::string& document, int index) {
    return Dot("LIN", 2, Item(2, Dot("Lines", 3, document), index));
}

std::string Program() {
    const std::string sourceHdr = Dot("HDR", 2, kSource);
    const std::string targetHdr = Dot("HDR", 2, kTarget);
    const std::string body =
        // Fields renamed and converted.
        "(assign " + Dot("H01", 1, targetHdr) + " " + Item(1, Dot("H05", 3, sourceHdr), 1) + ")" +
        "(assign " + Dot("H02", 1, targetHdr) + " " + Dot("H02", 1, sourceHdr) + ")" + "(assign " +
        Dot("H03", 1, targetHdr) + " " + Dot("H03", 1, sourceHdr) + ")" + "(assign " +
        Dot("AMT02", 1, Dot("H04", 2, targetHdr)) + " " + Dot("H07", 1, sourceHdr) + ")" +
        // Array items, the second before the first.
        "(assign " + Item(1, Dot("children", 3, Dot("H06", 2, targetHdr)), 1) + " (string \"q\"))" +
        "(assign " + Item(1, Dot("children", 3, Dot("H06", 2, targetHdr)), 0) + " (string \"p\"))" +
        // The repeat filled in the other order, then a line as whole text.
        "(assign " + Dot("L01", 1, Line(kTarget, 0)) + " " + Dot("L01", 1, Line(kSource, 1)) + ")" +
        "(assign " + Dot("L01", 1, Line(kTarget, 1)) + " " + Dot("L01", 1, Line(kSource, 0)) + ")" +
        "(assign " + Dot("L02", 1, Line(kTarget, 1)) + " " + Dot("L02", 1, Line(kSource, 0)) + ")" +
        "(setencoded " + Line(kTarget, 2) + " (string \"LIN*enc*5~\"))" +
        // The message of the embedded set, chosen by naming it.
        "(assign " + Dot("T01", 1, Dot("TXT", 2, Dot("NOTE", 2, Dot("Notes", 2, kTarget)))) +
        " (string \"noted\"))";
    return "(quorfile (version 1 6) (kinds 0 0) (pairs) (doctype -1 \"\" \"\")"
           " (section \"InputPCF\" (file \"messages.pcf\"))"
           " (section \"OutputPCF\" (file \"messages.pcf\"))"
           " (declarations (entry \"main\" (procedure \"main\" 4 (texts)"
           " (params (m \"source\" 0 2) (m \"target\" 1 2)) " +
           body + "))))";
}

// Binds the message side's set-encoded targets for one test.
struct BoundTargets {
    BoundTargets() { mapper::docs::BindMessageTargets(); }
    ~BoundTargets() { mapper::runtime::SetMessageTargets(nullptr); }
};

// The definition of a section, read through the mapping file opened again
// at the section's position.
std::unique_ptr<msglib::MessageFactory> SectionFactory(mapper::runtime::Quor& program,
                                                       const std::string& path,
                                                       const std::string& section) {
    int32_t word = 0;
    mapper::values::QuorInputFile* in = program.findSection(section, word);
    if (!in) return nullptr;
    platform::fs::File file;
    if (!file.Open(path, platform::fs::File::Access::Read) || file.Seek(in->tell()) != in->tell())
        return nullptr;
    auto factory = std::make_unique<msglib::MessageFactory>();
    factory->LoadDefinition(&file);
    return factory;
}

TEST(VelmProgram, MapsAnInvoiceIntoANewOne) {
    BoundTargets bound;
    testsupport::common::TempDir dir("velm-program");
    const std::vector<uint8_t> definition = MapperDefinitionBytes();
    // The assembler puts the section's leading word (its length) in front.
    dir.Put("messages.pcf", std::string(definition.begin(), definition.end()));
    dir.Put("map.qf", testsupport::quor::Assemble(Program(), dir.path()));
    const std::string path = dir / "map.qf";
    mapper::runtime::Quor program;
    ASSERT_TRUE(program.load(std::u16string(path.begin(), path.end())));

    std::unique_ptr<msglib::MessageFactory> input = SectionFactory(program, path, "InputPCF");
    std::unique_ptr<msglib::MessageFactory> output = SectionFactory(program, path, "OutputPCF");
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    std::unique_ptr<msglib::MessageImpl> source = input->Parse(std::u16string(kInvoice), 0);
    std::unique_ptr<msglib::MessageImpl> target = output->CreateMessage("INVOICE");
    ASSERT_NE(source, nullptr);
    ASSERT_NE(target, nullptr);
    const std::u16string sourceText = source->GetEncodedValue();
    {
        VelmOffsetContext sourceRoot(source.get());
        mapper::docs::VelmTargetOffsetContext targetRoot(target.get());
        program.run(&sourceRoot, &targetRoot, "");
    }
    for (int i = 0; i < program.getRunState().getErrorCount(); ++i)
        ADD_FAILURE() << Utf8(program.getRunState().getError(i).getMessage());

    // H03's double is written "%f" without trailing zeros; L02 keeps the
    // input's number as read (the 32-bit limit). H08 is optional and empty,
    // H09 required and empty.
    EXPECT_EQ(Utf8(target->GetEncodedValue()), "HDR*y*-12*1.234568*:2.5**p|q***~"
                                               "LIN*two~"
                                               "LIN*one*2147483647~"
                                               "LIN*enc*5~"
                                               "TXT*noted~");
    // The input is as it was.
    EXPECT_EQ(source->GetEncodedValue(), sourceText);
}

} // namespace
} // namespace velm_test
