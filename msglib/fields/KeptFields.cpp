#include "msglib/fields/KeptFields.h"

#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/InternalElement.h"
#include "msglib/instances/SeparatorList.h"

#include <algorithm>
#include <cstring>
#include <new>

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

KeptFields::Head* KeptFields::NewBlock(const Head* from, size_t entryRoom, size_t textRoom) {
    const size_t bytes = sizeof(Head) + entryRoom * sizeof(Entry) + textRoom * sizeof(char16_t);
    auto* block = static_cast<Head*>(::operator new(bytes));
    *block = from ? *from : Head{};
    block->entryRoom = uint16_t(entryRoom);
    block->textRoom = uint32_t(textRoom);
    if (from) {
        std::memcpy(EntriesOf(block), EntriesOf(from), from->entryCount * sizeof(Entry));
        std::memcpy(TextOf(block), TextOf(from), from->textSize * sizeof(char16_t));
    }
    return block;
}

KeptFields::KeptFields(const KeptFields& other)
    : block_(other.block_ ? NewBlock(other.block_, other.block_->entryCount, other.block_->textSize)
                          : nullptr) {}

KeptFields& KeptFields::operator=(const KeptFields& other) {
    if (this != &other) *this = KeptFields(other);
    return *this;
}

KeptFields& KeptFields::operator=(KeptFields&& other) noexcept {
    if (this != &other) {
        Release();
        block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
}

KeptFields::~KeptFields() {
    Release();
}

void KeptFields::Release() {
    ::operator delete(block_);
    block_ = nullptr;
}

void KeptFields::Reshape(size_t entryRoom, size_t textRoom) {
    // A failed allocation leaves the block as it was.
    Head* block = NewBlock(block_, entryRoom, textRoom);
    Release();
    block_ = block;
}

char16_t* KeptFields::Store(int32_t index, size_t count, size_t length, uint8_t flags,
                            size_t room) {
    const size_t used = block_ ? block_->textSize : 0;
    if (index < 0 || size_t(index) >= kMaxText || length > kMaxText - used) return nullptr;
    const size_t entries = std::max<size_t>(size_t(index) + 1, block_ ? block_->entryCount : 0);
    if (!block_) {
        // Room for every field of the holder and its usual values at once;
        // a finished read gives back what it did not use.
        Reshape(std::min(std::max(count, entries), kMaxText),
                std::min(std::max(room, length * 2), kMaxText));
    } else if (entries > block_->entryRoom || used + length > block_->textRoom) {
        Reshape(std::max(entries, std::min(std::max<size_t>(count, block_->entryRoom), kMaxText)),
                used + length > block_->textRoom
                    ? std::min(std::max(used + length, size_t(block_->textRoom) * 2), kMaxText)
                    : block_->textRoom);
    }
    Entry* all = Entries();
    for (size_t i = block_->entryCount; i < entries; ++i)
        all[i] = Entry{0, 0, 0};
    block_->entryCount = uint16_t(entries);
    Entry& entry = all[size_t(index)];
    if (!(entry.flags & kHeld)) ++block_->held;
    entry.offset = uint16_t(used);
    entry.length = uint16_t(length);
    entry.flags = uint8_t(kHeld | flags);
    block_->textSize = uint32_t(used + length);
    return TextAt() + used;
}

bool KeptFields::Keep(int32_t index, size_t count, const ParsedFieldText& parsed, size_t room) {
    uint8_t flags = 0;
    if (parsed.null) flags |= kNull;
    if (parsed.normalizePending) flags |= kNormalize;
    char16_t* to = Store(index, count, parsed.text.size(), flags, room);
    if (!to) return false;
    std::memcpy(to, parsed.text.data(), parsed.text.size() * sizeof(char16_t));
    return true;
}

// A composite's components pack as, for each one kept: its index, its
// flags, its length, then its text.
bool KeptFields::KeepComposite(int32_t index, size_t count, const KeptFields& components,
                               uint8_t checks, size_t room) {
    size_t length = 0;
    for (int32_t i = 0; i < components.Size(); ++i)
        if (components.Holds(i)) length += 3 + components.EntryAt(i).length;
    char16_t* to = Store(index, count, length, uint8_t(kComposite | checks), room);
    if (!to) return false;
    for (int32_t i = 0; i < components.Size(); ++i) {
        if (!components.Holds(i)) continue;
        const Entry& e = components.EntryAt(i);
        *to++ = char16_t(i);
        *to++ = char16_t(e.flags);
        *to++ = char16_t(e.length);
        std::memcpy(to, components.TextAt() + e.offset, e.length * sizeof(char16_t));
        to += e.length;
    }
    return true;
}

void KeptFields::UnpackComponents(std::u16string_view packed, size_t count) {
    Release();
    if (count == 0 || packed.empty()) return;
    block_ = NewBlock(nullptr, std::min(count, kMaxText), std::min(packed.size(), kMaxText));
    Entry* all = Entries();
    for (size_t i = 0; i < block_->entryRoom; ++i)
        all[i] = Entry{0, 0, 0};
    block_->entryCount = block_->entryRoom;
    for (size_t at = 0; at + 3 <= packed.size();) {
        const size_t i = packed[at];
        const size_t length = packed[at + 2];
        if (i >= block_->entryCount || at + 3 + length > packed.size()) break;
        Entry& e = all[i];
        if (!(e.flags & kHeld)) ++block_->held;
        e.flags = uint8_t(packed[at + 1]);
        e.offset = uint16_t(block_->textSize);
        e.length = uint16_t(length);
        std::memcpy(TextAt() + block_->textSize, packed.data() + at + 3, length * sizeof(char16_t));
        block_->textSize += uint32_t(length);
        at += 3 + length;
    }
    if (block_->held == 0) Release();
}

ParsedFieldText KeptFields::State(int32_t index) const {
    const Entry& entry = EntryAt(index);
    ParsedFieldText out;
    out.text.assign(TextAt() + entry.offset, entry.length);
    out.null = (entry.flags & kNull) != 0;
    out.normalizePending = (entry.flags & kNormalize) != 0;
    return out;
}

void KeptFields::Forget(int32_t index) {
    if (!Holds(index)) return;
    Entries()[size_t(index)].flags = 0;
    // Nothing waits any more: the kept text goes.
    if (--block_->held == 0) Release();
}

void KeptFields::FinishRead() {
    if (!block_) return;
    const size_t spare = (block_->entryRoom - block_->entryCount) * sizeof(Entry) +
                         (block_->textRoom - block_->textSize) * sizeof(char16_t);
    if (spare > kSpareBytes) Reshape(block_->entryCount, block_->textSize);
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

bool KeptFields::CheckFindsNothing(const KeptFieldPlace& place, SeparatorList* separators) const {
    return FieldImpl::CheckKeptFindsNothing(
        *place.field, BaseTypeOf(*place.field), Text(place.index), Null(place.index),
        FieldPlaceElement::SettingsAt(*place.field, place.parent, place.index), separators);
}

bool KeptFields::RewritesOnRead(const KeptFieldPlace& place,
                                std::optional<int32_t> countKind) const {
    if (EntryAt(place.index).flags & kNormalize) return true;
    const FieldDefn& field = *place.field;
    if ((field.Flags() & FieldDefn::kItemEquation) && place.parent &&
        place.parent->HasFieldEquation(place.index))
        return true;
    if (countKind) return *countKind != 0;
    if (!field.OverridesEnabled()) return field.CountKind() != 0;
    return WithStandIn(place, false, [](FieldImpl& e) { return e.GetCountKind() != 0; });
}

} // namespace msglib
