// How a built-in is written and called.
//
// A handler is `bool Name(Call& call)`. Its arguments have been counted and converted by the signature in
// keywords.def; its result starts as the integer 0. It ends with `return call.Return(...)` or `return call.Fail(...)`,
// or with plain false when something it called has left the error. A family's file ends with its table, and
// tavcore/builtin_tables.def lists the tables.
#pragma once

#include <concepts>
#include <initializer_list>

#include "engine/array_block.h"
#include "engine/context.h"

namespace tav {

// Arguments are numbered from 1, as a script's author counts them. One that was omitted reads as `fallback`.
class Call : Pinned {
public:
    Call(Context& ctx, Keyword keyword, uint64_t argTypes, ValueCell& result)
        : ctx(ctx), keyword(keyword), argTypes(argTypes), result(result) {}
    ~Call() {
        for (ValueCell& argument : Arguments()) FreeValue(ctx, argument);
    }

    Context& ctx;
    const Keyword keyword;
    const uint64_t argTypes;
    ValueCell& result;
    bool anyWide = false;  // a text argument arrived wide, so all of them are wide now

    int count() const { return count_; }
    bool Has(int n) const { return n <= count_; }

    int32_t Int(int n, int32_t fallback = 0) const { return Has(n) ? cells_[n - 1].integer : fallback; }
    double Float(int n, double fallback = 0) const { return Has(n) ? cells_[n - 1].real : fallback; }
    template <class Char>
    CText<Char> Text(int n, CText<Char> fallback = {}) const {
        return Has(n) ? TextOf<Char>(ctx, cells_[n - 1]) : fallback;
    }
    CStr Str(int n, CStr fallback = {}) const { return Text(n, fallback); }
    CWStr Wide(int n, CWStr fallback = {}) const { return Text(n, fallback); }
    template <class Handle>
    Handle HandleAt(int n) const {
        return IntToPointer<Handle>(Int(n));
    }
    // These two are for arguments that were given.
    ArrayBlock& Array(int n) const { return *cells_[n - 1].block; }
    ValueCell& Arg(int n) { return Arguments()[n - 1]; }
    std::span<ValueCell> Arguments() { return {cells_, static_cast<size_t>(count_)}; }

    template <class Integer>
    requires std::integral<Integer> || std::is_enum_v<Integer>
    bool Return(Integer integer) {
        SetInt(ctx, result, static_cast<int32_t>(integer));
        return true;
    }
    bool Return(double real) {
        SetFloat(ctx, result, real);
        return true;
    }
    bool Return(std::string_view text) { return SetText(ctx, result, text); }
    bool Return(std::wstring_view text) { return SetText(ctx, result, text); }
    // A null array is the failure of whatever should have made it.
    bool Return(ArrayRef array) {
        if (!array) return false;
        SetArray(ctx, result, std::move(array));
        return true;
    }
    bool Fail(Error error) const { return ctx.Fail(error); }

    ValueCell& AddArgument() {
        InitValue(cells_[count_]);
        return cells_[count_++];
    }

private:
    int count_ = 0;
    ValueCell cells_[kMaxArguments];
};

// The handler of a variadic row gets no arguments. The current token is its '(', and it reads on through the ')'.
using BuiltinHandler = bool (*)(Call&);

struct BuiltinRow {
    Keyword keyword;
    BuiltinHandler handler;
};
using BuiltinTable = std::initializer_list<BuiltinRow>;

template <BuiltinHandler Narrow, BuiltinHandler Wide>
bool ByArguments(Call& call) {
    return call.anyWide ? Wide(call) : Narrow(call);
}

template <BuiltinHandler Narrow, BuiltinHandler Wide>
bool BySystem(Call& call) {
    return g_system.osNtFamily ? Wide(call) : Narrow(call);
}

template <BuiltinHandler Wide>
bool NtOnly(Call& call) {
    return g_system.osNtFamily ? Wide(call) : call.Fail(Error::NotInThisWindowsVersion);
}

// The two widths of a `template <class Char> bool Handler(Call&)`: chosen by the arguments for the types t and u,
// and by the system for the type p and for a text result without a text argument.
#define TAV_TWINS(handler) (::tav::ByArguments<handler<char>, handler<wchar_t>>)
#define TAV_SYSTEM_TWINS(handler) (::tav::BySystem<handler<char>, handler<wchar_t>>)

// After a statement that stayed inside, messages are pumped only when the clock has moved.
enum class Reach { Inside, Outside };

void RegisterBuiltins(const BuiltinTable& table, Reach reach);
bool HasHandler(Keyword keyword);

// Converts the arguments and runs the built-in, or the host's or extender's function.
bool CallBuiltin(Call& call);

// What an argument of type i goes through; `number` is for the hint on failure.
bool ConvertIntArgument(Context& ctx, Value& argument, int number);

}  // namespace tav
