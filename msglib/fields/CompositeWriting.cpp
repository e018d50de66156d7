// Writing a composite field, and a composite its segment keeps as text
// written straight from that text.
#include "msglib/fields/CompositeImpl.h"

#include "CompositeSupport.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/FieldListReading.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/SeparatorList.h"

#include <array>
#include <span>

namespace msglib {

using fields::ComponentKindOf;
using fields::ComponentsMayRewrite;
using fields::EnterComponentsOf;
using fields::KeptComponentPlace;
using fields::KeptComponentState;
using fields::KeptTextPlan;
using fields::kMaxComponentsWrittenFromText;
using fields::LevelGuard;

namespace {

// True when a composite written now writes every component, each filling its
// length: a fixed-width composite, one that may not be trimmed where its
// level has no separator, or one on a fixed-width level.
bool WritesFixed(const CompositeDefn& composite, bool trimmable, const SeparatorList* writer) {
    return composite.FixedWidth() ||
           ((writer->CurrentLevel() == v3SepNone || !writer->IsSeparatorDefined(kCurrentLevel)) &&
            !trimmable) ||
           writer->LevelFixedWidth();
}

// Writes components 0 to `last` of a composite of `count` at their own
// level, separated by `kind`: `write(k, placeRequired, pad)` writes
// component k, told whether the writer held the composite's place required
// and whether the level pads what is absent.
template <class Write>
void WriteComponentLevel(SeparatorList* writer, const CompositeDefn& composite, int32_t kind,
                         int32_t last, int32_t count, Write&& write) {
    const bool saved = writer->currentFieldRequired;
    writer->currentFieldRequired = true;
    EnterComponentsOf(writer, composite, kind);
    {
        LevelGuard level(writer);
        const bool pad = writer->CurrentLevel() == v3SepNone ||
                         !writer->IsSeparatorDefined(kCurrentLevel) || writer->LevelFixedWidth();
        writer->WriteSeparator(SeparatorList::kBefore, kCurrentLevel);
        for (int32_t k = 0; k <= last; ++k) {
            if (k > 0) writer->WriteSeparator(SeparatorList::kBetween, kCurrentLevel);
            write(k, saved, pad);
        }
        if (!writer->trimSegments())
            for (int32_t k = last + 1; k < count; ++k)
                writer->WriteSeparator(SeparatorList::kBetween, kCurrentLevel);
        writer->WriteSeparator(SeparatorList::kAfter, kCurrentLevel);
    }
    writer->currentFieldRequired = saved;
}

} // namespace

// ---------------------------------------------------------------------------
// Writing a composite kept as text by its segment

CompositeImpl::KeptTextWrite
CompositeImpl::WriteKeptText(const KeptFieldPlace& place, const KeptFields& holder,
                             const SegmentFieldInstancesControl* settings, bool trimmable,
                             SeparatorList* writer) {
    KeptTextPlan plan;
    const KeptTextWrite planned = PlanKeptText(place, holder, settings, trimmable, writer, plan);
    if (planned == KeptTextWrite::kWritten) WritePlannedKeptText(place, plan, trimmable, writer);
    return planned;
}

CompositeImpl::KeptTextWrite
CompositeImpl::PlanKeptText(const KeptFieldPlace& place, const KeptFields& holder,
                            const SegmentFieldInstancesControl* settings, bool trimmable,
                            const SeparatorList* writer, KeptTextPlan& plan) {
    const CompositeDefn& composite = *place.field->Composite();
    const int32_t count = composite.GetFieldCount();
    if (count > kMaxComponentsWrittenFromText || writer->unresolved())
        return KeptTextRewrites(place, holder, settings) ? KeptTextWrite::kRewrites
                                                         : KeptTextWrite::kByElement;
    const bool mayRewrite = ComponentsMayRewrite(holder, place.index, settings);
    auto& components = plan.components;
    plan.count = count;
    components.Reset(count);
    int32_t lastFilled = -1;
    bool byElement = false;
    KeptFields::PackedComponent c;
    for (size_t at = 0; holder.NextComponent(place.index, at, c);) {
        if (c.index >= count) {
            if (mayRewrite && c.normalizePending) return KeptTextWrite::kRewrites;
            byElement = true;
            continue;
        }
        components[size_t(c.index)] =
            KeptComponentState{c.text, true, c.null, c.normalizePending, false, 0, nullptr};
        if (c.null || !c.text.empty()) lastFilled = c.index;
    }
    // An empty or Null composite is left to its element: it shows its
    // required mark, message type or Null value.
    if (lastFilled < 0 || (lastFilled == 0 && components[0].null)) byElement = true;

    // As WriteField decides before it enters the components' level: with a
    // component filled, the last written is the last filled one.
    plan.fixed = WritesFixed(composite, trimmable, writer);
    plan.last = plan.fixed ? count - 1 : lastFilled;
    const int32_t last = plan.last;

    // Everything is decided before anything is written: a component that
    // rewrites its value when read makes the composite's element, and one
    // only its element can write leaves the whole composite to it.
    const FieldInstancesControl::ComponentSettings* kept =
        fields::KeptComponentSettings(place, settings);
    for (int32_t k = 0; k < count; ++k) {
        KeptComponentState& state = components[size_t(k)];
        const bool asked = mayRewrite && state.held;
        const bool written = !byElement && k <= last;
        if (!asked && !written) continue;
        const KeptComponentPlace component(place, settings, kept, k);
        // A component's element never computes an equation: only a
        // segment's fields have them.
        if (asked && (state.normalizePending || component.CountKind() != 0))
            return KeptTextWrite::kRewrites;
        if (!written) continue;
        const FieldDefn& field = component.Field();
        state.baseType = KeptFields::BaseTypeOf(field);
        if (state.held) {
            state.required = component.ReadRequired();
        } else {
            // An absent component's mark is the composite's to give.
            state.required = fields::AbsentComponentRequired(place, settings, kept, k);
            // Written in its place it would show its default or its count;
            // a variable-typed one is written as the type it resolves to.
            if (state.required || component.CountKind() != 0 || field.DataType() == 11) {
                byElement = true;
                continue;
            }
        }
        if (!FieldImpl::CanWriteKept(field, state.baseType, state.text.empty(), state.null,
                                     state.required, true, writer)) {
            byElement = true;
            continue;
        }
        // Only a number's text is formatted.
        if (state.baseType >= 0 && state.baseType <= 3) state.formatter = component.GetFormatter();
    }
    return byElement ? KeptTextWrite::kByElement : KeptTextWrite::kWritten;
}

void CompositeImpl::WritePlannedKeptText(const KeptFieldPlace& place, const KeptTextPlan& plan,
                                         bool trimmable, SeparatorList* writer) {
    const CompositeDefn& composite = *place.field->Composite();
    const int32_t last = plan.last;
    const bool fixed = plan.fixed;
    WriteComponentLevel(writer, composite, ComponentKindOf(composite, place.separatorKind), last,
                        plan.count, [&](int32_t k, bool placeRequired, bool pad) {
                            const KeptComponentState& state = plan.components[size_t(k)];
                            writer->currentFieldRequired = state.required && placeRequired;
                            if (!state.held && !pad) return;
                            FieldImpl::WriteKept(composite.Field(k), state.baseType, state.text,
                                                 state.null, state.required,
                                                 k < last ? false : !(fixed && !trimmable), writer,
                                                 state.formatter);
                        });
}

// ---------------------------------------------------------------------------
// Writing

bool CompositeImpl::IsMessageTypeField(std::u16string& value) {
    value.clear();
    const MessageSetDefn* set = definition_->OwnerSet();
    if (!set) return false;
    std::string path;
    BuildPath(path);
    const std::vector<CharString>& paths = set->MessageTypeFields();
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!MatchesPathTail(paths[i], path)) continue;
        size_t k = 0;
        for (const std::u16string& v : messageDefn_->TypeValues()) {
            if (k++ == i) {
                value = v;
                break;
            }
        }
        return true;
    }
    return false;
}

