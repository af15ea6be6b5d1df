// The host's way of running a program or a document, as the 16-bit WinExec did: a document runs the program that
// WIN.INI [Extensions] names for its extension.
#pragma once

#include "engine/context.h"

namespace tav {

// 1 when it started. `bareNameIsProgram`: a name without extension is a program (".EXE" is added).
int32_t RunDataFile(Context& ctx, int showCommand, CStr path, bool bareNameIsProgram, bool wait);

struct DataFileCommand {
    std::string program;  // up to and including the extension's dot
    std::string extension;
    std::string arguments;
};

// Takes the text apart as RunDataFile reads it.
DataFileCommand SplitDataFileCommand(std::string_view path);

}  // namespace tav
