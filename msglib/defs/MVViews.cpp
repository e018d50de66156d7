/*
 * Serves the definitions of a message set as a tree of views, each made on first request and then
 * kept by the view that made it. A set view leads to composites, segments, messages and tables; a
 * message or group leads through its items to segments, further groups or other sets, and segments
 * and composites lead to fields and syntax rules. Views hold plain pointers to their definitions
 * and to the set view, so both must outlive them. As a rule a bad index or name raises
 * BadParameter, and asking for something the definition does not have raises IllegalOperation.
 * SetSeparator is the one call here that changes a definition.
 */
#include "MVViews.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/MetaViewer.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SegmentGroupDefn.h"
#include "platform/text/text.h"

namespace msglib {

namespace views {

bool EqualNamesNoCase(std::string_view a, std::string_view b) {
    return platform::text::EqualsNoCase(a, b);
}

// Folds the range 5 to 8 into 5 and passes other values through: 7 gives 5, while 4 and 9 stay as
// they are.
int32_t ReportedBaseType(int32_t internalType) {
    return internalType >= 5 && internalType <= 8 ? 5 : internalType;
}

} // namespace views

// ---------------------------------------------------------------------------
// Message set

MVMessageSetImpl::MVMessageSetImpl(MetaViewerImpl* owner, MessageSetDefn* set)
    : owner_(owner), set_(set), name_(set->Name().View()), composites_(set->CompositeCount()),
      segments_(set->SegmentCount()), messages_(set->MessageCount()), tables_(set->TableCount()),
      separators_(kSeparatorKindCount) {}

// Defined here, where the view classes in the caches are complete: std::unique_ptr needs the full
// type to delete what it holds.
MVMessageSetImpl::~MVMessageSetImpl() = default;

bool MVMessageSetImpl::GetFixedWidth() {
    return set_->FixedWidth();
}

bool MVMessageSetImpl::GetTrimSegments() {
    return set_->TrimSegments();
}

bool MVMessageSetImpl::GetInitializeSeparatorsFromParent() {
    return set_->InitializeSeparatorsFromParent();
}

int32_t MVMessageSetImpl::GetCompositeCount() {
    return set_->CompositeCount();
}

// The view made here carries no overrides, path or replacement rules, so it shows the composite
// just as the set defines it. The slots were counted when the set view was built; an index beyond
// them raises BadParameter inside the cache.
MVComposite* MVMessageSetImpl::GetComposite(int32_t index) {
    return composites_.Get(index, [&] {
        return std::make_unique<MVCompositeImpl>(this, &set_->Composite(index), nullptr,
                                                 std::vector<int32_t>{}, nullptr);
    });
}

// FindByName throws instead of returning a "not found" index, so the index handed on is one of the
// current composites.
MVComposite* MVMessageSetImpl::GetComposite(const char* name) {
    return GetComposite(views::FindByName(
        name, GetCompositeCount(), [this](int32_t i) { return set_->Composite(i).Name().View(); }));
}

// Raises BadParameter when a named composite has no match in this set, and IllegalOperation when
// an unnamed one is not among the set's own.
MVComposite* MVMessageSetImpl::SharedComposite(const CompositeDefn* composite) {
    // By name, so that of two composites whose names differ only in case the
    // first serves; a composite without a name is its own.
    if (!composite->Name().Empty())
        return GetComposite(std::string(composite->Name().View()).c_str());
    // Without a name only the address tells composites apart, so the argument must point at the
    // set's own definition, not at a copy of it.
    for (int32_t i = 0; i < GetCompositeCount(); ++i)
        if (&set_->Composite(i) == composite) return GetComposite(i);
    throw IllegalOperation();
}

int32_t MVMessageSetImpl::GetSegmentCount() {
    return set_->SegmentCount();
}

MVSegment* MVMessageSetImpl::GetSegment(int32_t index) {
    return segments_.Get(index, [&] {
        return std::make_unique<MVSegmentImpl>(this, &set_->Segment(index), nullptr);
    });
}

MVSegment* MVMessageSetImpl::GetSegment(const char* name) {
    return GetSegment(views::FindByName(
        name, GetSegmentCount(), [this](int32_t i) { return set_->Segment(i).Name().View(); }));
}

// Works as SharedComposite does: a named segment resolves to the first segment of that name
// ignoring case, an unnamed one by its address. Items that change nothing about their segment get
// their view from here.
MVSegment* MVMessageSetImpl::SharedSegment(const SegmentDefn* segment) {
    if (!segment->Name().Empty()) return GetSegment(std::string(segment->Name().View()).c_str());
    for (int32_t i = 0; i < GetSegmentCount(); ++i)
        if (&set_->Segment(i) == segment) return GetSegment(i);
    throw IllegalOperation();
}

int32_t MVMessageSetImpl::GetMessageCount() {
    return set_->MessageCount();
}

// Message views are not shared through a lookup by definition as segments and composites are;
// index and name both end in this one cache.
MVMessage* MVMessageSetImpl::GetMessage(int32_t index) {
    return messages_.Get(
        index, [&] { return std::make_unique<MVMessageImpl>(this, &set_->Message(index)); });
}

MVMessage* MVMessageSetImpl::GetMessage(const char* name) {
    return GetMessage(views::FindByName(
        name, GetMessageCount(), [this](int32_t i) { return set_->Message(i).Name().View(); }));
}

int32_t MVMessageSetImpl::GetValidationTableCount() {
    return set_->TableCount();
}

MVValidationTable* MVMessageSetImpl::GetValidationTable(int32_t index) {
    return tables_.Get(
        index, [&] { return std::make_unique<MVValidationTableImpl>(&set_->Table(index)); });
}

MVValidationTable* MVMessageSetImpl::GetValidationTable(const char* name) {
    // A table without a name compares as the empty text, which no name
    // lookup accepts.
    return GetValidationTable(views::FindByName(name, GetValidationTableCount(), [this](int32_t i) {
        return std::string_view(set_->Table(i).Name());
    }));
}

namespace {
// The line-end replacement (21) is not a separator clients may see or set.
void RequireSeparatorKind(int32_t kind) {
    // Both ends are inclusive, so v3SepLength itself is accepted and the next kind is refused.
    if (kind < 0 || kind > v3SepLength) throw BadParameter();
}
} // namespace

// The view copies the separator's texts when the kind is first asked for and is reused afterwards,
// so it goes on showing those texts whatever is set later.
MVSeparator* MVMessageSetImpl::GetSeparator(int32_t kind) {
    RequireSeparatorKind(kind);
    return separators_.Get(
        kind, [&] { return std::make_unique<MVSeparatorImpl>(set_->Separator(kind)); });
}

// Writes straight into the shared definition, so code that reads the definition itself, such as
// MVArrayImpl::GetArraySeparator, sees the new value on its next call. An empty value is stored
// too, but leaves the flags alone.
void MVMessageSetImpl::SetSeparator(int32_t kind, const std::u16string& value) {
    RequireSeparatorKind(kind);
    SeparatorDefn& separator = set_->Separator(kind);
    separator.SetValue(value);
    // A kind the set defined without a value gets one: the lists built from
    // the definition afterwards then hold the separator as set, not as a
    // default text nothing writes.
    const int32_t flags = separator.Flags();
    // Only the value bits are compared and replaced; the other flag bits survive. A kind whose
    // value bits already say something other than kNoValue keeps them.
    if (!value.empty() && (flags & SeparatorDefn::kValueMask) == SeparatorDefn::kNoValue)
        separator.SetFlags((flags & ~SeparatorDefn::kValueMask) | SeparatorDefn::kFixedValue);
}

int32_t MVMessageSetImpl::GetMessageTypeFieldCount() {
    return int32_t(set_->MessageTypeFields().size());
}

// The vector's operator[] does no range check, so the index is tested first; with 2 fields,
// indexes 0 and 1 pass and 2 raises BadParameter.
std::string MVMessageSetImpl::GetMessageTypeField(int32_t index) {
    if (index < 0 || index >= GetMessageTypeFieldCount()) throw BadParameter();
    return std::string(set_->MessageTypeFields()[size_t(index)].View());
}

// ---------------------------------------------------------------------------
// Segments and composites

FieldListView::FieldListView(MVMessageSetImpl* set, const FieldListDefn* list,
                             const SyntaxRuleSet* rules)
    : set_(set), list_(list), rules_(rules), fields_(list->GetFieldCount()),
      name_(list->Name().View()) {}

FieldListView::~FieldListView() = default;

int32_t FieldListView::SeparatorKind() const {
    return list_->SeparatorKind();
}

bool FieldListView::FixedWidth() const {
    return list_->FixedWidth();
}

int32_t FieldListView::FieldCount() const {
    return list_->GetFieldCount();
}

int32_t FieldListView::FieldIndexByName(const char* name) const {
    return views::FindByName(name, FieldCount(),
                             [this](int32_t i) { return list_->Field(i).Name().View(); });
}

// The rules view is made once and remembers the `self` of that first call, through which it later
// finds fields. FieldListElement passes itself, so the rules and the element's GetField yield the
// same field views. Callers can ask HasRules first to avoid the IllegalOperation.
MVSyntaxRules* FieldListView::Rules(MVMessageElement* self) {
    if (!rules_) throw IllegalOperation();
    if (!rulesView_) rulesView_ = std::make_unique<MVSyntaxRulesImpl>(rules_, self);
    return rulesView_.get();
}

// Also serves as the range check for GetValidationEquation, which calls it before it touches the
// field or the equation.
bool FieldListView::HasEquation(int32_t fieldIndex) const {
    if (fieldIndex < 0 || fieldIndex >= FieldCount()) throw BadParameter();
    return list_->GetFieldEquation(fieldIndex) != nullptr;
}

// Needs a field that has an equation, since the pointer is used without a test; the caller must
// have asked HasEquation. The field's name comes from its view, is widened for ToText, and the
// finished text is narrowed again.
std::string FieldListView::EquationText(int32_t fieldIndex, MVField* field) const {
    const ValidationEquation* equation = list_->GetFieldEquation(fieldIndex);
    return platform::text::Narrow(equation->ToText(platform::text::Widen(field->GetName())));
}

namespace {
// A given override replaces the composite's rules as a whole; the two sets are not merged. The
// result may be null, and then the view reports that it has no syntax rules.
const SyntaxRuleSet* CompositeRules(const CompositeDefn* composite,
                                    const SyntaxRuleSet* ruleOverride) {
    return ruleOverride ? ruleOverride : composite->SyntaxRules();
}
} // namespace

MVCompositeImpl::MVCompositeImpl(MVMessageSetImpl* set, const CompositeDefn* composite,
                                 const FieldInstancesControl* overrides,
                                 std::vector<int32_t> indexPath, const SyntaxRuleSet* ruleOverride)
    : FieldListElement(set, composite, CompositeRules(composite, ruleOverride)),
      composite_(composite), overrides_(overrides), indexPath_(std::move(indexPath)) {}

MVCompositeImpl::~MVCompositeImpl() = default;

// Makes a plain field view when no overrides apply. Otherwise the field also receives the override
// control and its own path within it, so that it can be told apart from the same field reached by
// another route.
MVField* MVCompositeImpl::GetField(int32_t index) {
    return fields_.Get(index, [&] {
        const FieldDefn* field = &composite_->Field(index);
        if (!overrides_)
            return std::make_unique<MVFieldImpl>(set_, field, nullptr, std::vector<int32_t>{}, this,
                                                 index, nullptr);
        // Copied because indexPath_ is the common start of the paths of all fields here. In a
        // composite reached by path {2}, field 1 gets {2, 1} and field 3 gets {2, 3}.
        std::vector<int32_t> path = indexPath_;
        path.push_back(index);
        // Rules that are not the composite's own hand the field the child
        // rules of the composite's own set.
        const SyntaxRuleSet* own = composite_->SyntaxRules();
        // Null in three cases: the view has no rules, the rules in force are the composite's own,
        // or the composite has no own set to take child rules from.
        const SyntaxRuleSet* childRules =
            !rules_ || rules_ == own || !own ? nullptr : own->GetChildRules(index);
        return std::make_unique<MVFieldImpl>(set_, field, overrides_, std::move(path), this, index,
                                             childRules);
    });
}

namespace {
// Rules on the message item win over those of the segment. With no item, or an item without rules,
// the segment's own apply, and these may be null.
const SyntaxRuleSet* SegmentRules(const SegmentDefn* segment, const MessageItemDefn* item) {
    if (item && item->SyntaxRules()) return item->SyntaxRules();
    return segment->SyntaxRules();
}
} // namespace

// The rules are settled here once, in the base class; `item` is kept because GetField needs its
// field overrides and child rules later.
MVSegmentImpl::MVSegmentImpl(MVMessageSetImpl* set, const SegmentDefn* segment,
                             const MessageItemDefn* item)
    : FieldListElement(set, segment, SegmentRules(segment, item)), segment_(segment), item_(item),
      matches_(segment->MatchCount()), tag_(segment->Tag().View()) {}

MVSegmentImpl::~MVSegmentImpl() = default;

int32_t MVSegmentImpl::GetMatchListEntryCount() {
    return segment_->MatchCount();
}

MVMatchListEntry* MVSegmentImpl::GetMatchListEntry(int32_t index) {
    return matches_.Get(
        index, [&] { return std::make_unique<MVMatchListEntryImpl>(segment_->Match(index)); });
}

// A segment viewed without an item, or through one that has no field instances, gives plain field
// views. Otherwise the path starts here with the field's own index, so field 4 gets {4}, and
// MVCompositeImpl::GetField adds one index for its level.
MVField* MVSegmentImpl::GetField(int32_t index) {
    return fields_.Get(index, [&] {
        const FieldDefn* field = &segment_->Field(index);
        const FieldInstancesControl* overrides = item_ ? item_->FieldInstances() : nullptr;
        if (!overrides)
            return std::make_unique<MVFieldImpl>(set_, field, nullptr, std::vector<int32_t>{}, this,
                                                 index, nullptr);
        // Child rules come only from the item's rules, not from the segment's, and only for a
        // composite field, as no other kind has a level below it for them to apply to.
        const SyntaxRuleSet* childRules = item_->SyntaxRules() && field->IsComposite()
                                              ? item_->SyntaxRules()->GetChildRules(index)
                                              : nullptr;
        return std::make_unique<MVFieldImpl>(set_, field, overrides, std::vector<int32_t>{index},
                                             this, index, childRules);
    });
}

// ---------------------------------------------------------------------------
// Messages, items and groups

template <class Iface, class Defn>
ItemListElement<Iface, Defn>::ItemListElement(MVMessageSetImpl* set, const Defn* defn)
    : set_(set), defn_(defn), items_(defn->ItemCount()), name_(defn->Name().View()) {}

template <class Iface, class Defn> ItemListElement<Iface, Defn>::~ItemListElement() = default;

template <class Iface, class Defn> int32_t ItemListElement<Iface, Defn>::GetMessageItemCount() {
    return defn_->ItemCount();
}

// Every item view receives the same set view, also for items inside groups, so a segment nested at
// any depth still resolves to the views shared by that set.
template <class Iface, class Defn>
MVMessageItem* ItemListElement<Iface, Defn>::GetMessageItem(int32_t index) {
    return items_.Get(
        index, [&] { return std::make_unique<MVMessageItemImpl>(set_, &defn_->Item(index)); });
}

template <class Iface, class Defn>
MVMessageItem* ItemListElement<Iface, Defn>::GetMessageItem(const char* name) {
    return GetMessageItem(views::FindByName(
        name, GetMessageItemCount(), [this](int32_t i) { return defn_->Item(i).Name().View(); }));
}

// The member templates are defined in this source file alone, so the pairs used elsewhere must be
// instantiated here. A new pair without such a line would leave its members undefined at link
// time.
template class ItemListElement<MVMessage, MessageDefn>;
template class ItemListElement<MVSegmentGroup, SegmentGroupDefn>;

MVMessageImpl::MVMessageImpl(MVMessageSetImpl* set, const MessageDefn* message)
    : ItemListElement(set, message), matches_(message->MatchCount()) {}

MVMessageImpl::~MVMessageImpl() = default;

int32_t MVMessageImpl::GetMatchListEntryCount() {
    return defn_->MatchCount();
}

MVMatchListEntry* MVMessageImpl::GetMatchListEntry(int32_t index) {
    return matches_.Get(
        index, [&] { return std::make_unique<MVMatchListEntryImpl>(defn_->Match(index)); });
}

MVMessageItemImpl::MVMessageItemImpl(MVMessageSetImpl* set, const MessageItemDefn* item)
    : set_(set), item_(item), name_(item->Name().View()) {}

MVMessageItemImpl::~MVMessageItemImpl() = default;

bool MVMessageItemImpl::GetRequired() {
    return item_->IsRequired();
}

int32_t MVMessageItemImpl::GetMinRepeats() {
    return item_->MinRepeats();
}

int32_t MVMessageItemImpl::GetMaxRepeats() {
    return item_->MaxRepeats();
}

bool MVMessageItemImpl::GetHidden() {
    return item_->IsHidden();
}

// Translates the definition's kind into the public constant; GetMetaType returns the same value.
// Whatever is neither a segment nor a group is reported as a message set.
int32_t MVMessageItemImpl::GetMessageItemType() {
    switch (item_->GetKind()) {
    case MessageItemDefn::kSegment:
        return v3MetaSegment;
    case MessageItemDefn::kGroup:
        return v3MetaGroup;
    default:
        return v3MetaMessageSet;
    }
}

// Tests the pointer as well as the kind, so that callers may use item_->Segment() without a check
// of their own once this returns.
void MVMessageItemImpl::RequireSegmentItem() const {
    if (item_->GetKind() != MessageItemDefn::kSegment || !item_->Segment())
        throw IllegalOperation();
}

// Chooses between a private view and the one shared by the set, and remembers the choice in
// segment_. That pointer only borrows: the view belongs to ownSegment_ or to the set view. If
// making or finding the view throws, segment_ stays null and the next call tries again.
MVSegment* MVMessageItemImpl::GetSegment() {
    RequireSegmentItem();
    if (segment_) return segment_;
    const SegmentFieldInstancesControl* overrides = item_->FieldInstances();
    // An override control that holds no instances counts as no change. Such an item without rules
    // returns the very pointer that the set's GetSegment returns.
    if ((overrides && overrides->HasInstances()) || item_->SyntaxRules()) {
        // The item changes what its segment's fields say: a view of its own.
        ownSegment_ = std::make_unique<MVSegmentImpl>(set_, item_->Segment(), item_);
        segment_ = ownSegment_.get();
    } else {
        segment_ = set_->SharedSegment(item_->Segment());
    }
    return segment_;
}

// The group view belongs to this item, so two items that refer to the same group definition give
// two separate views of it.
MVSegmentGroup* MVMessageItemImpl::GetSegmentGroup() {
    if (item_->GetKind() != MessageItemDefn::kGroup || !item_->Group()) throw IllegalOperation();
    if (!group_) group_ = std::make_unique<MVSegmentGroupImpl>(set_, item_->Group());
    return group_.get();
}

// The set is looked up through the owner of the current set view, and the view found is borrowed,
// not owned. It is remembered after the first success; a failed search leaves nothing behind and
// is repeated on the next call.
MVMessageSet* MVMessageItemImpl::GetMessageSet() {
    if (item_->GetKind() != MessageItemDefn::kMessageSet || !item_->EmbeddedSet())
        throw IllegalOperation();
    if (!embeddedSet_) {
        const CharString& name = item_->EmbeddedSet()->Name();
        MetaViewerImpl* browser = set_->Owner();
        if (!name.Empty()) {
            embeddedSet_ = browser->GetMessageSet(std::string(name.View()).c_str());
        } else {
            // A set without a name cannot be asked for by name: it is
            // found as itself.
            for (int32_t i = 0; i < browser->GetMessageSetCount() && !embeddedSet_; ++i) {
                // The cast relies on the owner handing out its set views as MVMessageSetImpl
                // objects. Comparing definition addresses then picks the one set this item embeds.
                auto* view = static_cast<MVMessageSetImpl*>(browser->GetMessageSet(i));
                if (&view->Definition() == item_->EmbeddedSet()) embeddedSet_ = view;
            }
            if (!embeddedSet_) throw IllegalOperation();
        }
    }
    return embeddedSet_;
}

// Goes through GetSegment, so an item that is not a segment raises IllegalOperation, and the first
// call may create the segment view.
int32_t MVMessageItemImpl::GetMatchListEntryCount() {
    return GetSegment()->GetMatchListEntryCount();
}

MVMatchListEntry* MVMessageItemImpl::GetMatchListEntry(int32_t index) {
    return GetSegment()->GetMatchListEntry(index);
}

// The kind is checked first because the field count is read through the segment pointer. An item
// of another kind therefore raises IllegalOperation whatever the index, and BadParameter is left
// for a wrong index on a segment item.
void MVMessageItemImpl::RequireEquationIndex(int32_t fieldIndex) const {
    RequireSegmentItem();
    if (fieldIndex < 0 || fieldIndex >= item_->Segment()->GetFieldCount()) throw BadParameter();
}

// Asks the item, not the segment: the segment view's own HasValidationEquation reads the field
// list and may answer differently for the same index.
bool MVMessageItemImpl::HasValidationEquation(int32_t fieldIndex) {
    RequireEquationIndex(fieldIndex);
    return item_->GetFieldEquation(fieldIndex) != nullptr;
}

// The equation is tested before the segment view is fetched, so a field without one fails without
// creating any view. The name is the one the field view seen through this item reports.
std::string MVMessageItemImpl::GetValidationEquation(int32_t fieldIndex) {
    RequireEquationIndex(fieldIndex);
    const ValidationEquation* equation = item_->GetFieldEquation(fieldIndex);
    if (!equation) throw IllegalOperation();
    const std::string& name = GetSegment()->GetField(fieldIndex)->GetName();
    return platform::text::Narrow(equation->ToText(platform::text::Widen(name)));
}

bool MVMessageItemImpl::HasSituationalRule() {
    return item_->Condition() != nullptr;
}

// Throws before `rule` is assigned, so the caller's string is unchanged on failure.
// HasSituationalRule tells beforehand whether the call will succeed.
void MVMessageItemImpl::GetSituationalRule(std::u16string& rule) {
    if (!item_->Condition()) throw IllegalOperation();
    rule = item_->Condition()->ToText();
}

bool MVSegmentGroupImpl::GetChoiceGroup() {
    return defn_->IsChoice();
}

bool MVSegmentGroupImpl::GetUnorderedGroup() {
    return defn_->IsUnordered();
}

// ---------------------------------------------------------------------------
// Custom and array types

MVCustomImpl::MVCustomImpl(const CustomDefn* custom, const FieldDefn* field)
    : custom_(custom), field_(field), name_(custom->Name().View()),
      regularExpression_(custom->RegularExpression().View()) {}

const uint8_t* MVCustomImpl::GetSeparatorFlags() {
    return custom_->SeparatorFlags().data();
}

// Uses the same folding as an array's data type, so a custom type with base 6 is reported as 5.
int32_t MVCustomImpl::GetBaseType() {
    return views::ReportedBaseType(custom_->BaseType());
}

bool MVCustomImpl::GetDoValidation() {
    return custom_->DoValidation();
}

// An empty expression counts as none. GetRegularExpression does not throw in that case but returns
// the empty text.
bool MVCustomImpl::HasRegularExpression() {
    return !regularExpression_.empty();
}

std::u16string MVCustomImpl::GetRegularExpression() {
    return regularExpression_;
}

MVArrayImpl::MVArrayImpl(const ArrayDefn* array, const FieldDefn* field)
    : array_(array), field_(field), name_(array->Name().View()) {}

MVArrayImpl::~MVArrayImpl() = default;

// Kind -1 means the array carries its own separator text. Other kinds are looked up in the set
// that owns the field, and anything that cannot be looked up yields empty text instead of an
// exception. Nothing is cached, so a separator changed in that set shows on the next call.
std::u16string MVArrayImpl::GetArraySeparator() {
    const int32_t kind = array_->SeparatorKind();
    if (kind == -1) return array_->SeparatorText().ToWString();
    const MessageSetDefn* set = field_ ? field_->OwnerSet() : nullptr;
    // A kind outside the table names no separator.
    if (!set || kind < 0 || kind >= kSeparatorKindCount) return u"";
    return set->Separator(kind).Value().ToWString();
}

int32_t MVArrayImpl::GetDataType() {
    const int32_t type = array_->DataType();
    // Type 9 is handled before the folding, which would pass it through as a plain 9 instead of
    // the public constant.
    return type == 9 ? v3DataCustom : views::ReportedBaseType(type);
}

// Allowed just when GetDataType takes its custom branch and the definition also supplies the type.
// The view is kept here and inherits the field this array was reached from.
MVCustom* MVArrayImpl::GetCustomType() {
    if (array_->DataType() != 9 || !array_->CustomType()) throw IllegalOperation();
    if (!custom_) custom_ = std::make_unique<MVCustomImpl>(array_->CustomType(), field_);
    return custom_.get();
}

// ---------------------------------------------------------------------------
// Tables, separators and match entries

MVValidationTableImpl::MVValidationTableImpl(const ValidationTableDefn* table)
    : table_(table), name_(table->Name()) {}

int32_t MVValidationTableImpl::GetValidationEntryCount() {
    return table_->EntryCount();
}

// Entries are read from the definition on every call and returned by value, with no cache behind
// them to check the index, so the range is tested here.
std::u16string MVValidationTableImpl::GetValidationEntry(int32_t index) {
    if (index < 0 || index >= table_->EntryCount()) throw BadParameter();
    return table_->Entry(index).Value().ToWString();
}

MVSeparatorImpl::MVSeparatorImpl(const SeparatorDefn& separator)
    : value_(separator.Value().View()), replacement_(separator.Replacement().View()),
      fieldPath_(separator.FieldPath().View()), position_(separator.Position()) {}

MVMatchListEntryImpl::MVMatchListEntryImpl(const MatchDefn& match)
    : fieldPath_(match.Path().View()), value_(match.Value().View()) {}

// ---------------------------------------------------------------------------
// Syntax rules

MVSyntaxRulesImpl::MVSyntaxRulesImpl(const SyntaxRuleSet* rules, MVMessageElement* owner)
    : rules_(rules), owner_(owner), ruleViews_(rules->Rules().size()) {}

// Destroys the rule views through MVSyntaxRuleBase pointers; the field views they refer to belong
// to the owner and are not deleted here.
MVSyntaxRulesImpl::~MVSyntaxRulesImpl() = default;

int32_t MVSyntaxRulesImpl::GetCount() {
    return int32_t(rules_->Rules().size());
}

// An empty rule set raises IllegalOperation for every index, even 0; with 3 rules, index 3 raises
// BadParameter. Callers must also expect null, which stands for an entry without a rule or with a
// type not listed below.
MVSyntaxRuleBase* MVSyntaxRulesImpl::GetSyntaxRule(int32_t index) {
    if (GetCount() == 0) throw IllegalOperation();
    if (index < 0 || index >= GetCount()) throw BadParameter();
    std::unique_ptr<MVSyntaxRuleBase>& slot = ruleViews_[size_t(index)];
    if (slot) return slot.get();
    const SyntaxRuleBase* rule = rules_->Rules()[size_t(index)]->Rule();
    if (!rule) return nullptr;
    // The type decides the view class, and MVSyntaxRuleBaseImpl::TestField depends on that: only
    // the two conditional kinds may get a view that offers a test field. A new kind needs a case
    // here, otherwise its rules come back as null.
    switch (rule->GetType()) {
    case v3Paired:
        slot = std::make_unique<MVPairedSyntaxRuleImpl>(this, rule);
        break;
    case v3Conditional:
        slot = std::make_unique<MVConditionalSyntaxRuleImpl>(this, rule);
        break;
    case v3ConditionalList:
        slot = std::make_unique<MVConditionalListSyntaxRuleImpl>(this, rule);
        break;
    case v3Required:
        slot = std::make_unique<MVRequiredSyntaxRuleImpl>(this, rule);
        break;
    case v3Exclusive:
        slot = std::make_unique<MVExclusiveSyntaxRuleImpl>(this, rule);
        break;
    default:
        return nullptr;
    }
    return slot.get();
}

// The owner must be a composite or a segment view, since anything that is not a composite is cast
// to a segment. Going through the owner's GetField applies its overrides and returns the view that
// its direct callers get.
MVField* MVSyntaxRulesImpl::OwnerField(int32_t index) {
    if (owner_->GetMetaType() == v3MetaComposite)
        return static_cast<MVComposite*>(owner_)->GetField(index);
    return static_cast<MVSegment*>(owner_)->GetField(index);
}

// Starts with one empty slot for each field the rule names; FieldAt fills them one by one.
MVSyntaxRuleBaseImpl::MVSyntaxRuleBaseImpl(MVSyntaxRulesImpl* rules, const SyntaxRuleBase* rule)
    : rules_(rules), rule_(rule), fields_(rule->Fields().size(), nullptr) {}

int32_t MVSyntaxRuleBaseImpl::FieldCount() const {
    return int32_t(fields_.size());
}

// `index` is a position in the rule's list, not a field index. For a rule naming fields 4 and 7,
// FieldAt(1) returns the owner's view of field 7. The slot keeps a borrowed pointer, so the owner
// must outlive the rule view.
MVField* MVSyntaxRuleBaseImpl::FieldAt(int32_t index) {
    if (index < 0 || index >= FieldCount()) throw BadParameter();
    MVField*& slot = fields_[size_t(index)];
    if (!slot) slot = rules_->OwnerField(rule_->Fields()[size_t(index)]);
    return slot;
}

MVField* MVSyntaxRuleBaseImpl::TestField() {
    if (!testField_) {
        // The unchecked cast holds only for rules of the conditional kinds, so this method must be
        // reached only from MVConditionalRuleImpl, which GetSyntaxRule creates by type.
        const auto* conditional = static_cast<const ConditionalSyntaxRule*>(rule_);
        testField_ = rules_->OwnerField(conditional->TestField());
    }
    return testField_;
}

} // namespace msglib
