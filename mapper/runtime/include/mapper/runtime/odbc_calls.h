// The ODBC entry points the database layer calls, in one table that starts
// out pointing at the driver manager. Tests put recording or failing entries
// in it to see what the driver is asked to do.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace mapper::runtime {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "wide ODBC texts are UTF-16");

struct OdbcEntryPoints {
    SQLRETURN (*AllocHandle)(SQLSMALLINT, SQLHANDLE, SQLHANDLE*);
    SQLRETURN (*FreeHandle)(SQLSMALLINT, SQLHANDLE);
    SQLRETURN (*SetEnvAttr)(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN (*SetConnectAttr)(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER);
    SQLRETURN(*Connect)
    (SQLHDBC, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT);
    SQLRETURN (*Disconnect)(SQLHDBC);
    SQLRETURN (*EndTran)(SQLSMALLINT, SQLHANDLE, SQLSMALLINT);
    SQLRETURN (*Prepare)(SQLHSTMT, SQLWCHAR*, SQLINTEGER);
    SQLRETURN(*BindParameter)
    (SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLULEN, SQLSMALLINT,
     SQLPOINTER, SQLLEN, SQLLEN*);
    SQLRETURN (*Execute)(SQLHSTMT);
    SQLRETURN (*MoreResults)(SQLHSTMT);
    SQLRETURN(*GetDiagRec)
    (SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLWCHAR*, SQLINTEGER*, SQLWCHAR*, SQLSMALLINT,
     SQLSMALLINT*);
};

// The table in use; its entries may be replaced and put back.
OdbcEntryPoints& Odbc();
// The driver manager's own entry points.
const OdbcEntryPoints& DriverManagerEntryPoints();

} // namespace mapper::runtime
