/*
 * Presents the library's tree of definition views as COM objects that a client can walk and query
 * by index or by name. A member checks its out pointer and then enters a common wrapper, which
 * refuses to run without a view or after a new definition load. Inside it the library view is
 * asked, and the answer is converted to a number, a BSTR or a further COM object. Navigation
 * starts at the viewer and goes down through message sets to messages, items, segments, fields and
 * rules, with the hold on the definition copied from parent to child. Composites and segments
 * build their field objects once and share them with their rule set, so a rule's field is the same
 * object that the owner hands out by index.
 */
#include "CMetaViews.h"

#include "EngineModule.h"

#include "msglib/defs/DefinitionViews.h"
#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/MetaViewer.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

namespace engine {
namespace {

// The highest separator kind that get_Separator and SetSeparator accept. Both test the range 0 to
// 20 inclusive before they call the library, so 20 is passed on while 21 and -1 are refused.
constexpr int32_t kLastSeparatorKind = 20;

// These arrays give the argument types of a dispatch member in order, with the returned value last
// and flagged as such. The tables below share them by shape, not by meaning: enumerations go out
// as VT_I4 too, so kLongRet serves both counts and types. An array must agree with the C++
// signature of the member it is paired with.
constexpr DispParam kLongRet[] = {{VT_I4, kParamRetval}};
constexpr DispParam kBoolRet[] = {{VT_BOOL, kParamRetval}};
constexpr DispParam kBstrRet[] = {{VT_BSTR, kParamRetval}};
constexpr DispParam kObjectRet[] = {{VT_DISPATCH, kParamRetval}};
constexpr DispParam kLongInObjectRet[] = {{VT_I4}, {VT_DISPATCH, kParamRetval}};
constexpr DispParam kBstrInObjectRet[] = {{VT_BSTR}, {VT_DISPATCH, kParamRetval}};
constexpr DispParam kLongInBstrRet[] = {{VT_I4}, {VT_BSTR, kParamRetval}};
constexpr DispParam kLongBstrIn[] = {{VT_I4}, {VT_BSTR}};

// COM's VARIANT_TRUE is -1, not 1. A plain cast of a C++ true would store 1, which a client
// comparing with VARIANT_TRUE would take for something else.
constexpr VARIANT_BOOL AsBool(bool on) {
    return on ? VARIANT_TRUE : VARIANT_FALSE;
}

// A new object of class T made with `args`, holding `hold`, handed out as
// `I` with one reference; a null view gives S_OK and a null object.
template <class T, class I, class View, class... Args>
HRESULT MakeView(I** out, const DefinitionHold& hold, View* view, Args&&... args) {
    *out = nullptr;
    // Null is a valid answer here, not a failure: the library had nothing to show. A caller that
    // wants an error for it has to test the view before this call, as NewMetaViewerObject does.
    // Callers must also have checked `out`, since it is written without a test.
    if (view == nullptr) return S_OK;
    // The raw view pointer goes to the object unowned, so the hold has to be set before the object
    // is handed out. Without it the object could not tell that its view went away with a replaced
    // definition.
    T* object = new T(EngineModule(), view, std::forward<Args>(args)...);
    object->SetHold(hold);
    // This is the caller's reference. Code that wants to keep the object without a second AddRef
    // has to attach to it, as MakeFieldObjects does.
    object->AddRef();
    *out = static_cast<I*>(object);
    return S_OK;
}

// What every view object shares: the view, never owned, and the members'
// error convention naming the object's own interface and coclass. An object
// without a view (made through its class factory) reports "Illegal
// Operation" from every member.
template <class Iface, const DispTable& Table, const CLSID& Clsid, class View>
class ViewObject : public ComObject<DispatchImpl<Iface, Table>, SupportErrorInfoFor<Iface>> {
public:
    // The hold is not a constructor argument. It starts out empty and is given afterwards through
    // SetHold, which lets derived constructors keep to their own arguments and lets FieldOwner
    // pass the hold on to the field objects it has built by then.
    ViewObject(ServerModule& module, View* view)
        : ComObject<DispatchImpl<Iface, Table>, SupportErrorInfoFor<Iface>>(module), view_(view) {}

    using Interface = Iface;
    // Exposes the library pointer so that CMVSyntaxRules can match a field reported by a rule
    // against the existing field objects. The comparison is by address, not by name.
    View* shown() const { return view_; }

    // The factory the view came from, kept alive by the object, and the load
    // the view belongs to.
    virtual void SetHold(const DefinitionHold& hold) { hold_ = hold; }
    // Lets an object that makes others outside MakeView copy its hold to them, as the rule set
    // does for its rules and a field owner does for its rule set.
    const DefinitionHold& Held() const { return hold_; }

protected:
    // Gate in front of the library calls made through it. The order of the tests matters: a
    // missing view is reported first, then a replaced definition, and the body runs only after
    // both, because it dereferences view_ without a test of its own. `catches` goes on to
    // RunMember and says which library errors the member is prepared for, so it is chosen to fit
    // the library call in the body.
    template <class Body> HRESULT Run(unsigned catches, Body&& body) {
        // Applies even to members whose answer needs no view, such as the constant type of a rule,
        // so an unbound object behaves alike throughout.
        if (view_ == nullptr) return Report(kErrorIllegalOperation);
        // The views of a replaced definition are gone with it.
        if (hold_.Replaced())
            return ReportEngineFailure(
                Clsid, Iface::kIid, u"The definition this object shows was replaced by a new load",
                E_POINTER);
        // The body runs inside RunMember, so what it throws is met there under the object's own
        // class and interface ids. Helpers such as FieldObjectOf rely on this and throw instead of
        // returning an error.
        return RunMember(Clsid, Iface::kIid, catches, std::forward<Body>(body));
    }
    // Raises a numbered engine error in the name of this object's coclass and interface. It is
    // static, and its HRESULT result can be returned straight from a member or from a body under
    // Run.
    static HRESULT Report(int number) { return ReportEngineError(Clsid, Iface::kIid, number); }

    // A number, enumeration or flag read from the view.
    template <class T, class Body> HRESULT Get(T* out, Body&& body, unsigned catches = kCatchNone) {
        // The out pointer is tested before the view, so a null pointer gives E_POINTER even on an
        // unbound object. Unlike GetText and GetView, this helper doesn't clear the value first:
        // if the body throws, the client's variable keeps what it had.
        if (out == nullptr) return E_POINTER;
        return Run(catches, [&] {
            // T is deduced from the out pointer, which picks the conversion without a flag from
            // the caller. A VARIANT_BOOL out value goes through AsBool, so true becomes -1. For a
            // LONG or an enumeration the result is cast, so a body returning 1 stores 1.
            if constexpr (std::is_same_v<T, VARIANT_BOOL>)
                *out = AsBool(body());
            else
                *out = static_cast<T>(body());
            // The return type of the lambda comes from this line. The HRESULT belongs to the
            // wrapper, while the value itself has already gone out through the pointer.
            return S_OK;
        });
    }
    // A text: the out BSTR is null unless the member succeeds.
    template <class Body> HRESULT GetText(BSTR* out, Body&& body, unsigned catches = kCatchNone) {
        // The test comes before the clearing below, and the clearing before Run. A refusal for a
        // missing view or a replaced definition therefore also leaves a null BSTR, which a client
        // can free without harm.
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // The body returns a newly made BSTR, whose ownership passes to the client with the
        // assignment. A body may return null for "no text", and the member still succeeds.
        return Run(catches, [&] {
            *out = body();
            return S_OK;
        });
    }
    // A new object over the view that `body` gives.
    template <class T, class I, class Body>
    HRESULT GetView(I** out, Body&& body, unsigned catches = kCatchBoth) {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // body() is evaluated inside the wrapper, so an error thrown by the lookup is handled
        // before any object is made. The new object receives this object's hold_, which is how the
        // hold travels down the tree. A null view from the body ends as S_OK with a null object.
        return Run(catches, [&] { return MakeView<T>(out, hold_, body()); });
    }

