// The definition browser as the factory hands it out, a separator changed
// through it, and the views that element metadata carries for variable-typed
// fields.
#include "msglib/defs/MetaViewer.h"
#include "msglib/defs/DefinitionViews.h"
#include "msglib/fields/ArrayFieldImpl.h"
#include "msglib/instances/MessageElement.h"
#include "msglib/text/Exceptions.h"
#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/TestSeparatorSets.h"
#include "testsupport/msglib/TinyDefinition.h"

#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace msglib {
namespace {

// Writes small definitions to a temporary file, loads them through a MessageFactory and compares
// the views its MetaViewer hands out with the definitions and with parsed messages. The
// warehouse's generation counter tells when a browser was built anew, and a separator set through
// a view is judged by what the next Parse reads and GetEncodedValue writes. The tests on variable
// fields parse SV segments whose SEL value picks the type of V, then follow the view in the
// element's metadata through a new selector value and a rebuilt browser. Views go with their
// browser, so they are fetched again after it is deleted.
std::string Bytes(const testsupport::defwriter::Definition& d) {
    const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(d, 857);
    return std::string(bytes.begin(), bytes.end());
}

class FactoryBrowser : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Put("tiny.pcf", Bytes(testsupport::msglib::TinyDefinition()));
        factory.LoadDefinition(dir / "tiny.pcf");
    }
    // The directory is declared before the factory and so outlives it. The file has to stay after
    // SetUp, because the reload test reads it a second time.
    testsupport::common::TempDir dir{"meta-viewer"};
    MessageFactory factory;
};

// A caller may delete the browser it was handed. The warehouse notices, reports that it has none,
// and the next GetMetaViewer builds another.
TEST_F(FactoryBrowser, ADeletedBrowserIsBuiltAnew) {
    MetaViewer* first = factory.GetMetaViewer();
    EXPECT_EQ(factory.GetMetaViewer(), first);
    // The counter is compared, not the two pointers, because a new browser may be given the
    // address of the deleted one.
    const uint64_t generation = factory.Warehouse().MetaViewerGeneration();
    delete first;
    EXPECT_FALSE(factory.Warehouse().HasMetaViewer());
    MetaViewer* second = factory.GetMetaViewer();
    EXPECT_EQ(factory.Warehouse().MetaViewerGeneration(), generation + 1);
    EXPECT_EQ(second->GetMessageSet(0)->GetSegment(0)->GetName(), "A");
    // The definitions point at the new views.
    EXPECT_EQ(factory.Warehouse().MessageSet(0).View(), second->GetMessageSet(0));
}

// The warehouse has a browser right after the second load, before GetMetaViewer is called again,
// and the generation has risen by exactly one. A set count of 1 shows that the reload replaced the
// loaded set and did not add to it.
TEST_F(FactoryBrowser, AReloadReplacesTheBrowser) {
    const uint64_t generation = factory.Warehouse().MetaViewerGeneration();
    factory.LoadDefinition(dir / "tiny.pcf");
    EXPECT_TRUE(factory.Warehouse().HasMetaViewer());
    EXPECT_EQ(factory.Warehouse().MetaViewerGeneration(), generation + 1);
    EXPECT_EQ(factory.GetMetaViewer()->GetMessageSetCount(), 1);
}

TEST_F(FactoryBrowser, ASeparatorSetThroughTheBrowserServesTheNextParse) {
    MVMessageSet* set = factory.GetMetaViewer()->GetMessageSet(0);
    // The setting goes through a view but must reach the definition, since the factory's next
    // Parse takes its separators from there.
    set->SetSeparator(v3SepField1, u"|");
    std::unique_ptr<MessageImpl> bar(factory.Parse(u"A|x|y~"));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetElementByPath("A/F2")->GetValue(), u"y");
    EXPECT_EQ(bar->GetEncodedValue(), u"A|x|y~");
    // "*" is text now.
    std::unique_ptr<MessageImpl> star(factory.Parse(u"A*x*y~"));
    ASSERT_NE(star, nullptr);
    // With "|" in force nothing splits "*x*y", so everything between the tag A and the closing "~"
    // lands in F1.
    EXPECT_EQ(star->GetElementByPath("A/F1")->GetValue(), u"*x*y");
}

