#include "engine/tokenizer.h"

#include "engine/operators.h"
#include "engine/upcalls.h"
#include "engine/user_functions.h"
#include "engine/var_pointer.h"
#include "engine/variables.h"

namespace tav {

uint32_t g_nameGeneration = 1;

namespace {

constexpr uint32_t kNeverReused = 0;
constexpr size_t kLongestPersistentName = 25;
constexpr int32_t kShowLookupRange = 12;  // as the first debug value

// Behind the ']' that closes the '[' at the start of the text; null when there is none.
const char* SkipSubscript(const char* at) {
    at = SkipBlanks(at);
    if (*at != '[') return nullptr;
    char quote = 0;
    for (int depth = 0; *at; at += CharSize(at)) {
        if (quote) {
            if (*at == quote) quote = 0;
        } else if (IsQuote(*at)) {
            quote = *at;
        } else if (*at == '[') {
            ++depth;
        } else if (*at == ']' && --depth == 0) {
            return at + 1;
        }
    }
    return nullptr;
}

bool IsAssignmentOperator(const char* at) {
    const std::string_view text(at, strnlen(at, 4));
    if (text.starts_with('=')) return !text.starts_with("==");
    if (text.size() > 1 && text[1] == '=' && strchr("&*+-/:^|", text[0])) return true;
    return text.starts_with("<<=") || text.starts_with(">>=") || StartsWithNoCase(text, "mod=");
}

std::span<const KeywordRow> HostFunctions(const Context& ctx) {
    const KeywordRow* rows = ctx.host.functions;
    size_t count = 0;
    while (rows && count < kMaxHostFunctions && rows[count].nameLength != 0) ++count;
    return {rows, count};
}

class Scanner {
public:
    Scanner(Context& ctx, Token& token, NameMode mode) : ctx_(ctx), token_(token), mode_(mode), at_(token.start) {}

    bool Scan() {
        const bool ok = ScanByFirstCharacter();
        token_.end = at_;
        return ok;
    }

    bool IsReusable() const { return reusable_; }

private:
    bool ScanByFirstCharacter() {
        const char c = *at_;
        if (c == 0 || c == ';') return true;
        if (IsDigit(c) || c == '.') return ScanNumber();
        const bool identifier = IsLetter(c) || c == '@' || c == '_';
        if (lookup_token(identifier)) return true;
        if (identifier) return ScanVariable();
        if (IsQuote(c)) return ScanString();
        if (c == '$' && at_[1] == '"') return Take(TC_MULTILINE, 2);
        return ctx_.Fail(Error::UnrecognizableItem);
    }

    bool Take(TokenClass type, size_t length) {
        token_.type = type;
        token_.text.assign(token_.start, length);
        at_ = token_.start + length;
        return true;
    }

    bool ScanNumber() {
        bool dot = false;
        bool exponent = false;
        for (;; ++at_) {
            if (*at_ == '.') {
                if (std::exchange(dot, true)) return ctx_.Fail(Error::NumberTooManyDots);
                if (!IsDigit(at_[1]) && (at_ == token_.start || !IsDigit(at_[-1]))) {
                    return ctx_.Fail(Error::UnrecognizableItem);
                }
            } else if (*at_ == 'e' || *at_ == 'E') {
                if (std::exchange(exponent, true)) return ctx_.Fail(Error::NumberTooManyExponents);
                if (at_[1] == '+' || at_[1] == '-') ++at_;
                if (!IsDigit(at_[1])) return ctx_.Fail(Error::UnrecognizableItem);
            } else if (!IsDigit(*at_)) {
                break;
            }
        }
        Take(dot || exponent ? TC_FLOAT : TC_INTEGER, at_ - token_.start);
        if (token_.type == TC_INTEGER) {
            token_.integer = StringToLong(token_.text);
        } else {
            ParseFloat(token_.text, token_.real);  // infinity is the evaluator's to report
        }
        return true;
    }

    bool ScanString() {
        token_.type = TC_STRING;
        const char quote = *at_++;
        while (*at_) {
            if (*at_ == quote && *++at_ != quote) break;
            const size_t size = CharSize(at_);
            token_.text.append(at_, size);
            at_ += size;
        }
        return true;
    }

    bool ScanVariable() {
        while (IsNameCharacter(*at_) || *at_ == '.') ++at_;
        const std::string_view name(token_.start, at_);
        const bool persistent = mode_ == NameMode::Persistent;
        if (name.size() > (persistent ? kLongestPersistentName : VARNAMESIZE))
            return ctx_.Fail(Error::VariableNameTooLong);

        token_.type = TC_VARIABLE;
        token_.text = FoldName(name);
        if (persistent) {
            const UserFunction* function = ctx_.functions.current;
            // The main script counts as function -1.
            token_.text.insert(0, Format("?%02x__", function ? function->index : -1));
            token_.text.resize(std::min(token_.text.size(), VARNAMESIZE));
            reusable_ = false;
        }
        const size_t headSize = std::min(token_.text.size() + 1, sizeof token_.nameHead);
        memcpy(&token_.nameHead, token_.text.c_str(), headSize);
        memset(&token_.nameHeadMask, 0xFF, headSize);
        token_.sequel = SequelAt(at_);
        return true;
    }

