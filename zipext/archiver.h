/* The two archive calls of the Info-ZIP libraries, as plain C, so that no header of theirs meets C++. Every callback
   is stdcall, as the libraries call them. Neither call may overlap another: the libraries keep process-wide state. */
#ifndef TAV_ZIPEXT_ARCHIVER_H
#define TAV_ZIPEXT_ARCHIVER_H

#include <windows.h>

#include <locale.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Both libraries set the C runtime's character-type locale, which the interpreter shares: each call keeps it. */
typedef struct SavedLocale {
    char name[64];
} SavedLocale;

static inline SavedLocale SaveLocale(void) {
    SavedLocale saved = {"C"};
    const char* current = setlocale(LC_CTYPE, NULL);
    if (current != NULL && strlen(current) < sizeof saved.name) strcpy(saved.name, current);
    return saved;
}

static inline void RestoreLocale(const SavedLocale* saved) { setlocale(LC_CTYPE, saved->name); }

typedef int(WINAPI ArchiverPrint)(LPSTR text, unsigned long length);
typedef int(WINAPI ArchiverPassword)(LPSTR buffer, int size, LPCSTR prompt, LPCSTR entry);
typedef int(WINAPI ArchiverComment)(LPSTR comment);
typedef int(WINAPI ArchiverReplace)(LPSTR name, unsigned size);

/* What Zip is to do; each flag is one of Zip's command-line options. */
typedef struct ZipJob {
    int includeSystem, noDirectoryEntries, lfToCrlf, crlfToLf, junkDirectories, grow, dosNames, move, update, freshen,
        latestTime, deleteEntries, encrypt;
    int recurse; /* 0, 1 for -r, 2 for -R */
    int repair;  /* 0, or 1 for -F */
    char level;  /* '0' to '9' */
    const char* archive;
    int count;
    char** names; /* command-line words after the archive name */
    ArchiverPrint* print;
    ArchiverPassword* password;
    ArchiverComment* comment;
} ZipJob;

/* Zip's return code. An error inside Zip comes back as its code too, with the archive closed. */
int ZipArchive(const ZipJob* job);

/* What UnZip is to do. */
typedef struct UnzipJob {
    int test, newerOnly, freshen, directories, overwrite, ignoreCase, list, translateLineEnds;
    const char* archive;
    const char* targetDirectory; /* null for the current directory */
    int includeCount;
    char** includes;
    int excludeCount;
    char** excludes;
    ArchiverPrint* print;
    ArchiverPassword* password;
    ArchiverReplace* replace;
} UnzipJob;

int UnzipArchive(const UnzipJob* job);

#ifdef __cplusplus
}
#endif

#endif
