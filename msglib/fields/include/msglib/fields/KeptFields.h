// Simple fields read but not yet made into elements, as a segment keeps its
// fields and a composite its components. A simple field read with every
// separator known keeps what its element would hold: its value text (all of
// one holder's values back to back in one buffer, one byte per character
// where they allow, or, for a value that is its token's bytes in an input
// text the holder may point into, just where that token lies), its null mark
// and whether a number awaits normalising.
// The holder makes the element the first time something asks for it;
// writing, validation and emptiness tests work from the kept state, through
// a short-lived element where they need one.
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/FullBuild.h"
#include "msglib/fields/KeptText.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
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
    KeptFields(KeptFields&& other) noexcept
        : block_(std::exchange(other.block_, nullptr)), input_(other.input_) {}
    KeptFields& operator=(KeptFields&& other) noexcept;
    ~KeptFields();

    // True when a simple field of `field`'s definition, read now under
    // `list`, may wait for its element: not a composite or repeat, no type to
    // resolve or select, no bytes besides its text, every separator known.
    // `asSelector`: the holder also keeps a field that selects another's
    // type, making the fields it drives before the selector's element.
    static bool CanKeep(const FieldDefn& field, const SeparatorList* list, bool asSelector = false);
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

    // Lets the holder keep values as the place of their tokens in the
    // narrow input text from `input` on (one byte per character, each byte
    // the character of its own code), instead of copying them. The caller
    // sees to it that the text outlives the holder and stays where it is.
    // Only while nothing is kept: false, changing nothing, otherwise. A copy
    // of the holder copies such values and does not point into the text.
    bool UseInput(const char* input);
    // What UseInput last named, else null.
    const char* Input() const { return reinterpret_cast<const char*>(input_); }
    // Keeps field `index` of `count` as the `length` bytes at `offset` in
    // the input UseInput named: a value that is its token's bytes, null or
    // awaiting normalising as `parsed` says (its text must be those bytes).
    // False, keeping nothing, where the holder cannot point there (no
    // input, the token too far from its start, the kept text would pass
    // kMaxText characters): the caller keeps it by Keep.
    bool KeepToken(int32_t index, size_t count, size_t offset, size_t length,
                   const ParsedFieldText& parsed, size_t room);
    // True when the kept field is neither null nor holds text.
    bool Empty(int32_t index) const {
        const Entry& entry = EntryAt(index);
        return !(entry.flags & kNull) && entry.length == 0;
    }
    bool Null(int32_t index) const { return (EntryAt(index).flags & kNull) != 0; }
    // The kept value text, valid until the next change to this table:
    // narrow while every character the holder keeps is below U+0100.
    KeptText Text(int32_t index) const {
        const Entry& entry = EntryAt(index);
        if (entry.flags & kInput) return KeptText(input_ + entry.offset, entry.length);
        return AllText().Slice(entry.offset, entry.length);
    }
    // True once the holder keeps its text as UTF-16.
    bool Wide() const { return block_ && block_->wide; }
    // Forgets one kept field; when none is left the kept text goes too.
    void Forget(int32_t index);
    // Gives back room the read reserved and did not use: the table is left
    // sized for the fields read and their text.
    void FinishRead();

    // While a scope lives, the first value its holder keeps goes into the
    // scope's own buffer, with room for a usual segment, and FinishRead
    // gives the holder one block of just the size it needs: a segment's
    // table is allocated once, not grown and then shrunk. The scope
    // finishes the read on every way out, so no holder keeps the buffer
    // past it; a holder that outgrows the buffer gets blocks of its own as
    // without a scope. Scopes nest, each for its own holder.
    class ReadScope {
    public:
        explicit ReadScope(KeptFields& holder);
        ~ReadScope() noexcept(false);
        ReadScope(const ReadScope&) = delete;
        ReadScope& operator=(const ReadScope&) = delete;

    private:
        friend class KeptFields;
        static constexpr size_t kBufferBytes = 4096;

        KeptFields& holder_;
        ReadScope* previous_;
        int exceptionsBefore_;
        alignas(8) uint8_t buffer_[kBufferBytes];
    };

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
    // `required` is its required mark at its place, `formatterAtPlace` the
    // formatter there when the caller knows it (without it a number whose
    // settings may give another is left to the stand-in).
    bool Write(const KeptFieldPlace& place, bool required, bool trimmable, SeparatorList* writer,
               std::optional<const Formatter*> formatterAtPlace = std::nullopt) const;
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
    bool IsComposite(int32_t index) const { return (EntryAt(index).flags & kComposite) != 0; }
    uint8_t CompositeChecksOf(int32_t index) const {
        return EntryAt(index).flags & (kComponentMayRewrite | kComponentAsksSettings);
    }
    // Takes in the components a kept composite packed, as `count` fields,
    // kept as wide as the packed text.
    void UnpackComponents(KeptText packed, size_t count);
    // Takes in the components of kept composite `index` of `holder`, as
    // `count` fields: packed ones as above; those of a composite kept as
    // its token point into the same input, as the holder's do.
    void UnpackComponents(const KeptFields& holder, int32_t index, size_t count);
    // One component a kept composite packed.
    struct PackedComponent {
        int32_t index = 0;
        KeptText text;
        bool null = false;
        bool normalizePending = false;
    };
    // Keeps composite field `index` of `count` as `components` (ascending
    // indexes), packed into one value; false, keeping nothing, when the
    // holder's kept text would pass kMaxText characters.
    bool KeepComposite(int32_t index, size_t count, std::span<const PackedComponent> components,
                       uint8_t checks, size_t room);
    // The same for what a holder of components keeps.
    bool KeepComposite(int32_t index, size_t count, const KeptFields& components, uint8_t checks,
                       size_t room);
    // Keeps composite field `index` of `count` as the `length` bytes at
    // `offset` in the input UseInput named: its components are the pieces
    // between single `separator` bytes (an empty piece one left out), each
    // neither null nor awaiting normalising, its text its bytes. The caller
    // has made sure the components read are exactly those. False, keeping
    // nothing, where the holder cannot point there (no input, the token too
    // far from its start, the kept text past kMaxText characters, a
    // composite of this holder already kept so with another separator):
    // the caller packs it by KeepComposite.
    bool KeepCompositeToken(int32_t index, size_t count, size_t offset, size_t length,
                            uint8_t separator, uint8_t checks, size_t room);
    // True when kept composite `index` is kept as its token in the input.
    bool IsCompositeToken(int32_t index) const {
        return (EntryAt(index).flags & (kComposite | kInput)) == (kComposite | kInput);
    }
    // The byte that parts the components of the composites kept as their
    // tokens, or -1 while none is.
    int32_t SplitByte() const { return block_ && block_->splits ? block_->splitBy : -1; }
    // Reads the components kept composite `index` packed, in index order,
    // without unpacking them: the one at `at` (0 for the first) into `out`,
    // moving `at` on to the next; false past the last. The texts are valid
    // until the next change to this table.
    bool NextComponent(int32_t index, size_t& at, PackedComponent& out) const;
    // The bytes a kept composite takes as a value of its own when packed:
    // what a copy of the holder gives it.
    static size_t PackedBytesOfToken(const uint8_t* token, size_t length, uint8_t separator);