    // Set in the constructor and not changed afterwards. It is null in an object made by
    // CreateUnbound, and Run is what keeps members from using it in that state.
    View* view_;
    // A copy of its own, so the object stays usable when the object it was obtained from has been
    // released.
    DefinitionHold hold_;
};

// The name member of the objects whose definition has a name.
template <class Base> class Named : public Base {
public:
    using Base::Base;
    // `this->` is needed here and in the other templates below, since Base is a template parameter
    // and its members aren't found by plain name lookup. The view type has to offer GetName with a
    // narrow string result.
    HRESULT get_Name(BSTR* name) override {
        return this->GetText(name, [&] { return AnsiToBstr(this->view_->GetName().c_str()); });
    }
};

// ---- forward declarations of the object classes ----------------------------
class CMVMessageSet;
// The object classes refer to one another: a field leads to a composite, whose fields lead back to
// fields. A member that constructs a class which is still incomplete at that point is only
// declared in its own class, and its body follows once the other class is defined.
class CMVComposite;
class CMVField;
class CMVSegment;
class CMVMessage;
class CMVValidationTable;
class CMVSeparator;
class CMVMessageItem;
class CMVSegmentGroup;
class CMVMatchListEntry;
class CMVCustom;
class CMVArray;

// ---- MVValidationTable ----------------------------------------------------
using ITable = IMVValidationTable;
// Each row ties a C++ member to the name and the dispatch id under which late-bound clients reach
// it, with the call kind and argument types. The ids and names are part of the published
// interface, so renumbering or renaming a row breaks clients that hold on to them. The other
// member tables follow the same pattern.
constexpr DispMember kTableMembers[] = {
    Member<&ITable::get_Name>("Name", 1, DispKind::PropertyGet, kBstrRet),
    Member<&ITable::get_ValidationEntryCount>("ValidationEntryCount", 2, DispKind::PropertyGet,
                                              kLongRet),
    Member<&ITable::get_ValidationEntry>("ValidationEntry", 3, DispKind::PropertyGet,
                                         kLongInBstrRet),
};
// The table is passed to ViewObject as a reference template argument. That requires an object with
// static storage duration, which is why the tables stand at namespace scope and not inside the
// classes.
constexpr DispTable kTableTable = MakeDispTable<ITable>(kTableMembers);

// An item of a message set or of a field. Its name comes from the Named layer, and its entries are
// read one at a time by index, with the count as the bound for a client's loop.
class CMVValidationTable final
    : public Named<
          ViewObject<ITable, kTableTable, CLSID_MVValidationTable, msglib::MVValidationTable>> {
public:
    using Named::Named;
    HRESULT get_ValidationEntryCount(LONG* count) override {
        return Get(count, [&] { return view_->GetValidationEntryCount(); });
    }
    // The index isn't tested here but handed to the library as it came. The flag covers a library
    // refusal of it, and the entry stays null in that case because GetText has cleared it
    // beforehand.
    HRESULT get_ValidationEntry(LONG index, BSTR* entry) override {
        return GetText(
            entry, [&] { return BstrUpToZero(view_->GetValidationEntry(index)); },
            kCatchBadParameter);
    }
};

// ---- MVSeparator ----------------------------------------------------------
using ISep = IMVSeparator;
// The first row gives the member get_Value the dispatch name "value" in lower case. The same
// spelling is used for match-list entries below, so the difference from the other names isn't
// confined to this table.
constexpr DispMember kSeparatorMembers[] = {
    Member<&ISep::get_Value>("value", 1, DispKind::PropertyGet, kBstrRet),
    Member<&ISep::get_ReplacementValue>("ReplacementValue", 2, DispKind::PropertyGet, kBstrRet),
    Member<&ISep::get_FieldPath>("FieldPath", 3, DispKind::PropertyGet, kBstrRet),
    Member<&ISep::get_Position>("Position", 4, DispKind::PropertyGet, kLongRet),
};
constexpr DispTable kSeparatorTable = MakeDispTable<ISep>(kSeparatorMembers);

// Has no name and so derives from ViewObject directly. CMVMessageSet::get_Separator makes it for
// one separator kind, but the object itself does not tell which kind that was.
class CMVSeparator final
    : public ViewObject<ISep, kSeparatorTable, CLSID_MVSeparator, msglib::MVSeparator> {
public:
    using ViewObject::ViewObject;
    // Wide texts of the library go through BstrUpToZero and narrow ones, such as the path below,
    // through AnsiToBstr. A new text member has to pick the helper that fits the character type
    // its view returns.
    HRESULT get_Value(BSTR* value) override {
        return GetText(value, [&] { return BstrUpToZero(view_->GetValue()); });
    }
    HRESULT get_ReplacementValue(BSTR* value) override {
        return GetText(value, [&] { return BstrUpToZero(view_->GetReplacementValue()); });
    }
    HRESULT get_FieldPath(BSTR* path) override {
        return GetText(path, [&] { return AnsiToBstr(view_->GetFieldPath().c_str()); });
    }
    HRESULT get_Position(LONG* position) override {
        return Get(position, [&] { return view_->GetPosition(); });
    }
};

// ---- MVMatchListEntry -----------------------------------------------------
using IMatch = IMVMatchListEntry;
constexpr DispMember kMatchMembers[] = {
    Member<&IMatch::get_FieldPath>("FieldPath", 1, DispKind::PropertyGet, kBstrRet),
    Member<&IMatch::get_Value>("value", 2, DispKind::PropertyGet, kBstrRet),
};
constexpr DispTable kMatchTable = MakeDispTable<IMatch>(kMatchMembers);

// Pairs a field path with the value expected there. Segments, messages and message items hand
// these out by index, each call making a new object over the library's entry.
class CMVMatchListEntry final
    : public ViewObject<IMatch, kMatchTable, CLSID_MVMatchListEntry, msglib::MVMatchListEntry> {
public:
    using ViewObject::ViewObject;
    HRESULT get_FieldPath(BSTR* path) override {
        return GetText(path, [&] { return AnsiToBstr(view_->GetFieldPath().c_str()); });
    }
    HRESULT get_Value(BSTR* value) override {
        return GetText(value, [&] { return BstrUpToZero(view_->GetValue()); });
    }
};

// ---- MVCustom -------------------------------------------------------------
using ICustom = IMVCustom;
constexpr DispMember kCustomMembers[] = {
    Member<&ICustom::get_Name>("Name", 1, DispKind::PropertyGet, kBstrRet),
    Member<&ICustom::get_BaseType>("BaseType", 2, DispKind::PropertyGet, kLongRet),
    Member<&ICustom::get_DoValidation>("DoValidation", 3, DispKind::PropertyGet, kBoolRet),
    Member<&ICustom::get_RegularExpression>("RegularExpression", 4, DispKind::PropertyGet,
                                            kBstrRet),
};
constexpr DispTable kCustomTable = MakeDispTable<ICustom>(kCustomMembers);

// Reached from a field or an array that has a custom type. It can also be created by a client
// directly, in which case it has no view and its members fail in Run.
class CMVCustom final
    : public Named<ViewObject<ICustom, kCustomTable, CLSID_MVCustom, msglib::MVCustom>> {
public:
    using Named::Named;
    HRESULT get_BaseType(EMetaDataType* type) override {
        return Get(type, [&] { return view_->GetBaseType(); });
    }
    HRESULT get_DoValidation(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->GetDoValidation(); });
    }
    HRESULT get_RegularExpression(BSTR* expression) override {
        // The return type is spelled out because the two branches return different types, a null
        // pointer constant and a BSTR, from which the compiler could not deduce one. A custom type
        // without an expression gives S_OK and a null BSTR, so a client can tell it from an error.
        return GetText(expression, [&]() -> BSTR {
            if (!view_->HasRegularExpression()) return nullptr;
            return BstrUpToZero(view_->GetRegularExpression());
        });
    }
};

// ---- MVArray --------------------------------------------------------------
using IArr = IMVArray;
constexpr DispMember kArrayMembers[] = {
    Member<&IArr::get_Name>("Name", 1, DispKind::PropertyGet, kBstrRet),
    Member<&IArr::get_DataType>("DataType", 2, DispKind::PropertyGet, kLongRet),
    Member<&IArr::get_ArraySeparator>("ArraySeparator", 3, DispKind::PropertyGet, kBstrRet),
    Member<&IArr::get_CustomType>("CustomType", 4, DispKind::PropertyGet, kObjectRet),
};
constexpr DispTable kArrayTable = MakeDispTable<IArr>(kArrayMembers);

// Describes an array type by its element data type, its separator and, where there is one, a
// custom type. Like the custom object it can be created without a view.
class CMVArray final : public Named<ViewObject<IArr, kArrayTable, CLSID_MVArray, msglib::MVArray>> {
public:
    using Named::Named;
    HRESULT get_DataType(EMetaDataType* type) override {
        return Get(type, [&] { return view_->GetDataType(); });
    }
    HRESULT get_ArraySeparator(BSTR* separator) override {
        return GetText(separator, [&] { return BstrUpToZero(view_->GetArraySeparator()); });
    }
    // Uses the default of GetView and so expects both library error kinds. If the library returns
    // no custom type without throwing, the client gets S_OK and a null object.
    HRESULT get_CustomType(IMVCustom** view) override {
        return GetView<CMVCustom>(view, [&] { return view_->GetCustomType(); });
    }
};

// ---- MVField --------------------------------------------------------------
using IFld = IMVField;
constexpr DispMember kFieldMembers[] = {
    Member<&IFld::get_Name>("Name", 1, DispKind::PropertyGet, kBstrRet),
    Member<&IFld::get_Hidden>("Hidden", 2, DispKind::PropertyGet, kBoolRet),
    Member<&IFld::get_Alignment>("Alignment", 3, DispKind::PropertyGet, kLongRet),
    Member<&IFld::get_Required>("Required", 4, DispKind::PropertyGet, kBoolRet),
    Member<&IFld::get_MinLength>("MinLength", 5, DispKind::PropertyGet, kLongRet),
    Member<&IFld::get_MaxLength>("MaxLength", 6, DispKind::PropertyGet, kLongRet),
    Member<&IFld::get_MinRepeats>("MinRepeats", 7, DispKind::PropertyGet, kLongRet),
    Member<&IFld::get_MaxRepeats>("MaxRepeats", 8, DispKind::PropertyGet, kLongRet),
    Member<&IFld::get_IsComposite>("IsComposite", 9, DispKind::PropertyGet, kBoolRet),
    Member<&IFld::get_Composite>("Composite", 10, DispKind::PropertyGet, kObjectRet),
    Member<&IFld::get_DataType>("DataType", 11, DispKind::PropertyGet, kLongRet),
    Member<&IFld::get_DefaultValue>("DefaultValue", 12, DispKind::PropertyGet, kBstrRet),
    Member<&IFld::get_ValidationTable>("ValidationTable", 13, DispKind::PropertyGet, kObjectRet),
    Member<&IFld::get_IsVariable>("IsVariable", 14, DispKind::PropertyGet, kBoolRet),
    Member<&IFld::get_VariableCompositeType>("VariableCompositeType", 15, DispKind::PropertyGet,
                                             kObjectRet),
    Member<&IFld::get_VariableCustomType>("VariableCustomType", 16, DispKind::PropertyGet,
                                          kObjectRet),
    Member<&IFld::get_VariableArrayType>("VariableArrayType", 17, DispKind::PropertyGet,
                                         kObjectRet),
    Member<&IFld::get_VariableDataType>("VariableDataType", 18, DispKind::PropertyGet, kLongRet),
    Member<&IFld::get_VariableType>("VariableType", 19, DispKind::PropertyGet, kLongRet),
    Member<&IFld::get_IsVariableTypeField>("IsVariableTypeField", 20, DispKind::PropertyGet,
                                           kBoolRet),
    Member<&IFld::get_VariableFieldIndex>("VariableFieldIndex", 21, DispKind::PropertyGet,
                                          kLongRet),
};
constexpr DispTable kFieldTable = MakeDispTable<IFld>(kFieldMembers);

