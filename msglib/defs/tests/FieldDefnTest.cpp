/*
 * Checks what loading makes of field definitions across file versions: defaults that start with
 * "#", pictures that start with "@", references to types, variable fields and the override records
 * of composite fields. A test describes a definition in memory, has it loaded as a given version
 * and reads the loaded field or its override table; for a refused definition it compares the error
 * text, which is empty when the load succeeds. Override tables are asked by path, by index and
 * through the answers they keep, and these must agree. The kept answers are also requested from
 * several threads at once.
 */
#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/format/StringValidator.h"

#include "testsupport/msglib/DefnTestSupport.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace msglib;
using namespace testsupport::defwriter;
using testsupport::msglib::Load;
using testsupport::msglib::LoadError;
using testsupport::msglib::OneSet;
using testsupport::msglib::Ov;

namespace {

const char* kInvalidCount = "Invalid count item specified";
const char* kNoLength = "No length field specified for raw binary field";
const char* kHashNonCounting =
    "Default value contains a field identification character for a non-counting and non-raw "
    "binary field";

// Makes the field "F" of the given data type; both texts are stored as written, and it is the load
// that interprets a leading "#" or "@".
Field WithDefault(uint32_t dataType, const std::u16string& def,
                  const std::u16string& picture = u"") {
    Field f = NumberField("F", dataType);
    f.defaultValue = def;
    f.picture = picture;
    return f;
}

// Loads one segment holding `f` and returns a copy of the facts of the field.
struct FieldFacts {
    // The texts are copied into strings of their own, because the warehouse that holds the
    // originals ends with LoadField.
    std::u16string defaultValue;
    std::u16string picture;
    int32_t countKind = 0;
    std::string lengthFieldPath;
    bool numberFormatter = false;
    bool validator = false;
    uint32_t flags = 0;
    int32_t minRepeats = 0;
    bool overridesEnabled = false;
};

// From d only the custom and array types are taken; its sets are ignored, since the field is
// placed in a new set with a single segment.
FieldFacts LoadField(const Field& f, int32_t version, Definition d = {}) {
    Definition def = OneSet({SegmentOf(1, "SEG", {f})});
    def.customTypes = d.customTypes;
    def.arrayTypes = d.arrayTypes;
    auto w = Load(def, version);
    const FieldDefn& field = w->MessageSet(0).Segment(0).Field(0);
    FieldFacts r;
    r.defaultValue = field.DefaultValue().ToWString();
    r.picture = field.Picture().ToWString();
    r.countKind = field.CountKind();
    r.lengthFieldPath = std::string(field.LengthFieldPath().View());
    // The class of the formatter tells what the picture became. If both flags are false, the field
    // has no formatter or one of another class.
    r.numberFormatter =
        dynamic_cast<const SectionedNumberFormatter*>(field.GetFormatter()) != nullptr;
    r.validator = dynamic_cast<const StringValidator*>(field.GetFormatter()) != nullptr;
    r.flags = field.Flags();
    r.minRepeats = field.MinRepeats();
    r.overridesEnabled = field.OverridesEnabled();
    return r;
}

TEST(FieldDefnLoad, HashDefaultsBecomeCountsOrLengthPaths) {
    struct Case {
        uint32_t dataType;
        std::u16string def;
        int32_t countKind;
        std::u16string keptDefault;
        std::string lengthPath;
    };
    // A counting field (types 0 and 1) takes "#path" as kind 1. After a second "#" one letter in
    // either case chooses the kind: S gives 2, G gives 3 and M gives 4. So "#SEG/FLD#G" leaves the
    // default "SEG/FLD" and kind 3, and "##S" has an empty path. For type 5, raw binary, the text
    // after "#" is the path of the length field and the count kind stays 0.
    const Case cases[] = {
        {1, u"#SEG/FLD#s", 2, u"SEG/FLD", ""},
        {1, u"#SEG/FLD#G", 3, u"SEG/FLD", ""},
        {0, u"#A#m", 4, u"A", ""},
        {0, u"#LOOP", 1, u"LOOP", ""},
        {0, u"##S", 2, u"", ""},
        {5, u"#LEN", 0, u"LEN", "LEN"},
        {4, u"#abc", 0, u"#abc", ""}, // text: kept as written
        {3, u"#abc", 0, u"#abc", ""}, // double: kept as written
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.def.begin(), c.def.end()));
        // A picture is given in all cases, so that clearing it can be told from its never having
        // been set.
        FieldFacts f = LoadField(WithDefault(c.dataType, c.def, u"999"), 857);
        EXPECT_EQ(f.countKind, c.countKind);
        EXPECT_EQ(f.defaultValue, c.keptDefault);
        EXPECT_EQ(f.lengthFieldPath, c.lengthPath);
        // A "#" default clears the picture of counting and length fields.
        EXPECT_EQ(f.picture, c.countKind || !c.lengthPath.empty() ? u"" : u"999");
    }
}

