#include "msglib/fields/CompositeImpl.h"

#include "FieldSupport.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/fields/ArrayFieldImpl.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/FieldListReading.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/format/NumberText.h"
#include "msglib/instances/DefinitionSeparators.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/instances/SyntaxRuleChecks.h"
#include "msglib/text/Exceptions.h"

#include "platform/text/text.h"

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

namespace msglib {

using fields::Compared;
using fields::kEscapesKept;
using fields::kEscapesResolved;
using fields::LevelGuard;
using fields::TextLength;

namespace {

// Findings about skipped text show at most this many characters.
constexpr size_t kShownExtraData = 80;

std::u16string ShownExtraData(const std::u16string& text) {
    if (text.size() <= kShownExtraData) return text;
    return text.substr(0, kShownExtraData) + u"...";
}

// The separator kind between the components of `composite` when `outerKind`
// separates it from its siblings.
int32_t ComponentKindOf(const CompositeDefn& composite, int32_t outerKind) {
    const int32_t kind = composite.SeparatorKind();
    if (kind != v3SepAuto) return kind;
    if (outerKind == v3SepSegment) return v3SepField1;
    if (outerKind == v3SepRepeat) return v3SepField2;
    return outerKind + 1;
}

// Enters the level of a composite's components, separated by `kind`.
void EnterComponentsOf(SeparatorList* list, const CompositeDefn& composite, int32_t kind) {
    const std::u16string_view own =
        kind == kSegmentOwnSeparator ? composite.OwnSeparator().View() : std::u16string_view();
    list->PushLevel(kind, composite.FixedWidth() || list->LevelFixedWidth(), own);
}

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

// True when writing `component` may change what it holds: a simple field
// whose value is a count or an equation's result takes it when written.
// Any other element is taken to change.
bool WritingMayChange(InternalElement& component) {
    auto* field = dynamic_cast<FieldImplBase*>(&component);
    return !field || field->GetCountKind() != 0 ||
           (field->Definition()->Flags() & FieldDefn::kItemEquation) != 0;
}

bool LevelActive(const SeparatorList* list, int32_t kind) {
    const auto& levels = list->Levels();
    return std::find(levels.begin(), levels.end(), kind) != levels.end() &&
           list->IsSeparatorDefined(kind);
}

// On a delimited component level, after a component: reads into `extra`
// what the component left before the level's separator and consumes the
// separator (a line break where one stands for it).
void ReadComponentEnd(SeparatorList* list, ParserStream* in, int32_t crlfKind,
                      std::u16string& extra) {
    list->ReadToken(*in, extra, 0, kEscapesKept, false);
    const std::u16string& separator = list->GetSeparatorSlot(kCurrentLevel);
    if (crlfKind >= 0 && crlfKind == list->CurrentLevel())
        in->ConsumeEither(separator, u"\r\n");
    else if (!separator.empty())
        in->Consume(separator);
}

// True when a composite's components end where the input stands: at the
// separator of an enclosing level, or at a line break standing for one.
bool ComponentsEndHere(const SeparatorList* list, ParserStream* in, int32_t crlfKind) {
    const auto& levels = list->Levels();
    if (crlfKind >= 0 && in->LookingAt(u"\r\n"))
        return std::find(levels.begin(), levels.end(), crlfKind) != levels.end();
    for (size_t k = 0; k + 1 < levels.size(); ++k) {
        const int32_t kind = levels[k];
        if (kind == v3SepNone || kind == kSegmentOwnSeparator) continue;
        if (!list->IsSeparatorDefined(kind)) continue;
        const std::u16string& text = list->GetSeparatorSlot(kind);
        if (!text.empty() && in->LookingAt(text)) return true;
    }
    return false;
}

// What reading a composite kept as text collects before it packs it: the
// components' texts back to back and where each lies.
struct KeptReadScratch {
    struct Component {
        int32_t index;
        size_t offset;
        size_t length;
        bool null;
        bool normalizePending;
    };
    std::u16string token;
    std::u16string extra;
    std::u16string texts;
    std::vector<Component> read;
    std::vector<KeptFields::PackedComponent> packed;
};

} // namespace

// ---------------------------------------------------------------------------
// Construction

CompositeImpl::CompositeImpl(const MessageDefn* messageDefn, const FieldDefn* definition,
                             SeparatorList* separators, int32_t outerKind, InternalElement* parent,
                             int32_t index, const CompositeDefn* chosen)
    : FieldPlaceElement(messageDefn, definition, separators, parent, index),
      compositeDefn_(chosen ? chosen : definition->Composite()), outerKind_(outerKind) {
    // A composite field whose composite the set never linked cannot be built.
    if (!compositeDefn_) throw InvalidFile("Composite field without its composite");
    componentKind_ = ComponentKindOf(*compositeDefn_, outerKind);

    const int32_t count = compositeDefn_->GetFieldCount();
    components_.resize(size_t(count));
    compositeDefn_->ShowTypeSelectors();
}

CompositeImpl::~CompositeImpl() {
    if (FieldSegmentFacts* facts = Facts())
        for (auto& c : components_)
            if (c) facts->RemoveVariableType(c.get());
}

InternalElement* CompositeImpl::ToInternal(MessageElement* e) {
    return dynamic_cast<InternalElement*>(e);
}

// ---------------------------------------------------------------------------
// Components

InternalElement* CompositeImpl::PresentComponent(int32_t index) const {
    if (index < 0 || size_t(index) >= components_.size()) return nullptr;
    if (InternalElement* c = components_[size_t(index)].get()) return c;
    // Making a kept component's element changes no state anyone can see.
    return kept_.Holds(index) ? const_cast<CompositeImpl*>(this)->MakeKeptComponent(index)
                              : nullptr;
}

bool CompositeImpl::HasComponent(int32_t index) const {
    if (index < 0 || size_t(index) >= components_.size()) return false;
    return components_[size_t(index)] != nullptr || kept_.Holds(index);
}

// ---------------------------------------------------------------------------
// Components kept as read text

KeptFieldPlace CompositeImpl::KeptPlace(int32_t index) const {
    return KeptFieldPlace{messageDefn_,   &compositeDefn_->Field(index),    separatorList_,
                          componentKind_, const_cast<CompositeImpl*>(this), index};
}

InternalElement* CompositeImpl::MakeKeptComponent(int32_t index) {
    std::unique_ptr<FieldImpl> element = kept_.NewElement(KeptPlace(index));
    kept_.Forget(index);
    InternalElement* made = element.get();
    components_[size_t(index)] = std::move(element);
    return made;
}

size_t CompositeImpl::EncodedLengthInPlace(InternalElement& component,
                                           std::optional<SeparatorList>& inPlace) {
    // Only a simple field on this field's separators writes nothing but its
    // value; an unresolved list takes separators from the values written
    // into it. Any other component gets a fresh copy.
    auto* field = dynamic_cast<FieldImplBase*>(&component);
    if (!field || !separatorList_ || component.GetSeparatorList() != separatorList_)
        return component.GetEncodedValue().size();
    if (!inPlace) inPlace.emplace(SeparatorsInPlace());
    if (inPlace->unresolved()) return component.GetEncodedValue().size();
    inPlace->FlushPendingSeparators();
    inPlace->Output().clear();
    field->WriteField(true, &*inPlace);
    return inPlace->Output().size();
}

void CompositeImpl::MakeAllKeptComponents() {
    for (int32_t i = 0; kept_.Any() && i < kept_.Size(); ++i)
        if (kept_.Holds(i)) MakeKeptComponent(i);
}

void CompositeImpl::MakeRewritingKeptComponent(int32_t index) {
    if (kept_.Holds(index) && kept_.RewritesOnRead(KeptPlace(index))) MakeKeptComponent(index);
}

bool CompositeImpl::ComponentFilled(int32_t index) const {
    if (InternalElement* c = components_[size_t(index)].get()) return !c->IsEmpty();
    return kept_.Holds(index) && !kept_.Empty(index);
}

bool CompositeImpl::ComponentNull(int32_t index) const {
    if (index < 0 || size_t(index) >= components_.size()) return false;
    if (InternalElement* c = components_[size_t(index)].get()) return c->IsNull();
    return kept_.Holds(index) && kept_.Null(index);
}

// ---------------------------------------------------------------------------
// A composite kept as text by its segment

bool CompositeImpl::CanKeepAsText(const FieldDefn& field, const SeparatorList* list) {
    if (FullBuildForTesting() || list->unresolved()) return false;
    if (!field.IsComposite() || field.MaxRepeats() != 1 || !field.Composite()) return false;
    // A selecting composite tells its segment when it is read.
    if (field.Flags() &
        (FieldDefn::kTypedInstance | FieldDefn::kSelectsType | FieldDefn::kSelectorAfter))
        return false;
    const CompositeDefn& composite = *field.Composite();
    for (int32_t i = 0; i < composite.GetFieldCount(); ++i) {
        const FieldDefn& component = composite.Field(i);
        if (component.IsComposite()) return false;
        // A variable-typed component or a selector may be there only
        // absent: KeepAsText gives up when one holds text.
        if (!KeptFields::CanKeep(component, list, true) && !KeptAbsentOnly(component)) return false;
    }
    return true;
}

bool CompositeImpl::KeptAbsentOnly(const FieldDefn& component) {
    return (component.DataType() == 11 && component.MaxRepeats() == 1 &&
            !component.IsComposite()) ||
           (component.Flags() & FieldDefn::kSelectsType);
}

bool CompositeImpl::KeepAsText(const KeptFieldPlace& place, const std::u16string& token,
                               KeptFields& into, size_t count, size_t room) {
    // Reads the token as ParseFrom reads it into a composite whose components
    // are all kept, straight into the packed form; any step where that read
    // would make a component's element or give a finding gives up.
    const FieldDefn& definition = *place.field;
    const CompositeDefn& composite = *definition.Composite();
    SeparatorList* list = place.separators;
    const MessageSetDefn* set = definition.OwnerSet();
    const bool flat = set && set->SeparatorOption();
    const int32_t componentKind = ComponentKindOf(composite, place.separatorKind);
    KeptReadScratch scratch;
    // The components' texts are at most as long as the token, bar padding.
    scratch.texts.reserve(token.size());
    scratch.read.reserve(size_t(composite.GetFieldCount()));
    StringParserStream stream(token);
    {
        EnterComponentsOf(list, composite, componentKind);
        LevelGuard level(list);
        const bool delimited = list->IsSeparatorDefined(kCurrentLevel);
        const bool active = LevelActive(list, componentKind);
        const int32_t crlfKind = list->crlfReplacementIndex();
        for (int32_t i = 0; i < composite.GetFieldCount(); ++i) {
            if (stream.AtEnd()) break;
            const FieldDefn& field = composite.Field(i);
            scratch.token.clear();
            list->ReadToken(stream, scratch.token, active ? 0 : field.MaxLength(), kEscapesResolved,
                            flat);
            if (!scratch.token.empty()) {
                // A type selected, or one that selects, needs the element.
                if (KeptAbsentOnly(field)) return false;
                const ParsedFieldText parsed = FieldImplBase::ReadParsedText(
                    field, KeptFields::BaseTypeOf(field), list, scratch.token);
                // Past what one holder keeps, the component gets its element.
                if (size_t(i) >= KeptFields::kMaxText ||
                    parsed.text.size() > KeptFields::kMaxText - scratch.texts.size())
                    return false;
                scratch.read.push_back({i, scratch.texts.size(), parsed.text.size(), parsed.null,
                                        parsed.normalizePending});
                scratch.texts += parsed.text;
            }
            if (delimited) {
                scratch.extra.clear();
                ReadComponentEnd(list, &stream, crlfKind, scratch.extra);
                if (!scratch.extra.empty()) return false;
            }
            if (ComponentsEndHere(list, &stream, crlfKind)) break;
        }
    }
    if ((definition.MaxLength() != 0 || LevelActive(list, place.separatorKind)) && !stream.AtEnd())
        return false;

    // Kept, the composite counts as filled: a composite left empty, or null
    // (its first component null and no other filled), is not kept.
    bool filled = false;
    bool othersFilled = false;
    for (const KeptReadScratch::Component& c : scratch.read) {
        const bool componentFilled = c.null || c.length != 0;
        filled = filled || componentFilled;
        othersFilled = othersFilled || (c.index != 0 && componentFilled);
    }
    if (!filled || (scratch.read.front().index == 0 && scratch.read.front().null && !othersFilled))
        return false;

    uint8_t checks = 0;
    for (int32_t i = 0; i < composite.GetFieldCount(); ++i) {
        const FieldDefn& component = composite.Field(i);
        if (component.CountKind() != 0) checks |= KeptFields::kComponentMayRewrite;
        if (component.OverridesEnabled()) checks |= KeptFields::kComponentAsksSettings;
    }
    scratch.packed.reserve(scratch.read.size());
    for (const KeptReadScratch::Component& c : scratch.read) {
        if (c.normalizePending) checks |= KeptFields::kComponentMayRewrite;
        scratch.packed.push_back(
            {c.index, KeptText(std::u16string_view(scratch.texts).substr(c.offset, c.length)),
             c.null, c.normalizePending});
    }
    return into.KeepComposite(place.index, count, scratch.packed, checks, room);
}

std::unique_ptr<CompositeImpl> CompositeImpl::FromKeptText(const KeptFieldPlace& place,
                                                           KeptText packed) {
    auto element = std::make_unique<CompositeImpl>(place.messageDefn, place.field, place.separators,
                                                   place.separatorKind, place.parent, place.index);
    element->kept_.UnpackComponents(packed, element->components_.size());
    return element;
}

namespace {

// A component of a composite kept as text by its segment, seen from the
// item's settings as its element would see them: by the path {field,
// component}, and only where its definition has per-place settings.
class KeptComponentPlace {
public:
    KeptComponentPlace(const KeptFieldPlace& place, const SegmentFieldInstancesControl* settings,
                       int32_t index)
        : field_(place.field->Composite()->Field(index)),
          settings_(field_.OverridesEnabled() ? settings : nullptr), steps_{place.index, index} {}

