// Segments of written test definitions: message sets shaped like X12, HL7 and
// EDIFACT, a message whose items hold the segments, and a world that parses
// a segment's text through the set's own separator list and writes it back.
#pragma once

#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/tree/SegmentImpl.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace msglib::segtest {

// A message "M" with one optional item per segment of the set, in order,
// unless the test gave items of its own.
struct World {
    explicit World(testsupport::defwriter::MessageSet set,
                   testsupport::defwriter::Definition base = {}) {
        if (set.messages.empty()) {
            std::vector<testsupport::defwriter::Item> items;
            for (const auto& s : set.segments)
                items.push_back(testsupport::defwriter::SegmentItem(s.name, int32_t(s.id)));
            set.messages.push_back(testsupport::defwriter::MessageOf("M", std::move(items)));
        }
        base.sets.push_back(std::move(set));
        warehouse = testsupport::msglib::Load(base, 857);
        setDefn = &warehouse->MessageSet(0);
        list = std::make_unique<SeparatorList>(setDefn, false, nullptr);
        list->Reset(false, true);
    }

    const MessageDefn& Message() const { return setDefn->Message(0); }
    const MessageItemDefn& Item(int32_t index) const { return Message().Item(index); }

    // A segment of the message's item, standing alone (no parent).
    std::unique_ptr<SegmentImpl> Segment(int32_t item = 0, int32_t segmentNumber = 7) {
        return std::make_unique<SegmentImpl>(&Message(), &Item(item), list.get(), nullptr, 0,
                                             segmentNumber, true);
    }

    // Parses `text` from the start of a message's segment level.
    bool Parse(SegmentImpl& segment, const std::u16string& text) {
        list->Reset(false, true);
        StringParserStream in(text);
        const bool ok = segment.ParseFrom(&in, &errors);
        rest = in.ReadRest();
        return ok;
    }

    std::vector<std::pair<int32_t, std::u16string>> Findings() const {
        std::vector<std::pair<int32_t, std::u16string>> out;
        for (const auto& e : errors)
            out.emplace_back(e.error.errorNumber, e.error.text);
        return out;
    }

    std::unique_ptr<MessageWarehouseDefn> warehouse;
    const MessageSetDefn* setDefn = nullptr;
    std::unique_ptr<SeparatorList> list;
    ParseErrorMap errors;
    std::u16string rest;
};

inline std::u16string Value(MessageElement& e, int32_t i) {
    return e.GetElementAt(i)->GetValue();
}

inline std::vector<int32_t> Numbers(const std::list<ValidationError>& errors) {
    std::vector<int32_t> out;
    for (const auto& e : errors)
        out.push_back(e.errorNumber);
    return out;
}

using Findings = std::vector<std::pair<int32_t, std::u16string>>;

} // namespace msglib::segtest
