// Deterministic sample inputs for compression tests and benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport::brevant {

// Text shaped like the claim files the archive packs: fixed-width and
// delimited records of names, identifiers, dates, codes and amounts with
// CR LF line ends. The same seed gives the same text.
std::string MakeClaimLikeText(size_t size, uint32_t seed = 1);

// Uniformly random bytes (xorshift); the same seed gives the same bytes.
std::string MakeRandomBytes(size_t size, uint32_t seed = 1);

} // namespace testsupport::brevant