// The facts that are plain on a field, such as flags, lengths and repeats, are read with no
// library error expected. The members that make sense only for some kinds of field pass
// kCatchIllegalOperation, so that a question put to the wrong kind of field is answered as a
// reported error. Objects of this class are either shared by their composite or segment, or made
// singly when a field is looked up by name.
class CMVField final : public Named<ViewObject<IFld, kFieldTable, CLSID_MVField, msglib::MVField>> {
public:
    using Named::Named;
    HRESULT get_Hidden(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->GetHidden(); });
    }
    HRESULT get_Alignment(EMetaAlignment* alignment) override {
        return Get(alignment, [&] { return view_->GetAlignment(); });
    }
    HRESULT get_Required(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->GetRequired(); });
    }
    HRESULT get_MinLength(LONG* length) override {
        return Get(length, [&] { return view_->GetMinLength(); });
    }
    HRESULT get_MaxLength(LONG* length) override {
        return Get(length, [&] { return view_->GetMaxLength(); });
    }
    HRESULT get_MinRepeats(LONG* count) override {
        return Get(count, [&] { return view_->GetMinRepeats(); });
    }
    HRESULT get_MaxRepeats(LONG* count) override {
        return Get(count, [&] { return view_->GetMaxRepeats(); });
    }
    HRESULT get_IsComposite(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->IsComposite(); });
    }
    // Declared only, since making a CMVComposite needs its full definition, and that class in turn
    // depends on this one. The body stands right after CMVComposite.
    HRESULT get_Composite(IMVComposite** view) override;
    // A data type isn't available for just any field, hence the flag. CMVArray::get_DataType reads
    // the same kind of value with no error expected.
    HRESULT get_DataType(EMetaDataType* type) override {
        return Get(
            type, [&] { return view_->GetDataType(); }, kCatchIllegalOperation);
    }
    HRESULT get_DefaultValue(BSTR* value) override {
        return GetText(
            value, [&] { return BstrUpToZero(view_->GetDefaultValue()); }, kCatchIllegalOperation);
    }
    // Makes a new table object at each call, so two calls on one field give two COM objects over
    // the same library view. Clients should not compare the pointers to decide whether two fields
    // share a table.
    HRESULT get_ValidationTable(IMVValidationTable** view) override {
        return GetView<CMVValidationTable>(
            view, [&] { return view_->GetValidationTable(); }, kCatchIllegalOperation);
    }
    HRESULT get_IsVariable(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->IsVariable(); });
    }
    // Left without a body for the same reason as get_Composite.
    HRESULT get_VariableCompositeType(IMVComposite** view) override;
    // This and the following variable-type members are alternatives, of which get_VariableType
    // tells the kind. Asking for one that does not apply is covered by kCatchIllegalOperation,
    // while a null result without an error becomes a null object with S_OK.
    HRESULT get_VariableCustomType(IMVCustom** view) override {
        return GetView<CMVCustom>(
            view, [&] { return view_->GetVariableCustomType(); }, kCatchIllegalOperation);
    }
    HRESULT get_VariableArrayType(IMVArray** view) override {
        return GetView<CMVArray>(
            view, [&] { return view_->GetVariableArrayType(); }, kCatchIllegalOperation);
    }
    HRESULT get_VariableDataType(EMetaDataType* type) override {
        return Get(
            type, [&] { return view_->GetVariableDataType(); }, kCatchIllegalOperation);
    }
    HRESULT get_VariableType(EMetaVariableType* type) override {
        return Get(
            type, [&] { return view_->GetVariableType(); }, kCatchIllegalOperation);
    }
    HRESULT get_IsVariableTypeField(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->IsVariableTypeField(); });
    }
    // The index is meaningful just for some fields, so it passes the illegal-operation flag, and
    // on an error the client's variable is left unchanged.
    HRESULT get_VariableFieldIndex(LONG* index) override {
        return Get(
            index, [&] { return view_->GetVariableFieldIndex(); }, kCatchIllegalOperation);
    }
};

// The field objects of one composite or segment object, in field order. The
// owner and the rule set it hands out share the array, so a rule set outlives
// its owner without the owner and the rule set holding each other.
using FieldObjects = std::vector<ComPtr<CMVField>>;

// Builds the field objects while their owner is being constructed. The array then stays fixed:
// position i stands for field i, and both get_Field and the rule set depend on that. A null view,
// as in an unbound owner, gives an empty array and not a null pointer, so users needn't test the
// pointer.
template <class View> std::shared_ptr<const FieldObjects> MakeFieldObjects(View* view) {
    auto fields = std::make_shared<FieldObjects>();
    if (view == nullptr) return fields;
    const int32_t count = view->GetFieldCount();
    // A negative count has to be turned into 0 before the cast, since -1 as a size_t would ask for
    // an enormous reservation. The loop below then simply doesn't run.
    fields->reserve(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        // Starts as null and stays so if the library has no view at this index, since MakeView
        // answers that with S_OK. The HRESULT needs no test for that reason.
        IMVField* made = nullptr;
        // The hold is empty because the owner doesn't have its own yet. FieldOwner::SetHold fills
        // it in once the owner has received one.
        MakeView<CMVField>(&made, DefinitionHold{}, view->GetField(i));
        // Attach takes over the reference that MakeView added; a plain ComPtr would add another,
        // and the object would not be freed. A null object is pushed as well, which keeps later
        // fields at their own index. With a null at 1 among three fields, field 2 is still found
        // at 2.
        fields->push_back(ComPtr<CMVField>::Attach(static_cast<CMVField*>(made)));
    }
    // The return converts the array to a shared pointer to const, so neither the owner nor a rule
    // set can add or remove entries later. The field objects in it can still be changed, which
    // SetHold needs.
    return fields;
}

// ---- syntax rules ---------------------------------------------------------
using IRules = IMVSyntaxRules;
constexpr DispMember kRulesMembers[] = {
    Member<&IRules::get_Count>("Count", 1, DispKind::PropertyGet, kLongRet),
    Member<&IRules::GetSyntaxRule>("GetSyntaxRule", 2, DispKind::Method, kLongInObjectRet),
};
constexpr DispTable kRulesTable = MakeDispTable<IRules>(kRulesMembers);

// Hands out rules as separate objects and resolves the fields those rules name. It holds the field
// array of its owner but no pointer to the owner, and the rules hold this object, so references
// run one way from rule to rule set to fields and no cycle arises.
class CMVSyntaxRules final
    : public ViewObject<IRules, kRulesTable, CLSID_MVSyntaxRules, msglib::MVSyntaxRules> {
public:
    // The default for `fields` serves creation without an owner. In that case the pointer is null,
    // which FieldObjectOf has to test for. The count is read from the view once, at construction.
    CMVSyntaxRules(ServerModule& module, msglib::MVSyntaxRules* view,
                   std::shared_ptr<const FieldObjects> fields = nullptr)
        : ViewObject(module, view), fields_(std::move(fields)),
          count_(view ? view->GetCount() : 0) {}

    // Returns the stored count but still passes through Run. An unbound rule set therefore reports
    // an error and not a count of 0, and one from a replaced definition doesn't give out its old
    // count.
    HRESULT get_Count(LONG* count) override {
        return Get(count, [&] { return count_; });
    }
    // Defined after the rule classes, because it constructs them and they in turn need this class
    // complete to call FieldObjectOf.
    HRESULT GetSyntaxRule(LONG index, IMVSyntaxRule** rule) override;

    // The owner's field object over `field`, with a new reference; "Bad
    // Parameter" when the owner has none.
    HRESULT FieldObjectOf(msglib::MVField* field, IMVField** out) const {
        // Both a rule without a field and a rule set without an owner's array fall through to the
        // throw below, so the two look the same to the client.
        if (field != nullptr && fields_) {
            for (const ComPtr<CMVField>& f : *fields_) {
                // Matches the library pointer held by each object, and the first hit ends the
                // search. The entry itself is tested first because the array may contain nulls.
                // The search is linear, costing at most one comparison for each field of the
                // owner.
                if (f && f->shown() == field) {
                    // Adds the reference that belongs to the client. The array keeps its own, so
                    // releasing the result doesn't disturb the owner or the rule set.
                    f->AddRef();
                    *out = f.get();
                    // As the object comes from the shared array, a client can compare this pointer
                    // with the one from the owner's get_Field for the same field and find them
                    // equal.
                    return S_OK;
                }
            }
        }
        // Throws and doesn't return an error, so this method has to be called from a body under
        // Run with kCatchBadParameter, as RuleObject::GetField does.
        throw msglib::BadParameter();
    }

private:
    // Shared with the composite or segment that made the rule set. It keeps the field objects
    // alive after that owner has been released.
    std::shared_ptr<const FieldObjects> fields_;
    // Taken from the view when the object is made, or 0 when there is no view.
    int32_t count_;
};

// What the five rule objects share: the rule's constant type, and the counted
// reference to the rule set that made them, through which a rule's fields
// are found among the owner's field objects.
template <class Iface, const DispTable& Table, const CLSID& Clsid, class View,
          ESyntaxRuleType kType>
