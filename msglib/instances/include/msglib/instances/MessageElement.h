// The public interface of every node of a message instance tree: message
// sets, messages, groups, repeats, segments, composites and fields. The
// automation layer, the field classes and the mapper's message contexts use
// elements only through it.
#pragma once

#include "msglib/instances/ElementCollection.h"
#include "msglib/instances/ValidationError.h"

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace msglib {

struct ElementMetaData;

// Node types as the automation layer reports them.
enum ENodeType : int32_t { v3Primitive = 0, v3Composite = 1, v3Repeating = 2, v3MessageSet = 3 };

struct ElementCopyLinks;

// What an element's lifetime handle points at. Besides marking the element's
// life, it links a copy made by Clone with the parent it names while the
// parent does not hold it (see InternalElement::StandApart).
struct ElementLife {
    ElementLife();
    ElementLife(const ElementLife&) = delete;
    ElementLife& operator=(const ElementLife&) = delete;
    ~ElementLife();
    std::unique_ptr<ElementCopyLinks> copyLinks;
};

class MessageElement {
public:
    // Adds an occurrence to a repeat, or a message of the named type to a set.
    virtual MessageElement* AppendElement(const char* messageType) = 0;
    virtual void RemoveAllElements() = 0;
    virtual void RemoveElementAt(int32_t index) = 0;
    // The element a path names, relative to this one.
    virtual MessageElement* GetElementByPath(const char* path) = 0;
    // The child at a flat child index.
    virtual MessageElement* GetElementAt(int32_t index) = 0;
    virtual int32_t GetElementCount() = 0;
    // Appends the findings of this subtree.
    virtual void Validate(std::list<ValidationError>& errors) = 0;
    // A deep copy owned by the caller.
    virtual MessageElement* Clone() = 0;
    virtual bool IsPresent() = 0;
    virtual void SetEmpty() = 0;
    virtual bool IsEmpty() = 0;
    virtual void SetNull() = 0;
    virtual bool IsNull() = 0;
    virtual int32_t GetNodeType() = 0;
    virtual const char* GetName() = 0;
    virtual std::string GetPath() = 0;
    // Parses text into the element; returns the first unconsumed character.
    virtual const char16_t* SetEncodedValue(const char16_t* text) = 0;
    // The element written as message text.
    virtual std::u16string GetEncodedValue() = 0;
    virtual void SetBinaryValue(const void* data, int32_t byteLength) = 0;
    virtual void SetValue(const char16_t* text) = 0;
    virtual std::u16string GetValue() = 0;
    virtual const void* GetBinaryValue(int32_t* byteLength) = 0;
    virtual ElementCollection GetElementCollection(const char* selection) = 0;
    virtual MessageElement* GetParent() = 0;
    // The flat position in the parent.
    virtual int32_t GetElementIndex() = 0;
    virtual ElementMetaData* GetMetaData() = 0;
    virtual std::u16string GetSeparatorValue(int32_t kind) = 0;
    virtual void SetSeparatorValue(int32_t kind, const char16_t* value) = 0;
    virtual int32_t GetSegmentNumber() = 0;
    virtual int32_t GetSegmentNumberInMessage() = 0;
    virtual bool GetUserData(const char16_t* key, std::u16string& out) = 0;
    virtual ~MessageElement() = default;

    // A handle that expires when this element is deleted, so that an
    // automation object over a node that a removal, a rebuild or a new parse
    // deleted can tell, instead of following a freed pointer. Made on the
    // first request; a copy of an element has a handle of its own.
    std::weak_ptr<const void> Lifetime() { return Life(); }

protected:
    // What the handle points at, made on the first request. The element alone
    // holds it, so it goes when the element goes.
    const std::shared_ptr<ElementLife>& Life() {
        if (!lifetime_.alive)
            lifetime_.alive =
                std::make_unique<std::shared_ptr<ElementLife>>(std::make_shared<ElementLife>());
        return *lifetime_.alive;
    }
    // Null until Life() is first asked.
    ElementLife* LifeIfAny() const { return lifetime_.alive ? lifetime_.alive->get() : nullptr; }

private:
    // One pointer in every element: few elements are ever asked for a
    // handle, and a tree holds elements by the million.
    struct Token {
        Token() = default;
        Token(const Token&) noexcept {}
        Token& operator=(const Token&) noexcept { return *this; }
        std::unique_ptr<std::shared_ptr<ElementLife>> alive;
    };
    Token lifetime_;
};

} // namespace msglib
