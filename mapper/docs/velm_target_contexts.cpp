/*
 * Lets a mapping program build an output message by stepping through it. Steps resolve as on the
 * input side, but absent content is no error: indexing a collection appends items up to the index,
 * and naming a message in a set appends it. Values are assigned through cells that write to their
 * element when destroyed, while encoded text given to a context or collection is parsed at once.
 * BindMessageTargets registers the object through which the runtime delivers such text.
 */
#include "mapper/docs/velm_target_contexts.h"

#include "mapper/values/quor_exception.h"
#include "msglib/instances/MessageElement.h"
#include "msglib/text/Exceptions.h"
#include "velm_support.h"

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::QuorException;
using mapper::values::QuorMoniker;
using mapper::values::QuorReferentPtr;
using mapper::values::QuorValueObject;
using msglib::MessageElement;
using namespace velm;

namespace {

QuorReferentPtr Owned(mapper::values::QuorReferent* referent) {
    return QuorReferentPtr(referent, true);
}

// The child an output context hands out: no empty or null test, a message
// set that does not repeat as one message position.
QuorReferentPtr TargetChild(MessageElement* child) {
    const msglib::ElementMetaData& m = MetaOf(child);
    switch (child->GetNodeType()) {
    case msglib::v3Primitive:
        // The true argument makes the cell write an assigned value into the element when it is
        // destroyed.
        return Owned(new VelmRefValue(child, true));
    case msglib::v3Composite:
        if (m.metaType == kMetaField) return Owned(new VelmRefValue(child, true));
        return Owned(new VelmTargetOffsetContext(child));
    case msglib::v3MessageSet:
        // A set whose maxRepeat is not 1 needs an index step first, and its collection then hands
        // out the message positions.
        if (m.maxRepeat != 1) return Owned(new VelmTargetIndexedCollection(child));
        // A null message tells the new child that no message type has been chosen yet; an existing
        // first message fixes the type.
        return Owned(new VelmTargetMsgSetChild(
            child, child->GetElementCount() != 0 ? child->GetElementAt(0) : nullptr));
    default:
        // As on the input side, repetition is decided before the data type, so a repeating array
        // field is first a collection.
        if (m.metaType != kMetaField || m.maxRepeat != 1)
            return Owned(new VelmTargetIndexedCollection(child));
        if (m.dataType == kDataArray) return Owned(new VelmTargetArrayContext(child));
        if (m.dataType == kDataVariable) return Owned(new VelmRefValue(child, true));
        return Owned(new VelmTargetIndexedCollection(child));
    }
}

[[noreturn]] void ThrowUnknownTargetChild(const std::string& step, MessageElement* element) {
    throw QuorException(2507, ES_Error, u"Invalid Index when trying to retrieve %S from %S", step,
                        NameOf(element));
}

// Parses flat text into an output element; the rest it leaves is dropped.
void SetEncodedText(MessageElement* element, const std::u16string& text) {
    element->SetEncodedValue(text.c_str());
}

} // namespace

// ---- VelmTargetOffsetContext ---------------------------------------------------------

QuorReferentPtr VelmTargetOffsetContext::getReferent(const QuorMoniker& moniker) {
    MessageElement* child = FindByPath(element_, ElementPath(moniker));
    if (!child) ThrowUnknownTargetChild(moniker.getName(), element_);
    return TargetChild(child);
}

QuorReferentPtr VelmTargetOffsetContext::getReferent(int32_t position) {
    MessageElement* child = FindAt(element_, position);
    // A bad position and an unknown name share error 2507; the position is put into the text as
    // the step.
    if (!child) ThrowUnknownTargetChild(std::to_string(position), element_);
    return TargetChild(child);
}

void VelmTargetOffsetContext::setEncodedValue(const std::u16string& text) {
    SetEncodedText(element_, text);
}

// ---- VelmTargetIndexedCollection -----------------------------------------------------

QuorReferentPtr VelmTargetIndexedCollection::getReferent(int32_t index) {
    if (element_->GetNodeType() == msglib::v3MessageSet) {
        const int32_t count = element_->GetElementCount();
        // With two messages in the set, indexes 0 and 1 address them, 2 is the free position and 3
        // throws 2552. Nothing is appended here because the message type is still unknown.
        if (index > count)
            throw QuorException(2552, u"Can only append one message to a message set at a time",
                                ES_Error);
        // The next free position has no message until the program names one.
        MessageElement* message = index < count ? element_->GetElementAt(index) : nullptr;
        return Owned(new VelmTargetMsgSetChild(element_, message));
    }
    // Fills every gap up to the index: with one item present, index 3 appends three, giving
    // positions 1, 2 and 3. An index already in range appends nothing.
    for (int32_t count = element_->GetElementCount(); index >= count;) {
        element_->AppendElement(nullptr);
        // The count is read again after each append because an append may add nothing; without the
        // check below, the loop would then never end.
        const int32_t grown = element_->GetElementCount();
        // A repeat at its limit takes no more: the lookup below reports it.
        if (grown <= count) break;
        count = grown;
    }
    MessageElement* item = element_->GetElementAt(index);
    // A null item is reported as the same BadParameter the library throws for a bad position, so
    // callers meet one kind of failure.
    if (!item) throw msglib::BadParameter();
    return MakeItem(item, true);
}

