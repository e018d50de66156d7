// DomError: the one error the DOM layer throws. It carries the description
// the mapper reports and a COM-style result code (E_POINTER for a missing
// node, E_FAIL for a failed operation, and so on), so callers can map it to
// their own error numbers without knowing which DOM call failed.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace platform::xmldom {

// Result codes the DOM layer uses, as the 32-bit values callers compare with.
inline constexpr int32_t kResultFail = static_cast<int32_t>(0x80004005u);        // E_FAIL
inline constexpr int32_t kResultPointer = static_cast<int32_t>(0x80004003u);     // E_POINTER
inline constexpr int32_t kResultInvalidArg = static_cast<int32_t>(0x80070057u);  // E_INVALIDARG
inline constexpr int32_t kResultOutOfMemory = static_cast<int32_t>(0x8007000Eu); // E_OUTOFMEMORY

class DomError : public std::exception {
public:
    DomError(std::u16string description, int32_t resultCode)
        : description_(std::move(description)), resultCode_(resultCode) {}

    const std::u16string& description() const noexcept { return description_; }
    int32_t resultCode() const noexcept { return resultCode_; }
    const char* what() const noexcept override { return "DOM operation failed"; }

private:
    std::u16string description_;
    int32_t resultCode_;
};

} // namespace platform::xmldom
