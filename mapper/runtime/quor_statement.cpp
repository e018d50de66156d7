/*
 * Reads, writes, links and prints the statement nodes of a mapping program. ReadStatement takes a
 * tag byte, has CreateStatement make an empty node for it and lets the node's read fill it,
 * calling ReadStatement again for nested statements. WriteStatement mirrors this with the tag
 * first and the body after, so each read and its write must keep the same field order. Linking
 * comes after a successful read: it resolves callee names and stores the run state in the nodes
 * that keep it. The link and print methods follow child pointers without testing the required
 * ones, so they need a node that was read completely.
 */
#include "mapper/runtime/quor_statement.h"

#include "mapper/runtime/quor_declaration.h"

namespace mapper::runtime {

QuorStatement::~QuorStatement() = default;

// The default suits a statement with nothing to resolve. False from a nested link makes the
// enclosing link fail too, so true here lets the walk go on.
bool QuorStatement::link(QuorDeclarations&, QuorRunState&) {
    return true;
}

// ---- factory ---------------------------------------------------------------------

QuorStatementPtr CreateStatement(int8_t tag, QuorInputFile& in) {
    switch (tag) {
    case QS_ASSIGN:
        return std::make_unique<QuorAssignStmt>();
    case QS_CALL_OVER_COLLECTIONS: {
        // The kind byte is taken here because it decides the class to build. The node's own read
        // therefore starts at the argument list, although its write puts out the kind byte first.
        int8_t kind;
        if (!in.readByte(kind)) return nullptr;
        // Zero selects the external call; any other value selects the procedure call.
        if (kind != 0) return std::make_unique<QuorProcedureCallOverCollections>();
        return std::make_unique<QuorExternalCallOverCollections>();
    }
    case QS_CASE:
        return std::make_unique<QuorCaseHashedStmt>();
    case QS_EMPTY:
        return std::make_unique<QuorEmptyStmt>();
    case QS_IF:
        return std::make_unique<QuorIfThenElseStmt>();
    case QS_LOCAL:
        return std::make_unique<QuorLocalStmt>();
    case QS_PROCEDURE_CALL:
        return std::make_unique<QuorProcedureCall>();
    case QS_STATEMENTS:
        return std::make_unique<QuorStatements>();
    case QS_WHILE:
        return std::make_unique<QuorWhile>();
    case QS_FOR:
        return std::make_unique<QuorFor>();
    case QS_DEBUG:
        return std::make_unique<QuorDebug>();
    case QS_EXTERNAL_PROCEDURE_CALL:
        return std::make_unique<QuorExternalProcedureCall>();
    case QS_USER_ERROR:
        return std::make_unique<QuorUserError>();
    case QS_SET_ENCODED:
        return std::make_unique<QuorSetEncoded>();
    // An unknown tag cannot be skipped, since no length is stored with a statement. The null makes
    // ReadStatement fail, and with it the statement that encloses this one.
    default:
        return nullptr;
    }
}

QuorStatementPtr ReadStatement(QuorInputFile& in) {
    // Held until the function returns, so it also spans the nested ReadStatement calls that
    // node->read makes. If it tests false, the read fails before the tag is consumed.
    QuorNestingGuard guard;
    if (!guard) return nullptr;
    int8_t tag;
    if (!in.readByte(tag)) return nullptr;
    QuorStatementPtr node = CreateStatement(tag, in);
    // A node whose read failed is destroyed here with whatever it had filled in, so callers get a
    // complete node or null, never a partial one.
    if (!node || !node->read(in)) return nullptr;
    return node;
}

bool WriteStatement(QuorOutputFile& out, const QuorStatement* statement) {
    // A null statement yields false before anything is written. The order matters: ReadStatement
    // needs the tag before it can choose the class that reads the rest.
    return statement && statement->writeTypeTag(out) && statement->write(out);
}

// ---- statement list --------------------------------------------------------------

bool QuorStatements::read(QuorInputFile& in) {
    // Cleared first so that reading into a used node replaces its statements instead of adding to
    // them.
    statements_.clear();
    int32_t count;
    if (!ReadCount(in, count)) return false;
    for (int32_t i = 0; i < count; ++i) {
        QuorStatementPtr s = ReadStatement(in);
        if (!s) return false;
        statements_.push_back(std::move(s));
    }
    return true;
}
bool QuorStatements::write(QuorOutputFile& out) const {
    // The count leads the list because read has no end marker to look for: a block of three
    // statements is the number 3 followed by three tagged statements.
    if (!out.writeInt(int32_t(statements_.size()))) return false;
    for (const auto& s : statements_) {
        if (!WriteStatement(out, s.get())) return false;
    }
    return true;
}
bool QuorStatements::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_STATEMENTS);
}
bool QuorStatements::link(QuorDeclarations& d, QuorRunState& runState) {
    // Only the address is kept, so the run state must outlive the use of this node.
    runState_ = &runState;
    for (auto& s : statements_) {
        if (!s->link(d, runState)) return false;
    }
    return true;
}
// Prints the statements without the surrounding block bracket, which print adds. Each one starts
// on a new line.
void QuorStatements::printItems(QuorPrinter& out) const {
    for (const auto& s : statements_) {
        out.newline();
        s->print(out);
    }
}
void QuorStatements::print(QuorPrinter& out) const {
    out.open("block");
    printItems(out);
    out.close();
}

