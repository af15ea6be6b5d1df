// DialogControlSet: one row per request, each with the form its value is converted to and the step that carries
// it out. A request that is no set request is "bad request"; a kind that the request does not serve is "not
// supported by control".
#include <commctrl.h>

#include "com/control/host.h"
#include "dialogs/controls.h"
#include "dialogs/dialog_window.h"
#include "dialogs/live_requests.h"
#include "dialogs/menus.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"
#include "engine/conversions.h"
#include "engine/variables.h"

namespace tav {
namespace {

using enum ControlKind;
using CR = ControlRequest;

struct SetCall {
    Context& ctx;
    DialogRecord& dialog;
    HWND window;
    ControlRecord& control;
    int index;
    ValueCell& value;

    int32_t Int() const { return value.integer; }
    std::string_view Narrow() const { return TextOf<char>(ctx, value); }
    std::wstring_view Wide() const { return TextOf<wchar_t>(ctx, value); }
    ReportViewCall View() const { return ReportViewOf(dialog, control); }
    bool Is(std::initializer_list<ControlKind> kinds) const {
        return std::ranges::find(kinds, control.kind) != kinds.end();
    }
};

enum class Form { Int, Narrow, Wide, AsIs };

bool Convert(Context& ctx, ValueCell& value, Form form) {
    switch (form) {
        case Form::Int: return ConvertToInt(ctx, value, true) || ctx.FailUnlessFailed(Error::DialogNumberExpected);
        case Form::Narrow: return RequireString(ctx, value);
        case Form::Wide: return RequireWide(ctx, value);
        case Form::AsIs: return true;
    }
    return true;
}

// Converts `value`, the argument or a copy of it; a failure is recorded with the name of the variable that the
// argument was read from.
bool Converted(Context& ctx, const ValueCell& argument, ValueCell& value, Form form) {
    if (Convert(ctx, value, form)) return true;
    const VarEntry* origin = OriginOf(ctx, argument);
    DialogError(ctx, ctx.error.number, origin ? std::string_view(origin->name) : std::string_view());
    return false;
}

int32_t SetCheck(SetCall& call) {
    if (IsReportMode(call.control)) {
        ScopedCell key(call.ctx);
        if (!CopyValue(call.ctx, call.value, key) || !Converted(call.ctx, call.value, key, Form::Wide)) return 0;
        return CheckRow(call.View(), TextOf<wchar_t>(call.ctx, key), true);
    }
    if (!call.Is({CheckBox})) return Unsupported(call.ctx);
    const int id = GetDlgCtrlID(call.control.window);
    if (!id) return DialogFail(call.ctx, Error::DialogControlInfoFailed);
    call.control.state = call.Int() != 0;
    return CheckDlgButton(call.window, id, call.control.state ? BST_CHECKED : BST_UNCHECKED);
}

int32_t SetDot(SetCall& call) {
    if (!call.Is({RadioButton})) return Unsupported(call.ctx);
    const int id = GetDlgCtrlID(call.control.window);
    if (!id) return DialogFail(call.ctx, Error::DialogControlInfoFailed);
    call.control.state = call.Int() != 0;
    if (!CheckDlgButton(call.window, id, call.control.state ? BST_CHECKED : BST_UNCHECKED)) return 0;
    if (!call.control.state) return 1;
    for (int other = 0; other < call.dialog.Count(); ++other) {
        ControlRecord& button = call.dialog[other];
        if (other == call.index || button.kind != RadioButton || button.linkA != call.control.linkA) continue;
        button.state = 0;
        if (button.window) CheckDlgButton(call.window, GetDlgCtrlID(button.window), BST_UNCHECKED);
    }
    return 1;
}

int32_t SetEditText(SetCall& call) {
    if (!call.Is({EditBox, MultilineBox})) return Unsupported(call.ctx);
    const std::wstring text(call.Wide());
    const BOOL done = SetWindowTextW(call.control.window, text.c_str());
    SendMessageW(call.control.window, EM_SETSEL, text.size(), text.size());
    SendMessageW(call.control.window, EM_SCROLLCARET, 0, 0);
    UpdateWindow(call.control.window);
    return done;
}

int32_t SetTitle(SetCall& call) {
    if (call.Is({MenuItem})) return RebuildAccelerators(call.dialog, call.window, call.index, call.Wide());
    if (!call.Is({StaticText, RadioButton, CheckBox, VaryText, PushButton, PictureButton, Picture, GroupBox}))
        return Unsupported(call.ctx);
    const BOOL done = SetWindowTextW(call.control.window, std::wstring(call.Wide()).c_str());
    if (call.Is({StaticText, RadioButton, CheckBox, VaryText}) && call.control.backColor == kDefaultColor)
        InvalidateInDialog(call.window, call.control, true);
    return done;
}

int32_t FillList(SetCall& call) {
    const int id = call.index + kControlIdBase;
    if (!FillListFromText(call.ctx, call.window, id, call.control.kind, call.Wide())) return 0;
    UpdateWindow(call.control.window);
    return 1;
}

int32_t SetFileMask(SetCall& call) {
    ControlRecord& control = call.control;
    DialogRecord& dialog = call.dialog;
    dialog.lastFileMask = dialog.fileMask;
    dialog.fileMask = call.Wide();
    const int pathId = control.linkA >= 0 ? control.linkA + kControlIdBase : 0;
    if (!FillFileListBox(call.ctx, call.window, dialog.fileMask, call.index + kControlIdBase, pathId,
                         kFileListAttributes)) {
        dialog.fileMask = dialog.lastFileMask = L"*.*";
        FillFileListBox(call.ctx, call.window, dialog.fileMask, call.index + kControlIdBase, pathId,
                        kFileListAttributes);
        if (control.linkB >= 0 && control.linkB < dialog.Count() && dialog[control.linkB].window)
            SetWindowTextW(dialog[control.linkB].window, L"*.*");
    }
    if (control.linkA >= 0 && control.linkA < dialog.Count() && dialog[control.linkA].backColor == kDefaultColor)
        InvalidateInDialog(call.window, dialog[control.linkA], false);
    UpdateWindow(control.window);
    return 1;
}

bool IsArrayValue(const Value& value) { return value.Has(VF_ARRAY) || value.IsSafeArray(); }

int32_t SetContents(SetCall& call) {
    if (IsReportMode(call.control)) {
        if (IsArrayValue(call.value)) return FillReportViewFromValue(call.View(), call.value);
        if (!Converted(call.ctx, call.value, call.value, Form::Narrow)) return 0;
        return FillReportViewFromFile(call.View(), std::string(call.Narrow()).c_str());
    }
    if (!call.Is({FileListBox, ItemBox, DropListBox})) return Unsupported(call.ctx);
    if (!RequireWide(call.ctx, call.value)) return 0;
    return call.Is({FileListBox}) ? SetFileMask(call) : FillList(call);
}

int32_t SetSelect(SetCall& call) {
    if (IsReportMode(call.control)) return SelectRow(call.View(), call.Wide());
    const HWND list = call.control.window;
    if (call.Is({DropListBox})) {
        const std::wstring text(call.Wide());
        const LRESULT found =
            SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
        if (found != CB_ERR) {
            SendMessageW(list, CB_SETCURSEL, found, 0);
        } else if (text.empty()) {
            SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        } else {
            SendMessageW(list, CB_SETCURSEL,
                         SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str())), 0);
        }
        return 1;
    }
    if (!call.Is({FileListBox, ItemBox})) return Unsupported(call.ctx);
    if (!SelectListItems(call.ctx, call.window, call.index + kControlIdBase, call.control.kind, call.Wide())) return 0;
    if (call.Is({FileListBox}) && call.control.linkB >= 0)
        SendMessageW(call.window, WM_COMMAND, MAKEWPARAM(call.index + kControlIdBase, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    return 1;
}

int32_t SetDate(SetCall& call) {
    if (!call.Is({Calendar, DateTime})) return Unsupported(call.ctx);
    return SetDateControlValue(call.ctx, call.Narrow(), call.control);
}

int32_t SetSpin(SetCall& call) {
    if (!call.Is({Spinner})) return Unsupported(call.ctx);
    SendMessageW(call.control.window, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(call.Int()), 0));
    return 1;
}

int32_t SetTabStops(SetCall& call) {
    if (!call.Is({MultilineBox})) return Unsupported(call.ctx);
    std::vector<INT> stops;
    std::string_view rest = TrimLeft(call.Narrow());
    for (int pieces = 0; !rest.empty() && pieces < 2047; ++pieces) {
        const size_t tab = std::min(rest.find('\t'), rest.size());
        std::string_view piece = rest.substr(0, tab);
        size_t cut = 0;
        while (cut < piece.size() && cut + CharSize(piece, cut) <= 252) cut += CharSize(piece, cut);
        piece = piece.substr(0, cut);
        if (!Trim(piece).empty() && IsIntString(piece))
            stops.push_back(static_cast<INT>(std::strtol(std::string(Trim(piece)).c_str(), nullptr, 10)));
        rest = tab < rest.size() ? TrimLeft(rest.substr(tab + 1)) : std::string_view();
    }
    if (!SendMessageW(call.control.window, EM_SETTABSTOPS, stops.size(),
                      reinterpret_cast<LPARAM>(stops.empty() ? nullptr : stops.data())))
        return 0;
    InvalidateRect(call.control.window, nullptr, TRUE);
    UpdateWindow(call.control.window);
    return 1;
}

int32_t SetScroll(SetCall& call) {
    if (IsReportMode(call.control)) {
        ScopedCell key(call.ctx);
        if (!CopyValue(call.ctx, call.value, key) || !Converted(call.ctx, call.value, key, Form::Wide)) return 0;
        return ScrollToRow(call.View(), TextOf<wchar_t>(call.ctx, key));
    }
    const HWND window = call.control.window;
    int32_t line = call.Int();
    if (call.Is({FileListBox, ItemBox})) {
        const auto count = static_cast<int32_t>(SendMessageW(window, LB_GETCOUNT, 0, 0));
        if (line > count || line < 1) line = count;
        return SendMessageW(window, LB_SETTOPINDEX, line - 1, 0) != LB_ERR;
    }
    if (!call.Is({MultilineBox})) return Unsupported(call.ctx);
    const auto count = static_cast<int32_t>(SendMessageW(window, EM_GETLINECOUNT, 0, 0));
    if (line > count || line < 1) line = count;
    const auto first = static_cast<int32_t>(SendMessageW(window, EM_GETFIRSTVISIBLELINE, 0, 0));
    SendMessageW(window, EM_LINESCROLL, 0, line - first - 1);
    return first + 1;
}

bool IsDefaultText(std::string_view text) { return text.empty() || EqualsNoCase(text, "DEFAULT"); }

int32_t SetBackColor(SetCall& call) {
    ControlRecord& control = call.control;
    if (!(KindRow(control.kind).attributes & kAttrBackColor)) return Unsupported(call.ctx);
    const std::string_view text = Trim(call.Narrow());
    const bool ownBrush = control.kind != ReportView && control.kind != DateTime;
    if (IsDefaultText(text)) {
        DefaultControlBackground(control);
    } else {
        const auto color = ParseDialogColor(text);
        if (!color) return DialogFail(call.ctx, Error::DialogBadColor, {}, text);
        control.backBrush.reset();
        control.backColor = static_cast<int32_t>(*color);
        if (ownBrush) control.backBrush = GdiObject<HBRUSH>(CreateSolidBrush(*color));
    }
    const int32_t shown = control.backColor;
    switch (control.kind) {
        case StaticText:
        case RadioButton:
        case CheckBox:
        case VaryText: InvalidateInDialog(call.window, control, control.backBrush.get() != nullptr); break;
        case Spinner: {
            const HWND edit = FocusWindowOf(control);
            InvalidateRect(edit, nullptr, TRUE);
            UpdateWindow(edit);
            break;
        }
        case ReportView:
            SendMessageW(control.window, LVM_SETBKCOLOR, 0, shown == kDefaultColor ? SystemBackColor() : shown);
            SendMessageW(control.window, LVM_SETTEXTBKCOLOR, 0, shown == kDefaultColor ? SystemBackColor() : shown);
            InvalidateRect(control.window, nullptr, TRUE);
            UpdateWindow(control.window);
            break;
        case DateTime: {
            const LPARAM color = shown == kDefaultColor ? SystemBackColor() : shown;
            SendMessageW(control.window, DTM_SETMCCOLOR, MCSC_BACKGROUND, color);
            SendMessageW(control.window, DTM_SETMCCOLOR, MCSC_MONTHBK, color);
            break;
        }
        case ComControl:
            ComSetControlAmbientColor(control.window, static_cast<COLORREF>(shown), kAmbientBackColor);
            InvalidateRect(control.window, nullptr, TRUE);
            UpdateWindow(control.window);
            break;
        default:
            InvalidateRect(control.window, nullptr, TRUE);
            UpdateWindow(control.window);
            break;
    }
    return 1;
}

int32_t SetBitmap(SetCall& call) {
    ControlRecord& control = call.control;
    if (!call.Is({Picture, PictureButton})) return Unsupported(call.ctx);
    const std::string_view name = Trim(call.Narrow());
    GdiObject<HBITMAP> picture;
    if (!IsDefaultText(name) && PicturesAvailable(call.ctx)) {
        picture = LoadDialogPicture(call.ctx, name);
        if (!picture) return DialogFail(call.ctx, Error::DialogBadBitmap, {}, name);
    }
    control.picture = std::move(picture);
    control.palette.reset();
    control.pictureName = control.picture ? std::string(name) : std::string();
    InvalidateRect(control.window, nullptr, TRUE);
    UpdateWindow(control.window);
    if (!control.picture) InvalidateInDialog(call.window, control, false);
    return 1;
}

int32_t SetTextColor(SetCall& call) {
    ControlRecord& control = call.control;
    if (!(KindRow(control.kind).attributes & kAttrTextColor)) return Unsupported(call.ctx);
    const std::string_view text = Trim(call.Narrow());
    if (IsDefaultText(text)) {
        control.textColor = DefaultControlTextColor(call.dialog, control.kind);
    } else {
        const auto color = ParseDialogColor(text);
        if (!color) return DialogFail(call.ctx, Error::DialogBadColor, {}, text);
        control.textColor = static_cast<int32_t>(*color);
    }
    const int32_t shown = control.textColor;
    switch (control.kind) {
        case ReportView:
            SendMessageW(control.window, LVM_SETTEXTCOLOR, 0, shown == kDefaultColor ? SystemTextColor() : shown);
            break;
        case DateTime: {
            const LPARAM color = shown == kDefaultColor ? SystemTextColor() : shown;
            SendMessageW(control.window, DTM_SETMCCOLOR, MCSC_TEXT, color);
            SendMessageW(control.window, DTM_SETMCCOLOR, MCSC_TITLETEXT, color);
            return 1;
        }
        case Spinner: {
            const HWND edit = FocusWindowOf(control);
            InvalidateRect(edit, nullptr, TRUE);
            UpdateWindow(edit);
            return 1;
        }
        case ComControl: {
            const int32_t color = shown == kDefaultColor ? SystemTextColor() : shown;
            ComSetControlAmbientColor(control.window, static_cast<COLORREF>(color), kAmbientForeColor);
            break;
        }
        default: break;
    }
    InvalidateRect(control.window, nullptr, TRUE);
    UpdateWindow(control.window);
    return 1;
}

int32_t AddEntry(SetCall& call) {
    if (IsReportMode(call.control)) {
        if (IsArrayValue(call.value)) return AddRowsFromArray(call.View(), call.value);
        if (!Converted(call.ctx, call.value, call.value, Form::Wide)) return 0;
        return AddRowFromText(call.View(), call.Wide());
    }
    const std::wstring text(call.Wide());
    const auto entry = reinterpret_cast<LPARAM>(text.c_str());
    if (call.Is({FileListBox, ItemBox})) {
        const LRESULT at = SendMessageW(call.control.window, LB_ADDSTRING, 0, entry);
        return at != LB_ERR && at != LB_ERRSPACE;
    }
    if (!call.Is({DropListBox})) return Unsupported(call.ctx);
    const LRESULT at = SendMessageW(call.control.window, CB_ADDSTRING, 0, entry);
    return at != CB_ERR && at != CB_ERRSPACE;
}

int32_t RemoveEntry(SetCall& call) {
    if (IsReportMode(call.control)) return RemoveRow(call.View(), call.Wide());
    const std::wstring text(call.Wide());
    const auto entry = reinterpret_cast<LPARAM>(text.c_str());
    const HWND list = call.control.window;
    if (call.Is({FileListBox, ItemBox})) {
        const LRESULT at = SendMessageW(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), entry);
        return at != LB_ERR && SendMessageW(list, LB_DELETESTRING, at, 0) != LB_ERR;
    }
    if (!call.Is({DropListBox})) return Unsupported(call.ctx);
    const LRESULT at = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), entry);
    return at != CB_ERR && SendMessageW(list, CB_DELETESTRING, at, 0) != CB_ERR;
}

