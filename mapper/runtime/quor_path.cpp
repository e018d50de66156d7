/*
 * Evaluates, reads, writes, links and prints the path nodes of an expression tree. On file a node
 * is a type tag followed by its body: ReadPath and ReadCollection take the tag, have a factory
 * make an empty node and let that node read its own body, which calls back into them for child
 * nodes. Writing runs the same recursion, so each write must emit fields in the order its read
 * takes them. link, print and evaluation come after a successful read, because link and print use
 * child pointers without testing them.
 */
#include "mapper/runtime/quor_path.h"

#include "mapper/runtime/quor_declaration.h"
#include "mapper/values/quor_exception.h"

namespace mapper::runtime {

using mapper::values::ES_Error;
using mapper::values::ES_Fatal;
using mapper::values::QR_COLLECTION;
using mapper::values::QR_CONTEXT;
using mapper::values::QR_VALUE;
using mapper::values::QuorException;
using mapper::values::QuorRef;

QuorEnumeration::~QuorEnumeration() = default;

// ---- base ------------------------------------------------------------------------

namespace {

// Gives the referent back only if it has the wanted type. An empty referent or one of another type
// yields an empty one, so a mismatch is not an error at this point.
QuorReferentPtr Narrowed(QuorReferentPtr referent, int32_t type) {
    if (referent && referent->getReferentType() == type) return referent;
    return QuorReferentPtr();
}

} // namespace

// The evalRef, evalContext and evalCollection below all go through this method, and evalValue does
// so by way of evalRef, so a node that overrides this one gets the other four.
QuorReferentPtr QuorPathExpression::evalReferent(QuorContext*) {
    ThrowNeedsContext("A path");
}
// A path that leads to no value cell gives a default QuorValueObject instead of throwing. The cast
// relies on evalRef letting through only QR_VALUE referents.
QuorValueObject QuorPathExpression::evalValue(QuorContext* context) {
    QuorReferentPtr ref = evalRef(context);
    if (!ref) return QuorValueObject();
    return static_cast<QuorRef*>(ref.get())->getValue();
}
QuorReferentPtr QuorPathExpression::evalRef(QuorContext* context) {
    return Narrowed(evalReferent(context), QR_VALUE);
}
QuorReferentPtr QuorPathExpression::evalContext(QuorContext* context) {
    return Narrowed(evalReferent(context), QR_CONTEXT);
}
QuorReferentPtr QuorPathExpression::evalCollection(QuorContext* context) {
    return Narrowed(evalReferent(context), QR_COLLECTION);
}
bool QuorPathExpression::exists(QuorContext*) {
    ThrowNeedsContext("A path");
}
std::u16string QuorPathExpression::getEncodedValue(QuorContext*) {
    ThrowNeedsContext("A path");
}
bool QuorPathExpression::isNull(QuorContext*) {
    ThrowNeedsContext("A path");
}
bool QuorPathExpression::isEmpty(QuorContext*) {
    ThrowNeedsContext("A path");
}
// Puts QE_PATH ahead of the path's own tag. ReadPath does not expect that extra byte, which is why
// WritePath calls writePathTypeTag directly.
bool QuorPathExpression::writeTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QE_PATH) && writePathTypeTag(out);
}
bool QuorPathExpression::writePathTypeTag(QuorOutputFile& out) const {
    return out.writeByte(getPathType());
}

// ---- factories -------------------------------------------------------------------

QuorPathPtr CreatePath(int8_t kind, QuorInputFile& in) {
    // The node comes back empty and still has to read its body. An unknown path kind throws 2020,
    // while input that ends early or an unknown collection kind gives null.
    switch (kind) {
    case QP_COLLECTION: {
        // A collection used as a path has a second tag byte, matching the two that
        // QuorCollectionExpression::writePathTypeTag writes.
        int8_t collectionKind;
        if (!in.readByte(collectionKind)) return nullptr;
        return CreateCollection(collectionKind);
    }
    case QP_DOT:
        return std::make_unique<QuorDotExpression>();
    case QP_FUNCTION_CALL:
        return std::make_unique<QuorFunctionCall>();
    case QP_INDEX:
        return std::make_unique<QuorIndexExpression>();
    case QP_VARIABLE:
        return std::make_unique<QuorVariable>();
    case QP_EXTERNAL_FUNCTION_CALL:
        return std::make_unique<QuorExternalFunctionCall>();
    case QP_SPROC_FUNCTION_CALL:
        return std::make_unique<QuorSprocFunctionCall>();
    default:
        throw QuorException(2020, u"Invalid path expression type in file", ES_Error);
    }
}

