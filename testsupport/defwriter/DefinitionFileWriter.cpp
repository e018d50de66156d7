// Writes whole definitions. The version gates are written out here from the
// file layout, independently of the library's reader.
#include "testsupport/defwriter/Definition.h"

namespace testsupport::defwriter {

namespace {

// Turns a Definition into the bytes of a definition file for a chosen version. Writer walks the
// tree from the top: types and user data keys, then each set with its composites, segments and
// messages, down to fields and items. All the methods append to one ByteWriter, owned by the
// DefinitionWriter that also writes the shared records, so the order of calls is the file layout.
// Each version gate decides whether a value is present at all, and nothing marks a value left out.
// The functions after the class build definitions with common settings filled in.
class Writer {
public:
    explicit Writer(int32_t version) : w_(version), v_(version), out_(w_.Out()) {}

    std::vector<uint8_t> Write(const Definition& d) {
        // The version goes first because the presence of nearly everything after it depends on it.
        // An 852 file goes straight on to the sets, while an 854 file has the two type lists and
        // the flag between, but no user data.
        out_.Int32(v_);
        if (v_ >= 853) {
            out_.UInt32(uint32_t(d.customTypes.size()));
            for (const auto& c : d.customTypes)
                WriteCustom(c);
            out_.UInt32(uint32_t(d.arrayTypes.size()));
            for (const auto& a : d.arrayTypes)
                WriteArray(a);
        }
        if (v_ >= 854) out_.Bool(d.hasVariableFields);
        if (v_ >= 855) {
            out_.Count(uint32_t(d.userDataKeys.size()));
            for (const auto& k : d.userDataKeys)
                out_.WideText(k);
            WriteUserData(d.userData);
        }
        out_.Int32(int32_t(d.sets.size()));
        for (const auto& s : d.sets)
            WriteSet(s);
        return w_.Bytes();
    }

private:
    // Narrow or wide text by the field and match rule (wide from 832 on).
    void TextByVersion(const std::u16string& s) {
        if (v_ >= 832) {
            out_.WideText(s);
        } else {
            std::string narrow;
            // Only the low byte of each UTF-16 unit survives: U+00E9 becomes 0xE9, but U+0141
            // becomes 0x41, the letter A. Text for versions below 832 should therefore stay within
            // U+00FF to be kept intact.
            for (char16_t c : s)
                narrow.push_back(char(c & 0xFF));
            out_.Text(narrow);
        }
    }

    // The values are wide text whatever the version, with no narrow form; callers write user data
    // only from 855 on.
    void WriteUserData(const UserData& u) {
        out_.Count(uint32_t(u.size()));
        for (const auto& [key, value] : u) {
            out_.Count(key);
            out_.WideText(value);
        }
    }

    void WriteCustom(const CustomType& c) {
        out_.Text(c.name).UInt32(c.id).UInt32(c.baseType).Bool(c.plain);
        // A plain type ends here; separator flags, flags and regular expression follow only when
        // this Bool was false.
        if (c.plain) return;
        out_.UInt32(uint32_t(c.separatorFlags.size()));
        for (bool b : c.separatorFlags)
            out_.Bool(b);
        out_.UInt32(c.flags).WideText(c.regularExpression);
    }

    void WriteArray(const ArrayType& a) {
        out_.Text(a.name).UInt32(a.id).UInt32(a.dataType);
        // The custom type id is present only for data type 9, and the separator text only for kind
        // -1. A reader must look at the value just before to know whether either follows.
        if (a.dataType == 9) out_.UInt32(a.customTypeId);
        out_.Int32(a.separatorKind);
        if (a.separatorKind == -1) out_.Text(a.separatorText);
    }

