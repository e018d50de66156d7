// The path expressions of a mapping program: what denotes a referent (a
// variable, a child, an item, a call's result, a collection expression), with
// their path kind bytes in the mapping file and the factories that read them.
#pragma once

#include "mapper/runtime/quor_expression.h"

#include <memory>
#include <string>
#include <vector>

namespace mapper::runtime {

class QuorDeclaration;

// Path kinds in the mapping file; 2 and 3 belong to nodes that are built
// while a program runs and never appear in a file.
enum QuorPathKind : int8_t {
    QP_COLLECTION = 1,
    QP_DOT = 4,
    QP_FUNCTION_CALL = 5,
    QP_INDEX = 6,
    QP_VARIABLE = 7,
    QP_EXTERNAL_FUNCTION_CALL = 8,
    QP_SPROC_FUNCTION_CALL = 9,
};
// Collection kinds, the byte after path kind 1.
enum QuorCollectionKind : int8_t { QC_PATH = 1, QC_SELECT = 2 };

class QuorEnumeration {
public:
    virtual ~QuorEnumeration();
    virtual bool hasMoreElements() = 0;
    virtual QuorReferentPtr nextElement() = 0;
};

class QuorPathExpression : public QuorExpression {
public:
    // The value of the denoted referent.
    QuorValueObject evalValue(QuorContext* context) override;
    QuorReferentPtr evalReferent(QuorContext* context) override;
    // evalReferent narrowed to a value, a context or a collection; a null
    // handle for another kind.
    virtual QuorReferentPtr evalRef(QuorContext* context);
    virtual QuorReferentPtr evalContext(QuorContext* context);
    virtual QuorReferentPtr evalCollection(QuorContext* context);
    virtual bool exists(QuorContext* context);
    virtual std::u16string getEncodedValue(QuorContext* context);
    virtual bool isNull(QuorContext* context);
    virtual bool isEmpty(QuorContext* context);
    virtual int8_t getPathType() const = 0;
    // Tag 6, then the path kind byte.
    bool writeTypeTag(QuorOutputFile& out) const override;
    virtual bool writePathTypeTag(QuorOutputFile& out) const;
};

using QuorPathPtr = std::unique_ptr<QuorPathExpression>;

// The empty node of a path kind; kinds 1 read their collection kind byte too
// (null for an unknown one). Any other kind, 0, 2 and 3 included, throws
// QuorException 2020.
QuorPathPtr CreatePath(int8_t kind, QuorInputFile& in);
// Kind byte and body; null when the body cannot be read or nesting goes too deep.
QuorPathPtr ReadPath(QuorInputFile& in);
// Kind byte(s) and body.
bool WritePath(QuorOutputFile& out, const QuorPathExpression* path);

class QuorCollectionExpression : public QuorPathExpression {
public:
    virtual std::unique_ptr<QuorEnumeration> enumerate(QuorContext* context);
    bool exists(QuorContext* context) override;
    std::u16string getEncodedValue(QuorContext* context) override;
    bool isNull(QuorContext* context) override;
    bool isEmpty(QuorContext* context) override;
    int8_t getPathType() const override { return QP_COLLECTION; }
    bool writePathTypeTag(QuorOutputFile& out) const override;
    virtual bool writeCollectionTypeTag(QuorOutputFile& out) const = 0;
};

using QuorCollectionPtr = std::unique_ptr<QuorCollectionExpression>;

// The empty node of a collection kind; null for an unknown one.
QuorCollectionPtr CreateCollection(int8_t kind);
// Collection kind byte and body.
QuorCollectionPtr ReadCollection(QuorInputFile& in);
bool WriteCollection(QuorOutputFile& out, const QuorCollectionExpression* collection);

class QuorVariable : public QuorPathExpression {
public:
    int8_t getPathType() const override { return QP_VARIABLE; }
    bool read(QuorInputFile& in) override;
    bool write(QuorOutputFile& out) const override;
    void print(QuorPrinter& out) const override;
    QuorReferentPtr evalReferent(QuorContext* context) override;
    bool exists(QuorContext* context) override;
    std::u16string getEncodedValue(QuorContext* context) override;
    bool isNull(QuorContext* context) override;
    bool isEmpty(QuorContext* context) override;

private:
    QuorMoniker moniker_;
};

class QuorDotExpression : public QuorPathExpression {
public:
    int8_t getPathType() const override { return QP_DOT; }
    bool read(QuorInputFile& in) override;
    bool write(QuorOutputFile& out) const override;
    bool link(QuorDeclarations& declarations) override;
    void print(QuorPrinter& out) const override;
    QuorReferentPtr evalReferent(QuorContext* context) override;
    bool exists(QuorContext* context) override;
    std::u16string getEncodedValue(QuorContext* context) override;
    bool isNull(QuorContext* context) override;
    bool isEmpty(QuorContext* context) override;

private:
    QuorPathPtr base_;
    QuorMoniker child_;
};

class QuorIndexExpression : public QuorPathExpression {
public:
    int8_t getPathType() const override { return QP_INDEX; }
    bool read(QuorInputFile& in) override;
    bool write(QuorOutputFile& out) const override;
    bool link(QuorDeclarations& declarations) override;
    void print(QuorPrinter& out) const override;
    QuorReferentPtr evalReferent(QuorContext* context) override;
    bool exists(QuorContext* context) override;
    std::u16string getEncodedValue(QuorContext* context) override;
    bool isNull(QuorContext* context) override;
    bool isEmpty(QuorContext* context) override;

private:
    QuorPathPtr base_;
    QuorExpressionPtr index_;
    int32_t itemType_ = 0;
    bool append_ = false;
};

// A call by name with argument expressions: a function, an external function
// or a stored procedure, resolved in the declaration table by link.
class QuorCallPath : public QuorPathExpression {
public:
    bool read(QuorInputFile& in) override;
    bool write(QuorOutputFile& out) const override;
    bool link(QuorDeclarations& declarations) override;
    void print(QuorPrinter& out) const override;
    const std::string& getName() const { return name_; }
    QuorDeclaration* getCallee() const { return callee_; }
    bool exists(QuorContext*) override { return true; }
    std::u16string getEncodedValue(QuorContext*) override { return u""; }
    bool isNull(QuorContext*) override { return false; }
    bool isEmpty(QuorContext*) override { return false; }

protected:
    virtual const char* printName() const = 0;
    QuorDeclaration* callee_ = nullptr;
    std::vector<QuorExpressionPtr> arguments_;
    std::string name_;
};

class QuorFunctionCall : public QuorCallPath {
public:
    int8_t getPathType() const override { return QP_FUNCTION_CALL; }
    QuorReferentPtr evalReferent(QuorContext* context) override;

private:
    const char* printName() const override { return "call"; }
};

class QuorExternalFunctionCall : public QuorCallPath {
public:
    int8_t getPathType() const override { return QP_EXTERNAL_FUNCTION_CALL; }
    QuorReferentPtr evalReferent(QuorContext* context) override;

private:
    const char* printName() const override { return "extcall"; }
};

class QuorSprocFunctionCall : public QuorCallPath {
public:
    int8_t getPathType() const override { return QP_SPROC_FUNCTION_CALL; }
    QuorReferentPtr evalReferent(QuorContext* context) override;

private:
    const char* printName() const override { return "sproccall"; }
};

class QuorCollectionPathExpression : public QuorCollectionExpression {
public:
    bool writeCollectionTypeTag(QuorOutputFile& out) const override;
    bool read(QuorInputFile& in) override;
    bool write(QuorOutputFile& out) const override;
    bool link(QuorDeclarations& declarations) override;
    void print(QuorPrinter& out) const override;
    QuorReferentPtr evalReferent(QuorContext* context) override;
    std::unique_ptr<QuorEnumeration> enumerate(QuorContext* context) override;

private:
    QuorPathPtr path_;
};

class QuorCollectionSelectExpression : public QuorCollectionExpression {
public:
    // A select is not a value: 2002.
    QuorValueObject evalValue(QuorContext* context) override;
    bool writeCollectionTypeTag(QuorOutputFile& out) const override;
    bool read(QuorInputFile& in) override;
    bool write(QuorOutputFile& out) const override;
    bool link(QuorDeclarations& declarations) override;
    void print(QuorPrinter& out) const override;
    QuorReferentPtr evalReferent(QuorContext* context) override;
    std::unique_ptr<QuorEnumeration> enumerate(QuorContext* context) override;

private:
    QuorMoniker loop_;
    QuorExpressionPtr condition_;
    QuorCollectionPtr source_;
};

} // namespace mapper::runtime
