// The device registry: a tree of keys with case-insensitive names (their case is kept)
// and typed values, shared by every process of the device.
//
// It lives in the device root as the text file ".platform/registry.txt", meant to be read
// and diffed by people:
//
//   ; comment lines begin with ';' or '#'; blank lines are ignored
//   [HKEY_LOCAL_MACHINE\Software\Microsoft\Today\Items\OMBRIX Halvane]
//   "DLL"=sz:"\\Windows\\OmbrixHalvane.dll"
//   "Enabled"=dword:00000001
//   @=sz:"the key's default value"
//   "Path"=expand_sz:"%windows%\\x"
//   "Names"=multi_sz:"one","two"
//   "Blob"=hex:00,ff,10
//   "Odd"=hex(1):61,00,62
//
// - A section names a key by its root and path, and creates the keys on that path. Keys
//   with values, and keys with neither values nor subkeys, get a section of their own.
//   Sections come in case-insensitive order, parents before children.
// - Values keep the order they were created in. `@` is the default (empty) name.
// - Quoted texts are UTF-8 with the escapes \\ \" \n \r \t and \uXXXX (any UTF-16 unit,
//   used for other control characters and unpaired surrogates).
// - sz, expand_sz and multi_sz are written only when the stored bytes are exactly such
//   text with its terminators; dword only for 4 bytes. Anything else is written as
//   hex(TYPE):bytes with TYPE in hexadecimal, so every stored value survives unchanged.
// A line that cannot be read is reported on stderr (file and line) and skipped; a bad
// section header skips the values up to the next good one. Before such a file is next
// written, the original is kept beside it as "registry.broken.txt".
#pragma once

#include <platform/kernel.h>

typedef struct HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))

// Value types.
#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u

// Access rights of an open key. A handle has only the rights it was opened with: reading
// needs KEY_QUERY_VALUE (in KEY_READ), changing values KEY_SET_VALUE and creating or
// deleting subkeys KEY_CREATE_SUB_KEY (both in KEY_WRITE); others get ERROR_ACCESS_DENIED.
// The predefined roots have every right.
#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_OPTION_NON_VOLATILE 0u
#define REG_CREATED_NEW_KEY 1u
#define REG_OPENED_EXISTING_KEY 2u

// Every function answers ERROR_SUCCESS or an error code; GetLastError is not involved.
// A handle whose key was deleted answers ERROR_KEY_DELETED.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subkey, DWORD reserved, LPWSTR class_name, DWORD options, REGSAM access,
                     LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LONG RegOpenKeyExW(HKEY key, LPCWSTR subkey, DWORD options, REGSAM access, PHKEY result);
LONG RegCloseKey(HKEY key);
// With a null `data`, *size receives the value's size. A buffer that is too small gives
// ERROR_MORE_DATA with the needed size in *size; the type is reported in both cases.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
// The bytes are stored as given, whatever the type.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegDeleteValueW(HKEY key, LPCWSTR name);
// Deletes the key with all its subkeys. A root key cannot be deleted.
LONG RegDeleteKeyW(HKEY key, LPCWSTR subkey);
// Subkeys in case-insensitive name order; name sizes count characters, the terminator
// included on the way in and excluded on the way out.
LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD reserved, LPWSTR class_name,
                   LPDWORD class_size, LPFILETIME last_write);
// Values in the order they were created.
LONG RegEnumValueW(HKEY key, DWORD index, LPWSTR name, LPDWORD name_size, LPDWORD reserved, LPDWORD type, LPBYTE data,
                   LPDWORD data_size);
LONG RegQueryInfoKeyW(HKEY key, LPWSTR class_name, LPDWORD class_size, LPDWORD reserved, LPDWORD subkeys,
                      LPDWORD max_subkey_length, LPDWORD max_class_length, LPDWORD values,
                      LPDWORD max_value_name_length, LPDWORD max_value_size, LPDWORD security_size,
                      LPFILETIME last_write);

#define RegCreateKeyEx RegCreateKeyExW
#define RegOpenKeyEx RegOpenKeyExW
#define RegQueryValueEx RegQueryValueExW
#define RegSetValueEx RegSetValueExW
#define RegDeleteValue RegDeleteValueW
#define RegDeleteKey RegDeleteKeyW
#define RegEnumKeyEx RegEnumKeyExW
#define RegEnumValue RegEnumValueW
#define RegQueryInfoKey RegQueryInfoKeyW