    void WriteSet(const MessageSet& s) {
        out_.Text(s.name).Bool(s.fixedWidth).Bool(s.flag2).Bool(s.trimSegments);
        // The gates add to each other: version 804 writes initializeSeparatorsFromParent and
        // separatorOption after the three ungated Bools, but not flag6, which starts at 817.
        if (v_ >= 514) out_.Bool(s.initializeSeparatorsFromParent);
        if (v_ >= 804) out_.Bool(s.separatorOption);
        if (v_ >= 817) out_.Bool(s.flag6);
        out_.UInt32(s.id);
        out_.Int32(int32_t(s.separators.size()));
        for (const auto& sep : s.separators)
            w_.WriteSeparator(sep);
        out_.Int32(int32_t(s.messageTypeFields.size()));
        for (const auto& p : s.messageTypeFields)
            out_.Text(p);
        if (v_ >= 513) out_.Int32(s.headerItemCount);
        out_.Int32(int32_t(s.tables.size()));
        for (const auto& t : s.tables)
            w_.WriteValidationTable(t);
        out_.Int32(int32_t(s.composites.size()));
        for (const auto& c : s.composites)
            WriteComposite(c);
        out_.Int32(int32_t(s.segments.size()));
        for (const auto& seg : s.segments)
            WriteSegment(seg);
        out_.Int32(int32_t(s.messages.size()));
        for (const auto& m : s.messages)
            WriteMessage(m);
        if (v_ >= 855) WriteUserData(s.userData);
    }

    void WriteField(const Field& f) {
        out_.Text(f.name).Bool(f.required).UInt32(f.minLength).UInt32(f.maxLength);
        out_.UInt32(f.minRepeats).UInt32(f.maxRepeats);
        TextByVersion(f.defaultValue);
        if (v_ >= 516) out_.Bool(f.hidden);
        if (v_ >= 802) out_.Bool(f.overridesEnabled);
        out_.UInt32(f.kind);
        // Kind 0 describes a value of its own and kind 1 refers to a composite by id. Any other
        // kind writes neither block, only the common values around them.
        if (f.kind == 0) {
            out_.UInt32(f.dataType);
            // Before 853 the data type stands alone, even for 9, 10 and 11: at 852 a field of type
            // 9 goes directly from the 9 to the alignment. From 853 on, 9 and 10 add one type id,
            // and 11 adds the selector and two lists of value and type.
            if (v_ >= 853) {
                if (f.dataType == 9 || f.dataType == 10) out_.UInt32(f.typeId);
                if (f.dataType == 11) {
                    out_.UInt32(f.variable.selectorField);
                    out_.UInt32(uint32_t(f.variable.basicTypes.size()));
                    for (const auto& [value, type] : f.variable.basicTypes)
                        out_.WideText(value).UInt32(type);
                    out_.UInt32(uint32_t(f.variable.namedTypes.size()));
                    for (const auto& [value, id] : f.variable.namedTypes)
                        out_.WideText(value).UInt32(id);
                }
            }
            out_.UInt32(f.alignment);
            TextByVersion(f.picture);
            if (v_ >= 515) out_.Text(f.table);
        } else if (f.kind == 1) {
            out_.UInt32(f.compositeId);
            if (v_ >= 800) {
                // The field-level flags come ahead of the override list and say which of their
                // values follow. With flags 0x18, version 802 writes only the required Bool; the
                // hidden one needs 803 as well.
                if (v_ >= 801) {
                    out_.Int8(f.fieldLevelFlags);
                    if (f.fieldLevelFlags & 0x08) out_.Bool(f.fieldLevelRequired);
                    if (v_ >= 803 && (f.fieldLevelFlags & 0x10)) out_.Bool(f.fieldLevelHidden);
                }
                // The list has no count and ends at the -1 written below, so no record may use -1
                // as its index. A record with index -2 consists of the index alone.
                for (const auto& r : f.overrides) {
                    out_.Int32(r.index);
                    if (r.index == -2) continue;
                    out_.Bool(r.targetIsComposite);
                    // From 801 on both kinds of target have a flags byte. Version 800 writes it
                    // only for a target that isn't a composite, which is why the write appears
                    // twice under opposite gates.
                    if (v_ >= 801) out_.Int8(r.flags);
                    if (!r.targetIsComposite) {
                        if (v_ < 801) out_.Int8(r.flags);
                        // Each bit announces one value, in the order of the bits: flags 0x05 write
                        // the default value and the table, with no picture between them.
                        if (r.flags & 0x01) TextByVersion(r.defaultValue);
                        if (r.flags & 0x02) TextByVersion(r.picture);
                        if (r.flags & 0x04) out_.Text(r.table);
                    }
                    if (v_ >= 801 && (r.flags & 0x08)) out_.Bool(r.required);
                    if (v_ >= 803 && (r.flags & 0x10)) out_.Bool(r.hidden);
                }
                out_.Int32(-1);
            }
        }
        if (v_ >= 855) WriteUserData(f.userData);
    }

