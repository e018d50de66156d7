/*
 * Reads a match, made of a path and a value, and prepares a validator when neither is empty.
 */
#include "msglib/defs/MatchDefn.h"

#include "LoadSupport.h"

#include <algorithm>

namespace msglib {

MatchDefn::MatchDefn() = default;
MatchDefn::~MatchDefn() = default;

void MatchDefn::Load(InputStream& in, int32_t version) {
    if (!gate::HasMatchPathAndValue(version)) return;
    std::string path;
    in.ReadString(path);
    // The path is kept with slashes, so "A.1.2" becomes "A/1/2".
    std::replace(path.begin(), path.end(), '.', '/');
    path_ = CharString(path);
    load::ReadTextByVersion(in, gate::HasWideMatchValue(version), value_);
    if (!path_.Empty() && !value_.Empty()) {
        in.Charge(1, load::kCompiledPatternCost);
        validator_ = std::make_unique<StringValidator>(value_.View());
    }
}

} // namespace msglib
