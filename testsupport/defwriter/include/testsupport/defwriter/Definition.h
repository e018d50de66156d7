// A whole message definition described as plain values, for tests: message
// sets with their separators, tables, composites, segments and messages, and
// the writer that turns it into definition-file bytes at any version. The
// helper functions at the end keep descriptions short:
//
//   Definition d;
//   MessageSet& set = d.sets.emplace_back(MessageSetNamed("X12", 1));
//   set.segments.push_back(SegmentOf(1, "ISA", {TextField("I01"), TextField("I02")}));
//   set.messages.push_back(MessageOf("850", {SegmentItem("ISA", 1, true),
//                                            GroupItem("N1", {SegmentItem("N1", 2, true)}, false,
//                                            9)}));
//   std::vector<uint8_t> bytes = WriteDefinition(d, 857);
#pragma once

#include "testsupport/defwriter/DefinitionWriter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::defwriter {

using UserData = std::vector<std::pair<uint32_t, std::u16string>>;

struct VariableType {
    uint32_t selectorField = 0;
    std::vector<std::pair<std::u16string, uint32_t>> basicTypes;
    std::vector<std::pair<std::u16string, uint32_t>> namedTypes;
};

// One record of a composite field's override block. Index -2 closes a nested
// level (nothing else is written for it).
struct CompositeOverride {
    int32_t index = 0;
    bool targetIsComposite = false;
    int8_t flags = 0;
    std::u16string defaultValue;
    std::u16string picture;
    std::string table;
    bool required = false;
    bool hidden = false;
};

struct Field {
    std::string name;
    bool required = false;
    uint32_t minLength = 0;
    uint32_t maxLength = 0;
    uint32_t minRepeats = 0;
    uint32_t maxRepeats = 1;
    std::u16string defaultValue;
    bool hidden = false;
    bool overridesEnabled = true;
    uint32_t kind = 0; // 0 simple, 1 composite
    // Simple fields.
    uint32_t dataType = 4;
    uint32_t typeId = 0;   // custom or array type id (data types 9 and 10)
    VariableType variable; // data type 11
    uint32_t alignment = 0;
    std::u16string picture;
    std::string table;
    // Composite fields.
    uint32_t compositeId = 0;
    int8_t fieldLevelFlags = 0;
    bool fieldLevelRequired = false;
    bool fieldLevelHidden = false;
    std::vector<CompositeOverride> overrides;
    UserData userData;
};

struct Match {
    std::string path;
    std::u16string value;
};

struct Composite {
    std::string name;
    std::string ownSeparator;
    uint32_t separatorKind = 6;
    bool fixedWidth = false;
    uint32_t id = 0;
    std::vector<Field> fields;
    std::optional<SyntaxRuleSetRecord> rules;
    std::vector<Equation> equations;
    UserData userData;
    uint32_t flags = 0;
};

struct Segment {
    std::string name;
    std::string tag;
    std::string ownSeparator;
    uint32_t separatorKind = 5;
    bool fixedWidth = false;
    uint32_t id = 0;
    std::vector<Field> fields;
    std::vector<Match> matches;
    std::optional<SyntaxRuleSetRecord> rules;
    std::vector<Equation> equations;
    UserData userData;
    uint32_t flags = 0;
};

// The field-override block of a segment item: the level's own flags and one
// entry per overridden field; an entry with `nested` is a composite field and
// writes a block of the same form over the composite's fields.
struct ItemOverrideLevel;
struct ItemOverride {
    uint32_t index = 0;
    bool targetIsComposite = false;
    int8_t flags = 0;
    std::u16string defaultValue;
    std::u16string picture;
    std::string table;
    bool required = false;
    bool hidden = false;
    std::shared_ptr<ItemOverrideLevel> nested;
};
struct ItemOverrideLevel {
    int8_t flags = 0;
    bool required = false;
    bool hidden = false;
    std::vector<ItemOverride> entries;
};

struct WidthTable {
    std::vector<std::pair<uint32_t, uint32_t>> pairs; // item index, width
    uint32_t elementCount = 0;
};

struct Group;

