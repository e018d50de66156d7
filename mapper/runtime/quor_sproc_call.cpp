// Stored-procedure calls: the call text, the parameter bindings, the
// execution on the database's shared connection and the copy of output
// parameters back into the program's values.
#include "mapper/runtime/database_collection.h"
#include "mapper/runtime/quor_declaration.h"
#include "mapper/runtime/quor_path.h"
#include "mapper/values/module_state.h"
#include "mapper/values/quor_exception.h"
#include "mapper/values/wide_text.h"
#include "quor_run_support.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace mapper::runtime {

using mapper::values::ConcatUtf8;
using mapper::values::ES_Error;
using mapper::values::ES_Warning;
using mapper::values::QuorBinary;
using mapper::values::QuorException;
using mapper::values::QuorRef;
using mapper::values::QuorRefValue;
using mapper::values::QuorValueObject;
using mapper::values::ValueTypeFromDatatype;

namespace {

// The largest buffer bound for one text (in characters) or binary (in bytes).
constexpr size_t kLongBufferLimit = 524288;

enum ParameterKind : int16_t {
    kInput = 1,
    kInputOutput = 2,
    kResultColumn = 3,
    kOutput = 4,
    kReturnValue = 5
};

enum MapperDatatype : int32_t { kString = 0, kInt = 1, kDouble = 2, kBoolean = 3, kBinary = 5 };

bool IsOutput(int16_t type) {
    return type == kInputOutput || type == kOutput;
}

// One bound parameter. Its storage does not move between the binding and
// the copy back: records are held by pointer and their buffers never grow.
struct Binding {
    QuorReferentPtr handle;
    CParameter* parameter = nullptr;
    size_t argument = 0;
    SQLLEN indicator = 0;
    std::vector<uint8_t> buffer;
    bool bufferBound = false;
    bool empty = false;
    bool null = false;
    // The value the driver reads and writes: the argument's own value, or a
    // copy written back after the call when the argument is not a plain
    // value.
    QuorValueObject* value = nullptr;
    std::unique_ptr<QuorValueObject> copy;
};

// The statement handle, freed on every way out of the call.
struct Statement {
    SQLHSTMT handle = nullptr;
    ~Statement() {
        if (handle) Odbc().FreeHandle(SQL_HANDLE_STMT, handle);
    }
};

void Warn(QuorRunState* state, int number, const std::u16string& message) {
    if (state) state->addError(QuorException(number, message, ES_Warning));
}

std::u16string Text(const char16_t* prefix, const std::string& narrow) {
    return ConcatUtf8(prefix, narrow);
}

// The text copied into a buffer of `capacity` characters, cut to leave room
// for the terminator.
void CopyText(std::vector<uint8_t>& buffer, size_t capacity, const std::u16string& text) {
    buffer.assign((capacity + 1) * sizeof(char16_t), 0);
    const size_t n = std::min(text.size(), capacity);
    std::memcpy(buffer.data(), text.data(), n * sizeof(char16_t));
}

bool Succeeded(SQLRETURN rc) {
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO;
}

size_t Clamp(int64_t wanted, size_t limit) {
    if (wanted < 0) return 0;
    return size_t(std::min<int64_t>(wanted, int64_t(limit)));
}

} // namespace

