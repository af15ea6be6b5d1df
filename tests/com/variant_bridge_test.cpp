// The value bridge from the inside: conversions whose exact VARIANTs no script can see, and what is left over.
#include "com/variant_bridge.h"
#include "builtins/data/binary_buffer.h"
#include "com/com_errors.h"
#include "com/object_record.h"
#include "com/safearray.h"
#include "com/variant_text.h"
#include "engine/settings.h"
#include "engine/upcalls.h"
#include "engine/variables.h"
#include "tests/support/test_host.h"

namespace tav {
namespace {

using test::TestHost;

// Drives the value bridge directly from C++ and checks the VARIANT fields, flags and error numbers
// it leaves. Many cases put a value into a CResultVar through Hold, SetValue or its flags, convert
// it with ToVariant, ToType or VariantToArray, and then look inside holder.value. Others run
// script text through TestHost::Output and compare the echoed parts, joined by "|", or the error
// number. A case shares one Context among its steps, so an expected error has to be cleared before
// a later check of Failed() means anything. Holders and cells are declared after the host, so they
// are destroyed before the Context they refer to.
struct Fixture {
    TestHost host;
    Context& ctx = host.context();

    // A holder with a VARIANT of its own.
    void Hold(CResultVar& holder, const VARIANT& variant) {
        REQUIRE(holder.SetVariant(variant));
        REQUIRE(holder.value.Has(VF_VARIANT));
    }
};

// A CY counts ten-thousandths in a 64-bit integer, so 55000 units are 5.5.
VARIANT Currency(int64_t units) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_CY;
    v.cyVal.int64 = units;
    return v;
}

TEST_CASE("type names are written without their prefixes, and read with or without them") {
    CHECK(VarTypeToText(VT_EMPTY, true) == "EMPTY");
    CHECK(VarTypeToText(kObjectHandleType, true) == "DISPATCH");
    CHECK(VarTypeToText(VT_ARRAY | VT_UI1, true) == "ARRAY|UI1");
    CHECK(VarTypeToText(VT_ARRAY | VT_UI1, false) == "VT_ARRAY|VT_UI1");
    // Only the first name and the element type lose their prefix here; an ARRAY in the middle
    // keeps its VT_. The expected text is exact, so a tidier spelling would change what scripts
    // see.
    CHECK(VarTypeToText(VT_BYREF | VT_ARRAY | VT_VARIANT, true) == "BYREF|VT_ARRAY|VARIANT");
    CHECK(VarTypeToText(0x5000, true) == "<unknown>");
    // The first three rows parse in either case, with the prefix on any part or on none. The rest
    // give kNoVarType: two base types, an array of NULL, modifiers without an element type, ARRAY
    // before BYREF, and a bare prefix. EMPTY is refused too, although VarTypeToText writes it, so
    // reading is not the full inverse of writing.
    for (const auto& [text, type] : {std::pair<const char*, VARTYPE>{"vt_array|ui1", VT_ARRAY | VT_UI1},
                                     {"BSTR", VT_BSTR},
                                     {"byref|VT_I4", VT_BYREF | VT_I4},
                                     {"I4|BSTR", kNoVarType},
                                     {"ARRAY|NULL", kNoVarType},
                                     {"BYREF|ARRAY", kNoVarType},
                                     {"ARRAY|BYREF|I4", kNoVarType},
                                     {"EMPTY", kNoVarType},
                                     {"VT_", kNoVarType}}) {
        CAPTURE(text);
        CHECK(ParseVarTypeNames(text) == type);
    }
}

TEST_CASE("moniker names are the namespaces alone, or names with a scheme") {
    // The bare namespace counts in any letter case, but the same namespace followed by a path does
    // not, while LDAP with its path does. A dotted class name and an empty text are no monikers.
    CHECK(IsMonikerName("winmgmts:"));
    CHECK(IsMonikerName("WINMGMTS:"));
    CHECK(IsMonikerName("LDAP://server/cn=x"));
    CHECK_FALSE(IsMonikerName("winmgmts:\\\\.\\root\\cimv2"));
    CHECK_FALSE(IsMonikerName("Scripting.Dictionary"));
    CHECK_FALSE(IsMonikerName(""));
}

TEST_CASE("HRESULTs without a message of their own") {
    Fixture f;
    CHECK(HresultToMessageId(static_cast<HRESULT>(0x80131509), "step") == Error::ComException);
    CHECK(HresultToMessageId(E_FAIL, "step") == Error::ComUnrecognizedError);
    // One above DISP_E_UNKNOWNINTERFACE is 0x80020002, a value without a definition, so it must
    // fall through to the general message and not to that of a neighbouring code.
    CHECK(HresultToMessageId(DISP_E_UNKNOWNINTERFACE + 1, "step") == Error::ComUnrecognizedError);
    CHECK(HresultToMessageId(CO_E_CLASSSTRING, "step") == Error::ComBadClassString);
    CHECK(HresultToMessageId(TYPE_E_TYPEMISMATCH, "step") == Error::ComInvokeMismatch);
}

TEST_CASE("the last failure and a server's exception texts go to the settings file, one key each") {
    Fixture f;
    HresultToMessageId(CO_E_CLASSSTRING, "CComObjectAg::MakeObject");
    CHECK(ReadSettingsIni(kComSettingsSection, "Function", "") == "CComObjectAg::MakeObject");
    // The number before the bracket is the low word of the HRESULT: 0x800401F3 ends in 0x01F3,
    // which is 499.
    CHECK(ReadSettingsIni(kComSettingsSection, "ErrorCode", "") == "499 (0x800401F3)");

    // Line breaks, '=' and a leading '[' would begin further keys or sections.
    ReportComException(f.ctx, "Exception Step", SysAllocString(L"[src=x\r\nk"), SysAllocString(L"one\r\n[two]=2"), 0);
    // In the source, which becomes the key, '[', '=', CR and LF each turn into one space. In the
    // description only CR and LF do, because brackets and '=' do no harm after the first '='.
    CHECK(ReadSettingsIni("Exception Step", " src x  k", "") == "one  [two]=2");
    // Had the line break in the source survived, the text after it would have started a line of
    // its own with the key "k".
    CHECK(ReadSettingsIni("Exception Step", "k", "none") == "none");
    CHECK(ReadSettingsIni("two", "", "none") == "none");
}

TEST_CASE("an exception without texts reports its scode, unless it is a plain failure") {
    Fixture f;
    // Emptied first, so that the check after the E_FAIL report shows that this report added
    // nothing.
    f.ctx.error.additionalInfo.clear();
    ReportComException(f.ctx, "Step", nullptr, nullptr, E_FAIL);
    CHECK(f.ctx.error.additionalInfo.empty());
    ReportComException(f.ctx, "Step", nullptr, nullptr, static_cast<SCODE>(0x800A03EC));
    CHECK(f.ctx.error.additionalInfo.find("Exception scode") != std::string::npos);
    // As with the settings entry, the decimal number is the low word: 0x03EC is 1004.
    CHECK(f.ctx.error.additionalInfo.find("1004 (0x800A03EC)") != std::string::npos);
}

TEST_CASE("a failing handler's exception record carries a user's own text, also once it has been reported") {
    Fixture f;
    f.ctx.error.keptText = "my own words";
    // Once an error is Reported, its own number no longer tells where it came from, so detail
    // decides. The second pair covers that state, and the same kept text has to come out for both.
    for (const auto& [number, detail] : {std::pair{Error::UserModerate, 0}, {Error::Reported, 2669}}) {
        f.ctx.error.number = number;
        f.ctx.error.detail = detail;
        CHECK(IsUserDefinedError(f.ctx));
        EXCEPINFO info;
        REQUIRE(FillExcepInfo(f.ctx, &info, DISP_E_EXCEPTION));
        CHECK(BstrView(info.bstrDescription) == L"my own words");
        CHECK(info.scode == DISP_E_EXCEPTION);
        // The strings in a filled EXCEPINFO belong to whoever receives it, so each round frees
        // both before info goes out of scope.
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
    }
    // The counterpart: still Reported, but detail now names an error of the bridge itself, so the
    // kept text must not be taken for the cause.
    f.ctx.error.number = Error::Reported;
    f.ctx.error.detail = Number(Error::ComTypeMismatch);
    CHECK_FALSE(IsUserDefinedError(f.ctx));
    f.ctx.ClearError();
}

TEST_CASE("the fraction test") {
    Fixture f;
    const auto fractional = [&](const VARIANT& v) {
        // A new holder for each value, so no result depends on what an earlier VARIANT left
        // behind.
        CResultVar holder(f.ctx);
        f.Hold(holder, v);
        return VariantIsFractional(holder.value);
    };
    CHECK_FALSE(fractional(Currency(50000)));
    CHECK(fractional(Currency(55000)));
    // These units are exactly 3,000,000,000, a whole number, but above the 32-bit limit of
    // 2,147,483,647. The test answers true, so a whole currency amount that an integer cannot hold
    // counts as fractional.
    CHECK(fractional(Currency(30'000'000'000'000)));
    VARIANT decimal;
    VariantInit(&decimal);
    decimal.decVal.Lo32 = 5;
    decimal.decVal.sign = DECIMAL_NEG;
    // The type word shares its bytes with the first, reserved word of the DECIMAL, so it is set
    // after the decimal's members; assigning a whole DECIMAL later would overwrite it.
    decimal.vt = VT_DECIMAL;
    CHECK_FALSE(fractional(decimal));
    VARIANT real;
    VariantInit(&real);
    real.vt = VT_R8;
    real.dblVal = 2.0;
    // A double counts as fractional by its type alone, even when its value is whole, as 2.0 is.
    CHECK(fractional(real));
}

TEST_CASE("a double becomes an integer by rounding halves away, and a large one stays a double") {
    Fixture f;
    // Rounding halves to even, as OLE's own conversion does, would turn 2.5 into 2 and -2.5 into
    // -2; these rows tell the two rules apart.
    for (const auto& [real, integer] : {std::pair{2.5, 3}, {-2.5, -3}, {2.4, 2}}) {
        CResultVar holder(f.ctx);
        ScopedCell cell(f.ctx);
        SetFloat(f.ctx, cell, real);
        holder.SetValue(cell);
        // Turned into a VT_R8 first, so that ToType starts from a VARIANT and not from the
        // script's own float.
        REQUIRE(holder.ToVariant(VT_R8));
        CHECK(holder.ToType(ScriptType::Integer));
        CHECK(holder.value.integer == integer);
    }
    CResultVar holder(f.ctx);
    ScopedCell cell(f.ctx);
    SetFloat(f.ctx, cell, 3e9);
    holder.SetValue(cell);
    REQUIRE(holder.ToVariant(VT_R8));
    // 3e9 does not fit 32 bits. ToType returns false but raises no error, and the holder is left
    // with a usable script float in place of the VARIANT. A caller therefore has to read the
    // flags, and may not treat false as a failure.
    CHECK_FALSE(holder.ToType(ScriptType::Integer));
    CHECK_FALSE(f.ctx.Failed());
    CHECK(holder.value.flags == VF_FLOAT);
    CHECK(holder.value.real == 3e9);
}

TEST_CASE("a single of any size keeps its value as a double") {
    Fixture f;
    VARIANT single;
    VariantInit(&single);
    single.vt = VT_R4;
    single.fltVal = 3.0e38f;
    CResultVar holder(f.ctx);
    f.Hold(holder, single);
    REQUIRE(holder.ToType(ScriptType::Float));
    // The nearest single to 3.0e38 is not the nearest double to it, so the comparison allows a
    // relative difference of one in a million.
    CHECK(holder.value.real == doctest::Approx(3.0e38).epsilon(1e-6));
}

TEST_CASE("values without a VARIANT form of their own") {
    Fixture f;
    CResultVar unset(f.ctx);
    unset.value.flags = VF_UNSET;
    // The requested VT_I4 is ignored here: an unset value goes out as the marker for a left-out
    // argument, not as the integer 0.
    REQUIRE(unset.ToVariant(VT_I4));
    CHECK(IsMissingArgument(unset.value.variant));

    // A file handle is an integer with a mark, and goes as that integer.
    CResultVar handle(f.ctx);
    handle.value.integer = 5;
    handle.value.flags = VF_INT | VF_FILE_HANDLE;
    // Asking for VT_EMPTY leaves the choice of the type to the value itself.
    REQUIRE(handle.ToVariant(VT_EMPTY));
    CHECK(handle.value.variant.vt == VT_I4);
    CHECK(handle.value.variant.lVal == 5);

    VARIANT unsigned_;
    VariantInit(&unsigned_);
    unsigned_.vt = VT_UINT;
    unsigned_.uintVal = 7;
    CResultVar holder(f.ctx);
    f.Hold(holder, unsigned_);
    const uint32_t flags = holder.value.flags;
    ComVariantToScalar(f.ctx, holder.value);
    // ComVariantToScalar leaves a VT_UINT as the VARIANT it was, so callers must be ready to find
    // VF_VARIANT still set afterwards.
    CHECK(holder.value.flags == flags);
}

TEST_CASE("texts asked as currency, decimal or date stay texts when they are none") {
    Fixture f;
    struct Row {
        const char* text;
        VARTYPE asked;
        VARTYPE made;
    };
    // A text that cannot be read as the requested type falls back to VT_BSTR. "#CURRENCY:" has the
    // prefix but no amount, so it stays text, while the same prefix in small letters with 12.5
    // gives a VT_CY. "24:01:15" makes a date although a clock has no hour 24.
    for (const Row& row : {Row{"abc", VT_CY, VT_BSTR}, Row{"#CURRENCY:", VT_CY, VT_BSTR},
                           Row{"#currency:12.5", VT_CY, VT_CY}, Row{"xyz", VT_DECIMAL, VT_BSTR},
                           Row{"no date at all", VT_DATE, VT_BSTR}, Row{"24:01:15", VT_DATE, VT_DATE}}) {
        CAPTURE(row.text);
        ScopedCell cell(f.ctx);
        REQUIRE(SetText(f.ctx, cell, std::string_view(row.text)));
        CResultVar holder(f.ctx);
        holder.SetValue(cell);
        // The fallback counts as success: ToVariant returns true and sets no error, so only the
        // resulting type shows which way it went.
        CHECK(holder.ToVariant(row.asked));
        CHECK_FALSE(f.ctx.Failed());
        CHECK(holder.value.variant.vt == row.made);
        // The text must come through whole, with its prefix, and not cut down by the failed
        // attempt.
        if (row.made == VT_BSTR) CHECK(BstrView(holder.value.variant.bstrVal) == Widen(row.text, CP_ACP));
        f.ctx.ClearError();
    }
    ScopedCell cell(f.ctx);
    REQUIRE(SetText(f.ctx, cell, std::string_view("#currency:12.5")));
    CResultVar holder(f.ctx);
    holder.SetValue(cell);
    REQUIRE(holder.ToVariant(VT_CY));
    // 12.5 times the currency scale of 10000 is 125000.
    CHECK(holder.value.variant.cyVal.int64 == 125000);
}

TEST_CASE("by-reference values live in blocks of their own, and a foreign reference is followed") {
    Fixture f;
    // The counter is compared with its value at the start, not with zero, so blocks that exist
    // already do not disturb the case.
    const size_t blocks = OwnByRefBlocks();
    {
        CResultVar holder(f.ctx);
        holder.value.integer = 42;
        holder.value.flags = VF_INT;
        REQUIRE(holder.ToVariant(VT_I4 | VT_BYREF));
        CHECK(holder.value.variant.vt == (VT_I4 | VT_BYREF));
        CHECK(*holder.value.variant.plVal == 42);
        CHECK(OwnByRefBlocks() == blocks + 1);

        ScopedCell copy(f.ctx);
        REQUIRE(CopyValue(f.ctx, holder.value, copy));
        CHECK(copy.variant.vt == (VT_I4 | VT_BYREF));
        // Copying a by-reference value makes a second block with the same content. With a shared
        // pointer, the first owner to be destroyed would leave the other one dangling.
        CHECK(copy.variant.plVal != holder.value.variant.plVal);
        CHECK(*copy.variant.plVal == 42);

        // A type that has no by-reference form goes by value.
        CResultVar plain(f.ctx);
        plain.value.integer = 1;
        plain.value.flags = VF_INT;
        REQUIRE(plain.ToVariant(VT_INT | VT_BYREF));
        CHECK(plain.value.variant.vt == VT_INT);
    }
    // The scope above has ended, so the holder and the copy must each have released their block.
    CHECK(OwnByRefBlocks() == blocks);

    // This LONG belongs to the test and not to the bridge. SetVariant reads through the pointer
    // and keeps a plain VT_I4 of 9, so the holder does not depend on how long the LONG lives.
    LONG foreign = 9;
    VARIANT reference;
    VariantInit(&reference);
    reference.vt = VT_I4 | VT_BYREF;
    reference.plVal = &foreign;
    CResultVar holder(f.ctx);
    f.Hold(holder, reference);
    CHECK(holder.value.variant.vt == VT_I4);
    CHECK(holder.value.variant.lVal == 9);
}

TEST_CASE("an empty output argument holds nothing of what the holder held before") {
    Fixture f;
    CResultVar holder(f.ctx);
    REQUIRE(SetText(f.ctx, holder.value, "old"));
    REQUIRE(holder.ToVariant(VT_BSTR));
    // The old text has to be dropped before the out argument is set up: the callee gets a
    // reference to a null BSTR and may store its own there without freeing one first.
    REQUIRE(holder.InitOutVariant(VT_BSTR | VT_BYREF));
    CHECK(holder.value.variant.vt == (VT_BSTR | VT_BYREF));
    CHECK(*holder.value.variant.pbstrVal == nullptr);
}

TEST_CASE("odd VARIANTs from the other side give errors, never a crash") {
    Fixture f;
    // Each type is given without a payload: references and an array that lead nowhere, a
    // VT_VARIANT that is not by reference, and a type number that does not exist. VT_UINT is valid
    // in itself, but scripts have no type for it.
    for (const VARTYPE type : {VARTYPE(VT_I4 | VT_BYREF), VARTYPE(VT_VARIANT | VT_BYREF), VARTYPE(VT_BSTR | VT_BYREF),
                               VARTYPE(VT_DISPATCH | VT_BYREF), VARTYPE(VT_ARRAY | VT_I4), VARTYPE(VT_VARIANT),
                               VARTYPE(VT_UINT), VARTYPE(0x0FFF)}) {
        CAPTURE(type);
        VARIANT odd;
        VariantInit(&odd);
        odd.vt = type;
        CResultVar holder(f.ctx);
        // Refusing the VARIANT and accepting it are both allowed, but a refusal must leave an
        // error in the Context.
        if (!holder.SetVariant(odd)) {
            CHECK(f.ctx.Failed());
            f.ctx.ClearError();
            continue;
        }
        for (const ScriptType form : {ScriptType::Integer, ScriptType::Float, ScriptType::Narrow, ScriptType::Wide}) {
            ScopedCell copy(f.ctx);
            // The conversions change the value in place, so each form starts from a new copy of
            // what the holder has.
            REQUIRE(CopyValue(f.ctx, holder.value, copy));
            // The results are not checked, since a conversion may fail here; what counts is that
            // both calls return.
            ComVariantToType(f.ctx, static_cast<ValueFlags>(form), copy);
            ComVariantToScalar(f.ctx, copy);
            f.ctx.ClearError();
        }
        CHECK(ComVariantTypeName(holder.value.variant.vt).size() > 0);
    }

    // Built by hand, past SetVariant, which would have followed the reference. The pointer is
    // still null when ComVariantCopy meets it, and the copy has to fail with an error.
    Value given{};
    given.variant.vt = VT_I4 | VT_BYREF;
    given.flags = VF_VARIANT;
    Value copy{};
    CHECK_FALSE(ComVariantCopy(f.ctx, given, copy));
    CHECK(f.ctx.Failed());
}

TEST_CASE("a SAFEARRAY whose elements are narrower than its VARIANT says makes no buffer") {
    Fixture f;
    REQUIRE(f.host.Output("x = 0") == "");
    Value odd{};
    // The type word promises three elements of four bytes, 12 in all, but the array holds 3 bytes.
    // Sizing a copy by the type word would read far past its end.
    odd.variant.vt = VT_ARRAY | VT_I4;
    odd.variant.parray = SafeArrayCreateVector(VT_UI1, 0, 3);
    odd.flags = VF_VARIANT;
    REQUIRE(SetVarValue(f.ctx, "s", odd));
    // The script below still reads s, so SetVarValue must have given the variable an array of its
    // own.
    SafeArrayDestroy(odd.variant.parray);
    CHECK(f.host.Output("b = BinaryAllocArray(s)") == "error 1746");
}

TEST_CASE("SAFEARRAY elements: lower bounds, decimals and conversions that give another type") {
    Fixture f;
    // Three elements with lower bound 1, so the array's own indexes run from 1 to 3.
    SAFEARRAYBOUND bound{3, 1};
    SAFEARRAY* array = SafeArrayCreate(VT_DECIMAL, 1, &bound);
    REQUIRE(array);
    DECIMAL seven{};
    seven.Lo32 = 7;
    LONG index = 1;
    REQUIRE(SUCCEEDED(SafeArrayPutElement(array, &index, &seven)));
    VARIANT held;
    VariantInit(&held);
    held.vt = VT_ARRAY | VT_DECIMAL;
    held.parray = array;

    CResultVar element(f.ctx);
    // Script indexes start at 0 whatever the lower bound is: 0 stands for the array's index 1,
    // where the seven was put.
    const int32_t first[] = {0};
    REQUIRE(GetSafeArrayElement(f.ctx, held, first, element));
    CHECK(element.value.variant.vt == VT_DECIMAL);
    CHECK(element.value.variant.decVal.Lo32 == 7);
    // Script index 3 would be the array's index 4. Passed on without adding the lower bound, 3
    // would wrongly hit the last element.
    const int32_t beyond[] = {3};
    CHECK_FALSE(GetSafeArrayElement(f.ctx, held, beyond, element));
    CHECK(f.ctx.error.number == Error::SubscriptOutOfBounds);
    VariantClear(&held);

    f.ctx.ClearError();
    held.vt = VT_ARRAY | VT_DATE;
    held.parray = SafeArrayCreateVector(VT_DATE, 0, 1);
    CResultVar text(f.ctx);
    REQUIRE(SetText(f.ctx, text.value, "no date"));
    const int32_t zero[] = {0};
    // "no date" stays a BSTR when asked as a date, as the text case above shows. The element type
    // has to be compared after the conversion, or a string would be stored in the place of a date.
    CHECK_FALSE(PutSafeArrayElement(f.ctx, held, zero, text));
    CHECK(f.ctx.error.number == Error::ComTypeMismatch);
    VariantClear(&held);
}

TEST_CASE("array VARIANTs from the other side: elements wider than the type word says, and no SAFEARRAY at all") {
    TestHost host;
    REQUIRE(host.Output("x = 1\ny = 2") == "");
    Context& ctx = host.context();
    // Elements of 16 bytes, which the type word calls four-byte integers.
    VarEntry& wide = *FindVariable(ctx, "x");
    wide.variant.vt = VT_ARRAY | VT_I4;
    wide.variant.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    wide.flags = VF_VARIANT;
    // Reading and writing both compare the real element size with the type word, and stop before
    // an element is touched.
    CHECK(host.Output("z = x[0]") == "error 1257");
    CHECK(host.Output("x[1] = 5") == "error 1257");
    CHECK(host.Output("z = BinaryAllocArray(x)") == "error 1746");
    // Four-byte integers, which the type word calls BSTRs.
    VariantClear(&wide.variant);
    wide.variant.vt = VT_ARRAY | VT_BSTR;
    wide.variant.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    wide.flags = VF_VARIANT;
    // The sizes alone would not be enough here: an integer taken for a BSTR would be used as a
    // pointer.
    CHECK(host.Output("z = x[0]") == "error 1257");
    CHECK(host.Output("x[1] = \"t\"") == "error 1257");

    // An assignment makes the SAFEARRAY that is missing.
    VarEntry& none = *FindVariable(ctx, "y");
    none.variant.vt = VT_ARRAY | VT_I4;
    none.variant.parray = nullptr;
    none.flags = VF_VARIANT;
    // ArrInfo first reports 0 dimensions. Assigning to y[2] then creates just enough elements to
    // reach that index, three of them, so the second echo is 3, ARRAY|I4, 7 and 0 in a row.
    CHECK(host.Output("Echo(ArrInfo(y, 0))\ny[2] = 7\nEcho(ArrInfo(y, 1) : ObjectTypeGet(y) : y[2] : y[0])") ==
          "0|3ARRAY|I470");
}

TEST_CASE("a SAFEARRAY of decimals becomes cells of decimals, in storage order") {
    Fixture f;
    // The bounds are 3 elements from 1, then 2 from 0. A SAFEARRAY varies its first dimension
    // fastest and a script array its last, so the dimensions come out swapped, as 2 and 3, and the
    // cells can keep their order in memory.
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, 0}};
    CResultVar holder(f.ctx);
    holder.value.variant.vt = VT_ARRAY | VT_DECIMAL;
    holder.value.variant.parray = SafeArrayCreate(VT_DECIMAL, 2, bounds);
    holder.value.flags = VF_VARIANT;
    DECIMAL* data = nullptr;
    REQUIRE(SUCCEEDED(SafeArrayAccessData(holder.value.variant.parray, reinterpret_cast<void**>(&data))));
    // Element k in memory gets the value k + 10, so a cell that was moved shows up by its number.
    for (ULONG k = 0; k < 6; ++k) data[k] = DECIMAL{.Lo32 = k + 10};
    // The lock has to go before the conversion, because a locked SAFEARRAY cannot be destroyed.
    SafeArrayUnaccessData(holder.value.variant.parray);

    REQUIRE(holder.VariantToArray());
    REQUIRE(holder.value.flags == VF_ARRAY);
    const ArrayBlock& array = *holder.value.block;
    CHECK(array.dimensionCount == 2);
    CHECK(array.dims[0] == 2);
    CHECK(array.dims[1] == 3);
    for (uint32_t k = 0; k < 6; ++k) {
        // Cells keep decimals as VARIANTs. Copying a DECIMAL also overwrites the type word it
        // overlaps, so this check fails if the type is not set after the value.
        CHECK(array.cells[k].variant.vt == VT_DECIMAL);
        CHECK(array.cells[k].variant.decVal.Lo32 == k + 10);
    }
}

