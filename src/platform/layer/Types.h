// Basic types, calling-convention macros and error codes of the Windows API, as the layer
// provides them on other systems. Widths follow Windows: LONG and DWORD are 32 bits, WCHAR is a
// UTF-16 code unit (char16_t) and wide literals are written TEXT("...").
#pragma once

#include <cstddef>
#include <cstdint>

#define WINAPI
#define WINAPIV
#define CALLBACK

#define NARRIX_WIDE_LITERAL(quote) u##quote
#define TEXT(quote) NARRIX_WIDE_LITERAL(quote)

typedef int BOOL;
typedef unsigned char BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int INT;
typedef unsigned int UINT;
typedef char CHAR;
typedef char16_t WCHAR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;

typedef void* LPVOID;
typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
typedef BOOL* LPBOOL;
typedef DWORD* LPDWORD;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* LPCCH;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* LPCWCH;

// Modules are opaque: the layer knows only the running program.
struct NarrixModule;
typedef NarrixModule* HMODULE;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define MAX_PATH 260

// GetLastError codes the layer sets.
#define ERROR_SUCCESS 0u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_FLAGS 1004u
#define ERROR_NO_UNICODE_TRANSLATION 1113u

DWORD GetLastError();
void SetLastError(DWORD error);
