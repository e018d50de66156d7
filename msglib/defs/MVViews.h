// The implementations of the definition views other than the field view
// (MVFieldImpl.h). Only the browser and the views themselves create them;
// callers see the interfaces of DefinitionViews.h.
#pragma once

#include "msglib/defs/DefinitionViews.h"
#include "msglib/defs/MVFieldImpl.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/text/Exceptions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

class MetaViewerImpl;
class MessageSetDefn;
class CompositeDefn;
class SegmentDefn;
class FieldListDefn;
class MessageDefn;
class MessageItemDefn;
class SegmentGroupDefn;
class CustomDefn;
class ArrayDefn;
class FieldDefn;
class ValidationTableDefn;
class SeparatorDefn;
class MatchDefn;
class SyntaxRuleSet;
class SyntaxRuleBase;
class FieldInstancesControl;
class MVSyntaxRulesImpl;
class MVCompositeImpl;
class MVSegmentImpl;
class MVMessageImpl;
class MVMessageItemImpl;
class MVSegmentGroupImpl;
class MVValidationTableImpl;
class MVSeparatorImpl;
class MVMatchListEntryImpl;

namespace views {

// Lazily created sub-views, one slot per sub-definition, owned here. A slot
// is filled only when its view was made, so a failed request caches nothing.
template <class View> class ViewCache {
public:
    explicit ViewCache(int32_t count) : slots_(count > 0 ? size_t(count) : 0) {}
    int32_t Size() const { return int32_t(slots_.size()); }
    // The view at `index`, made by `make` the first time; BadParameter
    // outside the slots.
    template <class Make> View* Get(int32_t index, Make make) {
        if (index < 0 || index >= Size()) throw BadParameter();
        std::unique_ptr<View>& slot = slots_[size_t(index)];
        if (!slot) slot = make();
        return slot.get();
    }

private:
    std::vector<std::unique_ptr<View>> slots_;
};

bool EqualNamesNoCase(std::string_view a, std::string_view b);

// The index of the first of `count` names equal to `name` ignoring ASCII
// case; BadParameter when the name is null or empty or nothing matches.
template <class NameAt> int32_t FindByName(const char* name, int32_t count, NameAt nameAt);

// Internal data types 5 to 8 are reported as binary.
int32_t ReportedBaseType(int32_t internalType);

} // namespace views

class MVMessageSetImpl : public MVMessageSet {
public:
    MVMessageSetImpl(MetaViewerImpl* owner, MessageSetDefn* set);
    ~MVMessageSetImpl() override;

    MetaViewerImpl* Owner() const { return owner_; }
    const MessageSetDefn& Definition() const { return *set_; }
    // The set's own view of a composite or segment of it, found by name.
    MVComposite* SharedComposite(const CompositeDefn* composite);
    MVSegment* SharedSegment(const SegmentDefn* segment);

    const std::string& GetName() override { return name_; }
    int32_t GetMetaType() override { return v3MetaMessageSet; }
    bool GetFixedWidth() override;
    bool GetTrimSegments() override;
    bool GetInitializeSeparatorsFromParent() override;
    int32_t GetCompositeCount() override;
    MVComposite* GetComposite(const char* name) override;
    MVComposite* GetComposite(int32_t index) override;
    int32_t GetSegmentCount() override;
    MVSegment* GetSegment(const char* name) override;
    MVSegment* GetSegment(int32_t index) override;
    int32_t GetMessageCount() override;
    MVMessage* GetMessage(const char* name) override;
    MVMessage* GetMessage(int32_t index) override;
    int32_t GetValidationTableCount() override;
    MVValidationTable* GetValidationTable(const char* name) override;
    MVValidationTable* GetValidationTable(int32_t index) override;
    MVSeparator* GetSeparator(int32_t kind) override;
    void SetSeparator(int32_t kind, const std::u16string& value) override;
    int32_t GetMessageTypeFieldCount() override;
    std::string GetMessageTypeField(int32_t index) override;

private:
    MetaViewerImpl* owner_;
    MessageSetDefn* set_;
    std::string name_;
    views::ViewCache<MVCompositeImpl> composites_;
    views::ViewCache<MVSegmentImpl> segments_;
    views::ViewCache<MVMessageImpl> messages_;
    views::ViewCache<MVValidationTableImpl> tables_;
    // One slot per separator kind; kinds 0 to 20 can be asked for.
    views::ViewCache<MVSeparatorImpl> separators_;
};

