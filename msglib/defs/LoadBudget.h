// The memory one definition load may build, counted over the whole file: the
// records it allocates, the lookahead automata of all its messages and the
// rule sets its items inherit. A definition file is outside input; a few
// kilobytes of it must not make a load take gigabytes, and one file's records
// are counted together however its messages share them out.
#pragma once

#include <cstdint>

namespace msglib {

class LoadBudget {
public:
    // The budget of a file of `fileSize` bytes: kLoadMemoryPerFileByte bytes
    // per byte of the file, never less than kLoadMemoryFloor
    // (DefinitionFormat.h).
    static uint64_t LimitFor(uint64_t fileSize);

    explicit LoadBudget(uint64_t limit) : limit_(limit) {}

    // Counts `count` records of `bytesEach` bytes each, before they are
    // allocated. A load that would go past its limit fails with the generic
    // load error and nothing is allocated for them.
    void Charge(uint64_t count, uint64_t bytesEach);

    uint64_t Used() const { return used_; }
    uint64_t Limit() const { return limit_; }

private:
    uint64_t limit_;
    uint64_t used_ = 0;
};

} // namespace msglib
