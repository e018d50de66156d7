// Late binding through the dispatch tables: names, argument checks and
// conversions, properties, out parameters, objects as arguments and results,
// errors as DISP_E_EXCEPTION, and malformed calls.
#include "com_fixture.h"

#include <vector>

using namespace testsupport::comtest;

namespace {

// Holds one widget through both its own interface and IDispatch, so a test can compare a direct
// call with the same call made through Invoke.
class ComDispatch : public ComStoreFixture {
protected:
    void SetUp() override {
        ComStoreFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so the tests may use widget_
        // and disp_ unchecked.
        ASSERT_EQ(CallExport("DllRegisterServer"), S_OK);
        widget_ = NewWidget();
        ASSERT_TRUE(widget_);
        ASSERT_EQ(widget_->QueryInterface(IID_IDispatch, disp_.outVoid()), S_OK);
    }
    void TearDown() override {
        // Both references must go before the base class frees unused libraries; a living widget
        // would keep the module loaded into the next test.
        disp_.Reset();
        widget_.Reset();
        ComStoreFixture::TearDown();
    }

    DISPID Id(const char16_t* name) {
        OLECHAR* names[] = {const_cast<OLECHAR*>(name)};
        // Preset to a value no test expects, so a call that leaves the output untouched is
        // noticed.
        DISPID id = 12345;
        EXPECT_EQ(disp_->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), S_OK);
        return id;
    }

    // Calls with `args` in natural order (reversed into rgvarg here).
    HRESULT Call(DISPID id, WORD flags, std::vector<Variant> args, Variant* result = nullptr,
                 EXCEPINFO* excep = nullptr, UINT* argErr = nullptr, bool put = false) {
        // These are plain bitwise copies: args still owns the strings, arrays and objects, and rg
        // must not be cleared. For {40, "2"} rgvarg[0] is "2" and rgvarg[1] is 40, so an argErr of
        // 1 means the first argument.
        std::vector<VARIANT> rg;
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            rg.push_back(*it);
        // A property put must name its value with this identifier. Leaving `put` false while
        // passing DISPATCH_PROPERTYPUT builds the malformed form that PropertiesGetAndPut expects
        // to be refused.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS p{rg.data(), put ? &named : nullptr, UINT(rg.size()), put ? 1u : 0u};
        if (result != nullptr) VariantClear(result); // Invoke overwrites the result
        return disp_->Invoke(id, GUID_NULL, 0, flags, &p, result, excep, argErr);
    }

    ComPtr<IComTest> widget_;
    ComPtr<IDispatch> disp_;
};