// What the segment and composite views have alike: fields, rules and
// equations of a field list.
class FieldListView {
public:
    FieldListView(MVMessageSetImpl* set, const FieldListDefn* list, const SyntaxRuleSet* rules);
    ~FieldListView();
    FieldListView(const FieldListView&) = delete;
    FieldListView& operator=(const FieldListView&) = delete;

protected:
    int32_t SeparatorKind() const;
    bool FixedWidth() const;
    int32_t FieldCount() const;
    int32_t FieldIndexByName(const char* name) const;
    bool HasRules() const { return rules_ != nullptr; }
    MVSyntaxRules* Rules(MVMessageElement* self);
    bool HasEquation(int32_t fieldIndex) const;
    // "field = expression" of a field that has an equation.
    std::string EquationText(int32_t fieldIndex, MVField* field) const;

    MVMessageSetImpl* set_;
    const FieldListDefn* list_;
    const SyntaxRuleSet* rules_;
    views::ViewCache<MVFieldImpl> fields_;
    std::unique_ptr<MVSyntaxRulesImpl> rulesView_;
    std::string name_;
};

// The members of the segment and composite views (interface `Iface`) that
// come from the field list alone; each view makes its own field views.
template <class Iface> class FieldListElement : public Iface, protected FieldListView {
public:
    using FieldListView::FieldListView;

    const std::string& GetName() override { return name_; }
    int32_t GetSeparatorType() override { return SeparatorKind(); }
    bool GetFixedWidth() override { return FixedWidth(); }
    int32_t GetFieldCount() override { return FieldCount(); }
    using Iface::GetField;
    MVField* GetField(const char* name) override { return GetField(FieldIndexByName(name)); }
    bool HasSyntaxRules() override { return HasRules(); }
    MVSyntaxRules* GetSyntaxRules() override { return Rules(this); }
    bool HasValidationEquation(int32_t fieldIndex) override { return HasEquation(fieldIndex); }
    std::string GetValidationEquation(int32_t fieldIndex) override {
        if (!HasEquation(fieldIndex)) throw IllegalOperation();
        return EquationText(fieldIndex, GetField(fieldIndex));
    }
    MVMessageSet* GetMessageSet() override { return set_; }
};

class MVCompositeImpl : public FieldListElement<MVComposite> {
public:
    // `overrides` and `indexPath` as for MVFieldImpl; `ruleOverride` replaces
    // the composite's own rules when given.
    MVCompositeImpl(MVMessageSetImpl* set, const CompositeDefn* composite,
                    const FieldInstancesControl* overrides, std::vector<int32_t> indexPath,
                    const SyntaxRuleSet* ruleOverride);
    ~MVCompositeImpl() override;

    int32_t GetMetaType() override { return v3MetaComposite; }
    using FieldListElement::GetField;
    MVField* GetField(int32_t index) override;

private:
    const CompositeDefn* composite_;
    const FieldInstancesControl* overrides_;
    std::vector<int32_t> indexPath_;
};

class MVSegmentImpl : public FieldListElement<MVSegment> {
public:
    // `item` is the message item the segment is viewed through, or null.
    MVSegmentImpl(MVMessageSetImpl* set, const SegmentDefn* segment, const MessageItemDefn* item);
    ~MVSegmentImpl() override;
    const SegmentDefn& Definition() const { return *segment_; }

    int32_t GetMetaType() override { return v3MetaSegment; }
    const std::u16string& GetTag() override { return tag_; }
    int32_t GetMatchListEntryCount() override;
    MVMatchListEntry* GetMatchListEntry(int32_t index) override;
    using FieldListElement::GetField;
    MVField* GetField(int32_t index) override;

private:
    const SegmentDefn* segment_;
    const MessageItemDefn* item_;
    views::ViewCache<MVMatchListEntryImpl> matches_;
    std::u16string tag_;
};

// The members of the message and segment-group views (interface `Iface`)
// that come from the definition's (`Defn`) list of message items; the item
// views are made on demand.
template <class Iface, class Defn> class ItemListElement : public Iface {
public:
    ItemListElement(MVMessageSetImpl* set, const Defn* defn);
    ~ItemListElement() override;
    ItemListElement(const ItemListElement&) = delete;
    ItemListElement& operator=(const ItemListElement&) = delete;

    const std::string& GetName() override { return name_; }
    int32_t GetMessageItemCount() override;
    MVMessageItem* GetMessageItem(const char* name) override;
    MVMessageItem* GetMessageItem(int32_t index) override;

protected:
    MVMessageSetImpl* set_;
    const Defn* defn_;
    views::ViewCache<MVMessageItemImpl> items_;
    std::string name_;
};

