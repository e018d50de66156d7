#include "msglib/fields/KeptFields.h"

#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/InternalElement.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/ParseArena.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <vector>

namespace msglib {

bool KeptFields::CanKeep(const FieldDefn& field, const SeparatorList* list, bool asSelector) {
    if (FullBuildForTesting() || list->unresolved()) return false;
    if (field.IsComposite() || field.MaxRepeats() != 1) return false;
    // Typed and selecting fields need their element to resolve a type,
    // unless the holder resolves it from the kept selector; byte-valued
    // fields keep bytes besides their text.
    const uint32_t selecting = asSelector ? 0 : FieldDefn::kSelectsType;
    if (field.Flags() & (FieldDefn::kTypedInstance | selecting | FieldDefn::kSelectorAfter))
        return false;
    const int32_t type = field.DataType();
    return type != 11 && type != 10 && (type < 5 || type > 8);
}

int32_t KeptFields::BaseTypeOf(const FieldDefn& field) {
    if (field.DataType() == 9 && field.CustomType()) return field.CustomType()->BaseType();
    return field.DataType();
}

namespace {

// True when every character of `text` is below U+0100.
bool FitsNarrow(std::u16string_view text) {
    char16_t all = 0;
    for (const char16_t c : text)
        all |= c;
    return all < 0x100;
}

// True when every character of `text` is below U+0100.
bool FitsNarrow(const KeptText& text) {
    return !text.Wide() || FitsNarrow(std::u16string_view(text.WideData(), text.size()));
}

// Puts `text` at `to`, wide or narrow as asked (narrow only for text that
// fits narrow); gives the end.
uint8_t* PutText(uint8_t* to, bool wide, const KeptText& text) {
    const size_t size = text.size();
    if (size == 0) return to;
    if (text.Wide() && wide) {
        std::memcpy(to, text.WideData(), size * sizeof(char16_t));
        return to + size * sizeof(char16_t);
    }
    if (text.Wide()) {
        for (size_t i = 0; i < size; ++i)
            to[i] = uint8_t(text.WideData()[i]);
        return to + size;
    }
    if (!wide) {
        std::memcpy(to, text.NarrowData(), size);
        return to + size;
    }
    auto* out = reinterpret_cast<char16_t*>(to);
    for (size_t i = 0; i < size; ++i)
        out[i] = char16_t(text.NarrowData()[i]);
    return to + size * sizeof(char16_t);
}

// A composite's components pack as, for each one kept: its index, its
// flags, its length, then its text. The head takes three UTF-16 units in
// wide text and five bytes in narrow text (index and length low byte
// first).
struct PackedHead {
    size_t index;
    uint8_t flags;
    size_t length;
};

size_t PackedHeadUnits(bool wide) {
    return wide ? 3 : 5;
}

uint8_t* PutPackedHead(uint8_t* to, bool wide, const PackedHead& head) {
    if (wide) {
        const char16_t units[3] = {char16_t(head.index), char16_t(head.flags),
                                   char16_t(head.length)};
        std::memcpy(to, units, sizeof units);
        return to + sizeof units;
    }
    const uint8_t units[5] = {uint8_t(head.index), uint8_t(head.index >> 8), head.flags,
                              uint8_t(head.length), uint8_t(head.length >> 8)};
    std::memcpy(to, units, sizeof units);
    return to + sizeof units;
}

// Reads the head of the component packed at `at`, and where its text
// starts; false when the packed text ends before the head or its text does.
bool ReadPackedHead(const KeptText& packed, size_t at, PackedHead& head, size_t& textAt) {
    const bool wide = packed.Wide();
    const size_t headUnits = PackedHeadUnits(wide);
    if (at + headUnits > packed.size()) return false;
    head =
        wide ? PackedHead{packed[at], uint8_t(packed[at + 1]), packed[at + 2]}
             : PackedHead{size_t(packed[at]) | size_t(packed[at + 1]) << 8, uint8_t(packed[at + 2]),
                          size_t(packed[at + 3]) | size_t(packed[at + 4]) << 8};
    textAt = at + headUnits;
    return textAt + head.length <= packed.size();
}

// Runs `use` on each component a packed composite holds, with its text,
// until `use` answers false or the packed text ends.
template <class Use> void ForEachPacked(const KeptText& packed, Use&& use) {
    PackedHead head;
    size_t textAt = 0;
    for (size_t at = 0; ReadPackedHead(packed, at, head, textAt);) {
        if (!use(head, packed.Slice(textAt, head.length))) break;
        at = textAt + head.length;
    }
}

// Runs `use(index, at, length)` on each non-empty piece of `token` between
// `separator` bytes, `index` counting every piece, until `use` answers false.
template <class Use>
void ForEachPiece(const uint8_t* token, size_t length, uint8_t separator, Use&& use) {
    size_t index = 0;
    for (size_t start = 0; start <= length; ++index) {
        const auto* found =
            static_cast<const uint8_t*>(std::memchr(token + start, separator, length - start));
        const size_t end = found ? size_t(found - token) : length;
        if (end > start && !use(index, start, end - start)) return;
        start = end + 1;
    }
}

// The innermost read scope on this thread; each names the one it is inside.
// A plain pointer: nothing to destroy when a thread ends.
thread_local KeptFields::ReadScope* t_innermostScope = nullptr;

} // namespace

KeptFields::ReadScope::ReadScope(KeptFields& holder)
    : holder_(holder), previous_(t_innermostScope), exceptionsBefore_(std::uncaught_exceptions()) {
    t_innermostScope = this;
}

KeptFields::ReadScope::~ReadScope() noexcept(false) {
    t_innermostScope = previous_;
    if (!holder_.block_ || !holder_.block_->borrowed) return;
    try {
        holder_.FinishRead();
    } catch (...) {
        // Without memory for its own block the holder lets go of what it
        // kept rather than keep the buffer.
        holder_.Release();
        if (std::uncaught_exceptions() <= exceptionsBefore_) throw;
    }
}

KeptFields::Head* KeptFields::BorrowBlock(size_t entryRoom, size_t length, bool wide) {
    ReadScope* scope = t_innermostScope;
    while (scope && &scope->holder_ != this)
        scope = scope->previous_;
    if (!scope) return nullptr;
    const size_t fixed = sizeof(Head) + EntryBytes(entryRoom);
    if (fixed >= ReadScope::kBufferBytes) return nullptr;
    const size_t textRoom = std::min((ReadScope::kBufferBytes - fixed) / UnitSize(wide), kMaxText);
    if (textRoom < length) return nullptr;
    auto* block = reinterpret_cast<Head*>(scope->buffer_);
    *block = Head{};
    block->entryRoom = uint16_t(entryRoom);
    block->textRoom = uint16_t(textRoom);
    block->wide = wide;
    block->borrowed = true;
    return block;
}

KeptFields::Head* KeptFields::NewBlock(const Head* from, size_t entryRoom, size_t textRoom,
                                       bool wide) {
    static_assert(sizeof(Head) == 14 && sizeof(Entry) == 5,
                  "a holder's head and entries stay small");
    if (from) wide = from->wide;
    // From the parse's arena while one is current: a segment's table
    // goes with its message's storage. The block's head tells its size, so
    // it needs no arena header.
    auto* block =
        static_cast<Head*>(ParseArena::AllocateSized(BlockBytes(entryRoom, textRoom, wide)));
    *block = from ? *from : Head{};
    block->borrowed = false;
    block->entryRoom = uint16_t(entryRoom);
    block->textRoom = uint16_t(textRoom);
    block->wide = wide;
    if (from) {
        std::memcpy(EntriesOf(block), EntriesOf(from), from->entryCount * sizeof(Entry));
        std::memcpy(TextOf(block), TextOf(from), from->textSize * UnitSize(wide));
    }
    return block;
}

KeptText KeptFields::AllText() const {
    if (block_->wide)
        return KeptText(
            std::u16string_view(reinterpret_cast<const char16_t*>(TextAt()), block_->textSize));
    return KeptText(TextAt(), block_->textSize);
}

KeptFields::Head* KeptFields::OwnAllText(const Head* from, const uint8_t* input) {
    const bool wide = from->wide;
    Head* block =
        NewBlock(nullptr, from->entryCount, size_t(from->textSize) + from->inputSize, wide);
    block->entryCount = from->entryCount;
    block->held = from->held;
    const Entry* entries = EntriesOf(from);
    Entry* to = EntriesOf(block);
    std::memcpy(to, entries, from->entryCount * sizeof(Entry));
    std::memcpy(TextOf(block), TextOf(from), from->textSize * UnitSize(wide));
    size_t size = from->textSize;
    for (size_t i = 0; i < from->entryCount; ++i) {
        Entry& entry = to[i];
        if (!(entry.flags & kInput)) continue;
        uint8_t* const begin = TextOf(block) + size * UnitSize(wide);
        const uint8_t* const token = input + entry.offset;
        uint8_t* out = begin;
        if (entry.flags & kComposite) {
            // Packed, as a composite read from a text of its own keeps it.
            ForEachPiece(token, entry.length, from->splitBy,
                         [&](size_t index, size_t at, size_t n) {
                             out = PutPackedHead(out, wide, PackedHead{index, kHeld, n});
                             out = PutText(out, wide, KeptText(token + at, n));
                             return true;
                         });
        } else {
            out = PutText(out, wide, KeptText(token, entry.length));
        }
        entry.offset = uint16_t(size);
        entry.length = uint16_t(size_t(out - begin) / UnitSize(wide));
        entry.flags = uint8_t(entry.flags & ~kInput);
        size += entry.length;
    }
    block->textSize = uint16_t(size);
    return block;
}

KeptFields::KeptFields(const KeptFields& other)
    : block_(!other.block_ ? nullptr
             : other.block_->inputSize == 0
                 ? NewBlock(other.block_, other.block_->entryCount, other.block_->textSize)
                 : OwnAllText(other.block_, other.input_)) {}

KeptFields& KeptFields::operator=(const KeptFields& other) {
    if (this != &other) *this = KeptFields(other);
    return *this;
}

KeptFields& KeptFields::operator=(KeptFields&& other) noexcept {
    if (this != &other) {
        Release();
        block_ = std::exchange(other.block_, nullptr);
        input_ = other.input_;
    }
    return *this;
}

KeptFields::~KeptFields() {
    Release();
}

void KeptFields::Release() {
    // A borrowed block is the scope's buffer, which the scope gives back.
    if (block_ && !block_->borrowed)
        ParseArena::FreeSized(block_,
                              BlockBytes(block_->entryRoom, block_->textRoom, block_->wide));
    block_ = nullptr;
}

void KeptFields::Reshape(size_t entryRoom, size_t textRoom) {
    // A failed allocation leaves the block as it was.
    Head* block = NewBlock(block_, entryRoom, textRoom);
    Release();
    block_ = block;
}

void KeptFields::Widen() {
    const Head* from = block_;
    Head* block = NewBlock(nullptr, from->entryRoom, from->textRoom, true);
    block->entryCount = from->entryCount;
    block->held = from->held;
    block->inputSize = from->inputSize;
    block->splits = from->splits;
    block->splitBy = from->splitBy;
    // The held values go back to back in index order, widened; a packed
    // composite's components take wide heads, three units for five, so the
    // text fits the room it had.
    const KeptText text = AllText();
    const Entry* entries = EntriesOf(from);
    Entry* to = EntriesOf(block);
    uint8_t* const start = TextOf(block);
    uint8_t* out = start;
    for (size_t i = 0; i < from->entryCount; ++i) {
        const Entry& entry = entries[i];
        to[i] = Entry{0, 0, 0};
        if (!(entry.flags & kHeld)) continue;
        if (entry.flags & kInput) {
            // Stays where it is in the input, which holds it narrow.
            to[i] = entry;
            continue;
        }
        uint8_t* const begin = out;
        const KeptText value = text.Slice(entry.offset, entry.length);
        if (entry.flags & kComposite) {
            ForEachPacked(value, [&](const PackedHead& head, const KeptText& component) {
                out = PutText(PutPackedHead(out, true, head), true, component);
                return true;
            });
        } else {
            out = PutText(out, true, value);
        }
        to[i] = Entry{uint16_t((begin - start) / sizeof(char16_t)),
                      uint16_t((out - begin) / sizeof(char16_t)), entry.flags};
    }
    block->textSize = uint16_t((out - start) / sizeof(char16_t));
    Release();
    block_ = block;
}

uint8_t* KeptFields::Store(int32_t index, size_t count, size_t length, uint8_t flags, size_t room,
                           bool wide) {
    if (index < 0 || size_t(index) >= kMaxText ||
        length > kMaxText - (block_ ? size_t(block_->textSize) + block_->inputSize : 0))
        return nullptr;
    if (wide && block_ && !block_->wide) Widen();
    const size_t used = block_ ? block_->textSize : 0;
    const size_t entries = std::max<size_t>(size_t(index) + 1, block_ ? block_->entryCount : 0);
    if (!block_) {
        // Room for every field of the holder and its usual values at once
        // (narrow, twice the characters in the same bytes: a packed
        // composite's heads take more of it); a finished read gives back
        // what it did not use.
        const size_t entryRoom = std::min(std::max(count, entries), kMaxText);
        block_ = BorrowBlock(entryRoom, length, wide);
        if (!block_)
            block_ =
                NewBlock(nullptr, entryRoom,
                         std::min(std::max(wide ? room : 2 * room, length * 2), kMaxText), wide);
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
    if (entry.flags & kInput) block_->inputSize = uint16_t(block_->inputSize - InputCost(entry));
    entry.offset = uint16_t(used);
    entry.length = uint16_t(length);
    entry.flags = uint8_t(kHeld | flags);
    block_->textSize = uint16_t(used + length);
    return TextAt() + used * UnitSize(block_->wide);
}

bool KeptFields::Keep(int32_t index, size_t count, const ParsedFieldText& parsed, size_t room) {
    uint8_t flags = 0;
    if (parsed.null) flags |= kNull;
    if (parsed.normalizePending) flags |= kNormalize;
    const std::u16string& text = parsed.text;
    const bool wide = Wide() || !FitsNarrow(text);
    uint8_t* to = Store(index, count, text.size(), flags, room, wide);
    if (!to) return false;
    if (wide) {
        PutText(to, true, KeptText(text));
    } else {
        for (size_t i = 0; i < text.size(); ++i)
            to[i] = uint8_t(text[i]);
    }
    return true;
}

bool KeptFields::UseInput(const char* input) {
    if (Any()) return false;
    input_ = reinterpret_cast<const uint8_t*>(input);
    return true;
}

bool KeptFields::KeepToken(int32_t index, size_t count, size_t offset, size_t length,
                           const ParsedFieldText& parsed, size_t room) {
    // An empty token is never kept by its place: a block with no input
    // entries has inputSize 0, and the other way round.
    if (!input_ || length == 0 || offset > kMaxText || length > kMaxText - offset ||
        length > kMaxText - (block_ ? size_t(block_->textSize) + block_->inputSize : 0))
        return false;
    uint8_t flags = kInput;
    if (parsed.null) flags |= kNull;
    if (parsed.normalizePending) flags |= kNormalize;
    // No text of its own: the entry alone, as wide as the holder is.
    if (!Store(index, count, 0, flags, room, Wide())) return false;
    Entry& entry = Entries()[size_t(index)];
    entry.offset = uint16_t(offset);
    entry.length = uint16_t(length);
    block_->inputSize = uint16_t(block_->inputSize + length);
    return true;
}

bool KeptFields::KeepComposite(int32_t index, size_t count, const KeptFields& components,
                               uint8_t checks, size_t room) {
    std::vector<PackedComponent> read;
    for (int32_t i = 0; i < components.Size(); ++i) {
        if (!components.Holds(i)) continue;
        const uint8_t flags = components.EntryAt(i).flags;
        read.push_back({i, components.Text(i), (flags & kNull) != 0, (flags & kNormalize) != 0});
    }
    return KeepComposite(index, count, read, checks, room);
}

bool KeptFields::KeepComposite(int32_t index, size_t count,
                               std::span<const PackedComponent> components, uint8_t checks,
                               size_t room) {
    // Packed as wide as the holder or the widest component, whichever is
    // wider.
    bool wide = Wide();
    for (const PackedComponent& c : components)
        wide = wide || !FitsNarrow(c.text);
    size_t length = 0;
    for (const PackedComponent& c : components)
        length += PackedHeadUnits(wide) + c.text.size();
    uint8_t* to = Store(index, count, length, uint8_t(kComposite | checks), room, wide);
    if (!to) return false;
    for (const PackedComponent& c : components) {
        const uint8_t flags =
            uint8_t(kHeld | (c.null ? kNull : 0) | (c.normalizePending ? kNormalize : 0));
        to = PutPackedHead(to, wide, PackedHead{size_t(c.index), flags, c.text.size()});
        to = PutText(to, wide, c.text);
    }
    return true;
}

size_t KeptFields::PackedBytesOfToken(const uint8_t* token, size_t length, uint8_t separator) {
    size_t bytes = 0;
    ForEachPiece(token, length, separator, [&](size_t, size_t, size_t n) {
        bytes += PackedHeadUnits(false) + n;
        return true;
    });
    return bytes;
}

bool KeptFields::KeepCompositeToken(int32_t index, size_t count, size_t offset, size_t length,
                                    uint8_t separator, uint8_t checks, size_t room) {
    if (!input_ || length == 0 || offset > kMaxText || length > kMaxText - offset ||
        (block_ && block_->splits && block_->splitBy != separator))
        return false;
    const size_t cost = PackedBytesOfToken(input_ + offset, length, separator);
    if (cost > kMaxText - (block_ ? size_t(block_->textSize) + block_->inputSize : 0)) return false;
    if (!Store(index, count, 0, uint8_t(kComposite | kInput | checks), room, Wide())) return false;
    block_->splits = true;
    block_->splitBy = separator;
    Entry& entry = Entries()[size_t(index)];
    entry.offset = uint16_t(offset);
    entry.length = uint16_t(length);
    block_->inputSize = uint16_t(block_->inputSize + cost);
    return true;
}

void KeptFields::UnpackComponents(const KeptFields& holder, int32_t index, size_t count) {
    if (!holder.IsCompositeToken(index)) return UnpackComponents(holder.Text(index), count);
    Release();
    input_ = holder.input_;
    const Entry& from = holder.EntryAt(index);
    if (count == 0) return;
    const uint8_t* const token = holder.input_ + from.offset;
    const size_t base = from.offset;
    // The components point where the composite's token does; none takes
    // text of its own.
    block_ = NewBlock(nullptr, std::min(count, kMaxText), 0, false);
    Entry* all = Entries();
    for (size_t i = 0; i < block_->entryRoom; ++i)
        all[i] = Entry{0, 0, 0};
    block_->entryCount = block_->entryRoom;
    ForEachPiece(token, from.length, holder.block_->splitBy, [&](size_t i, size_t at, size_t n) {
        if (i >= block_->entryCount) return false;
        all[i] = Entry{uint16_t(base + at), uint16_t(n), uint8_t(kHeld | kInput)};
        ++block_->held;
        block_->inputSize = uint16_t(block_->inputSize + n);
        return true;
    });
    if (block_->held == 0) Release();
}

void KeptFields::UnpackComponents(KeptText packed, size_t count) {
    Release();
    if (count == 0 || packed.empty()) return;
    const bool wide = packed.Wide();
    block_ = NewBlock(nullptr, std::min(count, kMaxText), std::min(packed.size(), kMaxText), wide);
    Entry* all = Entries();
    for (size_t i = 0; i < block_->entryRoom; ++i)
        all[i] = Entry{0, 0, 0};
    block_->entryCount = block_->entryRoom;
    ForEachPacked(packed, [&](const PackedHead& head, const KeptText& text) {
        if (head.index >= block_->entryCount) return false;
        Entry& e = all[head.index];
        if (!(e.flags & kHeld)) ++block_->held;
        e.flags = head.flags;
        e.offset = block_->textSize;
        e.length = uint16_t(head.length);
        PutText(TextAt() + block_->textSize * UnitSize(wide), wide, text);
        block_->textSize = uint16_t(block_->textSize + head.length);
        return true;
    });
    if (block_->held == 0) Release();
}

bool KeptFields::NextComponent(int32_t index, size_t& at, PackedComponent& out) const {
    if (IsCompositeToken(index)) {
        // `at` is where the next piece may start in the token; the pieces
        // before it count the component's index.
        const Entry& entry = EntryAt(index);
        const uint8_t* const token = input_ + entry.offset;
        if (at > entry.length) return false;
        const uint8_t separator = block_->splitBy;
        size_t component = 0;
        for (size_t k = 0; k < at && k < entry.length; ++k)
            component += token[k] == separator;
        bool found = false;
        ForEachPiece(token + at, at <= entry.length ? entry.length - at : 0, separator,
                     [&](size_t i, size_t start, size_t n) {
                         out.index = int32_t(component + i);
                         out.text = KeptText(token + at + start, n);
                         out.null = false;
                         out.normalizePending = false;
                         at += start + n + 1;
                         found = true;
                         return false;
                     });
        return found;
    }
    const KeptText packed = Text(index);
    PackedHead head;
    size_t textAt = 0;
    if (!ReadPackedHead(packed, at, head, textAt)) return false;
    out.index = int32_t(head.index);
    out.text = packed.Slice(textAt, head.length);
    out.null = (head.flags & kNull) != 0;
    out.normalizePending = (head.flags & kNormalize) != 0;
    at = textAt + head.length;
    return true;
}

ParsedFieldText KeptFields::State(int32_t index) const {
    const Entry& entry = EntryAt(index);
    ParsedFieldText out;
    Text(index).AssignTo(out.text);
    out.null = (entry.flags & kNull) != 0;
    out.normalizePending = (entry.flags & kNormalize) != 0;
    return out;
}

void KeptFields::Forget(int32_t index) {
    if (!Holds(index)) return;
    Entry& entry = Entries()[size_t(index)];
    if (entry.flags & kInput) block_->inputSize = uint16_t(block_->inputSize - InputCost(entry));
    entry.flags = 0;
    // Nothing waits any more: the kept text goes.
    if (--block_->held == 0) Release();
}

void KeptFields::FinishRead() {
    if (!block_) return;
    // A table read into its read scope's buffer moves to a block of its
    // own, of just its size.
    if (block_->borrowed) return Reshape(block_->entryCount, block_->textSize);
    const size_t spare = (block_->entryRoom - block_->entryCount) * sizeof(Entry) +
                         (block_->textRoom - block_->textSize) * UnitSize(block_->wide);
    if (spare > kSpareBytes) Reshape(block_->entryCount, block_->textSize);
}

std::unique_ptr<FieldImpl> KeptFields::NewElement(const KeptFieldPlace& place) const {
    auto element = std::make_unique<FieldImpl>(place.messageDefn, place.field, place.separators,
                                               place.separatorKind, place.parent, place.index);
    element->AdoptParsedText(State(place.index));
    return element;
}

bool KeptFields::Write(const KeptFieldPlace& place, bool required, bool trimmable,
                       SeparatorList* writer,
                       std::optional<const Formatter*> formatterAtPlace) const {
    return FieldImpl::WriteKept(*place.field, BaseTypeOf(*place.field), Text(place.index),
                                Null(place.index), required, trimmable, writer, formatterAtPlace);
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
