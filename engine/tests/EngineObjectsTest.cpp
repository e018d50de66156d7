// The factory, element, collection and validation-error objects, called
// through their tables of virtual functions and late-bound through Invoke.
#include "engine_fixture.h"

#include <cstring>

namespace enginetest {
namespace {

// The low word of each code is the engine's own error number: 0x7D1 is 2001, and so on up to
// 0x7D4, which is 2004. The upper half, 0x8004, marks a failure whose meaning belongs to the
// interface that returned it, so callers must read the code together with its source.
constexpr HRESULT kInvalidMessageName = HresultOf(0x800407D1);
constexpr HRESULT kUnrecognisedMessage = HresultOf(0x800407D2);
constexpr HRESULT kBadParameter = HresultOf(0x800407D3);
constexpr HRESULT kIllegalOperation = HresultOf(0x800407D4);

using EngineObjects = EngineFixture;

// Asks the library's exported entry point directly, with no registration involved. Elements and
// validation errors have no class object; the other tests get them from a factory, another element
// or a list.
TEST_F(EngineObjects, ClassObjectsOnlyForCreatableClasses) {
    void* f = nullptr;
    // Declared ahead of the interface pointers below. Locals are destroyed in reverse order, so
    // each pointer releases its object before this goes.
    ServerModuleUse use;
    ASSERT_EQ(LoadServerExport(ENGINE_FILE, "DllGetClassObject", &f, use), S_OK);
    auto get = reinterpret_cast<HRESULT (*)(REFCLSID, REFIID, void**)>(f);

    ComPtr<IClassFactory> none;
    EXPECT_EQ(get(CLSID_MessageElement, IID_IClassFactory, none.outVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(none);
    EXPECT_EQ(get(CLSID_ValidationError, IID_IClassFactory, none.outVoid()),
              CLASS_E_CLASSNOTAVAILABLE);

    ComPtr<IClassFactory> custom;
    ASSERT_EQ(get(CLSID_MVCustom, IID_IClassFactory, custom.outVoid()), S_OK);
    ComPtr<IMVCustom> view;
    EXPECT_EQ(custom->CreateInstance(nullptr, IMVCustom::kIid, view.outVoid()), S_OK);
    EXPECT_TRUE(view);
    ComPtr<ISupportErrorInfo> support;
    ASSERT_EQ(view->QueryInterface(IID_ISupportErrorInfo, support.outVoid()), S_OK);
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IMVCustom::kIid), S_OK);
    // S_FALSE is a success code, so a caller that tests only for failure would read this "no" as a
    // "yes".
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IMessageFactory::kIid), S_FALSE);
}

// Before any load the factory still answers each call: lookups and parsing fail with their own
// codes, while the state query and the browser succeed and report nothing.
TEST_F(EngineObjects, EmptyFactoryFindsNothing) {
    ComPtr<IMessageFactory> f = NewFactory();
    // Starts at a value the call should not give, so the check for 0 also proves that the call
    // wrote its result.
    LONG loaded = -1;
    EXPECT_EQ(f->IsDefinitionLoaded(&loaded), S_OK);
    EXPECT_EQ(loaded, 0);

    ComPtr<IMessageElement> m;
    Bstr name(u"M");
    EXPECT_EQ(f->CreateMessage(name.get(), m.out()), kInvalidMessageName);
    EXPECT_FALSE(m);
    // Read straight after the failing call, because COM keeps one error object per thread and a
    // later failure would replace it.
    ErrorInfo info = TakeErrorInfo();
    EXPECT_TRUE(info.present);
    EXPECT_EQ(info.guid, IMessageFactory::kIid);
    EXPECT_EQ(info.source, u"Velmira3Engine.MessageFactory.1");
    EXPECT_EQ(info.description, u"Invalid message name");

    // Through Invoke the same failure arrives in two parts: the call returns DISP_E_EXCEPTION, and
    // the engine's code, source and text travel in the exception record. A late-bound caller must
    // therefore look at scode, not at the returned value.
    Call c = Method(f.get(), u"CreateMessage", {Variant::Text(u"M")});
    EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(c.scode, kInvalidMessageName);
    EXPECT_EQ(c.source, u"Velmira3Engine.MessageFactory.1");
    EXPECT_EQ(c.description, u"Invalid message name");

    c = Method(f.get(), u"IsDefinitionLoaded");
    EXPECT_EQ(c.hr, S_OK);
    EXPECT_EQ(c.result.vt, VT_I4);
    EXPECT_EQ(c.result.lVal, 0);

    // Parsing an empty text, and a text no message recognises.
    for (const char16_t* text : {u"", u"A*x~"}) {
        Bstr t(text);
        EXPECT_EQ(f->Parse(t.get(), m.out()), kUnrecognisedMessage) << "vtable";
        EXPECT_EQ(TakeErrorInfo().description, u"Unrecognised message");
        c = Method(f.get(), u"Parse", {Variant::Text(text)});
        EXPECT_EQ(c.scode, kUnrecognisedMessage) << "Invoke";
    }
    // A null text is treated like an empty one: it is an unrecognised message, not a pointer
    // error.
    EXPECT_EQ(f->Parse(nullptr, m.out()), kUnrecognisedMessage);

    // The browser of no definition shows no message set.
    ComPtr<IMetaViewer> viewer;
    // The browser object is handed out even with nothing loaded. Its count is 0, so index 0 is
    // already past the end and must be refused.
    ASSERT_EQ(f->get_MetaViewer(viewer.out()), S_OK);
    ASSERT_TRUE(viewer);
    LONG sets = -1;
    EXPECT_EQ(viewer->get_MessageSetCount(&sets), S_OK);
    EXPECT_EQ(sets, 0);
    ComPtr<IMVMessageSet> set;
    EXPECT_EQ(viewer->get_MessageSet(0, set.out()), EngineError(kErrorBadParameter));
    EXPECT_FALSE(set);
}

