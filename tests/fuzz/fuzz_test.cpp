// A seeded fuzz driver: mutated scripts, hostile calls of the built-ins that leave the system alone, mutated files
// of every format the interpreter reads, and damaged dialogs of the three template generations, after each of
// which no window of the thread may be left. Each input is made from the seed and its own index, so one that
// fails is made again by running only it (what earlier inputs left in the context, such as variables, is not):
//
//   TAV_FUZZ_SEED=7 TAV_FUZZ_FIRST=123456 TAV_FUZZ_COUNT=1 unit_tests --source-file=*tests/fuzz/fuzz_test.cpp
//
// Without these, CI runs a short slice of seed 1. tools/fuzz runs long campaigns in parallel processes.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "engine/keywords.h"
#include "tests/fuzz/dialog_inputs.h"
#include "tests/fuzz/mutation.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

// Built-ins that reach outside the scratch folder or the process (windows, the registry, other programs, the
// clipboard, devices, files they would change), wait for a person, or read and write raw memory.
bool Denied(std::string_view name) {
    static constexpr std::string_view kPrefixes[] = {
        "app",    "ask",      "binaryclip", "binarywrite",  "button",     "clip",      "computernameset",
        "dde",    "debug",    "dialog",     "dirattrset",   "dll",        "envir",     "file",
        "icon",   "ini",      "install",    "intcontrol",   "key",        "mouse",     "net",
        "object", "pipe",     "play",       "print",        "reg",        "run",       "send",
        "shell",  "shortcut", "snapshot",   "sound",        "terminate",  "timedelay", "timewait",
        "uac",    "wait",     "win",        "arrayfileput", "mapfileput",
    };
    // ItemSelect waits for a person; DirSize and DirInfoToArray walk a whole disk when they are given its root.
    static constexpr std::string_view kNames[] = {
        "addextender", "call",         "chrsetcodepage", "createobject", "delay",      "dirchange",
        "dirmake",     "dirremove",    "dirrename",      "display",      "endsession", "errorevent",
        "exclusive",   "getobject",    "ignoreinput",    "iskeydown",    "logdisk",    "message",
        "pause",       "sysparaminfo", "textbox",        "textboxsort",  "textselect", "wallpaper",
        "yields",      "diskscan",     "findwindow",     "itemselect",   "dirsize",    "dirinfotoarray",
    };
    // Of the file functions, those that only read.
    static constexpr std::string_view kReaders[] = {
        "filebasename", "fileexist",     "fileextension", "filefullname", "fileget",       "filegetw",
        "fileitemize",  "fileitempath",  "filelocate",    "filemapname",  "filenameeval1", "filenameeval2",
        "filepath",     "fileroot",      "filesize",      "filesizeex",   "fileattrget",   "fileattrgetex",
        "filetimeget",  "filetimegetex", "filetimecode",  "fileymdhms",   "filecompare",   "fileinfotoarray",
        "filedigest",   "iniitemizepvt", "inireadpvt",    "iconinfo",     "arrayfileget",  "arrayfilegetcsv",
    };
    if (std::ranges::find(kReaders, name) != std::end(kReaders)) return false;
    if (std::ranges::find(kNames, name) != std::end(kNames)) return true;
    return std::ranges::any_of(kPrefixes, [&](std::string_view prefix) { return name.starts_with(prefix); });
}

std::vector<const KeywordRow*> Functions(bool denied) {
    std::vector<const KeywordRow*> rows;
    for (const KeywordRow& row : KeywordTable()) {
        const std::string_view name = NameOf(row);
        if ((row.kind & ~KW_DISABLED) == KW_FUNCTION && !name.starts_with('?') && Denied(name) == denied) {
            rows.push_back(&row);
        }
    }
    return rows;
}

