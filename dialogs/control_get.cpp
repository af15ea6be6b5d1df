// DialogControlGet: one row per request. The answer goes into the result cell; on failure the cell becomes the
// empty text.
#include <commctrl.h>

#include "dialogs/controls.h"
#include "dialogs/live_requests.h"
#include "dialogs/menus.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"
#include "dialogs/window_text.h"
#include "engine/conversions.h"

namespace tav {
namespace {

using enum ControlKind;
using CR = ControlRequest;

struct GetCall {
    Context& ctx;
    DialogRecord& dialog;
    HWND window;
    ControlRecord& control;
    int index;
    const ValueCell* extra;
    ValueCell& result;

    bool Is(std::initializer_list<ControlKind> kinds) const {
        return std::ranges::find(kinds, control.kind) != kinds.end();
    }
    ReportViewCall View() const { return ReportViewOf(dialog, control); }
    // Any text, narrow or wide.
    template <class T>
    bool Answer(const T& text) const {
        return tav::SetText(ctx, result, tav::View(text)) || ctx.FailUnlessFailed(Error::OutOfStringMemory);
    }
    // A conversion's own error, or else `error`, recorded under Dialog Template; always false.
    bool Recorded(Error error) const {
        ctx.FailUnlessFailed(error);
        DialogError(ctx, ctx.error.number);
        return false;
    }
    // The extra argument as text of that width; 3066 when it was not given.
    template <class Char>
    std::optional<Text<Char>> Extra() const {
        if (!extra) {
            ctx.Fail(Error::WrongArgumentCount);
            return std::nullopt;
        }
        auto text = ValueText<Char>(ctx, *extra);
        if (!text) Recorded(kIsWide<Char> ? Error::NotConvertibleToWide : Error::NotConvertibleToString);
        return text;
    }
};

bool GetCheck(GetCall& call) {
    if (IsReportMode(call.control)) {
        const auto key = call.Extra<wchar_t>();
        return key && call.Answer(CheckRow(call.View(), *key, false) ? "1" : "0");
    }
    if (!call.Is({CheckBox})) return Unsupported(call.ctx);
    return call.Answer(call.control.state == 1 ? "1" : "0");
}

bool GetDot(GetCall& call) {
    if (!call.Is({RadioButton})) return Unsupported(call.ctx);
    return call.Answer(call.control.state == 1 ? "1" : "0");
}

bool GetWindowText(GetCall& call) {
    if (!call.Is({EditBox, MultilineBox, DateTime})) return Unsupported(call.ctx);
    return call.Answer(ControlText<wchar_t>(call.control.window));
}

bool GetTitle(GetCall& call) {
    if (call.Is({MenuItem})) return call.Answer(call.control.text);
    if (!call.Is({StaticText, RadioButton, CheckBox, VaryText, PushButton, PictureButton, Picture, GroupBox}))
        return Unsupported(call.ctx);
    return call.Answer(ControlText<wchar_t>(call.control.window));
}

std::wstring ListEntries(HWND list, bool combo) {
    std::wstring joined;
    for (LRESULT at = 0, entries = SendMessageW(list, combo ? CB_GETCOUNT : LB_GETCOUNT, 0, 0); at < entries; ++at) {
        if (at) joined += L'\t';
        joined += ListItemText<wchar_t>(list, at, combo);
    }
    return joined;
}

bool GetContents(GetCall& call) {
    if (IsReportMode(call.control)) return GetRows(call.View(), RowsWanted::All, call.result);
    if (!call.Is({FileListBox, ItemBox, DropListBox})) return Unsupported(call.ctx);
    return call.Answer(ListEntries(call.control.window, call.Is({DropListBox})));
}

bool GetSelect(GetCall& call) {
    if (IsReportMode(call.control)) return GetRows(call.View(), RowsWanted::Selected, call.result);
    const HWND list = call.control.window;
    if (call.Is({DropListBox})) {
        const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
        if (call.control.state == kDropListTyped || at == CB_ERR) return call.Answer(ControlText<wchar_t>(list));
        return call.Answer(ListItemText<wchar_t>(list, at, true));
    }
    if (!call.Is({FileListBox, ItemBox})) return Unsupported(call.ctx);
    if (!(GetWindowLongW(list, GWL_STYLE) & LBS_EXTENDEDSEL)) {
        const LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0);
        return call.Answer(at == LB_ERR ? std::wstring() : ListItemText<wchar_t>(list, at, false));
    }
    const LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    std::wstring joined;
    if (count > 0) {
        std::vector<int> selected(count);
        if (SendMessageW(list, LB_GETSELITEMS, count, reinterpret_cast<LPARAM>(selected.data())) < count)
            return DialogFail(call.ctx, Error::AskSelectionFailed);
        for (size_t i = 0; i < selected.size(); ++i)
            joined += (i ? L"\t" : L"") + ListItemText<wchar_t>(list, selected[i], false);
    }
    return call.Answer(joined);
}

bool GetDate(GetCall& call) {
    SYSTEMTIME time{};
    if (call.Is({Calendar})) {
        if (!SendMessageW(call.control.window, MCM_GETCURSEL, 0, reinterpret_cast<LPARAM>(&time))) {
            call.Answer(std::string_view());
            return false;
        }
        return call.Answer(Widen(DateText(call.ctx, time, false)));
    }
    if (!call.Is({DateTime})) return Unsupported(call.ctx);
    const LRESULT kind = SendMessageW(call.control.window, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&time));
    return call.Answer(kind == GDT_VALID ? Widen(DateText(call.ctx, time, true)) : std::wstring());
}