    void WriteMatch(const Match& m) {
        if (v_ < 512) return;
        out_.Text(m.path);
        TextByVersion(m.value);
    }

    // The leading Bool tells a missing rule set from one that is present but empty.
    void WriteRules(const std::optional<SyntaxRuleSetRecord>& rules) {
        out_.Bool(rules.has_value());
        if (rules) w_.WriteSyntaxRuleSet(*rules);
    }

    // Composites and segments end alike, so Record can be any type with rules, equations, userData
    // and flags. Each gate adds to the end: version 852 writes rules and equations and stops
    // there.
    template <typename Record> void WriteTail(const Record& r) {
        if (v_ >= 848) WriteRules(r.rules);
        if (v_ >= 852) w_.WriteEquationTable(r.equations);
        if (v_ >= 855) WriteUserData(r.userData);
        if (v_ >= 857) out_.UInt32(r.flags);
    }

    void WriteComposite(const Composite& c) {
        out_.Text(c.name).Text(c.ownSeparator).UInt32(c.separatorKind).Bool(c.fixedWidth);
        out_.UInt32(c.id).Int32(int32_t(c.fields.size()));
        for (const auto& f : c.fields)
            WriteField(f);
        WriteTail(c);
    }

    void WriteSegment(const Segment& s) {
        out_.Text(s.name).Text(s.tag).Text(s.ownSeparator).UInt32(s.separatorKind);
        out_.Bool(s.fixedWidth).UInt32(s.id).Int32(int32_t(s.fields.size()));
        for (const auto& f : s.fields)
            WriteField(f);
        out_.Int32(int32_t(s.matches.size()));
        for (const auto& m : s.matches)
            WriteMatch(m);
        WriteTail(s);
    }

    // Writes one level of overrides and calls itself for nested levels. From 801 on every level,
    // nested ones included, begins with its own flags.
    void WriteItemOverrides(const ItemOverrideLevel& level) {
        if (v_ >= 801) {
            out_.Int8(level.flags);
            if (level.flags & 0x08) out_.Bool(level.required);
            if (level.flags & 0x10) out_.Bool(level.hidden);
        }
        for (const auto& e : level.entries) {
            out_.UInt32(e.index).Bool(e.targetIsComposite);
            // A nested level takes the place of the entry's own flags and values, so the continue
            // must skip them. With entry 2 holding a nested entry 0, the output is 2, its Bool,
            // the nested level with entry 0 and a -1, then the outer -1.
            if (e.nested) {
                WriteItemOverrides(*e.nested);
                continue;
            }
            out_.Int8(e.flags);
            if (e.flags & 0x01) TextByVersion832(e.defaultValue);
            if (e.flags & 0x02) TextByVersion832(e.picture);
            if (e.flags & 0x04) out_.Text(e.table);
            if (v_ >= 801 && (e.flags & 0x08)) out_.Bool(e.required);
            if (v_ >= 803 && (e.flags & 0x10)) out_.Bool(e.hidden);
        }
        // Closes this level only, so every nested level adds a -1 of its own. It occupies the
        // place of an index, which rules out 0xFFFFFFFF as a real one.
        out_.Int32(-1);
    }

    // Item override texts are wide from version 832 on, as field texts are.
    void TextByVersion832(const std::u16string& s) { TextByVersion(s); }

    void WriteWidths(const std::optional<WidthTable>& widths) {
        out_.Bool(widths.has_value());
        if (!widths) return;
        out_.UInt32(uint32_t(widths->pairs.size()));
        for (const auto& [index, width] : widths->pairs)
            out_.UInt32(index).UInt32(width);
        out_.UInt32(widths->elementCount);
    }

