#include "msglib/tree/SegmentImpl.h"

#include "TrialReadMemo.h"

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
#include <span>
#include <string_view>

namespace msglib {

using fields::kEscapesKept;
using fields::kEscapesResolved;
using fields::LevelGuard;
using fields::LiftGuard;

namespace {

// Skipped text up to this length is quoted whole in a finding; longer text is
// cut to kShownPrefix characters and "...".
constexpr size_t kShownWhole = 84;
constexpr size_t kShownPrefix = 80;

std::u16string ShownExtraData(const std::u16string& text) {
    if (text.size() <= kShownWhole) return text;
    return text.substr(0, kShownPrefix) + u"...";
}

size_t TextLength(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

const SeparatorDefn* DefinitionOf(const SeparatorList* list, int32_t kind) {
    if (kind < 0 || kind >= kSeparatorKindCount) return nullptr;
    return list->Definition()->separators[size_t(kind)];
}

bool HasFlag(const SeparatorList* list, int32_t kind, int32_t flag) {
    const SeparatorDefn* d = DefinitionOf(list, kind);
    return d && (d->Flags() & flag);
}

// Consumes a separator, or a carriage return and line feed in its place when
// the list lets one stand for this kind. A separator that is not there is
// left alone.
void ConsumeSeparator(SeparatorList* list, ParserStream* in, int32_t kind,
                      const std::u16string& text) {
    const int32_t crlf = list->crlfReplacementIndex();
    if (crlf >= 0 && crlf == kind) {
        in->ConsumeEither(text, u"\r\n");
    } else if (!text.empty()) {
        in->Consume(text);
    }
}

// The separator kind that parts the fields of a segment of `defn`.
int32_t FieldKindOf(const SegmentDefn& defn) {
    const int32_t kind = defn.SeparatorKind();
    return kind == v3SepAuto ? v3SepField1 : kind;
}

bool LevelDelimited(const SeparatorList* list, int32_t fieldKind) {
    const auto& levels = list->Levels();
    return std::find(levels.begin(), levels.end(), fieldKind) != levels.end() &&
           list->IsSeparatorDefined(fieldKind);
}

void PushFieldLevel(SeparatorList* list, const SegmentDefn& defn, int32_t fieldKind) {
    std::u16string own;
    if (fieldKind == kSegmentOwnSeparator) own = defn.OwnSeparator().ToWString();
    list->PushLevel(fieldKind, defn.FixedWidth(), own);
}

// Reads what stands before a segment's first field: the segment separator
// where it comes first, the tag, the separators a list still lacks and a
// field separator that stands before the first field. False when the tag is
// not there.
bool ReadHead(const SegmentDefn& defn, SeparatorList* list, ParserStream* in) {
    if (HasFlag(list, v3SepSegment, SeparatorDefn::kBeforeElement)) {
        const std::u16string& text = list->GetSeparatorSlot(v3SepSegment);
        if (!text.empty()) in->Consume(text);
    }
    if (!defn.Tag().Empty() && !in->ConsumeText(defn.Tag())) return false;
    if (list->unresolved()) list->ReadLeadingSeparators(defn.Name(), *in);
    if (list->IsSeparatorDefined(v3SepField1) &&
        HasFlag(list, v3SepField1, SeparatorDefn::kBeforeElement)) {
        const std::u16string text = list->GetSeparatorSlot(v3SepField1);
        const int32_t crlf = list->crlfReplacementIndex();
        if (crlf >= 0 && crlf == list->CurrentLevel())
            in->ConsumeEither(text, u"\r\n");
        else if (!text.empty())
            in->Consume(text);
    }
    return true;
}

// A field a trial read can take as a bare token: read in one piece, with an
// element whose reading has no effect on the segment's other fields.
bool IsPlainTokenField(const FieldDefn& field) {
    const int32_t type = field.DataType();
    return field.MaxRepeats() == 1 && !field.IsComposite() && type != 5 && type != 9 &&
           type != 10 && type != 11 &&
           !(field.Flags() &
             (FieldDefn::kTypedInstance | FieldDefn::kSelectorAfter | FieldDefn::kSelectsType));
}

// A field whose value is its token with the fill trimmed: a text field
// without a count, an equation or a variable type.
bool IsPlainTextField(const FieldDefn& field) {
    return IsPlainTokenField(field) && field.DataType() == 4 && field.CountKind() == 0 &&
           !(field.Flags() & FieldDefn::kItemEquation);
}

} // namespace

// ---------------------------------------------------------------------------
// Construction

// A message holds one segment object per segment read, and the reader makes
// one per candidate it tries: what few segments use lives in the side part.
static_assert(sizeof(SegmentImpl) <= 96, "a segment object fits 96 bytes");
static_assert(sizeof(KeptFields) == sizeof(void*), "the kept table is one pointer");

SegmentImpl::SegmentImpl(const MessageDefn* messageDefn, const MessageItemDefn* item,
                         SeparatorList* separators, InternalElement* parent, int32_t index,
                         int32_t segmentNumber, bool placed)
    : InternalElement(separators, parent, index), ref_{.item = item}, messageDefn_(messageDefn),
      segmentNumber_(segmentNumber), placed_(placed), refIsItem_(true) {
    if (!Definition()) throw BadParameter();
    Init();
}

SegmentImpl::SegmentImpl(const MessageDefn* messageDefn, const SegmentDefn* definition,
                         SeparatorList* separators, int32_t segmentNumber, bool placed)
    : InternalElement(separators, nullptr, 0), ref_{.definition = definition},
      messageDefn_(messageDefn), segmentNumber_(segmentNumber), placed_(placed) {
    if (!Definition()) throw BadParameter();
    Init();
}

void SegmentImpl::Init() {
    fieldKind_ = int8_t(FieldKindOf(*Definition()));
    Definition()->ShowTypeSelectors();
}

SegmentImpl::~SegmentImpl() {
    // The field elements hand back their variable types while the table
    // still exists. A message may outlive its definitions (a new load
    // replaces them), so the count comes from the slots, not the definition.
    if (side_ && side_->fields)
        for (int32_t i = 0; i < side_->fieldCount; ++i)
            side_->fields[size_t(i)].reset();
}

void SegmentImpl::SetItemDefinition(const MessageItemDefn* item) {
    const SegmentDefn* definition = Definition();
    if (item && item->Segment() == definition) {
        ref_.item = item;
        refIsItem_ = true;
        return;
    }
    ref_.definition = definition;
    refIsItem_ = false;
    if (item || side_) Side().otherItem = item;
}

const MessageSetDefn* SegmentImpl::GetMessageSetDefn() const {
    if (Definition() && Definition()->OwnerSet()) return Definition()->OwnerSet();
    return ItemDefinition() ? ItemDefinition()->OwnerSet() : nullptr;
}

// ---------------------------------------------------------------------------
// What the fields ask of their segment

const SegmentFieldInstancesControl* SegmentImpl::GetFieldInstances() {
    return ItemDefinition() ? ItemDefinition()->FieldInstances() : nullptr;
}

const VariableFieldDefn* SegmentImpl::GetVariableType(InternalElement* element) {
    VariableFields* variable = VariableIfAny();
    if (!variable) return nullptr;
    auto it = variable->types.find(element);
    return it == variable->types.end() ? nullptr : it->second.get();
}

void SegmentImpl::SetVariableType(InternalElement* element,
                                  std::unique_ptr<VariableFieldDefn> copy) {
    Variable().types[element] = std::move(copy);
}

void SegmentImpl::RemoveVariableType(InternalElement* element) {
    if (VariableFields* variable = VariableIfAny()) variable->types.erase(element);
}

SegmentImpl::VariableFields& SegmentImpl::Variable() {
    SidePart& side = Side();
    if (!side.variable) side.variable = std::make_unique<VariableFields>();
    return *side.variable;
}

SegmentImpl::SidePart& SegmentImpl::Side() {
    if (!side_) side_ = std::make_unique<SidePart>();
    return *side_;
}

const SyntaxRuleSet* SegmentImpl::GetItemSyntaxRules() {
    return ItemDefinition() ? ItemDefinition()->SyntaxRules() : nullptr;
}

// ---------------------------------------------------------------------------
// Field elements

InternalElement* SegmentImpl::PresentField(int32_t index) const {
    if (index < 0 || index >= SlotCount()) return nullptr;
    if (InternalElement* e = FieldElement(index)) return e;
    // Making a waiting field's element changes no state anyone can see.
    return IsPending(index) ? const_cast<SegmentImpl*>(this)->MakePendingField(index) : nullptr;
}

bool SegmentImpl::HasField(int32_t index) const {
    if (index < 0 || index >= SlotCount()) return false;
    return FieldElement(index) != nullptr || IsPending(index);
}

std::unique_ptr<InternalElement>& SegmentImpl::FieldSlot(int32_t index) {
    SidePart& side = Side();
    if (!side.fields) {
        side.fieldCount = SlotCount();
        side.fields = std::make_unique<std::unique_ptr<InternalElement>[]>(size_t(side.fieldCount));
    }
    return side.fields[size_t(index)];
}

// ---------------------------------------------------------------------------
// Fields waiting for their elements

bool SegmentImpl::CanKeepPending(const FieldDefn& field, const SeparatorList* list,
                                 int32_t index) const {
    if (FieldElement(index)) return false;
    if (!(field.Flags() & FieldDefn::kSelectsType)) return KeptFields::CanKeep(field, list);
    // Reading a selector into its element tells the fields it drives, which
    // matters only to those that have elements.
    for (const auto& selection : Definition()->TypeSelections())
        if (selection.selector == index && FieldElement(selection.field)) return false;
    return KeptFields::CanKeep(field, list, true);
}

void SegmentImpl::KeepPending(int32_t index, ParsedFieldText parsed) {
    if (pending_.Keep(index, size_t(SlotCount()), parsed, kPendingRoom)) return;
    // Too long to keep by offset: the element is made at once.
    if (Definition()->Field(index).DataType() == 11) {
        std::unique_ptr<VariableFieldDefn> resolved;
        std::unique_ptr<InternalElement> element =
            NewVariableElement(index, std::move(parsed), resolved);
        InternalElement* made = element.get();
        FieldSlot(index) = std::move(element);
        if (resolved) Variable().types[made] = std::move(resolved);
        return;
    }
    auto element = std::make_unique<FieldImpl>(messageDefn_, &Definition()->Field(index),
                                               separatorList_, fieldKind_, this, index);
    element->AdoptParsedText(std::move(parsed));
    FieldSlot(index) = std::move(element);
}

bool SegmentImpl::CanKeepVariable(const FieldDefn& field, const SeparatorList* list,
                                  int32_t index) const {
    if (FullBuildForTesting() || list->unresolved() || FieldElement(index)) return false;
    if (field.IsComposite() || field.MaxRepeats() != 1 || field.DataType() != 11 ||
        !field.Variable() ||
        (field.Flags() & (FieldDefn::kSelectorAfter | FieldDefn::kSelectsType)))
        return false;
    const int32_t selector = field.Variable()->SelectorField();
    if (selector < 0 || selector >= index || !IsPending(selector) || pending_.IsComposite(selector))
        return false;
    // The selector's value must be its kept text alone, the same whatever
    // item the segment comes to fill: not empty or null, nothing to
    // normalise, count or compute.
    const FieldDefn& selecting = Definition()->Field(selector);
    if (selecting.Flags() & (FieldDefn::kTypedInstance | FieldDefn::kItemEquation)) return false;
    if (selecting.CountKind() != 0 || pending_.Null(selector) || pending_.Empty(selector))
        return false;
    return !pending_.State(selector).normalizePending;
}

bool SegmentImpl::ResolveKeptType(const FieldDefn& field, KeptVariableType& out) const {
    const VariableFieldDefn* variable = field.Variable();
    if (!variable) return false;
    // Resolved as the element resolves it, on a copy that shares the
    // definition's tables.
    VariableFieldDefn copy(*variable);
    const int32_t selector = variable->SelectorField();
    const int32_t own = int32_t(&field - Definition()->Fields());
    out.elementClass = copy.ResolveType(
        selector != own ? SelectorValue(selector) : std::u16string(), GetMessageSetDefn());
    out.custom = nullptr;
    out.baseType = 4;
    if (copy.ResolvedKind() == VariableFieldDefn::kBasic) {
        out.baseType = copy.ResolvedCode();
    } else if (copy.ResolvedKind() == VariableFieldDefn::kCustom && copy.ResolvedTarget()) {
        const auto* custom = static_cast<const CustomDefn*>(copy.ResolvedTarget());
        out.baseType = custom->BaseType();
        if (out.elementClass == VariableFieldDefn::kCustomElement) out.custom = custom;
    }
    const bool simple = out.elementClass == VariableFieldDefn::kSimpleElement ||
                        (out.elementClass == VariableFieldDefn::kCustomElement && out.custom);
    return simple && out.baseType >= 0 && out.baseType <= 4;
}

std::unique_ptr<InternalElement>
SegmentImpl::NewVariableElement(int32_t index, ParsedFieldText parsed,
                                std::unique_ptr<VariableFieldDefn>& resolved) {
    std::unique_ptr<InternalElement> element = CreateFieldElement(index, &resolved);
    // A kept variable field resolves to a simple or custom element.
    if (auto* field = dynamic_cast<FieldImplBase*>(element.get()))
        field->AdoptParsedText(std::move(parsed));
    return element;
}

void SegmentImpl::MakeDrivenPendingFields(int32_t selector) {
    for (const auto& selection : Definition()->TypeSelections())
        if (selection.selector == selector && IsPending(selection.field))
            MakePendingField(selection.field);
}

int32_t SegmentImpl::PendingBaseType(int32_t index) const {
    const FieldDefn& field = Definition()->Field(index);
    if (field.DataType() != 11) return KeptFields::BaseTypeOf(field);
    KeptVariableType type;
    ResolveKeptType(field, type);
    return type.baseType;
}

const FieldDefn* SegmentImpl::FieldDefnAt(int32_t index) const {
    return &Definition()->Field(index);
}

KeptFieldPlace SegmentImpl::PendingPlace(int32_t index) const {
    return KeptFieldPlace{messageDefn_,
                          FieldDefnAt(index),
                          separatorList_,
                          fieldKind_,
                          const_cast<SegmentImpl*>(this),
                          index};
}

template <class Use> auto SegmentImpl::WithStandIn(int32_t index, bool withText, Use&& use) {
    if (IsKeptVariable(index)) {
        // The stand-in is of the class its type resolves to, and the
        // segment knows its type while it stands in.
        std::unique_ptr<VariableFieldDefn> resolved;
        std::unique_ptr<InternalElement> standIn = NewVariableElement(
            index, withText ? pending_.State(index) : ParsedFieldText{}, resolved);
        VariableFields& variable = Variable();
        if (resolved) variable.types[standIn.get()] = std::move(resolved);
        struct Forget {
            VariableFields& variable;
            InternalElement* standIn;
            ~Forget() { variable.types.erase(standIn); }
        } forget{variable, standIn.get()};
        return use(*standIn);
    }
    if (pending_.IsComposite(index))
        return CompositeImpl::WithKeptStandIn(PendingPlace(index), pending_.Text(index),
                                              std::forward<Use>(use));
    return pending_.WithStandIn(PendingPlace(index), withText, std::forward<Use>(use));
}

InternalElement* SegmentImpl::MakePendingField(int32_t index) {
    // The fields a selector drives take the type they were read as before
    // anything can change the selector.
    if (Definition()->Field(index).Flags() & FieldDefn::kSelectsType)
        MakeDrivenPendingFields(index);
    std::unique_ptr<InternalElement> element;
    std::unique_ptr<VariableFieldDefn> resolved;
    if (pending_.IsComposite(index))
        element = CompositeImpl::FromKeptText(PendingPlace(index), pending_.Text(index));
    else if (IsKeptVariable(index))
        element = NewVariableElement(index, pending_.State(index), resolved);
    else
        element = pending_.NewElement(PendingPlace(index));
    ForgetPending(index);
    InternalElement* made = element.get();
    FieldSlot(index) = std::move(element);
    if (resolved) Variable().types[made] = std::move(resolved);
    return made;
}

void SegmentImpl::VisitPresentFields(const std::function<void(MessageElement&)>& visit) {
    const int32_t count = GetElementCount();
    for (int32_t i = 0; i < count; ++i) {
        if (InternalElement* e = FieldElement(i)) {
            visit(*e);
        } else if (IsPending(i)) {
            WithStandIn(i, true, [&](InternalElement& e) {
                visit(e);
                return 0;
            });
        }
    }
}

void SegmentImpl::MakeAllPendingFields() {
    for (int32_t i = 0; pending_.Any() && i < pending_.Size(); ++i)
        if (IsPending(i)) MakePendingField(i);
}

bool SegmentImpl::PendingRewritesOnRead(int32_t index) {
    if (pending_.IsComposite(index))
        return CompositeImpl::KeptTextRewrites(PendingPlace(index), pending_, GetFieldInstances());
    return pending_.RewritesOnRead(PendingPlace(index), PendingCountKind(index));
}

void SegmentImpl::MakeRewritingPendingField(int32_t index) {
    if (IsPending(index) && PendingRewritesOnRead(index)) MakePendingField(index);
}

// A kept field sits directly in its segment, so the setting its element
// would look up by the one-step path {index} is the item's setting at index.
bool SegmentImpl::PendingRequiredForWriting(int32_t index) {
    const FieldDefn& field = Definition()->Field(index);
    if (!field.OverridesEnabled()) return field.IsRequired();
    const SegmentFieldInstancesControl* settings = GetFieldInstances();
    return settings ? settings->IsRequiredAt(index) : field.IsRequired();
}

const Formatter* SegmentImpl::PendingFormatter(int32_t index, int32_t baseType) {
    const FieldDefn& field = Definition()->Field(index);
    // Only a number's text is formatted: the others need no look-up.
    if (!field.OverridesEnabled() || baseType < 0 || baseType > 3) return field.GetFormatter();
    const SegmentFieldInstancesControl* settings = GetFieldInstances();
    return settings ? settings->GetFormatter(std::span(&index, 1), 0) : field.GetFormatter();
}

int32_t SegmentImpl::PendingCountKind(int32_t index) {
    const FieldDefn& field = Definition()->Field(index);
    if (!field.OverridesEnabled()) return field.CountKind();
    const SegmentFieldInstancesControl* settings = GetFieldInstances();
    return settings ? settings->CountKindAt(index) : field.CountKind();
}

std::u16string SegmentImpl::SelectorValue(int32_t selector) const {
    if (selector < 0 || selector >= SlotCount()) return {};
    if (IsPending(selector)) {
        // A kept selector answers without its element: making it would make
        // the fields it drives, whose type is being asked.
        auto* self = const_cast<SegmentImpl*>(this);
        std::u16string value;
        if (self->KeptValue(selector, value)) return value;
        return self->WithStandIn(selector, true, [](InternalElement& e) { return e.GetValue(); });
    }
    InternalElement* e = FieldElement(selector);
    return e ? e->GetValue() : std::u16string();
}

int32_t SegmentImpl::ResolveFieldKind(const FieldDefn* field,
                                      std::unique_ptr<VariableFieldDefn>* resolved) {
    switch (field->DataType()) {
    case 11: {
        const VariableFieldDefn* variable = field->Variable();
        if (!variable) return VariableFieldDefn::kSimpleElement;
        // A selector without an element reads as empty and is not built.
        const int32_t selector = variable->SelectorField();
        const int32_t own = int32_t(field - Definition()->Fields());
        const std::u16string value = selector != own ? SelectorValue(selector) : std::u16string();
        auto copy = variable->Clone();
        const int32_t elementClass = copy->ResolveType(value, GetMessageSetDefn());
        if (resolved) *resolved = std::move(copy);
        return elementClass;
    }
    case 10:
        return VariableFieldDefn::kArrayElement;
    case 9:
        return field->CustomType() && !field->CustomType()->IsPlain()
                   ? VariableFieldDefn::kCustomElement
                   : VariableFieldDefn::kSimpleElement;
    default:
        return VariableFieldDefn::kSimpleElement;
    }
}

std::unique_ptr<InternalElement>
SegmentImpl::CreateFieldElement(int32_t index, std::unique_ptr<VariableFieldDefn>* resolved) {
    const FieldDefn* field = &Definition()->Field(index);
    SeparatorList* list = separatorList_;
    if (field->MaxRepeats() != 1) {
        // The repeat resolves its occurrences' types itself; the segment
        // keeps the type resolved for the repeat as a whole.
        if (resolved && field->DataType() == 11) ResolveFieldKind(field, resolved);
        return std::make_unique<RepeatFieldImpl>(messageDefn_, field, list, fieldKind_, this,
                                                 index);
    }
    if (field->IsComposite())
        return std::make_unique<CompositeImpl>(messageDefn_, field, list, fieldKind_, this, index);
    std::unique_ptr<VariableFieldDefn> copy;
    const int32_t elementClass = ResolveFieldKind(field, &copy);
    std::unique_ptr<InternalElement> out;
    switch (elementClass) {
    case VariableFieldDefn::kCompositeElement:
        if (copy && copy->ResolvedKind() == VariableFieldDefn::kComposite &&
            copy->ResolvedTarget()) {
            out = std::make_unique<CompositeImpl>(
                messageDefn_, field, list, fieldKind_, this, index,
                static_cast<const CompositeDefn*>(copy->ResolvedTarget()));
            break;
        }
        out = std::make_unique<FieldImpl>(messageDefn_, field, list, fieldKind_, this, index);
        break;
    case VariableFieldDefn::kCustomElement:
        out = std::make_unique<CustomFieldImpl>(messageDefn_, field, list, fieldKind_, this, index);
        break;
    case VariableFieldDefn::kArrayElement:
        out = std::make_unique<ArrayFieldImpl>(messageDefn_, field, list, fieldKind_, this, index);
        break;
    default:
        out = std::make_unique<FieldImpl>(messageDefn_, field, list, fieldKind_, this, index);
        break;
    }
    if (resolved) *resolved = std::move(copy);
    return out;
}

InternalElement* SegmentImpl::BuildField(int32_t index) {
    const FieldDefn& field = Definition()->Field(index);
    std::unique_ptr<VariableFieldDefn> resolved;
    std::unique_ptr<InternalElement> element;
    if (field.MaxRepeats() == 1 && field.IsComposite())
        element = std::make_unique<CompositeImpl>(messageDefn_, &field, separatorList_, fieldKind_,
                                                  this, index);
    else if (field.MaxRepeats() == 1 && !(field.Flags() & FieldDefn::kTypedInstance))
        element = std::make_unique<FieldImpl>(messageDefn_, &field, separatorList_, fieldKind_,
                                              this, index);
    else
        element = CreateFieldElement(index, &resolved);
    InternalElement* built = element.get();
    FieldSlot(index) = std::move(element);
    if (field.DataType() == 11 && field.Variable())
        Variable().types[built] = resolved ? std::move(resolved) : field.Variable()->Clone();
    SetModified(true);
    return built;
}

void SegmentImpl::DropField(int32_t index) {
    ForgetPending(index);
    if (!FieldElement(index)) return;
    auto& slot = FieldSlot(index);
    if (VariableFields* variable = VariableIfAny()) variable->types.erase(slot.get());
    slot.reset();
}

MessageElement* SegmentImpl::GetElementAt(int32_t index) {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    InternalElement* element = FieldElement(index);
    if (!element) return IsPending(index) ? MakePendingField(index) : BuildField(index);
    const FieldDefn& field = Definition()->Field(index);
    if (field.DataType() == 11 && field.Variable()) {
        const int32_t selector = field.Variable()->SelectorField();
        auto& types = Variable().types;
        auto it = types.find(element);
        if (it != types.end() && selector >= 0 && selector < GetElementCount() &&
            selector != index &&
            (Definition()->Field(selector).MaxRepeats() == 1 || field.MaxRepeats() == 1) &&
            it->second->HasValueChanged(SelectorValue(selector))) {
            // The selector chose another type: the element is built anew.
            DropField(index);
            element = BuildField(index);
        }
    }
    return element;
}

InternalElement* SegmentImpl::GetOrCreateItem(int32_t index) {
    return static_cast<InternalElement*>(GetElementAt(index));
}

int32_t SegmentImpl::GetElementCount() {
    return Definition()->GetFieldCount();
}

bool SegmentImpl::HasItem(int32_t index) {
    return HasField(index);
}

bool SegmentImpl::IsRepeatingItem(int32_t index) {
    if (index < 0 || index >= GetElementCount()) return false;
    return Definition()->Field(index).MaxRepeats() != 1;
}

bool SegmentImpl::IsFieldRequired(int32_t index) {
    if (InternalElement* e = PresentField(index)) return e->IsRequired();
    if (ItemDefinition() && ItemDefinition()->FieldInstances())
        return ItemDefinition()->FieldInstances()->IsRequiredAt(index);
    return Definition()->Field(index).IsRequired();
}

bool SegmentImpl::RequiredForWriting(int32_t index) {
    if (IsPending(index)) return PendingRequiredForWriting(index);
    const FieldDefn& field = Definition()->Field(index);
    return field.OverridesEnabled() ? IsFieldRequired(index) : field.IsRequired();
}

std::unique_ptr<InternalElement> SegmentImpl::TemporaryField(int32_t index) {
    const FieldDefn& field = Definition()->Field(index);
    if (field.MaxRepeats() != 1)
        return std::make_unique<RepeatFieldImpl>(messageDefn_, &field, separatorList_, fieldKind_,
                                                 this, index);
    if (field.IsComposite())
        return std::make_unique<CompositeImpl>(messageDefn_, &field, separatorList_, fieldKind_,
                                               this, index);
    if (field.Flags() & FieldDefn::kTypedInstance) return CreateFieldElement(index);
    return std::make_unique<FieldImpl>(messageDefn_, &field, separatorList_, fieldKind_, this,
                                       index);
}

std::vector<InternalElement*> SegmentImpl::FieldPointers() const {
    const_cast<SegmentImpl*>(this)->MakeAllPendingFields();
    std::vector<InternalElement*> out(size_t(SlotCount()), nullptr);
    for (int32_t i = 0; i < SlotCount(); ++i)
        out[size_t(i)] = FieldElement(i);
    return out;
}

// ---------------------------------------------------------------------------
// Unsupported operations

MessageElement* SegmentImpl::AppendElement(const char*) {
    throw IllegalOperation();
}
void SegmentImpl::RemoveAllElements() {
    throw IllegalOperation();
}
void SegmentImpl::RemoveElementAt(int32_t) {
    throw IllegalOperation();
}
void SegmentImpl::SetBinaryValue(const void*, int32_t) {
    throw IllegalOperation();
}
const void* SegmentImpl::GetBinaryValue(int32_t*) {
    throw IllegalOperation();
}
int32_t SegmentImpl::GetSegmentCount() {
    throw IllegalOperation();
}
int32_t SegmentImpl::GetGroupCount() {
    throw IllegalOperation();
}
int32_t SegmentImpl::GetMessageCount() {
    throw IllegalOperation();
}

int32_t SegmentImpl::CountByPath(const char* path, int32_t countKind) {
    if (path && path[0] == '\0' && (countKind == kCountElement || countKind == kCountSegments))
        return 1;
    throw BadParameter();
}

// ---------------------------------------------------------------------------
// Paths and collections

namespace {} // namespace

MessageElement* SegmentImpl::GetElementByPath(const char* pathText) {
    if (!pathText) throw BadParameter();
    const path::Step step = path::Split(pathText);
    if (parent_ && path::IsParentKeyword(step.name)) {
        InternalElement* target = ParentSkippingHiddenGroup();
        if (!target) throw BadParameter();
        return step.rest.empty() ? static_cast<MessageElement*>(target)
                                 : target->GetElementByPath(step.rest.c_str());
    }
    const int32_t index = fields::FindFieldByName(*Definition(), step.name);
    if (index < 0) throw BadParameter();
    MessageElement* field = GetElementAt(index);
    return step.rest.empty() ? field : field->GetElementByPath(step.rest.c_str());
}

ElementCollection SegmentImpl::GetElementCollection(const char* selection) {
    if (!selection) throw BadParameter();
    return fields::SelectFields(
        *Definition(), path::Split(selection), GetElementCount(),
        [this](int32_t i) { return PresentField(i); },
        [this](int32_t i) { return RequiredForWriting(i); });
}

void SegmentImpl::DropCachedPaths() {
    DropCachedPath();
    for (int32_t i = 0; i < SlotCount(); ++i)
        if (InternalElement* f = FieldElement(i)) f->DropCachedPaths();
}

const char* SegmentImpl::GetName() {
    return ItemDefinition() ? ItemDefinition()->Name().Text() : Definition()->Name().Text();
}

void SegmentImpl::BuildPath(std::string& path) {
    if (!parent_) {
        path = GetName();
        return;
    }
    if (side_ && side_->cachedPath) {
        path = *side_->cachedPath;
        return;
    }
    parent_->BuildPath(path);
    if (parent_->GetNodeType() == v3Repeating) {
        path::AppendIndex(path, index_);
    } else {
        path::AppendName(path, GetName());
    }
    Side().cachedPath = path;
}

int32_t SegmentImpl::GetSegmentNumberInMessage() {
    InternalElement* message = parent_;
    while (message && message->GetElementKind() != kMessageElement)
        message = message->GetInternalParent();
    if (!message) return -1;
    try {
        auto* first = dynamic_cast<InternalElement*>(message->GetElementAt(0));
        // A group counts from its first segment.
        while (first && first->GetElementKind() == kGroupElement)
            first = dynamic_cast<InternalElement*>(first->GetElementAt(0));
        if (!first || first->GetElementKind() != kSegmentElement) return -1;
        return segmentNumber_ - first->GetSegmentNumber();
    } catch (const BadParameter&) {
        return -1;
    }
}

bool SegmentImpl::GetUserData(const char16_t* key, std::u16string& out) {
    const MessageSetDefn* set = GetMessageSetDefn();
    const MessageWarehouseDefn* warehouse = set ? set->Warehouse() : nullptr;
    if (!warehouse) return false;
    // The item's entry overrides the segment definition's.
    return (ItemDefinition() &&
            warehouse->LookUpUserData(key, ItemDefinition()->UserData(), out)) ||
           warehouse->LookUpUserData(key, Definition()->UserData(), out);
}

ElementMetaData* SegmentImpl::GetMetaData() {
    if (ItemDefinition()) return const_cast<ElementMetaData*>(&ItemDefinition()->GetMetaData());
    // A segment that stands alone describes itself.
    std::unique_ptr<ElementMetaData>& own = Side().ownMetaData;
    if (!own) {
        own = std::make_unique<ElementMetaData>();
        own->metaType = 2;
        own->name = std::string(Definition()->Name().View());
        own->childCount = Definition()->GetFieldCount();
    }
    own->view = Definition()->View();
    return own.get();
}

// ---------------------------------------------------------------------------
// Presence and values

void SegmentImpl::SetEmpty() {
    for (int32_t i = 0; i < GetElementCount(); ++i)
        DropField(i);
    SetModified(true);
}

bool SegmentImpl::IsEmpty() {
    // Asked of every segment each time a message is written or counted:
    // the kept fields, usually all a read segment has, answer first.
    for (int32_t i = 0; pending_.Any() && i < pending_.Size(); ++i)
        if (IsPending(i) && !PendingEmpty(i)) return false;
    if (!side_ || !side_->fields) return true;
    for (int32_t i = 0; i < SlotCount(); ++i)
        if (InternalElement* f = FieldElement(i); f && !f->IsEmpty()) return false;
    return true;
}

void SegmentImpl::SetValue(const char16_t* text) {
    if (TextLength(text) == 0)
        SetEmpty();
    else
        SetEncodedValue(text);
}

void SegmentImpl::SetMessageDefn(const MessageDefn* message) {
    messageDefn_ = message;
    for (int32_t i = 0; i < SlotCount(); ++i)
        if (InternalElement* f = FieldElement(i)) f->SetMessageDefn(message);
}

void SegmentImpl::RemoveParseErrors(ParseErrorMap* errors) {
    errors->Erase(this);
    for (int32_t i = 0; i < SlotCount(); ++i)
        if (InternalElement* f = FieldElement(i)) f->RemoveParseErrors(errors);
}

// ---------------------------------------------------------------------------
// Equations

bool SegmentImpl::HasFieldEquation(int32_t fieldIndex) {
    return ItemDefinition() && ItemDefinition()->GetFieldEquation(fieldIndex) != nullptr;
}

long double SegmentImpl::EvaluateFieldEquation(int32_t fieldIndex) {
    const ValidationEquation* equation =
        ItemDefinition() ? ItemDefinition()->GetFieldEquation(fieldIndex) : nullptr;
    if (!equation) return 0;
    const std::vector<InternalElement*> fields = FieldPointers();
    return EvaluateNumber(*equation, Definition()->Fields(), GetElementCount(), *this,
                          fields.data(), int32_t(fields.size()));
}

void SegmentImpl::GetFieldEquationText(std::u16string& out, int32_t fieldIndex) {
    const ValidationEquation* equation =
        ItemDefinition() ? ItemDefinition()->GetFieldEquation(fieldIndex) : nullptr;
    if (!equation) {
        out.clear();
        return;
    }
    const std::vector<InternalElement*> fields = FieldPointers();
    out = EvaluateText(*equation, Definition()->Fields(), GetElementCount(), *this, fields.data(),
                       int32_t(fields.size()));
}

// ---------------------------------------------------------------------------
// Type selectors

void SegmentImpl::RefreshVariableFields(int32_t selectorIndex, int32_t firstOccurrence,
                                        int32_t allOccurrences) {
    // Each selector drives the first variable field that names it.
    const auto& selections = Definition()->TypeSelections();
    auto it = std::find_if(selections.begin(), selections.end(),
                           [&](const auto& s) { return s.selector == selectorIndex; });
    if (it == selections.end()) return;
    VariableFields* variable = &Variable();
    if (variable->refreshing) return;
    // The rebuilt field gets its old text back, which tells the segment
    // again when the field selects a type itself. The text is the same, so
    // nothing more is due; answering would let two fields that select each
    // other's types rebuild each other without end.
    variable->refreshing = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{variable->refreshing};
    const int32_t driven = it->field;
    InternalElement* element = PresentField(driven);
    if (!element) return;
    if (Definition()->Field(selectorIndex).MaxRepeats() != 1 && firstOccurrence != -1) {
        auto* repeat = dynamic_cast<RepeatFieldImpl*>(element);
        if (!repeat || firstOccurrence >= repeat->GetElementCount()) return;
        for (int32_t k = firstOccurrence; k < repeat->GetElementCount(); ++k) {
            repeat->RecreateOccurrence(k);
            if (!allOccurrences) break;
        }
        return;
    }
    // The whole field is rebuilt for the type the selector now chooses and
    // keeps its text.
    const std::u16string value = element->GetValue();
    DropField(driven);
    if (!value.empty()) GetElementAt(driven)->SetValue(value.c_str());
}

// ---------------------------------------------------------------------------
// Cloning

void SegmentImpl::CopyFieldsTo(SegmentImpl& clone) const {
    clone.pending_ = pending_;
    const VariableFields* variable = VariableIfAny();
    for (int32_t i = 0; i < SlotCount(); ++i) {
        InternalElement* own = FieldElement(i);
        if (!own) continue;
        InternalElement* copy = own->CloneWithParent(&clone);
        clone.FieldSlot(i).reset(copy);
        if (!variable) continue;
        auto it = variable->types.find(own);
        if (it != variable->types.end()) clone.Variable().types[copy] = it->second->Clone();
    }
}

MessageElement* SegmentImpl::Clone() {
    // The copy may outlive this segment's tree: it writes with lists of its
    // own.
    auto lists = CopyListChain(separatorList_);
    SeparatorList* list = lists.empty() ? nullptr : lists.front().get();
    std::unique_ptr<SegmentImpl> clone;
    if (ItemDefinition())
        clone = std::make_unique<SegmentImpl>(messageDefn_, ItemDefinition(), list, parent_, index_,
                                              segmentNumber_, true);
    else
        clone =
            std::make_unique<SegmentImpl>(messageDefn_, Definition(), list, segmentNumber_, true);
    CopyFieldsTo(*clone);
    clone->StandApart(std::move(lists));
    return clone.release();
}

InternalElement* SegmentImpl::CloneWithParent(InternalElement* newParent) {
    SeparatorList* list = newParent ? newParent->GetSeparatorList() : separatorList_;
    std::unique_ptr<SegmentImpl> clone;
    if (ItemDefinition()) {
        clone = std::make_unique<SegmentImpl>(messageDefn_, ItemDefinition(), list, newParent,
                                              index_, segmentNumber_, true);
    } else {
        clone =
            std::make_unique<SegmentImpl>(messageDefn_, Definition(), list, segmentNumber_, true);
        clone->SetInternalParent(newParent);
        clone->SetIndex(index_);
    }
    CopyFieldsTo(*clone);
    return clone.release();
}

// ---------------------------------------------------------------------------
// Reading

bool SegmentImpl::IsDelimited(const SeparatorList* list) const {
    return LevelDelimited(list, fieldKind_);
}

void SegmentImpl::OpenLevel(SeparatorList* list) const {
    PushFieldLevel(list, *Definition(), fieldKind_);
}

void SegmentImpl::RecordExtraData(ParseErrorMap* errors, const std::string& path,
                                  std::u16string head, const std::u16string& text, int32_t number) {
    if (!errors) return;
    head += ShownExtraData(text);
    errors->Insert(this, ValidationError(path, std::move(head), number, segmentNumber_, ""));
}

std::u16string SegmentImpl::ReadLengthTaken(ParserStream* in, int32_t index) {
    // The byte length comes from the last earlier field with an element that
    // bears the length field's name. A negative or unreadable length reads
    // nothing; a length beyond the input is cut to what remains.
    MakeAllPendingFields();
    // No element yet: no length field either.
    if (!side_ || !side_->fields) return {};
    return fields::ReadLengthTaken(in, *Definition(),
                                   std::span(side_->fields.get(), size_t(SlotCount())), index);
}

bool SegmentImpl::ExcludeCustomSeparators(const FieldDefn* field) {
    const int32_t index = int32_t(field - Definition()->Fields());
    const VariableFieldDefn* resolved = nullptr;
    std::unique_ptr<VariableFieldDefn> own;
    int32_t elementClass;
    if (field->DataType() == 11) {
        InternalElement* e = PresentField(index);
        resolved = e ? GetVariableType(e) : nullptr;
        if (!resolved) {
            ResolveFieldKind(field, &own);
            resolved = own.get();
        }
        elementClass = resolved ? resolved->ResolvedElementClass()
                                : int32_t(VariableFieldDefn::kSimpleElement);
    } else {
        elementClass = ResolveFieldKind(field);
    }
    const CustomDefn* custom = nullptr;
    if (elementClass == VariableFieldDefn::kArrayElement) {
        const ArrayDefn* array =
            field->DataType() == 11
                ? (resolved && resolved->ResolvedKind() == VariableFieldDefn::kArray
                       ? static_cast<const ArrayDefn*>(resolved->ResolvedTarget())
                       : nullptr)
                : field->ArrayType();
        custom = fields::LiftedItemType(array);
    } else if (elementClass == VariableFieldDefn::kCustomElement) {
        custom = field->DataType() == 11
                     ? (resolved && resolved->ResolvedKind() == VariableFieldDefn::kCustom
                            ? static_cast<const CustomDefn*>(resolved->ResolvedTarget())
                            : nullptr)
                     : field->CustomType();
    }
    return fields::LiftSeparators(separatorList_, custom);
}

void SegmentImpl::ParseVariableField(ParserStream* in, ParseErrorMap* errors, int32_t index,
                                     bool structureTrie) {
    SeparatorList* list = separatorList_;
    const FieldDefn& field = Definition()->Field(index);
    if (KeptVariableType kept;
        CanKeepVariable(field, list, index) && ResolveKeptType(field, kept)) {
        // Read as its element would read it, and kept as its text.
        const std::u16string token = fields::ReadFieldToken(
            list, in, field, kept.elementClass, IsDelimited(list) ? 0 : field.MaxLength(),
            structureTrie, [&] { return ExcludeCustomSeparators(&field); },
            [&] { return ReadLengthTaken(in, index); });
        if (!token.empty())
            KeepPending(index, FieldImplBase::ReadParsedText(field, kept.baseType, list, token));
        return;
    }
    InternalElement* element = static_cast<InternalElement*>(GetElementAt(index));
    int32_t elementClass;
    if (const VariableFieldDefn* v = field.DataType() == 11 ? GetVariableType(element) : nullptr)
        elementClass = v->ResolvedElementClass();
    else
        elementClass = ResolveFieldKind(&field);
    const int32_t maxLength = IsDelimited(list) ? 0 : field.MaxLength();
    const std::u16string token = fields::ReadFieldToken(
        list, in, field, elementClass, maxLength, structureTrie,
        [&] { return ExcludeCustomSeparators(&field); },
        [&] { return ReadLengthTaken(in, index); });
    if (token.empty()) {
        DropField(index);
        return;
    }
    StringParserStream stream(token);
    element->ParseFrom(&stream, errors);
}

bool SegmentImpl::ParseFrom(ParserStream* in, ParseErrorMap* errors) {
    // The kept table is sized once, when the read is done.
    KeptFields::ReadScope keptRead(pending_);
    SeparatorList* list = separatorList_;
    const MessageSetDefn* set = GetMessageSetDefn();
    const bool structureTrie = set ? set->SeparatorOption() : list->Definition()->separatorOption;
    const CharString& name = Definition()->Name();

    if (!ReadHead(*Definition(), list, in)) return false;

    int32_t kindMask = 0;
    if (list->IsSeparatorDefined(v3SepMessage)) kindMask |= 1;
    if (list->IsSeparatorDefined(v3SepGroup)) kindMask |= 2;
    if (list->IsSeparatorDefined(v3SepSegment)) kindMask |= 4;
    const bool segmentSeparatorDefinedBefore = list->IsSeparatorDefined(v3SepSegment);

    // A trial read decides on the match entries as soon as it can. Only
    // with every separator known: reading further could resolve some.
    const int32_t decideAfter = trialRead_ && !FullBuildForTesting() && !list->unresolved()
                                    ? MatchDecisionField(*Definition())
                                    : -1;

    // Variable fields whose selector comes later, read as text first.
    std::map<int32_t, std::u16string> deferred;
    {
        OpenLevel(list);
        LevelGuard level(list);
        const int32_t count = GetElementCount();
        for (int32_t i = 0; i < count; ++i) {
            if (in->AtEnd()) break;
            bool separatorAfter = list->IsSeparatorDefined(kCurrentLevel);
            const std::u16string separatorText = list->GetSeparatorSlot(kCurrentLevel);
            const int32_t separatorKind = list->CurrentLevel();
            if (i == count - 1) {
                const bool kept = separatorAfter &&
                                  (separatorKind == kSegmentOwnSeparator ||
                                   HasFlag(list, separatorKind, SeparatorDefn::kAfterLastElement));
                if (!kept) {
                    separatorAfter = false;
                    // Without a segment separator the last field ends at the
                    // enclosing levels' separators or at its maximum length.
                    if (!list->IsSeparatorDefined(v3SepSegment)) level.LeaveNow();
                }
            }

            const FieldDefn& field = Definition()->Field(i);
            const bool delimited = IsDelimited(list);
            const int32_t maxLength = delimited ? 0 : field.MaxLength();
            std::u16string token;
            bool parseToken = false;
            bool keepable = false;
            bool keepComposite = false;
            if (field.Flags() & FieldDefn::kSelectorAfter) {
                list->ReadToken(*in, token, maxLength, kEscapesKept, false);
                if (!token.empty()) deferred[i] = token;
            } else if (field.MaxRepeats() != 1) {
                auto* repeat = static_cast<InternalElement*>(GetElementAt(i));
                repeat->ParseFrom(in, errors);
                if (repeat->IsEmpty()) DropField(i);
            } else if (!field.IsComposite() && (field.Flags() & FieldDefn::kTypedInstance)) {
                ParseVariableField(in, errors, i, structureTrie);
            } else if (field.IsComposite()) {
                if (delimited) {
                    list->ReadToken(*in, token, 0, kEscapesKept, false);
                    parseToken = keepComposite = true;
                } else if (field.MaxLength() != 0) {
                    list->ReadToken(*in, token, field.MaxLength(), kEscapesKept, false);
                    parseToken = keepComposite = true;
                } else {
                    auto* composite = static_cast<InternalElement*>(GetElementAt(i));
                    composite->ParseFrom(in, errors);
                }
            } else if (field.DataType() == 5) {
                token = ReadLengthTaken(in, i);
                parseToken = true;
            } else {
                list->ReadToken(*in, token, maxLength, kEscapesResolved, structureTrie);
                parseToken = true;
                keepable = true;
            }
            if (parseToken && !token.empty()) {
                if (keepComposite && !FieldElement(i) &&
                    CompositeImpl::CanKeepAsText(field, list) &&
                    CompositeImpl::KeepAsText(PendingPlace(i), token, pending_, size_t(SlotCount()),
                                              kPendingRoom)) {
                    // The composite waits as its components' kept text.
                } else if (keepable && CanKeepPending(field, list, i)) {
                    KeepPending(i, FieldImplBase::ReadParsedText(
                                       field, KeptFields::BaseTypeOf(field), list, token));
                } else {
                    StringParserStream stream(token);
                    static_cast<InternalElement*>(GetElementAt(i))->ParseFrom(&stream, errors);
                }
            }

            if (separatorAfter) {
                // Text between the field and its separator is reported,
                // never dropped unseen.
                std::u16string extra;
                list->ReadToken(*in, extra, 0, kEscapesKept, false);
                if (!extra.empty())
                    RecordExtraData(errors, std::string(field.Name().View()),
                                    u"Extra data found after field: ", extra, kExtraDataAfterField);
                ConsumeSeparator(list, in, list->CurrentLevel(), separatorText);
            }
            if (i == decideAfter && !MatchesHoldSoFar()) {
                if (errors) RemoveParseErrors(errors);
                return false;
            }
            // The segment ends at the separator of an enclosing level (a
            // carriage return and line feed counts only where it stands for
            // one of them).
            if (list->IsAtLevelSeparator(*in)) break;
        }
    }

    // Match entries: a segment whose matched fields do not hold their values
    // is not this segment.
    if (!MatchesHold()) {
        if (errors) RemoveParseErrors(errors);
        return false;
    }

    if (list->unresolved()) {
        list->ReadTrailingSeparators(name, *in);
        if (list->unresolved()) list->DefaultSeparatorsOfField(name);
    }

    if (kindMask != 0 && !HasFlag(list, v3SepSegment, SeparatorDefn::kBeforeElement)) {
        std::u16string rest;
        if (segmentSeparatorDefinedBefore || !list->IsSeparatorDefined(v3SepSegment))
            list->ReadToken(*in, rest, 0, kEscapesResolved, false);
        if (kindMask & 4)
            ConsumeSeparator(list, in, v3SepSegment, list->GetSeparatorSlot(v3SepSegment));
        if (kindMask & 2)
            ConsumeSeparator(list, in, v3SepGroup, list->GetSeparatorSlot(v3SepGroup));
        if (kindMask & 1)
            ConsumeSeparator(list, in, v3SepMessage, list->GetSeparatorSlot(v3SepMessage));
        // Reported in both reading modes: skipped text is never lost unseen.
        if (!rest.empty())
            RecordExtraData(errors, "", u"Extra data found at end of segment: ", rest,
                            kExtraDataEndOfSegment);
    }

    pending_.FinishRead();

    for (const auto& [index, text] : deferred) {
        const FieldDefn& field = Definition()->Field(index);
        auto* element = static_cast<InternalElement*>(GetElementAt(index));
        const VariableFieldDefn* v = GetVariableType(element);
        const int32_t elementClass = v ? v->ResolvedElementClass() : ResolveFieldKind(&field);
        std::u16string value = text;
        if (elementClass != VariableFieldDefn::kCompositeElement) {
            if (elementClass == VariableFieldDefn::kCustomElement ||
                elementClass == VariableFieldDefn::kArrayElement) {
                LiftGuard lift(list, ExcludeCustomSeparators(&field));
            }
            value = list->UnescapeValue(value);
        }
        StringParserStream stream(value);
        element->ParseFrom(&stream, errors);
    }
    return true;
}

bool SegmentImpl::KeptValue(int32_t index, std::u16string& out) {
    // A value its element would rewrite (normalise, count, compute) needs
    // the element.
    if (!IsPending(index) || pending_.IsComposite(index) || PendingRewritesOnRead(index))
        return false;
    if (pending_.Null(index)) {
        // The element shows a Null value as the list's Null text.
        SeparatorList* list = separatorList_;
        if (list && list->IsSeparatorDefined(v3SepNull)) {
            out = list->GetSeparatorSlot(v3SepNull);
            return true;
        }
    }
    // An empty required field shows its default, which the element knows.
    const KeptText text = pending_.Text(index);
    if (text.empty() && PendingRequiredForWriting(index)) return false;
    text.AssignTo(out);
    return true;
}

std::u16string SegmentImpl::ValueByPath(const char* pathText) {
    if (pathText) {
        const path::Step step = path::Split(pathText);
        if (step.rest.empty() && !path::IsParentKeyword(step.name)) {
            const int32_t index = fields::FindFieldByName(*Definition(), step.name);
            std::u16string value;
            if (index >= 0 && KeptValue(index, value)) return value;
        }
    }
    return GetElementByPath(pathText)->GetValue();
}

bool SegmentImpl::MatchesHold() {
    for (int32_t m = 0; m < Definition()->MatchCount(); ++m) {
        const MatchDefn& match = Definition()->Match(m);
        if (match.Path().Empty()) continue;
        bool holds = false;
        try {
            const std::u16string value = ValueByPath(match.Path().Text());
            holds = match.Validator() ? match.Validator()->Matches(value) : !value.empty();
        } catch (const BadParameter&) {
            holds = false;
        }
        if (!holds) return false;
    }
    return true;
}

int32_t SegmentImpl::MatchDecisionField(const SegmentDefn& defn) {
    int32_t last = -1;
    for (int32_t m = 0; m < defn.MatchCount(); ++m) {
        const MatchDefn& match = defn.Match(m);
        if (match.Path().Empty()) continue;
        const path::Step step = path::Split(match.Path().Text());
        if (!step.rest.empty()) return -1;
        const int32_t index = fields::FindFieldByName(defn, step.name);
        if (index < 0) return -1;
        const FieldDefn& field = defn.Field(index);
        if (field.MaxRepeats() != 1 || field.IsComposite() || field.DataType() == 11 ||
            (field.Flags() & (FieldDefn::kTypedInstance | FieldDefn::kSelectorAfter)))
            return -1;
        last = std::max(last, index);
    }
    return last;
}

namespace {

constexpr int32_t kMaxTrialMatches = TrialReadMemo::kMaxMatches;

// The field of each match entry (-1 for an entry without a path) and the
// last of them; false when an entry names no plain field of the segment.
bool FindMatchFields(const SegmentDefn& defn, std::array<int32_t, kMaxTrialMatches>& matched,
                     int32_t& last) {
    last = -1;
    for (int32_t m = 0; m < defn.MatchCount(); ++m) {
        matched[size_t(m)] = -1;
        const MatchDefn& match = defn.Match(m);
        if (match.Path().Empty()) continue;
        const path::Step step = path::Split(match.Path().Text());
        if (!step.rest.empty()) return false;
        const int32_t index = fields::FindFieldByName(defn, step.name);
        if (index < 0) return false;
        const FieldDefn& field = defn.Field(index);
        if (field.MaxRepeats() != 1 || field.IsComposite() || field.DataType() == 11 ||
            (field.Flags() & (FieldDefn::kTypedInstance | FieldDefn::kSelectorAfter)))
            return false;
        matched[size_t(m)] = index;
        last = std::max(last, index);
    }
    return true;
}

// True when a trial read of `defn` takes the same tokens as the read `memo`
// holds, for as many of fields 0 to `last` as that read took: the same tag,
// field separator and width, separator reading and field lengths.
bool ReadsAlike(const TrialReadMemo& memo, const SegmentDefn& defn, bool structureTrie,
                int32_t last) {
    const SegmentDefn& other = *memo.defn_;
    if (&other == &defn) return true;
    if (memo.structureTrie_ != structureTrie || other.Tag().View() != defn.Tag().View() ||
        FieldKindOf(other) != FieldKindOf(defn) || other.FixedWidth() != defn.FixedWidth())
        return false;
    if (FieldKindOf(defn) == kSegmentOwnSeparator &&
        other.OwnSeparator().View() != defn.OwnSeparator().View())
        return false;
    const int32_t fields = std::min(last + 1, memo.taken_);
    if (fields > other.GetFieldCount() || fields > defn.GetFieldCount()) return false;
    for (int32_t i = 0; i < fields; ++i)
        if (other.Field(i).MaxLength() != defn.Field(i).MaxLength()) return false;
    return true;
}

// Reads the head of a segment of `defn` and its fields 0 to `last` as bare
// tokens into `memo`, as the full read would take them.
void TrialReadInto(TrialReadMemo& memo, const SegmentDefn& defn, SeparatorList* list,
                   ParserStream& in, bool structureTrie, int32_t last) {
    memo.defn_ = &defn;
    memo.list_ = list;
    memo.structureTrie_ = structureTrie;
    memo.last_ = last;
    memo.stopped_ = false;
    memo.taken_ = 0;
    memo.headFound_ = ReadHead(defn, list, &in);
    if (!memo.headFound_) return;
    const int32_t fieldKind = FieldKindOf(defn);
    PushFieldLevel(list, defn, fieldKind);
    LevelGuard level(list);
    if (memo.fields_.size() < size_t(last + 1)) memo.fields_.resize(size_t(last + 1));
    std::u16string extra;
    for (int32_t i = 0; i <= last; ++i) {
        TrialReadMemo::Field& taken = memo.fields_[size_t(i)];
        memo.taken_ = i + 1;
        taken.token.clear();
        taken.levelAfter = false;
        taken.padded = false;
        taken.hasValue = false;
        taken.endBefore = in.AtEnd();
        if (taken.endBefore) {
            memo.stopped_ = true;
            return;
        }
        const bool separatorAfter = list->IsSeparatorDefined(kCurrentLevel);
        const std::u16string separatorText = list->GetSeparatorSlot(kCurrentLevel);
        const int32_t maxLength = LevelDelimited(list, fieldKind) ? 0 : defn.Field(i).MaxLength();
        list->ReadToken(in, taken.token, maxLength, kEscapesResolved, structureTrie);
        taken.padded = list->CurrentLevel() == v3SepNone ||
                       !list->IsSeparatorDefined(kCurrentLevel) || list->LevelFixedWidth();
        if (separatorAfter) {
            extra.clear();
            list->ReadToken(in, extra, 0, kEscapesKept, false);
            ConsumeSeparator(list, &in, list->CurrentLevel(), separatorText);
        }
        if (i == last) return;
        taken.levelAfter = list->IsAtLevelSeparator(in);
        if (taken.levelAfter) {
            memo.stopped_ = true;
            return;
        }
    }
}

// What the match entries of `defn` need of a trial read; `decides` false
// when only the full read can tell.
TrialReadMemo::Plan MakePlan(const SegmentDefn& defn) {
    TrialReadMemo::Plan plan;
    if (defn.MatchCount() == 0 || defn.MatchCount() > kMaxTrialMatches) return plan;
    const int32_t count = defn.GetFieldCount();
    // Selector flags are set on the definitions by the first segment built of
    // them; a definition with variable fields is left to the full read (so
    // the plan of any other stays as it is made).
    for (int32_t i = 0; i < count; ++i)
        if (defn.Field(i).DataType() == 11) return plan;
    const int32_t matches = defn.MatchCount();
    if (!FindMatchFields(defn, plan.matched, plan.decideAfter)) return plan;
    // The last field ends by rules of its own; a decision there is left to
    // the full read.
    if (plan.decideAfter < 0 || plan.decideAfter >= count - 1) return plan;
    for (int32_t i = 0; i <= plan.decideAfter; ++i) {
        if (!IsPlainTokenField(defn.Field(i))) return plan;
        const bool isMatched = std::find(plan.matched.begin(), plan.matched.begin() + matches, i) !=
                               plan.matched.begin() + matches;
        if (isMatched && !IsPlainTextField(defn.Field(i))) return plan;
    }
    plan.decides = true;
    return plan;
}

// The slot of `defn` in the plan table: its own, else the empty one where
// it would go.
TrialReadMemo::PlanSlot& PlanSlotOf(std::vector<TrialReadMemo::PlanSlot>& table,
                                    const SegmentDefn* defn) {
    const size_t mask = table.size() - 1;
    size_t i =
        size_t((uint64_t(reinterpret_cast<uintptr_t>(defn)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (table[i].defn && table[i].defn != defn)
        i = (i + 1) & mask;
    return table[i];
}

// The plan of `defn`, made the first time the memo is asked for it.
const TrialReadMemo::Plan& PlanOf(TrialReadMemo& memo, const SegmentDefn& defn) {
    if (memo.plans_.empty()) memo.plans_.resize(64);
    TrialReadMemo::PlanSlot* slot = &PlanSlotOf(memo.plans_, &defn);
    if (slot->defn) return slot->plan;
    if ((memo.planCount_ + 1) * 2 > memo.plans_.size()) {
        std::vector<TrialReadMemo::PlanSlot> larger(memo.plans_.size() * 2);
        for (const TrialReadMemo::PlanSlot& kept : memo.plans_)
            if (kept.defn) PlanSlotOf(larger, kept.defn) = kept;
        memo.plans_.swap(larger);
        slot = &PlanSlotOf(memo.plans_, &defn);
    }
    slot->defn = &defn;
    slot->plan = MakePlan(defn);
    ++memo.planCount_;
    return slot->plan;
}

} // namespace

bool SegmentImpl::TrialReadRuledOut(const SegmentDefn& defn, SeparatorList* list, ParserStream& in,
                                    TrialReadMemo& memo) {
    if (FullBuildForTesting() || !list || list->unresolved()) return false;
    const TrialReadMemo::Plan& plan = PlanOf(memo, defn);
    if (!plan.decides) return false;
    const int32_t matches = defn.MatchCount();
    const std::array<int32_t, kMaxTrialMatches>& matched = plan.matched;
    const int32_t decideAfter = plan.decideAfter;
    auto isMatched = [&](int32_t field) {
        return std::find(matched.begin(), matched.begin() + matches, field) !=
               matched.begin() + matches;
    };

    const MessageSetDefn* set = defn.OwnerSet();
    const bool structureTrie = set ? set->SeparatorOption() : list->Definition()->separatorOption;
    // The text is read again only when the kept read cannot answer: another
    // list, a definition that reads otherwise, or fields it did not reach.
    const bool kept = memo.defn_ && memo.list_ == list &&
                      (memo.last_ >= decideAfter || memo.stopped_ || !memo.headFound_) &&
                      ReadsAlike(memo, defn, structureTrie, decideAfter);
    if (!kept) {
        const std::unique_ptr<ParserPosition> start(in.SavePosition());
        TrialReadInto(memo, defn, list, in, structureTrie, decideAfter);
        in.RestorePosition(start.get());
    }
    if (!memo.headFound_) return true;

    // The value each entry's field gives, where it gave one.
    std::array<const std::u16string*, kMaxTrialMatches> values{};
    for (int32_t i = 0; i <= decideAfter; ++i) {
        // Where the read would stop before the deciding field, the entries
        // are checked at the end of the segment.
        TrialReadMemo::Field& taken = memo.fields_[size_t(i)];
        if (taken.endBefore) return false;
        if (!taken.token.empty() && isMatched(i)) {
            const int32_t alignment = defn.Field(i).Alignment();
            if (!taken.hasValue || taken.valueAlignment != alignment) {
                // The value the field's element would give: the Null value as
                // it stands, else the token without its fill.
                if (list->IsSeparatorDefined(v3SepNull) &&
                    taken.token == list->GetSeparatorSlot(v3SepNull)) {
                    taken.value = taken.token;
                } else {
                    FieldRules rules;
                    rules.dataType = 4;
                    rules.baseType = 4;
                    rules.alignment = alignment;
                    FieldContext context;
                    const std::u16string& filler = list->GetSeparatorSlot(v3SepFiller);
                    context.fill = filler.empty() ? u'\0' : filler[0];
                    context.paddedContext = taken.padded;
                    taken.value = ReadFieldToken(taken.token, rules, context).text;
                }
                taken.hasValue = true;
                taken.valueAlignment = alignment;
            }
            // An empty value may stand for the field's default; the full
            // read decides on it.
            if (!taken.value.empty())
                for (int32_t m = 0; m < matches; ++m)
                    if (matched[size_t(m)] == i) values[size_t(m)] = &taken.value;
        }
        if (i == decideAfter) break;
        if (taken.levelAfter) return false;
    }
    for (int32_t m = 0; m < matches; ++m) {
        if (!values[size_t(m)]) continue;
        const MatchDefn& match = defn.Match(m);
        const std::u16string& value = *values[size_t(m)];
        if (!(match.Validator() ? match.Validator()->Matches(value) : !value.empty())) return true;
    }
    return false;
}

bool SegmentImpl::MatchesHoldSoFar() {
    for (int32_t m = 0; m < Definition()->MatchCount(); ++m) {
        const MatchDefn& match = Definition()->Match(m);
        if (match.Path().Empty()) continue;
        const int32_t index =
            fields::FindFieldByName(*Definition(), path::Split(match.Path().Text()).name);
        // A kept field answers from its text when it can. A field not read
        // is left to the check at the end, which builds it; building it here
        // could change what later fields read.
        std::u16string value;
        if (!KeptValue(index, value)) {
            InternalElement* element = PresentField(index);
            if (!element) continue;
            value = element->GetValue();
        }
        if (!(match.Validator() ? match.Validator()->Matches(value) : !value.empty())) return false;
    }
    return true;
}

const char16_t* SegmentImpl::ParseText(const char16_t* text, ParseErrorMap* errors) {
    SetEmpty();
    const char16_t* start = text ? text : u"";
    StringParserStream stream(start, StringParserStream::kUpToNul);
    ParseFrom(&stream, errors);
    return stream.GetCurrent();
}

const char16_t* SegmentImpl::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    SeparatorList* list = separatorList_;
    if (!list) throw IllegalOperation();
    list->Reset(true, true);
    const MessageSetDefn* set = messageDefn_ ? messageDefn_->OwnerSet() : GetMessageSetDefn();
    ResolveSeparatorsUpTo(list, set, Definition(), -1);
    ParseErrorMap discarded;
    return ParseText(text, &discarded);
}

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

bool SegmentImpl::PendingCheckFindsNothing(int32_t index, SeparatorList* separators) {
    const KeptFieldPlace place = PendingPlace(index);
    if (pending_.IsComposite(index))
        return CompositeImpl::CheckKeptTextFindsNothing(place, pending_, GetFieldInstances(),
                                                        separators);
    if (!IsKeptVariable(index)) return pending_.CheckFindsNothing(place, separators);
    KeptVariableType type;
    ResolveKeptType(*place.field, type);
    return FieldImpl::CheckKeptFindsNothing(
        *place.field, type.baseType, pending_.Text(index), pending_.Null(index),
        FieldPlaceElement::SettingsAt(*place.field, this, index), separators, type.custom);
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

void SegmentImpl::WriteStructure(SeparatorList* writer) {
    if (OpenForOutput(writer)) return;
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

void SegmentImpl::Validate(std::list<ValidationError>& errors) {
    if (!separatorList_) return;
    SeparatorList copy(*separatorList_);
    copy.LoadSeparatorsFor(true, this);
    ValidateInto(errors, &copy);
}

void SegmentImpl::ValidateInto(std::list<ValidationError>& errors, SeparatorList* separators) {
    if (OpenForOutput(separators)) return;
    OpenLevel(separators);
    {
        LevelGuard level(separators);
        if (separators->unresolved()) separators->ComposeLeadingSeparators(Definition()->Name());

        const int32_t count = GetElementCount();
        for (int32_t i = 0; i < count; ++i) {
            MakeRewritingPendingField(i);
            // A composite the check would fill in is checked as its element,
            // which keeps what the check gave it.
            if (IsPending(i) && pending_.IsComposite(i) &&
                CompositeImpl::KeptCheckFillsComponents(PendingPlace(i), pending_,
                                                        GetFieldInstances()))
                MakePendingField(i);
            const bool required = RequiredForWriting(i);
            if (IsPending(i)) {
                if ((required || !PendingEmpty(i)) && !PendingCheckFindsNothing(i, separators))
                    WithStandIn(i, true, [&](InternalElement& e) {
                        e.ValidateInto(errors, separators);
                        return 0;
                    });
            } else if (InternalElement* e = FieldElement(i)) {
                if (required || !e->IsEmpty()) e->ValidateInto(errors, separators);
            } else if (required) {
                const FieldDefn& field = Definition()->Field(i);
                if (field.MaxRepeats() != 1) {
                    errors.emplace_back(GetPath() + "/" + std::string(field.Name().View()),
                                        u"Required field missing", kRequiredFieldMissing,
                                        segmentNumber_, std::to_string(i));
                } else {
                    TemporaryField(i)->ValidateInto(errors, separators);
                }
            }
        }

        const SyntaxRuleSet* rules = ItemDefinition() && ItemDefinition()->SyntaxRules()
                                         ? ItemDefinition()->SyntaxRules()
                                         : Definition()->SyntaxRules();
        if (rules) {
            std::vector<FieldPresence> presence(size_t(count), FieldPresence::kAbsent);
            for (int32_t i = 0; i < count; ++i) {
                if (IsPending(i))
                    presence[size_t(i)] =
                        PendingEmpty(i) ? FieldPresence::kEmpty : FieldPresence::kFilled;
                else if (InternalElement* e = FieldElement(i))
                    presence[size_t(i)] =
                        e->IsEmpty() ? FieldPresence::kEmpty : FieldPresence::kFilled;
            }
            CheckRules(*rules, Definition()->Fields(), count, *this, presence.data(), count,
                       errors);
        }
        if (ItemDefinition() && ItemDefinition()->Condition() &&
            !EvaluateCondition(*ItemDefinition()->Condition(), *this))
            errors.emplace_back(GetPath(), u"Situational Rule Violated", kSituationalRuleViolated,
                                -1, "");

        if (separators->unresolved()) separators->ComposeTrailingSeparators(Definition()->Name());
    }
    separators->currentFieldRequired = true;
    CloseForOutput(separators);
}

} // namespace msglib
