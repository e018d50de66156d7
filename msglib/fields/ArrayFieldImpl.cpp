#include "msglib/fields/ArrayFieldImpl.h"

#include "FieldSupport.h"

#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/fields/CompositeImpl.h"
#include "msglib/fields/FieldImpl.h"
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

std::vector<std::string> HeaderItems(const MessageDefn* message) {
    const MessageSetDefn* set = message ? message->OwnerSet() : nullptr;
    if (!set) return {};
    return HeaderItemNames(*set, *message);
}

// An item index in brackets, read as a C long would be: an index too large
// for 32 bits saturates and so names no item, never a wrapped-around one.
int32_t ReadIndex(std::string_view digits) {
    std::u16string wide(digits.begin(), digits.end());
    int32_t value = 0;
    ReadCLong(wide, value);
    return value;
}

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
    : FieldPlaceElement(messageDefn, definition, separators, parent, index),
      separatorKind_(separatorKind) {}

ArrayFieldImpl::~ArrayFieldImpl() = default;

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
    const int32_t index = int32_t(items_.size());
    std::unique_ptr<InternalElement> item;
    if (definition_->IsComposite()) {
        item = std::make_unique<CompositeImpl>(messageDefn_, definition_, separatorList_,
                                               separatorKind_, this, index);
    } else {
        const ArrayDefn* array = GetArrayDefn();
        const bool custom = (definition_->Flags() & FieldDefn::kTypedInstance) && array &&
                            array->DataType() == 9 && array->CustomType() &&
                            !array->CustomType()->IsPlain();
        if (custom)
            item = std::make_unique<CustomFieldImpl>(messageDefn_, definition_, separatorList_,
                                                     separatorKind_, this, index);
        else
            item = std::make_unique<FieldImpl>(messageDefn_, definition_, separatorList_,
                                               separatorKind_, this, index);
    }
    items_.push_back(std::move(item));
    SetModified(true);
    return items_.back().get();
}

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
    for (int32_t i = index; i < GetElementCount(); ++i)
        items_[size_t(i)]->SetIndex(i);
    SetModified(true);
}

MessageElement* ArrayFieldImpl::GetElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    return items_[size_t(index)].get();
}

bool ArrayFieldImpl::HasItem(int32_t index) {
    return index >= 0 && index < GetElementCount();
}

// ---------------------------------------------------------------------------
// Unsupported operations

void ArrayFieldImpl::SetBinaryValue(const void*, int32_t) {
    throw IllegalOperation();
}
const void* ArrayFieldImpl::GetBinaryValue(int32_t*) {
    throw IllegalOperation();
}

// ---------------------------------------------------------------------------
// Paths and collections

MessageElement* ArrayFieldImpl::GetElementByPath(const char* pathText) {
    if (!pathText) throw BadParameter();
    std::string rest;
    if (parent_ && path::StartsWithParentKeyword(pathText, rest))
        return rest.empty() ? static_cast<MessageElement*>(parent_)
                            : parent_->GetElementByPath(rest.c_str());
    const Bracketed step = SplitBracketed(pathText);
    if (step.head.find_first_not_of("0123456789") != std::string::npos) throw BadParameter();
    MessageElement* item = GetElementAt(ReadIndex(step.head));
    return step.hasRest ? item->GetElementByPath(step.rest.c_str()) : item;
}

ElementCollection ArrayFieldImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    const Bracketed step = SplitBracketed(selection);
    ElementCollection out;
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

void ArrayFieldImpl::BuildPath(std::string& path) {
    AppendNamedStep(path, definition_->Name().View());
}

void ArrayFieldImpl::BuildNumericalPath(std::string& path) {
    AppendRepeatNumericalStep(path);
}

// ---------------------------------------------------------------------------
// Presence and values

void ArrayFieldImpl::SetEmpty() {
    items_.clear();
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

bool ArrayFieldImpl::IsEmpty() {
    for (auto& item : items_)
        if (!item->IsEmpty()) return false;
    return true;
}

void ArrayFieldImpl::SetNull() {
    SetEmpty();
    AppendElement(nullptr)->SetNull();
    SetModified(true);
}

bool ArrayFieldImpl::IsNull() {
    return items_.size() == 1 && items_[0]->IsNull();
}

void ArrayFieldImpl::SetValue(const char16_t* text) {
    if (TextLength(text) == 0)
        SetEmpty();
    else
        SetEncodedValue(text);
}

const char16_t* ArrayFieldImpl::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    SetEmpty();
    const char16_t* start = text ? text : u"";
    const size_t length = TextLength(start);
    StringParserStream stream(start, uint32_t(length));
    ParseErrorMap discarded;
    ParseFrom(&stream, &discarded);
    return stream.GetCurrent();
}

std::u16string ArrayFieldImpl::GetEncodedValue() {
    if (!separatorList_) return u"";
    SeparatorList copy(*separatorList_);
    copy.Reset(copy.explicitOnly(), true);
    FieldSegmentFacts* facts = Facts();
    const SegmentDefn* segment = facts ? facts->GetFieldSegmentDefn() : nullptr;
    if (segment) {
        std::string segmentName(segment->Name().View());
        ResolveSeparatorsUpTo(&copy, HeaderItems(messageDefn_), &segmentName, FieldNames(*segment),
                              indexInSegment_);
    }
    copy.FlushPendingSeparators();
    copy.Output().clear();
    WriteField(GetElementCount() == 1, &copy);
    return copy.Output();
}