TEST_F(EngineObjects, LoadingReportsTheLoadersTextAndReplacesTheDefinition) {
    ComPtr<IMessageFactory> f = NewFactory();
    Bstr missing = Bstr::FromAnsi(dir_ + "/no-such.pcf");
    // Here DISP_E_EXCEPTION is the method's own result through the table of virtual functions.
    // That is why the late-bound call below shows it twice, once as the returned value and once as
    // scode.
    EXPECT_EQ(f->LoadDefinition(missing.get()), DISP_E_EXCEPTION);
    ErrorInfo info = TakeErrorInfo();
    // The loader's own text for a file that does not open.
    EXPECT_EQ(info.description, u"Input file was not opened");
    EXPECT_EQ(info.source, u"Velmira3Engine.MessageFactory.1");

    Call c = Method(f.get(), u"LoadDefinition", {Variant::Text(missing.view())});
    EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(c.scode, DISP_E_EXCEPTION);
    EXPECT_EQ(c.description, u"Input file was not opened");

    Bstr first = Bstr::FromAnsi(definition_);
    Bstr second = Bstr::FromAnsi(other_);
    ASSERT_EQ(f->LoadDefinition(first.get()), S_OK);
    LONG loaded = 0;
    f->IsDefinitionLoaded(&loaded);
    EXPECT_EQ(loaded, 1);
    // A second load on the same factory needs no reset in between. The flag stays 1, so it cannot
    // tell a caller which definition is in place; only the message names do.
    ASSERT_EQ(f->LoadDefinition(second.get()), S_OK);
    f->IsDefinitionLoaded(&loaded);
    EXPECT_EQ(loaded, 1);

    // Late bound as well.
    EXPECT_EQ(Method(f.get(), u"LoadDefinition", {Variant::Text(first.view())}).hr, S_OK);
    // "M" tells the two definitions apart: it is found after the first file is loaded and refused
    // after the second, which proves that a load replaces the names and does not add to them.
    EXPECT_EQ(Method(f.get(), u"CreateMessage", {Variant::Text(u"M")}).hr, S_OK);
    EXPECT_EQ(Method(f.get(), u"LoadDefinition", {Variant::Text(second.view())}).hr, S_OK);
    EXPECT_EQ(Method(f.get(), u"CreateMessage", {Variant::Text(u"M")}).scode, kInvalidMessageName);
    EXPECT_EQ(Method(f.get(), u"IsDefinitionLoaded").result.lVal, 1);

    ComPtr<IMessageElement> m;
    Bstr oldName(u"S.M"), newName(u"t/n");
    EXPECT_EQ(f->CreateMessage(oldName.get(), m.out()), kInvalidMessageName);
    // The name used to create a message is not always the one it reports: this one is created as
    // "t/n" and GetName answers "N".
    EXPECT_EQ(f->CreateMessage(newName.get(), m.out()), S_OK);
    ASSERT_TRUE(m);
    Bstr name;
    EXPECT_EQ(m->GetName(name.out()), S_OK);
    EXPECT_EQ(name.view(), u"N");
}

