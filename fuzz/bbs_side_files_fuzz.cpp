// The bulletin-board library's side files, in the target folder of a scratch
// tree that is the library's working directory. The first input byte picks:
//   0: the rest is dialtor.ini: every time limit stays at or above its
//      minimum, the baud rate and poll slice above zero, the texts free of
//      control characters, the library's own settings never empty (so the
//      transfer key has its 24 characters), and the provider's dial-in
//      number dialable;
//   1: a line up to the first NUL names a result file (a bare name, as the
//      callers give it), the rest is a result text: the file gains exactly
//      one whole line, the text with any line break made a blank;
//   2: two names up to NULs and the rest as a file's bytes: the copy has the
//      same bytes, or the copy reports a failure.
// Nothing outside the working directory changes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "bbs/DialtorSettings.h"
#include "bbs/ResultFile.h"
#include "bbs/TelephonySettingsFile.h"
#include "bbs/TransferMonitor.h"
#include "platform/telephony/dial_in_numbers.h"
#include "testsupport/common/files.h"
#include "testsupport/common/fuzz_check.h"
#include "testsupport/common/scratch_tree.h"

namespace {

using testsupport::common::FuzzCheck;

using testsupport::common::ScratchTree;
using testsupport::common::WriteWholeFile;

const ScratchTree& Tree() {
    static const ScratchTree tree("bbs-files-fuzz");
    return tree;
}

bool Plain(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

// A file's bytes; "<missing>" for a missing file or a folder (the
// target's link is one).
std::string ReadWholeFile(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return "<missing>";
    return testsupport::common::ReadWholeFile(path);
}

// A name as the library's callers give one: a bare file name.
bool BareName(std::string_view s) {
    return !s.empty() && s != "." && s != ".." &&
           s.find_first_of("/\\:") == std::string_view::npos &&
           s.find('\0') == std::string_view::npos;
}

std::string_view Next(std::string_view& in) {
    size_t nul = in.find('\0');
    std::string_view out = in.substr(0, nul);
    in.remove_prefix(nul == std::string_view::npos ? in.size() : nul + 1);
    return out;
}

void Settings(const ScratchTree& tree, std::string_view file) {
    const std::string ini = tree.Target() + "/dialtor.ini";
    WriteWholeFile(ini, file);
    const auto t = dialtor::ReadTelephonySettings(ini);
    for (int ms : {t.probeTimeoutMs, t.commandTimeoutMs, t.replyTimeoutMs, t.connectTimeoutMs,
                   t.hangupTimeoutMs, t.dtrDropMs, t.reinitPauseMs})
        FuzzCheck(ms >= 0);
    FuzzCheck(t.pollSliceMs >= 1 && t.baudRate >= 1);
    FuzzCheck(!t.initCommand.empty() && Plain(t.initCommand));
    FuzzCheck(!t.deviceDirectory.empty() && Plain(t.deviceDirectory) && Plain(t.detectedModemName));
    for (const auto& p : t.devicePatterns)
        FuzzCheck(!p.empty() && Plain(p));
    for (const auto& m : t.modems)
        FuzzCheck(!m.name.empty() && !m.device.empty());

    const auto d = dialtor::ReadDialtorSettings(dialtor::DialtorIniPath(tree.Target()));
    FuzzCheck(!d.validationUser.empty() && !d.validationPassword.empty() && !d.keyFiller.empty());
    FuzzCheck(dialtor::MakeTransferKey("", "", d.keyFiller).size() >= 24);

    const std::string number = platform::telephony::ProviderDialInNumber(tree.Target());
    FuzzCheck(!number.empty() && platform::telephony::IsDialable(number));
}

void ResultLine(const ScratchTree& tree, std::string_view in) {
    const std::string name(Next(in));
    if (!BareName(name)) return;
    const std::string line(in.substr(0, in.find('\0')));
    WriteWholeFile(tree.Target() + "/comm.rst", "0\tearlier\r\n");
    const std::string before = ReadWholeFile(tree.Target() + "/" + name);
    dialtor::AppendResultLine(tree.Target(), line.c_str(), name.c_str());
    const std::string after = ReadWholeFile(tree.Target() + "/" + name);
    // The name may be one the scratch tree already holds in another case
    // (the link); what a missing file gains is the one line.
    if (before == "<missing>" && after != "<missing>") {
        std::string expected = line;
        for (char& c : expected)
            if (c == '\r' || c == '\n') c = ' ';
        FuzzCheck(after == expected + "\r\n");
    } else if (before != "<missing>") {
        FuzzCheck(after.size() > before.size() && after.starts_with(before) &&
                  after.ends_with("\r\n"));
        std::string_view added = std::string_view(after).substr(before.size());
        FuzzCheck(added.find_first_of("\r\n") == added.size() - 2);
    }
}

void Copy(const ScratchTree& tree, std::string_view in) {
    const std::string source(Next(in));
    const std::string target(Next(in));
    if (!BareName(source) || !BareName(target)) return;
    WriteWholeFile(tree.Target() + "/" + source, in);
    if (dialtor::CopyWholeFile(tree.Target(), source.c_str(), target.c_str()))
        FuzzCheck(ReadWholeFile(tree.Target() + "/" + target) == in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    const ScratchTree& tree = Tree();
    std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        Settings(tree, in);
        break;
    case 1:
        ResultLine(tree, in);
        break;
    default:
        Copy(tree, in);
        break;
    }
    tree.AbortOnChangeOutsideTarget();
    tree.ResetTarget();
    return 0;
}
