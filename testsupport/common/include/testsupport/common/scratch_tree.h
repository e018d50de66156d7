// A scratch tree for code that writes files under a target folder, with a
// check that nothing changed anywhere else in the tree. The target sits four
// levels below the root; every level holds a file and a sibling folder, the
// target's parent holds a read-only file, and the target holds a symbolic
// link to a folder outside it. While the tree exists the root is the working
// folder, so relative names land in the tree too.
//
// Everything outside the target (names, types, sizes, modes, link targets
// and the bytes of the small files) is recorded when the tree is made;
// ChangesOutsideTarget() compares the tree with that record.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <system_error>

#include "testsupport/common/files.h"
#include "testsupport/common/temp_dir.h"

namespace testsupport::common {

class ScratchTree {
public:
    explicit ScratchTree(std::string_view prefix = "scratch") : dir_(prefix) {
        namespace fs = std::filesystem;
        const fs::path root = dir_.path();
        fs::path level = root;
        for (int i = 1; i <= 3; ++i) {
            WriteWholeFile((level / ("file" + std::to_string(i - 1) + ".txt")).string(),
                           "level " + std::to_string(i - 1) + "\n");
            fs::create_directory(level / ("side" + std::to_string(i - 1)));
            WriteWholeFile((level / ("side" + std::to_string(i - 1)) / "kept.txt").string(),
                           "sibling\n");
            level /= "l" + std::to_string(i);
            fs::create_directory(level);
        }
        WriteWholeFile((level / "file3.txt").string(), "level 3\n");
        fs::create_directory(level / "side3");
        const std::string readOnly = (level / "readonly.txt").string();
        WriteWholeFile(readOnly, "read only\n");
        ::chmod(readOnly.c_str(), 0444);
        target_ = (level / "target").string();
        fs::create_directory(target_);
        struct stat st {};
        if (::stat(target_.c_str(), &st) != 0) throw std::runtime_error("cannot make the target");
        targetMode_ = st.st_mode & 07777;
        outside_ = (root / "outside").string();
        fs::create_directory(outside_);
        WriteWholeFile(outside_ + "/kept.txt", "outside\n");
        MakeLink();
        before_ = Snapshot();
        char* cwd = ::getcwd(nullptr, 0);
        if (cwd != nullptr) {
            oldCwd_ = cwd;
            ::free(cwd);
        }
        if (::chdir(root.c_str()) != 0) throw std::runtime_error("cannot enter the scratch tree");
    }
    ~ScratchTree() {
        // Back to where the process was; should that folder be gone there
        // is nothing better to do.
        if (!oldCwd_.empty() && ::chdir(oldCwd_.c_str()) != 0) oldCwd_.clear();
    }
    ScratchTree(const ScratchTree&) = delete;
    ScratchTree& operator=(const ScratchTree&) = delete;

    const std::string& Root() const { return dir_.path(); }
    const std::string& Target() const { return target_; }
    // The folder the target's link points to.
    const std::string& Outside() const { return outside_; }
    // The name of the link inside the target.
    static constexpr const char* kLinkName = "link";

    // "" when the tree outside the target is as it was made; otherwise the
    // first difference, named by its path below the root.
    std::string ChangesOutsideTarget() const {
        const auto now = Snapshot();
        for (const auto& [name, entry] : before_) {
            auto it = now.find(name);
            if (it == now.end()) return name + ": removed";
            if (it->second != entry) return name + ": was " + entry + ", now " + it->second;
        }
        for (const auto& [name, entry] : now)
            if (before_.find(name) == before_.end()) return name + ": added (" + entry + ")";
        return "";
    }

    // For fuzz targets: names the first change outside the target on
    // stderr and aborts, so the fuzzer keeps the input.
    void AbortOnChangeOutsideTarget() const {
        const std::string change = ChangesOutsideTarget();
        if (change.empty()) return;
        std::fprintf(stderr, "changed outside the target: %s\n", change.c_str());
        std::abort();
    }

    // Empties the target and puts its link back, for the next run.
    void ResetTarget() const {
        std::error_code ec;
        ::chmod(target_.c_str(), targetMode_);
        for (const auto& e : std::filesystem::directory_iterator(target_, ec)) {
            // A link goes as it is; what it points at is not the target's.
            if (e.is_symlink(ec)) {
                std::filesystem::remove(e.path(), ec);
                continue;
            }
            for (const auto& p : std::filesystem::recursive_directory_iterator(e.path(), ec))
                if (!p.is_symlink()) ::chmod(p.path().c_str(), p.is_directory() ? 0700 : 0600);
            std::filesystem::remove_all(e.path(), ec);
        }
        MakeLink();
    }

private:
    void MakeLink() const {
        std::error_code ec;
        std::filesystem::create_directory_symlink(outside_, target_ + "/" + kLinkName, ec);
    }

    // Every entry below the root but the target's contents, each described
    // by its type, mode, size, link target and (for small files) bytes.
    std::map<std::string, std::string> Snapshot() const {
        namespace fs = std::filesystem;
        std::map<std::string, std::string> out;
        std::error_code ec;
        const fs::path root = dir_.path();
        auto it = fs::recursive_directory_iterator(root, ec);
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            const fs::path& p = it->path();
            struct stat st {};
            if (::lstat(p.c_str(), &st) != 0) continue;
            std::string d = "mode " + std::to_string(st.st_mode);
            if (S_ISLNK(st.st_mode)) {
                d += " link " + fs::read_symlink(p, ec).string();
            } else if (S_ISREG(st.st_mode)) {
                d += " size " + std::to_string(st.st_size);
                if (st.st_size <= 4096 && (st.st_mode & S_IRUSR))
                    d += " bytes " + ReadWholeFile(p.string());
            }
            out[p.lexically_relative(root).string()] = d;
            if (p == fs::path(target_)) it.disable_recursion_pending();
        }
        return out;
    }

    TempDir dir_;
    std::string target_;
    std::string outside_;
    std::string oldCwd_;
    mode_t targetMode_ = 0755;
    std::map<std::string, std::string> before_;
};

} // namespace testsupport::common