constexpr std::string_view kScripts[] = {
    "a = 'one two three'\nb = StrSub(a, 5, 3)\nc = StrReplace(a, ' ', '|')\nn = ItemCount(c, '|')\n"
    "For i = 1 To n\n  x = ItemExtract(i, c, '|')\nNext\nEcho(b : n)",
    "m = MapCreate()\nm['k'] = 1\nm['j'] = 'two'\nk = MapKeysGet(m, @TAB)\nIf MapKeyExist(m, 'k') Then m['k'] += 1\n"
    "Echo(ItemCount(k, @TAB) : m['k'])",
    "#DefineFunction F(n)\nIf n < 2 Then Return n\nReturn F(n - 1) + F(n - 2)\n#EndFunction\nEcho(F(12))",
    "a = ArrDimension(4, 3)\nArrInitialize(a, 7)\na[1, 2] = 'z'\nArrayRedim(a, 6, 3)\ns = ArrayToStr(ArrayItemize(a))\n"
    "Echo(ArrInfo(a, 1) : s)",
    "i = 0\nWhile i < 50\n  i += 1\n  If i mod 7 == 0 Then Continue\n  Switch i mod 3\n    Case 0\n      x = i * 2.5\n"
    "      Break\n    Case 1\n      x = StrCat(i, 'x')\n      Break\n  EndSwitch\nEndWhile\nEcho(i)",
    "b = BinaryAlloc(100)\nBinaryPokeStr(b, 0, 'hello, world')\nBinaryEodSet(b, 12)\nn = BinaryIndex(b, 0, ',', "
    "@FWDSCAN)\n"
    "t = BinaryPeekStr(b, 0, n)\nBinaryFree(b)\nEcho(t)",
    "x = 1\nGoSub more\nEcho(x)\nExit\n:more\nx = x << 3\nReturn",
    "t = TimeYmdHms()\nu = TimeAdd(t, '0:0:1:0:0:0')\nd = TimeDiffDays(u, t)\nEcho(d)",
    "ErrorMode(@OFF)\nx = 1 / 0\nErrorMode(@CANCEL)\nEcho(LastError())",
    "s = StrFill('ab', 300)\nFor i = 1 To 20\n  s = StrCat(s, s)\n  If StrLen(s) > 100000 Then "
    "Break\nNext\nEcho(StrLen(s))",
};

