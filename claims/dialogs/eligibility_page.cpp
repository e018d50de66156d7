/*
 * Loads, edits and saves the modem and dialing options kept in two text configuration files.
 * CCalventCommOptions converts between the files and typed fields, and CEligibilityPropertyPage
 * holds the same values mostly as text for its controls. OnInitDialog copies options to the page,
 * OnLoadOptimalSettings replaces many of the page's values without writing anything, and OnOK
 * checks the required ones, copies them back and saves. The key spelling and spacing that Save
 * writes must stay identical to the prefixes that Load matches, or a saved value will not be read
 * back.
 */
#include "claims/dialogs/eligibility_page.h"

#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <string_view>
#include <vector>

namespace corvix {

using platform::prompt::Buttons;
using platform::prompt::Icon;
using platform::text::AtoiPrefix;
using platform::text::kWhiteSpace;

namespace {

constexpr const char* kHostFile = "envapi/bin/envhost.cfg";
constexpr const char* kApiFile = "envapi/bin/envapi.cfg";
constexpr size_t kLineChars = 255;

// The file's lines, each cut to the reader's line length; nullopt when the
// file cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& path) {
    std::string bytes;
    if (!platform::fs::ReadFile(path, bytes)) return std::nullopt;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        // A longer line is read in pieces of the line length, as a fixed
        // buffer reads it.
        for (size_t p = start; p < end || p == start; p += kLineChars) {
            lines.push_back(bytes.substr(p, std::min(kLineChars, end - p)));
            if (end == start) break;
        }
        // Steps over the newline. A file that ends in one yields no extra empty line, because
        // start then equals the size.
        start = end + 1;
    }
    return lines;
}

} // namespace

CCalventCommOptions::CCalventCommOptions(std::string programDir)
    : programDir_(std::move(programDir)) {}

std::string CCalventCommOptions::HostPath() const {
    // The shell's directory is looked up at each call, not at construction, when no directory was
    // given.
    return platform::fs::JoinPath(programDir_.empty() ? Shell().programDir : programDir_,
                                  kHostFile);
}

std::string CCalventCommOptions::ApiPath() const {
    return platform::fs::JoinPath(programDir_.empty() ? Shell().programDir : programDir_, kApiFile);
}

// Puts the options back to their initial values but keeps programDir_, which the temporary object
// is built from, so the paths still point to the same place.
void CCalventCommOptions::Reset() {
    *this = CCalventCommOptions(programDir_);
}