class RuleObject : public ViewObject<Iface, Table, Clsid, View> {
public:
    // The default for `rules` is used when a rule is created without a view. MakeRule passes the
    // rule set for real rules, and the ComPtr then keeps it alive as long as the rule lives.
    RuleObject(ServerModule& module, View* view, CMVSyntaxRules* rules = nullptr)
        : ViewObject<Iface, Table, Clsid, View>(module, view), rules_(rules) {}

    // The type is a template argument, so no library call is needed to answer. It still goes
    // through Get, hence an unbound rule reports an error for its type too.
    HRESULT get_Type(ESyntaxRuleType* type) override {
        return this->Get(type, [] { return kType; });
    }

protected:
    // Common path for the members of rules that return a field. The body fetches the library's
    // field, and the rule set turns it into the owner's object. No new field object is made here,
    // unlike in GetView.
    template <class Body> HRESULT GetField(IMVField** out, Body&& body) {
        // Written out here because the work goes straight to Run, not through GetView, which would
        // otherwise do the test and the clearing.
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        // Covers two sources of the same error: the library refusing the index inside body(), and
        // the throws for a missing rule set or an unmatched field.
        return this->Run(kCatchBadParameter, [&] {
            if (!rules_) throw msglib::BadParameter();
            // The library is asked first and the array searched afterwards. If body() throws,
            // `out` remains null, as it was cleared above.
            return rules_->FieldObjectOf(body(), out);
        });
    }

    // The one link from a rule back to its surroundings. It points to the rule set and not to the
    // owning composite or segment.
    ComPtr<CMVSyntaxRules> rules_;
};

