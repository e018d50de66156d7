// The process's external-function modules: finds a module by the name a
// mapping program declares, loads and initialises it once, and calls its
// entries. Callers hold ExternalModuleLock() around every operation.
//
// Modules load only by bare name from configured directories: the mapper's
// own directory (while its module path is known), then every directory
// listed under HKEY_LOCAL_MACHINE\SOFTWARE\Qel\Velmira Mapper\ExternalDll and
// then under HKEY_LOCAL_MACHINE\SOFTWARE\Ulmor\Velmira Mapper\ExternalDll in
// the registry store. The system's default library search is never used, so
// the current directory and the loader's paths cannot supply a module.
#pragma once

#include "mapper/runtime/external_module.h"
#include "mapper/runtime/quor_seams.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace mapper::runtime {

// The file name a declared module name loads from: a trailing ".dll" (any
// case) dropped, "lib" put before and ".so" after, so "Helvix" and
// "Helvix.dll" are both "libHelvix.so", which a directory holding
// libhelvix.so supplies (files are found ignoring case). nullopt for a name
// that is not a bare name: empty, "." or "..", or holding '/', '\' or NUL.
std::optional<std::string> ExternalModuleFileName(const std::u16string& moduleName);

class CDllCollection : public ExternalModuleSeam {
public:
    CDllCollection() = default;
    CDllCollection(const CDllCollection&) = delete;
    CDllCollection& operator=(const CDllCollection&) = delete;
    // Unloads what is still loaded.
    ~CDllCollection() override;

    // The module for the declared name, loaded and initialised on first use
    // and cached under exactly that spelling. Throws QuorException 2011 (not
    // found or refused), 2038 (no InitExternals), 2004 or 2003 (no
    // descriptor list); a failed load is not cached and leaves nothing
    // loaded.
    ExternalModule* GetModule(const std::u16string& moduleName);

    // The entry's result, owned by the caller. 2009 when the module publishes
    // no entry of that name; 2010 when the entry throws.
    mapper::values::QuorRefValue* CallFunction(const std::u16string& moduleName,
                                               const std::string& entry,
                                               mapper::values::QuorArgList& arguments) override;
    // 2006 when the module publishes no entry of that name; 2007 when the
    // entry throws.
    bool CallProcedure(const std::u16string& moduleName, const std::string& entry,
                       mapper::values::QuorArgList& arguments, bool flag) override;

    // In ascending order of name: calls the module's UnInitExternals when it
    // has one and releases the library; then forgets every module.
    void UnloadAll() override;

    size_t moduleCount() const { return modules_.size(); }

private:
    std::map<std::u16string, std::unique_ptr<ExternalModule>> modules_;
};

// The process's collection. It unloads its modules when the process ends,
// without taking the lock: no other thread calls then.
CDllCollection& ProcessDllCollection();

} // namespace mapper::runtime