// Reads both files even if the first is unreadable, and returns false if either was. Resetting
// first means that a key absent from the files ends with its initial value and not one left from
// an earlier load. When a key occurs twice, the later line wins.
bool CCalventCommOptions::Load() {
    Reset();
    bool ok = true;
    if (auto lines = ReadLines(platform::fs::ResolveCase(HostPath()))) {
        bool inComm = false;
        for (const std::string& line : *lines) {
            std::string trimmed = std::string(platform::text::Trim(line, kWhiteSpace));
            // The section name is looked for anywhere in the line, while other section headers
            // must be bracketed from end to end once trimmed.
            bool isComm = line.find("[comm]") != std::string::npos;
            if (isComm) {
                inComm = true;
                continue;
            }
            if (!trimmed.empty() && trimmed.front() == '[' && trimmed.back() == ']') {
                inComm = false;
                continue;
            }
            // Save repeats the phone keys under [mosc], so lines outside [comm] are skipped to
            // keep that second block from overriding the first.
            if (!inComm) continue;
            struct Text {
                std::string_view prefix;
                std::string* field;
            };
            // Prefixes are matched against the untrimmed line, including the three leading blanks
            // and the blank on each side of the equals sign. A line with any other spacing is
            // ignored and its field keeps its value.
            const Text texts[] = {{"   parity = ", &Parity},
                                  {"   phone_1 = ", &Phone1},
                                  {"   phone_2 = ", &Phone2},
                                  {"   phone_3 = ", &Phone3},
                                  {"   phone_updt = ", &UpdatePhone}};
            if (std::string_view(line).starts_with("   data bits = "))
                DataBits = AtoiPrefix(std::string_view(line).substr(15));
            else if (std::string_view(line).starts_with("   stop bits = "))
                StopBits = AtoiPrefix(std::string_view(line).substr(15));
            for (const Text& t : texts)
                if (std::string_view(line).starts_with(t.prefix))
                    *t.field = std::string(platform::text::Trim(
                        std::string_view(line).substr(t.prefix.size()), kWhiteSpace));
        }
    } else {
        ok = false;
    }

    if (auto lines = ReadLines(platform::fs::ResolveCase(ApiPath()))) {
        struct Text {
            std::string_view prefix;
            std::string* field;
        };
        const Text texts[] = {{"   ixo id = ", &AccountId},
                              {"   delimiter = ", &Delimiter},
                              {"   device = ", &Device},
                              {"   baud rate = ", &BaudRate},
                              {"   port flow control = ", &FlowControl},
                              {"   command terminator = ", &Terminator},
                              {"   dial modifier = ", &DialModifier},
                              {"   dial command = ", &DialCommand},
                              {"   verify connect baud = ", &VerifyConnect},
                              {"   hangup command = ", &HangupCommand}};
        // Sections are not tracked here, as the keys Save writes to this file differ between
        // [application] and [modem1]. A key reused in both would need the kind of tracking done
        // for the host file.
        for (const std::string& line : *lines) {
            for (const Text& t : texts)
                if (std::string_view(line).starts_with(t.prefix))
                    *t.field = std::string(platform::text::Trim(
                        std::string_view(line).substr(t.prefix.size()), kWhiteSpace));
            auto rest = [&](std::string_view prefix) {
                return std::string_view(line).substr(prefix.size());
            };
            if (std::string_view(line).starts_with("   comm diagnostics = "))
                Diagnostics = std::string_view(std::string(rest("   comm diagnostics = ")))
                                  .starts_with("YES");
            else if (std::string_view(line).starts_with("   connect timeout = "))
                ConnectTimeout = AtoiPrefix(rest("   connect timeout = "));
            else if (std::string_view(line).starts_with("   phone scan = "))
                PhoneScan = AtoiPrefix(rest("   phone scan = "));
            else if (std::string_view(line).starts_with("   init = ")) {
                std::string value(rest("   init = "));
                // The suffix that Save appends follows the first colon.
                Init = std::string(
                    platform::text::Trim(value.substr(0, value.find(':')), kWhiteSpace));
            }
        }
    } else {
        ok = false;
    }
    return ok;
}

