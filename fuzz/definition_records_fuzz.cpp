// Fuzzes the readers of definition-file records: the first byte picks the
// record, the next two the file version, and the rest is the record. A first
// byte of 0xC0 or more makes the rest a whole definition file, loaded by the
// warehouse and then walked. A damaged record must end in InvalidFile;
// anything else escaping, a crash or a sanitizer report is a fault.
#include "msglib/defs/ConditionExpression.h"
#include "msglib/defs/InputStream.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentGroupDefn.h"
#include "msglib/defs/SeparatorDefn.h"
#include "msglib/defs/SeparatorTrieNode.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/defs/ValidationEquation.h"
#include "msglib/defs/ValidationTableDefn.h"
#include "msglib/text/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <string>

using namespace msglib;

namespace {

// A level with `count` fields where every third field is a composite of two
// fields with no rules of its own.
class FuzzLevel : public SyntaxRuleLevel {
public:
    explicit FuzzLevel(int32_t count) : count_(count) {}
    int32_t FieldCount() const override { return count_; }
    const SyntaxRuleLevel* CompositeAt(int32_t index) const override {
        static const FuzzLevel composite(2);
        return count_ > 2 && index % 3 == 2 ? &composite : nullptr;
    }
    const SyntaxRuleSet* OwnRules() const override { return nullptr; }

private:
    int32_t count_;
};

void ReadRecords(uint8_t selector, int32_t version, InputStream& in) {
    switch (selector % 8) {
    case 0: {
        ConditionExpression c;
        c.Load(in, version);
        // What the item's definition view shows of whatever was read.
        (void)c.ToText();
        break;
    }
    case 1: {
        ValidationEquation e;
        e.Load(in, version);
        (void)e.ToText(u"T");
        break;
    }
    case 2: {
        EquationTable t;
        t.Load(in, version, int32_t(selector >> 3) + 1);
        break;
    }
    case 3: {
        ValidationTableDefn t;
        t.Load(in, version);
        break;
    }
    case 4: {
        SeparatorDefn s;
        s.Load(in, version);
        // Separator texts go into the tries of the parser.
        SeparatorTrieNode root;
        root.Insert(s.Value().View(), 0, 1);
        root.Insert(s.Replacement().View(), 1, 1, s.Value().View());
        break;
    }
    case 5: {
        SyntaxRuleSet segment, item;
        segment.Load(nullptr, in, version);
        item.Load(nullptr, in, version);
        FuzzLevel fields(int32_t(selector >> 3));
        item.InheritFrom(&segment, fields);
        item.IndexesFit(fields);
        break;
    }
    case 6: {
        // Primitives in the order the record readers use them.
        std::string s;
        std::u16string w;
        WCharString wc;
        CharString cs;
        uint32_t count;
        double d;
        Guid g;
        in.ReadString(s).ReadWString(w).ReadWideString(wc).ReadCharString(cs).ReadCount(count);
        in.ReadInt64(d).ReadGuid(g).ReadTextInto(wc);
        break;
    }
    default: {
        // Text helpers over what the records hold.
        std::u16string text;
        in.ReadWideString(text);
        ResolveSeparatorEscapes(text);
        std::string path;
        in.ReadString(path);
        MatchesPathTail(CharString(path), std::string(path.rbegin(), path.rend()));
        break;
    }
    }
}

// Touches what later parsing reads of a loaded definition.
void WalkGroup(const SegmentGroupDefn& group) {
    for (int32_t k = 0; k < group.ItemCount() + 1; ++k) {
        try {
            group.GetFlatItem(k);
        } catch (const BadParameter&) {
        }
    }
    for (int32_t i = 0; i < group.ItemCount(); ++i)
        if (group.Item(i).Group()) WalkGroup(*group.Item(i).Group());
}

void LoadWhole(const uint8_t* data, size_t size) {
    MessageWarehouseDefn warehouse;
    MemoryInputStream in(data, size);
    try {
        warehouse.LoadFrom(in);
    } catch (const InvalidFile&) {
        return;
    }
    for (int32_t s = 0; s < warehouse.MessageSetCount(); ++s) {
        const MessageSetDefn& set = warehouse.MessageSet(s);
        set.TagMap().FindCandidates(u"ABCDEFGH");
        set.TagMap().FindUntagged();
        for (int32_t m = 0; m < set.MessageCount(); ++m) {
            const MessageDefn& message = set.Message(m);
            for (const auto* automaton : {&message.Lookahead(), &message.SequenceLookahead()})
                for (const auto& node : *automaton)
                    for (const auto& edge : node->edges)
                        if (edge.target->index >= int32_t(automaton->size()) ||
                            edge.Label().size() > 65535)
                            __builtin_trap();
            for (int32_t i = 0; i < message.ItemCount(); ++i) {
                const MessageItemDefn& item = message.Item(i);
                if (item.Group()) WalkGroup(*item.Group());
                if (const auto* overrides = item.FieldInstances()) {
                    for (int32_t f = 0; f < overrides->FieldCount(); ++f) {
                        overrides->IsRequired({f, 0});
                        overrides->IsHidden({f});
                        overrides->GetDefaultValue({f, 0, 0});
                    }
                }
                for (int32_t k = 0; k < item.MatchCount(); ++k)
                    if (item.Match(k).Validator()) item.Match(k).Validator()->Test(u"ABC123");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= 1 && data[0] >= 0xC0) {
        LoadWhole(data + 1, size - 1);
        return 0;
    }
    if (size < 3) return 0;
    uint8_t selector = data[0];
    int32_t version = int32_t(data[1]) << 8 | data[2];
    MemoryInputStream in(data + 3, size - 3);
    try {
        // Read records until the input runs out, as a loader reads them one
        // after another.
        while (in.BytesLeft() > 0)
            ReadRecords(selector, version, in);
    } catch (const InvalidFile&) {
    }
    return 0;
}
