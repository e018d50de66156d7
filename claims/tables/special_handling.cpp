#include "claims/tables/special_handling.h"

#include "claims/shell/text_helpers.h"
#include "platform/text/text.h"

#include <string_view>

namespace corvix {
namespace {

using platform::prompt::Buttons;
using platform::prompt::Prompter;

// PIN_SOURCE= and GRP_SOURCE=: the NSF record and field the id comes from.
int32_t ParseSourceCode(const std::string& value, std::string_view token,
                        const SpecialHandling1Texts& texts, Prompter& prompter) {
    size_t at = value.find(token);
    if (at == std::string::npos) return -1;
    size_t p = value.find('=', at + token.size());
    if (p != std::string::npos) {
        while (p < value.size() && (value[p] == '=' || value[p] == ' '))
            ++p;
        if (p + 2 < value.size() && (value[p] == 'B' || value[p] == 'C' || value[p] == 'F') &&
            value[p + 1] == 'A' && value[p + 2] == '0') {
            const char record = value[p];
            p += 3;
            if (record == 'B' && p < value.size() && (value[p] == 'X' || value[p] == 'x'))
                return 18;
            const size_t digitsAt = p;
            while (p < value.size() && IsDigitByte(value[p]))
                ++p;
            if (p > digitsAt) {
                const int32_t n = platform::text::AtoiPrefix(
                    std::string_view(value).substr(digitsAt, p - digitsAt));
                if (record == 'B' &&
                    (n == 2 || n == 6 || n == 9 || n == 10 || (n >= 12 && n <= 17)))
                    return n;
                if (record == 'F' && n == 23) return 23;
                if (record == 'C' && n == 28) return 28;
            }
        }
    }
    prompter.Ask("ERROR: " + std::string(token) +
                     " has improper format. Must be followed by '=' then by 'FA023', 'CA028' or "
                     "'BA0' followed by 2,6,9,10, or 12 to 17 or 'x'. Contact " +
                     texts.sourceContact + " for instructions.",
                 {}, Buttons::Ok, texts.errorIcon);
    return -1;
}

std::string ParseContinuation(const std::string& value, const SpecialHandling1Texts& texts,
                              Prompter& prompter) {
    size_t at = value.find("CONT");
    if (at == std::string::npos) return std::string();
    size_t p = value.find('=', at + 4);
    if (p == std::string::npos) {
        prompter.Ask("ERROR: CONT has improper format. Must be followed by '=' then by a string "
                     "surrounded by double quotes indicating what marks a continued claim. "
                     "Contact Pellora Claims for instructions.",
                     {}, Buttons::Ok, texts.errorIcon);
        return std::string();
    }
    while (p < value.size() && (value[p] == ' ' || value[p] == '"' || value[p] == '='))
        ++p;
    size_t end = value.find('"', p);
    return value.substr(p, end == std::string::npos ? std::string::npos : end - p);
}

std::string SourceCodeText(int32_t code) {
    if (code == 2 || code == 6 || code == 9 || code == 10 || (code >= 12 && code <= 17))
        return "BA0" + std::to_string(code);
    if (code == 18) return "BA0x";
    if (code == 23) return "FA023";
    if (code == 28) return "CA028";
    return "invalid";
}

} // namespace

SpecialHandling1Texts ClaimsSpecialHandling1Texts() {
    SpecialHandling1Texts texts;
    texts.sourceContact = "Pellora Claims";
    texts.warningContact = "Pellora Claims";
    return texts;
}

void LoadSpecialHandling1(std::string value, SpecialHandling1Flags& flags,
                          const SpecialHandling1Texts& texts, Prompter& prompter) {
    const bool skip =
        texts.skipIgnoresCase ? platform::text::EqualsNoCase(value, "SKIP") : value == "SKIP";
    value = platform::text::UpperAscii(value);
    if (skip) {
        flags.SkipPinCheck = 1;
        flags.SkipPinOverwrite = 0;
        flags.UnmPin = 0;
    } else {
        flags.SkipPinCheck = value.find("SKIP_PIN_CHECK") != std::string::npos;
        flags.SkipPinOverwrite = value.find("SKIP_PIN_OVERWRITE") != std::string::npos;
        flags.UnmPin = value.find("UNM_PIN") != std::string::npos;
    }
    flags.OrgSpecialty = value.find("ORG_SPECIALTY") != std::string::npos;

    const int32_t pin = ParseSourceCode(value, "PIN_SOURCE", texts, prompter);
    if (flags.SkipPinOverwrite) {
        flags.PinSource = -1;
        if (pin != -1)
            prompter.Ask("WARNING: SKIP_PIN_OVERWRITE cannot be entered at the same time as "
                         "PIN_SOURCE. Call " +
                             texts.warningContact + " for instructions.",
                         {}, Buttons::Ok, texts.warningIcon);
    } else {
        flags.PinSource = pin == -1 ? 18 : pin;
    }
    flags.GrpSource = ParseSourceCode(value, "GRP_SOURCE", texts, prompter);
    flags.ContinuationText = ParseContinuation(value, texts, prompter);
}

std::string ComposeSpecialHandling1(const SpecialHandling1Flags& flags) {
    std::string out;
    auto add = [&out](std::string_view item) {
        if (!out.empty()) out += ',';
        out += item;
    };
    if (flags.SkipPinCheck) add("SKIP_PIN_CHECK");
    if (flags.SkipPinOverwrite) add("SKIP_PIN_OVERWRITE");
    if (flags.UnmPin) add("UNM_PIN");
    if (flags.OrgSpecialty) add("ORG_SPECIALTY");
    if (flags.PinSource != -1 && flags.PinSource != 18 && flags.SkipPinOverwrite == 0)
        add("PIN_SOURCE=" + SourceCodeText(flags.PinSource));
    if (flags.GrpSource != -1) add("GRP_SOURCE=" + SourceCodeText(flags.GrpSource));
    if (!flags.ContinuationText.empty()) add("CONT=" + flags.ContinuationText);
    return out;
}

} // namespace corvix
