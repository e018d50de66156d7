// Steps the files of a composite field share: the level of its components
// and what writing or checking a composite kept as text by its segment
// holds of each component.
#pragma once

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/instances/SeparatorList.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string_view>
#include <type_traits>

namespace msglib::fields {

// The separator kind between the components of `composite` when `outerKind`
// separates it from its siblings.
inline int32_t ComponentKindOf(const CompositeDefn& composite, int32_t outerKind) {
    const int32_t kind = composite.SeparatorKind();
    if (kind != v3SepAuto) return kind;
    if (outerKind == v3SepSegment) return v3SepField1;
    if (outerKind == v3SepRepeat) return v3SepField2;
    return outerKind + 1;
}

// Enters the level of a composite's components, separated by `kind`.
inline void EnterComponentsOf(SeparatorList* list, const CompositeDefn& composite, int32_t kind) {
    const std::u16string_view own =
        kind == kSegmentOwnSeparator ? composite.OwnSeparator().View() : std::u16string_view();
    list->PushLevel(kind, composite.FixedWidth() || list->LevelFixedWidth(), own);
}

// The settings the item's `settings` keep for the components of kept
// composite `place.index`, when they are the components of `place`'s
// composite; else null, and each is asked by its path.
inline const FieldInstancesControl::ComponentSettings*
KeptComponentSettings(const KeptFieldPlace& place, const SegmentFieldInstancesControl* settings) {
    if (!settings) return nullptr;
    const FieldInstancesControl::ComponentSettings* kept = settings->ComponentsAt(place.index);
    return kept && kept->composite == place.field->Composite() ? kept : nullptr;
}

// A component of a composite kept as text by its segment, seen from the
// item's settings as its element would see them: by the path {field,
// component}, and only where its definition has per-place settings.
class KeptComponentPlace {
public:
    KeptComponentPlace(const KeptFieldPlace& place, const SegmentFieldInstancesControl* settings,
                       int32_t index)
        : KeptComponentPlace(place, settings, KeptComponentSettings(place, settings), index) {}
    // With `kept`, what KeptComponentSettings gives for `place` and
    // `settings`, looked up once for all the components.
    KeptComponentPlace(const KeptFieldPlace& place, const SegmentFieldInstancesControl* settings,
                       const FieldInstancesControl::ComponentSettings* kept, int32_t index)
        : field_(place.field->Composite()->Field(index)),
          settings_(field_.OverridesEnabled() ? settings : nullptr),
          kept_(settings_ && kept ? &kept->components[size_t(index)] : nullptr), steps_{place.index,
                                                                                        index} {}

    const FieldDefn& Field() const { return field_; }
    int32_t CountKind() const {
        if (kept_) return kept_->countKind;
        return settings_ ? settings_->GetCountKind(steps_, 0) : field_.CountKind();
    }
    const Formatter* GetFormatter() const {
        if (kept_) return kept_->formatter;
        return settings_ ? settings_->GetFormatter(steps_, 0) : field_.GetFormatter();
    }
    // The required mark of a component that was read, as its element asks.
    bool ReadRequired() const {
        if (kept_) return kept_->required;
        return settings_ ? settings_->IsRequired(steps_, 0) : field_.IsRequired();
    }

private:
    const FieldDefn& field_;
    const SegmentFieldInstancesControl* settings_;
    const FieldInstancesControl::CheckedSettings* kept_;
    std::array<int32_t, 2> steps_;
};

// The required mark of absent component `index` of kept composite
// `place.index`, as the composite gives it: by the item's settings where
// the composite field has per-place settings, else by the definition.
inline bool AbsentComponentRequired(const KeptFieldPlace& place,
                                    const SegmentFieldInstancesControl* settings,
                                    const FieldInstancesControl::ComponentSettings* kept,
                                    int32_t index) {
    if (!place.field->OverridesEnabled() || !settings)
        return place.field->Composite()->Field(index).IsRequired();
    if (kept) return kept->components[size_t(index)].required;
    return settings->IsComponentRequired(std::span(&place.index, 1), index);
}

// What writing a kept composite holds of one component.
struct KeptComponentState {
    KeptText text;
    bool held;
    bool null;
    bool normalizePending;
    bool required;
    int32_t baseType;
    const Formatter* formatter;
};

// Composites with more components than this are written through their
// element.
inline constexpr int32_t kMaxComponentsWrittenFromText = 64;

// How a composite kept as text by its segment is written from that text,
// decided before anything is written: each component's state, the last
// component written and whether every component fills its length.
struct KeptTextPlan {
    // Room for the components, made only as far as Reset makes them: a
    // plan is made for every kept composite checked or written, and most
    // have a few of the components there is room for.
    class Components {
    public:
        Components() {}
        // Makes the first `count` states absent.
        void Reset(int32_t count) {
            for (int32_t k = 0; k < count; ++k)
                ::new (static_cast<void*>(room_ + size_t(k) * sizeof(KeptComponentState)))
                    KeptComponentState{{}, false, false, false, false, 0, nullptr};
        }
        KeptComponentState& operator[](size_t k) {
            return *std::launder(
                reinterpret_cast<KeptComponentState*>(room_ + k * sizeof(KeptComponentState)));
        }
        const KeptComponentState& operator[](size_t k) const {
            return *std::launder(reinterpret_cast<const KeptComponentState*>(
                room_ + k * sizeof(KeptComponentState)));
        }

    private:
        alignas(KeptComponentState) unsigned char room_[sizeof(KeptComponentState) *
                                                        size_t(kMaxComponentsWrittenFromText)];
    };
    static_assert(std::is_trivially_destructible_v<KeptComponentState>,
                  "the states are left without being destroyed");
    Components components;
    int32_t count = 0;
    int32_t last = -1;
    bool fixed = false;
};

// True when a composite written as `plan` says writes some text: a
// component it writes holds a value that no formatter rewrites, which
// escaping and shaping never empty.
inline bool PlanWritesText(const KeptTextPlan& plan) {
    for (int32_t k = 0; k <= plan.last && k < plan.count; ++k) {
        const KeptComponentState& state = plan.components[size_t(k)];
        if (state.held && !state.null && !state.text.empty() && !state.formatter) return true;
    }
    return false;
}

// True when a component of kept composite `index` may rewrite its value
// when read, as the checks kept with it tell: without one that may, the
// components need not be asked.
inline bool ComponentsMayRewrite(const KeptFields& holder, int32_t index,
                                 const SegmentFieldInstancesControl* settings) {
    const uint8_t checks = holder.CompositeChecksOf(index);
    return (checks & KeptFields::kComponentMayRewrite) ||
           ((checks & KeptFields::kComponentAsksSettings) && settings);
}

} // namespace msglib::fields
