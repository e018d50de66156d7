/*
 * Holds the values a running program reaches by position: frames of slots, and the growable item
 * lists of local repeats. A non-negative position addresses a frame's own slots, a negative one
 * the linked globals frame. Lookups hand out borrowed handles while the slots keep the ownership,
 * so replacing or clearing a slot can invalidate a handle given out earlier. The two target
 * classes differ in that looking up an absent child or item creates it, stores it in its slot and
 * then returns a borrowed handle to it.
 */
#include "mapper/runtime/quor_frames.h"

#include "mapper/values/quor_exception.h"
#include "mapper/values/wide_text.h"

#include <cstdio>

namespace mapper::runtime {

using mapper::values::ConcatUtf8;
using mapper::values::ES_Error;
using mapper::values::ES_Fatal;
using mapper::values::QuorException;
using mapper::values::QuorRef;
using mapper::values::QuorRefValue;

namespace {

// Enumerates a frame's positions as "NO-NAME" monikers of type 0.
class FrameMonikers : public MonikerEnum {
public:
    // The count is fixed here, so slots added while the enumeration runs are not visited.
    explicit FrameMonikers(int32_t count) : count_(count) {}
    bool hasMoreElements() override { return position_ < count_; }
    QuorMoniker nextElement() override { return QuorMoniker(position_++, 0); }

private:
    int32_t count_;
    int32_t position_ = 0;
};

// Decides by the type tag; a null handle, a context or a collection gives null. The pointer is
// valid only as long as the referent behind the handle.
QuorRef* AsValue(const QuorReferentPtr& referent) {
    return referent && referent->getReferentType() == mapper::values::QR_VALUE
               ? static_cast<QuorRef*>(referent.get())
               : nullptr;
}

} // namespace

// ---- frames ----------------------------------------------------------------------

QuorOffsetContext::QuorOffsetContext(std::string name, int32_t slotCount)
    : name_(std::move(name)), slots_(size_t(slotCount > 0 ? slotCount : 0)) {}

QuorOffsetContext::~QuorOffsetContext() {
    // Slots first: their handles may refer to globals kept in the link.
    slots_.clear();
    // Without ownership the link is only borrowed, and the globals frame has to be deleted
    // elsewhere.
    if (ownsGlobals_) delete globals_;
}

void QuorOffsetContext::setGlobalsLink(QuorOffsetContext* globals, bool owns) {
    // Linking the same frame again must not delete it, because the pointer is stored once more
    // just below.
    if (ownsGlobals_ && globals_ != globals) delete globals_;
    globals_ = globals;
    ownsGlobals_ = owns;
}

QuorReferentPtr QuorOffsetContext::getReferent(const QuorMoniker& moniker) {
    const int32_t index = moniker.getIndex();
    if (index < 0) {
        if (!globals_)
            throw QuorException(
                2041,
                ConcatUtf8(u"Global variables not found when looking for ", moniker.getName()),
                ES_Fatal);
        // Index -1 is global slot 0 and -3 is slot 2. Adding 1 before negating keeps even the
        // smallest int32_t in range, and the result is never negative.
        return globals_->getReferent(-(index + 1));
    }
    // An empty slot counts as missing, just like a position past the end.
    if (size_t(index) < slots_.size() && slots_[size_t(index)])
        return QuorReferentPtr(slots_[size_t(index)].get(), false);
    throw QuorException(2018, u"Invalid Index", ES_Error);
}

QuorReferentPtr QuorOffsetContext::getReferent(int32_t position) {
    if (position < 0) {
        if (!globals_)
            throw QuorException(2042, ES_Fatal,
                                u"Global variables not found when looking for child %i", position);
        return globals_->getReferent(-(position + 1));
    }
    if (size_t(position) < slots_.size() && slots_[size_t(position)])
        return QuorReferentPtr(slots_[size_t(position)].get(), false);
    throw QuorException(2019, u"Invalid Index", ES_Error);
}

// A context or collection at the position gives a default value, not an error; a missing slot
// still throws from getReferent.
QuorValueObject QuorOffsetContext::getValue(const QuorMoniker& moniker) {
    QuorReferentPtr r = getReferent(moniker);
    QuorRef* value = AsValue(r);
    return value ? value->getValue() : QuorValueObject();
}

void QuorOffsetContext::setReferent(const QuorMoniker& moniker, QuorReferentPtr referent) {
    setReferent(moniker.getIndex(), std::move(referent));
}

void QuorOffsetContext::setReferent(int32_t position, QuorReferentPtr referent) {
    // Globals are changed through their value cells, never replaced.
    if (position < 0) throw QuorException(2019, u"Invalid Index", ES_Error);
    // Grows just far enough: storing at 6 in a frame of 2 makes 7 slots, and 2 to 5 stay empty,
    // which lookups treat as missing.
    if (size_t(position) >= slots_.size()) slots_.resize(size_t(position) + 1);
    slots_[size_t(position)] = std::move(referent);
}

bool QuorOffsetContext::optionalFieldExists(const QuorMoniker& moniker) {
    const int32_t index = moniker.getIndex();
    // Globals are taken as present without consulting the link; with no link, the later read
    // throws 2041.
    if (index < 0) return true;
    return size_t(index) < slots_.size() && bool(slots_[size_t(index)]);
}

// The text of a frame is the text of its slot 0; no slots or an empty slot 0 give an empty string.
std::u16string QuorOffsetContext::getEncodedValue() {
    if (slots_.empty() || !slots_[0]) return std::u16string();
    return mapper::values::EncodeReferent(QuorReferentPtr(slots_[0].get(), false));
}

// Covers empty slots too, so a plain frame can throw 2018 for a moniker listed here.
std::unique_ptr<MonikerEnum> QuorOffsetContext::getMonikers() {
    return std::make_unique<FrameMonikers>(int32_t(slots_.size()));
}

// Goes through getReferent, so in a plain frame a missing slot throws instead of counting as null.
bool QuorOffsetContext::isNull(const QuorMoniker& moniker) {
    return getReferent(moniker)->isNull();
}

bool QuorOffsetContext::isEmpty(const QuorMoniker& moniker) {
    return getReferent(moniker)->isEmpty();
}

// The first slot that both holds and owns the referent gives up ownership, and the caller must
// then see to its deletion. False means that no slot owned it and nothing changed.
bool QuorOffsetContext::releaseOwned(QuorReferent* referent) {
    for (auto& slot : slots_) {
        if (slot.get() == referent && slot.owns()) {
            slot.release();
            return true;
        }
    }
    return false;
}

QuorReferentPtr QuorTargetOffsetContext::getReferent(const QuorMoniker& moniker) {
    const int32_t index = moniker.getIndex();
    // Globals and filled slots take the base lookup, so only an absent, non-negative position is
    // created, which is what setReferent accepts.
    if (index < 0 || (size_t(index) < slots_.size() && slots_[size_t(index)]))
        return QuorOffsetContext::getReferent(moniker);
    // A missing child is created by the kind of step that asks for it.
    QuorReferent* child = nullptr;
    switch (moniker.getType()) {
    case 1:
        child = new QuorRefValue();
        break;
    case 2:
    case 4:
        // Child Item of frame Order is named Order.Item. It starts with one slot, the one
        // getEncodedValue reads.
        child = new QuorTargetOffsetContext(name_ + "." + moniker.getName(), 1);
        break;
    case 3:
        child = new QuorTargetIndexedCollection(name_ + moniker.getName() + "[]");
        break;
    default:
        // Type 0 addresses an existing position only; codes outside 0 to 4
        // name no kind of child, so nothing can be created for them either.
        throw QuorException(
            2031, ConcatUtf8(u"Invalid Index, when trying to retrieve ", moniker.getName()),
            ES_Error);
    }
    // The slot takes ownership first; the handle returned below is only borrowed from it.
    setReferent(index, QuorReferentPtr(child, true));
    return QuorReferentPtr(child, false);
}

// ---- local repeats ---------------------------------------------------------------

QuorIndexedCollection::QuorIndexedCollection(std::string name)
    : name_(std::move(name)), slots_(5) {}

QuorIndexedCollection::~QuorIndexedCollection() = default;

QuorReferentPtr QuorIndexedCollection::getReferent(int32_t index) {
    // The bound is count_, not the size of slots_, which has spare slots past the count, five of
    // them in a new collection. A gap below count_ throws as well.
    if (index >= 0 && index < count_ && slots_[size_t(index)])
        return QuorReferentPtr(slots_[size_t(index)].get(), false);
    throw QuorException(2017, u"Invalid Index", ES_Error);
}

// The item type is ignored because nothing is created here: asking for the position equal to the
// count throws 2017.
QuorReferentPtr QuorIndexedCollection::itemAt(int32_t index, int32_t) {
    return getReferent(index);
}

QuorValueObject QuorIndexedCollection::getValue(int32_t index) {
    QuorReferentPtr r = getReferent(index);
    QuorRef* value = AsValue(r);
    return value ? value->getValue() : QuorValueObject();
}

// Storing at 5 in a new collection sets count_ to 6 and grows the 5 slots to 10. Positions 0 to 4
// then count as items, but getReferent throws for them until they are filled.
void QuorIndexedCollection::setReferent(int32_t index, QuorReferentPtr referent) {
    if (index < 0) throw QuorException(2017, u"Invalid Index", ES_Error);
    if (index >= count_) count_ = index + 1;
    // Grows to index + 5 slots; the vector below grows its storage
    // geometrically, so appending item by item stays linear overall.
    if (size_t(index) >= slots_.size()) slots_.resize(size_t(index) + 5);
    slots_[size_t(index)] = std::move(referent);
}

bool QuorIndexedCollection::isNull(int32_t index) {
    return getReferent(index)->isNull();
}

bool QuorIndexedCollection::isEmpty(int32_t index) {
    return getReferent(index)->isEmpty();
}

std::u16string QuorIndexedCollection::getEncodedValue() {
    throw QuorException(3999, u"Cannot call getEncodedValue on local repeat", ES_Error);
}

QuorReferentPtr QuorTargetIndexedCollection::itemAt(int32_t index, int32_t itemType) {
    if (index >= 0 && index < count_ && slots_[size_t(index)])
        return QuorReferentPtr(slots_[size_t(index)].get(), false);
    if (index < 0) throw QuorException(2017, u"Invalid Index", ES_Error);
    QuorReferent* item = nullptr;
    switch (itemType) {
    case 1:
        item = new QuorRefValue();
        break;
    case 2:
    case 4: {
        char suffix[16];
        // The largest index, 2147483647, takes 12 characters with its brackets plus the
        // terminator, so 16 bytes are enough.
        std::snprintf(suffix, sizeof suffix, "[%d]", int(index));
        item = new QuorTargetOffsetContext(name_ + suffix, 1);
        break;
    }
    case 3: {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "[%d]", int(index));
        item = new QuorTargetIndexedCollection(name_ + suffix);
        break;
    }
    default:
        // An item type that names no kind of item gives a null handle and leaves count_ unchanged.
        return QuorReferentPtr();
    }
    // This also raises count_, so the next append, which asks for the position equal to the count,
    // gets a new item.
    setReferent(index, QuorReferentPtr(item, true));
    return QuorReferentPtr(item, false);
}

} // namespace mapper::runtime
