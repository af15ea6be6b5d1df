/* Put before every unit of Zip. Windows' headers come first, since Zip's own macros (CR among them) would break
   them. The DLL form sends what Zip prints to a callback, through functions of these names. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#define _int64 __int64

#define printf zp_printf
#define fprintf zp_fprintf
#define perror zp_perror
#define fgets zp_fgets

int __cdecl zp_printf(const char* format, ...);
int __cdecl zp_fprintf(FILE* file, const char* format, ...);
void __cdecl zp_perror(const char* text);
char* __cdecl zp_fgets(char* buffer, int size, FILE* stream);
