// The contract between the mapper and an external-function module: the
// descriptor a module publishes for each of its functions, the list that
// holds them and the signatures of the module's exports. Both sides are
// built from this header, so the layout below is shared across the library
// boundary and must not change.
#pragma once

#include "mapper/values/quor_referent.h"

#include <string>
#include <vector>

namespace mapper::values {

// One published function of a module.
struct ExternalProcInfo {
    // The name the mapper finds the entry by: the export's own name.
    std::string name;
    // One sentence for tools that list a module's functions.
    std::string description;
    // "string", "int", "double" or "boolean": the inputs in call order, then
    // the result.
    std::vector<std::string> parameterTypes;
    // One text per entry of parameterTypes, in the same order.
    std::vector<std::string> parameterDescriptions;
    // The export itself (an ExternalFunctionEntry or ExternalProcedureEntry).
    void* entryPoint = nullptr;
};

// The module's descriptor list; it owns the descriptors.
using ExternalProcList = std::vector<ExternalProcInfo*>;

// A function: reads the arguments and returns a new value cell that the
// caller owns and deletes before the module is released (or null).
using ExternalFunctionEntry = QuorRefValue* (*)(QuorArgList* arguments);
// A procedure: `flag` is passed through from the calling statement.
using ExternalProcedureEntry = bool (*)(QuorArgList* arguments, bool flag);

// The three management exports, looked up by these names.
using InitExternalsEntry = bool (*)();
using EnumProcNamesEntry = ExternalProcList* (*)();
using UnInitExternalsEntry = bool (*)();
inline constexpr const char* kInitExternals = "InitExternals";
inline constexpr const char* kEnumProcNames = "EnumProcNames";
inline constexpr const char* kUnInitExternals = "UnInitExternals";

} // namespace mapper::values
