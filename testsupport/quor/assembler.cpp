/*
 * Turns the parenthesised text form of a QUORFILE program into its binary form. Assemble runs
 * Tokenise and Parse to get a tree of Nodes, and an Assembler then walks the tree and appends
 * bytes to an Emitter, whose version decides how lengths, wide texts and optional fields are laid
 * out. Header, section table and body are built apart and joined at the end, because the table
 * holds offsets that depend on the sizes of all three. Input that doesn't fit ends in Fail, which
 * throws, so no partial output is returned. Normalise uses the tokeniser alone to make two sources
 * comparable.
 */
#include "testsupport/quor/assembler.h"

#include "platform/text/text.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace testsupport::quor {

namespace {

// Being noreturn, it lets functions such as HexDigit and Integer end a branch here without a
// return value or a value for a variable still unset.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("qfbuild: " + what);
}

// ---- reading the text form -------------------------------------------------------

struct Node {
    // True for a form, which fills items and leaves text empty; false for an atom or a quoted
    // text, which fill text and leave items empty.
    bool list = false;
    bool quoted = false; // a "..." text
    std::string text;    // atom or the text's bytes (escapes resolved)
    std::vector<Node> items;
    // The name is the first item's text. An atom, an empty () and a form that starts with another
    // form, such as ((a) b), all fail here, so callers that also accept atoms must test list
    // first.
    const std::string& head() const {
        if (!list || items.empty() || items[0].list) Fail("expected a form with a name");
        return items[0].text;
    }
    // Counts the name too: (add X Y) has size 3, with its operands at 1 and 2. Loops over operands
    // therefore start at 1 or later, and counts written to the file subtract the items before the
    // first operand.
    size_t size() const { return items.size(); }
    // Turns a missing operand into an error that names the form. Code that indexes items directly
    // has to stay below size() by itself.
    const Node& at(size_t i) const {
        if (i >= items.size())
            Fail("form (" + (items.empty() ? "" : items[0].text) + ") is too short");
        return items[i];
    }
};

// An atom abc and a quoted "abc" carry the same text and differ only in kind. Parse keeps the
// difference as Node::quoted, which Text and Integer rely on.
struct Token {
    char kind; // '(' ')' 'a' atom, 's' string
    std::string text;
};

// Gives 0 to 15 for either letter case and throws on anything else, so callers can combine digits
// unchecked: 1 and a give 1 * 16 + 10 = 26.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    Fail(std::string("bad hex digit '") + c + "'");
}

// Strings keep their escapes resolved into bytes; \uHHHH becomes the UTF-8 of
// that unit (a lone surrogate as its three-byte form), so wide texts can carry
// any unit.
void AppendUnit(std::string& out, uint32_t u) {
    // The value comes from four hex digits, so it is at most 0xFFFF and three bytes are enough.
    // For example, 0xE9 takes the second branch and becomes C3 A9.
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

// Splits the source in one pass. Comments and white space yield no token, and parentheses aren't
// matched here; that is left to Parse, so Normalise can run on text that isn't a complete program.
std::vector<Token> Tokenise(const std::string& s) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        if (c == ';') {
            // Stops at the line feed without taking it; the next round skips it as white space. A
            // comment on the last line may end with the source instead.
            while (i < s.size() && s[i] != '\n')
                ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '(' || c == ')') {
            tokens.push_back({c, std::string(1, c)});
            ++i;
        } else if (c == '"') {
            std::string text;
            ++i;
            while (true) {
                if (i >= s.size()) Fail("unterminated text");
                // Only the quote and the backslash are special inside a text, so semicolons,
                // parentheses and line breaks are kept as they stand.
                char d = s[i++];
                if (d == '"') break;
                if (d != '\\') {
                    text += d;
                    continue;
                }
                if (i >= s.size()) Fail("unterminated escape");
                char e = s[i++];
                if (e == 'x') {
                    if (i + 2 > s.size()) Fail("short \\x escape");
                    text += char(HexDigit(s[i]) * 16 + HexDigit(s[i + 1]));
                    i += 2;
                } else if (e == 'u') {
                    if (i + 4 > s.size()) Fail("short \\u escape");
                    uint32_t u = 0;
                    for (int k = 0; k < 4; ++k)
                        u = u * 16 + uint32_t(HexDigit(s[i + k]));
                    i += 4;
                    AppendUnit(text, u);
                } else {
                    // Any other escaped character stands for itself, which covers the quote and
                    // the backslash. There are no control escapes: \n gives the letter n, and a
                    // line feed is written as \x0A or typed as it is.
                    text += e;
                }
            }
            tokens.push_back({'s', text});
        } else {
            // An atom runs up to the next white space, parenthesis, quote or semicolon, so no
            // space is needed before those. It takes at least one character, as the branches above
            // have handled the delimiters, and so the outer loop moves on.
            size_t j = i;
            while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j])) && s[j] != '(' &&
                   s[j] != ')' && s[j] != '"' && s[j] != ';')
                ++j;
            tokens.push_back({'a', s.substr(i, j - i)});
            i = j;
        }
    }
    return tokens;
}

// Reads one node at pos and leaves pos just behind it, so the caller can see whether tokens
// remain. Nested forms recurse, and the depth limit turns extreme nesting into an error before it
// can use up the stack.
Node Parse(const std::vector<Token>& tokens, size_t& pos, int depth) {
    if (depth > 1000) Fail("nesting too deep");
    if (pos >= tokens.size()) Fail("unexpected end of text");
    const Token& t = tokens[pos++];
    Node n;
    if (t.kind == '(') {
        n.list = true;
        while (true) {
            if (pos >= tokens.size()) Fail("missing ')'");
            // The closing parenthesis is taken here, before any recursive call. A ')' that is the
            // first token of a Parse call is therefore a stray one, which the branch below
            // reports.
            if (tokens[pos].kind == ')') {
                ++pos;
                break;
            }
            n.items.push_back(Parse(tokens, pos, depth + 1));
        }
    } else if (t.kind == ')') {
        Fail("unexpected ')'");
    } else {
        n.quoted = t.kind == 's';
        n.text = t.text;
    }
    return n;
}

// ---- writing bytes ---------------------------------------------------------------