    // Items form a tree: a group writes its children through this same method, so the depth of the
    // calls follows the nesting of the groups.
    void WriteItem(const Item& item) {
        out_.Bool(item.required).UInt32(item.minRepeats).UInt32(item.maxRepeats);
        if (v_ >= 851) out_.Int32(item.itemId);
        out_.Text(item.name);
        if (v_ >= 516) out_.Bool(item.hidden);
        out_.UInt32(item.kind);
        if (item.kind == 0) {
            out_.Int32(item.segmentId);
            if (v_ >= 800) WriteItemOverrides(item.overrides);
            if (v_ >= 816) {
                out_.Int32(int32_t(item.matches.size()));
                for (const auto& m : item.matches)
                    WriteMatch(m);
            }
            if (v_ >= 848) WriteRules(item.rules);
            if (v_ >= 852) w_.WriteEquationTable(item.equations);
        } else if (item.kind == 1) {
            // Kind 1 requires a group, as the pointer is followed without a check; WithGroup()
            // sets both together.
            const Group& g = *item.group;
            out_.Text(g.name).Bool(g.choice);
            if (v_ >= 849) {
                // The option is written only for an unordered group, so its presence depends on
                // the Bool before it as well as on the version.
                out_.Bool(g.unordered);
                if (g.unordered) out_.Bool(g.unorderedOption);
            }
            out_.Int32(int32_t(g.items.size()));
            for (const auto& child : g.items)
                WriteItem(child);
            if (v_ >= 850) WriteWidths(g.widths);
        } else if (item.kind == 2) {
            out_.Int32(item.messageSetId);
        }
        if (v_ >= 855) WriteUserData(item.userData);
        if (v_ >= 856) {
            out_.Bool(item.condition != nullptr);
            if (item.condition) w_.WriteCondition(*item.condition);
        }
    }

    // Each node is written as its path with a leading length, its item id, then its edges with a
    // leading count. An edge's own count uses the compact form of WriteEdgeCount(), while its
    // target goes through Count().
    void WriteAutomaton(const StoredAutomaton& a) {
        out_.Int32(int32_t(a.nodes.size()));
        for (const auto& n : a.nodes) {
            out_.Count(uint32_t(n.path.size()));
            for (uint32_t p : n.path)
                out_.Count(p);
            out_.Int32(n.itemId);
            out_.Count(uint32_t(n.edges.size()));
            for (const auto& [count, target] : n.edges) {
                WriteEdgeCount(out_, count);
                out_.Count(target);
            }
        }
        out_.Int32(0);
        for (const auto& label : a.labels)
            out_.Text(label);
    }

    void WriteMessage(const Message& m) {
        out_.Text(m.name);
        if (v_ >= 513) out_.Text(m.typeValue);
        out_.Int32(int32_t(m.items.size()));
        for (const auto& item : m.items)
            WriteItem(item);
        out_.Int32(int32_t(m.matches.size()));
        for (const auto& match : m.matches)
            WriteMatch(match);
        if (v_ >= 850) WriteWidths(m.widths);
        // One Bool covers the pair, so a message has both automata or neither. They start at 851,
        // the same version that first writes the item ids.
        if (v_ >= 851) {
            out_.Bool(m.automata.has_value());
            if (m.automata) {
                WriteAutomaton(m.automata->first);
                WriteAutomaton(m.automata->second);
            }
        }
        if (v_ >= 855) WriteUserData(m.userData);
    }

