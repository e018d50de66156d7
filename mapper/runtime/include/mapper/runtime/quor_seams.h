// The process-wide services a running mapping program reaches beyond its own
// tree: the database collection (transactions and connections), the
// external-function modules and the message-side targets of set-encoded
// statements. Each is a small interface with a do-nothing default; the
// libraries that provide the real collections bind their own instance, and
// tests bind recorders.
#pragma once

#include "mapper/values/quor_referent.h"

#include <string>

namespace mapper::runtime {

// The database collection. Callers hold DatabaseLock() around every call.
class DatabaseCollectionSeam {
public:
    virtual ~DatabaseCollectionSeam();
    // Ends the open transactions: commits when `commit` is true, rolls back
    // otherwise.
    virtual void EndTransactions(bool commit);
    // Closes every connection and forgets every database description.
    virtual void DisconnectAll();
};

// The external-function modules. Callers hold ExternalModuleLock() around
// every call.
class ExternalModuleSeam {
public:
    virtual ~ExternalModuleSeam();
    // The entry's result; ownership passes to the caller; may be null.
    virtual mapper::values::QuorRefValue* CallFunction(const std::u16string& module,
                                                       const std::string& entry,
                                                       mapper::values::QuorArgList& arguments);
    // The entry's boolean result; `flag` comes from the calling statement.
    virtual bool CallProcedure(const std::u16string& module, const std::string& entry,
                               mapper::values::QuorArgList& arguments, bool flag);
    virtual void UnloadAll();
};

// The message-side targets a set-encoded statement can write text into.
class MessageTargetSeam {
public:
    virtual ~MessageTargetSeam();
    // Parses the text into the target when it is a message-side field value,
    // target context or target collection, and returns true; false for any
    // other referent.
    virtual bool SetEncoded(mapper::values::QuorReferent& target, const std::u16string& text);
};

// The bound instances; the do-nothing default until one is bound. Binding
// null restores the default. The caller keeps the bound object alive.
DatabaseCollectionSeam& GetDatabaseCollection();
void SetDatabaseCollection(DatabaseCollectionSeam* collection);
ExternalModuleSeam& GetExternalModules();
void SetExternalModules(ExternalModuleSeam* modules);
MessageTargetSeam& GetMessageTargets();
void SetMessageTargets(MessageTargetSeam* targets);

} // namespace mapper::runtime