// Builds both files completely from the fields and fixed values, so extra lines or hand-made
// changes to the fixed keys do not survive a save. Returns true only if both files were written.
bool CCalventCommOptions::Save() {
    // The fields themselves are trimmed, not copies, so the object afterwards holds the same text
    // as the files.
    for (std::string* s : {&Parity, &Phone1, &Phone2, &Phone3, &UpdatePhone, &AccountId, &Delimiter,
                           &Device, &BaudRate, &Init, &FlowControl, &Terminator, &DialModifier,
                           &DialCommand, &VerifyConnect, &HangupCommand})
        *s = std::string(platform::text::Trim(*s, kWhiteSpace));

    std::string host;
    auto line = [](std::string& out, std::string_view text) {
        out += text;
        out += "\r\n";
    };
    auto key = [&line](std::string& out, std::string_view name, std::string_view value) {
        // Gives, for example, "   data bits = 8", the exact form Load looks for.
        line(out, "   " + std::string(name) + " = " + std::string(value));
    };
    // Shared by the [comm] and [mosc] sections so that both list the same numbers. The baud keys
    // are written empty and Load does not read them.
    auto phones = [&](std::string& out) {
        key(out, "phone_1", Phone1);
        key(out, "baud_1", "");
        key(out, "phone_2", Phone2);
        key(out, "baud_2", "");
        key(out, "phone_3", Phone3);
        key(out, "baud_3", "");
    };
    line(host, "[comm]");
    key(host, "data bits", std::to_string(DataBits));
    key(host, "stop bits", std::to_string(StopBits));
    key(host, "parity", Parity);
    phones(host);
    key(host, "phone_updt", UpdatePhone);
    key(host, "baud_updt", "");
    key(host, "compression", "500");
    key(host, "serial", kEligibilitySerial);
    line(host, "");
    line(host, "[mosc]");
    phones(host);

    std::string api;
    line(api, "[application]");
    key(api, "ixo id", AccountId);
    key(api, "delimiter", Delimiter);
    key(api, "comm diagnostics", Diagnostics ? "YES" : "NO");
    key(api, "progress", "12,30,20");
    line(api, "");
    line(api, "[modem1]");
    key(api, "device", Device);
    key(api, "baud rate", BaudRate);
    // Load cuts this suffix off again at the colon; without that, each load and save would add
    // another one.
    key(api, "init", Init + ": 2 : OK");
    key(api, "port flow control", FlowControl);
    key(api, "command terminator", Terminator);
    key(api, "dial modifier", DialModifier);
    key(api, "dial command", DialCommand);
    key(api, "connect timeout", std::to_string(ConnectTimeout));
    key(api, "verify connect baud", VerifyConnect);
    key(api, "hangup command", HangupCommand);
    key(api, "phone scan", std::to_string(PhoneScan));

    bool ok = true;
    // Both texts are complete before the first write. A failed write is reported and the loop goes
    // on, so one file can be updated while the other keeps its old content.
    for (const auto& [path, bytes] : {std::pair{HostPath(), host}, std::pair{ApiPath(), api}}) {
        std::string target = platform::fs::ResolveCase(path);
        if (!platform::fs::WriteFileAtomically(target, bytes)) {
            ShellPrompter().Ask("Could not write Calvent communication option file <" + target +
                                    ">! It may be read-only or in use by another program.",
                                "", Buttons::Ok, Icon::Warning);
            ok = false;
        }
    }
    return ok;
}

const char* const CEligibilityPropertyPage::kComPorts[4] = {"COM1", "COM2", "COM3", "COM4"};
// SpeedFor returns one of these strings; keep the two in step.
const char* const CEligibilityPropertyPage::kBaudRates[3] = {"2400", "4800", "9600"};

CEligibilityPropertyPage::CEligibilityPropertyPage(ModemDetector detector, std::string programDir)
    : detector_(std::move(detector)), programDir_(std::move(programDir)) {}

void CEligibilityPropertyPage::OnInitDialog() {
    opened_ = true;
    CCalventCommOptions o(programDir_);
    // The result is not checked: a file that cannot be read leaves its options at their initial
    // values, and the page opens with those.
    o.Load();
    dataBits = std::to_string(o.DataBits);
    stopBits = std::to_string(o.StopBits);
    parity = o.Parity;
    phone1 = o.Phone1;
    phone2 = o.Phone2;
    phone3 = o.Phone3;
    updatePhone = o.UpdatePhone;
    accountId = o.AccountId;
    delimiter = o.Delimiter;
    diagnostic = o.Diagnostics ? "YES" : "NO";
    comPort = o.Device;
    baudRate = o.BaudRate;
    init = o.Init;
    flowControl = o.FlowControl;
    terminator = o.Terminator;
    dialModifier = o.DialModifier;
    dialCommand = o.DialCommand;
    timeout = std::to_string(o.ConnectTimeout);
    verifyConnect = o.VerifyConnect;
    hangup = o.HangupCommand;
    phoneScan = std::to_string(o.PhoneScan);
}

// Chooses a speed from digit pairs found anywhere in the modem's name, and the order of the tests
// decides. A name with "28800" contains neither "24" nor "48", matches "28" and gives 9600, the
// highest rate offered. A name containing both "24" and "96" gives 2400, as does one with no known
// pair.
std::string CEligibilityPropertyPage::SpeedFor(const std::string& desc) {
    auto has = [&desc](const char* s) { return desc.find(s) != std::string::npos; };
    if (has("24")) return "2400";
    if (has("48")) return "4800";
    for (const char* s : {"96", "14", "19", "28", "33", "38", "56", "57"})
        if (has(s)) return "9600";
    return "2400";
}

