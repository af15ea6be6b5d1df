// A seeded fuzz driver: mutated scripts, hostile calls of the built-ins that leave the system alone, and mutated
// files of every format the interpreter reads. Each input is made from the seed and its own index, so one that
// fails is made again by running only it:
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

#include "engine/keywords.h"
#include "tests/support/test_host.h"

namespace tav::test {
namespace {

using Rng = std::mt19937;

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
    static constexpr std::string_view kNames[] = {
        "addextender", "call",       "chrsetcodepage", "createobject", "delay",      "dirchange",    "dirmake",
        "dirremove",   "dirrename",  "display",        "endsession",   "errorevent", "exclusive",    "getobject",
        "ignoreinput", "iskeydown",  "logdisk",        "message",      "pause",      "sysparaminfo", "textbox",
        "textboxsort", "textselect", "wallpaper",      "yields",       "diskscan",   "findwindow",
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

// Every value a careless or hostile caller might pass, as script text. `stale`, `closed` and `gone` are handles
// that were valid once.
constexpr std::string_view kPrelude =
    "stale = BinaryAlloc(16)\nBinaryFree(stale)\n"
    "live = BinaryAlloc(64)\nBinaryPokeStr(live, 0, 'abc,def|ghi')\n"
    "closed = FileOpen('seed.txt', 'READ')\nFileClose(closed)\n"
    "gone = MapCreate()\ngrid = ArrDimension(3, 2)\ngrid[0, 0] = 'x'\nempty = ArrDimension(0)\n"
    "huge = StrFill('ab', 70000)\n";
constexpr std::string_view kHostile[] = {
    "0",
    "-1",
    "1",
    "2",
    "-2147483648",
    "2147483647",
    "65536",
    "4294967296",
    "255",
    "-0.0",
    "1.5",
    "-1.0e308",
    "1.0e308",
    "1.0e-308",
    "''",
    "' '",
    "'0'",
    "'-1'",
    "'abc'",
    "'*'",
    "'?*'",
    "'|'",
    "'a|b|'",
    "','",
    "'%%'",
    "'%x%'",
    "@TAB",
    "@CRLF",
    "'seed.txt'",
    "'seed.csv'",
    "'nope'",
    "'.'",
    "'\"'",
    "'\"\"\"'",
    "'1:2:3'",
    "'2026:13:40:25:61:61'",
    "'ÿ'",
    "'\\'",
    "stale",
    "live",
    "closed",
    "gone",
    "grid",
    "empty",
    "huge",
    "huge:huge",
    "StrFill('x', 2000)",
    "ArrDimension(1)",
    "ArrDimension(2,2,2,2,2)",
    "MapCreate('a,1,b,2', ',', ',')",
    "live + 1000",
    "-live",
};

std::string Pick(Rng& rng, std::span<const std::string_view> from) {
    return std::string(from[std::uniform_int_distribution<size_t>(0, from.size() - 1)(rng)]);
}

int Below(Rng& rng, int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }

// A few byte-level and token-level edits.
constexpr std::string_view kTokens[] = {
    "(",
    ")",
    "[",
    "]",
    ",",
    "'",
    "\"",
    "`",
    ":",
    "=",
    "+",
    "**",
    "<<",
    "%",
    "&",
    "\r\n",
    "\n",
    "#EndFunction",
    "EndWhile",
    "While 1\n",
    "EndIf",
    "If ",
    "Then",
    "Switch 1\n",
    "EndSwitch",
    "Case ",
    "Break\n",
    "Continue\n",
    "Return ",
    "For i = 1 To ",
    "Next\n",
    "GoSub x\n",
    ":x\n",
    "Select",
    "#DefineFunction f(a)\n",
    "f(f(f(1)))",
    "@TAB",
    "%%v%%",
    "\x81",
    "\xff",
    "\0",
    "9999999999999",
    "1e400",
    "0x",
    "ArrDimension(",
    "MapCreate(",
    "StrFill('y', 99999)",
};

std::string Mutate(Rng& rng, std::string bytes) {
    for (int edits = 1 + Below(rng, 4); edits > 0; --edits) {
        const size_t at = bytes.empty() ? 0 : static_cast<size_t>(Below(rng, static_cast<int>(bytes.size()) + 1));
        const size_t span = 1 + static_cast<size_t>(Below(rng, 16));
        switch (Below(rng, 6)) {
            case 0:
                if (at < bytes.size()) bytes[at] = static_cast<char>(Below(rng, 256));
                break;
            case 1: bytes.insert(at, Pick(rng, kTokens)); break;
            case 2:
                if (at < bytes.size()) bytes.erase(at, span);
                break;
            case 3:
                if (at < bytes.size()) bytes.insert(at, bytes.substr(at, span));
                break;
            case 4:
                if (at < bytes.size()) bytes[at] = static_cast<char>(bytes[at] ^ 1 << Below(rng, 8));
                break;
            default: bytes.insert(at, std::string(1 + Below(rng, 3), static_cast<char>(Below(rng, 256)))); break;
        }
    }
    return bytes;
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

enum class Outcome { Ended, Stopped };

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
        // A script encoded with a code asks a person for it.
        if (bytes.starts_with('\2')) bytes.insert(0, 1, ' ');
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
    RunKept(f, std::string(kPrelude) + "r = " + call + ")\nr2 = " + call + ")\n");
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
                "a = ArrayFileGetCsv('f.csv', 0)\nm = MapFileGetCsv('f.csv')\n"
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
    const std::string text = Mutate(
        rng, Pick(rng, std::initializer_list<std::string_view>{
                           "&File\n  &Open\tCtrl+O\n    x = 1\n  _Sub\n    &Deep\n      Echo('d')\n  &Quit\n    Exit\n"
                           "&Help\n  About ; note\n    Echo(2)\n",
                           "A\\\n B | C\n  x = 'y'\n@ 1\n\tEcho(1)\n[Hot ^F2]\n  y = 2\n"}));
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
    RunKept(f, "s = DllStructAlloc('" + quoted + "')\nDllStructFree(s)");
}

void Zip(Fuzzer& f, Rng& rng) {
    f.host().Service(kServiceEnableBuiltins, "addextender", "|", 1);
    ScopeExit off([&] { f.host().Service(kServiceEnableBuiltins, "addextender", "|", 0); });
    MutatedFile(f, rng, "f.zip", f.zip_,
                "AddExtender('tavzip.dll')\nzUnZipFiles('o', 'f.zip', '*.*', '', 'out')\n"
                "zUnZipFiles('o', 'f.zip', 'b.txt', 'secret', 'out')");
}

// Dialog templates and COM objects get rows of their own here.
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
};

void RunInput(Fuzzer& f, uint32_t index) {
    Rng rng(f.seed_ * 0x9E3779B9u ^ index);
    const Kind& kind = kKinds[Below(rng, static_cast<int>(std::size(kKinds)))];
    f.current_ = index;
    f.currentKind_ = kind.name;
    const DWORD began = GetTickCount();
    kind.make(f, rng);
    f.spent[kind.name] += GetTickCount() - began;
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

}  // namespace
}  // namespace tav::test
