#include "builtins/system/process_start.h"
#include "base/handles.h"
#include "builtins/files/launch.h"
#include "builtins/system/run_as_user.h"
#include "engine/messages.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

constexpr size_t kLongestLogonCommandLine = 1280;
constexpr size_t kLongestLogonName = 255;
constexpr size_t kLongestLogonPassword = 99;
constexpr size_t kLongestLogonPath = 259;
constexpr DWORD kLogonInteractive = 2;

using CreateProcessWithLogon = BOOL(WINAPI*)(const wchar_t*, const wchar_t*, const wchar_t*, DWORD, const wchar_t*,
                                             wchar_t*, DWORD, void*, const wchar_t*, STARTUPINFOW*,
                                             PROCESS_INFORMATION*);

// The narrow twin's texts go into buffers of a fixed size; the wide twin's pass whole.
template <class Char>
std::wstring Limited(std::wstring_view text, size_t longest) {
    return std::wstring(kIsWide<Char> ? text : Truncate(text, longest));
}

// A text in the twin's own width, widened and then limited alike.
template <class Char>
std::wstring WideLimited(const Char* text, size_t longest) {
    return text ? Limited<Char>(ToWidth<wchar_t>(CText<Char>(text)), longest) : std::wstring();
}

const wchar_t* NullIfEmpty(const std::wstring& text) { return text.empty() ? nullptr : text.c_str(); }

// Windows XP with service pack 2, or anything later.
bool IsXpSp2OrLater() {
    if (!g_system.osNtFamily) return false;
    OSVERSIONINFOEXA version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) return false;
    if (version.dwMajorVersion != 5) return version.dwMajorVersion > 5;
    return version.dwMinorVersion > 1 || (version.dwMinorVersion == 1 && version.wServicePackMajor >= 2);
}

std::optional<std::wstring> ComputerName() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size)) return std::nullopt;
    return std::wstring(name, size);
}

template <class Char>
bool StartAsRunAsUser(Context& ctx, const Char* application, Char* commandLine, SECURITY_ATTRIBUTES* processAttributes,
                      SECURITY_ATTRIBUTES* threadAttributes, BOOL inherit, DWORD creationFlags, void* environment,
                      const Char* directory, StartupInfo<Char>& startup, PROCESS_INFORMATION& process) {
    Char desktop[] = {'w', 'i', 'n', 's', 't', 'a', '0', '\\', 'd', 'e', 'f', 'a', 'u', 'l', 't', 0};
    startup.lpDesktop = nullptr;
    if (ctx.host.runAsOptions & kRunAsOnUserDesktop) {
        startup.lpDesktop = desktop;
        creationFlags |= CREATE_NEW_CONSOLE;
    }
    const BOOL started =
        TAV_AW(CreateProcessAsUser)(ctx.host.runAsToken, application, commandLine, processAttributes, threadAttributes,
                                    inherit, creationFlags, environment, directory, &startup, &process);
    startup.lpDesktop = nullptr;
    return started;
}

// CreateProcessWithLogonW with the retries that a local account or an empty password need.
template <class Char>
bool StartWithLogon(const Char* application, Char* commandLine, DWORD creationFlags, void* environment,
                    const Char* directory, const StartupInfo<Char>& startup, PROCESS_INFORMATION& process,
                    const LogonRequest& logon) {
    if (!g_system.osWin2000OrLater) return false;
    const auto createWithLogon =
        FindProc<CreateProcessWithLogon>(GetModuleHandleA("ADVAPI32.DLL"), "CreateProcessWithLogonW");
    if (!createWithLogon) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return false;
    }
    const std::wstring wideApplication = WideLimited(application, kLongestLogonPath);
    std::wstring wideCommandLine = WideLimited(commandLine, kLongestLogonCommandLine);
    const std::wstring wideDirectory = WideLimited(directory, kLongestLogonPath);
    const std::wstring user = Limited<Char>(logon.user, kLongestLogonName);
    const std::wstring domain = Limited<Char>(logon.domain, kLongestLogonName);
    const std::wstring password = Limited<Char>(logon.password, kLongestLogonPassword);
    STARTUPINFOW wideStartup{};
    wideStartup.cb = sizeof wideStartup;
    wideStartup.dwFlags = startup.dwFlags;
    wideStartup.wShowWindow = startup.wShowWindow;
    wideStartup.dwXSize = startup.dwXSize;
    wideStartup.dwYSize = startup.dwYSize;
    const auto start = [&](const wchar_t* domainText, const wchar_t* passwordText) {
        return createWithLogon(user.c_str(), domainText, passwordText, logon.flags, NullIfEmpty(wideApplication),
                               wideCommandLine.empty() ? nullptr : wideCommandLine.data(), creationFlags, environment,
                               NullIfEmpty(wideDirectory), &wideStartup, &process) != FALSE;
    };
    return StartWithLogonRetries(start, domain, password);
}

}  // namespace

bool StartWithLogonRetries(const LogonTry& start, const std::wstring& domain, const std::wstring& password) {
    if (start(domain.c_str(), password.c_str())) return true;
    const DWORD error = GetLastError();
    if ((error == ERROR_LOGON_FAILURE || error == ERROR_NO_LOGON_SERVERS) && domain == L".") {
        if (auto computer = ComputerName()) {
            if (start(computer->c_str(), password.c_str())) return true;
        }
    } else if (error == ERROR_LOGON_FAILURE && password.empty()) {
        if (start(domain.c_str(), nullptr)) return true;
        SetLastError(ERROR_LOGON_FAILURE);
        return false;
    }
    SetLastError(error);
    return false;
}

