// BSTR, GUID, VARIANT, SAFEARRAY and per-thread error information.
#include "platform/com/com.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using namespace platform::com;

namespace {

// A length-counted string keeps its own zeros. Four UTF-16 units give a byte count of 8, stored in
// the four bytes before the pointer, so neither length function may stop at the zero in the second
// unit.
TEST(ComBstr, LengthPrefixAndEmbeddedZeros) {
    const char16_t text[] = {u'a', 0, u'b', u'c'};
    BSTR b = SysAllocStringLen(text, 4);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(SysStringLen(b), 4u);
    EXPECT_EQ(SysStringByteLen(b), 8u);
    uint32_t prefix;
    std::memcpy(&prefix, reinterpret_cast<char*>(b) - 4, 4);
    EXPECT_EQ(prefix, 8u); // the byte count sits before the text
    EXPECT_EQ(b[4], 0);    // and a zero unit follows it
    EXPECT_EQ(BstrView(b), std::u16string_view(text, 4));
    SysFreeString(b);

    // Null is the empty text.
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_TRUE(BstrView(nullptr).empty());
    SysFreeString(nullptr);

    // Without a length, the text ends at its terminator, which is not counted.
    BSTR z = SysAllocString(u"abc");
    EXPECT_EQ(SysStringLen(z), 3u);
    SysFreeString(z);

    // Byte strings may have an odd length. The byte count stays 3, while the unit count is rounded
    // down: 3 / 2 = 1.
    BSTR odd = SysAllocStringByteLen("xyz", 3);
    EXPECT_EQ(SysStringByteLen(odd), 3u);
    EXPECT_EQ(SysStringLen(odd), 1u);
    SysFreeString(odd);

    // A null source with a length still allocates; here the three units read as zeros.
    BSTR blank = SysAllocStringLen(nullptr, 3);
    EXPECT_EQ(BstrView(blank), std::u16string_view(u"\0\0\0", 3));
    SysFreeString(blank);

    EXPECT_EQ(SysAllocStringLen(u"x", 0x7FFFFFFF), nullptr); // not representable
}

// Bytes 0x80 and 0x9F tell Windows-1252 from Latin-1: they must become U+20AC and U+0178, not
// control characters. A character outside the code page turns into a question mark, so that
// direction loses information.
TEST(ComBstr, AnsiConversionsUseWindows1252) {
    Bstr b = Bstr::FromAnsi("caf\xE9 \x80 \x9F");
    EXPECT_EQ(b.view(), u"caf\u00E9 \u20AC \u0178");
    EXPECT_EQ(b.ansi(), "caf\xE9 \x80 \x9F");
    Bstr unmappable(u"\u4E2D");
    EXPECT_EQ(unmappable.ansi(), "?");
    Bstr copy = b;
    EXPECT_EQ(copy.view(), b.view());
    // Equal text in different buffers: each Bstr has its own string to free.
    EXPECT_NE(copy.get(), b.get());
}

// Writing gives upper case in braces, reading takes either case. The first two of the eight
// trailing bytes form the fourth group (B31D), the other six the fifth.
TEST(ComGuid, TextRoundTrip) {
    const GUID g{0x6B29FC40, 0xCA47, 0x1067, {0xB3, 0x1D, 0x00, 0xDD, 0x01, 0x06, 0x62, 0xDA}};
    EXPECT_EQ(GuidToString(g), "{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(GuidToU16String(g), u"{6B29FC40-CA47-1067-B31D-00DD010662DA}");
    EXPECT_EQ(GuidFromString("{6b29fc40-ca47-1067-b31d-00dd010662da}"), g);
    EXPECT_EQ(GuidFromString(u"{6B29FC40-CA47-1067-B31D-00DD010662DA}"), g);
    EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
    EXPECT_EQ(GuidToString(IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    // One defect per entry: no braces, a digit too few, a character too many, a wrong separator, a
    // non-hex digit, a dash moved while the total length stays right, and no text.
    for (const char* bad :
         {"6B29FC40-CA47-1067-B31D-00DD010662DA", "{6B29FC40-CA47-1067-B31D-00DD010662D}",
          "{6B29FC40-CA47-1067-B31D-00DD010662DAX}", "{6B29FC40+CA47-1067-B31D-00DD010662DA}",
          "{6B29FC4G-CA47-1067-B31D-00DD010662DA}", "{6B29FC40-CA47-1067-B31D00-DD010662DA}", ""}) {
        EXPECT_FALSE(GuidFromString(std::string_view(bad))) << bad;
    }
}

// Counts references without ever deleting itself, so it can live on the stack and its count can
// still be read after the last Variant has let go. It starts at 1 for the test's own hold.
struct Counted : IUnknown {
    int refs = 1;
    HRESULT QueryInterface(REFIID iid, void** p) override {
        if (iid != IID_IUnknown) return E_NOINTERFACE;
        *p = this;
        ++refs;
        return S_OK;
    }
    ULONG AddRef() override { return ULONG(++refs); }
    ULONG Release() override { return ULONG(--refs); }
};

TEST(ComVariant, CopyAndClearOwnership) {
    Variant text = Variant::Text(u"hello");
    Variant copy;
    ASSERT_EQ(VariantCopy(&copy, &text), S_OK);
    EXPECT_EQ(copy.vt, VT_BSTR);
    EXPECT_NE(copy.bstrVal, text.bstrVal); // a deep copy: ASan catches a double free
    EXPECT_EQ(BstrView(copy.bstrVal), u"hello");

    Counted obj;
    {
        Variant u;
        u.vt = VT_UNKNOWN;
        u.punkVal = &obj;
        // The fields are filled by hand, so the reference that u gives up at the end of the scope
        // must be added by hand. The count goes 1, 2 here, 3 with the copy, 2 after the clear and
        // 1 after the scope.
        obj.AddRef();
        Variant c2(u);
        EXPECT_EQ(obj.refs, 3);
        VariantClear(&c2);
        EXPECT_EQ(c2.vt, VT_EMPTY);
        EXPECT_EQ(obj.refs, 2);
    }
    EXPECT_EQ(obj.refs, 1);

    // By reference: copying copies the reference, clearing frees nothing.
    Bstr owned(u"kept");
    // The variant refers to this pointer variable, not to the text itself, so raw has to outlive
    // ref and its copies.
    BSTR raw = owned.get();
    Variant ref;
    ref.vt = VT_BYREF | VT_BSTR;
    ref.pbstrVal = &raw;
    Variant refCopy(ref);
    EXPECT_EQ(refCopy.pbstrVal, &raw);
    VariantClear(&refCopy);
    Variant ind;
    // Following the reference yields a plain VT_BSTR with a string of its own. It also shows that
    // clearing refCopy left the text alone.
    ASSERT_EQ(VariantCopyInd(&ind, &ref), S_OK);
    EXPECT_EQ(ind.vt, VT_BSTR);
    EXPECT_EQ(BstrView(ind.bstrVal), u"kept");
    EXPECT_NE(ind.bstrVal, raw);

    // Arrays are deep-copied.
    Variant arr;
    arr.vt = VT_ARRAY | VT_UI1;
    arr.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
    Variant arrCopy(arr);
    EXPECT_NE(arrCopy.parray, arr.parray);
    EXPECT_EQ(arrCopy.parray->rgsabound[0].cElements, 3u);

    Variant bad;
    // Not a type the library knows. The copy must be refused, not passed on as raw bits.
    bad.vt = 0x77;
    EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
    bad.vt = VT_EMPTY;
}

// Builds a variant of the given type from a double, so the tables below can hold every input in
// one column. Types without a case get only their tag, which is enough for VT_EMPTY.
Variant Make(VARTYPE vt, double value) {
    Variant v;
    v.vt = vt;
    switch (vt) {
    case VT_I2:
        v.iVal = SHORT(value);
        break;
    case VT_I4:
        v.lVal = LONG(value);
        break;
    case VT_R8:
        v.dblVal = value;
        break;
    case VT_BOOL:
        v.boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_UI1:
        v.bVal = BYTE(value);
        break;
    default:
        break;
    }
    return v;
}

// Conversions between number types round half to even and then check the range: 2.5 gives 2 and
// 3.5 gives 4, while 70000 does not fit VT_I2. Truth is -1 in both directions, so 7 becomes -1 as
// VT_BOOL.
TEST(ComVariant, ChangeTypeBetweenNumbers) {
    struct Case {
        VARTYPE from;
        double value;
        VARTYPE to;
        HRESULT hr;
        double expect;
    } cases[] = {
        {VT_I2, -2, VT_I4, S_OK, -2}, // sign extension
        {VT_I2, -32768, VT_I4, S_OK, -32768},
        {VT_I4, 70000, VT_I2, DISP_E_OVERFLOW, 0},
        {VT_I4, -1, VT_UI1, DISP_E_OVERFLOW, 0},
        {VT_R8, 2.5, VT_I4, S_OK, 2}, // half to even
        {VT_R8, 3.5, VT_I4, S_OK, 4},
        {VT_R8, -2.5, VT_I2, S_OK, -2},
        {VT_R8, 1e10, VT_I4, DISP_E_OVERFLOW, 0},
        {VT_BOOL, 1, VT_I4, S_OK, -1}, // true is -1
        {VT_BOOL, 1, VT_I2, S_OK, -1},
        {VT_I4, 7, VT_BOOL, S_OK, -1},
        {VT_I4, 0, VT_BOOL, S_OK, 0},
        {VT_I4, 5, VT_R8, S_OK, 5},
        {VT_EMPTY, 0, VT_I4, S_OK, 0},
    };
    for (const Case& c : cases) {
        Variant src = Make(c.from, c.value);
        Variant dst;
        HRESULT hr = VariantChangeType(&dst, &src, 0, c.to);
        EXPECT_EQ(hr, c.hr) << c.from << "->" << c.to << " " << c.value;
        // A failed conversion leaves no value to compare; its code was checked above.
        if (hr != S_OK) continue;
        ASSERT_EQ(dst.vt, c.to);
        // Reads the member that matches the target type. The VT_UI1 row expects a failure and
        // never gets here; a row that converts to VT_UI1 successfully would need its own branch.
        double got = c.to == VT_I4     ? dst.lVal
                     : c.to == VT_I2   ? dst.iVal
                     : c.to == VT_BOOL ? dst.boolVal
                                       : dst.dblVal;
        EXPECT_EQ(got, c.expect) << c.from << "->" << c.to << " " << c.value;
    }
}

// The decimal separator is the point whatever the user's settings, so "1,25" is a type mismatch
// and not 1.25. Outer blanks are skipped, but empty text is no number. Text that is a number but
// too large reports overflow instead.
TEST(ComVariant, ChangeTypeWithTextIsLocaleIndependent) {
    struct Case {
        const char16_t* text;
        VARTYPE to;
        HRESULT hr;
        double expect;
    } fromText[] = {
        {u"42", VT_I4, S_OK, 42},
        {u" -7 ", VT_I4, S_OK, -7},
        {u"2.5", VT_I4, S_OK, 2},
        {u"1.25", VT_R8, S_OK, 1.25},
        {u"1,25", VT_R8, DISP_E_TYPEMISMATCH, 0},
        {u"abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {u"99999", VT_I2, DISP_E_OVERFLOW, 0},
        {u"true", VT_BOOL, S_OK, -1},
        {u"False", VT_BOOL, S_OK, 0},
        {u"3", VT_BOOL, S_OK, -1},
    };
    for (const Case& c : fromText) {
        Variant src = Variant::Text(c.text);
        Variant dst;
        HRESULT hr = VariantChangeType(&dst, &src, 0, c.to);
        // The message narrows the text unit by unit, which works because the table holds only
        // ASCII.
        EXPECT_EQ(hr, c.hr) << std::string(c.text,
                                           c.text + std::char_traits<char16_t>::length(c.text));
        if (hr != S_OK) continue;
        double got = c.to == VT_I4 ? dst.lVal : c.to == VT_BOOL ? dst.boolVal : dst.dblVal;
        EXPECT_EQ(got, c.expect);
    }

    struct ToText {
        Variant v;
        uint16_t flags;
        const char16_t* expect;
    };
    // Doubles are written with at most 15 significant digits, which is why 2/3 ends in 7. Truth is
    // "-1" unless the flag asks for words, and an empty variant becomes empty text.
    ToText toText[] = {
        {Make(VT_I4, -12), 0, u"-12"},
        {Make(VT_I2, 300), 0, u"300"},
        {Make(VT_R8, 0.1), 0, u"0.1"},
        {Make(VT_R8, 1e20), 0, u"1E+20"},
        {Make(VT_R8, 2.0 / 3), 0, u"0.666666666666667"},
        {Make(VT_BOOL, 1), 0, u"-1"},
        {Make(VT_BOOL, 1), VARIANT_ALPHABOOL, u"True"},
        {Make(VT_BOOL, 0), VARIANT_ALPHABOOL, u"False"},
        {Variant(), 0, u""},
    };
    for (ToText& c : toText) {
        Variant dst;
        ASSERT_EQ(VariantChangeType(&dst, &c.v, c.flags, VT_BSTR), S_OK);
        EXPECT_EQ(BstrView(dst.bstrVal), std::u16string_view(c.expect));
    }

    // In place, and through a reference.
    Variant v = Variant::Text(u"15");
    // Source and destination are the same object: the text must be read before it is freed to make
    // room for the number.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I2), S_OK);
    EXPECT_EQ(v.vt, VT_I2);
    EXPECT_EQ(v.iVal, 15);
    LONG target = 9;
    Variant r;
    r.vt = VT_BYREF | VT_I4;
    // The source is only a reference to target; the conversion has to read the 9 through it.
    r.plVal = &target;
    Variant out;
    ASSERT_EQ(VariantChangeType(&out, &r, 0, VT_BSTR), S_OK);
    EXPECT_EQ(BstrView(out.bstrVal), u"9");

    // VT_NULL means no value and does not count as zero, unlike VT_EMPTY in the number table.
    Variant null;
    null.vt = VT_NULL;
    EXPECT_EQ(VariantChangeType(&out, &null, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&out, &v, 0, 0x77), DISP_E_BADVARTYPE);
}

// Three elements from lower bound 5 have the indexes 5, 6 and 7. Dimensions count from 1, so both
// 0 and 2 are bad.
TEST(ComSafeArray, BoundsLockAndElements) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UI1, 5, 3);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 1u);
    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 7);
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(psa, 0, &hi), DISP_E_BADINDEX);

