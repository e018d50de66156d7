// Error information: the description of the last failure, kept per thread.
// A failing method fills an error object, installs it with SetErrorInfo and
// returns its result code; the caller takes it with GetErrorInfo, which
// empties the thread's slot.
#pragma once

#include "platform/com/interfaces.h"

#include <string_view>

namespace platform::com {

// A new, empty error object (its ICreateErrorInfo; query it for IErrorInfo).
HRESULT CreateErrorInfo(ICreateErrorInfo** info);
// Replaces the calling thread's error information (null clears it).
HRESULT SetErrorInfo(DWORD reserved, IErrorInfo* info);
// Hands over the calling thread's error information and clears it; S_FALSE
// and null when there is none.
HRESULT GetErrorInfo(DWORD reserved, IErrorInfo** info);

// Creates error information with the interface, source and description given,
// installs it for the calling thread and returns `hr`, so a method can end
// with `return ReportError(...)`.
HRESULT ReportError(REFIID iid, std::u16string_view source, std::u16string_view description,
                    HRESULT hr);

// Fills `excep` from the thread's error information (taking it) with `hr` as
// its code; without error information only the code is set.
void FillExcepInfo(EXCEPINFO* excep, HRESULT hr);

} // namespace platform::com