// The paired, required and exclusive rules have the same members under
// names that carry the rule's kind: the type, the count of the rule's fields
// and a field by index.
#define ENGINE_FIELD_LIST_RULE(Kind, kType)                                                        \
    constexpr DispMember k##Kind##RuleMembers[] = {                                                \
        Member<&IMV##Kind##SyntaxRule::get_Type>("Type", 1, DispKind::PropertyGet, kLongRet),      \
        Member<&IMV##Kind##SyntaxRule::get_##Kind##FieldsCount>(#Kind "FieldsCount", 0x60030000,   \
                                                                DispKind::PropertyGet, kLongRet),  \
        Member<&IMV##Kind##SyntaxRule::Get##Kind##Field>("Get" #Kind "Field", 0x60030001,          \
                                                         DispKind::Method, kLongInObjectRet),      \
    };                                                                                             \
    constexpr DispTable k##Kind##RuleTable =                                                       \
        MakeDispTable<IMV##Kind##SyntaxRule>(k##Kind##RuleMembers);                                \
                                                                                                   \
    class CMV##Kind##SyntaxRule final                                                              \
        : public RuleObject<IMV##Kind##SyntaxRule, k##Kind##RuleTable, CLSID_MV##Kind##SyntaxRule, \
                            msglib::MV##Kind##SyntaxRule, kType> {                                 \
    public:                                                                                        \
        using RuleObject::RuleObject;                                                              \
        HRESULT get_##Kind##FieldsCount(LONG* count) override {                                    \
            return Get(count, [&] { return view_->Get##Kind##FieldsCount(); });                    \
        }                                                                                          \
        HRESULT Get##Kind##Field(LONG index, IMVField** field) override {                          \
            return GetField(field, [&] { return view_->Get##Kind##Field(index); });                \
        }                                                                                          \
    }

// The first argument is pasted into the names. Paired yields the class CMVPairedSyntaxRule with
// get_PairedFieldsCount and GetPairedField, and the table kPairedRuleTable. A rule kind fits this
// macro only if its interface and its library class both follow that naming. The semicolon here
// ends the class definition, as the macro body stops at the closing brace.
ENGINE_FIELD_LIST_RULE(Paired, v3Paired);
ENGINE_FIELD_LIST_RULE(Required, v3Required);
ENGINE_FIELD_LIST_RULE(Exclusive, v3Exclusive);

#undef ENGINE_FIELD_LIST_RULE

// The conditional and conditional-list rules have the same members.
template <class Iface> struct ConditionalTable {
    // A static member of a template gives each interface its own table from one text, and it has
    // the static storage that a reference template argument needs. The member pointers are
    // resolved per interface, so both interfaces have to declare the same member names.
    static constexpr DispMember kMembers[] = {
        Member<&Iface::get_Type>("Type", 1, DispKind::PropertyGet, kLongRet),
        Member<&Iface::get_ConditionalFieldsCount>("ConditionalFieldsCount", 0x60030000,
                                                   DispKind::PropertyGet, kLongRet),
        Member<&Iface::get_TestField>("TestField", 0x60030001, DispKind::PropertyGet, kObjectRet),
        Member<&Iface::GetConditionalField>("GetConditionalField", 0x60030002, DispKind::Method,
                                            kLongInObjectRet),
    };
    static constexpr DispTable kTable = MakeDispTable<Iface>(kMembers);
};

// Adds a test field to what a plain list rule offers, so there is one field to look at and a list
// of fields that depend on it. Both aliases below are built from it and differ in interface, class
// id, library view and the constant type.
template <class Iface, const CLSID& Clsid, class View, ESyntaxRuleType kType>
class ConditionalRuleObject final
    : public RuleObject<Iface, ConditionalTable<Iface>::kTable, Clsid, View, kType> {
    using Rule = RuleObject<Iface, ConditionalTable<Iface>::kTable, Clsid, View, kType>;

public:
    using Rule::Rule;
    HRESULT get_ConditionalFieldsCount(LONG* count) override {
        return this->Get(count, [&] { return this->view_->GetConditionalFieldsCount(); });
    }
    // There is one test field, hence no index. It takes the same route through the rule set as the
    // listed fields, so it is also an object from the owner's array.
    HRESULT get_TestField(IMVField** field) override {
        return this->GetField(field, [&] { return this->view_->GetTestField(); });
    }
    HRESULT GetConditionalField(LONG index, IMVField** field) override {
        return this->GetField(field, [&] { return this->view_->GetConditionalField(index); });
    }
};

using CMVConditionalSyntaxRule =
    ConditionalRuleObject<IMVConditionalSyntaxRule, CLSID_MVConditionalSyntaxRule,
                          msglib::MVConditionalSyntaxRule, v3Conditional>;
using CMVConditionalListSyntaxRule =
    ConditionalRuleObject<IMVConditionalListSyntaxRule, CLSID_MVConditionalListSyntaxRule,
                          msglib::MVConditionalListSyntaxRule, v3ConditionalList>;

// T is the COM class and RuleView the library class it shows. The two have to be given as a
// matching pair, since T's constructor takes a pointer to RuleView.
template <class T, class RuleView>
HRESULT MakeRule(msglib::MVSyntaxRuleBase* rule, CMVSyntaxRules* rules, IMVSyntaxRule** out) {
    // The type number has already selected this function, but the cast also confirms that the
    // library object really is of that class. A mismatch gives E_FAIL with a null rule, where an
    // unchecked cast would call members on the wrong class.
    auto* typed = dynamic_cast<RuleView*>(rule);
    if (typed == nullptr) return E_FAIL;
    // Passes the rule set along with the view, which is why MakeView with its hold argument isn't
    // used. The hold is copied from the rule set on the next line, so the rule notices a replaced
    // definition as the rule set does.
    T* object = new T(EngineModule(), typed, rules);
    object->SetHold(rules->Held());
    object->AddRef();
    *out = static_cast<IMVSyntaxRule*>(object);
    return S_OK;
}

// Turns the library's rule into the matching COM class. The client receives the common base
// interface and learns the kind from get_Type. A new object is made at each call; only the fields
// behind it are shared.
HRESULT CMVSyntaxRules::GetSyntaxRule(LONG index, IMVSyntaxRule** rule) {
    if (rule == nullptr) return E_POINTER;
    *rule = nullptr;
    // Bad Parameter is expected both from the library, for an index it refuses, and from the throw
    // below.
    return Run(kCatchBadParameter, [&]() -> HRESULT {
        msglib::MVSyntaxRuleBase* found = view_->GetSyntaxRule(index);
        // A null rule is treated as a wrong index and not, as GetView would have it, as an empty
        // success. Without this test the switch would call through a null pointer.
        if (found == nullptr) throw msglib::BadParameter();
        // A further rule kind needs a class of its own and a case here. Until it has both, it ends
        // in the default branch, where the client gets E_FAIL and a null rule.
        switch (found->GetType()) {
        case v3Paired:
            return MakeRule<CMVPairedSyntaxRule, msglib::MVPairedSyntaxRule>(found, this, rule);
        case v3Conditional:
            return MakeRule<CMVConditionalSyntaxRule, msglib::MVConditionalSyntaxRule>(found, this,
                                                                                       rule);
        case v3ConditionalList:
            return MakeRule<CMVConditionalListSyntaxRule, msglib::MVConditionalListSyntaxRule>(
                found, this, rule);
        case v3Required:
            return MakeRule<CMVRequiredSyntaxRule, msglib::MVRequiredSyntaxRule>(found, this, rule);
        case v3Exclusive:
            return MakeRule<CMVExclusiveSyntaxRule, msglib::MVExclusiveSyntaxRule>(found, this,
                                                                                   rule);
        default:
            return E_FAIL;
        }
    });
}

// ---- what composites and segments share -----------------------------------
// The name, separator type and fixed-width flag, the field objects built when
// the object is made, the cached rule set, and the validation equations by
// field index.
template <class Iface, const DispTable& Table, const CLSID& Clsid, class View>
class FieldOwner : public Named<ViewObject<Iface, Table, Clsid, View>> {
public:
    // The base stores the view before the field objects are built from it. The constructor
    // parameter is used for that build and may be null, in which case the array is empty.
    FieldOwner(ServerModule& module, View* view)
        : Named<ViewObject<Iface, Table, Clsid, View>>(module, view),
          fields_(MakeFieldObjects(view)) {}

    // The field objects it built hold what it holds.
    void SetHold(const DefinitionHold& hold) override {
        // Sets the owner's own hold before the fields get theirs. The fields were made with an
        // empty hold in the constructor, so without this override they would not be tied to the
        // loaded definition.
        Named<ViewObject<Iface, Table, Clsid, View>>::SetHold(hold);
        // Sets the hold on the objects in the shared array, so a rule set using the same array
        // hands out fields that are already tied. Null entries stand for fields the library did
        // not give and are passed over.
        for (const ComPtr<CMVField>& field : *fields_)
            if (field) field->SetHold(hold);
    }

    HRESULT get_SeparatorType(ESeparatorType* kind) override {
        return this->Get(kind, [&] { return this->view_->GetSeparatorType(); });
    }
    HRESULT get_FixedWidth(VARIANT_BOOL* on) override {
        return this->Get(on, [&] { return this->view_->GetFixedWidth(); });
    }
    HRESULT get_FieldCount(LONG* count) override {
        return this->Get(count, [&] { return this->view_->GetFieldCount(); });
    }
    // Returns the object built at construction, so repeated calls with one index give the same COM
    // object. GetField by name, in contrast, makes a new one.
    HRESULT get_Field(LONG index, IMVField** field) override {
        if (field == nullptr) return E_POINTER;
        *field = nullptr;
        return this->Run(kCatchBadParameter, [&] {
            // The sign is tested before the cast, as -1 would turn into a very large size_t. With
            // three fields, 0 to 2 pass and 3 is reported as a bad parameter. A position whose
            // entry is null is reported likewise.
            if (index < 0 || size_t(index) >= fields_->size() || !(*fields_)[size_t(index)])
                return this->Report(kErrorBadParameter);
            CMVField* f = (*fields_)[size_t(index)].get();
            // The array holds a reference for itself, so the client needs one of its own;
            // otherwise its release would destroy an object still in the array.
            f->AddRef();
            *field = f;
            return S_OK;
        });
    }
    // The lookup is the library's, by name in narrow characters. The result is a separate object
    // that isn't in the shared array, so its pointer differs from what get_Field or a rule returns
    // for the same field, though both show one view.
    HRESULT GetField(BSTR name, IMVField** field) override {
        // The word `template` tells the compiler that GetView is a member template of a dependent
        // base. The converted name is a temporary that lives until the library call returns, which
        // is long enough for the pointer taken from it.
        return this->template GetView<CMVField>(
            field, [&] { return this->view_->GetField(BstrToAnsi(name).c_str()); },
            kCatchBadParameter);
    }
    // Makes the rule set on the first successful request and returns the same object from then on.
    // An owner without rules is not an error: the client receives S_OK and a null pointer.
    HRESULT get_SyntaxRules(IMVSyntaxRules** rules) override {
        if (rules == nullptr) return E_POINTER;
        *rules = nullptr;
        return this->Run(kCatchNone, [&] {
            // Asked at each call, before the stored object is looked at, and ahead of
            // GetSyntaxRules, so that the rule set is requested just where the library says there
            // is one.
            if (!this->view_->HasSyntaxRules()) return S_OK;
            if (!rules_) {
                msglib::MVSyntaxRules* found = this->view_->GetSyntaxRules();
                if (found == nullptr) return S_OK;
                // Gives the rule set the array and not the owner. If it held the owner, the two
                // would keep each other alive, because the owner stores the rule set.
                rules_ = ComPtr<CMVSyntaxRules>(new CMVSyntaxRules(EngineModule(), found, fields_));
                // Has to be done by hand, since the object is not made through MakeView. The rules
                // made from it later copy their hold from here.
                rules_->SetHold(this->Held());
            }
            // Adds the client's reference beside the one kept in rules_. The stored object
            // therefore survives a client that releases its pointer and asks again.
            rules_->AddRef();
            *rules = rules_.get();
            return S_OK;
        });
    }
    // Distinguishes a wrong index from a field without an equation. With three fields, index 3
    // gives a bad-parameter error, while index 1 without an equation gives S_OK and a null BSTR.
    HRESULT get_ValidationEquation(LONG index, BSTR* equation) override {
        if (equation == nullptr) return E_POINTER;
        *equation = nullptr;
        return this->Run(kCatchBadParameter, [&] {
            if (index < 0 || index >= this->view_->GetFieldCount())
                return this->Report(kErrorBadParameter);
            // Comes after the range test, so the library is asked just for fields that exist, and
            // before the equation itself is fetched.
            if (!this->view_->HasValidationEquation(index)) return S_OK;
            *equation = AnsiToBstr(this->view_->GetValidationEquation(index).c_str());
            return S_OK;
        });
    }

protected:
    // Shared with the rule set. It is set at construction and the array isn't replaced afterwards,
    // which is what makes the pointers from get_Field stable.
    std::shared_ptr<const FieldObjects> fields_;
    // Null until get_SyntaxRules first finds rules. A composite whose rules nobody asks for
    // doesn't pay for the object.
    ComPtr<CMVSyntaxRules> rules_;
};

// ---- MVComposite ----------------------------------------------------------
using IComp = IMVComposite;
constexpr DispMember kCompositeMembers[] = {
    Member<&IComp::get_Name>("Name", 1, DispKind::PropertyGet, kBstrRet),
    Member<&IComp::get_SeparatorType>("SeparatorType", 2, DispKind::PropertyGet, kLongRet),
    Member<&IComp::get_FixedWidth>("FixedWidth", 3, DispKind::PropertyGet, kBoolRet),
    Member<&IComp::get_FieldCount>("FieldCount", 4, DispKind::PropertyGet, kLongRet),
    Member<&IComp::get_Field>("Field", 5, DispKind::PropertyGet, kLongInObjectRet),
    Member<&IComp::GetField>("GetField", 6, DispKind::Method, kBstrInObjectRet),
    Member<&IComp::get_SyntaxRules>("SyntaxRules", 7, DispKind::PropertyGet, kObjectRet),
    Member<&IComp::get_ValidationEquation>("ValidationEquation", 8, DispKind::PropertyGet,
                                           kLongInBstrRet),
};
constexpr DispTable kCompositeTable = MakeDispTable<IComp>(kCompositeMembers);

// Adds nothing to FieldOwner; the class serves to bind the interface, the table, the class id and
// the library view together. A segment uses the same base and adds a tag and match-list entries.
class CMVComposite final
    : public FieldOwner<IComp, kCompositeTable, CLSID_MVComposite, msglib::MVComposite> {
public:
    using FieldOwner::FieldOwner;
};

// Placed here because MakeView constructs a CMVComposite, which takes the complete class. Each
// call builds a new composite together with all its field objects, so a client that reads many
// fields does better to keep the result.
HRESULT CMVField::get_Composite(IMVComposite** view) {
    return GetView<CMVComposite>(
        view, [&] { return view_->GetComposite(); }, kCatchIllegalOperation);
}
HRESULT CMVField::get_VariableCompositeType(IMVComposite** view) {
    return GetView<CMVComposite>(
        view, [&] { return view_->GetVariableCompositeType(); }, kCatchIllegalOperation);
}

// The match-list entries of segments and messages.
template <class Base> class WithMatchList : public Base {
public:
    using Base::Base;
    // Expects a view type with GetMatchListEntryCount and GetMatchListEntry. Message items have
    // such members too but don't use this layer, because they answer errors in another way.
    HRESULT get_MatchListEntryCount(LONG* count) override {
        return this->Get(count, [&] { return this->view_->GetMatchListEntryCount(); });
    }
    HRESULT get_MatchListEntry(LONG index, IMVMatchListEntry** entry) override {
        return this->template GetView<CMVMatchListEntry>(
            entry, [&] { return this->view_->GetMatchListEntry(index); }, kCatchBadParameter);
    }
};

// ---- MVSegment ------------------------------------------------------------
using ISeg = IMVSegment;
constexpr DispMember kSegmentMembers[] = {
    Member<&ISeg::get_Name>("Name", 1, DispKind::PropertyGet, kBstrRet),
    Member<&ISeg::get_Tag>("Tag", 2, DispKind::PropertyGet, kBstrRet),
    Member<&ISeg::get_SeparatorType>("SeparatorType", 3, DispKind::PropertyGet, kLongRet),
    Member<&ISeg::get_FixedWidth>("FixedWidth", 4, DispKind::PropertyGet, kBoolRet),
    Member<&ISeg::get_FieldCount>("FieldCount", 5, DispKind::PropertyGet, kLongRet),
    Member<&ISeg::get_Field>("Field", 6, DispKind::PropertyGet, kLongInObjectRet),
    Member<&ISeg::GetField>("GetField", 7, DispKind::Method, kBstrInObjectRet),
    Member<&ISeg::get_MatchListEntryCount>("MatchListEntryCount", 8, DispKind::PropertyGet,
                                           kLongRet),
    Member<&ISeg::get_MatchListEntry>("MatchListEntry", 9, DispKind::PropertyGet, kLongInObjectRet),
    Member<&ISeg::get_SyntaxRules>("SyntaxRules", 10, DispKind::PropertyGet, kObjectRet),
    Member<&ISeg::get_ValidationEquation>("ValidationEquation", 11, DispKind::PropertyGet,
                                          kLongInBstrRet),
};
constexpr DispTable kSegmentTable = MakeDispTable<ISeg>(kSegmentMembers);

// Stacks the layers from the inside out: view and error handling, name, fields and rules, then
// match-list entries. The inherited constructor passes through them all, so making a segment also
// builds its field objects.
class CMVSegment final
    : public WithMatchList<FieldOwner<ISeg, kSegmentTable, CLSID_MVSegment, msglib::MVSegment>> {
public:
    using WithMatchList::WithMatchList;
    HRESULT get_Tag(BSTR* tag) override {
        return GetText(tag, [&] { return BstrUpToZero(view_->GetTag()); });
    }
};

// ---- MVMessageItem --------------------------------------------------------
using IItem = IMVMessageItem;
constexpr DispMember kItemMembers[] = {
    Member<&IItem::get_Name>("Name", 1, DispKind::PropertyGet, kBstrRet),
    Member<&IItem::get_Required>("Required", 2, DispKind::PropertyGet, kBoolRet),
    Member<&IItem::get_MinRepeats>("MinRepeats", 3, DispKind::PropertyGet, kLongRet),
    Member<&IItem::get_MaxRepeats>("MaxRepeats", 4, DispKind::PropertyGet, kLongRet),
    Member<&IItem::get_Hidden>("Hidden", 5, DispKind::PropertyGet, kBoolRet),
    Member<&IItem::get_MessageItemType>("MessageItemType", 6, DispKind::PropertyGet, kLongRet),
    Member<&IItem::get_Segment>("Segment", 7, DispKind::PropertyGet, kObjectRet),
    Member<&IItem::get_SegmentGroup>("SegmentGroup", 8, DispKind::PropertyGet, kObjectRet),
    Member<&IItem::get_MessageSet>("MessageSet", 9, DispKind::PropertyGet, kObjectRet),
    Member<&IItem::get_MatchListEntryCount>("MatchListEntryCount", 10, DispKind::PropertyGet,
                                            kLongRet),
    Member<&IItem::get_MatchListEntry>("MatchListEntry", 11, DispKind::PropertyGet,
                                       kLongInObjectRet),
    Member<&IItem::get_ValidationEquation>("ValidationEquation", 12, DispKind::PropertyGet,
                                           kLongInBstrRet),
    Member<&IItem::get_SituationalRule>("SituationalRule", 13, DispKind::PropertyGet, kBstrRet),
};
constexpr DispTable kItemTable = MakeDispTable<IItem>(kItemMembers);

// One place in a message or group, holding repeats and flags for what stands there.
// get_MessageItemType tells which of segment, group or message set it is, and a client should ask
// for that one; the three members for them pass the illegal-operation flag for the others.
class CMVMessageItem final
    : public Named<ViewObject<IItem, kItemTable, CLSID_MVMessageItem, msglib::MVMessageItem>> {
public:
    using Named::Named;
    HRESULT get_Required(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->GetRequired(); });
    }
    HRESULT get_MinRepeats(LONG* count) override {
        return Get(count, [&] { return view_->GetMinRepeats(); });
    }
    HRESULT get_MaxRepeats(LONG* count) override {
        return Get(count, [&] { return view_->GetMaxRepeats(); });
    }
    HRESULT get_Hidden(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->GetHidden(); });
    }
    HRESULT get_MessageItemType(EMetaType* type) override {
        return Get(type, [&] { return view_->GetMessageItemType(); });
    }
    HRESULT get_Segment(IMVSegment** view) override {
        return GetView<CMVSegment>(
            view, [&] { return view_->GetSegment(); }, kCatchIllegalOperation);
    }
    // This and the next member have their bodies further down. Segment groups and message sets
    // contain message items themselves, so their classes can be completed only after this one.
    HRESULT get_SegmentGroup(IMVSegmentGroup** view) override;
    HRESULT get_MessageSet(IMVMessageSet** view) override;
    HRESULT get_MatchListEntryCount(LONG* count) override {
        // A null pointer is answered with E_INVALIDARG here and in get_MatchListEntry, not with
        // the E_POINTER that Get and GetView would return. The test has to come first, or theirs
        // would decide the result.
        if (count == nullptr) return E_INVALIDARG;
        return Get(
            count, [&] { return view_->GetMatchListEntryCount(); }, kCatchIllegalOperation);
    }
    HRESULT get_MatchListEntry(LONG index, IMVMatchListEntry** entry) override {
        if (entry == nullptr) return E_INVALIDARG;
        // Leaves `catches` at its default, so both an item without a match list and a wrong index
        // are expected.
        return GetView<CMVMatchListEntry>(entry, [&] { return view_->GetMatchListEntry(index); });
    }
    // Unlike the member of this name on composites and segments, it has no range test of its own.
    // What HasValidationEquation answers decides, and where it says no the client gets S_OK and a
    // null BSTR.
    HRESULT get_ValidationEquation(LONG index, BSTR* equation) override {
        return GetText(equation, [&]() -> BSTR {
            if (!view_->HasValidationEquation(index)) return nullptr;
            return AnsiToBstr(view_->GetValidationEquation(index).c_str());
        });
    }
    HRESULT get_SituationalRule(BSTR* rule) override {
        // The explicit return type is needed for the null branch. An item without a rule is
        // thereby a success with a null BSTR, distinct from one whose library call fails.
        return GetText(rule, [&]() -> BSTR {
            if (!view_->HasSituationalRule()) return nullptr;
            // The library fills a string supplied by the caller here, in contrast to the other
            // texts, which it returns. The BSTR is made from this local copy before it goes out of
            // scope.
            std::u16string text;
            view_->GetSituationalRule(text);
            return BstrUpToZero(text);
        });
    }
};

