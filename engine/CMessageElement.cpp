/*
 * Exposes the nodes of a message tree to COM and script callers, turning VARIANT, BSTR and
 * SAFEARRAY arguments into message library calls and the results back. One owning object holds the
 * root node and the definition hold; objects over other nodes keep a counted reference to it and a
 * weak handle to their own node. Members pass through Run, which refuses a detached object before
 * the library is touched and then lets RunMember handle the exceptions named by the catch flags.
 * Navigation goes through NewChild, so the objects it makes refer straight to the owning object,
 * not to the one they were reached from.
 */
#include "CMessageElement.h"

#include "CElementCollection.h"
#include "CMetaViews.h"
#include "CValidationErrorList.h"
#include "EngineModule.h"

#include "msglib/defs/FieldDefn.h"

#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
namespace {

// Element meta data type of raw and encoded binary fields.
constexpr int32_t kMetaDataTypeBinary = 5;

// Automation passes an omitted optional argument as an error VARIANT with this code, which differs
// from VT_EMPTY.
bool IsMissing(const VARIANT& v) {
    return v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND;
}

// AppendElement takes an optional text: absent (or empty or null) is no
// message type.
HRESULT AppendElementThunk(IDispatch* self, VARIANT* args, size_t* badArg) {
    // args holds the parameters in declared order with the result slot last, matching
    // kAppendParams: args[0] is the text and args[1] receives the new element.
    const VARIANT& type = args[0];
    BSTR text = nullptr;
    if (type.vt == VT_BSTR) {
        text = type.bstrVal;
    } else if (type.vt == (VT_BYREF | VT_BSTR) && type.pbstrVal != nullptr) {
        // Script engines often pass a variable by reference, so the text may be one pointer
        // further away.
        text = *type.pbstrVal;
    } else if (!IsMissing(type) && type.vt != VT_EMPTY && type.vt != VT_NULL) {
        *badArg = 0;
        // The index tells the caller which argument was refused; 0 is the text.
        return DISP_E_TYPEMISMATCH;
    }
    return static_cast<IMessageElement*>(self)->AppendElement(
        text, reinterpret_cast<IMessageElement**>(&args[1].pdispVal));
}

constexpr DispParam kAppendParams[] = {{VT_VARIANT, kParamOptional}, {VT_DISPATCH, kParamRetval}};
constexpr DispParam kLongIn[] = {{VT_I4}};
constexpr DispParam kLongRet[] = {{VT_I4, kParamRetval}};
// Shared by members that return different interfaces, since the table records just VT_DISPATCH and
// not which interface it is.
constexpr DispParam kElementRet[] = {{VT_DISPATCH, kParamRetval}};
constexpr DispParam kGetElementAtParams[] = {{VT_VARIANT}, {VT_DISPATCH, kParamRetval}};
constexpr DispParam kBstrRet[] = {{VT_BSTR, kParamRetval}};
constexpr DispParam kBstrIn[] = {{VT_BSTR}};
constexpr DispParam kBstrInBstrRet[] = {{VT_BSTR}, {VT_BSTR, kParamRetval}};
constexpr DispParam kCollectionParams[] = {{VT_BSTR}, {VT_DISPATCH, kParamRetval}};
constexpr DispParam kLongInBstrRet[] = {{VT_I4}, {VT_BSTR, kParamRetval}};
constexpr DispParam kVariantRet[] = {{VT_VARIANT, kParamRetval}};
constexpr DispParam kVariantIn[] = {{VT_VARIANT}};
constexpr DispParam kLongInBstrIn[] = {{VT_I4}, {VT_BSTR}};

constexpr DISPID kFirstId = 0x60020000;
using I = IMessageElement;
// Ids are part of what callers bind to, so a row keeps its number even if the order changes:
// GetElementAt is kFirstId + 3, or 0x60020003. AppendElement has a handwritten row because its
// table type is an optional VARIANT while the method takes a BSTR; the 2 there must match the
// length of kAppendParams.
constexpr DispMember kElementMembers[] = {
    DispMember{"AppendElement", kFirstId + 0, DispKind::Method, kAppendParams, 2,
               &AppendElementThunk},
    Member<&I::RemoveAllElements>("RemoveAllElements", kFirstId + 1, DispKind::Method),
    Member<&I::RemoveElementAt>("RemoveElementAt", kFirstId + 2, DispKind::Method, kLongIn),
    Member<&I::GetElementAt>("GetElementAt", kFirstId + 3, DispKind::Method, kGetElementAtParams),
    Member<&I::GetElementCount>("GetElementCount", kFirstId + 4, DispKind::Method, kLongRet),
    Member<&I::Validate>("Validate", kFirstId + 5, DispKind::Method, kElementRet),
    Member<&I::Clone>("Clone", kFirstId + 6, DispKind::Method, kElementRet),
    Member<&I::IsPresent>("IsPresent", kFirstId + 7, DispKind::Method, kLongRet),
    Member<&I::SetEmpty>("SetEmpty", kFirstId + 8, DispKind::Method),
    Member<&I::IsEmpty>("IsEmpty", kFirstId + 9, DispKind::Method, kLongRet),
    Member<&I::SetNull>("SetNull", kFirstId + 10, DispKind::Method),
    Member<&I::IsNull>("IsNull", kFirstId + 11, DispKind::Method, kLongRet),
    Member<&I::GetName>("GetName", kFirstId + 12, DispKind::Method, kBstrRet),
    Member<&I::GetPath>("GetPath", kFirstId + 13, DispKind::Method, kBstrRet),
    Member<&I::SetEncodedValue>("SetEncodedValue", kFirstId + 14, DispKind::Method, kBstrInBstrRet),
    Member<&I::GetEncodedValue>("GetEncodedValue", kFirstId + 15, DispKind::Method, kBstrRet),
    Member<&I::SetValue>("SetValue", kFirstId + 16, DispKind::Method, kBstrIn),
    Member<&I::GetValue>("GetValue", kFirstId + 17, DispKind::Method, kBstrRet),
    Member<&I::GetParent>("GetParent", kFirstId + 18, DispKind::Method, kElementRet),
    Member<&I::GetElementIndex>("GetElementIndex", kFirstId + 19, DispKind::Method, kLongRet),
    Member<&I::GetElementCollection>("GetElementCollection", kFirstId + 20, DispKind::Method,
                                     kCollectionParams),
    Member<&I::GetNodeType>("GetNodeType", kFirstId + 21, DispKind::Method, kLongRet),
    Member<&I::GetMetaData>("GetMetaData", kFirstId + 22, DispKind::Method, kElementRet),
    Member<&I::GetSeparatorValue>("GetSeparatorValue", kFirstId + 23, DispKind::Method,
                                  kLongInBstrRet),
    Member<&I::GetBinaryValue>("GetBinaryValue", kFirstId + 24, DispKind::Method, kVariantRet),
    Member<&I::SetBinaryValue>("SetBinaryValue", kFirstId + 25, DispKind::Method, kVariantIn),
    Member<&I::SetSeparatorValue>("SetSeparatorValue", kFirstId + 26, DispKind::Method,
                                  kLongInBstrIn),
    Member<&I::GetSegmentNumber>("GetSegmentNumber", kFirstId + 27, DispKind::Method, kLongRet),
    Member<&I::GetSegmentNumberInMessage>("GetSegmentNumberInMessage", kFirstId + 28,
                                          DispKind::Method, kLongRet),
    Member<&I::GetUserData>("GetUserData", 1, DispKind::Method, kBstrInBstrRet),
};
constexpr DispTable kElementTable = MakeDispTable<IMessageElement>(kElementMembers);

// Makes a terminated copy, so that c_str() on the result is a valid pointer even when the BSTR is
// null.
std::u16string WideOrEmpty(BSTR text) {
    return std::u16string(BstrView(text));
}

class CMessageElement final : public ComObject<DispatchImpl<IMessageElement, kElementTable>,
                                               SupportErrorInfoFor<IMessageElement>> {
public:
    // The owning object of a tree.
    CMessageElement(ServerModule& module, msglib::MessageElement* element, DefinitionHold hold)
        : ComObject(module), element_(element), hold_(std::move(hold)), owned_(true) {}
    // An object over a node of the tree that `owner` owns.
    CMessageElement(ServerModule& module, msglib::MessageElement* element, CMessageElement* owner,
                    std::weak_ptr<const void> lifetime)
        : ComObject(module), element_(element), owner_(owner), lifetime_(std::move(lifetime)),
          owned_(false) {}
    ~CMessageElement() override {
        // The body runs before the members are destroyed, so hold_ still keeps the definition in
        // memory while the tree that refers into it is deleted. Objects over other nodes must not
        // delete, as the tree frees their nodes.
        if (owned_) delete element_;
    }

    // Why this object can no longer reach its node, or null when it can.
    const char16_t* Detached() const {
        // The hold is read from the root because other objects leave their own hold_ empty, and an
        // empty hold never reports a replacement. If the tree was made at load 3 and the factory's
        // count is now 4, every object of the tree is detached at once.
        if (Root().hold_.Replaced())
            return u"The definition of this element's message was replaced by a new load";
        // The owning object's lifetime_ is never set and so counts as expired; without the owned_
        // test it would seem removed from the start.
        if (!owned_ && lifetime_.expired()) return u"The element was removed from its message";
        return nullptr;
    }
    // The caller supplies the class and interface ids, so the error information names the member's
    // own interface even when a collection asks on behalf of its owner.
    HRESULT CheckUsable(REFCLSID coclass, REFIID iid) const {
        const char16_t* why = Detached();
        return why ? ReportEngineFailure(coclass, iid, why, E_POINTER) : S_OK;
    }

    HRESULT AppendElement(BSTR messageType, IMessageElement** element) override {
        if (element == nullptr) return E_POINTER;
        *element = nullptr;
        return Run(kCatchBoth, [&] {
            const std::string type = BstrToAnsi(messageType);
            // A null BSTR must reach the library as a null pointer, not as the empty string the
            // conversion leaves. The converted text is a local because its c_str() has to outlive
            // the call.
            msglib::MessageElement* added =
                element_->AppendElement(messageType ? type.c_str() : nullptr);
            return NewChild(added, element);
        });
    }
    HRESULT RemoveAllElements() override {
        return Run(kCatchIllegalOperation, [&] {
            // Element objects already handed out for the removed nodes are not told; they find out
            // from their expired handles at their next call.
            element_->RemoveAllElements();
            return S_OK;
        });
    }
    HRESULT RemoveElementAt(LONG index) override {
        return Run(kCatchBoth, [&] {
            element_->RemoveElementAt(index);
            return S_OK;
        });
    }
    HRESULT GetElementAt(VARIANT indexOrPath, IMessageElement** element) override {
        if (element == nullptr) return E_POINTER;
        *element = nullptr;
        return Run(kCatchBadParameter, [&] {
            msglib::MessageElement* found = nullptr;
            // The match is on the exact type. An integer selects by position and a string by path,
            // while a double such as 2.0 falls to the default and is refused as a bad parameter,
            // with no conversion tried.
            switch (indexOrPath.vt) {
            case VT_I2:
                found = element_->GetElementAt(int32_t(indexOrPath.iVal));
                break;
            case VT_I4:
                found = element_->GetElementAt(indexOrPath.lVal);
                break;
            case VT_BSTR: {
                const std::string path = BstrToAnsi(indexOrPath.bstrVal);
                found = element_->GetElementByPath(indexOrPath.bstrVal ? path.c_str() : nullptr);
                break;
            }
            default:
                throw msglib::BadParameter();
            }
            // A lookup that yields no node is a success with a null object, because NewChild
            // returns S_OK for null.
            return NewChild(found, element);
        });
    }
    HRESULT GetElementCount(LONG* count) override {
        return Get(count, [&] { return element_->GetElementCount(); });
    }
    HRESULT Validate(IValidationErrorList** errors) override {
        if (errors == nullptr) return E_POINTER;
        *errors = nullptr;
        return Run(kCatchNone, [&] {
            // Taken inside Run, after the usability check, and released on leaving the body, also
            // when validation throws.
            std::lock_guard<std::mutex> hold(validating_);
            std::list<msglib::ValidationError> found;
            element_->Validate(found);
            // The library fills a std::list while the error list object takes a vector, hence the
            // copy.
            return NewValidationErrorList(
                std::vector<msglib::ValidationError>(found.begin(), found.end()), errors);
        });
    }
    HRESULT Clone(IMessageElement** copy) override {
        if (copy == nullptr) return E_POINTER;
        *copy = nullptr;
        return Run(kCatchNone,
                   [&] { return NewMessageObject(element_->Clone(), Root().hold_, copy); });
    }
    HRESULT IsPresent(LONG* present) override {
        // Yes and no are given as 1 and 0 in a LONG, not as the automation VARIANT_TRUE, which is
        // -1.
        return Get(present, [&] { return element_->IsPresent() ? 1 : 0; });
    }
    HRESULT SetEmpty() override {
        return Run(kCatchNone, [&] {
            element_->SetEmpty();
            return S_OK;
        });
    }
    HRESULT IsEmpty(LONG* empty) override {
        return Get(empty, [&] { return element_->IsEmpty() ? 1 : 0; });
    }
    HRESULT SetNull() override {
        return Run(kCatchNone, [&] {
            element_->SetNull();
            return S_OK;
        });
    }
    HRESULT IsNull(LONG* null) override {
        return Get(null, [&] { return element_->IsNull() ? 1 : 0; });
    }
    HRESULT GetName(BSTR* name) override {
        return GetText(name, [&] { return AnsiToBstr(element_->GetName()); });
    }
    HRESULT GetPath(BSTR* path) override {
        return GetText(path, [&] { return AnsiToBstr(element_->GetPath().c_str()); });
    }
    HRESULT SetEncodedValue(BSTR value, BSTR* rest) override {
        if (rest == nullptr) return E_POINTER;
        return Run(kCatchNone, [&] {
            if (value == nullptr) {
                // A null BSTR means empty the element, so the library's parser is not called.
                element_->SetEmpty();
                return S_OK;
            }
            // The library returns a pointer to the text it did not consume, or null if there is
            // none. It is copied into a BSTR of its own for the caller to free.
            const char16_t* left = element_->SetEncodedValue(value);
            BSTR text = left ? BstrFromU16(std::u16string_view(left)) : nullptr;
            // A null BSTR is also the normal answer for no remaining text, so left has to be
            // tested too in order to tell that from a failed allocation.
            if (left && text == nullptr) return E_OUTOFMEMORY;
            *rest = text;
            return S_OK;
        });
    }
    HRESULT GetEncodedValue(BSTR* text) override {
        return GetText(text, [&] { return BstrUpToZero(element_->GetEncodedValue()); });
    }
    HRESULT SetValue(BSTR value) override {
        return Run(kCatchNone, [&] {
            if (value == nullptr) {
                element_->SetEmpty();
            } else if (HoldsBinary()) {
                // Each character gives its two bytes, low byte first, as the
                // message library's own SetValue stores a binary field's
                // text: a script that sets the value here or through the
                // library gets the same bytes stored.
                const std::u16string_view chars = BstrView(value);
                // For example, "AB" becomes the four bytes 41 00 42 00. An empty string that is
                // not null gives length 0 and still goes to SetBinaryValue, while a null one was
                // turned into SetEmpty above.
                std::vector<unsigned char> bytes;
                bytes.reserve(chars.size() * 2);
                for (char16_t c : chars) {
                    bytes.push_back(static_cast<unsigned char>(c & 0xFF));
                    bytes.push_back(static_cast<unsigned char>(c >> 8));
                }
                element_->SetBinaryValue(bytes.data(), int32_t(bytes.size()));
            } else {
                element_->SetValue(value);
            }
            return S_OK;
        });
    }
    HRESULT GetValue(BSTR* value) override {
        return GetText(value, [&] { return BstrFromU16(element_->GetValue()); });
    }
    HRESULT GetParent(IMessageElement** parent) override {
        if (parent == nullptr) return E_POINTER;
        *parent = nullptr;
        return Run(kCatchNone, [&] {
            msglib::MessageElement* up = nullptr;
            try {
                up = element_->GetParent();
            } catch (const msglib::IllegalOperation&) {
                // The library throws when asked for a parent that does not exist. Catching it here
                // makes that a success with a null object, so a script can walk upwards until it
                // gets nothing; Run is given no catch flags for it.
                return S_OK;
            }
            // The parent comes as a new object that owns nothing, even if it is the root. Going up
            // from a first-level node thus gives a different COM object from the tree's owner, and
            // comparing interface pointers does not show that two objects stand for one node.
            return NewChild(up, parent);
        });
    }
    HRESULT GetElementIndex(LONG* index) override {
        return Get(index, [&] { return element_->GetElementIndex(); });
    }
    HRESULT GetElementCollection(BSTR spec, IElementCollection** collection) override {
        if (collection == nullptr) return E_POINTER;
        *collection = nullptr;
        return Run(kCatchBadParameter, [&] {
            const std::string selection = BstrToAnsi(spec);
            msglib::ElementCollection found =
                element_->GetElementCollection(spec ? selection.c_str() : nullptr);
            // The collection gets the owning object, not this one, so the tree outlives this
            // object for as long as the collection is held, and Item can pass the owner straight
            // on as the root of new elements.
            return NewElementCollection(found, Root().Self(), collection);
        });
    }
    HRESULT GetNodeType(ENodeType* type) override {
        if (type == nullptr) return E_POINTER;
        return Run(kCatchNone, [&] {
            *type = static_cast<ENodeType>(element_->GetNodeType());
            return S_OK;
        });
    }
    HRESULT GetMetaData(IMetaData** metaData) override {
        if (metaData == nullptr) return E_POINTER;
        *metaData = nullptr;
        return Run(kCatchNone, [&] {
            // Run has already checked usability, so a stored object is not handed out once the
            // definition has been replaced. The out pointer needs a reference of its own, as the
            // caller will release it.
            if (metaData_) {
                metaData_->AddRef();
                *metaData = metaData_.get();
                return S_OK;
            }
            msglib::ElementMetaData* record = element_->GetMetaData();
            HRESULT hr = NewMetaDataObject(record, Root().hold_, metaData);
            if (FAILED(hr)) return hr;
            // A variable-typed field's facts follow the type it currently
            // has, so its object is made anew on each call.
            const bool variableField = record->metaType == 0 && record->dataType == 8;
            // Stored only after success, so a failed call leaves nothing behind and the next one
            // tries again. This keeps a reference besides the caller's.
            if (!variableField) metaData_ = ComPtr<IMetaData>(*metaData);
            return hr;
        });
    }
    HRESULT GetSeparatorValue(ESeparatorType kind, BSTR* value) override {
        return GetText(value,
                       [&] { return BstrUpToZero(element_->GetSeparatorValue(int32_t(kind))); });
    }
    HRESULT GetBinaryValue(VARIANT* bytes) override {
        if (bytes == nullptr) return E_POINTER;
        return Run(kCatchIllegalOperation, [&] {
            int32_t length = 0;
            const void* data = element_->GetBinaryValue(&length);
            // A negative length, or a positive one without data, is treated as no bytes. The
            // caller then gets an array of zero elements, not an error.
            if (length < 0 || (data == nullptr && length > 0)) length = 0;
            SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(length));
            if (array == nullptr) return E_OUTOFMEMORY;
            void* target = nullptr;
            HRESULT hr = SafeArrayAccessData(array, &target);
            if (FAILED(hr)) {
                // Nothing else refers to the array yet, so it must be freed here. From the
                // assignment to parray on, it belongs to the caller's VARIANT.
                SafeArrayDestroy(array);
                return hr;
            }
            // With no bytes the data pointer may be null, which memcpy does not allow even for a
            // count of 0.
            if (length > 0) std::memcpy(target, data, size_t(length));
            SafeArrayUnaccessData(array);
            // The result is written only once the array is complete, so a failure leaves the
            // VARIANT as it was. VariantInit does not free earlier contents; the slot is treated
            // as pure output.
            VariantInit(bytes);
            bytes->vt = VT_ARRAY | VT_UI1;
            bytes->parray = array;
            return S_OK;
        });
    }
    HRESULT SetBinaryValue(VARIANT bytes) override {
        return Run(kCatchBoth, [&] {
            // Only a byte array passed by value is accepted. Thrown inside Run, the exception is
            // translated in the same way as one from the library.
            if (bytes.vt != (VT_ARRAY | VT_UI1)) throw msglib::BadParameter();
            if (bytes.parray == nullptr) {
                element_->SetEmpty();
                return S_OK;
            }
            void* data = nullptr;
            HRESULT hr = SafeArrayAccessData(bytes.parray, &data);
            if (FAILED(hr)) return hr;
            // Accessing the data locks the array, and the library call below may throw. The
            // destructor unlocks on both ways out; otherwise the caller could not free or resize
            // its array.
            struct Unaccess {
                SAFEARRAY* array;
                ~Unaccess() { SafeArrayUnaccessData(array); }
            } unaccess{bytes.parray};
            // One element is one byte, so the element count is the length. The lower bound does
            // not matter: an array indexed 1 to 5 has cElements 5, and data points at its first
            // element.
            element_->SetBinaryValue(data, int32_t(bytes.parray->rgsabound[0].cElements));
            return S_OK;
        });
    }
    HRESULT SetSeparatorValue(ESeparatorType kind, BSTR value) override {
        return Run(kCatchNone, [&] {
            element_->SetSeparatorValue(int32_t(kind), WideOrEmpty(value).c_str());
            return S_OK;
        });
    }
    HRESULT GetSegmentNumber(LONG* number) override {
        return Get(
            number, [&] { return element_->GetSegmentNumber(); }, kCatchIllegalOperation);
    }
    HRESULT GetSegmentNumberInMessage(LONG* number) override {
        return Get(
            number, [&] { return element_->GetSegmentNumberInMessage(); }, kCatchIllegalOperation);
    }
    HRESULT GetUserData(BSTR key, BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = nullptr;
        return Run(kCatchNone, [&] {
            std::u16string found;
            // An unknown key gives S_FALSE with a null value. That is a success code, so C++
            // callers must compare with S_OK to tell a missing key from a stored one.
            if (!element_->GetUserData(WideOrEmpty(key).c_str(), found)) return S_FALSE;
            *value = BstrFromU16(found);
            // The key was found by this point, so a null BSTR is taken to mean that memory ran
            // out.
            return *value ? S_OK : E_OUTOFMEMORY;
        });
    }

private:
    // The usability check must come before the body, because element_ may point at a deleted node
    // and the bodies use it without a test. catches names the library exceptions a member expects,
    // for RunMember to translate.
    template <class Body> HRESULT Run(unsigned catches, Body&& body) {
        if (HRESULT hr = CheckUsable(CLSID_MessageElement, IMessageElement::kIid); FAILED(hr))
            return hr;
        return RunMember(CLSID_MessageElement, IMessageElement::kIid, catches,
                         std::forward<Body>(body));
    }
    // A single step is enough because the callers here pass an owning object as owner. An object
    // whose owner was itself a child would find that child's empty hold here and miss a replaced
    // definition.
    const CMessageElement& Root() const { return owner_ ? *owner_.get() : *this; }
    CMessageElement& Root() { return owner_ ? *owner_.get() : *this; }
    IMessageElement* Self() { return this; }
    // A new object over `node`, a node of this object's tree, held by the
    // tree's owning object.
    HRESULT NewChild(msglib::MessageElement* node, IMessageElement** out) {
        *out = nullptr;
        if (node == nullptr) return S_OK;
        // The handle is taken at once, while the node the library just returned is still in the
        // tree.
        return NewChildElementObject(&Root(), node, node->Lifetime(), out);
    }
    // The null test comes before Run, so a null pointer gives E_POINTER even on a detached object,
    // and without error information. On failure *out keeps its old value, unlike in GetText.
    template <class Body> HRESULT Get(LONG* out, Body&& body, unsigned catches = kCatchNone) {
        if (out == nullptr) return E_POINTER;
        return Run(catches, [&] {
            *out = LONG(body());
            return S_OK;
        });
    }
    // Text results: the out BSTR is null unless the member succeeds.
    template <class Body> HRESULT GetText(BSTR* out, Body&& body) {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        return Run(kCatchNone, [&] {
            *out = body();
            return S_OK;
        });
    }
    bool HoldsBinary() {
        // The node type is tested first, so metadata is read for primitive fields only.
        if (element_->GetNodeType() != msglib::v3Primitive) return false;
        const msglib::ElementMetaData* facts = element_->GetMetaData();
        return facts != nullptr && facts->dataType == kMetaDataTypeBinary;
    }