QuorReferentPtr QuorSprocFunctionCall::evalReferent(QuorContext* context) {
    auto* declaration = dynamic_cast<QuorSprocFunction*>(callee_);
    if (!declaration) ThrowNotCallable(name_, "a stored procedure");
    QuorRunState* runState = declaration->getRunState();
    if (!runState) runState = ActiveRunState();
    const std::u16string& database = declaration->getDatabaseName();
    const std::u16string& procedureName = declaration->getProcedureName();
    const std::string& name = declaration->getName();

    // The record stays alive for the whole call even when another thread
    // disconnects the collection meanwhile.
    std::shared_ptr<CDatabaseConnection> record;
    {
        std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
        CDatabaseCollection& databases = CDatabaseCollection::Instance();
        record = databases.GetRecord(database);
        if (!record)
            throw QuorException(
                2044, u"Could not locate database structure information for " + database, ES_Error);
        if (!databases.Connect(*record))
            throw QuorException(2046, u"Could not connect to database " + database, ES_Error);
    }
    CStoredProcedure* procedure = record->description->FindProcedure(name);
    if (!procedure)
        throw QuorException(2045, Text(u"Could not locate sproc details for ", name), ES_Error);

    // The name goes into the call text, so it must be a name and nothing else.
    if (!IsSqlIdentifier(procedureName))
        throw QuorException(2050,
                            u"Could not allocate sproc call " + procedureName +
                                u": not a valid procedure name",
                            ES_Error);

    const OdbcEntryPoints& odbc = Odbc();
    std::vector<std::unique_ptr<Binding>> bindings;
    Statement statement;
    if (!Succeeded(odbc.AllocHandle(SQL_HANDLE_STMT, record->connection, &statement.handle))) {
        statement.handle = nullptr;
        throw QuorException(2050, u"Could not allocate sproc call " + procedureName, ES_Error);
    }

    const bool returnsValue = procedure->GetType() == 2;
    const size_t formals = declaration->getParameters().size();
    std::u16string call = u"{";
    if (returnsValue) call += u"? = ";
    call += u"call " + procedureName;
    if (formals > 0) {
        call += u"(";
        for (size_t i = 0; i < formals; ++i)
            call += i ? u", ?" : u"?";
        call += u")";
    }
    call += u"}";
    odbc.Prepare(statement.handle, reinterpret_cast<SQLWCHAR*>(call.data()), SQL_NTS);

    SQLINTEGER returnValue = 0;
    SQLLEN returnIndicator = 0;
    if (returnsValue) {
        const SQLRETURN rc =
            odbc.BindParameter(statement.handle, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0,
                               0, &returnValue, 0, &returnIndicator);
        if (rc != SQL_SUCCESS) {
            const std::u16string message = Text(u"Could not bind return value for sproc ", name) +
                                           u", " +
                                           DiagnosticText(rc, SQL_HANDLE_STMT, statement.handle);
            if (rc != SQL_SUCCESS_WITH_INFO) throw QuorException(2047, message, ES_Error);
            Warn(runState, 2047, message);
        }
    }

    if (formals > 0) {
        SQLUSMALLINT number = returnsValue ? 2 : 1;
        for (int32_t j = 0; j < procedure->GetParameterCount(); ++j) {
            CParameter* parameter = procedure->GetParameter(j);
            const int16_t kind = parameter->GetType();
            if (kind == kResultColumn || kind == kReturnValue) continue;
            if (size_t(j) >= arguments_.size())
                throw QuorException(2048,
                                    Text(u"Could not bind parameter ", parameter->GetMapperName()) +
                                        Text(u" in sproc ", name) +
                                        u", the call gives no argument for it",
                                    ES_Error);

            auto binding = std::make_unique<Binding>();
            Binding& b = *binding;
            b.parameter = parameter;
            b.argument = size_t(j);
            try {
                b.handle = arguments_[size_t(j)]->evalReferent(context);
            } catch (const QuorException& e) {
                Warn(runState, e.getErrorNumber(), e.getMessage());
                b.handle = QuorReferentPtr(new QuorRefValue(), true);
            }
            if (auto* plain = dynamic_cast<QuorRefValue*>(b.handle.get())) {
                b.value = plain->getValuePtr();
            } else {
                auto* ref = dynamic_cast<QuorRef*>(b.handle.get());
                b.copy =
                    std::make_unique<QuorValueObject>(ref ? ref->getValue() : QuorValueObject());
                b.value = b.copy.get();
            }
            QuorValueObject& value = *b.value;
            b.empty = value.isEmpty();
            b.null = value.isNull();
            const int32_t mapperType = parameter->GetMapperDatatype();
            if ((b.empty || b.null) && IsOutput(kind))
                value.setType(ValueTypeFromDatatype(mapperType));
            bindings.push_back(std::move(binding));

            if (b.empty || b.null) {
                if (!parameter->IsNullable())
                    throw QuorException(2051,
                                        Text(u"Parameter ", parameter->GetMapperName()) +
                                            u" cannot be set to null",
                                        ES_Error);
                b.indicator = SQL_NULL_DATA;
            }

            SQLSMALLINT sqlType = parameter->GetDatatype();
            if (sqlType == SQL_DATE || sqlType == SQL_TYPE_DATE || sqlType == SQL_TYPE_TIME)
                sqlType = SQL_TYPE_TIMESTAMP;
            SQLSMALLINT cType = 0;
            SQLPOINTER pointer = nullptr;
            SQLLEN bufferLength = 0;
            bool bind = true;
            switch (mapperType) {
            case kString: {
                cType = SQL_C_WCHAR;
                const std::u16string text = value.getString();
                size_t capacity;
                if (!IsOutput(kind)) {
                    capacity = std::min(text.size(), kLongBufferLimit);
                } else if (parameter->GetDatatype() == SQL_TYPE_TIMESTAMP) {
                    capacity = 31;
                } else {
                    capacity = Clamp(int64_t(parameter->GetColumnSize()), kLongBufferLimit - 1);
                }
                CopyText(b.buffer, capacity, text);
                if (b.indicator != SQL_NULL_DATA)
                    b.indicator = parameter->GetDatatype() == SQL_TYPE_TIMESTAMP && text.empty()
                                      ? SQL_NULL_DATA
                                      : SQL_NTS;
                b.bufferBound = true;
                pointer = b.buffer.data();
                bufferLength = SQLLEN(b.buffer.size());
                break;
            }
            case kInt:
                cType = SQL_C_SLONG;
                pointer = value.intStorage();
                bufferLength = sizeof(int32_t);
                break;
            case kDouble:
                cType = SQL_C_DOUBLE;
                pointer = value.doubleStorage();
                bufferLength = sizeof(double);
                break;
            case kBoolean:
                cType = SQL_C_BIT;
                pointer = value.boolStorage();
                bufferLength = sizeof(bool);
                break;
            case kBinary: {
                cType = SQL_C_BINARY;
                const QuorBinary bytes = value.getBinary();
                const size_t have = size_t(std::max<int32_t>(bytes.getLength(), 0));
                size_t capacity;
                if (!IsOutput(kind)) {
                    capacity = std::min(have, kLongBufferLimit);
                } else {
                    capacity = Clamp(int64_t(parameter->GetColumnSize()), kLongBufferLimit);
                    capacity += capacity & 1;
                }
                b.buffer.assign(std::max<size_t>(capacity, 1), 0);
                const size_t n = std::min(have, capacity);
                if (n) std::memcpy(b.buffer.data(), bytes.getData(), n);
                if (b.indicator != SQL_NULL_DATA) b.indicator = SQLLEN(n);
                b.bufferBound = true;
                pointer = b.buffer.data();
                bufferLength = SQLLEN(capacity);
                break;
            }
            default:
                bind = false;
                break;
            }
            if (bind) {
                if (mapperType == kInt || mapperType == kDouble || mapperType == kBoolean) {
                    if (b.indicator != SQL_NULL_DATA) b.indicator = 0;
                }
                const SQLRETURN rc = odbc.BindParameter(
                    statement.handle, number, SQLSMALLINT(kind), cType, sqlType,
                    SQLULEN(std::max<int32_t>(parameter->GetColumnSize(), 0)),
                    parameter->GetDecimalDigits(), pointer, bufferLength, &b.indicator);
                if (rc != SQL_SUCCESS) {
                    const std::u16string message =
                        Text(u"Could not bind parameter ", parameter->GetMapperName()) +
                        Text(u" in sproc ", name) + u", " +
                        DiagnosticText(rc, SQL_HANDLE_STMT, statement.handle);
                    if (rc != SQL_SUCCESS_WITH_INFO) throw QuorException(2048, message, ES_Error);
                    Warn(runState, 2048, message);
                }
            }
            ++number;
        }
    }

    const SQLRETURN executed = odbc.Execute(statement.handle);
    if (executed != SQL_SUCCESS && executed != SQL_SUCCESS_WITH_INFO && executed != SQL_NO_DATA)
        throw QuorException(2049,
                            u"Could not execute sproc, " +
                                DiagnosticText(executed, SQL_HANDLE_STMT, statement.handle),
                            ES_Error);
    {
        std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
        record->used = true;
    }
    if (executed == SQL_SUCCESS_WITH_INFO || executed == SQL_NO_DATA) {
        const std::u16string text = DiagnosticText(executed, SQL_HANDLE_STMT, statement.handle);
        if (!text.empty())
            Warn(runState, 2049, Text(u"When excecuting sproc ", name) + u", " + text);
    }
    for (;;) {
        const SQLRETURN more = odbc.MoreResults(statement.handle);
        if (!Succeeded(more)) break;
    }

    QuorReferentPtr result(new QuorRefValue(int32_t(returnValue)), true);

    for (auto& binding : bindings) {
        Binding& b = *binding;
        if (!IsOutput(b.parameter->GetType())) continue;
        QuorValueObject& value = *b.value;
        if (b.indicator == SQL_NULL_DATA) {
            value.setNull();
        } else {
            switch (ValueTypeFromDatatype(b.parameter->GetMapperDatatype())) {
            case mapper::values::QV_STRING: {
                if (!b.bufferBound) break;
                const size_t capacity = b.buffer.size() / sizeof(char16_t) - 1;
                const auto* text = reinterpret_cast<const char16_t*>(b.buffer.data());
                size_t n = 0;
                if (b.indicator == SQL_NTS) {
                    while (n < capacity && text[n])
                        ++n;
                } else if (b.indicator > 0) {
                    n = std::min(size_t(b.indicator) / sizeof(char16_t), capacity);
                }
                value.setString(std::u16string(text, n));
                break;
            }
            case mapper::values::QV_BINARY: {
                if (!b.bufferBound) break;
                const size_t n =
                    b.indicator > 0 ? std::min(size_t(b.indicator), b.buffer.size()) : 0;
                value.setBinary(QuorBinary(b.buffer.data(), int32_t(n)));
                break;
            }
            default:
                break; // written in place by the driver
            }
        }
        if (b.copy)
            if (auto* ref = dynamic_cast<QuorRef*>(b.handle.get())) ref->setValue(*b.copy);
    }
    return result;
}

} // namespace mapper::runtime
