// The run's edit messages per claim, for the machine-readable summary: a map
// from the claim number written in decimal to the text of its messages.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace corvix {

class CEditMessageMap {
public:
    void AppendText(long claimNumber, std::string_view text);
    // The kept text; an empty entry is created when there is none.
    std::string& GetText(long claimNumber);
    void RemoveAll() { texts_.clear(); }
    size_t Count() const { return texts_.size(); }

private:
    std::map<std::string, std::string> texts_;
};

CEditMessageMap& EditMessageMap();

} // namespace corvix
