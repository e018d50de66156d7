// dialtor [options] command...: runs the bulletin-board library's entry
// points named on the command line, in order, the way a calling program
// would (for tests and inspection). The session block comes from the
// communication settings (Corvlink.ini) and the options; every text the
// library sets on a control is printed as "Control: text", every box as
// "BOX caption: text", and every entry point's result as "Name result".
//
//   --settings DIR         the folder of Corvlink.ini (the user id, the
//                          password and the other settings; the password is
//                          read only from there, never from the command line)
//   --data-dir DIR         CommParams::DataDir (default: the settings folder,
//                          else the current one); its dialtor.ini configures
//                          the modems
//   --claim-dir DIR        CommParams::ClaimDir
//   --modem TEXT           CommParams::ModemType ("name (on port)")
//   --user ID              CommParams::UserID
//   --phone NUMBER         CommParams::PhoneNumber
//   --extension PREFIX     CommParams::Extension
//   --outside-town N       CommParams::OutsideTown
//   --redial-attempts N    CommParams::RedialAttempts
//   --redial-wait SECONDS  CommParams::RedialWait
//   --answer ANSWER        the answer to the next box: ok, cancel, yes, no,
//                          retry, abort or ignore (repeatable; boxes beyond
//                          the answers take their first button)
//   --stretch N            session time runs N times slower than real time
//
// Commands: install (QnxFindAndInstall), connect (QnxCallAndConnect),
// upload-nsf (UploadNSFFiles), upload-nsf-choice CHOICE (UploadNSFFilesChoice
// with the menu text CHOICE), upload-stats (UploadZipStatsFile), upload-zbk
// (UploadZbkStatsFile), upload-837 (Upload837Files), upload-nsx
// (UploadNSXFiles), eligibility (QnxSubmitEligibility), zavhux
// (GetZavHuxStatus), reports (GetReports, with the transfer key built from
// the password, the user id and the filler of dialtor.ini in the data
// folder; the key is never printed), reports837 (Get837Reports), userlist
// (QnxGetUserList), upgrade (GetUpgrade), ubupgrade (GetUbUpgrade),
// connect-validation (QnxCallAndConnectForValidation), hangup
// (QnxDisconnectAndHangUp). After a confirmed
// abort no further command runs. At the end the counters are printed as
// "Counters: upgrades=N reports=N claims=N stats=N statements=N", and the
// error text as "ErrorText: text".
#include "bbs/CommParams.h"
#include "bbs/DialtorSettings.h"
#include "bbs/SessionClock.h"
#include "bbs/TransferMonitor.h"
#include "bbs/qnx/Dialtor.h"
#include "claims/tables/modem_options.h"
#include "platform/prompt/prompt.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::prompt::Answer;

void Print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A control that prints what the library sets on it. The log window prints
// only the piece just appended (its last line).
class PrintingWindow : public dialtor::CWnd {
public:
    PrintingWindow(std::string name, bool log = false) : name_(std::move(name)), log_(log) {}
    void SetWindowText(const std::string& text) override {
        CWnd::SetWindowText(text);
        std::string shown = text;
        if (log_) {
            size_t lf = shown.rfind('\n');
            if (lf != std::string::npos) shown.erase(0, lf + 1);
        }
        Print(name_ + ": " + shown);
    }
    void SetPos(int pos) override {
        CWnd::SetPos(pos);
        Print(name_ + ": " + std::to_string(pos));
    }

private:
    std::string name_;
    bool log_;
};

class Owner : public PrintingWindow {
public:
    Owner() : PrintingWindow("OwnerWindow") {}
    platform::prompt::Prompter* GetPrompter() override { return &prompter; }
    platform::prompt::PrintingPrompter prompter;
};