// ---- simple statements -----------------------------------------------------------

bool QuorAssignStmt::read(QuorInputFile& in) {
    // Each assignment is also the test for null, and && fixes the file order: the path first, then
    // the value. If the path fails, the value is not read.
    return (target_ = ReadPath(in)) && (value_ = ReadExpression(in));
}
bool QuorAssignStmt::write(QuorOutputFile& out) const {
    return WritePath(out, target_.get()) && WriteExpression(out, value_.get());
}
bool QuorAssignStmt::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_ASSIGN);
}
bool QuorAssignStmt::link(QuorDeclarations& d, QuorRunState&) {
    return target_->link(d) && value_->link(d);
}
void QuorAssignStmt::print(QuorPrinter& out) const {
    out.open("assign");
    target_->print(out);
    value_->print(out);
    out.close();
}

bool QuorSetEncoded::read(QuorInputFile& in) {
    // The layout is the same as an assignment's, a path and then an expression, so the tag alone
    // tells the two apart in a file.
    return (target_ = ReadPath(in)) && (text_ = ReadExpression(in));
}
bool QuorSetEncoded::write(QuorOutputFile& out) const {
    return WritePath(out, target_.get()) && WriteExpression(out, text_.get());
}
bool QuorSetEncoded::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_SET_ENCODED);
}
bool QuorSetEncoded::link(QuorDeclarations& d, QuorRunState&) {
    return target_->link(d) && text_->link(d);
}
void QuorSetEncoded::print(QuorPrinter& out) const {
    out.open("setencoded");
    target_->print(out);
    text_->print(out);
    out.close();
}

// Nothing follows the tag, so this statement takes one byte in a file. It can fill a place where
// another statement requires a child, such as the else part of an if.
bool QuorEmptyStmt::read(QuorInputFile&) {
    return true;
}
bool QuorEmptyStmt::write(QuorOutputFile&) const {
    return true;
}
bool QuorEmptyStmt::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_EMPTY);
}
void QuorEmptyStmt::print(QuorPrinter& out) const {
    out.open("empty");
    out.close();
}

bool QuorIfThenElseStmt::read(QuorInputFile& in) {
    // The else part has no presence flag and a null fails the read, so an if without one must
    // carry a statement there, for example an empty one.
    return (condition_ = ReadExpression(in)) && (then_ = ReadStatement(in)) &&
           (else_ = ReadStatement(in));
}
bool QuorIfThenElseStmt::write(QuorOutputFile& out) const {
    return WriteExpression(out, condition_.get()) && WriteStatement(out, then_.get()) &&
           WriteStatement(out, else_.get());
}
bool QuorIfThenElseStmt::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_IF);
}
bool QuorIfThenElseStmt::link(QuorDeclarations& d, QuorRunState& r) {
    // The run state is handed on to both branches because blocks, debug statements and calls over
    // collections nested in them keep its address.
    return condition_->link(d) && then_->link(d, r) && else_->link(d, r);
}
void QuorIfThenElseStmt::print(QuorPrinter& out) const {
    out.open("if");
    condition_->print(out);
    then_->print(out);
    else_->print(out);
    out.close();
}

bool QuorLocalStmt::read(QuorInputFile& in) {
    bool present = false;
    // Dropped before reading, so a node that is read again from a file without an initialiser does
    // not keep the old one.
    initialiser_.reset();
    if (!in.readString(typeName_) || !in.readByte(flag_) || !moniker_.read(in) ||
        !in.readBool(present))
        return false;
    // Without the flag the statement ends here and is complete. With it, an expression that cannot
    // be read fails the whole statement.
    return !present || (initialiser_ = ReadExpression(in));
}
bool QuorLocalStmt::write(QuorOutputFile& out) const {
    return out.writeString(typeName_) && out.writeByte(flag_) && moniker_.write(out) &&
           out.writeBool(initialiser_ != nullptr) &&
           (!initialiser_ || WriteExpression(out, initialiser_.get()));
}
bool QuorLocalStmt::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_LOCAL);
}
bool QuorLocalStmt::link(QuorDeclarations& d, QuorRunState&) {
    // Only the initialiser is linked; the type name is not looked up at this point, so an unknown
    // one does not fail the link here.
    return !initialiser_ || initialiser_->link(d);
}
void QuorLocalStmt::print(QuorPrinter& out) const {
    out.open("local");
    out.narrow(typeName_);
    out.integer(flag_);
    out.moniker(moniker_);
    if (initialiser_) initialiser_->print(out);
    out.close();
}