void VelmTargetIndexedCollection::setEncodedValue(const std::u16string& text) {
    SetEncodedText(element_, text);
}

// ---- VelmTargetArrayContext ----------------------------------------------------------

QuorReferentPtr VelmTargetArrayContext::getReferent(const QuorMoniker& moniker) {
    if (!namesChildren(moniker))
        throw QuorException(2557, ES_Error, u"Invalid Index when trying to retrieve %S from %S",
                            moniker.getName(), getName());
    // Hands out the output collection, so an index past the end grows the array where the input
    // collection would throw 2501.
    return Owned(new VelmTargetIndexedCollection(element_));
}

// ---- VelmTargetMsgSetChild -----------------------------------------------------------

VelmTargetMsgSetChild::~VelmTargetMsgSetChild() = default;

std::string VelmTargetMsgSetChild::getName() const {
    // The set's name is used because there may be no message yet.
    return NameOf(set_);
}

bool VelmTargetMsgSetChild::isEmpty() const {
    return !message_ || message_->IsEmpty();
}

QuorReferentPtr VelmTargetMsgSetChild::getReferent(const QuorMoniker& moniker) {
    const std::string& name = moniker.getStoredName();
    // The first named step appends the message and so fixes its type. Asking for the same name
    // again reuses that message, while a different name throws 2554. The comparison is exact,
    // including case.
    if (!message_) {
        try {
            message_ = set_->AppendElement(name.c_str());
        } catch (const msglib::BadParameter&) {
            // After a failed append the position stays open, so a later step may still choose
            // another name.
            message_ = nullptr;
        }
        if (!message_)
            throw QuorException(2555, ES_Error,
                                u"Message \"%S\" could not be appended to the message set", name);
    } else if (NameOf(message_) != name) {
        throw QuorException(
            2554, ES_Error,
            u"Cannot change message type to \"%S\" because \"%S\" has already been selected", name,
            NameOf(message_));
    }
    return Owned(new VelmTargetOffsetContext(message_));
}

QuorValueObject VelmTargetMsgSetChild::getValue(const QuorMoniker& moniker) {
    return ValueOfChild(getReferent(moniker), moniker.getName(), getName());
}

void VelmTargetMsgSetChild::setReferent(const QuorMoniker&, QuorReferentPtr) {
    throw QuorException(2556, u"SetReferent Not Allowed", ES_Error);
}

void VelmTargetMsgSetChild::setReferent(int32_t, QuorReferentPtr) {
    throw QuorException(2556, u"SetReferent Not Allowed", ES_Error);
}

bool VelmTargetMsgSetChild::optionalFieldExists(const QuorMoniker& moniker) {
    // Until a message is chosen, any name could still be appended, so each one answers true;
    // afterwards only the chosen name does.
    return !message_ || moniker.getStoredName() == NameOf(message_);
}

std::u16string VelmTargetMsgSetChild::getEncodedValue() {
    return message_ ? message_->GetEncodedValue() : std::u16string();
}

std::unique_ptr<mapper::values::MonikerEnum> VelmTargetMsgSetChild::getMonikers() {
    // The message may be null here; the enumerator then has a limit of 0 and reports no elements.
    return std::make_unique<VelmOffsetContext::ContextMonikerEnum>(message_);
}

// The moniker is ignored: the answer is for the whole position, which is empty while no message is
// chosen.
bool VelmTargetMsgSetChild::isEmpty(const QuorMoniker&) {
    return isEmpty();
}

QuorReferentPtr VelmTargetMsgSetChild::getReferent(int32_t) {
    throw QuorException(2553, u"Cannot access message by index", ES_Error);
}

int32_t VelmTargetMsgSetChild::getChildCount() {
    // Counts the messages in the set, not the children of the chosen message.
    return set_->GetElementCount();
}

// ---- the set-encoded targets ---------------------------------------------------------

bool VelmMessageTargets::SetEncoded(mapper::values::QuorReferent& target,
                                    const std::u16string& text) {
    if (auto* value = dynamic_cast<VelmRefValue*>(&target)) {
        // A cell stores the text as a string value, so it reaches the element only when the cell
        // is destroyed. The context and collection cases below change their element immediately.
        value->setString(text);
        return true;
    }
    if (auto* context = dynamic_cast<VelmTargetOffsetContext*>(&target)) {
        context->setEncodedValue(text);
        return true;
    }
    if (auto* collection = dynamic_cast<VelmTargetIndexedCollection*>(&target)) {
        collection->setEncodedValue(text);
        return true;
    }
    // Any other kind of referent is left untouched, and false tells the caller that the text was
    // not taken.
    return false;
}

void BindMessageTargets() {
    // Static because the runtime is given the object's address and the object must outlive this
    // call. Calling the function again passes the same object.
    static VelmMessageTargets targets;
    mapper::runtime::SetMessageTargets(&targets);
}

} // namespace mapper::docs