// The tiny definition's field separator declared without a value: until a
// client sets one, "*" is text.
TEST(BrowserSeparators, ASeparatorSetOnAKindWithoutValueTakesEffect) {
    // Starts from the tiny definition and replaces one separator entry, so a difference in how the
    // text splits comes from that entry alone.
    testsupport::defwriter::Definition d = testsupport::msglib::TinyDefinition();
    d.sets[0].separators[v3SepField1] =
        testsupport::msglib::Fixed("", testsupport::msglib::kBefore);
    testsupport::common::TempDir dir{"meta-viewer-novalue"};
    dir.Put("novalue.pcf", Bytes(d));
    MessageFactory factory;
    factory.LoadDefinition(dir / "novalue.pcf");
    std::unique_ptr<MessageImpl> before(factory.Parse(u"A*x*y~"));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->GetElementByPath("A/F1")->GetValue(), u"*x*y");

    // Set after a message has already been parsed, so the change has to take effect on a
    // definition in use. The same text then splits differently: F1 was "*x*y" and becomes "x",
    // with "y" in F2.
    factory.GetMetaViewer()->GetMessageSet(0)->SetSeparator(v3SepField1, u"*");
    std::unique_ptr<MessageImpl> after(factory.Parse(u"A*x*y~"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->GetElementByPath("A/F1")->GetValue(), u"x");
    EXPECT_EQ(after->GetElementByPath("A/F2")->GetValue(), u"y");
    EXPECT_EQ(after->GetEncodedValue(), u"A*x*y~");
    EXPECT_EQ(after->GetSeparatorValue(v3SepField1), u"*");
    // A message made afterwards writes with it too.
    std::unique_ptr<MessageImpl> made = factory.CreateMessage("M");
    ASSERT_NE(made, nullptr);
    made->GetElementByPath("A/F1")->SetValue(u"p");
    made->GetElementByPath("A/F2")->SetValue(u"q");
    EXPECT_EQ(made->GetEncodedValue(), u"A*p*q~");
}

// V's type follows SEL: "N" a number, "C" the composite PAIR, "A" the array
// LIST, "Z" the custom type ZIP.
testsupport::defwriter::Definition VariableDefinition() {
    using namespace testsupport::defwriter;
    Definition d;
    d.hasVariableFields = true;
    // The ids 7 here, 8 for LIST and 5 for PAIR are what the selector table further down refers
    // to. They share one table, so they have to differ from each other across the three kinds of
    // type.
    d.customTypes.push_back(
        CustomType{"ZIP", 7, 4, false, std::vector<bool>(22, false), 0, u"[0-9]{5}"});
    ArrayType array;
    array.name = "LIST";
    array.id = 8;
    // The array type brings its own separator; GetArraySeparator is expected to give this comma
    // back.
    array.separatorText = ",";
    d.arrayTypes.push_back(array);
    MessageSet set = testsupport::msglib::X12Set();
    set.composites.push_back(CompositeOf(5, "PAIR", {TextField("P1"), TextField("P2")}));
    Field variable = NumberField("V", 11);
    // Index of the selecting field within the segment: 0 is SEL, which stands before V.
    variable.variable.selectorField = 0;
    // The 1 is not an id declared in this definition: it selects a basic type, which the view
    // reports as v3DataLong.
    variable.variable.basicTypes = {{u"N", 1}};
    // Pairs a selector value with a type id, so "C" leads to 5 and thus PAIR. Changing an id above
    // without changing it here would break the link.
    variable.variable.namedTypes = {{u"C", 5}, {u"A", 8}, {u"Z", 7}};
    set.segments.push_back(
        SegmentOf(1, "SV", {TextField("SEL"), variable, TextField("LAST")}, "SV"));
    // The item repeats, which is why the tests write SV[0] even where the text holds a single
    // segment.
    set.messages.push_back(MessageOf("M", {SegmentItem("SV", 1, false, 9)}));
    d.sets.push_back(std::move(set));
    return d;
}

class VariableMetaData : public ::testing::Test {
protected:
    void SetUp() override {
        dir.Put("var.pcf", Bytes(VariableDefinition()));
        factory.LoadDefinition(dir / "var.pcf");
    }
    // The view of the metadata of V in the index-th SV segment.
    MVField* ViewOfV(MessageImpl& m, int32_t index) {
        MessageElement* v = m.GetElementByPath(("SV[" + std::to_string(index) + "]/V").c_str());
        EXPECT_NE(v, nullptr);
        // Metadata holds a view of a general type; the cast also checks that V carries a field
        // view and not that of a segment or message.
        auto* view = dynamic_cast<MVField*>(v->GetMetaData()->view);
        EXPECT_NE(view, nullptr);
        return view;
    }
    testsupport::common::TempDir dir{"variable-meta"};
    MessageFactory factory;
};

