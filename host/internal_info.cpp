// IntControl 77's queries of the interpreter's state, and the listing of the structure stack.
#include "host/internal_info.h"

#include "builtins/data/binary_buffer.h"
#include "builtins/files/open_files.h"
#include "engine/upcalls.h"
#include "engine/user_functions.h"
#include "host/stack_listing.h"

namespace tav {
namespace {

constexpr int32_t kExtenderSlots = 32;
constexpr int32_t kExtenderFunctionSlots = 751;
constexpr int32_t kDdeSlots = 10;
constexpr int32_t kStructureSlots = 101;
constexpr size_t kLongestStackLine = 1281;

// A row that a name has only created (VF_UNSET) holds no value yet.
bool IsAssigned(const VarEntry& row) { return (row.flags & kValueForms) != 0 && row.name[0] != 0; }

int32_t AssignedVariables(const Context& ctx) {
    return static_cast<int32_t>(std::ranges::count_if(ctx.frames.current->Rows(), IsAssigned));
}

int32_t OpenFileCount(Context& ctx) {
    return static_cast<int32_t>(
        std::ranges::count_if(ctx.files->slots, [](const OpenFileSlot& slot) { return static_cast<bool>(slot.file); }));
}

int32_t BuffersInUse(Context& ctx) {
    return static_cast<int32_t>(std::ranges::count_if(ctx.binary->slots, &BinarySlot::InUse));
}

// The host's rows, up to the first without a name.
std::span<const KeywordRow> HostRows(const Context& ctx) {
    const KeywordRow* rows = ctx.host.functions;
    size_t count = 0;
    while (rows && count < kMaxHostFunctions && rows[count].nameLength != 0) ++count;
    return {rows, count};
}

std::string RowText(const KeywordRow& row, char separator) {
    return Format("%d%c%d%c%08lX%08lX%c%lX%c%d%c%s", static_cast<int>(row.code), separator, static_cast<int>(row.kind),
                  separator, static_cast<unsigned long>(row.argTypes >> 32), static_cast<unsigned long>(row.argTypes),
                  separator, static_cast<unsigned long>(ValueWord(row)), separator, static_cast<int>(row.nameLength),
                  separator, std::string(NameOf(row)).c_str());
}

std::vector<std::string> RowTexts(std::span<const KeywordRow> rows, bool formatted) {
    std::vector<std::string> items;
    for (const KeywordRow& row : rows) items.push_back(RowText(row, formatted ? ' ' : '\xFF'));
    return items;
}

// Formatted: the title, and each item on a line of its own after a blank one; else the items between tabs.
std::string ListText(const char* title, const std::vector<std::string>& items, bool formatted) {
    std::string text;
    if (formatted) {
        text = title;
        if (!items.empty()) text += "\r\n";
        for (const std::string& item : items) text.append(item) += "\r\n";
    } else {
        for (const std::string& item : items) text.append(item) += '\t';
        if (!text.empty()) text.pop_back();
    }
    return text;
}

struct CountQuery {
    int32_t query;
    const char* format;
    int32_t (*count)(Context& ctx, const Value* object);
};

constexpr CountQuery kCounts[] = {
    {0, "Total memory allocated for strings, in bytes: %ld\r\n",
     [](Context& ctx, const Value*) { return static_cast<int32_t>(ctx.heap.committed()); }},
    {10, "Number of variables assigned: %ld\r\n", [](Context& ctx, const Value*) { return AssignedVariables(ctx); }},
    {11, "Number of variable slots available: %ld\r\n",
     [](Context& ctx, const Value*) { return ctx.frames.current->capacity - AssignedVariables(ctx); }},
    {20, "Number of files open: %ld\r\n", [](Context& ctx, const Value*) { return OpenFileCount(ctx); }},
    {21, "Number of file slots available: %ld\r\n",
     [](Context& ctx, const Value*) { return static_cast<int32_t>(kOpenFileSlots) - OpenFileCount(ctx); }},
    {30, "Number of binary buffers open: %ld\r\n", [](Context& ctx, const Value*) { return BuffersInUse(ctx); }},
    {31, "Number of binary buffer slots available: %ld\r\n",
     [](Context& ctx, const Value*) { return kBinarySlots - BuffersInUse(ctx); }},
    {40, "Number of extenders loaded: %ld\r\n",
     [](Context& ctx, const Value*) { return static_cast<int32_t>(LoadedExtenderPaths(ctx).size()); }},
    {41, "Number of extender slots available: %ld\r\n",
     [](Context& ctx, const Value*) { return kExtenderSlots - static_cast<int32_t>(LoadedExtenderPaths(ctx).size()); }},
    {50, "Number of extender functions loaded: %ld\r\n",
     [](Context& ctx, const Value*) { return static_cast<int32_t>(ctx.extenderFunctions.size()); }},
    {51, "Number of extender function slots available: %ld\r\n",
     [](Context& ctx, const Value*) {
         return kExtenderFunctionSlots - static_cast<int32_t>(ctx.extenderFunctions.size());
     }},
    {60, "Number of OLE objects open: %ld\r\n", [](Context& ctx, const Value*) { return ComCountObjects(ctx); }},
    {61, "Number of OLE object slots available: %ld\r\n", [](Context&, const Value*) { return -1; }},
    {63, "Reference count of specified OLE object: %ld\r\n",
     [](Context& ctx, const Value* object) {
         const Value none{};
         return ComCountObjectRefs(ctx, object ? *object : none);
     }},
    {70, "Current structure depth: %ld\r\n", [](Context& ctx, const Value*) { return ctx.structures.depth; }},
    {71, "Current structure slots remaining: %ld\r\n",
     [](Context& ctx, const Value*) { return kStructureSlots - ctx.structures.depth; }},
    {80, "Current Call level depth: %ld\r\n", [](Context& ctx, const Value*) { return ctx.run.callDepth; }},
    {90, "Number of UDF's defined: %ld\r\n",
     [](Context& ctx, const Value*) { return static_cast<int32_t>(ctx.functions.all.size()); }},
    {91, "Number of UDF slots available: %ld\r\n",
     [](Context& ctx, const Value*) {
         return static_cast<int32_t>(kMaxUserFunctions) - static_cast<int32_t>(ctx.functions.all.size());
     }},
    {110, "Number of DDE conversations open: %ld\r\n", [](Context& ctx, const Value*) { return OpenDdeCount(ctx); }},
    {111, "Number of DDE conversations available: %ld\r\n",
     [](Context& ctx, const Value*) { return kDdeSlots - OpenDdeCount(ctx); }},
};

// The text of a list query, or nothing for a query that is none.
std::optional<std::string> ListQuery(Context& ctx, int32_t query, bool formatted) {
    switch (query) {
        case 12: {
            std::vector<std::string> names;
            for (const VarEntry& row : ctx.frames.current->Rows()) {
                if (IsAssigned(row)) names.emplace_back(row.name);
            }
            return ListText("List of variables assigned:\r\n", names, formatted);
        }
        case 42: return ListText("List of extenders loaded:\r\n", LoadedExtenderPaths(ctx), formatted);
        case 62: {
            const std::string list = ComListObjects(ctx, formatted);
            return formatted ? "List of OLE objects:\r\n\r\n" + list + "\r\n" : list;
        }
        case 72: {
            ScopedCell listing(ctx);
            BuildStackListing(ctx, listing, formatted, formatted);
            const std::string text(TextOf(ctx, listing));
            return formatted ? "List of structure stack info:\r\n\r\n" + text + "\r\n" : text;
        }
        case 100:
            return ListText("List of TAV function table entries:\r\n", RowTexts(KeywordTable(), formatted), formatted);
        case 101:
            return ListText("List of parent application function table entries:\r\n",
                            RowTexts(HostRows(ctx), formatted), formatted);
        case 102:
            return ListText("List of loaded extender function table entries:\r\n",
                            RowTexts(ctx.extenderFunctions, formatted), formatted);
        case 103: {
            std::vector<std::string> names;
            for (const auto& function : ctx.functions.all) names.emplace_back(function->Name());
            return ListText("List of UDF's:\r\n", names, formatted);
        }
        default: return std::nullopt;
    }
}

}  // namespace

int32_t InternalInfoQuery(Context& ctx, Value& result, int32_t query, const Value* object, bool formatted) {
    for (const CountQuery& row : kCounts) {
        if (row.query != query) continue;
        const int32_t count = row.count(ctx, object);
        if (formatted && !SetText(ctx, result, Format(row.format, static_cast<long>(count)))) return 0;
        return count;
    }
    const auto text = ListQuery(ctx, query, formatted);
    if (!text) return formatted ? kNoSuchQuery : ctx.Fail(Error::BadInfoQuery);
    return SetText(ctx, result, *text) ? 1 : 0;
}

std::string FormatStackLine(Context& ctx, int32_t index, bool formatted) {
    const StackLine line = DescribeStackFrame(ctx, index, formatted);
    const std::string text = formatted
                                 ? Format("%3d %-14s %6ld %-32s %s", static_cast<int>(index + 1), line.type.c_str(),
                                          static_cast<long>(line.line), line.text.c_str(), line.file.c_str())
                                 : Format("%d\t%s\t%ld\t%s\t%s", static_cast<int>(index + 1), line.type.c_str(),
                                          static_cast<long>(line.line), line.text.c_str(), line.file.c_str());
    return std::string(Truncate(text, kLongestStackLine));
}

int32_t BuildStackListing(Context& ctx, Value& result, bool formatted, bool crLf) {
    const int32_t depth = ctx.structures.depth;
    std::string listing;
    for (int32_t i = 0; i < depth; ++i) {
        if (i > 0) listing += crLf ? "\r\n" : "\n";
        listing += FormatStackLine(ctx, i, formatted);
    }
    SetText(ctx, result, listing);
    return depth;
}

}  // namespace tav
