// The process-wide database collection: one connection record and one
// database description per database name. It connects on first use, ends
// transactions and disconnects. Callers hold DatabaseLock() around every
// operation; a stored-procedure call keeps the record it uses alive, so that
// a disconnect from another thread cannot free the connection under it.
#pragma once

#include "mapper/runtime/database_pcf.h"
#include "mapper/runtime/odbc_calls.h"
#include "mapper/runtime/quor_seams.h"

#include <map>
#include <memory>
#include <string>

namespace mapper::runtime {

class Quor;

// One database: its name (also the ODBC data source name), its connection
// while connected and its description. Disconnects when the last user lets
// go of it.
struct CDatabaseConnection {
    explicit CDatabaseConnection(const std::u16string& name,
                                 std::unique_ptr<CDatabasePCF> description);
    ~CDatabaseConnection();
    CDatabaseConnection(const CDatabaseConnection&) = delete;
    CDatabaseConnection& operator=(const CDatabaseConnection&) = delete;

    std::u16string databaseName;
    SQLHDBC connection = nullptr;
    SQLHENV environment = nullptr;
    std::unique_ptr<CDatabasePCF> description;
    bool used = false;
};

class CDatabaseCollection : public DatabaseCollectionSeam {
public:
    CDatabaseCollection();
    ~CDatabaseCollection() override;

    // The one collection of the process. It is never destroyed by static
    // destruction; ShutdownDatabaseCollection closes its connections.
    static CDatabaseCollection& Instance();

    // False when the name is present already; the description then stays
    // with the caller.
    bool AddDatabase(const std::u16string& name, std::unique_ptr<CDatabasePCF>& description);
    // The record of that name, or null.
    std::shared_ptr<CDatabaseConnection> GetRecord(const std::u16string& name) const;
    // Connects the record when it is not connected; false when the attempt
    // fails (the next call tries again).
    bool Connect(CDatabaseConnection& record);
    // The connection, connecting first; null when the name is unknown or the
    // connection fails.
    SQLHDBC GetConnection(const std::u16string& name);
    CDatabasePCF* GetDescription(const std::u16string& name) const;
    void MarkUsed(const std::u16string& name);
    // Commits (true) or rolls back the transactions of the databases with
    // "CommitAll" used since the last call, then clears every used flag.
    void EndTransactions(bool commit) override;
    // Forgets every record; a record a call still uses disconnects when that
    // call lets go of it.
    void DisconnectAll() override;
    size_t GetCount() const { return records_.size(); }

private:
    std::map<std::u16string, std::shared_ptr<CDatabaseConnection>> records_;
};

// Closes every connection of the process's collection; called when the
// mapper library is unloaded (and by programs that end using it).
void ShutdownDatabaseCollection();
// Closes every connection and frees the process's collection, for a library
// that is being unloaded: nothing may use the collection afterwards.
void ReleaseDatabaseCollection();

// The last step of loading a program: reads the description of each database
// its stored-procedure functions name from the section of that name and
// registers it with the process's collection.
void LoadDatabaseDescriptions(Quor& program);

// Whether the text is a procedure name fit for a call text: one to three
// dot-separated parts, each of letters, digits, "_", "$", "#" and "@", or
// quoted with "..." or [...].
bool IsSqlIdentifier(const std::u16string& name);

// The text for an ODBC result code of a statement (or other handle): a
// driver's first diagnostic record cleaned of its "[...]" prefixes, with the
// SQLSTATE appended, or a fixed text for the code.
std::u16string DiagnosticText(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle);
// The cleaning of a driver message: leading blanks and line breaks and the
// "[Vendor][Driver]" prefixes go, " [SQLSTATE]" is appended when there is one.
std::u16string CleanDriverMessage(std::u16string message, const std::u16string& state);

} // namespace mapper::runtime
