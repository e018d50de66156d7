// Loading written definitions in the definition tests.
#pragma once

#include "msglib/defs/InputStream.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/text/Exceptions.h"

#include "testsupport/defwriter/Definition.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport::msglib {

inline std::unique_ptr<::msglib::MessageWarehouseDefn>
LoadBytes(const std::vector<uint8_t>& bytes) {
    ::msglib::MemoryInputStream in(bytes.data(), bytes.size());
    auto w = std::make_unique<::msglib::MessageWarehouseDefn>();
    w->LoadFrom(in);
    return w;
}

inline std::unique_ptr<::msglib::MessageWarehouseDefn> Load(const defwriter::Definition& d,
                                                            int32_t version) {
    return LoadBytes(defwriter::WriteDefinition(d, version));
}

// The text of the InvalidFile a load throws, or "" when it loads.
inline std::string LoadError(const defwriter::Definition& d, int32_t version) {
    try {
        Load(d, version);
    } catch (const ::msglib::InvalidFile& e) {
        return e.Text();
    }
    return "";
}

// One set holding the given segments (and composites) and no message.
inline defwriter::Definition OneSet(std::vector<defwriter::Segment> segments,
                                    std::vector<defwriter::Composite> composites = {}) {
    defwriter::Definition d;
    defwriter::MessageSet s = defwriter::MessageSetNamed("S", 1);
    s.segments = std::move(segments);
    s.composites = std::move(composites);
    d.sets.push_back(std::move(s));
    return d;
}

// An equation whose target field equals the value of the field at `path`.
inline defwriter::Equation FieldEquation(uint32_t target, const std::string& path) {
    defwriter::EqTermList terms;
    terms.operands.emplace_back(defwriter::FieldValue(path), 0);
    defwriter::Equation e;
    e.target = target;
    e.expression.termLists.emplace_back(terms, 0);
    return e;
}

// One override record of a composite field.
inline defwriter::CompositeOverride Ov(int32_t index, bool targetIsComposite = false,
                                       int8_t flags = 0, const std::u16string& defaultValue = u"",
                                       const std::u16string& picture = u"",
                                       const std::string& table = "", bool required = false,
                                       bool hidden = false) {
    defwriter::CompositeOverride o;
    o.index = index;
    o.targetIsComposite = targetIsComposite;
    o.flags = flags;
    o.defaultValue = defaultValue;
    o.picture = picture;
    o.table = table;
    o.required = required;
    o.hidden = hidden;
    return o;
}

} // namespace testsupport::msglib
