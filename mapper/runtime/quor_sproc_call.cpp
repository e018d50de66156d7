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

// The largest buffer a column size asks for one output text (in characters)
// or binary (in bytes). Inputs are bound whole, whatever their size.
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

// The text copied into a buffer of `capacity` characters and a terminator;
// the capacity always holds the whole text where the text is an input.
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

// One call of a stored procedure, in the order it happens: connect (find the
// database, its description and the procedure), bind (the statement, the
// call text, the return value and each argument), execute (with the
// warnings and result sets that follow) and fetch (the output parameters
// back into the program's values, the return value as the result).
class SprocCall {
public:
    SprocCall(QuorSprocFunction& declaration, const std::vector<QuorExpressionPtr>& arguments,
              QuorContext* context)
        : declaration_(declaration), arguments_(arguments), context_(context),
          runState_(declaration.getRunState() ? declaration.getRunState() : ActiveRunState()),
          name_(declaration.getName()) {}

    void connect();
    void bind();
    void execute();
    QuorReferentPtr fetch();

private:
    void prepare();
    void bindReturnValue();
    void bindArgument(CParameter& parameter, size_t argument, SQLUSMALLINT number);
    // What a bind gave back: a warning for SQL_SUCCESS_WITH_INFO, 2047 or
    // 2048 (and the statement released) for anything else.
    void checkBind(SQLRETURN rc, int number, const std::u16string& what);

    QuorSprocFunction& declaration_;
    const std::vector<QuorExpressionPtr>& arguments_;
    QuorContext* context_;
    QuorRunState* runState_;
    const std::string& name_;
    // The record stays alive for the whole call even when another thread
    // disconnects the collection meanwhile.
    std::shared_ptr<CDatabaseConnection> record_;
    CStoredProcedure* procedure_ = nullptr;
    // Declared before the statement: the driver may look at the bound
    // buffers until the statement is freed.
    std::vector<std::unique_ptr<Binding>> bindings_;
    SQLINTEGER returnValue_ = 0;
    SQLLEN returnIndicator_ = 0;
    Statement statement_;
};

void SprocCall::connect() {
    const std::u16string& database = declaration_.getDatabaseName();
    {
        std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
        CDatabaseCollection& databases = CDatabaseCollection::Instance();
        record_ = databases.GetRecord(database);
        if (!record_)
            throw QuorException(
                2044, u"Could not locate database structure information for " + database, ES_Error);
        if (!databases.Connect(*record_))
            throw QuorException(2046, u"Could not connect to database " + database, ES_Error);
    }
    procedure_ = record_->description->FindProcedure(name_);
    if (!procedure_)
        throw QuorException(2045, Text(u"Could not locate sproc details for ", name_), ES_Error);

    // The name goes into the call text, so it must be a name and nothing else.
    const std::u16string& procedureName = declaration_.getProcedureName();
    if (!IsSqlIdentifier(procedureName))
        throw QuorException(2050,
                            u"Could not allocate sproc call " + procedureName +
                                u": not a valid procedure name",
                            ES_Error);
}

void SprocCall::bind() {
    prepare();
    if (procedure_->GetType() == 2) bindReturnValue();
    if (declaration_.getParameters().empty()) return;
    SQLUSMALLINT number = procedure_->GetType() == 2 ? 2 : 1;
    for (int32_t j = 0; j < procedure_->GetParameterCount(); ++j) {
        CParameter& parameter = *procedure_->GetParameter(j);
        const int16_t kind = parameter.GetType();
        if (kind == kResultColumn || kind == kReturnValue) continue;
        if (size_t(j) >= arguments_.size())
            throw QuorException(2048,
                                Text(u"Could not bind parameter ", parameter.GetMapperName()) +
                                    Text(u" in sproc ", name_) +
                                    u", the call gives no argument for it",
                                ES_Error);
        bindArgument(parameter, size_t(j), number);
        ++number;
    }
}

void SprocCall::prepare() {
    const std::u16string& procedureName = declaration_.getProcedureName();
    if (!Succeeded(Odbc().AllocHandle(SQL_HANDLE_STMT, record_->connection, &statement_.handle))) {
        statement_.handle = nullptr;
        throw QuorException(2050, u"Could not allocate sproc call " + procedureName, ES_Error);
    }
    const size_t formals = declaration_.getParameters().size();
    std::u16string call = u"{";
    if (procedure_->GetType() == 2) call += u"? = ";
    call += u"call " + procedureName;
    if (formals > 0) {
        call += u"(";
        for (size_t i = 0; i < formals; ++i)
            call += i ? u", ?" : u"?";
        call += u")";
    }
    call += u"}";
    Odbc().Prepare(statement_.handle, reinterpret_cast<SQLWCHAR*>(call.data()), SQL_NTS);
}

void SprocCall::checkBind(SQLRETURN rc, int number, const std::u16string& what) {
    if (rc == SQL_SUCCESS) return;
    const std::u16string message =
        what + u", " + DiagnosticText(rc, SQL_HANDLE_STMT, statement_.handle);
    if (rc != SQL_SUCCESS_WITH_INFO) throw QuorException(number, message, ES_Error);
    Warn(runState_, number, message);
}

void SprocCall::bindReturnValue() {
    const SQLRETURN rc =
        Odbc().BindParameter(statement_.handle, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                             &returnValue_, 0, &returnIndicator_);
    checkBind(rc, 2047, Text(u"Could not bind return value for sproc ", name_));
}