    bool lookup_token(bool identifier) {
        ShowDiagnostics();
        if (identifier && IsObjectAccess()) return TakeObjectAccess();
        const char* wordEnd = at_;
        while (identifier && IsNameCharacter(*wordEnd)) ++wordEnd;
        const std::string word = FoldedWord({at_, wordEnd});

        if (const KeywordRow* row = identifier ? FindKeyword(word) : LongestOperator()) {
            if (row->code == Number(Keyword::Mod) && *wordEnd == '=') row = FindKeyword("mod=");
            return TakeName(*row, row->code);
        }
        if (const UserFunction* function = LongestUserFunction(identifier, word)) {
            return TakeName(function->row, UDFSTART + function->index);
        }
        return TakeLongestRow(ctx_.extenderFunctions, ADDONSTART, identifier) ||
               (identifier && TakeLongestRow(HostFunctions(ctx_), PARENTSTART, identifier));
    }

    static std::string FoldedWord(std::string_view word) {
        std::string folded(word);
        for (char& c : folded) c = ToLower(c);
        return folded;
    }

    bool Matches(const KeywordRow& row, bool identifier) const {
        const std::string_view name = NameOf(row);
        for (size_t i = 0; i < name.size(); ++i) {
            if (!at_[i] || ToLower(at_[i]) != name[i]) return false;
        }
        return !name.empty() && !(identifier && IsNameCharacter(at_[name.size()]));
    }

    const KeywordRow* LongestRow(std::span<const KeywordRow> rows, bool identifier) const {
        const KeywordRow* longest = nullptr;
        for (const KeywordRow& row : rows) {
            if (Matches(row, identifier) && (!longest || row.nameLength > longest->nameLength)) longest = &row;
        }
        return longest;
    }

    const KeywordRow* LongestOperator() const { return LongestRow(KeywordsStartingWith(ToLower(*at_)), false); }

    // A function's name may hold any character. Only those that are not plain words need a search.
    const UserFunction* LongestUserFunction(bool identifier, const std::string& word) const {
        const UserFunctionTable& table = ctx_.functions;
        const auto plain = table.byName.find(word);
        const UserFunction* longest = plain == table.byName.end() ? nullptr : plain->second;
        if (!table.hasOddNames) return longest;
        for (const auto& function : table.all) {
            if (Matches(function->row, identifier) &&
                (!longest || function->row.nameLength > longest->row.nameLength)) {
                longest = function.get();
            }
        }
        return longest;
    }

    bool TakeLongestRow(std::span<const KeywordRow> rows, int firstCode, bool identifier) {
        const KeywordRow* row = LongestRow(rows, identifier);
        return row && TakeName(*row, firstCode + (row - rows.data()));
    }

    bool TakeName(const KeywordRow& row, int code) {
        token_.code = static_cast<Keyword>(code);
        token_.row = &row;
        token_.kind = row.kind & 0xFFFF;
        token_.precedence = PrecedenceOf(token_.code);
        return Take(TC_NAME, NameOf(row).size());
    }

    const char* SkipObjectName(bool withDots) const {
        const char* end = at_ + 1;
        while (IsLetterOrDigit(*end) || *end == '_' || (withDots && *end == '.')) ++end;
        return end;
    }

    bool IsObjectAccess() {
        const char* end = SkipObjectName(false);
        if (static_cast<size_t>(end - at_) > VARNAMESIZE) return false;
        if (*end == '.') return true;
        if (*end != '[' || !HasSubscriptDot(end)) return false;
        reusable_ = false;  // from here on the answer depends on the variable's value
        const VarEntry* variable = FindVariable(ctx_, {at_, end});
        return variable &&
               (variable->Has(VF_ARRAY) || variable->IsSafeArray() || IsArrayViaPointer(ctx_, TextOf(ctx_, *variable)));
    }

    bool TakeObjectAccess() {
        const size_t length = SkipObjectName(true) - at_;
        TakeName(*FindKeyword("?oleobject"), Number(Keyword::OleObject));
        return Take(TC_NAME, length);
    }