class Emitter {
public:
    // The version is the major number shifted left by 16 plus the minor, so 0x10005 is 1.5.
    // Numbers of more than one byte go out lowest byte first.
    explicit Emitter(int32_t version) : version_(version) {}
    std::string bytes;

    // Keeps the low eight bits, so a negative number goes out in two's complement: -1 becomes FF.
    void u8(int v) { bytes += char(uint8_t(v)); }
    void u16(uint32_t v) {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    // The 64-bit parameter takes both signed numbers and sizes; only the low 32 bits are written.
    // For example, -1 becomes FF FF FF FF and 258 becomes 02 01 00 00.
    void i32(int64_t v) {
        uint32_t u = uint32_t(v);
        for (int k = 0; k < 4; ++k)
            u8((u >> (8 * k)) & 0xFF);
    }
    void f64(double d) {
        // Copying the bytes into an integer gives the bit pattern without an aliasing violation,
        // and the shifts then fix the byte order whatever the host uses. 1.0 goes out as six zero
        // bytes, F0 and 3F.
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int k = 0; k < 8; ++k)
            u8(int((bits >> (8 * k)) & 0xFF));
    }
    // Length byte; from 0x10005 on, 255 and a 32-bit length for 255 and more.
    void length(size_t n) {
        // In the newer layout the byte 255 marks a long length, so 255 itself needs the long form:
        // 254 is FE, but 255 is FF FF 00 00 00. In the older layout 255 is an ordinary length, and
        // anything longer has no form.
        if (version_ < 0x10005) {
            if (n > 255) Fail("text longer than 255 bytes before version 0x10005");
            u8(int(n));
        } else if (n < 255) {
            u8(int(n));
        } else {
            u8(255);
            i32(int64_t(n));
        }
    }
    void narrow(const std::string& s) {
        // The length counts bytes and the text goes out unconverted, so non-ASCII characters stay
        // in the encoding the source gave them.
        length(s.size());
        bytes += s;
    }
    // The source text is UTF-8; from 0x10006 on it is stored as UTF-16LE
    // units, before it as Windows-1252 bytes.
    void wide(const std::string& utf8) {
        const std::u16string units = Units(utf8);
        // The older layout is a narrow text after conversion, so its length counts bytes and falls
        // under the 255-byte limit. A single character without a Windows-1252 form fails the whole
        // text.
        if (version_ < 0x10006) {
            std::string narrowBytes;
            for (char16_t u : units) {
                auto b = platform::text::CodePointToCp1252(u);
                if (!b) Fail("text has no Windows-1252 form before version 0x10006");
                narrowBytes += char(*b);
            }
            narrow(narrowBytes);
            return;
        }
        // The length counts UTF-16 units, not bytes or characters: "ab" has length 2 and four
        // bytes of content, and a character above U+FFFF counts as 2.
        length(units.size());
        for (char16_t u : units)
            u16(u);
    }
    int32_t version() const { return version_; }

    // Decodes the UTF-8 (with the three-byte form of lone surrogates) into
    // UTF-16 units.
    static std::u16string Units(const std::string& s) {
        std::u16string out;
        for (size_t i = 0; i < s.size();) {
            const unsigned char c = s[i];
            uint32_t cp;
            size_t n;
            if (c < 0x80) {
                cp = c;
                n = 1;
            } else if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
                cp = (c & 0x1Fu) << 6 | (s[i + 1] & 0x3F);
                n = 2;
            } else if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
                cp = (c & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3F);
                n = 3;
            } else if ((c & 0xF8) == 0xF0 && i + 3 < s.size()) {
                cp = (c & 0x07u) << 18 | (s[i + 1] & 0x3Fu) << 12 | (s[i + 2] & 0x3Fu) << 6 |
                     (s[i + 3] & 0x3F);
                n = 4;
            } else {
                Fail("text is not UTF-8");
            }
            if (cp >= 0x10000) {
                // Splits the value into a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
                // upper bits give D83D and whose lower ten bits give DE00.
                cp -= 0x10000;
                out += char16_t(0xD800 + (cp >> 10));
                out += char16_t(0xDC00 + (cp & 0x3FF));
            } else {
                out += char16_t(cp);
            }
            i += n;
        }
        return out;
    }

private:
    int32_t version_;
};

int64_t Integer(const Node& n) {
    // A quoted number is turned away as well, so "5" can't stand where 5 is meant.
    if (n.list || n.quoted)
        Fail("expected a number, not " + (n.list ? "a form" : "\"" + n.text + "\""));
    size_t used = 0;
    int64_t v;
    try {
        // Base 0 takes the base from the prefix: 0x10 is 16, 10 is ten and 010 is octal 8. Both
        // text that isn't a number and a number beyond 64 bits throw and end in the same message.
        v = std::stoll(n.text, &used, 0);
    } catch (...) {
        Fail("bad number " + n.text);
    }
    // stoll stops at the first character it can't use, so without this check 12ab would pass as
    // 12.
    if (used != n.text.size()) Fail("bad number " + n.text);
    return v;
}

// Keeps atoms out of places that take a text, so forgotten quotes are reported. The reference
// points into the node, which has to outlive it.
const std::string& Text(const Node& n) {
    if (!n.quoted) Fail("expected a \"text\"");
    return n.text;
}

// White space is dropped before the digits are paired, so "DE AD" and "D EAD" give the same two
// bytes and long dumps can be wrapped freely. An empty text gives no bytes.
std::string HexBytes(const std::string& hex) {
    std::string out;
    std::string digits;
    for (char c : hex) {
        if (!std::isspace(static_cast<unsigned char>(c))) digits += c;
    }
    if (digits.size() % 2) Fail("odd number of hex digits");
    for (size_t i = 0; i < digits.size(); i += 2)
        out += char(HexDigit(digits[i]) * 16 + HexDigit(digits[i + 1]));
    return out;
}