    // Members are initialised in the order declared here, and out_ is bound to the ByteWriter
    // inside w_, so w_ has to stay ahead of out_.
    DefinitionWriter w_;
    int32_t v_;
    ByteWriter& out_;
};

// Leaves kind as Field sets it and gives a maximum length of 80, which TextField() may replace.
Field Simple(const std::string& name, uint32_t dataType, bool required) {
    Field f;
    f.name = name;
    f.dataType = dataType;
    f.required = required;
    f.maxLength = 80;
    return f;
}

// The name goes on both the item and its group, as WriteItem() writes the two separately. Copies
// of the returned Item share one Group, so a change made through one copy's group shows in the
// others.
Item WithGroup(const std::string& name, std::vector<Item> items, bool required, uint32_t maxRepeats,
               bool choice, bool unordered) {
    Item item;
    item.name = name;
    item.kind = 1;
    item.required = required;
    item.maxRepeats = maxRepeats;
    item.group = std::make_shared<Group>();
    item.group->name = name;
    item.group->choice = choice;
    item.group->unordered = unordered;
    item.group->items = std::move(items);
    return item;
}

} // namespace

std::vector<uint8_t> WriteDefinition(const Definition& d, int32_t version) {
    return Writer(version).Write(d);
}

// Picks the shortest form that can't be mistaken for another. The largest int32 is the single byte
// 0x7F, so a real 127 takes the longer form: 0xFF, then 127 in 16 bits. Other counts below 255 are
// one byte, so 5 is just 0x05. As 0xFF marks the 16-bit form and -1 there marks the 32-bit one,
// 255 needs 16 bits and 65535 needs 32. Negative counts also take the last form.
void WriteEdgeCount(ByteWriter& out, int32_t count) {
    if (count == 2147483647) {
        out.Byte(0x7F);
    } else if (count >= 0 && count < 0xFF && count != 0x7F) {
        out.Byte(uint8_t(count));
    } else if (count >= 0 && count < 0xFFFF) {
        // The casts keep the bit pattern for counts above 32767: 40000 is passed as -25536, which
        // has the same 16 bits.
        out.Byte(0xFF).Int16(int16_t(uint16_t(count)));
    } else {
        out.Byte(0xFF).Int16(int16_t(-1)).Int32(count);
    }
}

// A maxLength of 0 keeps the 80 that Simple() sets.
Field TextField(const std::string& name, bool required, uint32_t maxLength) {
    Field f = Simple(name, 4, required);
    if (maxLength) f.maxLength = maxLength;
    return f;
}

Field NumberField(const std::string& name, uint32_t dataType, bool required) {
    return Simple(name, dataType, required);
}

// Doesn't go through Simple(), so the maximum length stays at Field's own default and not 80.
Field CompositeField(const std::string& name, uint32_t compositeId, bool required) {
    Field f;
    f.name = name;
    f.kind = 1;
    f.compositeId = compositeId;
    f.required = required;
    return f;
}

Segment SegmentOf(uint32_t id, const std::string& name, std::vector<Field> fields,
                  const std::string& tag) {
    Segment s;
    s.id = id;
    s.name = name;
    // An empty tag means that the segment's name serves as its tag too.
    s.tag = tag.empty() ? name : tag;
    s.fields = std::move(fields);
    return s;
}

Composite CompositeOf(uint32_t id, const std::string& name, std::vector<Field> fields) {
    Composite c;
    c.id = id;
    c.name = name;
    c.fields = std::move(fields);
    return c;
}

Item SegmentItem(const std::string& name, int32_t segmentId, bool required, uint32_t maxRepeats) {
    Item item;
    item.name = name;
    item.segmentId = segmentId;
    item.required = required;
    item.maxRepeats = maxRepeats;
    return item;
}

Item GroupItem(const std::string& name, std::vector<Item> items, bool required,
               uint32_t maxRepeats) {
    return WithGroup(name, std::move(items), required, maxRepeats, false, false);
}

Item ChoiceItem(const std::string& name, std::vector<Item> items, bool required,
                uint32_t maxRepeats) {
    return WithGroup(name, std::move(items), required, maxRepeats, true, false);
}

// The unordered mark is written only from version 849 on; in an older file the same item is an
// ordinary group.
Item UnorderedItem(const std::string& name, std::vector<Item> items, bool required,
                   uint32_t maxRepeats) {
    return WithGroup(name, std::move(items), required, maxRepeats, false, true);
}

Item MessageSetItem(const std::string& name, int32_t messageSetId, bool required,
                    uint32_t maxRepeats) {
    Item item;
    item.name = name;
    item.kind = 2;
    item.messageSetId = messageSetId;
    item.required = required;
    item.maxRepeats = maxRepeats;
    return item;
}

// The type value reaches the file only from version 513 on.
Message MessageOf(const std::string& name, std::vector<Item> items, const std::string& typeValue) {
    Message m;
    m.name = name;
    m.items = std::move(items);
    m.typeValue = typeValue;
    return m;
}

MessageSet MessageSetNamed(const std::string& name, uint32_t id) {
    MessageSet s;
    s.name = name;
    s.id = id;
    // The position in this list is the separator's kind, so kinds 0 to 21 exist and the lambda
    // below must stay within them. All 22 are written; those not set here keep their default
    // values.
    s.separators.resize(22);
    auto fixed = [&](int kind, const std::string& value) {
        s.separators[size_t(kind)].definitionKind = 0;
        s.separators[size_t(kind)].value = value;
    };
    fixed(0, "~");
    fixed(5, "*");
    fixed(6, ":");
    fixed(1, "^");
    return s;
}

} // namespace testsupport::defwriter
