#include "com/object_expression.h"

#include "com/vartype_names.h"
#include "engine/evaluator.h"

namespace tav {
namespace {

bool IsCode(const Context& ctx, Keyword code) { return ctx.token().type == TC_NAME && ctx.token().code == code; }

// A token as it stands in the line: the case the script wrote, and the whole of a long name.
std::string Written(const Token& token) { return {token.start, token.end}; }

bool IsTypeNameStart(const Token& token) { return token.start && (IsLetter(*token.start) || *token.start == '_'); }

const char* SkipSpaces(const char* at) {
    while (*at == ' ' || *at == '\t') ++at;
    return at;
}

}  // namespace

CParseObject::CParseObject(Context& ctx, std::string_view text) : ctx_(ctx) { SetText(text); }

void CParseObject::SetText(std::string_view text) {
    text_.assign(text.substr(0, kObjectTextLimit));
    cursor_ = 0;
}

bool CParseObject::NextSegment(size_t capacity, std::string& name) {
    if (cursor_ > text_.size()) return false;
    const size_t dot = text_.find('.', cursor_);
    const size_t end = dot == std::string::npos ? text_.size() : dot;
    if (end - cursor_ > capacity - 1) return ctx_.Fail(Error::MemberNameTooLong);
    name.assign(text_, cursor_, end - cursor_);
    // A text that ends in a dot has one more, empty, piece.
    cursor_ = dot == std::string::npos ? text_.size() + 1 : dot + 1;
    return true;
}

bool CParseObject::LineGoesOnWithDot() const { return *SkipSpaces(ctx_.tokens.prog) == '.'; }

bool CParseObject::NextMember(std::string& name) {
    if (!NextSegment(kMemberNameCapacity, name)) {
        if (ctx_.Failed() || ctx_.token().type == TC_END || !LineGoesOnWithDot()) return false;
        ctx_.tokens.prog = SkipSpaces(ctx_.tokens.prog) + 1;
        if (!get_token(ctx_)) return false;
        if (ctx_.token().type == TC_END) return ctx_.Fail(Error::ExpressionContinues);
        if (IsCode(ctx_, Keyword::OleObject)) {
            SetText(Written(ctx_.token()));
            if (!NextSegment(kMemberNameCapacity, name)) return false;
        } else {
            name = Written(ctx_.token());
        }
    }
    // "obj.Member." has nothing after its last dot.
    if (name.empty() && !HasMoreText()) return ctx_.Fail(Error::ExpressionContinues);
    if (!HasMoreText()) {
        const TokenCursor before = ctx_.tokens;
        if (!get_token(ctx_)) return false;
        if (!IsCode(ctx_, Keyword::OpenParen)) ctx_.tokens = before;
    }
    return true;
}

bool CParseObject::ConstantMember(std::string& name) {
    if (!NextSegment(kMemberNameCapacity, name) || HasMoreText()) {
        return ctx_.FailUnlessFailed(Error::ExpressionContinues);
    }
    const TokenCursor before = ctx_.tokens;
    if (!get_token(ctx_)) return false;
    if (!IsCode(ctx_, Keyword::OpenParen)) {
        ctx_.tokens = before;
        return true;
    }
    return get_token(ctx_) && (IsCode(ctx_, Keyword::CloseParen) || ctx_.Fail(Error::WrongArgumentCount));
}

bool CParseObject::ParseArgument(bool dotNet, std::vector<std::wstring>& names, TypePrefix& prefix,
                                 CResultVar& holder) {
    if (count == 0 && !IsCode(ctx_, Keyword::OpenParen)) return false;
    if (ctx_.token().type == TC_END || IsCode(ctx_, Keyword::CloseParen)) return false;
    if (IsCode(ctx_, Keyword::DoubleColon)) mode = Mode::Named;
    if (!get_token(ctx_) || IsCode(ctx_, Keyword::CloseParen)) return false;
    if (IsCode(ctx_, Keyword::DoubleColon)) {
        mode = Mode::Named;
        if (!get_token(ctx_)) return false;
    } else if (IsCode(ctx_, Keyword::Comma)) {
        prefix = {VT_ERROR, {}};
        holder.Clear();
        holder.value.flags = VF_VARIANT;
        V_VT(&holder.value.variant) = VT_ERROR;
        V_ERROR(&holder.value.variant) = DISP_E_PARAMNOTFOUND;
        ++count;
        return true;
    }
    prefix = {};
    if (!ParseTypePrefix(dotNet, prefix)) return false;
    if (mode == Mode::Named) {
        names.push_back(Widen(Written(ctx_.token()), ctx_.options.codePage));
        if (!get_token(ctx_)) return false;
        if (!IsCode(ctx_, Keyword::Assign)) return ctx_.Fail(Error::OleParameterFormatting);
        if (!get_token(ctx_)) return false;
    }
    ScopedCell scratch(ctx_);
    if (!ProcessSubExpression(ctx_, scratch) || !holder.AssignFrom(scratch)) return false;
    if (!IsCode(ctx_, Keyword::Comma) && !IsCode(ctx_, Keyword::CloseParen) && !IsCode(ctx_, Keyword::DoubleColon)) {
        return ctx_.Fail(Error::OleSyntax);
    }
    ++count;
    return true;
}

bool CParseObject::ParseTypePrefix(bool dotNet, TypePrefix& prefix) {
    if (IsCode(ctx_, Keyword::Colon)) return get_token(ctx_);
    // Only a name can be a type: a literal followed by ':' is the start of a concatenation.
    if (!IsTypeNameStart(ctx_.token())) return true;
    const TokenCursor before = ctx_.tokens;
    std::string names = Written(ctx_.token());
    const bool dotted = IsCode(ctx_, Keyword::OleObject);
    int read = 1;
    if (!get_token(ctx_)) return false;
    if (IsCode(ctx_, Keyword::Or)) {
        if (!get_token(ctx_)) return false;
        names += '|' + Written(ctx_.token());
        read = 3;
        if (!get_token(ctx_)) return false;
    }
    if (!IsCode(ctx_, Keyword::Colon)) {
        ctx_.tokens = before;
        return true;
    }
    if (dotNet && read == 1 && dotted) {
        prefix.dotNetName = Widen(names, CP_ACP);
    } else {
        const VARTYPE type = ParseVarTypeNames(names);
        if (type == kNoVarType) return ctx_.Fail(Error::ObjectTypeUnsupported);
        prefix.type = type;
    }
    return get_token(ctx_);
}

bool CParseObject::PropertyPutValue(CResultVar& holder) {
    if (HasMoreText() || LineGoesOnWithDot()) return false;
    const TokenCursor before = ctx_.tokens;
    if (!get_token(ctx_)) return false;
    if (!IsCode(ctx_, Keyword::Assign)) {
        ctx_.tokens = before;
        return false;
    }
    if (ctx_.run.current->assignTarget != VarRef{} || !ctx_.run.statementLevel) {
        return FailWithHint(ctx_, Error::AssignmentNotLegal, Msg::HintUseDoubleEquals);
    }
    ScopedCell scratch(ctx_);
    if (!get_token(ctx_) || !ProcessSubExpression(ctx_, scratch) || !holder.AssignFrom(scratch)) return false;
    return ctx_.token().type == TC_END || ctx_.Fail(Error::ExpressionContinues);
}

}  // namespace tav
