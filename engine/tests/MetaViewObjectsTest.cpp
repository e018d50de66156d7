// The definition browser's automation objects over a written definition:
// which calls share one object and which make a new one, the rule objects
// that outlive the segment object that made them, the errors of members that
// do not apply, and the creatable view classes that have no view.
#include "engine_fixture.h"

#include "testsupport/msglib/ViewsDefinition.h"

namespace enginetest {
namespace {

// The tests expect this code where an index, separator type or name finds nothing, and the one
// below where the object exists but the member does not apply to its kind or it has no view.
const HRESULT kBadParameter = EngineError(kErrorBadParameter);
const HRESULT kIllegalOperation = EngineError(kErrorIllegalOperation);

class MetaViewObjects : public EngineFixture {
protected:
    // The base SetUp has to run first: it fills dir_, which WriteDefinition writes into, and
    // registers the server that NewFactory creates its object from. Each later step needs the
    // object from the step before, so a failed step ends SetUp, and GoogleTest then skips the test
    // body.
    void SetUp() override {
        EngineFixture::SetUp();
        const std::string path =
            WriteDefinition("views.pcf", testsupport::msglib::ViewsDefinition());
        factory = NewFactory();
        Bstr file = Bstr::FromAnsi(path);
        ASSERT_EQ(factory->LoadDefinition(file.get()), S_OK);
        ASSERT_EQ(factory->get_MetaViewer(viewer.out()), S_OK);
        ASSERT_EQ(viewer->get_MessageSet(0, alpha.out()), S_OK);
        Bstr name(u"Seg");
        ASSERT_EQ(alpha->GetSegment(name.get(), seg.out()), S_OK);
        Bstr compName(u"Comp");
        ASSERT_EQ(alpha->GetComposite(compName.get(), comp.out()), S_OK);
    }

    // Takes ownership of b: the text is copied and the string freed, so a caller may reuse its
    // variable as the next out argument but must not read the old string again.
    static std::u16string Text(BSTR b) {
        std::u16string s(BstrView(b));
        SysFreeString(b);
        return s;
    }

