// A list of elements that a selection names, in the order they were visited.
// It does not own the elements: they stay in their tree, and a collection is
// valid only while that tree is unchanged.
#pragma once

#include <cstdint>
#include <vector>

namespace msglib {

class MessageElement;

class ElementCollection {
public:
    ElementCollection() = default;
    ElementCollection(const ElementCollection&) = default;
    ElementCollection& operator=(const ElementCollection&) = default;
    virtual ~ElementCollection() = default;

    int32_t GetElementCount() const { return int32_t(elements_.size()); }
    // BadParameter outside 0 to count-1.
    MessageElement* GetElementAt(int32_t index) const;
    void Add(MessageElement* element) { elements_.push_back(element); }
    void AddAll(const ElementCollection& other);

private:
    std::vector<MessageElement*> elements_;
};

} // namespace msglib
