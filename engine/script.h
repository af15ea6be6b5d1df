// A prepared script, or a function's body, and the lines and tokens read from it.
//
// The text stays scrambled and is never patched. A line is decoded once and remembers the tokens read from it, so a
// loop scans each of them once. The lines of a script that came from an encoded file are not kept.
#pragma once

#include <forward_list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/handles.h"
#include "base/text.h"
#include "engine/keywords.h"

namespace tav {

inline constexpr size_t kLongestLine = 2048;
inline constexpr size_t kLineSize = kLongestLine + 2;

enum TokenClass : uint8_t { TC_END, TC_NAME, TC_VARIABLE, TC_INTEGER, TC_STRING, TC_FLOAT, TC_MULTILINE };

struct Token {
    enum class Sequel : uint8_t { Other, Assignment, ElementAssignment };

    TokenClass type = TC_END;
    uint8_t precedence = 0;        // of a binary operator
    Keyword code = Keyword::None;  // of a TC_NAME
    uint32_t kind = KW_OPERATOR;   // of its row
    const KeywordRow* row = nullptr;
    std::string text;  // as written; a variable's stored name; a literal's content
    int32_t integer = 0;
    double real = 0;
    const char* start = nullptr;
    const char* end = nullptr;

    // A variable's row in the current table, found again each time the token is read, and what stands behind it.
    uint16_t varIndex = 0;
    Sequel sequel = Sequel::Other;
    bool takesAddress = false;  // a prefix '&'

    // What the tokenizer needs to use the token again.
    const char* scannedFrom = nullptr;
    bool bareWord = false;  // read by get_string_token
    uint32_t generation = 0;
    uint64_t nameHead = 0;
    uint64_t nameHeadMask = 0;
    Token* next = nullptr;
};

struct Line : Pinned {
    enum class Kind : uint8_t { Nothing, Statement, Define, End };

    // A stretch of the text that substitution put in place of a stretch of the source.
    struct Replacement {
        size_t start, end, sourceStart, sourceEnd;
    };

    std::string text;     // without leading blanks
    uint32_t offset = 0;  // of its first character in the script
    uint32_t nextOffset = 0;
    Kind kind = Kind::Nothing;
    bool tooLong = false;
    bool needsSubstitution = false;
    bool mayOpenMultiline = true;
    std::vector<Replacement> replacements;

    Token head;  // stands before the first token
    std::forward_list<Token> tokens;
    Line* following = nullptr;  // the line that ran after this one last time, and where it was fetched
    uint32_t followingAt = 0;

    // Where the statement begins, behind a label; the terminator when there is none.
    const char* Statement() const;
    // The script offset of a place in the text; nothing inside a substituted value.
    std::optional<uint32_t> SourceOffset(const char* at) const;
};

struct LineInfo {
    int32_t number = 0;        // 0 when unknown
    int32_t relativeLine = 0;  // to the function's first line; 0 outside a body
    int32_t fileTag = -1;      // of the last line marker
    std::string file;
    std::string text;
};

class Script : Pinned {
public:
    // `handle` holds `length` scrambled bytes and a scrambled terminator; it must outlive the script.
    Script(HGLOBAL handle, uint32_t length, bool secret);
    // From prepared text, in a block of its own.
    Script(std::string_view text, bool secret);
    // A function's body: a copy of a stretch of `source`.
    Script(const Script& source, uint32_t start, uint32_t length);

    bool IsReadable() const { return bool(bytes_); }
    HGLOBAL handle() const { return handle_; }
    uint32_t length() const { return length_; }
    bool IsBody() const { return isBody_; }
    bool KeepsLines() const { return !secret_; }
    // Of a body, in the text it was cut from.
    uint32_t bodyStart() const { return bodyStart_; }

    // NUL at and beyond the end.
    char At(uint32_t offset) const;

    // The line at `offset`, null at the end. A line that may not be kept is left in `scratch`.
    Line* GetScriptLine(uint32_t offset, std::unique_ptr<Line>& scratch);
    // The same with leading blanks, never kept.
    std::unique_ptr<Line> ReadRawLine(uint32_t offset) const;

    // The offset behind the label's line.
    std::optional<uint32_t> FindLabel(std::string_view name);

    // `fileName` is the answer where no line marker says otherwise.
    LineInfo GetScriptLineInfo(uint32_t offset, std::string_view fileName) const;

private:
    std::unique_ptr<Line> ReadLine(uint32_t offset) const;

    GlobalBlock ownBlock_;
    HGLOBAL handle_;
    GlobalLocked<uint8_t> bytes_;
    uint32_t length_;
    uint32_t bodyStart_ = 0;
    bool isBody_ = false;
    bool secret_;
    std::unordered_map<uint32_t, std::unique_ptr<Line>> lines_;
    std::optional<std::unordered_map<std::string, uint32_t>> labels_;
};

struct ScriptLocation {
    Script* script = nullptr;
    uint32_t offset = 0;
};

enum class DefinitionKind { Function, Subroutine, Command };

struct DefinitionWord {
    bool opens;
    DefinitionKind kind;
    std::string_view rest;
};

// Recognises "#DefineFunction", "#EndSubroutine" and the like at the start of a line.
std::optional<DefinitionWord> ParseDefinitionWord(std::string_view line);

// Draws the process's byte permutation from the random generator.
void BuildScrambleTable();
void ScrambleScript(char* text, size_t count);

}  // namespace tav
