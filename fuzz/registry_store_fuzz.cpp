// Feeds arbitrary bytes to the registry store's parser; whatever it accepts
// must write back to a text that parses to the same tree.
#include "platform/registry/registry.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using platform::registry::StoreError;
    using platform::registry::Tree;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        Tree tree = Tree::Parse(text);
        std::string written = tree.Serialize();
        if (Tree::Parse(written).Serialize() != written) std::abort();
    } catch (const StoreError&) {
    }
    return 0;
}
