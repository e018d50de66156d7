// Fuzz target over segment reading: random text read by SegmentImpl::ParseFrom
// under X12-, EDIFACT- and HL7-shaped separator lists, in level and flat
// reading. The segment holds text, length-limited, composite, repeated,
// length-taken binary and variable-typed fields (one read before its
// selector) and a match entry; what was read is then written, validated,
// cloned, collected and read back from its own text.
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/SegmentImpl.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/DefnTestSupport.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace {

using namespace msglib;

// Sizes the warehouse table and is also the divisor that splits the first input byte, so a new
// shape needs a larger count here and its own branch in Shape; without one it would fall into the
// last else.
constexpr int kShapes = 3;

testsupport::defwriter::Separator Fixed(const std::string& value, int32_t position,
                                        const std::string& replacement = {}) {
    testsupport::defwriter::Separator s;
    s.definitionKind = 0;
    s.value = value;
    s.replacement = replacement;
    s.positionCode = position;
    return s;
}

// Builds one message set with a single message holding a single segment. The shapes differ only in
// separators and segment trimming; the fields are the same for all, so one input can be compared
// across shapes.
testsupport::defwriter::MessageSet Shape(int shape, bool flat) {
    testsupport::defwriter::MessageSet set;
    set.name = "S";
    set.id = 1;
    set.separatorOption = flat;
    set.trimSegments = shape != 1;
    // The table is indexed by the v3Sep constants, so it must have its full size before the
    // assignments below.
    set.separators.resize(22);
    if (shape == 0) {
        set.separators[v3SepSegment] = Fixed("~", 2);
        set.separators[v3SepField1] = Fixed("*", 0);
        set.separators[v3SepField2] = Fixed(":", 1);
        set.separators[v3SepRepeat] = Fixed("^", 1);
    } else if (shape == 1) {
        set.separators[v3SepSegment] = Fixed("'", 2, "?'");
        set.separators[v3SepField1] = Fixed("+", 0, "?+");
        set.separators[v3SepField2] = Fixed(":", 1, "?:");
    } else {
        set.separators[v3SepSegment] = Fixed("\r", 2);
        set.separators[v3SepField1] = Fixed("|", 0, "\\F\\");
        set.separators[v3SepField2] = Fixed("^", 1, "\\S\\");
        set.separators[v3SepField3] = Fixed("&", 1, "\\T\\");
        set.separators[v3SepRepeat] = Fixed("~", 1, "\\R\\");
        set.separators[v3SepNull] = Fixed("\"\"", 1);
        // The same character as this shape's segment separator, so the two slots compete for one
        // "\r" in the text.
        set.separators[v3SepCrlf] = Fixed("\r", 1);
    }
    set.separators[v3SepFiller] = Fixed(" ", 1);

    set.composites.push_back(
        testsupport::defwriter::CompositeOf(1, "C",
                                            {testsupport::defwriter::TextField("C1", true),
                                             testsupport::defwriter::NumberField("C2", 1)}));
    testsupport::defwriter::Field variable = testsupport::defwriter::NumberField("VAR", 11);
    // Counts from zero in the segment's field list: VAR 0, ID 1, COMP 2, REP 3, LEN 4, SEL 5.
    // Adding or moving a field before SEL means changing this number.
    variable.variable.selectorField = 5;
    variable.variable.basicTypes = {{u"N", 1}};
    // The 1 is the composite's id above and the 8 is the id of the array type that World adds;
    // they must change together.
    variable.variable.namedTypes = {{u"C", 1}, {u"A", 8}};
    // Copied once the selector and types are filled in, so VAR2 shares them. VAR stands before SEL
    // and VAR2 after it, which covers both orders.
    testsupport::defwriter::Field later = variable;
    later.name = "VAR2";
    testsupport::defwriter::Field raw = testsupport::defwriter::NumberField("RAW", 5);
    // Names the LEN field, which stands two places earlier and so has been read by the time RAW is
    // reached.
    raw.defaultValue = u"#LEN";
    testsupport::defwriter::Field repeated = testsupport::defwriter::TextField("REP");
    repeated.maxRepeats = 3;
    repeated.minRepeats = 1;
    testsupport::defwriter::Field unlimited = testsupport::defwriter::CompositeField("UNL", 1);
    unlimited.maxRepeats = 0;
    testsupport::defwriter::Segment segment = testsupport::defwriter::SegmentOf(
        1, "S",
        {variable, testsupport::defwriter::TextField("ID", true, 4),
         testsupport::defwriter::CompositeField("COMP", 1), repeated,
         testsupport::defwriter::TextField("LEN"), testsupport::defwriter::TextField("SEL"), raw,
         later, unlimited, testsupport::defwriter::NumberField("N", 1)});
    segment.matches.push_back(testsupport::defwriter::Match{"ID", u""});
    set.segments.push_back(segment);
    set.messages.push_back(testsupport::defwriter::MessageOf(
        "M", {testsupport::defwriter::SegmentItem("S", 1, true)}));
    return set;
}

struct World {
    World() {
        for (int shape = 0; shape < kShapes; ++shape)
            for (int flat = 0; flat < 2; ++flat) {
                // A fresh definition for each pair, so every warehouse holds exactly one set and
                // the target can ask for set 0.
                testsupport::defwriter::Definition d;
                d.hasVariableFields = true;
                testsupport::defwriter::ArrayType array;
                array.name = "LIST";
                array.id = 8;
                array.separatorText = ",";
                d.arrayTypes.push_back(array);
                d.sets.push_back(Shape(shape, flat == 1));
                warehouses[shape][flat] = testsupport::msglib::Load(d, 857);
            }
    }
    std::unique_ptr<MessageWarehouseDefn> warehouses[kShapes][2];
};

} // namespace

