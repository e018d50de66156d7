/*
 * Wraps a finished set of validation errors as automation objects that a client can walk by index.
 * NewValidationErrorList takes the records and puts them in a list object; Item then makes a
 * separate error object for the record asked for, and that object's getters read its fields. The
 * list's records do not change after construction, and each error object holds its own copy, so it
 * stays usable after the list is released. The constexpr tables describe both interfaces to the
 * dispatch base class.
 */
#include "CValidationErrorList.h"

#include "EngineModule.h"

#include <utility>

namespace engine {
namespace {

constexpr DispParam kBstrRet[] = {{VT_BSTR, kParamRetval}};
constexpr DispParam kLongRet[] = {{VT_I4, kParamRetval}};
// Order follows the signature of Item: the index goes in first, and the new error object comes
// back as the return value.
constexpr DispParam kItemParams[] = {{VT_I4}, {VT_DISPATCH, kParamRetval}};

using E = IValidationError;
constexpr DispMember kErrorMembers[] = {
    Member<&E::get_Error>("Error", 0, DispKind::PropertyGet, kBstrRet),
    Member<&E::get_Path>("Path", 1, DispKind::PropertyGet, kBstrRet),
    Member<&E::get_SegmentNumber>("SegmentNumber", 2, DispKind::PropertyGet, kLongRet),
    Member<&E::get_NumericalPath>("NumericalPath", 3, DispKind::PropertyGet, kBstrRet),
    Member<&E::get_ErrorNumber>("ErrorNumber", 4, DispKind::PropertyGet, kLongRet),
};
constexpr DispTable kErrorTable = MakeDispTable<IValidationError>(kErrorMembers);

using L = IValidationErrorList;
constexpr DispMember kListMembers[] = {
    Member<&L::Item>("Item", 0, DispKind::Method, kItemParams),
    Member<&L::get_Count>("Count", 1, DispKind::PropertyGet, kLongRet),
};
constexpr DispTable kListTable = MakeDispTable<IValidationErrorList>(kListMembers);

class CValidationError final : public ComObject<DispatchImpl<IValidationError, kErrorTable>,
                                                SupportErrorInfoFor<IValidationError>> {
public:
    CValidationError(ServerModule& module, const msglib::ValidationError& error)
        : ComObject(module), error_(error) {}

    HRESULT get_Error(BSTR* text) override {
        return Text(text, [&] { return BstrUpToZero(error_.text); });
    }
    HRESULT get_Path(BSTR* path) override {
        return Text(path, [&] { return AnsiToBstr(error_.path.c_str()); });
    }
    HRESULT get_SegmentNumber(LONG* number) override {
        if (number == nullptr) return E_POINTER;
        *number = error_.segmentNumber;
        return S_OK;
    }
    HRESULT get_NumericalPath(BSTR* path) override {
        return Text(path, [&] { return AnsiToBstr(error_.numericalPath.c_str()); });
    }
    HRESULT get_ErrorNumber(LONG* number) override {
        if (number == nullptr) return E_POINTER;
        *number = error_.errorNumber;
        return S_OK;
    }

private:
    // Shared path of the string getters. The out pointer is cleared before the body runs, so a
    // body that does not finish leaves the caller a null string instead of an uninitialized
    // pointer.
    template <class Body> HRESULT Text(BSTR* out, Body&& body) {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return RunMember(CLSID_ValidationError, IValidationError::kIid, kCatchNone, [&] {
            *out = body();
            return S_OK;
        });
    }

    // A full copy, not a reference into the list's vector, because a client may keep this object
    // longer than the list.
    msglib::ValidationError error_;
};

class CValidationErrorList final : public ComObject<DispatchImpl<IValidationErrorList, kListTable>,
                                                    SupportErrorInfoFor<IValidationErrorList>> {
public:
    CValidationErrorList(ServerModule& module, std::vector<msglib::ValidationError> errors)
        : ComObject(module), errors_(std::move(errors)) {}

    // Indexes are zero-based: with three errors, 0 to 2 succeed, while 3 and -1 are refused. Two
    // calls with the same index give two distinct objects.
    HRESULT Item(LONG index, IValidationError** error) override {
        if (error == nullptr) return E_POINTER;
        *error = nullptr;
        // The sign test must come first, since the cast to size_t would turn a negative index into
        // a huge one.
        if (index < 0 || size_t(index) >= errors_.size())
            return ReportEngineError(CLSID_ValidationErrorList, IValidationErrorList::kIid,
                                     kErrorBadParameter);
        // Preset so that an exception swallowed below still counts as a failure in the FAILED
        // test.
        HRESULT hr = E_OUTOFMEMORY;
        try {
            hr = CreateObject<CValidationError>(module(), IValidationError::kIid,
                                                reinterpret_cast<void**>(error),
                                                errors_[size_t(index)]);
        } catch (...) {
        }
        // Any creation failure, including lack of memory, is reported with the same error as a bad
        // index.
        if (FAILED(hr))
            return ReportEngineError(CLSID_ValidationErrorList, IValidationErrorList::kIid,
                                     kErrorBadParameter);
        return hr;
    }
    HRESULT get_Count(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = LONG(errors_.size());
        return S_OK;
    }

private:
    std::vector<msglib::ValidationError> errors_;
};

} // namespace

// Taken by value: the list owns its records, and a caller that moves its vector in spares a copy.
HRESULT NewValidationErrorList(std::vector<msglib::ValidationError> errors,
                               IValidationErrorList** out) {
    return CreateObject<CValidationErrorList>(EngineModule(), IValidationErrorList::kIid,
                                              reinterpret_cast<void**>(out), std::move(errors));
}

} // namespace engine