TEST(FieldDefnLoad, HashDefaultErrors) {
    EXPECT_EQ(LoadError(OneSet({SegmentOf(1, "S", {WithDefault(1, u"#X#q")})}), 857),
              kInvalidCount);
    // A second "#" promises a letter: leaving it out is the same error as an unknown letter.
    EXPECT_EQ(LoadError(OneSet({SegmentOf(1, "S", {WithDefault(0, u"#X#")})}), 857), kInvalidCount);
    // A raw binary field must name its length field, so a default without "#" fails, and so does
    // an empty one.
    EXPECT_EQ(LoadError(OneSet({SegmentOf(1, "S", {WithDefault(5, u"abc")})}), 857), kNoLength);
    // Version 769 is the first to enforce this; 768 below loads the same kind of field without an
    // error.
    EXPECT_EQ(LoadError(OneSet({SegmentOf(1, "S", {WithDefault(5, u"")})}), 769), kNoLength);
    // Before 769 neither rule applies.
    EXPECT_EQ(LoadError(OneSet({SegmentOf(1, "S", {WithDefault(5, u"abc")})}), 768), "");
    EXPECT_EQ(LoadError(OneSet({SegmentOf(1, "S", {WithDefault(1, u"#X#q")})}), 768), "");

    // Binary only through a custom type: refused.
    Definition types;
    // The custom type has id 7 and base type 5, raw binary. The field itself is of type 9, and its
    // base does not make it a binary field for a "#" default.
    types.customTypes.push_back(CustomType{"BIN", 7, 5, true, {}, 0, u""});
    Field custom = WithDefault(9, u"#LEN");
    custom.typeId = 7;
    Definition d = OneSet({SegmentOf(1, "S", {custom})});
    d.customTypes = types.customTypes;
    EXPECT_EQ(LoadError(d, 857), kHashNonCounting);
    // Counting through an array type of 32-bit integers: a count.
    Definition arrays;
    // The array type has id 3 and elements of type 1. Here the element type does count, in
    // contrast to the custom type above.
    arrays.arrayTypes.push_back(ArrayType{"INTS", 3, 1, 0, 5, ""});
    Field array = WithDefault(10, u"#N");
    array.typeId = 3;
    FieldFacts f = LoadField(array, 857, arrays);
    EXPECT_EQ(f.countKind, 1);
    // A field that takes its type from an array type is also marked as a typed instance.
    EXPECT_EQ(f.flags & FieldDefn::kTypedInstance, FieldDefn::kTypedInstance);
}

TEST(FieldDefnLoad, AtPicturesBuildFormattersAndValidators) {
    FieldFacts text = LoadField(WithDefault(4, u"dflt", u"@[A-Z]+"), 857);
    EXPECT_TRUE(text.validator);
    // The "@" is removed from the picture, and the default "dflt" is dropped.
    EXPECT_EQ(text.picture, u"[A-Z]+");
    EXPECT_EQ(text.defaultValue, u"");

    FieldFacts number = LoadField(WithDefault(3, u"1", u"@0.00"), 857);
    EXPECT_TRUE(number.numberFormatter);
    EXPECT_EQ(number.picture, u"0.00");

    // For type 6 the "@" is removed as well, but neither a validator nor a number formatter is
    // built.
    FieldFacts base64 = LoadField(WithDefault(6, u"", u"@x"), 857);
    EXPECT_FALSE(base64.numberFormatter || base64.validator);
    EXPECT_EQ(base64.picture, u"x");

    // Before 519 the "@" is an ordinary picture character.
    FieldFacts old = LoadField(WithDefault(4, u"d", u"@[A-Z]+"), 518);
    EXPECT_FALSE(old.validator);
    EXPECT_EQ(old.picture, u"@[A-Z]+");
    EXPECT_EQ(old.defaultValue, u"d");

    // A pattern that does not compile is the generic load error.
    EXPECT_EQ(LoadError(OneSet({SegmentOf(1, "S", {WithDefault(4, u"", u"@[A-")})}), 857),
              "Unexpected error occurred while loading parser control file");
}

TEST(FieldDefnLoad, StringValidatorMatchesWholeTextsOnly) {
    StringValidator v(u"[A-Z]+");
    EXPECT_TRUE(v.Test(u"ABC"));
    EXPECT_FALSE(v.Test(u"ABc"));
    EXPECT_FALSE(v.Test(u"xABC"));
    // The pattern asks for at least one letter, so an empty text does not match.
    EXPECT_FALSE(v.Test(u""));
    StringValidator alternation(u"(AB|CD)x?");
    EXPECT_TRUE(alternation.Test(u"CDx"));
    // "AB" and "CD" would each match a part of the text, but one alternative has to cover it all.
    EXPECT_FALSE(alternation.Test(u"ABCD"));
    // The constructor throws an int for a pattern that does not compile, so a handler for
    // std::exception will not catch it.
    EXPECT_THROW(StringValidator(u"(unclosed"), int);
}

