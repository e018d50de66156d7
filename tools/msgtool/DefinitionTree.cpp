/*
 * Turns a message definition, read through msglib's views, into an indented text tree with one
 * line per view. The writer walks from the viewer down through message sets, composites, segments
 * and messages to their fields and rules, asking each view its questions through lambdas that a
 * line object runs and formats as key=value. A view reached again gets its own line again, but its
 * children are written only the first time, which keeps the output bounded and ends any cycle in
 * the definitions. Output text and the record of views already met are shared by the whole walk,
 * so the order of the visits decides under which parent the children appear.
 */
#include "DefinitionTree.h"

#include "msglib/defs/DefinitionViews.h"
#include "msglib/defs/MetaViewer.h"
#include "msglib/text/Exceptions.h"
#include "platform/text/text.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace msgtool {

namespace {

using namespace msglib;

// A text as one token: as it is when it is plain, else in double quotes
// with backslash escapes, so that blanks, "=" and empty texts stay readable.
std::string Token(const std::string& utf8) {
    // An empty text starts out as not plain, so it comes out as "" and not as nothing. The loop
    // reads unsigned bytes because a signed char would make UTF-8 bytes from 0x80 up negative, and
    // they would then pass the c <= ' ' test and force quotes.
    bool plain = !utf8.empty();
    for (unsigned char c : utf8)
        if (c <= ' ' || c == '"' || c == '\\' || c == '=' || c == 0x7F) plain = false;
    if (plain) return utf8;
    std::string out = "\"";
    for (unsigned char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            // Control bytes without a short escape become two hex digits, such as 0x01 to \x01,
            // which with its terminator needs 5 of the 8 bytes in the buffer. Bytes from 0x80 up
            // are copied as they are, so multi-byte UTF-8 characters stay whole.
            if (c < ' ' || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// Converts before quoting, so that both string types follow one set of escape rules.
std::string Token(const std::u16string& text) {
    return Token(platform::text::Utf16ToUtf8(text));
}

// One output line: the kind, the name, then the answers. A question the
// view refuses (BadParameter, IllegalOperation) adds nothing.
class Line {
public:
    // The kind is written unquoted, so it must be a plain word. A name that is present but empty
    // still shows as "", which differs from a line that has no name.
    Line(std::string kind, std::optional<std::string> name) : text_(std::move(kind)) {
        if (name) text_ += " " + Token(*name);
    }
    // The answer is a callable and not a value, so that the question is asked inside this try
    // block. It runs before Put touches the text, so a refusal leaves no half-written key behind.
    // Other exceptions pass through to the caller.
    template <class Answer> Line& Add(const std::string& key, Answer answer) {
        try {
            Put(key, answer());
        } catch (const BadParameter&) {
        } catch (const IllegalOperation&) {
        }
        return *this;
    }
    const std::string& Text() const { return text_; }

private:
    // The answer's type picks the overload and so the format. A text answer has to be a
    // std::string or std::u16string: a bare char pointer would convert to bool ahead of
    // std::string and print as true.
    void Put(const std::string& key, bool v) { text_ += " " + key + "=" + (v ? "true" : "false"); }
    void Put(const std::string& key, int32_t v) { text_ += " " + key + "=" + std::to_string(v); }
    void Put(const std::string& key, const std::string& v) { text_ += " " + key + "=" + Token(v); }
    void Put(const std::string& key, const std::u16string& v) {
        text_ += " " + key + "=" + Token(v);
    }

    std::string text_;
};

// Walks the views and appends to a string owned by the caller, which must outlive the writer.
// Views are recognised by address, so they have to stay alive, and a getter has to return the same
// object for the same definition, for repeats to be noticed. Calls made outside Line::Add, Maybe
// and the try block in Equations are not guarded: a refusal there ends the whole walk.
class TreeWriter {
public:
    explicit TreeWriter(std::string& out) : out_(out) {}

    void Viewer(MetaViewer& viewer) {
        Emit(0, Line("MetaViewer", std::nullopt)
                    .Add("MessageSetCount", [&] { return viewer.GetMessageSetCount(); })
                    .Add("HasVariableFields", [&] { return viewer.HasVariableFields(); }));
        for (int32_t i = 0; i < viewer.GetMessageSetCount(); ++i)
            MessageSet(1, viewer.GetMessageSet(i));
    }

private:
    void Emit(int level, const Line& line) {
        // Two blanks per level, so a line at level 3 starts after six.
        out_.append(size_t(level) * 2, ' ');
        out_ += line.Text();
        out_ += '\n';
    }
    // True the first time a view is met: its children are then written.
    bool First(const void* view) { return seen_.insert(view).second; }

    // Keys Name[i] for the answers of a by-index question.
    template <class Answer>
    static void Indexed(Line& line, const std::string& key, int32_t count, Answer answer) {
        // Each index is a question of its own, so a refused one drops its key and the rest still
        // appear. The count is worked out by the caller, before this runs and outside the
        // protection of Add. A count of 2 with key K gives K[0] and K[1].
        for (int32_t i = 0; i < count; ++i)
            line.Add(key + "[" + std::to_string(i) + "]", [&] { return answer(i); });
    }

    // The equations of a field list, only for the fields that have one.
    template <class View> static void Equations(Line& line, View* view, int32_t fieldCount) {
        // HasValidationEquation is asked outside Add and so needs its own catch. A refusal leaves
        // has at false and counts as no equation for that field.
        for (int32_t i = 0; i < fieldCount; ++i) {
            bool has = false;
            try {
                has = view->HasValidationEquation(i);
            } catch (const BadParameter&) {
            } catch (const IllegalOperation&) {
            }
            if (has)
                line.Add("ValidationEquation[" + std::to_string(i) + "]",
                         [&] { return view->GetValidationEquation(i); });
        }
    }

    // An embedded message set is written with its own line only: its views
    // are written under the browser.
    void MessageSet(int level, MVMessageSet* set, bool withViews = true) {
        Line line("MessageSet", set->GetName());
        line.Add("FixedWidth", [&] { return set->GetFixedWidth(); })
            .Add("TrimSegments", [&] { return set->GetTrimSegments(); })
            .Add("InitializeSeparatorsFromParent",
                 [&] { return set->GetInitializeSeparatorsFromParent(); })
            .Add("CompositeCount", [&] { return set->GetCompositeCount(); })
            .Add("SegmentCount", [&] { return set->GetSegmentCount(); })
            .Add("MessageCount", [&] { return set->GetMessageCount(); })
            .Add("ValidationTableCount", [&] { return set->GetValidationTableCount(); })
            .Add("MessageTypeFieldCount", [&] { return set->GetMessageTypeFieldCount(); });
        Indexed(line, "MessageTypeField", set->GetMessageTypeFieldCount(),
                [&](int32_t i) { return set->GetMessageTypeField(i); });
        Emit(level, line);
        // The order of the tests matters: with withViews false, First is not called, so an
        // embedded mention does not mark the set as written. If the set is met later under the
        // viewer, its children are still written in full.
        if (!withViews || !First(set)) return;
        // Separators have no name here, so the kind number, 0 to 20, stands in its place on the
        // line.
        for (int32_t kind = 0; kind <= 20; ++kind) {
            MVSeparator* s = set->GetSeparator(kind);
            Emit(level + 1, Line("Separator", std::to_string(kind))
                                .Add("Value", [&] { return s->GetValue(); })
                                .Add("ReplacementValue", [&] { return s->GetReplacementValue(); })
                                .Add("FieldPath", [&] { return s->GetFieldPath(); })
                                .Add("Position", [&] { return s->GetPosition(); }));
        }
        for (int32_t i = 0; i < set->GetValidationTableCount(); ++i) {
            MVValidationTable* t = set->GetValidationTable(i);
            Line table("ValidationTable", t->GetName());
            table.Add("ValidationEntryCount", [&] { return t->GetValidationEntryCount(); });
            Indexed(table, "ValidationEntry", t->GetValidationEntryCount(),
                    [&](int32_t k) { return t->GetValidationEntry(k); });
            Emit(level + 1, table);
        }
        // Composites go before segments, and segments before messages. A composite used by a
        // segment's field has then normally been written out already, and shows there as a single
        // line. Changing the order moves the children to other places in the output.
        for (int32_t i = 0; i < set->GetCompositeCount(); ++i)
            Composite(level + 1, set->GetComposite(i));
        for (int32_t i = 0; i < set->GetSegmentCount(); ++i)
            Segment(level + 1, set->GetSegment(i));
        for (int32_t i = 0; i < set->GetMessageCount(); ++i)
            Message(level + 1, set->GetMessage(i));
    }

    void Composite(int level, MVComposite* c) {
        Line line("Composite", c->GetName());
        line.Add("SeparatorType", [&] { return c->GetSeparatorType(); })
            .Add("FixedWidth", [&] { return c->GetFixedWidth(); })
            .Add("FieldCount", [&] { return c->GetFieldCount(); })
            .Add("SyntaxRules", [&] { return c->HasSyntaxRules(); });
        // Equations are asked of the owner by field index, so they appear on the owner's line, and
        // the index matches the order of the Field lines below it.
        Equations(line, c, c->GetFieldCount());
        Emit(level, line);
        // Tested after Emit, so that each use of the composite shows its line and only the
        // children are left out on a repeat. First marks the view before its children are visited,
        // so a composite that contains itself through a field stops at the inner line.
        if (!First(c)) return;
        for (int32_t i = 0; i < c->GetFieldCount(); ++i)
            Field(level + 1, c->GetField(i));
        if (c->HasSyntaxRules()) SyntaxRules(level + 1, c->GetSyntaxRules());
    }

    void Segment(int level, MVSegment* s) {
        Line line("Segment", s->GetName());
        line.Add("Tag", [&] { return s->GetTag(); })
            .Add("SeparatorType", [&] { return s->GetSeparatorType(); })
            .Add("FixedWidth", [&] { return s->GetFixedWidth(); })
            .Add("MatchListEntryCount", [&] { return s->GetMatchListEntryCount(); })
            .Add("FieldCount", [&] { return s->GetFieldCount(); })
            .Add("SyntaxRules", [&] { return s->HasSyntaxRules(); });
        Equations(line, s, s->GetFieldCount());
        Emit(level, line);
        if (!First(s)) return;
        // Match entries have no children and are not recorded in seen_. They need no check of
        // their own, since the segment's or message's First already keeps them from being
        // repeated.
        for (int32_t i = 0; i < s->GetMatchListEntryCount(); ++i)
            MatchListEntry(level + 1, s->GetMatchListEntry(i));
        for (int32_t i = 0; i < s->GetFieldCount(); ++i)
            Field(level + 1, s->GetField(i));
        if (s->HasSyntaxRules()) SyntaxRules(level + 1, s->GetSyntaxRules());
    }

    void MatchListEntry(int level, MVMatchListEntry* m) {
        Emit(level, Line("MatchListEntry", std::nullopt)
                        .Add("FieldPath", [&] { return m->GetFieldPath(); })
                        .Add("Value", [&] { return m->GetValue(); }));
    }

    void Field(int level, MVField* f) {
        Line line("Field", f->GetName());
        line.Add("Hidden", [&] { return f->GetHidden(); })
            .Add("Alignment", [&] { return f->GetAlignment(); })
            .Add("Required", [&] { return f->GetRequired(); })
            .Add("MinLength", [&] { return f->GetMinLength(); })
            .Add("MaxLength", [&] { return f->GetMaxLength(); })
            .Add("MinRepeats", [&] { return f->GetMinRepeats(); })
            .Add("MaxRepeats", [&] { return f->GetMaxRepeats(); })
            .Add("IsComposite", [&] { return f->IsComposite(); })
            .Add("IsVariable", [&] { return f->IsVariable(); })
            .Add("IsVariableTypeField", [&] { return f->IsVariableTypeField(); })
            .Add("DataType", [&] { return f->GetDataType(); })
            .Add("DefaultValue", [&] { return f->GetDefaultValue(); })
            .Add("ValidationTable",
                 [&]() -> std::string {
                     MVValidationTable* t = f->GetValidationTable();
                     // Throwing the exception that Add catches is how a lambda here leaves its key
                     // out: a field without a table gets no ValidationTable key at all, where an
                     // empty name would print as "". Only the table's name is given, as its
                     // entries are written under the message set.
                     if (!t) throw IllegalOperation();
                     return t->GetName();
                 })
            .Add("VariableType", [&] { return f->GetVariableType(); })
            .Add("VariableDataType", [&] { return f->GetVariableDataType(); })
            .Add("VariableFieldIndex", [&] { return f->GetVariableFieldIndex(); });
        Emit(level, line);
        if (!First(f)) return;
        if (f->IsComposite()) Composite(level + 1, f->GetComposite());
        // The variable types are asked of every field, whether or not it is variable. Maybe turns
        // a refusal into null, so a field gets a child line only for the types it really answers
        // with.
        if (MVComposite* c = Maybe([&] { return f->GetVariableCompositeType(); }))
            Composite(level + 1, c);
        if (MVCustom* c = Maybe([&] { return f->GetVariableCustomType(); })) Custom(level + 1, c);
        if (MVArray* a = Maybe([&] { return f->GetVariableArrayType(); })) Array(level + 1, a);
    }

    void Custom(int level, MVCustom* c) {
        Line line("Custom", c->GetName());
        line.Add("BaseType", [&] { return c->GetBaseType(); })
            .Add("DoValidation", [&] { return c->GetDoValidation(); })
            .Add("RegularExpression", [&]() -> std::u16string {
                // Keeps a missing expression apart from an empty one: the first drops the key, the
                // second prints as "".
                if (!c->HasRegularExpression()) throw IllegalOperation();
                return c->GetRegularExpression();
            });
        std::string flags;
        // The array must hold at least 22 bytes. The positions of the nonzero ones are joined with
        // commas: if only bytes 2 and 5 are set, the result is 2,5, which Token leaves unquoted.
        // With none set the key still appears, as "".
        const uint8_t* bytes = c->GetSeparatorFlags();
        for (int32_t kind = 0; kind < 22; ++kind)
            if (bytes[kind]) flags += (flags.empty() ? "" : ",") + std::to_string(kind);
        line.Add("SeparatorFlags", [&] { return flags; });
        Emit(level, line);
    }

    void Array(int level, MVArray* a) {
        Emit(level, Line("Array", a->GetName())
                        .Add("ArraySeparator", [&] { return a->GetArraySeparator(); })
                        .Add("DataType", [&] { return a->GetDataType(); }));
        if (!First(a)) return;
        if (MVCustom* c = Maybe([&] { return a->GetCustomType(); })) Custom(level + 1, c);
    }

    void SyntaxRules(int level, MVSyntaxRules* rules) {
        Emit(level,
             Line("SyntaxRules", std::nullopt).Add("Count", [&] { return rules->GetCount(); }));
        for (int32_t i = 0; i < rules->GetCount(); ++i) {
            MVSyntaxRuleBase* rule = rules->GetSyntaxRule(i);
            // Null entries are skipped, so the Count on the line above can be higher than the
            // number of rule lines that follow.
            if (rule) SyntaxRule(level + 1, rule);
        }
    }

    // A rule's fields are the owner's field views, written above: the rule
    // gives their names.
    void SyntaxRule(int level, MVSyntaxRuleBase* rule) {
        static const char* const kKinds[] = {"PairedSyntaxRule", "ConditionalSyntaxRule",
                                             "ConditionalListSyntaxRule", "RequiredSyntaxRule",
                                             "ExclusiveSyntaxRule"};
        const int32_t type = rule->GetType();
        // Must stay ahead of the kKinds lookup, which the type indexes directly. A rule with a
        // type outside 0 to 4 gets no line.
        if (type < 0 || type > 4) return;
        Line line(kKinds[type], std::nullopt);
        line.Add("Type", [&] { return type; });
        // Writes the count and then one name per field. The field is fetched inside the lambda
        // that Indexed hands to Add, so a refused field loses only its own key.
        auto fields = [&](const std::string& countKey, const std::string& key, int32_t count,
                          auto fieldAt) {
            line.Add(countKey, [&] { return count; });
            Indexed(line, key, count, [&](int32_t i) { return fieldAt(i)->GetName(); });
        };
        // The line's kind comes from the type number, but its fields come from the object's real
        // class. A new kind of rule therefore needs a kKinds entry, a wider range check above and
        // a branch here.
        if (auto* r = dynamic_cast<MVPairedSyntaxRule*>(rule)) {
            fields("PairedFieldsCount", "PairedField", r->GetPairedFieldsCount(),
                   [&](int32_t i) { return r->GetPairedField(i); });
        } else if (auto* r = dynamic_cast<MVConditionalSyntaxRule*>(rule)) {
            fields("ConditionalFieldsCount", "ConditionalField", r->GetConditionalFieldsCount(),
                   [&](int32_t i) { return r->GetConditionalField(i); });
            line.Add("TestField", [&] { return r->GetTestField()->GetName(); });
        } else if (auto* r = dynamic_cast<MVConditionalListSyntaxRule*>(rule)) {
            fields("ConditionalFieldsCount", "ConditionalField", r->GetConditionalFieldsCount(),
                   [&](int32_t i) { return r->GetConditionalField(i); });
            line.Add("TestField", [&] { return r->GetTestField()->GetName(); });
        } else if (auto* r = dynamic_cast<MVRequiredSyntaxRule*>(rule)) {
            fields("RequiredFieldsCount", "RequiredField", r->GetRequiredFieldsCount(),
                   [&](int32_t i) { return r->GetRequiredField(i); });
        } else if (auto* r = dynamic_cast<MVExclusiveSyntaxRule*>(rule)) {
            fields("ExclusiveFieldsCount", "ExclusiveField", r->GetExclusiveFieldsCount(),
                   [&](int32_t i) { return r->GetExclusiveField(i); });
        }
        Emit(level, line);
    }

    void Message(int level, MVMessage* m) {
        Emit(level, Line("Message", m->GetName())
                        .Add("MessageItemCount", [&] { return m->GetMessageItemCount(); })
                        .Add("MatchListEntryCount", [&] { return m->GetMatchListEntryCount(); }));
        if (!First(m)) return;
        for (int32_t i = 0; i < m->GetMatchListEntryCount(); ++i)
            MatchListEntry(level + 1, m->GetMatchListEntry(i));
        for (int32_t i = 0; i < m->GetMessageItemCount(); ++i)
            MessageItem(level + 1, m->GetMessageItem(i));
    }

    void MessageItem(int level, MVMessageItem* item) {
        Line line("MessageItem", item->GetName());
        line.Add("Required", [&] { return item->GetRequired(); })
            .Add("MinRepeats", [&] { return item->GetMinRepeats(); })
            .Add("MaxRepeats", [&] { return item->GetMaxRepeats(); })
            .Add("Hidden", [&] { return item->GetHidden(); })
            .Add("MessageItemType", [&] { return item->GetMessageItemType(); })
            .Add("SituationalRule", [&] {
                // The rule comes back through an out parameter, so the lambda wraps it as a return
                // value that Add can format.
                std::u16string rule;
                item->GetSituationalRule(rule);
                return rule;
            });
        // Fetched before the line is emitted, because the item's equations belong on that line and
        // their number comes from the segment's field count. For an item without a segment the
        // count is 0 and no equation is asked for.
        MVSegment* segment = Maybe([&] { return item->GetSegment(); });
        Equations(line, item, segment ? segment->GetFieldCount() : 0);
        Emit(level, line);
        if (!First(item)) return;
        if (segment) Segment(level + 1, segment);
        if (MVSegmentGroup* g = Maybe([&] { return item->GetSegmentGroup(); })) Group(level + 1, g);
        // Passing false gives the embedded set its own line only.
        if (MVMessageSet* set = Maybe([&] { return item->GetMessageSet(); }))
            MessageSet(level + 1, set, false);
    }

    void Group(int level, MVSegmentGroup* g) {
        Emit(level, Line("SegmentGroup", g->GetName())
                        .Add("ChoiceGroup", [&] { return g->GetChoiceGroup(); })
                        .Add("UnorderedGroup", [&] { return g->GetUnorderedGroup(); })
                        .Add("MessageItemCount", [&] { return g->GetMessageItemCount(); }));
        // Groups hold items and items can hold groups, so the two methods call each other. This
        // check, with the one in MessageItem, ends the recursion if a group leads back to itself.
        if (!First(g)) return;
        for (int32_t i = 0; i < g->GetMessageItemCount(); ++i)
            MessageItem(level + 1, g->GetMessageItem(i));
    }

    // The view a question answers, or null when the view refuses it.
    template <class Get> static auto Maybe(Get get) -> decltype(get()) {
        // The return type is taken from the getter, which must return a pointer so that nullptr
        // converts to it. Callers cannot tell a refusal from a getter that itself returned null,
        // and treat both as nothing to write.
        try {
            return get();
        } catch (const BadParameter&) {
        } catch (const IllegalOperation&) {
        }
        return nullptr;
    }

    std::string& out_;
    // One set serves all kinds of view and lasts for the whole walk, so a composite met under one
    // message set is not expanded again under another.
    std::set<const void*> seen_;
};

} // namespace

std::string DefinitionTree(MetaViewer& viewer) {
    std::string out;
    // A new writer for each call means nothing is remembered between trees. It holds a reference
    // to out, and is gone by the end of this statement, before out is returned.
    TreeWriter(out).Viewer(viewer);
    return out;
}

} // namespace msgtool
