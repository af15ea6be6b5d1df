// Finds the source line of an error. The interpreter reports only an offset into the text as it has prepared it:
// includes expanded, and a marker line at the start of each file and behind each #include, #DefineFunction and
// #DefineSubroutine. That arithmetic is done over here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tav {

struct SourceLine {
    std::string file;
    int32_t number;
    std::string text;
};

// `called`: the file was run by Call, so its includes are first sought beside it. Nothing when in doubt.
std::optional<SourceLine> LocateOffset(const std::string& bytes, const std::string& file, bool called, uint32_t offset);

// Whether the interpreter's report can be this source line, whose %names% it has replaced.
bool IsSameLine(const std::string& source, const std::string& reported);

}  // namespace tav
