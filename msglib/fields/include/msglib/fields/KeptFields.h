// Simple fields read but not yet made into elements, as a segment keeps its
// fields and a composite its components. A simple field read with every
// separator known keeps what its element would hold: its value text (all of
// one holder's values back to back in one buffer), its null mark and whether
// a number awaits normalising. The holder makes the element the first time
// something asks for it; writing, validation and emptiness tests work from
// the kept state, through a short-lived element where they need one.
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/FullBuild.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace msglib {

class InternalElement;
class MessageDefn;
class SeparatorList;

// Where a kept field's element would stand: what its constructor takes.
struct KeptFieldPlace {
    const MessageDefn* messageDefn;
    const FieldDefn* field;
    SeparatorList* separators;
    int32_t separatorKind;
    InternalElement* parent;
    int32_t index;
};

class KeptFields {
public:
    KeptFields() = default;
    KeptFields(const KeptFields& other);
    KeptFields& operator=(const KeptFields& other);
    KeptFields(KeptFields&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    KeptFields& operator=(KeptFields&& other) noexcept;
    ~KeptFields();

    // True when a simple field of `field`'s definition, read now under
    // `list`, may wait for its element: not a composite or repeat, no type to
    // resolve or select, no bytes besides its text, every separator known.
    static bool CanKeep(const FieldDefn& field, const SeparatorList* list);
    // The base type a kept field's element reads its text as.
    static int32_t BaseTypeOf(const FieldDefn& field);

    bool Holds(int32_t index) const {
        return block_ && size_t(index) < block_->entryCount && (EntryAt(index).flags & kHeld);
    }
    // True while any field is kept.
    bool Any() const { return block_ != nullptr; }
    // One past the highest index that may be kept.
    int32_t Size() const { return block_ ? int32_t(block_->entryCount) : 0; }
    // Keeps what reading field `index` of `count` gave; the first value kept
    // makes room for at least `room` characters of values (a segment's
    // usual values at once, instead of growing value by value). False,
    // keeping nothing, when the holder's kept text would pass kMaxText
    // characters: the caller then makes the element at once.
    bool Keep(int32_t index, size_t count, const ParsedFieldText& parsed, size_t room);
    ParsedFieldText State(int32_t index) const;
    // True when the kept field is neither null nor holds text.
    bool Empty(int32_t index) const {
        const Entry& entry = EntryAt(index);
        return !(entry.flags & kNull) && entry.length == 0;
    }
    bool Null(int32_t index) const { return (EntryAt(index).flags & kNull) != 0; }
    // The kept value text, valid until the next change to this table.
    std::u16string_view Text(int32_t index) const {
        const Entry& entry = EntryAt(index);
        return std::u16string_view(TextAt(), block_->textSize).substr(entry.offset, entry.length);
    }
    // Forgets one kept field; when none is left the kept text goes too.
    void Forget(int32_t index);
    // Gives back room the read reserved and did not use: the table is left
    // sized for the fields read and their text.
    void FinishRead();

    // The element of a kept field, holding what it kept, not stored; the
    // entry is left as it is.
    std::unique_ptr<FieldImpl> NewElement(const KeptFieldPlace& place) const;
    // Runs `use` on a short-lived element, on the stack, that stands in for
    // a kept field: writing and checking without keeping it. Without its
    // text when `use` asks only for the field's settings.
    template <class Use>
    auto WithStandIn(const KeptFieldPlace& place, bool withText, Use&& use) const {
        FieldImpl standIn(place.messageDefn, place.field, place.separators, place.separatorKind,
                          place.parent, place.index);
        if (withText) standIn.AdoptParsedText(State(place.index));
        return use(standIn);
    }
    // Writes a kept field straight from its kept text, as WriteField writes
    // its element; false, having written nothing, where the stand-in must
    // write it (FieldImpl::WriteKept says when). Only for a field
    // RewritesOnRead answers false for (nothing awaiting normalising);
    // `required` is its required mark at its place.
    bool Write(const KeptFieldPlace& place, bool required, bool trimmable,
               SeparatorList* writer) const;
    // Checks a kept field from its kept text where its element's check
    // would find nothing (FieldImpl::CheckKeptFindsNothing); false, having
    // found nothing yet, where the stand-in must check it. Only for a field
    // RewritesOnRead answers false for.
    bool CheckFindsNothing(const KeptFieldPlace& place, SeparatorList* separators) const;
    // True when reading the kept field's value rewrites what its element
    // holds: a number awaiting normalising, a count, an equation's target.
    // Such a field gets its element before it is written or checked, so that
    // it keeps what the reading left. `countKind` is the field's count kind
    // when the holder can look it up; without it a stand-in is asked.
    bool RewritesOnRead(const KeptFieldPlace& place,
                        std::optional<int32_t> countKind = std::nullopt) const;

    // The most characters one holder keeps; a value past it gets its
    // element at once.
    static constexpr size_t kMaxText = 0xffff;

    // ---- a composite field kept as text (see CompositeImpl::KeepAsText)
    // What writing or checking a kept composite must look at first.
    enum CompositeChecks : uint8_t {
        // A component may rewrite its value when read: a number awaiting
        // normalising, a count.
        kComponentMayRewrite = 16,
        // A component's count may come from the item's field settings.
        kComponentAsksSettings = 32,
    };
    // Keeps composite field `index` of `count` as what its components keep
    // in `components`, packed into one value; false, keeping nothing, when
    // the holder's kept text would pass kMaxText characters.
    bool KeepComposite(int32_t index, size_t count, const KeptFields& components, uint8_t checks,
                       size_t room);
    bool IsComposite(int32_t index) const { return (EntryAt(index).flags & kComposite) != 0; }
    uint8_t CompositeChecksOf(int32_t index) const {
        return EntryAt(index).flags & (kComponentMayRewrite | kComponentAsksSettings);
    }
    // Takes in the components a kept composite packed, as `count` fields.
    void UnpackComponents(std::u16string_view packed, size_t count);

private:
    // One block per holder: this head, then one entry per field up to the
    // highest one kept, then the kept text. Offsets and lengths fit 16 bits
    // because the text is held to kMaxText.
    struct Head {
        uint32_t textSize;
        uint32_t textRoom;
        uint16_t entryCount;
        uint16_t entryRoom;
        uint16_t held;
    };
    struct Entry {
        uint16_t offset;
        uint16_t length;
        uint8_t flags;
    };
    static constexpr uint8_t kHeld = 1, kNull = 2, kNormalize = 4, kComposite = 8;
    // Spare room in bytes that a finished read keeps rather than give back.
    static constexpr size_t kSpareBytes = 16;

    static Entry* EntriesOf(const Head* block) {
        return reinterpret_cast<Entry*>(const_cast<Head*>(block) + 1);
    }
    static char16_t* TextOf(const Head* block) {
        return reinterpret_cast<char16_t*>(EntriesOf(block) + block->entryRoom);
    }
    Entry* Entries() const { return EntriesOf(block_); }
    const Entry& EntryAt(int32_t index) const { return Entries()[size_t(index)]; }
    char16_t* TextAt() const { return TextOf(block_); }
    // A new block with room for `entryRoom` entries and `textRoom`
    // characters, holding what `from` holds (which must fit) when given.
    static Head* NewBlock(const Head* from, size_t entryRoom, size_t textRoom);
    // Gives the block room as NewBlock does, keeping what it holds.
    void Reshape(size_t entryRoom, size_t textRoom);
    // Makes room for `length` more characters and marks field `index` of
    // `count` held with `flags`; gives where its text goes, or null, keeping
    // nothing, when the text would pass kMaxText characters.
    char16_t* Store(int32_t index, size_t count, size_t length, uint8_t flags, size_t room);
    void Release();

    Head* block_ = nullptr;
};

} // namespace msglib