TEST(FieldDefnLoad, RepeatsOverrideFlagAndTypeFlags) {
    Field req = TextField("R", true);
    // A required field stored with a minimum of 0 is loaded with 1, while an optional one keeps 0.
    req.minRepeats = 0;
    EXPECT_EQ(LoadField(req, 857).minRepeats, 1);
    EXPECT_EQ(LoadField(TextField("O"), 857).minRepeats, 0);

    // From 800 on the field comes out with overrides enabled; loaded as 799 the same field has
    // them disabled. The stored value counts where it exists, as the switched-off field at 802
    // shows.
    EXPECT_TRUE(LoadField(TextField("A"), 801).overridesEnabled);
    EXPECT_TRUE(LoadField(TextField("A"), 800).overridesEnabled);
    EXPECT_FALSE(LoadField(TextField("A"), 799).overridesEnabled);
    Field off = TextField("A");
    off.overridesEnabled = false;
    EXPECT_FALSE(LoadField(off, 802).overridesEnabled);

    Definition types;
    // The two types differ in what the load has to care about: the second has separator flags and
    // a pattern. A field of the first leaves flag bit 0 clear, a field of the second sets it.
    types.customTypes.push_back(CustomType{"PLAIN", 1, 4, true, {}, 0, u""});
    types.customTypes.push_back(CustomType{"RICH", 2, 4, false, {true, false}, 1, u"[0-9]+"});
    Field plain = NumberField("P", 9);
    plain.typeId = 1;
    Field rich = NumberField("Q", 9);
    rich.typeId = 2;
    EXPECT_EQ(LoadField(plain, 857, types).flags & 1u, 0u);
    EXPECT_EQ(LoadField(rich, 857, types).flags & 1u, 1u);
    Field unknown = NumberField("U", 9);
    // No custom type has the id 99, and the load fails instead of leaving the field without a
    // type. The text of the error is not fixed here.
    unknown.typeId = 99;
    Definition d = OneSet({SegmentOf(1, "S", {unknown})});
    d.customTypes = types.customTypes;
    EXPECT_NE(LoadError(d, 857), "");
}

TEST(FieldDefnLoad, VariableTypeDescriptionLoadsResolvesAndClones) {
    Definition d = OneSet({SegmentOf(1, "S", {TextField("SEL"), NumberField("V", 11)})},
                          {CompositeOf(40, "PAIR", {TextField("A"), TextField("B")})});
    Field& v = d.sets[0].segments[0].fields[1];
    // Field 0 selects the type of field 1. The basic table gives type codes, the named table ids
    // that may belong to a composite (40) or to a custom type (7).
    v.variable.selectorField = 0;
    v.variable.basicTypes = {{u"I", 1}, {u"T", 4}};
    v.variable.namedTypes = {{u"P", 40}, {u"C", 7}};
    d.customTypes.push_back(CustomType{"C7", 7, 4, true, {}, 0, u""});
    auto w = Load(d, 857);
    const SegmentDefn& seg = w->MessageSet(0).Segment(0);
    EXPECT_EQ(seg.Flags(), 0u); // version 857 stores the flags
    const VariableFieldDefn* var = seg.Field(1).Variable();
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->SelectorField(), 0);
    ASSERT_EQ(var->BasicTypes().size(), 2u);
    EXPECT_EQ(var->NamedTypes()[1].second, 7);

    // Resolving changes the object, so it is done on a copy while the description in the
    // definition stays unresolved.
    auto copy = var->Clone();
    // A copy is made per element: the tables are the definition's, not copied.
    EXPECT_EQ(&copy->BasicTypes(), &var->BasicTypes());
    EXPECT_EQ(&copy->NamedTypes(), &var->NamedTypes());
    // Nothing has been resolved yet, so a value counts as changed. Once "I" is resolved, asking
    // with "I" again says no, and the resolution need not be repeated.
    EXPECT_TRUE(copy->HasValueChanged(u"I"));
    // ResolveType returns the sort of element to build, while ResolvedKind tells where the type
    // came from. The two differ for a plain custom type, which is kCustom but built as a simple
    // element.
    EXPECT_EQ(copy->ResolveType(u"I", &w->MessageSet(0)), VariableFieldDefn::kSimpleElement);
    EXPECT_EQ(copy->ResolvedKind(), VariableFieldDefn::kBasic);
    EXPECT_EQ(copy->ResolvedCode(), 1);
    EXPECT_FALSE(copy->HasValueChanged(u"I"));
    EXPECT_EQ(copy->ResolveType(u"P", &w->MessageSet(0)), VariableFieldDefn::kCompositeElement);
    EXPECT_EQ(copy->ResolvedKind(), VariableFieldDefn::kComposite);
    EXPECT_EQ(copy->ResolvedTarget(), w->MessageSet(0).FindCompositeById(40));
    // A plain custom type is built as a simple field of that type.
    EXPECT_EQ(copy->ResolveType(u"C", &w->MessageSet(0)), VariableFieldDefn::kSimpleElement);
    EXPECT_EQ(copy->ResolvedKind(), VariableFieldDefn::kCustom);
    // A clone of a resolved copy takes over the chosen type and the selector value it was chosen
    // for.
    auto second = copy->Clone();
    EXPECT_EQ(second->ResolvedKind(), VariableFieldDefn::kCustom);
    EXPECT_EQ(second->CachedValue(), u"C");
    // The original is untouched by its copies.
    EXPECT_EQ(var->ResolvedKind(), VariableFieldDefn::kUnresolved);
}

