#include "base/file_io.h"

#include <new>
#include <stdexcept>

namespace tav {
namespace {

template <class Char>
File OpenQuietly(CText<Char> path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    HANDLE handle;
    DWORD error;
    {
        QuietSystemErrors quiet;
        handle = TAV_AW(CreateFile)(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
        error = GetLastError();
    }
    SetLastError(error);
    return File(handle);
}

template <class Char>
uint64_t MeasureOpened(CText<Char> path) {
    const File file = File::OpenToRead(path);
    return file ? file.Size().value_or(0) : 0;
}

template <class Char>
uint64_t MeasureEntry(CText<Char> path) {
    TAV_AW_TYPE(WIN32_FIND_DATA) found;
    QuietSystemErrors quiet;
    const FindHandle search(TAV_AW(FindFirstFile)(path.c_str(), &found));
    return search ? uint64_t(found.nFileSizeHigh) << 32 | found.nFileSizeLow : 0;
}

}  // namespace

uint64_t OpenedFileSize(CStr path) { return MeasureOpened(path); }
uint64_t OpenedFileSize(CWStr path) { return MeasureOpened(path); }
uint64_t FindFileSize(CStr path) { return MeasureEntry(path); }
uint64_t FindFileSize(CWStr path) { return MeasureEntry(path); }

File File::Open(CStr path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return OpenQuietly(path, access, share, disposition, flags);
}

File File::Open(CWStr path, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return OpenQuietly(path, access, share, disposition, flags);
}

File File::OpenToAppend(CStr path) {
    File file = Open(path, GENERIC_WRITE, 0, OPEN_ALWAYS);
    if (file && !file.Seek(0, FILE_END)) file.Close();
    return file;
}

std::optional<size_t> File::Read(void* buffer, size_t size) const {
    DWORD count = 0;
    if (!ReadFile(get(), buffer, size, &count, nullptr)) return std::nullopt;
    return count;
}

std::optional<std::string> File::ReadAll() const try {
    std::string bytes;
    const uint64_t expected = Size().value_or(0);
    if (expected >= bytes.max_size()) return std::nullopt;
    bytes.resize(expected + 1);  // the spare byte lets the read that finds the end go without growing
    for (size_t used = 0;;) {
        if (used == bytes.size()) bytes.resize(used + used / 2 + 4096);
        const auto count = Read(bytes.data() + used, bytes.size() - used);
        if (!count) return std::nullopt;
        used += *count;
        if (*count == 0) {
            bytes.resize(used);
            return bytes;
        }
    }
} catch (const std::bad_alloc&) {
    return std::nullopt;
} catch (const std::length_error&) {
    return std::nullopt;
}

bool File::Write(const void* bytes, size_t size) const {
    DWORD count = 0;
    return size == 0 || (WriteFile(get(), bytes, size, &count, nullptr) && count == size);
}

bool File::WriteWhole(const void* bytes, size_t size) const {
    if (size == 0) return true;
    DWORD count = 0;
    const bool done = WriteFile(get(), bytes, size, &count, nullptr);
    if (done && count == size) return true;
    // A short write is a full disk; WriteFile counts what reached the file even when it fails.
    const DWORD error = done ? ERROR_DISK_FULL : GetLastError();
    if (count > 0) {
        const auto end = Seek(0, FILE_CURRENT);
        if (end && *end >= count) CutAt(*end - count);
    }
    SetLastError(error);
    return false;
}

bool File::CutAt(uint64_t length) const { return Seek(static_cast<int64_t>(length)) && SetEndOfFile(get()); }

std::optional<uint64_t> File::Seek(int64_t distance, DWORD origin) const {
    LARGE_INTEGER position;
    if (!SetFilePointerEx(get(), {.QuadPart = distance}, &position, origin)) return std::nullopt;
    return position.QuadPart;
}

std::optional<uint64_t> File::Size() const {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(get(), &size)) return std::nullopt;
    return size.QuadPart;
}

size_t ReadBufferSize(const File& file) { return std::clamp<uint64_t>(file.Size().value_or(0), 4096, 32768); }

}  // namespace tav
