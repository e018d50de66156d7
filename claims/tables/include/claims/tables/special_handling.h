// The SpecialHandling1 value of corvix1.ini: comma-separated tokens that
// switch the provider-number handling (SKIP_PIN_CHECK, SKIP_PIN_OVERWRITE,
// UNM_PIN, ORG_SPECIALTY), name where PIN and group numbers come from
// (PIN_SOURCE=, GRP_SOURCE=) and what marks a continued claim (CONT="...").
// The claims processor and the communications front end both read and write
// it; they differ only in whom their messages tell the user to call and in
// how the lone word SKIP is compared.
#pragma once

#include "platform/prompt/prompt.h"

#include <cstdint>
#include <string>

namespace corvix {

struct SpecialHandling1Flags {
    int32_t SkipPinCheck = 0;
    int32_t SkipPinOverwrite = 0;
    int32_t UnmPin = 0;
    int32_t OrgSpecialty = 0;
    int32_t PinSource = 18; // -1 with SKIP_PIN_OVERWRITE
    int32_t GrpSource = -1;
    std::string ContinuationText;
};

// What differs between the programs that read the value.
struct SpecialHandling1Texts {
    // Named by the improper-format message of PIN_SOURCE= and GRP_SOURCE=.
    std::string sourceContact;
    // Named by the warning about SKIP_PIN_OVERWRITE with PIN_SOURCE=.
    std::string warningContact;
    // Whether the lone word SKIP counts in any case (else only "SKIP").
    bool skipIgnoresCase = true;
    platform::prompt::Icon errorIcon = platform::prompt::Icon::Error;
    platform::prompt::Icon warningIcon = platform::prompt::Icon::Warning;
};

// The claims processor's texts.
SpecialHandling1Texts ClaimsSpecialHandling1Texts();

// Sets every flag from `value`; malformed tokens are shown through
// `prompter` and leave their code unset.
void LoadSpecialHandling1(std::string value, SpecialHandling1Flags& flags,
                          const SpecialHandling1Texts& texts, platform::prompt::Prompter& prompter);
// The tokens in their fixed order, comma-separated.
std::string ComposeSpecialHandling1(const SpecialHandling1Flags& flags);

} // namespace corvix