    const FieldDefn& Field() const { return field_; }
    int32_t CountKind() const {
        return settings_ ? settings_->GetCountKind(steps_, 0) : field_.CountKind();
    }
    const Formatter* GetFormatter() const {
        return settings_ ? settings_->GetFormatter(steps_, 0) : field_.GetFormatter();
    }
    // The required mark of a component that was read, as its element asks.
    bool ReadRequired() const {
        return settings_ ? settings_->IsRequired(steps_, 0) : field_.IsRequired();
    }

private:
    const FieldDefn& field_;
    const SegmentFieldInstancesControl* settings_;
    std::array<int32_t, 2> steps_;
};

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
constexpr int32_t kMaxComponentsWrittenFromText = 64;

// True when a component of kept composite `index` may rewrite its value
// when read, as the checks kept with it tell: without one that may, the
// components need not be asked.
bool ComponentsMayRewrite(const KeptFields& holder, int32_t index,
                          const SegmentFieldInstancesControl* settings) {
    const uint8_t checks = holder.CompositeChecksOf(index);
    return (checks & KeptFields::kComponentMayRewrite) ||
           ((checks & KeptFields::kComponentAsksSettings) && settings);
}

} // namespace

bool CompositeImpl::KeptTextRewrites(const KeptFieldPlace& place, const KeptFields& holder,
                                     const SegmentFieldInstancesControl* settings) {
    if (!ComponentsMayRewrite(holder, place.index, settings)) return false;
    const int32_t count = place.field->Composite()->GetFieldCount();
    KeptFields::PackedComponent c;
    for (size_t at = 0; holder.NextComponent(place.index, at, c);) {
        if (c.normalizePending) return true;
        // A component's element never computes an equation: only a
        // segment's fields have them.
        if (c.index < count && KeptComponentPlace(place, settings, c.index).CountKind() != 0)
            return true;
    }
    return false;
}

bool CompositeImpl::KeptCheckFillsComponents(const KeptFieldPlace& place, const KeptFields& holder,
                                             const SegmentFieldInstancesControl* settings) {
    if (!ComponentsMayRewrite(holder, place.index, settings)) return false;
    // A held count component is made by KeptTextRewrites already; an
    // absent one is made and counted by the check.
    const int32_t count = place.field->Composite()->GetFieldCount();
    for (int32_t k = 0; k < count; ++k)
        if (KeptComponentPlace(place, settings, k).CountKind() != 0) return true;
    return false;
}

CompositeImpl::KeptTextWrite
CompositeImpl::WriteKeptText(const KeptFieldPlace& place, const KeptFields& holder,
                             const SegmentFieldInstancesControl* settings, bool trimmable,
                             SeparatorList* writer) {
    const CompositeDefn& composite = *place.field->Composite();
    const int32_t count = composite.GetFieldCount();
    if (count > kMaxComponentsWrittenFromText || writer->unresolved())
        return KeptTextRewrites(place, holder, settings) ? KeptTextWrite::kRewrites
                                                         : KeptTextWrite::kByElement;
    const bool mayRewrite = ComponentsMayRewrite(holder, place.index, settings);
    std::array<KeptComponentState, kMaxComponentsWrittenFromText> components;
    for (int32_t k = 0; k < count; ++k)
        components[size_t(k)] = KeptComponentState{{}, false, false, false, false, 0, nullptr};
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
    const bool fixed = WritesFixed(composite, trimmable, writer);
    const int32_t last = fixed ? count - 1 : lastFilled;

    // Everything is decided before anything is written: a component that
    // rewrites its value when read makes the composite's element, and one
    // only its element can write leaves the whole composite to it.
    for (int32_t k = 0; k < count; ++k) {
        KeptComponentState& state = components[size_t(k)];
        const bool asked = mayRewrite && state.held;
        const bool written = !byElement && k <= last;
        if (!asked && !written) continue;
        const KeptComponentPlace component(place, settings, k);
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
            state.required = place.field->OverridesEnabled() && settings
                                 ? settings->IsComponentRequired(std::span(&place.index, 1), k)
                                 : field.IsRequired();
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
    if (byElement) return KeptTextWrite::kByElement;

    WriteComponentLevel(writer, composite, ComponentKindOf(composite, place.separatorKind), last,
                        count, [&](int32_t k, bool placeRequired, bool pad) {
                            const KeptComponentState& state = components[size_t(k)];
                            writer->currentFieldRequired = state.required && placeRequired;
                            if (!state.held && !pad) return;
                            FieldImpl::WriteKept(composite.Field(k), state.baseType, state.text,
                                                 state.null, state.required,
                                                 k < last ? false : !(fixed && !trimmable), writer,
                                                 state.formatter);
                        });
    return KeptTextWrite::kWritten;
}

bool CompositeImpl::CheckKeptTextFindsNothing(const KeptFieldPlace& place, const KeptFields& holder,
                                              const SegmentFieldInstancesControl* settings,
                                              SeparatorList* separators) {
    const CompositeDefn& composite = *place.field->Composite();
    const int32_t count = composite.GetFieldCount();
    if (count > kMaxComponentsWrittenFromText || separators->unresolved() || !place.parent ||
        place.parent->GetElementKind() != kSegmentElement)
        return false;
    // The element would first make the components whose reading rewrites
    // their value.
    if (KeptTextRewrites(place, holder, settings)) return false;

    std::array<KeptComponentState, kMaxComponentsWrittenFromText> components;
    for (int32_t k = 0; k < count; ++k)
        components[size_t(k)] = KeptComponentState{{}, false, false, false, false, 0, nullptr};
    KeptFields::PackedComponent c;
    for (size_t at = 0; holder.NextComponent(place.index, at, c);) {
        // A Null component may make the composite Null, which its element
        // tells.
        if (c.index >= count || c.null) return false;
        components[size_t(c.index)] =
            KeptComponentState{c.text, true, false, false, false, 0, nullptr};
    }

    // The components, in order, as ValidateInto checks them.
    for (int32_t k = 0; k < count; ++k) {
        const KeptComponentState& state = components[size_t(k)];
        const FieldDefn& field = composite.Field(k);
        if (!state.held) {
            // An absent required component is checked through a temporary
            // element: left to the composite's.
            const bool required = place.field->OverridesEnabled() && settings
                                      ? settings->IsComponentRequired(std::span(&place.index, 1), k)
                                      : field.IsRequired();
            if (required) return false;
            continue;
        }
        // The settings the component's element looks up by the path {field,
        // component}, where its definition has per-place settings.
        PlaceSettings at{field.IsRequired(), field.GetFormatter(), field.ValidationTable(),
                         field.CountKind()};
        if (field.OverridesEnabled() && settings) {
            const std::array<int32_t, 2> steps{place.index, k};
            const FieldInstancesControl::CheckedSettings checked =
                settings->GetCheckedSettings(steps, 0);
            at = PlaceSettings{checked.required, checked.formatter, checked.table,
                               checked.countKind};
        }
        if (state.text.empty() && !at.required) continue;
        if (!FieldImpl::CheckKeptFindsNothing(field, KeptFields::BaseTypeOf(field), state.text,
                                              false, at, separators))
            return false;
    }

    // The whole composite written as ValidateInto writes it.
    separators->FlushPendingSeparators();
    separators->Output().clear();
    if (WriteKeptText(place, holder, settings, true, separators) != KeptTextWrite::kWritten)
        return false;
    const size_t written = separators->Output().size();
    if (written == 0) return false;
    const FieldDefn& own = *place.field;
    int32_t length = 0;
    const MessageSetDefn* set = own.OwnerSet();
    if (set && set->Flag6()) {
        length = int32_t(written);
    } else if (own.MinLength() > 0 || own.MaxLength() > 0) {
        // Measured component by component, in place: the element's.
        return false;
    }
    if (length < own.MinLength() || (own.MaxLength() > 0 && length > own.MaxLength())) return false;

    // The syntax rules, told each component's presence.
    const SyntaxRuleSet* rules = nullptr;
    FieldSegmentFacts* facts = place.parent->GetSegmentFacts();
    if (const SyntaxRuleSet* itemRules = facts ? facts->GetItemSyntaxRules() : nullptr)
        rules = itemRules->GetChildRules(place.index);
    else
        rules = composite.SyntaxRules();
    if (rules) {
        std::array<FieldPresence, kMaxComponentsWrittenFromText> presence{};
        for (int32_t k = 0; k < count; ++k) {
            const KeptComponentState& state = components[size_t(k)];
            presence[size_t(k)] = !state.held          ? FieldPresence::kAbsent
                                  : state.text.empty() ? FieldPresence::kEmpty
                                                       : FieldPresence::kFilled;
        }
        // A broken rule is the element's to report, at its own path.
        std::list<ValidationError> found;
        if (CheckRules(*rules, composite.Fields(), count, *place.parent, presence.data(), count,
                       found) != 0)
            return false;
    }
    return true;
}

int32_t CompositeImpl::ClassifyComponent(int32_t index,
                                         std::unique_ptr<VariableFieldDefn>* resolved) {
    const FieldDefn& field = compositeDefn_->Field(index);
    switch (field.DataType()) {
    case 11: {
        if (!field.Variable()) return VariableFieldDefn::kSimpleElement;
        // A selector without an element reads as empty and is not built:
        // asking for a component's type adds no component.
        std::u16string value;
        const int32_t selector = field.Variable()->SelectorField();
        if (selector != index)
            if (InternalElement* present = PresentComponent(selector)) value = present->GetValue();
        auto copy = field.Variable()->Clone();
        const int32_t elementClass = copy->ResolveType(value, field.OwnerSet());
        if (resolved) *resolved = std::move(copy);
        return elementClass;
    }
    case 10:
        return VariableFieldDefn::kArrayElement;
    case 9:
        return field.CustomType() && field.CustomType()->IsPlain()
                   ? VariableFieldDefn::kSimpleElement
                   : VariableFieldDefn::kCustomElement;
    default:
        return VariableFieldDefn::kSimpleElement;
    }
}

std::unique_ptr<InternalElement> CompositeImpl::CreateComponent(int32_t index, int32_t elementClass,
                                                                const VariableFieldDefn* resolved) {
    const FieldDefn* field = &compositeDefn_->Field(index);
    SeparatorList* list = separatorList_;
    if (field->IsComposite())
        return std::make_unique<CompositeImpl>(messageDefn_, field, list, componentKind_, this,
                                               index);
    if (field->Flags() & FieldDefn::kTypedInstance) {
        switch (elementClass) {
        case VariableFieldDefn::kCompositeElement: {
            const auto* chosen =
                resolved && resolved->ResolvedKind() == VariableFieldDefn::kComposite
                    ? static_cast<const CompositeDefn*>(resolved->ResolvedTarget())
                    : nullptr;
            if (chosen)
                return std::make_unique<CompositeImpl>(messageDefn_, field, list, componentKind_,
                                                       this, index, chosen);
            break;
        }
        case VariableFieldDefn::kCustomElement:
            return std::make_unique<CustomFieldImpl>(messageDefn_, field, list, componentKind_,
                                                     this, index);
        case VariableFieldDefn::kArrayElement:
            return std::make_unique<ArrayFieldImpl>(messageDefn_, field, list, componentKind_, this,
                                                    index);
        default:
            break;
        }
    }
    return std::make_unique<FieldImpl>(messageDefn_, field, list, componentKind_, this, index);
}

InternalElement* CompositeImpl::BuildComponent(int32_t index) {
    const FieldDefn& field = compositeDefn_->Field(index);
    std::unique_ptr<VariableFieldDefn> resolved;
    int32_t elementClass = VariableFieldDefn::kSimpleElement;
    if (!field.IsComposite() && (field.Flags() & FieldDefn::kTypedInstance))
        elementClass = ClassifyComponent(index, &resolved);
    auto component = CreateComponent(index, elementClass, resolved.get());
    InternalElement* built = component.get();
    components_[size_t(index)] = std::move(component);
    if (field.DataType() == 11 && resolved)
        if (FieldSegmentFacts* facts = Facts()) facts->SetVariableType(built, std::move(resolved));
    SetModified(true);
    return built;
}

void CompositeImpl::DropComponent(int32_t index) {
    kept_.Forget(index);
    auto& slot = components_[size_t(index)];
    if (!slot) return;
    if (FieldSegmentFacts* facts = Facts()) facts->RemoveVariableType(slot.get());
    slot.reset();
}

MessageElement* CompositeImpl::GetElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) return this;
    const FieldDefn& field = compositeDefn_->Field(index);
    InternalElement* component = components_[size_t(index)].get();
    if (!component) return kept_.Holds(index) ? MakeKeptComponent(index) : BuildComponent(index);
    if (field.DataType() == 11 && field.Variable()) {
        FieldSegmentFacts* facts = Facts();
        const VariableFieldDefn* kept = facts ? facts->GetVariableType(component) : nullptr;
        const int32_t selector = field.Variable()->SelectorField();
        if (kept && selector >= 0 && selector < GetElementCount() && selector != index) {
            InternalElement* present = PresentComponent(selector);
            const std::u16string value = present ? present->GetValue() : std::u16string();
            if (kept->HasValueChanged(value)) {
                // The selector chose another type: the old value is not
                // carried over.
                DropComponent(index);
                return BuildComponent(index);
            }
        }
    }
    return component;
}

