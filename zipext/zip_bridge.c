/* Drives Info-ZIP Zip through its DLL interface. Compiled with Zip's own definitions, beside its units.
   The DLL form leaves the error exit of Zip to its caller: every fatal error jumps back here. No C++ frame may lie
   between the jump and this file. */
#include <locale.h>
#include <setjmp.h>
#include <string.h>

#include "api.h"
#include "zip.h"

#include "zipext/archiver.h"

extern jmp_buf zipdll_error_return;
void FreeArgVee(void);

/* Zip's own list of -i and -x patterns, which it does not reset between calls. */
struct filterlist_struct {
    char flag;
    char* pattern;
    struct filterlist_struct* next;
};
extern struct filterlist_struct* filterlist;
extern struct filterlist_struct* lastfilter;

static void ForgetFilters(void) {
    while (filterlist != NULL) {
        struct filterlist_struct* next = filterlist->next;
        free(filterlist);
        filterlist = next;
    }
    lastfilter = NULL;
}

/* After the jump: what the normal end would have closed and freed. */
static void CleanUpAfterError(void) {
    if (in_file != NULL) {
        fclose(in_file);
        in_file = NULL;
    }
    ForgetFilters();
    FreeArgVee();
}

/* Seeks that also clear the end-of-file mark, which the repair of an archive depends on. */
int zfseeko(FILE* stream, zoff_t offset, int origin) {
    int result = _fseeki64(stream, offset, origin);
    if (result == 0) clearerr(stream);
    return result;
}

zoff_t zftello(FILE* stream) { return _ftelli64(stream); }

/* Zip reads an answer from standard input only when a part of a split archive is missing: it is told to quit. */
char* __cdecl zp_fgets(char* buffer, int size, FILE* stream) {
    (void)stream;
    if (size < 3) return NULL;
    strcpy(buffer, "q\n");
    return buffer;
}

static void FillOptions(const ZipJob* job, ZPOPT* options) {
    memset(options, 0, sizeof *options);
    options->fSystem = job->includeSystem;
    options->fNoDirEntries = job->noDirectoryEntries;
    options->fLF_CRLF = job->lfToCrlf;
    options->fCRLF_LF = job->crlfToLf;
    options->fJunkDir = job->junkDirectories;
    options->fRecurse = job->recurse;
    options->fGrow = job->grow;
    options->fForce = job->dosNames;
    options->fMove = job->move;
    options->fUpdate = job->update;
    options->fFreshen = job->freshen;
    options->fRepair = job->repair;
    options->fLatestTime = job->latestTime;
    options->fDeleteEntries = job->deleteEntries;
    options->fEncrypt = job->encrypt;
    options->fLevel = job->level;
}

int ZipArchive(const ZipJob* job) {
    static ZIPUSERFUNCTIONS functions; /* Zip keeps a copy, but nothing it points to must go */
    static ZPOPT options;
    ZCL words;
    const SavedLocale locale = SaveLocale();
    int code;

    memset(&functions, 0, sizeof functions);
    functions.print = job->print;
    functions.comment = job->comment;
    functions.password = job->password;
    FillOptions(job, &options);
    words.argc = job->count;
    words.lpszZipFN = (LPSTR)job->archive;
    words.FNV = job->names;
    words.lpszAltFNL = NULL;

    /* Zip's mark of whether it has looked at the archive yet, by which it tells the archive from a file to add. The
       program form resets it on every run, the DLL form never: it stayed 0, "no archive", so the archive named by
       another spelling of its path went into itself, and with "m" was then deleted. */
    zipstate = -1;
    code = setjmp(zipdll_error_return);
    if (code == 0) {
        code = ZpInit(&functions) ? ZpArchive(words, &options) : ZE_LOGIC;
    } else {
        CleanUpAfterError();
    }
    RestoreLocale(&locale);
    return code;
}
