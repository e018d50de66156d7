// What the files of SegmentImpl share: the separator kind of a segment's
// fields and the stand-in for a kept field.
#pragma once

#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SeparatorDefn.h"
#include "msglib/fields/CompositeImpl.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/tree/SegmentImpl.h"

#include <bitset>
#include <cstdint>
#include <memory>
#include <utility>

namespace msglib {

namespace segment_parts {

// The separator kind that parts the fields of a segment of `defn`.
inline int32_t FieldKindOf(const SegmentDefn& defn) {
    const int32_t kind = defn.SeparatorKind();
    return kind == v3SepAuto ? v3SepField1 : kind;
}

// The character a byte of a narrow text stands for; the table is looked at
// only for the bytes from 0x80 to 0x9F, the others standing for themselves.
inline char16_t WidenByte(char byte) {
    const auto b = static_cast<unsigned char>(byte);
    return (b < 0x80 || b >= 0xA0) ? char16_t(b) : NarrowParserStream::Widen(byte);
}

// The bytes of a narrow text that stand for the first character of a
// separator in force under `list`, or of the text that escapes one.
inline const std::bitset<256>& SeparatorBytes(const SeparatorList& list) {
    return list.LeadBytes();
}

// The one-byte field separator of a segment written as it was read, when
// `list` writes that way: the first level's separator, one character,
// written before the first field (and so between fields) but not after the
// last, with no line end standing for it, in a list that pads nothing. -1
// otherwise.
inline int32_t CopiedFieldSeparator(const SeparatorList& list) {
    if (list.unresolved() || list.fixedWidth() || !list.IsSeparatorDefined(v3SepField1) ||
        list.crlfReplacementIndex() == v3SepField1)
        return -1;
    const SeparatorImpl& slot = list.Slot(v3SepField1);
    const int32_t flags = slot.definition ? slot.definition->Flags() : 0;
    // Written before the first field, so between any two as well.
    if (slot.value.size() != 1 || !(flags & SeparatorDefn::kBeforeElement) ||
        (flags & SeparatorDefn::kAfterLastElement))
        return -1;
    const SeparatorImpl& segment = list.Slot(v3SepSegment);
    if (segment.definition && (segment.definition->Flags() & SeparatorDefn::kBeforeElement))
        return -1;
    return slot.value[0];
}

} // namespace segment_parts

template <class Use> auto SegmentImpl::WithStandIn(int32_t index, bool withText, Use&& use) {
    if (IsKeptVariable(index)) {
        // The stand-in is of the class its type resolves to, and the
        // segment knows its type while it stands in.
        std::unique_ptr<VariableFieldDefn> resolved;
        std::unique_ptr<InternalElement> standIn = NewVariableElement(
            index, withText ? pending_.State(index) : ParsedFieldText{}, resolved);
        VariableFields& variable = Variable();
        if (resolved) variable.types[standIn.get()] = std::move(resolved);
        struct Forget {
            VariableFields& variable;
            InternalElement* standIn;
            ~Forget() { variable.types.erase(standIn); }
        } forget{variable, standIn.get()};
        return use(*standIn);
    }
    if (pending_.IsComposite(index))
        return CompositeImpl::WithKeptStandIn(PendingPlace(index), pending_,
                                              std::forward<Use>(use));
    return pending_.WithStandIn(PendingPlace(index), withText, std::forward<Use>(use));
}

} // namespace msglib