TEST(FieldDefnLoad, VariableTypeResolutionOrder) {
    Definition d = OneSet({SegmentOf(1, "S", {TextField("SEL"), NumberField("V", 11)})},
                          {CompositeOf(40, "PAIR", {TextField("A"), TextField("B")}),
                           CompositeOf(41, "C8", {TextField("A")})});
    Field& v = d.sets[0].segments[0].fields[1];
    v.variable.selectorField = 0;
    // "BOTH" stands twice in the basic table and once in the named one, so the result shows which
    // entry is taken: code 3, the first of the basic table.
    v.variable.basicTypes = {{u"BOTH", 3}, {u"BOTH", 1}};
    v.variable.namedTypes = {{u"BOTH", 40}, {u"ID41", 41}, {u"ID8", 8}, {u"ID99", 99}};
    // "C8" has separator flags and a pattern and is built as a custom element; "PLAIN" has neither
    // and becomes a simple element although its kind is kCustom.
    d.customTypes.push_back(
        CustomType{"C8", 8, 4, false, std::vector<bool>(22, false), 1, u"[0-9]+"});
    d.customTypes.push_back(CustomType{"PLAIN", 9, 2, true, {}, 0, u""});
    d.arrayTypes.push_back(ArrayType{"LIST", 12, 4, 0, 1, ""});
    auto w = Load(d, 857);
    const MessageSetDefn* set = &w->MessageSet(0);
    auto var = w->MessageSet(0).Segment(0).Field(1).Variable()->Clone();

    // Listed in both tables: the basic type wins, and its first entry.
    EXPECT_EQ(var->ResolveType(u"BOTH", set), VariableFieldDefn::kSimpleElement);
    EXPECT_EQ(var->ResolvedCode(), 3);
    // A type id: custom types come before composites with the same id.
    EXPECT_EQ(var->ResolveType(u"ID8", set), VariableFieldDefn::kCustomElement);
    EXPECT_EQ(var->ResolvedKind(), VariableFieldDefn::kCustom);
    EXPECT_EQ(var->ResolveType(u"ID41", set), VariableFieldDefn::kCompositeElement);
    // Not in either table: the value as a type name.
    EXPECT_EQ(var->ResolveType(u"PAIR", set), VariableFieldDefn::kCompositeElement);
    EXPECT_EQ(var->ResolvedTarget(), set->FindCompositeById(40));
    EXPECT_EQ(var->ResolveType(u"LIST", set), VariableFieldDefn::kArrayElement);
    EXPECT_EQ(var->ResolvedKind(), VariableFieldDefn::kArray);
    // "C8" names both a custom type and a composite: the custom type wins.
    EXPECT_EQ(var->ResolveType(u"C8", set), VariableFieldDefn::kCustomElement);
    EXPECT_EQ(var->ResolveType(u"PLAIN", set), VariableFieldDefn::kSimpleElement);
    EXPECT_EQ(var->ResolvedKind(), VariableFieldDefn::kCustom);
    // An id that names nothing goes on to the name; a value that names
    // nothing makes a string field.
    EXPECT_EQ(var->ResolveType(u"ID99", set), VariableFieldDefn::kSimpleElement);
    EXPECT_EQ(var->ResolvedKind(), VariableFieldDefn::kBasic);
    EXPECT_EQ(var->ResolvedCode(), 4);
    // Type names are compared with their case here: "PAIR" is a composite, "pair" is nothing and
    // becomes a string.
    EXPECT_EQ(var->ResolveType(u"pair", set), VariableFieldDefn::kSimpleElement);
    EXPECT_EQ(var->ResolvedCode(), 4);
    // The comparison of selector values is exact.
    EXPECT_FALSE(var->HasValueChanged(u"pair"));
    EXPECT_TRUE(var->HasValueChanged(u"PAIR"));
    // A copy keeps its resolution when the original resolves again.
    auto copy = var->Clone();
    var->ResolveType(u"LIST", set);
    EXPECT_EQ(copy->CachedValue(), u"pair");
    EXPECT_EQ(copy->ResolvedCode(), 4);
}

TEST(FieldDefnLoad, VariableFieldsSetTheSegmentFlagBetween848And856) {
    Definition d = OneSet({SegmentOf(1, "S", {NumberField("V", 11)})},
                          {CompositeOf(2, "C", {NumberField("V", 11)})});
    // At 850 bit 0 is worked out from the fields: one variable field sets it on a segment and on a
    // composite alike. At 847 it stays clear.
    EXPECT_EQ(Load(d, 850)->MessageSet(0).Segment(0).Flags() & 1u, 1u);
    EXPECT_EQ(Load(d, 850)->MessageSet(0).Composite(0).Flags() & 1u, 1u);
    EXPECT_EQ(Load(d, 847)->MessageSet(0).Segment(0).Flags(), 0u);
    // At 857 the stored flags are taken as they are. With 0 the bit stays clear although the
    // segment still has a variable field, and 0x81 comes back whole.
    d.sets[0].segments[0].flags = 0;
    EXPECT_EQ(Load(d, 857)->MessageSet(0).Segment(0).Flags(), 0u);
    d.sets[0].segments[0].flags = 0x81;
    EXPECT_EQ(Load(d, 857)->MessageSet(0).Segment(0).Flags(), 0x81u);
}

TEST(FieldDefnLoad, MetaDataOfFieldsAndTypes) {
    Definition d =
        OneSet({SegmentOf(1, "S", {CompositeField("C", 2, true), NumberField("N", 7)})},
               {CompositeOf(2, "COMP", {TextField("A"), TextField("B"), TextField("C")})});
    auto w = Load(d, 857);
    const SegmentDefn& seg = w->MessageSet(0).Segment(0);
    const ElementMetaData& c = seg.Field(0).GetMetaData();
    EXPECT_EQ(c.metaType, 1);
    EXPECT_EQ(c.childCount, 3);
    // A composite has no data type of its own, which is reported as -1; its three components
    // appear as the child count.
    EXPECT_EQ(c.dataType, -1);
    EXPECT_EQ(c.maxRepeat, 1);
    EXPECT_TRUE(c.required);
    // The same address on a second call: the field keeps its metadata, so a reference to it stays
    // usable while the definition lives.
    EXPECT_EQ(&c, &seg.Field(0).GetMetaData());
    EXPECT_EQ(seg.Field(1).GetMetaData().dataType, 5); // uuencoded reports as binary
}

