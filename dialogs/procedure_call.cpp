// How the script's dialog procedure gets an event, and what its answer does to the dialog.
#include "dialogs/dialog_window.h"
#include "dialogs/painting.h"
#include "dialogs/template.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

// After these notifications the control that sent them is still at work, so the window may only go afterwards.
bool EndsLater(DialogEvent event) {
    using enum DialogEvent;
    switch (event) {
        case EditText:
        case DropListChange:
        case CalendarChange:
        case SpinnerChange:
        case ComEvent:
        case ReportSelect:
        case ReportDoubleClick:
        case ReportCheck:
        case ReportText:
        case ReportHeaderClick:
        case DateTimeChange: return true;
        default: return false;
    }
}

// An error of the dialog's own work would be cleared by the procedure's first statement: the record keeps it.
void KeepPendingError(Context& ctx, DialogRecord& dialog) {
    if (!ctx.Failed()) return;
    if (dialog.pendingError == Error::None) dialog.pendingError = ctx.error.number;
    ctx.ClearError();
}

}  // namespace

ProcedureAnswer CallDialogProcedure(Context& ctx, DialogRecord* dialog, HWND window, DialogEvent event, int index,
                                    const Value* information, const BodyRunner& supplier) {
    if (!dialog) dialog = DialogRecordOf(window);
    if (!dialog || dialog->ended) return ProcedureAnswer::Ended;
    if (dialog->procedureDepth) return ProcedureAnswer::NoDefault;

    ScopedCell control(ctx);
    const ControlRecord* record = index >= 0 && index < dialog->Count() ? &(*dialog)[index] : nullptr;
    if (dialog->Is61()) {
        control.integer = record ? record->number : 0;
    } else if (!SetText(ctx, control, record ? std::string_view(record->name) : std::string_view())) {
        DialogError(ctx, Error::OutOfStringMemory);
        return ProcedureAnswer::Ended;
    }

    KeepPendingError(ctx, *dialog);
    int32_t answer;
    {
        ++dialog->procedureDepth;
        Restore callState(ctx.run.dialogCallState, RunState::kDialogProcedureRunning | RunState::kPumpSuspended);
        // A hosted control's event would find the procedure busy and be lost: the controls hold them meanwhile.
        if (dialog->hasComControls) FreezeDialogComControls(*dialog, true);
        answer = CallUserFunctionByName(ctx, window, dialog->procedure, static_cast<int32_t>(event), control,
                                        information, supplier);
        if (dialog->hasComControls) FreezeDialogComControls(*dialog, false);
        // A dialog that the procedure opened has named itself; what follows reads this one's template.
        CurrentTemplateName(ctx) = dialog->templateName;
        // A procedure that failed or exited ends the dialog; its error stands.
        if (ctx.Failed()) answer = 0;
        if (dialog->busyState != 0) {
            ForceForegroundW(ctx, window, true);
            EnableWindow(window, TRUE);
            dialog->busyState = 0;
        }
        --dialog->procedureDepth;
    }

    if (answer == kRetNoExit) return ProcedureAnswer::NoDefault;
    if (answer == kRetDefault) return ProcedureAnswer::Default;
    dialog->result = answer;
    if (answer != 0) {
        if (!CollectControlValues(*dialog, window)) return ProcedureAnswer::Default;
        StoreLastDialogPosition(*dialog, window);
    }
    if (event == DialogEvent::Init) {
        dialog->ended = true;
        return ProcedureAnswer::Ended;
    }
    EndDialogWindow(*dialog, window, EndsLater(event));
    return ProcedureAnswer::Ended;
}

ProcedureAnswer RaiseDialogEvent(DialogRecord& dialog, HWND window, DialogEvent event, int index,
                                 const Value* information) {
    if (event != DialogEvent::Init && !dialog.eventEnabled[static_cast<int>(event)]) return ProcedureAnswer::Default;
    return CallDialogProcedure(dialog.ctx, &dialog, window, event, index, information);
}

int32_t CallDialogProcedureForComEvent(Context& ctx, HWND dialog, const BodyRunner& supplier) {
    return static_cast<int32_t>(
        CallDialogProcedure(ctx, nullptr, dialog, DialogEvent::ComEvent, -1, nullptr, supplier));
}

void EndDialogWindow(DialogRecord& dialog, HWND window, bool later) {
    dialog.ended = true;
    if (later) {
        PostMessageW(window, DLGM_DEFERDESTROY, 0, 0);
    } else {
        DestroyWindow(window);
    }
}

}  // namespace tav