std::optional<int32_t> ParseNumber(const std::string& text) {
    int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int Usage(const std::string& problem) {
    std::fprintf(stderr,
                 "dialtor: %s\nusage: dialtor [--settings DIR] [--data-dir DIR] [--claim-dir DIR] "
                 "[--modem TEXT] [--user ID] [--phone NUMBER] [--extension PREFIX] "
                 "[--outside-town N] [--redial-attempts N] [--redial-wait SECONDS] "
                 "[--answer ANSWER]... [--stretch N] command...\n"
                 "commands: install connect upload-nsf upload-nsf-choice CHOICE upload-stats "
                 "upload-zbk upload-837 upload-nsx eligibility zavhux reports reports837 userlist "
                 "upgrade ubupgrade connect-validation hangup\n",
                 problem.c_str());
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> options;
    std::vector<Answer> answers;
    // A command and its argument (the menu text of upload-nsf-choice).
    std::vector<std::pair<std::string, std::string>> commands;
    const std::vector<std::string> known = {
        "install",      "connect",    "hangup",     "upload-nsf",
        "upload-stats", "upload-zbk", "upload-837", "upload-nsx",
        "eligibility",  "zavhux",     "reports",    "reports837",
        "userlist",     "upgrade",    "ubupgrade",  "connect-validation"};
    const std::vector<std::string> valued = {"--settings",    "--data-dir",     "--claim-dir",
                                             "--modem",       "--user",         "--phone",
                                             "--extension",   "--outside-town", "--redial-attempts",
                                             "--redial-wait", "--answer",       "--stretch"};
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) == 0) {
            bool known = false;
            for (const auto& v : valued)
                known = known || v == arg;
            if (!known) return Usage("unknown option " + arg);
            if (i + 1 >= argc) return Usage(arg + " needs a value");
            std::string value = argv[++i];
            if (arg == "--answer") {
                auto answer = platform::prompt::AnswerNamed(value);
                if (!answer) return Usage("unknown answer " + value);
                answers.push_back(*answer);
            } else {
                options[arg] = value;
            }
        } else if (arg == "upload-nsf-choice") {
            if (i + 1 >= argc) return Usage(arg + " needs a menu text");
            commands.emplace_back(arg, argv[++i]);
        } else if (std::find(known.begin(), known.end(), arg) != known.end()) {
            commands.emplace_back(arg, "");
        } else {
            return Usage("unknown command " + arg);
        }
    }
    if (commands.empty()) return Usage("no command");

    dialtor::CommParams params;
    corvix::CModemOptions settings(options.count("--settings") ? options["--settings"] : ".");
    if (options.count("--settings")) settings.Load();
    params.ComPort = settings.ComPort;
    params.ModemType = settings.ModemType;
    params.BaudRate = settings.BaudRate;
    params.ExtraSettings = settings.ExtraSettings;
    params.UserID = settings.UserID;
    params.Password = settings.Password;
    params.PhoneNumber = settings.PhoneNumber;
    params.OutsideTown = settings.OutsideTown;
    params.Extension = settings.Extension;
    params.ClientName = settings.ClientName;
    params.RedialAttempts = settings.RedialAttempts;
    params.RedialWait = settings.RedialWait;
    params.WindowsOpt = settings.WindowsOpt;
    params.DataDir = options.count("--settings") ? options["--settings"] : ".";
    if (options.count("--data-dir")) params.DataDir = options["--data-dir"];
    if (options.count("--claim-dir")) params.ClaimDir = options["--claim-dir"];
    if (options.count("--modem")) params.ModemType = options["--modem"];
    if (options.count("--user")) params.UserID = options["--user"];
    if (options.count("--phone")) params.PhoneNumber = options["--phone"];
    if (options.count("--extension")) params.Extension = options["--extension"];
    const std::pair<const char*, int32_t*> numbers[] = {
        {"--outside-town", &params.OutsideTown},
        {"--redial-attempts", &params.RedialAttempts},
        {"--redial-wait", &params.RedialWait}};
    for (const auto& [name, target] : numbers) {
        if (!options.count(name)) continue;
        auto value = ParseNumber(options[name]);
        if (!value) return Usage(std::string(name) + " needs a number");
        *target = *value;
    }
    if (options.count("--stretch")) {
        auto factor = ParseNumber(options["--stretch"]);
        if (!factor || *factor < 1) return Usage("--stretch needs a number of 1 or more");
        dialtor::SetDefaultSessionClock(std::make_shared<dialtor::StretchedSessionClock>(*factor));
    }

    int upgrades = 0, reports = 0, claims = 0, stats = 0, statements = 0;
    std::string errorText;
    std::atomic<int> abort{0};
    PrintingWindow status("StatusLine"), speed("SpeedText"), modemName("ModemNameText"),
        modemPort("ModemPortText"), fileName("FileNameText"), percent("PercentText"),
        elapsed("ElapsedText"), timeLeft("TimeLeftText"), log("LogWindow", true),
        progress("ProgressBar");
    Owner owner;
    for (Answer answer : answers)
        owner.prompter.Plan(answer);
    dialtor::SetApplicationPrompter(&owner.prompter);
    params.UpgradeFiles = &upgrades;
    params.ReportFiles = &reports;
    params.ClaimFilesSent = &claims;
    params.StatsFilesSent = &stats;
    params.StatementFilesSent = &statements;
    params.ErrorText = &errorText;
    params.StatusLine = &status;
    params.SpeedText = &speed;
    params.ModemNameText = &modemName;
    params.ModemPortText = &modemPort;
    params.FileNameText = &fileName;
    params.PercentText = &percent;
    params.ElapsedText = &elapsed;
    params.TimeLeftText = &timeLeft;
    params.LogWindow = &log;
    params.ProgressBar = &progress;
    params.AbortFlag = &abort;
    params.OwnerWindow = &owner;

    // The key string the upload entry points take; none of them uses it.
    const char* key = "inspection-tool-key-not-used";
    // The report download's key, built as both callers build it.
    const std::string transferKey = dialtor::MakeTransferKey(
        params.Password, params.UserID,
        dialtor::ReadDialtorSettings(dialtor::DialtorIniPath(params.DataDir)).keyFiller);
    for (const auto& [command, argument] : commands) {
        int result = 0;
        const char* name = "";
        if (command == "install") {
            name = "QnxFindAndInstall";
            result = QnxFindAndInstall(&params);
        } else if (command == "connect") {
            name = "QnxCallAndConnect";
            result = QnxCallAndConnect(&params);
        } else if (command == "upload-nsf") {
            name = "UploadNSFFiles";
            result = UploadNSFFiles(&params, key);
        } else if (command == "upload-nsf-choice") {
            name = "UploadNSFFilesChoice";
            result = UploadNSFFilesChoice(&params, key, argument.c_str());
        } else if (command == "upload-stats") {
            name = "UploadZipStatsFile";
            result = UploadZipStatsFile(&params, key);
        } else if (command == "upload-zbk") {
            name = "UploadZbkStatsFile";
            result = UploadZbkStatsFile(&params, key);
        } else if (command == "upload-837") {
            name = "Upload837Files";
            result = Upload837Files(&params, key);
        } else if (command == "upload-nsx") {
            name = "UploadNSXFiles";
            result = UploadNSXFiles(&params, key);
        } else if (command == "eligibility") {
            name = "QnxSubmitEligibility";
            result = QnxSubmitEligibility(&params);
        } else if (command == "zavhux") {
            name = "GetZavHuxStatus";
            result = GetZavHuxStatus(&params);
        } else if (command == "reports") {
            name = "GetReports";
            result = GetReports(&params, transferKey.c_str());
        } else if (command == "reports837") {
            name = "Get837Reports";
            result = Get837Reports(&params, key);
        } else if (command == "userlist") {
            name = "QnxGetUserList";
            result = QnxGetUserList(&params);
        } else if (command == "upgrade") {
            name = "GetUpgrade";
            result = GetUpgrade(&params);
        } else if (command == "ubupgrade") {
            name = "GetUbUpgrade";
            result = GetUbUpgrade(&params);
        } else if (command == "connect-validation") {
            name = "QnxCallAndConnectForValidation";
            result = QnxCallAndConnectForValidation(&params);
        } else {
            name = "QnxDisconnectAndHangUp";
            result = QnxDisconnectAndHangUp(&params);
        }
        Print(std::string(name) + " " + std::to_string(result));
        if (abort == 3) break; // a confirmed abort ends the session at once
    }
    Print("Counters: upgrades=" + std::to_string(upgrades) + " reports=" + std::to_string(reports) +
          " claims=" + std::to_string(claims) + " stats=" + std::to_string(stats) +
          " statements=" + std::to_string(statements));
    Print("ErrorText: " + errorText);
    dialtor::SetApplicationPrompter(nullptr);
    return 0;
}
