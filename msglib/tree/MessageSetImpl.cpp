/*
 * Keeps an ordered, owned list of messages built from one set definition, either embedded through
 * an item of an enclosing message or standing alone with no parent and no separator list.
 * Appending and removing keep each message's stored index equal to its place in the list. Encoding
 * runs the messages in that order through the set's separator list, which holds both the output
 * text and the separators still waiting for text. Counting, checking, copying and deleting are
 * mostly passed on to the messages, with the set adding its own repeat limits and condition.
 */
#include "MessageSetImpl.h"

#include "TreeSupport.h"

#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/instances/ConditionEvaluation.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageImpl.h"

namespace msglib {

// A null item and an item without an embedded set both leave setDefn_ null, so one test rejects
// both.
MessageSetImpl::MessageSetImpl(const MessageItemDefn* item, SeparatorList* separators,
                               InternalElement* parent, int32_t index)
    : InternalElement(separators, parent, index), item_(item),
      setDefn_(item ? item->EmbeddedSet() : nullptr) {
    if (!setDefn_) throw BadParameter();
}

MessageSetImpl::MessageSetImpl(const MessageSetDefn* set)
    : InternalElement(nullptr, nullptr, 0), item_(nullptr), setDefn_(set) {
    if (!setDefn_) throw BadParameter();
}

MessageSetImpl::~MessageSetImpl() {
    // Tells the messages that name this set as parent that it is going. The loop walks namedBy_
    // itself, so ParentGone must not call back into NoLongerNamedBy, which would erase from the
    // vector during the walk.
    for (MessageImpl* copy : namedBy_)
        copy->ParentGone(this);
}

void MessageSetImpl::NamedAsParentBy(MessageImpl* copy) {
    namedBy_.push_back(copy);
}

void MessageSetImpl::NoLongerNamedBy(MessageImpl* copy) {
    // Removes every entry equal to copy; a pointer that is not listed changes nothing.
    namedBy_.erase(std::remove(namedBy_.begin(), namedBy_.end(), copy), namedBy_.end());
}

// ---- messages ----------------------------------------------------------------------------------

MessageElement* MessageSetImpl::AppendElement(const char* messageType) {
    if (!messageType) throw BadParameter();
    const std::string_view name(messageType);
    const MessageDefn* found = nullptr;
    // The exact name; of several definitions with it, the last.
    for (int32_t i = 0; i < setDefn_->MessageCount(); ++i)
        if (setDefn_->Message(i).Name().View() == name) found = &setDefn_->Message(i);
    // An unknown name throws before the set has been changed.
    if (!found) throw BadParameter();
    SeparatorList* enclosing =
        setDefn_->InitializeSeparatorsFromParent() ? separatorList_ : nullptr;
    // The index is the size before the append: with two messages present, the new one gets 2.
    messages_.push_back(
        std::make_unique<MessageImpl>(found, enclosing, this, int32_t(messages_.size())));
    SetModified(true);
    // The set keeps ownership. The pointer survives growth of the vector, which moves only the
    // unique_ptrs, but not removal of the message.
    return messages_.back().get();
}

void MessageSetImpl::RemoveAllElements() {
    messages_.clear();
    SetModified(true);
}

void MessageSetImpl::RemoveElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    messages_.erase(messages_.begin() + index);
    // The later messages move down: their paths name the new positions.
    for (size_t i = size_t(index); i < messages_.size(); ++i) {
        // Removing index 1 of four messages leaves the old 2 and 3 to be renumbered 1 and 2.
        messages_[i]->SetIndex(int32_t(i));
        messages_[i]->DropCachedPaths();
    }
    SetModified(true);
}

MessageElement* MessageSetImpl::GetElementByPath(const char* path) {
    if (!path) throw BadParameter();
    return LookUpOccurrence(path);
}

MessageElement* MessageSetImpl::GetElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    return messages_[size_t(index)].get();
}

bool MessageSetImpl::HasItem(int32_t index) {
    return index >= 0 && index < GetElementCount();
}

void MessageSetImpl::SetEmpty() {
    RemoveAllElements();
}

const char* MessageSetImpl::GetName() {
    return item_ ? item_->Name().Text() : setDefn_->Name().Text();
}