// Answers the windows of the dialogs that are not ended by a procedure, from a thread timer that ticks while the
// script waits in the dialog's loop: first OK (the values are collected), then Cancel or Close, and at last the
// window is destroyed from outside, as a host going away would.
struct DialogCloser {
    // Slower than the pause the interpreter's message pump makes after each message, or the pump would never
    // find the queue empty.
    static constexpr UINT kPeriod = 50;
    static inline std::map<HWND, int> ticks;

    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        for (const auto& [window, className] : ThreadWindows()) {
            if (!IsDialogClass(className)) continue;
            const bool modern = className == L"tm0wcdl3";
            const int tick = ++ticks[window];
            if (tick >= 3) {
                DestroyWindow(window);
            } else if (modern) {
                PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            } else {
                PostMessageW(window, WM_COMMAND, tick == 1 ? IDOK : IDCANCEL, 0);
            }
        }
    }

    using Windows = std::vector<std::pair<HWND, std::wstring>>;

    // The system makes these for the thread with its first window, and keeps them.
    static bool IsInputMethod(std::wstring_view name) { return name == L"IME" || name == L"MSCTFIME UI"; }

    static bool IsDialogClass(std::wstring_view name) {
        return name == L"tm0wcdl3" || name == L"tm0wcdl2" || name == L"tm9wcdlg";
    }

    // The dialogs are kept off the screen, where Wine does not map them: it waits two seconds for a window
    // manager to take back every top-level window that it had mapped, and there is none. A subclass made as the
    // window is created moves every position the window is given out of sight.
    static inline std::map<HWND, WNDPROC> original;

    static LRESULT CALLBACK OffScreen(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        const WNDPROC next = original[window];
        if (message == WM_WINDOWPOSCHANGING) {
            auto& position = *reinterpret_cast<WINDOWPOS*>(lParam);
            position.flags &= ~SWP_NOMOVE;
            position.x = position.y = -20000;
        } else if (message == WM_NCDESTROY) {
            original.erase(window);
        }
        return IsWindowUnicode(window) ? CallWindowProcW(next, window, message, wParam, lParam)
                                       : CallWindowProcA(next, window, message, wParam, lParam);
    }

    static LRESULT CALLBACK Hide(int code, WPARAM wParam, LPARAM lParam) {
        const auto window = reinterpret_cast<HWND>(wParam);
        wchar_t name[64] = L"";
        if (code == HCBT_CREATEWND && GetClassNameW(window, name, 64) && IsDialogClass(name)) {
            const auto subclass = reinterpret_cast<LONG_PTR>(&OffScreen);
            original[window] =
                reinterpret_cast<WNDPROC>(IsWindowUnicode(window) ? SetWindowLongPtrW(window, GWLP_WNDPROC, subclass)
                                                                  : SetWindowLongPtrA(window, GWLP_WNDPROC, subclass));
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    static BOOL CALLBACK Collect(HWND window, LPARAM list) {
        wchar_t name[64] = L"";
        GetClassNameW(window, name, 64);
        reinterpret_cast<Windows*>(list)->emplace_back(window, name);
        return TRUE;
    }

    static Windows ThreadWindows() {
        Windows found;
        EnumThreadWindows(GetCurrentThreadId(), Collect, reinterpret_cast<LPARAM>(&found));
        return found;
    }
};

enum class Outcome { Ended, Stopped };

// A script or menu file encoded with a code asks a person for the code; a blank in front keeps it plain text.
std::string WithoutCodeMark(std::string text) {
    if (text.starts_with('\2')) text.insert(0, 1, ' ');
    return text;
}

// One interpreter and a scratch folder; an input that runs too long is stopped as a host would stop it.
class Fuzzer : Pinned {
public:
    explicit Fuzzer(uint32_t seed) : seed_(seed) {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        scratch_ = std::wstring(temp) + L"tav-fuzz-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(scratch_.c_str(), nullptr);
        GetCurrentDirectoryW(MAX_PATH, temp);
        home_ = temp;
        REQUIRE(SetCurrentDirectoryW(scratch_.c_str()));
        WriteTestFile("seed.txt", "line one\r\nline two\r\n");
        WriteTestFile("seed.csv", "a,b,c\r\n1,\"2,3\",4\r\n");
        host_.emplace();
        MakeZip();
        Switch(false);
        for (const auto& entry : DialogCloser::ThreadWindows()) baseline.insert(entry.first);
        watch_ = CreateThread(nullptr, 0, &Fuzzer::Watch, this, 0, nullptr);
    }
    ~Fuzzer() {
        quit_ = true;
        WaitForSingleObject(watch_, INFINITE);
        CloseHandle(watch_);
        Switch(true);
        host_.reset();
        SetCurrentDirectoryW(home_.c_str());
        Remove(scratch_);
    }

    // Runs a script, timed by the watch.
    void Script(std::string bytes) {
        bytes = WithoutCodeMark(std::move(bytes));
        started_ = GetTickCount();
        ++serial_;
        running_ = true;
        host_->Output(bytes);
        running_ = false;
        if (stopped_.exchange(false)) ++stops;
    }

    TestHost& host() { return *host_; }
    int stops = 0;
    std::map<std::string, DWORD> spent;

    static inline Fuzzer* active = nullptr;
    const uint32_t seed_;
    uint32_t current_ = 0;
    const char* currentKind_ = "";
    std::string last_;

    void Keep(std::string text) { last_ = std::move(text); }
    void ReturnToScratch() { SetCurrentDirectoryW(scratch_.c_str()); }
    // The windows the thread had before the first input.
    std::set<HWND> baseline;

    // Switches the denied built-ins off (or on again) through the host's request.
    void Switch(bool enable) {
        std::string names;
        for (const KeywordRow* row : Functions(true)) names.append(NameOf(*row)).append("|");
        CHECK(host_->Service(kServiceEnableBuiltins, names.c_str(), "|", enable) == 1);
    }

private:
    static DWORD WINAPI Watch(void* self) {
        auto& fuzzer = *static_cast<Fuzzer*>(self);
        constexpr DWORD kLimit = 1500, kGrace = 10000;
        bool asked = false;
        for (uint32_t watched = 0; !fuzzer.quit_;) {
            Sleep(50);
            // Each script is asked to stop once, even when the one before it ended between two looks.
            if (!fuzzer.running_ || std::exchange(watched, fuzzer.serial_) != fuzzer.serial_) {
                asked = false;
                continue;
            }
            const DWORD ran = GetTickCount() - fuzzer.started_;
            if (ran > kLimit && !asked) {
                // A script's own endless loop ends when the host asks; a built-in that hangs does not.
                RunState& run = fuzzer.host_->context().run;
                run.abortFlag = run.reportAbort = true;
                fuzzer.stopped_ = asked = true;
            } else if (ran > kLimit + kGrace) {
                std::fprintf(stderr, "hang: seed %u input %u (%s)\n%s\n", fuzzer.seed_, fuzzer.current_,
                             fuzzer.currentKind_, fuzzer.last_.c_str());
                std::fflush(stderr);
                TerminateProcess(GetCurrentProcess(), 3);
            }
        }
        return 0;
    }

    void MakeZip() {
        WriteTestFile("a.txt", "alpha alpha alpha alpha\r\n");
        WriteTestFile("b.txt", std::string(3000, 'b'));
        host_->Output("AddExtender('tavzip.dll')\nzZipFiles('', 'seed.zip', 'a.txt|b.txt', '')");
        std::ifstream in("seed.zip", std::ios::binary);
        zip_.assign(std::istreambuf_iterator<char>(in), {});
        CHECK(zip_.size() > 100);
    }

    static void Remove(const std::wstring& folder) {
        WIN32_FIND_DATAW found;
        const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring path = folder + L"\\" + name;
                if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    Remove(path);
                } else {
                    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(path.c_str());
                }
            } while (FindNextFileW(find, &found));
            FindClose(find);
        }
        RemoveDirectoryW(folder.c_str());
    }

