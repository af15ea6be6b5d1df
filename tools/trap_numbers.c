// Preloaded into Wine under QEMU, which hands signal handlers the trap number -1. Wine would take every page
// fault for an illegal instruction, so the number is filled in from the signal before Wine's handler sees it.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <ucontext.h>

typedef void (*Handler)(int, siginfo_t*, void*);
static Handler handlers[NSIG];

static int TrapNumber(int signal, int code) {
    switch (signal) {
        case SIGSEGV: return code == SI_KERNEL ? 13 : 14;
        case SIGILL: return 6;
        case SIGFPE: return code == FPE_INTDIV ? 0 : 16;
        case SIGTRAP: return code == SI_KERNEL ? 3 : 1;
        case SIGBUS: return 17;
        default: return -1;
    }
}

static void Forward(int signal, siginfo_t* info, void* context) {
    greg_t* trap = &((ucontext_t*)context)->uc_mcontext.gregs[REG_TRAPNO];
    if (*trap == -1) *trap = TrapNumber(signal, info->si_code);
    handlers[signal](signal, info, context);
}

int sigaction(int signal, const struct sigaction* action, struct sigaction* previous) {
    int (*real)(int, const struct sigaction*, struct sigaction*) = dlsym(RTLD_NEXT, "sigaction");
    if (!action || !(action->sa_flags & SA_SIGINFO) || signal <= 0 || signal >= NSIG) {
        return real(signal, action, previous);
    }
    struct sigaction wrapped = *action;
    handlers[signal] = action->sa_sigaction;
    wrapped.sa_sigaction = Forward;
    return real(signal, &wrapped, previous);
}

// Children may be 64-bit programs, which cannot load this library.
__attribute__((constructor)) static void StayInThisProcess(void) { unsetenv("LD_PRELOAD"); }
