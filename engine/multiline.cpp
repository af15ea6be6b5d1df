#include "engine/multiline.h"

#include "engine/script_text.h"
#include "engine/substitution.h"
#include "engine/tokenizer.h"

namespace tav {
namespace {

bool IsDelimiter(const char* at) { return at[0] == '$' && at[1] == '"'; }

// Behind the first opening pair outside quotes and comments; null when there is none.
const char* FindMultilineStart(const char* at) {
    for (char quote = 0; *at; at += CharSize(at)) {
        if (quote) {
            if (*at == quote) quote = 0;
        } else if (IsDelimiter(at)) {
            return at + 2;
        } else if (*at == ';') {
            break;
        } else if (IsQuote(*at)) {
            quote = *at;
        }
    }
    return nullptr;
}

// An error does not stop the reading, so that the script can go on behind the constant. The first one is reported.
class MultilineReader {
public:
    explicit MultilineReader(Context& ctx) : ctx_(ctx), opening_(ctx.tokens) {}

    bool Read(ValueCell* result) {
        if (!ctx_.run.current->script.IsReadable()) {
            ShowLoadError(ctx_, Msg::ScriptLockFailed);
            ctx_.error.detail = Number(Error::ExecutionError);
            return ctx_.Fail(Error::Reported);
        }
        while (!ReadToLineEnd()) {
            text_ += '\n';
            if (!ReadNextLine()) {
                Record(Error::MultilineNotClosed);
                break;
            }
        }
        if (error_ == Error::None) return !result || SetText(ctx_, *result, text_);
        ctx_.tokens = opening_;
        if (error_ == Error::MultilineBadCharacter) {
            AppendErrorInfo(ctx_, Format("'%c'\n%.255s", culprit_, LoadMyString(Msg::HintMultilineEscapes).c_str()));
        }
        return ctx_.Fail(error_);
    }

private:
    void Record(Error error, char culprit = 0) {
        if (error_ != Error::None) return;
        error_ = error;
        culprit_ = culprit;
    }

    // True when the constant closed in this line.
    bool ReadToLineEnd() {
        const char*& at = ctx_.tokens.prog;
        while (*at) {
            if (IsDelimiter(at)) {
                at += 2;
                if (!IsDelimiter(at)) return true;
                text_.append(at, 2);
                at += 2;
            } else if (*at == ':' || *at == '#') {
                const char c = *at++;
                if (*at == c) {
                    text_ += *at++;
                } else {
                    Record(Error::MultilineBadCharacter, c);
                }
            } else {
                text_.append(at, CharSize(at));
                at += CharSize(at);
            }
        }
        return false;
    }

    bool ReadNextLine() {
        Run& run = *ctx_.run.current;
        std::unique_ptr<Line> line;
        do {
            if (!(line = run.script.ReadRawLine(run.cursor))) return false;
            run.cursor = line->nextOffset;
            if (IsMarker(line->text, kLineMarkerCode)) Record(Error::MultilineBadCharacter, '#');
        } while (IsMarker(line->text, kLineMarkerCode) || IsMarker(line->text, kDecodedMarkerCode));

        if (line->tooLong) Record(Error::LineTooLong);
        auto substituted = std::make_unique<Line>();
        if (SubstituteLine(ctx_, *line, *substituted, false)) line = std::move(substituted);
        TakePendingError();
        StartLine(ctx_, *line, line->text.c_str());
        run.continuations.push_back(std::move(line));
        SkipSingleLineWord();
        return true;
    }

    static bool IsMarker(const std::string& text, char code) {
        return text.size() > 1 && text[0] == ';' && text[1] == code && text[2] != code;
    }

    // Behind `then` or `else`, every further line repeats that word.
    void SkipSingleLineWord() {
        const Keyword word = ctx_.structures.singleLineWord;
        if (word == Keyword::None) return;
        const TokenCursor start = ctx_.tokens;
        if (ScanToken(ctx_, NameMode::Probe) && ctx_.token().code == word) {
            if (IsBlank(*ctx_.tokens.prog)) ++ctx_.tokens.prog;
            return;
        }
        TakePendingError();
        Record(Error::UnrecognizableItem);
        ctx_.tokens = start;
    }

    void TakePendingError() { Record(std::exchange(ctx_.error.number, Error::None)); }

    Context& ctx_;
    const TokenCursor opening_;
    std::string text_;
    Error error_ = Error::None;
    char culprit_ = 0;
};

}  // namespace

bool ReadMultilineString(Context& ctx, ValueCell* result) { return MultilineReader(ctx).Read(result); }

bool SkipMultilineStrings(Context& ctx) {
    while (ctx.tokens.line->mayOpenMultiline) {
        const char* start = FindMultilineStart(ctx.tokens.prog);
        if (!start) break;
        ctx.tokens.prog = start;
        if (!ReadMultilineString(ctx, nullptr)) return false;
    }
    return true;
}

}  // namespace tav
