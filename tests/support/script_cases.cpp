// Runs a file of script cases through tavcore.dll. Each case has a fresh context and an empty current directory.
// The file is UTF-8 and is run in the ANSI code page. Its comments say what must happen:
//
//   ; case: NAME        starts a case. The lines before the first case are run at the start of every case.
//   ; expect: TEXT      the next Echo writes TEXT; <tab>, <cr> and <lf> stand for those characters
//   ; error: NUMBER     the script stops with that error; on this very line, if the comment follows a statement.
//                       What follows is run as a further script in the same context, so one case can hold a table
//                       of errors. For an error inside a block or a function, put the comment on a line of its own
//                       behind the block.
//   ; box: TEXT         the last box that went to the error log has TEXT in its caption or its text
//   ; file: NAME        the lines up to "; end file" are not run but written to that file, with CR LF
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/script_host.h"
#include "tests/support/test_watch.h"

namespace tav::test {
namespace {

struct Expectation {
    int line;
    std::string text;
};

// One script of a case.
struct Piece {
    std::string text;
    int lastLine = 0;
    std::vector<Expectation> output;
    std::optional<Expectation> error;
    bool errorOnItsLine = false;
    std::optional<Expectation> box;
};

struct Case {
    std::string name;
    int line = 0;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<Piece> pieces{1};
};

std::string TrimEnd(std::string text) { return text.erase(text.find_last_not_of(" \t\r") + 1); }

std::optional<std::string> Directive(const std::string& line, const std::string& word) {
    const size_t at = line.rfind("; " + word + ':');
    if (at == std::string::npos) return std::nullopt;
    return TrimEnd(line.substr(std::min(at + word.size() + 4, line.size())));
}

constexpr char kErrorMark[] = "; fails here";

// A percent sign in a directive would be substituted like any other.
std::string WithoutDirective(const std::string& line) {
    if (const size_t at = line.rfind("; error:"); at != std::string::npos) return line.substr(0, at) + kErrorMark;
    return TrimEnd(line.substr(0, std::min(line.rfind("; expect:"), line.rfind("; box:"))));
}

std::vector<Case> Parse(const std::string& source) {
    Case shared;
    std::vector<Case> cases;
    bool inFile = false;
    std::istringstream lines(source);
    int number = 0;
    for (std::string line; ++number, std::getline(lines, line);) {
        Case& current = cases.empty() ? shared : cases.back();
        const bool alone = line.starts_with(';');
        if (inFile) {
            inFile = TrimEnd(line) != "; end file";
            if (inFile) current.files.back().second += line + "\r\n";
        } else if (const auto name = Directive(line, "case"); name && alone) {
            cases.push_back({*name, number, shared.files, shared.pieces});
        } else if (const auto file = Directive(line, "file"); file && alone) {
            current.files.emplace_back(*file, "");
            inFile = true;
        } else {
            Piece& piece = current.pieces.back();
            piece.text += WithoutDirective(line) + '\n';
            piece.lastLine = number;
            if (const auto text = Directive(line, "expect")) piece.output.push_back({number, *text});
            if (const auto text = Directive(line, "box")) piece.box = {number, *text};
            if (const auto text = Directive(line, "error")) {
                piece.error = {number, *text};
                piece.errorOnItsLine = line[line.find_first_not_of(" \t")] != ';';
                current.pieces.emplace_back();
            }
        }
    }
    return cases;
}

std::string Visible(std::string_view text) {
    std::string shown;
    for (const char c : text)
        shown += c == '\t' ? "<tab>" : c == '\r' ? "<cr>" : c == '\n' ? "<lf>" : std::string(1, c);
    return shown;
}

class CaseRun {
public:
    CaseRun(const CoreExports& core, const std::string& file, const Case& test)
        : host_(core), file_(file), case_(test) {
        host_.AddFunction("echo", AT_STRING, 1, 0, [this](const HostCall& call) {
            output_.push_back(Visible(call.arguments[0].text));
            return 0;
        });
    }

    bool Passes() {
        for (const auto& [name, content] : case_.files) {
            const std::filesystem::path path = std::filesystem::absolute(ToUtf16(name));
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path, std::ios::binary) << content;
        }
        for (const Piece& piece : case_.pieces) {
            if (piece.text.find_first_not_of(" \t\n") != std::string::npos) Check(piece);
        }
        return passed_;
    }

private:
    void Check(const Piece& piece) {
        output_.clear();
        const ScriptHost::Box earlier = host_.LastBox();
        const auto error = host_.Run(piece.text, "case.tav");
        for (size_t i = 0; i < std::max(output_.size(), piece.output.size()); ++i) {
            const bool wanted = i < piece.output.size();
            const std::string actual = i < output_.size() ? '"' + output_[i] + '"' : "no output";
            const std::string expected = wanted ? '"' + piece.output[i].text + '"' : "no more output";
            if (actual != expected) Fail(wanted ? piece.output[i].line : piece.lastLine, expected, actual);
            if (!wanted || i >= output_.size()) break;
        }
        CheckError(piece, error);

        const ScriptHost::Box box = host_.LastBox();
        const std::string shown = Visible(box.caption + " / " + box.text);
        if (piece.box ? shown.find(piece.box->text) == std::string::npos : !error && box != earlier) {
            Fail(piece.box ? piece.box->line : piece.lastLine, piece.box ? "a box with " + piece.box->text : "no box",
                 shown);
        }
    }

    void CheckError(const Piece& piece, const std::optional<ScriptError>& error) {
        if (!error && !piece.error) return;
        if (error && piece.error && std::to_string(error->number) == piece.error->text &&
            (!piece.errorOnItsLine || error->line.ends_with(kErrorMark))) {
            return;
        }
        Fail(piece.error ? piece.error->line : case_.line, piece.error ? "error " + piece.error->text : "no error",
             error ? "error " + std::to_string(error->number) + " (" + error->text + ") at: " + error->line
                   : "no error");
    }

    void Fail(int line, const std::string& expected, const std::string& actual) {
        const std::string report = file_ + ':' + std::to_string(line) + ": " + case_.name +
                                   "\n  expected: " + expected + "\n  actual:   " + actual + '\n';
        fputs(FromUtf16(ToUtf16(report), CP_UTF8).c_str(), stdout);
        passed_ = false;
    }

    ScriptHost host_;
    const std::string& file_;
    const Case& case_;
    std::vector<std::string> output_;
    bool passed_ = true;
};

// `filter` picks the cases whose name contains it.
int RunFile(const std::wstring& path, const std::string& filter) {
    const auto core = CoreExports::Load();
    const auto source = ReadWholeFile(path);
    const std::string file = FromUtf16(path);
    if (!core || !source) return printf("cannot %s\n", core ? "read the file" : "load tavcore.dll") > 0;
    int run = 0;
    int failed = 0;
    for (const Case& test : Parse(FromUtf16(ToUtf16(*source, CP_UTF8)))) {
        if (test.name.find(filter) == std::string::npos) continue;
        const CaseWatch watch(file + ':' + std::to_string(test.line) + ": " + test.name);
        ++run;
        failed += !CaseRun(*core, file, test).Passes();
    }
    printf("%d of %d cases failed\n", failed, run);
    return failed > 0 || run == 0;
}

}  // namespace
}  // namespace tav::test

int wmain(int count, wchar_t** arguments) {
    if (count < 2) return puts("usage: script_cases FILE [PART OF A CASE'S NAME]") >= 0;
    return tav::test::RunFile(arguments[1], count > 2 ? tav::FromUtf16(arguments[2]) : "");
}
