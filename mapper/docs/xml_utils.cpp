/*
 * Helpers for step names and element renaming: one splits a step name such as "item#3" into its
 * parts, one drops a prefix that a node shares, and one swaps an element for a new one under the
 * split base name.
 */
#include "mapper/docs/xml_utils.h"

#include "mapper/values/wide_text.h"
#include "xml_vocabulary.h"

#include "platform/text/text.h"

#include <algorithm>

namespace mapper::docs {

CXMLUtils theXMLUtils;

void CXMLUtils::SplitStepName(const std::string& name, std::string& baseName, int32_t& occurrence,
                              bool& isGroup) {
    occurrence = 1;
    isGroup = false;
    baseName = name;
    if (name.empty() || name == kPCDataName) return;
    // The last mark counts: "item#3" gives "item" and 3, and "a#b#2" gives "a#b" and 2. A mark
    // without digits behind it gives 0, whereas a name without a mark keeps 1.
    const size_t mark = name.rfind('#');
    if (mark == std::string::npos) return;
    size_t rest = mark + 1;
    if (name.size() - rest >= 3 && name.compare(mark, 4, kGroupMark) == 0) {
        isGroup = true;
        rest = mark + 4;
    }
    int64_t number = 0;
    for (size_t i = rest; i < name.size() && name[i] >= '0' && name[i] <= '9'; ++i)
        number = std::min<int64_t>(number * 10 + (name[i] - '0'), INT32_MAX);
    occurrence = int32_t(number);
    baseName = name.substr(0, mark);
}

std::string CXMLUtils::StripMatchingPrefix(const std::string& name,
                                           const platform::xmldom::Node& node) {
    const size_t colon = name.find(':');
    if (colon == std::string::npos || !node) return name;
    const std::string nodeName = platform::text::Utf16ToUtf8(node.nodeName());
    const size_t nodeColon = nodeName.find(':');
    // Prefixes are compared as text: "p:item" becomes "item" beside a node "p:order", but stays
    // whole beside "q:order".
    if (nodeColon == std::string::npos || nodeName.compare(0, nodeColon, name, 0, colon) != 0 ||
        nodeColon != colon)
        return name;
    return name.substr(colon + 1);
}

platform::xmldom::Node CXMLUtils::ReplaceElementName(const platform::xmldom::Node& node,
                                                     const std::string& name) {
    if (!node) return platform::xmldom::Node();
    std::string baseName;
    int32_t occurrence;
    bool isGroup;
    SplitStepName(name, baseName, occurrence, isGroup);
    const std::u16string wideName = mapper::values::ConcatUtf8(u"", baseName);
    if (node.nodeName() == wideName) return node;
    // The replacement starts empty, and the caller must go on with the returned node. A parent is
    // required, and the insert comes first because the old node marks the position.
    platform::xmldom::Node replacement = node.ownerDocument().createElement(wideName);
    platform::xmldom::Node parent = node.parentNode();
    parent.insertBefore(replacement, node);
    parent.removeChild(node);
    return replacement;
}

} // namespace mapper::docs