public:
    std::string zip_;

private:
    std::wstring scratch_, home_;
    std::optional<TestHost> host_;
    HANDLE watch_ = nullptr;
    std::atomic<bool> quit_ = false, running_ = false, stopped_ = false;
    std::atomic<DWORD> started_ = 0;
    std::atomic<uint32_t> serial_ = 0;
};

void RunKept(Fuzzer& f, std::string script) {
    f.Keep(script);
    f.Script(script);
}

// The prelude opens and closes a file for its stale handle; nothing else in these inputs names the two. A list
// of names to switch is in the keyword table's order.
constexpr char kPreludeBuiltins[] = "fileclose|fileopen";

void MutatedScript(Fuzzer& f, Rng& rng) {
    std::string script = Pick(rng, kScripts);
    if (Below(rng, 4) == 0) script += "\n" + Pick(rng, kScripts);
    RunKept(f, Mutate(rng, script));
}

void HostileCall(Fuzzer& f, Rng& rng) {
    static const auto rows = Functions(false);
    const KeywordRow& row = *rows[Below(rng, static_cast<int>(rows.size()))];
    const int most = row.required + row.optional;
    const int count = std::max(0, row.required - 1 + Below(rng, most - row.required + 3));
    std::string call = std::string(NameOf(row)) + "(";
    for (int i = 0; i < count; ++i) call += (i ? ", " : "") + Pick(rng, kHostile);
    f.host().Service(kServiceEnableBuiltins, kPreludeBuiltins, "|", 1);
    RunKept(f, std::string(kPrelude) + "r = " + call + ")\nr2 = " + call + ")\n");
    f.host().Service(kServiceEnableBuiltins, kPreludeBuiltins, "|", 0);
}

// A file of `seed`, mutated, written to `name` and read by `script`.
void MutatedFile(Fuzzer& f, Rng& rng, const char* name, std::string_view seed, std::string_view script) {
    const std::string bytes = Mutate(rng, std::string(seed));
    WriteTestFile(name, bytes);
    f.Keep(std::string(name) + ": " + bytes);
    f.Script(std::string(script));
}

