// Stored-procedure calls against the test cluster's database "quortest"
// (testsupport/pgsql) and SQLite's ODBC driver: what the driver is asked and
// answers (through the ODBC entry table), the bounds of a call, connection
// failures and their retry, and a disconnect while another thread is inside
// a call.
#include "mapper/runtime/database_collection.h"
#include "mapper/runtime/quor.h"
#include "mapper/runtime/quor_frames.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "platform/text/text.h"
#include "testsupport/common/temp_dir.h"
#include "testsupport/quor/assembler.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace mapper::runtime;
using mapper::values::QuorException;

namespace {

// SQLite's driver opens unixODBC's configuration library itself and closes it
// again when a connection fails, which unmaps it while the entries it parsed
// are still allocated: a leak report then names no library, and the
// suppression of that library's own leaks cannot match. Held open for the
// whole process, the library stays mapped.
const bool kConfigurationLibraryHeld =
    dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_NODELETE) != nullptr;

const char* const kPassword = "Quor-db-15";

std::string StateDir() {
    const char* state = std::getenv("CORVIX_POSTGRES_STATE");
    if (!state) throw std::runtime_error("CORVIX_POSTGRES_STATE is not set");
    return state;
}

// A connection of the test's own, beside the mapper's.
class Session {
public:
    Session() {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        std::string text = std::string("DSN=quortest;UID=quor;PWD=") + kPassword;
        const SQLRETURN rc =
            SQLDriverConnect(dbc_, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS,
                             nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(rc)) throw std::runtime_error("the test cannot connect");
    }
    ~Session() {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    // The first column of the first row, or "" when there is none.
    std::string Query(const std::string& sql) {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt);
        std::string text = sql;
        std::string result;
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS))) {
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            throw std::runtime_error("query failed: " + sql);
        }
        SQLSMALLINT columns = 0;
        SQLNumResultCols(stmt, &columns);
        if (columns > 0 && SQL_SUCCEEDED(SQLFetch(stmt))) {
            char buffer[256] = {};
            SQLLEN length = 0;
            SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &length);
            if (length > 0) result = buffer;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return result;
    }

private:
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
};

// A program whose entry "mainIn" runs `body`; the database "quortest" (or
// `database`) describes `procedures`, and `declarations` declares them.
std::string Program(const std::string& body, const std::string& procedures,
                    const std::string& declarations, const std::string& database = "quortest",
                    const std::string& login = "(attr \"UserName\" \"quor\") "
                                               "(attr \"Password\" \"Quor-db-15\")") {
    return "(quorfile (version 1 6) (kinds 0 0) (pairs (pair \"In\" \"Out\")) (doctype -1 \"\" "
           "\"\")\n(section \"" +
           database + "\" (database " + login + " " + procedures +
           "))\n(declarations\n"
           "(entry \"mainIn\" (procedure \"mainIn\" 6 (texts) (params (m \"source\" 0 2) (m "
           "\"target\" 1 2))\n" +
           body + "))\n" + declarations + "))";
}

std::string Local(int i) {
    return "(var (m \"LOCAL\" " + std::to_string(i + 2) + " 1))";
}

class Runner {
public:
    explicit Runner(const std::string& source) {
        const std::string path = dir_ / "program.qf";
        std::ofstream(path, std::ios::binary) << testsupport::quor::Assemble(source);
        if (!program_.load(std::u16string(path.begin(), path.end())))
            throw std::runtime_error("the program does not load");
    }
    // Runs "mainIn"; the log and the recorded errors as text, one per line,
    // and the error that stopped the run, if any.
    std::string Run() {
        QuorTargetOffsetContext source("Source", 0);
        QuorTargetOffsetContext target("Target", 0);
        std::string out;
        try {
            program_.run(&source, &target, "In");
        } catch (const QuorException& e) {
            out += "stopped " + std::to_string(e.getErrorNumber()) + "\n";
        }
        out += platform::text::Utf16ToUtf8(program_.getRunState().getLog());
        for (int i = 0; i < program_.getRunState().getErrorCount(); ++i) {
            const QuorException& e = program_.getRunState().getError(i);
            out += std::to_string(e.getErrorNumber()) + " " + std::to_string(e.getSeverity()) +
                   ": " + platform::text::Utf16ToUtf8(e.getMessage()) + "\n";
        }
        return out;
    }

private:
    testsupport::common::TempDir dir_;
    Quor program_;
};

const std::string kAddOne =
    "(procedure (attr \"Name\" \"add_one\") (attr \"MapperName\" \"addOne\") (attr \"Type\" "
    "\"2\") (parameter (attr \"MapperName\" \"n\") (attr \"Datatype\" \"4\") "
    "(attr \"MapperDatatype\" \"1\") (attr \"Nullable\" \"1\")))";
const std::string kAddOneDecl =
    "(entry \"addOne\" (sprocfunction \"addOne\" \"quortest\" \"add_one\" (params (m \"n\" 0 "
    "1))))\n";

// Replaces entries of the ODBC table for one test and puts them back.
class OdbcScope {
public:
    OdbcScope() : saved_(Odbc()) {}
    ~OdbcScope() { Odbc() = saved_; }

private:
    OdbcEntryPoints saved_;
};

