/*
 * Loads and saves the dial-up and transfer settings, kept as key=value lines in an ini file. Load
 * starts from built-in defaults and replaces those the file names, so a missing file or key is no
 * error. Save tidies the values and writes every key back. A key added to one of the two must be
 * added to the other, or its value is lost at the next save.
 */
#include "claims/tables/modem_options.h"

#include "claims/shell/text_helpers.h"
#include "claims/tables/app_options.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/profile/profile.h"
#include "platform/telephony/dial_in_numbers.h"
#include "platform/text/text.h"

namespace corvix {
namespace {

constexpr std::string_view kFileName = "Corvlink.ini";

} // namespace

CModemOptions::CModemOptions() = default;
CModemOptions::CModemOptions(std::string directory) : directory_(std::move(directory)) {}

// A directory given to the constructor wins, even an empty one, since the test is whether it was
// set. Otherwise the application options decide, and without them the result is empty.
std::string CModemOptions::Directory() const {
    if (directory_) return *directory_;
    if (const CAppOptions* options = AppOptions()) return options->CorvixDir;
    return std::string();
}

std::string CModemOptions::FilePath() const {
    return platform::fs::JoinPath(Directory(), kFileName);
}

// These values are what remains for each key that the file does not contain.
void CModemOptions::Reset() {
    UserID.clear();
    Password.clear();
    BaudRate = "9600";
    ExtraSettings.clear();
    ModemType = "Default Config (Most modems)";
    ComPort = "Auto-Detect";
    ClientName.clear();
    OutsideTown = 0;
    WindowsOpt = 1;
    Extension.clear();
    RedialAttempts = 2;
    RedialWait = 30;
    SendViaCorvix = 1;
    PhoneNumber.clear();
    SendOverInternet = 0;
}

// PhoneNumber is not in this list; Load trims it separately. BaudRate is also put in upper case,
// so text typed there in mixed case is stored in one form.
void CModemOptions::TrimTexts() {
    for (std::string* text : {&ClientName, &UserID, &Password, &BaudRate, &ExtraSettings, &ComPort,
                              &ModemType, &Extension})
        *text = std::string(platform::text::Trim(*text, kWhiteSpace));
    BaudRate = platform::text::UpperAscii(BaudRate);
}

void CModemOptions::Load() {
    Reset();
    platform::fs::TextFile file;
    // When the file cannot be opened, the defaults from Reset stand and the caller is not told.
    if (!file.Open(FilePath(), "r")) return;

    enum class Kind { Text, Number, Flag, Phone };
    struct Key {
        std::string_view prefix;
        Kind kind;
        std::string* text;
        int32_t* number;
    };
    // Tested in this order; the first prefix that starts the line decides,
    // and a later line for the same key replaces an earlier one.
    const Key keys[] = {
        {"UserID=", Kind::Text, &UserID, nullptr},
        {"Password=", Kind::Text, &Password, nullptr},
        {"ClientName=", Kind::Text, &ClientName, nullptr},
        {"BaudRate=", Kind::Text, &BaudRate, nullptr},
        {"ExtraSettings=", Kind::Text, &ExtraSettings, nullptr},
        {"ComPort=", Kind::Text, &ComPort, nullptr},
        {"ModemType=", Kind::Text, &ModemType, nullptr},
        {"OutsideTown=", Kind::Number, nullptr, &OutsideTown},
        {"WindowsOpt=", Kind::Flag, nullptr, &WindowsOpt},
        {"SendViaCorvix=", Kind::Flag, nullptr, &SendViaCorvix},
        {"Extension=", Kind::Text, &Extension, nullptr},
        {"RedialAttempts=", Kind::Number, nullptr, &RedialAttempts},
        {"RedialWait=", Kind::Number, nullptr, &RedialWait},
        {"PhoneNumber=", Kind::Phone, &PhoneNumber, nullptr},
        {"SendOverInternet=", Kind::Number, nullptr, &SendOverInternet},
    };

    // Lines are read in pieces of at most 255 characters; the rest of a longer
    // line is read as a line of its own, so an overlong line in a stored file
    // gives the same settings it always gave.
    std::string line;
    while (file.Gets(line, kLineBuffer)) {
        const std::string_view l(line);
        for (const Key& k : keys) {
            // The key must stand at the very start of the line and in this exact case; a line with
            // a leading blank or an unknown key is ignored. For "RedialWait=45" the prefix is 11
            // characters long, which leaves "45" as the value.
            if (!l.starts_with(k.prefix)) continue;
            const std::string_view value = l.substr(k.prefix.size());
            switch (k.kind) {
            // Text is stored as read, and TrimTexts removes the surrounding white space after the
            // loop.
            case Kind::Text:
                k.text->assign(value);
                break;
            case Kind::Number:
                *k.number = platform::text::AtoiPrefix(value);
                break;
            // Only a value starting with "YES" in capitals turns a flag on; "yes" or "1" gives 0.
            // Save writes YES or NO to match.
            case Kind::Flag:
                *k.number = value.starts_with("YES") ? 1 : 0;
                break;
            // Trimming comes first, so that white space around the number does not reach the
            // dialling test. A number that fails the test is replaced by the one
            // ProviderDialInNumber returns for this directory, and the next Save stores that
            // replacement.
            case Kind::Phone:
                k.text->assign(value);
                *k.text = std::string(platform::text::Trim(*k.text, kWhiteSpace));
                // Only digits and blanks can be dialled as they stand.
                if (!platform::telephony::IsDialable(*k.text))
                    *k.text = platform::telephony::ProviderDialInNumber(Directory());
                break;
            }
            break;
        }
    }
    TrimTexts();
}

// On failure this returns false and leaves the path and reason in lastError_, which is cleared at
// the start of each call. The members themselves change too, as trimming and the limits below are
// applied to them.
bool CModemOptions::Save() {
    lastError_.clear();
    TrimTexts();
    // Negative redial values have no meaning and are raised to 0 before writing; there is no upper
    // limit.
    if (RedialWait < 0) RedialWait = 0;
    if (RedialAttempts < 0) RedialAttempts = 0;

    // Every line ends in CR LF: the communications front end reads this file
    // too and expects that line end.
    std::string out;
    auto line = [&out](std::string_view key, std::string_view value) {
        out += key;
        out += '=';
        out += value;
        out += "\r\n";
    };
    line("ExtraSettings", ExtraSettings);
    line("BaudRate", BaudRate);
    line("UserID", UserID);
    line("Password", Password);
    line("ClientName", ClientName);
    line("ComPort", ComPort);
    line("ModemType", ModemType);
    // OutsideTown goes out as a number and WindowsOpt as YES or NO, because Load reads them back
    // as different kinds. Writing a flag as 1 would make it read back as off.
    line("OutsideTown", std::to_string(OutsideTown));
    line("WindowsOpt", WindowsOpt ? "YES" : "NO");
    line("SendViaCorvix", SendViaCorvix ? "YES" : "NO");
    line("Extension", Extension);
    line("RedialAttempts", std::to_string(RedialAttempts));
    line("RedialWait", std::to_string(RedialWait));
    line("PhoneNumber", PhoneNumber);
    line("SendOverInternet", std::to_string(SendOverInternet));

    const std::string path = FilePath();
    // Mode 0600 gives access to the file's owner alone, as the text includes Password.
    if (platform::fs::Status s = platform::fs::WriteFileAtomically(path, out, 0600); !s) {
        lastError_ = path + ": " + s.message;
        return false;
    }
    return true;
}

} // namespace corvix
