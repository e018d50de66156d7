/*
 * Implements a field whose text is a list of items split by separator characters. ParseFrom cuts
 * the text into tokens and has AppendElement make one item for each, while WriteField joins the
 * items again; both take the separator from SeparatorText, which depends on the array type found
 * by GetArrayDefn. Items share the array's own field definition and have the array as parent.
 * Changes to the list are passed to the parent through RefreshVariableFields when this field
 * selects the type of others.
 */
#include "msglib/fields/ArrayFieldImpl.h"

#include "FieldSupport.h"

#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/fields/CompositeImpl.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/FieldListReading.h"
#include "msglib/format/NumberText.h"
#include "msglib/instances/DefinitionSeparators.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"

#include <string_view>

namespace msglib {

using fields::Compared;
using fields::TextLength;

namespace {

// An item index in brackets, read as a C long would be: an index too large
// for 32 bits saturates and so names no item, never a wrapped-around one.
int32_t ReadIndex(std::string_view digits) {
    std::u16string wide(digits.begin(), digits.end());
    int32_t value = 0;
    ReadCLong(wide, value);
    return value;
}

// hasRest tells "[2]" from "[2].", where a rest follows but is empty.
struct Bracketed {
    std::string head;
    std::string rest;
    bool hasRest = false;
};

// "[head]" then, after the first "." or "/" behind the bracket, the rest.
Bracketed SplitBracketed(std::string_view text) {
    if (text.empty() || text[0] != '[') throw BadParameter();
    const size_t close = text.find(']');
    if (close == std::string_view::npos) throw BadParameter();
    Bracketed out;
    out.head = std::string(text.substr(1, close - 1));
    const size_t step = text.find_first_of("./", close + 1);
    if (step != std::string_view::npos) {
        out.rest = std::string(text.substr(step + 1));
        out.hasRest = true;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

ArrayFieldImpl::ArrayFieldImpl(const MessageDefn* messageDefn, const FieldDefn* definition,
                               SeparatorList* separators, int32_t separatorKind,
                               InternalElement* parent, int32_t index)
    : ItemListField(messageDefn, definition, separators, separatorKind, parent, index) {}

ArrayFieldImpl::~ArrayFieldImpl() = default;

// Type 10 names its array type in the definition. Type 11 depends on the message: the segment's
// facts tell what the field currently resolves to, and the cast of the target is valid only once
// the kind is known to be kArray. Callers must expect null.
const ArrayDefn* ArrayFieldImpl::GetArrayDefn() const {
    if (definition_->DataType() == 10) return definition_->ArrayType();
    if (definition_->DataType() != 11) return nullptr;
    FieldSegmentFacts* facts = Facts();
    const VariableFieldDefn* v =
        facts ? facts->GetVariableType(const_cast<ArrayFieldImpl*>(this)) : nullptr;
    if (v && v->ResolvedKind() == VariableFieldDefn::kArray)
        return static_cast<const ArrayDefn*>(v->ResolvedTarget());
    return nullptr;
}

// A separator kind of -1 means the array type carries its own text; any other kind is a slot in
// the list passed in. That list is the field's own when reading and the writer's when writing. An
// empty result means there is nothing to split at.
std::u16string ArrayFieldImpl::SeparatorText(const SeparatorList* list) const {
    const ArrayDefn* array = GetArrayDefn();
    if (!array) return {};
    if (array->SeparatorKind() == -1) return array->SeparatorText().ToWString();
    if (!list) return {};
    return list->GetSeparatorSlot(array->SeparatorKind());
}

// ---------------------------------------------------------------------------
// Items

MessageElement* ArrayFieldImpl::AppendElement(const char*) {
    // The index is taken before the item is added, so it equals the item's position. No maximum is
    // enforced here; ValidateInto reports too many items.
    const int32_t index = int32_t(items_.size());
    std::unique_ptr<InternalElement> item;
    if (definition_->IsComposite()) {
        item = std::make_unique<CompositeImpl>(messageDefn_, definition_, separatorList_, itemKind_,
                                               this, index);
    } else {
        const ArrayDefn* array = GetArrayDefn();
        const bool custom =
            (definition_->Flags() & FieldDefn::kTypedInstance) && fields::LiftedItemType(array);
        if (custom)
            item = std::make_unique<CustomFieldImpl>(messageDefn_, definition_, separatorList_,
                                                     itemKind_, this, index);
        else
            item = std::make_unique<FieldImpl>(messageDefn_, definition_, separatorList_, itemKind_,
                                               this, index);
    }
    items_.push_back(std::move(item));
    SetModified(true);
    return items_.back().get();
}

// The items are owned by the list, so element pointers handed out earlier dangle after this.
void ArrayFieldImpl::RemoveAllElements() {
    items_.clear();
    items_.shrink_to_fit();
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

void ArrayFieldImpl::RemoveElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    items_.erase(items_.begin() + index);
    RefreshVariableFields(index, -1, 0);
    // Items behind the gap move down one place and need their new index: removing item 1 of 4
    // turns items 2 and 3 into 1 and 2.
    for (int32_t i = index; i < GetElementCount(); ++i)
        items_[size_t(i)]->SetIndex(i);
    SetModified(true);
}

bool ArrayFieldImpl::HasItem(int32_t index) {
    return index >= 0 && index < GetElementCount();
}

// ---------------------------------------------------------------------------
// Paths and collections

MessageElement* ArrayFieldImpl::GetElementByPath(const char* pathText) {
    if (!pathText) throw BadParameter();
    std::string rest;
    // A parent step leaves the array, so it is tried before the text has to start with a bracket.
    if (parent_ && path::StartsWithParentKeyword(pathText, rest))
        return rest.empty() ? static_cast<MessageElement*>(parent_)
                            : parent_->GetElementByPath(rest.c_str());
    const Bracketed step = SplitBracketed(pathText);
    // Only digits may name a single item, which rules out "-1" and the star that
    // GetElementCollection accepts.
    if (step.head.find_first_not_of("0123456789") != std::string::npos) throw BadParameter();
    MessageElement* item = GetElementAt(ReadIndex(step.head));
    return step.hasRest ? item->GetElementByPath(step.rest.c_str()) : item;
}

ElementCollection ArrayFieldImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    const Bracketed step = SplitBracketed(selection);
    ElementCollection out;
    // With a star, "[*].Code" on three items joins the three collections in item order. The
    // collection refers to the items and does not own them.
    if (path::IsStar(step.head)) {
        for (auto& item : items_) {
            if (step.hasRest)
                out.AddAll(item->GetElementCollection(step.rest.c_str()));
            else
                out.Add(item.get());
        }
        return out;
    }
    MessageElement* item = GetElementAt(ReadIndex(step.head));
    if (step.hasRest) return item->GetElementCollection(step.rest.c_str());
    out.Add(item);
    return out;
}

// ---------------------------------------------------------------------------
// Presence and values

void ArrayFieldImpl::SetEmpty() {
    items_.clear();
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

// A Null array holds exactly one item, itself Null, whereas an empty one holds none. Emptying has
// to come first or it would drop the Null item.
void ArrayFieldImpl::SetNull() {
    SetEmpty();
    AppendElement(nullptr)->SetNull();
    SetModified(true);
}

const char16_t* ArrayFieldImpl::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    // ParseFrom appends to whatever is there, so the old items must go first. Null text counts as
    // empty, and parse errors are collected in a local map and dropped.
    SetEmpty();
    const char16_t* start = text ? text : u"";
    const size_t length = TextLength(start);
    StringParserStream stream(start, uint32_t(length));
    ParseErrorMap discarded;
    ParseFrom(&stream, &discarded);
    return stream.GetCurrent();
}

std::u16string ArrayFieldImpl::GetEncodedValue() {
    return EncodeInPlace(GetElementCount() == 1);
}

// ---------------------------------------------------------------------------
// Reading and writing

bool ArrayFieldImpl::ParseFrom(ParserStream* in, ParseErrorMap* errors) {
    // Everything left in the stream is taken, so the stream must end where this field ends.
    const std::u16string text = in->ReadRest();
    const std::u16string separators = SeparatorText(separatorList_);
    // Every character of the separator text splits on its own; runs of them
    // count as one and empty tokens are dropped.
    size_t start = 0;
    // With separators ",;" the text "a,;b" gives "a" from 0 to 1, an empty token at 2 that is
    // skipped, and "b" from 3, which becomes item 1. Without separators the whole text is one
    // item, and empty text adds none.
    while (start < text.size()) {
        size_t end = separators.empty() ? text.size() : text.find_first_of(separators, start);
        if (end == std::u16string::npos) end = text.size();
        if (end > start) {
            // The item reads a copy of its token, so the array's own
            // splitting goes on undisturbed.
            const std::u16string token = text.substr(start, end - start);
            StringParserStream stream(token);
            static_cast<InternalElement*>(AppendElement(nullptr))->ParseFrom(&stream, errors);
        }
        start = end + 1;
    }
    RefreshVariableFields(-1, -1, 0);
    return true;
}

void ArrayFieldImpl::WriteField(bool trimmable, SeparatorList* writer) {
    if (WriteNullMark(writer)) return;
    const std::u16string separator = SeparatorText(writer);
    // The default value replaces the items of a required but empty array.
    if (IsEmpty() && IsRequired()) {
        WriteText(writer, DefaultValueText());
        return;
    }
    // Items may be trimmed only when the caller allows it and there is just one.
    const bool itemTrimmable = trimmable && items_.size() == 1;
    for (size_t i = 0; i < items_.size(); ++i) {
        // The separator text goes in directly, never through the pending
        // separators of the levels.
        if (i > 0) WriteText(writer, separator);
        items_[i]->WriteField(itemTrimmable, writer);
    }
}

// ---------------------------------------------------------------------------
// Validation

void ArrayFieldImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    // The definition's lengths count items here, not characters, and a maximum of 0 means no upper
    // limit. The checks do not exclude each other, and the items are validated whatever was found.
    const int32_t count = GetElementCount();
    if (count < definition_->MinLength())
        AddFinding(errors, kArrayTooFewItems,
                   Compared(u"Array has Less than Minimum Items: ", count, u" < ",
                            definition_->MinLength()));
    if (definition_->MaxLength() != 0 && count > definition_->MaxLength())
        AddFinding(errors, kArrayTooManyItems,
                   Compared(u"Array has More than Maximum Items: ", count, u" > ",
                            definition_->MaxLength()));
    const ArrayDefn* array = GetArrayDefn();
    if (!array || !array->HasSeparator())
        AddFinding(errors, kArraySeparatorNotDefined,
                   u"Array separator not defined, only first will be output");
    for (auto& item : items_)
        item->ValidateInto(errors, separators);
}

// ---------------------------------------------------------------------------
// Type selectors, cloning, metadata

void ArrayFieldImpl::RefreshVariableFields(int32_t fieldIndex, int32_t, int32_t) {
    // The parent gets this array's index first and the item's second: removing item 2 from an
    // array at index 5 calls the parent with 5, 2, 0. An item index of -1 is passed when the whole
    // list changed.
    if ((definition_->Flags() & FieldDefn::kSelectsType) && parent_)
        parent_->RefreshVariableFields(index_, fieldIndex, 0);
}

// The new list has the same definition, item kind and index but takes the caller's separators and
// parent. Items are not copied here.
std::unique_ptr<ItemListField> ArrayFieldImpl::NewList(SeparatorList* separators,
                                                       InternalElement* parent) const {
    return std::make_unique<ArrayFieldImpl>(messageDefn_, definition_, separators, itemKind_,
                                            parent, index_);
}

} // namespace msglib
