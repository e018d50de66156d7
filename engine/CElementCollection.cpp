#include "CElementCollection.h"

#include "CMessageElement.h"
#include "EngineModule.h"

namespace engine {
namespace {

constexpr DispParam kItemParams[] = {{VT_I4}, {VT_DISPATCH, kParamRetval}};
constexpr DispParam kCountRet[] = {{VT_I4, kParamRetval}};

using I = IElementCollection;
constexpr DispMember kCollectionMembers[] = {
    Member<&I::Item>("Item", 0, DispKind::Method, kItemParams),
    Member<&I::get_Count>("Count", 1, DispKind::PropertyGet, kCountRet),
    Member<&I::GetElementCount>("GetElementCount", 0x60020002, DispKind::Method, kCountRet),
    Member<&I::GetElementAt>("GetElementAt", 0x60020003, DispKind::Method, kItemParams),
};
constexpr DispTable kCollectionTable = MakeDispTable<IElementCollection>(kCollectionMembers);

class CElementCollection final
    : public ComObject<DispatchImpl<IElementCollection, kCollectionTable>,
                       SupportErrorInfoFor<IElementCollection>> {
public:
    CElementCollection(ServerModule& module, const msglib::ElementCollection& elements)
        : ComObject(module), elements_(elements) {}

    HRESULT Item(LONG index, IMessageElement** element) override {
        if (element == nullptr) return E_POINTER;
        *element = nullptr;
        return RunMember(
            CLSID_ElementCollection, IElementCollection::kIid, kCatchBadParameter,
            [&] { return NewElementObject(elements_.GetElementAt(index), false, element); });
    }
    HRESULT get_Count(LONG* count) override {
        if (count == nullptr) return E_POINTER;
        *count = elements_.GetElementCount();
        return S_OK;
    }
    HRESULT GetElementCount(LONG* count) override { return get_Count(count); }
    HRESULT GetElementAt(LONG index, IMessageElement** element) override {
        return Item(index, element);
    }

private:
    msglib::ElementCollection elements_;
};

} // namespace

HRESULT NewElementCollection(const msglib::ElementCollection& elements, IElementCollection** out) {
    return CreateObject<CElementCollection>(EngineModule(), IElementCollection::kIid,
                                            reinterpret_cast<void**>(out), elements);
}

} // namespace engine