    void ShowDiagnostics() {
        if (ctx_.debug.traceOptions & DebugState::kDumpLookups) {
            reusable_ = false;
            if (ctx_.debug.IsTracing()) DumpKeywordLookup(ctx_);
        }
        if (ctx_.options.debugValues[0] != kShowLookupRange) return;
        reusable_ = false;
        const auto rows = KeywordsStartingWith(ToLower(*at_));
        if (!rows.data()) return;
        const int first = rows.data() - KeywordTable().data();
        MessageBoxOrLog(ctx_, ctx_.host.window, LongToString(first), "X'n'Y are:", MB_SETFOREGROUND);
        MessageBoxOrLog(ctx_, ctx_.host.window, LongToString(first + rows.size()), ctx_.CurrentLine(),
                        MB_SETFOREGROUND);
    }

    Context& ctx_;
    Token& token_;
    NameMode mode_;
    const char* at_;
    bool reusable_ = true;
};

// The line's token for the cursor's place. Callers further out may still point at it, so it is never replaced.
Token& TokenAtCursor(TokenCursor& cursor, bool bareWord) {
    const auto fits = [&](const Token& token) {
        return token.scannedFrom == cursor.prog && token.bareWord == bareWord;
    };
    if (cursor.current->next && fits(*cursor.current->next)) return *cursor.current->next;
    auto& tokens = cursor.line->tokens;
    auto found = std::ranges::find_if(tokens, fits);
    Token& token = found != tokens.end() ? *found : tokens.emplace_front();
    token.scannedFrom = cursor.prog;
    token.bareWord = bareWord;
    if (!bareWord) cursor.current->next = &token;
    return token;
}

void Blank(Token& token) {
    token = {.start = SkipBlanks(token.scannedFrom),
             .scannedFrom = token.scannedFrom,
             .bareWord = token.bareWord,
             .next = token.next};
}

bool BindVariable(Context& ctx, Token& token, bool takesAddress) {
    VarFrame& frame = *ctx.frames.current;
    uint16_t row = FindRow(ctx, frame, token.text);
    if (row == kNoVariable) {
        row = AddRow(ctx, frame, token.text);
        if (row == kNoVariable) return false;
        if (takesAddress) frame.rows[row].flags = VF_INT;
    }
    token.varIndex = row;
    return true;
}

}  // namespace

void ForgetResolvedNames() {
    if (++g_nameGeneration == kNeverReused) ++g_nameGeneration;
}

bool ScanToken(Context& ctx, NameMode mode) {
    TokenCursor& cursor = ctx.tokens;
    const Token& previous = *cursor.current;
    const bool takesAddress = mode == NameMode::Address || previous.takesAddress;
    const bool afterOperator =
        previous.type == TC_NAME && previous.code != Keyword::CloseParen && previous.kind != KW_CONSTANT;

    Token& token = TokenAtCursor(cursor, false);
    bool ok = true;
    if (token.generation != g_nameGeneration || mode == NameMode::Persistent) {
        Blank(token);
        Scanner scanner(ctx, token, mode);
        ok = scanner.Scan();
        token.takesAddress = token.code == Keyword::And && afterOperator;
        if (ok && scanner.IsReusable()) token.generation = g_nameGeneration;
    }
    cursor.current = &token;
    cursor.prog = token.end;
    return ok && (token.type != TC_VARIABLE || mode == NameMode::Probe || BindVariable(ctx, token, takesAddress));
}

bool get_string_token(Context& ctx) {
    Token& token = TokenAtCursor(ctx.tokens, true);
    Blank(token);
    const char* at = token.start;
    while (IsNameCharacter(*at) || IsLeadByte(*at)) at += CharSize(at);
    token.text.assign(token.start, at);
    token.type = token.text.empty() ? TC_END : TC_STRING;
    ctx.tokens.current = &token;
    ctx.tokens.prog = token.end = at;
    if (token.text.size() > kLineSize) return ctx.Fail(Error::StringTooLong);
    return token.type == TC_STRING || *at == 0 || *at == ';' || ctx.Fail(Error::UnrecognizableItem);
}

bool IsElementAssignment(const char* text) {
    const char* rest = SkipSubscript(text);
    return rest && IsAssignmentOperator(SkipBlanks(rest));
}

Token::Sequel SequelAt(const char* text) {
    if (IsAssignmentOperator(SkipBlanks(text))) return Token::Sequel::Assignment;
    return IsElementAssignment(text) ? Token::Sequel::ElementAssignment : Token::Sequel::Other;
}

bool HasSubscriptDot(const char* text) {
    const char* rest = SkipSubscript(text);
    return rest && *rest == '.';
}

std::optional<int32_t> FindHostFunction(const Context& ctx, std::string_view name) {
    const auto rows = HostFunctions(ctx);
    const auto found = std::ranges::find(rows, name, NameOf);
    return found == rows.end() ? std::nullopt : std::optional(found - rows.begin());
}

}  // namespace tav