void Csv(Fuzzer& f, Rng& rng) {
    MutatedFile(f, rng, "f.csv", "name,size,\"note, with comma\"\r\n\"a\"\"b\",12,x\r\n,,\r\n3,\"multi\r\nline\",z\r\n",
                "ErrorMode(@OFF)\na = ArrayFileGetCsv('f.csv', 0)\nm = MapFileGetCsv('f.csv')\n"
                "l = FileGet('f.csv')\nn = ItemCountCsv(l, 0, ',')\nx = ItemExtractCsv(1, l, 0, ',')");
}

void Icon(Fuzzer& f, Rng& rng) {
    static const std::string seed = [] {
        // One 16x16 32-bit icon: the directory, its one entry and a BITMAPINFOHEADER with pixels and mask.
        std::string bytes("\0\0\1\0\1\0\x10\x10\0\0\1\0\x20\0", 14);
        const uint32_t size = 40 + 16 * 16 * 4 + 16 * 4, offset = 22;
        bytes.append(reinterpret_cast<const char*>(&size), 4).append(reinterpret_cast<const char*>(&offset), 4);
        const int32_t header[] = {40, 16, 32, 0x200001, 0, 0, 0, 0, 0, 0};
        bytes.append(reinterpret_cast<const char*>(header), 40);
        bytes.append(16 * 16 * 4 + 16 * 4, '\x7f');
        return bytes;
    }();
    MutatedFile(f, rng, "f.ico", seed, "a = IconInfo('f.ico', 1)\nb = IconInfo('f.ico', 0)");
}

void Menu(Fuzzer& f, Rng& rng) {
    const std::string text = WithoutCodeMark(Mutate(
        rng, Pick(rng, std::initializer_list<std::string_view>{
                           "&File\n  &Open\tCtrl+O\n    x = 1\n  _Sub\n    &Deep\n      Echo('d')\n  &Quit\n    Exit\n"
                           "&Help\n  About ; note\n    Echo(2)\n",
                           "A\\\n B | C\n  x = 'y'\n@ 1\n\tEcho(1)\n[Hot ^F2]\n  y = 2\n"})));
    WriteTestFile("f.mnu", text);
    f.Keep("menu: " + text);
    MenuFileRecord file{};
    HotKeyTable keys{};
    strcpy(file.path, "f.mnu");
    constexpr int32_t kFirst = 101;
    const HMENU menu = LoadStandardMenu(f.host().state(), nullptr, kFirst, 999, &file, "Menus", &keys, kNewPopupMenu);
    for (int32_t id = kFirst; id < kFirst + 12; ++id) {
        const HGLOBAL block = ParseStandardMenu(f.host().state(), nullptr, id, 0, kFirst, 0, &file, "Menus");
        if (block && block != INVALID_HANDLE_VALUE) GlobalFree(block);
    }
    if (menu) DestroyMenu(menu);
}

void Encoded(Fuzzer& f, Rng& rng) {
    std::string text = " " + Pick(rng, kScripts);
    f.host().Service(kServiceEncodeScript, text.data());
    RunKept(f, Mutate(rng, text));
}

void DllStruct(Fuzzer& f, Rng& rng) {
    const std::string description =
        Mutate(rng, Pick(rng, std::initializer_list<std::string_view>{
                                  "char:c double:d", "byte:b word:w short:sh int:i hwnd:h int64:q float:f",
                                  "char:name[4] long:v[3] wchar:w[2]", "struct{int:a int:b}:s[2] char:c"}));
    std::string quoted;
    for (const char c : description) quoted += c == '\'' ? std::string("''") : std::string(1, c);
    f.host().Service(kServiceEnableBuiltins, "dllstructalloc|dllstructfree", "|", 1);
    RunKept(f, "s = DllStructAlloc('" + quoted + "')\nDllStructFree(s)");
    f.host().Service(kServiceEnableBuiltins, "dllstructalloc|dllstructfree", "|", 0);
}

