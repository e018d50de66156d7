/*
 * Carries an error number, a severity and a UTF-16 message, which the two message constructors
 * also send to the debug output. Handlers can then put context in front of the text or replace it
 * with a formatted one.
 */
#include "mapper/values/quor_exception.h"

#include "mapper/values/debug_output.h"
#include "platform/text/text.h"

namespace mapper::values {

QuorException::QuorException(int errorNumber, const std::u16string& message, int severity)
    : message_(message), severity_(severity), errorNumber_(errorNumber) {
    OutputDebugText("QuorException - " + platform::text::Utf16ToUtf8(message_));
}

QuorException::QuorException(int errorNumber, const char16_t* message, int severity)
    : message_(message ? message : u""), severity_(severity), errorNumber_(errorNumber) {
    OutputDebugText("QuorException - " + platform::text::Utf16ToUtf8(message_));
}

QuorException::QuorException(const QuorException&) = default;
QuorException& QuorException::operator=(const QuorException&) = default;
QuorException::~QuorException() = default;

void QuorException::prefixMessage(const std::u16string& text) {
    // Prefixing "bad type" with "Load" gives "Load; bad type", so the context added last stands
    // first.
    message_ = text + u"; " + message_;
}

void QuorException::formatMessage(const char16_t* format,
                                  std::initializer_list<WideFormatArg> args) noexcept {
    // An exception leaving a noexcept function would end the program. The inner try is needed
    // because reporting the failure may itself throw.
    try {
        std::u16string text;
        if (!FormatWideCapped(text, kQuorMessageCap, format ? format : u"", args)) {
            OutputDebugText("ERROR:Quor Exception buffer not big enough\r\n");
        }
        message_ = std::move(text);
    } catch (...) {
        message_.clear();
        try {
            OutputDebugText("ERROR:QuorException couldn't process message\r\n");
        } catch (...) {
        }
    }
}

} // namespace mapper::values