bool QuorProcedureCall::read(QuorInputFile& in) {
    return in.readString(name_) && ReadExpressionList(in, arguments_);
}
bool QuorProcedureCall::write(QuorOutputFile& out) const {
    return out.writeString(name_) && WriteExpressionList(out, arguments_);
}
bool QuorProcedureCall::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_PROCEDURE_CALL);
}
bool QuorProcedureCall::link(QuorDeclarations& d, QuorRunState&) {
    // A name that is not declared fails the link before the arguments are touched. The kind of
    // declaration found is not checked here.
    callee_ = d.find(name_);
    return callee_ && LinkExpressionList(d, arguments_);
}
void QuorProcedureCall::print(QuorPrinter& out) const {
    out.open("pcall");
    out.narrow(name_);
    PrintExpressionList(out, arguments_);
    out.close();
}

bool QuorExternalProcedureCall::writeTypeTag(QuorOutputFile& out) const {
    // The separate tag makes CreateStatement build this class again, and not QuorProcedureCall,
    // when the file is read back.
    return out.writeByte(QS_EXTERNAL_PROCEDURE_CALL);
}
void QuorExternalProcedureCall::print(QuorPrinter& out) const {
    out.open("xcall");
    out.narrow(name_);
    PrintExpressionList(out, arguments_);
    out.close();
}

bool QuorWhile::read(QuorInputFile& in) {
    return (condition_ = ReadExpression(in)) && (body_ = ReadStatement(in));
}
bool QuorWhile::write(QuorOutputFile& out) const {
    return WriteExpression(out, condition_.get()) && WriteStatement(out, body_.get());
}
bool QuorWhile::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_WHILE);
}
bool QuorWhile::link(QuorDeclarations& d, QuorRunState& r) {
    return condition_->link(d) && body_->link(d, r);
}
void QuorWhile::print(QuorPrinter& out) const {
    out.open("while");
    condition_->print(out);
    body_->print(out);
    out.close();
}

bool QuorFor::read(QuorInputFile& in) {
    // The file order is condition, initial, step, body, which is not the order a loop runs in;
    // write, link and print follow it too. All four are required, so a loop without a step needs
    // an empty statement in that place.
    return (condition_ = ReadExpression(in)) && (initial_ = ReadStatement(in)) &&
           (step_ = ReadStatement(in)) && (body_ = ReadStatement(in));
}
bool QuorFor::write(QuorOutputFile& out) const {
    return WriteExpression(out, condition_.get()) && WriteStatement(out, initial_.get()) &&
           WriteStatement(out, step_.get()) && WriteStatement(out, body_.get());
}
bool QuorFor::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_FOR);
}
bool QuorFor::link(QuorDeclarations& d, QuorRunState& r) {
    return condition_->link(d) && initial_->link(d, r) && step_->link(d, r) && body_->link(d, r);
}
void QuorFor::print(QuorPrinter& out) const {
    out.open("for");
    condition_->print(out);
    initial_->print(out);
    step_->print(out);
    body_->print(out);
    out.close();
}

bool QuorDebug::read(QuorInputFile& in) {
    return in.readWideString(label_) && (expression_ = ReadExpression(in));
}
bool QuorDebug::write(QuorOutputFile& out) const {
    return out.writeWideString(label_) && WriteExpression(out, expression_.get());
}
bool QuorDebug::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_DEBUG);
}
bool QuorDebug::link(QuorDeclarations& d, QuorRunState& r) {
    // Kept by address, as in QuorStatements, so the run state must outlive the use of this node.
    runState_ = &r;
    return expression_->link(d);
}
void QuorDebug::print(QuorPrinter& out) const {
    out.open("debug");
    out.wide(label_);
    expression_->print(out);
    out.close();
}

