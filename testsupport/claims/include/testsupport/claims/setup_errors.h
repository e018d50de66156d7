// The messages of a file written by the setup-error writer (options.err,
// corvix.out), each put back on one line: a message is written as lines with
// two blanks in front, the last with three.
#pragma once

#include <string>
#include <vector>

namespace testsupport::claims {

inline std::vector<std::string> UnwrapSetupErrors(const std::string& text) {
    std::vector<std::string> messages;
    std::string current;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 2;
        const bool last = line.compare(0, 3, "   ") == 0;
        std::string piece = line.substr(last ? 3 : 2);
        current += current.empty() ? piece : " " + piece;
        if (last) {
            messages.push_back(current);
            current.clear();
        }
    }
    return messages;
}

} // namespace testsupport::claims
