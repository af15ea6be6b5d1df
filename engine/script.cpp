#include "engine/script.h"

#include <numeric>

#include "base/random.h"
#include "engine/script_text.h"

namespace tav {
namespace {

constexpr char kControlZ = 26;

struct ScrambleTable {
    std::array<uint8_t, 256> forward;
    std::array<uint8_t, 256> inverse;
} g_scramble;

uint8_t Scrambled(char c, uint32_t position) { return g_scramble.forward[static_cast<uint8_t>(c)] ^ (position & 0xFF); }

bool EndsLine(char c) { return c == '\n' || c == kControlZ || c == 0; }

GlobalBlock NewTextBlock(uint32_t length) {
    GlobalBlock block(GlobalAlloc(GMEM_FIXED, length + 1));
    if (!block) throw std::bad_alloc();
    return block;
}

Line::Kind Classify(const Line& line) {
    if (line.text.empty() || line.text[0] == ';') return Line::Kind::Nothing;
    const auto word = line.tooLong ? std::nullopt : ParseDefinitionWord(line.text);
    return !word ? Line::Kind::Statement : word->opens ? Line::Kind::Define : Line::Kind::End;
}

}  // namespace

void BuildScrambleTable() {
    std::vector<uint8_t> unused(256);
    std::iota(unused.begin(), unused.end(), 0);
    for (int byte = 0; byte < 256; ++byte) {
        const auto chosen = unused.begin() + DrawRandom() % unused.size();
        g_scramble.forward[byte] = *chosen;
        g_scramble.inverse[*chosen] = byte;
        unused.erase(chosen);
    }
}

void ScrambleScript(char* text, size_t count) {
    for (size_t i = 0; i < count; ++i) text[i] = Scrambled(text[i], i);
}

std::optional<DefinitionWord> ParseDefinitionWord(std::string_view line) {
    const auto take = [&](std::string_view word) {
        const bool found = StartsWithNoCase(line, word);
        if (found) line.remove_prefix(word.size());
        return found;
    };
    const bool opens = take("#Define");
    if (!opens && !take("#End")) return std::nullopt;
    if (take("Function")) return DefinitionWord{opens, DefinitionKind::Function, line};
    if (take("Subroutine")) return DefinitionWord{opens, DefinitionKind::Subroutine, line};
    if (take("Command")) return DefinitionWord{opens, DefinitionKind::Command, line};
    return std::nullopt;
}

const char* Line::Statement() const {
    const char* at = text.c_str();
    if (*at != ':') return at;
    while (*at && !IsBlank(*at)) ++at;
    at = SkipBlanks(at);
    return *at == ';' ? text.c_str() + text.size() : at;
}

std::optional<uint32_t> Line::SourceOffset(const char* at) const {
    const size_t position = at - text.c_str();
    size_t source = position;
    for (const Replacement& replacement : replacements) {
        if (position < replacement.start) break;
        if (position == replacement.start) return offset + replacement.sourceStart;
        if (position < replacement.end) return std::nullopt;
        source = replacement.sourceEnd + (position - replacement.end);
    }
    return offset + source;
}

Script::Script(HGLOBAL handle, uint32_t length, bool secret)
    : handle_(handle), bytes_(handle), length_(length), secret_(secret) {}

Script::Script(std::string_view text, bool secret)
    : ownBlock_(NewTextBlock(text.size())),
      handle_(ownBlock_.get()),
      bytes_(handle_),
      length_(text.size()),
      secret_(secret) {
    char* copy = reinterpret_cast<char*>(bytes_.get());
    copy[text.copy(copy, length_)] = 0;
    ScrambleScript(copy, length_ + 1);
}

Script::Script(const Script& source, uint32_t start, uint32_t length)
    : ownBlock_(NewTextBlock(length)),
      handle_(ownBlock_.get()),
      bytes_(handle_),
      length_(length),
      bodyStart_(source.bodyStart_ + start),
      isBody_(true),
      secret_(source.secret_) {
    memcpy(bytes_.get(), source.bytes_.get() + start, length);
    bytes_.get()[length] = Scrambled(0, bodyStart_ + length);
}

char Script::At(uint32_t offset) const {
    return offset < length_ ? g_scramble.inverse[bytes_.get()[offset] ^ ((bodyStart_ + offset) & 0xFF)] : 0;
}

std::unique_ptr<Line> Script::ReadRawLine(uint32_t offset) const {
    if (offset >= length_) return nullptr;
    auto line = std::make_unique<Line>();
    line->offset = offset;
    for (char c; !EndsLine(c = At(offset++));) {
        if (line->text.size() < kLongestLine) {
            line->text += c;
        } else if (c != ' ' || At(offset) != '\n') {  // the blank that a CR has become does not count
            line->tooLong = true;
        }
    }
    line->nextOffset = offset;
    return line;
}

std::unique_ptr<Line> Script::ReadLine(uint32_t offset) const {
    while (IsBlank(At(offset))) ++offset;
    std::unique_ptr<Line> line = ReadRawLine(offset);
    if (!line || (line->text.empty() && line->nextOffset >= length_)) return nullptr;
    line->kind = Classify(*line);
    line->needsSubstitution = line->text.find('%') != kNotFound || StartsWithNoCase(line->text, kIncludeWord);
    line->mayOpenMultiline = line->text.find("$\"") != kNotFound;
    return line;
}

Line* Script::GetScriptLine(uint32_t offset, std::unique_ptr<Line>& scratch) {
    if (offset >= length_) return nullptr;
    std::unique_ptr<Line>& line = secret_ ? scratch : lines_[offset];
    if (secret_ || !line) line = ReadLine(offset);
    return line.get();
}

std::optional<uint32_t> Script::FindLabel(std::string_view name) {
    if (!labels_) {
        labels_.emplace();
        bool inDefinition = false;
        for (auto line = ReadLine(0); line; line = ReadLine(line->nextOffset)) {
            const std::string& text = line->text;
            if (const auto word = ParseDefinitionWord(text); word && word->kind != DefinitionKind::Command) {
                inDefinition = word->opens;
            } else if (!inDefinition && text.starts_with(':')) {
                labels_->emplace(Uppercase(text.substr(1, text.find_first_of(" \t;") - 1)), line->nextOffset);
            }
        }
    }
    const auto found = labels_->find(Uppercase(name));
    return found == labels_->end() ? std::nullopt : std::optional(found->second);
}

LineInfo Script::GetScriptLineInfo(uint32_t offset, std::string_view fileName) const {
    LineInfo info{.number = 1, .file = std::string(fileName)};
    std::optional<int32_t> firstLine;
    auto line = ReadRawLine(0);
    for (; line && line->nextOffset <= offset; line = ReadRawLine(line->nextOffset)) {
        if (At(line->nextOffset - 1) != '\n') return {.file = info.file};
        if (const auto marker = ParseLineMarker(TrimLeft(line->text))) {
            info.number = marker->lineNumber;
            info.fileTag = marker->fileTag;
            info.file = Truncate(marker->file, MAX_PATH);
            if (!firstLine) firstLine = info.number;
        } else {
            ++info.number;
        }
    }
    if (line) info.text = TrimLeft(line->text);
    if (IsBody()) info.relativeLine = info.number - firstLine.value_or(1) + 1;
    return info;
}

}  // namespace tav