class MVMessageImpl : public ItemListElement<MVMessage, MessageDefn> {
public:
    MVMessageImpl(MVMessageSetImpl* set, const MessageDefn* message);
    ~MVMessageImpl() override;

    int32_t GetMetaType() override { return v3MetaMessage; }
    int32_t GetMatchListEntryCount() override;
    MVMatchListEntry* GetMatchListEntry(int32_t index) override;

private:
    views::ViewCache<MVMatchListEntryImpl> matches_;
};

class MVMessageItemImpl : public MVMessageItem {
public:
    MVMessageItemImpl(MVMessageSetImpl* set, const MessageItemDefn* item);
    ~MVMessageItemImpl() override;

    const std::string& GetName() override { return name_; }
    int32_t GetMetaType() override { return GetMessageItemType(); }
    bool GetRequired() override;
    int32_t GetMinRepeats() override;
    int32_t GetMaxRepeats() override;
    bool GetHidden() override;
    int32_t GetMessageItemType() override;
    MVSegment* GetSegment() override;
    MVSegmentGroup* GetSegmentGroup() override;
    MVMessageSet* GetMessageSet() override;
    int32_t GetMatchListEntryCount() override;
    MVMatchListEntry* GetMatchListEntry(int32_t index) override;
    bool HasValidationEquation(int32_t fieldIndex) override;
    std::string GetValidationEquation(int32_t fieldIndex) override;
    bool HasSituationalRule() override;
    void GetSituationalRule(std::u16string& rule) override;

private:
    void RequireSegmentItem() const;
    void RequireEquationIndex(int32_t fieldIndex) const;

    MVMessageSetImpl* set_;
    const MessageItemDefn* item_;
    MVSegment* segment_ = nullptr;
    std::unique_ptr<MVSegmentImpl> ownSegment_;
    std::unique_ptr<MVSegmentGroupImpl> group_;
    MVMessageSet* embeddedSet_ = nullptr;
    std::string name_;
};

class MVSegmentGroupImpl : public ItemListElement<MVSegmentGroup, SegmentGroupDefn> {
public:
    using ItemListElement::ItemListElement;

    int32_t GetMetaType() override { return v3MetaGroup; }
    bool GetChoiceGroup() override;
    bool GetUnorderedGroup() override;
};

class MVCustomImpl : public MVCustom {
public:
    // `field` is the field the type was reached from.
    MVCustomImpl(const CustomDefn* custom, const FieldDefn* field);

    const std::string& GetName() override { return name_; }
    int32_t GetMetaType() override { return v3MetaField; }
    const uint8_t* GetSeparatorFlags() override;
    int32_t GetBaseType() override;
    bool GetDoValidation() override;
    bool HasRegularExpression() override;
    std::u16string GetRegularExpression() override;

private:
    const CustomDefn* custom_;
    const FieldDefn* field_;
    std::string name_;
    std::u16string regularExpression_;
};

class MVArrayImpl : public MVArray {
public:
    // `field` is the field the type was reached from: its message set gives
    // the values of separators named by kind.
    MVArrayImpl(const ArrayDefn* array, const FieldDefn* field);
    ~MVArrayImpl() override;

    const std::string& GetName() override { return name_; }
    int32_t GetMetaType() override { return v3MetaField; }
    std::u16string GetArraySeparator() override;
    int32_t GetDataType() override;
    MVCustom* GetCustomType() override;

private:
    const ArrayDefn* array_;
    const FieldDefn* field_;
    std::unique_ptr<MVCustomImpl> custom_;
    std::string name_;
};

class MVValidationTableImpl : public MVValidationTable {
public:
    explicit MVValidationTableImpl(const ValidationTableDefn* table);

    const std::string& GetName() override { return name_; }
    int32_t GetValidationEntryCount() override;
    std::u16string GetValidationEntry(int32_t index) override;

private:
    const ValidationTableDefn* table_;
    std::string name_;
};

// Copies of a separator definition's texts as they were when the view was
// made.
class MVSeparatorImpl : public MVSeparator {
public:
    explicit MVSeparatorImpl(const SeparatorDefn& separator);

    const std::u16string& GetValue() override { return value_; }
    const std::u16string& GetReplacementValue() override { return replacement_; }
    const std::string& GetFieldPath() override { return fieldPath_; }
    int32_t GetPosition() override { return position_; }

private:
    std::u16string value_;
    std::u16string replacement_;
    std::string fieldPath_;
    int32_t position_;
};

