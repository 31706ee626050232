// KERNEL32 of the layer: critical sections, events, waits, handles, interlocked operations,
// time, the program's file name, UTF-8 conversion and debug output.
#pragma once

#include <pthread.h>

#include "../machinery/Types.h"

// ---------------------------------------------------------------------------------------------
// Critical sections: recursive locks owned by the entering thread, as on Windows.

struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

void InitializeCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);

// ---------------------------------------------------------------------------------------------
// Kernel objects and waits. Handles name events and threads; a thread handle becomes signalled
// when its thread ends. Events are unnamed: a name makes CreateEventW fail with
// ERROR_NOT_SUPPORTED.

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259u

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                    LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
BOOL CloseHandle(HANDLE object);

// Waits until the object is signalled; an auto-reset event is reset by the wait it satisfies.
DWORD WaitForSingleObject(HANDLE object, DWORD milliseconds);
// Without wait_all: the lowest index among the signalled objects wins and only that object is
// consumed. With wait_all: returns once every object is signalled at the same moment.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* objects, BOOL wait_all, DWORD milliseconds);

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

// ---------------------------------------------------------------------------------------------
// Interlocked operations on 32-bit values, full barriers.

inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}

// Stores exchange when *destination equals comparand; returns the value found.
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST,
                                __ATOMIC_SEQ_CST);
    return comparand;
}

// Returns the incremented value; wraps around at the 32-bit limit.
inline LONG InterlockedIncrement(LONG volatile* addend) {
    return static_cast<LONG>(
        __atomic_add_fetch(reinterpret_cast<volatile uint32_t*>(addend), 1u, __ATOMIC_SEQ_CST));
}

// ---------------------------------------------------------------------------------------------
// Time

void Sleep(DWORD milliseconds);
// Milliseconds on the layer's clock: since the system started, wrapping after 49.7 days; a test
// may drive the clock instead. Timers and message time-outs run on the same clock.
DWORD GetTickCount();

// ---------------------------------------------------------------------------------------------
// Threads and processes. Another program simulated by the test side has a process id of its own.

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();

typedef DWORD* PDWORD;
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_NAME_NATIVE 0x00000001u
// The program itself or another program of the simulated desktop; null with
// ERROR_ACCESS_DENIED for one that refuses to be queried, ERROR_INVALID_PARAMETER for no such
// process. Close the handle with CloseHandle.
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD process);
// The full path of the process's program file; size holds the buffer's size and receives the
// length written. FALSE with ERROR_INSUFFICIENT_BUFFER when it does not fit.
BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR name, PDWORD size);

// ---------------------------------------------------------------------------------------------
// Global memory, the currency of the clipboard. Fixed memory: the handle is the pointer.
// Movable memory: the handle is a value of its own (never a pointer) that GlobalLock turns into
// the pointer, counting locks. A handle that names no memory fails with ERROR_INVALID_HANDLE.
// Memory handed to the clipboard is the clipboard's: freeing it, or writing to it between
// GlobalLock and GlobalUnlock, is a fault the layer reports; the call fails with
// ERROR_ACCESS_DENIED and the clipboard's data stays as it was handed over.

#define GMEM_FIXED 0x0000u
#define GMEM_MOVEABLE 0x0002u
#define GMEM_NOCOMPACT 0x0010u
#define GMEM_NODISCARD 0x0020u
#define GMEM_ZEROINIT 0x0040u
#define GMEM_DISCARDABLE 0x0100u
#define GMEM_NOT_BANKED 0x1000u
#define GMEM_LOWER GMEM_NOT_BANKED
#define GMEM_SHARE 0x2000u
#define GMEM_DDESHARE 0x2000u
#define GMEM_NOTIFY 0x4000u
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Flags other than the ones above: ERROR_INVALID_PARAMETER. Movable memory of 0 bytes is born
// discarded: it has a handle but GlobalLock gives null (ERROR_DISCARDED).
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// Fixed memory: the pointer, no lock counted.
LPVOID GlobalLock(HGLOBAL memory);
// Nonzero while still locked; 0 with ERROR_SUCCESS when the last lock went, 0 with
// ERROR_NOT_LOCKED when it was not locked. TRUE for fixed memory.
BOOL GlobalUnlock(HGLOBAL memory);
SIZE_T GlobalSize(HGLOBAL memory);  // the size asked for; 0 on failure
// Null when freed (locked memory too) or for null; the handle itself when it cannot be freed.
HGLOBAL GlobalFree(HGLOBAL memory);

// ---------------------------------------------------------------------------------------------
// Modules. The layer knows two: the program itself and its USER32; nothing is ever loaded.