// Sub-field overrides of a composite field: records 0, 2 (a composite
// sub-field), 0, -2, 3, -1.
TEST(FieldDefnLoad, CompositeOverrideRecordsFollowNestedLevels) {
    Composite inner = CompositeOf(20, "IN", {TextField("I0"), TextField("I1")});
    Composite outer = CompositeOf(
        10, "OUT", {TextField("O0"), TextField("O1"), CompositeField("O2", 20), TextField("O3")});
    Field field = CompositeField("CF", 10);
    field.fieldLevelFlags = 0x08;
    field.fieldLevelRequired = true;
    // The records form a walk through the levels. Index 2 is marked as a composite, so the next
    // record, index 0, means I0 inside O2; -2 returns to the outer level, where index 3 is O3. The
    // flags say which values count: 0x01 the default value, 0x02 the picture, 0x08 the required
    // setting; 0x14 covers hidden and table together.
    field.overrides = {
        Ov(0, false, 0x01, u"zero", u"", "", false, false),
        Ov(2, true, 0x08, u"", u"", "", true, false),
        Ov(0, false, 0x03, u"inner", u"9(3)", "", false, false),
        Ov(-2),
        Ov(3, false, 0x14, u"", u"", "T1", false, true),
    };
    Definition d = OneSet({SegmentOf(1, "S", {field})}, {inner, outer});
    // The override names its table by text, and the lookup below must lead to this very table of
    // the set.
    d.sets[0].tables.push_back(ValidationTable{"T1", {u"A"}});
    // The same records have to give the same table in all three versions.
    for (int32_t version : {857, 832, 803}) {
        SCOPED_TRACE(version);
        auto w = Load(d, version);
        const FieldDefn& f = w->MessageSet(0).Segment(0).Field(0);
        const CompositeFieldInstancesControl* o = f.SubFieldOverrides();
        ASSERT_NE(o, nullptr);
        ASSERT_NE(o->SlotAt(0), nullptr);
        EXPECT_EQ(o->SlotAt(0)->defaultValue.ToWString(), u"zero");
        // A field without an override record has no slot, so a null slot means that the definition
        // decides.
        EXPECT_EQ(o->SlotAt(1), nullptr);
        ASSERT_NE(o->SlotAt(2), nullptr);
        EXPECT_TRUE(o->SlotAt(2)->required);
        ASSERT_NE(o->SlotAt(2)->nested, nullptr);
        EXPECT_EQ(o->SlotAt(2)->nested->SlotAt(0)->picture.ToWString(), u"9(3)");
        // A path gives one index per level: {2, 0} is component 0 of the composite at index 2, the
        // same override that was just reached through the nested table.
        EXPECT_EQ(o->GetDefaultValue({2, 0}).ToWString(), u"inner");
        EXPECT_TRUE(o->IsRequired({2}));
        EXPECT_FALSE(o->IsRequired({1}));
        ASSERT_NE(o->SlotAt(3), nullptr);
        EXPECT_TRUE(o->IsHidden({3}));
        EXPECT_EQ(o->GetValidationTable({3}), &w->MessageSet(0).Table(0));
        // Paths are checked at each level: the outer composite has the fields 0 to 3, the inner
        // one 0 and 1. A bad path throws even though the question is only for a table that might
        // be absent.
        EXPECT_THROW(o->GetValidationTable({4}), BadParameter);
        EXPECT_THROW(o->GetValidationTable({2, 2}), BadParameter);
        // The settings of one field of the level, overridden or not, asked
        // at once answer as the questions one by one.
        for (int32_t index = 0; index < 4; ++index) {
            SCOPED_TRACE(index);
            const std::vector<int32_t> path{index};
            // The loop takes in index 1, which has no slot, so the combined answer must fall back
            // to the definition just as the single questions do.
            const FieldInstancesControl::CheckedSettings checked = o->GetCheckedSettings(path);
            EXPECT_EQ(checked.required, o->IsRequired(path));
            EXPECT_EQ(checked.table, o->GetValidationTable(path));
            EXPECT_EQ(checked.countKind, o->GetCountKind(path));
            EXPECT_EQ(checked.formatter, o->GetFormatter(path));
        }
        EXPECT_THROW(o->GetCheckedSettings({4}), BadParameter);
        EXPECT_THROW(o->GetCheckedSettings({-1}), BadParameter);
    }
}

TEST(FieldDefnLoad, CompositeOverrideWithoutAFlagForTheCompositeSubFieldAddsNoOverride) {
    Composite inner = CompositeOf(20, "IN", {TextField("I0")});
    Composite outer = CompositeOf(10, "OUT", {CompositeField("O0", 20)});
    Field field = CompositeField("CF", 10);
    // The first record has no flags and only opens the nested level; the second then applies to
    // I0, and -2 closes the level.
    field.overrides = {Ov(0, true, 0), Ov(0, false, 0x01, u"x"), Ov(-2)};
    auto w = Load(OneSet({SegmentOf(1, "S", {field})}, {inner, outer}), 857);
    const auto* o = w->MessageSet(0).Segment(0).Field(0).SubFieldOverrides();
    ASSERT_NE(o, nullptr);
    // The slot exists only to hold the nested table.
    ASSERT_NE(o->SlotAt(0), nullptr);
    EXPECT_EQ(o->SlotAt(0)->flags, 0);
    EXPECT_EQ(o->GetDefaultValue({0, 0}).ToWString(), u"x");
}

