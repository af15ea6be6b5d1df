// SendMenusToEx against the command bars of a stand-in automation server that this process registers as running:
// CommandBars.ActiveMenuBar.Controls.Item("File").CommandBar.Controls.Item("Open").Execute().
#include "base/com_object.h"
#include "tests/support/test_host.h"

#include <map>

namespace tav::test {
namespace {

// {6A1D3F52-93C4-4B7E-9E2B-2C7A4D0B1E11}
constexpr CLSID kServerClass = {0x6a1d3f52, 0x93c4, 0x4b7e, {0x9e, 0x2b, 0x2c, 0x7a, 0x4d, 0x0b, 0x1e, 0x11}};
constexpr wchar_t kServerClassText[] = L"{6A1D3F52-93C4-4B7E-9E2B-2C7A4D0B1E11}";
constexpr const wchar_t* kMembers[] = {L"CommandBars", L"ActiveMenuBar", L"Controls",
                                       L"Item",        L"CommandBar",    L"Execute"};
enum Member : DISPID { kCommandBars = 1, kActiveMenuBar, kControls, kItem, kCommandBar, kExecute };

std::wstring g_executed;

// One object of the tree; it lives as long as the test and ignores its reference count.
struct Node : ComObject<ComLifetime::Counted, IDispatch> {
    std::wstring name;
    std::map<DISPID, Node*> properties;
    std::map<std::wstring, Node*> items;

    explicit Node(std::wstring name) : name(std::move(name)) {}

    void* Find(REFIID iid) override {
        return iid == IID_IUnknown || iid == IID_IDispatch ? static_cast<IDispatch*>(this) : nullptr;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override { return *count = 0, S_OK; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT, LCID, DISPID* ids) override {
        for (size_t i = 0; i < std::size(kMembers); ++i) {
            if (std::wstring_view(names[0]) == kMembers[i]) return ids[0] = static_cast<DISPID>(i + 1), S_OK;
        }
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD kind, DISPPARAMS* parameters, VARIANT* result,
                                     EXCEPINFO*, UINT*) override {
        if (id == kExecute) {
            if (kind != DISPATCH_METHOD) return DISP_E_MEMBERNOTFOUND;
            g_executed += L"[" + name + L"]";
            return S_OK;
        }
        Node* found = nullptr;
        if (id == kItem) {
            if (parameters->cArgs != 1 || parameters->rgvarg[0].vt != VT_BSTR) return DISP_E_BADPARAMCOUNT;
            const auto item = items.find(parameters->rgvarg[0].bstrVal);
            if (item != items.end()) found = item->second;
        } else if (const auto property = properties.find(id); property != properties.end()) {
            found = property->second;
        }
        if (!found) return DISP_E_MEMBERNOTFOUND;
        result->vt = VT_DISPATCH;
        result->pdispVal = found;
        return S_OK;
    }
};

struct Server {
    Node application{L"application"}, bars{L"bars"}, menuBar{L"menu bar"}, menuControls{L"menu controls"};
    Node file{L"File"}, fileBar{L"file bar"}, fileControls{L"file controls"}, open{L"Open"}, exit{L"Exit"};
    DWORD cookie = 0;

    Server() {
        application.properties[kCommandBars] = &bars;
        bars.properties[kActiveMenuBar] = &menuBar;
        menuBar.properties[kControls] = &menuControls;
        menuControls.items[L"File"] = &file;
        file.properties[kCommandBar] = &fileBar;
        fileBar.properties[kControls] = &fileControls;
        fileControls.items[L"Open"] = &open;
        fileControls.items[L"Exit"] = &exit;
        CoInitialize(nullptr);
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Tav.TestBars\\CLSID", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kServerClassText),
                       sizeof kServerClassText);
        RegCloseKey(key);
        REQUIRE(SUCCEEDED(RegisterActiveObject(&application, kServerClass, ACTIVEOBJECT_STRONG, &cookie)));
        g_executed.clear();
    }
    ~Server() {
        RevokeActiveObject(cookie, nullptr);
        RegDeleteTreeW(HKEY_CLASSES_ROOT, L"Tav.TestBars");
        CoUninitialize();
    }
};

TEST_CASE("SendMenusToEx runs a control of the command bars of a running server") {
    Server server;
    TestHost host;
    CHECK(host.Output("Echo(SendMenusToEx(\"\", \" File |\tOpen \", \"Tav.TestBars\", 1, 0))") == "1");
    CHECK(g_executed == L"[Open]");
    CHECK(host.Output("Echo(SendMenusToEx(\"\", \"File\", \"Tav.TestBars\", 1, 0))") == "1");
    CHECK(g_executed == L"[Open][File]");
    CHECK(host.Output("SendMenusToEx(\"\", \"File|Close\", \"Tav.TestBars\", 1, 0)") == "error 1316");
    CHECK(host.Output("SendMenusToEx(\"\", \"Edit|Open\", \"Tav.TestBars\", 1, 0)") == "error 1316");
    CHECK(host.Output("SendMenusToEx(\"\", \"\", \"Tav.TestBars\", 1, 0)") == "error 1316");
    CHECK(host.Output("SendMenusToEx(\"\", \"File|Open\", \"\", 1, 0)") == "error 1316");
    CHECK(g_executed == L"[Open][File]");
}

}  // namespace
}  // namespace tav::test
