/*
 * Turns definition objects into the plain facts and name lists that the separator code works on.
 * Separators, trimming and the separator option of a set go into one struct, while header items,
 * header segments and fields become vectors of strings. The SeparatorList and InternalElement
 * members here deal with null definitions, gather those values and hand them to overloads of the
 * same name. The facts hold addresses taken from the set, so the set must outlive any use of those
 * pointers.
 */
#include "msglib/instances/DefinitionSeparators.h"

#include "msglib/instances/InternalElement.h"

#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/SegmentDefn.h"

#include <algorithm>

namespace msglib {

SeparatorSetDefinition SeparatorSetOf(const MessageSetDefn& set) {
    SeparatorSetDefinition facts;
    facts.messageSet = &set;
    for (int32_t k = 0; k < kSeparatorKindCount; ++k)
        facts.separators[size_t(k)] = &set.Separator(k);
    facts.trimSegments = set.TrimSegments();
    facts.separatorOption = set.SeparatorOption();
    return facts;
}

namespace {

// Limits the set's count to the items the message has: a count of 5 on a message of 3 items gives
// 3, a negative one gives 0.
int32_t HeaderCount(const MessageSetDefn& set, const MessageDefn& message) {
    return std::clamp(set.HeaderItemCount(), 0, message.ItemCount());
}

} // namespace

std::vector<std::string> HeaderItemNames(const MessageSetDefn& set, const MessageDefn& message) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < HeaderCount(set, message); ++i)
        names.emplace_back(message.Item(i).Name().View());
    return names;
}

// An item that has a segment is listed under the segment's name, not its own; HeaderItemNames uses
// the item's name in either case.
std::vector<std::string> HeaderSegmentNames(const MessageSetDefn& set, const MessageDefn& message) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < HeaderCount(set, message); ++i) {
        const MessageItemDefn& item = message.Item(i);
        names.emplace_back(item.Segment() ? item.Segment()->Name().View() : item.Name().View());
    }
    return names;
}

std::vector<std::string> FieldNames(const SegmentDefn& segment) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < segment.GetFieldCount(); ++i)
        names.emplace_back(segment.Field(i).Name().View());
    return names;
}

namespace {

// The facts live until the delegated constructor has copied them.
const SeparatorSetDefinition* FactsOf(const SeparatorSetDefinition& facts) {
    return &facts;
}

} // namespace

// A null set still passes on a valid pointer, to default-constructed facts.
SeparatorList::SeparatorList(const MessageSetDefn* set, bool fixedWidth, SeparatorList* enclosing)
    : SeparatorList(FactsOf(set ? SeparatorSetOf(*set) : SeparatorSetDefinition()), fixedWidth,
                    enclosing) {}

// A null set or message does not end the call: it goes on with an empty list of names.
void SeparatorList::DefaultSeparatorsBeforeSegment(const MessageSetDefn* set,
                                                   const MessageDefn* message,
                                                   const std::string& segmentName) {
    const std::vector<std::string> names =
        set && message ? HeaderSegmentNames(*set, *message) : std::vector<std::string>();
    DefaultSeparatorsBeforeSegment(names, segmentName);
}

void SeparatorList::MarkChildFieldSeparatorsSet(const SegmentDefn* segment, int32_t fieldCount) {
    if (!segment) return;
    MarkChildFieldSeparatorsSet(std::string(segment->Name().View()), FieldNames(*segment),
                                fieldCount);
}

// A null segment is passed on as an empty name, and the header names come from the set that owns
// the message.
void InternalElement::DefaultSeparatorsBefore(SeparatorList* list, const MessageDefn* message,
                                              const SegmentDefn* segment) {
    if (!list || !message || !message->OwnerSet()) return;
    const std::string name = segment ? std::string(segment->Name().View()) : std::string();
    DefaultSeparatorsBefore(list, HeaderItemNames(*message->OwnerSet(), *message), name);
}

void InternalElement::ResolveSeparatorsUpTo(SeparatorList* list, const MessageSetDefn* set,
                                            const SegmentDefn* segment, int32_t fieldCount) {
    // The check for an empty set must come before Message(0) is read below.
    if (!list || !set || set->MessageCount() == 0) return;
    const std::string name = segment ? std::string(segment->Name().View()) : std::string();
    // A null segment travels as a null name pointer, so it stays distinct from a segment whose
    // name is empty.
    ResolveSeparatorsUpTo(list, HeaderItemNames(*set, set->Message(0)), segment ? &name : nullptr,
                          segment ? FieldNames(*segment) : std::vector<std::string>(), fieldCount);
}

} // namespace msglib