// The number is the operator byte that expression() writes after kind 2. A name added here is
// accepted there without further code, with two operands and an optional result.
const std::map<std::string, int> kBinaryOperators = {
    {"and", 1},   {"or", 2},    {"eq", 3},      {"lt", 4},   {"le", 5},         {"gt", 6},
    {"ge", 7},    {"add", 8},   {"sub", 9},     {"mul", 10}, {"div", 11},       {"mod", 12},
    {"dlt", 13},  {"dle", 14},  {"dgt", 15},    {"dge", 16}, {"dadd", 17},      {"dsub", 18},
    {"dmul", 19}, {"ddiv", 20}, {"concat", 21}, {"ne", 22},  {"binconcat", 23},
};
// These numbers overlap the binary ones, and the kind byte in front tells them apart: 07 01 is
// not, while 02 01 is and.
const std::map<std::string, int> kUnaryOperators = {
    {"not", 1}, {"neg", 2}, {"isempty", 3}, {"isnull", 4}, {"dneg", 5},
};
// The first byte path() writes. collection and select share 1, because collection() adds a second
// byte that separates them.
const std::map<std::string, int> kPathKinds = {
    {"collection", 1}, {"select", 1}, {"dot", 4},     {"call", 5},
    {"index", 6},      {"var", 7},    {"extcall", 8}, {"sproccall", 9},
};

// Methods append to the emitter in the order they are called, so the order of calls is the file
// layout and can't be changed freely. The emitter is held by reference and must outlive the
// assembler. Forms nest by recursion, within the depth that Parse has already limited.
class Assembler {
public:
    Assembler(Emitter& out, std::string baseDir, PasswordEncryptor encrypt)
        : e(out), base(std::move(baseDir)), encryptPassword(std::move(encrypt)) {}

    // Lets (raw "hex") stand in for a whole node, so a test can place bytes the other forms can't
    // express. It returns true once the bytes are written, and the caller must then stop; on false
    // nothing has been written. In counted lists a raw form counts as one item, whatever its bytes
    // hold.
    bool raw(const Node& n) {
        if (!n.list || n.items.empty() || n.items[0].list || n.items[0].text != "raw") return false;
        e.bytes += HexBytes(Text(n.at(1)));
        return true;
    }

    // Value layout: type byte, payload.
    bool isValue(const Node& n) {
        // Has to name the same forms as value(), since expression() uses the answer to choose the
        // literal kind. The raw form is missing because expression() has dealt with it before
        // asking.
        if (!n.list) return !n.quoted && (n.text == "null" || n.text == "empty");
        const std::string& h = n.head();
        return h == "bool" || h == "int" || h == "double" || h == "string" || h == "binary" ||
               h == "type";
    }
    // Writes a type byte and then the payload, if there is one: (int 5) is 01 05 00 00 00, while
    // null and empty are the single bytes 04 and 05.
    void value(const Node& n) {
        if (raw(n)) return;
        if (!n.list) {
            if (n.text == "null") return e.u8(4);
            if (n.text == "empty") return e.u8(5);
            Fail("unknown value " + n.text);
        }
        const std::string& h = n.head();
        if (h == "bool") {
            e.u8(0);
            const std::string& t = n.at(1).text;
            if (t != "true" && t != "false") Fail("bool takes true or false");
            e.u8(t == "true" ? 1 : 0);
        } else if (h == "int") {
            e.u8(1);
            e.i32(Integer(n.at(1)));
        } else if (h == "double") {
            e.u8(2);
            const std::string& t = n.at(1).text;
            double d;
            if (t == "nan")
                d = std::numeric_limits<double>::quiet_NaN();
            else if (t == "inf")
                d = std::numeric_limits<double>::infinity();
            else if (t == "-inf")
                d = -std::numeric_limits<double>::infinity();
            else {
                size_t used = 0;
                try {
                    d = std::stod(t, &used);
                } catch (...) {
                    Fail("bad double " + t);
                }
                // Catches leftovers after the number, such as 1.5x, which stod would read as 1.5.
                if (used != t.size()) Fail("bad double " + t);
            }
            e.f64(d);
        } else if (h == "string") {
            e.u8(3);
            e.wide(Text(n.at(1)));
        } else if (h == "binary") {
            e.u8(6);
            const std::string b = HexBytes(Text(n.at(1)));
            // Binary data has a 32-bit length at every version, unlike texts, whose length goes
            // through Emitter::length.
            e.i32(int64_t(b.size()));
            e.bytes += b;
        } else if (h == "type") {
            // The number itself becomes the type byte and no payload follows, which makes it
            // possible to write types that have no form of their own here.
            e.u8(int(Integer(n.at(1))));
        } else {
            Fail("unknown value (" + h + ")");
        }
    }

    // Layout: narrow name, 32-bit index, 32-bit type. For example, (m "x" 0 1) gives 01 78, then
    // 00 00 00 00 and 01 00 00 00.
    void moniker(const Node& n) {
        if (raw(n)) return;
        if (!n.list || n.head() != "m") Fail("expected a moniker (m \"name\" index type)");
        e.narrow(Text(n.at(1)));
        const Node& idx = n.at(2);
        // Only the bare word none selects -101010; a quoted "none" goes on to Integer and fails
        // there.
        e.i32(!idx.list && !idx.quoted && idx.text == "none" ? -101010 : Integer(idx));
        e.i32(Integer(n.at(3)));
    }

    // The file has a result value at this place in any case, so one left out of the source is
    // written as the empty value. The index is the one just behind the operands: 3 after two of
    // them, 2 after one.
    void optionalResult(const Node& n, size_t at) {
        if (n.size() > at) {
            const Node& r = n.at(at);
            if (!r.list || r.head() != "result") Fail("expected (result VALUE)");
            value(r.at(1));
        } else {
            e.u8(5); // empty
        }
    }

