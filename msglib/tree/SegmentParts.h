// What the files of SegmentImpl share: the separator kind of a segment's
// fields and the stand-in for a kept field.
#pragma once

#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SeparatorDefn.h"
#include "msglib/fields/CompositeImpl.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/tree/SegmentImpl.h"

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
        return CompositeImpl::WithKeptStandIn(PendingPlace(index), pending_.Text(index),
                                              std::forward<Use>(use));
    return pending_.WithStandIn(PendingPlace(index), withText, std::forward<Use>(use));
}

} // namespace msglib