// Null: the program's instance (the one wWinMain receives). "user32.dll" in any case, or
// "user32" without an extension: the USER32 module. Anything else: null, ERROR_MOD_NOT_FOUND.
HMODULE GetModuleHandleW(LPCWSTR module_name);
// USER32 exports AddClipboardFormatListener and RemoveClipboardFormatListener (names compared
// exactly); anything else, ordinals and the program's own module: null, ERROR_PROC_NOT_FOUND.
// Another module: null, ERROR_INVALID_HANDLE.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);

// ---------------------------------------------------------------------------------------------
// The running program. With a null module (or the program's instance), the full path of the
// program file in UTF-16. A buffer that is too small receives the truncated, terminated path;
// the result is then size and the last error ERROR_INSUFFICIENT_BUFFER.

DWORD GetModuleFileNameW(HMODULE module, LPWSTR file_name, DWORD size);

// ---------------------------------------------------------------------------------------------
// Character types of UTF-16 units, each unit on its own (a surrogate pair's units are of the
// surrogate kinds): CT_CTYPE1, CT_CTYPE2 (the bidirectional class) or CT_CTYPE3; any other kind
// fails with ERROR_INVALID_FLAGS. A negative length means the text is NUL-terminated, and the
// terminator gets its type too; a length of 0 succeeds and writes nothing. The text and the types
// must not share their memory (ERROR_INVALID_PARAMETER).

#define CT_CTYPE1 0x0001u
#define CT_CTYPE2 0x0002u
#define CT_CTYPE3 0x0004u
#define C1_UPPER 0x0001u
#define C1_LOWER 0x0002u
#define C1_DIGIT 0x0004u
#define C1_SPACE 0x0008u
#define C1_PUNCT 0x0010u
#define C1_CNTRL 0x0020u
#define C1_BLANK 0x0040u
#define C1_XDIGIT 0x0080u
#define C1_ALPHA 0x0100u
#define C1_DEFINED 0x0200u
#define C2_LEFTTORIGHT 0x0001u
#define C2_RIGHTTOLEFT 0x0002u
#define C2_EUROPENUMBER 0x0003u
#define C2_EUROPESEPARATOR 0x0004u
#define C2_EUROPETERMINATOR 0x0005u
#define C2_ARABICNUMBER 0x0006u
#define C2_COMMONSEPARATOR 0x0007u
#define C2_BLOCKSEPARATOR 0x0008u
#define C2_SEGMENTSEPARATOR 0x0009u
#define C2_WHITESPACE 0x000Au
#define C2_OTHERNEUTRAL 0x000Bu
#define C2_NOTAPPLICABLE 0x0000u
#define C3_NONSPACING 0x0001u
#define C3_DIACRITIC 0x0002u
#define C3_VOWELMARK 0x0004u
#define C3_SYMBOL 0x0008u
#define C3_KATAKANA 0x0010u
#define C3_HIRAGANA 0x0020u
#define C3_HALFWIDTH 0x0040u
#define C3_FULLWIDTH 0x0080u
#define C3_IDEOGRAPH 0x0100u
#define C3_KASHIDA 0x0200u
#define C3_LEXICAL 0x0400u
#define C3_HIGHSURROGATE 0x0800u
#define C3_LOWSURROGATE 0x1000u
#define C3_ALPHA 0x8000u
#define C3_NOTAPPLICABLE 0x0000u
BOOL GetStringTypeW(DWORD info_type, LPCWCH text, int length, LPWORD types);

// The halves of a surrogate pair.
#define IS_HIGH_SURROGATE(unit) ((unit) >= 0xD800 && (unit) <= 0xDBFF)
#define IS_LOW_SURROGATE(unit) ((unit) >= 0xDC00 && (unit) <= 0xDFFF)

// ---------------------------------------------------------------------------------------------
// Conversion between UTF-16 and UTF-8 (CP_UTF8 only). A length of -1 means the input is
// terminated and the terminator is converted too; an output size of 0 asks for the size needed.
// Invalid input (an unpaired surrogate, a malformed UTF-8 sequence) becomes U+FFFD, or with the
// invalid-input flag fails with ERROR_NO_UNICODE_TRANSLATION.

#define CP_UTF8 65001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_ERR_INVALID_CHARS 0x00000080u

int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH wide, int wide_length, LPSTR bytes,
                        int byte_size, LPCCH default_char, LPBOOL used_default_char);
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCCH bytes, int byte_length, LPWSTR wide,
                        int wide_size);

// ---------------------------------------------------------------------------------------------
// Debug output: each message goes, as UTF-8, to the sink named by NARRIX_DEBUG_OUTPUT
// ("stderr", or a file path to append to; unset or empty: nowhere).

void OutputDebugStringW(LPCWSTR message);