void Zip(Fuzzer& f, Rng& rng) {
    f.host().Service(kServiceEnableBuiltins, "addextender", "|", 1);
    ScopeExit off([&] { f.host().Service(kServiceEnableBuiltins, "addextender", "|", 0); });
    MutatedFile(f, rng, "f.zip", f.zip_,
                "AddExtender('tavzip.dll')\nzUnZipFiles('o', 'f.zip', '*.*', '', 'out')\n"
                "zUnZipFiles('o', 'f.zip', 'b.txt', 'secret', 'out')");
}

constexpr char kDialogBuiltins[] =
    "dialog|dialogbox|dialogcontrolget|dialogcontrolset|dialogcontrolstate|dialogobject|dialogprocoptions";

void RunDialogInput(Fuzzer& f, const DialogInput& input) {
    for (const auto& [name, bytes] : input.files) WriteTestFile(name.c_str(), bytes);
    f.Keep(input.shown);
    f.host().Service(kServiceEnableBuiltins, kDialogBuiltins, "|", 1);
    f.host().Service(kServiceEnableBuiltins, kPreludeBuiltins, "|", 1);
    DialogCloser::ticks.clear();
    const UINT_PTR timer = SetTimer(nullptr, 0, DialogCloser::kPeriod, DialogCloser::Tick);
    const HHOOK hook = SetWindowsHookExW(WH_CBT, DialogCloser::Hide, nullptr, GetCurrentThreadId());
    f.Script(input.script);
    UnhookWindowsHookEx(hook);
    KillTimer(nullptr, timer);
    f.host().Service(kServiceEnableBuiltins, kDialogBuiltins, "|", 0);
    f.host().Service(kServiceEnableBuiltins, kPreludeBuiltins, "|", 0);
    // A file list makes the folder it lists the current one.
    f.ReturnToScratch();
}

void Dialog6(Fuzzer& f, Rng& rng) { RunDialogInput(f, Dialog6Input(rng)); }
void Template5(Fuzzer& f, Rng& rng) { RunDialogInput(f, Template5Input(rng)); }
void Form(Fuzzer& f, Rng& rng) { RunDialogInput(f, FormInput(rng)); }

// COM objects get rows of their own here.
struct Kind {
    const char* name;
    void (*make)(Fuzzer&, Rng&);
};
constexpr Kind kKinds[] = {
    {"script", MutatedScript},
    {"script", MutatedScript},
    {"call", HostileCall},
    {"call", HostileCall},
    {"call", HostileCall},
    {"csv", Csv},
    {"icon", Icon},
    {"menu", Menu},
    {"encoded", Encoded},
    {"dllstruct", DllStruct},
    {"zip", Zip},
    {"dialog", Dialog6},
    {"dialog", Dialog6},
    {"template5", Template5},
    {"form", Form},
};

// Windows of the thread that an input left behind: every dialog must be gone when its built-in returns.
void CheckNoWindowLeft(Fuzzer& f) {
    for (const auto& [window, className] : DialogCloser::ThreadWindows()) {
        if (f.baseline.contains(window) || DialogCloser::IsInputMethod(className)) continue;
        std::fprintf(stderr, "window left (class %ls): seed %u input %u (%s)\n%s\n", className.c_str(), f.seed_,
                     f.current_, f.currentKind_, f.last_.c_str());
        std::fflush(stderr);
        FAIL_CHECK("a window was left by input " << f.current_);
        DestroyWindow(window);
    }
}

void RunInput(Fuzzer& f, uint32_t index) {
    Rng rng(f.seed_ * 0x9E3779B9u ^ index);
    const Kind& kind = kKinds[Below(rng, static_cast<int>(std::size(kKinds)))];
    f.current_ = index;
    f.currentKind_ = kind.name;
    const DWORD began = GetTickCount();
    kind.make(f, rng);
    f.spent[kind.name] += GetTickCount() - began;
    CheckNoWindowLeft(f);
}

uint32_t Setting(const char* name, uint32_t otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : otherwise;
}