int32_t CompositeImpl::GetElementCount() {
    return compositeDefn_->GetFieldCount();
}

bool CompositeImpl::HasItem(int32_t index) {
    return HasComponent(index);
}

bool CompositeImpl::IsRepeatingItem(int32_t index) {
    if (index < 0 || index >= GetElementCount()) return false;
    return compositeDefn_->Field(index).MaxRepeats() != 1;
}

bool CompositeImpl::IsComponentRequired(int32_t index) {
    if (kept_.Holds(index)) {
        const FieldDefn& field = compositeDefn_->Field(index);
        if (!field.OverridesEnabled()) return field.IsRequired();
        // The element's own answer, which looks the setting up by path.
        return kept_.WithStandIn(KeptPlace(index), false,
                                 [](FieldImpl& e) { return e.IsRequired(); });
    }
    if (InternalElement* c = PresentComponent(index)) return c->IsRequired();
    if (const SegmentFieldInstancesControl* o = Overrides())
        return o->IsComponentRequired(SegmentPlace(this).Steps(), index);
    return compositeDefn_->Field(index).IsRequired();
}

std::unique_ptr<InternalElement> CompositeImpl::TemporaryComponent(int32_t index) {
    const FieldDefn& field = compositeDefn_->Field(index);
    std::unique_ptr<VariableFieldDefn> resolved;
    int32_t elementClass = VariableFieldDefn::kSimpleElement;
    if (!field.IsComposite() && (field.Flags() & FieldDefn::kTypedInstance))
        elementClass = ClassifyComponent(index, &resolved);
    return CreateComponent(index, elementClass, resolved.get());
}