MessageElement* MessageSetImpl::GetParent() {
    return parent_;
}

void MessageSetImpl::SetBinaryValue(const void*, int32_t) {
    throw IllegalOperation();
}

int32_t MessageSetImpl::GetSegmentNumber() {
    throw IllegalOperation();
}

int32_t MessageSetImpl::GetSegmentNumberInMessage() {
    throw IllegalOperation();
}

ElementCollection MessageSetImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    return SelectOccurrences(selection);
}

ElementMetaData* MessageSetImpl::GetMetaData() {
    if (!item_) throw IllegalOperation();
    return const_cast<ElementMetaData*>(&item_->GetMetaData());
}

bool MessageSetImpl::GetUserData(const char16_t* key, std::u16string& out) {
    const MessageWarehouseDefn* warehouse = setDefn_->Warehouse();
    // Without a warehouse the result is false and out is left as it was.
    return warehouse && warehouse->LookUpUserData(key, setDefn_->UserData(), out);
}

// ---- text --------------------------------------------------------------------------------------

void MessageSetImpl::SetValue(const char16_t* text) {
    if (tree::TextLength(text) == 0)
        SetEmpty();
    else
        SetEncodedValue(text);
}

std::u16string MessageSetImpl::GetEncodedValue() {
    SeparatorList* list = separatorList_;
    // With no list there is nowhere to take set separators from, so the messages' texts are simply
    // joined.
    if (!list) {
        std::u16string out;
        for (auto& m : messages_)
            out += m->GetEncodedValue();
        return out;
    }
    if (!list->explicitOnly() && list->unresolved()) list->DefaultUnresolvedSeparators();
    // The buffer belongs to the list and outlives this call, so text and waiting separators from
    // earlier use must go before writing starts.
    list->Output().clear();
    list->ClearPendingSeparators();
    WriteStructure(list);
    return list->Output();
}

void MessageSetImpl::WriteStructure(SeparatorList* writer) {
    if (!writer) return;
    writer->WriteSeparator(SeparatorList::kBefore, v3SepMessage);
    for (size_t i = 0; i < messages_.size(); ++i) {
        // Goes by position, not by whether the earlier message wrote anything: of three messages,
        // the second and third each ask for it even if the second is empty.
        if (i > 0) writer->WriteSeparator(SeparatorList::kBetween, v3SepMessage);
        // Each message writes with its own list, straight into this output
        // after the stacked separators; a message that writes nothing takes
        // them out again, and they wait for the next one.
        MessageImpl& message = *messages_[i];
        if (message.GetSeparatorList() == writer) {
            const std::u16string text = message.GetEncodedValue();
            // Leaves before the flush, so the waiting separators stay pending for a later message.
            if (text.empty()) continue;
            writer->FlushPendingSeparators();
            writer->Output() += text;
            continue;
        }
        // The message shares the drain of this output: it hands on text
        // only once it has written some.
        std::u16string& out = writer->Output();
        SeparatorList::OutputDrain* drain = writer->Drain();
        // Buffer size alone cannot show whether the message wrote, since a drain may have taken
        // the text out meanwhile; the taken count covers that case.
        const size_t drained = drain ? drain->taken : 0;
        const size_t before = out.size();
        writer->WritePendingKept();
        const size_t start = out.size();
        message.AppendEncodedValue(out, drain);
        // For example, 10 characters plus 2 of separators give a start of 12. If the size is still
        // 12 and nothing was drained, the buffer is cut back to 10 and the separators remain
        // pending; otherwise they count as written and are cleared.
        if (out.size() == start && (drain ? drain->taken : 0) == drained)
            out.resize(before);
        else
            writer->ClearPendingSeparators();
        // Must follow the cut above, or separators just withdrawn could be handed on with the
        // output.
        writer->DrainOutput();
    }
    writer->WriteSeparator(SeparatorList::kAfter, v3SepMessage);
}

// ---- counts ------------------------------------------------------------------------------------

int32_t MessageSetImpl::CountByPath(const char* path, int32_t countKind) {
    return tree::CountOccurrences(*this, path, countKind);
}

