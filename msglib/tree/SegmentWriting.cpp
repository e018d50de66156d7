// Writing a segment through a separator list.

#include "msglib/tree/SegmentImpl.h"

#include "SegmentParts.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/DefinitionViews.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/fields/ArrayFieldImpl.h"
#include "msglib/fields/CompositeImpl.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/FieldListReading.h"
#include "msglib/fields/FullBuild.h"
#include "msglib/fields/RepeatFieldImpl.h"
#include "msglib/format/FieldValue.h"
#include "msglib/format/NumberText.h"
#include "msglib/instances/ConditionEvaluation.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/EquationEvaluation.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/instances/SyntaxRuleChecks.h"
#include "msglib/text/Exceptions.h"

#include "platform/text/text.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <span>
#include <string_view>

namespace msglib {

using fields::LevelGuard;

namespace {

// The one-byte separator `writer` parts the components of a composite of
// `composite` with, in a segment whose fields `fieldKind` parts, when it
// writes a composite kept as its token as those bytes: one character of a
// byte of its own, of a field level of its own, written between components
// only, no line end standing for it, no other separator starting with it,
// trailing empty components left out. -1 otherwise.
int32_t CopiedComponentSeparator(const SeparatorList& writer, const CompositeDefn& composite,
                                 int32_t fieldKind) {
    const int32_t own = composite.SeparatorKind();
    const int32_t kind = own == v3SepAuto ? fieldKind + 1 : own;
    if (kind <= fieldKind || kind > v3SepField5 || composite.FixedWidth() ||
        !writer.trimSegments() || !writer.IsSeparatorDefined(kind) ||
        writer.crlfReplacementIndex() == kind)
        return -1;
    const SeparatorImpl& slot = writer.Slot(kind);
    const int32_t flags = slot.definition ? slot.definition->Flags() : 0;
    if (slot.value.size() != 1 || slot.value[0] == 0 || slot.value[0] > 0xFF ||
        (slot.value[0] >= 0x80 && slot.value[0] < 0xA0) ||
        (flags & (SeparatorDefn::kBeforeElement | SeparatorDefn::kAfterLastElement)))
        return -1;
    for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
        const std::u16string& value = writer.Slot(k).value;
        if (k != kind && !value.empty() && value[0] == slot.value[0]) return -1;
    }
    return slot.value[0];
}

// True when the item's `settings` leave kept composite `index` of `kept`,
// kept as its token and written as its bytes without them, written so: no
// component up to the last one held counts at its place, and none left out
// before it is required there.
bool SettingsKeepCompositeBytes(const FieldDefn& field, const KeptFields& kept, int32_t index,
                                const SegmentFieldInstancesControl& settings) {
    const CompositeDefn& composite = *field.Composite();
    // The settings' answers for the components, kept with them, where they
    // are this composite's.
    const FieldInstancesControl::ComponentSettings* known = settings.ComponentsAt(index);
    if (known && known->composite != &composite) known = nullptr;
    int32_t next = 0;
    KeptFields::PackedComponent c;
    for (size_t at = 0; kept.NextComponent(index, at, c);) {
        // A component is asked by the path {field, component}.
        for (; next <= c.index; ++next) {
            const std::array<int32_t, 2> steps{index, next};
            if (composite.Field(next).OverridesEnabled() &&
                (known ? known->components[size_t(next)].countKind
                       : settings.GetCountKind(steps, 0)) != 0)
                return false;
            if (next < c.index && field.OverridesEnabled() &&
                (known ? known->components[size_t(next)].required
                       : settings.IsComponentRequired(std::span(&index, 1), next)))
                return false;
        }
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// Writing and validation

bool SegmentImpl::OpenForOutput(SeparatorList* list) {
    const std::string name(Definition()->Name().View());
    const MessageSetDefn* set = messageDefn_ ? messageDefn_->OwnerSet() : GetMessageSetDefn();
    if (!list->explicitOnly()) list->DefaultSeparatorsBeforeSegment(set, messageDefn_, name);
    const bool required = ItemDefinition() && ItemDefinition()->IsRequired();
    if (!required && IsEmpty()) {
        if (list->explicitOnly()) {
            if (list->unresolved()) list->DefaultSeparatorsOfField(Definition()->Name());
        } else {
            list->RestoreSlots();
        }
        return true;
    }
    return false;
}

void SegmentImpl::CloseForOutput(SeparatorList* list) {
    if (list->explicitOnly()) {
        if (list->unresolved()) list->DefaultSeparatorsOfField(Definition()->Name());
    } else {
        list->RestoreSlots();
    }
}
bool SegmentImpl::WritePendingField(int32_t index, bool trimmable, SeparatorList* writer) {
    if (!IsPending(index)) return false;
    const KeptFieldPlace place = PendingPlace(index);
    bool written = false;
    if (pending_.IsComposite(index)) {
        // One look at the components tells whether the composite needs its
        // element and, if not, writes it.
        writer->currentFieldRequired = PendingRequiredForWriting(index);
        switch (
            CompositeImpl::WriteKeptText(place, pending_, GetFieldInstances(), trimmable, writer)) {
        case CompositeImpl::KeptTextWrite::kWritten:
            return true;
        case CompositeImpl::KeptTextWrite::kRewrites:
            MakePendingField(index);
            return false;
        case CompositeImpl::KeptTextWrite::kByElement:
            break;
        }
    } else {
        if (pending_.RewritesOnRead(place, PendingCountKind(index))) {
            MakePendingField(index);
            return false;
        }
        const bool required = PendingRequiredForWriting(index);
        writer->currentFieldRequired = required;
        if (IsKeptVariable(index)) {
            KeptVariableType type;
            ResolveKeptType(*place.field, type);
            written = FieldImpl::WriteKept(*place.field, type.baseType, pending_.Text(index),
                                           pending_.Null(index), required, trimmable, writer,
                                           PendingFormatter(index, type.baseType), type.custom);
        } else {
            written = pending_.Write(place, required, trimmable, writer,
                                     PendingFormatter(index, PendingBaseType(index)));
        }
    }
    if (!written)
        WithStandIn(index, true, [&](InternalElement& e) {
            e.WriteField(trimmable, writer);
            return 0;
        });
    return true;
}

bool SegmentImpl::WriteAsRead(SeparatorList* writer) {
    // Anything made or changed since the read goes field by field.
    if (readLength_ == 0 || (side_ && (side_->fields || side_->variable))) return false;
    const char* read = pending_.Input();
    const MessageSetDefn* set = GetMessageSetDefn();
    const bool trim = set ? set->TrimSegments() : writer->trimSegments();
    const int32_t separator = segment_parts::CopiedFieldSeparator(*writer);
    if (!trim || separator < 0 || fieldKind_ != v3SepField1 || Definition()->FixedWidth())
        return false;
    // The separators in force now part the bytes as they did when read: the
    // field separator is the one read, and no value holds another.
    const size_t tagLength = Definition()->Tag().View().size();
    if (tagLength >= readLength_ || segment_parts::WidenByte(read[tagLength]) != separator)
        return false;
    // The writer writes the fields read and no other: none it would add (a
    // required one), none whose value a count rewrites. A composite read
    // was kept as its token, its components parted by the holder's split
    // byte: the writer parts them by that byte alone.
    const int32_t count = GetElementCount();
    const int32_t split = pending_.SplitByte();
    const SegmentFieldInstancesControl* settings = GetFieldInstances();
    // The item's settings keep what they answer for each field of this
    // definition: with no field made, a field not kept is asked as its
    // place gives it, as a kept one is.
    const uint8_t* marks =
        settings && settings->Fields() == Definition()->Fields() && count <= settings->FieldCount()
            ? settings->PlaceMarks()
            : nullptr;
    for (int32_t j = 0; j < count; ++j) {
        if (IsPending(j)) {
            if (marks ? (marks[j] & FieldInstancesControl::kCountsAtPlace) != 0
                      : PendingCountKind(j) != 0)
                return false;
            if (!pending_.IsComposite(j)) continue;
            const FieldDefn& field = Definition()->Field(j);
            if (!pending_.IsCompositeToken(j) ||
                CopiedComponentSeparator(*writer, *field.Composite(), fieldKind_) != split ||
                (settings && !SettingsKeepCompositeBytes(field, pending_, j, *settings)))
                return false;
        } else if (marks ? (marks[j] & FieldInstancesControl::kRequiredAtPlace) != 0
                         : RequiredForWriting(j)) {
            return false;
        }
    }
    const std::bitset<256>& separatorBytes = segment_parts::SeparatorBytes(*writer);
    // Read through the list's const side: taking a slot to change would
    // mark what the list works out from its slots stale for every segment.
    const SeparatorList& slots = *writer;
    if (slots.OtherKindBeginsWith(v3SepField1, char16_t(separator))) return false;
    const unsigned char separatorByte = static_cast<unsigned char>(read[tagLength]);
    // Whether any byte is above ASCII, told on the way: without one, each
    // byte is its own character.
    unsigned char all = 0;
    for (uint32_t k = 0; k < tagLength; ++k)
        all = static_cast<unsigned char>(all | static_cast<unsigned char>(read[k]));
    for (uint32_t k = uint32_t(tagLength); k < readLength_; ++k) {
        const auto byte = static_cast<unsigned char>(read[k]);
        all = static_cast<unsigned char>(all | byte);
        if (byte != separatorByte && byte != split && separatorBytes[byte]) return false;
    }

    writer->WriteSeparator(SeparatorList::kBefore, kCurrentLevel);
    writer->FlushPendingSeparators();
    writer->AppendBytes(std::string_view(read, readLength_), all < 0x80);
    writer->currentFieldRequired = true;
    writer->WriteSeparator(SeparatorList::kClosing, kCurrentLevel);
    CloseForOutput(writer);
    return true;
}

void SegmentImpl::WriteStructure(SeparatorList* writer) {
    if (OpenForOutput(writer)) return;
    if (WriteAsRead(writer)) return;
    const MessageSetDefn* set = GetMessageSetDefn();
    const bool trim = set ? set->TrimSegments() : writer->trimSegments();
    const bool writeAll = Definition()->FixedWidth() || !writer->IsSeparatorDefined(kCurrentLevel);
    writer->WriteSeparator(SeparatorList::kBefore, kCurrentLevel);
    if (!Definition()->Tag().Empty()) {
        writer->FlushPendingSeparators();
        writer->Output() += Definition()->Tag().View();
    }
    OpenLevel(writer);
    {
        LevelGuard level(writer);
        if (writer->unresolved())
            writer->AppendValue(writer->ComposeLeadingSeparators(Definition()->Name()), "");

        const int32_t count = GetElementCount();
        int32_t last = -1;
        if (writeAll) {
            last = count - 1;
        } else {
            for (int32_t j = count - 1; j >= 0; --j) {
                InternalElement* e = FieldElement(j);
                const bool filled = IsPending(j) ? !PendingEmpty(j) : (e && !e->IsEmpty());
                if (filled || RequiredForWriting(j)) {
                    last = j;
                    break;
                }
            }
        }
        bool pad = !writer->IsSeparatorDefined(kCurrentLevel) || writer->LevelFixedWidth();
        writer->WriteSeparator(SeparatorList::kBefore, kCurrentLevel);
        for (int32_t j = 0; j <= last; ++j) {
            if (j > 0) writer->WriteSeparator(SeparatorList::kBetween, kCurrentLevel);
            if (WritePendingField(j, !writeAll || (j == last && trim), writer)) continue;
            const bool required = RequiredForWriting(j);
            writer->currentFieldRequired = required;
            if (InternalElement* e = FieldElement(j)) {
                e->WriteField(!writeAll || (j == last && trim), writer);
            } else if (required || pad) {
                TemporaryField(j)->WriteField(!writeAll, writer);
                if (pad && !writeAll && writer->IsSeparatorDefined(kCurrentLevel) &&
                    !writer->LevelFixedWidth())
                    pad = false;
            }
        }
        if (!trim)
            for (int32_t k = last < 0 ? 1 : last + 1; k < count; ++k)
                writer->WriteSeparator(SeparatorList::kBetween, kCurrentLevel);
        writer->ReserveAndFlushPending();
        writer->WriteSeparator(SeparatorList::kAfter, kCurrentLevel);

        if (writer->unresolved())
            writer->AppendValue(writer->ComposeTrailingSeparators(Definition()->Name()), "");
    }
    writer->currentFieldRequired = true;
    writer->WriteSeparator(SeparatorList::kClosing, kCurrentLevel);
    CloseForOutput(writer);
}

std::u16string SegmentImpl::GetEncodedValue() {
    if (!separatorList_) return u"";
    // A private copy: the message's own list and output stay as they are.
    SeparatorList copy(*separatorList_);
    copy.Reset(true, true);
    const MessageSetDefn* set = messageDefn_ ? messageDefn_->OwnerSet() : GetMessageSetDefn();
    ResolveSeparatorsUpTo(&copy, set, Definition(), -1);
    copy.Output().clear();
    WriteStructure(&copy);
    return copy.Output();
}

} // namespace msglib