TEST_CASE("a host thread in the multithreaded apartment gets 1318 from every object built-in") {
    // S_OK, and not S_FALSE, shows that this thread had no apartment before, so the multithreaded
    // one is really in force.
    REQUIRE(CoInitializeEx(nullptr, COINIT_MULTITHREADED) == S_OK);
    {
        TestHost host;
        CHECK(host.Output("x = ObjectCreate(\"Scripting.Dictionary\")") == "error 1318");
        CHECK(host.Output("x = ObjectOpen(\"Scripting.Dictionary\")") == "error 1318");
    }
    CoUninitialize();
}

TEST_CASE("more than five dimensions are refused") {
    Fixture f;
    SAFEARRAYBOUND bounds[6] = {{1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}, {1, 0}};
    CResultVar holder(f.ctx);
    holder.value.variant.vt = VT_ARRAY | VT_I4;
    holder.value.variant.parray = SafeArrayCreate(VT_I4, 6, bounds);
    holder.value.flags = VF_VARIANT;
    // A result of 0 comes with an error for query 0 but without one for query -1, so the number
    // alone does not tell a refusal from an answer.
    CHECK(ComSafeArrayInfo(f.ctx, holder.value, 0) == 0);
    CHECK(f.ctx.error.number == Error::SafeArrayTooManyDimensions);
    f.ctx.ClearError();
    CHECK(ComSafeArrayInfo(f.ctx, holder.value, -1) == 0);
    CHECK_FALSE(f.ctx.Failed());
    CHECK_FALSE(holder.VariantToArray());
}

