#include "CMessageFactory.h"

#include "CMessageElement.h"
#include "CMetaViews.h"
#include "EngineModule.h"

#include "msglib/tree/MessageFactory.h"
#include "msglib/tree/MessageImpl.h"

#include <memory>

namespace engine {
namespace {

constexpr DispParam kBstrIn[] = {{VT_BSTR}};
constexpr DispParam kBstrInElementRet[] = {{VT_BSTR}, {VT_DISPATCH, kParamRetval}};
constexpr DispParam kBoolRet[] = {{VT_BOOL, kParamRetval}};
constexpr DispParam kBoolIn[] = {{VT_BOOL}};
constexpr DispParam kObjectRet[] = {{VT_DISPATCH, kParamRetval}};
constexpr DispParam kLongRet[] = {{VT_I4, kParamRetval}};
constexpr DispParam kBstrInBstrRet[] = {{VT_BSTR}, {VT_BSTR, kParamRetval}};

using I = IMessageFactory;
constexpr DispMember kFactoryMembers[] = {
    Member<&I::LoadDefinition>("LoadDefinition", 1, DispKind::Method, kBstrIn),
    Member<&I::CreateMessage>("CreateMessage", 2, DispKind::Method, kBstrInElementRet),
    Member<&I::Parse>("Parse", 3, DispKind::Method, kBstrInElementRet),
    Member<&I::get_ValidationCaching>("ValidationCaching", 4, DispKind::PropertyGet, kBoolRet),
    Member<&I::put_ValidationCaching>("ValidationCaching", 4, DispKind::PropertyPut, kBoolIn),
    Member<&I::get_MetaViewer>("MetaViewer", 5, DispKind::PropertyGet, kObjectRet),
    Member<&I::IsDefinitionLoaded>("IsDefinitionLoaded", 6, DispKind::Method, kLongRet),
    Member<&I::GetUserData>("GetUserData", 7, DispKind::Method, kBstrInBstrRet),
};
constexpr DispTable kFactoryTable = MakeDispTable<IMessageFactory>(kFactoryMembers);

class CMessageFactory final : public ComObject<DispatchImpl<IMessageFactory, kFactoryTable>,
                                               SupportErrorInfoFor<IMessageFactory>> {
public:
    explicit CMessageFactory(ServerModule& module) : ComObject(module) {}

    HRESULT LoadDefinition(BSTR fileName) override {
        try {
            // A load may discard the earlier definition even when it fails,
            // so messages made before any new load answer no more.
            ++*loads_;
            factory_.LoadDefinition(BstrToAnsi(fileName));
            return S_OK;
        } catch (const msglib::InvalidFile& e) {
            const Bstr text = Bstr::FromAnsi(e.Text());
            return ReportEngineFailure(CLSID_MessageFactory, IMessageFactory::kIid, text.view(),
                                       DISP_E_EXCEPTION);
        } catch (...) {
            return Report(kErrorOpenFile);
        }
    }
    HRESULT CreateMessage(BSTR messageName, IMessageElement** message) override {
        if (message == nullptr) return E_POINTER;
        *message = nullptr;
        return Run([&] {
            const std::string name = BstrToAnsi(messageName);
            std::unique_ptr<msglib::MessageImpl> made =
                factory_.CreateMessage(messageName ? name.c_str() : nullptr);
            if (!made) return Report(kErrorInvalidMessageName);
            return NewMessageObject(made.release(), Hold(), message);
        });
    }
    HRESULT Parse(BSTR flatwire, IMessageElement** message) override {
        if (message == nullptr) return E_POINTER;
        *message = nullptr;
        return Run([&] {
            // A null or empty text is answered before the definition is
            // looked at; any other is parsed whole, as a BSTR carries its
            // length and may hold zero characters. The engine hears of no
            // message inside an embedded set.
            const std::u16string_view text = BstrView(flatwire);
            if (text.empty()) return Report(kErrorUnrecognisedMessage);
            msglib::ParseFailure why = msglib::ParseFailure::kNone;
            std::unique_ptr<msglib::MessageImpl> parsed =
                factory_.Parse(std::u16string(text), 0, &why);
            if (!parsed) return ReportParseFailure(why);
            return NewMessageObject(parsed.release(), Hold(), message);
        });
    }
    HRESULT get_ValidationCaching(VARIANT_BOOL* on) override {
        if (on == nullptr) return E_POINTER;
        return Run([&] {
            *on = factory_.GetValidationCaching() ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    HRESULT put_ValidationCaching(VARIANT_BOOL on) override {
        return Run([&] {
            // Only VARIANT_TRUE itself turns caching on.
            factory_.SetValidationCaching(on == VARIANT_TRUE);
            return S_OK;
        });
    }
    HRESULT get_MetaViewer(IMetaViewer** viewer) override {
        if (viewer == nullptr) return E_POINTER;
        *viewer = nullptr;
        // Every failure here is a bare E_FAIL with a null viewer.
        try {
            return NewMetaViewerObject(factory_.GetMetaViewer(), Hold(), viewer);
        } catch (...) {
            return E_FAIL;
        }
    }
    HRESULT IsDefinitionLoaded(LONG* loaded) override {
        if (loaded == nullptr) return E_POINTER;
        return Run([&] {
            *loaded = factory_.IsDefinitionLoaded() ? 1 : 0;
            return S_OK;
        });
    }
    HRESULT GetUserData(BSTR key, BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Run([&] {
            std::u16string found;
            if (!factory_.GetUserData(std::u16string(BstrView(key)), found)) return S_FALSE;
            // The factory's value carries its terminating zero inside the
            // BSTR, one character longer than the value.
            *value = SysAllocStringLen(found.c_str(), UINT(found.size() + 1));
            return *value ? S_OK : E_OUTOFMEMORY;
        });
    }

private:
    template <class Body> HRESULT Run(Body&& body) {
        return RunMember(CLSID_MessageFactory, IMessageFactory::kIid, kCatchNone,
                         std::forward<Body>(body));
    }
    // What a message made now keeps of this object.
    DefinitionHold Hold() {
        return DefinitionHold{ComPtr<IUnknown>(static_cast<IMessageFactory*>(this)), loads_,
                              *loads_};
    }
    // A parse that ran out of memory says so; one that met messages nested
    // too deeply reports the unrecognised-message error with its reason.
    static HRESULT ReportParseFailure(msglib::ParseFailure why) {
        const std::string text = msglib::ParseFailureText(why);
        const std::u16string wide(text.begin(), text.end());
        switch (why) {
        case msglib::ParseFailure::kOutOfMemory:
            return ReportEngineFailure(CLSID_MessageFactory, IMessageFactory::kIid, wide,
                                       E_OUTOFMEMORY);
        case msglib::ParseFailure::kTooDeep:
            return ReportEngineFailure(CLSID_MessageFactory, IMessageFactory::kIid, wide,
                                       EngineError(kErrorUnrecognisedMessage));
        default:
            return Report(kErrorUnrecognisedMessage);
        }
    }
    static HRESULT Report(int number) {
        return ReportEngineError(CLSID_MessageFactory, IMessageFactory::kIid, number);
    }

    msglib::MessageFactory factory_;
    // The number of loads begun, shared with the messages made from each.
    std::shared_ptr<uint64_t> loads_ = std::make_shared<uint64_t>(0);
};

} // namespace

HRESULT CreateMessageFactory(ServerModule& module, REFIID iid, void** object) {
    return CreateObject<CMessageFactory>(module, iid, object);
}

} // namespace engine