TEST_F(VariableMetaData, EachElementAnswersTheTypeItResolved) {
    // Four segments of one definition, one for each selector value, so that elements sharing the
    // field V must resolve to different types side by side.
    std::unique_ptr<MessageImpl> m(factory.Parse(u"SV*N*12*L~SV*C*X:Y*L~SV*A*1,2*L~SV*Z*12345*L~"));
    ASSERT_NE(m, nullptr);
    // The view of the field as defined, not bound to a selector value. The elements' views must be
    // other objects, yet still answer to the name V and call themselves variable.
    MVField* own = factory.GetMetaViewer()->GetMessageSet(0)->GetSegment("SV")->GetField("V");

    MVField* number = ViewOfV(*m, 0);
    MVField* pair = ViewOfV(*m, 1);
    MVField* list = ViewOfV(*m, 2);
    MVField* zip = ViewOfV(*m, 3);
    ASSERT_TRUE(number && pair && list && zip);
    for (MVField* v : {number, pair, list, zip}) {
        EXPECT_NE(v, own);
        EXPECT_EQ(v->GetName(), "V");
        EXPECT_TRUE(v->IsVariable());
    }
    // The number tells which getter applies: 0 the data type, 1 the composite, 2 the custom type,
    // 3 the array.
    EXPECT_EQ(number->GetVariableType(), 0);
    EXPECT_EQ(number->GetVariableDataType(), v3DataLong);
    EXPECT_EQ(pair->GetVariableType(), 1);
    MVComposite* composite = pair->GetVariableCompositeType();
    // Asked a second time, the view gives the same composite object, so its address can be
    // compared.
    EXPECT_EQ(pair->GetVariableCompositeType(), composite);
    EXPECT_EQ(composite->GetName(), "PAIR");
    // A composite has no basic data type, and asking for one throws instead of returning a
    // default.
    EXPECT_THROW(pair->GetVariableDataType(), IllegalOperation);
    EXPECT_EQ(list->GetVariableType(), 3);
    EXPECT_EQ(list->GetVariableArrayType()->GetName(), "LIST");
    EXPECT_EQ(list->GetVariableArrayType()->GetArraySeparator(), u",");
    EXPECT_EQ(zip->GetVariableType(), 2);
    EXPECT_EQ(zip->GetVariableCustomType()->GetName(), "ZIP");
    // The same element keeps its view.
    EXPECT_EQ(ViewOfV(*m, 1), pair);
}

TEST_F(VariableMetaData, StructureElementsNameTheirDefinitionsViews) {
    std::unique_ptr<MessageImpl> m(factory.Parse(u"SV*N*12*L~"));
    ASSERT_NE(m, nullptr);
    MVMessageSet* set = factory.GetMetaViewer()->GetMessageSet(0);
    // These checks compare addresses: metadata must point at the very objects the browser hands
    // out, not at equal copies.
    EXPECT_EQ(m->GetMetaData()->view, set->GetMessage(0));
    // The repeated item and its occurrence show the item's segment.
    EXPECT_EQ(m->GetElementByPath("SV")->GetMetaData()->view, set->GetSegment("SV"));
    EXPECT_EQ(m->GetElementByPath("SV[0]")->GetMetaData()->view, set->GetSegment("SV"));
    EXPECT_EQ(m->GetElementByPath("SV[0]/LAST")->GetMetaData()->view,
              set->GetSegment("SV")->GetField("LAST"));
}

TEST_F(VariableMetaData, ANewSelectorValueRebindsTheView) {
    std::unique_ptr<MessageImpl> m(factory.Parse(u"SV*N*12*L~"));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ViewOfV(*m, 0)->GetVariableType(), 0);
    // Just the selector changes; the text of V is not set again. The type number moves from 0 to 1
    // because SEL now reads "C", and the view is fetched anew afterwards.
    m->GetElementByPath("SV[0]/SEL")->SetValue(u"C");
    MVField* rebound = ViewOfV(*m, 0);
    EXPECT_EQ(rebound->GetVariableType(), 1);
    EXPECT_EQ(rebound->GetVariableCompositeType()->GetName(), "PAIR");
}

TEST_F(VariableMetaData, ACopyFollowsTheBrowserAfterItWasRebuilt) {
    std::unique_ptr<MessageImpl> m(factory.Parse(u"SV*C*X:Y*L~"));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(ViewOfV(*m, 0)->GetVariableType(), 1);
    // Deletes the browser while the message lives, so its metadata must let go of views that no
    // longer exist.
    delete factory.GetMetaViewer();
    // Without a browser the metadata names no view.
    EXPECT_EQ(m->GetElementByPath("SV[0]/V")->GetMetaData()->view, nullptr);
    // The browser has to be built before ViewOfV is called, which expects a view and would find
    // null without one.
    MetaViewer* browser = factory.GetMetaViewer();
    MVField* fresh = ViewOfV(*m, 0);
    // Compared with the composite of the new browser, so a view still tied to the deleted one
    // would fail here. In the check after it, index 2 is LAST, following SEL at 0 and V at 1.
    EXPECT_EQ(fresh->GetVariableCompositeType(), browser->GetMessageSet(0)->GetComposite("PAIR"));
    // Plain fields name the new views too.
    EXPECT_EQ(m->GetElementByPath("SV[0]/LAST")->GetMetaData()->view,
              browser->GetMessageSet(0)->GetSegment(0)->GetField(2));
}

} // namespace
} // namespace msglib