QuorPathPtr ReadPath(QuorInputFile& in) {
    // The guard is held until the node has read its body, so the guards of all enclosing ReadPath
    // and ReadCollection calls are alive together. When it refuses, no byte has been taken from
    // the input.
    QuorNestingGuard guard;
    if (!guard) return nullptr;
    int8_t kind;
    if (!in.readByte(kind)) return nullptr;
    QuorPathPtr node = CreatePath(kind, in);
    if (!node || !node->read(in)) return nullptr;
    return node;
}

// A null path counts as a failed write. Writing stops at the first failure, and bytes already
// written stay in the output.
bool WritePath(QuorOutputFile& out, const QuorPathExpression* path) {
    return path && path->writePathTypeTag(out) && path->write(out);
}

QuorCollectionPtr CreateCollection(int8_t kind) {
    switch (kind) {
    case QC_PATH:
        return std::make_unique<QuorCollectionPathExpression>();
    case QC_SELECT:
        return std::make_unique<QuorCollectionSelectExpression>();
    default:
        return nullptr;
    }
}

// Expects the collection kind as the first byte, with no QP_COLLECTION before it; WriteCollection
// writes the same form.
QuorCollectionPtr ReadCollection(QuorInputFile& in) {
    QuorNestingGuard guard;
    if (!guard) return nullptr;
    int8_t kind;
    if (!in.readByte(kind)) return nullptr;
    QuorCollectionPtr node = CreateCollection(kind);
    if (!node || !node->read(in)) return nullptr;
    return node;
}

bool WriteCollection(QuorOutputFile& out, const QuorCollectionExpression* collection) {
    return collection && collection->writeCollectionTypeTag(out) && collection->write(out);
}

// ---- collection expressions ------------------------------------------------------

std::unique_ptr<QuorEnumeration> QuorCollectionExpression::enumerate(QuorContext*) {
    ThrowNeedsContext("A collection expression");
}
// Answers true without evaluating anything, so an empty collection exists too.
bool QuorCollectionExpression::exists(QuorContext*) {
    return true;
}
std::u16string QuorCollectionExpression::getEncodedValue(QuorContext*) {
    throw QuorException(3999, u"QuorCollectionExpression::getEncodedValue - Should not be called",
                        ES_Fatal);
}
bool QuorCollectionExpression::isNull(QuorContext*) {
    throw QuorException(3999, u"QuorCollectionExpression::isNull - Should not be called", ES_Fatal);
}
bool QuorCollectionExpression::isEmpty(QuorContext*) {
    throw QuorException(3999, u"QuorCollectionExpression::isEmpty - Should not be called",
                        ES_Fatal);
}
bool QuorCollectionExpression::writePathTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QP_COLLECTION) && writeCollectionTypeTag(out);
}

bool QuorCollectionPathExpression::writeCollectionTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QC_PATH);
}
// The result is whether a path was read; on failure path_ is left null.
bool QuorCollectionPathExpression::read(QuorInputFile& in) {
    return bool(path_ = ReadPath(in));
}
bool QuorCollectionPathExpression::write(QuorOutputFile& out) const {
    return WritePath(out, path_.get());
}
bool QuorCollectionPathExpression::link(QuorDeclarations& d) {
    return path_->link(d);
}
void QuorCollectionPathExpression::print(QuorPrinter& out) const {
    out.open("collection");
    path_->print(out);
    out.close();
}