// The message items of segment groups and messages, by position and by name.
template <class Base> class WithMessageItems : public Base {
public:
    using Base::Base;
    // Requires a view that offers the count and both lookups. The library overloads GetMessageItem
    // for an index and for a name, and the two members below choose between them by the argument
    // they pass.
    HRESULT get_MessageItemCount(LONG* count) override {
        return this->Get(count, [&] { return this->view_->GetMessageItemCount(); });
    }
    HRESULT get_MessageItem(LONG index, IMVMessageItem** item) override {
        return this->template GetView<CMVMessageItem>(
            item, [&] { return this->view_->GetMessageItem(index); }, kCatchBadParameter);
    }
    // A new item object is made even if the same item was already fetched by index. What happens
    // for names that occur more than once is decided by the library's lookup.
    HRESULT GetMessageItem(BSTR name, IMVMessageItem** item) override {
        return this->template GetView<CMVMessageItem>(
            item, [&] { return this->view_->GetMessageItem(BstrToAnsi(name).c_str()); },
            kCatchBadParameter);
    }
};

// ---- MVSegmentGroup -------------------------------------------------------
using IGroup = IMVSegmentGroup;
constexpr DispMember kGroupMembers[] = {
    Member<&IGroup::get_Name>("Name", 1, DispKind::PropertyGet, kBstrRet),
    Member<&IGroup::get_ChoiceGroup>("ChoiceGroup", 2, DispKind::PropertyGet, kBoolRet),
    Member<&IGroup::get_MessageItemCount>("MessageItemCount", 3, DispKind::PropertyGet, kLongRet),
    Member<&IGroup::get_MessageItem>("MessageItem", 4, DispKind::PropertyGet, kLongInObjectRet),
    Member<&IGroup::GetMessageItem>("GetMessageItem", 5, DispKind::Method, kBstrInObjectRet),
    Member<&IGroup::get_UnorderedGroup>("UnorderedGroup", 6, DispKind::PropertyGet, kLongRet),
};
constexpr DispTable kGroupTable = MakeDispTable<IGroup>(kGroupMembers);

// May be nested, since an item of a group can itself lead to another group. The objects are made
// as the client descends, so a deep structure costs nothing until it is walked.
class CMVSegmentGroup final
    : public WithMessageItems<
          Named<ViewObject<IGroup, kGroupTable, CLSID_MVSegmentGroup, msglib::MVSegmentGroup>>> {
public:
    using WithMessageItems::WithMessageItems;
    HRESULT get_ChoiceGroup(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->GetChoiceGroup(); });
    }
    // The interface declares a LONG here, so the flag is turned into 1 or 0 explicitly.
    // get_ChoiceGroup above gives -1 for true instead, because its type is VARIANT_BOOL.
    HRESULT get_UnorderedGroup(LONG* unordered) override {
        return Get(unordered, [&] { return view_->GetUnorderedGroup() ? 1 : 0; });
    }
};

// Stands here because it constructs a CMVSegmentGroup, whose own base makes CMVMessageItem objects
// in turn.
HRESULT CMVMessageItem::get_SegmentGroup(IMVSegmentGroup** view) {
    return GetView<CMVSegmentGroup>(
        view, [&] { return view_->GetSegmentGroup(); }, kCatchIllegalOperation);
}

// ---- MVMessage ------------------------------------------------------------
using IMsg = IMVMessage;
constexpr DispMember kMessageMembers[] = {
    Member<&IMsg::get_Name>("Name", 1, DispKind::PropertyGet, kBstrRet),
    Member<&IMsg::get_MessageItemCount>("MessageItemCount", 2, DispKind::PropertyGet, kLongRet),
    Member<&IMsg::get_MessageItem>("MessageItem", 3, DispKind::PropertyGet, kLongInObjectRet),
    Member<&IMsg::GetMessageItem>("GetMessageItem", 4, DispKind::Method, kBstrInObjectRet),
    Member<&IMsg::get_MatchListEntryCount>("MatchListEntryCount", 5, DispKind::PropertyGet,
                                           kLongRet),
    Member<&IMsg::get_MatchListEntry>("MatchListEntry", 6, DispKind::PropertyGet, kLongInObjectRet),
};
constexpr DispTable kMessageTable = MakeDispTable<IMsg>(kMessageMembers);

// Made up of layers alone: items on top of match-list entries on top of the name. The order of the
// layers does not matter to clients, who reach the members through the interface and its table.
class CMVMessage final
    : public WithMessageItems<WithMatchList<
          Named<ViewObject<IMsg, kMessageTable, CLSID_MVMessage, msglib::MVMessage>>>> {
public:
    using WithMessageItems::WithMessageItems;
};