// Count, picture and replacement rules of sub-field overrides.
TEST(FieldDefnLoad, OverridesMakeCountFieldsAndFormatters) {
    Composite inner = CompositeOf(20, "IN", {TextField("I0"), TextField("I1"), TextField("I2")});
    Composite outer = CompositeOf(10, "OUT",
                                  {NumberField("COUNT", 1), TextField("TXT"), NumberField("AMT", 3),
                                   NumberField("N", 0), CompositeField("SUB", 20)});
    Field field = CompositeField("CF", 10);
    // SUB, index 4, is entered twice. The first visit makes I2 required; the second gives I1 a
    // default and then overrides it again. The second visit must add to the nested table of the
    // first and not start a new one. The record with index 2 after the first entry means I2, not
    // AMT, because of the level it stands in.
    field.overrides = {
        Ov(0, false, 0x01, u"#LX#G"),
        Ov(1, false, 0x02, u"", u"@[A-Z]+"),
        Ov(2, false, 0x03, u"ignored", u"@#,##0.00"),
        Ov(3, false, 0x01, u"#(parent)/LX"),
        Ov(4, true, 0x00),
        Ov(2, false, 0x08, u"", u"", "", true, false),
        Ov(-2),
        Ov(4, true, 0x00),
        Ov(1, false, 0x01, u"old"),
        Ov(1, false, 0x08, u"", u"", "", true, false),
        Ov(-2),
    };
    Definition d = OneSet({SegmentOf(1, "S", {field})}, {inner, outer});
    auto w = Load(d, 857);
    const auto* o = w->MessageSet(0).Segment(0).Field(0).SubFieldOverrides();
    ASSERT_NE(o, nullptr);
    // "#path#G" on a long field counts groups below the path.
    EXPECT_EQ(o->GetCountKind({0}), 3);
    EXPECT_EQ(o->GetDefaultValue({0}).ToWString(), u"LX");
    // "#(parent)/LX" has no second "#", so it is kind 1 and all the text after the mark is the
    // path.
    EXPECT_EQ(o->GetCountKind({3}), 1);
    EXPECT_EQ(o->GetDefaultValue({3}).ToWString(), u"(parent)/LX");
    EXPECT_EQ(o->GetCountKind({1}), 0);
    // The lookups by index of one level answer as the one-step paths do,
    // and outside the level as a field without settings.
    const std::vector<std::pair<int32_t, int32_t>> countKinds = {
        {0, 3}, {1, 0}, {2, 0}, {3, 1}, {4, 0}};
    for (const auto& [index, kind] : countKinds) {
        EXPECT_EQ(o->CountKindAt(index), kind) << index;
        EXPECT_EQ(o->IsRequiredAt(index), o->IsRequired({index})) << index;
    }
    EXPECT_EQ(o->CountKindAt(-1), 0);
    EXPECT_EQ(o->CountKindAt(5), 0);
    // "@" pictures: a regular expression for text, a number picture for
    // numbers; the default value becomes empty.
    const auto* validator = dynamic_cast<const StringValidator*>(o->GetFormatter({1}));
    ASSERT_NE(validator, nullptr);
    // The picture loses its "@" and the rest is the pattern, which a text has to match as a whole:
    // the digit in "AB1" fails it.
    EXPECT_TRUE(validator->Matches(u"ABC"));
    EXPECT_FALSE(validator->Matches(u"AB1"));
    const auto* picture = dynamic_cast<const SectionedNumberFormatter*>(o->GetFormatter({2}));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Picture(), u"#,##0.00");
    // The record gave the default "ignored" together with an "@" picture; the picture wins and the
    // default is emptied.
    EXPECT_EQ(o->GetDefaultValue({2}).ToWString(), u"");
    EXPECT_EQ(o->GetFormatter({0}), nullptr);
    // A later override of the same field replaces the earlier one.
    EXPECT_TRUE(o->IsRequired({4, 2}));
    EXPECT_TRUE(o->IsRequired({4, 1}));
    // Component lookups: the override of component 2 answers, component 0
    // gives its definition's flag.
    EXPECT_TRUE(o->IsComponentRequired({4}, 2));
    EXPECT_FALSE(o->IsComponentRequired({4}, 0));
    // Field 0 has no components, so the component index 5 is not checked and the field's own flag
    // answers. For the composite below, index 3 is past its three components and throws.
    EXPECT_FALSE(o->IsComponentRequired({0}, 5)); // a simple field: its own flag
    EXPECT_THROW(o->IsComponentRequired({4}, 3), BadParameter);
    // The later record replaces the whole override and is not merged with it: the default "old" is
    // gone although the new record has no default.
    EXPECT_EQ(o->GetDefaultValue({4, 1}).ToWString(), u"");
}