TEST_CASE("ArrInfo on a scalar VARIANT is no array") {
    Fixture f;
    CResultVar scalar(f.ctx);
    scalar.value.integer = 3;
    scalar.value.flags = VF_INT;
    REQUIRE(scalar.ToVariant(VT_I4));
    // The same pair of queries on a value that is no array: 0 raises ParameterNotArray, while -1
    // answers quietly and suits a caller that only wants to find out.
    CHECK(ComSafeArrayInfo(f.ctx, scalar.value, 0) == 0);
    CHECK(f.ctx.error.number == Error::ParameterNotArray);
    f.ctx.ClearError();
    CHECK(ComSafeArrayInfo(f.ctx, scalar.value, -1) == 0);
    CHECK_FALSE(f.ctx.Failed());
}

TEST_CASE("binary buffers go as texts, bytes and numbers by reference, and take back what the callee left") {
    Fixture f;
    const int32_t handle = BinaryAlloc(f.ctx, 10);
    BinarySlot& slot = *FindBuffer(f.ctx, handle);
    memcpy(slot.data, "abc", 3);
    slot.endOfData = 3;
    slot.oleType = 2;
    slot.oleDirection = 3;
    {
        CResultVar buffer(f.ctx);
        buffer.value.integer = handle;
        buffer.value.flags = VF_INT | VF_BINARY_HANDLE;
        REQUIRE(buffer.ToVariant(VT_EMPTY));
        REQUIRE(buffer.value.variant.vt == (VT_BSTR | VT_BYREF));
        BSTR& text = *buffer.value.variant.pbstrVal;
        // The text covers the whole buffer of 10 bytes, not just the 3 up to the end of data,
        // which gives the callee room to write.
        CHECK(SysStringLen(text) == 10);
        CHECK(std::wstring_view(text, 3) == L"abc");
        // Plays the callee of an in-out BSTR: it frees the string it was given and leaves a new
        // one in its place.
        SysFreeString(text);
        text = SysAllocString(L"fghij");
        // Writing back stores the new text in the buffer, moves its end of data to 5, and turns
        // the holder back into the plain handle.
        REQUIRE(buffer.BinaryWriteBack());
        CHECK(buffer.value.flags == (VF_INT | VF_BINARY_HANDLE));
    }
    CHECK(slot.endOfData == 5);
    CHECK(std::string_view(reinterpret_cast<char*>(slot.data), 5) == "fghij");

    const int32_t small = BinaryAlloc(f.ctx, 2);
    FindBuffer(f.ctx, small)->oleType = 6;
    FindBuffer(f.ctx, small)->oleDirection = 1;
    CResultVar number(f.ctx);
    number.value.integer = small;
    number.value.flags = VF_INT | VF_BINARY_HANDLE;
    // Two bytes are too few for a number of this oleType, so the conversion fails before it can
    // point the callee at them.
    CHECK_FALSE(number.ToVariant(VT_EMPTY));
    CHECK(f.ctx.error.number == Error::OleBufferTooSmall);

    f.ctx.ClearError();
    const int32_t untyped = BinaryAlloc(f.ctx, 8);
    FindBuffer(f.ctx, untyped)->endOfData = 5;
    CResultVar bytes(f.ctx);
    bytes.value.integer = untyped;
    bytes.value.flags = VF_INT | VF_BINARY_HANDLE;
    CHECK_FALSE(bytes.ToVariant(VT_I4));
    CHECK(f.ctx.error.number == Error::OleTypeNotSet);
    f.ctx.ClearError();
    // A byte array needs no oleType, unlike the VT_I4 asked for just before. Its length is the end
    // of data, 5, and not the allocated 8.
    REQUIRE(bytes.ToVariant(VT_ARRAY | VT_UI1));
    CHECK(bytes.value.variant.vt == (VT_ARRAY | VT_UI1));
    CHECK(bytes.value.variant.parray->rgsabound[0].cElements == 5);
}

