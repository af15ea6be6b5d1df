// Writers that cannot lose what a file held.
//
// FileReplacement: new contents for a file, written beside it under a temporary name and put in its place in one
// step, so that a write that fails, or a process that is killed, leaves the old file byte for byte as it was, and a
// new file that fails leaves nothing behind.
//
// The temporary file is "~tav", eight hex digits, "~", the target's name and ".tmp": a left-over one never has the
// target's name or extension, and it tells whose it was. The writer holds it open until it has taken the target's
// place, so that no other can remove it meanwhile, and lets it be moved and nothing else; while CopyFile fills it,
// a named mark that lives as long as the writer tells the same. A replacement that has succeeded removes what killed
// runs left beside the target under such names; one that a live writer holds or has marked stays.
//
// Where the move is refused because another holds the target (some systems refuse it while any handle is open on the
// target, and every writer opens the target a moment to look at it), it is tried again for up to half a second. Looks
// at a target let others read, write and delete it meanwhile.
//
// A file reached through a symbolic link is replaced where it lies, and the link stays. Where a file cannot be
// replaced that way it is written in place, as CreateFile with CREATE_ALWAYS would: a device or a pipe, a file with
// more than one name, a named stream of a file ("file.txt:notes"), a hidden or system file (which the system itself
// refuses to write over where it enforces that rule), a folder in which the file may be written but no file made,
// and a file that another program holds open without delete sharing. Written in place, a target holds neither the
// old contents nor the new until the copy is done: the temporary file is kept until then, and stays beside the
// target when the copy fails or the run is killed. Two writers whose moves onto one target are refused so copy it in
// place in turns.
//
// FileAddition: a file opened to be added to (made when missing), which an addition that fails leaves as it was:
// cut back to its old length, or gone again when the addition made it.
#pragma once

#include "base/file_io.h"

namespace tav {

// A narrow file name as the narrow file calls read it, in the code page that they use, for the wide calls.
std::wstring WideFileName(CStr name);

// What the new file is to the target, which decides what it keeps of the old one and which targets it takes.
enum class ReplaceAs {
    // New contents: the target keeps its attributes and creation time.
    Contents,
    // A copy, as CopyFile makes: the attributes and times that the copy got, the target's creation time.
    Copy,
    // A file moved in, as MoveFileEx puts it: the name is replaced whatever it was, and never written in place.
    Move,
};

class FileReplacement : Pinned {
public:
    // `share` is the share mode with which the target would be opened for writing.
    FileReplacement(std::wstring target, DWORD share, ReplaceAs as = ReplaceAs::Contents);
    // A narrow name, as CreateFileA would take it.
    FileReplacement(CStr target, DWORD share, ReplaceAs as = ReplaceAs::Contents);
    // Removes a temporary file that was not put in place.
    ~FileReplacement();

    // Opens the file that takes the contents. False where CreateFile (or CopyFile) could not have made the target
    // either: a missing folder, a file that is read-only or in use; GetLastError tells why.
    bool Open();
    // Open only where the contents are to be written through it: a copy in place is left to CopyFile.
    const File& file() const { return file_; }
    // Where the contents go: the temporary file, or the target itself for a write in place.
    const std::wstring& path() const { return inPlace_ ? target_ : temporary_; }
    bool inPlace() const { return inPlace_; }
    // Closes the file, and removes the temporary one while it is still empty, so that another writer can make
    // `path()` by its name: CopyFile gives a copy its source's attributes only when it makes the file.
    void CloseFile();

    // Flushes the new file and moves it over the target. False, with GetLastError, when that failed: the target is
    // then as it was, unless it was written in place.
    bool Commit();

private:
    bool OpenInPlace();
    bool OpenTemporary();
    bool FlushTemporary();
    bool MoveOverTarget();
    bool CopyInPlace();
    void Discard();

    std::wstring target_;
    std::wstring temporary_;
    DWORD share_;
    ReplaceAs as_;
    File file_;
    // Tells other writers that the temporary file is in use, while it is not held open.
    KernelHandle mark_;
    bool inPlace_ = false;
    bool targetExisted_ = false;
    DWORD attributes_ = 0;
    FILETIME created_{};
};

// Whether the path names a stream of a file, "name:stream": a colon other than the drive's. No file can be moved
// onto a stream.
bool NamesStream(std::wstring_view path);

class FileAddition : Pinned {
public:
    FileAddition(std::wstring path, DWORD share) : path_(std::move(path)), share_(share) {}
    // Undoes the addition unless it was kept.
    ~FileAddition();

    // Opened for writing, or made; positioned at the start. False with GetLastError as CreateFile left it.
    bool Open();
    const File& file() const { return file_; }
    uint64_t oldLength() const { return oldLength_; }
    // The addition is done: the file stays as it is now.
    void Keep() { kept_ = true; }

private:
    std::wstring path_;
    DWORD share_;
    File file_;
    uint64_t oldLength_ = 0;
    bool made_ = false;
    bool kept_ = false;
};

}  // namespace tav
