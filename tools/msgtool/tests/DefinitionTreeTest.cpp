// The browser's tree of a real 837 definition, walked whole, then again after
// the definition was loaded anew: the second walk runs over views built for
// the new definition only (the sanitizers see any view left from the first).
#include "DefinitionTree.h"

#include "msglib/defs/MetaViewer.h"
#include "msglib/tree/MessageFactory.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/msglib/DefnTestSupport.h"
#include "testsupport/msglib/TestDefinitionFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

TEST(DefinitionTree, A837BrowseReloadAndBrowseAgain) {
    testsupport::common::TempDir dir("definition-tree");
    for (const auto& file : testsupport::msglib::TestDefinitionFiles()) {
        if (file.fileName != "837i-5010.pcf") continue;
        const std::vector<uint8_t> bytes = testsupport::defwriter::WriteDefinition(
            file.definition, testsupport::msglib::kTestDefinitionVersion);
        dir.Put(file.fileName, std::string(bytes.begin(), bytes.end()));
    }
    msglib::MessageFactory factory;
    factory.LoadDefinition(dir / "837i-5010.pcf");
    const std::string first = msgtool::DefinitionTree(*factory.GetMetaViewer());
    EXPECT_GT(std::count(first.begin(), first.end(), '\n'), 500);
    EXPECT_NE(first.find("Segment CLM "), std::string::npos);

    factory.LoadDefinition(dir / "837i-5010.pcf");
    EXPECT_EQ(msgtool::DefinitionTree(*factory.GetMetaViewer()), first);

    // A browser deleted by its user is rebuilt with the same tree.
    delete factory.GetMetaViewer();
    EXPECT_EQ(msgtool::DefinitionTree(*factory.GetMetaViewer()), first);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// A segment with a table, a custom-typed and an array-typed field, a rule
// and an equation, used by an item that overrides one default value.
testsupport::defwriter::Definition Rich() {
    using namespace testsupport::defwriter;
    Definition d;
    d.customTypes.push_back(
        CustomType{"Zip", 7, 4, false, {false, false, false, false, false, true}, 0, u"[0-9]{5}"});
    ArrayType list;
    list.name = "List";
    list.id = 8;
    list.separatorKind = 6;
    d.arrayTypes.push_back(list);
    MessageSet set = MessageSetNamed("S", 1);
    set.tables = {{"T", {u"A", u"B C"}}};
    Field f1 = TextField("F1", true, 9);
    f1.table = "T";
    Field f2 = TextField("F2");
    f2.dataType = 9;
    f2.typeId = 7;
    Field f3 = TextField("F3");
    f3.dataType = 10;
    f3.typeId = 8;
    Segment g = SegmentOf(1, "G", {f1, f2, f3}, "G");
    SyntaxRuleSetRecord rules;
    rules.rules.push_back({3, 0, 0, {0, 2}});
    g.rules = rules;
    g.equations = {testsupport::msglib::FieldEquation(1, "F1")};
    set.segments.push_back(g);
    Item item = SegmentItem("Gi", 1);
    ItemOverride ov;
    ov.index = 0;
    ov.flags = 0x01;
    ov.defaultValue = u"x y";
    item.overrides.entries.push_back(ov);
    set.messages.push_back(MessageOf("M", {item}));
    d.sets.push_back(set);
    return d;
}

TEST(DefinitionTree, LinesOfFieldsRulesTypesAndOverrides) {
    auto warehouse = testsupport::msglib::Load(Rich(), 857);
    const std::vector<std::string> lines =
        Lines(msgtool::DefinitionTree(*warehouse->GetMetaViewer()));
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const std::string fieldF1 = "Hidden=false Alignment=0 Required=true MinLength=0 MaxLength=9 "
                                "MinRepeats=1 MaxRepeats=1 IsComposite=false IsVariable=false "
                                "IsVariableTypeField=false DataType=4";
    const char* const expected[] = {
        "    ValidationTable T ValidationEntryCount=2 ValidationEntry[0]=A "
        "ValidationEntry[1]=\"B C\"",
        "    Segment G Tag=G SeparatorType=5 FixedWidth=false MatchListEntryCount=0 FieldCount=3 "
        "SyntaxRules=true ValidationEquation[1]=\"F2 = F1\"",
        "        RequiredSyntaxRule Type=3 RequiredFieldsCount=2 RequiredField[0]=F1 "
        "RequiredField[1]=F3",
        "        Custom Zip BaseType=4 DoValidation=true RegularExpression=[0-9]{5} "
        "SeparatorFlags=5",
        "        Array List ArraySeparator=: DataType=4",
        "      MessageItem Gi Required=false MinRepeats=0 MaxRepeats=1 Hidden=false "
        "MessageItemType=2",
    };
    for (const char* line : expected)
        EXPECT_TRUE(has(line)) << line;
    // The set's view and the item's own view of the segment.
    EXPECT_TRUE(has("      Field F1 " + fieldF1 + " DefaultValue=\"\" ValidationTable=T"));
    EXPECT_TRUE(has("          Field F1 " + fieldF1 + " DefaultValue=\"x y\" ValidationTable=T"));
}

} // namespace
