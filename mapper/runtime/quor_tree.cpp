/*
 * Reads and writes lists of monikers in a counted binary form, and renders monikers and values as
 * parenthesised text. The list functions stop at the first failed read or write and report it as
 * false. The printer's methods append to one string, and the last character there decides whether
 * a blank is needed, so callers chain them without handling separators. Opens and closes must pair
 * up, because the nesting depth they share sets the indentation of new lines.
 */
#include "mapper/runtime/quor_tree.h"

#include "msglib/format/NumberText.h"
#include "platform/text/text.h"

#include <cstdio>

namespace mapper::runtime {

QuorVisitor::~QuorVisitor() = default;
QuorTree::~QuorTree() = default;
void QuorTree::accept(QuorVisitor*) {}

// A negative count fails like an unreadable one; zero is valid and means an empty list.
bool ReadCount(QuorInputFile& in, int32_t& count) {
    return in.readInt(count) && count >= 0;
}

// On failure `out` keeps the monikers read so far: a count of 3 with an unreadable second moniker
// returns false and leaves one.
bool ReadMonikers(QuorInputFile& in, std::vector<QuorMoniker>& out) {
    out.clear();
    int32_t count;
    if (!ReadCount(in, count)) return false;
    // Grown one moniker at a time: the count comes from the file and only the
    // monikers actually read may cost memory.
    for (int32_t i = 0; i < count; ++i) {
        QuorMoniker m;
        if (!m.read(in)) return false;
        out.push_back(std::move(m));
    }
    return true;
}

bool WriteMonikers(QuorOutputFile& out, const std::vector<QuorMoniker>& monikers) {
    if (!out.writeInt(int32_t(monikers.size()))) return false;
    for (const auto& m : monikers) {
        if (!m.write(out)) return false;
    }
    return true;
}

// ---- text form -------------------------------------------------------------------

void QuorPrinter::space() {
    // No blank goes in at the very start, after an opening parenthesis, or where a blank or line
    // break already separates.
    if (!text_.empty() && text_.back() != '(' && text_.back() != '\n' && text_.back() != ' ')
        text_ += ' ';
}

void QuorPrinter::open(const char* name) {
    space();
    text_ += '(';
    text_ += name;
    ++depth_;
}

void QuorPrinter::close() {
    // Only blanks are stripped, so closing right after newline() removes the indentation and puts
    // the parenthesis at the line's start.
    while (!text_.empty() && text_.back() == ' ')
        text_.pop_back();
    text_ += ')';
    --depth_;
}

void QuorPrinter::newline() {
    while (!text_.empty() && text_.back() == ' ')
        text_.pop_back();
    text_ += '\n';
    text_.append(size_t(2 * depth_), ' ');
}

void QuorPrinter::atom(const std::string& text) {
    space();
    text_ += text;
}

void QuorPrinter::integer(int64_t value) {
    atom(std::to_string(value));
}

void QuorPrinter::narrow(const std::string& text) {
    space();
    text_ += '"';
    // Unsigned, so bytes from 0x80 up compare and print as 128 to 255; a line feed comes out as
    // \x0A.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            text_ += '\\';
            text_ += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            text_ += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            text_ += hex;
        }
    }
    text_ += '"';
}

void QuorPrinter::wide(const std::u16string& text) {
    space();
    text_ += '"';
    for (char16_t c : text) {
        if (c == u'"' || c == u'\\') {
            text_ += '\\';
            text_ += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            text_ += char(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04X", unsigned(c));
            text_ += hex;
        }
    }
    text_ += '"';
}

void QuorPrinter::moniker(const QuorMoniker& m) {
    open("m");
    narrow(m.getStoredName());
    if (m.getIndex() == QuorMoniker::kNoIndex)
        atom("none");
    else
        integer(m.getIndex());
    integer(m.getType());
    close();
}

void QuorPrinter::value(const QuorValueObject& v) {
    using namespace mapper::values;
    switch (v.getType()) {
    case QV_BOOLEAN:
        open("bool");
        atom(v.getBool() ? "true" : "false");
        close();
        break;
    case QV_INT:
        open("int");
        integer(v.getInt());
        close();
        break;
    case QV_DOUBLE:
        open("double");
        atom(platform::text::Utf16ToUtf8(msglib::ShortestDoubleText(v.getDouble())));
        close();
        break;
    case QV_STRING:
        open("string");
        wide(v.getString());
        close();
        break;
    case QV_NULL:
        atom("null");
        break;
    case QV_EMPTY:
        atom("empty");
        break;
    case QV_BINARY: {
        open("binary");
        std::string hex;
        const QuorBinary b = v.getBinary();
        for (int32_t i = 0; i < b.getLength(); ++i) {
            char h[4];
            std::snprintf(h, sizeof h, "%02X", b.getData()[i]);
            hex += h;
        }
        narrow(hex);
        close();
        break;
    }
    default:
        // Other types show only their number; the content is not printed.
        open("type");
        integer(v.getType());
        close();
        break;
    }
}

} // namespace mapper::runtime
