// Registry values that no built-in writes: big-endian DWORDs, and data shorter or less terminated than its type says.
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

constexpr wchar_t kKey[] = L"Software\\TavValuesTest";

void SetRaw(HKEY key, const wchar_t* name, DWORD type, std::string_view bytes) {
    REQUIRE(RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())) == ERROR_SUCCESS);
}

TEST_CASE("values are read by the size that the registry gives") {
    HKEY key = nullptr;
    REQUIRE(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) ==
            ERROR_SUCCESS);
    SetRaw(key, L"big", REG_DWORD_BIG_ENDIAN, std::string("\0\0\x01\x02", 4));
    SetRaw(key, L"short", REG_DWORD, std::string("\x01\x02", 2));
    SetRaw(key, L"open", REG_SZ, std::string("a\0b\0c\0", 6));
    SetRaw(key, L"empty", REG_EXPAND_SZ, "");
    SetRaw(key, L"list", REG_MULTI_SZ, std::string("a\0\0\0\0\0b\0", 8));
    RegCloseKey(key);

    TestHost host;
    const std::string open = "k = RegOpenKey(@regcurrent, \"Software\\TavValuesTest\")\n";
    CHECK(host.Output(open + "Echo(RegQueryDword(k, \"[big]\"))\nEcho(RegQueryValue(k, \"[big]\"))\n"
                             "Echo(RegQueryDword(k, \"[big]\", 1))") == "258|258|102");
    CHECK(host.Output(open + "Echo(RegQueryDword(k, \"[short]\"))") == "error 1233");
    CHECK(host.Output(open + "Echo(RegQueryValue(k, \"[open]\"))") == "abc");
    CHECK(host.Output(open + "Echo(\"<\" : RegQueryExpSz(k, \"[empty]\") : RegQueryStr(k, \"[empty]\") : \">\")") ==
          "<>");
    CHECK(host.Output(open + "Echo(RegQueryMulSz(k, \"[list]\", \",\"))") == "a,,b");
    RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
}

}  // namespace
}  // namespace tav::test
