#include "host/stack_listing.h"

#include "base/paths.h"

namespace tav {
namespace {

constexpr size_t kLongestType = 14;
constexpr size_t kTextColumn = 32;

std::string TypeName(const StructFrame& frame) {
    switch (frame.kind) {
        case StructKind::If: return "if";
        case StructKind::Else: return "else";
        case StructKind::Gosub: return "gosub";
        case StructKind::Function:
            switch (frame.callType) {
                case CallType::Expression: return "<udf>";
                case CallType::DialogCallback: return "<dlg_callback>";
                case CallType::ErrorHandler: return "<err_handler>";
                case CallType::ComEvent: return "<com_event>";
                default: return "<callback>";
            }
        default: break;
    }
    const uint32_t code = static_cast<uint32_t>(frame.kind);
    if (code < 1000) {
        for (const KeywordRow& row : KeywordTable()) {
            if (row.code == code) return std::string(Truncate(NameOf(row), kLongestType));
        }
    }
    return "<unknown>";
}

}  // namespace

std::string FitColumn(std::string_view text, size_t width) {
    if (text.size() <= width) return std::string(text);
    return std::string(text.substr(0, width - 3)) + "...";
}

StackLine DescribeStackFrame(Context& ctx, int32_t index, bool formatted) {
    const StructFrame& frame = ctx.structures.frames[index];
    StackLine line{.type = TypeName(frame)};
    if (const Script* script = frame.location.script) {
        const LineInfo info = script->GetScriptLineInfo(frame.location.offset, ctx.run.fileName);
        line.line = info.number;
        line.text = info.text;
        line.file = info.file;
    }
    if (formatted) {
        line.text = FitColumn(line.text, kTextColumn);
        line.file = std::string(FileNameOf(line.file));
    }
    return line;
}

}  // namespace tav
