/*
 * Holds the ODBC connections of a loaded program, one record per database name, with helpers that
 * check SQL names and word driver errors. LoadDatabaseDescriptions parses the program's database
 * sections into records; GetConnection opens a record's connection on first request and then
 * reuses it. Callers flag a database with MarkUsed, and EndTransactions later commits or rolls
 * back the flagged ones and clears the flags. Dropping a record closes its connection. The
 * collection's methods take no lock themselves, while the free functions that fill or empty it
 * hold DatabaseLock, so code that shares it must hold that lock too.
 */
#include "mapper/runtime/database_collection.h"

#include "mapper/runtime/quor.h"
#include "mapper/values/module_state.h"
#include "platform/text/text.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
#include <vector>

namespace mapper::runtime {

// ---- ODBC entry points ------------------------------------------------------------

const OdbcEntryPoints& DriverManagerEntryPoints() {
    static const OdbcEntryPoints entries = {
        SQLAllocHandle,   SQLFreeHandle, SQLSetEnvAttr,  SQLSetConnectAttrW,
        SQLConnectW,      SQLDisconnect, SQLEndTran,     SQLPrepareW,
        SQLBindParameter, SQLExecute,    SQLMoreResults, SQLGetDiagRecW,
    };
    return entries;
}

// A mutable copy of the driver manager's table: replacing an entry here redirects the calls made
// through it, while DriverManagerEntryPoints still has the originals.
OdbcEntryPoints& Odbc() {
    static OdbcEntryPoints entries = DriverManagerEntryPoints();
    return entries;
}

namespace {

bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

SQLWCHAR* Wide(const std::u16string& text) {
    return reinterpret_cast<SQLWCHAR*>(const_cast<char16_t*>(text.c_str()));
}

// Texts go with their lengths: the driver manager's conversion for drivers
// without wide entry points reads past the end of a text given as
// NUL-terminated.
SQLSMALLINT Length(const std::u16string& text) {
    // SQLSMALLINT ends at 32767; a text of 40000 units is passed as its first 32767 instead of
    // with a negative length.
    return SQLSMALLINT(std::min<size_t>(text.size(), SHRT_MAX));
}

void Wipe(std::u16string& text) {
    OPENSSL_cleanse(text.data(), text.size() * sizeof(char16_t));
    text.clear();
}

} // namespace

// ---- records and the collection ---------------------------------------------------

CDatabaseConnection::CDatabaseConnection(const std::u16string& name,
                                         std::unique_ptr<CDatabasePCF> d)
    : databaseName(name), description(std::move(d)) {}

CDatabaseConnection::~CDatabaseConnection() {
    if (connection) {
        // A transaction left open goes as it would with a dropped connection;
        // ending it first lets the driver close the connection cleanly.
        bool commitAll = false;
        int32_t timeout = 0;
        if (description) description->GetConnectOptions(commitAll, timeout);
        // Without commitAll the connection stayed in autocommit and has nothing open. ODBC refuses
        // to disconnect inside an open transaction, and the connection handle must be freed before
        // its environment.
        if (commitAll) Odbc().EndTran(SQL_HANDLE_DBC, connection, SQL_ROLLBACK);
        Odbc().Disconnect(connection);
        Odbc().FreeHandle(SQL_HANDLE_DBC, connection);
    }
    if (environment) Odbc().FreeHandle(SQL_HANDLE_ENV, environment);
}

CDatabaseCollection::CDatabaseCollection() = default;
CDatabaseCollection::~CDatabaseCollection() = default;

namespace {

// Deliberately not destroyed by static destruction: connections are closed
// by ShutdownDatabaseCollection while the driver manager is still usable, not
// in an unknown order. A library that is unloaded frees it itself
// (ReleaseDatabaseCollection).
CDatabaseCollection*& InstancePointer() {
    // The initialiser runs only once: after ReleaseDatabaseCollection has set the pointer to null
    // no new collection appears, so Instance must not be called again.
    static CDatabaseCollection* instance = new CDatabaseCollection;
    return instance;
}

} // namespace

CDatabaseCollection& CDatabaseCollection::Instance() {
    return *InstancePointer();
}

bool CDatabaseCollection::AddDatabase(const std::u16string& name,
                                      std::unique_ptr<CDatabasePCF>& description) {
    // For a name already present the first record stays and the caller keeps its description; on
    // success the caller's pointer is left empty.
    if (records_.count(name)) return false;
    records_.emplace(name, std::make_shared<CDatabaseConnection>(name, std::move(description)));
    return true;
}

std::shared_ptr<CDatabaseConnection>
CDatabaseCollection::GetRecord(const std::u16string& name) const {
    auto it = records_.find(name);
    return it == records_.end() ? nullptr : it->second;
}

// Opens the connection unless the record already has one. The handles go into the record only
// after a successful connect; each failure exit frees what was allocated, so a later call starts
// from nothing.
bool CDatabaseCollection::Connect(CDatabaseConnection& record) {
    if (record.connection) return true;
    const OdbcEntryPoints& odbc = Odbc();
    SQLHANDLE environment = nullptr;
    if (!Succeeded(odbc.AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) return false;
    // The ODBC version has to be declared before a connection handle can be allocated from the
    // environment.
    if (!Succeeded(odbc.SetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                                   reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))) {
        odbc.FreeHandle(SQL_HANDLE_ENV, environment);
        return false;
    }
    SQLHANDLE connection = nullptr;
    if (!Succeeded(odbc.AllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
        odbc.FreeHandle(SQL_HANDLE_ENV, environment);
        return false;
    }
    bool commitAll = false;
    int32_t loginTimeout = 5;
    record.description->GetConnectOptions(commitAll, loginTimeout);
    // The login timeout acts on the connect call, so it must be set before it. The result is
    // ignored: a driver that rejects the attribute still gets its connection attempt.
    odbc.SetConnectAttr(connection, SQL_ATTR_LOGIN_TIMEOUT,
                        reinterpret_cast<SQLPOINTER>(intptr_t(loginTimeout)), 0);
    std::u16string user, password;
    record.description->GetLogin(user, password);
    const SQLRETURN rc =
        odbc.Connect(connection, Wide(record.databaseName), Length(record.databaseName), Wide(user),
                     Length(user), Wide(password), Length(password));
    Wipe(password);
    if (!Succeeded(rc)) {
        odbc.FreeHandle(SQL_HANDLE_DBC, connection);
        odbc.FreeHandle(SQL_HANDLE_ENV, environment);
        return false;
    }
    // ODBC connections start in autocommit mode; switching it off keeps work pending until
    // EndTransactions decides.
    if (commitAll)
        odbc.SetConnectAttr(connection, SQL_ATTR_AUTOCOMMIT,
                            reinterpret_cast<SQLPOINTER>(uintptr_t(SQL_AUTOCOMMIT_OFF)), 0);
    record.connection = connection;
    record.environment = environment;
    return true;
}

// Null means either an unknown name or a failed connect. The handle belongs to the record and must
// not be freed by the caller.
SQLHDBC CDatabaseCollection::GetConnection(const std::u16string& name) {
    auto record = GetRecord(name);
    if (!record || !Connect(*record)) return nullptr;
    return record->connection;
}

CDatabasePCF* CDatabaseCollection::GetDescription(const std::u16string& name) const {
    auto record = GetRecord(name);
    return record ? record->description.get() : nullptr;
}

void CDatabaseCollection::MarkUsed(const std::u16string& name) {
    if (auto record = GetRecord(name)) record->used = true;
}

void CDatabaseCollection::EndTransactions(bool commit) {
    for (auto& [name, record] : records_) {
        bool commitAll = false;
        int32_t timeout = 0;
        record->description->GetConnectOptions(commitAll, timeout);
        if (commitAll && record->used && record->connection)
            Odbc().EndTran(SQL_HANDLE_DBC, record->connection, commit ? SQL_COMMIT : SQL_ROLLBACK);
    }
    // Cleared for each record, also those in autocommit, so the next round starts with nothing
    // marked.
    for (auto& [name, record] : records_)
        record->used = false;
}

void CDatabaseCollection::DisconnectAll() {
    // The closing happens in the record's destructor; a record still held through GetRecord closes
    // when its last holder lets go.
    records_.clear();
}

void ShutdownDatabaseCollection() {
    std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
    CDatabaseCollection::Instance().DisconnectAll();
}

void ReleaseDatabaseCollection() {
    std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
    CDatabaseCollection*& instance = InstancePointer();
    if (instance == nullptr) return;
    instance->DisconnectAll();
    delete instance;
    instance = nullptr;
}

// A name without a section, or whose section does not parse, is skipped and the others still load.
// The lock is taken per record, after parsing.
void LoadDatabaseDescriptions(Quor& program) {
    std::vector<std::u16string> names;
    if (!program.collectDatabaseNames(names)) return;
    for (const std::u16string& name : names) {
        int32_t length = 0;
        mapper::values::QuorInputFile* in =
            program.findSection(platform::text::Utf16ToUtf8(name), length);
        if (!in) continue;
        auto description = std::make_unique<CDatabasePCF>();
        if (!description->Load(*in, length)) continue;
        std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
        CDatabaseCollection::Instance().AddDatabase(name, description);
    }
}

// ---- names and diagnostics ----------------------------------------------------------

namespace {

bool IdentifierChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'$' || c == u'#' || c == u'@';
}

} // namespace

// Accepts one to three parts joined by dots, each bare or in double quotes or brackets. For
// dbo.GetRate the loop takes dbo, steps over the dot, takes GetRate and stops at the end of the
// name. The name a. fails because nothing follows the dot, a.b.c.d fails at the fourth part, and
// an empty name fails at once.
bool IsSqlIdentifier(const std::u16string& name) {
    size_t i = 0;
    int parts = 0;
    for (;;) {
        if (i >= name.size()) return false;
        if (name[i] == u'"' || name[i] == u'[') {
            const char16_t close = name[i] == u'"' ? u'"' : u']';
            // The first closing character ends the part: a doubled one is not an escape, so [a]]b]
            // is rejected, while [a.b] is a single part.
            const size_t end = name.find(close, i + 1);
            if (end == std::u16string::npos || end == i + 1) return false;
            for (size_t k = i + 1; k < end; ++k)
                if (name[k] < 0x20) return false;
            i = end + 1;
        } else {
            const size_t start = i;
            while (i < name.size() && IdentifierChar(name[i]))
                ++i;
            if (i == start) return false;
        }
        if (++parts > 3) return false;
        if (i == name.size()) return true;
        if (name[i] != u'.') return false;
        ++i;
    }
}

// Strips the leading bracketed source names and appends the SQLSTATE: [Manager][Driver] Login
// failed with state 28000 becomes Login failed [28000]. A bracket that is never closed is kept as
// message text.
std::u16string CleanDriverMessage(std::u16string message, const std::u16string& state) {
    auto white = [](char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == u'\t'; };
    size_t start = 0;
    while (start < message.size() && white(message[start]))
        ++start;
    message.erase(0, start);
    while (!message.empty() && message[0] == u'[') {
        const size_t close = message.find(u']');
        if (close == std::u16string::npos) break;
        size_t next = close + 1;
        while (next < message.size() && white(message[next]))
            ++next;
        message.erase(0, next);
    }
    if (!state.empty()) message += u" [" + state + u"]";
    return message;
}

// Reads the first diagnostic record for SQL_SUCCESS_WITH_INFO and SQL_ERROR; other results get a
// fixed text. Call it before any further ODBC call on the same handle, since that call discards
// the records.
std::u16string DiagnosticText(SQLRETURN result, SQLSMALLINT handleType, SQLHANDLE handle) {
    switch (result) {
    case SQL_SUCCESS:
        return u"";
    case SQL_SUCCESS_WITH_INFO:
    case SQL_ERROR: {
        constexpr SQLSMALLINT kMessageRoom = 1024;
        SQLWCHAR state[6] = {};
        SQLWCHAR message[kMessageRoom + 1] = {};
        SQLINTEGER native = 0;
        SQLSMALLINT length = 0;
        const SQLRETURN rc = Odbc().GetDiagRec(handleType, handle, 1, state, &native, message,
                                               kMessageRoom + 1, &length);
        if (!Succeeded(rc))
            return u"No error message available, message could not be retrieved from ODBC";
        std::u16string text(reinterpret_cast<const char16_t*>(message));
        if (text.size() > kMessageRoom) text.resize(kMessageRoom);
        return CleanDriverMessage(text, std::u16string(reinterpret_cast<const char16_t*>(state)));
    }
    case SQL_STILL_EXECUTING:
        return u"Stored procedure is still being executed";
    case SQL_NEED_DATA:
        return u"ODBC driver is requesting more data";
    case SQL_NO_DATA:
        return u"An update or delete affected no rows";
    case SQL_INVALID_HANDLE:
        return u"Database connection has become invalid";
    default:
        return u"Unrecognised database error";
    }
}

} // namespace mapper::runtime