    // Not counted: deleted by this object if owned_ is set, otherwise by the tree. Use it only
    // after CheckUsable has passed.
    msglib::MessageElement* element_;
    // The owning object's factory and definition.
    DefinitionHold hold_;
    // The owning object of the tree, held while this object lives; null in
    // the owning object itself.
    ComPtr<CMessageElement> owner_;
    // Expires when the node is deleted; unused in the owning object, whose
    // root node only it deletes.
    std::weak_ptr<const void> lifetime_;
    // Filled by the first successful GetMetaData for a node whose facts do not vary; it belongs to
    // this object, so another object over the same node makes its own.
    ComPtr<IMetaData> metaData_;
    bool owned_;
    // Held around validation, whose run fills the tree's caches.
    std::mutex validating_;
};

} // namespace

HRESULT NewMessageObject(msglib::MessageElement* element, DefinitionHold hold,
                         IMessageElement** out) {
    *out = nullptr;
    if (element == nullptr) return S_OK;
    CMessageElement* object =
        new (std::nothrow) CMessageElement(EngineModule(), element, std::move(hold));
    if (object == nullptr) {
        // The caller gave the tree away on calling, so it has to be deleted here or it would leak.
        delete element;
        return E_OUTOFMEMORY;
    }
    // Counts the reference that the caller receives and must release.
    object->AddRef();
    *out = object;
    return S_OK;
}

