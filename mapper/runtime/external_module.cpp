/*
 * Indexes by name the descriptors a loaded library hands out, once at construction, so that later
 * lookups make no further call into the library.
 */
#include "mapper/runtime/external_module.h"

#include "mapper/values/quor_exception.h"
#include "mapper/values/system_calls.h"

namespace mapper::runtime {

using mapper::values::EnumProcNamesEntry;
using mapper::values::ExternalProcList;
using mapper::values::QuorException;

ExternalModule::ExternalModule(void* handle, std::string path)
    : handle_(handle), path_(std::move(path)) {
    // The handle is only borrowed: when a throw below ends construction, nothing here releases the
    // library, so that stays with the caller.
    auto enumerate = reinterpret_cast<EnumProcNamesEntry>(
        mapper::values::GetProcAddress(handle, mapper::values::kEnumProcNames));
    if (!enumerate)
        throw QuorException(2004, u"Could not find Standard Function EnumProcNames",
                            mapper::values::ES_Error);
    ExternalProcList* list = nullptr;
    try {
        list = enumerate();
    } catch (...) {
        // A module that fails to hand out its list has none to offer.
        list = nullptr;
    }
    if (!list)
        throw QuorException(2003, u"Could not Enumerate Procedure Names", mapper::values::ES_Error);
    for (mapper::values::ExternalProcInfo* info : *list) {
        if (info) entries_.emplace(info->name, info); // the first of a name stays
    }
}

void* ExternalModule::FindEntryPoint(const std::string& name) const {
    auto it = entries_.find(name);
    // The address is read from the module's own descriptor at each lookup, not copied beforehand,
    // so no lookup may follow the module's UnInitExternals.
    return it == entries_.end() ? nullptr : it->second->entryPoint;
}

} // namespace mapper::runtime
