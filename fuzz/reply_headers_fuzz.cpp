// A reply's header block as the server sends it, through the header split,
// the session cookie step and the log. A byte 0x01 in the input stands for a
// secret text. Checks: the header map holds trimmed lower-case names and no
// line break anywhere, and reads back the same when written out again; the
// stored cookie is the header's first pair and holds no line break, so the
// next request's Cookie header is one line; and a secret that reached the
// cookie's value shows in no log text. Only the first 0x01 stands for the
// secret.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/temp_dir.h"
#include "transfer/cookie_store.h"
#include "transfer/https_transaction.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"

namespace {

using testsupport::common::FuzzCheck;

constexpr std::string_view kSecret = "Qz7SecretValue9x";

const testsupport::common::TempDir& Folder() {
    static const testsupport::common::TempDir dir("reply-headers-fuzz");
    static const bool set = (transfer::SetProgramDirectory(dir.path()), true);
    (void)set;
    return dir;
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    const auto& dir = Folder();
    // Only the first 0x01 is the secret, so it stands once in the block.
    std::string raw;
    bool placed = false;
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01 && !placed) {
            raw += kSecret;
            placed = true;
        } else {
            raw += static_cast<char>(data[i]);
        }
    }
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.find(kSecret.substr(0, 8)) != std::string_view::npos) return 0;

    const auto headers = transfer::SplitReplyHeaders(raw);
    // The status line's version is its first characters as they stand (a
    // header of that name is trimmed like any other): it is left out of the
    // trimming and the rewrite.
    auto rest = headers;
    rest.erase("http-version");
    std::string again;
    for (const auto& [name, value] : headers) {
        FuzzCheck(!HasLineBreak(name) && !HasLineBreak(value));
        if (name == "http-version") continue;
        FuzzCheck(name.find(':') == std::string::npos);
        for (char c : name)
            FuzzCheck(!(c >= 'A' && c <= 'Z'));
        for (std::string_view s : {std::string_view(name), std::string_view(value)}) {
            FuzzCheck(s.empty() || (s.front() != ' ' && s.front() != '\t'));
            FuzzCheck(s.empty() || (s.back() != ' ' && s.back() != '\t'));
        }
        again += name + ": " + value + "\r\n";
    }
    FuzzCheck(transfer::SplitReplyHeaders(again) == rest);

    // The reply as the transaction takes it: the block dumped at level 0,
    // then the cookie step.
    std::filesystem::remove(dir / "ferrix.txt");
    transfer::CookieStore::Global().Clear();
    const std::string url = transfer::CookieUrl("host", 443);
    {
        transfer::CRuntimeLog log;
        if (!log.Open("ferrix.txt", 0, 0)) std::abort();
        log.LogText(0, raw);
        transfer::TakeSessionCookie(&log, url, headers);
        if (auto cookie = transfer::CookieStore::Global().Get(url, transfer::kCookieName))
            transfer::LogMessage(&log, 0, "Existing Session Cookie Found: %s",
                                 transfer::MaskCookie(*cookie).c_str());
    }
    auto cookie = transfer::CookieStore::Global().Get(url, transfer::kCookieName);
    auto setCookie = headers.find("set-cookie");
    // The cookie is the header's first pair, blanks around it dropped.
    std::string expected;
    if (setCookie != headers.end()) {
        std::string_view pair =
            std::string_view(setCookie->second).substr(0, setCookie->second.find(';'));
        size_t from = pair.find_first_not_of(" \t");
        size_t to = pair.find_last_not_of(" \t");
        if (from != std::string_view::npos)
            expected = std::string(pair.substr(from, to + 1 - from));
    }
    FuzzCheck(cookie.value_or("") == expected);
    if (cookie) {
        FuzzCheck(!HasLineBreak(*cookie));
        // The value is what follows the name's '=', or the whole pair.
        size_t eq = cookie->find('=');
        std::string_view value = eq == std::string::npos ? std::string_view(*cookie)
                                                         : std::string_view(*cookie).substr(eq + 1);
        if (value.find(kSecret) != std::string_view::npos) {
            std::string log = testsupport::common::ReadWholeFile(dir / "ferrix.txt");
            FuzzCheck(log.find(kSecret) == std::string::npos);
        }
    }
    return 0;
}
