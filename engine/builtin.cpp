/*
 * Keeps one handler per keyword and runs the calls of built-ins through the same steps.
 * RegisterBuiltins fills g_builtins, which CallBuiltin then reads. CallBuiltin zeroes the result,
 * converts the arguments, lets Admits refuse the call or AnswersAtOnce settle it, and only then
 * runs the handler and tidies its result. Errors collect in the context, and its Failed() decides
 * the outcome of a call that reached its handler.
 */
#include "engine/builtin.h"

#include "engine/conversions.h"
#include "engine/upcalls.h"

namespace tav {
namespace {

struct Registration {
    BuiltinHandler handler;
    Reach reach;
};

// Indexed by keyword code; a null handler marks a keyword that was not registered, which
// CallBuiltin reports as FunctionNotDefined.
std::array<Registration, NKEYTOKENS> g_builtins;

// AT_NTTEXT takes part in the choice of width only on the NT family; elsewhere it is converted to
// narrow text.
bool FollowsWidth(ArgumentType type) { return type == AT_TEXT || (type == AT_NTTEXT && g_system.osNtFamily); }

bool ConvertArgument(Call& call, int number) {
    Context& ctx = call.ctx;
    ValueCell& cell = call.Arg(number);
    switch (const ArgumentType type = TypeOfArgument(call.argTypes, number)) {
        case AT_ANY: return true;
        case AT_STRING: return RequireString(ctx, cell);
        case AT_WIDE: return RequireWide(ctx, cell);
        case AT_TEXT:
        case AT_NTTEXT: return call.anyWide && FollowsWidth(type) ? RequireWide(ctx, cell) : RequireString(ctx, cell);
        case AT_SYSTEXT: return g_system.osNtFamily ? RequireWide(ctx, cell) : RequireString(ctx, cell);
        case AT_FLOAT: return RequireFloat(ctx, cell);
        case AT_ARRAY:
            // A failed conversion that set no error falls through to the next test, which reports
            // NotAnArray if the array form is still missing.
            if (cell.IsSafeArray() && !ComVariantToType(ctx, VF_ARRAY, cell) && ctx.Failed()) return false;
            if (!cell.Has(VF_ARRAY)) return ctx.Fail(Error::NotAnArray);
            return cell.block || ctx.Fail(Error::ArrayAccess);
        case AT_VARIANT:
            return cell.Has(VF_VARIANT) || ComValueToVariant(ctx, cell) || ctx.Fail(Error::NotConvertibleToVariant);
        default: return cell.Has(VF_INT) || ConvertIntArgument(ctx, cell, number);
    }
}

// The built-ins that exist only for the wide interfaces of the NT family, in the order of their codes.
constexpr Keyword kNtOnly[] = {
    Keyword::ArrayItemize,   Keyword::AskDirectory,     Keyword::DirAttrGet,     Keyword::DirAttrGetEx,
    Keyword::DirAttrSet,     Keyword::DirAttrSetEx,     Keyword::DirInfoToArray, Keyword::DirItemize,
    Keyword::DirMake,        Keyword::DirRemove,        Keyword::DirRename,      Keyword::DirSize,
    Keyword::DllStructAlloc, Keyword::DllStructFree,    Keyword::DllStructPeek,  Keyword::DllStructPoke,
    Keyword::FileAppend,     Keyword::FileAttrGet,      Keyword::FileAttrGetEx,  Keyword::FileAttrSet,
    Keyword::FileAttrSetEx,  Keyword::FileBaseName,     Keyword::FileCompare,    Keyword::FileCopy,
    Keyword::FileCopyAttr,   Keyword::FileCreateTemp,   Keyword::FileDelete,     Keyword::FileExtension,
    Keyword::FileFullName,   Keyword::FileInfoToArray,  Keyword::FileItemize,    Keyword::FileItemPath,
    Keyword::FileLocate,     Keyword::FileMapName,      Keyword::FileMove,       Keyword::FileMoveAttr,
    Keyword::FileNameEval1,  Keyword::FileNameEval2,    Keyword::FileNameLong,   Keyword::FileNameShort,
    Keyword::FilePath,       Keyword::FileRename,       Keyword::FileRoot,       Keyword::FileSize,
    Keyword::FileSizeEx,     Keyword::FileTimeCode,     Keyword::FileTimeGet,    Keyword::FileTimeGetEx,
    Keyword::FileTimeSet,    Keyword::FileTimeSetEx,    Keyword::FileTimeTouch,  Keyword::FileYmdHms,
    Keyword::SendMessageW,   Keyword::ShellExecuteWait, Keyword::StrInsert,      Keyword::StrOverlay,
    Keyword::WinIdConvert,
};
// Admits looks keywords up by binary search, which needs this order.
static_assert(std::ranges::is_sorted(kNtOnly));

template <class Char>
bool HasSlash(const Call& call) {
    return FindChar(call.Text<Char>(1), '/') != kNotFound;
}

// What the dispatcher itself refuses before any handler runs.
bool Admits(Call& call) {
    const bool nt = g_system.osNtFamily;
    if (!nt && std::ranges::binary_search(kNtOnly, call.keyword)) return call.Fail(Error::NotInThisWindowsVersion);
    switch (call.keyword) {
        // Fail gives false, so these lines read as conditions for admission: FileDigest with 4
        // arguments is refused, with 3 or 5 it passes here.
        case Keyword::FileDigest: return call.count() != 4 || call.Fail(Error::WrongArgumentCount);
        case Keyword::FileDigestGetKey:
            return (call.count() != 4 && call.count() != 5) || call.Fail(Error::WrongArgumentCount);
        case Keyword::SysParamInfo: return call.count() != 2 || call.Fail(Error::SysParamBadCount);
        case Keyword::RegQueryKeyLastWriteTime: return nt || call.Fail(Error::NotOnThisPlatform);
        case Keyword::FileLockItemize: return g_system.major >= 6 || call.Fail(Error::NotInThisWindowsVersion);
        default: return true;
    }
}

// A name with a forward slash is no file of this system.
bool AnswersAtOnce(Call& call) {
    // The result stays the 0 that CallBuiltin has set, so a name like a/b does not exist and the
    // handler does not run.
    return call.keyword == Keyword::FileExist && call.Has(1) && (HasSlash<char>(call) || HasSlash<wchar_t>(call));
}

// These four give their text with the integer 1 beside it.
void FinishResult(Call& call) {
    switch (call.keyword) {
        case Keyword::FileBaseName:
        case Keyword::FileExtension:
        case Keyword::FilePath:
        case Keyword::FileRoot:
            // Only the integer field is set, not VF_INT; with that flag CallBuiltin would take the
            // result for a number and free its text.
            if (call.result.Has(kTextForms)) call.result.integer = 1;
            return;
        default: return;
    }
}

bool ConvertArguments(Call& call) {
    // All arguments are looked at before one is converted: if the third is wide, the first must
    // already be widened when its turn comes.
    for (int n = 1; n <= call.count(); ++n) {
        const ValueCell& cell = call.Arg(n);
        if ((cell.Has(VF_WIDE) || ComIsBstrVariant(cell)) && FollowsWidth(TypeOfArgument(call.argTypes, n))) {
            call.anyWide = true;
        }
    }
    for (int n = 1; n <= call.count(); ++n) {
        if (!ConvertArgument(call, n)) return false;
    }
    return true;
}

}  // namespace

void RegisterBuiltins(const BuiltinTable& table, Reach reach) {
    for (const BuiltinRow& row : table) g_builtins[Number(row.keyword)] = {row.handler, reach};
}

bool HasHandler(Keyword keyword) { return g_builtins[Number(keyword)].handler != nullptr; }

bool ConvertIntArgument(Context& ctx, Value& argument, int number) {
    // What does not convert directly gets a second try by way of a float.
    if (ConvertToInt(ctx, argument, true) || (ConvertToFloat(ctx, argument) && ConvertToInt(ctx, argument, true))) {
        return true;
    }
    AppendErrorInfo(ctx, LoadMyString(Msg::HintArgumentNotConverted, number));
    return ctx.Fail(Error::NotConvertibleToNumber);
}

bool CallBuiltin(Call& call) {
    Context& ctx = call.ctx;
    const int code = Number(call.keyword);
    // Codes from NKEYTOKENS up lie outside the table and go to CallExtenderFunction, without an
    // index into it.
    const auto [handler, reach] =
        code < NKEYTOKENS ? g_builtins[code] : Registration{CallExtenderFunction, Reach::Outside};
    SetInt(ctx, call.result, 0);
    call.result.ForgetOrigin();
    try {
        if (!ConvertArguments(call) || !Admits(call)) return false;
        if (AnswersAtOnce(call)) return true;
        if (!handler) return ctx.Fail(Error::FunctionNotDefined);
        // The handler's own answer is dropped, as the return at the end asks the context.
        handler(call);
        FinishResult(call);
    } catch (const std::exception& failure) {
        FailFromException(ctx, failure, Error::NoMemory);
    }
    // Set also after a handler that failed or threw, but not after one of the early returns above.
    if (reach == Reach::Outside) ctx.run.pumpDue = true;

    // A number never carries a stale text.
    if (ValueCell& result = call.result; result.Has(VF_STRING) && result.Has(VF_INT | VF_FLOAT)) {
        // The handle is zeroed as it is freed, so that a later release of the result does not free
        // it twice.
        VFree(ctx, std::exchange(result.text, 0));
        result.flags &= ~VF_STRING;
    }
    return !ctx.Failed();
}

}  // namespace tav