// ---------------------------------------------------------------------------
// Unsupported operations

MessageElement* CompositeImpl::AppendElement(const char*) {
    throw IllegalOperation();
}
void CompositeImpl::RemoveAllElements() {
    throw IllegalOperation();
}
void CompositeImpl::RemoveElementAt(int32_t) {
    throw IllegalOperation();
}
const void* CompositeImpl::GetBinaryValue(int32_t*) {
    throw IllegalOperation();
}

// ---------------------------------------------------------------------------
// Paths and collections

MessageElement* CompositeImpl::GetElementByPath(const char* pathText) {
    if (!pathText) throw BadParameter();
    const path::Step step = path::SplitComposite(pathText);
    if (parent_ && path::IsParentKeyword(step.name))
        return step.rest.empty() ? static_cast<MessageElement*>(parent_)
                                 : parent_->GetElementByPath(step.rest.c_str());
    const int32_t index = fields::FindFieldByName(*compositeDefn_, step.name);
    if (index < 0) throw BadParameter();
    MessageElement* component = GetElementAt(index);
    return step.rest.empty() ? component : component->GetElementByPath(step.rest.c_str());
}

ElementCollection CompositeImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    return fields::SelectFields(
        *compositeDefn_, path::SplitComposite(selection), GetElementCount(),
        [this](int32_t i) { return PresentComponent(i); },
        [this](int32_t i) { return IsComponentRequired(i); });
}

