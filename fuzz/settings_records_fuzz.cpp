// The settings records read from their files. The first input byte picks the
// file, the rest is its bytes:
//   0: Corvlink.ini through the communication settings record; what Save
//      wrote loads as the record Save left, and the user id and password the
//      transfer client and the summary's user id reader take from that file
//      are the record's own (upper-cased, as they read them);
//   1: ferrix.ini through the transfer client's settings; load-save-load
//      gives the same record;
//   2: corvix1.ini through the claims processor's options record;
//      load-save-load gives the same record (ClaimFileName aside, which
//      Save always writes empty), and the setup errors the loads log stay
//      in the program folder.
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
#include "claims/shell/shell_state.h"
#include "claims/tables/app_options.h"
#include "claims/tables/modem_options.h"
#include "platform/prompt/prompt.h"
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

auto Fields(const corvix::CAppOptions& o) {
    return std::tie(
        o.DataDir, o.ClaimDir, o.CorvixDir, o.TextEditor, o.CommProgram, o.InputFileFormat,
        o.SkipPinOverwrite, o.UnmPin, o.OrgSpecialty, o.PinSource, o.GrpSource, o.ClaimFileNameUb,
        o.Lpt, o.PrinterModel, o.PrintFixedFont, o.PrintCompress, o.PrintReset, o.SpecialHandling2,
        o.PhysNameOrder, o.RefPhysNameOrder, o.SkipPinCheck, o.NameVsOrg, o.Specialty,
        o.PaperVsNotify, o.DefaultPc, o.DBFileDestination, o.Process, o.Upload, o.doEdits,
        o.ContinuationText, o.HIPAAFederalTaxIdType, o.HIPAAPatientRelationCode,
        o.HIPAAProviderIdType, o.HIPAAAttendPhysIdType, o.HIPAAOtherPhysAIdType,
        o.HIPAAOtherPhysBIdType, o.HIPAADefaultToFederalTaxId, o.HIPAAProviderSigOnFile,
        o.HIPAARemoveExtraPayerInfo, o.HIPAAProviderAcceptsAssignment, o.HIPAAPaperEOBRequested);
}

bool SameNameFormats(const corvix::CAppOptions& a, const corvix::CAppOptions& b) {
    for (int box = 0; box < corvix::kNameBoxCount; ++box)
        if (a.NameFormats[box].order != b.NameFormats[box].order ||
            a.NameFormats[box].type != b.NameFormats[box].type)
            return false;
    return true;
}

auto Fields(const transfer::CTransferSettings& s) {
    return std::tie(s.edition, s.lastBackup, s.backupInterval, s.hosts, s.port, s.logFile,
                    s.logSize, s.logLevel, s.claimDir, s.userId, s.password, s.supportContact,
                    s.desktopType, s.fileVersions, s.caFile, s.updateKey, s.stallTimeout);
}

// A profile value is written as it is and read trimmed, with one pair of
// surrounding quotes taken off (as the Windows profile calls do): a value
// read from inside quotes with blanks or quotes at its ends, or one cut to
// its field's width just after a blank, comes back as the file can hold it.
void Held(std::string& v) {
    std::string_view t = platform::text::Trim(v, " \t\r\n");
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
        t = t.substr(1, t.size() - 2);
    v = std::string(t);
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
    // The summary's reader takes the user id line, read in pieces of 99
    // characters, whatever the values written before it hold.
    const std::string id = corvix::ReadCommUserId(tree.Target());
    FuzzCheck(id == platform::text::UpperAscii(first.UserID).substr(0, 99 - 7));
}

void AppOptions(const ScratchTree& tree, std::string_view file) {
    // Boxes take their default answer; the program folder is the target.
    static platform::prompt::ScriptedPrompter prompter;
    corvix::SetShellPrompter(&prompter);
    corvix::Shell().programDir = tree.Target();
    testsupport::common::WriteWholeFile(tree.Target() + "/corvix1.ini", file);
    corvix::CAppOptions first;
    first.Load();
    if (!first.Save()) {
        FuzzCheck(!first.LastError().empty());
        return;
    }
    corvix::CAppOptions second;
    second.Load();
    for (std::string* v :
         {&first.TextEditor, &first.CommProgram, &first.ClaimFileNameUb, &first.Lpt,
          &first.PrinterModel, &first.PrintFixedFont, &first.PrintCompress, &first.PrintReset,
          &first.SpecialHandling2, &first.DefaultPc, &first.DBFileDestination})
        Held(*v);
    FuzzCheck(Fields(first) == Fields(second));
    FuzzCheck(SameNameFormats(first, second));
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
    for (std::string* v : {&first.logFile, &first.lastBackup, &first.supportContact, &first.caFile,
                           &first.updateKey})
        Held(*v);
    for (std::string& host : first.hosts)
        Held(host);
    // Host1, Host2, ... are read up to the first empty one.
    for (size_t i = 0; i < first.hosts.size(); ++i)
        if (first.hosts[i].empty()) first.hosts.resize(i);
    if (first.hosts.empty()) first.hosts.emplace_back(transfer::kDefaultTransferHost);
    FuzzCheck(Fields(first) == Fields(second));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16384) return 0;
    const ScratchTree& tree = Tree();
    std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        ModemOptions(tree, file);
        break;
    case 1:
        TransferSettings(tree, file);
        break;
    default:
        AppOptions(tree, file);
        break;
    }
    tree.AbortOnChangeOutsideTarget();
    tree.ResetTarget();
    return 0;
}