void CompositeImpl::WriteField(bool trimmable, SeparatorList* writer) {
    if (IsNull() && writer->IsSeparatorDefined(v3SepNull)) {
        const std::u16string& text = writer->GetSeparatorSlot(v3SepNull);
        if (!text.empty()) {
            writer->FlushPendingSeparators();
            writer->Output() += text;
        }
        return;
    }
    const bool fixed = WritesFixed(*compositeDefn_, trimmable, writer);
    if (!IsRequired() && IsEmpty() && !fixed) return;

    const int32_t count = GetElementCount();
    int32_t last = -1;
    bool anyValue = false;
    if (fixed) {
        last = count - 1;
    } else {
        int32_t requiredLast = -1;
        for (int32_t k = count - 1; k >= 0; --k) {
            if (ComponentFilled(k)) {
                last = k;
                anyValue = true;
                break;
            }
            if (requiredLast < 0 && IsComponentRequired(k)) requiredLast = k;
        }
        // A required component after the last non-empty one is not written.
        if (!anyValue) last = requiredLast;
    }
    if (fixed)
        for (int32_t k = 0; k < count && !anyValue; ++k)
            anyValue = ComponentFilled(k);

    if (!anyValue && !fixed) {
        if (!messageDefn_) return;
        std::u16string value;
        IsMessageTypeField(value);
        if (!value.empty()) {
            writer->currentFieldRequired = true;
            EnterComponentLevel(writer);
            LevelGuard level(writer);
            writer->WriteSeparator(SeparatorList::kBefore, kCurrentLevel);
            std::u16string text = writer->ExpandText(value.c_str(), int32_t(value.size()));
            if (!text.empty()) {
                writer->FlushPendingSeparators();
                writer->Output() += text;
            }
            writer->WriteSeparator(SeparatorList::kAfter, kCurrentLevel);
            return;
        }
        if (last < 0) return;
    }

    WriteComponentLevel(writer, *compositeDefn_, componentKind_, last, count,
                        [&](int32_t k, bool placeRequired, bool pad) {
                            const bool required = IsComponentRequired(k);
                            writer->currentFieldRequired = required && placeRequired;
                            const bool componentTrimmable =
                                k < last ? false : !(fixed && !trimmable);
                            MakeRewritingKeptComponent(k);
                            if (kept_.Holds(k)) {
                                // Straight from the kept text where it can be; `required` is
                                // what the stand-in's IsRequired answers at this place.
                                const KeptFieldPlace place = KeptPlace(k);
                                if (!kept_.Write(place, required, componentTrimmable, writer))
                                    kept_.WithStandIn(place, true, [&](FieldImpl& e) {
                                        e.WriteField(componentTrimmable, writer);
                                        return 0;
                                    });
                            } else if (InternalElement* c = components_[size_t(k)].get())
                                c->WriteField(componentTrimmable, writer);
                            else if (required || pad)
                                TemporaryComponent(k)->WriteField(componentTrimmable, writer);
                        });
}

} // namespace msglib