std::vector<std::u16string> gPrepared;
SQLRETURN RecordingPrepare(SQLHSTMT statement, SQLWCHAR* text, SQLINTEGER length) {
    gPrepared.emplace_back(reinterpret_cast<const char16_t*>(text));
    return DriverManagerEntryPoints().Prepare(statement, text, length);
}
SQLRETURN ExecuteReportingNoData(SQLHSTMT statement) {
    const SQLRETURN rc = DriverManagerEntryPoints().Execute(statement);
    return SQL_SUCCEEDED(rc) ? SQL_NO_DATA : rc;
}

} // namespace

TEST(DatabaseCall, ReturnValueOutputAndCallTexts) {
    OdbcScope scope;
    gPrepared.clear();
    Odbc().Prepare = RecordingPrepare;
    const std::string procedures =
        kAddOne +
        "(procedure (attr \"Name\" \"answer\") (attr \"MapperName\" \"answer\") (attr \"Type\" "
        "\"2\"))"
        "(procedure (attr \"Name\" \"greet\") (attr \"MapperName\" \"greet\")"
        " (parameter (attr \"MapperName\" \"who\") (attr \"Datatype\" \"-9\"))"
        " (parameter (attr \"MapperName\" \"greeting\") (attr \"Type\" \"4\") (attr \"Datatype\" "
        "\"-9\") (attr \"ColumnSize\" \"5\") (attr \"Nullable\" \"1\")))";
    const std::string declarations =
        kAddOneDecl +
        "(entry \"answer\" (sprocfunction \"answer\" \"quortest\" \"answer\" (params)))\n"
        "(entry \"greet\" (sprocfunction \"greet\" \"quortest\" \"greet\" (params (m \"a\" 0 1) "
        "(m \"b\" 1 1))))\n";
    Runner runner(Program("(debug \"add\" (sproccall \"addOne\" (int 41)))\n"
                          "(debug \"answer\" (sproccall \"answer\"))\n"
                          "(debug \"greet\" (sproccall \"greet\" (string \"everybody\") " +
                              Local(0) + "))\n(debug \"cut\" " + Local(0) + ")",
                          procedures, declarations));
    // An output text longer than its column stops at the buffer's end; the
    // driver says so, and its message arrives cleaned with its SQLSTATE.
    EXPECT_EQ(runner.Run(), "add 42\nanswer 42\ngreet 0\ncut Hello\n"
                            "2049 0: When excecuting sproc greet, The buffer was too small for "
                            "the GetData. [01004]\n");
    EXPECT_EQ(gPrepared,
              (std::vector<std::u16string>{u"{? = call add_one(?)}", u"{? = call answer}",
                                           u"{call greet(?, ?)}"}));
}

TEST(DatabaseCall, NoDataIsAWarning) {
    OdbcScope scope;
    Odbc().Execute = ExecuteReportingNoData;
    Runner runner(Program("(debug \"add\" (sproccall \"addOne\" (int 1)))", kAddOne, kAddOneDecl));
    EXPECT_EQ(runner.Run(), "add 2\n2049 0: When excecuting sproc addOne, An update or delete "
                            "affected no rows\n");
}

TEST(DatabaseCall, AFailingArgumentIsAWarningAndBindsNull) {
    Runner runner(Program("(debug \"add\" (sproccall \"addOne\" (add (string \"x\") (int 1))))",
                          kAddOne, kAddOneDecl));
    const std::string out = runner.Run();
    // add_one(NULL) returns NULL: the return word stays 0.
    EXPECT_EQ(out.substr(0, 6), "add 0\n") << out;
    EXPECT_NE(out.find(" 0: "), std::string::npos) << out;
}

TEST(DatabaseCall, MoreParametersThanArgumentsIsAnError) {
    const std::string procedures =
        "(procedure (attr \"Name\" \"sum_two\") (attr \"MapperName\" \"sum\") (attr \"Type\" "
        "\"2\") (parameter (attr \"MapperName\" \"a\") (attr \"Datatype\" \"4\") "
        "(attr \"MapperDatatype\" \"1\")) (parameter (attr \"MapperName\" \"b\") "
        "(attr \"Datatype\" \"4\") (attr \"MapperDatatype\" \"1\")))";
    const std::string declarations =
        "(entry \"sum\" (sprocfunction \"sum\" \"quortest\" \"sum_two\" (params (m \"a\" 0 1) "
        "(m \"b\" 1 1))))\n";
    Runner runner(Program("(debug \"sum\" (sproccall \"sum\" (int 1)))\n(debug \"after\" (int 1))",
                          procedures, declarations));
    EXPECT_EQ(runner.Run(), "after 1\n2048 1: Could not bind parameter b in sproc sum, the call "
                            "gives no argument for it\n");
}

