// A stand-in for the segment above field-level elements: it owns a simple or
// custom field per field definition (and the composites a test adds in their
// place), cuts its text into tokens and joins what the fields write, and
// answers what the fields ask of their segment.
#pragma once

#include "msglib/defs/SegmentDefn.h"
#include "msglib/fields/ArrayFieldImpl.h"
#include "msglib/fields/CompositeImpl.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"
#include "testsupport/msglib/FakeElement.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace testsupport::msglib {

using ::msglib::ArrayFieldImpl;
using ::msglib::CompositeImpl;
using ::msglib::CustomFieldImpl;
using ::msglib::FieldImpl;
using ::msglib::FieldImplBase;
using ::msglib::FieldSegmentFacts;
using ::msglib::InternalElement;
using ::msglib::MessageDefn;
using ::msglib::MessageElement;
using ::msglib::ParseErrorMap;
using ::msglib::SegmentDefn;
using ::msglib::SegmentFieldInstancesControl;
using ::msglib::SeparatorList;
using ::msglib::StringParserStream;
using ::msglib::SyntaxRuleSet;
using ::msglib::VariableFieldDefn;
using enum ::msglib::ESeparatorType;

// Gives field-level elements a working segment without the real one. The constructor makes one
// field per definition, and a composite or array added later covers the field at its index, which
// At resolves. Parsing cuts a token per field and hands it to that element; writing collects what
// the elements put into the separator list's shared output. The elements also call back here for
// the segment definition, overrides, syntax rules and variable types. The segment definition is
// held by reference and must outlive this object.
class StandInSegment : public FakeElement {
public:
    StandInSegment(const SegmentDefn& defn, SeparatorList* list, bool custom = false)
        : FakeElement(kSegmentElement, std::string(defn.Name().View()), list), defn_(defn) {
        for (int32_t i = 0; i < defn.GetFieldCount(); ++i) {
            if (custom)
                fields.push_back(std::make_unique<CustomFieldImpl>(nullptr, &defn.Field(i), list,
                                                                   v3SepField1, this, i));
            else
                fields.push_back(std::make_unique<FieldImpl>(nullptr, &defn.Field(i), list,
                                                             v3SepField1, this, i));
        }
    }
    FieldSegmentFacts* GetSegmentFacts() override { return this; }
    // Members are destroyed in reverse order of declaration, so ownedTypes would go before
    // composites and arrays if these were not emptied here first.
    ~StandInSegment() override {
        // The composites hand their variable types back while the table
        // still exists.
        composites.clear();
        arrays.clear();
    }

    // Puts a composite in the place of field i (a composite field).
    CompositeImpl& AddComposite(int32_t i, const MessageDefn* message = nullptr) {
        // The plain field stays in fields, so count and indexes do not change. A second call for
        // the same index destroys the earlier composite, and references to it with it.
        auto c = std::make_unique<CompositeImpl>(message, &defn_.Field(i), GetSeparatorList(),
                                                 v3SepField1, this, i);
        CompositeImpl& added = *c;
        composites[i] = std::move(c);
        return added;
    }
    // Puts an array in the place of field i (an array field).
    ArrayFieldImpl& AddArray(int32_t i, const MessageDefn* message = nullptr) {
        auto a = std::make_unique<ArrayFieldImpl>(message, &defn_.Field(i), GetSeparatorList(),
                                                  v3SepField1, this, i);
        ArrayFieldImpl& added = *a;
        arrays[i] = std::move(a);
        return added;
    }
    // A composite wins over an array, and both win over the plain field. An index without either
    // goes to fields.at, which throws std::out_of_range when it is out of range.
    InternalElement& At(int32_t i) {
        auto it = composites.find(i);
        if (it != composites.end()) return *it->second;
        auto array = arrays.find(i);
        if (array != arrays.end()) return *array->second;
        return *fields.at(size_t(i));
    }