// VARIANT_TRUE is -1, and only that value switches caching on. A plain 1, which C++ code would
// take for true, is accepted with S_OK but reads back as false, so a caller gets no sign that it
// had no effect.
TEST_F(EngineObjects, ValidationCachingTakesOnlyTrue) {
    ComPtr<IMessageFactory> f = NewFactory();
    VARIANT_BOOL on = 1;
    EXPECT_EQ(f->get_ValidationCaching(&on), S_OK);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(f->put_ValidationCaching(1), S_OK);
    f->get_ValidationCaching(&on);
    EXPECT_EQ(on, VARIANT_FALSE);
    EXPECT_EQ(f->put_ValidationCaching(VARIANT_TRUE), S_OK);
    f->get_ValidationCaching(&on);
    EXPECT_EQ(on, VARIANT_TRUE);

    // Late bound, and kept across a load.
    EXPECT_EQ(InvokeByName(f.get(), u"ValidationCaching", DISPATCH_PROPERTYPUT, {Bool(1)}).hr,
              S_OK);
    Call c = InvokeByName(f.get(), u"ValidationCaching", DISPATCH_PROPERTYGET);
    EXPECT_EQ(c.result.vt, VT_BOOL);
    EXPECT_EQ(c.result.boolVal, VARIANT_FALSE);
    // Switched on again before the load, so that the read after it can show that LoadDefinition
    // leaves the setting as it was.
    EXPECT_EQ(InvokeByName(f.get(), u"ValidationCaching", DISPATCH_PROPERTYPUT, {Bool(-1)}).hr,
              S_OK);
    Bstr path = Bstr::FromAnsi(definition_);
    ASSERT_EQ(f->LoadDefinition(path.get()), S_OK);
    c = InvokeByName(f.get(), u"ValidationCaching", DISPATCH_PROPERTYGET);
    EXPECT_EQ(c.result.boolVal, VARIANT_TRUE);
}

TEST_F(EngineObjects, FactoryUserDataCarriesItsZero) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    Bstr key(u"Usage");
    Bstr value;
    EXPECT_EQ(f->GetUserData(key.get(), value.out()), S_OK);
    ASSERT_EQ(value.length(), 4u);
    // The expected text is built with an explicit length of 4. Built from the pointer alone it
    // would stop at the zero and hold only "abc". The stored zero counts as part of the value.
    EXPECT_EQ(value.view(), std::u16string(u"abc\0", 4));

    Bstr other(u"Other");
    // Filled first, so that the null seen after the miss cannot simply be the variable's starting
    // state. A missing key gives S_FALSE and a null string.
    value = Bstr(u"stale");
    EXPECT_EQ(f->GetUserData(other.get(), value.out()), S_FALSE);
    EXPECT_EQ(value.get(), nullptr);
    EXPECT_EQ(f->GetUserData(nullptr, value.out()), S_FALSE);

    Call c = Method(f.get(), u"GetUserData", {Variant::Text(u"Usage")});
    EXPECT_EQ(c.hr, S_OK);
    ASSERT_EQ(c.result.vt, VT_BSTR);
    EXPECT_EQ(SysStringLen(c.result.bstrVal), 4u);
    c = Method(f.get(), u"GetUserData", {Variant::Text(u"NoSuchKey")});
    // Invoke hands S_FALSE on as the result and raises no exception, so a late-bound caller also
    // sees a missing key as a success with a null string.
    EXPECT_EQ(c.hr, S_FALSE);
    EXPECT_EQ(c.result.bstrVal, nullptr);
}

