// The status object every archive object and compression engine carries: a
// code (0 = no error, negative = failure) and a short message text.
#pragma once

#include <string>

namespace archive::brevant {

class ALStatus {
public:
    // Texts are formatted through a 256-byte buffer and kept to this length.
    static constexpr size_t kMaxText = 128;

    // Sets the code and the message (printf-style) and returns the code.
    int SetError(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void Clear();

    int GetStatusCode() const { return mCode; }
    // The stored text; without one, "No errors" for code 0, else the text the
    // kit gives for a message it could not keep.
    std::string GetStatusDetail() const;

    operator int() const { return mCode; }

private:
    int mCode = 0;
    std::string mText;
    bool mHasText = false;
};

} // namespace archive::brevant