private:
    // One block per holder: this head, then one entry per field up to the
    // highest one kept, then the kept text, one byte per character until a
    // character from U+0100 up comes, UTF-16 from then on. Sizes, offsets
    // and lengths count characters (UTF-16 code units when wide) and fit 16
    // bits because the text is held to kMaxText. An entry marked kInput
    // takes no kept text: its offset and length are its token's in the
    // input, counted from input_; one marked kComposite as well is a
    // composite whose components the holder's split byte parts.
    struct Head {
        uint16_t textSize;
        uint16_t textRoom;
        uint16_t entryCount;
        uint16_t entryRoom;
        uint16_t held;
        // The characters the kInput entries stand for (a composite's as
        // packed): with the kept text, held to kMaxText, so that a copy can
        // take them all in.
        uint16_t inputSize;
        bool wide : 1;
        // The block is a read scope's buffer (see ReadScope).
        bool borrowed : 1;
        // splitBy holds the byte that parts the components of the
        // composites kept as their tokens.
        bool splits : 1;
        uint8_t splitBy;
    };
    // Five bytes, unaligned: a holder has an entry for every field up to
    // the highest one kept.
    struct [[gnu::packed]] Entry {
        uint16_t offset;
        uint16_t length;
        uint8_t flags;
    };
    static constexpr uint8_t kHeld = 1, kNull = 2, kNormalize = 4, kComposite = 8, kInput = 64;
    // Spare room in bytes that a finished read keeps rather than give back.
    static constexpr size_t kSpareBytes = 16;

    static Entry* EntriesOf(const Head* block) {
        return reinterpret_cast<Entry*>(const_cast<Head*>(block) + 1);
    }
    // The bytes `entryRoom` entries take, rounded up so that wide text
    // after them is aligned.
    static size_t EntryBytes(size_t entryRoom) {
        return (entryRoom * sizeof(Entry) + 1) & ~size_t(1);
    }
    static uint8_t* TextOf(const Head* block) {
        return reinterpret_cast<uint8_t*>(const_cast<Head*>(block) + 1) +
               EntryBytes(block->entryRoom);
    }
    static size_t UnitSize(bool wide) { return wide ? sizeof(char16_t) : 1; }
    // The bytes of a block with this room, which its head keeps: the size
    // its storage is freed by.
    static size_t BlockBytes(size_t entryRoom, size_t textRoom, bool wide) {
        return sizeof(Head) + EntryBytes(entryRoom) + textRoom * UnitSize(wide);
    }
    Entry* Entries() const { return EntriesOf(block_); }
    const Entry& EntryAt(int32_t index) const { return Entries()[size_t(index)]; }
    uint8_t* TextAt() const { return TextOf(block_); }
    // The characters an entry marked kInput stands for in inputSize.
    size_t InputCost(const Entry& entry) const {
        if (!(entry.flags & kComposite)) return entry.length;
        return PackedBytesOfToken(input_ + entry.offset, entry.length, block_->splitBy);
    }
    KeptText AllText() const;
    // A new block with room for `entryRoom` entries and `textRoom`
    // characters, holding what `from` holds (which must fit, and sets the
    // width) when given, else empty and `wide` as asked.
    static Head* NewBlock(const Head* from, size_t entryRoom, size_t textRoom, bool wide = false);
    // A copy of the block that holds the text of its kInput entries itself.
    static Head* OwnAllText(const Head* from, const uint8_t* input);
    // The buffer of this holder's read scope as an empty block with room
    // for `entryRoom` entries and at least `length` characters; null
    // without a scope or where the buffer is too small.
    Head* BorrowBlock(size_t entryRoom, size_t length, bool wide);
    // Gives the block room as NewBlock does, keeping what it holds.
    void Reshape(size_t entryRoom, size_t textRoom);
    // Turns a narrow block wide, with the room it had.
    void Widen();
    // Makes room for `length` more characters and marks field `index` of
    // `count` held with `flags`; gives where its text goes, or null, keeping
    // nothing, when the text would pass kMaxText characters. A holder with
    // nothing kept yet starts as wide as asked; a narrow one asked for wide
    // text turns wide first.
    uint8_t* Store(int32_t index, size_t count, size_t length, uint8_t flags, size_t room,
                   bool wide);
    void Release();

    Head* block_ = nullptr;
    // Where the offsets of kInput entries count from.
    const uint8_t* input_ = nullptr;
};

} // namespace msglib