// Runs one segment through reading and then through every later operation. Only BadParameter from
// the path lookup is caught; any other exception leaves the target and counts as a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 1 || size > 4096) return 0;
    const int shape = data[0] % kShapes;
    // Bytes 0 to 5 reach all six pairs and then the cycle repeats: 4 gives shape 1 and flat 1, 6
    // gives shape 0 and flat 0 again.
    const int flat = (data[0] / kShapes) % 2;
    // Bytes are characters, so that separators are easy to find; the tag
    // is given, so that every input reaches the fields.
    std::u16string text = u"S";
    // Each byte widens to one unit, so the text holds only U+0000 to U+00FF. A one-byte input
    // leaves just the tag.
    for (size_t i = 1; i < size; ++i)
        text.push_back(char16_t(data[i]));

    const MessageSetDefn& set = world.warehouses[shape][flat]->MessageSet(0);
    const MessageDefn& message = set.Message(0);
    SeparatorList list(&set, false, nullptr);
    list.Reset(false, true);
    // Takes the addresses of the message and the list; the list is declared first, so it outlives
    // the segment.
    SegmentImpl segment(&message, &message.Item(0), &list, nullptr, 0, 1, true);
    StringParserStream in(text);
    ParseErrorMap errors;
    const auto levels = list.Levels();
    segment.ParseFrom(&in, &errors);
    // Reading must pop every level it pushes, even on malformed text. The error map is not
    // examined, so the steps below also run on a partly read segment.
    if (list.Levels() != levels) __builtin_trap();

    std::u16string encoded = segment.GetEncodedValue();
    std::list<ValidationError> findings;
    segment.Validate(findings);
    segment.GetElementCollection("*");
    std::unique_ptr<MessageElement> clone(segment.Clone());
    clone->GetEncodedValue();
    try {
        segment.GetElementByPath("REP[1]");
    } catch (const BadParameter&) {
        // fewer than two occurrences
    }
    // Reads the segment's own output back into the same, already filled segment. The text written
    // afterwards is not compared with the first.
    segment.SetEncodedValue(encoded.c_str());
    segment.GetEncodedValue();
    return 0;
}
