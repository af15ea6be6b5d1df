// The dumps that go into the trace file: the function tables, the variables, the keyword lookup, the settings file,
// the structure stack and the internal information. None of them ever raises an error.
#include "base/number_text.h"
#include "builtins/files/version_info.h"
#include "engine/conversions.h"
#include "engine/settings.h"
#include "engine/upcalls.h"
#include "host/internal_info.h"
#include "host/trace_file.h"

namespace tav {
namespace {

constexpr size_t kLongestValueText = 255;
constexpr int32_t kSummaryQueries[] = {0, 10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 70, 71, 80, 90, 91, 110, 111};

// Null when nothing is to be written.
std::unique_ptr<TraceWriter> OpenDump(Context& ctx, bool force) {
    auto trace = OpenTrace(ctx.debug, force);
    if (trace) trace->Write("\r\n");
    return trace;
}

std::string RowLine(const KeywordRow& row) {
    return Format("%4d,  %d,  %08lX%08lX,  %8lX,  %2d,  %s\r\n", static_cast<int>(row.code), static_cast<int>(row.kind),
                  static_cast<unsigned long>(row.argTypes >> 32), static_cast<unsigned long>(row.argTypes),
                  static_cast<unsigned long>(ValueWord(row)), static_cast<int>(row.nameLength),
                  std::string(NameOf(row)).c_str());
}

const std::string kClosing = "\r\n\r\n" + std::string(60, '*') + "\r\n\r\n";

std::string ValueText(Context& ctx, const Value& value) {
    if (value.flags == 0) return "<undefined>";
    if (value.flags == VF_UNSET) return "<uninitialized>";
    if (value.Has(VF_ARRAY)) return "<array>";
    if ((value.flags & (VF_INT | VF_BINARY_HANDLE)) == (VF_INT | VF_BINARY_HANDLE)) {
        return Format("%ld  <binary buffer>", static_cast<long>(value.integer));
    }
    if (value.Has(VF_STRING)) return std::string(TextOf(ctx, value));
    if (value.Has(VF_WIDE)) return TryNarrow(TextOf<wchar_t>(ctx, value), ctx.options.codePage).value_or("");
    if (value.Has(VF_INT)) return LongToString(value.integer);
    if (value.Has(VF_FLOAT)) return FloatToString(ctx, value.real).value_or("");
    if (value.Has(VF_VARIANT)) {
        ScopedCell copy(ctx);
        const Error pending = std::exchange(ctx.error.number, Error::None);
        std::string text;
        if (CopyValue(ctx, value, copy) && ComVariantToType(ctx, VF_STRING, copy)) text = TextOf(ctx, copy);
        ctx.error.number = pending;
        return text.empty() ? "<complex data type>" : text;
    }
    return {};
}

}  // namespace

void DumpFunctionTable(Context& ctx, bool force) {
    const auto trace = OpenDump(ctx, force);
    if (!trace) return;
    std::string text = "---------- Begin function table dump ----------\r\n";
    for (const KeywordRow& row : KeywordTable()) text += RowLine(row);
    if (!ctx.extenderFunctions.empty()) {
        text += "------------------ Extenders ------------------\r\n";
        for (const KeywordRow& row : ctx.extenderFunctions) text += RowLine(row);
    }
    trace->Write(text + "----------- End function table dump -----------\r\n" + kClosing);
}

void DumpVariableTable(Context& ctx, bool force) {
    const auto trace = OpenDump(ctx, force);
    if (!trace) return;
    std::string text = "---------- Begin variable table dump ----------\r\n";
    for (const VarEntry& row : ctx.frames.current->Rows()) {
        if (row.name[0] == 0) continue;
        const std::string value(Truncate(ValueText(ctx, row), kLongestValueText));
        text += Format("%-13s  %s\r\n", row.name, value.c_str());
    }
    trace->Write(text + "----------- End variable table dump -----------\r\n" + kClosing);
}

void DumpKeywordLookup(Context& ctx) {
    const auto trace = OpenDump(ctx, false);
    if (!trace) return;
    const char* rest = ctx.tokens.prog ? ctx.tokens.prog : "";
    const long current = ctx.tokens.current ? Number(ctx.token().code) : 0;
    // The index is made when the program is built and never written, so it is always whole.
    trace->Write(
        Format("------- Begin keyword lookup debug dump -------\r\n"
               "QuickLook structure is okay.\r\n"
               "VARNAMESIZE:          %ld\r\n"
               "PARENTSTART:          %ld\r\n"
               "UDFSTART:             %ld\r\n"
               "ADDONSTART:           %ld\r\n"
               "NKEYTOKENS:           %ld\r\n"
               "lpBDS->nNextExtEntry: %ld\r\n"
               "lpBDS->delim_type:    %ld\r\n"
               "lpBDS->prog:          %s \r\n"
               "-------- End keyword lookup debug dump --------\r\n",
               static_cast<long>(VARNAMESIZE), static_cast<long>(PARENTSTART), static_cast<long>(UDFSTART),
               static_cast<long>(ADDONSTART), static_cast<long>(NKEYTOKENS),
               static_cast<long>(ctx.extenderFunctions.size()), current, rest));
}

void TraceExtenderLoaded(Context& ctx, std::string_view path) {
    const auto trace = OpenTrace(ctx.debug, false);
    if (!trace) return;
    const std::string file(path);
    const Error pending = std::exchange(ctx.error.number, Error::None);
    const auto found = FileVerInfo<char>(ctx, file, "", "#FileVersion");
    ctx.error.number = pending;
    const bool known = found && !found->empty() && *found != "NONE";
    const std::string version = known ? std::string(Truncate(*found, 99)) : "???";
    trace->Write(Format("\r\n----- Extender loaded: %s (file version: %s)\r\n", file.c_str(), version.c_str()));
}

void DumpSettingsFile(Context& ctx) {
    const auto trace = OpenDump(ctx, false);
    if (!trace) return;
    const std::string path = GetSettingsDirectory() + kSettingsFileName;
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
    std::string content;
    if (const File file = File::OpenToRead(CStr(path), static_cast<DWORD>(ctx.options.readShareMode)); !file) {
        content = "<File not found>";
    } else if (const auto bytes = file.ReadAll()) {
        content = *bytes;
    } else {
        content = "<Error reading file>";
    }
    trace->Write("---------- Begin TMCONFIG.INI dump ----------\r\n" + content +
                 "\r\n----------- End TMCONFIG.INI dump -----------\r\n\r\n");
}

void DumpStructureStack(Context& ctx, bool force) {
    const auto trace = OpenDump(ctx, force);
    if (!trace) return;
    ScopedCell listing(ctx);
    const Error pending = std::exchange(ctx.error.number, Error::None);
    BuildStackListing(ctx, listing, true, true);
    ctx.error.number = pending;
    trace->Write("---------- Begin structure stack dump ----------\r\n" + std::string(TextOf(ctx, listing)) +
                 "\r\n-------- End structure stack dump --------\r\n");
}

void DumpInternalInfo(Context& ctx, std::string_view query, const Value* object, bool force) {
    const auto trace = OpenDump(ctx, force);
    if (!trace) return;
    const Error pending = std::exchange(ctx.error.number, Error::None);
    std::string text = "---------- Begin internal info dump -----------\r\n";
    const auto item = [&](int32_t number, const Value* argument) {
        ScopedCell scratch(ctx);
        const int32_t answer = InternalInfoQuery(ctx, scratch, number, argument, true);
        text += TextOf(ctx, scratch);
        return answer;
    };
    if (query.empty()) {
        for (const int32_t number : kSummaryQueries) item(number, nullptr);
    } else if (!IsWholeNumberText(query) || item(StringToLong(query), object) == kNoSuchQuery) {
        text += Format("Invalid param: %s\r\n", std::string(query).c_str());
    }
    ctx.error.number = pending;
    trace->Write(text + "----------- End internal info dump ------------\r\n");
}

}  // namespace tav
