// The two places where the interpreter meets foreign machine code: a call with a list of stack words, and the
// common target of the callback thunks. Their C++ sides are host/native_call.h and host/dll_callback.cpp.
//
// Layout of NativeCallFrame (see native_call.h); the offsets below must match it.
#define F_ENTRY 0
#define F_WORDS 4
#define F_COUNT 8
#define F_CALLER_CLEANS 12
#define F_GUARDED 16
#define F_EAX 20
#define F_EDX 24
#define F_REAL 28
#define F_HAS_REAL 36
#define F_ESP_BEFORE 40
#define F_ESP_AFTER 44
#define F_FAULTED 48
#define F_CONTROL_WORD 52

// Below the three saved registers lies the exception registration: next record, handler, the frame's EBP.
#define RECORD (-12 - 12)
// Room for a callee that reads, writes and pops more words than it was given.
#define SPARE 1024

    .intel_syntax noprefix
    .text

// void TavNativeCall(NativeCallFrame* frame), cdecl
    .globl _TavNativeCall
    .def _TavNativeCall; .scl 2; .type 32; .endef
_TavNativeCall:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    push edi
    sub esp, 12
    mov ebx, [ebp + 8]
    mov [esp + 8], ebp
    fnstcw word ptr [ebx + F_CONTROL_WORD]
    cmp dword ptr [ebx + F_GUARDED], 0
    je 1f
    mov eax, dword ptr fs:[0]
    mov [esp], eax
    mov dword ptr [esp + 4], offset _TavGuardHandler
    mov dword ptr fs:[0], esp
1:
    sub esp, SPARE
    mov [ebx + F_ESP_BEFORE], esp
    mov ecx, [ebx + F_COUNT]
    mov edx, [ebx + F_WORDS]
    test ecx, ecx
    jz 3f
2:
    push dword ptr [edx + ecx * 4 - 4]
    dec ecx
    jnz 2b
3:
    call dword ptr [ebx + F_ENTRY]
    mov ebx, [ebp + 8]
    mov [ebx + F_EAX], eax
    mov [ebx + F_EDX], edx
    // Whatever the declared type, the x87 stack is left empty; a value on it is kept.
    fnstsw ax
    test ax, 0x3800
    jz 4f
    fstp qword ptr [ebx + F_REAL]
    mov dword ptr [ebx + F_HAS_REAL], 1
4:
    cmp dword ptr [ebx + F_CALLER_CLEANS], 0
    je 5f
    mov ecx, [ebx + F_COUNT]
    lea esp, [esp + ecx * 4]
5:
    mov [ebx + F_ESP_AFTER], esp
6:
    lea esp, [ebp + RECORD]
    cmp dword ptr [ebx + F_GUARDED], 0
    je 7f
    mov eax, [esp]
    mov dword ptr fs:[0], eax
7:
    add esp, 12
    pop edi
    pop esi
    pop ebx
    pop ebp
    ret

// Where a caught exception resumes: ESP is the registration record and EBP the frame's, as the handler set them.
    .globl _TavGuardRecover
    .def _TavGuardRecover; .scl 2; .type 32; .endef
_TavGuardRecover:
    cld
    mov ebx, [ebp + 8]
    fninit
    fldcw word ptr [ebx + F_CONTROL_WORD]
    mov dword ptr [ebx + F_FAULTED], 1
    mov eax, [ebx + F_ESP_BEFORE]
    mov [ebx + F_ESP_AFTER], eax
    jmp 6b

// The target of every callback thunk: EDX holds the descriptor's handle, the foreign caller's return address is on
// top of the stack and its arguments above it. TavDispatchCallback(handle, arguments, outcome) fills the outcome:
// EAX, the bytes to remove on return, whether a double goes on the x87 stack, and that double.
#define O_EAX 16
#define O_POP 20
#define O_IS_DOUBLE 24
#define O_REAL 32

    .globl _TavCallbackEntry
    .def _TavCallbackEntry; .scl 2; .type 32; .endef
_TavCallbackEntry:
    push ebp
    mov ebp, esp
    push ebx
    push esi
    push edi
    and esp, -16
    sub esp, 48
    lea eax, [esp + O_EAX]
    mov [esp + 8], eax
    lea ecx, [ebp + 8]
    mov [esp + 4], ecx
    mov [esp], edx
    cld
    call _TavDispatchCallback
    mov eax, [esp + O_EAX]
    mov ecx, [esp + O_POP]
    cmp dword ptr [esp + O_IS_DOUBLE], 0
    je 1f
    fld qword ptr [esp + O_REAL]
1:
    lea esp, [ebp - 12]
    pop edi
    pop esi
    pop ebx
    pop ebp
    test ecx, ecx
    jz 2f
    pop edx
    add esp, ecx
    jmp edx
2:
    ret
