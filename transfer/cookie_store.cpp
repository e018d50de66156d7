#include "transfer/cookie_store.h"

#include "platform/text/text.h"

namespace transfer {

namespace {

std::string Key(std::string_view s) {
    return platform::text::LowerAscii(s);
}

} // namespace

CookieStore& CookieStore::Global() {
    static CookieStore store;
    return store;
}

std::optional<std::string> CookieStore::Get(std::string_view url, std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto it = cookies_.find({Key(url), Key(name)});
    if (it == cookies_.end()) return std::nullopt;
    return it->second;
}

void CookieStore::Set(std::string_view url, std::string_view name, std::string_view data) {
    // The pair ends at the first ';', and at any line break, which would
    // otherwise carry text into the next request's headers.
    std::string_view pair =
        platform::text::Trim(data.substr(0, data.find_first_of(";\r\n")), " \t");
    std::lock_guard lock(mutex_);
    if (pair.empty())
        cookies_.erase({Key(url), Key(name)});
    else
        cookies_[{Key(url), Key(name)}] = std::string(pair);
}

void CookieStore::Clear() {
    std::lock_guard lock(mutex_);
    cookies_.clear();
}

} // namespace transfer