// One segment whose composite field holds a composite of its own twice, with
// overrides on components at both levels.
auto LoadNestedOverrides() {
    Composite inner = CompositeOf(20, "IN", {NumberField("C", 1), TextField("T")});
    Composite outer = CompositeOf(
        10, "OUT", {TextField("A"), CompositeField("SUB", 20), CompositeField("SUB2", 20)});
    Field field = CompositeField("CF", 10);
    // A becomes required. SUB is entered without a setting of its own; inside it C gets a count of
    // kind 3 and T becomes required. SUB2 refers to the same inner composite and is itself made
    // required, but has no records for its components.
    field.overrides = {
        Ov(0, false, 0x08, u"", u"", "", true, false),
        Ov(1, true, 0x00),
        Ov(0, false, 0x01, u"#LX#G"),
        Ov(1, false, 0x08, u"", u"", "", true, false),
        Ov(-2),
        Ov(2, true, 0x08, u"", u"", "", true, false),
    };
    return Load(OneSet({SegmentOf(1, "S", {field})}, {inner, outer}), 857);
}

// The answers a table keeps for the components of its composite fields and
// for its own fields are the ones its lookups give.
TEST(FieldDefnLoad, KeptComponentSettingsAndPlaceMarksAnswerAsTheLookups) {
    auto w = LoadNestedOverrides();
    const auto* o = w->MessageSet(0).Segment(0).Field(0).SubFieldOverrides();
    ASSERT_NE(o, nullptr);
    // A simple field and an index outside the level have no components.
    EXPECT_EQ(o->ComponentsAt(0), nullptr);
    EXPECT_EQ(o->ComponentsAt(-1), nullptr);
    EXPECT_EQ(o->ComponentsAt(3), nullptr);
    // Index 1 has overrides on its components and index 2 has none, so both the overridden and the
    // plain definition settings are compared.
    for (int32_t index : {1, 2}) {
        SCOPED_TRACE(index);
        const FieldInstancesControl::ComponentSettings* kept = o->ComponentsAt(index);
        // This has to stop the test on null, because the pointer is used right after it.
        ASSERT_NE(kept, nullptr);
        // Kept: asked again, the same answers.
        EXPECT_EQ(o->ComponentsAt(index), kept);
        ASSERT_EQ(kept->components.size(), 2u);
        for (int32_t k = 0; k < 2; ++k) {
            const std::vector<int32_t> path{index, k};
            const FieldInstancesControl::CheckedSettings& c = kept->components[size_t(k)];
            EXPECT_EQ(c.countKind, o->GetCountKind(path)) << k;
            EXPECT_EQ(c.required, o->IsRequired(path)) << k;
            EXPECT_EQ(c.required, o->IsComponentRequired({index}, k)) << k;
            EXPECT_EQ(c.formatter, o->GetFormatter(path)) << k;
            EXPECT_EQ(c.table, o->GetValidationTable(path)) << k;
        }
    }
    // Only the first composite field's override makes a component count.
    EXPECT_EQ(o->ComponentsAt(1)->components[0].countKind, 3);
    EXPECT_TRUE(o->ComponentsAt(1)->anyCountsAtPlace);
    EXPECT_TRUE(o->ComponentsAt(1)->components[1].required);
    EXPECT_FALSE(o->ComponentsAt(2)->anyCountsAtPlace);
    // SUB2 being required does not make its components required, and the overrides inside SUB do
    // not leak into it although both use the same inner composite.
    EXPECT_FALSE(o->ComponentsAt(2)->components[1].required);

    // One byte for each field of the level, read by plain index; unlike ComponentsAt, the array
    // cannot check a range, so the loop stays within the three fields.
    const uint8_t* marks = o->PlaceMarks();
    ASSERT_NE(marks, nullptr);
    EXPECT_EQ(o->PlaceMarks(), marks);
    for (int32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ((marks[index] & FieldInstancesControl::kCountsAtPlace) != 0,
                  o->CountKindAt(index) != 0);
        EXPECT_EQ((marks[index] & FieldInstancesControl::kRequiredAtPlace) != 0,
                  o->IsRequiredAt(index));
    }
    EXPECT_EQ(marks[0], FieldInstancesControl::kRequiredAtPlace);
    // The marks describe the fields of this level alone: SUB has a counting component, yet its own
    // mark is 0.
    EXPECT_EQ(marks[1], 0);
    EXPECT_EQ(marks[2], FieldInstancesControl::kRequiredAtPlace);

    // Threads asking a fresh table at once all get the one answer kept.
    auto fresh = LoadNestedOverrides();
    // A newly loaded table is needed, because the one above has already built its answers and the
    // threads would merely read them.
    const auto* table = fresh->MessageSet(0).Segment(0).Field(0).SubFieldOverrides();
    ASSERT_NE(table, nullptr);
    // The vectors get their full size before the threads start and each thread writes to its own
    // element, so they need no lock.
    std::vector<const FieldInstancesControl::ComponentSettings*> seen(4);
    std::vector<const uint8_t*> seenMarks(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            seen[t] = table->ComponentsAt(1);
            seenMarks[t] = table->PlaceMarks();
        });
    // All threads are joined before the results are read; a pointer that differs would mean that
    // two threads had built separate answers.
    for (std::thread& t : threads)
        t.join();
    for (size_t t = 0; t < seen.size(); ++t) {
        EXPECT_EQ(seen[t], table->ComponentsAt(1));
        EXPECT_EQ(seenMarks[t], table->PlaceMarks());
    }
}

