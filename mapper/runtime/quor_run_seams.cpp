/*
 * Connects the runtime to databases, external modules and message targets through replaceable
 * interfaces. Binding stores a pointer that later lookups read; binding null restores the default.
 * The bound object is not owned and must stay alive while anyone may still use it. The base
 * classes do nothing or report failure, which lets them serve as defaults.
 */
#include "mapper/runtime/quor_seams.h"

#include "mapper/runtime/database_collection.h"

#include <atomic>

namespace mapper::runtime {

DatabaseCollectionSeam::~DatabaseCollectionSeam() = default;
void DatabaseCollectionSeam::EndTransactions(bool) {}
void DatabaseCollectionSeam::DisconnectAll() {}

ExternalModuleSeam::~ExternalModuleSeam() = default;
mapper::values::QuorRefValue* ExternalModuleSeam::CallFunction(const std::u16string&,
                                                               const std::string&,
                                                               mapper::values::QuorArgList&) {
    // QuorExternalFunctionCall turns this into an empty handle, not an error.
    return nullptr;
}
bool ExternalModuleSeam::CallProcedure(const std::u16string&, const std::string&,
                                       mapper::values::QuorArgList&, bool) {
    return false;
}
void ExternalModuleSeam::UnloadAll() {}

MessageTargetSeam::~MessageTargetSeam() = default;
bool MessageTargetSeam::SetEncoded(mapper::values::QuorReferent&, const std::u16string&) {
    // False makes QuorSetEncoded throw 2043.
    return false;
}

namespace {

template <class Seam> struct Binding {
    Seam fallback;
    std::atomic<Seam*> bound{nullptr};
    Seam& get() {
        // Pairs with the release store in the setters, so a thread that sees the pointer also sees
        // the object as it was when bound.
        Seam* s = bound.load(std::memory_order_acquire);
        return s ? *s : fallback;
    }
};

Binding<DatabaseCollectionSeam>& Databases() {
    // Built on first use, so it is ready even for callers that run during static initialisation.
    static Binding<DatabaseCollectionSeam> binding;
    return binding;
}
Binding<ExternalModuleSeam>& Modules() {
    static Binding<ExternalModuleSeam> binding;
    return binding;
}
Binding<MessageTargetSeam>& Targets() {
    static Binding<MessageTargetSeam> binding;
    return binding;
}

} // namespace

// Unless another collection is bound, the process's own database collection.
DatabaseCollectionSeam& GetDatabaseCollection() {
    // Reads the pointer itself instead of calling get(), whose default would be the do-nothing
    // fallback.
    DatabaseCollectionSeam* bound = Databases().bound.load(std::memory_order_acquire);
    return bound ? *bound : CDatabaseCollection::Instance();
}
void SetDatabaseCollection(DatabaseCollectionSeam* collection) {
    Databases().bound.store(collection, std::memory_order_release);
}
ExternalModuleSeam& GetExternalModules() {
    return Modules().get();
}
void SetExternalModules(ExternalModuleSeam* modules) {
    Modules().bound.store(modules, std::memory_order_release);
}
MessageTargetSeam& GetMessageTargets() {
    return Targets().get();
}
void SetMessageTargets(MessageTargetSeam* targets) {
    Targets().bound.store(targets, std::memory_order_release);
}

} // namespace mapper::runtime
