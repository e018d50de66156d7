#include "msglib/fields/KeptFields.h"

#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/InternalElement.h"
#include "msglib/instances/SeparatorList.h"

#include <algorithm>

namespace msglib {

bool KeptFields::CanKeep(const FieldDefn& field, const SeparatorList* list) {
    if (FullBuildForTesting() || list->unresolved()) return false;
    if (field.IsComposite() || field.MaxRepeats() != 1) return false;
    // Typed and selecting fields need their element to resolve a type;
    // byte-valued fields keep bytes besides their text.
    if (field.Flags() &
        (FieldDefn::kTypedInstance | FieldDefn::kTypeSelector | FieldDefn::kSelectorAfter))
        return false;
    const int32_t type = field.DataType();
    return type != 11 && type != 10 && (type < 5 || type > 8);
}

int32_t KeptFields::BaseTypeOf(const FieldDefn& field) {
    if (field.DataType() == 9 && field.CustomType()) return field.CustomType()->BaseType();
    return field.DataType();
}

bool KeptFields::Keep(int32_t index, size_t count, const ParsedFieldText& parsed, size_t room) {
    if (parsed.text.size() > 0x3fffffffu || text_.size() > 0x3fffffffu) return false;
    if (entries_.empty()) {
        entries_.resize(count);
        text_.reserve(std::max<size_t>(room, parsed.text.size() * 2));
    }
    Entry& entry = entries_[size_t(index)];
    if (!(entry.flags & kHeld)) ++held_;
    entry.offset = uint32_t(text_.size());
    entry.length = uint32_t(parsed.text.size());
    entry.flags = kHeld;
    if (parsed.null) entry.flags |= kNull;
    if (parsed.normalizePending) entry.flags |= kNormalize;
    text_ += parsed.text;
    return true;
}

ParsedFieldText KeptFields::State(int32_t index) const {
    const Entry& entry = entries_[size_t(index)];
    ParsedFieldText out;
    out.text.assign(text_, entry.offset, entry.length);
    out.null = (entry.flags & kNull) != 0;
    out.normalizePending = (entry.flags & kNormalize) != 0;
    return out;
}

void KeptFields::Forget(int32_t index) {
    if (!Holds(index)) return;
    entries_[size_t(index)].flags = 0;
    if (--held_ != 0) return;
    // Nothing waits any more: the kept text goes.
    entries_.clear();
    entries_.shrink_to_fit();
    text_.clear();
    text_.shrink_to_fit();
}

void KeptFields::FinishRead() {
    if (text_.capacity() > text_.size() + kSpareRoom) text_.shrink_to_fit();
}

std::unique_ptr<FieldImpl> KeptFields::NewElement(const KeptFieldPlace& place) const {
    auto element = std::make_unique<FieldImpl>(place.messageDefn, place.field, place.separators,
                                               place.separatorKind, place.parent, place.index);
    element->AdoptParsedText(State(place.index));
    return element;
}

bool KeptFields::Write(const KeptFieldPlace& place, bool required, bool trimmable,
                       SeparatorList* writer) const {
    return FieldImpl::WriteKept(*place.field, BaseTypeOf(*place.field), Text(place.index),
                                Null(place.index), required, trimmable, writer);
}

bool KeptFields::RewritesOnRead(const KeptFieldPlace& place,
                                std::optional<int32_t> countKind) const {
    if (entries_[size_t(place.index)].flags & kNormalize) return true;
    const FieldDefn& field = *place.field;
    if ((field.Flags() & FieldDefn::kItemEquation) && place.parent &&
        place.parent->HasFieldEquation(place.index))
        return true;
    if (countKind) return *countKind != 0;
    if (!field.OverridesEnabled()) return field.CountKind() != 0;
    return WithStandIn(place, false, [](FieldImpl& e) { return e.GetCountKind() != 0; });
}

} // namespace msglib
