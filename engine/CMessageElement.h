// The automation object over one node of a message tree. An object made by
// CreateMessage, Parse or Clone owns its tree and deletes it on its final
// release; it holds the factory that made the message, and so the definition
// the tree refers into. Every other element object holds the owning object of
// its tree. An object whose node was deleted (removed from its message, or
// rebuilt) or whose definition a new load replaced answers every member with
// E_POINTER and error information saying why.
#pragma once

#include "engine/Velmira3Engine.h"

#include <cstdint>
#include <memory>

namespace engine {

// What a message tree needs of the factory that made it: a counted reference
// that keeps the factory, and with it the loaded definition, in memory; and
// the factory's count of loads, which tells whether the definition the tree
// was made from is still the loaded one.
struct DefinitionHold {
    ComPtr<IUnknown> factory;
    std::shared_ptr<const uint64_t> loads;
    uint64_t load = 0;

    bool Replaced() const { return loads != nullptr && *loads != load; }
};

// A new owning element object over the root `element` in *out; the object
// takes the element, which is deleted should the object not be made. A null
// element gives S_OK and a null object.
HRESULT NewMessageObject(msglib::MessageElement* element, DefinitionHold hold,
                         IMessageElement** out);

// A new element object over `element`, a node of the tree that the element
// object `owner` belongs to; `lifetime` is the node's handle, taken while the
// node was known to live. A node deleted since gives E_POINTER.
HRESULT NewChildElementObject(IMessageElement* owner, msglib::MessageElement* element,
                              std::weak_ptr<const void> lifetime, IMessageElement** out);

// E_POINTER with error information when the element object `element` can no
// longer be used (its node deleted, its definition replaced), else S_OK.
HRESULT CheckElementObject(IMessageElement* element, REFCLSID coclass, REFIID iid);

} // namespace engine
