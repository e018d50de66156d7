// A private temporary directory for one test: made on construction, removed
// with everything in it on destruction (modes are restored first, so files a
// test made read-only go too).
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "testsupport/common/files.h"

namespace testsupport::common {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "corvix") {
        const char* base = std::getenv("TMPDIR");
        std::string tmpl =
            std::string(base && *base ? base : "/tmp") + "/" + std::string(prefix) + "-XXXXXX";
        if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary directory");
        path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        for (auto& p : std::filesystem::recursive_directory_iterator(path_, ec))
            ::chmod(p.path().c_str(), p.is_directory(ec) ? 0700 : 0600);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Writes bytes to a file below the directory, making its folders.
    void Put(std::string_view rel, std::string_view bytes) const {
        std::string p = *this / rel;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        WriteWholeFile(p, bytes);
    }
    // The bytes of a file below the directory ("" when it is missing).
    std::string Read(std::string_view rel) const {
        std::ifstream in(*this / rel, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Has(std::string_view rel) const { return std::filesystem::exists(*this / rel); }

private:
    std::string path_;
};

} // namespace testsupport::common