TEST_CASE("an object in an array cell or a map entry reads as its IDispatch's address, as the object itself does") {
    TestHost host;
    REQUIRE(host.Output("d = ObjectCreate(\"Scripting.Dictionary\")") == "");
    const VarEntry* entry = FindVariable(host.context(), "d");
    REQUIRE(entry);
    // The variable's VARIANT carries the bridge's own record, and the real IDispatch is reached
    // through it.
    const auto* record = static_cast<const CComObjectAg*>(entry->variant.byref);
    REQUIRE(record->Dispatch());
    const std::string address = std::to_string(PointerToInt(record->Dispatch()));
    // The record's address, which the handle also carries, must not show through anywhere.
    REQUIRE(address != std::to_string(PointerToInt(record)));
    // Every way of turning the object into text is tried once: echo, list, joined cells, map
    // values, concatenation and file. The file's line ends become ";", which is why the expected
    // text ends with one.
    CHECK(host.Output("a = ArrDimension(2)\n"
                      "a[0] = d\n"
                      "a[1] = d\n"
                      "m = MapCreate()\n"
                      "m[\"k\"] = d\n"
                      "Echo(d)\n"
                      "Echo(ArrayItemize(a, \",\"))\n"
                      "Echo(ArrayToStr(a))\n"
                      "Echo(MapValuesGet(m, 2, \",\"))\n"
                      "Echo(StrCat(a[0], \"/\", m[\"k\"]))\n"
                      "ArrayFilePut(\"cells.txt\", a)\n"
                      "Echo(StrReplace(FileGet(\"cells.txt\"), @CRLF, \";\"))\n") ==
          address + "|" + address + "," + address + "|" + address + address + "|" + address + "|" + address + "/" +
              address + "|" + address + ";" + address + ";");
}

TEST_CASE("no object outlives the script that made it") {
    // Other cases may have left objects or blocks alive, so the test compares with the counts from
    // before.
    const int32_t before = CComObjectAg::live;
    const size_t blocks = OwnByRefBlocks();
    {
        TestHost host;
        // Spreads references over a second variable, an array cell, a SAFEARRAY copy and nested
        // by-reference values. Only one is closed by hand; the end of the host has to release the
        // rest.
        CHECK(host.Output("d = ObjectCreate(\"Scripting.Dictionary\")\n"
                          "e = d\n"
                          "a = ArrDimension(2)\n"
                          "a[1] = ObjectCreate(\"Scripting.FileSystemObject\")\n"
                          "s = ObjectType(\"ARRAY|VARIANT\", a)\n"
                          "r = ObjectType(\"BYREF|BSTR\", \"text\")\n"
                          "v = ObjectType(\"BYREF|VARIANT\", r)\n"
                          "x = ObjectClose(e)\n"
                          "echo(IntControl(77, 60, 0, 0, 0))\n") == "2");
    }
    CHECK(CComObjectAg::live == before);
    CHECK(OwnByRefBlocks() == blocks);
}

}  // namespace
}  // namespace tav
