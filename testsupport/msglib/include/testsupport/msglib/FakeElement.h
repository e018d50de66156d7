// A small element tree for tests: each node plays one element class (message,
// message set, group, repeat, segment, composite, field) with the shared
// path, lookup and separator code of the library, and the definition-side
// choices (names, hidden groups, item widths) given directly.
#pragma once

#include "msglib/instances/ElementPath.h"
#include "msglib/instances/InternalElement.h"
#include "msglib/text/Exceptions.h"

#include "platform/text/text.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace testsupport::msglib {

using ::msglib::BadParameter;
using ::msglib::ElementCollection;
using ::msglib::ElementMetaData;
using ::msglib::IllegalOperation;
using ::msglib::InternalElement;
using ::msglib::MessageElement;
using ::msglib::ParseErrorMap;
using ::msglib::ParserStream;
using ::msglib::SeparatorList;
using ::msglib::ValidationError;
using enum ::msglib::ElementKind;
using enum ::msglib::ENodeType;
namespace path = ::msglib::path;

// Plays an element class by switching on the kind given at construction, which steers path text,
// lookup, node type and emptiness. Nodes form a tree through Add: a parent owns its children, and
// a child points back to its parent and knows its index. Lookups go down the tree, a node normally
// taking one step off the path and passing the rest to a child, while parent, occurrence and field
// lookups go to inherited helpers. Public data members let a test set values and force outcomes
// directly, and several of the remaining overrides just throw or return a fixed answer.
class FakeElement : public InternalElement {
public:
    FakeElement(int32_t kind, std::string name, SeparatorList* list = nullptr)
        : InternalElement(list, nullptr, 0), kind_(kind), name_(std::move(name)) {}

    // Appends a child; its index is its position among the children.
    FakeElement& Add(int32_t kind, std::string name) {
        // The child shares this node's separator list. Its index is read before the push, so the
        // first child gets 0. The vector holds pointers, so references returned earlier stay valid
        // when it grows.
        auto child = std::make_unique<FakeElement>(kind, std::move(name), separatorList_);
        child->SetInternalParent(this);
        child->SetIndex(int32_t(children_.size()));
        children_.push_back(std::move(child));
        return *children_.back();
    }
    FakeElement& Child(size_t i) { return *children_.at(i); }

    // GetElementByPath looks at this flag alone, whatever the child's kind, while IsHiddenGroup
    // also asks for a group.
    bool hidden = false;
    bool repeatField = false; // a repeat of kind 4 that is a repeating field
    bool modified = false;
    bool failSetValue = false;
    // Negative means no limit and 0 cuts every value to nothing. With 3, SetValue stores "ABCDE"
    // as "ABC".
    int32_t maxLength = -1; // a field that cuts longer values
    std::vector<int32_t> widths;
    std::u16string value;
    int32_t segmentNumber = -1;
    // When set, GetValue answers what it returns instead of `value`: a field
    // whose value is computed when asked (an equation's target).
    std::function<std::u16string()> computedValue;

    // ---- paths
    void BuildPath(std::string& path) override {
        switch (kind_) {
        case kMessageElement:
            AppendMessageStep(path);
            break;
        case kMessageSetElement:
        case kRepeatElement:
            AppendNamedStep(path, name_);
            break;
        default:
            AppendItemStep(path, name_);
            break;
        }
    }
    // Other kinds, and a repeat without repeatField, add nothing, so they leave no trace in the
    // numerical path.
    void BuildNumericalPath(std::string& path) override {
        if (kind_ == kFieldElement || kind_ == kCompositeElement)
            AppendFieldNumericalStep(path);
        else if (kind_ == kRepeatElement && repeatField)
            AppendRepeatNumericalStep(path);
    }
    MessageElement* GetElementByPath(const char* pathText) override {
        switch (kind_) {
        case kMessageSetElement:
        case kRepeatElement:
            return LookUpOccurrence(pathText);
        case kFieldElement:
            return LookUpFromField(pathText);
        default:
            break;
        }
        // Composites split a path by a rule of their own, so the kind must be known before the
        // first step is taken.
        const path::Step step =
            kind_ == kCompositeElement ? path::SplitComposite(pathText) : path::Split(pathText);
        // Without a parent the keyword is not special: it is then matched against the children's
        // names like other text.
        if (parent_ && path::IsParentKeyword(step.name)) return LookUpFromParent(step.rest);
        // Hidden groups are offered the whole path first.
        for (auto& child : children_) {
            if (!child->hidden) continue;
            try {
                // The group gets the whole path, not step.rest, because its own name is no step of
                // it. BadParameter only means "not in here" and the search goes on; another
                // exception ends the lookup. A hit here wins over a visible child of the same
                // name.
                return child->GetElementByPath(pathText);
            } catch (const BadParameter&) {
            }
        }
        for (auto& child : children_) {
            // The first child with the name decides. If the rest of the path fails inside it, the
            // exception leaves this call and later children of that name are not tried.
            if (child->hidden || !platform::text::EqualsNoCase(child->name_, step.name)) continue;
            return step.rest.empty() ? child.get() : child->GetElementByPath(step.rest.c_str());
        }
        throw BadParameter();
    }
    ElementCollection GetElementCollection(const char* selection) override {
        if (kind_ == kMessageSetElement || kind_ == kRepeatElement)
            return SelectOccurrences(selection);
        // A selection with steps left over after a filled field ends here, and the exception
        // abandons the whole collection.
        if (kind_ == kFieldElement) throw IllegalOperation();
        const path::Step step = path::Split(selection);
        ElementCollection result;
        for (auto& child : children_) {
            if (!path::IsStar(step.name) && !platform::text::EqualsNoCase(child->name_, step.name))
                continue;
            // Empty children are skipped even when asked for by name, so a selection without a
            // filled match gives an empty collection, where GetElementByPath would throw.
            if (child->IsEmpty()) continue;
            if (step.rest.empty())
                result.Add(child.get());
            else
                result.AddAll(child->GetElementCollection(step.rest.c_str()));
        }
        return result;
    }

