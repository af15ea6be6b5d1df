/* Drives Info-ZIP UnZip through its DLL interface, which catches its own fatal errors. */
#include <locale.h>
#include <string.h>

#include "windll/decs.h"

#include "zipext/archiver.h"

/* The report of each entry is of no use here. */
static void WINAPI IgnoreEntryReport(z_uint8 size, z_uint8 compressedSize, unsigned factor, unsigned month,
                                     unsigned day, unsigned year, unsigned hour, unsigned minute, char c, LPCSTR name,
                                     LPCSTR method, unsigned long crc, char encrypted) {
    (void)size, (void)compressedSize, (void)factor, (void)month, (void)day, (void)year, (void)hour, (void)minute;
    (void)c, (void)name, (void)method, (void)crc, (void)encrypted;
}

/* Blocks until UnZip is done; the callbacks in the job run during the call. The code is returned
   unchanged and becomes the number before the first tab in the text UnzipFiles builds. */
int UnzipArchive(const UnzipJob* job) {
    DCL options;
    USERFUNCTIONS functions;
    /* Taken before UnZip runs and put back after it, so that a locale change made during the call
       does not stay with the process. */
    const SavedLocale locale = SaveLocale();
    int code;

    memset(&functions, 0, sizeof functions);
    functions.print = job->print;
    functions.replace = job->replace;
    functions.password = job->password;
    functions.SendApplicationMessage = IgnoreEntryReport;

    /* Zeroing first leaves each option that is not set below switched off. */
    memset(&options, 0, sizeof options);
    options.StructVersID = UZ_DCL_STRUCTVER;
    options.ntflag = job->test;
    options.ExtractOnlyNewer = job->newerOnly;
    options.nfflag = job->freshen;
    options.ndflag = job->directories; /* 1 at most: the safe form, which refuses "../" */
    options.noflag = job->overwrite;
    options.C_flag = job->ignoreCase;
    options.nZIflag = job->list;
    options.naflag = job->translateLineEnds;
    /* The casts only drop const. Nothing is copied here, so the caller's strings must live until
       the call returns. */
    options.lpszZipFN = (LPSTR)job->archive;
    options.lpszExtractDir = (LPSTR)job->targetDirectory;

    code =
        Wiz_SingleEntryUnzip(job->includeCount, job->includes, job->excludeCount, job->excludes, &options, &functions);
    RestoreLocale(&locale);
    return code;
}