void CEligibilityPropertyPage::OnLoadOptimalSettings() {
    // A page built without a detector takes the same path as a detector that finds nothing.
    std::optional<DetectedModem> modem = detector_ ? detector_() : std::nullopt;
    if (modem) {
        comPort = modem->device;
        baudRate = SpeedFor(modem->name);
    } else {
        // Port and speed keep their current values here, and the remaining settings below are
        // still filled in.
        ShellPrompter().Ask(
            "The program tried to detect the settings of your modem in the Windows setup but "
            "could not find it. Check that your modem is defined in the Control Panel or fill the "
            "<Baud Rate> and <Com Port> boxes manually.",
            "", Buttons::Ok, Icon::Warning);
    }
    dataBits = "8";
    delimiter = "CRLF";
    diagnostic = "NO";
    dialCommand = "ATDT";
    dialModifier.clear();
    flowControl = "RTS/CTS";
    hangup = "dropdtr";
    init = "AT&F&C1&D2X4";
    parity = "NONE";
    phoneScan = "1";
    timeout = "30";
    stopBits = "1";
    terminator = "013";
    verifyConnect = "NO";
    // The account id, the other two phone numbers and the update number are left as the user
    // entered them.
    phone1 = kEligibilityDialInNumber;
}

void CEligibilityPropertyPage::OnOK() {
    // If the page was never shown, its fields were never loaded; going on would raise warnings
    // about empty fields the user has not seen.
    if (!opened_) return;
    struct Check {
        const std::string& value;
        const char* warning;
    };
    const Check checks[] = {
        {comPort, "You need to select a <Com Port> in the <Eligibility> section to be able to "
                  "submit a request. If you do not know your modem Com Port, try to click on "
                  "<Load Optimal Settings> to let the program find it."},
        {baudRate, "You need to select a <Baud Rate> in the <Eligibility> section to be able to "
                   "submit a request. If you do not know your modem Baud Rate, try to click on "
                   "<Load Optimal Settings> to let the program find it."},
        {accountId, "You need to fill the <Ixo Id> box in the <Eligibility> section to be able "
                    "to submit a request."},
        {phone1, "You need to fill the <Phone Number 1> box in the <Eligibility> section to be "
                 "able to submit a request."}};
    bool complete = true;
    // The loop does not stop at the first empty value, so the user gets a separate warning for
    // each, in the order of the array. One empty value is enough to prevent the save.
    for (const Check& c : checks) {
        if (c.value.empty()) {
            ShellPrompter().Ask(c.warning, "", Buttons::Ok, Icon::Warning);
            complete = false;
        }
    }
    if (!complete) return;
    // No Load is needed, because each option that Save writes from a field is assigned below. A
    // new option has to be added here as well as in OnInitDialog, Load and Save, or saving from
    // the page would reset it.
    CCalventCommOptions o(programDir_);
    o.DataBits = AtoiPrefix(dataBits);
    o.StopBits = AtoiPrefix(stopBits);
    o.Parity = parity;
    o.Phone1 = phone1;
    o.Phone2 = phone2;
    o.Phone3 = phone3;
    o.UpdatePhone = updatePhone;
    o.AccountId = accountId;
    o.Delimiter = delimiter;
    // Text other than YES, apart from surrounding white space, is stored as off and written as NO.
    o.Diagnostics = std::string(platform::text::Trim(diagnostic, kWhiteSpace)) == "YES";
    o.Device = comPort;
    o.BaudRate = baudRate;
    o.Init = init;
    o.FlowControl = flowControl;
    o.Terminator = terminator;
    o.DialModifier = dialModifier;
    o.DialCommand = dialCommand;
    o.ConnectTimeout = AtoiPrefix(timeout);
    o.VerifyConnect = verifyConnect;
    o.HangupCommand = hangup;
    o.PhoneScan = AtoiPrefix(phoneScan);
    // The result can be dropped because Save has already told the user about each file it could
    // not write.
    o.Save();
}

} // namespace corvix