// Refused with access denied: log the user on here and start the program with its token. The host's own run-as
// user, if any, is set again afterwards.
template <class Char>
bool StartAsLoggedOnUser(Context& ctx, const Char* application, Char* commandLine,
                         SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes, BOOL inherit,
                         DWORD creationFlags, void* environment, const Char* directory, StartupInfo<Char>& startup,
                         PROCESS_INFORMATION& process, const LogonRequest& logon) {
    std::wstring domain = logon.domain;
    if (domain == L".") domain = ComputerName().value_or(domain);
    const HANDLE previousToken = std::exchange(ctx.host.runAsToken, nullptr);
    const uint32_t previousOptions = std::exchange(ctx.host.runAsOptions, 0);
    const HWINSTA previousStation = std::exchange(ctx.host.savedWindowStation, nullptr);
    bool started = false;
    if (ImpersonateUser<wchar_t>(ctx, domain, logon.user, logon.password, kLogonInteractive,
                                 kRunAsOnUserDesktop | kRunAsLoadsProfile) &&
        ctx.host.runAsToken) {
        started = StartAsRunAsUser(ctx, application, commandLine, processAttributes, threadAttributes, inherit,
                                   creationFlags, environment, directory, startup, process);
    }
    // Also after a log-on that failed half way: the thread may be impersonating, a token may be set.
    ImpersonateUser<wchar_t>(ctx, L"", L"", L"", 0, 0);
    ctx.host.runAsToken = previousToken;
    ctx.host.runAsOptions = previousOptions;
    ctx.host.savedWindowStation = previousStation;
    // A start that still failed is told by the refusal that led here.
    if (!started) SetLastError(ERROR_ACCESS_DENIED);
    return started;
}

template bool StartAsLoggedOnUser(Context&, const char*, char*, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL, DWORD,
                                  void*, const char*, StartupInfo<char>&, PROCESS_INFORMATION&, const LogonRequest&);
template bool StartAsLoggedOnUser(Context&, const wchar_t*, wchar_t*, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL,
                                  DWORD, void*, const wchar_t*, StartupInfo<wchar_t>&, PROCESS_INFORMATION&,
                                  const LogonRequest&);

template <class Char>
bool StartProcess(Context& ctx, const Char* application, Char* commandLine, SECURITY_ATTRIBUTES* processAttributes,
                  SECURITY_ATTRIBUTES* threadAttributes, BOOL inherit, DWORD creationFlags, void* environment,
                  const Char* directory, StartupInfo<Char>& startup, PROCESS_INFORMATION& process,
                  const LogonRequest* logon) {
    if constexpr (!kIsWide<Char>) {
        if (ctx.options.newConsoleOption && !(creationFlags & DETACHED_PROCESS)) creationFlags |= CREATE_NEW_CONSOLE;
    }
    if (!logon) {
        if (ctx.host.runAsToken) {
            return StartAsRunAsUser(ctx, application, commandLine, processAttributes, threadAttributes, inherit,
                                    creationFlags, environment, directory, startup, process);
        }
        return TAV_AW(CreateProcess)(application, commandLine, processAttributes, threadAttributes, inherit,
                                     creationFlags, environment, directory, &startup, &process);
    }
    if (StartWithLogon(application, commandLine, creationFlags, environment, directory, startup, process, *logon))
        return true;
    const DWORD error = GetLastError();
    if (error != ERROR_ACCESS_DENIED || !IsXpSp2OrLater()) return false;
    return StartAsLoggedOnUser(ctx, application, commandLine, processAttributes, threadAttributes, inherit,
                               creationFlags, environment, directory, startup, process, *logon);
}

template bool StartProcess(Context&, const char*, char*, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL, DWORD, void*,
                           const char*, StartupInfo<char>&, PROCESS_INFORMATION&, const LogonRequest*);
template bool StartProcess(Context&, const wchar_t*, wchar_t*, SECURITY_ATTRIBUTES*, SECURITY_ATTRIBUTES*, BOOL, DWORD,
                           void*, const wchar_t*, StartupInfo<wchar_t>&, PROCESS_INFORMATION&, const LogonRequest*);

int32_t StartProgramAndWait(Context& ctx, const char* commandLine, int showCommand, bool wait) {
    BeginLaunch(ctx, showCommand);
    std::string line(commandLine);
    StartupInfo<char> startup = MakeStartupInfo<char>(showCommand);
    PROCESS_INFORMATION process{};
    if (!StartProcess<char>(ctx, nullptr, line.data(), nullptr, nullptr, FALSE, ctx.options.processCreationFlags,
                            nullptr, nullptr, startup, process))
        return ctx.Fail(Error::WinExecFailed);
    const KernelHandle processHandle(process.hProcess);
    const KernelHandle threadHandle(process.hThread);
    if (ctx.options.inputIdleWaitMs != 0) WaitForInputIdle(process.hProcess, ctx.options.inputIdleWaitMs);
    if (wait) ctx.options.lastExitCode = static_cast<int32_t>(WaitForProcessEnd(ctx, process.hProcess));
    return 100;
}

template <class Char>
bool StartCommandLine(Context& ctx, Char* commandLine, const Char* directory, DWORD creationFlags,
                      StartupInfo<Char>& startup, PROCESS_INFORMATION& process) {
    startup.cb = sizeof startup;
    return StartProcess<Char>(ctx, nullptr, commandLine, nullptr, nullptr, FALSE, creationFlags, nullptr, directory,
                              startup, process);
}

template bool StartCommandLine(Context&, char*, const char*, DWORD, STARTUPINFOA&, PROCESS_INFORMATION&);
template bool StartCommandLine(Context&, wchar_t*, const wchar_t*, DWORD, STARTUPINFOW&, PROCESS_INFORMATION&);

}  // namespace tav