    // Writes a kind byte, then the operands in source order. (add (int 1) (int 2)) gives 02 08,
    // then 05 01 01 00 00 00 and 05 01 02 00 00 00 for the literals, and a final 05 for the empty
    // result.
    void expression(const Node& n) {
        if (raw(n)) return;
        // The 05 here is the expression kind for a literal, not the value type empty, so the atom
        // empty comes out as 05 05. Bare atoms that aren't values have no other meaning and fail
        // on the next check.
        if (isValue(n)) {
            e.u8(5);
            value(n);
            return;
        }
        if (!n.list) Fail("unknown expression " + n.text);
        const std::string& h = n.head();
        if (auto it = kBinaryOperators.find(h); it != kBinaryOperators.end()) {
            e.u8(2);
            e.u8(it->second);
            expression(n.at(1));
            expression(n.at(2));
            optionalResult(n, 3);
        } else if (auto u = kUnaryOperators.find(h); u != kUnaryOperators.end()) {
            e.u8(7);
            e.u8(u->second);
            expression(n.at(1));
            optionalResult(n, 2);
        } else if (h == "cond") {
            e.u8(3);
            expression(n.at(1));
            expression(n.at(2));
            expression(n.at(3));
        } else if (h == "exists") {
            e.u8(4);
            path(n.at(1));
            moniker(n.at(2));
            optionalResult(n, 3);
        } else if (h == "sizeof" || h == "encoded") {
            e.u8(h == "sizeof" ? 8 : 9);
            path(n.at(1));
        } else if (h == "accumulate") {
            e.u8(1);
            moniker(n.at(1));
            moniker(n.at(2));
            collection(n.at(3));
            expression(n.at(4));
            expression(n.at(5));
        } else if (kPathKinds.count(h)) {
            // The whole node is handed on, as path() writes its own kind byte: (var M) becomes 06
            // 07 and then the moniker.
            e.u8(6);
            path(n);
        } else {
            Fail("unknown expression (" + h + ")");
        }
    }

    void arguments(const Node& n, size_t from) {
        // Callers have already read the item before from, or the head when from is 1, so the form
        // has at least from items and the subtraction can't wrap around.
        e.i32(int64_t(n.size() - from));
        for (size_t i = from; i < n.size(); ++i)
            expression(n.items[i]);
    }

    // Collection kind byte and body.
    void collection(const Node& n) {
        if (raw(n)) return;
        const std::string& h = n.head();
        if (h == "collection") {
            e.u8(1);
            path(n.at(1));
        } else if (h == "select") {
            // The source collection comes last and may itself be a select, so filters can be
            // nested.
            e.u8(2);
            moniker(n.at(1));
            expression(n.at(2));
            collection(n.at(3));
        } else {
            Fail("expected a collection, not (" + h + ")");
        }
    }

    // Path kind byte and body.
    void path(const Node& n) {
        if (raw(n)) return;
        const std::string& h = n.head();
        auto it = kPathKinds.find(h);
        if (it == kPathKinds.end()) Fail("expected a path, not (" + h + ")");
        e.u8(it->second);
        if (h == "collection" || h == "select") {
            // Passes the same node rather than its operand, so that collection() writes the second
            // kind byte. As a path, (collection (var M)) is 01 01 07 and then the moniker.
            collection(n);
        } else if (h == "var") {
            moniker(n.at(1));
        } else if (h == "dot") {
            moniker(n.at(1));
            path(n.at(2));
        } else if (h == "call" || h == "extcall" || h == "sproccall") {
            e.narrow(Text(n.at(1)));
            arguments(n, 2);
        } else if (h == "index") {
            e.i32(Integer(n.at(1)));
            path(n.at(2));
            expression(n.at(3));
            const bool append = n.size() > 4 && n.at(4).text == "append";
            // The flag byte exists from 0x10002 on. Below that an index without append still
            // assembles, just without the byte, while append is reported instead of being lost.
            if (e.version() > 0x10001)
                e.u8(append ? 1 : 0);
            else if (append)
                Fail("no append flag before version 0x10002");
        }
    }

    // The expected name catches the three number lists of callover when they are swapped or left
    // out, as the bytes alone, a count and plain numbers, look alike for all three.
    void intVector(const Node& n, const char* name) {
        if (!n.list || n.head() != name) Fail(std::string("expected (") + name + " ...)");
        e.i32(int64_t(n.size() - 1));
        for (size_t i = 1; i < n.size(); ++i)
            e.i32(Integer(n.items[i]));
    }

    void statements(const Node& n, size_t from) {
        e.i32(int64_t(n.size() - from));
        for (size_t i = from; i < n.size(); ++i)
            statement(n.items[i]);
    }

    void statement(const Node& n) {
        if (raw(n)) return;
        const std::string& h = n.head();
        if (h == "assign" || h == "setencoded") {
            e.u8(h == "assign" ? 1 : 14);
            path(n.at(1));
            expression(n.at(2));
        } else if (h == "callover") {
            e.u8(2);
            const std::string& kind = n.at(1).text;
            if (kind != "proc" && kind != "ext") Fail("callover takes proc or ext");
            e.u8(kind == "proc" ? 1 : 0);
            const Node& args = n.at(3);
            if (!args.list || args.head() != "args") Fail("expected (args ...)");
            arguments(args, 1);
            intVector(n.at(4), "targets");
            intVector(n.at(5), "types");
            intVector(n.at(6), "sources");
            // The name is the second operand in the source but comes last in the file, after the
            // arguments and the number lists.
            e.narrow(Text(n.at(2)));
        } else if (h == "choose") {
            e.u8(3);
            expression(n.at(1));
            statement(n.at(2));
            // The statement at index 2 is required and stands before the count. The count covers
            // only the when forms, so a choose without them writes 0.
            e.i32(int64_t(n.size() - 3));
            for (size_t i = 3; i < n.size(); ++i) {
                const Node& w = n.items[i];
                if (!w.list || w.head() != "when") Fail("expected (when VALUE STATEMENT)");
                value(w.at(1));
                statement(w.at(2));
            }
        } else if (h == "empty") {
            e.u8(4);
        } else if (h == "if") {
            e.u8(5);
            expression(n.at(1));
            statement(n.at(2));
            // Both branches are required. (empty) serves for a branch that does nothing.
            statement(n.at(3));
        } else if (h == "local") {
            e.u8(6);
            e.narrow(Text(n.at(1)));
            e.u8(int(Integer(n.at(2))));
            moniker(n.at(3));
            // This byte tells whether an expression follows, so it has to agree with the condition
            // on the next line.
            e.u8(n.size() > 4 ? 1 : 0);
            if (n.size() > 4) expression(n.at(4));
        } else if (h == "pcall" || h == "xcall") {
            e.u8(h == "pcall" ? 7 : 12);
            e.narrow(Text(n.at(1)));
            arguments(n, 2);
        } else if (h == "block") {
            e.u8(8);
            statements(n, 1);
        } else if (h == "while") {
            e.u8(9);
            expression(n.at(1));
            statement(n.at(2));
        } else if (h == "for") {
            e.u8(10);
            expression(n.at(1));
            statement(n.at(2));
            statement(n.at(3));
            statement(n.at(4));
        } else if (h == "debug") {
            e.u8(11);
            e.wide(Text(n.at(1)));
            expression(n.at(2));
        } else if (h == "error") {
            e.u8(13);
            e.wide(Text(n.at(1)));
            e.i32(Integer(n.at(2)));
            // The extra number exists from 0x10004 on and is 1 when the source gives none.
            if (e.version() > 0x10003) e.i32(n.size() > 3 ? Integer(n.at(3)) : 1);
        } else {
            Fail("unknown statement (" + h + ")");
        }
    }