// ---- MVMessageSet ---------------------------------------------------------
using ISet = IMVMessageSet;
// Has the same shape as kLongInObjectRet. It is kept apart for a member whose first argument is an
// enumeration, which automation passes as VT_I4.
constexpr DispParam kKindInObjectRet[] = {{VT_I4}, {VT_DISPATCH, kParamRetval}};
constexpr DispMember kSetMembers[] = {
    Member<&ISet::get_Name>("Name", 1, DispKind::PropertyGet, kBstrRet),
    Member<&ISet::get_FixedWidth>("FixedWidth", 2, DispKind::PropertyGet, kBoolRet),
    Member<&ISet::get_TrimSegments>("TrimSegments", 3, DispKind::PropertyGet, kBoolRet),
    Member<&ISet::get_InitializeSeparatorsFromParent>("InitializeSeparatorsFromParent", 4,
                                                      DispKind::PropertyGet, kBoolRet),
    Member<&ISet::get_CompositeCount>("CompositeCount", 5, DispKind::PropertyGet, kLongRet),
    Member<&ISet::get_Composite>("Composite", 6, DispKind::PropertyGet, kLongInObjectRet),
    Member<&ISet::get_SegmentCount>("SegmentCount", 7, DispKind::PropertyGet, kLongRet),
    Member<&ISet::get_Segment>("Segment", 8, DispKind::PropertyGet, kLongInObjectRet),
    Member<&ISet::get_MessageCount>("MessageCount", 9, DispKind::PropertyGet, kLongRet),
    Member<&ISet::get_Message>("message", 10, DispKind::PropertyGet, kLongInObjectRet),
    Member<&ISet::get_ValidationTableCount>("ValidationTableCount", 11, DispKind::PropertyGet,
                                            kLongRet),
    Member<&ISet::get_ValidationTable>("ValidationTable", 12, DispKind::PropertyGet,
                                       kLongInObjectRet),
    Member<&ISet::get_Separator>("Separator", 13, DispKind::PropertyGet, kKindInObjectRet),
    Member<&ISet::get_MessageTypeFieldCount>("MessageTypeFieldCount", 14, DispKind::PropertyGet,
                                             kLongRet),
    Member<&ISet::get_MessageTypeField>("MessageTypeField", 15, DispKind::PropertyGet,
                                        kLongInBstrRet),
    Member<&ISet::GetComposite>("GetComposite", 16, DispKind::Method, kBstrInObjectRet),
    Member<&ISet::GetSegment>("GetSegment", 17, DispKind::Method, kBstrInObjectRet),
    Member<&ISet::GetMessage>("GetMessage", 18, DispKind::Method, kBstrInObjectRet),
    Member<&ISet::GetValidationTable>("GetValidationTable", 19, DispKind::Method, kBstrInObjectRet),
    Member<&ISet::SetSeparator>("SetSeparator", 20, DispKind::Method, kLongBstrIn),
};
constexpr DispTable kSetTable = MakeDispTable<ISet>(kSetMembers);

// Holds the definitions that its messages are built from and gives access to them both by position
// and by name. Besides reading it can also write: SetSeparator passes a new value on to the
// library. Objects fetched from it are new at each call.
class CMVMessageSet final
    : public Named<ViewObject<ISet, kSetTable, CLSID_MVMessageSet, msglib::MVMessageSet>> {
public:
    using Named::Named;
    HRESULT get_FixedWidth(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->GetFixedWidth(); });
    }
    HRESULT get_TrimSegments(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->GetTrimSegments(); });
    }
    HRESULT get_InitializeSeparatorsFromParent(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->GetInitializeSeparatorsFromParent(); });
    }
    HRESULT get_CompositeCount(LONG* count) override {
        return Get(count, [&] { return view_->GetCompositeCount(); });
    }
    // The library has two lookups under one name, for a number and for a text, and the int32_t
    // argument selects the first. LONG has 32 bits on Windows, so the cast does not alter the
    // index.
    HRESULT get_Composite(LONG index, IMVComposite** view) override {
        return GetView<CMVComposite>(
            view, [&] { return view_->GetComposite(int32_t(index)); }, kCatchBadParameter);
    }
    HRESULT get_SegmentCount(LONG* count) override {
        return Get(count, [&] { return view_->GetSegmentCount(); });
    }
    HRESULT get_Segment(LONG index, IMVSegment** view) override {
        return GetView<CMVSegment>(
            view, [&] { return view_->GetSegment(int32_t(index)); }, kCatchBadParameter);
    }
    HRESULT get_MessageCount(LONG* count) override {
        return Get(count, [&] { return view_->GetMessageCount(); });
    }
    HRESULT get_Message(LONG index, IMVMessage** view) override {
        return GetView<CMVMessage>(
            view, [&] { return view_->GetMessage(int32_t(index)); }, kCatchBadParameter);
    }
    HRESULT get_ValidationTableCount(LONG* count) override {
        return Get(count, [&] { return view_->GetValidationTableCount(); });
    }
    HRESULT get_ValidationTable(LONG index, IMVValidationTable** view) override {
        return GetView<CMVValidationTable>(
            view, [&] { return view_->GetValidationTable(int32_t(index)); }, kCatchBadParameter);
    }
    // Written out without GetView, because the range test has to report an error of its own, which
    // a body that may only return a view could not do.
    HRESULT get_Separator(ESeparatorType kind, IMVSeparator** view) override {
        if (view == nullptr) return E_POINTER;
        *view = nullptr;
        return Run(kCatchBadParameter, [&] {
            // The kind comes from the client as a number and need not be one of the enumeration's
            // values. It is tested in both directions before it is used as a position.
            if (int32_t(kind) < 0 || int32_t(kind) > kLastSeparatorKind)
                return Report(kErrorBadParameter);
            // Passes hold_ on explicitly, as GetView would. A kind in range for which the library
            // has no separator gives S_OK and a null object.
            return MakeView<CMVSeparator>(view, hold_, view_->GetSeparator(int32_t(kind)));
        });
    }
    HRESULT get_MessageTypeFieldCount(LONG* count) override {
        return Get(count, [&] { return view_->GetMessageTypeFieldCount(); });
    }
    HRESULT get_MessageTypeField(LONG index, BSTR* name) override {
        return GetText(
            name, [&] { return AnsiToBstr(view_->GetMessageTypeField(index).c_str()); },
            kCatchBadParameter);
    }
    // Name lookups are dispatch methods, while the lookups by index are properties with an
    // argument. The pairs share a library name, and here it is the `const char*` argument that
    // selects the text version.
    HRESULT GetComposite(BSTR name, IMVComposite** view) override {
        return GetView<CMVComposite>(
            view, [&] { return view_->GetComposite(BstrToAnsi(name).c_str()); },
            kCatchBadParameter);
    }
    HRESULT GetSegment(BSTR name, IMVSegment** view) override {
        return GetView<CMVSegment>(
            view, [&] { return view_->GetSegment(BstrToAnsi(name).c_str()); }, kCatchBadParameter);
    }
    HRESULT GetMessage(BSTR name, IMVMessage** view) override {
        return GetView<CMVMessage>(
            view, [&] { return view_->GetMessage(BstrToAnsi(name).c_str()); }, kCatchBadParameter);
    }
    HRESULT GetValidationTable(BSTR name, IMVValidationTable** view) override {
        return GetView<CMVValidationTable>(
            view, [&] { return view_->GetValidationTable(BstrToAnsi(name).c_str()); },
            kCatchBadParameter);
    }
    // Writes through to the library's view and keeps nothing in this object. The change therefore
    // belongs to the loaded definition that other objects over the same message set also read.
    HRESULT SetSeparator(ESeparatorType kind, BSTR value) override {
        return Run(kCatchNone, [&] {
            // Uses the same range as get_Separator but answers with a bare E_FAIL, with no call to
            // Report. Clients that tell the two apart rely on the difference.
            if (int32_t(kind) < 0 || int32_t(kind) > kLastSeparatorKind) return E_FAIL;
            // The text is copied with the length that BstrView gives, so a null or empty BSTR
            // becomes an empty string.
            view_->SetSeparator(int32_t(kind), std::u16string(BstrView(value)));
            return S_OK;
        });
    }
};

// Closes the circle of types: a message item may contain a whole message set, whose messages
// contain items again. It follows CMVMessageSet because it has to construct one.
HRESULT CMVMessageItem::get_MessageSet(IMVMessageSet** view) {
    return GetView<CMVMessageSet>(
        view, [&] { return view_->GetMessageSet(); }, kCatchIllegalOperation);
}

// ---- MetaViewer -----------------------------------------------------------
using IViewer = IMetaViewer;
constexpr DispMember kViewerMembers[] = {
    Member<&IViewer::get_MessageSetCount>("MessageSetCount", 1, DispKind::PropertyGet, kLongRet),
    Member<&IViewer::get_MessageSet>("MessageSet", 2, DispKind::PropertyGet, kLongInObjectRet),
    Member<&IViewer::GetMessageSet>("GetMessageSet", 3, DispKind::Method, kBstrInObjectRet),
    Member<&IViewer::HasVariableFields>("HasVariableFields", 4, DispKind::Method, kLongRet),
};
constexpr DispTable kViewerTable = MakeDispTable<IViewer>(kViewerMembers);

