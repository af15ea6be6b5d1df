/*
 * Walks a script as the interpreter has expanded it, using up the reported offset until it falls
 * within a line. LocateOffset first brings the bytes into the form whose lengths are counted;
 * OffsetWalk then passes markers and lines, and descends into an included file at the place of its
 * #include. The nested walks share one remaining count, so lengths must come off in the order of
 * the expanded text. An include that cannot be read ends the walk without a line.
 */
#include "console/error_location.h"

#include <algorithm>
#include <vector>

#include "console/script_host.h"

namespace tav {
namespace {

constexpr size_t kMarkerSize = 9;  // without the file's name
// The script itself is depth 0, so fifteen levels of includes below it are followed.
constexpr int kDeepestInclude = 15;

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\n");
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

bool StartsWith(const std::string& line, const char* word) { return _strnicmp(line.c_str(), word, strlen(word)) == 0; }

std::string AnsiText(std::string bytes) {
    if (const bool bigEndian = bytes.starts_with("\xFE\xFF"); bigEndian || bytes.starts_with("\xFF\xFE")) {
        std::wstring wide;
        // MAKEWORD takes the low byte first: big-endian 00 41 and little-endian 41 00 both give
        // 0x0041. An odd last byte is dropped.
        for (size_t i = 2; i + 1 < bytes.size(); i += 2) wide += MAKEWORD(bytes[i + bigEndian], bytes[i + !bigEndian]);
        bytes = FromUtf16(wide);
    }
    // The text ends at its first zero byte.
    bytes.resize(strlen(bytes.c_str()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        // One byte replaces one byte, so offsets hold: CR LF becomes a space and a newline, a lone
        // CR a newline. At the last byte, i + 1 reads the string's terminator.
        if (bytes[i] == '\r') bytes[i] = bytes[i + 1] == '\n' ? ' ' : '\n';
    }
    return bytes;
}

class OffsetWalk {
public:
    OffsetWalk(std::string directory, uint32_t offset) : directory_(std::move(directory)), left_(offset) {}

    // False once the walk is over, with or without a line found.
    bool Walk(const std::string& text, const std::string& file, int depth) {
        // The lines of an encoded script are not those of its source.
        const bool encoded = !text.empty() && ((text[0] >= 1 && text[0] <= 3) || text.starts_with(";\f"));
        if (encoded || depth > kDeepestInclude || !Pass(kMarkerSize + file.size())) return false;
        int32_t number = 1;
        for (size_t start = 0, end; start < text.size(); start = end, ++number) {
            // Without a further newline, find gives npos and the line runs to the end of the text.
            end = std::min(text.find('\n', start), text.size() - 1) + 1;
            const std::string line = Trimmed(text.substr(start, end - start));
            if (StartsWith(line, "#include ") || StartsWith(line, "#include\t")) {
                // The #include line itself is not counted, since the file's text stands in its
                // place.
                if (!Include(Trimmed(line.substr(strlen("#include"))), depth)) return false;
            } else if (!Pass(end - start + (text[end - 1] != '\n'))) {
                found = {file, number, line};
                return false;
            }
            // Wider than the test above: an #include with no blank after it is passed as an
            // ordinary line, yet a marker still follows it.
            const bool marked = StartsWith(line, "#include") || StartsWith(line, "#DefineFunction") ||
                                StartsWith(line, "#DefineSubroutine");
            if (marked && text[end - 1] == '\n' && !Pass(kMarkerSize + file.size())) return false;
        }
        return true;
    }

    std::optional<SourceLine> found;

private:
    // On failure the offset lies within this stretch and left_ stays as it was; the test also
    // keeps the subtraction from wrapping.
    bool Pass(size_t length) {
        if (left_ < length) return false;
        left_ -= length;
        return true;
    }

    // Looks where the interpreter looks, in its order, and walks the file under the name its marker carries.
    bool Include(std::string name, int depth) {
        // Takes what stands between the quotes. With no closing quote, the rest of the text is the
        // name.
        if (name.find_first_of("\"'`") == 0) name = name.substr(1, name.find(name[0], 1) - 1);
        const bool rooted = (name.size() > 2 && name[1] == ':' && name[2] == '\\') || name.starts_with("\\\\");
        std::vector<std::string> candidates;
        if (!directory_.empty() && !rooted) candidates.push_back(directory_ + name);
        candidates.push_back(name);
        if (name.find_first_of("\\/:") == std::string::npos) AddSearchPath(name, candidates);
        for (const std::string& path : candidates) {
            // The first readable candidate decides. Its path, not the name as written, sets the
            // marker's length.
            if (const auto bytes = ReadWholeFile(ToUtf16(path))) return Walk(AnsiText(*bytes), path, depth + 1);
        }
        return false;
    }

    // A bare name is also sought in the folders of PATH, then wherever the system searches.
    static void AddSearchPath(const std::string& name, std::vector<std::string>& candidates) {
        char buffer[MAX_PATH] = "";
        std::string path(GetEnvironmentVariableA("PATH", nullptr, 0), '\0');
        path.resize(GetEnvironmentVariableA("PATH", path.data(), static_cast<DWORD>(path.size())));
        for (size_t start = 0, end; start < path.size(); start = end + 1) {
            end = std::min(path.find(';', start), path.size());
            std::string directory = path.substr(start, end - start);
            std::erase(directory, '"');
            // An empty entry would otherwise turn into the root folder.
            if (directory.empty()) continue;
            if (!directory.ends_with('\\')) directory += '\\';
            if (GetFullPathNameA((directory + name).c_str(), MAX_PATH, buffer, nullptr)) candidates.push_back(buffer);
        }
        if (SearchPathA(nullptr, name.c_str(), nullptr, MAX_PATH, buffer, nullptr)) candidates.push_back(buffer);
    }

    // Belongs to the outermost file and serves nested includes too; empty unless that file was
    // called.
    std::string directory_;
    size_t left_;
};

}  // namespace

std::optional<SourceLine> LocateOffset(const std::string& bytes, const std::string& file, bool called,
                                       uint32_t offset) {
    // Keeps the last separator, so a name can be appended directly. With no separator, npos + 1 is
    // 0 and the folder is empty.
    OffsetWalk walk(called ? file.substr(0, file.find_last_of("\\/:") + 1) : "", offset);
    walk.Walk(AnsiText(bytes), file, 0);
    return walk.found;
}

bool IsSameLine(const std::string& source, const std::string& reported) {
    const size_t percent = source.find('%');
    // Only the text before the first percent sign is compared. A source line that starts with one
    // must match whole, as an empty prefix would fit any report.
    return source == Trimmed(reported) ||
           (percent != std::string::npos && percent > 0 && reported.starts_with(source.substr(0, percent)));
}

}  // namespace tav