    ComPtr<IMessageFactory> factory;
    ComPtr<IMetaViewer> viewer;
    ComPtr<IMVMessageSet> alpha;
    ComPtr<IMVSegment> seg;
    ComPtr<IMVComposite> comp;
};

TEST_F(MetaViewObjects, FieldsByIndexAreTheOwnersAndByNameAreNew) {
    ComPtr<IMVField> a, b, c, d;
    ASSERT_EQ(seg->get_Field(0, a.out()), S_OK);
    ASSERT_EQ(seg->get_Field(0, b.out()), S_OK);
    // Both pointers are still held here, so equal addresses mean one shared object; below,
    // different addresses mean two live objects and not one address used twice.
    EXPECT_EQ(a.get(), b.get());
    // The lower-case name still finds the field whose name reads back as "Plain", so the lookup
    // ignores case.
    Bstr name(u"plain");
    ASSERT_EQ(seg->GetField(name.get(), c.out()), S_OK);
    ASSERT_EQ(seg->GetField(name.get(), d.out()), S_OK);
    EXPECT_NE(c.get(), d.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(Text([&] {
                  BSTR n = nullptr;
                  c->get_Name(&n);
                  return n;
              }()),
              u"Plain");

    ComPtr<IMVField> none;
    // The segment's fields have indexes 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(seg->get_Field(5, none.out()), kBadParameter);
    EXPECT_EQ(seg->get_Field(-1, none.out()), kBadParameter);
    Bstr missing(u"Missing");
    EXPECT_EQ(seg->GetField(missing.get(), none.out()), kBadParameter);
    // Taking the error information also clears it from the thread, so description and source are
    // both read from this one copy. The source names the class of the object that was called, here
    // the segment and not a field.
    ErrorInfo info = TakeErrorInfo();
    EXPECT_EQ(info.description, u"Bad Parameter");
    EXPECT_EQ(info.source, u"Velmira3Engine.MVSegment.1");
    EXPECT_FALSE(none);
    EXPECT_EQ(seg->get_Field(0, nullptr), E_POINTER);
}

// Walks the segment's fields by position: 0 is Plain, 1 holds a composite, 2 is NoTable, 3 has a
// custom type and 4 an array type. Changing their order in the written definition breaks the
// index-based checks here and in the rule tests.
TEST_F(MetaViewObjects, FieldFacts) {
    ComPtr<IMVField> plain, cf, custom, array;
    ASSERT_EQ(seg->get_Field(0, plain.out()), S_OK);
    ASSERT_EQ(seg->get_Field(1, cf.out()), S_OK);
    ASSERT_EQ(seg->get_Field(3, custom.out()), S_OK);
    ASSERT_EQ(seg->get_Field(4, array.out()), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(plain->get_DefaultValue(&text), S_OK);
    EXPECT_EQ(Text(text), u"dflt");
    ComPtr<IMVValidationTable> table;
    ASSERT_EQ(plain->get_ValidationTable(table.out()), S_OK);
    ASSERT_TRUE(table);
    LONG n = 0;
    EXPECT_EQ(table->get_ValidationEntryCount(&n), S_OK);
    EXPECT_EQ(n, 2);
    ASSERT_EQ(table->get_ValidationEntry(1, &text), S_OK);
    EXPECT_EQ(Text(text), u"B");
    // With a count of 2 the valid indexes are 0 and 1, so 2 is the first one rejected.
    EXPECT_EQ(table->get_ValidationEntry(2, &text), kBadParameter);

    ComPtr<IMVField> noTable;
    ASSERT_EQ(seg->get_Field(2, noTable.out()), S_OK);
    // A missing table is no error: the call succeeds and hands back no object, so a client has to
    // test the pointer as well as the result. The variable held Plain's table until now, which
    // makes the empty check meaningful.
    EXPECT_EQ(noTable->get_ValidationTable(table.out()), S_OK);
    EXPECT_FALSE(table);

    ComPtr<IMVComposite> composite;
    // Unlike a missing table, asking a plain field for its composite fails, and the error source
    // is the field's class.
    EXPECT_EQ(plain->get_Composite(composite.out()), kIllegalOperation);
    EXPECT_EQ(TakeErrorInfo().source, u"Velmira3Engine.MVField.1");
    ASSERT_EQ(cf->get_Composite(composite.out()), S_OK);
    ASSERT_EQ(composite->get_Name(&text), S_OK);
    EXPECT_EQ(Text(text), u"Comp");
    // Starts as the opposite of the expected answer, so the check passes only if the call really
    // wrote it. The type variables in these tests are started with a wrong value for the same
    // reason.
    VARIANT_BOOL on = VARIANT_FALSE;
    EXPECT_EQ(cf->get_IsComposite(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);

    // Custom and array types reached through the set's facts of a field.
    EMetaDataType type = v3Short;
    EXPECT_EQ(custom->get_DataType(&type), S_OK);
    EXPECT_EQ(type, v3Custom);
    EXPECT_EQ(array->get_DataType(&type), S_OK);
    EXPECT_EQ(type, v3Array);
    ComPtr<IMVCustom> digits;
    EXPECT_EQ(plain->get_VariableCustomType(digits.out()), kIllegalOperation);
    ASSERT_EQ(custom->get_VariableCustomType(digits.out()), S_OK);
    ASSERT_EQ(digits->get_RegularExpression(&text), S_OK);
    EXPECT_EQ(Text(text), u"[0-9]+");
    ComPtr<IMVArray> list;
    ASSERT_EQ(array->get_VariableArrayType(list.out()), S_OK);
    ASSERT_EQ(list->get_Name(&text), S_OK);
    EXPECT_EQ(Text(text), u"List");
    ASSERT_EQ(list->get_ArraySeparator(&text), S_OK);
    // Only the presence of a separator is checked, not its text, so the string is freed directly
    // instead of through Text.
    EXPECT_NE(text, nullptr);
    SysFreeString(text);
    ComPtr<IMVCustom> items;
    // An array type leads on to the custom type of its items: field 4 gives List, and List gives
    // Digits.
    ASSERT_EQ(list->get_CustomType(items.out()), S_OK);
    ASSERT_EQ(items->get_Name(&text), S_OK);
    EXPECT_EQ(Text(text), u"Digits");
    EXPECT_EQ(plain->get_IsVariableTypeField(nullptr), E_POINTER);
}

TEST_F(MetaViewObjects, EquationsAndRulesOfSegmentsAndComposites) {
    BSTR text = nullptr;
    ASSERT_EQ(seg->get_ValidationEquation(2, &text), S_OK);
    EXPECT_NE(text, nullptr);
    EXPECT_FALSE(Text(text).empty());
    // Field 0 has no equation, which is reported as success with a null string; only an index past
    // the last field, such as 5, is an error.
    ASSERT_EQ(seg->get_ValidationEquation(0, &text), S_OK);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(seg->get_ValidationEquation(5, &text), kBadParameter);
    ASSERT_EQ(comp->get_ValidationEquation(1, &text), S_OK);
    EXPECT_FALSE(Text(text).empty());

    ComPtr<IMVComposite> bare;
    Bstr bareName(u"Bare");
    ASSERT_EQ(alpha->GetComposite(bareName.get(), bare.out()), S_OK);
    ComPtr<IMVSyntaxRules> rules;
    // A composite without rules answers like a field without a table: success and no object.
    EXPECT_EQ(bare->get_SyntaxRules(rules.out()), S_OK);
    EXPECT_FALSE(rules);

    // The rule set is cached; the paired rule's fields are the composite's.
    ComPtr<IMVSyntaxRules> again;
    ASSERT_EQ(comp->get_SyntaxRules(rules.out()), S_OK);
    ASSERT_EQ(comp->get_SyntaxRules(again.out()), S_OK);
    EXPECT_EQ(rules.get(), again.get());
    ComPtr<IMVSyntaxRule> rule;
    ASSERT_EQ(rules->GetSyntaxRule(0, rule.out()), S_OK);
    ESyntaxRuleType type = v3Exclusive;
    EXPECT_EQ(rule->get_Type(&type), S_OK);
    EXPECT_EQ(type, v3Paired);
    ComPtr<IMVPairedSyntaxRule> paired;
    // GetSyntaxRule hands out the general rule interface. The type read above tells which specific
    // interface the object can be asked for.
    ASSERT_EQ(rule->QueryInterface(IMVPairedSyntaxRule::kIid, paired.outVoid()), S_OK);
    ComPtr<IMVField> viaRule, viaOwner;
    ASSERT_EQ(paired->GetPairedField(0, viaRule.out()), S_OK);
    ASSERT_EQ(comp->get_Field(0, viaOwner.out()), S_OK);
    EXPECT_EQ(viaRule.get(), viaOwner.get());
    EXPECT_EQ(paired->GetPairedField(2, viaRule.out()), kBadParameter);
    // The composite has a single rule, so index 1 is already out of range. This failure comes
    // after the paired rule's, and the error information read next is that of the latest one,
    // hence the rule set as source.
    EXPECT_EQ(rules->GetSyntaxRule(1, rule.out()), kBadParameter);
    EXPECT_EQ(TakeErrorInfo().source, u"Velmira3Engine.MVSyntaxRules.1");
}

TEST_F(MetaViewObjects, RuleObjectsOutliveTheSegmentObject) {
    ComPtr<IMVSyntaxRules> rules;
    ASSERT_EQ(seg->get_SyntaxRules(rules.out()), S_OK);
    ComPtr<IMVSyntaxRule> first, second;
    ASSERT_EQ(rules->GetSyntaxRule(0, first.out()), S_OK);
    ASSERT_EQ(rules->GetSyntaxRule(1, second.out()), S_OK);
    ComPtr<IMVField> owned;
    ASSERT_EQ(seg->get_Field(2, owned.out()), S_OK);
    // A bare address that keeps nothing alive. It is only compared later and must not be
    // dereferenced, since the test gives up its own reference on the next line.
    IMVField* ownedField = owned.get();
    owned.Reset();
    // The client lets go of the segment and the rule set first.
    seg.Reset();
    rules.Reset();

    ComPtr<IMVConditionalSyntaxRule> conditional;
    ASSERT_EQ(first->QueryInterface(IMVConditionalSyntaxRule::kIid, conditional.outVoid()), S_OK);
    ComPtr<IMVField> test;
    ASSERT_EQ(conditional->get_TestField(test.out()), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(test->get_Name(&text), S_OK);
    EXPECT_EQ(Text(text), u"NoTable");
    // The rule still hands out the very object that the segment gave for index 2, although the
    // test has released the field, the segment and the rule set.
    EXPECT_EQ(test.get(), ownedField);
    ComPtr<IMVExclusiveSyntaxRule> exclusive;
    ASSERT_EQ(second->QueryInterface(IMVExclusiveSyntaxRule::kIid, exclusive.outVoid()), S_OK);
    LONG count = 0;
    EXPECT_EQ(exclusive->get_ExclusiveFieldsCount(&count), S_OK);
    EXPECT_EQ(count, 2);
    ComPtr<IMVField> field;
    // The index counts within the rule and not within the segment: the rule's field 1 is Plain,
    // which is the segment's field 0.
    ASSERT_EQ(exclusive->GetExclusiveField(1, field.out()), S_OK);
    ASSERT_EQ(field->get_Name(&text), S_OK);
    EXPECT_EQ(Text(text), u"Plain");
}

TEST_F(MetaViewObjects, ItemsMessagesAndSeparators) {
    ComPtr<IMVMessage> msg;
    ASSERT_EQ(alpha->get_Message(0, msg.out()), S_OK);
    ComPtr<IMVMessageItem> first, loop;
    ASSERT_EQ(msg->get_MessageItem(0, first.out()), S_OK);
    ASSERT_EQ(msg->get_MessageItem(1, loop.out()), S_OK);
    ComPtr<IMVSegment> segment;
    // Item 1 is a group and item 0 a segment; each item answers only the getter for its own kind.
    EXPECT_EQ(loop->get_Segment(segment.out()), kIllegalOperation);
    EXPECT_EQ(TakeErrorInfo().source, u"Velmira3Engine.MVMessageItem.1");
    EXPECT_FALSE(segment);
    ASSERT_EQ(first->get_Segment(segment.out()), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(segment->get_Tag(&text), S_OK);
    EXPECT_EQ(Text(text), u"SG");
    ComPtr<IMVSegmentGroup> group;
    ASSERT_EQ(loop->get_SegmentGroup(group.out()), S_OK);
    LONG n = 0;
    EXPECT_EQ(group->get_MessageItemCount(&n), S_OK);
    EXPECT_EQ(n, 1);
    // No situational rule gives success and a null string, as with a missing equation.
    ASSERT_EQ(first->get_SituationalRule(&text), S_OK);
    EXPECT_EQ(text, nullptr);
    // The match list members answer a null out pointer with E_INVALIDARG, where the field getters
    // tested above give E_POINTER.
    EXPECT_EQ(first->get_MatchListEntryCount(nullptr), E_INVALIDARG);
    EXPECT_EQ(first->get_MatchListEntry(0, nullptr), E_INVALIDARG);

    ComPtr<IMVSeparator> sep;
    // Type 20 is the last one accepted. For 21 the getter reports a bad parameter, while
    // SetSeparator below reports E_FAIL.
    EXPECT_EQ(alpha->get_Separator(ESeparatorType(21), sep.out()), kBadParameter);
    EXPECT_FALSE(sep);
    EXPECT_EQ(alpha->get_Separator(ESeparatorType(20), sep.out()), S_OK);
    EXPECT_TRUE(sep);
    Bstr star(u"*");
    EXPECT_EQ(alpha->SetSeparator(ESeparatorType(21), star.get()), E_FAIL);
    EXPECT_EQ(alpha->SetSeparator(ESeparatorType(5), star.get()), S_OK);
    // The separator is fetched again after the change, so the "*" read back comes from the message
    // set and not from an object made earlier.
    ASSERT_EQ(alpha->get_Separator(ESeparatorType(5), sep.out()), S_OK);
    ASSERT_EQ(sep->get_Value(&text), S_OK);
    EXPECT_EQ(Text(text), u"*");
}

TEST_F(MetaViewObjects, ElementMetaData) {
    Bstr name(u"Msg");
    ComPtr<IMessageElement> m;
    ASSERT_EQ(factory->CreateMessage(name.get(), m.out()), S_OK);
    ComPtr<IMetaData> a, b;
    ASSERT_EQ(m->GetMetaData(a.out()), S_OK);
    ASSERT_EQ(m->GetMetaData(b.out()), S_OK);
    EXPECT_EQ(a.get(), b.get());
    EMetaType type = v3MetaField;
    EXPECT_EQ(a->get_MetaType(&type), S_OK);
    EXPECT_EQ(type, v3MetaMessage);
    ComPtr<IDispatch> view;
    // The view comes back as a plain IDispatch, and QueryInterface shows its kind: IMVMessage for
    // a message, IMVField for a field.
    ASSERT_EQ(a->get_MVMessageElement(view.out()), S_OK);
    ComPtr<IMVMessage> message;
    EXPECT_EQ(view->QueryInterface(IMVMessage::kIid, message.outVoid()), S_OK);
    BSTR text = nullptr;
    ASSERT_EQ(message->get_Name(&text), S_OK);
    EXPECT_EQ(Text(text), u"Msg");

    // A variable field's facts are made anew and follow its chosen type.
    ComPtr<IMessageElement> sel = ByPath(m.get(), u"Vars.Sel");
    ASSERT_TRUE(sel);
    Bstr n(u"N");
    // The value in Sel decides the type of Var, so it is set before Var's facts are read; "N"
    // leads to v3Long below.
    ASSERT_EQ(sel->SetValue(n.get()), S_OK);
    ComPtr<IMessageElement> var = ByPath(m.get(), u"Vars.Var");
    ASSERT_TRUE(var);
    ComPtr<IMetaData> c, d;
    ASSERT_EQ(var->GetMetaData(c.out()), S_OK);
    ASSERT_EQ(var->GetMetaData(d.out()), S_OK);
    EXPECT_NE(c.get(), d.get());
    EMetaDataType dataType = v3Short;
    EXPECT_EQ(c->get_DataType(&dataType), S_OK);
    EXPECT_EQ(dataType, v3Variable);
    ComPtr<IDispatch> fieldView;
    ASSERT_EQ(c->get_MVMessageElement(fieldView.out()), S_OK);
    ComPtr<IMVField> field;
    ASSERT_EQ(fieldView->QueryInterface(IMVField::kIid, field.outVoid()), S_OK);
    // The field's own data type stays v3Variable; the type chosen through Sel is reported by this
    // separate member.
    EXPECT_EQ(field->get_VariableDataType(&dataType), S_OK);
    EXPECT_EQ(dataType, v3Long);
}

TEST_F(MetaViewObjects, CreatableViewClassesHaveNoView) {
    const CLSID* classes[] = {&CLSID_MVSyntaxRules,
                              &CLSID_MVPairedSyntaxRule,
                              &CLSID_MVConditionalSyntaxRule,
                              &CLSID_MVConditionalListSyntaxRule,
                              &CLSID_MVRequiredSyntaxRule,
                              &CLSID_MVExclusiveSyntaxRule,
                              &CLSID_MVCustom,
                              &CLSID_MVArray};
    for (const CLSID* clsid : classes) {
        ComPtr<IDispatch> object;
        ASSERT_EQ(CoCreateInstance(*clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   object.outVoid()),
                  S_OK);
        // The first member of each: Count, Type or Name.
        Call c = InvokeByName(object.get(),
                              *clsid == CLSID_MVSyntaxRules                           ? u"Count"
                              : (*clsid == CLSID_MVCustom || *clsid == CLSID_MVArray) ? u"Name"
                                                                                      : u"Type",
                              DISPATCH_PROPERTYGET, {});
        // A member that fails in a late-bound call makes Invoke return DISP_E_EXCEPTION, and
        // InvokeByName then copies the real code into scode. That field starts as S_OK, so a name
        // that is not found fails this check too.
        EXPECT_EQ(c.scode, kIllegalOperation);
    }
    ComPtr<IMVCustom> custom;
    ASSERT_EQ(CoCreateInstance(CLSID_MVCustom, nullptr, CLSCTX_INPROC_SERVER, IMVCustom::kIid,
                               custom.outVoid()),
              S_OK);
    BSTR text = nullptr;
    // Called directly through the interface, the same error is the return value itself.
    EXPECT_EQ(custom->get_RegularExpression(&text), kIllegalOperation);
    ComPtr<IMVSyntaxRules> rules;
    ASSERT_EQ(CoCreateInstance(CLSID_MVSyntaxRules, nullptr, CLSCTX_INPROC_SERVER,
                               IMVSyntaxRules::kIid, rules.outVoid()),
              S_OK);
    ComPtr<IMVSyntaxRule> rule;
    // Without a view even index 0 is an illegal operation, not a bad parameter.
    EXPECT_EQ(rules->GetSyntaxRule(0, rule.out()), kIllegalOperation);
}

} // namespace
} // namespace enginetest
