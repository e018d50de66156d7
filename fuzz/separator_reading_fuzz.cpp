// Fuzzes the reading of message text through separator lists: separator
// definitions as the definition file stores them, then text read segment by
// segment with levels pushed and popped, separators taken from the data,
// and the values written back, escaped and unescaped.
#include "msglib/defs/InputStream.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace msglib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t headerSize = std::min<size_t>(size - 1, data[0] * 8u);
    const uint8_t* header = data + 1;
    const uint8_t* textBytes = header + headerSize;
    const size_t textSize = size - 1 - headerSize;

    // Separator records, each preceded by its kind.
    std::vector<std::unique_ptr<SeparatorDefn>> defs;
    SeparatorSetDefinition set;
    set.trimSegments = data[0] & 1;
    set.separatorOption = data[0] & 2;
    MemoryInputStream in(header, headerSize);
    try {
        while (in.BytesLeft() > 0 && defs.size() < 32) {
            const uint8_t kind = in.ReadByte() % kSeparatorKindCount;
            auto defn = std::make_unique<SeparatorDefn>();
            defn->Load(in, 857);
            set.separators[kind] = defn.get();
            defs.push_back(std::move(defn));
        }
    } catch (const InvalidFile&) {
    }

    // The text: two bytes per unit.
    std::u16string text;
    for (size_t i = 0; i + 1 < textSize; i += 2)
        text.push_back(char16_t(textBytes[i] | (textBytes[i + 1] << 8)));

    SeparatorList list(&set, false, nullptr);
    list.Reset(false, true);
    SeparatorList writer(list);
    writer.Reset(false, true);
    StringParserStream stream(text);
    const CharString tag("ISA");
    int segments = 0;
    while (!stream.AtEnd() && segments++ < 10000) {
        const uint32_t before = stream.GetRemaining();
        std::u16string tagText = stream.Read(3);
        if (list.unresolved()) list.ReadLeadingSeparators(tag, stream);
        list.PushLevel(v3SepField1, false);
        int fields = 0;
        do {
            list.PushLevel(fields % 3 == 0 ? v3SepField2 : v3SepRepeat, false);
            std::u16string value;
            list.ReadToken(stream, value, fields % 5, fields & 1, segments & 1);
            list.PopLevel();
            value = list.TakeSeparatorsFromField("ISA/ISA" + std::to_string(fields), value);
            const std::u16string plain = list.UnescapeValue(value);
            std::u16string escaped = plain;
            writer.EscapeValue(escaped);
            writer.WriteSeparator(SeparatorList::kBetween, v3SepField1);
            writer.AppendValue(escaped, fields == 15 ? "ISA/ISA16" : "");
            // An empty separator "matches" without consuming: a reader must
            // not loop on it.
        } while (!list.GetSeparatorSlot(v3SepField1).empty() &&
                 stream.Consume(list.GetSeparatorSlot(v3SepField1)) && ++fields < 1000);
        list.PopLevel();
        if (list.unresolved()) list.ReadTrailingSeparators(tag, stream);
        writer.WriteSeparator(SeparatorList::kAfter, v3SepSegment);
        if (!stream.Consume(list.GetSeparatorSlot(v3SepSegment)) && stream.GetRemaining() == before)
            stream.Read(1); // every pass moves on
        if (segments % 7 == 0) list.Reset(segments & 2, segments & 4);
    }
    writer.FlushPendingSeparators();
    return 0;
}
