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
#include <vector>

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
    // True when a simple field of `field`'s definition, read now under
    // `list`, may wait for its element: not a composite or repeat, no type to
    // resolve or select, no bytes besides its text, every separator known.
    static bool CanKeep(const FieldDefn& field, const SeparatorList* list);
    // The base type a kept field's element reads its text as.
    static int32_t BaseTypeOf(const FieldDefn& field);

    bool Holds(int32_t index) const {
        return size_t(index) < entries_.size() && (entries_[size_t(index)].flags & kHeld);
    }
    // True while any field is kept.
    bool Any() const { return held_ != 0; }
    // One past the highest index that may be kept.
    int32_t Size() const { return int32_t(entries_.size()); }
    // Keeps what reading field `index` of `count` gave; the first value kept
    // makes room for at least `room` characters of values (a segment's
    // usual values at once, instead of growing value by value). False,
    // keeping nothing, when the text is too long to keep by offset: the
    // caller then makes the element at once.
    bool Keep(int32_t index, size_t count, const ParsedFieldText& parsed, size_t room);
    ParsedFieldText State(int32_t index) const;
    // True when the kept field is neither null nor holds text.
    bool Empty(int32_t index) const {
        const Entry& entry = entries_[size_t(index)];
        return !(entry.flags & kNull) && entry.length == 0;
    }
    bool Null(int32_t index) const { return (entries_[size_t(index)].flags & kNull) != 0; }
    // The kept value text, valid until the next change to this table.
    std::u16string_view Text(int32_t index) const {
        const Entry& entry = entries_[size_t(index)];
        return std::u16string_view(text_).substr(entry.offset, entry.length);
    }
    // Forgets one kept field; when none is left the kept text goes too.
    void Forget(int32_t index);
    // Gives back room the read reserved and did not use.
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
    // True when reading the kept field's value rewrites what its element
    // holds: a number awaiting normalising, a count, an equation's target.
    // Such a field gets its element before it is written or checked, so that
    // it keeps what the reading left. `countKind` is the field's count kind
    // when the holder can look it up; without it a stand-in is asked.
    bool RewritesOnRead(const KeptFieldPlace& place,
                        std::optional<int32_t> countKind = std::nullopt) const;

private:
    struct Entry {
        uint32_t offset = 0;
        uint32_t length = 0;
        uint8_t flags = 0;
    };
    static constexpr uint8_t kHeld = 1, kNull = 2, kNormalize = 4;
    // Room left over after a read beyond this goes when the read ends.
    static constexpr size_t kSpareRoom = 32;

    std::vector<Entry> entries_;
    std::u16string text_;
    uint32_t held_ = 0;
};

} // namespace msglib