TEST_F(EngineObjects, ElementsReadAndSetValues) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    // The star separates fields and the tilde ends a segment. This gives one A, with F1 holding
    // "x" and an empty BIN, and three occurrences of B.
    ComPtr<IMessageElement> m = ParseText(f.get(), u"A*x*~B*1~B*2~B*3~");
    ASSERT_TRUE(m);

    // A created message has no parent, and that is no failure.
    ComPtr<IMessageElement> parent;
    EXPECT_EQ(m->GetParent(parent.out()), S_OK);
    EXPECT_FALSE(parent);
    // Late bound, the missing parent is a successful call whose result holds a null object
    // pointer, so the caller must test the pointer and not the result code.
    Call c = Method(m.get(), u"GetParent");
    EXPECT_EQ(c.hr, S_OK);
    EXPECT_EQ(c.result.pdispVal, nullptr);

    ComPtr<IMessageElement> f1 = ByPath(m.get(), u"A.F1");
    Bstr value;
    EXPECT_EQ(f1->GetValue(value.out()), S_OK);
    EXPECT_EQ(value.view(), u"x");
    Bstr text(u"AB");
    EXPECT_EQ(f1->SetValue(text.get()), S_OK);
    f1->GetValue(value.out());
    EXPECT_EQ(value.view(), u"AB");

    // A binary field keeps each character's two bytes, low byte first.
    ComPtr<IMessageElement> bin = ByPath(m.get(), u"A.BIN");
    EXPECT_EQ(bin->SetValue(text.get()), S_OK);
    Variant bytes;
    ASSERT_EQ(bin->GetBinaryValue(&bytes), S_OK);
    ASSERT_EQ(bytes.vt, VT_ARRAY | VT_UI1);
    // "AB" is two characters and so four bytes, 41 00 42 00. The late-bound set of "C" then
    // replaces them all and leaves two, 43 00.
    ASSERT_EQ(bytes.parray->rgsabound[0].cElements, 4u);
    EXPECT_EQ(std::memcmp(bytes.parray->pvData, "\x41\x00\x42\x00", 4), 0);
    EXPECT_EQ(Method(bin.get(), u"SetValue", {Variant::Text(u"C")}).hr, S_OK);
    c = Method(bin.get(), u"GetBinaryValue");
    ASSERT_EQ(c.result.vt, VT_ARRAY | VT_UI1);
    ASSERT_EQ(c.result.parray->rgsabound[0].cElements, 2u);
    EXPECT_EQ(std::memcmp(c.result.parray->pvData, "\x43\x00", 2), 0);

    // Setting binary bytes takes only an array of unsigned bytes.
    SAFEARRAY* raw = SafeArrayCreateVector(VT_UI1, 0, 3);
    std::memcpy(raw->pvData, "\x01\x00\x02", 3);
    Variant array;
    array.vt = VT_ARRAY | VT_UI1;
    array.parray = raw;
    EXPECT_EQ(bin->SetBinaryValue(array), S_OK);
    // Frees the four-byte array from the earlier read. The next call writes a new array pointer
    // into the same variable, and without this the old one would be lost.
    VariantClear(&bytes);
    bin->GetBinaryValue(&bytes);
    ASSERT_EQ(bytes.parray->rgsabound[0].cElements, 3u);
    EXPECT_EQ(std::memcmp(bytes.parray->pvData, "\x01\x00\x02", 3), 0);
    // A plain copy of the fields, so it shares its array with the variant above and must not be
    // cleared itself. Only the type tag differs, which shows that the tag alone gets the call
    // refused, whatever the bytes are.
    VARIANT signedBytes = array;
    signedBytes.vt = VT_ARRAY | 16; // VT_I1
    EXPECT_EQ(bin->SetBinaryValue(signedBytes), kBadParameter);
    EXPECT_EQ(TakeErrorInfo().source, u"Velmira3Engine.MessageElement.1");
    c = Method(bin.get(), u"SetBinaryValue", {Variant::Text(u"AB")});
    EXPECT_EQ(c.scode, kBadParameter);
    EXPECT_EQ(c.description, u"Bad Parameter");
    // The tag is right and only the array pointer is null. This passes the type check and empties
    // the field, while a wrong tag is an error.
    VARIANT nullArray{};
    nullArray.vt = VT_ARRAY | VT_UI1;
    nullArray.parray = nullptr;
    EXPECT_EQ(bin->SetBinaryValue(nullArray), S_OK);
    LONG empty = 0;
    EXPECT_EQ(bin->IsEmpty(&empty), S_OK);
    EXPECT_EQ(empty, 1);

    // A null text empties, through SetValue and SetEncodedValue.
    EXPECT_EQ(f1->SetValue(nullptr), S_OK);
    f1->IsEmpty(&empty);
    EXPECT_EQ(empty, 1);
    // Refilled so that the next check for emptiness proves something about SetEncodedValue and
    // does not just see what SetValue left.
    f1->SetValue(text.get());
    Bstr rest(u"untouched");
    EXPECT_EQ(f1->SetEncodedValue(nullptr, rest.out()), S_OK);
    f1->IsEmpty(&empty);
    EXPECT_EQ(empty, 1);

    // Late bound: a null text empties, an array of signed bytes is refused,
    // a null byte array empties.
    f1->SetValue(text.get());
    VARIANT nullText{};
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    EXPECT_EQ(Method(f1.get(), u"SetValue", {nullText}).hr, S_OK);
    f1->IsEmpty(&empty);
    EXPECT_EQ(empty, 1);
    // Gives the field three bytes before the refused call. It is still not empty afterwards, so a
    // refusal leaves the old value in place.
    bin->SetBinaryValue(array);
    c = Method(bin.get(), u"SetBinaryValue", {signedBytes});
    EXPECT_EQ(c.scode, kBadParameter);
    bin->IsEmpty(&empty);
    EXPECT_EQ(empty, 0);
    EXPECT_EQ(Method(bin.get(), u"SetBinaryValue", {nullArray}).hr, S_OK);
    bin->IsEmpty(&empty);
    EXPECT_EQ(empty, 1);

    // The message writes itself back.
    Bstr z(u"Z");
    f1->SetValue(z.get());
    // The parsed text had "A*x*~", with a star before the empty BIN. BIN is empty again by now,
    // and the written text drops that trailing star: "A*Z~". Parsing and writing therefore need
    // not give the same characters back.
    EXPECT_EQ(m->GetEncodedValue(value.out()), S_OK);
    EXPECT_EQ(value.view(), u"A*Z~B*1~B*2~B*3~");
}