TEST(DatabaseCall, AHostileProcedureNameNeverReachesTheDriver) {
    OdbcScope scope;
    gPrepared.clear();
    Odbc().Prepare = RecordingPrepare;
    Session session;
    session.Query("CREATE TABLE IF NOT EXISTS hostile_target (id integer)");
    Runner runner(Program(
        "(debug \"x\" (sproccall \"evil\"))",
        "(procedure (attr \"Name\" \"x\") (attr \"MapperName\" \"evil\"))",
        "(entry \"evil\" (sprocfunction \"evil\" \"quortest\" \"x; DROP TABLE hostile_target\" "
        "(params)))\n"));
    EXPECT_EQ(runner.Run(), "2050 1: Could not allocate sproc call x; DROP TABLE hostile_target: "
                            "not a valid procedure name\n");
    EXPECT_TRUE(gPrepared.empty());
    EXPECT_EQ(session.Query("SELECT count(*) FROM pg_tables WHERE tablename = 'hostile_target'"),
              "1");
}

TEST(DatabaseCall, UnknownProceduresAndDatabases) {
    Runner runner(Program(
        "(debug \"a\" (sproccall \"missing\"))\n(debug \"b\" (sproccall \"elsewhere\"))", kAddOne,
        kAddOneDecl +
            "(entry \"missing\" (sprocfunction \"missing\" \"quortest\" \"missing\" (params)))\n"
            "(entry \"elsewhere\" (sprocfunction \"elsewhere\" \"nowhere\" \"p\" (params)))\n"));
    EXPECT_EQ(runner.Run(),
              "2045 1: Could not locate sproc details for missing\n"
              "2044 1: Could not locate database structure information for nowhere\n");
}

// SQLite's driver: a data source whose file cannot be made fails to connect
// until its folder exists; nothing about the failure is kept.
TEST(DatabaseConnection, AFailedConnectIsTriedAgain) {
    ASSERT_TRUE(kConfigurationLibraryHeld) << dlerror();
    const std::string folder = StateDir() + "/retry";
    std::filesystem::remove_all(folder);
    const std::string procedures = "(procedure (attr \"Name\" \"p\") (attr \"MapperName\" \"p\"))";
    const std::string declarations =
        "(entry \"p\" (sprocfunction \"p\" \"quorlite_retry\" \"p\" (params)))\n";
    Runner runner(
        Program("(debug \"p\" (sproccall \"p\"))", procedures, declarations, "quorlite_retry", ""));
    EXPECT_EQ(runner.Run(), "2046 1: Could not connect to database quorlite_retry\n");
    std::filesystem::create_directories(folder);
    // Connected now: the driver itself answers (it has no procedure calls).
    EXPECT_EQ(runner.Run(),
              "2049 1: Could not execute sproc, near \"p\": syntax error (1) [HY000]\n");
    std::filesystem::remove_all(folder);
}

TEST(DatabaseConnection, DisconnectAllForgetsTheDescriptions) {
    Runner runner(Program("(debug \"add\" (sproccall \"addOne\" (int 1)))", kAddOne, kAddOneDecl));
    EXPECT_EQ(runner.Run(), "add 2\n");
    ShutdownDatabaseCollection();
    EXPECT_EQ(runner.Run(), "2044 1: Could not locate database structure information for "
                            "quortest\n");
}

// One mapper's thread is inside a call that waits for a lock the test holds
// while another mapper loads a program naming no database: the call still
// completes on its connection, and the next call finds no description.
TEST(DatabaseConnection, ALoadWhileAnotherThreadIsInsideACall) {
    const std::string procedures =
        "(procedure (attr \"Name\" \"wait_for_lock\") (attr \"MapperName\" \"wait\") (attr "
        "\"Type\" \"2\") (parameter (attr \"MapperName\" \"k\") (attr \"Datatype\" \"4\") "
        "(attr \"MapperDatatype\" \"1\")))";
    const std::string declarations =
        "(entry \"wait\" (sprocfunction \"wait\" \"quortest\" \"wait_for_lock\" (params (m \"k\" "
        "0 1))))\n";
    Runner caller(
        Program("(debug \"waited\" (sproccall \"wait\" (int 4711)))", procedures, declarations));
    Session holder;
    Session watcher;
    holder.Query("SELECT pg_advisory_lock(4711)");

    std::string first;
    std::thread thread([&] { first = caller.Run(); });
    // Wait until the call waits for the lock: at most a minute.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool waiting = false;
    while (!waiting && std::chrono::steady_clock::now() < deadline) {
        waiting = watcher.Query("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND "
                                "objid = 4711 AND NOT granted") == "1";
        if (!waiting) std::this_thread::yield();
    }
    EXPECT_TRUE(waiting);

    testsupport::common::TempDir dir;
    const std::string path = dir / "other.qf";
    std::ofstream(path, std::ios::binary) << testsupport::quor::Assemble(
        "(quorfile (version 1 6) (kinds 0 0) (pairs) (doctype -1 \"\" \"\") (declarations))");
    Quor other;
    ASSERT_TRUE(other.load(std::u16string(path.begin(), path.end())));
    holder.Query("SELECT pg_advisory_unlock(4711)");
    thread.join();
    EXPECT_EQ(first, "waited 4711\n");
    EXPECT_EQ(caller.Run(), "2044 1: Could not locate database structure information for "
                            "quortest\n");
}
