// Process-wide state of the mapper library: the module path, the recursion
// limit, the double tolerance, the decimal-point character and the locks of
// the two process-wide collections (databases, external-function modules).
// Every library that links these sources keeps its own copy of the state.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace mapper::values {

inline constexpr int32_t kDefaultMaxRecursionDepth = 1024;

// Held by callers around each operation on the external-module collection and
// the database collection. No code holds both at once. Recursive, as the
// critical sections they stand for were.
std::recursive_mutex& ExternalModuleLock();
std::recursive_mutex& DatabaseLock();

// "" until the first class-object request sets it; later sets are ignored by
// that caller, not here.
std::u16string GetModulePath();
void SetModulePath(const std::u16string& path);

int32_t GetMaxRecursionDepth();
void SetMaxRecursionDepth(int32_t depth);

// 1e-9: two doubles closer than this count as equal in value comparisons.
double GetDoubleTolerance();

// Always '.': number texts never depend on the machine's locale.
char16_t GetDecimalPoint();

// Module start-up: reads "MaxRecursionDepth" from the key
// SOFTWARE\Qel\Velmira Mapper\Mapper Settings of HKEY_LOCAL_MACHINE in the
// registry store (1024 when the key or value is missing or unusable).
// Returns true; the library refuses to load when it returns false.
bool InitialiseModule();

} // namespace mapper::values