int32_t SetPosition(SetCall& call) {
    ControlRecord& control = call.control;
    const std::string_view text = call.Narrow();
    std::array<std::optional<int32_t>, 4> numbers;
    size_t given = 0;
    for (size_t at = 0; at < text.size();) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        const size_t start = at;
        if (text[at] == '-') ++at;
        const size_t digits = at;
        int64_t number = 0;
        while (at < text.size() && IsDigit(text[at]))
            number = std::min<int64_t>(number * 10 + (text[at++] - '0'), INT32_MAX);
        if (at == digits || (at < text.size() && text[at] != ' '))
            return DialogFail(call.ctx, Error::DialogNumberExpected, {}, text);
        if (given < numbers.size()) numbers[given++] = static_cast<int32_t>(text[start] == '-' ? -number : number);
    }
    if (given == 0) return 1;
    const LONG units = GetDialogBaseUnits();
    RECT current{};
    if (control.window) ControlRectInDialog(call.window, control, current);
    const int32_t x = numbers[0] ? MulDiv(*numbers[0], LOWORD(units), 4) : current.left;
    const int32_t y = numbers[1] ? MulDiv(*numbers[1], HIWORD(units), 8) : current.top;
    const int32_t width = numbers[2] ? MulDiv(*numbers[2], LOWORD(units), 4) : current.right - current.left;
    const int32_t height = numbers[3] ? MulDiv(*numbers[3], HIWORD(units), 8) : current.bottom - current.top;
    auto move = [&](HWND target, int32_t left, int32_t top, int32_t w, int32_t h) {
        if (call.dialog.deferredPositions) {
            call.dialog.deferredPositions = DeferWindowPos(call.dialog.deferredPositions, target, nullptr, left, top, w,
                                                           h, SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            MoveWindow(target, left, top, w, h, TRUE);
        }
    };
    if (control.kind == Spinner) {
        const HWND edit = FocusWindowOf(control);
        move(edit, x, y, width, height);
        move(control.window, SaturatedInt32(x + int64_t{width} * 2 / 3), y, width / 3, height);
        SendMessageW(control.window, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
    } else {
        move(control.window, x, y, width, height);
    }
    if (control.kind == GroupBox) {
        const RECT area{x, y, x + width, y + height};
        RedrawWindow(call.window, &area, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    }
    return 1;
}

// The report view's column requests.
int32_t SetReport(SetCall& call, ControlRequest request) {
    if (!IsReportMode(call.control)) return Unsupported(call.ctx);
    const ReportViewCall view = call.View();
    switch (request) {
        case CR::HeaderText: return SetHeaderTexts(view, call.Wide());
        case CR::ColumnWidth: return SetColumnWidthsOrFormats(view, ColumnAttribute::Width, call.Wide());
        case CR::AppendColumn: return AppendReportColumn(view, call.Wide());
        case CR::RemoveColumn: return RemoveReportColumn(view, call.Int());
        case CR::ColumnFormat: {
            const int32_t answer = SetColumnWidthsOrFormats(view, ColumnAttribute::Format, call.Wide());
            SendMessageW(call.control.window, LVM_REDRAWITEMS, 0, RowCount(call.control.window) - 1);
            UpdateWindow(call.control.window);
            return answer;
        }
        case CR::ItemColor: {
            const int32_t answer = SetCellColors(view, call.Narrow());
            InvalidateRect(call.control.window, nullptr, TRUE);
            UpdateWindow(call.control.window);
            return answer;
        }
        case CR::CancelEdit: {
            const int32_t previous = call.control.state & 1;
            call.control.state = (call.control.state & ~1) | (call.Int() != 0);
            return previous;
        }
        default: return call.ctx.Fail(Error::DialogBadRequest);
    }
}

int32_t SetFormat(SetCall& call) {
    if (!call.Is({DateTime})) return Unsupported(call.ctx);
    const std::wstring format(call.Wide());
    if (!SendMessageW(call.control.window, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(format.c_str())))
        return DialogFail(call.ctx, Error::InvalidFormat, {}, call.Narrow());
    call.control.text = format;
    call.control.hasText = true;
    SIZE needed{};
    RECT frame{};
    GetWindowRect(call.control.window, &frame);
    if (MeasureDateTimeControl(call.ctx, call.control, call.control.window, needed))
        SetWindowPos(call.control.window, nullptr, 0, 0, std::max<LONG>(needed.cx, frame.right - frame.left),
                     std::max<LONG>(needed.cy, frame.bottom - frame.top), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 1;
}

struct SetRow {
    ControlRequest request;
    Form form;
    int32_t (*carryOut)(SetCall&);
};

template <ControlRequest Request>
int32_t Report(SetCall& call) {
    return SetReport(call, Request);
}

// A null step is no set request.
constexpr SetRow kSetRows[] = {
    {CR::Check, Form::Int, SetCheck},
    {CR::Dot, Form::Int, SetDot},
    {CR::Text, Form::Wide, SetEditText},
    {CR::Title, Form::Wide, SetTitle},
    {CR::Contents, Form::Wide, SetContents},
    {CR::Select, Form::Wide, SetSelect},
    {CR::Date, Form::Narrow, SetDate},
    {CR::Spin, Form::Int, SetSpin},
    {CR::TabStop, Form::Narrow, SetTabStops},
    {CR::Scroll, Form::Int, SetScroll},
    {CR::BackColor, Form::Narrow, SetBackColor},
    {CR::Bitmap, Form::Narrow, SetBitmap},
    {CR::TextColor, Form::Narrow, SetTextColor},
    {CR::AddItem, Form::Wide, AddEntry},
    {CR::RemoveItem, Form::Wide, RemoveEntry},
    {CR::GroupDot, Form::AsIs, nullptr},
    {CR::Position, Form::Narrow, SetPosition},
    {CR::MenuNames, Form::AsIs, nullptr},
    {CR::Handle, Form::AsIs, nullptr},
    {CR::HeaderText, Form::Wide, Report<CR::HeaderText>},
    {CR::ColumnWidth, Form::Wide, Report<CR::ColumnWidth>},
    {CR::AppendColumn, Form::Wide, Report<CR::AppendColumn>},
    {CR::RemoveColumn, Form::Int, Report<CR::RemoveColumn>},
    {CR::Find, Form::AsIs, nullptr},
    {CR::CancelEdit, Form::Int, Report<CR::CancelEdit>},
    {CR::GetChecked, Form::AsIs, nullptr},
    {CR::ColumnFormat, Form::Wide, Report<CR::ColumnFormat>},
    {CR::Format, Form::Wide, SetFormat},
    {CR::ItemColor, Form::Narrow, Report<CR::ItemColor>},
    {CR::ItemRow, Form::Wide, nullptr},
    {CR::ItemText, Form::Wide, nullptr},
};

// Check, Contents, Scroll and AddItem leave a report view's value to its own routines.
Form FormFor(const SetRow& row, const ControlRecord& control) {
    const bool report = control.kind == ReportView;
    switch (row.request) {
        case CR::Check:
        case CR::Scroll: return report ? Form::AsIs : Form::Int;
        case CR::Contents:
        case CR::AddItem: return report ? Form::AsIs : Form::Wide;
        default: return row.form;
    }
}

}  // namespace

int32_t ProcessDialogControlSet(DialogRecord& dialog, HWND window, const ControlRequestRecord& request,
                                ValueCell& value) {
    Context& ctx = dialog.ctx;
    int index = 0;
    ControlRecord* control = FindDialogControl(ctx, dialog, *request.control, index, request.controlArgument);
    if (!control) return 0;
    const auto row = std::ranges::find(kSetRows, static_cast<ControlRequest>(request.request), &SetRow::request);
    const bool known = row != std::end(kSetRows);
    // The value is converted before the request is judged: a number that is no request takes wide text.
    if (!Converted(ctx, value, value, known ? FormFor(*row, *control) : Form::Wide)) return 0;
    if (!known || !row->carryOut) {
        DialogFail(ctx, Error::DialogBadRequest, {}, tav::Format("--> %d", request.request));
        return 0;
    }
    SetCall call{ctx, dialog, window, *control, index, value};
    const int32_t answer = row->carryOut(call);
    if (ctx.Failed()) {
        RecordRequestError(ctx, dialog, *control, request.request);
        return 0;
    }
    return answer;
}

}  // namespace tav
