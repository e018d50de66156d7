#include "LoadBudget.h"

#include "DefinitionFormat.h"
#include "msglib/text/Exceptions.h"

#include <algorithm>
#include <limits>

namespace msglib {

uint64_t LoadBudget::LimitFor(uint64_t fileSize) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    uint64_t scaled =
        fileSize > kMax / kLoadMemoryPerFileByte ? kMax : fileSize * kLoadMemoryPerFileByte;
    return std::max(kLoadMemoryFloor, scaled);
}

void LoadBudget::Charge(uint64_t count, uint64_t bytesEach) {
    if (count == 0) return;
    // Counted without overflow: a count that cannot fit is over any limit.
    if (bytesEach != 0 && count > (limit_ - used_) / bytesEach)
        throw InvalidFile(loadtext::kUnexpectedError);
    used_ += count * bytesEach;
}

} // namespace msglib