    void texts(const Node& n) {
        if (!n.list || n.head() != "texts") Fail("expected (texts ...)");
        e.i32(int64_t(n.size() - 1));
        for (size_t i = 1; i < n.size(); ++i)
            e.narrow(Text(n.items[i]));
    }

    void params(const Node& n) {
        if (!n.list || n.head() != "params") Fail("expected (params ...)");
        e.i32(int64_t(n.size() - 1));
        for (size_t i = 1; i < n.size(); ++i)
            moniker(n.items[i]);
    }

    // Declaration body without its tag.
    void declarationBody(const Node& n) {
        // Also called without declaration() for the globals list and the single program, whose
        // entries carry no tag. A raw form isn't accepted on those ways in, since only
        // declaration() checks for it.
        const std::string& h = n.head();
        if (h == "function") {
            e.narrow(Text(n.at(1)));
            e.narrow(Text(n.at(2)));
            // A fixed zero that the source form has no operand for; procedure writes one too,
            // after its number.
            e.i32(0);
            texts(n.at(3));
            params(n.at(4));
            expression(n.at(5));
        } else if (h == "procedure") {
            e.narrow(Text(n.at(1)));
            e.i32(Integer(n.at(2)));
            e.i32(0);
            texts(n.at(3));
            params(n.at(4));
            // The statements follow the parameters directly in the source, without a block around
            // them, and their count may be 0.
            statements(n, 5);
        } else if (h == "extfunction" || h == "extprocedure") {
            e.narrow(Text(n.at(1)));
            e.wide(Text(n.at(2)));
            params(n.at(3));
        } else if (h == "global") {
            e.narrow(Text(n.at(1)));
            e.narrow(Text(n.at(2)));
            expression(n.at(3));
        } else if (h == "sprocfunction") {
            e.narrow(Text(n.at(1)));
            e.wide(Text(n.at(2)));
            e.wide(Text(n.at(3)));
            params(n.at(4));
        } else {
            Fail("unknown declaration (" + h + ")");
        }
    }

    void declaration(const Node& n) {
        if (raw(n)) return;
        static const std::map<std::string, int> tags = {
            {"function", 1},     {"procedure", 2}, {"extfunction", 3},
            {"extprocedure", 4}, {"global", 5},    {"sprocfunction", 6},
        };
        auto it = tags.find(n.head());
        if (it == tags.end()) Fail("unknown declaration (" + n.head() + ")");
        e.u8(it->second);
        declarationBody(n);
    }

