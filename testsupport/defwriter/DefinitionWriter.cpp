/*
 * Appends conditions, equations, validation tables, separators and syntax rule sets to a byte
 * buffer in the layout of a message-definition file. The builders near the top fill in operand
 * structs that callers assemble into conditions and equations; the writer methods then walk those
 * structs and recurse where one nests another. Everything goes to the writer's single output
 * buffer, so the order of calls is the order of records in the file.
 */
#include "testsupport/defwriter/DefinitionWriter.h"

#include <cstring>

namespace testsupport::defwriter {

// ---- ByteWriter ------------------------------------------------------------------

ByteWriter& ByteWriter::Byte(uint8_t b) {
    bytes_.push_back(b);
    return *this;
}

ByteWriter& ByteWriter::Int16(int16_t v) {
    // Shifting an unsigned copy keeps the sign out of the arithmetic: -2 becomes 0xFFFE and is
    // written as FF FE.
    uint16_t u = uint16_t(v);
    Byte(uint8_t(u >> 8));
    return Byte(uint8_t(u & 0xFF));
}

ByteWriter& ByteWriter::Int32(int32_t v) {
    uint32_t u = uint32_t(v);
    // The counter must be signed, because the loop ends when it drops from 0 to -8; an unsigned
    // one would wrap and never stop.
    for (int shift = 24; shift >= 0; shift -= 8)
        Byte(uint8_t(u >> shift));
    return *this;
}

ByteWriter& ByteWriter::Int64(int64_t v) {
    uint64_t u = uint64_t(v);
    for (int shift = 56; shift >= 0; shift -= 8)
        Byte(uint8_t(u >> shift));
    return *this;
}

ByteWriter& ByteWriter::Double(double v) {
    int64_t bits;
    // Copies the bit pattern rather than converting the value, so 1.0 is written as 3F F0 and six
    // zero bytes.
    std::memcpy(&bits, &v, sizeof bits);
    return Int64(bits);
}

ByteWriter& ByteWriter::Count(uint32_t v) {
    if (v < 0xFF) return Byte(uint8_t(v));
    Byte(0xFF);
    if (v < 0xFFFF) return Int16(int16_t(uint16_t(v)));
    // FF FF in the 16-bit slot announces the four-byte form, so 65,535 itself cannot use the
    // shorter one: 255 gives FF 00 FF, 65,535 gives FF FF FF 00 00 FF FF.
    Int16(int16_t(-1));
    return UInt32(v);
}

ByteWriter& ByteWriter::Text(const std::string& s) {
    Int16(int16_t(uint16_t(s.size())));
    for (char c : s)
        Byte(uint8_t(c));
    return *this;
}

ByteWriter& ByteWriter::WideText(const std::u16string& s) {
    Int16(int16_t(uint16_t(s.size())));
    for (char16_t c : s)
        Int16(int16_t(c));
    return *this;
}

ByteWriter& ByteWriter::Raw(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

// ---- record builders -----------------------------------------------------------------

CondOperand IsPresent(const std::string& path, bool negated, uint8_t fromMessage) {
    CondOperand o;
    o.negated = negated;
    o.kind = 1;
    o.path = path;
    o.fromMessage = fromMessage;
    return o;
}

CondOperand IsEmpty(const std::string& path, bool negated, uint8_t fromMessage) {
    CondOperand o = IsPresent(path, negated, fromMessage);
    o.kind = 0;
    return o;
}

CondOperand Compare(const CondSide& left, uint8_t comparison, const CondSide& right) {
    CondOperand o;
    o.kind = 3;
    o.left = left;
    o.comparison = comparison;
    o.right = right;
    return o;
}

CondOperand Nested(const Condition& condition, bool negated) {
    CondOperand o;
    o.kind = 2;
    o.negated = negated;
    // The operand gets its own copy, so later changes to the caller's condition do not reach it;
    // copies of the operand share that one nested object.
    o.nested = std::make_shared<Condition>(condition);
    return o;
}

CondSide PathSide(const std::string& path, uint8_t fromMessage) {
    CondSide s;
    s.isPath = true;
    s.path = path;
    s.fromMessage = fromMessage;
    return s;
}

CondSide LiteralSide(const std::u16string& literal) {
    CondSide s;
    s.literal = literal;
    return s;
}

EqOperand FieldValue(const std::string& path, bool negated) {
    EqOperand o;
    o.type = 1;
    o.path = path;
    o.negated = negated;
    return o;
}

EqOperand Sum(const std::string& path, bool negated) {
    EqOperand o = FieldValue(path, negated);
    o.type = 2;
    return o;
}

EqOperand Number(double value, bool negated) {
    EqOperand o;
    o.type = 3;
    o.number = value;
    o.negated = negated;
    return o;
}

EqOperand Parenthesised(const EqExpression& expression, bool negated) {
    EqOperand o;
    o.type = 0;
    o.nested = std::make_shared<EqExpression>(expression);
    o.negated = negated;
    return o;
}

// ---- DefinitionWriter ------------------------------------------------------------------

DefinitionWriter& DefinitionWriter::FileHead(bool hasVariableFields) {
    out_.Int32(version_);
    // The gates add up: the head is 4 bytes up to version 852, 12 at 853, 13 at 854 and 15 from
    // 855 on.
    if (version_ >= 853) out_.UInt32(0).UInt32(0); // custom types, array types
    if (version_ >= 854) out_.Bool(hasVariableFields);
    if (version_ >= 855) out_.Count(0).Count(0); // user-data keys, values
    return *this;
}

std::vector<uint8_t> DefinitionWriter::SmallestFile(int32_t version) {
    DefinitionWriter w(version);
    w.FileHead();
    w.out_.Int32(0); // message sets
    return w.Bytes();
}

void DefinitionWriter::WriteCondSide(const CondSide& s) {
    if (s.isPath) {
        out_.Byte(1).Byte(s.fromMessage).Text(s.path);
    } else {
        out_.Byte(0).WideText(s.literal);
    }
}

// Kind 2 dereferences the nested pointer, so it must be set. An unknown kind writes just the two
// head bytes.
void DefinitionWriter::WriteCondOperand(const CondOperand& o) {
    out_.Byte(o.negated ? 1 : 0).Byte(o.kind);
    switch (o.kind) {
    case 0:
    case 1:
        out_.Byte(o.fromMessage).Text(o.path);
        break;
    case 2:
        WriteCondition(*o.nested);
        break;
    case 3:
        WriteCondSide(o.left);
        out_.Byte(o.comparison);
        WriteCondSide(o.right);
        break;
    default:
        break;
    }
}

// Writes no counts: the operator bytes are what follows each operand and list, and they are copied
// as given, so the caller has to supply the closing 0. One IsPresent on "A" with both operators 0
// gives 00 01 00 00 01 41 00 00; an empty condition writes nothing.
DefinitionWriter& DefinitionWriter::WriteCondition(const Condition& c) {
    for (const auto& [termList, orOp] : c.termLists) {
        for (const auto& [operand, andOp] : termList.operands) {
            WriteCondOperand(operand);
            out_.Byte(andOp);
        }
        out_.Byte(orOp);
    }
    return *this;
}

void DefinitionWriter::WriteEqOperand(const EqOperand& o) {
    // The top bit of the head byte carries the negation. A negated sum starts with 81 in the short
    // form and 80 02 in the long one; a negated number starts with 80 03.
    uint8_t negated = o.negated ? 0x80 : 0x00;
    if (o.type == 2 && !o.longSumForm) {
        out_.Byte(negated | 0x01);
    } else {
        out_.Byte(negated).Byte(o.type);
    }
    switch (o.type) {
    case 0:
        WriteEqExpression(*o.nested);
        break;
    case 1:
    case 2:
        out_.Text(o.path);
        break;
    case 3:
        out_.Double(o.number);
        break;
    default:
        break;
    }
}

void DefinitionWriter::WriteEqExpression(const EqExpression& e) {
    for (const auto& [termList, addOp] : e.termLists) {
        for (const auto& [operand, mulOp] : termList.operands) {
            WriteEqOperand(operand);
            out_.Byte(mulOp);
        }
        out_.Byte(addOp);
    }
}

DefinitionWriter& DefinitionWriter::WriteEquation(const Equation& e) {
    out_.UInt32(e.target);
    WriteEqExpression(e.expression);
    return *this;
}

DefinitionWriter& DefinitionWriter::WriteEquationTable(const std::vector<Equation>& equations) {
    out_.Count(uint32_t(equations.size()));
    for (const auto& e : equations)
        WriteEquation(e);
    return *this;
}

DefinitionWriter& DefinitionWriter::WriteValidationTable(const ValidationTable& t) {
    out_.Text(t.name).Int32(int32_t(t.entries.size()));
    for (const auto& entry : t.entries) {
        // Narrowing keeps the low byte of each unit, so U+0141 is stored as 41 at version 831 and
        // as 01 41 at 832.
        if (version_ > 831) {
            out_.WideText(entry);
        } else {
            std::string narrow;
            for (char16_t c : entry)
                narrow.push_back(char(c & 0xFF));
            out_.Text(narrow);
        }
    }
    return *this;
}

DefinitionWriter& DefinitionWriter::WriteSeparator(const Separator& s) {
    out_.Int32(s.definitionKind);
    // Kinds other than 0 and 1 store no text, so a default separator is 00 00 00 02 00 00 00 01 at
    // version 784 and just the first four bytes at 783.
    if (s.definitionKind == 0 || s.definitionKind == 1) out_.Text(s.value).Text(s.replacement);
    if (s.definitionKind == 1) out_.Text(s.fieldPath).Int32(s.position);
    if (version_ > 783) out_.Int32(s.positionCode);
    return *this;
}

DefinitionWriter& DefinitionWriter::WriteSyntaxRuleSet(const SyntaxRuleSetRecord& set) {
    out_.UInt32(uint32_t(set.rules.size()));
    for (const auto& r : set.rules) {
        out_.Int8(r.type).UInt32(r.anchor);
        if (r.type == 1 || r.type == 2) out_.UInt32(r.testField);
        out_.UInt32(uint32_t(r.fields.size()));
        for (uint32_t f : r.fields)
            out_.UInt32(f);
    }
    out_.UInt32(uint32_t(set.anchors.size()));
    for (uint32_t a : set.anchors)
        out_.UInt32(a);
    out_.UInt32(uint32_t(set.children.size()));
    for (const auto& [index, child] : set.children) {
        out_.UInt32(index);
        // A child is stored whole after its index, so its own children come before its next
        // sibling. The recursion ends at sets without children; an empty set is three zero counts,
        // 12 bytes.
        WriteSyntaxRuleSet(child);
    }
    return *this;
}

} // namespace testsupport::defwriter