QuorValueObject QuorCollectionSelectExpression::evalValue(QuorContext*) {
    throw QuorException(
        2002,
        u"This should never be called, as CollectionSelectExpression is not really an Expression!",
        ES_Error);
}
bool QuorCollectionSelectExpression::writeCollectionTypeTag(QuorOutputFile& out) const {
    return out.writeByte(QC_SELECT);
}
// The condition precedes the source on file. A failure stops the chain, leaving the members after
// it unread.
bool QuorCollectionSelectExpression::read(QuorInputFile& in) {
    return loop_.read(in) && (condition_ = ReadExpression(in)) && (source_ = ReadCollection(in));
}
bool QuorCollectionSelectExpression::write(QuorOutputFile& out) const {
    return loop_.write(out) && WriteExpression(out, condition_.get()) &&
           WriteCollection(out, source_.get());
}
bool QuorCollectionSelectExpression::link(QuorDeclarations& d) {
    return condition_->link(d) && source_->link(d);
}
void QuorCollectionSelectExpression::print(QuorPrinter& out) const {
    out.open("select");
    out.moniker(loop_);
    condition_->print(out);
    source_->print(out);
    out.close();
}

// ---- steps -----------------------------------------------------------------------

bool QuorVariable::read(QuorInputFile& in) {
    return moniker_.read(in);
}
bool QuorVariable::write(QuorOutputFile& out) const {
    return moniker_.write(out);
}
void QuorVariable::print(QuorPrinter& out) const {
    out.open("var");
    out.moniker(moniker_);
    out.close();
}

// The child moniker comes before the base, so in nested dots the outermost moniker is first in the
// file and the innermost base last.
bool QuorDotExpression::read(QuorInputFile& in) {
    return child_.read(in) && (base_ = ReadPath(in));
}
bool QuorDotExpression::write(QuorOutputFile& out) const {
    return child_.write(out) && WritePath(out, base_.get());
}
bool QuorDotExpression::link(QuorDeclarations& d) {
    return base_->link(d);
}
void QuorDotExpression::print(QuorPrinter& out) const {
    out.open("dot");
    out.moniker(child_);
    base_->print(out);
    out.close();
}

// The append flag exists in files above 0x10001.
bool QuorIndexExpression::read(QuorInputFile& in) {
    if (!in.readInt(itemType_) || !(base_ = ReadPath(in)) || !(index_ = ReadExpression(in)))
        return false;
    // Set before the version test, so a node from an older file gets a definite false. For
    // example, version 0x10001 returns true here with no further read, while 0x10002 reads one
    // more flag.
    append_ = false;
    return in.getVersion() <= 0x10001 || in.readBool(append_);
}
// The version test has to match the one in read: a flag written for version 0x10001 would be taken
// as the start of whatever follows this node.
bool QuorIndexExpression::write(QuorOutputFile& out) const {
    return out.writeInt(itemType_) && WritePath(out, base_.get()) &&
           WriteExpression(out, index_.get()) &&
           (out.getVersion() <= 0x10001 || out.writeBool(append_));
}
bool QuorIndexExpression::link(QuorDeclarations& d) {
    return base_->link(d) && index_->link(d);
}
void QuorIndexExpression::print(QuorPrinter& out) const {
    out.open("index");
    out.integer(itemType_);
    base_->print(out);
    index_->print(out);
    if (append_) out.atom("append");
    out.close();
}

bool QuorCallPath::read(QuorInputFile& in) {
    return in.readString(name_) && ReadExpressionList(in, arguments_);
}
bool QuorCallPath::write(QuorOutputFile& out) const {
    return out.writeString(name_) && WriteExpressionList(out, arguments_);
}
// The file holds just the callee's name, so callee_ is not resolved until this runs. An unknown
// name fails the link before the arguments are looked at.
bool QuorCallPath::link(QuorDeclarations& d) {
    callee_ = d.find(name_);
    if (!callee_) return false;
    return LinkExpressionList(d, arguments_);
}
void QuorCallPath::print(QuorPrinter& out) const {
    out.open(printName());
    out.narrow(name_);
    PrintExpressionList(out, arguments_);
    out.close();
}

} // namespace mapper::runtime