bool GetSpin(GetCall& call) {
    if (!call.Is({Spinner})) return Unsupported(call.ctx);
    const LRESULT position = SendMessageW(call.control.window, UDM_GETPOS, 0, 0);
    return call.Answer(HIWORD(position) ? std::string() : std::to_string(static_cast<int16_t>(LOWORD(position))));
}

bool GetScroll(GetCall& call) {
    const HWND window = call.control.window;
    if (call.Is({FileListBox, ItemBox}))
        return call.Answer(std::to_wstring(SendMessageW(window, LB_GETTOPINDEX, 0, 0) + 1));
    if (call.Is({MultilineBox}))
        return call.Answer(std::to_wstring(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0) + 1));
    return Unsupported(call.ctx);
}

bool GetBackColor(GetCall& call) {
    const ControlRecord& control = call.control;
    if (!(KindRow(control.kind).attributes & kAttrBackColor)) return Unsupported(call.ctx);
    const bool colored = control.backColor != kDefaultColor &&
                         (control.kind == ReportView || control.kind == DateTime || control.backBrush);
    return call.Answer(colored ? ColorAnswer(control.backColor) : "DEFAULT");
}

bool GetBitmap(GetCall& call) {
    if (!(KindRow(call.control.kind).attributes & kAttrPicture)) return Unsupported(call.ctx);
    const bool shown = !call.control.pictureName.empty() && call.control.picture;
    return call.Answer(shown ? std::string_view(call.control.pictureName) : "DEFAULT");
}

bool GetTextColor(GetCall& call) {
    if (!(KindRow(call.control.kind).attributes & kAttrTextColor)) return Unsupported(call.ctx);
    const bool isDefault = call.control.textColor == kDefaultColor ||
                           call.control.textColor == DefaultControlTextColor(call.dialog, call.control.kind);
    return call.Answer(isDefault ? "DEFAULT" : ColorAnswer(call.control.textColor));
}

bool GetGroupDot(GetCall& call) {
    if (!call.Is({RadioButton})) return Unsupported(call.ctx);
    for (int index = 0; index < call.dialog.Count(); ++index) {
        const ControlRecord& button = call.dialog[index];
        if (button.kind != RadioButton || button.linkA != call.control.linkA || button.state != 1) continue;
        return call.dialog.Is61() ? call.Answer(Format("%3.3d", button.number)) : call.Answer(button.name);
    }
    return call.Answer(call.dialog.Is61() ? "000" : "");
}

bool GetPosition(GetCall& call) {
    RECT area{};
    if (call.control.window) ControlRectInDialog(call.window, call.control, area);
    const LONG units = GetDialogBaseUnits();
    const int x = MulDiv(area.left, 4, LOWORD(units)), y = MulDiv(area.top, 8, HIWORD(units));
    const int width = MulDiv(area.right, 4, LOWORD(units)) - x, height = MulDiv(area.bottom, 8, HIWORD(units)) - y;
    return call.Answer(Format("%d %d %d %d", x, y, width, height));
}

bool GetMenuNames(GetCall& call) { return call.Answer(ListMenuChildren(call.dialog, call.control)); }

bool GetHandle(GetCall& call) {
    if (!call.control.window) return Unsupported(call.ctx);
    SetInt(call.ctx, call.result, PointerToInt(call.control.window));
    return true;
}

