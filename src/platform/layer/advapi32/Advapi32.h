// ADVAPI32 of the layer: the registry, HKEY_CURRENT_USER only. The hive lives in memory and is
// persisted in one text file (NARRIX_REGISTRY, else $XDG_CONFIG_HOME/narrix/registry, else
// ~/.config/narrix/registry), loaded at first use and rewritten after each change: a new file
// is written and synced, then renamed over the old one, so a crash never loses earlier values.
// A change that cannot be saved fails and is undone: ERROR_ACCESS_DENIED where the file is
// read-only, ERROR_REGISTRY_IO_FAILED otherwise (anything but a regular file, which is never
// read nor replaced, among others).
// Key and value names are compared without regard to case and keep the case they were created
// with. The functions return an error code (ERROR_SUCCESS on success) and leave the last error.
#pragma once

#include "../kernel32/Kernel32.h"
#include "../machinery/Types.h"

typedef LONG LSTATUS;
typedef DWORD ACCESS_MASK;
typedef ACCESS_MASK REGSAM;

// The predefined key, sign-extended as on 64-bit Windows. Other predefined keys are not there:
// ERROR_INVALID_HANDLE.
#define HKEY_CURRENT_USER    \
    (reinterpret_cast<HKEY>( \
        static_cast<ULONG_PTR>(static_cast<LONG_PTR>(static_cast<LONG>(0x80000001u)))))

// Access rights. Queries need KEY_QUERY_VALUE and sets KEY_SET_VALUE on the handle, else
// ERROR_ACCESS_DENIED; opening and creating subkeys needs no right on the parent handle.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0x000F003Fu
#define MAXIMUM_ALLOWED 0x02000000u
#define GENERIC_ALL 0x10000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_READ 0x80000000u

// Value types. Any 32-bit type is stored as given, with data of any size: a REG_DWORD of 8
// bytes stays 8 bytes.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u
#define REG_FULL_RESOURCE_DESCRIPTOR 9u
#define REG_RESOURCE_REQUIREMENTS_LIST 10u
#define REG_QWORD 11u
#define REG_QWORD_LITTLE_ENDIAN 11u

// Options of RegCreateKeyExW (volatile keys live in memory only; their subkeys must be volatile
// too, else ERROR_CHILD_MUST_BE_VOLATILE) and RegOpenKeyExW.
#define REG_OPTION_NON_VOLATILE 0x0000u
#define REG_OPTION_VOLATILE 0x0001u
#define REG_OPTION_CREATE_LINK 0x0002u
#define REG_OPTION_BACKUP_RESTORE 0x0004u
#define REG_OPTION_OPEN_LINK 0x0008u

#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Opens a subkey path ("Software\\Narrix"; null or empty: the key itself) with the rights asked
// for. ERROR_FILE_NOT_FOUND when a key on the path is missing, ERROR_BAD_PATHNAME for a path
// that begins with a backslash or has an empty name in it; *result is null on failure.
LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR sub_key, DWORD options, REGSAM desired, PHKEY result);

// Opens the subkey path, creating every missing key on it; the disposition tells which. Key
// names have at most 255 units and the tree at most 512 levels (ERROR_INVALID_PARAMETER).
// REG_OPTION_CREATE_LINK and REG_OPTION_BACKUP_RESTORE are not supported (ERROR_NOT_SUPPORTED);
// the class and the security attributes are ignored. ERROR_REGISTRY_IO_FAILED when the new key
// cannot be saved; nothing is created then.
LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR sub_key, DWORD reserved, LPWSTR class_name, DWORD options,
                        REGSAM desired, const LPSECURITY_ATTRIBUTES security, PHKEY result,
                        LPDWORD disposition);

// The value's type and data. Null or empty name: the key's default value. With null data the
// size is reported; a size too small gives ERROR_MORE_DATA with the size needed. A missing
// value gives ERROR_FILE_NOT_FOUND. Strings come back exactly as stored, terminated or not.
LSTATUS RegQueryValueExW(HKEY key, LPCWSTR value_name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size);

// Stores the value (replacing one of the same name) and saves the hive; when it cannot be
// saved the value is left as it was and the result is ERROR_REGISTRY_IO_FAILED. Value names
// have at most 16,383 units.
LSTATUS RegSetValueExW(HKEY key, LPCWSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);

LSTATUS RegCloseKey(HKEY key);