TEST_F(ComDispatch, NamesMatchIgnoringCase) {
    EXPECT_EQ(Id(u"Add"), 1);
    EXPECT_EQ(Id(u"aDD"), 1);
    EXPECT_EQ(Id(u"NAME"), 2);
    // A prefix of "Add": only whole names match.
    OLECHAR* unknown[] = {const_cast<OLECHAR*>(u"Ad")};
    DISPID id = 0;
    EXPECT_EQ(disp_->GetIDsOfNames(GUID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    // Names after the first stand for parameters, which are not resolved here. The call fails as a
    // whole, yet the member's own identifier is still filled in.
    OLECHAR* withParam[] = {const_cast<OLECHAR*>(u"Add"), const_cast<OLECHAR*>(u"a")};
    DISPID ids[2];
    EXPECT_EQ(disp_->GetIDsOfNames(GUID_NULL, withParam, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    OLECHAR* nullName[] = {nullptr};
    EXPECT_EQ(disp_->GetIDsOfNames(GUID_NULL, nullName, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(disp_->GetIDsOfNames(GUID_NULL, nullptr, 1, 0, &id), E_INVALIDARG);
    // The interface argument is reserved and must be GUID_NULL.
    EXPECT_EQ(disp_->GetIDsOfNames(IID_IDispatch, unknown, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
    // Starts at 9 so that the 0 below is known to have been written.
    UINT n = 9;
    EXPECT_EQ(disp_->GetTypeInfoCount(&n), S_OK);
    EXPECT_EQ(n, 0u);
}

// The vtable results serve as the expected values for the same operations made through Invoke.
TEST_F(ComDispatch, InvokeGivesWhatTheVtableGives) {
    // Through the vtable ...
    LONG sum = 0;
    VARIANT missing;
    VariantInit(&missing);
    // VT_ERROR with this code is COM's way to say that an optional argument was left out.
    missing.vt = VT_ERROR;
    missing.scode = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(widget_->Add(40, missing, &sum), S_OK);
    // The letter outside ASCII shows that text passes through both ways unchanged.
    Bstr name(u"w\u00E9");
    ASSERT_EQ(widget_->put_Name(name.get()), S_OK);
    Bstr vtName;
    ASSERT_EQ(widget_->get_Name(vtName.out()), S_OK);

    // ... and through Invoke.
    Variant r;
    // Only one argument is passed; Invoke has to supply the missing marker for the second one
    // itself.
    ASSERT_EQ(Call(1, DISPATCH_METHOD, {Variant::I4(40)}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_I4);
    EXPECT_EQ(r.lVal, sum);
    ASSERT_EQ(Call(2, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    // Fatal, because bstrVal may be read only when the variant really holds a string.
    ASSERT_EQ(r.vt, VT_BSTR);
    EXPECT_EQ(BstrView(r.bstrVal), vtName.view());

    // Optional argument given, converted from text.
    ASSERT_EQ(
        Call(1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {Variant::I4(40), Variant::Text(u"2")}, &r),
        S_OK);
    // Clients that cannot tell a method call from a property read send both flags together, and
    // the method must still be found.
    EXPECT_EQ(r.lVal, 42);
    // An explicitly missing optional argument.
    Variant miss;
    miss.vt = VT_ERROR;
    miss.scode = DISP_E_PARAMNOTFOUND;
    ASSERT_EQ(Call(1, DISPATCH_METHOD, {Variant::I4(1), miss}, &r), S_OK);
    // A missing second argument adds nothing: 1 stays 1.
    EXPECT_EQ(r.lVal, 1);
    // A required argument converted from text; I2 widened.
    Variant i2;
    i2.vt = VT_I2;
    i2.iVal = -3;
    ASSERT_EQ(Call(1, DISPATCH_METHOD, {Variant::Text(u"10"), i2}, &r), S_OK);
    // 10 + (-3) = 7. Widening the 16-bit value without its sign would turn -3 into 65533 and give
    // 65543.
    EXPECT_EQ(r.lVal, 7);
    // No result wanted.
    EXPECT_EQ(Call(3, DISPATCH_METHOD, {Variant::Text(u"x")}, nullptr), S_OK);
}

TEST_F(ComDispatch, PropertiesGetAndPut) {
    Variant r;
    ASSERT_EQ(
        Call(2, DISPATCH_PROPERTYPUT, {Variant::Text(u"abc")}, nullptr, nullptr, nullptr, true),
        S_OK);
    ASSERT_EQ(Call(2, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(BstrView(r.bstrVal), u"abc");
    // A number put into a text property is converted.
    ASSERT_EQ(Call(2, DISPATCH_PROPERTYPUT, {Variant::I4(12)}, nullptr, nullptr, nullptr, true),
              S_OK);
    ASSERT_EQ(Call(2, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(BstrView(r.bstrVal), u"12");

    // BOOL: -1 is true; a number converts to -1.
    ASSERT_EQ(Call(7, DISPATCH_PROPERTYPUT, {Variant::I4(5)}, nullptr, nullptr, nullptr, true),
              S_OK);
    ASSERT_EQ(Call(7, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_BOOL);
    EXPECT_EQ(r.boolVal, VARIANT_TRUE);

    ASSERT_EQ(
        Call(9, DISPATCH_PROPERTYPUT, {Variant::Text(u"2.5")}, nullptr, nullptr, nullptr, true),
        S_OK);
    ASSERT_EQ(Call(9, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    EXPECT_EQ(r.vt, VT_R8);
    // 2.5 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(r.dblVal, 2.5);

    // Arrays of bytes in and out.
    Variant bytes;
    // The array holds 0x41, 0x42 and 0x43, so the last element read back must be 0x41 + 2 = 0x43.
    bytes.vt = VT_ARRAY | VT_UI1;
    bytes.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
    for (LONG i = 0; i < 3; ++i) {
        BYTE b = BYTE(0x41 + i);
        SafeArrayPutElement(bytes.parray, &i, &b);
    }
    ASSERT_EQ(Call(10, DISPATCH_PROPERTYPUT, {bytes}, nullptr, nullptr, nullptr, true), S_OK);
    ASSERT_EQ(Call(10, DISPATCH_PROPERTYGET, {}, &r), S_OK);
    // Checked fatally before parray is read, since the union holds an array only under this type.
    ASSERT_EQ(r.vt, VT_ARRAY | VT_UI1);
    EXPECT_EQ(r.parray->rgsabound[0].cElements, 3u);
    EXPECT_EQ(static_cast<BYTE*>(r.parray->pvData)[2], 0x43);

    // A put without its named value, or with other names, is refused.
    EXPECT_EQ(Call(2, DISPATCH_PROPERTYPUT, {Variant::Text(u"x")}), DISP_E_PARAMNOTFOUND);
    // There is no put for a method, and no method for a property.
    EXPECT_EQ(Call(1, DISPATCH_PROPERTYPUT, {Variant::I4(1)}, nullptr, nullptr, nullptr, true),
              DISP_E_MEMBERNOTFOUND);
    // The get flag is missing here, so the property is not found although its identifier is right.
    EXPECT_EQ(Call(2, DISPATCH_METHOD, {}, &r), DISP_E_MEMBERNOTFOUND);
}

TEST_F(ComDispatch, OutParametersByReference) {
    Bstr first;
    LONG length = 0;
    Variant text = Variant::Text(u"hello");
    Variant lenRef, firstRef;
    lenRef.vt = VT_BYREF | VT_I4;
    // The member writes straight into the caller's variable; the variant carries only its address.
    lenRef.plVal = &length;
    firstRef.vt = VT_BYREF | VT_BSTR;
    // The returned string lands in `first`, which then owns and frees it.
    firstRef.pbstrVal = first.out();
    Variant r;
    ASSERT_EQ(Call(8, DISPATCH_METHOD, {text, lenRef, firstRef}, &r), S_OK);
    // "hello" has five characters and begins with "h".
    EXPECT_EQ(length, 5);
    EXPECT_EQ(first.view(), u"h");
    lenRef = Variant(); // by reference: owns nothing
    firstRef = Variant();

    // An out parameter that is not by reference, or of another type.
    UINT argErr = 99;
    EXPECT_EQ(
        Call(8, DISPATCH_METHOD, {text, Variant::I4(0), Variant::Text(u"")}, &r, nullptr, &argErr),
        DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 1u); // rgvarg index of the second argument
    double wrong = 0;
    // Here the second argument points to a double instead of a LONG, and the third is a reference
    // without a target.
    Variant wrongRef;
    wrongRef.vt = VT_BYREF | VT_R8;
    wrongRef.pdblVal = &wrong;
    Variant nullRef;
    nullRef.vt = VT_BYREF | VT_BSTR;
    nullRef.pbstrVal = nullptr;
    EXPECT_EQ(Call(8, DISPATCH_METHOD, {text, wrongRef, nullRef}, &r), DISP_E_TYPEMISMATCH);
    // Both variants are reset because they refer to locals or to nothing, and have nothing to
    // free.
    wrongRef = Variant();
    nullRef = Variant();

    // An in argument by reference is read through.
    LONG forty = 40;
    Variant inRef;
    inRef.vt = VT_BYREF | VT_I4;
    inRef.plVal = &forty;
    // The value is fetched through the pointer before the call: 40 + 2 = 42.
    ASSERT_EQ(Call(1, DISPATCH_METHOD, {inRef, Variant::I4(2)}, &r), S_OK);
    EXPECT_EQ(r.lVal, 42);
    inRef = Variant();
}

TEST_F(ComDispatch, ObjectsAsResultsAndArguments) {
    Variant part;
    ASSERT_EQ(Call(5, DISPATCH_METHOD, {Variant::I4(17)}, &part), S_OK);
    ASSERT_EQ(part.vt, VT_DISPATCH);
    ASSERT_NE(part.pdispVal, nullptr);
    Variant r;
    DISPPARAMS none{};
    // Identifiers belong to each object's own table: 1 is Add on the widget, but on the part it is
    // the property holding the 17 given to member 5.
    ASSERT_EQ(
        part.pdispVal->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, &r, nullptr, nullptr),
        S_OK);
    EXPECT_EQ(r.lVal, 17);
    ASSERT_EQ(Call(6, DISPATCH_METHOD, {part}, &r), S_OK);
    EXPECT_EQ(r.lVal, 17);

    // An object that is not a Part is refused, not miscast.
    Variant self;
    self.vt = VT_DISPATCH;
    self.pdispVal = disp_.get();
    // The variant releases its object when it is destroyed, so it needs a reference of its own
    // beside the one disp_ holds.
    disp_->AddRef();
    // Preset to 9, so the 0 expected below proves that the index was written.
    UINT argErr = 9;
    EXPECT_EQ(Call(6, DISPATCH_METHOD, {self}, &r, nullptr, &argErr), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    argErr = 9;
    EXPECT_EQ(Call(6, DISPATCH_METHOD, {Variant::I4(1)}, &r, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    ASSERT_EQ(Call(11, DISPATCH_METHOD, {part, Variant::I4(3)}, &r), S_OK);
    // The part's value plus the second argument: 17 + 3 = 20.
    EXPECT_EQ(r.lVal, 20);
}

// Passes the widget itself where a part is expected, as VT_DISPATCH and as VT_UNKNOWN, alone and
// followed by a second argument.
TEST_F(ComDispatch, AnObjectOfTheWrongInterfaceIsATypeMismatchWhateverTheCallerPasses) {
    Variant self;
    self.vt = VT_DISPATCH;
    self.pdispVal = disp_.get();
    disp_->AddRef();
    Variant unknownSelf;
    unknownSelf.vt = VT_UNKNOWN;
    unknownSelf.punkVal = disp_.get();
    // One more reference, for the second variant holding the same object.
    disp_->AddRef();
    // Real clients pass EXCEPINFO: the mismatch must still come back as
    // one, naming the argument, and not as an exception without a text.
    struct Case {
        DISPID id;
        std::vector<Variant> args;
        UINT argErr; // index in rgvarg: arguments are passed last first
    } cases[] = {
        {6, {self}, 0},
        {6, {unknownSelf}, 0},
        {11, {self, Variant::I4(3)}, 1},
        {11, {unknownSelf, Variant::I4(3)}, 1},
    };
    for (auto& c : cases) {
        // A member's own failure is reported differently with and without EXCEPINFO, but a
        // mismatch must look the same in both cases.
        for (bool withExcep : {true, false}) {
            EXCEPINFO e;
            Variant r;
            UINT argErr = 99;
            EXPECT_EQ(Call(c.id, DISPATCH_METHOD, c.args, &r, withExcep ? &e : nullptr, &argErr),
                      DISP_E_TYPEMISMATCH)
                << c.id << " " << withExcep;
            EXPECT_EQ(argErr, c.argErr) << c.id << " " << withExcep;
            // A refused call leaves no result behind.
            EXPECT_EQ(r.vt, VT_EMPTY);
            if (withExcep) {
                // The exception record stays empty, because the mismatch is told by the result
                // code and argErr alone.
                EXPECT_EQ(e.bstrSource, nullptr);
                EXPECT_EQ(e.scode, 0);
            }
        }
    }
}

// Member 4 fails with the code and text passed to it, which lets the test follow both into
// EXCEPINFO.
TEST_F(ComDispatch, FailuresBecomeExceptionsWithErrorInformation) {
    EXCEPINFO e;
    Variant r;
    EXPECT_EQ(Call(4, DISPATCH_METHOD,
                   {Variant::I4(LONG(0x800407D1)), Variant::Text(u"Invalid message name")}, &r, &e),
              DISP_E_EXCEPTION);
    // Invoke itself returns only DISP_E_EXCEPTION, so the member's own code has to travel in
    // scode.
    EXPECT_EQ(e.scode, HresultOf(0x800407D1));
    // The source is the versioned ProgID, in the form VersionedName builds from the class table.
    EXPECT_EQ(BstrView(e.bstrSource), u"ComTest.Widget.1");
    EXPECT_EQ(BstrView(e.bstrDescription), u"Invalid message name");
    // The strings in EXCEPINFO belong to the caller and must be freed before the record is used
    // again.
    ClearExcepInfo(&e);

    // Without an EXCEPINFO the member's own result comes back and the error
    // information stays for the caller.
    EXPECT_EQ(Call(4, DISPATCH_METHOD, {Variant::I4(LONG(0x80004005)), Variant::Text(u"d")}, &r),
              E_FAIL);
    IErrorInfo* info = nullptr;
    // Fetching the error information also takes it off the thread, so it cannot show up in the
    // checks that follow.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    info->Release();

    // A failure of a member without error information still comes as an
    // exception, with only its code, and no stale text from earlier.
    ReportError(IID_IUnknown, u"stale", u"stale", E_FAIL);
    ComPtr<IComPart> part;
    ASSERT_EQ(widget_->MakePart(1, part.out()), S_OK);
    ComPtr<IDispatch> pd;
    part->QueryInterface(IID_IDispatch, pd.outVoid());
    DISPPARAMS none{};
    // A successful call must return S_OK even while an old error is still pending on the thread.
    EXPECT_EQ(pd->Invoke(1, GUID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, &e, nullptr), S_OK);
    // Set again, so that an old error is pending whatever the call before did with the first one.
    ReportError(IID_IUnknown, u"stale", u"stale", E_FAIL);
    // An empty variant counts as a null object, not as a type mismatch. The member then fails by
    // itself, and its "No part" must replace the stale text.
    EXPECT_EQ(Call(6, DISPATCH_METHOD, {Variant()}, &r, &e), DISP_E_EXCEPTION); // null part
    EXPECT_EQ(e.scode, E_POINTER);
    EXPECT_EQ(BstrView(e.bstrDescription), u"No part");
    ClearExcepInfo(&e);
}

// Goes from faults in the argument block itself, through member, flag and count errors, to types
// that cannot be converted. The calls made directly on disp_ build blocks that Call cannot
// produce.
TEST_F(ComDispatch, MalformedCallsGiveResultCodes) {
    Variant r;
    UINT argErr = 0;
    DISPPARAMS none{};
    EXPECT_EQ(disp_->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, nullptr, &r, nullptr, nullptr),
              E_INVALIDARG);
    // Claims two arguments but has no array.
    DISPPARAMS noArray{nullptr, nullptr, 2, 0};
    EXPECT_EQ(disp_->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &noArray, &r, nullptr, nullptr),
              E_INVALIDARG);
    VARIANT one[1];
    VariantInit(one);
    // Claims one named argument but has no array of names.
    DISPPARAMS noNames{one, nullptr, 1, 1};
    EXPECT_EQ(disp_->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &noNames, &r, nullptr, nullptr),
              E_INVALIDARG);
    DISPID ids[2] = {1, 2};
    // Two names for a single argument: there can never be more names than arguments.
    DISPPARAMS tooManyNames{one, ids, 1, 2};
    EXPECT_EQ(disp_->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &tooManyNames, &r, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(disp_->Invoke(77, GUID_NULL, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // The reserved interface argument must be GUID_NULL here too.
    EXPECT_EQ(disp_->Invoke(1, IID_IDispatch, 0, DISPATCH_METHOD, &none, &r, nullptr, nullptr),
              DISP_E_UNKNOWNINTERFACE);
    // With no flag set, no kind of access is asked for, so no member matches.
    EXPECT_EQ(disp_->Invoke(1, GUID_NULL, 0, 0, &none, &r, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);

    // Counts: too few, too many.
    EXPECT_EQ(Call(1, DISPATCH_METHOD, {}, &r), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(1, DISPATCH_METHOD, {Variant::I4(1), Variant::I4(2), Variant::I4(3)}, &r),
              DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(Call(2, DISPATCH_PROPERTYGET, {Variant::I4(1)}, &r), DISP_E_BADPARAMCOUNT);
    // A required argument marked missing.
    Variant miss;
    miss.vt = VT_ERROR;
    miss.scode = DISP_E_PARAMNOTFOUND;
    // The same marker is accepted for the optional second argument; for the required one it has a
    // code of its own.
    EXPECT_EQ(Call(1, DISPATCH_METHOD, {miss}, &r, nullptr, &argErr), DISP_E_PARAMNOTOPTIONAL);
    // Named arguments of a method.
    DISPID named = 0;
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_I4;
    // One argument and one name, so the block itself is well formed and the refusal is about
    // naming a method's argument at all.
    DISPPARAMS withName{&arg, &named, 1, 1};
    EXPECT_EQ(disp_->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &withName, &r, nullptr, nullptr),
              DISP_E_NONAMEDARGS);

    // Types: not convertible, out of range, unknown, arrays of the wrong kind.
    EXPECT_EQ(Call(1, DISPATCH_METHOD, {Variant::Text(u"ten")}, &r, nullptr, &argErr),
              DISP_E_TYPEMISMATCH);
    EXPECT_EQ(argErr, 0u);
    Variant big;
    big.vt = VT_R8;
    // Far above the LONG limit of 2147483647; the value must be refused, not cut down to 32 bits.
    big.dblVal = 1e12;
    EXPECT_EQ(Call(1, DISPATCH_METHOD, {big}, &r), DISP_E_OVERFLOW);
    VARIANT weird;
    VariantInit(&weird);
    weird.vt = 0x3F;
    DISPPARAMS weirdArgs{&weird, nullptr, 1, 0};
    EXPECT_EQ(disp_->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &weirdArgs, &r, nullptr, nullptr),
              DISP_E_TYPEMISMATCH);
    weird.vt = VT_BYREF | 0x3F;
    // Points at the variant itself merely to have an address that is not null, so the type is what
    // gets refused.
    weird.byref = &weird;
    EXPECT_EQ(disp_->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &weirdArgs, &r, nullptr, nullptr),
              DISP_E_BADVARTYPE);
    Variant texts;
    texts.vt = VT_ARRAY | VT_BSTR;
    // The array is valid, but its elements are strings where the property takes bytes.
    texts.parray = SafeArrayCreateVector(VT_BSTR, 0, 1);
    EXPECT_EQ(Call(10, DISPATCH_PROPERTYPUT, {texts}, nullptr, nullptr, nullptr, true),
              DISP_E_TYPEMISMATCH);
    Variant forged;
    forged.vt = VT_ARRAY | VT_UI1;
    // Both variants now share one array. The call can be refused only if the array's own element
    // type is checked and not just the type of the variant.
    forged.parray = texts.parray; // says bytes, holds texts
    EXPECT_EQ(Call(10, DISPATCH_PROPERTYPUT, {forged}, nullptr, nullptr, nullptr, true),
              DISP_E_TYPEMISMATCH);
    // Gives up the shared array, which `texts` still owns; otherwise both destructors would free
    // it.
    forged.vt = VT_EMPTY;
    Variant nullRef;
    nullRef.vt = VT_BYREF | VT_I4;
    // A reference without a target must be refused before it is read through.
    EXPECT_EQ(Call(1, DISPATCH_METHOD, {nullRef}, &r), DISP_E_TYPEMISMATCH);
    nullRef.vt = VT_EMPTY;
}

} // namespace