void CompositeImpl::BuildPath(std::string& path) {
    AppendCachedItemStep(path, pathStep_);
}

void CompositeImpl::BuildNumericalPath(std::string& path) {
    AppendFieldNumericalStep(path);
}

// ---------------------------------------------------------------------------
// Presence and values

void CompositeImpl::SetEmpty() {
    for (int32_t i = 0; i < GetElementCount(); ++i)
        DropComponent(i);
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

bool CompositeImpl::IsEmpty() {
    for (int32_t i = 0; i < int32_t(components_.size()); ++i)
        if (ComponentFilled(i)) return false;
    return true;
}

void CompositeImpl::SetNull() {
    SetEmpty();
    if (GetElementCount() > 0) GetElementAt(0)->SetNull();
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

bool CompositeImpl::IsNull() {
    if (!ComponentNull(0)) return false;
    for (int32_t i = 1; i < int32_t(components_.size()); ++i)
        if (ComponentFilled(i)) return false;
    return true;
}

void CompositeImpl::SetBinaryValue(const void* data, int32_t byteLength) {
    if (GetElementCount() != 1) throw IllegalOperation();
    GetElementAt(0)->SetBinaryValue(data, byteLength);
}

void CompositeImpl::SetValue(const char16_t* text) {
    if (TextLength(text) == 0)
        SetEmpty();
    else if (GetElementCount() == 1)
        GetElementAt(0)->SetValue(text);
    else
        SetEncodedValue(text);
    SetModified(true);
    RefreshVariableFields(-1, -1, 0);
}

std::u16string CompositeImpl::GetValue() {
    if (GetElementCount() == 1) return GetElementAt(0)->GetValue();
    return GetEncodedValue();
}

const char16_t* CompositeImpl::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    SetEmpty();
    const char16_t* start = text ? text : u"";
    const size_t length = TextLength(start);
    SeparatorList* list = separatorList_;
    if (!list) return start + length;
    list->Reset(list->explicitOnly(), true);
    ResolveSeparatorsToPlace(list);
    StringParserStream stream(start, uint32_t(length));
    ParseErrorMap discarded;
    ParseFrom(&stream, &discarded);
    if (list->unresolved()) {
        // Separators the text did not carry take their definitions' values.
        for (int32_t k = 0; k < kSeparatorKindCount; ++k) {
            SeparatorImpl& slot = list->Slot(k);
            if (list->IsSeparatorDefined(k) || !slot.definition ||
                (slot.definition->Flags() & SeparatorDefn::kNoValue))
                continue;
            slot.value = list->ExpandValue(slot.definition->Value());
            slot.isSet = true;
        }
        list->MarkTriesChanged();
    }
    list->UpdateUnresolvedFlag();
    list->SetExplicitOnly(false);
    return stream.GetCurrent();
}

std::u16string CompositeImpl::GetEncodedValue() {
    return EncodeInPlace(true);
}

// ---------------------------------------------------------------------------
// Reading

void CompositeImpl::EnterComponentLevel(SeparatorList* list) const {
    EnterComponentsOf(list, *compositeDefn_, componentKind_);
}

bool CompositeImpl::ComponentKindActive(const SeparatorList* list) const {
    return LevelActive(list, componentKind_);
}

std::u16string CompositeImpl::ReadRawBinary(ParserStream* in, int32_t index) {
    // The length comes from the last present earlier component named by the
    // definition's length field; a negative or unreadable length reads
    // nothing, and a length beyond the input is cut to what remains.
    if (index < 1) return {};
    MakeAllKeptComponents();
    return fields::ReadLengthTaken(in, *compositeDefn_, components_, index);
}

bool CompositeImpl::LiftCustomSeparators(int32_t index, int32_t elementClass) {
    const FieldDefn& field = compositeDefn_->Field(index);
    const CustomDefn* custom = nullptr;
    if (elementClass == VariableFieldDefn::kArrayElement) {
        custom = fields::LiftedItemType(field.ArrayType());
    } else if (elementClass == VariableFieldDefn::kCustomElement) {
        custom = field.CustomType();
        if (field.DataType() == 11) {
            FieldSegmentFacts* facts = Facts();
            InternalElement* c = PresentComponent(index);
            const VariableFieldDefn* v = facts && c ? facts->GetVariableType(c) : nullptr;
            custom = v && v->ResolvedKind() == VariableFieldDefn::kCustom
                         ? static_cast<const CustomDefn*>(v->ResolvedTarget())
                         : nullptr;
        }
    }
    return fields::LiftSeparators(separatorList_, custom);
}

void CompositeImpl::ReadSpecialComponent(ParserStream* in, ParseErrorMap* errors, int32_t index,
                                         bool flat) {
    SeparatorList* list = separatorList_;
    const FieldDefn& field = compositeDefn_->Field(index);
    GetElementAt(index);
    std::unique_ptr<VariableFieldDefn> unused;
    const int32_t elementClass =
        field.DataType() == 11 ? (PresentComponent(index)->GetElementKind() == kCompositeElement
                                      ? int32_t(VariableFieldDefn::kCompositeElement)
                                      : ClassifyComponent(index, &unused))
                               : ClassifyComponent(index, nullptr);
    const bool active = ComponentKindActive(list);
    const int32_t maxLength = active ? 0 : field.MaxLength();
    const std::u16string token = fields::ReadFieldToken(
        list, in, field, elementClass, maxLength, flat,
        [&] { return LiftCustomSeparators(index, elementClass); },
        [&] { return ReadRawBinary(in, index); });
    if (token.empty()) {
        DropComponent(index);
        return;
    }
    StringParserStream stream(token);
    PresentComponent(index)->ParseFrom(&stream, errors);
}

bool CompositeImpl::ParseFrom(ParserStream* in, ParseErrorMap* errors) {
    SeparatorList* list = separatorList_;
    const MessageSetDefn* set = definition_->OwnerSet();
    const bool flat = set && set->SeparatorOption();
    {
        EnterComponentLevel(list);
        LevelGuard level(list);
        const bool delimited = list->IsSeparatorDefined(kCurrentLevel);
        const bool active = ComponentKindActive(list);
        const int32_t crlfKind = list->crlfReplacementIndex();
        for (int32_t i = 0; i < GetElementCount(); ++i) {
            if (in->AtEnd()) break;
            const FieldDefn& field = compositeDefn_->Field(i);
            std::u16string token;
            if (!field.IsComposite() && (field.Flags() & FieldDefn::kTypedInstance)) {
                ReadSpecialComponent(in, errors, i, flat);
            } else {
                if (field.IsComposite()) {
                    if (active)
                        list->ReadToken(*in, token, 0, kEscapesKept, false);
                    else if (field.MaxLength() != 0)
                        list->ReadToken(*in, token, field.MaxLength(), kEscapesKept, false);
                    else
                        ToInternal(GetElementAt(i))->ParseFrom(in, errors);
                } else if (field.DataType() == 5) {
                    token = ReadRawBinary(in, i);
                } else {
                    list->ReadToken(*in, token, active ? 0 : field.MaxLength(), kEscapesResolved,
                                    flat);
                    // A simple component waits as kept text. Its values are
                    // short: no room is made ahead of them.
                    if (!token.empty() && !components_[size_t(i)] &&
                        KeptFields::CanKeep(field, list) &&
                        kept_.Keep(i, components_.size(),
                                   FieldImplBase::ReadParsedText(
                                       field, KeptFields::BaseTypeOf(field), list, token),
                                   /*room=*/0))
                        token.clear();
                }
                if (!token.empty()) {
                    StringParserStream stream(token);
                    ToInternal(GetElementAt(i))->ParseFrom(&stream, errors);
                }
            }
            if (delimited) {
                // Text up to the next separator that the component did not
                // take is reported, never dropped unseen.
                std::u16string extra;
                ReadComponentEnd(list, in, crlfKind, extra);
                if (!extra.empty())
                    errors->Insert(
                        this,
                        ValidationError(std::string(field.Name().View()),
                                        u"Extra data found after field: " + ShownExtraData(extra),
                                        kExtraDataAfterField, GetSegmentNumber(), ""));
            }
            if (ComponentsEndHere(list, in, crlfKind)) break;
        }
    }

    kept_.FinishRead();
    if (ComponentNull(0) && IsNull()) SetNull();

    if (definition_->MaxLength() != 0 || LevelActive(list, outerKind_)) {
        // Whatever the composite leaves of its token is reported, whatever
        // the reading mode: text the reader skips is never lost unseen.
        std::u16string rest = in->ReadRest();
        if (!rest.empty())
            errors->Insert(this, ValidationError("",
                                                 u"Extra data found at end of composite: " +
                                                     ShownExtraData(rest),
                                                 kExtraDataEndOfComposite, -1, ""));
    }
    RefreshVariableFields(-1, -1, 0);
    return true;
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

// ---------------------------------------------------------------------------
// Validation

void CompositeImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    if (IsNull()) return;
    const int32_t count = GetElementCount();
    for (int32_t k = 0; k < count; ++k) {
        MakeRewritingKeptComponent(k);
        if (kept_.Holds(k)) {
            if (!kept_.Empty(k) || IsComponentRequired(k)) {
                const KeptFieldPlace place = KeptPlace(k);
                if (!kept_.CheckFindsNothing(place, separators))
                    kept_.WithStandIn(place, true, [&](FieldImpl& e) {
                        e.ValidateInto(errors, separators);
                        return 0;
                    });
            }
        } else if (InternalElement* c = components_[size_t(k)].get()) {
            if (c->IsRequired() || !c->IsEmpty()) c->ValidateInto(errors, separators);
        } else if (IsComponentRequired(k)) {
            TemporaryComponent(k)->ValidateInto(errors, separators);
        }
    }

    separators->FlushPendingSeparators();
    separators->Output().clear();
    WriteField(true, separators);
    const std::u16string written = separators->Output();
    if (written.empty() && IsRequired()) {
        AddFinding(errors, kRequiredFieldMissing, u"Required field missing");
    } else {
        const MessageSetDefn* set = definition_->OwnerSet();
        int32_t length = 0;
        if (set && set->Flag6()) {
            length = int32_t(written.size());
        } else {
            // Without the written-length option the component separators
            // do not count. Without a length to hold to, no length is
            // measured: only the components measuring would change still
            // are written, and absent ones are made as measuring makes them.
            const bool limited = definition_->MinLength() > 0 || definition_->MaxLength() > 0;
            std::optional<SeparatorList> inPlace;
            for (int32_t k = 0; k < count; ++k) {
                if (kept_.Holds(k)) {
                    if (limited)
                        length += int32_t(kept_.WithStandIn(KeptPlace(k), true, [&](FieldImpl& e) {
                            return EncodedLengthInPlace(e, inPlace);
                        }));
                    continue;
                }
                InternalElement& component = *ToInternal(GetElementAt(k));
                if (limited || WritingMayChange(component))
                    length += int32_t(EncodedLengthInPlace(component, inPlace));
            }
        }
        if (length < definition_->MinLength())
            AddFinding(errors, kFieldTooShort,
                       Compared(u"Field too short: ", length, u" < ", definition_->MinLength()));
        if (definition_->MaxLength() > 0 && length > definition_->MaxLength())
            AddFinding(errors, kFieldTooLong,
                       Compared(u"Field too long: ", length, u" > ", definition_->MaxLength()));
    }

    const SyntaxRuleSet* rules = nullptr;
    FieldSegmentFacts* facts = Facts();
    if (const SyntaxRuleSet* itemRules = facts ? facts->GetItemSyntaxRules() : nullptr) {
        rules = itemRules;
        const SegmentPlace place(this);
        for (int32_t step : place.Steps()) {
            rules = rules->GetChildRules(step);
            if (!rules) break;
        }
    } else {
        rules = compositeDefn_->SyntaxRules();
    }
    if (rules) {
        std::vector<FieldPresence> presence(size_t(count), FieldPresence::kAbsent);
        for (int32_t k = 0; k < count; ++k)
            if (HasComponent(k))
                presence[size_t(k)] =
                    ComponentFilled(k) ? FieldPresence::kFilled : FieldPresence::kEmpty;
        CheckRules(*rules, compositeDefn_->Fields(), count, *this, presence.data(), count, errors);
    }
}

// ---------------------------------------------------------------------------
// Type selectors

void CompositeImpl::RefreshVariableFields(int32_t fieldIndex, int32_t, int32_t) {
    if (fieldIndex == -1) {
        if ((definition_->Flags() & FieldDefn::kSelectsType) && parent_)
            parent_->RefreshVariableFields(index_, -1, 0);
        return;
    }
    if (fieldIndex < 0 || fieldIndex >= GetElementCount()) return;
    if (!(compositeDefn_->Field(fieldIndex).Flags() & FieldDefn::kSelectsType)) return;
    // Each selector drives the last component that names it.
    const auto& selections = compositeDefn_->TypeSelections();
    auto it = std::find_if(selections.rbegin(), selections.rend(),
                           [&](const auto& s) { return s.selector == fieldIndex; });
    if (it == selections.rend()) {
        if (parent_) parent_->RefreshVariableFields(index_, -1, 0);
        return;
    }
    const int32_t driven = it->field;
    if (!PresentComponent(driven)) return;
    // The driven component is rebuilt for the type the selector now chooses
    // and keeps its text.
    const std::u16string saved = PresentComponent(driven)->GetValue();
    DropComponent(driven);
    if (!saved.empty()) GetElementAt(driven)->SetValue(saved.c_str());
}

// ---------------------------------------------------------------------------
// Cloning, metadata, user data

void CompositeImpl::CopyComponentsTo(CompositeImpl& clone) const {
    clone.kept_ = kept_;
    FieldSegmentFacts* facts = clone.Facts();
    for (size_t i = 0; i < components_.size(); ++i) {
        if (!components_[i]) continue;
        clone.components_[i].reset(components_[i]->CloneWithParent(&clone));
        if (facts)
            if (const VariableFieldDefn* v = facts->GetVariableType(components_[i].get()))
                facts->SetVariableType(clone.components_[i].get(), v->Clone());
    }
}

MessageElement* CompositeImpl::Clone() {
    // The copy may outlive this composite's tree: it writes with lists of its
    // own.
    auto lists = CopyListChain(separatorList_);
    auto clone = std::make_unique<CompositeImpl>(messageDefn_, definition_,
                                                 lists.empty() ? nullptr : lists.front().get(),
                                                 outerKind_, parent_, index_, compositeDefn_);
    CopyComponentsTo(*clone);
    clone->StandApart(std::move(lists));
    return clone.release();
}

InternalElement* CompositeImpl::CloneWithParent(InternalElement* newParent) {
    auto clone = std::make_unique<CompositeImpl>(
        messageDefn_, definition_, newParent ? newParent->GetSeparatorList() : separatorList_,
        outerKind_, newParent, index_, compositeDefn_);
    CopyComponentsTo(*clone);
    return clone.release();
}

void CompositeImpl::SetMessageDefn(const MessageDefn* message) {
    messageDefn_ = message;
    for (auto& c : components_)
        if (c) c->SetMessageDefn(message);
}

void CompositeImpl::RemoveParseErrors(ParseErrorMap* errors) {
    errors->Erase(this);
    for (auto& c : components_)
        if (c) c->RemoveParseErrors(errors);
}

ElementMetaData* CompositeImpl::GetMetaData() {
    // A private record with this instance's flags.
    if (!metaData_) {
        metaData_ = NewPlaceMetaData();
    }
    metaData_->view = MetaDataView();
    return metaData_.get();
}

bool CompositeImpl::GetUserData(const char16_t* key, std::u16string& out) {
    return LookUpUserData(key, compositeDefn_->UserData(), out);
}

} // namespace msglib

namespace msglib {

void CompositeImpl::DropCachedPaths() {
    pathStep_.Drop();
    for (auto& c : components_)
        if (c) c->DropCachedPaths();
}

} // namespace msglib