// The root from which the other views are reached. It has no name of its own, so it derives from
// ViewObject directly. Its hold comes from the message factory and is copied on to each message
// set obtained here.
class CMetaViewer final
    : public ViewObject<IViewer, kViewerTable, CLSID_MetaViewer, msglib::MetaViewer> {
public:
    using ViewObject::ViewObject;
    HRESULT get_MessageSetCount(LONG* count) override {
        return Get(count, [&] { return view_->GetMessageSetCount(); });
    }
    HRESULT get_MessageSet(LONG index, IMVMessageSet** set) override {
        return GetView<CMVMessageSet>(
            set, [&] { return view_->GetMessageSet(int32_t(index)); }, kCatchBadParameter);
    }
    HRESULT GetMessageSet(BSTR name, IMVMessageSet** set) override {
        return GetView<CMVMessageSet>(
            set, [&] { return view_->GetMessageSet(BstrToAnsi(name).c_str()); },
            kCatchBadParameter);
    }
    // A method and not a property in the dispatch table, although it takes no input. The answer is
    // a LONG with 1 for yes and 0 for no.
    HRESULT HasVariableFields(LONG* has) override {
        return Get(has, [&] { return view_->HasVariableFields() ? 1 : 0; });
    }
};

// ---- MetaData -------------------------------------------------------------
using IMeta = IMetaData;
constexpr DispMember kMetaMembers[] = {
    Member<&IMeta::get_MetaType>("MetaType", 1, DispKind::PropertyGet, kLongRet),
    Member<&IMeta::get_Name>("Name", 2, DispKind::PropertyGet, kBstrRet),
    Member<&IMeta::get_NumChildren>("NumChildren", 3, DispKind::PropertyGet, kLongRet),
    Member<&IMeta::get_MinLength>("MinLength", 4, DispKind::PropertyGet, kLongRet),
    Member<&IMeta::get_MaxLength>("MaxLength", 5, DispKind::PropertyGet, kLongRet),
    Member<&IMeta::get_MinRepeat>("MinRepeat", 6, DispKind::PropertyGet, kLongRet),
    Member<&IMeta::get_MaxRepeat>("MaxRepeat", 7, DispKind::PropertyGet, kLongRet),
    Member<&IMeta::get_Required>("Required", 8, DispKind::PropertyGet, kBoolRet),
    Member<&IMeta::get_Hidden>("Hidden", 9, DispKind::PropertyGet, kBoolRet),
    Member<&IMeta::get_ChoiceGroup>("ChoiceGroup", 10, DispKind::PropertyGet, kBoolRet),
    Member<&IMeta::get_DataType>("DataType", 11, DispKind::PropertyGet, kLongRet),
    Member<&IMeta::get_MVMessageElement>("MVMessageElement", 12, DispKind::PropertyGet, kObjectRet),
};
constexpr DispTable kMetaTable = MakeDispTable<IMeta>(kMetaMembers);

// The object keeps its own copy of the facts: the record it was made from may
// belong to an element that goes before the object does.
class CMetaData final
    : public ViewObject<IMeta, kMetaTable, CLSID_MetaData, msglib::ElementMetaData> {
public:
    // The base is initialised before the members, so view_ already points to the new copy when
    // own_ takes it over. From then on own_ frees it, although the members go on reading through
    // view_. A null record makes no copy and leaves the object unbound.
    CMetaData(ServerModule& module, msglib::ElementMetaData* record)
        : ViewObject(module, record ? new msglib::ElementMetaData(*record) : nullptr), own_(view_) {
    }
    // The facts are read from the copy and not through library calls, so no library error is
    // expected. They still pass through Run, so they are refused once the held definition has been
    // replaced, although the copy itself would still exist.
    HRESULT get_MetaType(EMetaType* type) override {
        return Get(type, [&] { return view_->metaType; });
    }
    HRESULT get_Name(BSTR* name) override {
        return GetText(name, [&] { return AnsiToBstr(view_->name.c_str()); });
    }
    HRESULT get_NumChildren(LONG* count) override {
        return Get(count, [&] { return view_->childCount; });
    }
    HRESULT get_MinLength(LONG* length) override {
        return Get(length, [&] { return view_->minLength; });
    }
    HRESULT get_MaxLength(LONG* length) override {
        return Get(length, [&] { return view_->maxLength; });
    }
    HRESULT get_MinRepeat(LONG* count) override {
        return Get(count, [&] { return view_->minRepeat; });
    }
    HRESULT get_MaxRepeat(LONG* count) override {
        return Get(count, [&] { return view_->maxRepeat; });
    }
    HRESULT get_Required(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->required; });
    }
    HRESULT get_Hidden(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->hidden; });
    }
    HRESULT get_ChoiceGroup(VARIANT_BOOL* on) override {
        return Get(on, [&] { return view_->choiceGroup; });
    }
    HRESULT get_DataType(EMetaDataType* type) override {
        return Get(type, [&] { return view_->dataType; });
    }
    // Leads from the record to the full view object of the same element. The result is a plain
    // IDispatch, because its actual interface varies with the element; the client learns which to
    // expect from get_MetaType.
    HRESULT get_MVMessageElement(IDispatch** element) override {
        if (element == nullptr) return E_POINTER;
        *element = nullptr;
        return Run(kCatchBadParameter, [&]() -> HRESULT {
            // The copy of the record holds just this pointer and not the view behind it, which
            // remains the library's. It may be null, and dynamic_cast passes null through, so Make
            // is the one place that has to test for it.
            msglib::MVMessageElement* v = view_->view;
            // Picks the COM class by the recorded type, and the cast then checks that the view
            // agrees with it. For a record marked as a field whose view is a segment, the cast
            // yields null and the client gets Bad Parameter.
            switch (view_->metaType) {
            case v3MetaField:
                return Make<CMVField>(element, dynamic_cast<msglib::MVField*>(v));
            case v3MetaComposite:
                return Make<CMVComposite>(element, dynamic_cast<msglib::MVComposite*>(v));
            case v3MetaSegment:
                return Make<CMVSegment>(element, dynamic_cast<msglib::MVSegment*>(v));
            case v3MetaGroup:
                return Make<CMVSegmentGroup>(element, dynamic_cast<msglib::MVSegmentGroup*>(v));
            case v3MetaMessage:
                return Make<CMVMessage>(element, dynamic_cast<msglib::MVMessage*>(v));
            case v3MetaMessageSet:
                return Make<CMVMessageSet>(element, dynamic_cast<msglib::MVMessageSet*>(v));
            default:
                return Report(kErrorBadParameter);
            }
        });
    }

private:
    template <class T, class View> static HRESULT Make(IDispatch** out, View* view) {
        // Here a null view is an error, whereas MakeView would call it a success with a null
        // object. It covers both an absent view and one of another class than the record says.
        if (view == nullptr) return Report(kErrorBadParameter);
        T* object = new T(EngineModule(), view);
        object->AddRef();
        *out = static_cast<typename T::Interface*>(object);
        return S_OK;
    }

private:
    // Owner of the record that view_ points to. It is the exception to the rule that a view object
    // does not own what it shows.
    std::unique_ptr<msglib::ElementMetaData> own_;
};

// Passes null as the view, with the remaining constructor arguments left to their defaults. The
// object can be created and queried for its interfaces, but Run answers its members with an error,
// as there is nothing to show.
template <class T> HRESULT CreateUnbound(ServerModule& module, REFIID iid, void** object) {
    return CreateObject<T>(module, iid, object, nullptr);
}

} // namespace

// Called by the message factory for its MetaViewer property. The hold has to describe the current
// load, since it is copied to everything reached from this object.
HRESULT NewMetaViewerObject(msglib::MetaViewer* viewer, const DefinitionHold& hold,
                            IMetaViewer** out) {
    // Tested here because MakeView would turn a null viewer into S_OK. `*out` isn't touched on
    // this path; the factory has set it to null before the call.
    if (viewer == nullptr) return E_FAIL;
    return MakeView<CMetaViewer>(out, hold, viewer);
}

// The record needs to live just for the duration of this call, as the object copies it. The hold
// is still required, because the copy points to a view inside the loaded definition.
HRESULT NewMetaDataObject(msglib::ElementMetaData* record, const DefinitionHold& hold,
                          IMetaData** out) {
    *out = nullptr;
    // A missing record is a failure for the caller and not an empty result, so it is caught before
    // MakeView could answer it with S_OK.
    if (record == nullptr) return E_FAIL;
    return MakeView<CMetaData>(out, hold, record);
}

// This and the functions after it share one signature, so class registration can treat them alike.
// A rule set made this way has neither a view nor field objects and is no parent for rules.
HRESULT CreateUnboundSyntaxRules(ServerModule& module, REFIID iid, void** object) {
    return CreateUnbound<CMVSyntaxRules>(module, iid, object);
}
// The rule objects created here and below have no rule set either. Run finds the missing view
// first, so the test for a rule set in GetField isn't reached.
HRESULT CreateUnboundPairedRule(ServerModule& module, REFIID iid, void** object) {
    return CreateUnbound<CMVPairedSyntaxRule>(module, iid, object);
}
HRESULT CreateUnboundConditionalRule(ServerModule& module, REFIID iid, void** object) {
    return CreateUnbound<CMVConditionalSyntaxRule>(module, iid, object);
}
HRESULT CreateUnboundConditionalListRule(ServerModule& module, REFIID iid, void** object) {
    return CreateUnbound<CMVConditionalListSyntaxRule>(module, iid, object);
}
HRESULT CreateUnboundRequiredRule(ServerModule& module, REFIID iid, void** object) {
    return CreateUnbound<CMVRequiredSyntaxRule>(module, iid, object);
}
HRESULT CreateUnboundExclusiveRule(ServerModule& module, REFIID iid, void** object) {
    return CreateUnbound<CMVExclusiveSyntaxRule>(module, iid, object);
}
// Custom and array types are the other classes that can be created unbound; usable ones are
// obtained from a field, or for a custom type also from an array.
HRESULT CreateUnboundCustom(ServerModule& module, REFIID iid, void** object) {
    return CreateUnbound<CMVCustom>(module, iid, object);
}
HRESULT CreateUnboundArray(ServerModule& module, REFIID iid, void** object) {
    return CreateUnbound<CMVArray>(module, iid, object);
}

} // namespace engine