    BYTE b = 0xAB;
    LONG idx = 6;
    EXPECT_EQ(SafeArrayPutElement(psa, &idx, &b), S_OK);
    // 4 and 8 lie just outside the bounds. The two extremes would wrap around if the lower bound
    // were subtracted in 32 bits.
    for (LONG bad : {4, 8, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(SafeArrayPutElement(psa, &bad, &b), DISP_E_BADINDEX) << bad;
        EXPECT_EQ(SafeArrayGetElement(psa, &bad, &b), DISP_E_BADINDEX) << bad;
    }
    BYTE got = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, &idx, &got), S_OK);
    EXPECT_EQ(got, 0xAB);

    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    // Index 6 minus lower bound 5 is offset 1 in the raw data.
    EXPECT_EQ(static_cast<BYTE*>(data)[1], 0xAB);
    // The lock taken by the data access keeps the array alive, and the refused call must leave it
    // intact for the calls that follow.
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    // The lock count is back at zero, so one more unlock has nothing to undo.
    EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);

    // An empty array below zero, and no upper bound past the range.
    SAFEARRAY* empty = SafeArrayCreateVector(VT_I4, 0, 0);
    ASSERT_NE(empty, nullptr);
    // The upper bound is lower bound plus count minus 1, here 0 + 0 - 1.
    EXPECT_EQ(SafeArrayGetUBound(empty, 1, &hi), S_OK);
    EXPECT_EQ(hi, -1);
    SafeArrayDestroy(empty);
    // The second element would have index INT32_MAX + 1.
    EXPECT_EQ(SafeArrayCreateVector(VT_UI1, INT32_MAX, 2), nullptr);
    // Only arrays of one dimension can be created.
    SAFEARRAYBOUND two[2] = {{1, 0}, {1, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_UI1, 2, two), nullptr);
    EXPECT_EQ(SafeArrayCreateVector(0x77, 0, 1), nullptr);

    // Text elements are owned by the array.
    SAFEARRAY* texts = SafeArrayCreateVector(VT_BSTR, 0, 2);
    Bstr s(u"abc");
    LONG i0 = 0;
    BSTR raw = s.get();
    // A text element is passed as the BSTR itself, not its address. The array stores a copy, so s
    // still frees its own string.
    EXPECT_EQ(SafeArrayPutElement(texts, &i0, raw), S_OK);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(texts, &copy), S_OK);
    BSTR out = nullptr;
    // Reading goes the other way: it takes the address of a BSTR and hands out a new string, which
    // the caller frees.
    EXPECT_EQ(SafeArrayGetElement(copy, &i0, &out), S_OK);
    EXPECT_EQ(BstrView(out), u"abc");
    SysFreeString(out);
    // The original goes first; a string shared with the copy would be freed twice.
    SafeArrayDestroy(texts);
    SafeArrayDestroy(copy);
}

