// An open file. Sizes and positions have 64 bits, and a short write is a failure.
#pragma once

#include "base/handles.h"
#include "base/text.h"

namespace tav {

// The sharing of a handle opened only to look at a file: others may read, write, move and delete it meanwhile.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

class File {
public:
    File() = default;
    explicit File(HANDLE handle) : handle_(handle) {}

    // As CreateFile, with the system's own error boxes off. GetLastError tells why the result is empty.
    static File Open(CStr path, DWORD access, DWORD share, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL);
    static File Open(CWStr path, DWORD access, DWORD share, DWORD disposition, DWORD flags = FILE_ATTRIBUTE_NORMAL);

    template <class Path>
    static File OpenToRead(const Path& path, DWORD share = FILE_SHARE_READ) {
        return Open(path, GENERIC_READ, share, OPEN_EXISTING);
    }

    // Unshared, created when missing, positioned at its end.
    static File OpenToAppend(CStr path);

    explicit operator bool() const { return bool(handle_); }
    HANDLE get() const { return handle_.get(); }
    void Close() { handle_.reset(); }

    // The count read: 0 at the end, nothing on failure.
    std::optional<size_t> Read(void* buffer, size_t size) const;
    // From the position to the end; nothing on failure or when it cannot be held in memory.
    std::optional<std::string> ReadAll() const;
    bool Write(const void* bytes, size_t size) const;
    bool Write(std::string_view bytes) const { return Write(bytes.data(), bytes.size()); }
    // As Write, but a write that fails halfway is taken back: what it added is cut off again, so that the file ends
    // where it ended before. For files written at their end.
    bool WriteWhole(const void* bytes, size_t size) const;
    bool WriteWhole(std::string_view bytes) const { return WriteWhole(bytes.data(), bytes.size()); }
    // Cuts the file at `length`, or extends it there, and leaves the position at the new end.
    bool CutAt(uint64_t length) const;
    // The new position.
    std::optional<uint64_t> Seek(int64_t distance, DWORD origin = FILE_BEGIN) const;
    std::optional<uint64_t> Size() const;

private:
    KernelHandle handle_;
};

// The size of a file opened for reading, shared for reading; 0 when it cannot be opened.
uint64_t OpenedFileSize(CStr path);
uint64_t OpenedFileSize(CWStr path);
// The size from the file's directory entry, so that a file that another process holds can be measured; 0 when it
// is not found.
uint64_t FindFileSize(CStr path);
uint64_t FindFileSize(CWStr path);

// The size of a read buffer that suits the file: its own size, kept within 4096 to 32768.
size_t ReadBufferSize(const File& file);

}  // namespace tav
