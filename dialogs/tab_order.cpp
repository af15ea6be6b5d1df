// Making the controls: the tab order is first reworked so that the controls inside a group box follow it, then
// every control is made in that order, and the file list is filled once all of them exist.
#include "dialogs/controls.h"
#include "dialogs/dialog_window.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"

namespace tav {
namespace {

using enum ControlKind;
using Slots = std::vector<std::unique_ptr<ControlRecord>>;

int FontHeight(HFONT font) {
    const HDC dc = GetDC(nullptr);
    const HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return metrics.tmHeight;
}

// An edge beyond what a rectangle holds stays at its limit.
LONG Edge(int32_t from, int32_t extent) { return SaturatedInt32(int64_t{from} + extent); }

// A drop list counts with its height when closed.
RECT ControlRect(const ControlRecord& control) {
    RECT area{control.x, control.y, Edge(control.x, control.width), Edge(control.y, control.height)};
    if (control.kind == DropListBox) {
        const int edge = GetSystemMetrics(SM_CYEDGE);
        const int h = FontHeight(static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
        int closed = (3 * h + 1) / 2 + 2 * edge;
        if (control.font) closed = std::max(closed, FontHeight(control.font) + 2 * edge + 2);
        area.bottom = Edge(control.y, closed);
    }
    return area;
}

bool Inside(const RECT& outer, const RECT& inner) {
    RECT both{};
    UnionRect(&both, &outer, &inner);
    return EqualRect(&both, &outer);
}

void ReworkTabOrder(DialogRecord& dialog) {
    Slots& old = dialog.controls;
    const int count = static_cast<int>(old.size());
    Slots slots(count);
    for (ControlRecord* groupBox : dialog.groupBoxes) {
        const auto found = std::ranges::find_if(old, [&](const auto& control) { return control.get() == groupBox; });
        if (found == old.end()) continue;
        const int index = static_cast<int>(found - old.begin());
        const RECT outer = ControlRect(*groupBox);
        int next = PlaceInTabOrder(index, slots, std::move(*found)) + 1;
        for (auto& control : old) {
            if (!control || control->kind == GroupBox || control->kind == MenuBar || control->kind == MenuItem)
                continue;
            if (!Inside(outer, ControlRect(*control))) continue;
            control->tabOrder = groupBox->tabOrder;
            control->inGroupBox = true;
            next = PlaceInTabOrder(next, slots, std::move(control)) + 1;
        }
    }
    int lastUsed = -1;
    for (int index = 0; index < count; ++index) {
        if (!old[index]) continue;
        int start;
        if (!slots[index]) {
            start = lastUsed + 1;
        } else {
            start = slots[index]->tabOrder > old[index]->tabOrder ? 0 : index + 1;
        }
        lastUsed = PlaceInTabOrder(start, slots, std::move(old[index]));
    }
    std::erase(slots, nullptr);
    dialog.controls = std::move(slots);
}

bool MakeControl(DialogRecord& dialog, int index, HWND window) {
    ControlRecord& control = dialog[index];
    if (control.backColor == -1) DefaultControlBackground(control);
    if (control.textColor == -1) control.textColor = DefaultControlTextColor(dialog, control.kind);
    if (control.construct) return control.construct(dialog, index, window);
    // A kind that this dialog cannot make stops it rather than leave a gap.
    const bool menu = control.kind == MenuBar || control.kind == MenuItem;
    const Error error = menu ? Error::DialogMenuFailed : Error::DialogWindowFailed;
    return DialogFail(dialog.ctx, error, Format("%3.3d", control.number));
}

}  // namespace

bool CreateDialogControls(DialogRecord& dialog, HWND window) {
    if (!dialog.groupBoxes.empty()) ReworkTabOrder(dialog);
    for (int index = 0; index < dialog.Count(); ++index) {
        if (!MakeControl(dialog, index, window)) return false;
    }
    for (int index = 0; index < dialog.Count(); ++index) {
        ControlRecord& list = dialog[index];
        if (list.kind != FileListBox) continue;
        const int pathId = list.linkA >= 0 ? list.linkA + kControlIdBase : 0;
        if (!FillFileListBox(dialog.ctx, window, dialog.fileMask, index + kControlIdBase, pathId,
                             kFileListAttributes)) {
            dialog.fileMask = dialog.lastFileMask = L"*.*";
            std::wstring all = L"*.*";
            FillFileListBox(dialog.ctx, window, all, index + kControlIdBase, pathId, kFileListAttributes);
            if (list.linkB >= 0 && dialog[list.linkB].window) SetWindowTextW(dialog[list.linkB].window, L"*.*");
        }
        if (!list.text.empty()) SelectListItems(dialog.ctx, window, index + kControlIdBase, list.kind, list.text);
    }
    return true;
}

}  // namespace tav
