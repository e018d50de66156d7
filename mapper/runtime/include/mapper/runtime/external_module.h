// One loaded external-function module: its library handle and its published
// entries by name.
#pragma once

#include "mapper/values/external_proc_info.h"

#include <map>
#include <string>

namespace mapper::runtime {

class ExternalModule {
public:
    // Reads the module's descriptor list through its EnumProcNames export:
    // QuorException 2004 when the export is missing, 2003 when it gives no
    // list. Where two descriptors bear the same name the first one stays.
    // The descriptors stay the module's: valid until its UnInitExternals.
    ExternalModule(void* handle, std::string path);
    ExternalModule(const ExternalModule&) = delete;
    ExternalModule& operator=(const ExternalModule&) = delete;

    void* handle() const { return handle_; }
    // The file the module was loaded from.
    const std::string& path() const { return path_; }

    // The entry point published under exactly this name, or nullptr.
    void* FindEntryPoint(const std::string& name) const;

private:
    void* handle_;
    std::map<std::string, mapper::values::ExternalProcInfo*> entries_;
    std::string path_;
};

} // namespace mapper::runtime
