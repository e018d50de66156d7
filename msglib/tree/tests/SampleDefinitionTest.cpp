// The test definitions of the real 837 samples: they load, and a tree built
// through element operations is written in the samples' shape, line feeds
// included.
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/instances/MessageElement.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/TestDefinitionFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace msglib {
namespace {

using testsupport::msglib::Guide837;

// The definition goes through a real file, so the loader is tested along with it. The string is
// built from a byte range and therefore keeps zero bytes. Calls that share a directory overwrite
// the same file, so each factory loads before the next call.
void Load(MessageFactory& f, const testsupport::common::TempDir& dir,
          const testsupport::defwriter::Definition& d) {
    const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(d, 857);
    dir.Put("def.pcf", std::string(bytes.begin(), bytes.end()));
    f.LoadDefinition(dir / "def.pcf");
}

// Empty parts are kept, because a part's position is later used as a field index: "1**20*1" gives
// "1", "", "20" and "1". An empty text gives one empty part.
std::vector<std::u16string> Split(std::u16string_view text, char16_t at) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    // The loop runs one step past the last character so that the final part is added as well. The
    // size test comes first in the condition and keeps text[i] from being read at that step.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == at) {
            parts.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

// Sets a segment's fields from text in the samples' shape: fields apart at
// "*", components of composite fields apart at ":".
void Fill(MessageElement* segment, std::u16string_view fields) {
    const std::vector<std::u16string> values = Split(fields, u'*');
    for (size_t i = 0; i < values.size(); ++i) {
        // An empty value still uses up its index but leaves the field unset, so "1**20*1" sets
        // fields 0, 2 and 3.
        if (values[i].empty()) continue;
        MessageElement* field = segment->GetElementAt(int32_t(i));
        // The field's own type decides whether ":" splits the value. The last ISA value is a lone
        // ":" in a plain field and must be stored as it is.
        if (field->GetNodeType() == v3Composite) {
            const std::vector<std::u16string> parts = Split(values[i], u':');
            // Empty components are skipped in the same way: "BE:A2:::15.31" sets components 0, 1
            // and 4, and the writer supplies the separators between them.
            for (size_t k = 0; k < parts.size(); ++k)
                if (!parts[k].empty()) field->GetElementAt(int32_t(k))->SetValue(parts[k].c_str());
        } else {
            field->SetValue(values[i].c_str());
        }
    }
}

void Fill(MessageElement& from, const char* path, std::u16string_view fields) {
    Fill(from.GetElementByPath(path), fields);
}

// The new element stays owned by the tree, so the reference is good for filling it and for
// appending below it. The type picks what to add where that is needed, such as "837" under
// Transactions.
MessageElement& Append(MessageElement& from, const char* path, const char* type = "") {
    return *from.GetElementByPath(path)->AppendElement(type);
}

TEST(SampleDefinitions, EveryTestDefinitionLoads) {
    testsupport::common::TempDir dir{"sampledefs"};
    for (const auto& file : testsupport::msglib::TestDefinitionFiles()) {
        MessageFactory f;
        // A fresh factory is used for each definition, so none can pass thanks to one loaded
        // earlier. The file name in the message tells which one failed.
        ASSERT_NO_THROW(Load(f, dir, file.definition)) << file.fileName;
        EXPECT_TRUE(f.IsDefinitionLoaded()) << file.fileName;
    }
}

TEST(SampleDefinitions, TagsAfterTheInterchangeHeaderBeginWithALineFeed) {
    testsupport::common::TempDir dir{"sampledefs"};
    for (Guide837 guide :
         {Guide837::Institutional5010, Guide837::Institutional4010, Guide837::Professional5010}) {
        MessageFactory f;
        Load(f, dir, testsupport::msglib::Claim837Definition(guide));
        const MessageWarehouseDefn& w = f.Warehouse();
        // This has to stop the test on failure, because the loop below indexes the sets 0 to 2
        // directly.
        ASSERT_EQ(w.MessageSetCount(), 3);
        for (int32_t s = 0; s < 3; ++s) {
            const MessageSetDefn& set = w.MessageSet(s);
            for (int32_t i = 0; i < set.SegmentCount(); ++i) {
                const SegmentDefn& seg = set.Segment(i);
                // The line feed is part of the tag, not of the terminator: GS has the tag "\nGS".
                // ISA opens the interchange with nothing before it, so its tag is the bare name.
                const std::u16string expected =
                    seg.Name().View() == "ISA" ? u"ISA"
                                               : u"\n" + std::u16string(seg.Name().View().begin(),
                                                                        seg.Name().View().end());
                EXPECT_EQ(seg.Tag().ToWString(), expected);
            }
        }
    }
}

TEST(SampleDefinitions, InstitutionalTreeIsWrittenInTheSamplesShape) {
    testsupport::common::TempDir dir{"sampledefs"};
    MessageFactory f;
    Load(f, dir, testsupport::msglib::Claim837Definition(Guide837::Institutional5010));
    std::unique_ptr<MessageImpl> m = f.CreateMessage("Interchange");
    ASSERT_TRUE(m);
    // The two literals join into one text of 16 values. Among them are "^" and ":", the separators
    // themselves, which are stored here as ordinary field data.
    Fill(*m, "ISA",
         u"03*9876543210*01*9876543210*30*000000005      *30*12345          *131031*1147*^*"
         u"00501*000000907*1*T*:");
    MessageElement& group = Append(*m, "FunctionalGroups", "FunctionalGroup");
    Fill(group, "GS", u"HC*000000005*54321*20131031*1147*1*X*005010X223A3");
    MessageElement& tx = Append(group, "Transactions", "837");
    Fill(tx, "ST", u"837*987654*005010X223A3");
    Fill(tx, "BHT", u"0019*00*0123*19960918*0932*CH");
    // This loop is reached by path alone, while the loops and segments added below go through
    // Append, which creates a new occurrence.
    Fill(tx, "Loop1000A/NM1", u"41*2*JONES HOSPITAL*****46*12345");
    Fill(tx, "Loop1000B/NM1", u"40*2*MEDICARE*****46*00120");
    MessageElement& billing = Append(tx, "Loop2000A");
    Fill(billing, "HL", u"1**20*1");
    Fill(billing, "Loop2010AA/NM1", u"85*2*JONES HOSPITAL*****XX*9876540809");
    MessageElement& subscriber = Append(billing, "Loop2000B");
    Fill(subscriber, "HL", u"2*1*22*0");
    Fill(subscriber, "SBR", u"P*18*******MB");
    Fill(subscriber, "Loop2010BA/NM1", u"IL*1*DOE*JON*T***MI*030005074A");
    Fill(subscriber, "Loop2010BB/NM1", u"PR*2*MEDICARE B*****PI*00435");
    MessageElement& claim = Append(subscriber, "Loop2300");
    Fill(claim, "CLM", u"756048Q*89.93***14:A:1*Y*A*Y*Y");
    Fill(&Append(claim, "HI"), u"BE:A2:::15.31");
    MessageElement& line = Append(claim, "Loop2400");
    Fill(line, "LX", u"1");
    Fill(line, "SV2", u"0305*HC:85025*13.39*UN*1.00");
    // The counts and control numbers in the trailers are typed in by hand and have to fit the
    // rest: 15 segments from ST to SE inclusive, 987654 as in ST, one transaction in GE and
    // 000000907 as in ISA. Adding a segment here means changing the 15.
    Fill(tx, "SE", u"15*987654");
    Fill(group, "GE", u"1*1");
    Fill(*m, "IEA", u"1*000000907");

    // Each "\n" comes from the tag that follows it, so the text ends in "~" with no line feed
    // after IEA.
    EXPECT_EQ(m->GetEncodedValue(),
              u"ISA*03*9876543210*01*9876543210*30*000000005      *30*12345          *131031*"
              u"1147*^*00501*000000907*1*T*:~\n"
              u"GS*HC*000000005*54321*20131031*1147*1*X*005010X223A3~\n"
              u"ST*837*987654*005010X223A3~\n"
              u"BHT*0019*00*0123*19960918*0932*CH~\n"
              u"NM1*41*2*JONES HOSPITAL*****46*12345~\n"
              u"NM1*40*2*MEDICARE*****46*00120~\n"
              u"HL*1**20*1~\n"
              u"NM1*85*2*JONES HOSPITAL*****XX*9876540809~\n"
              u"HL*2*1*22*0~\n"
              u"SBR*P*18*******MB~\n"
              u"NM1*IL*1*DOE*JON*T***MI*030005074A~\n"
              u"NM1*PR*2*MEDICARE B*****PI*00435~\n"
              u"CLM*756048Q*89.93***14:A:1*Y*A*Y*Y~\n"
              u"HI*BE:A2:::15.31~\n"
              u"LX*1~\n"
              u"SV2*0305*HC:85025*13.39*UN*1.00~\n"
              u"SE*15*987654~\n"
              u"GE*1*1~\n"
              u"IEA*1*000000907~");
}

} // namespace
} // namespace msglib