LONG WINAPI ReportFault(EXCEPTION_POINTERS* fault) {
    if (Fuzzer* f = Fuzzer::active) {
        std::fprintf(stderr, "fault %08lx at %p: input %u (%s)\n%s\n", fault->ExceptionRecord->ExceptionCode,
                     fault->ExceptionRecord->ExceptionAddress, f->current_, f->currentKind_, f->last_.c_str());
        std::fflush(stderr);
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST_CASE("hostile scripts, calls and files end in a result or a numbered error") {
    const uint32_t seed = Setting("TAV_FUZZ_SEED", 1);
    const uint32_t first = Setting("TAV_FUZZ_FIRST", 0);
    const uint32_t count = Setting("TAV_FUZZ_COUNT", 400);
    Fuzzer fuzzer(seed);
    Fuzzer::active = &fuzzer;
    const auto previous = SetUnhandledExceptionFilter(ReportFault);
    const DWORD began = GetTickCount();
    for (uint32_t index = first; index < first + count; ++index) {
        RunInput(fuzzer, index);
        if (index % 256 == 0) REQUIRE(HeapValidate(GetProcessHeap(), 0, nullptr));
    }
    REQUIRE(HeapValidate(GetProcessHeap(), 0, nullptr));
    SetUnhandledExceptionFilter(previous);
    Fuzzer::active = nullptr;
    if (count >= 500) {
        std::fprintf(stderr, "seed %u: %u inputs from %u in %lu ms, %d stopped as endless\n", seed, count, first,
                     GetTickCount() - began, fuzzer.stops);
        for (const auto& [kind, ms] : fuzzer.spent) std::fprintf(stderr, "  %s %lu ms\n", kind.c_str(), ms);
    }
}

// Inputs that the driver found to break the process, each cut down to what did it.
TEST_CASE("what the driver found ends in a numbered error") {
    TestHost host;
    WriteTestFile("wide.bmp",
                  std::string("BM\x66\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\0\0\x04\x2a\x04\0\0\0\x01\0\x18\0", 30) +
                      std::string(70, '\0'));
    const struct {
        const char* script;
        const char* output;
    } cases[] = {
        // A file name longer than the profile functions take overran a buffer of the system's.
        {"Echo(IniItemizePvt('', StrFill('x', 70000)))", "error 1433"},
        {"Echo(IniReadPvt('s', 'k', 'd', StrFill('x', 70000)))", "error 1433"},
        // The height of a 4.0 template, in pixels, overflowed.
        {"LFormat = 'TMDLGEDT,4.0'\nLx = 1\nLy = 1\nLwidth = 10\nLheight = '169999999999999060'\n"
         "LNumControls = 1\nL01 = '1,1,1,1,NOSUCH'\nDialog('L')",
         "error 3223"},
        // A bitmap 700 million pixels wide in 100 bytes crashed the system's loader.
        {"BFormat = 'TMDLGEDT,6.2'\nBWidth = 10\nBHeight = 10\nBBackground = 'wide.bmp'\nBNumControls = 0\n"
         "Dialog('B')",
         "error 3945"},
    };
    for (const auto& [script, output] : cases) {
        CAPTURE(script);
        CHECK(host.Output(script) == output);
    }
}

// Found by the driver: a dialog that ended during its initialisation was refused as a window, and the system tore
// it down without telling its controls, so a date picker kept its calendar pop-up.
TEST_CASE("a dialog that ends during its initialisation leaves no window of its controls") {
    TestHost host;
    const auto count = [] {
        return std::ranges::count_if(DialogCloser::ThreadWindows(),
                                     [](const auto& entry) { return !DialogCloser::IsInputMethod(entry.second); });
    };
    const auto before = count();
    CHECK(host.Output("#DefineSubroutine EndAtInit(h, e, c, z, info)\nReturn 7\n#EndSubroutine\n"
                      "DFormat = 'TMDLGEDT,6.2'\nDWidth = 100\nDHeight = 60\nDProcedure = 'EndAtInit'\n"
                      "DNumControls = 1\nD001 = '8,8,80,12,DATETIME,dt,moment,DEFAULT,DEFAULT,1,@cscheckbox,DEFAULT,"
                      "DEFAULT,DEFAULT'\nmoment = '2026:01:02'\nEcho(Dialog('D'))") == "7");
    CHECK(count() == before);
}

}  // namespace
}  // namespace tav::test
