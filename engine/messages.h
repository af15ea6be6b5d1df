// Message numbers, their texts, and the notes that explain an error under "More Error Info".
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "base/win32.h"

namespace tav {

struct InterpreterContext;
using Context = InterpreterContext;

enum class Error : uint16_t {
    None = 0,
#define TAV_FAILURE(number, name, text) name = number,
#define TAV_MESSAGE(number, name, text)
#include "engine/messages.def"
#undef TAV_FAILURE
#undef TAV_MESSAGE

    // Control codes end the statement as an error does, but are never shown. For the "Reported" ones and Handled the
    // real number is in the context's `error.detail`.
    Exit = 9000,
    Stopped = 9012,  // by Terminate or the debugger
    Reported = 9013,
    ExtenderReported = 9014,
    FunctionReported = 9015,
    UserReported = 9016,
    HostExit = 9019,
    Handled = 9998,  // the handler function has supplied a value for the assignment that failed
};

enum class Msg : uint16_t {
#define TAV_FAILURE(number, name, text)
#define TAV_MESSAGE(number, name, text) name = number,
#include "engine/messages.def"
#undef TAV_FAILURE
#undef TAV_MESSAGE
};

constexpr int Number(Error error) { return static_cast<int>(error); }
constexpr bool IsControlCode(Error error) { return error >= Error::Exit; }
constexpr bool IsReported(Error error) { return error >= Error::Reported && error <= Error::UserReported; }

// Either kind of message number.
struct MessageId {
    constexpr MessageId(Error error) : number(static_cast<uint32_t>(error)) {}
    constexpr MessageId(Msg message) : number(static_cast<uint32_t>(message)) {}
    constexpr explicit MessageId(uint32_t number) : number(number) {}

    uint32_t number;
};

// From the language file if there is one, else from the string table; empty when neither has it.
std::string LoadMyString(MessageId id, HMODULE module = nullptr);
std::wstring LoadMyStringW(const Context& ctx, MessageId id);
// With `number` in place of the text's "%d". A translated text is never trusted as a printf format.
std::string LoadMyString(MessageId id, int number);
// Makes the next message look for the language file again.
void ForgetLanguageFile();

// "NUMBER:  message", as the error box shows it.
std::string ErrorText(Error error);

void AppendErrorInfo(Context& ctx, std::string_view note);
void AppendErrorInfo(Context& ctx, std::wstring_view note);
// Sets the error and appends the hint. Always false.
bool FailWithHint(Context& ctx, Error error, Msg hint);
// A failed allocation (std::bad_alloc, std::length_error) is `memoryError`. Any other exception is a slip of the
// interpreter's: its internal error, with the exception's text as a note. Always false.
bool FailFromException(Context& ctx, const std::exception& failure, Error memoryError);
bool IsMemoryFailure(const std::exception& failure);

// Appends a note on a system error code, unless it is 0.
void ReportSystemError(Context& ctx, DWORD code, std::string_view name);
// Records a failed Windows call in the settings file and, with `append`, as a note too.
void ReportApiError(Context& ctx, DWORD code, std::string_view function, bool append);

}  // namespace tav
