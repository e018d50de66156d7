/*
 * Picks the number to dial from dialtor.ini in a given directory, and falls back to the built-in
 * one when the setting is missing, blank or holds anything but digits and blanks.
 */
#include "platform/telephony/dial_in_numbers.h"

#include "platform/fs/fs.h"
#include "platform/profile/profile.h"
#include "platform/text/text.h"

namespace platform::telephony {

// An empty string passes, so the caller tests for that itself.
bool IsDialable(std::string_view number) {
    for (char c : number)
        if (!(c >= '0' && c <= '9') && c != ' ') return false;
    return true;
}

std::string ProviderDialInNumber(std::string_view directory) {
    std::string number =
        platform::profile::GetString(platform::fs::JoinPath(directory, "dialtor.ini"), "Dialing",
                                     "DefaultNumber", kBuiltInDialInNumber);
    number = std::string(platform::text::Trim(number, " \t\n\v\f\r"));
    if (number.empty() || !IsDialable(number)) return std::string(kBuiltInDialInNumber);
    return number;
}

} // namespace platform::telephony
