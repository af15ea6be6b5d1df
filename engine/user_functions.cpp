/*
 * Reads function, subroutine and command definitions out of a running script, keeps them in the
 * context's table and runs them. DefinitionReader::Open parses a header and remembers where the
 * body starts; Close cuts the body out of the script and enters the function in ctx.functions.
 * Calls go through CallUserFunction, which picks a variable frame, binds the arguments, runs the
 * body and then cleans the result of ties to that frame. The table holds each function twice, as
 * owner in `all` and as plain pointer in `byName`, so both must change together and Reindex must
 * follow.
 */
#include "engine/user_functions.h"

#include "engine/conversions.h"
#include "engine/nested_run.h"
#include "engine/runner.h"
#include "engine/tokenizer.h"
#include "engine/variables.h"

namespace tav {
namespace {

constexpr size_t kDialogProcedureParameters = 5;

struct DefinitionErrors {
    Error nested, badHeader, notOpen;
};

// By DefinitionKind.
constexpr DefinitionErrors kErrors[] = {
    {Error::NestedFunctionDefinition, Error::BadFunctionHeader, Error::EndFunctionWithoutDefine},
    {Error::NestedSubroutineDefinition, Error::BadSubroutineHeader, Error::EndSubroutineWithoutDefine},
    {Error::NestedCommandDefinition, Error::BadCommandHeader, Error::EndCommandWithoutDefine},
};

// Takes a word that ends at a blank or one of `stops`, and the blanks around it. Empty when it is too long.
std::string_view TakeWord(std::string_view& text, std::string_view stops) {
    text = TrimLeft(text);
    // Steps by whole characters, so the second byte of a double-byte character is never mistaken
    // for a stop.
    size_t end = 0;
    while (end < text.size() && !IsBlank(text[end]) && stops.find(text[end]) == kNotFound) end += CharSize(text, end);
    const std::string_view word = text.substr(0, end);
    text = TrimLeft(text.substr(end));
    return word.size() <= VARNAMESIZE ? word : std::string_view();
}

bool TakeCharacter(std::string_view& text, char c) {
    if (!text.starts_with(c)) return false;
    text = TrimLeft(text.substr(1));
    return true;
}

// The name is stored before it is checked; on failure the caller throws the whole function away.
// An empty name means a missing or an overlong one.
bool TakeParameter(std::string_view& text, std::string_view stops, UserFunction& function) {
    const std::string_view name = TakeWord(text, stops);
    function.parameters.push_back(FoldName(name));
    return !name.empty() && function.parameters.size() <= kMaxArguments;
}

bool IsLineEnd(std::string_view text) { return text.empty() || text[0] == ';'; }

// "(a, b) ; note" gives a and b, and "()" gives none. "(a,)" fails, because a comma must be
// followed by another name.
bool ParseFunctionHeader(std::string_view text, UserFunction& function) {
    if (!TakeCharacter(text, '(')) return false;
    if (!text.starts_with(')')) {
        do {
            if (!TakeParameter(text, ",)", function)) return false;
        } while (TakeCharacter(text, ','));
    }
    return TakeCharacter(text, ')') && IsLineEnd(text);
}

// Blanks separate the parameters here, not commas: "a b ; note" gives a and b. Each round takes a
// name or fails, so the loop ends.
bool ParseCommandHeader(std::string_view text, UserFunction& function) {
    while (!IsLineEnd(text)) {
        if (!TakeParameter(text, ";", function)) return false;
    }
    return true;
}

// Must follow every insertion or removal in `all`: DropUserFunction erases by `index`, and a stale
// one would remove another function.
void Reindex(UserFunctionTable& table) {
    for (size_t i = 0; i < table.all.size(); ++i) table.all[i]->index = i;
    ForgetResolvedNames();
}

// A parameter that cannot be bound fails the call with its own error: no line of the body has run to report it.
Outcome BindAndRun(Context& ctx, UserFunction& function, ValueCell& result, std::span<ValueCell> arguments) {
    // Surplus arguments are ignored, and parameters without an argument get no variable: two
    // arguments for three parameters bind the first two.
    for (size_t i = 0; i < std::min(arguments.size(), function.parameters.size()); ++i) {
        // Parameter names were folded when the header was read, which StoreVar relies on. GoOn
        // rather than Stopped keeps CallUserFunction from ending the call with FunctionReported.
        if (!StoreVar(ctx, function.parameters[i], arguments[i])) return Outcome::GoOn;
    }
    return RunFunctionBody(ctx, function, result);
}

// What a function returns must not depend on a variable any more.
void Detach(Context& ctx, ValueCell& result) {
    // Copying the result onto itself gives the object a holder of its own; CopyValue finishes the
    // copy before it frees the target.
    if (result.Has(VF_OBJECT) && result.varIndex != kNoVariable) CopyValue(ctx, result, result);
    result.ForgetOrigin();
}

void TraceCallback(Context& ctx, CallType type) {
    if (!ctx.debug.IsWatching() || (type != CallType::DialogCallback && type != CallType::ComEvent)) return;
    const Msg note = type == CallType::ComEvent ? Msg::ComEventTriggered : Msg::DialogCallbackTriggered;
    TraceStatement(ctx, TraceEvent::Note, static_cast<int32_t>(note));
}

}  // namespace

// The line must hold a definition word, since the parse result is used unchecked.
bool DefinitionReader::Open(Context& ctx, const Line& line) {
    auto [opens, kind, text] = *ParseDefinitionWord(line.text);
    const DefinitionErrors& errors = kErrors[static_cast<int>(kind)];
    if (open_) return ctx.Fail(errors.nested);
    if (ctx.functions.all.size() >= kMaxUserFunctions) return ctx.Fail(Error::TooManyFunctions);

    const bool command = kind == DefinitionKind::Command;
    const std::string name = Lowercase(TakeWord(text, command ? ";" : "("));
    const auto function = std::make_shared<UserFunction>();
    // A known name still opens a definition, so that its lines are passed over up to the end line,
    // where Close discards it. The first definition stays in force.
    const bool duplicate = FindUserFunction(ctx, name);  // its header is not even read
    if (name.empty() || !(duplicate || (command ? ParseCommandHeader : ParseFunctionHeader)(text, *function))) {
        return ctx.Fail(errors.badHeader);
    }
    KeywordRow& row = function->row;
    row.kind = command ? KW_COMMAND_FUNCTION : KW_FUNCTION;
    row.argTypes = ~uint64_t{0};
    row.required = function->parameters.size();
    // TakeWord has limited the name to VARNAMESIZE, so nothing is cut off here.
    row.nameLength = name.copy(row.name, VARNAMESIZE);
    // Only the Function kind gets a frame of its own; subroutines and commands work on the
    // variables of their caller.
    function->sharesVariables = kind != DefinitionKind::Function;
    function->file = ctx.run.fileName;
    open_ = function;
    bodyStart_ = line.nextOffset;
    return true;
}

bool DefinitionReader::Close(Context& ctx, const Line& line) {
    if (!open_) return ctx.Fail(kErrors[static_cast<int>(ParseDefinitionWord(line.text)->kind)].notOpen);
    // The reader is closed before anything can fail, so an error here does not make the next
    // definition look nested.
    const auto function = std::exchange(open_, nullptr);
    if (FindUserFunction(ctx, function->Name())) return true;
    UserFunctionTable& table = ctx.functions;
    try {
        // The body runs from the line after the header up to the end line: with a start of 40 and
        // an end line at 100 it is 60 long.
        function->body = std::make_unique<Script>(ctx.run.current->script, bodyStart_, line.offset - bodyStart_);
    } catch (const std::bad_alloc&) {
        return ctx.Fail(Error::FunctionRecordFailed);
    }
    table.all.push_back(function);
    table.byName.emplace(function->Name(), function.get());
    table.hasOddNames |= !std::ranges::all_of(function->Name(), IsNameCharacter);
    Reindex(table);
    return true;
}

UserFunction* FindUserFunction(const Context& ctx, std::string_view name) {
    const auto found = ctx.functions.byName.find(Lowercase(name));
    return found == ctx.functions.byName.end() ? nullptr : found->second;
}

bool DropUserFunction(Context& ctx, std::string_view name) {
    UserFunction* function = FindUserFunction(ctx, name);
    if (!function) return false;
    // Dropping frees the body, which a running call is still reading.
    if (function->activeCalls > 0) return ctx.Fail(Error::FunctionInUse);
    OnUserFunctionDropped(ctx, *function);
    UserFunctionTable& table = ctx.functions;
    // Someone else may still share the function object; a later call through it finds no body and
    // fails with FunctionWithoutBody.
    function->body.reset();
    // The name lies in the function's own row, so this entry has to go before `all` gives up its
    // ownership.
    table.byName.erase(std::string(function->Name()));
    table.all.erase(table.all.begin() + function->index);
    Reindex(table);
    return true;
}

int32_t DropAllUserFunctions(Context& ctx) {
    // The context gets an empty table first, so nothing can be found by name while the bodies are
    // being freed.
    const UserFunctionTable dropped = std::exchange(ctx.functions, {});
    for (const auto& function : dropped.all) function->body.reset();
    ForgetResolvedNames();
    return dropped.all.size();
}

Outcome RunFunctionBody(Context& ctx, UserFunction& function, ValueCell& result) {
    return RunScriptBuffer(ctx, result, *function.body);
}

bool CallUserFunction(Context& ctx, UserFunction& function, ValueCell& result, std::span<ValueCell> arguments,
                      CallType type, const BodyRunner& runner) {
    // A body that sets no result, and a call that fails below, both leave the integer 0.
    SetInt(ctx, result, 0);
    result.ForgetOrigin();
    if (!function.body) return ctx.Fail(Error::FunctionWithoutBody);
    NestedRun nested(ctx, StructKind::Function, type);
    if (!nested) return false;
    VarFrame* frame = function.sharesVariables ? ctx.frames.current : NewVarFrame(ctx);
    if (!frame) return ctx.Fail(Error::FunctionFrameFailed);

    // A count and not a flag, because a function may call itself: the inner call raises 1 to 2,
    // and its end must not make the outer one look finished.
    Restore activeCalls(function.activeCalls, function.activeCalls + 1);
    Restore current(ctx.functions.current, &function);
    if (function.file != ctx.run.fileName) nested.EnterFile(function.file);
    {
        Restore depth(ctx.functions.callDepth, ctx.functions.callDepth + 1);
        TraceCallback(ctx, type);
        nested.Begin();
        Outcome outcome;
        {
            // The frame is current only within this block; the caller's is back before the
            // function's frame is freed.
            const auto inFrame = SwitchVarFrame(ctx, *frame);
            outcome = Guarded(Outcome::Stopped,
                              [&] { return runner ? runner(result) : BindAndRun(ctx, function, result, arguments); });
            nested.CloseStructures();
        }
        if (!function.sharesVariables) {
            // Must come before FreeVarFrame, as the result may still stand for a variable in that
            // frame.
            Detach(ctx, result);
            FreeVarFrame(ctx, *frame);
        }
        const Error error = ctx.error.number;
        // Stopped with a real error ends as FunctionReported; Exit and Cancel also stop the body
        // but are no failures, so they end as None.
        nested.End(outcome == Outcome::Stopped && error != Error::None && error != Error::Exit && error != Error::Cancel
                       ? Error::FunctionReported
                       : Error::None);
    }
    nested.LeaveFile();
    nested.ReportStep(false);
    return true;
}

int32_t CallUserFunctionByName(Context& ctx, HWND window, std::string_view name, int32_t event, const Value& control,
                               const Value* information, const BodyRunner& runner) {
    UserFunction* function = !name.empty() && IsLetter(name[0]) ? FindUserFunction(ctx, name) : nullptr;
    if (!function || function->parameters.size() != kDialogProcedureParameters) return -1;

    ValueCell arguments[kDialogProcedureParameters];
    // Every cell must be valid before the first return, because the guard below frees all five,
    // even after a failed copy. Cells the call has used up are plain integers by then.
    for (ValueCell& argument : arguments) InitValue(argument);
    ScopeExit freeArguments([&] {
        for (ValueCell& argument : arguments) FreeValue(ctx, argument);
    });
    arguments[0].integer = PointerToInt(window);
    arguments[1].integer = event;
    if (!CopyValue(ctx, control, arguments[2]) || (information && !CopyValue(ctx, *information, arguments[4])))
        return -1;

    Restore hostWindow(ctx.host.window, window);
    ScopedCell result(ctx);
    const bool called = CallUserFunction(ctx, *function, result, arguments, CallType::DialogCallback, runner);
    return called && ConvertToInt(ctx, result, true) ? result.integer : -1;
}

}  // namespace tav