struct Item {
    bool required = false;
    uint32_t minRepeats = 0;
    uint32_t maxRepeats = 1;
    int32_t itemId = 0; // written from version 851 on
    std::string name;
    bool hidden = false;
    uint32_t kind = 0; // 0 segment, 1 group, 2 message set
    int32_t segmentId = 0;
    ItemOverrideLevel overrides;
    std::vector<Match> matches;
    std::optional<SyntaxRuleSetRecord> rules;
    std::vector<Equation> equations;
    std::shared_ptr<Group> group;
    int32_t messageSetId = 0;
    UserData userData;
    std::shared_ptr<Condition> condition;
};

struct Group {
    std::string name;
    bool choice = false;
    bool unordered = false;
    bool unorderedOption = false;
    std::vector<Item> items;
    std::optional<WidthTable> widths;
};

// Stored automata: nodes with their path, item id and edges (count, target);
// `labels` holds, in node and edge order, the label of every edge whose target
// is an embedded message set.
struct StoredNode {
    std::vector<uint32_t> path;
    int32_t itemId = 0;
    std::vector<std::pair<int32_t, uint32_t>> edges;
};
struct StoredAutomaton {
    std::vector<StoredNode> nodes;
    std::vector<std::string> labels;
};

struct Message {
    std::string name;
    std::string typeValue;
    std::vector<Item> items;
    std::vector<Match> matches;
    std::optional<WidthTable> widths;
    // Written from version 851 on when set.
    std::optional<std::pair<StoredAutomaton, StoredAutomaton>> automata;
    UserData userData;
};

struct MessageSet {
    std::string name;
    bool fixedWidth = false;
    bool flag2 = false;
    bool trimSegments = false;
    bool initializeSeparatorsFromParent = false;
    bool separatorOption = false;
    bool flag6 = false;
    uint32_t id = 0;
    std::vector<Separator> separators;
    std::vector<std::string> messageTypeFields;
    int32_t headerItemCount = 1;
    std::vector<ValidationTable> tables;
    std::vector<Composite> composites;
    std::vector<Segment> segments;
    std::vector<Message> messages;
    UserData userData;
};

struct CustomType {
    std::string name;
    uint32_t id = 0;
    uint32_t baseType = 4;
    bool plain = true;
    std::vector<bool> separatorFlags;
    uint32_t flags = 0;
    std::u16string regularExpression;
};

struct ArrayType {
    std::string name;
    uint32_t id = 0;
    uint32_t dataType = 4;
    uint32_t customTypeId = 0;
    int32_t separatorKind = -1;
    std::string separatorText;
};

struct Definition {
    std::vector<CustomType> customTypes;
    std::vector<ArrayType> arrayTypes;
    bool hasVariableFields = false;
    std::vector<std::u16string> userDataKeys;
    UserData userData;
    std::vector<MessageSet> sets;
};

// The whole file at `version`.
std::vector<uint8_t> WriteDefinition(const Definition& d, int32_t version);
// The count of an automaton edge: 0x7F for unbounded, one byte below 255
// except 127, else FF and an int16, else FF FFFF and an int32.
void WriteEdgeCount(ByteWriter& out, int32_t count);

// ---- short descriptions ---------------------------------------------------------------

Field TextField(const std::string& name, bool required = false, uint32_t maxLength = 0);
Field NumberField(const std::string& name, uint32_t dataType, bool required = false);
Field CompositeField(const std::string& name, uint32_t compositeId, bool required = false);
Segment SegmentOf(uint32_t id, const std::string& name, std::vector<Field> fields,
                  const std::string& tag = "");
Composite CompositeOf(uint32_t id, const std::string& name, std::vector<Field> fields);
Item SegmentItem(const std::string& name, int32_t segmentId, bool required = false,
                 uint32_t maxRepeats = 1);
Item GroupItem(const std::string& name, std::vector<Item> items, bool required = false,
               uint32_t maxRepeats = 1);
Item ChoiceItem(const std::string& name, std::vector<Item> items, bool required = false,
                uint32_t maxRepeats = 1);
Item UnorderedItem(const std::string& name, std::vector<Item> items, bool required = false,
                   uint32_t maxRepeats = 1);
Item MessageSetItem(const std::string& name, int32_t messageSetId, bool required = false,
                    uint32_t maxRepeats = 1);
Message MessageOf(const std::string& name, std::vector<Item> items,
                  const std::string& typeValue = "");
// A set with the usual X12-like separators: "~" segment, "*" field, ":"
// component, "^" repeat.
MessageSet MessageSetNamed(const std::string& name, uint32_t id);

} // namespace testsupport::defwriter
