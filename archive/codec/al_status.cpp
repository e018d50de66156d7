/*
 * Keeps the latest status as a code plus optional text, which SetError replaces together and
 * GetStatusDetail turns into a message.
 */
#include "archive/codec/al_status.h"

#include <cstdarg>
#include <cstdio>

namespace archive::brevant {

int ALStatus::SetError(int code, const char* format, ...) {
    mCode = code;
    if (format == nullptr) {
        mText.clear();
        mHasText = false;
        return code;
    }
    // vsnprintf cuts longer messages to 255 characters, before kMaxText applies.
    char buffer[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    mText.assign(buffer);
    if (mText.size() > kMaxText) mText.resize(kMaxText);
    mHasText = true;
    return code;
}

void ALStatus::Clear() {
    mCode = 0;
    mText.clear();
    mHasText = false;
}

// A nonzero code set with a null format has no text and yields the allocation message.
std::string ALStatus::GetStatusDetail() const {
    if (mHasText) return mText;
    if (mCode == 0) return "No errors";
    return "Unable to allocate memory for error detail message";
}

} // namespace archive::brevant
