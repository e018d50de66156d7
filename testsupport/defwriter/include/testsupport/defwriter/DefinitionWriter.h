// Writes message-definition files for tests, record by record, at any file
// version up to 857. It knows the layout from its own table of version gates
// and shares no code with the library's reader, so the two cannot agree on a
// wrong layout by construction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::defwriter {

// Raw bytes in the file's encodings: big-endian integers, texts with a 16-bit
// length, compact counts.
class ByteWriter {
public:
    ByteWriter& Byte(uint8_t b);
    ByteWriter& Int8(int8_t v) { return Byte(uint8_t(v)); }
    ByteWriter& Bool(bool v) { return Byte(v ? 1 : 0); }
    ByteWriter& Int16(int16_t v);
    ByteWriter& Int32(int32_t v);
    ByteWriter& UInt32(uint32_t v) { return Int32(int32_t(v)); }
    ByteWriter& Int64(int64_t v);
    ByteWriter& Double(double v);
    // 0-254 in one byte, up to 65,534 as FF and two bytes, else FF FF FF and
    // four bytes.
    ByteWriter& Count(uint32_t v);
    // Narrow text: 16-bit length and the bytes as given.
    ByteWriter& Text(const std::string& s);
    // Wide text: 16-bit unit count and big-endian units.
    ByteWriter& WideText(const std::u16string& s);
    ByteWriter& Raw(const std::vector<uint8_t>& bytes);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// ---- condition records ------------------------------------------------------------

struct CondSide {
    bool isPath = false;
    uint8_t fromMessage = 0;
    std::string path;
    std::u16string literal;
};

struct Condition;

struct CondOperand {
    bool negated = false;
    uint8_t kind = 1;                  // 0 IsEmpty, 1 IsPresent, 2 nested, 3 comparison
    uint8_t fromMessage = 0;           // kinds 0 and 1
    std::string path;                  // kinds 0 and 1
    CondSide left, right;              // kind 3
    uint8_t comparison = 0;            // kind 3
    std::shared_ptr<Condition> nested; // kind 2
};

// Each operand is followed by its and-level operator byte (0 after the last).
struct CondTermList {
    std::vector<std::pair<CondOperand, uint8_t>> operands;
};

// Each term list is followed by its or-level operator byte (0 after the last).
struct Condition {
    std::vector<std::pair<CondTermList, uint8_t>> termLists;
};

CondOperand IsPresent(const std::string& path, bool negated = false, uint8_t fromMessage = 0);
CondOperand IsEmpty(const std::string& path, bool negated = false, uint8_t fromMessage = 0);
CondOperand Compare(const CondSide& left, uint8_t comparison, const CondSide& right);
CondOperand Nested(const Condition& condition, bool negated = false);
CondSide PathSide(const std::string& path, uint8_t fromMessage = 0);
CondSide LiteralSide(const std::u16string& literal);

// ---- equation records ----------------------------------------------------------------

struct EqExpression;

struct EqOperand {
    bool negated = false;
    uint8_t type = 1; // 0 parenthesised, 1 field, 2 sum, 3 number
    std::string path;
    double number = 0;
    std::shared_ptr<EqExpression> nested;
    // A sum is normally written in its one-byte form; set to write the head
    // byte and the type byte instead.
    bool longSumForm = false;
};

struct EqTermList {
    std::vector<std::pair<EqOperand, uint8_t>> operands; // operator after each
};

struct EqExpression {
    std::vector<std::pair<EqTermList, uint8_t>> termLists; // operator after each
};

struct Equation {
    uint32_t target = 0;
    EqExpression expression;
};

EqOperand FieldValue(const std::string& path, bool negated = false);
EqOperand Sum(const std::string& path, bool negated = false);
EqOperand Number(double value, bool negated = false);
EqOperand Parenthesised(const EqExpression& expression, bool negated = false);

// ---- validation tables, separators, syntax rules -------------------------------------------

struct ValidationTable {
    std::string name;
    std::vector<std::u16string> entries; // narrowed to their low bytes before version 832
};

struct Separator {
    int32_t definitionKind = 2; // 0 fixed value, 1 value and defining path, else none
    std::string value;
    std::string replacement;
    std::string fieldPath;
    int32_t position = 0;
    int32_t positionCode = 1; // written from version 784 on
};

struct SyntaxRule {
    int8_t type = 0; // 0 paired, 1 conditional, 2 conditional list, 3 required, 4 exclusive
    uint32_t anchor = 0;
    uint32_t testField = 0; // types 1 and 2
    std::vector<uint32_t> fields;
};

struct SyntaxRuleSetChild;

struct SyntaxRuleSetRecord {
    std::vector<SyntaxRule> rules;
    std::vector<uint32_t> anchors;
    // A vector may hold a type still incomplete here; a pair may not.
    std::vector<SyntaxRuleSetChild> children;
};

struct SyntaxRuleSetChild {
    uint32_t index = 0;
    SyntaxRuleSetRecord set;
};

// ---- the writer -----------------------------------------------------------------------

class DefinitionWriter {
public:
    explicit DefinitionWriter(int32_t version) : version_(version) {}

    int32_t Version() const { return version_; }
    ByteWriter& Out() { return out_; }
    const std::vector<uint8_t>& Bytes() const { return out_.Bytes(); }

    // The version and the head that precedes the message sets: empty custom
    // and array type tables, the variable-fields flag and empty user data, as
    // far as the version has them.
    DefinitionWriter& FileHead(bool hasVariableFields = false);
    // The smallest valid file of the version: the head and no message set.
    static std::vector<uint8_t> SmallestFile(int32_t version);

    DefinitionWriter& WriteCondition(const Condition& c);
    DefinitionWriter& WriteEquation(const Equation& e);
    // A compact count and the equations, as tables of equations are stored.
    DefinitionWriter& WriteEquationTable(const std::vector<Equation>& equations);
    DefinitionWriter& WriteValidationTable(const ValidationTable& t);
    DefinitionWriter& WriteSeparator(const Separator& s);
    DefinitionWriter& WriteSyntaxRuleSet(const SyntaxRuleSetRecord& set);

private:
    void WriteCondOperand(const CondOperand& o);
    void WriteCondSide(const CondSide& s);
    void WriteEqExpression(const EqExpression& e);
    void WriteEqOperand(const EqOperand& o);

    int32_t version_;
    ByteWriter out_;
};

} // namespace testsupport::defwriter
