// The statements of a mapping program, with their tags in the mapping file
// and the factory that reads them.
#pragma once

#include "mapper/runtime/quor_path.h"
#include "mapper/runtime/quor_run_state.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mapper::runtime {

class QuorProcedure;
class QuorExternalProcedure;

enum QuorStatementTag : int8_t {
    QS_ASSIGN = 1,
    QS_CALL_OVER_COLLECTIONS = 2,
    QS_CASE = 3,
    QS_EMPTY = 4,
    QS_IF = 5,
    QS_LOCAL = 6,
    QS_PROCEDURE_CALL = 7,
    QS_STATEMENTS = 8,
    QS_WHILE = 9,
    QS_FOR = 10,
    QS_DEBUG = 11,
    QS_EXTERNAL_PROCEDURE_CALL = 12,
    QS_USER_ERROR = 13,
    QS_SET_ENCODED = 14,
};

class QuorStatement : public QuorTree {
public:
    ~QuorStatement() override;
    // The body in file order; the tag (and the kind byte of a call over
    // collections) is read by the factory.
    virtual bool read(QuorInputFile& in) = 0;
    virtual bool write(QuorOutputFile& out) const = 0;
    virtual bool writeTypeTag(QuorOutputFile& out) const = 0;
    virtual bool link(QuorDeclarations& declarations, QuorRunState& runState);
    // Runs the statement at a call depth (1 for the main body) in a frame.
    virtual void execute(int32_t depth, QuorContext* context) = 0;
};

// What every statement class overrides: its file form, its link and its run.
#define QUOR_STATEMENT_MEMBERS                                                                     \
    QUOR_FILE_FORM_MEMBERS;                                                                        \
    bool link(QuorDeclarations& declarations, QuorRunState& runState) override;                    \
    void execute(int32_t depth, QuorContext* context) override

using QuorStatementPtr = std::unique_ptr<QuorStatement>;

// The empty statement of a tag (for tag 2 the kind byte is read too); null for
// an unknown tag.
QuorStatementPtr CreateStatement(int8_t tag, QuorInputFile& in);
// Tag and body; null when either cannot be read or nesting goes too deep.
QuorStatementPtr ReadStatement(QuorInputFile& in);
bool WriteStatement(QuorOutputFile& out, const QuorStatement* statement);

// A statement list; also a procedure's body, read without its tag.
class QuorStatements : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;
    // The statements one a line, without the enclosing "(block".
    void printItems(QuorPrinter& out) const;
    size_t size() const { return statements_.size(); }

private:
    std::vector<QuorStatementPtr> statements_;
    QuorRunState* runState_ = nullptr;
};

class QuorAssignStmt : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;

private:
    QuorPathPtr target_;
    QuorExpressionPtr value_;
};

class QuorSetEncoded : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;

private:
    QuorPathPtr target_;
    QuorExpressionPtr text_;
};

// Calls a procedure once per element of source collections. The kind byte
// after the tag tells the procedure form (non-zero) from the external one.
class QuorCallOverCollections : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;
    virtual int8_t kindByte() const = 0;
    // One call with the actual arguments of this element.
    virtual void call(int32_t depth, QuorContext* context,
                      const std::vector<QuorExpression*>& actuals) = 0;

protected:
    std::vector<QuorExpressionPtr> arguments_;
    QuorIntList targetPositions_, targetItemTypes_, sourcePositions_;
    std::string name_;
    QuorDeclaration* callee_ = nullptr;
    QuorRunState* runState_ = nullptr;
};

class QuorProcedureCallOverCollections : public QuorCallOverCollections {
public:
    int8_t kindByte() const override { return 1; }
    void call(int32_t depth, QuorContext* context,
              const std::vector<QuorExpression*>& actuals) override;
};

class QuorExternalCallOverCollections : public QuorCallOverCollections {
public:
    int8_t kindByte() const override { return 0; }
    void call(int32_t depth, QuorContext* context,
              const std::vector<QuorExpression*>& actuals) override;
};

// The choose statement; its labels are ordered with operator< of the values,
// so labels of different types fail the read with 2026.
class QuorCaseHashedStmt : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;

private:
    QuorExpressionPtr selector_;
    std::map<QuorValueObject, QuorStatementPtr> labels_;
    QuorStatementPtr otherwise_;
};

class QuorEmptyStmt : public QuorStatement {
public:
    QUOR_FILE_FORM_MEMBERS;
    void execute(int32_t depth, QuorContext* context) override;
};

class QuorIfThenElseStmt : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;

private:
    QuorExpressionPtr condition_;
    QuorStatementPtr then_, else_;
};

class QuorLocalStmt : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;

private:
    std::string typeName_;
    QuorMoniker moniker_;
    QuorExpressionPtr initialiser_; // may be absent
    int8_t flag_ = 0;
};

// A procedure or external procedure call by name.
class QuorProcedureCall : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;

protected:
    QuorDeclaration* callee_ = nullptr;
    std::vector<QuorExpressionPtr> arguments_;
    std::string name_;
};

class QuorExternalProcedureCall : public QuorProcedureCall {
public:
    bool writeTypeTag(QuorOutputFile& out) const override;
    void print(QuorPrinter& out) const override;
    void execute(int32_t depth, QuorContext* context) override;
};

class QuorWhile : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;

private:
    QuorExpressionPtr condition_;
    QuorStatementPtr body_;
};

class QuorFor : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;

private:
    QuorExpressionPtr condition_;
    QuorStatementPtr initial_, step_, body_;
};

class QuorDebug : public QuorStatement {
public:
    QUOR_STATEMENT_MEMBERS;

private:
    QuorExpressionPtr expression_;
    std::u16string label_;
    QuorRunState* runState_ = nullptr;
};

// Raises a user-defined error; the severity is in files above 0x10003.
class QuorUserError : public QuorStatement {
public:
    QUOR_FILE_FORM_MEMBERS;
    void execute(int32_t depth, QuorContext* context) override;

private:
    std::u16string message_;
    int32_t errorNumber_ = 10000;
    int32_t severity_ = 1;
};

} // namespace mapper::runtime
