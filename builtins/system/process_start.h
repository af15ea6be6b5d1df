// The one way the interpreter starts a process, and the waits that follow a start. A run-as user of the context
// (its token) makes every start go through CreateProcessAsUser; RunWithLogon names a user of its own.
#pragma once

#include <functional>

#include "engine/context.h"

namespace tav {

// Windows asks for administrator rights before it would start the program.
inline constexpr DWORD kErrorElevationRequired = 740;

// The user that RunWithLogon names; `flags` are the logon flags of CreateProcessWithLogonW.
struct LogonRequest {
    std::wstring user;
    std::wstring domain;
    std::wstring password;
    DWORD flags = 0;
};

template <class Char>
using StartupInfo = std::conditional_t<kIsWide<Char>, STARTUPINFOW, STARTUPINFOA>;

// The startup information of every start: the show command, and nothing else that has an effect.
template <class Char>
StartupInfo<Char> MakeStartupInfo(int showCommand) {
    StartupInfo<Char> startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    startup.wShowWindow = static_cast<WORD>(showCommand);
    startup.dwXSize = startup.dwYSize = 100;
    return startup;
}

// CreateProcess with the context's run-as user, or as the user of `logon`. On failure the thread's last error
// says why. The narrow twin gives every start a new console while the context asks for one.
template <class Char>
bool StartProcess(Context& ctx, const Char* application, Char* commandLine, SECURITY_ATTRIBUTES* processAttributes,
                  SECURITY_ATTRIBUTES* threadAttributes, BOOL inherit, DWORD creationFlags, void* environment,
                  const Char* directory, StartupInfo<Char>& startup, PROCESS_INFORMATION& process,
                  const LogonRequest* logon = nullptr);

// One start as the user of a log-on, with a domain and a password (null for none); false with the last error set.
using LogonTry = std::function<bool(const wchar_t* domain, const wchar_t* password)>;

// The tries of a start with a log-on: a local account (".") that the system refuses is tried again under the
// computer's name, and an empty password that it refuses as none at all. On failure the first refusal's error is the
// last error.
bool StartWithLogonRetries(const LogonTry& start, const std::wstring& domain, const std::wstring& password);

// What RunWithLogon does when CreateProcessWithLogonW is refused with access denied: logs the user on here, starts
// the program with its token and reverts. The run-as user that was set before is set again afterwards.
template <class Char>
bool StartAsLoggedOnUser(Context& ctx, const Char* application, Char* commandLine,
                         SECURITY_ATTRIBUTES* processAttributes, SECURITY_ATTRIBUTES* threadAttributes, BOOL inherit,
                         DWORD creationFlags, void* environment, const Char* directory, StartupInfo<Char>& startup,
                         PROCESS_INFORMATION& process, const LogonRequest& logon);

// Starts the command line as the host asks, and waits for the program's end when `wait`. 100, or 0 with an error.
int32_t StartProgramAndWait(Context& ctx, const char* commandLine, int showCommand, bool wait);

}  // namespace tav
