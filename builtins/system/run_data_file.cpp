#include "builtins/system/run_data_file.h"

#include "base/paths.h"
#include "builtins/system/process_start.h"
#include "engine/message_pump.h"
#include "engine/messages.h"

namespace tav {
namespace {

constexpr size_t kLongestExtension = 4;
constexpr size_t kLongestProgramExtension = 5;
constexpr size_t kLongestCommand = 2049;
constexpr size_t kShortestAssociation = 5;
constexpr int64_t kCursorPause = 20;

bool IsProgramExtension(std::string_view extension) {
    for (const char* known : {"EXE", "COM", "BAT", "PIF"})
        if (EqualsNoCase(extension, known)) return true;
    return false;
}

// The dot of the extension of the program or document: the last dot of the text before the first blank, unless a
// separator follows it. The arguments after the blank may name files of their own.
size_t ExtensionDot(std::string_view path) {
    size_t blank = 0;
    while (blank < path.size() && path[blank] != ' ') blank += CharSize(path, blank);
    const std::string_view name = path.substr(0, blank);
    const size_t dot = FindLastChar(name, '.');
    const size_t separator = LastPathSep(name);
    return dot != kNotFound && (separator == kNotFound || dot > separator) ? dot : kNotFound;
}

// The program and arguments that WIN.INI names for a document; nothing, with the error, when it names no program.
std::optional<std::string> AssociatedCommand(Context& ctx, std::string_view path, const DataFileCommand& parts) {
    const std::string extension = parts.extension;
    std::string entry(kLongestCommand + 1, 0);
    entry.resize(
        GetProfileStringA("Extensions", extension.c_str(), "", entry.data(), static_cast<DWORD>(entry.size())));
    if (entry.empty()) {
        entry.resize(kLongestCommand + 1);
        entry.resize(GetProfileStringA("Extensions", "*", "", entry.data(), static_cast<DWORD>(entry.size())));
        entry += " ^." + extension;
    }
    const auto noProgram = [&] { return ctx.Fail(Error::WinExecNoApplication), std::nullopt; };
    if (entry.size() <= kShortestAssociation) return noProgram();
    // "^" is the document without its extension; a dot in a folder's name stays.
    const size_t extensionDot = ExtensionDot(path);
    const std::string_view stem = extensionDot != kNotFound ? path.substr(0, extensionDot) : path;
    std::string command;
    for (const char c : entry) {
        if (c == '^') {
            command.append(stem);
        } else {
            command.push_back(c);
        }
    }
    command.erase(0, command.size() - TrimLeft(command).size());
    const size_t blank = command.find(' ');
    const std::string_view program = std::string_view(command).substr(0, blank);
    const size_t dot = program.rfind('.');
    const size_t slash = LastPathSep(program);
    if (dot == kNotFound || (slash != kNotFound && dot < slash)) return noProgram();
    if (!IsProgramExtension(Truncate(program.substr(dot + 1), kLongestProgramExtension))) return noProgram();
    // A line that had to be cut would run the program on another document.
    if (command.size() > kLongestCommand) return ctx.Fail(Error::WinExecFailed), std::nullopt;
    if (blank == kNotFound) return command + ' ';
    return command;
}

}  // namespace

DataFileCommand SplitDataFileCommand(std::string_view path) {
    DataFileCommand parts;
    const size_t dot = ExtensionDot(path);
    const bool hasExtension = dot != kNotFound;
    size_t at = 0;
    for (; at < path.size(); at += CharSize(path, at)) {
        if (path[at] == ' ') {
            parts.program = std::string(path.substr(0, at));
            parts.arguments = std::string(path.substr(at + 1));
            return parts;
        }
        if (hasExtension && at == dot) break;
    }
    if (!hasExtension) {
        parts.program = std::string(path);
        return parts;
    }
    parts.program = std::string(path.substr(0, dot + 1));
    size_t end = dot + 1;
    while (end < path.size() && end - dot - 1 < kLongestExtension && path[end] != ' ') ++end;
    parts.extension = std::string(path.substr(dot + 1, end - dot - 1));
    if (end < path.size() && path[end] == ' ') ++end;
    parts.arguments = std::string(path.substr(end));
    return parts;
}

int32_t RunDataFile(Context& ctx, int showCommand, CStr path, bool bareNameIsProgram, bool wait) {
    if (path.empty()) return 0;
    const DataFileCommand parts = SplitDataFileCommand(path);
    std::string commandLine;
    if (IsProgramExtension(parts.extension) || (parts.extension.empty() && bareNameIsProgram)) {
        commandLine = parts.program + (parts.extension.empty() ? std::string(".EXE") : parts.extension);
        if (!parts.arguments.empty()) commandLine += ' ' + parts.arguments;
    } else {
        auto associated = AssociatedCommand(ctx, path, parts);
        if (!associated) return 0;
        commandLine = std::move(*associated);
    }
    const auto showCursor = [&](HCURSOR cursor) {
        ctx.host.currentCursor = cursor;
        if (cursor) SetCursor(cursor);
        WaitPumping(ctx, kCursorPause);
        PumpMessages(ctx);
    };
    const HCURSOR previous = ctx.host.currentCursor;
    showCursor(ctx.host.waitCursor);
    const int32_t started = StartProgramAndWait(ctx, commandLine.c_str(), showCommand, wait);
    showCursor(previous);
    return started > 32;
}

}  // namespace tav