TEST_F(EngineObjects, IndexesAndPathsReachTheElement) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    ComPtr<IMessageElement> m = ParseText(f.get(), u"A*x*~B*1~B*2~B*3~");
    ASSERT_TRUE(m);
    ComPtr<IMessageElement> a = ByPath(m.get(), u"A");
    ComPtr<IMessageElement> e;

    // A short index is sign-extended: -1 is out of range, 1 the second field.
    EXPECT_EQ(a->GetElementAt(I2(1), e.out()), S_OK);
    ASSERT_TRUE(e);
    Bstr name;
    e->GetName(name.out());
    EXPECT_EQ(name.view(), u"BIN");
    EXPECT_EQ(a->GetElementAt(I2(-1), e.out()), kBadParameter);
    EXPECT_FALSE(e);
    // The value would be a valid index; it is the floating-point type that is refused. No
    // conversion to an integer is tried.
    EXPECT_EQ(a->GetElementAt(R8(1), e.out()), kBadParameter);
    EXPECT_FALSE(e);
    // A reference to an integer is refused too, although it points to 1, which the by-value call
    // above accepted. The engine does not follow the reference.
    Variant byRef;
    LONG one = 1;
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &one;
    EXPECT_EQ(a->GetElementAt(byRef, e.out()), kBadParameter);
    EXPECT_EQ(a->GetElementAt(Variant::Text(u"NoSuch"), e.out()), kBadParameter);

    Call c = Method(a.get(), u"GetElementAt", {I2(-1)});
    EXPECT_EQ(c.scode, kBadParameter);
    c = Method(a.get(), u"GetElementAt", {R8(0)});
    EXPECT_EQ(c.scode, kBadParameter);
    EXPECT_EQ(c.source, u"Velmira3Engine.MessageElement.1");
    c = Method(a.get(), u"GetElementAt", {I2(0)});
    ASSERT_EQ(c.hr, S_OK);
    ComPtr<IMessageElement> first = ObjectOf<IMessageElement>(c);
    ASSERT_TRUE(first);
    first->GetPath(name.out());
    EXPECT_FALSE(name.view().empty());

    // The parent of a field is its segment, a non-owning object.
    ComPtr<IMessageElement> up;
    EXPECT_EQ(first->GetParent(up.out()), S_OK);
    ASSERT_TRUE(up);
    up->GetName(name.out());
    EXPECT_EQ(name.view(), u"A");

    // An unsupported operation is error 2004.
    c = Method(first.get(), u"RemoveAllElements");
    EXPECT_EQ(c.scode, kIllegalOperation);
    EXPECT_EQ(c.description, u"Illegal Operation");

    // Separator kinds end at 21; 22 is a failure without error information.
    Bstr sep;
    EXPECT_EQ(a->GetSeparatorValue(msglib::v3SepField1, sep.out()), S_OK);
    EXPECT_EQ(sep.view(), u"*");
    // The separator text comes back null on failure. Late bound, the same E_FAIL becomes an
    // exception with an empty description, since there is no error information to fill it.
    EXPECT_EQ(a->GetSeparatorValue(static_cast<ESeparatorType>(22), sep.out()), E_FAIL);
    EXPECT_EQ(sep.get(), nullptr);
    c = Method(a.get(), u"GetSeparatorValue", {Variant::I4(22)});
    EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(c.scode, E_FAIL);
    EXPECT_EQ(c.description, u"");
}

TEST_F(EngineObjects, CollectionsAnswerInsideTheirCount) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    ComPtr<IMessageElement> m = ParseText(f.get(), u"A*x*~B*1~B*2~B*3~");
    ASSERT_TRUE(m);
    ComPtr<IElementCollection> list;
    // The star in brackets selects each occurrence of B. The A segment is not counted, so the list
    // has 3 entries, numbered 0 to 2, and entry 2 is "B*3~".
    Bstr spec(u"B[*]");
    ASSERT_EQ(m->GetElementCollection(spec.get(), list.out()), S_OK);
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    ASSERT_EQ(count, 3);

    ComPtr<IMessageElement> e;
    EXPECT_EQ(list->Item(2, e.out()), S_OK);
    ASSERT_TRUE(e);
    Bstr text;
    e->GetEncodedValue(text.out());
    EXPECT_EQ(text.view(), u"B*3~");
    // The first index past the end and the first one below zero. The pointer held the third B
    // before the loop, so finding it null shows that a failed Item leaves no earlier element
    // behind.
    for (LONG bad : {3, -1}) {
        EXPECT_EQ(list->Item(bad, e.out()), kBadParameter) << bad;
        EXPECT_FALSE(e);
        EXPECT_EQ(list->GetElementAt(bad, e.out()), kBadParameter) << bad;
        Call c = Method(list.get(), u"Item", {Variant::I4(bad)});
        EXPECT_EQ(c.scode, kBadParameter) << bad;
        EXPECT_EQ(c.source, u"Velmira3Engine.ElementCollection.1");
    }
    Call c = Method(list.get(), u"Count");
    EXPECT_EQ(c.result.lVal, 3);
    c = Method(list.get(), u"GetElementAt", {Variant::I4(0)});
    EXPECT_EQ(c.hr, S_OK);
    EXPECT_TRUE(ObjectOf<IMessageElement>(c));

    Bstr badSpec(u"NoSuch");
    // A specification that names nothing known is an error, not an empty list.
    EXPECT_EQ(m->GetElementCollection(badSpec.get(), list.out()), kBadParameter);
}

