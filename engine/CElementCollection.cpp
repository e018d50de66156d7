/*
 * Wraps a copied library element list as a scriptable collection, pairing each entry with a weak
 * handle that tells whether its node still lives. NewElementCollection builds the object. Item
 * then fetches the entry, asks the owning element object whether the tree is usable, tests the
 * handle and has a new element object made. The list and the handle vector share one index and are
 * filled together in the constructor.
 */
#include "CElementCollection.h"

#include "CMessageElement.h"
#include "EngineModule.h"

#include <memory>
#include <vector>

namespace engine {
namespace {

constexpr DispParam kItemParams[] = {{VT_I4}, {VT_DISPATCH, kParamRetval}};
constexpr DispParam kCountRet[] = {{VT_I4, kParamRetval}};

using I = IElementCollection;
// Dispatch id 0 is the automation default member, so a script can write list(2) for list.Item(2).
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
    CElementCollection(ServerModule& module, const msglib::ElementCollection& elements,
                       IMessageElement* owner)
        : ComObject(module), elements_(elements), owner_(owner) {
        // Each entry's handle is taken now, while every entry is in its tree.
        lifetimes_.reserve(size_t(elements_.GetElementCount()));
        for (int32_t i = 0; i < elements_.GetElementCount(); ++i) {
            // A null entry gets an empty handle, which counts as expired. The positions stay
            // aligned, and Item reports such an entry as removed.
            msglib::MessageElement* entry = elements_.GetElementAt(i);
            lifetimes_.push_back(entry ? entry->Lifetime() : std::weak_ptr<const void>());
        }
    }

    HRESULT Item(LONG index, IMessageElement** element) override {
        if (element == nullptr) return E_POINTER;
        *element = nullptr;
        return RunMember(
            CLSID_ElementCollection, IElementCollection::kIid, kCatchBadParameter, [&] {
                msglib::MessageElement* entry = elements_.GetElementAt(index);
                // The entry is only a raw pointer here and may dangle, so it must not be
                // dereferenced until both this check and the handle test pass. The subscript below
                // relies on the lookup above having thrown for an index out of range.
                if (HRESULT hr = CheckElementObject(owner_.get(), CLSID_ElementCollection,
                                                    IElementCollection::kIid);
                    FAILED(hr))
                    return hr;
                if (lifetimes_[size_t(index)].expired())
                    return ReportEngineFailure(CLSID_ElementCollection, IElementCollection::kIid,
                                               u"The element was removed from its message",
                                               E_POINTER);
                return NewChildElementObject(owner_.get(), entry, lifetimes_[size_t(index)],
                                             element);
            });
    }
    // Counts the stored list without asking the owner, so the answer stays the same after nodes
    // are removed.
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
    ComPtr<IMessageElement> owner_;
    std::vector<std::weak_ptr<const void>> lifetimes_;
};

} // namespace

HRESULT NewElementCollection(const msglib::ElementCollection& elements, IMessageElement* owner,
                             IElementCollection** out) {
    return CreateObject<CElementCollection>(EngineModule(), IElementCollection::kIid,
                                            reinterpret_cast<void**>(out), elements, owner);
}

} // namespace engine