// The settings a table keeps for checking its own fields are the walk's
// answers for each one-step path, kept once for every thread.
TEST(FieldDefnLoad, KeptCheckedSettingsAnswerAsTheWalk) {
    auto w = LoadNestedOverrides();
    const auto* o = w->MessageSet(0).Segment(0).Field(0).SubFieldOverrides();
    ASSERT_NE(o, nullptr);
    // The lookup by index returns null outside the level, whereas GetCheckedSettings throws for
    // such a path.
    EXPECT_EQ(o->CheckedSettingsAt(-1), nullptr);
    EXPECT_EQ(o->CheckedSettingsAt(3), nullptr);
    for (int32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        const FieldInstancesControl::CheckedSettings* kept = o->CheckedSettingsAt(index);
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(o->CheckedSettingsAt(index), kept);
        const std::vector<int32_t> path{index};
        // The walk returns its settings by value and works them out from the path, which makes it
        // an independent measure for the kept ones.
        const FieldInstancesControl::CheckedSettings walked = o->GetCheckedSettings(path);
        EXPECT_EQ(kept->required, walked.required);
        EXPECT_EQ(kept->formatter, walked.formatter);
        EXPECT_EQ(kept->table, walked.table);
        EXPECT_EQ(kept->countKind, walked.countKind);
        EXPECT_EQ(kept->required, o->IsRequired(path));
        EXPECT_EQ(kept->countKind, o->GetCountKind(path));
    }
    // The overrides make the first and the last field required.
    EXPECT_TRUE(o->CheckedSettingsAt(0)->required);
    // The index without a required setting of its own stays false, although its component T is
    // required.
    EXPECT_FALSE(o->CheckedSettingsAt(1)->required);
    EXPECT_TRUE(o->CheckedSettingsAt(2)->required);

    auto fresh = LoadNestedOverrides();
    const auto* table = fresh->MessageSet(0).Segment(0).Field(0).SubFieldOverrides();
    ASSERT_NE(table, nullptr);
    // Index 2 is asked for by four threads on a table that has answered nothing yet, so the first
    // building of the answers is what they compete for.
    std::vector<const FieldInstancesControl::CheckedSettings*> seen(4);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] { seen[t] = table->CheckedSettingsAt(2); });
    for (std::thread& t : threads)
        t.join();
    for (const FieldInstancesControl::CheckedSettings* s : seen)
        EXPECT_EQ(s, table->CheckedSettingsAt(2));
}

TEST(FieldDefnLoad, OverrideDefaultsWithCountMarksOnOtherFieldsFailTheLoad) {
    Composite outer = CompositeOf(10, "OUT", {TextField("TXT"), NumberField("N", 1)});
    // Loads a composite field with just the one override and returns the error text, which is
    // empty if the load succeeds.
    auto loadError = [&](testsupport::defwriter::CompositeOverride ov) {
        Field field = CompositeField("CF", 10);
        field.overrides = {ov};
        return LoadError(OneSet({SegmentOf(1, "S", {field})}, {outer}), 857);
    };
    // Field 0 is text. In a text field's own default a leading "#" is kept as written, but in an
    // override of such a field it fails the load.
    EXPECT_EQ(loadError(Ov(0, false, 0x01, u"#LX#G")),
              "Default value contains a field identification character for a non-counting and "
              "non-raw binary field");
    // Field 1 may count, so here the mark itself is checked: a letter must follow the second "#",
    // it must be a known one, and it may be in lower case as in the last check.
    EXPECT_EQ(loadError(Ov(1, false, 0x01, u"#LX#")), "Invalid count item specified");
    EXPECT_EQ(loadError(Ov(1, false, 0x01, u"#LX#Q")), "Invalid count item specified");
    EXPECT_EQ(loadError(Ov(1, false, 0x01, u"#LX#s")), "");
}

TEST(FieldDefnLoad, OverrideIndexOutsideTheCompositeIsGenericError) {
    Field field = CompositeField("CF", 10);
    // The composite has one field, so index 5 names nothing. The failure appears as the general
    // load error and does not say which record is wrong.
    field.overrides = {Ov(5, false, 0x01, u"x")};
    EXPECT_EQ(
        LoadError(OneSet({SegmentOf(1, "S", {field})}, {CompositeOf(10, "C", {TextField("A")})}),
                  857),
        "Unexpected error occurred while loading parser control file");
}

TEST(FieldDefnLoad, OverrideRecordsOfOldVersions) {
    // Before 801 the flags of a simple record follow targetIsComposite and no
    // required or hidden values are stored.
    Field field = CompositeField("CF", 10);
    // The flags 0x09 announce a default value (0x01) and a required setting (0x08). Loaded as 800,
    // only the first has a stored value behind it.
    field.overrides = {Ov(1, false, 0x09, u"d", u"", "", true, false)};
    auto w = Load(OneSet({SegmentOf(1, "S", {field})},
                         {CompositeOf(10, "C", {TextField("A"), TextField("B")})}),
                  800);
    const auto* o = w->MessageSet(0).Segment(0).Field(0).SubFieldOverrides();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetDefaultValue({1}).ToWString(), u"d");
    EXPECT_FALSE(o->IsRequired({1})); // the flag is set but no value was stored
    // Before 800 there is no override block at all.
    auto w799 = Load(OneSet({SegmentOf(1, "S", {field})},
                            {CompositeOf(10, "C", {TextField("A"), TextField("B")})}),
                     799);
    const auto* none = w799->MessageSet(0).Segment(0).Field(0).SubFieldOverrides();
    // The field still has an override table when nothing was loaded for it; HasInstances, not a
    // null pointer, tells that it is empty.
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->HasInstances());
}

} // namespace