// The severity exists in files above 0x10003.
bool QuorUserError::read(QuorInputFile& in) {
    // Set before reading, so a file without the field leaves 1 and not a value from an earlier
    // read. At version 0x10003 only the message and number are read; at 0x10004 a third field
    // replaces the 1.
    severity_ = 1;
    return in.readWideString(message_) && in.readInt(errorNumber_) &&
           (in.getVersion() <= 0x10003 || in.readInt(severity_));
}
bool QuorUserError::write(QuorOutputFile& out) const {
    // The output file's version decides, not that of the file the node came from. A severity of 2
    // written at 0x10003 is left out and reads back as 1.
    return out.writeWideString(message_) && out.writeInt(errorNumber_) &&
           (out.getVersion() <= 0x10003 || out.writeInt(severity_));
}
bool QuorUserError::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_USER_ERROR);
}
void QuorUserError::print(QuorPrinter& out) const {
    out.open("error");
    out.wide(message_);
    out.integer(errorNumber_);
    out.integer(severity_);
    out.close();
}

// ---- choose ----------------------------------------------------------------------

bool QuorCaseHashedStmt::read(QuorInputFile& in) {
    labels_.clear();
    int32_t count;
    // The fallback statement is required and comes before the count and the labelled ones, so a
    // choose without one needs an empty statement here.
    if (!(selector_ = ReadExpression(in)) || !(otherwise_ = ReadStatement(in)) ||
        !ReadCount(in, count))
        return false;
    for (int32_t i = 0; i < count; ++i) {
        QuorValueObject label;
        if (!label.readFrom(in)) return false;
        // Read before the label is inserted, so that a duplicate label's statement is still
        // consumed and the next label starts at the right byte.
        QuorStatementPtr s = ReadStatement(in);
        if (!s) return false;
        // Ordered by operator<, which throws 2026 for labels of different
        // types; an equal label keeps the first statement.
        labels_.try_emplace(label, std::move(s));
    }
    return true;
}
bool QuorCaseHashedStmt::write(QuorOutputFile& out) const {
    if (!WriteExpression(out, selector_.get()) || !WriteStatement(out, otherwise_.get()) ||
        !out.writeInt(int32_t(labels_.size())))
        return false;
    for (const auto& [label, s] : labels_) {
        if (!label.writeTo(out) || !WriteStatement(out, s.get())) return false;
    }
    return true;
}
bool QuorCaseHashedStmt::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_CASE);
}
bool QuorCaseHashedStmt::link(QuorDeclarations& d, QuorRunState& r) {
    if (!selector_->link(d) || !otherwise_->link(d, r)) return false;
    // Labels are plain values with nothing to resolve, so only their statements are linked.
    for (auto& [label, s] : labels_) {
        if (!s->link(d, r)) return false;
    }
    return true;
}
void QuorCaseHashedStmt::print(QuorPrinter& out) const {
    out.open("choose");
    selector_->print(out);
    otherwise_->print(out);
    for (const auto& [label, s] : labels_) {
        out.newline();
        out.open("when");
        out.value(label);
        s->print(out);
        out.close();
    }
    out.close();
}

// ---- call over collections -------------------------------------------------------

bool QuorCallOverCollections::read(QuorInputFile& in) {
    // The name comes last here, while QuorProcedureCall has it first. The kind byte is already
    // gone from the input, as CreateStatement consumed it.
    return ReadExpressionList(in, arguments_) && in.readIntVector(targetPositions_) &&
           in.readIntVector(targetItemTypes_) && in.readIntVector(sourcePositions_) &&
           in.readString(name_);
}
bool QuorCallOverCollections::write(QuorOutputFile& out) const {
    // The kind goes directly after the tag, where CreateStatement looks for it, and ahead of the
    // fields that read expects.
    return out.writeByte(kindByte()) && WriteExpressionList(out, arguments_) &&
           out.writeIntVector(targetPositions_) && out.writeIntVector(targetItemTypes_) &&
           out.writeIntVector(sourcePositions_) && out.writeString(name_);
}
bool QuorCallOverCollections::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QS_CALL_OVER_COLLECTIONS);
}
bool QuorCallOverCollections::link(QuorDeclarations& d, QuorRunState& r) {
    runState_ = &r;
    // As in QuorProcedureCall, an undeclared name fails the link and the kind of declaration is
    // not checked.
    callee_ = d.find(name_);
    return callee_ && LinkExpressionList(d, arguments_);
}
void QuorCallOverCollections::print(QuorPrinter& out) const {
    out.open("callover");
    out.atom(kindByte() ? "proc" : "ext");
    out.narrow(name_);
    // An empty list still prints its named bracket, so the three lists stay distinguishable in the
    // output.
    auto ints = [&](const char* name, const QuorIntList& v) {
        out.open(name);
        for (int32_t i : v)
            out.integer(i);
        out.close();
    };
    out.open("args");
    PrintExpressionList(out, arguments_);
    out.close();
    ints("targets", targetPositions_);
    ints("types", targetItemTypes_);
    ints("sources", sourcePositions_);
    out.close();
}

} // namespace mapper::runtime
