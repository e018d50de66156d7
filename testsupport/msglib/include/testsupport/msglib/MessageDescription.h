// A message described as text, for tests that compare two ways of reaching
// the same message: its written text, every finding of its validation
// (number, segment number, path, numerical path, text) and every element's
// path and value. Every field and component of a segment is visited through
// GetElementAt, so elements made when first asked for are described too;
// the other levels show the items they hold.
#pragma once

#include "msglib/instances/ElementCollection.h"
#include "msglib/instances/MessageElement.h"
#include "msglib/instances/ValidationError.h"
#include "platform/text/text.h"

#include <list>
#include <string>

namespace testsupport::msglib {

inline void DescribeElements(::msglib::MessageElement* e, std::string& out, int depth = 0) {
    if (depth > 64) return;
    out += e->GetPath();
    const int32_t type = e->GetNodeType();
    if (type == ::msglib::v3Primitive) {
        out += " = " + platform::text::Utf16ToUtf8(e->GetValue()) + "\n";
        return;
    }
    out += "\n";
    if (type == ::msglib::v3Composite) {
        for (int32_t i = 0; i < e->GetElementCount(); ++i) {
            ::msglib::MessageElement* child = nullptr;
            try {
                child = e->GetElementAt(i);
            } catch (...) {
                out += "  element " + std::to_string(i) + " refused\n";
                continue;
            }
            DescribeElements(child, out, depth + 1);
        }
        return;
    }
    const bool occurrences = type == ::msglib::v3Repeating || type == ::msglib::v3MessageSet;
    const ::msglib::ElementCollection children = e->GetElementCollection(occurrences ? "[*]" : "*");
    for (int32_t i = 0; i < children.GetElementCount(); ++i)
        DescribeElements(children.GetElementAt(i), out, depth + 1);
}

// Written text first, then the findings, then the elements (the walk can
// make elements, so it comes last).
inline std::string DescribeMessage(::msglib::MessageElement& message) {
    std::string out = "written: " + platform::text::Utf16ToUtf8(message.GetEncodedValue()) + "\n";
    std::list<::msglib::ValidationError> findings;
    message.Validate(findings);
    for (const ::msglib::ValidationError& f : findings)
        out += "finding: " + std::to_string(f.errorNumber) + " " + std::to_string(f.segmentNumber) +
               " " + f.path + " " + f.numericalPath + " " + platform::text::Utf16ToUtf8(f.text) +
               "\n";
    DescribeElements(&message, out);
    return out;
}

// A check may change what a message writes (it presents count fields, whose
// count then stays their value): the findings of a message just read,
// checked before anything else, and its written text after that.
inline std::string DescribeCheckedFirst(::msglib::MessageElement& message) {
    std::list<::msglib::ValidationError> findings;
    message.Validate(findings);
    std::string out;
    for (const ::msglib::ValidationError& f : findings)
        out += "checked first: " + std::to_string(f.errorNumber) + " " + f.path + "\n";
    out += "written after: " + platform::text::Utf16ToUtf8(message.GetEncodedValue()) + "\n";
    return out;
}

} // namespace testsupport::msglib
