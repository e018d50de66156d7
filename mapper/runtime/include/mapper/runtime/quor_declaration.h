// The declarations of a mapping program (procedures, functions, external
// procedures and functions, stored-procedure functions, global variables),
// the declaration table QuorDeclarations and the globals collection.
#pragma once

#include "mapper/runtime/quor_statement.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace mapper::runtime {

class QuorGlobalsCollection;

enum QuorDeclarationTag : int8_t {
    QD_FUNCTION = 1,
    QD_PROCEDURE = 2,
    QD_EXTERNAL_FUNCTION = 3,
    QD_EXTERNAL_PROCEDURE = 4,
    QD_GLOBAL_VARIABLE = 5,
    QD_SPROC_FUNCTION = 6,
};

class QuorDeclaration : public QuorTree {
public:
    ~QuorDeclaration() override;
    virtual bool write(QuorOutputFile& out) const = 0;
    virtual bool read(QuorInputFile& in) = 0;
    virtual bool writeTypeTag(QuorOutputFile& out) const = 0;
    virtual bool link(QuorDeclarations& declarations, QuorRunState& runState) = 0;
    const std::string& getName() const { return name_; }

protected:
    std::string name_;
};

using QuorDeclarationPtr = std::unique_ptr<QuorDeclaration>;

// The empty declaration of a tag; null for an unknown tag.
QuorDeclarationPtr CreateDeclaration(int8_t tag);

class QuorFunction : public QuorDeclaration {
public:
    QUOR_FILE_FORM_MEMBERS;
    bool link(QuorDeclarations& declarations, QuorRunState& runState) override;
    const std::vector<QuorMoniker>& getFormals() const { return formals_; }
    // Binds the actuals in a new frame and evaluates the body there; the
    // result stays valid after the frame is gone.
    QuorReferentPtr call(QuorContext* caller, const std::vector<QuorExpression*>& actuals);

private:
    std::string resultType_;
    std::vector<std::string> texts_;
    std::vector<QuorMoniker> formals_;
    QuorExpressionPtr body_;
};

class QuorProcedure : public QuorDeclaration {
public:
    QUOR_FILE_FORM_MEMBERS;
    bool link(QuorDeclarations& declarations, QuorRunState& runState) override;
    const std::vector<QuorMoniker>& getFormals() const { return formals_; }
    int32_t getLocalCount() const { return locals_; }
    const QuorStatements& getBody() const { return body_; }
    // Runs the program's entry: the frame "Program" with the two document
    // contexts and the locals, linked to a frame "Globals" when `globals` is
    // given, whose values become the globals' final values when the body
    // returns.
    void runMain(QuorContext* source, QuorContext* target, QuorGlobalsCollection* globals);
    // Runs the body in a new frame at depth + 1; 2021 for a wrong number of
    // actuals, 2022 beyond the maximum recursion depth.
    void call(int32_t depth, QuorContext* caller, const std::vector<QuorExpression*>& actuals);

private:
    std::vector<std::string> texts_;
    std::vector<QuorMoniker> formals_;
    int32_t locals_ = 0;
    QuorStatements body_;
};

// An entry of an external-function module: its name, module and parameters.
class QuorExternalDeclaration : public QuorDeclaration {
public:
    bool write(QuorOutputFile& out) const override;
    bool read(QuorInputFile& in) override;
    bool link(QuorDeclarations& declarations, QuorRunState& runState) override;
    void print(QuorPrinter& out) const override;
    const std::u16string& getModuleName() const { return module_; }
    const std::vector<QuorMoniker>& getParameters() const { return parameters_; }

protected:
    virtual const char* printName() const = 0;
    std::vector<QuorMoniker> parameters_;
    std::u16string module_;
};

class QuorExternalFunction : public QuorExternalDeclaration {
public:
    bool writeTypeTag(QuorOutputFile& out) const override;

private:
    const char* printName() const override { return "extfunction"; }
};

class QuorExternalProcedure : public QuorExternalDeclaration {
public:
    bool writeTypeTag(QuorOutputFile& out) const override;

private:
    const char* printName() const override { return "extprocedure"; }
};