    void ParseDelimited(std::u16string_view text, char16_t separator) {
        size_t start = 0;
        for (int32_t i = 0; i < int32_t(fields.size()); ++i) {
            // For "A*B" and three fields the tokens are "A", "B" and an empty one, so missing
            // fields are parsed too. Text after the last field's token is not read.
            size_t end = text.find(separator, start);
            if (end == std::u16string_view::npos) end = text.size();
            // The stream reads the caller's text in place.
            const std::u16string tokenText(text.substr(start, end - start));
            StringParserStream token(tokenText);
            At(i).ParseFrom(&token, &parseErrors);
            // Stops at the end of the text instead of going past it, since substr throws for a
            // start beyond the size.
            start = end < text.size() ? end + 1 : end;
        }
    }
    std::u16string WriteDelimited(char16_t separator) {
        std::u16string out;
        for (int32_t i = 0; i < int32_t(fields.size()); ++i) {
            if (i) out.push_back(separator);
            // The output buffer belongs to the list and is shared, so it is cleared before each
            // field; otherwise out would receive the earlier fields again.
            GetSeparatorList()->Output().clear();
            At(i).WriteField(true, GetSeparatorList());
            out += GetSeparatorList()->Output();
        }
        return out;
    }
    void ParseFixed(std::u16string_view text) {
        size_t start = 0;
        // Goes through fields directly, not through At, so added composites and arrays take no
        // part here or in WriteFixed.
        for (auto& f : fields) {
            size_t width = size_t(f->Definition()->MaxLength());
            // Widths 3 and 4 give the tokens at 0 to 2 and 3 to 6. The last token may be short,
            // but the text must reach each field's start or substr throws.
            const std::u16string tokenText(text.substr(start, width));
            StringParserStream token(tokenText);
            // A fresh map per field, dropped afterwards, so parseErrors shows nothing of a
            // fixed-width parse.
            ParseErrorMap errors;
            f->ParseFrom(&token, &errors);
            start += width;
        }
    }
    std::u16string WriteFixed() {
        GetSeparatorList()->Output().clear();
        for (auto& f : fields)
            f->WriteField(false, GetSeparatorList());
        return GetSeparatorList()->Output();
    }

    // Serves the elements made from the definition. Children appended with Add are kept apart and
    // do not appear here or in the count.
    MessageElement* GetElementAt(int32_t index) override {
        if (index < 0 || size_t(index) >= fields.size()) throw BadParameter();
        return &At(index);
    }
    int32_t GetElementCount() override { return int32_t(fields.size()); }
    int32_t GetSegmentNumber() override { return 3; }
    void BuildNumericalPath(std::string&) override {}

    const SegmentDefn* GetFieldSegmentDefn() override { return &defn_; }
    const SegmentFieldInstancesControl* GetFieldInstances() override { return overrides; }
    bool BelongsToItem() override { return belongsToItem; }
    const VariableFieldDefn* GetVariableType(InternalElement* element) override {
        // A type set by the test wins over one stored through SetVariableType; null means the
        // element has neither.
        auto it = variableTypes.find(element);
        if (it != variableTypes.end()) return it->second;
        auto owned = ownedTypes.find(element);
        return owned == ownedTypes.end() ? nullptr : owned->second.get();
    }
    void SetVariableType(InternalElement* element,
                         std::unique_ptr<VariableFieldDefn> copy) override {
        // Replacing an entry frees the old copy, so pointers GetVariableType returned for it
        // become invalid.
        ownedTypes[element] = std::move(copy);
    }
    void RemoveVariableType(InternalElement* element) override { ownedTypes.erase(element); }
    const SyntaxRuleSet* GetItemSyntaxRules() override { return itemRules; }

    // Returns the plain field even where a composite or array covers it; At gives the covering
    // element.
    FieldImplBase& F(size_t i) { return *fields.at(i); }
    std::vector<std::unique_ptr<FieldImplBase>> fields;
    std::map<int32_t, std::unique_ptr<CompositeImpl>> composites;
    std::map<int32_t, std::unique_ptr<ArrayFieldImpl>> arrays;
    const SegmentFieldInstancesControl* overrides = nullptr;
    const SyntaxRuleSet* itemRules = nullptr;
    bool belongsToItem = false;
    // The segment's variable-type table: each element's own resolved copy,
    // set by the test or kept for the elements the composites build.
    std::map<InternalElement*, const VariableFieldDefn*> variableTypes;
    std::map<InternalElement*, std::unique_ptr<VariableFieldDefn>> ownedTypes;
    // What ParseDelimited's elements reported.
    ParseErrorMap parseErrors;

private:
    const SegmentDefn& defn_;
};

} // namespace testsupport::msglib
