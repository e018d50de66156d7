// Process-wide state of the mapper library: the module path, the recursion
// limit, the double tolerance, the decimal-point character and the locks of
// the two process-wide collections (databases, external-function modules).
// Every library that links these sources keeps its own copy of the state.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

namespace mapper::values {

// The mapper's own settings, a key of HKEY_LOCAL_MACHINE: the recursion
// limit, the login key to the databases' passwords, the namespaces of
// mapping files. Mapping programs never read it (GetRegString refuses it).
inline constexpr char16_t kMapperSettingsKey[] = u"SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings";

inline constexpr int32_t kDefaultMaxRecursionDepth = 1024;
// The deepest procedure nesting a setting may ask for. Every level of the
// mapping language runs on the calling thread's stack, typically 8 MiB on
// Linux (the main thread's default limit, and what new threads get): 2048
// levels leave each 4 KiB, four times what a level of the default 1024 could
// use in a 1 MiB stack, room for 64-bit frames and sanitizer builds. A
// deeper setting would turn runaway recursion into a stack overflow instead
// of the mapper's own error.
inline constexpr int32_t kMaxRecursionDepthCeiling = 2048;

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
// registry store (1024 when the key or value is missing or unusable; a value
// below 1 or above kMaxRecursionDepthCeiling is logged and replaced by 1024).
// Returns true; the library refuses to load when it returns false.
bool InitialiseModule();

} // namespace mapper::values