class QuorSprocFunction : public QuorDeclaration {
public:
    QUOR_FILE_FORM_MEMBERS;
    bool link(QuorDeclarations& declarations, QuorRunState& runState) override;
    const std::u16string& getDatabaseName() const { return database_; }
    const std::u16string& getProcedureName() const { return procedure_; }
    const std::vector<QuorMoniker>& getParameters() const { return parameters_; }
    QuorRunState* getRunState() const { return runState_; }

private:
    QuorRunState* runState_ = nullptr;
    std::vector<QuorMoniker> parameters_;
    std::u16string database_, procedure_;
};

// A global variable with its three values: the host's (set between runs),
// the initial one (its initialiser's, evaluated once) and the final one (set
// at the end of each run).
class QuorGlobalVariable : public QuorDeclaration {
public:
    QUOR_FILE_FORM_MEMBERS;
    bool link(QuorDeclarations& declarations, QuorRunState& runState) override;

    const std::string& getTypeName() const { return typeName_; }
    // The host value when one is set; otherwise the initialiser's value,
    // evaluated with no context the first time (an int for a "double" global
    // becomes a double). A QuorException of the initialiser becomes 2040 with
    // the cause's severity, and the next call tries again.
    QuorValueObject getStartValue();
    void setHostValue(const QuorValueObject& value) { host_ = value; }
    void clearHostValue() { host_ = QuorValueObject(); }
    void setFinalValue(const QuorValueObject& value) { final_ = value; }
    const QuorValueObject& getFinalValue() const { return final_; }

private:
    std::string typeName_;
    QuorExpressionPtr initialiser_;
    QuorValueObject initial_, host_, final_;
    bool evaluated_ = false;
};

// The program's global variables in global-number order. It owns those read
// from the globals list of the file; those of older files stay owned by the
// declaration table and are only listed here.
class QuorGlobalsCollection {
public:
    QuorGlobalsCollection();
    virtual ~QuorGlobalsCollection();
    QuorGlobalsCollection(const QuorGlobalsCollection&) = delete;
    QuorGlobalsCollection& operator=(const QuorGlobalsCollection&) = delete;

    // Appends and owns.
    void add(std::unique_ptr<QuorGlobalVariable> variable);
    // Appends without owning (a global of the declaration table).
    void addListed(QuorGlobalVariable* variable);
    void clear();
    // Drops the listed globals, keeping those it owns.
    void keepOwned();
    size_t size() const { return globals_.size(); }
    QuorGlobalVariable* getAt(size_t index) const;
    QuorGlobalVariable* findGlobal(const std::string& name) const;
    // False when no global has the name or the value's type name differs
    // from the declared one; otherwise it becomes the host value.
    bool setGlobal(const std::string& name, const QuorValueObject& value);
    void clearHostValues();
    const QuorValueObject* getFinalValue(const std::string& name) const;
    // The globals that the collection owns, in file order.
    const std::vector<std::unique_ptr<QuorGlobalVariable>>& owned() const { return owned_; }

private:
    std::vector<QuorGlobalVariable*> globals_;
    std::vector<std::unique_ptr<QuorGlobalVariable>> owned_;
};

// The declaration table: names (compared as bytes) to declarations or to
// nothing, and the globals collection.
class QuorDeclarations : public QuorTree {
public:
    QuorDeclarations();
    ~QuorDeclarations() override;
    void accept(QuorVisitor* visitor) override;
    void print(QuorPrinter& out) const override;

    bool read(QuorInputFile& in);
    bool write(QuorOutputFile& out) const;
    bool link(QuorRunState& runState);
    // The declaration of a name; null when the name is absent or maps to
    // nothing.
    QuorDeclaration* find(const std::string& name) const;
    bool contains(const std::string& name) const { return table_.count(name) != 0; }
    size_t size() const { return table_.size(); }

    // Appends the table's own global variables (files before 0x10004) to the
    // globals collection in name order and returns it.
    QuorGlobalsCollection& collectGlobals();
    QuorGlobalsCollection& getGlobals() { return globals_; }
    // The database names of the stored-procedure functions in name order,
    // each once; false when the table is empty.
    bool getDatabaseNames(std::vector<std::u16string>& names) const;

private:
    std::map<std::string, QuorDeclarationPtr> table_;
    QuorGlobalsCollection globals_;
};

// Replaces every occurrence of `find` in `target`, searching on behind each
// replacement; true when at least one was replaced.
bool ReplaceAll(std::string& target, const std::string& find, const std::string& with);

} // namespace mapper::runtime
