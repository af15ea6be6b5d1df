#include "builtins/files/start_process_standin.h"

namespace tav {

template <class Char>
bool StartProcess(Context&, Text<Char> commandLine, const Char* directory, DWORD creationFlags,
                  TAV_AW_TYPE(STARTUPINFO) & startup, PROCESS_INFORMATION& process) {
    startup.cb = sizeof startup;
    return TAV_AW(CreateProcess)(nullptr, commandLine.data(), nullptr, nullptr, FALSE, creationFlags, nullptr,
                                 directory, &startup, &process);
}

template bool StartProcess(Context&, std::string, const char*, DWORD, STARTUPINFOA&, PROCESS_INFORMATION&);
template bool StartProcess(Context&, std::wstring, const wchar_t*, DWORD, STARTUPINFOW&, PROCESS_INFORMATION&);

}  // namespace tav