// Adds up one counting method, given as a member pointer, over the direct messages; an empty set
// gives 0.
int32_t MessageSetImpl::Sum(int32_t (InternalElement::*count)()) {
    int32_t sum = 0;
    for (auto& m : messages_)
        sum += ((*m).*count)();
    return sum;
}

int32_t MessageSetImpl::GetSegmentCount() {
    return Sum(&InternalElement::GetSegmentCount);
}

int32_t MessageSetImpl::GetGroupCount() {
    return Sum(&InternalElement::GetGroupCount);
}

int32_t MessageSetImpl::GetMessageCount() {
    return Sum(&InternalElement::GetMessageCount);
}

// ---- copies, checks, paths -------------------------------------------------------------------

MessageElement* MessageSetImpl::Clone() {
    // The copy of a set inside a message may outlive the message: it writes
    // with lists of its own.
    auto lists =
        item_ ? CopyListChain(separatorList_) : std::vector<std::unique_ptr<SeparatorList>>();
    // The raw pointer stays valid when the vector is moved into the copy below, because the move
    // does not relocate the lists themselves.
    SeparatorList* list = lists.empty() ? nullptr : lists.front().get();
    // An embedded copy keeps the same parent and index, although it is not put into that parent.
    std::unique_ptr<MessageSetImpl> copy =
        item_ ? std::make_unique<MessageSetImpl>(item_, list, parent_, index_)
              : std::make_unique<MessageSetImpl>(setDefn_);
    for (auto& m : messages_)
        copy->messages_.emplace_back(static_cast<MessageImpl*>(m->CloneWithParent(copy.get())));
    // Hands the copied lists to the new set; left in the local vector, they would be destroyed on
    // return while the copy still pointed at them.
    if (item_) copy->StandApart(std::move(lists));
    return copy.release();
}

InternalElement* MessageSetImpl::CloneWithParent(InternalElement* newParent) {
    // Borrows the new parent's list instead of copying the chain as Clone does. A set without an
    // item ignores both list and parent, as its constructor takes neither.
    SeparatorList* list = newParent ? newParent->GetSeparatorList() : separatorList_;
    std::unique_ptr<MessageSetImpl> copy =
        item_ ? std::make_unique<MessageSetImpl>(item_, list, newParent, index_)
              : std::make_unique<MessageSetImpl>(setDefn_);
    for (auto& m : messages_)
        copy->messages_.emplace_back(static_cast<MessageImpl*>(m->CloneWithParent(copy.get())));
    return copy.release();
}

void MessageSetImpl::Validate(std::list<ValidationError>& errors) {
    tree::ValidateAlone(*this, errors);
}

void MessageSetImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    const int32_t count = GetElementCount();
    if (item_) {
        if (count < item_->MinRepeats())
            tree::AddCountFinding(errors, GetPath(), kNotEnoughMessages, count,
                                  item_->MinRepeats());
        // A maximum of 0 means no upper limit: with limits 2 and 0, one message is too few, while
        // fifty raise no finding.
        if (item_->MaxRepeats() != 0 && count > item_->MaxRepeats())
            tree::AddCountFinding(errors, GetPath(), kTooManyMessages, count, item_->MaxRepeats());
    }
    for (auto& m : messages_)
        m->ValidateInto(errors, separators);
    // Checked last and against the whole set, even when it holds no messages; a condition that
    // evaluates to false is the violation.
    if (item_ && item_->Condition() && !EvaluateCondition(*item_->Condition(), *this))
        tree::AddFinding(errors, GetPath(), kSituationalRuleViolated);
}

void MessageSetImpl::BuildPath(std::string& path) {
    AppendNamedStep(path, GetName());
}

void MessageSetImpl::DropCachedPaths() {
    // Message paths run through this set, so a change above it has to reach them too.
    for (auto& m : messages_)
        m->DropCachedPaths();
}

void MessageSetImpl::DeleteItems(ParseErrorMap* errors) {
    // Each message deals with its own items and the error map before the clear destroys it. Unlike
    // RemoveAllElements, this does not call SetModified.
    for (auto& m : messages_)
        m->DeleteItems(errors);
    messages_.clear();
}

} // namespace msglib
