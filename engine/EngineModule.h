// The engine server's module state and the error convention every member of
// its automation objects follows: a member runs its body under a handler that
// turns the library exceptions the member names into the engine's numbered
// errors (with error information naming the interface and the coclass's
// versioned ProgID) and anything else into a bare E_FAIL.
#pragma once

#include "engine/Velmira3Engine.h"
#include "msglib/text/Exceptions.h"

#include <string_view>

namespace engine {

// The one module object of the library (lock count and class table).
ServerModule& EngineModule();

// The string-table text of an error number ("Bad Parameter" for 2003).
std::u16string_view EngineErrorText(int number);

// Installs error information for error `number` of the string table and
// returns its result code.
HRESULT ReportEngineError(REFCLSID coclass, REFIID iid, int number);
// The same with a text of its own and a result code of its own.
HRESULT ReportEngineFailure(REFCLSID coclass, REFIID iid, std::u16string_view text, HRESULT hr);

// Which library exceptions a member reports as engine errors.
enum Catches : unsigned {
    kCatchNone = 0,
    kCatchBadParameter = 1,     // error 2003
    kCatchIllegalOperation = 2, // error 2004
    kCatchBoth = 3,
};

template <class Body>
HRESULT RunMember(REFCLSID coclass, REFIID iid, unsigned catches, Body&& body) noexcept {
    try {
        return body();
    } catch (const msglib::BadParameter&) {
        if (catches & kCatchBadParameter)
            return ReportEngineError(coclass, iid, kErrorBadParameter);
        return E_FAIL;
    } catch (const msglib::IllegalOperation&) {
        if (catches & kCatchIllegalOperation)
            return ReportEngineError(coclass, iid, kErrorIllegalOperation);
        return E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

// A BSTR of a narrow library text, read as Windows-1252; null stays null.
BSTR AnsiToBstr(const char* text);
// A BSTR of a wide text up to its first zero character.
BSTR BstrUpToZero(const std::u16string& text);

} // namespace engine
