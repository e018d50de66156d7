// The process-wide store of session cookies, shared by every transaction
// object, keyed by the server address ("https://host:port/") and a cookie
// name. A stored value is the cookie's "name=value" pair; the attributes a
// server sends after it (path, flags) are not kept.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace transfer {

class CookieStore {
public:
    static CookieStore& Global();

    std::optional<std::string> Get(std::string_view url, std::string_view name) const;
    // Stores a Set-Cookie value under `name`; empty data removes the cookie.
    void Set(std::string_view url, std::string_view name, std::string_view data);
    void Clear();

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> cookies_;
};

} // namespace transfer
