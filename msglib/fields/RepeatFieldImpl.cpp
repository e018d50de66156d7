/*
 * Holds a repeated field as an ordered list of owned occurrences that share one field definition,
 * each built as a simple, composite, custom or array element. Reading cuts one token per
 * occurrence from the stream, appends an element and lets that element parse its own token;
 * writing walks the list in order, either between repeat separators or as a fixed layout padded to
 * the maximum. Where another field selects the type (data type 11), the resolved type of each
 * occurrence is registered in the segment's facts under the element's pointer, so an entry has to
 * go before its element does. Removing, emptying or reading occurrences also tells the parent, so
 * that fields whose type depends on this one can follow.
 */
#include "msglib/fields/RepeatFieldImpl.h"

#include "FieldSupport.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/fields/ArrayFieldImpl.h"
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

#include <algorithm>
#include <string_view>

namespace msglib {

using fields::Compared;
using fields::kEscapesKept;
using fields::kEscapesResolved;
using fields::LevelGuard;
using fields::LiftGuard;
using fields::TextLength;

namespace {

// Answers null for a plain custom type, so that the caller reads it like any simple value, without
// lifting separators.
const CustomDefn* LiftedCustom(const CustomDefn* custom) {
    return custom && !custom->IsPlain() ? custom : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

RepeatFieldImpl::RepeatFieldImpl(const MessageDefn* messageDefn, const FieldDefn* definition,
                                 SeparatorList* separators, int32_t levelKind,
                                 InternalElement* parent, int32_t index)
    : ItemListField(messageDefn, definition, separators, levelKind, parent, index) {
    // Finds out once whether the selector repeats.
    if (definition_->DataType() == 11 && definition_->Variable()) ResolveVariableType(0);
}

// The registered types are dropped while the occurrences still exist, because their pointers are
// the keys.
RepeatFieldImpl::~RepeatFieldImpl() {
    for (auto& o : items_)
        ForgetVariableType(o.get());
}

// Must run before the occurrence is destroyed. An entry left behind could be matched by a later
// element that happens to get the same address.
void RepeatFieldImpl::ForgetVariableType(InternalElement* occurrence) {
    if (definition_->DataType() != 11) return;
    if (FieldSegmentFacts* facts = Facts()) facts->RemoveVariableType(occurrence);
}

// ---------------------------------------------------------------------------
// Occurrences

std::unique_ptr<VariableFieldDefn> RepeatFieldImpl::ResolveVariableType(int32_t index) {
    // Works out the type for one occurrence from the current value of the selecting field. It
    // returns a copy that the caller owns, or null when the definition has no selectable type. As
    // a side effect it sets selectorRepeats_, which the constructor relies on when it calls this
    // and drops the result.
    const VariableFieldDefn* variable = definition_->Variable();
    if (definition_->DataType() != 11 || !variable) return nullptr;
    std::u16string value;
    const int32_t selector = variable->SelectorField();
    // A selector that is negative, past the parent's elements or equal to this field's own index
    // leaves the value empty, and the type is then resolved from empty text.
    if (parent_ && selector >= 0 && selector != index_ && selector < parent_->GetElementCount()) {
        if (parent_->IsRepeatingItem(selector)) selectorRepeats_ = true;
        // A selector without an element reads as empty and is not built:
        // two repeats that select each other's types must not build each
        // other without end.
        auto* element = parent_->HasItem(selector)
                            ? dynamic_cast<InternalElement*>(parent_->GetElementAt(selector))
                            : nullptr;
        // A repeating selector pairs by position: occurrence 2 here takes its type from occurrence
        // 2 there. If the selector has just two occurrences, index 2 is out of range and the value
        // stays empty.
        if (element && element->GetElementKind() == kRepeatElement) {
            if (index >= 0 && index < element->GetElementCount())
                value = element->GetElementAt(index)->GetValue();
        } else if (element) {
            value = element->GetValue();
        }
    }
    // The definition's own description is shared by every field built from it, so the type is
    // resolved on a copy.
    auto copy = variable->Clone();
    copy->ResolveType(value, definition_->OwnerSet());
    return copy;
}

// Builds an occurrence without storing or registering it. A caller that keeps the element passes
// `resolved` to receive the type description it must register; writing a blank passes nothing, and
// the description is discarded.
std::unique_ptr<InternalElement>
RepeatFieldImpl::CreateOccurrence(int32_t index, std::unique_ptr<VariableFieldDefn>* resolved) {
    const FieldDefn* field = definition_;
    SeparatorList* list = separatorList_;
    // Decided before the data type is looked at, so a composite definition never reaches the
    // switch.
    if (field->IsComposite())
        return std::make_unique<CompositeImpl>(messageDefn_, field, list, itemKind_, this, index);
    switch (field->DataType()) {
    case 11: {
        auto copy = ResolveVariableType(index);
        std::unique_ptr<InternalElement> out;
        // Without a description the occurrence is built as a simple field.
        const int32_t elementClass =
            copy ? copy->ResolvedElementClass() : int32_t(VariableFieldDefn::kSimpleElement);
        // The composite class alone is not enough, since the constructor needs the chosen
        // definition. If the kind or the target does not fit, the chain falls through to a simple
        // field.
        if (elementClass == VariableFieldDefn::kCompositeElement && copy &&
            copy->ResolvedKind() == VariableFieldDefn::kComposite && copy->ResolvedTarget())
            out = std::make_unique<CompositeImpl>(
                messageDefn_, field, list, itemKind_, this, index,
                static_cast<const CompositeDefn*>(copy->ResolvedTarget()));
        else if (elementClass == VariableFieldDefn::kCustomElement)
            out = std::make_unique<CustomFieldImpl>(messageDefn_, field, list, itemKind_, this,
                                                    index);
        else if (elementClass == VariableFieldDefn::kArrayElement)
            out =
                std::make_unique<ArrayFieldImpl>(messageDefn_, field, list, itemKind_, this, index);
        else
            out = std::make_unique<FieldImpl>(messageDefn_, field, list, itemKind_, this, index);
        // Handed over last, because the choices above still read from the copy.
        if (resolved) *resolved = std::move(copy);
        return out;
    }
    case 10:
        return std::make_unique<ArrayFieldImpl>(messageDefn_, field, list, itemKind_, this, index);
    // A plain custom type breaks out of the switch and is built as a simple field, matching how
    // its token is read.
    case 9:
        if (field->CustomType() && !field->CustomType()->IsPlain())
            return std::make_unique<CustomFieldImpl>(messageDefn_, field, list, itemKind_, this,
                                                     index);
        break;
    default:
        break;
    }
    return std::make_unique<FieldImpl>(messageDefn_, field, list, itemKind_, this, index);
}

void RepeatFieldImpl::AppendOccurrence(std::unique_ptr<InternalElement> occurrence,
                                       std::unique_ptr<VariableFieldDefn> resolved) {
    // Taken before the move empties `occurrence`. The pointer stays valid as a key when the vector
    // grows, because the vector moves the owning pointers and not the elements.
    InternalElement* added = occurrence.get();
    items_.push_back(std::move(occurrence));
    // If no type was resolved, an unresolved copy of the definition's description is registered,
    // so the occurrence has an entry whenever the segment's facts exist.
    if (definition_->DataType() == 11 && definition_->Variable())
        if (FieldSegmentFacts* facts = Facts())
            facts->SetVariableType(added, resolved ? std::move(resolved)
                                                   : definition_->Variable()->Clone());
}

// The new occurrence takes the count before the append as its index: with three present it becomes
// index 3. The name argument is ignored, since occurrences share one definition.
MessageElement* RepeatFieldImpl::AppendElement(const char*) {
    const int32_t index = GetElementCount();
    std::unique_ptr<VariableFieldDefn> resolved;
    std::unique_ptr<InternalElement> occurrence;
    if (definition_->Flags() & FieldDefn::kTypedInstance)
        occurrence = CreateOccurrence(index, &resolved);
    else if (definition_->IsComposite())
        occurrence = std::make_unique<CompositeImpl>(messageDefn_, definition_, separatorList_,
                                                     itemKind_, this, index);
    else
        occurrence = std::make_unique<FieldImpl>(messageDefn_, definition_, separatorList_,
                                                 itemKind_, this, index);
    AppendOccurrence(std::move(occurrence), std::move(resolved));
    SetModified(true);
    return items_.back().get();
}

// Replaces an occurrence by a new element of the type that now applies to its index, carrying the
// value across as text.
void RepeatFieldImpl::RecreateOccurrence(int32_t index) {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    auto& slot = items_[size_t(index)];
    const std::u16string text = slot->GetValue();
    // The text has been saved and the entry is removed while the old pointer is still valid; only
    // then is the element destroyed.
    ForgetVariableType(slot.get());
    slot.reset();
    std::unique_ptr<VariableFieldDefn> resolved;
    slot = CreateOccurrence(index, &resolved);
    // The type is registered before the text is set, so the new element can already find it when
    // it takes the value.
    if (definition_->DataType() == 11 && definition_->Variable())
        if (FieldSegmentFacts* facts = Facts())
            facts->SetVariableType(slot.get(), resolved ? std::move(resolved)
                                                        : definition_->Variable()->Clone());
    // An occurrence that had no text stays as newly built, rather than being set to an empty
    // value.
    if (!text.empty()) slot->SetValue(text.c_str());
}

// Types are forgotten first, since clearing the list destroys the elements that serve as keys. The
// parent is told last, when the list is already empty.
void RepeatFieldImpl::RemoveAllElements() {
    for (auto& o : items_)
        ForgetVariableType(o.get());
    items_.clear();
    items_.shrink_to_fit();
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

// Throws BadParameter for an index outside the list and changes nothing in that case.
void RepeatFieldImpl::RemoveElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    ForgetVariableType(items_[size_t(index)].get());
    items_.erase(items_.begin() + index);
    // Later occurrences move down by one and must learn their new index. Removing index 1 of four
    // turns the old 2 and 3 into 1 and 2.
    for (int32_t i = index; i < GetElementCount(); ++i)
        items_[size_t(i)]->SetIndex(i);
    RefreshVariableFields(index, 1, 0);
    // With a repeating selector the type depends on the position, so an occurrence that moved may
    // now pair with a different selector value. Each one from the gap onwards is rebuilt, which
    // needs the new indexes set above.
    if (definition_->DataType() == 11 && !definition_->IsComposite())
        for (int32_t i = index; i < GetElementCount(); ++i)
            RecreateOccurrence(i);
    SetModified(true);
}

InternalElement* RepeatFieldImpl::GetOrCreateItem(int32_t index) {
    return static_cast<InternalElement*>(GetElementAt(index));
}

bool RepeatFieldImpl::HasItem(int32_t index) {
    return index >= 0 && index < GetElementCount() && items_[size_t(index)];
}

// ---------------------------------------------------------------------------
// Paths and collections

MessageElement* RepeatFieldImpl::GetElementByPath(const char* pathText) {
    if (!pathText) throw BadParameter();
    return LookUpOccurrence(pathText);
}

ElementCollection RepeatFieldImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    return SelectOccurrences(selection);
}

// ---------------------------------------------------------------------------
// Presence and values

void RepeatFieldImpl::SetEmpty() {
    RemoveAllElements();
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

// A Null repeat is one occurrence that is itself Null, not an empty list.
void RepeatFieldImpl::SetNull() {
    RemoveAllElements();
    AppendElement(nullptr)->SetNull();
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

// Replaces all occurrences by those read from the text and returns where reading stopped. Null
// counts as empty text, and parse findings are not passed on to the caller.
const char16_t* RepeatFieldImpl::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    SetEmpty();
    const char16_t* start = text ? text : u"";
    const size_t length = TextLength(start);
    // Without separators the text cannot be split: the field stays empty and the end of the text
    // is returned.
    if (!separatorList_) return start + length;
    StringParserStream stream(start, uint32_t(length));
    ParseErrorMap discarded;
    ParseFrom(&stream, &discarded);
    return stream.GetCurrent();
}

std::u16string RepeatFieldImpl::GetEncodedValue() {
    if (!separatorList_) return u"";
    // Writing adds to the list's output and changes its state, so it runs on a copy and leaves the
    // field's own list alone.
    SeparatorList copy(*separatorList_);
    copy.Reset(copy.explicitOnly(), true);
    FieldSegmentFacts* facts = Facts();
    const SegmentDefn* segment = facts ? facts->GetFieldSegmentDefn() : nullptr;
    // Separators may be defined by earlier fields of the segment, so the copy is first resolved up
    // to this field's place.
    if (segment) {
        const MessageSetDefn* set = messageDefn_ ? messageDefn_->OwnerSet() : segment->OwnerSet();
        ResolveSeparatorsUpTo(&copy, set, segment, IndexInSegment());
    }
    copy.FlushPendingSeparators();
    // Cleared after the flush and before the write, so that the result holds the text of this
    // field alone.
    copy.Output().clear();
    WriteField(GetElementCount() == 1, &copy);
    return copy.Output();
}

// ---------------------------------------------------------------------------
// Reading

bool RepeatFieldImpl::LevelKindActive(const SeparatorList* list) const {
    // Both parts matter: the item separator must belong to a level now in force and must also have
    // a defined value.
    const auto& levels = list->Levels();
    return std::find(levels.begin(), levels.end(), itemKind_) != levels.end() &&
           list->IsSeparatorDefined(itemKind_);
}

// Reads one token with the separators of a custom type lifted, so that they do not act as they
// normally would during this read. Without a custom type it is an ordinary read.
void RepeatFieldImpl::ReadLifted(ParserStream* in, std::u16string& out, int32_t maxLength,
                                 int32_t escapes, const CustomDefn* custom) {
    SeparatorList* list = separatorList_;
    if (!custom) {
        list->ReadToken(*in, out, maxLength, escapes, false);
        return;
    }
    // The guard lives until the end of the method, which limits the lift to this single token.
    LiftGuard lift(list, fields::LiftSeparators(list, custom));
    list->ReadToken(*in, out, maxLength, escapes, false);
}

// Cuts the token of an occurrence whose element does not exist yet, so the way to read it has to
// come from the definition or the selected type.
void RepeatFieldImpl::ReadTypedToken(ParserStream* in, std::u16string& out, int32_t maxLength,
                                     int32_t escapes, bool flat) {
    SeparatorList* list = separatorList_;
    switch (definition_->DataType()) {
    case 9:
        if (const CustomDefn* custom = LiftedCustom(definition_->CustomType()))
            ReadLifted(in, out, maxLength, escapes, custom);
        else
            list->ReadToken(*in, out, maxLength, escapes, flat);
        return;
    case 10:
        ReadLifted(in, out, maxLength, escapes, fields::LiftedItemType(definition_->ArrayType()));
        return;
    case 11: {
        std::unique_ptr<VariableFieldDefn> own;
        const VariableFieldDefn* v = nullptr;
        // With a repeating selector every occurrence may differ, so the type is resolved for the
        // one about to be added, whose index is the current count. Otherwise the type registered
        // for the whole repeat serves them all.
        if (selectorRepeats_) {
            own = ResolveVariableType(GetElementCount());
            v = own.get();
        } else if (FieldSegmentFacts* facts = Facts()) {
            v = facts->GetVariableType(this);
        }
        // Nothing is registered for the repeat, so the type is worked out from the selector
        // directly.
        if (!v) {
            own = ResolveVariableType(GetElementCount());
            v = own.get();
        }
        const int32_t kind = v ? v->ResolvedKind() : int32_t(VariableFieldDefn::kBasic);
        if (kind == VariableFieldDefn::kArray) {
            ReadLifted(in, out, maxLength, escapes,
                       fields::LiftedItemType(static_cast<const ArrayDefn*>(v->ResolvedTarget())));
        } else if (kind == VariableFieldDefn::kCustom) {
            // A custom value always reads lifted, plain or not.
            const auto* custom = static_cast<const CustomDefn*>(v->ResolvedTarget());
            ReadLifted(in, out, maxLength, escapes, custom);
        } else if (kind == VariableFieldDefn::kComposite) {
            // The composite parses this token again to find its components, so escapes must
            // survive the first read. Resolved now, an escaped separator would look like a real
            // one.
            list->ReadToken(*in, out, maxLength, kEscapesKept, false);
        } else {
            list->ReadToken(*in, out, maxLength, escapes, flat);
        }
        return;
    }
    default:
        list->ReadToken(*in, out, maxLength, escapes, flat);
        return;
    }
}

void RepeatFieldImpl::ReadOccurrenceText(ParserStream* in, std::u16string& out) {
    SeparatorList* list = separatorList_;
    const bool simple = !definition_->IsComposite();
    const MessageSetDefn* set = definition_->OwnerSet();
    const bool flat = simple && set && set->SeparatorOption();
    // When item separators are in force, the definition's maximum length is not used to cut the
    // token. In a fixed layout that length is what tells one occurrence from the next.
    const int32_t maxLength = LevelKindActive(list) ? 0 : definition_->MaxLength();
    const int32_t escapes = simple ? kEscapesResolved : kEscapesKept;
    if (definition_->Flags() & FieldDefn::kTypedInstance)
        ReadTypedToken(in, out, maxLength, escapes, flat);
    else
        list->ReadToken(*in, out, maxLength, escapes, flat);
}

// Adds occurrences to those already present; a caller that wants to replace them empties the field
// first, as SetEncodedValue does.
bool RepeatFieldImpl::ParseFrom(ParserStream* in, ParseErrorMap* errors) {
    SeparatorList* list = separatorList_;
    {
        // The repeat level is in force only inside this block, so it has ended before the parent
        // is told about the new values.
        list->PushLevel(v3SepRepeat, false);
        LevelGuard level(list);
        const int32_t crlfKind = list->crlfReplacementIndex();
        // Reads and appends in a fixed order: the token is cut while the count still equals the
        // new occurrence's index, then the element is added and parses the token from a stream of
        // its own. An empty token still adds an occurrence.
        auto readOne = [&](std::u16string& token) {
            token.clear();
            ReadOccurrenceText(in, token);
            auto* occurrence = static_cast<InternalElement*>(AppendElement(nullptr));
            StringParserStream stream(token);
            occurrence->ParseFrom(&stream, errors);
        };
        std::u16string token;
        if (list->IsSeparatorDefined(v3SepRepeat)) {
            const std::u16string separator = list->GetSeparatorSlot(v3SepRepeat);
            for (;;) {
                readOne(token);
                // If a line break stands in for the repeat separator, either text moves on to the
                // next occurrence.
                const bool consumed = crlfKind == v3SepRepeat
                                          ? in->ConsumeEither(separator, u"\r\n")
                                          : in->Consume(separator);
                if (!consumed) break;
                const auto& levels = list->Levels();
                const auto enclosingEnd = levels.end() - 1;
                // A line break after the separator ends the repeat if it stands for the separator
                // of an enclosing level. The last level is left out of the search because it is
                // the repeat's own.
                if (crlfKind >= 0 && in->LookingAt(u"\r\n")) {
                    if (std::find(levels.begin(), enclosingEnd, crlfKind) != enclosingEnd) break;
                    continue;
                }
                // A separator of a level in force directly after the repeat separator ends the
                // loop, so no empty occurrence is added for it.
                if (list->IsAtLevelSeparator(*in)) break;
            }
        } else if (definition_->MaxRepeats() > 0) {
            // A fixed layout has no separator to look for, so up to the maximum number of tokens
            // is read one after another. With a maximum of 3, the loop ends after three reads or
            // sooner at a level separator; at least one occurrence is added.
            for (int32_t n = 0; n < definition_->MaxRepeats(); ++n) {
                readOne(token);
                if (list->IsAtLevelSeparator(*in)) break;
            }
        } else {
            // No limit: every occurrence up to the separator of an enclosing
            // level is read. A read that takes nothing ends the loop, so
            // unreadable input cannot make it spin.
            while (!in->AtEnd() && !list->IsAtLevelSeparator(*in)) {
                // Unlike readOne, the token is checked before anything is appended, so this branch
                // can leave the field with no occurrence.
                token.clear();
                ReadOccurrenceText(in, token);
                if (token.empty()) break;
                auto* occurrence = static_cast<InternalElement*>(AppendElement(nullptr));
                StringParserStream stream(token);
                occurrence->ParseFrom(&stream, errors);
            }
        }
    }
    // Done once after all occurrences are in, rather than for each one, so dependent fields see
    // the complete list.
    RefreshVariableFields(-1, -1, 0);
    return true;
}

// ---------------------------------------------------------------------------
// Writing

void RepeatFieldImpl::WriteField(bool lastInSegment, SeparatorList* writer) {
    if (WriteNullMark(writer)) return;
    if (writer->IsSeparatorDefined(v3SepRepeat)) {
        // A required field without a value is written as its default text, with no repeat
        // separators around it.
        if (IsEmpty() && IsRequired()) {
            WriteText(writer, DefaultValueText());
            return;
        }
        const bool single = items_.size() == 1;
        writer->WriteSeparator(SeparatorList::kBefore, v3SepRepeat);
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i > 0) writer->WriteSeparator(SeparatorList::kBetween, v3SepRepeat);
            // An occurrence may count as last in the segment only if it is the sole one.
            items_[i]->WriteField(lastInSegment && single, writer);
        }
        writer->WriteSeparator(SeparatorList::kAfter, v3SepRepeat);
        return;
    }
    // Fixed layout: the occurrences one after another. Without a limit every
    // occurrence is written and nothing is padded.
    const int32_t limit = definition_->MaxRepeats();
    const int32_t count = GetElementCount();
    // With a maximum of 5 and three occurrences, three are written here and the loop below adds
    // blanks for indexes 3 and 4. With a maximum of 2, the third occurrence is not written. With
    // no maximum all three are, and the padding loop does not run.
    const int32_t written = limit > 0 ? std::min(count, limit) : count;
    for (int32_t i = 0; i < written; ++i)
        items_[size_t(i)]->WriteField(false, writer);
    // Each blank is built as a real occurrence of its index would be, so it takes up the space its
    // own type calls for. It is never added to the list, so writing does not change the count.
    for (int32_t i = written; i < limit; ++i) {
        std::unique_ptr<InternalElement> blank;
        if (definition_->Flags() & FieldDefn::kTypedInstance)
            blank = CreateOccurrence(i);
        else if (definition_->IsComposite())
            blank = std::make_unique<CompositeImpl>(messageDefn_, definition_, separatorList_,
                                                    itemKind_, this, i);
        else
            blank = std::make_unique<FieldImpl>(messageDefn_, definition_, separatorList_,
                                                itemKind_, this, i);
        blank->WriteField(false, writer);
    }
}

// ---------------------------------------------------------------------------
// Validation

void RepeatFieldImpl::Validate(std::list<ValidationError>& errors) {
    // Without separators nothing is checked, not even the counts. Otherwise the check works on a
    // copy, so the field's own list keeps its state.
    if (!separatorList_) return;
    SeparatorList copy(*separatorList_);
    ValidateInto(errors, &copy);
}

void RepeatFieldImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    const int32_t count = GetElementCount();
    if (count < definition_->MinRepeats())
        AddFinding(errors, kNotEnoughRepeats,
                   Compared(u"Not enough repeats: ", count, u" < ", definition_->MinRepeats()));
    // A maximum of 0 means no limit. With a maximum of 2, three occurrences give "Too many
    // repeats: 3 > 2".
    if (definition_->MaxRepeats() != 0 && count > definition_->MaxRepeats())
        AddFinding(errors, kTooManyRepeats,
                   Compared(u"Too many repeats: ", count, u" > ", definition_->MaxRepeats()));
    const int32_t current = separators->CurrentLevel();
    if (!separators->IsSeparatorDefined(v3SepRepeat) && current != v3SepNone &&
        separators->IsSeparatorDefined(kCurrentLevel) && !separators->LevelFixedWidth())
        AddFinding(errors, kRepeatSeparatorNotDefined,
                   u"Repeat separator not defined, only first will be output");
    for (auto& o : items_)
        o->ValidateInto(errors, separators);
}