bool GetReport(GetCall& call, CR request) {
    if (!IsReportMode(call.control)) return Unsupported(call.ctx);
    const ReportViewCall view = call.View();
    switch (request) {
        case CR::HeaderText: return GetHeaderTexts(view, call.result);
        case CR::ColumnWidth: return GetColumnWidthsOrFormats(view, ColumnAttribute::Width, call.result);
        case CR::ColumnFormat: return GetColumnWidthsOrFormats(view, ColumnAttribute::Format, call.result);
        case CR::GetChecked: return GetRows(view, RowsWanted::Checked, call.result);
        case CR::CancelEdit: SetInt(call.ctx, call.result, call.control.state & 1); return true;
        case CR::Find: {
            const auto texts = call.Extra<wchar_t>();
            return texts && FindRows(view, *texts, call.result);
        }
        case CR::ItemColor: {
            const auto text = call.Extra<char>();
            return text && GetCellColors(view, *text, call.result);
        }
        case CR::ItemRow: {
            const auto key = call.Extra<wchar_t>();
            if (!key) return false;
            const int32_t row = GetRowNumber(view, *key);
            SetInt(call.ctx, call.result, row);
            return row != 0;
        }
        case CR::ItemText: {
            if (!call.extra) return call.ctx.Fail(Error::WrongArgumentCount);
            ScopedCell row(call.ctx);
            if (!CopyValue(call.ctx, *call.extra, row) || !ConvertToInt(call.ctx, row, true))
                return call.Recorded(Error::NotConvertibleToNumber);
            if (row.integer < 1 || row.integer > RowCount(call.control.window)) {
                const auto text = ValueText<char>(call.ctx, *call.extra);
                return DialogFail(call.ctx, Error::DialogBadRow, {}, text.value_or(""));
            }
            return GetRowKey(view, row.integer - 1, call.result);
        }
        default: return call.ctx.Fail(Error::DialogBadRequest);
    }
}

bool GetFormat(GetCall& call) {
    if (!call.Is({DateTime})) return Unsupported(call.ctx);
    return call.Answer(call.control.hasText ? std::wstring_view(call.control.text) : std::wstring_view());
}

template <CR Request>
bool Report(GetCall& call) {
    return GetReport(call, Request);
}

struct GetRow {
    CR request;
    bool (*answer)(GetCall&);
};

// A null step is no get request.
constexpr GetRow kGetRows[] = {
    {CR::Check, GetCheck},
    {CR::Dot, GetDot},
    {CR::Text, GetWindowText},
    {CR::Title, GetTitle},
    {CR::Contents, GetContents},
    {CR::Select, GetSelect},
    {CR::Date, GetDate},
    {CR::Spin, GetSpin},
    {CR::TabStop, nullptr},
    {CR::Scroll, GetScroll},
    {CR::BackColor, GetBackColor},
    {CR::Bitmap, GetBitmap},
    {CR::TextColor, GetTextColor},
    {CR::AddItem, nullptr},
    {CR::RemoveItem, nullptr},
    {CR::GroupDot, GetGroupDot},
    {CR::Position, GetPosition},
    {CR::MenuNames, GetMenuNames},
    {CR::Handle, GetHandle},
    {CR::HeaderText, Report<CR::HeaderText>},
    {CR::ColumnWidth, Report<CR::ColumnWidth>},
    {CR::AppendColumn, nullptr},
    {CR::RemoveColumn, nullptr},
    {CR::Find, Report<CR::Find>},
    {CR::CancelEdit, Report<CR::CancelEdit>},
    {CR::GetChecked, Report<CR::GetChecked>},
    {CR::ColumnFormat, Report<CR::ColumnFormat>},
    {CR::Format, GetFormat},
    {CR::ItemColor, Report<CR::ItemColor>},
    {CR::ItemRow, Report<CR::ItemRow>},
    {CR::ItemText, Report<CR::ItemText>},
};

}  // namespace

bool ProcessDialogControlGet(DialogRecord& dialog, HWND window, const ControlRequestRecord& request,
                             ValueCell& result) {
    Context& ctx = dialog.ctx;
    int index = 0;
    ControlRecord* control = FindDialogControl(ctx, dialog, *request.control, index, request.controlArgument);
    if (!control) return false;
    const auto row = std::ranges::find(kGetRows, static_cast<CR>(request.request), &GetRow::request);
    GetCall call{ctx, dialog, window, *control, index, request.extra, result};
    if (row == std::end(kGetRows) || !row->answer) {
        ctx.Fail(Error::DialogBadRequest);
    } else if (row->answer(call)) {
        return true;
    }
    if (!ctx.Failed()) return false;  // an answer that is empty without an error
    SetText(ctx, result, std::string_view());
    if (ctx.error.number == Error::WrongArgumentCount)
        DialogError(ctx, ctx.error.number, {}, LoadMyString(Msg::HintMissingParenthesis));
    RecordRequestError(ctx, dialog, *control, request.request);
    return false;
}

}  // namespace tav
