/*
 * Identifies an item by name, index and type, and stores the three in a file in one fixed order
 * that read and write share.
 */
#include "mapper/values/quor_moniker.h"

#include "mapper/values/quor_file.h"

namespace mapper::values {

QuorMoniker::QuorMoniker() = default;
QuorMoniker::QuorMoniker(std::string name, int32_t index, int32_t type)
    : name_(std::move(name)), index_(index), type_(type) {}
QuorMoniker::QuorMoniker(std::string name, int32_t type) : name_(std::move(name)), type_(type) {}
QuorMoniker::QuorMoniker(int32_t index, int32_t type)
    : name_("NO-NAME"), index_(index), type_(type) {}
QuorMoniker::~QuorMoniker() = default;

std::string QuorMoniker::getName() const {
    // The index-only constructor sets this placeholder, so index 7 shows as "#7".
    if (name_ == "NO-NAME") return "#" + std::to_string(index_);
    return name_;
}

bool QuorMoniker::read(QuorInputFile& in) {
    // Stops at the first failure; fields read before it have already been replaced.
    return in.readString(name_) && in.readInt(index_) && in.readInt(type_);
}

bool QuorMoniker::write(QuorOutputFile& out) const {
    return out.writeString(name_) && out.writeInt(index_) && out.writeInt(type_);
}

} // namespace mapper::values