// ---------------------------------------------------------------------------
// Type selectors and equations

void RepeatFieldImpl::RefreshVariableFields(int32_t fieldIndex, int32_t, int32_t count) {
    // Passes the news up only if this field selects the type of others. The parent gets this
    // field's index first and the occurrence index second; -1 is sent when the whole list changed.
    if ((definition_->Flags() & FieldDefn::kSelectsType) && parent_)
        parent_->RefreshVariableFields(index_, fieldIndex, count);
}

// An equation belongs to the field's position in the segment, so the occurrence index is ignored
// here and in the two methods below. Outside a segment there is no equation, the result is 0 and
// the text is empty.
bool RepeatFieldImpl::HasFieldEquation(int32_t) {
    const SegmentPlace place(this);
    return place.Segment() && place.Segment()->HasFieldEquation(place.IndexInSegment());
}

long double RepeatFieldImpl::EvaluateFieldEquation(int32_t) {
    const SegmentPlace place(this);
    return place.Segment() ? place.Segment()->EvaluateFieldEquation(place.IndexInSegment()) : 0;
}

void RepeatFieldImpl::GetFieldEquationText(std::u16string& out, int32_t) {
    const SegmentPlace place(this);
    if (place.Segment())
        place.Segment()->GetFieldEquationText(out, place.IndexInSegment());
    else
        out.clear();
}