// The value here is "uv" with length 2. The factory's value under the same key has length 4
// because its zero is counted, so callers must go by the length of the string and not assume an
// ending zero.
TEST_F(EngineObjects, ElementUserDataHasTheValuesLength) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    ComPtr<IMessageElement> m = ParseText(f.get(), u"A*x*~");
    ASSERT_TRUE(m);
    ComPtr<IMessageElement> f1 = ByPath(m.get(), u"A.F1");
    Bstr key(u"Usage"), value;
    EXPECT_EQ(f1->GetUserData(key.get(), value.out()), S_OK);
    EXPECT_EQ(value.view(), u"uv");
    Call c = Method(f1.get(), u"GetUserData", {Variant::Text(u"Usage")});
    EXPECT_EQ(c.hr, S_OK);
    EXPECT_EQ(SysStringLen(c.result.bstrVal), 2u);
    Bstr other(u"Other");
    EXPECT_EQ(f1->GetUserData(other.get(), value.out()), S_FALSE);
    EXPECT_EQ(value.get(), nullptr);

    ComPtr<IMetaData> meta;
    EXPECT_EQ(f1->GetMetaData(meta.out()), S_OK);
    EXPECT_TRUE(meta);
    EXPECT_EQ(f1->GetMetaData(nullptr), E_POINTER);
}

TEST_F(EngineObjects, ValidationListsCopiesOfTheFindings) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    ComPtr<IMessageElement> m = ParseText(f.get(), u"A*x*~");
    ASSERT_TRUE(m);

    ComPtr<IValidationErrorList> clean;
    // A message without findings still yields a list object. It is empty, so even index 0 is
    // refused.
    ASSERT_EQ(m->Validate(clean.out()), S_OK);
    LONG count = -1;
    EXPECT_EQ(clean->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
    ComPtr<IValidationError> e;
    EXPECT_EQ(clean->Item(0, e.out()), kBadParameter);
    EXPECT_EQ(TakeErrorInfo().source, u"Velmira3Engine.ValidationErrorList.1");
    EXPECT_EQ(Method(clean.get(), u"Item", {Variant::I4(0)}).scode, kBadParameter);

    // Emptying the required field gives one finding.
    ComPtr<IMessageElement> f1 = ByPath(m.get(), u"A.F1");
    f1->SetEmpty();
    // An element keeps its message alive, so this one must go before the message is released
    // below. Otherwise the check that the list outlives the message would prove nothing.
    f1.Reset();
    Call c = Method(m.get(), u"Validate");
    ASSERT_EQ(c.hr, S_OK);
    ComPtr<IValidationErrorList> list = ObjectOf<IValidationErrorList>(c);
    ASSERT_TRUE(list);
    // The list outlives the message it was made from.
    m.Reset();
    c = Method(list.get(), u"Count");
    ASSERT_EQ(c.result.lVal, 1);

    ComPtr<IValidationError> one, two;
    ASSERT_EQ(list->Item(0, one.out()), S_OK);
    ASSERT_EQ(list->Item(0, two.out()), S_OK);
    // Each Item call makes a new object, so pointers cannot be compared to tell whether two
    // findings are the same.
    EXPECT_NE(one.get(), two.get());
    LONG number = 0, segment = 0;
    one->get_ErrorNumber(&number);
    EXPECT_EQ(number, 1006);
    one->get_SegmentNumber(&segment);
    Bstr text, path, numerical;
    one->get_Error(text.out());
    one->get_Path(path.out());
    one->get_NumericalPath(numerical.out());
    EXPECT_EQ(text.view(), u"Required field missing");
    EXPECT_NE(path.view().find(u"F1"), std::u16string_view::npos);
    for (const char16_t* property : {u"Error", u"Path", u"NumericalPath"}) {
        c = InvokeByName(two.get(), property, DISPATCH_PROPERTYGET);
        ASSERT_EQ(c.result.vt, VT_BSTR);
    }
    EXPECT_EQ(InvokeByName(two.get(), u"Error", DISPATCH_PROPERTYGET).result.bstrVal, text.view());
    EXPECT_EQ(InvokeByName(two.get(), u"Path", DISPATCH_PROPERTYGET).result.bstrVal, path.view());
    // The segment number is not checked against a fixed value, only that the direct and late-bound
    // reads agree.
    EXPECT_EQ(InvokeByName(two.get(), u"SegmentNumber", DISPATCH_PROPERTYGET).result.lVal, segment);
    EXPECT_EQ(InvokeByName(two.get(), u"ErrorNumber", DISPATCH_PROPERTYGET).result.lVal, 1006);
}