HRESULT NewChildElementObject(IMessageElement* owner, msglib::MessageElement* element,
                              std::weak_ptr<const void> lifetime, IMessageElement** out) {
    *out = nullptr;
    if (element == nullptr) return S_OK;
    // Every element object of this server is a CMessageElement.
    CMessageElement* root = static_cast<CMessageElement*>(owner);
    // The root is checked before the handle, so a replaced definition is reported as such even if
    // the node has gone too. The root must be the owning object, since the new object stores it as
    // its owner.
    if (HRESULT hr = root->CheckUsable(CLSID_MessageElement, IMessageElement::kIid); FAILED(hr))
        return hr;
    // The handle may have been taken long before, as in a collection, so it is tested again here.
    // The element pointer is not dereferenced on this path.
    if (lifetime.expired())
        return ReportEngineFailure(CLSID_MessageElement, IMessageElement::kIid,
                                   u"The element was removed from its message", E_POINTER);
    CMessageElement* object =
        new (std::nothrow) CMessageElement(EngineModule(), element, root, std::move(lifetime));
    if (object == nullptr) return E_OUTOFMEMORY;
    object->AddRef();
    *out = object;
    return S_OK;
}

// Lets the collection ask about its owner without seeing the class. The cast has no test, so the
// element must be a non-null object made in this file.
HRESULT CheckElementObject(IMessageElement* element, REFCLSID coclass, REFIID iid) {
    return static_cast<CMessageElement*>(element)->CheckUsable(coclass, iid);
}

} // namespace engine
