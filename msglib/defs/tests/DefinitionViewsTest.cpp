// The definition browser and its views over small written definitions: the
// lookups by index and by name, what is cached, the overrides of items, the
// syntax-rule views and the variable-type operations.
#include "msglib/defs/DefinitionViews.h"
#include "MVViews.h"
#include "msglib/defs/MVFieldImpl.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/MetaViewer.h"

#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/ViewsDefinition.h"

#include <gtest/gtest.h>

using namespace msglib;
using namespace testsupport::defwriter;
using testsupport::msglib::FieldEquation;
using testsupport::msglib::Load;
using testsupport::msglib::TypedField;

namespace {

constexpr int32_t kVersion = 857;

// Takes the field by value, so the result of a field helper can be wrapped directly.
Field WithTable(Field f, const std::string& table) {
    f.table = table;
    return f;
}

// Set "Alpha" holds the interesting definitions; "Beta", "Gamma" and
// "GAMMA" are there for the browser's lookups.
Definition Sample() {
    Definition d;
    CustomType digits = testsupport::msglib::DigitsType();
    // One flag is set and its neighbour 6 left clear, so that a view which shifts the flags by one
    // place would be noticed.
    digits.separatorFlags[5] = true;
    d.customTypes.push_back(digits);
    ArrayType bare;
    bare.name = "Bare";
    bare.id = 8;
    // With -1 no separator kind is chosen, and the array view answers with an empty separator. The
    // "ByKind" type below takes its separator from the message set instead.
    bare.separatorKind = -1;
    d.arrayTypes.push_back(bare);
    d.arrayTypes.push_back(testsupport::msglib::DigitsArrayType("ByKind", 9));
    d.hasVariableFields = true;

    MessageSet alpha = MessageSetNamed("Alpha", 1);
    // Stored with a dot; the separator view gives the path with a slash, "ISA/I01".
    alpha.separators[5].fieldPath = "ISA.I01";
    alpha.separators[5].definitionKind = 1;
    alpha.messageTypeFields = {"ST/ST01"};
    // The second table has no name on purpose: it can be reached by index but not by name.
    alpha.tables = {{"T1", {u"A", u"B"}}, {"", {u"X"}}};

    alpha.composites.push_back(testsupport::msglib::PairedComposite());
    Composite empty = CompositeOf(2, "NoRules", {TextField("E1")});
    // A rule set that is present but holds no rules differs from having no rule set:
    // HasSyntaxRules is true and the count is 0.
    SyntaxRuleSetRecord anchorsOnly;
    anchorsOnly.anchors = {3};
    empty.rules = anchorsOnly;
    alpha.composites.push_back(empty);

    Field plain = WithTable(TextField("Plain", false, 5), "T1");
    plain.defaultValue = u"dflt";
    // The order of the fields matters, because rules, equations and overrides refer to them by
    // index: Plain 0, Cf 1, NoTable 2, Custom 3, Array 4, Kinded 5. Types 9 and 10 take the id of
    // a custom type and of an array type, so 8 leads to "Bare" and 9 to "ByKind".
    Segment seg =
        SegmentOf(1, "Seg",
                  {plain, CompositeField("Cf", 1), TextField("NoTable"), TypedField("Custom", 9, 7),
                   TypedField("Array", 10, 8), TypedField("Kinded", 10, 9)},
                  "SG");
    seg.matches = {{"Plain", u"P1"}, {"NoTable", u"P2"}};
    SyntaxRuleSetRecord segRules;
    // Rule type 1 is conditional: the 2 is its test field (NoTable) and the list holds its one
    // conditional field (Plain).
    segRules.rules.push_back({1, 0, 2, {0}});
    // Rule type 4 is exclusive. The two different fields in its list make the reversed order of
    // the loaded rule visible.
    segRules.rules.push_back({4, 0, 0, {0, 2}});
    seg.rules = segRules;
    // The equation belongs to field 2 and is read back as "NoTable = Plain".
    seg.equations = {FieldEquation(2, "Plain")};
    alpha.segments.push_back(seg);

    // The variable field comes before the field that selects its type.
    Field variable = TextField("Var");
    // Type 11 makes the field variable: the value of field 1, "Sel", picks its type. The first
    // table maps selector values to basic type codes, the second to ids of named types, here
    // composite 1.
    variable.dataType = 11;
    variable.variable.selectorField = 1;
    variable.variable.basicTypes = {{u"N", 1}, {u"B", 7}};
    variable.variable.namedTypes = {{u"C", 1}};
    alpha.segments.push_back(SegmentOf(2, "VarSeg", {variable, TextField("Sel")}, "VS"));
    // Differs from "Seg" only in case, so a lookup by name finds the earlier one and this segment
    // is reached by index.
    alpha.segments.push_back(SegmentOf(3, "seg", {TextField("Z")}, "S2"));

    Item overridden = SegmentItem("Over", 1);
    ItemOverride ov;
    ov.index = 0;
    // The flags name the members of the override that count; what they leave out, such as the
    // hidden setting and the table, still comes from the field definition.
    ov.flags = 0x01 | 0x08; // default value and required
    ov.defaultValue = u"item";
    ov.required = true;
    overridden.overrides.entries.push_back(ov);
    // The items are addressed by index later: First 0, Over 1, Loop 2, Embedded 3, Vars 4. "Inner"
    // and "INNER" in the loop differ in case alone, and the embedded set is named by its id 2,
    // which is "Beta".
    alpha.messages.push_back(
        MessageOf("Msg", {SegmentItem("First", 1), overridden,
                          GroupItem("Loop", {SegmentItem("Inner", 3), SegmentItem("INNER", 2)}),
                          MessageSetItem("Embedded", 2), SegmentItem("Vars", 2)}));
    alpha.messages[0].matches = {{"First/Plain", u"M"}};
    d.sets.push_back(alpha);

    MessageSet beta = MessageSetNamed("Beta", 2);
    beta.segments.push_back(SegmentOf(1, "B", {TextField("B1")}, "B"));
    beta.messages.push_back(MessageOf("BM", {SegmentItem("B", 1)}));
    d.sets.push_back(beta);
    for (auto [name, id] : {std::pair{"Gamma", 3u}, std::pair{"GAMMA", 4u}}) {
        MessageSet s = MessageSetNamed(name, id);
        s.segments.push_back(SegmentOf(1, "G", {TextField("G1")}, "G"));
        s.messages.push_back(MessageOf("GM", {SegmentItem("G", 1)}));
        d.sets.push_back(s);
    }
    return d;
}

// Loads a new copy of the sample for each test, so a test may change separators, set flags or
// delete the browser without touching the others. The raw pointers are views that belong to the
// browser, so they may not be used once it is deleted.
class DefinitionViews : public ::testing::Test {
protected:
    // Members are initialized in the order of declaration and each one below is taken from an
    // earlier one, so this order must stay.
    std::unique_ptr<MessageWarehouseDefn> warehouse = Load(Sample(), kVersion);
    MetaViewer* viewer = warehouse->GetMetaViewer();
    MVMessageSet* alpha = viewer->GetMessageSet(0);
    MVSegment* seg = alpha->GetSegment("Seg");
    MVMessage* msg = alpha->GetMessage(0);
};

TEST(MetaViewer, DefinitionWithoutSets) {
    Definition d;
    auto w = Load(d, kVersion);
    MetaViewer* v = w->GetMetaViewer();
    EXPECT_EQ(v->GetMessageSetCount(), 0);
    // With no sets even index 0 is out of range, and a lookup by name fails with the same
    // exception type.
    EXPECT_THROW(v->GetMessageSet(0), BadParameter);
    EXPECT_THROW(v->GetMessageSet(-1), BadParameter);
    EXPECT_THROW(v->GetMessageSet("Alpha"), BadParameter);
}

TEST_F(DefinitionViews, BrowserLookupsShareOneViewPerSet) {
    EXPECT_EQ(viewer->GetMessageSetCount(), 4);
    EXPECT_TRUE(viewer->HasVariableFields());
    // The views are shared: a set asked for by index and by name gives the same pointer, so
    // callers may compare pointers to compare sets.
    MVMessageSet* third = viewer->GetMessageSet(2);
    EXPECT_EQ(viewer->GetMessageSet(2), third);
    // "gamma" matches "Gamma" and "GAMMA": the earlier set answers.
    EXPECT_EQ(viewer->GetMessageSet("gAMMA"), third);
    // An exact match in case gives no preference: "GAMMA" is the fourth set, yet "Gamma" before it
    // answers.
    EXPECT_EQ(viewer->GetMessageSet("GAMMA"), third);
    EXPECT_EQ(third->GetName(), "Gamma");
    EXPECT_EQ(third->GetMetaType(), v3MetaMessageSet);
    // Four sets make 0 to 3 valid, so these are the first values outside at either end.
    for (int32_t bad : {-1, 4})
        EXPECT_THROW(viewer->GetMessageSet(bad), BadParameter) << bad;
    // A null name is an error to be reported like an empty or unknown one, not something that may
    // be dereferenced.
    for (const char* bad : {static_cast<const char*>(nullptr), "", "Delta"})
        EXPECT_THROW(viewer->GetMessageSet(bad), BadParameter);
}

TEST_F(DefinitionViews, DefinitionsPointAtTheirViewsUntilTheBrowserDies) {
    const MessageSetDefn& set = warehouse->MessageSet(0);
    EXPECT_EQ(set.View(), alpha);
    EXPECT_EQ(set.Segment(0).View(), seg);
    // Field 1 is the composite field; its definition points at the field view of the segment, not
    // at the view of the composite it refers to.
    EXPECT_EQ(set.Segment(0).Field(1).View(), seg->GetField(1));
    EXPECT_EQ(set.Composite(0).View(), alpha->GetComposite(0));
    EXPECT_EQ(set.Message(0).View(), msg);
    EXPECT_EQ(set.Message(0).Item(0).View(), msg->GetMessageItem(0));
    EXPECT_EQ(set.Message(0).GetMetaData().view, msg);
    EXPECT_EQ(set.Segment(0).Field(0).GetMetaData().view, seg->GetField(0));
    // A segment item's metadata shows the segment as the item sees it.
    EXPECT_EQ(set.Message(0).Item(0).GetMetaData().view, seg);
    // Item 1 has overrides, so its metadata must show the item's own segment view and not the
    // shared one of the set.
    EXPECT_EQ(set.Message(0).Item(1).GetMetaData().view, msg->GetMessageItem(1)->GetSegment());

    const uint64_t generation = warehouse->MetaViewerGeneration();
    // The browser may be deleted directly: the warehouse then reports none, and the view pointers
    // held by the definitions read as null instead of dangling. After this line alpha, seg and msg
    // point at views that are gone.
    delete viewer;
    EXPECT_FALSE(warehouse->HasMetaViewer());
    EXPECT_EQ(set.View(), nullptr);
    EXPECT_EQ(set.Segment(0).Field(0).View(), nullptr);
    EXPECT_EQ(set.Message(0).GetMetaData().view, nullptr);

    // Asking again builds a new browser and attaches its views to the same definitions. The
    // fixture's pointer is replaced, as the old one is no longer valid.
    viewer = warehouse->GetMetaViewer();
    EXPECT_TRUE(warehouse->HasMetaViewer());
    // The generation rises by one with the new browser, which tells it from the old one even if
    // both had the same address.
    EXPECT_EQ(warehouse->MetaViewerGeneration(), generation + 1);
    EXPECT_EQ(set.View(), viewer->GetMessageSet(0));
    EXPECT_EQ(viewer->GetMessageSet(0)->GetSegment(0)->GetName(), "Seg");
}

TEST_F(DefinitionViews, AnotherBrowserLeavesTheWarehousesOneInPlace) {
    {
        // The inner block ends the second browser before the checks below, so both its making and
        // its destruction are shown to leave the attached views alone.
        MetaViewerImpl other(warehouse.get());
        EXPECT_NE(other.GetMessageSet(0), alpha);
    }
    EXPECT_EQ(warehouse->GetMetaViewer(), viewer);
    EXPECT_EQ(warehouse->MessageSet(0).View(), alpha);
}

TEST_F(DefinitionViews, MessageSetProperties) {
    EXPECT_EQ(alpha->GetName(), "Alpha");
    EXPECT_FALSE(alpha->GetFixedWidth());
    EXPECT_EQ(alpha->GetCompositeCount(), 2);
    EXPECT_EQ(alpha->GetSegmentCount(), 3);
    EXPECT_EQ(alpha->GetMessageCount(), 1);
    EXPECT_EQ(alpha->GetValidationTableCount(), 2);
    EXPECT_EQ(alpha->GetMessageTypeFieldCount(), 1);
    EXPECT_EQ(alpha->GetMessageTypeField(0), "ST/ST01");
    // With one entry, index 1 is the first outside.
    EXPECT_THROW(alpha->GetMessageTypeField(1), BadParameter);
    // Of "Seg" and "seg" the first answers.
    EXPECT_EQ(alpha->GetSegment("SEG"), alpha->GetSegment(0));
    EXPECT_THROW(alpha->GetSegment("Nope"), BadParameter);
    // An empty name finds no message and is refused, as an unknown one is.
    EXPECT_THROW(alpha->GetMessage(""), BadParameter);
}

TEST_F(DefinitionViews, CompositeByIndexAndByNameIsOneObject) {
    MVComposite* first = alpha->GetComposite(0);
    EXPECT_EQ(alpha->GetComposite(0), first);
    // The name ignores case and leads to the object already made for index 0, so views fetched in
    // different ways are interchangeable.
    EXPECT_EQ(alpha->GetComposite("cOMP"), first);
    EXPECT_EQ(first->GetMetaType(), v3MetaComposite);
    EXPECT_EQ(first->GetMessageSet(), alpha);
    EXPECT_EQ(first->GetFieldCount(), 2);
    EXPECT_EQ(first->GetField("c2"), first->GetField(1));
    EXPECT_TRUE(first->HasValidationEquation(1));
    EXPECT_FALSE(first->HasValidationEquation(0));
    // The text starts with the name of the field that carries the equation: field 1 is C2.
    EXPECT_EQ(first->GetValidationEquation(1), "C2 = C1");
    // Two different errors: a valid index without an equation is IllegalOperation, while an index
    // past the two fields is BadParameter.
    EXPECT_THROW(first->GetValidationEquation(0), IllegalOperation);
    EXPECT_THROW(first->HasValidationEquation(2), BadParameter);
    // The composite field of the segment shares the set's view.
    EXPECT_EQ(seg->GetField("Cf")->GetComposite(), first);
}

TEST_F(DefinitionViews, SeparatorKinds) {
    // Kinds run from 0 to 20, and reading and writing refuse the same indexes.
    EXPECT_THROW(alpha->GetSeparator(21), BadParameter);
    EXPECT_THROW(alpha->SetSeparator(21, u"|"), BadParameter);
    EXPECT_THROW(alpha->GetSeparator(-1), BadParameter);
    EXPECT_NO_THROW(alpha->GetSeparator(20));
    EXPECT_NO_THROW(alpha->SetSeparator(20, u"#"));
    // The setter writes through to the definition, so the new value is seen by whatever reads the
    // warehouse.
    EXPECT_EQ(warehouse->MessageSet(0).Separator(20).Value().ToWString(), u"#");

    // Fetched before the change further down, to show that a separator view holds the value it was
    // made with.
    MVSeparator* field = alpha->GetSeparator(5);
    EXPECT_EQ(alpha->GetSeparator(5), field);
    EXPECT_EQ(field->GetValue(), u"*");
    EXPECT_EQ(field->GetFieldPath(), "ISA/I01");
    // A separator without a carrying field has an empty path.
    EXPECT_EQ(alpha->GetSeparator(0)->GetFieldPath(), "");
    // The definition changes; the view made before keeps its copy.
    alpha->SetSeparator(5, u"|");
    EXPECT_EQ(warehouse->MessageSet(0).Separator(5).Value().ToWString(), u"|");
    EXPECT_EQ(field->GetValue(), u"*");
}

TEST_F(DefinitionViews, ValidationTables) {
    // Found by name in other case; the index then gives the same view.
    MVValidationTable* t1 = alpha->GetValidationTable("t1");
    EXPECT_EQ(alpha->GetValidationTable(0), t1);
    EXPECT_EQ(t1->GetName(), "T1");
    EXPECT_EQ(t1->GetValidationEntryCount(), 2);
    EXPECT_EQ(t1->GetValidationEntry(1), u"B");
    EXPECT_THROW(t1->GetValidationEntry(2), BadParameter);
    EXPECT_THROW(t1->GetValidationEntry(-1), BadParameter);
    // A table without a name is reached by index only: a field's table is
    // turned into its view by name, so such a table would throw.
    EXPECT_EQ(alpha->GetValidationTable(1)->GetName(), "");
    EXPECT_EQ(alpha->GetValidationTable(1)->GetValidationEntry(0), u"X");
    EXPECT_THROW(alpha->GetValidationTable(""), BadParameter);
}

TEST_F(DefinitionViews, MessagesAndItems) {
    EXPECT_EQ(msg->GetMetaType(), v3MetaMessage);
    EXPECT_EQ(msg->GetMessageItemCount(), 5);
    // By name in other case, then by index: one view.
    MVMessageItem* over = msg->GetMessageItem("oVER");
    EXPECT_EQ(msg->GetMessageItem(1), over);
    EXPECT_THROW(msg->GetMessageItem(5), BadParameter);
    EXPECT_THROW(msg->GetMessageItem(static_cast<const char*>(nullptr)), BadParameter);
    // The path of a message's match entry starts at the message: first the item, then the field
    // within its segment.
    EXPECT_EQ(msg->GetMatchListEntryCount(), 1);
    EXPECT_EQ(msg->GetMatchListEntry(0)->GetFieldPath(), "First/Plain");
    EXPECT_EQ(msg->GetMatchListEntry(0)->GetValue(), u"M");
    EXPECT_THROW(msg->GetMatchListEntry(1), BadParameter);

    struct {
        int32_t index;
        int32_t type;
    } kinds[] = {{0, 2}, {2, 3}, {3, 5}};
    // For an item the item type and the metatype are the same number: 2 for a segment, 3 for a
    // group and 5 for an embedded message set.
    for (auto k : kinds) {
        MVMessageItem* item = msg->GetMessageItem(k.index);
        EXPECT_EQ(item->GetMessageItemType(), k.type) << k.index;
        EXPECT_EQ(item->GetMetaType(), k.type) << k.index;
    }
    MVMessageItem* group = msg->GetMessageItem(2);
    // An item view offers the operations of all item kinds, and those of another kind throw.
    // Callers have to ask for the item type first.
    EXPECT_THROW(group->GetSegment(), IllegalOperation);
    EXPECT_THROW(group->GetMatchListEntryCount(), IllegalOperation);
    EXPECT_THROW(group->HasValidationEquation(0), IllegalOperation);
    EXPECT_THROW(group->GetMessageSet(), IllegalOperation);
    MVSegmentGroup* loop = group->GetSegmentGroup();
    EXPECT_EQ(group->GetSegmentGroup(), loop);
    EXPECT_EQ(loop->GetMetaType(), v3MetaGroup);
    EXPECT_EQ(loop->GetMessageItemCount(), 2);
    // Both items of the loop match "inner", and the earlier one answers, as in the other lookups
    // by name.
    EXPECT_EQ(loop->GetMessageItem("inner"), loop->GetMessageItem(0));

    MVMessageItem* embedded = msg->GetMessageItem(3);
    // The embedded set is the browser's shared view of "Beta", not a second view made for the
    // item.
    EXPECT_EQ(embedded->GetMessageSet(), viewer->GetMessageSet("Beta"));
    EXPECT_THROW(embedded->GetSegmentGroup(), IllegalOperation);

    MVMessageItem* first = msg->GetMessageItem(0);
    EXPECT_FALSE(first->HasSituationalRule());
    std::u16string rule;
    // Without a rule the getter throws instead of handing back an empty string, so
    // HasSituationalRule comes first.
    EXPECT_THROW(first->GetSituationalRule(rule), IllegalOperation);
    // The segment has an equation on field 2, yet the item reports none: it answers for equations
    // set on the item itself. Index 6 is refused because the segment has six fields, 0 to 5.
    EXPECT_FALSE(first->HasValidationEquation(2));
    EXPECT_THROW(first->HasValidationEquation(6), BadParameter);
}

TEST_F(DefinitionViews, AFreshItemViewCountsItsSegmentsMatchEntries) {
    // The browser's own item views were asked for their segments when the
    // definition was attached: a new one has not been.
    MVMessageItemImpl fresh(static_cast<MVMessageSetImpl*>(alpha),
                            &warehouse->MessageSet(0).Message(0).Item(0));
    // The count is asked first on purpose. It must fetch the segment on its own, since nothing has
    // called GetSegment on this view; the two entries are those of "Seg".
    EXPECT_EQ(fresh.GetMatchListEntryCount(), 2);
    EXPECT_EQ(fresh.GetMatchListEntry(1)->GetValue(), u"P2");
    EXPECT_EQ(fresh.GetSegment(), seg);
}

TEST_F(DefinitionViews, SegmentViewsOfItems) {
    MVMessageItem* first = msg->GetMessageItem(0);
    // No override: the set's view.
    EXPECT_EQ(first->GetSegment(), seg);
    EXPECT_EQ(first->GetMatchListEntry(0), seg->GetMatchListEntry(0));

    // An item with overrides gets a segment view of its own, made once and then kept, so its
    // changed fields do not show in the set's view.
    MVSegment* own = msg->GetMessageItem(1)->GetSegment();
    EXPECT_NE(own, seg);
    EXPECT_EQ(msg->GetMessageItem(1)->GetSegment(), own);
    EXPECT_EQ(own->GetTag(), u"SG");
    MVField* overridden = own->GetField(0);
    // Default value and required from the override, hidden and table from
    // the definition.
    EXPECT_EQ(overridden->GetDefaultValue(), u"item");
    EXPECT_TRUE(overridden->GetRequired());
    EXPECT_FALSE(overridden->GetHidden());
    EXPECT_EQ(overridden->GetValidationTable(), alpha->GetValidationTable("T1"));
    // The same field through the set's view keeps its own values, which proves that the override
    // was not written into the definition.
    MVField* base = seg->GetField(0);
    EXPECT_EQ(base->GetDefaultValue(), u"dflt");
    EXPECT_FALSE(base->GetRequired());
    EXPECT_EQ(base->GetMaxLength(), 5);
    // Through the item the composite field gets a composite view of its own.
    EXPECT_NE(own->GetField(1)->GetComposite(), alpha->GetComposite(0));
    EXPECT_EQ(own->GetField(1)->GetComposite()->GetName(), "Comp");
}

TEST_F(DefinitionViews, FieldOperationsThatDoNotApply) {
    // Field 0 is plain text and field 1 a composite field, so each refuses the operations meant
    // for the other.
    MVField* text = seg->GetField(0);
    MVField* composite = seg->GetField(1);
    EXPECT_EQ(text->GetMetaType(), v3MetaField);
    EXPECT_EQ(composite->GetMetaType(), v3MetaComposite);
    EXPECT_THROW(text->GetComposite(), IllegalOperation);
    // Data type, default value and table belong to simple fields; a composite field throws for all
    // three.
    EXPECT_THROW(composite->GetDataType(), IllegalOperation);
    EXPECT_THROW(composite->GetDefaultValue(), IllegalOperation);
    EXPECT_THROW(composite->GetValidationTable(), IllegalOperation);
    EXPECT_THROW(text->GetVariableType(), IllegalOperation);
    EXPECT_THROW(text->GetVariableCustomType(), IllegalOperation);
    EXPECT_THROW(text->GetVariableArrayType(), IllegalOperation);
    EXPECT_THROW(text->GetVariableFieldIndex(), IllegalOperation);
    // A simple field without a table is a normal case and gives null, unlike the composite field
    // above, which throws.
    EXPECT_EQ(seg->GetField("NoTable")->GetValidationTable(), nullptr);
    EXPECT_EQ(text->GetDataType(), v3DataString);
}

TEST_F(DefinitionViews, CustomAndArrayTypes) {
    MVField* custom = seg->GetField("Custom");
    EXPECT_EQ(custom->GetDataType(), v3DataCustom);
    // The view of the type is kept by the field view: a second call gives the same object.
    MVCustom* digits = custom->GetVariableCustomType();
    EXPECT_EQ(custom->GetVariableCustomType(), digits);
    EXPECT_EQ(digits->GetName(), "Digits");
    EXPECT_EQ(digits->GetBaseType(), v3DataBinary);
    EXPECT_FALSE(digits->GetDoValidation());
    EXPECT_TRUE(digits->HasRegularExpression());
    EXPECT_EQ(digits->GetRegularExpression(), u"[0-9]+");
    // The flags come back as numbers, 1 or 0, at the index of the separator kind.
    EXPECT_EQ(digits->GetSeparatorFlags()[5], 1);
    EXPECT_EQ(digits->GetSeparatorFlags()[6], 0);

    MVArray* bare = seg->GetField("Array")->GetVariableArrayType();
    EXPECT_EQ(bare->GetArraySeparator(), u"");
    EXPECT_EQ(bare->GetDataType(), v3DataString);
    // The elements of "Bare" are strings, so there is no custom type to give.
    EXPECT_THROW(bare->GetCustomType(), IllegalOperation);
    MVArray* byKind = seg->GetField("Kinded")->GetVariableArrayType();
    // This type names separator kind 5, whose value in the set "Alpha" is "*".
    EXPECT_EQ(byKind->GetArraySeparator(), u"*");
    EXPECT_EQ(byKind->GetDataType(), v3DataCustom);
    EXPECT_EQ(byKind->GetCustomType()->GetName(), "Digits");
    // The array reads the separator as it is now.
    alpha->SetSeparator(5, u"|");
    // Unlike a separator view, which keeps its copy, the array view looks the value up at each
    // call.
    EXPECT_EQ(byKind->GetArraySeparator(), u"|");
}

TEST_F(DefinitionViews, SyntaxRules) {
    ASSERT_TRUE(seg->HasSyntaxRules());
    MVSyntaxRules* rules = seg->GetSyntaxRules();
    EXPECT_EQ(seg->GetSyntaxRules(), rules);
    EXPECT_EQ(rules->GetCount(), 2);
    EXPECT_THROW(rules->GetSyntaxRule(2), BadParameter);
    // The class of the rule view follows from the stored rule type, so the cast checks that type 1
    // became a conditional rule.
    auto* conditional = dynamic_cast<MVConditionalSyntaxRule*>(rules->GetSyntaxRule(0));
    ASSERT_NE(conditional, nullptr);
    EXPECT_EQ(conditional->GetType(), 1);
    EXPECT_EQ(conditional->GetConditionalFieldsCount(), 1);
    // The rule's field views are the owner's.
    EXPECT_EQ(conditional->GetConditionalField(0), seg->GetField(0));
    EXPECT_EQ(conditional->GetTestField(), seg->GetField(2));
    EXPECT_THROW(conditional->GetConditionalField(1), BadParameter);
    auto* exclusive = dynamic_cast<MVExclusiveSyntaxRule*>(rules->GetSyntaxRule(1));
    ASSERT_NE(exclusive, nullptr);
    EXPECT_EQ(exclusive->GetType(), 4);
    // Kept in the reverse of the stored order.
    EXPECT_EQ(exclusive->GetExclusiveField(0), seg->GetField(2));
    EXPECT_EQ(exclusive->GetExclusiveField(1), seg->GetField(0));

    MVComposite* comp = alpha->GetComposite(0);
    // A composite's rules give the views of the composite's own fields, just as a segment's rules
    // do.
    auto* paired = dynamic_cast<MVPairedSyntaxRule*>(comp->GetSyntaxRules()->GetSyntaxRule(0));
    ASSERT_NE(paired, nullptr);
    EXPECT_EQ(paired->GetPairedField(1), comp->GetField(1));

    // A rule set without rules: IllegalOperation comes before the index
    // check.
    MVComposite* noRules = alpha->GetComposite("NoRules");
    ASSERT_TRUE(noRules->HasSyntaxRules());
    EXPECT_EQ(noRules->GetSyntaxRules()->GetCount(), 0);
    EXPECT_THROW(noRules->GetSyntaxRules()->GetSyntaxRule(0), IllegalOperation);
    EXPECT_THROW(noRules->GetSyntaxRules()->GetSyntaxRule(-1), IllegalOperation);

    // Taken by index, because the name "seg" would find "Seg", which has rules. Without a rule set
    // the getter throws, so HasSyntaxRules has to be asked first.
    MVSegment* noSegRules = alpha->GetSegment(2);
    EXPECT_FALSE(noSegRules->HasSyntaxRules());
    EXPECT_THROW(noSegRules->GetSyntaxRules(), IllegalOperation);
    EXPECT_EQ(seg->GetValidationEquation(2), "NoTable = Plain");
}

TEST_F(DefinitionViews, VariableFieldIndexOfASelectorBeforeItsField) {
    MVSegment* varSeg = alpha->GetSegment("VarSeg");
    const FieldDefn& selector = warehouse->MessageSet(0).Segment(1).Field(1);
    MVField* sel = varSeg->GetField(1);
    // Only an instance of the segment marks its selectors.
    EXPECT_FALSE(sel->IsVariableTypeField());
    EXPECT_THROW(sel->GetVariableFieldIndex(), IllegalOperation);
    // The bit is set by hand, as an instance of the segment would do. It lives in the definition
    // and can be changed through a const reference, so the view made earlier sees it too.
    selector.SetFlagBits(FieldDefn::kTypeSelector);
    EXPECT_TRUE(sel->IsVariableTypeField());
    // The answer is the index of the field whose type this one selects: "Var" is field 0 and names
    // field 1 as its selector. The second call must give the same.
    EXPECT_EQ(sel->GetVariableFieldIndex(), 0);
    EXPECT_EQ(sel->GetVariableFieldIndex(), 0);
    // The variable field itself is no selector.
    EXPECT_THROW(varSeg->GetField(0)->GetVariableFieldIndex(), IllegalOperation);
}

TEST_F(DefinitionViews, VariableTypesOfBoundCopies) {
    MVSegment* varSeg = alpha->GetSegment("VarSeg");
    // Clone and SetVariableType are called on the implementation class, hence the cast.
    auto* own = static_cast<MVFieldImpl*>(varSeg->GetField(0));
    EXPECT_TRUE(own->IsVariable());
    EXPECT_EQ(own->GetDataType(), v3DataVariable);
    // The definition's own view has no chosen type.
    EXPECT_THROW(own->GetVariableType(), IllegalOperation);
    EXPECT_THROW(own->GetVariableCompositeType(), IllegalOperation);

    const FieldDefn& defn = warehouse->MessageSet(0).Segment(1).Field(0);
    // Each case gives a selector value, the kind of type it leads to and the data type the view
    // reports. "N", "B" and "C" are in the field's tables; the others are not and are tried as
    // names of types.
    struct {
        std::u16string selector;
        int32_t kind;
        int32_t dataType; // -1: IllegalOperation
    } cases[] = {
        {u"N", 0, 1},       // basic long
        {u"B", 0, 5},       // basic internal 7 shows as binary
        {u"C", 1, -1},      // composite by id
        {u"Digits", 2, 5},  // custom by name, base 6 shows as binary
        {u"Bare", 3, 7},    // array by name
        {u"unknown", 0, 4}, // nothing found: a string
    };
    for (const auto& c : cases) {
        // The type is resolved on a copy of the description and handed to a copy of the view, so
        // the definition and its shared view stay without a chosen type from one case to the next.
        std::unique_ptr<VariableFieldDefn> resolved = defn.Variable()->Clone();
        resolved->ResolveType(c.selector, &warehouse->MessageSet(0));
        std::unique_ptr<MVFieldImpl> bound = own->Clone();
        bound->SetVariableType(*resolved);
        EXPECT_EQ(bound->GetName(), "Var");
        EXPECT_EQ(bound->GetVariableType(), c.kind);
        if (c.dataType < 0) {
            // A composite has no single data type, so the question itself is refused for kind 1.
            EXPECT_THROW(bound->GetVariableDataType(), IllegalOperation);
        } else {
            EXPECT_EQ(bound->GetVariableDataType(), c.dataType);
        }
        if (c.kind == 1) {
            MVComposite* composite = bound->GetVariableCompositeType();
            // The composite view is made once for the bound field and then kept.
            EXPECT_EQ(bound->GetVariableCompositeType(), composite);
            EXPECT_EQ(composite->GetName(), "Comp");
        } else {
            EXPECT_THROW(bound->GetVariableCompositeType(), IllegalOperation);
        }
        if (c.kind == 2) {
            EXPECT_EQ(bound->GetVariableCustomType()->GetName(), "Digits");
        }
        if (c.kind == 3) {
            EXPECT_EQ(bound->GetVariableArrayType()->GetArraySeparator(), u"");
        }
    }
}

} // namespace
