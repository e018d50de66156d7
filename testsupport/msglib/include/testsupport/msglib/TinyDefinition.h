// The smallest useful definition: set S with message M of one segment A,
// whose fields F1 and F2 stand after "*" each, the segment ended by "~". The
// text "A*x*y~" is one message M.
#pragma once

#include "testsupport/defwriter/Definition.h"
#include "testsupport/msglib/TestSeparatorSets.h"

#include "msglib/defs/SeparatorDefn.h"

namespace testsupport::msglib {

inline defwriter::Definition TinyDefinition() {
    using namespace defwriter;
    MessageSet set = BareSet();
    set.separators[v3SepSegment] = Fixed("~", kAfter);
    set.separators[v3SepField1] = Fixed("*", kBefore);
    set.trimSegments = true;
    set.segments.push_back(SegmentOf(1, "A", {TextField("F1"), TextField("F2")}, "A"));
    set.messages.push_back(MessageOf("M", {SegmentItem("A", 1)}));
    Definition d;
    d.sets.push_back(std::move(set));
    return d;
}

} // namespace testsupport::msglib
