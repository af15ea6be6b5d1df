// Every call that goes up from the engine, or from a folder of built-ins, to a folder above it. Each group is
// defined by the folder it names.
#pragma once

#include <span>

#include "engine/context.h"
#include "engine/user_functions.h"

namespace tav {

class Call;

// ---- builtins/system: what every box does around itself

// Uses the method for the interpreter's own windows unless `useOtherMethod`.
int32_t ForceForeground(Context& ctx, HWND window, bool useOtherMethod = false);
// The same for a window of the wide dialog engine.
int32_t ForceForegroundW(Context& ctx, HWND window, bool useOtherMethod = false);

// Lifts (true) or sets the script's input block. The result is to be handed back afterwards, unless it is -1.
int32_t AllowUserInput(Context& ctx, bool allow);

// Plays a system event such as "SystemHand" while the Sounds option is on. The pending error stays as it is.
void PlayEventSound(Context& ctx, CStr event);

// Lets the user answer a box although the script has blocked input.
class [[nodiscard]] UserInputAllowed : Pinned {
public:
    explicit UserInputAllowed(Context& ctx) : ctx_(ctx), saved_(AllowUserInput(ctx, true)) {}
    ~UserInputAllowed() {
        if (saved_ != -1) AllowUserInput(ctx_, saved_);
    }

private:
    Context& ctx_;
    int32_t saved_;
};

// ---- builtins/system: starting programs

// Starts the command line as the script's run-as user while one is set: no application name, inheritance or
// environment of its own. False with the thread's last error telling why.
template <class Char>
bool StartCommandLine(Context& ctx, Char* commandLine, const Char* directory, DWORD creationFlags,
                      std::conditional_t<kIsWide<Char>, STARTUPINFOW, STARTUPINFOA>& startup,
                      PROCESS_INFORMATION& process);

// ---- com: the VARIANT part of a value

// An object handle lets go of its holder. The flags are the caller's business, here and in the next two.
void ComVariantClear(Value& value);
// Fills the target's VARIANT, which is empty. An object handle gets a new holder, and the integer that goes with it.
bool ComVariantCopy(Context& ctx, const Value& source, Value& target);
// The same, but an object handle takes one more reference to the same holder.
bool ComVariantShare(Context& ctx, const Value& source, Value& target);

inline bool ComVariantEqual(const Value& a, const Value& b) {
    return a.Has(VF_VARIANT) && b.Has(VF_VARIANT) && memcmp(&a.variant, &b.variant, sizeof a.variant) == 0;
}

inline bool ComIsBstrVariant(const Value& value) {
    return value.Has(VF_VARIANT) && (value.variant.vt & ~VT_BYREF) == VT_BSTR;
}

// Adds the form VF_INT, VF_FLOAT, VF_STRING or VF_WIDE, or turns a COM array into a VF_ARRAY.
bool ComVariantToType(Context& ctx, ValueFlags form, Value& value);
// Adds the form that suits the VARIANT's type.
void ComVariantToScalar(Context& ctx, Value& value);
// The same, but a COM array becomes a VF_ARRAY. True also for a value without VARIANT; false for a VARIANT that has
// no such form, or with an error.
bool ComVariantToNative(Context& ctx, Value& value);
// Leaves no error.
std::optional<int64_t> ComVariantToInt64(Context& ctx, const Value& value);
bool ComVariantIsFractional(const Value& value);
bool ComValueToVariant(Context& ctx, Value& value);
// Makes an object handle a plain VARIANT of its IDispatch, with a reference of its own. False for anything else.
bool ComObjectHandleToVariant(Context& ctx, Value& value);
std::string ComVariantTypeName(VARTYPE type);

// The current token is the '[' behind the variable; it is left on the ']'.
bool ComSafeArrayGet(Context& ctx, VarRef variable, ValueCell& result);
// Runs "variable[...] = ...", or a compound assignment; the cursor stands before the '['.
bool ComSafeArrayAssign(Context& ctx, VarRef variable, ValueCell& result);
// ArrInfo's requests; 1 to kLastDimension ask for the size of that dimension.
enum ArrInfoRequest : int32_t {
    kIsMap = -3,
    kIsComArray = -2,
    kIsArray = -1,
    kDimensionCount = 0,
    kLastDimension = 5,
    kCellCount = 6,
};
// ArrInfo's answer; a bad request leaves an error.
int32_t ComSafeArrayInfo(Context& ctx, const Value& value, int32_t request);

// One step through a COM collection or array, whose `position` starts as 0. False at the end, or with an error.
bool ComNextElement(Context& ctx, Value& collection, int32_t& position, ValueCell& element);
// The walk is given up before its end.
void ComRewind(Context& ctx, Value& collection);

// ---- host: errors

enum class Severity { Moderate = 0, Minor = 1, Severe = 13 };

// A message box or, in error-log mode, an entry in the log and the answer IDCANCEL.
int MessageBoxOrLog(Context& ctx, HWND owner, CStr text, CStr caption, UINT style);

// Records the error for LastError and shows it as ErrorMode asks, in a box owned by `owner` or else by the host's
// window. True when the script goes on; the pending error is then cleared, except for a minor error that ErrorMode
// @OFF lets pass without a box.
bool ShowRuntimeError(Context& ctx, CStr detail, Error error, Severity severity, HWND owner = nullptr);

// ---- host: functions of the host and of extenders

bool CallExtenderFunction(Call& call);

// The five text slots of an event or of a host function called without records. Some events carry numbers in them.
using HostTexts = std::array<const char*, 5>;
inline constexpr HostTexts kNoHostTexts = {"", "", "", "", ""};

// `selector` is a row of the host's table or a HostEvent. True at once when there is no callback.
bool CallHost(Context& ctx, int32_t selector, const HostTexts& texts, ValueCell& result);

// A function is about to be removed, and the later ones to be numbered one lower.
void OnUserFunctionDropped(Context& ctx, const UserFunction& function);

// ---- host: DLL structures

// A DLL structure holds the binary buffer of that handle, which is then freed only with the structure.
bool DllStructOwnsBuffer(Context& ctx, int32_t handle);

// ---- What the internal-information queries count in the folders that own it

// builtins/system: DDE conversations open, of 10.
int32_t OpenDdeCount(Context& ctx);
// host, extender loading: the paths of the loaded extenders.
std::vector<std::string> LoadedExtenderPaths(Context& ctx);
// com: objects open, their list (one per line when `formatted`, else separated by tabs), and one object's
// reference count.
int32_t ComCountObjects(Context& ctx);
std::string ComListObjects(Context& ctx, bool formatted);
int32_t ComCountObjectRefs(Context& ctx, const Value& object);

// ---- host: debugger and trace

enum class TraceEvent {
    BeforeStatement = 1,
    NormalEnd = 2,  // argument 1: structures were left open
    ErrorEnd = 3,
    ControlEnd = 4,
    ErrorDumpStart = 5,
    CallOrReturn = 6,
    ErrorModeChanged = 7,
    Note = 8,  // argument: a Msg
};

void TraceStatement(Context& ctx, TraceEvent event, int32_t argument = 0);
// Writes what the trace shows when a statement ends the run; the error is pending.
void TraceRunEnd(Context& ctx);
void DumpKeywordLookup(Context& ctx);
// False when the user has cancelled the script.
bool DebugStep(Context& ctx, std::string_view nextStatement);

// ---- dialogs

// Runs the dialog whose template the variables named `name` describe; its answer, or 0 with an error.
int32_t Dialog(Context& ctx, CStr name, const ValueCell& option);

// The password box. Nothing when it failed or was cancelled.
std::optional<std::string> AskAuthorizationCode(Context& ctx, CStr title, CStr prompt);

// Hands a control's COM event to the procedure of the dialog that owns the window, as event 14; `supplier` binds
// the procedure's parameters and runs its body. Nothing runs once the dialog has ended or while its procedure is
// already running. The answer is the dialog's: 0 it has ended or will end, 1 go on with the default, 2 without it.
int32_t CallDialogProcedureForComEvent(Context& ctx, HWND dialog, const BodyRunner& supplier);

}  // namespace tav