void SprocCall::bindArgument(CParameter& parameter, size_t argument, SQLUSMALLINT number) {
    const int16_t kind = parameter.GetType();
    auto binding = std::make_unique<Binding>();
    Binding& b = *binding;
    b.parameter = &parameter;
    b.argument = argument;
    try {
        b.handle = arguments_[argument]->evalReferent(context_);
    } catch (const QuorException& e) {
        Warn(runState_, e.getErrorNumber(), e.getMessage());
        b.handle = QuorReferentPtr(new QuorRefValue(), true);
    }
    if (auto* plain = dynamic_cast<QuorRefValue*>(b.handle.get())) {
        b.value = plain->getValuePtr();
    } else {
        auto* ref = dynamic_cast<QuorRef*>(b.handle.get());
        b.copy = std::make_unique<QuorValueObject>(ref ? ref->getValue() : QuorValueObject());
        b.value = b.copy.get();
    }
    QuorValueObject& value = *b.value;
    b.empty = value.isEmpty();
    b.null = value.isNull();
    const int32_t mapperType = parameter.GetMapperDatatype();
    if ((b.empty || b.null) && IsOutput(kind)) value.setType(ValueTypeFromDatatype(mapperType));
    bindings_.push_back(std::move(binding));

    if (b.empty || b.null) {
        if (!parameter.IsNullable())
            throw QuorException(
                2051, Text(u"Parameter ", parameter.GetMapperName()) + u" cannot be set to null",
                ES_Error);
        b.indicator = SQL_NULL_DATA;
    }

    SQLSMALLINT sqlType = parameter.GetDatatype();
    if (sqlType == SQL_DATE || sqlType == SQL_TYPE_DATE || sqlType == SQL_TYPE_TIME)
        sqlType = SQL_TYPE_TIMESTAMP;
    SQLSMALLINT cType = 0;
    SQLPOINTER pointer = nullptr;
    SQLLEN bufferLength = 0;
    switch (mapperType) {
    case kString: {
        cType = SQL_C_WCHAR;
        const std::u16string text = value.getString();
        // An input text is bound whole, however long: cutting it would
        // store less than the program gave without a word. An output
        // buffer holds the column, and for an input-output parameter at
        // least the whole input as well.
        size_t capacity = text.size();
        if (IsOutput(kind)) {
            const size_t column =
                parameter.GetDatatype() == SQL_TYPE_TIMESTAMP
                    ? 31
                    : Clamp(int64_t(parameter.GetColumnSize()), kLongBufferLimit - 1);
            capacity = kind == kOutput ? column : std::max(column, text.size());
        }
        CopyText(b.buffer, capacity, text);
        if (b.indicator != SQL_NULL_DATA)
            b.indicator = parameter.GetDatatype() == SQL_TYPE_TIMESTAMP && text.empty()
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
        // Whole, as texts are; an output buffer is the column rounded up to
        // an even size, and at least the input for an input-output one.
        size_t capacity = have;
        if (IsOutput(kind)) {
            const size_t column = Clamp(int64_t(parameter.GetColumnSize()), kLongBufferLimit);
            capacity = kind == kOutput ? column : std::max(column, have);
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
        // Not bound; the call goes on as if it had been.
        return;
    }
    if (mapperType == kInt || mapperType == kDouble || mapperType == kBoolean) {
        if (b.indicator != SQL_NULL_DATA) b.indicator = 0;
    }
    const SQLRETURN rc =
        Odbc().BindParameter(statement_.handle, number, SQLSMALLINT(kind), cType, sqlType,
                             SQLULEN(std::max<int32_t>(parameter.GetColumnSize(), 0)),
                             parameter.GetDecimalDigits(), pointer, bufferLength, &b.indicator);
    checkBind(rc, 2048,
              Text(u"Could not bind parameter ", parameter.GetMapperName()) +
                  Text(u" in sproc ", name_));
}

void SprocCall::execute() {
    const OdbcEntryPoints& odbc = Odbc();
    const SQLRETURN executed = odbc.Execute(statement_.handle);
    if (executed != SQL_SUCCESS && executed != SQL_SUCCESS_WITH_INFO && executed != SQL_NO_DATA)
        throw QuorException(2049,
                            u"Could not execute sproc, " +
                                DiagnosticText(executed, SQL_HANDLE_STMT, statement_.handle),
                            ES_Error);
    {
        std::lock_guard<std::recursive_mutex> lock(mapper::values::DatabaseLock());
        record_->used = true;
    }
    if (executed == SQL_SUCCESS_WITH_INFO || executed == SQL_NO_DATA) {
        const std::u16string text = DiagnosticText(executed, SQL_HANDLE_STMT, statement_.handle);
        if (!text.empty())
            Warn(runState_, 2049, Text(u"When excecuting sproc ", name_) + u", " + text);
    }
    for (;;) {
        const SQLRETURN more = odbc.MoreResults(statement_.handle);
        if (!Succeeded(more)) break;
    }
}

QuorReferentPtr SprocCall::fetch() {
    QuorReferentPtr result(new QuorRefValue(int32_t(returnValue_)), true);
    for (auto& binding : bindings_) {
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

} // namespace

QuorReferentPtr QuorSprocFunctionCall::evalReferent(QuorContext* context) {
    DepthCharge level;
    auto* declaration = dynamic_cast<QuorSprocFunction*>(callee_);
    if (!declaration) ThrowNotCallable(name_, "a stored procedure");
    SprocCall call(*declaration, arguments_, context);
    call.connect();
    call.bind();
    call.execute();
    return call.fetch();
}

} // namespace mapper::runtime
