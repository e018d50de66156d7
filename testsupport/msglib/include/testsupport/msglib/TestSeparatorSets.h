// Separator sets shaped like X12, HL7 and EDIFACT for the message library's
// tests, as definition records.
#pragma once

#include "msglib/defs/SeparatorDefn.h"
#include "testsupport/defwriter/Definition.h"

#include <string>

namespace testsupport::msglib {

using enum ::msglib::ESeparatorType;

enum SetSeparatorPosition { kBefore = 0, kBetween = 1, kAfter = 2, kAll = 3 };

inline defwriter::Separator Fixed(const std::string& value, int32_t position,
                                  const std::string& replacement = {}) {
    defwriter::Separator s;
    s.definitionKind = 0;
    s.value = value;
    s.replacement = replacement;
    s.positionCode = position;
    return s;
}

// A set without separators; the test adds the ones it needs.
inline defwriter::MessageSet BareSet() {
    defwriter::MessageSet s;
    s.name = "S";
    s.id = 1;
    s.separators.resize(22);
    return s;
}

// "~" after segments, "*" before each field, ":" between components, "^"
// between repeats, " " as filler.
inline defwriter::MessageSet X12Set(bool trim = true) {
    defwriter::MessageSet s = BareSet();
    s.separators[v3SepSegment] = Fixed("~", kAfter);
    s.separators[v3SepField1] = Fixed("*", kBefore);
    s.separators[v3SepField2] = Fixed(":", kBetween);
    s.separators[v3SepRepeat] = Fixed("^", kBetween);
    s.separators[v3SepFiller] = Fixed(" ", kBetween);
    s.trimSegments = trim;
    return s;
}

// Carriage return after segments, "|" before fields, "^" components, "&"
// sub-components, "~" repeats, each with its escape text.
inline defwriter::MessageSet Hl7Set() {
    defwriter::MessageSet s = BareSet();
    s.separators[v3SepSegment] = Fixed("\r", kAfter);
    s.separators[v3SepField1] = Fixed("|", kBefore, "\\F\\");
    s.separators[v3SepField2] = Fixed("^", kBetween, "\\S\\");
    s.separators[v3SepField3] = Fixed("&", kBetween, "\\T\\");
    s.separators[v3SepRepeat] = Fixed("~", kBetween, "\\R\\");
    s.trimSegments = true;
    return s;
}

// "'" after segments, "+" before fields, ":" components, each released by
// "?".
inline defwriter::MessageSet EdifactSet() {
    defwriter::MessageSet s = BareSet();
    s.separators[v3SepSegment] = Fixed("'", kAfter, "?'");
    s.separators[v3SepField1] = Fixed("+", kBefore, "?+");
    s.separators[v3SepField2] = Fixed(":", kBetween, "?:");
    s.trimSegments = true;
    return s;
}

} // namespace testsupport::msglib
