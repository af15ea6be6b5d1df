// Reads the current line one token at a time; `ctx.token()` is the one last read. A name that is no keyword and no
// function is a variable, and gets its row on sight. Every reader gives false, with an error, for a bad token.
#pragma once

#include "engine/context.h"

namespace tav {

// Tokens of an older generation are scanned again.
extern uint32_t g_nameGeneration;

// To be called whenever a name may have changed its meaning (a function has come or gone, a row was switched on or
// off), and when one of the lookup diagnostics is turned on.
void ForgetResolvedNames();

inline void StartLine(Context& ctx, Line& line, const char* at) { ctx.tokens = {&line, at, &line.head}; }

enum class NameMode {
    Create,
    Probe,       // a variable gets no row; only the token's text is of use
    Address,     // a new variable exists at once, as the integer -1
    Persistent,  // the name is made private to the running function
};

bool ScanToken(Context& ctx, NameMode mode);

inline bool StillNamesItsRow(const VarFrame& frame, const Token& token) {
    if (token.varIndex >= frame.rowsInUse) return false;
    const char* name = frame.rows[token.varIndex].name;
    uint64_t head;
    memcpy(&head, name, sizeof head);
    return (head & token.nameHeadMask) == token.nameHead &&
           (token.text.size() < sizeof head || memcmp(name, token.text.c_str(), token.text.size() + 1) == 0);
}

inline bool get_token(Context& ctx) {
    TokenCursor& cursor = ctx.tokens;
    Token* known = cursor.current->next;
    if (!known || known->scannedFrom != cursor.prog || known->generation != g_nameGeneration ||
        (known->type == TC_VARIABLE && !StillNamesItsRow(*ctx.frames.current, *known))) [[unlikely]] {
        return ScanToken(ctx, NameMode::Create);
    }
    cursor.current = known;
    cursor.prog = known->end;
    return true;
}

// A bare word, such as a label or a type name, as a TC_STRING.
bool get_string_token(Context& ctx);

// The next get_token reads the current token again.
inline void putback(Context& ctx) {
    if (ctx.token().type != TC_END) ctx.tokens.prog = ctx.token().start;
}

// The first character of the next token.
inline char PeekCharacter(const Context& ctx) { return *SkipBlanks(ctx.tokens.prog); }

// The variable that the current TC_VARIABLE token names.
inline VarRef TokenVariable(const Context& ctx) { return {ctx.frames.current->number, ctx.token().varIndex}; }

// Whether the text is a bracketed subscript followed by an assignment operator (by a '.').
bool IsElementAssignment(const char* text);
bool HasSubscriptDot(const char* text);
// What the text behind a variable makes of it.
Token::Sequel SequelAt(const char* text);

// The row of the host's table with this name.
std::optional<int32_t> FindHostFunction(const Context& ctx, std::string_view name);

inline bool IsNameCharacter(char c) { return IsLetterOrDigit(c) || c == '_' || c == '@'; }

}  // namespace tav
