// QuorException: the error the mapping-language runtime and the document
// adapters throw, carrying an error number, a severity (EErrorSeverity codes)
// and a wide message.
#pragma once

#include "mapper/values/wide_format.h"

#include <cstddef>
#include <string>

namespace mapper::values {

// EErrorSeverity codes, shared by the exception and the error list.
enum EErrorSeverity { ES_FIRST = 0, ES_Warning = 0, ES_Error = 1, ES_Fatal = 2, ES_LAST = 2 };

// A formatted message longer than this many units is cut to it.
inline constexpr size_t kQuorMessageCap = 1024;

class QuorException {
public:
    // Store the message as given and write "QuorException - " + message to
    // the debugger output.
    QuorException(int errorNumber, const std::u16string& message, int severity);
    QuorException(int errorNumber, const char16_t* message, int severity);

    // Formats the message ("%S" narrow text, "%s" wide text, "%i"/"%d"
    // integer) into at most 1024 units. Never throws for a bad format: the
    // message then stays empty and a diagnostic is written.
    template <class... Args>
    QuorException(int errorNumber, int severity, const char16_t* format, const Args&... args)
        : severity_(severity), errorNumber_(errorNumber) {
        formatMessage(format, {WideFormatArg(args)...});
    }

    QuorException(const QuorException&);
    QuorException& operator=(const QuorException&);
    virtual ~QuorException();

    std::u16string getMessage() const { return message_; }
    int getSeverity() const { return severity_; }
    int getErrorNumber() const { return errorNumber_; }

    // The message becomes text + "; " + the old message.
    void prefixMessage(const std::u16string& text);

private:
    void formatMessage(const char16_t* format, std::initializer_list<WideFormatArg> args) noexcept;

    std::u16string message_;
    int severity_ = ES_Warning;
    int errorNumber_ = 0;
};

} // namespace mapper::values