class MVMatchListEntryImpl : public MVMatchListEntry {
public:
    explicit MVMatchListEntryImpl(const MatchDefn& match);

    const std::string& GetFieldPath() override { return fieldPath_; }
    const std::u16string& GetValue() override { return value_; }

private:
    std::string fieldPath_;
    std::u16string value_;
};

// The rules of a segment or composite view; rule views are made on demand.
class MVSyntaxRulesImpl final : public MVSyntaxRules {
public:
    // `owner` is the segment or composite view whose fields the rules name.
    MVSyntaxRulesImpl(const SyntaxRuleSet* rules, MVMessageElement* owner);
    ~MVSyntaxRulesImpl();
    MVSyntaxRulesImpl(const MVSyntaxRulesImpl&) = delete;
    MVSyntaxRulesImpl& operator=(const MVSyntaxRulesImpl&) = delete;

    MVSyntaxRuleBase* GetSyntaxRule(int32_t index) override;
    int32_t GetCount() override;

    // The owner's view of the field at `index` of its level.
    MVField* OwnerField(int32_t index);

private:
    const SyntaxRuleSet* rules_;
    MVMessageElement* owner_;
    std::vector<std::unique_ptr<MVSyntaxRuleBase>> ruleViews_;
};

// What the five rule views share: the rule, its field views (borrowed from
// the owner and kept) and, for the conditional kinds, the test field's view.
class MVSyntaxRuleBaseImpl {
public:
    MVSyntaxRuleBaseImpl(MVSyntaxRulesImpl* rules, const SyntaxRuleBase* rule);

protected:
    int32_t FieldCount() const;
    MVField* FieldAt(int32_t index);
    MVField* TestField();

    MVSyntaxRulesImpl* rules_;
    const SyntaxRuleBase* rule_;
    std::vector<MVField*> fields_;
    MVField* testField_ = nullptr;
};

// A rule view of interface `Iface`, whose rules are all of type `kType`.
template <class Iface, int32_t kType>
class MVSyntaxRuleImpl : public Iface, protected MVSyntaxRuleBaseImpl {
public:
    using MVSyntaxRuleBaseImpl::MVSyntaxRuleBaseImpl;
    int32_t GetType() override { return kType; }
};

// The paired, required and exclusive rule views: a list of fields under
// member names that carry the rule's kind.
#define MSGLIB_FIELD_LIST_RULE_VIEW(Kind, kType)                                                   \
    class MV##Kind##SyntaxRuleImpl : public MVSyntaxRuleImpl<MV##Kind##SyntaxRule, kType> {        \
    public:                                                                                        \
        using MVSyntaxRuleImpl::MVSyntaxRuleImpl;                                                  \
        int32_t Get##Kind##FieldsCount() override { return FieldCount(); }                         \
        MVField* Get##Kind##Field(int32_t index) override { return FieldAt(index); }               \
    }

MSGLIB_FIELD_LIST_RULE_VIEW(Paired, v3Paired);
MSGLIB_FIELD_LIST_RULE_VIEW(Required, v3Required);
MSGLIB_FIELD_LIST_RULE_VIEW(Exclusive, v3Exclusive);

#undef MSGLIB_FIELD_LIST_RULE_VIEW

// The conditional and conditional-list rule views have the same members.
template <class Iface, int32_t kType>
class MVConditionalRuleImpl : public MVSyntaxRuleImpl<Iface, kType> {
public:
    using MVSyntaxRuleImpl<Iface, kType>::MVSyntaxRuleImpl;
    int32_t GetConditionalFieldsCount() override { return this->FieldCount(); }
    MVField* GetConditionalField(int32_t index) override { return this->FieldAt(index); }
    MVField* GetTestField() override { return this->TestField(); }
};

using MVConditionalSyntaxRuleImpl = MVConditionalRuleImpl<MVConditionalSyntaxRule, v3Conditional>;
using MVConditionalListSyntaxRuleImpl =
    MVConditionalRuleImpl<MVConditionalListSyntaxRule, v3ConditionalList>;

namespace views {

template <class NameAt> int32_t FindByName(const char* name, int32_t count, NameAt nameAt) {
    if (!name || !*name) throw BadParameter();
    for (int32_t i = 0; i < count; ++i)
        if (EqualNamesNoCase(nameAt(i), name)) return i;
    throw BadParameter();
}

} // namespace views

} // namespace msglib