    // Returns the content instead of emitting it, because Assemble must know the sizes of all
    // sections before it can write their offsets.
    std::string sectionBytes(const Node& n) {
        const Node& content = n.at(2);
        if (content.list && content.head() == "hex") return HexBytes(Text(content.at(1)));
        if (content.list && content.head() == "file") {
            std::string path = Text(content.at(1));
            // Relative names are taken from the base directory handed to Assemble, so the result
            // doesn't depend on the working directory when that base is absolute.
            if (path.empty() || path[0] != '/') path = base + "/" + path;
            std::ifstream in(path, std::ios::binary);
            if (!in) Fail("cannot read section file " + path);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
        if (content.list && content.head() == "xmlpcf") return xmlStructure(content);
        if (content.list && content.head() == "database") return databaseDescription(content);
        Fail("a section takes (hex \"...\"), (file \"...\"), (xmlpcf ...) or (database ...)");
    }

    // ---- database description sections ----
    //
    // (database [(encoding "UTF-8")]                 ; the declaration's encoding; "" for none
    //           (attr "Name" "value") ...            ; attributes of <DatabasePCF>
    //           (password "plain")                   ; "Password", encrypted with the login key
    //           (procedure (attr "Name" "value") ...
    //                      (parameter (attr "Name" "value") ...) ...) ...)
    // The XML text is written as it stands, in UTF-8 (or the texts' bytes
    // when the encoding is not UTF-8); values take double quotes, or
    // apostrophes when they hold a double quote.

    std::string xmlAttributes(const Node& n, size_t from, std::string& children,
                              const char* childForm, int depth) {
        // Sorts the items of one element: attributes are returned, each with a leading space, and
        // child elements are added to children. The source may mix the two, and the order within
        // each kind is kept.
        std::string attributes;
        for (size_t i = from; i < n.size(); ++i) {
            const Node& item = n.items[i];
            const std::string& h = item.head();
            std::string name, value;
            if (h == "attr") {
                name = Text(item.at(1));
                value = Text(item.at(2));
            } else if (h == "password" && depth == 0) {
                // The callback may be left empty as long as no password form occurs. The form is
                // accepted only on the outermost element.
                if (!encryptPassword) Fail("(password ...) needs a login key");
                name = "Password";
                value = encryptPassword(Text(item.at(1)));
                // An empty result from the callback is taken as a failure, so no empty Password
                // attribute is written.
                if (value.empty()) Fail("the password is too long to encrypt");
            } else if (childForm && h == childForm) {
                children += databaseElement(item, depth + 1);
                continue;
            } else if (h == "encoding" && depth == 0) {
                // Already read by databaseDescription for the XML declaration, so it only has to
                // be passed over here.
                continue;
            } else {
                Fail("unknown part of a database description (" + h + ")");
            }
            // Values aren't escaped, so the quote character has to be one the value doesn't
            // contain.
            const bool dq = value.find('"') == std::string::npos;
            if (!dq && value.find('\'') != std::string::npos)
                Fail("an attribute value cannot hold both quote characters");
            const char q = dq ? '"' : '\'';
            attributes += " " + name + "=" + q + value + q;
        }
        return attributes;
    }

    std::string databaseElement(const Node& n, int depth) {
        // Depth indexes both arrays, from 0 for the outermost element to 2 for a parameter. The
        // null child form at depth 2 makes any further nesting fail in xmlAttributes, so the index
        // stays in range.
        static const char* const names[] = {"DatabasePCF", "StoredProcedure", "Parameter"};
        static const char* const childForms[] = {"procedure", "parameter", nullptr};
        const std::string indent(size_t(depth) * 2, ' ');
        std::string children;
        // This call also fills children, so it has to come before the test that chooses between a
        // self-closing element and one with an end tag.
        const std::string attributes = xmlAttributes(n, 1, children, childForms[depth], depth);
        const std::string name = names[depth];
        if (children.empty()) return indent + "<" + name + attributes + "/>\r\n";
        return indent + "<" + name + attributes + ">\r\n" + children + indent + "</" + name +
               ">\r\n";
    }

    std::string databaseDescription(const Node& n) {
        std::string encoding = "UTF-8";
        for (size_t i = 1; i < n.size(); ++i)
            if (n.items[i].list && n.items[i].head() == "encoding")
                encoding = Text(n.items[i].at(1));
        std::string text = "<?xml version=\"1.0\"";
        if (!encoding.empty()) text += " encoding=\"" + encoding + "\"";
        text += "?>\r\n";
        return text + databaseElement(n, 0);
    }

    // ---- XML structure description sections ----
    //
    // (xmlpcf (version MAJOR MINOR)
    //         (header CODE "wide" "wide" "short")      ; from 1.2 on
    //         (documents "name" ...)
    //         (namespaces (ns "prefix" "namespace") ...)
    //         (target ID "name" (kind K) (type T) (flags parseContent isGroup parseOnCreate
    //         typedVariant)
    //                 (attr "name" TYPE [required] [(default "text")]) ...  ; required and default
    //                 from 1.2 on (child REFERENCE ["name"]) ...)                     ; names from
    //                 minor 4 on
    //         (target ID "")                                              ; a record without a name
    //         (raw "hex") ...)
    // Wide texts are the mapping file's wide strings from minor 3 on, short
    // strings of Windows-1252 bytes before.

    static void shortString(Emitter& s, const std::string& text) {
        // The length takes 16 bits at every version, unlike the one-byte or extended length of
        // Emitter::narrow, so the two can't be exchanged.
        if (text.size() > 0xFFFF) Fail("short string longer than 65535 bytes");
        s.u16(uint32_t(text.size()));
        s.bytes += text;
    }

    static void structureText(Emitter& s, int64_t minor, const std::string& utf8) {
        // The structure's minor version chooses between the two forms, but inside wide() the
        // version of the whole file still decides on the length form and the encoding.
        if (minor >= 3) return s.wide(utf8);
        std::string bytes;
        for (char16_t u : Emitter::Units(utf8)) {
            auto b = platform::text::CodePointToCp1252(u);
            if (!b) Fail("text has no Windows-1252 form before minor version 3");
            bytes += char(*b);
        }
        shortString(s, bytes);
    }

    std::string xmlStructure(const Node& n) {
        // A separate emitter, since the section's length goes in front of its content. It gets the
        // file's version so that wide and narrow texts follow the same layout as in the program.
        Emitter s(e.version());
        int64_t major = 1, minor = 4;
        const Node* header = nullptr;
        const Node* documents = nullptr;
        const Node* namespaces = nullptr;
        std::vector<const Node*> records;
        // Collects the parts first, so the source may give them in any order although the layout
        // below is fixed. Of a repeated version, header, documents or namespaces the last one
        // counts; target and raw records add up in source order.
        for (size_t i = 1; i < n.size(); ++i) {
            const Node& item = n.items[i];
            const std::string& h = item.head();
            if (h == "version") {
                major = Integer(item.at(1));
                minor = Integer(item.at(2));
                if (major < 0 || major > 0xFFFF || minor < 0 || minor > 0xFFFF)
                    Fail("bad structure version");
            } else if (h == "header") {
                header = &item;
            } else if (h == "documents") {
                documents = &item;
            } else if (h == "namespaces") {
                namespaces = &item;
            } else if (h == "target" || h == "raw") {
                records.push_back(&item);
            } else {
                Fail("unknown part of a structure description (" + h + ")");
            }
        }
        // These switches are independent of each other. Version 1.0 sets only packedKind, 1.1 sets
        // none, 1.2 sets headerValues and requiredAndDefaults, and 1.4 adds namedChildren. Version
        // 2.0 sets only headerValues.
        const bool headerValues = major > 1 || (major == 1 && minor >= 2);
        const bool requiredAndDefaults = major == 1 && minor >= 2;
        const bool packedKind = major == 1 && minor == 0;
        const bool namedChildren = minor >= 4;

        s.bytes += "XMLPCF";
        s.u16(uint32_t(major));
        s.u16(uint32_t(minor));
        if (headerValues) {
            // The four values are part of the layout from 1.2 on, so a description without a
            // header form writes zero and three empty texts.
            s.i32(header ? Integer(header->at(1)) : 0);
            structureText(s, minor, header ? Text(header->at(2)) : "");
            structureText(s, minor, header ? Text(header->at(3)) : "");
            shortString(s, header ? Text(header->at(4)) : "");
        } else if (header) {
            Fail("no header values before structure version 1.2");
        }
        s.bytes += "DOCUMENTS";
        // One less than the size because the form's name is an item too. A missing form is written
        // as the count 0, and the marker text stays in place.
        const size_t documentCount = documents ? documents->size() - 1 : 0;
        s.u16(uint32_t(documentCount));
        for (size_t i = 0; i < documentCount; ++i)
            shortString(s, Text(documents->items[i + 1]));
        s.bytes += "NAMESPACE";
        const size_t namespaceCount = namespaces ? namespaces->size() - 1 : 0;
        s.u16(uint32_t(namespaceCount));
        for (size_t i = 0; i < namespaceCount; ++i) {
            const Node& ns = namespaces->items[i + 1];
            if (ns.head() != "ns") Fail("expected (ns \"prefix\" \"namespace\")");
            shortString(s, Text(ns.at(1)));
            structureText(s, minor, Text(ns.at(2)));
        }
        s.bytes += "DETAILS";

        for (const Node* r : records) {
            if (r->head() == "raw") {
                // Copied in sequence with the targets, so a raw record can stand between two
                // regular ones.
                s.bytes += HexBytes(Text(r->at(1)));
                continue;
            }
            s.i32(Integer(r->at(1)));
            const std::string& name = Text(r->at(2));
            shortString(s, name);
            if (name.empty()) {
                // An empty name ends the record: no kind, flags or counts follow, so further parts
                // would have nowhere to go.
                if (r->size() > 3) Fail("a target without a name ends after its name");
                continue;
            }
            int64_t kind = 0, type = 0, flags = 0;
            // Attributes and children are gathered before anything is written, because both lists
            // need their count in front, and kind, type and flags precede them whatever the order
            // in the source.
            std::vector<const Node*> attributes, children;
            for (size_t i = 3; i < r->size(); ++i) {
                const Node& part = r->items[i];
                const std::string& h = part.head();
                if (h == "kind") {
                    kind = Integer(part.at(1));
                } else if (h == "type") {
                    type = Integer(part.at(1));
                } else if (h == "flags") {
                    static const std::map<std::string, int> bits = {{"parseContent", 1},
                                                                    {"isGroup", 2},
                                                                    {"parseOnCreate", 4},
                                                                    {"typedVariant", 8}};
                    for (size_t k = 1; k < part.size(); ++k) {
                        auto it = bits.find(part.items[k].text);
                        if (part.items[k].list || it == bits.end()) Fail("unknown target flag");
                        // Flags combine as bits, so parseContent with typedVariant gives 1 + 8 =
                        // 9, and naming one twice changes nothing.
                        flags |= it->second;
                    }
                } else if (h == "attr") {
                    attributes.push_back(&part);
                } else if (h == "child") {
                    children.push_back(&part);
                } else {
                    Fail("unknown part of a target (" + h + ")");
                }
            }
            if (packedKind) {
                if (kind < 0 || kind > 63 || type < 0 || type > 3)
                    Fail("structure version 1.0 packs kinds 0 to 63 and data types 0 to 3");
                // The type takes the top two bits and the kind the lower six: type 2 with kind 5
                // is 128 + 5 = 133. The check above keeps one from running into the other.
                s.u8(int(type << 6 | kind));
            } else {
                // The kind is treated as unsigned and the type as signed, so type -1 is allowed
                // and written as FF.
                if (kind < 0 || kind > 255 || type < -128 || type > 127)
                    Fail("kind or data type out of range");
                s.u8(int(kind));
                s.u8(int(type));
            }
            s.u8(int(flags));
            s.u16(uint32_t(attributes.size()));
            for (const Node* a : attributes) {
                shortString(s, Text(a->at(1)));
                const int64_t attributeType = Integer(a->at(2));
                if (attributeType < -128 || attributeType > 127)
                    Fail("attribute data type out of range");
                s.u8(int(attributeType));
                bool required = false;
                std::string defaultValue;
                bool given = false;
                for (size_t k = 3; k < a->size(); ++k) {
                    const Node& part = a->items[k];
                    if (!part.list && !part.quoted && part.text == "required") {
                        required = true;
                    } else if (part.list && part.head() == "default") {
                        defaultValue = Text(part.at(1));
                    } else {
                        Fail("an attribute takes required and (default \"text\")");
                    }
                    // Remembers that something was written in the source, even (default ""), so
                    // that versions without these fields report it below instead of dropping it.
                    given = true;
                }
                if (requiredAndDefaults) {
                    s.u8(required ? 1 : 0);
                    structureText(s, minor, defaultValue);
                } else if (given) {
                    Fail("no required flags or defaults before structure version 1.2");
                }
            }
            s.u16(uint32_t(children.size()));
            for (const Node* c : children) {
                s.i32(Integer(c->at(1)));
                // Child names use the length form of Emitter::narrow, not the 16-bit one that
                // target and attribute names have. An omitted name is still written, as an empty
                // text.
                if (namedChildren)
                    s.narrow(c->size() > 2 ? Text(c->at(2)) : "");
                else if (c->size() > 2)
                    Fail("no child names before minor version 4");
            }
        }
        return s.bytes;
    }

    Emitter& e;
    std::string base;
    // May be empty; it is needed only when a database section has a password form.
    PasswordEncryptor encryptPassword;
};

} // namespace