TEST_F(EngineObjects, ClonesOwnTheirTree) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    ComPtr<IMessageElement> m = ParseText(f.get(), u"A*x*~B*1~");
    ASSERT_TRUE(m);
    ComPtr<IMessageElement> copy;
    ASSERT_EQ(m->Clone(copy.out()), S_OK);
    // With the original released, the clone must stand on a tree of its own to be written out.
    m.Reset();
    Bstr text;
    EXPECT_EQ(copy->GetEncodedValue(text.out()), S_OK);
    EXPECT_EQ(text.view(), u"A*x~B*1~");

    // Appending to the repeat of B gives a new occurrence.
    ComPtr<IMessageElement> repeat = ByPath(copy.get(), u"B");
    Call c = Method(repeat.get(), u"AppendElement");
    ASSERT_EQ(c.hr, S_OK) << std::hex << c.scode;
    ComPtr<IMessageElement> added = ObjectOf<IMessageElement>(c);
    ASSERT_TRUE(added);
    LONG count = 0;
    repeat->GetElementCount(&count);
    EXPECT_EQ(count, 2);
}

TEST_F(EngineObjects, NullOutPointersAndErrorInfoSupport) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    ComPtr<IMessageElement> m = ParseText(f.get(), u"A*x*~B*1~");
    ASSERT_TRUE(m);
    Bstr name(u"M");
    // "M" is a name the loaded definition knows, so the missing out pointer is the one thing wrong
    // with this call.
    EXPECT_EQ(f->CreateMessage(name.get(), nullptr), E_POINTER);
    EXPECT_EQ(f->Parse(name.get(), nullptr), E_POINTER);
    EXPECT_EQ(f->IsDefinitionLoaded(nullptr), E_POINTER);
    EXPECT_EQ(f->GetUserData(name.get(), nullptr), E_POINTER);
    EXPECT_EQ(m->GetElementCount(nullptr), E_POINTER);
    EXPECT_EQ(m->GetValue(nullptr), E_POINTER);
    EXPECT_EQ(m->Validate(nullptr), E_POINTER);
    EXPECT_EQ(m->GetBinaryValue(nullptr), E_POINTER);
    EXPECT_EQ(m->GetNodeType(nullptr), E_POINTER);

    // Each object reports error information for its own interface only.
    ComPtr<IValidationErrorList> errors;
    ASSERT_EQ(m->Validate(errors.out()), S_OK);
    const std::pair<IUnknown*, const IID*> objects[] = {
        {f.get(), &IMessageFactory::kIid},
        {m.get(), &IMessageElement::kIid},
        {errors.get(), &IValidationErrorList::kIid},
    };
    for (const auto& [object, iid] : objects) {
        ComPtr<ISupportErrorInfo> support;
        ASSERT_EQ(object->QueryInterface(IID_ISupportErrorInfo, support.outVoid()), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(*iid), S_OK);
        EXPECT_EQ(support->InterfaceSupportsErrorInfo(IElementCollection::kIid), S_FALSE);
    }
    ENodeType type = ENodeType(-1);
    EXPECT_EQ(m->GetNodeType(&type), S_OK);
    EXPECT_EQ(type, msglib::v3Composite);
}

// A BSTR carries its length: a zero character inside the text is text.
TEST_F(EngineObjects, ParseTakesTheWholeText) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    const std::u16string text(u"A*x\0z*y~B*1~", 13);
    ComPtr<IMessageElement> m = ParseText(f.get(), text);
    ASSERT_TRUE(m);
    Bstr value;
    ASSERT_EQ(ByPath(m.get(), u"A.F1")->GetValue(value.out()), S_OK);
    // All three characters, with the zero in the middle, belong to F1. The B segment counted below
    // lies beyond that zero, so parsing went on past it.
    EXPECT_EQ(value.view(), std::u16string_view(u"x\0z", 3));
    LONG count = 0;
    ASSERT_EQ(ByPath(m.get(), u"B")->GetElementCount(&count), S_OK);
    EXPECT_EQ(count, 1);

    // A text that is empty, or null, is still no message.
    ComPtr<IMessageElement> none;
    Bstr empty(u"");
    EXPECT_EQ(f->Parse(empty.get(), none.out()), kUnrecognisedMessage);
    EXPECT_EQ(f->Parse(nullptr, none.out()), kUnrecognisedMessage);
}

