// CXMLUtils: how the XML adapters read a path step's name ("line#3",
// "addr#Grp2", "p:attr") and the one DOM edit the target side shares.
#pragma once

#include "platform/xmldom/dom.h"

#include <cstdint>
#include <string>

namespace mapper::docs {

class CXMLUtils {
public:
    virtual ~CXMLUtils() = default;

    // Splits a step name into its base name, occurrence (1 when none is
    // given, 0 when the text after "#" is not a number) and whether it names
    // a group: line -> (line, 1), line#3 -> (line, 3), addr#Grp2 -> (addr, 2,
    // group). "" and "#PCDATA" come back as they are.
    static void SplitStepName(const std::string& name, std::string& baseName, int32_t& occurrence,
                              bool& isGroup);

    // The name without its prefix when it carries the same prefix as the
    // node's own name ("p:a" on element "p:e" is "a"); otherwise unchanged.
    static std::string StripMatchingPrefix(const std::string& name,
                                           const platform::xmldom::Node& node);

    // The node itself when its name is the step's base name; otherwise a new
    // empty element of that name put in the node's place. Null for a null
    // node.
    static platform::xmldom::Node ReplaceElementName(const platform::xmldom::Node& node,
                                                     const std::string& name);
};

// The one instance the modules share.
extern CXMLUtils theXMLUtils;

} // namespace mapper::docs
