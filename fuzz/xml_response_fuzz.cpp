// Server replies: parse any bytes as a reply document and run the lookups the
// transfer client makes on it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "transfer/xml_response.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    transfer::CXmlResponse reply;
    if (!reply.Parse(reinterpret_cast<const char*>(data), size)) return 0;
    std::string out;
    reply.GetAttribute("RESPONSE:TYPE", out);
    reply.GetText("RESPONSE.CODE", out);
    reply.GetText("RESPONSE.MESSAGE", out);
    for (int n = 1; n < 50 && reply.GetText("RESPONSE.LINES.LINE" + std::to_string(n), out); ++n) {
    }
    for (const auto* node : reply.GetElements("RESPONSE.FILES")) {
        reply.GetNodeAttribute(node, "NAME", out);
        reply.GetNodeAttribute(node, "TYPE", out);
        reply.GetNodeText(node, nullptr, out);
    }
    return 0;
}