// Objects over elements that a removal or a new load deleted answer
// E_POINTER with the reason, however they were reached; the objects they
// were taken from keep working.
TEST_F(EngineObjects, ObjectsOverDeletedElementsAnswerWithTheReason) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    ComPtr<IMessageElement> m = ParseText(f.get(), u"A*x*~B*1~B*2~B*3~");
    ASSERT_TRUE(m);
    ComPtr<IMessageElement> repeat = ByPath(m.get(), u"B");
    ComPtr<IMessageElement> first;
    ASSERT_EQ(repeat->GetElementAt(Variant::I4(0), first.out()), S_OK);
    // Taken from inside the first B, to show that removing a segment also cuts off objects over
    // its fields, not just the object over the segment itself.
    ComPtr<IMessageElement> field = ByPath(first.get(), u"V");
    ComPtr<IElementCollection> list;
    Bstr spec(u"B[*]");
    ASSERT_EQ(m->GetElementCollection(spec.get(), list.out()), S_OK);

    ASSERT_EQ(repeat->RemoveElementAt(0), S_OK);
    Bstr value;
    for (IMessageElement* gone : {first.get(), field.get()}) {
        EXPECT_EQ(gone->GetValue(value.out()), E_POINTER);
        EXPECT_EQ(value.get(), nullptr);
        ErrorInfo info = TakeErrorInfo();
        EXPECT_TRUE(info.present);
        EXPECT_EQ(info.guid, IMessageElement::kIid);
        EXPECT_EQ(info.source, u"Velmira3Engine.MessageElement.1");
        EXPECT_EQ(info.description, u"The element was removed from its message");
        Call c = Method(gone, u"GetName");
        EXPECT_EQ(c.hr, DISP_E_EXCEPTION);
        EXPECT_EQ(c.scode, E_POINTER);
    }
    // The collection still counts what it was made with; its removed entry
    // answers with the reason, the others as before.
    LONG count = 0;
    EXPECT_EQ(list->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    ComPtr<IMessageElement> e;
    EXPECT_EQ(list->Item(0, e.out()), E_POINTER);
    EXPECT_FALSE(e);
    EXPECT_EQ(TakeErrorInfo().description, u"The element was removed from its message");
    // The list does not move up after a removal: index 1 is still "B*2~", although that is now the
    // first occurrence in the repeat.
    ASSERT_EQ(list->Item(1, e.out()), S_OK);
    EXPECT_EQ(e->GetEncodedValue(value.out()), S_OK);
    EXPECT_EQ(value.view(), u"B*2~");
    EXPECT_EQ(repeat->GetEncodedValue(value.out()), S_OK);
    EXPECT_EQ(value.view(), u"B*2~B*3~");

    // A new load retires every object of the messages made before it.
    Bstr path = Bstr::FromAnsi(definition_);
    // The same file is loaded again. It is the load itself that retires the old objects, even when
    // the definition has not changed.
    ASSERT_EQ(f->LoadDefinition(path.get()), S_OK);
    for (IMessageElement* old : {m.get(), repeat.get(), e.get()}) {
        EXPECT_EQ(old->GetEncodedValue(value.out()), E_POINTER);
        EXPECT_EQ(TakeErrorInfo().description,
                  u"The definition of this element's message was replaced by a new load");
    }
    // Entry 2, the third B, was never removed; the load alone makes it fail.
    EXPECT_EQ(list->Item(2, e.out()), E_POINTER);
    // A message parsed now works.
    EXPECT_TRUE(ParseText(f.get(), u"A*x*~"));
}

// Releasing the message and the factory first leaves an element taken from
// them working: it holds both.
TEST_F(EngineObjects, AnElementKeepsItsMessageAndFactory) {
    ComPtr<IMessageFactory> f = LoadedFactory();
    ComPtr<IMessageElement> m = ParseText(f.get(), u"A*x*~B*1~");
    ASSERT_TRUE(m);
    ComPtr<IMessageElement> field = ByPath(m.get(), u"A.F1");
    ComPtr<IElementCollection> list;
    Bstr spec(u"B[*]");
    ASSERT_EQ(m->GetElementCollection(spec.get(), list.out()), S_OK);
    m.Reset();
    f.Reset();
    Bstr value;
    ASSERT_EQ(field->GetValue(value.out()), S_OK);
    EXPECT_EQ(value.view(), u"x");
    ComPtr<IMetaData> facts;
    EXPECT_EQ(field->GetMetaData(facts.out()), S_OK);
    ComPtr<IMessageElement> up;
    ASSERT_EQ(field->GetParent(up.out()), S_OK);
    ASSERT_EQ(up->GetEncodedValue(value.out()), S_OK);
    EXPECT_EQ(value.view(), u"A*x~");
    // With the field and its parent gone as well, the list is the last object held here, and it
    // alone must keep the message readable.
    field.Reset();
    up.Reset();
    ComPtr<IMessageElement> b;
    ASSERT_EQ(list->Item(0, b.out()), S_OK);
    ASSERT_EQ(b->GetEncodedValue(value.out()), S_OK);
    EXPECT_EQ(value.view(), u"B*1~");
}

} // namespace
} // namespace enginetest