    // ---- structure
    MessageElement* GetElementAt(int32_t index) override {
        if (index < 0 || size_t(index) >= children_.size()) throw BadParameter();
        return children_[size_t(index)].get();
    }
    int32_t GetElementCount() override { return int32_t(children_.size()); }
    int32_t GetElementKind() override { return kind_; }
    int32_t GetNodeType() override {
        switch (kind_) {
        case kFieldElement:
            return v3Primitive;
        case kRepeatElement:
            return v3Repeating;
        case kMessageSetElement:
            return v3MessageSet;
        default:
            return v3Composite;
        }
    }
    const char* GetName() override { return name_.c_str(); }
    MessageElement* GetParent() override { return parent_; }
    bool IsHiddenGroup() override { return kind_ == kGroupElement && hidden; }
    const std::vector<int32_t>* GetItemWidths() override {
        return widths.empty() ? nullptr : &widths;
    }

    // ---- values
    bool IsEmpty() override {
        // Only the stored value counts. A field with just computedValue set is empty here, so
        // GetElementCollection leaves it out although GetValue returns text. A node of another
        // kind without children is empty too.
        if (kind_ == kFieldElement) return value.empty();
        for (auto& child : children_)
            if (!child->IsEmpty()) return false;
        return true;
    }
    std::u16string GetValue() override { return computedValue ? computedValue() : value; }
    void SetValue(const char16_t* text) override {
        // Thrown before the assignment, so a refused call leaves the old value in place.
        if (failSetValue) throw IllegalOperation();
        // Copies up to the first NUL, so text must be NUL-terminated. SetValueOf skips this stop,
        // the forced failure and the length cut.
        value = text;
        if (maxLength >= 0 && value.size() > size_t(maxLength)) value.resize(size_t(maxLength));
    }
    // Keeps the whole value, NUL units included.
    void SetValueOf(std::u16string text) { value = std::move(text); }

    // ---- the message's modified flag
    bool IsModified() override {
        return kind_ == kMessageElement ? modified : InternalElement::IsModified();
    }
    void SetModified(bool flag) override {
        if (kind_ != kMessageElement) return InternalElement::SetModified(flag);
        // Setting the flag goes up through the parent first, so the messages around an embedded
        // one are marked too. Clearing it stays with this message.
        if (flag && parent_) parent_->SetModified(true);
        modified = flag;
    }

    // ---- not used by these tests
    MessageElement* AppendElement(const char*) override { throw IllegalOperation(); }
    void RemoveAllElements() override { throw IllegalOperation(); }
    void RemoveElementAt(int32_t) override { throw IllegalOperation(); }
    void Validate(std::list<ValidationError>&) override {}
    MessageElement* Clone() override { throw IllegalOperation(); }
    // Clears this node's own value and leaves its children as they are, so a parent with filled
    // children still counts as not empty.
    void SetEmpty() override { value.clear(); }
    void SetNull() override {}
    bool IsNull() override { return false; }
    const char16_t* SetEncodedValue(const char16_t* text) override { return text; }
    std::u16string GetEncodedValue() override { return value; }
    void SetBinaryValue(const void*, int32_t) override { throw IllegalOperation(); }
    ElementMetaData* GetMetaData() override { return nullptr; }
    int32_t GetSegmentNumber() override { return segmentNumber; }
    int32_t GetSegmentNumberInMessage() override { return -1; }
    bool GetUserData(const char16_t*, std::u16string&) override { return false; }
    bool IsRepeatingItem(int32_t) override { return kind_ == kRepeatElement; }
    // Reports success without reading from the stream or changing the value.
    bool ParseFrom(ParserStream*, ParseErrorMap*) override { return true; }
    int32_t CountByPath(const char*, int32_t) override { throw IllegalOperation(); }
    int32_t GetSegmentCount() override { throw IllegalOperation(); }
    int32_t GetGroupCount() override { throw IllegalOperation(); }
    int32_t GetMessageCount() override { throw IllegalOperation(); }
    InternalElement* CloneWithParent(InternalElement*) override { throw IllegalOperation(); }
    void ValidateInto(std::list<ValidationError>&, SeparatorList*) override {}

private:
    int32_t kind_;
    std::string name_;
    std::vector<std::unique_ptr<FakeElement>> children_;
};

} // namespace testsupport::msglib
