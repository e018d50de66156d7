/*
 * Renders loaded condition and equation trees as one line of text that tests can compare. Dump
 * walks the outer list and the terms inside each node, and an operand helper calls Dump again for
 * a nested expression. Codes appear as numbers and not as operator words, so unknown ones show
 * too. DumpCondition and DumpEquation start from record bytes and also expect the load to use them
 * up.
 */
#include "TreeDump.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace msglib;

namespace dumptest {

namespace {

// ASCII as it stands, every other unit as a \uXXXX escape, so a dump line
// shows exactly which units a constant holds.
std::string EscapedAscii(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) {
        if (c < 0x80) {
            out.push_back(char(c));
        } else {
            char buf[16];
            // A char16_t needs at most four hex digits, so the escape and its closing zero take 7
            // of the 16 bytes. A surrogate pair comes out as two escapes.
            std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
            out += buf;
        }
    }
    return out;
}

std::string DumpValue(const ConditionValue& v) {
    // The mode is part of the dump, so paths that ToText prints alike stay apart: N1 with mode 1
    // gives path(1:N1).
    if (v.IsPath())
        return "path(" + std::to_string(v.PathMode()) + ":" + std::string(v.Path().View()) + ")";
    return "lit(" + EscapedAscii(v.Constant().View()) + ")";
}

std::string DumpOperand(const ConditionOperand& o) {
    std::string s = o.Negated() ? "!" : "";
    switch (o.GetKind()) {
    case 0:
        s += "empty(" + DumpValue(o.Left()) + ")";
        break;
    case 1:
        s += "present(" + DumpValue(o.Left()) + ")";
        break;
    case 2:
        // Kind 2 must come with a nested expression, because the pointer is followed without a
        // test.
        s += "[" + Dump(*o.Nested()) + "]";
        break;
    case 3:
        s += "cmp" + std::to_string(o.GetComparison()) + "(" + DumpValue(o.Left()) + "," +
             DumpValue(o.Right()) + ")";
        break;
    default:
        // No value is read for other kinds: kind 9 gives kind9, where ToText prints nothing.
        s += "kind" + std::to_string(o.GetKind());
        break;
    }
    return s;
}

std::string DumpEqOperand(const EquationOperand& o) {
    std::string s = o.Negated() ? "-" : "";
    switch (o.GetType()) {
    case 0:
        s += "(" + Dump(*o.Nested()) + ")";
        break;
    case 1:
        s += "field:" + std::string(o.Path().View());
        break;
    case 2:
        s += "sum:" + std::string(o.Path().View());
        break;
    case 3:
        s += "num:" + platform::text::FormatDouble(o.Number());
        break;
    default:
        s += "type" + std::to_string(o.GetType());
        break;
    }
    return s;
}

} // namespace

std::string Dump(const ConditionExpression& c) {
    std::string s;
    for (const ConditionExpression* e = &c; e; e = e->Next()) {
        for (const ConditionTerm* t = e->Terms(); t; t = t->Next()) {
            s += DumpOperand(*t->Operand());
            // Code 0 means that no operator follows. Another code is printed even on the last
            // term, where nothing comes after it.
            if (t->GetOperator() != 0) s += " &" + std::to_string(t->GetOperator()) + " ";
        }
        if (e->GetOperator() != 0) s += " |" + std::to_string(e->GetOperator()) + " ";
    }
    return s;
}

std::string Dump(const EquationExpression& e) {
    std::string s;
    for (const EquationExpression* x = &e; x; x = x->Next()) {
        for (const EquationTerm* t = x->Terms(); t; t = t->Next()) {
            s += DumpEqOperand(*t->Operand());
            // The star marks the term level and the plus below marks the list level; the number
            // tells the operator. Division, code 4, gives *4 and subtraction, code 2, gives +2.
            if (t->GetOperator() != 0) s += " *" + std::to_string(t->GetOperator()) + " ";
        }
        if (x->GetOperator() != 0) s += " +" + std::to_string(x->GetOperator()) + " ";
    }
    return s;
}

std::string Dump(const ValidationEquation& e) {
    // An equation without an expression shows a question mark instead of following a null pointer.
    return std::to_string(e.Target()) + " = " + (e.Expression() ? Dump(*e.Expression()) : "?");
}

std::string DumpCondition(const std::vector<uint8_t>& bytes, int32_t version) {
    MemoryInputStream in(bytes.data(), bytes.size());
    ConditionExpression c;
    c.Load(in, version);
    EXPECT_EQ(in.BytesLeft(), 0u) << "condition record not read to its end";
    return Dump(c);
}

std::string DumpEquation(const std::vector<uint8_t>& bytes, int32_t version) {
    MemoryInputStream in(bytes.data(), bytes.size());
    ValidationEquation e;
    e.Load(in, version);
    // A failed check does not stop the function, so the caller still gets a dump to compare.
    EXPECT_EQ(in.BytesLeft(), 0u) << "equation record not read to its end";
    return Dump(e);
}

} // namespace dumptest