void RepeatFieldImpl::RemoveParseErrors(ParseErrorMap* errors) {
    // Findings are stored per element, so the repeat's own entry and those of its occurrences are
    // removed separately.
    errors->Erase(this);
    for (auto& o : items_)
        o->RemoveParseErrors(errors);
}

// ---------------------------------------------------------------------------
// Cloning, metadata, user data

std::unique_ptr<ItemListField> RepeatFieldImpl::NewList(SeparatorList* separators,
                                                        InternalElement* parent) const {
    return std::make_unique<RepeatFieldImpl>(messageDefn_, definition_, separators, itemKind_,
                                             parent, index_);
}

// The cast relies on `list` having come from NewList, which builds this same class.
void RepeatFieldImpl::CopyItemsTo(ItemListField& list) const {
    auto& clone = static_cast<RepeatFieldImpl&>(list);
    FieldSegmentFacts* from = Facts();
    FieldSegmentFacts* to = clone.Facts();
    clone.items_.reserve(items_.size());
    for (auto& o : items_) {
        clone.items_.emplace_back(o->CloneWithParent(&clone));
        // Types are registered by element pointer, so the copied occurrence needs an entry under
        // its new address, with its own copy of the description. This takes facts on both sides;
        // otherwise the occurrences are copied without their types.
        if (from && to && definition_->DataType() == 11)
            if (const VariableFieldDefn* v = from->GetVariableType(o.get()))
                to->SetVariableType(clone.items_.back().get(), v->Clone());
    }
}

void RepeatFieldImpl::FillListMetaData(ElementMetaData& metaData) {
    if (definition_->IsComposite()) {
        metaData.metaType = 1;
        metaData.dataType = -1;
    } else {
        // The data type is not set here, so a simple field keeps whatever value the caller put
        // there.
        metaData.metaType = 0;
    }
    metaData.name = std::string(definition_->Name().View());
    metaData.minLength = definition_->MinLength();
    metaData.maxLength = definition_->MaxLength();
    metaData.minRepeat = definition_->MinRepeats();
    metaData.maxRepeat = definition_->MaxRepeats();
}

} // namespace msglib
