// The settings records read from their files. The first input byte picks the
// file, the rest is its bytes:
//   0: Corvlink.ini through the communication settings record; what Save
//      wrote loads as the record Save left, and the user id and password the
//      transfer client and the summary's user id reader take from that file
//      are the record's own (upper-cased, as they read them);
//   1: ferrix.ini through the transfer client's settings; load-save-load
//      gives the same record.
// The files live in the target folder of a scratch tree; nothing else in
// the tree may change.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <tuple>

#include "claims/output/report_type_settings.h"
#include "claims/setup/modem_options.h"
#include "platform/text/text.h"
#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/scratch_tree.h"
#include "transfer/settings.h"

namespace {

using testsupport::common::FuzzCheck;

using testsupport::common::ScratchTree;

const ScratchTree& Tree() {
    static const ScratchTree tree("settings-fuzz");
    static const bool set = (transfer::SetProgramDirectory(tree.Target()), true);
    (void)set;
    return tree;
}

auto Fields(const corvix::CModemOptions& o) {
    return std::tie(o.UserID, o.Password, o.BaudRate, o.ExtraSettings, o.ModemType, o.ComPort,
                    o.ClientName, o.OutsideTown, o.WindowsOpt, o.Extension, o.RedialAttempts,
                    o.RedialWait, o.SendViaCorvix, o.PhoneNumber, o.SendOverInternet);
}

auto Fields(const transfer::CTransferSettings& s) {
    return std::tie(s.edition, s.lastBackup, s.backupInterval, s.hosts, s.port, s.logFile,
                    s.logSize, s.logLevel, s.claimDir, s.userId, s.password, s.supportContact,
                    s.desktopType, s.fileVersions, s.caFile, s.updateKey, s.stallTimeout);
}

void ModemOptions(const ScratchTree& tree, std::string_view file) {
    testsupport::common::WriteWholeFile(tree.Target() + "/Corvlink.ini", file);
    corvix::CModemOptions first(tree.Target());
    first.Load();
    FuzzCheck(first.Save());
    corvix::CModemOptions second(tree.Target());
    second.Load();
    FuzzCheck(Fields(first) == Fields(second));

    // The other readers of the file the setup wrote.
    testsupport::common::WriteWholeFile(tree.Target() + "/corvix1.ini",
                                        "[Setup]\r\nClaimFileName=*.txt\r\n");
    transfer::CTransferSettings settings;
    FuzzCheck(settings.Load());
    // The transfer client reads "key = value" with every '=' and blank
    // after the key dropped, upper-cased.
    auto credential = [](const std::string& v) {
        return platform::text::UpperAscii(platform::text::TrimLeft(v, "= \t"));
    };
    FuzzCheck(settings.userId == credential(first.UserID));
    FuzzCheck(settings.password == credential(first.Password));
    // The summary's reader takes the first line holding "UserID=", in pieces
    // of 99 characters; ExtraSettings and BaudRate are written before it.
    if ((first.ExtraSettings + "\n" + first.BaudRate).find("UserID=") == std::string::npos) {
        const std::string id = corvix::ReadCommUserId(tree.Target());
        FuzzCheck(id == platform::text::UpperAscii(first.UserID).substr(0, 99 - 7));
    }
}

void TransferSettings(const ScratchTree& tree, std::string_view file) {
    testsupport::common::WriteWholeFile(tree.Target() + "/corvix1.ini",
                                        "[Setup]\r\nClaimFileNameUb=*.txt\r\nClaimDir=claims\r\n");
    testsupport::common::WriteWholeFile(tree.Target() + "/ferrix.ini", file);
    transfer::CTransferSettings first;
    FuzzCheck(first.Load());
    first.Save();
    transfer::CTransferSettings second;
    FuzzCheck(second.Load());
    FuzzCheck(Fields(first) == Fields(second));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    const ScratchTree& tree = Tree();
    std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        ModemOptions(tree, file);
    else
        TransferSettings(tree, file);
    tree.AbortOnChangeOutsideTarget();
    tree.ResetTarget();
    return 0;
}