// ---------------------------------------------------------------------------
// Reading and writing

bool ArrayFieldImpl::ParseFrom(ParserStream* in, ParseErrorMap* errors) {
    const std::u16string text = in->ReadRest();
    const std::u16string separators = SeparatorText(separatorList_);
    // Every character of the separator text splits on its own; runs of them
    // count as one and empty tokens are dropped.
    size_t start = 0;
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
    if (IsNull() && writer->IsSeparatorDefined(v3SepNull)) {
        const std::u16string& text = writer->GetSeparatorSlot(v3SepNull);
        if (!text.empty()) {
            writer->FlushPendingSeparators();
            writer->Output() += text;
        }
        return;
    }
    const std::u16string separator = SeparatorText(writer);
    if (IsEmpty() && IsRequired()) {
        const std::u16string value = GetDefaultValue().ToWString();
        if (!value.empty()) {
            writer->FlushPendingSeparators();
            writer->Output() += value;
        }
        return;
    }
    const bool itemTrimmable = trimmable && items_.size() == 1;
    for (size_t i = 0; i < items_.size(); ++i) {
        // The separator text goes in directly, never through the pending
        // separators of the levels.
        if (i > 0 && !separator.empty()) {
            writer->FlushPendingSeparators();
            writer->Output() += separator;
        }
        items_[i]->WriteField(itemTrimmable, writer);
    }
}

// ---------------------------------------------------------------------------
// Validation

void ArrayFieldImpl::Validate(std::list<ValidationError>& errors) {
    if (!separatorList_) return;
    SeparatorList copy(*separatorList_);
    copy.LoadSeparatorsFor(copy.explicitOnly(), this);
    FieldSegmentFacts* facts = Facts();
    const SegmentDefn* segment = facts ? facts->GetFieldSegmentDefn() : nullptr;
    if (segment) DefaultSeparatorsBefore(&copy, HeaderItems(messageDefn_), segment->Name().View());
    ValidateInto(errors, &copy);
}

void ArrayFieldImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    const int32_t count = GetElementCount();
    auto add = [&](int32_t number, std::u16string text) {
        errors.emplace_back(GetPath(), std::move(text), number, GetSegmentNumber(),
                            GetNumericalPath());
    };
    if (count < definition_->MinLength())
        add(kArrayTooFewItems, Compared(u"Array has Less than Minimum Items: ", count, u" < ",
                                        definition_->MinLength()));
    if (definition_->MaxLength() != 0 && count > definition_->MaxLength())
        add(kArrayTooManyItems, Compared(u"Array has More than Maximum Items: ", count, u" > ",
                                         definition_->MaxLength()));
    const ArrayDefn* array = GetArrayDefn();
    if (!array || !array->HasSeparator())
        add(kArraySeparatorNotDefined, u"Array separator not defined, only first will be output");
    for (auto& item : items_)
        item->ValidateInto(errors, separators);
}

// ---------------------------------------------------------------------------
// Type selectors, cloning, metadata

void ArrayFieldImpl::RefreshVariableFields(int32_t fieldIndex, int32_t, int32_t) {
    if ((definition_->Flags() & FieldDefn::kTypeSelector) && parent_)
        parent_->RefreshVariableFields(index_, fieldIndex, 0);
}

void ArrayFieldImpl::CopyItemsTo(ArrayFieldImpl& clone) const {
    clone.items_.reserve(items_.size());
    for (auto& item : items_)
        clone.items_.emplace_back(item->CloneWithParent(&clone));
}

MessageElement* ArrayFieldImpl::Clone() {
    auto clone = std::make_unique<ArrayFieldImpl>(messageDefn_, definition_, separatorList_,
                                                  separatorKind_, parent_, index_);
    CopyItemsTo(*clone);
    return clone.release();
}

InternalElement* ArrayFieldImpl::CloneWithParent(InternalElement* newParent) {
    auto clone = std::make_unique<ArrayFieldImpl>(
        messageDefn_, definition_, newParent ? newParent->GetSeparatorList() : separatorList_,
        separatorKind_, newParent, index_);
    CopyItemsTo(*clone);
    return clone.release();
}

void ArrayFieldImpl::SetMessageDefn(const MessageDefn* message) {
    messageDefn_ = message;
    for (auto& item : items_)
        item->SetMessageDefn(message);
}

WCharString ArrayFieldImpl::GetDefaultValue() {
    if (!haveDefault_) {
        defaultValue_ = PlaceDefaultValue();
        haveDefault_ = true;
    }
    return defaultValue_;
}

ElementMetaData* ArrayFieldImpl::GetMetaData() {
    if (!metaData_) {
        metaData_ = std::make_unique<ElementMetaData>(definition_->GetMetaData());
        metaData_->childCount = 0;
        metaData_->required = IsRequired();
        const SegmentFieldInstancesControl* o = Overrides();
        metaData_->hidden = o ? o->IsHidden(indexPath_) : definition_->IsHidden();
        metaData_->choiceGroup = false;
    }
    metaData_->view = MetaDataView();
    return metaData_.get();
}

} // namespace msglib

namespace msglib {

void ArrayFieldImpl::DropCachedPaths() {
    for (auto& i : items_)
        if (i) i->DropCachedPaths();
}

} // namespace msglib