// ReportError returns the code it was given, so a method can report and return in one statement.
// The information belongs to the calling thread.
TEST(ComErrorInfo, KeptPerThreadAndTakenOnce) {
    EXPECT_EQ(ReportError(IID_IDispatch, u"Src.1", u"went wrong", E_FAIL), E_FAIL);

    // Starts as true, so that the false expected below can only come from the other thread's call.
    bool seenElsewhere = true;
    std::thread other([&] {
        IErrorInfo* info = nullptr;
        seenElsewhere = GetErrorInfo(0, &info) == S_OK;
        if (info) info->Release();
    });
    other.join();
    EXPECT_FALSE(seenElsewhere);

    IErrorInfo* raw = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &raw), S_OK);
    ComPtr<IErrorInfo> info = ComPtr<IErrorInfo>::Attach(raw);
    Bstr source, description;
    info->GetSource(source.out());
    info->GetDescription(description.out());
    GUID g;
    info->GetGUID(&g);
    EXPECT_EQ(source.view(), u"Src.1");
    EXPECT_EQ(description.view(), u"went wrong");
    EXPECT_EQ(g, IID_IDispatch);

    // The first read took the information away; a second finds nothing, answers S_FALSE and yields
    // null.
    IErrorInfo* again = nullptr;
    EXPECT_EQ(GetErrorInfo(0, &again), S_FALSE);
    EXPECT_EQ(again, nullptr);

    // Error information left on a thread that ends is released with it (ASan
    // reports a leak otherwise).
    std::thread([] { ReportError(IID_IUnknown, u"x", u"y", E_FAIL); }).join();
}

// Filling takes the thread's pending source and description, but the code comes from the argument,
// not from the earlier report. The second fill finds nothing pending, so its strings are null.
TEST(ComErrorInfo, FillsExcepInfo) {
    ReportError(IID_IDispatch, u"S", u"D", E_FAIL);
    EXCEPINFO e;
    FillExcepInfo(&e, HresultOf(0x800407D1));
    EXPECT_EQ(e.scode, HresultOf(0x800407D1));
    EXPECT_EQ(BstrView(e.bstrSource), u"S");
    EXPECT_EQ(BstrView(e.bstrDescription), u"D");
    ClearExcepInfo(&e);
    FillExcepInfo(&e, E_FAIL);
    EXPECT_EQ(e.bstrSource, nullptr);
    EXPECT_EQ(e.scode, E_FAIL);
}

} // namespace
