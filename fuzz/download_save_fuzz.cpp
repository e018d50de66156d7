// Downloads as the server names them: the first input byte picks the kind
// of file and whether a file of the program folder is in the way, the bytes
// up to the first line feed are the name the server gives the file, the
// rest is its body. The HTTPS test server lists it, serves it and takes the
// acknowledgement; the program folder is the target of a scratch tree.
// Checks: nothing outside the program folder changes; no half-written or
// staged file is left; a name with nothing usable left saves nothing; a
// file saved under its bare name holds the body exactly, unless it falls
// under the signature rule, which an unattended run refuses, or could not
// be saved (the run then fails), leaving what was there.
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/scratch_tree.h"
#include "testsupport/transfer/server_bed.h"
#include "testsupport/transfer/transfer_server.h"
#include "transfer/download_transaction.h"
#include "transfer/runtime_log.h"
#include "transfer/settings.h"
#include "transfer/sign_in.h"

namespace {

using testsupport::common::FuzzCheck;
using testsupport::common::ScratchTree;

// The name of the file a download may find in its way.
constexpr const char* kInTheWay = "Report.TXT";
constexpr const char* kInTheWayBytes = "the file that was there\n";

struct World {
    ScratchTree tree{"download-fuzz"};
    testsupport::transfer::ServerBed bed{"download-fuzz-server"};
    transfer::CTransferSettings settings;
    transfer::TransferContext ctx;

    World() {
        std::string error;
        if (!bed.Prepare(error) || !(bed.Configure(), bed.Start(error))) {
            std::fprintf(stderr, "no test server: %s\n", error.c_str());
            std::abort();
        }
        // The program folder is the scratch tree's target.
        transfer::SetProgramDirectory(tree.Target());
        bed.Point(settings);
        ctx.settings = &settings;
        ctx.unattended = true;
        transfer::CRuntimeLog log;
        ctx.log = &log;
        transfer::CLoginTransaction login(ctx);
        FuzzCheck(login.Run());
        ctx.log = nullptr;
        tree.ResetTarget();
    }
};

World& TheWorld() {
    static World world;
    return world;
}

// The regular files of the target by name, with their bytes (the log and
// the link aside).
std::map<std::string, std::string> TargetFiles(const ScratchTree& tree) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(tree.Target(), ec)) {
        const std::string name = e.path().filename().string();
        if (name == "ferrix.txt" || !e.is_regular_file(ec) || e.is_symlink(ec)) continue;
        out[name] = testsupport::common::ReadWholeFile(e.path().string());
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 8192) return 0;
    World& w = TheWorld();
    const ScratchTree& tree = w.tree;
    const bool package = (data[0] & 1) != 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const size_t cut = rest.find('\n');
    if (cut == std::string_view::npos) return 0;
    const std::string name(rest.substr(0, cut));
    const std::string_view body = rest.substr(cut + 1);

    if ((data[0] & 2) != 0) {
        testsupport::common::WriteWholeFile(tree.Target() + "/" + kInTheWay, kInTheWayBytes);
        ::chmod((tree.Target() + "/" + kInTheWay).c_str(), 0644);
    }
    testsupport::common::WriteWholeFile(w.bed.files + "/payload", body);
    w.bed.Configure(R"("downloads": [{"type": ")" + std::string(package ? "ZIP" : "DATA") +
                    R"(", "name": )" + testsupport::transfer::JsonString(name) +
                    R"(, "object": "payload"}])");
    const auto before = TargetFiles(tree);

    transfer::CRuntimeLog log;
    log.Open("ferrix.txt", 0, 0);
    w.ctx.log = &log;
    transfer::CDownloadTransaction download(w.ctx);
    transfer::CTransferFileList list;
    bool listed = download.RequestList(list) && list.Count() == 1;
    // The name as the client read it from the list.
    const std::string given = listed ? list.Files().front().name : std::string();
    const std::string bare = transfer::BareDownloadName(given);
    bool guarded = false;
    if (!bare.empty()) guarded = download.NeedsSignature(transfer::ProgramFile(bare));
    const bool ok = listed && download.DownloadAll(list);
    w.ctx.log = nullptr;
    log.Close();

    tree.AbortOnChangeOutsideTarget();
    const auto after = TargetFiles(tree);
    for (const auto& [file, bytes] : after) {
        // A file the server itself named so is no leftover.
        if (platform::text::EqualsNoCase(file, bare)) continue;
        FuzzCheck(!file.starts_with(".download-"));
        FuzzCheck(!file.starts_with(".staged-"));
    }
    if (listed && bare.empty()) {
        // Refused by name: nothing saved, and the downloads stop there.
        FuzzCheck(!ok);
        FuzzCheck(after == before);
    } else if (listed && platform::text::EqualsNoCase(bare, "ferrix.txt")) {
        // Saved over the log, which is not looked at.
    } else if (listed && !package) {
        // The file under its bare name (found ignoring case, as the
        // program folder is searched) holds the body, or, refused under
        // the signature rule, whatever was there before.
        std::string found;
        bool present = false;
        for (const auto& [file, bytes] : after)
            if (platform::text::EqualsNoCase(file, bare)) {
                FuzzCheck(!present);
                present = true;
                found = bytes;
            }
        if (!guarded && ok) {
            FuzzCheck(present && found == body);
        } else {
            // Refused, or not saved (a name the file system cannot hold):
            // the file of that name is as it was.
            auto it = before.end();
            for (auto b = before.begin(); b != before.end(); ++b)
                if (platform::text::EqualsNoCase(b->first, bare)) it = b;
            FuzzCheck(present == (it != before.end()));
            if (present) FuzzCheck(found == it->second);
        }
        // Every other file is as it was.
        for (const auto& [file, bytes] : before)
            if (!platform::text::EqualsNoCase(file, bare))
                FuzzCheck(after.count(file) == 1 && after.at(file) == bytes);
    } else if (listed) {
        // The package itself never stays in the program folder.
        for (const auto& [file, bytes] : after)
            FuzzCheck(!platform::text::EqualsNoCase(file, bare));
    }
    tree.ResetTarget();
    return 0;
}