// Collects the parts of the source first and then writes them in the fixed order of the file, so
// the source may order them freely. Of a repeated part the last one counts, except that sections
// add up in source order. The base directory serves only sections read from files.
std::string Assemble(const std::string& source, const std::string& baseDir,
                     PasswordEncryptor encryptPassword) {
    const std::vector<Token> tokens = Tokenise(source);
    size_t pos = 0;
    const Node top = Parse(tokens, pos, 0);
    // Parse stops after one complete form, so a second form or a surplus parenthesis would
    // otherwise go unnoticed.
    if (pos != tokens.size()) Fail("text after the program");
    if (!top.list || top.head() != "quorfile") Fail("the program starts with (quorfile");

    int64_t major = 1, minor = 6, inputKind = 0, outputKind = 0;
    const Node* pairs = nullptr;
    const Node* docType = nullptr;
    const Node* declarations = nullptr;
    const Node* globals = nullptr;
    const Node* program = nullptr;
    std::vector<const Node*> sections;
    for (size_t i = 1; i < top.size(); ++i) {
        const Node& n = top.items[i];
        const std::string& h = n.head();
        if (h == "version") {
            major = Integer(n.at(1));
            minor = Integer(n.at(2));
        } else if (h == "kinds") {
            inputKind = Integer(n.at(1));
            outputKind = Integer(n.at(2));
        } else if (h == "pairs") {
            pairs = &n;
        } else if (h == "doctype") {
            docType = &n;
        } else if (h == "section") {
            sections.push_back(&n);
        } else if (h == "declarations") {
            declarations = &n;
        } else if (h == "globals") {
            globals = &n;
        } else if (h == "program") {
            program = &n;
        } else {
            Fail("unknown part (" + h + ")");
        }
    }
    // Joins both numbers into one comparable value, 1 and 6 giving 0x10006. The mask keeps a large
    // or negative minor from spilling into the major half.
    const int32_t version = int32_t(uint32_t(major) << 16 | uint32_t(minor & 0xFFFF));
    // The two are equal when both are given or both are missing, so this lets exactly one of them
    // through.
    if (bool(declarations) == bool(program))
        Fail("give either (declarations ...) or (program ...)");

    Emitter head(version);
    head.bytes = "QUORFILE";
    head.u16(uint32_t(major));
    head.u16(uint32_t(minor));
    head.i32(inputKind);
    head.i32(outputKind);
    if (version >= 0x10001) {
        // From this version on the count is part of the header, so it is written as 0 when the
        // source has no pairs.
        const size_t n = pairs ? pairs->size() - 1 : 0;
        head.u16(uint32_t(n));
        for (size_t i = 0; i < n; ++i) {
            const Node& p = pairs->items[i + 1];
            head.narrow(Text(p.at(1)));
            head.narrow(Text(p.at(2)));
        }
    } else if (pairs) {
        Fail("no pair table before version 0x10001");
    }
    if (version >= 0x10003) {
        // Without a doctype form the fields are still there, as -1 and two empty texts.
        head.i32(docType ? Integer(docType->at(1)) : -1);
        head.wide(docType ? Text(docType->at(2)) : "");
        head.wide(docType ? Text(docType->at(3)) : "");
    } else if (docType) {
        Fail("no document type before version 0x10003");
    }

    Emitter body(version);
    Assembler a(body, baseDir, std::move(encryptPassword));
    if (declarations) {
        // The first byte tells the two kinds of body apart: 1 for a list of declarations, 0 for a
        // single program.
        body.u8(1);
        body.i32(int64_t(declarations->size() - 1));
        for (size_t i = 1; i < declarations->size(); ++i) {
            const Node& entry = declarations->items[i];
            // A raw entry replaces the entry completely, including its name and the presence byte,
            // yet it is part of the count written above.
            if (a.raw(entry)) continue;
            if (entry.head() != "entry") Fail("expected (entry \"name\" DECLARATION)");
            body.narrow(Text(entry.at(1)));
            const Node& d = entry.at(2);
            // The atom absent gives an entry with a name, a presence byte of 0 and no declaration.
            if (!d.list && d.text == "absent") {
                body.u8(0);
            } else {
                body.u8(1);
                a.declaration(d);
            }
        }
        if (version >= 0x10004) {
            const size_t n = globals ? globals->size() - 1 : 0;
            body.i32(int64_t(n));
            for (size_t i = 0; i < n; ++i) {
                const Node& g = globals->items[i + 1];
                if (g.head() != "global") Fail("the globals list holds (global ...)");
                // Written without a tag byte, because this list holds nothing but globals.
                a.declarationBody(g);
            }
        } else if (globals) {
            Fail("no globals list before version 0x10004");
        }
    } else {
        body.u8(0);
        const Node& p = program->at(1);
        if (p.head() != "procedure") Fail("(program (procedure ...))");
        a.declarationBody(p);
    }

    // The section table; the sections follow the program, each as its
    // content's length and the content.
    std::vector<std::string> contents;
    // Starts with the two bytes of the section count and must match what the table emitter writes
    // below, or the offsets are wrong.
    size_t tableSize = 2;
    for (const Node* s : sections) {
        // Measures the name together with its length prefix, whose size varies with the version:
        // from 0x10005 on a name of 300 bytes takes 305. The 4 added below is the offset field.
        Emitter probe(version);
        probe.narrow(Text(s->at(1)));
        tableSize += probe.bytes.size() + 4;
        contents.push_back(a.sectionBytes(*s));
    }
    // Offsets count from the start of the file. With a header of 40 bytes, one section named "doc"
    // (a table of 2 + 4 + 4 = 10 bytes) and a body of 100, the first offset is 150.
    int64_t offset = int64_t(head.bytes.size() + tableSize + body.bytes.size());
    Emitter table(version);
    table.u16(uint32_t(sections.size()));
    std::string tail;
    for (size_t i = 0; i < sections.size(); ++i) {
        table.narrow(Text(sections[i]->at(1)));
        table.i32(offset);
        Emitter word(version);
        word.i32(int64_t(contents[i].size()));
        tail += word.bytes + contents[i];
        // An offset points at the section's length word, not at its content, so the next section
        // starts 4 bytes plus the content's length further on.
        offset += 4 + int64_t(contents[i].size());
    }
    // The order here is the one the offsets were computed for, with the table between the header
    // and the body.
    return head.bytes + table.bytes + body.bytes + tail;
}

// Drops comments and layout so that two sources can be compared as strings. It doesn't parse, so
// unbalanced parentheses pass, and atoms are compared as written: 16 and 0x10 stay different.
std::string Normalise(const std::string& source) {
    std::string out;
    for (const Token& t : Tokenise(source)) {
        // Puts one space between tokens except after an opening and before a closing parenthesis,
        // so ( a   b ) becomes (a b). A quoted text ends in its quote, so a parenthesis inside it
        // can't be mistaken for the token before.
        if (!out.empty() && out.back() != '(' && t.kind != ')') out += ' ';
        if (t.kind == 's') {
            // Re-escaped the way the printer writes texts, so that escapes
            // and literal characters compare equal.
            out += '"';
            for (unsigned char c : t.text) {
                // Only these two characters need a backslash to be read back as the same text.
                // Other bytes go out as they are, so \x41 and a plain A both end up as A.
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += char(c);
                } else {
                    out += char(c);
                }
            }
            out += '"';
        } else {
            out += t.text;
        }
    }
    return out;
}

} // namespace testsupport::quor
