// The provider's bulletin-board numbers the bulletin-board library dials when
// the user gave none, and the dial-in number the claims processor's
// communication settings fall back to: one set of rules for both programs.
#pragma once

#include <string>
#include <string_view>

namespace platform::telephony {

// The toll-free number: the default of DefaultNumber in [Dialing] of
// dialtor.ini, and both built-in toll-free defaults of the session.
inline constexpr std::string_view kBuiltInDialInNumber = "18005550142";
// The local number (for callers inside the provider's calling area).
inline constexpr std::string_view kLocalDialInNumber = "5550142";

// Only digits and blanks can be dialled as they stand.
bool IsDialable(std::string_view number);

// The provider's default dial-in number, which replaces a malformed
// PhoneNumber: the setting DefaultNumber of section [Dialing] in dialtor.ini
// in `directory`, or the built-in default when it is not set (or holds
// anything but digits and blanks).
std::string ProviderDialInNumber(std::string_view directory);

} // namespace platform::telephony
