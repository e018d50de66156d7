/*
 * Gives bounds-checked access to a list of element pointers and appends one list to another.
 */
#include "msglib/instances/ElementCollection.h"

#include "msglib/text/Exceptions.h"

namespace msglib {

MessageElement* ElementCollection::GetElementAt(int32_t index) const {
    if (index < 0 || index >= GetElementCount()) throw BadParameter();
    return elements_[size_t(index)];
}

// Duplicates are kept, so adding a collection to itself doubles it.
void ElementCollection::AddAll(const ElementCollection& other) {
    // Copy first: `other` may be this collection.
    std::vector<MessageElement*> added = other.elements_;
    elements_.insert(elements_.end(), added.begin(), added.end());
}

} // namespace msglib
