// qxl-adv-client PATH\QXL_ADV.dll
// Loads the library and calls each of its forwarded exports with the same arguments as the same
// function of ADVAPI32 called directly, checking that result, outputs and last-error value agree;
// then checks that EventSetInformation answers 50 whatever it is given. Prints one line per
// check; exit status 0 when all pass, 1 when one fails, 2 when the library does not load.
#include "win32.h"
// After windows.h, whose types it uses.
#include <evntprov.h>

#include <cstdio>
#include <string>
#include <type_traits>

#include "QXL_ADV.h"

// Provider handles go back and forth between the two types in CheckEvents and
// CheckEventSetInformation, so a REGHANDLE must fit a QXL_REGHANDLE with no bits lost or turned
// into a sign.
static_assert(sizeof(QXL_REGHANDLE) == sizeof(REGHANDLE) && std::is_unsigned_v<QXL_REGHANDLE>);
// CheckEventSetInformation casts raw numbers up to 0xFFFFFFFF to this type; a signed or narrower
// one would not carry them to the library unchanged.
static_assert(sizeof(QXL_EVENT_INFO_CLASS) == 4 &&
              std::is_unsigned_v<std::underlying_type_t<QXL_EVENT_INFO_CLASS>>);

namespace {

// Set before every call, so that a call which leaves the last-error value alone shows it.
constexpr DWORD kUntouched = 0x5A5A5A5A;
// The same number as ERROR_NOT_SUPPORTED in the Windows headers.
constexpr ULONG kNotSupported = 50;

// Raised by Report alone and read once at the end of wmain, so a failed check does not stop the
// ones after it.
int Failures = 0;

// The detail and the colon before it are printed only when there is a detail.
void Report(bool passed, const std::string& what, const std::string& detail = {}) {
    std::printf("  %s  %s%s%s\n", passed ? "ok  " : "FAIL", what.c_str(),
                detail.empty() ? "" : ": ", detail.c_str());
    if (!passed) ++Failures;
}

std::string Hex(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%llx", value);
    return text;
}

// Gives an empty string both for an empty text (size 1, the terminator alone) and for a failed
// conversion (size 0).
std::string Utf8(const WCHAR* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    // With a length of -1 the size includes the terminator: "ab" gives 3, so the string is made 3
    // long, filled, and then shortened to 2 by pop_back.
    std::string utf8(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.data(), size, nullptr, nullptr);
    utf8.pop_back();
    return utf8;
}

// One call made once to ADVAPI32 directly and once through the library. `call` takes the
// function and returns what it observed (result and outputs) as text; the last-error value
// after the call is added to it.
template <typename Function, typename Call>
void Same(const std::string& what, Function* direct, Function* forwarded, Call call) {
    // The last-error value is read after `call` has returned, so whatever else `call` does
    // following the tested function counts too. Both sides run the same lambda, which keeps the
    // comparison even.
    auto observe = [&](Function* function) {
        SetLastError(kUntouched);
        std::string seen = call(function);
        return seen + ", last error " + Hex(GetLastError());
    };
    // ADVAPI32 goes first and the library second. The callers rely on this order: a lambda that
    // uses `next++` as an index puts or finds ADVAPI32's handle at 0 and the library's at 1.
    const std::string by_advapi32 = observe(direct);
    const std::string by_library = observe(forwarded);
    // Only text is compared, so a lambda must leave out what rightly differs between two calls,
    // such as the value of a new handle.
    Report(by_advapi32 == by_library, what + " (" + by_advapi32 + ")",
           by_advapi32 == by_library ? "" : "through the library: " + by_library);
}

// The exports, each with ADVAPI32's own function type.
struct Exports {
    decltype(&CloseServiceHandle) close_service_handle;
    decltype(&EnumServicesStatusExW) enum_services_status_ex;
    decltype(&EventRegister) event_register;
    // The one field typed by the library's own header, because this export is code of the library
    // and not a forwarder.
    decltype(&QXL_EventSetInformation) event_set_information;
    decltype(&EventUnregister) event_unregister;
    decltype(&EventWriteTransfer) event_write_transfer;
    decltype(&OpenSCManagerW) open_sc_manager;
    decltype(&RegCloseKey) reg_close_key;
    decltype(&RegOpenKeyExA) reg_open_key_ex;
    decltype(&RegQueryValueExA) reg_query_value_ex_a;
    decltype(&RegQueryValueExW) reg_query_value_ex_w;
};

// Looks up all eleven names and checks that each one's ordinal gives the same address and that
// each forwarder resolves to ADVAPI32's own function.
bool LookUp(HMODULE library, Exports& exports) {
    // The program calls ADVAPI32 directly, so the module is already loaded; GetModuleHandleW adds
    // no reference that would have to be released.
    const HMODULE advapi32 = GetModuleHandleW(L"advapi32.dll");
    struct Entry {
        const char* name;
        WORD ordinal;
        bool forwarded;
        // Address of the field in Exports to fill, seen as a plain FARPROC so that one table can
        // serve fields of different function types.
        FARPROC* slot;
    };
    // The ordinals run from 1 to 11 in the alphabetical order of the names. They are compared with
    // the library's export table, so both have to change together.
    const Entry entries[] = {
        {"CloseServiceHandle", 1, true, reinterpret_cast<FARPROC*>(&exports.close_service_handle)},
        {"EnumServicesStatusExW", 2, true,
         reinterpret_cast<FARPROC*>(&exports.enum_services_status_ex)},
        {"EventRegister", 3, true, reinterpret_cast<FARPROC*>(&exports.event_register)},
        {"EventSetInformation", 4, false,
         reinterpret_cast<FARPROC*>(&exports.event_set_information)},
        {"EventUnregister", 5, true, reinterpret_cast<FARPROC*>(&exports.event_unregister)},
        {"EventWriteTransfer", 6, true, reinterpret_cast<FARPROC*>(&exports.event_write_transfer)},
        {"OpenSCManagerW", 7, true, reinterpret_cast<FARPROC*>(&exports.open_sc_manager)},
        {"RegCloseKey", 8, true, reinterpret_cast<FARPROC*>(&exports.reg_close_key)},
        {"RegOpenKeyExA", 9, true, reinterpret_cast<FARPROC*>(&exports.reg_open_key_ex)},
        {"RegQueryValueExA", 10, true, reinterpret_cast<FARPROC*>(&exports.reg_query_value_ex_a)},
        {"RegQueryValueExW", 11, true, reinterpret_cast<FARPROC*>(&exports.reg_query_value_ex_w)},
    };
    bool all = true;
    for (const Entry& entry : entries) {
        const FARPROC by_name = GetProcAddress(library, entry.name);
        // MAKEINTRESOURCEA packs the number into the pointer argument, which makes GetProcAddress
        // search by ordinal instead of by name.
        const FARPROC by_ordinal = GetProcAddress(library, MAKEINTRESOURCEA(entry.ordinal));
        // GetProcAddress follows a forwarder to its final target, also where ADVAPI32 itself
        // forwards the function to another module. Equal addresses therefore prove the right
        // target, while a test for an address inside ADVAPI32 could reject a correct one.
        const FARPROC system = GetProcAddress(advapi32, entry.name);

        bool passed = by_name != nullptr && by_name == by_ordinal;
        if (entry.forwarded) {
            passed = passed && by_name == system;
        } else {
            // The library's own code lies inside its image, not in ADVAPI32.
            MEMORY_BASIC_INFORMATION region = {};
            // For code in a loaded image, AllocationBase is the address the module was loaded at,
            // which is also the value of its HMODULE. If ADVAPI32 has no such export, `system` is
            // null and the first condition still holds, as by_name is known not to be null here.
            passed = passed && by_name != system &&
                     VirtualQuery(reinterpret_cast<void*>(by_name), &region, sizeof(region)) &&
                     region.AllocationBase == reinterpret_cast<void*>(library);
        }
        Report(passed, std::string(entry.name) + " is ordinal " + std::to_string(entry.ordinal) +
                           (entry.forwarded ? ", resolved to ADVAPI32's function"
                                            : ", code of the library"));
        // Only a missing name makes the result false, since it leaves a null slot that cannot be
        // called. A wrong ordinal or target is counted as a failure, but the calls are still
        // tried.
        all = all && by_name != nullptr;
        *entry.slot = by_name;
    }
    return all;
}

// Opens the same key once each way, reads its values both ways, and closes each key with the
// function that belongs to its side.
void CheckRegistry(const Exports& library) {
    const char* existing = "Software\\Microsoft\\Windows NT\\CurrentVersion";
    const char* missing = "Software\\Narrix QXL_ADV test\\No such key";
    HKEY keys[2] = {};
    int next = 0;
    Same("RegOpenKeyExA of an existing key", &RegOpenKeyExA, library.reg_open_key_ex,
         [&](decltype(&RegOpenKeyExA) open) {
             // The key's value differs from one open to the next, so the text says only whether
             // there is one.
             HKEY& key = keys[next++];
             const LSTATUS status = open(HKEY_LOCAL_MACHINE, existing, 0, KEY_READ, &key);
             return "status " + std::to_string(status) + (key ? ", a key" : ", no key");
         });
    Same("RegOpenKeyExA of a missing key", &RegOpenKeyExA, library.reg_open_key_ex,
         [&](decltype(&RegOpenKeyExA) open) {
             // Starts as 1 and not as null, so that the output shows whether a failed open
             // overwrites the key or leaves it alone.
             HKEY key = reinterpret_cast<HKEY>(1);
             const LSTATUS status = open(HKEY_LOCAL_MACHINE, missing, 0, KEY_READ, &key);
             if (status == ERROR_SUCCESS) RegCloseKey(key);
             return "status " + std::to_string(status) + ", key " +
                    Hex(reinterpret_cast<ULONG_PTR>(key));
         });
    // Both keys are needed later: keys[0] for every query, and each of the two for the RegCloseKey
    // comparison.
    if (!keys[0] || !keys[1]) {
        Report(false, "the existing key opened both ways, so its values can be read");
        return;
    }

    // Each query with the data buffer large, too small, and absent.
    struct Query {
        const char* what;
        const char* value;
        // In bytes, for the ANSI and the wide query alike. It is passed as the starting size even
        // when there is no buffer.
        DWORD buffer_size;
        bool with_buffer;
    };
    const Query queries[] = {
        {"a value", "CurrentVersion", 256, true},
        {"a value into a buffer too small", "CurrentVersion", 1, true},
        {"a value's size only", "CurrentVersion", 0, false},
        {"a missing value", "Narrix no such value", 256, true},
    };
    for (const Query& query : queries) {
        Same(std::string("RegQueryValueExA of ") + query.what, &RegQueryValueExA,
             library.reg_query_value_ex_a, [&](decltype(&RegQueryValueExA) read) {
                 // Filled with zeros so that the text read from it ends properly, and is empty
                 // when the call writes nothing.
                 BYTE data[256] = {};
                 // 0xFFFF is no registry type, so a type the call does not write shows up as
                 // 65535.
                 DWORD type = 0xFFFF, size = query.buffer_size;
                 // Both sides read through keys[0], so the function called is the only thing that
                 // differs.
                 const LSTATUS status = read(keys[0], query.value, nullptr, &type,
                                             query.with_buffer ? data : nullptr, &size);
                 return "status " + std::to_string(status) + ", type " + std::to_string(type) +
                        ", size " + std::to_string(size) + ", data \"" +
                        std::string(reinterpret_cast<char*>(data)) + "\"";
             });
        // Widens the name one char at a time, which is right only for ASCII names like those in
        // the table.
        const std::wstring wide_value(query.value,
                                      query.value + std::char_traits<char>::length(query.value));
        Same(std::string("RegQueryValueExW of ") + query.what, &RegQueryValueExW,
             library.reg_query_value_ex_w, [&](decltype(&RegQueryValueExW) read) {
                 // 128 units are 256 bytes, the largest buffer_size in the table; a larger entry
                 // there needs both arrays to grow.
                 WCHAR data[128] = {};
                 DWORD type = 0xFFFF, size = query.buffer_size;
                 const LSTATUS status =
                     read(keys[0], wide_value.c_str(), nullptr, &type,
                          query.with_buffer ? reinterpret_cast<BYTE*>(data) : nullptr, &size);
                 return "status " + std::to_string(status) + ", type " + std::to_string(type) +
                        ", size " + std::to_string(size) + ", data \"" + Utf8(data) + "\"";
             });
    }

    // Starts the count again so that ADVAPI32 closes keys[0] and the library closes keys[1].
    // Closing one key twice would give different results.
    next = 0;
    Same("RegCloseKey of an open key", &RegCloseKey, library.reg_close_key,
         [&](decltype(&RegCloseKey) close) {
             return "status " + std::to_string(close(keys[next++]));
         });
    Same("RegCloseKey of no key", &RegCloseKey, library.reg_close_key,
         [&](decltype(&RegCloseKey) close) { return "status " + std::to_string(close(nullptr)); });
}

void CheckServiceCalls(const Exports& library) {
    SC_HANDLE managers[2] = {};
    int next = 0;
    Same("OpenSCManagerW of the active database", &OpenSCManagerW, library.open_sc_manager,
         [&](decltype(&OpenSCManagerW) open) {
             SC_HANDLE& manager = managers[next++];
             manager = open(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
             return std::string(manager ? "a handle" : "no handle");
         });
    Same("OpenSCManagerW of a database that does not exist", &OpenSCManagerW,
         library.open_sc_manager, [&](decltype(&OpenSCManagerW) open) {
             const SC_HANDLE manager = open(nullptr, L"NarrixNoSuchDatabase", SC_MANAGER_CONNECT);
             if (manager) CloseServiceHandle(manager);
             return std::string(manager ? "a handle" : "no handle");
         });
    // Without both handles the listing calls below would compare nothing but errors.
    if (!managers[0] || !managers[1]) {
        Report(false, "the service manager opened both ways, so its services can be listed");
        return;
    }

    // The size query, then the list itself: the service names (their states may change
    // between two calls, their names do not).
    next = 0;
    // Each side keeps the size it was told and uses it for its own buffer in the second call.
    DWORD needed[2] = {};
    Same("EnumServicesStatusExW without a buffer", &EnumServicesStatusExW,
         library.enum_services_status_ex, [&](decltype(&EnumServicesStatusExW) list) {
             // Bound before `next++` in the call below moves the index on, so the size lands
             // beside the manager it belongs to.
             DWORD& size = needed[next];
             DWORD count = 0xFFFF;
             const BOOL listed =
                 list(managers[next++], SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                      nullptr, 0, &size, &count, nullptr, nullptr);
             return "result " + std::to_string(listed) + ", size " + std::to_string(size) +
                    ", count " + std::to_string(count);
         });
    next = 0;
    Same("EnumServicesStatusExW with a buffer", &EnumServicesStatusExW,
         library.enum_services_status_ex, [&](decltype(&EnumServicesStatusExW) list) {
             // The extra 4096 bytes leave room for services added since the size query. The index
             // is read here, before `next++` below.
             std::string buffer(needed[next] + 4096, '\0');
             DWORD size = 0, count = 0, resume = 0;
             auto* services = reinterpret_cast<ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
             const BOOL listed =
                 list(managers[next++], SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_STATE_ALL,
                      reinterpret_cast<BYTE*>(buffer.data()), static_cast<DWORD>(buffer.size()),
                      &size, &count, &resume, nullptr);
             std::string names;
             // The entries are read only after a successful call. Their name pointers lead into
             // `buffer`, so the names are copied out while it still exists.
             for (DWORD i = 0; listed && i < count; ++i) {
                 if (i) names += ' ';
                 names += Utf8(services[i].lpServiceName);
             }
             return "result " + std::to_string(listed) + ", " + std::to_string(count) +
                    " services: " + names;
         });
    Same("EnumServicesStatusExW of an unknown information level", &EnumServicesStatusExW,
         library.enum_services_status_ex, [&](decltype(&EnumServicesStatusExW) list) {
             DWORD size = 0, count = 0;
             // 42 is not a defined information level; SC_ENUM_PROCESS_INFO is the only one the
             // Windows headers name.
             const BOOL listed =
                 list(managers[0], static_cast<SC_ENUM_TYPE>(42), SERVICE_WIN32, SERVICE_STATE_ALL,
                      nullptr, 0, &size, &count, nullptr, nullptr);
             return "result " + std::to_string(listed);
         });

    next = 0;
    Same("CloseServiceHandle of an open manager", &CloseServiceHandle, library.close_service_handle,
         [&](decltype(&CloseServiceHandle) close) {
             return "result " + std::to_string(close(managers[next++]));
         });
    Same("CloseServiceHandle of no handle", &CloseServiceHandle, library.close_service_handle,
         [&](decltype(&CloseServiceHandle) close) {
             return "result " + std::to_string(close(nullptr));
         });
}

// Kept apart from CheckServiceCalls so that `held` is closed even when that function returns
// early.
void CheckServiceManager(const Exports& library) {
    // Opening the service manager while the process holds no handle to it sets the last-error
    // value on success, and opening it again does not: one handle stays open during the
    // calls that are compared, so both find the same state.
    const SC_HANDLE held = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    CheckServiceCalls(library);
    if (held) CloseServiceHandle(held);
}

// {5f1a3c2e-8b47-4d0e-9c61-0a7e52d94b18}: a provider of this test only.
constexpr GUID kProvider = {
    0x5f1a3c2e, 0x8b47, 0x4d0e, {0x9c, 0x61, 0x0a, 0x7e, 0x52, 0xd9, 0x4b, 0x18}};

// Registers the same provider twice, once each way, and then writes to and unregisters each
// registration by the side that made it.
void CheckEvents(const Exports& library) {
    REGHANDLE handles[2] = {};
    int next = 0;
    Same("EventRegister of a provider", &EventRegister, library.event_register,
         [&](decltype(&EventRegister) enroll) {
             REGHANDLE& handle = handles[next++];
             const ULONG status = enroll(&kProvider, nullptr, nullptr, &handle);
             return "status " + std::to_string(status) + (handle ? ", a handle" : ", no handle");
         });
    Same("EventRegister without a handle to fill", &EventRegister, library.event_register,
         [&](decltype(&EventRegister) enroll) {
             return "status " + std::to_string(enroll(&kProvider, nullptr, nullptr, nullptr));
         });

    // Through the library, the provider is told to set information first: the registration
    // goes on as before.
    SetLastError(kUntouched);
    // Only the library's registration gets this call. The write and unregister comparisons below
    // then show that handles[1] still behaves like handles[0], which never had it.
    const ULONG set =
        library.event_set_information(handles[1], QXL_EventProviderSetTraits, nullptr, 0);
    Report(set == kNotSupported && GetLastError() == kUntouched,
           "EventSetInformation on the registered provider answers 50 and leaves it registered");

    const EVENT_DESCRIPTOR descriptor = {1, 0, 0, 4, 0, 0, 0};
    // An array, so sizeof gives 7: six letters and the terminator.
    static const char payload[] = "Narrix";
    next = 0;
    Same("EventWriteTransfer of an event with data", &EventWriteTransfer,
         library.event_write_transfer, [&](decltype(&EventWriteTransfer) write) {
             EVENT_DATA_DESCRIPTOR data = {};
             // The descriptor stores the address of the payload and not a copy, so the payload
             // must last until the write returns.
             EventDataDescCreate(&data, payload, sizeof(payload));
             return "status " +
                    std::to_string(write(handles[next++], &descriptor, nullptr, nullptr, 1, &data));
         });
    next = 0;
    Same("EventUnregister of the provider", &EventUnregister, library.event_unregister,
         [&](decltype(&EventUnregister) leave) {
             return "status " + std::to_string(leave(handles[next++]));
         });
}

// Tries every combination of 4 handles, 7 classes, 2 pointers and 3 lengths, 168 calls in all, and
// reports them as a single check.
void CheckEventSetInformation(const Exports& library) {
    REGHANDLE registered = 0;
    // If this fails, `registered` stays 0: the handle 0 is then tried twice and there is nothing
    // to unregister at the end.
    EventRegister(&kProvider, nullptr, nullptr, &registered);
    const QXL_REGHANDLE handles[] = {0, 1, registered, ~0ULL};
    const ULONG classes[] = {QXL_EventProviderBinaryTrackInfo,
                             QXL_EventProviderSetTraits,
                             QXL_EventProviderUseDescriptorType,
                             QXL_MaxEventInfo,
                             4,
                             0x7FFFFFFF,
                             0xFFFFFFFF};
    BYTE information[64] = {1, 2, 3};
    void* const pointers[] = {nullptr, information};
    // The last length claims far more than the 64 bytes behind the pointer; the answer must be 50
    // all the same.
    const ULONG lengths[] = {0, sizeof(information), 0xFFFFFFFF};
    int calls = 0;
    std::string wrong;
    for (const QXL_REGHANDLE handle : handles) {
        for (const ULONG information_class : classes) {
            for (void* const pointer : pointers) {
                for (const ULONG length : lengths) {
                    SetLastError(kUntouched);
                    const ULONG result = library.event_set_information(
                        handle, static_cast<QXL_EVENT_INFO_CLASS>(information_class), pointer,
                        length);
                    const DWORD last_error = GetLastError();
                    ++calls;
                    // Keeps only the first combination that goes wrong; the loops still run to the
                    // end, so the number of calls in the report stays the same.
                    if ((result != kNotSupported || last_error != kUntouched) && wrong.empty()) {
                        wrong = "handle " + Hex(handle) + ", class " + Hex(information_class) +
                                ", pointer " + Hex(reinterpret_cast<ULONG_PTR>(pointer)) +
                                ", length " + Hex(length) + " gave " + std::to_string(result) +
                                ", last error " + Hex(last_error);
                    }
                }
            }
        }
    }
    Report(wrong.empty(),
           "EventSetInformation answers 50 and keeps the last error in all " +
               std::to_string(calls) + " calls (any handle, class, pointer, length)",
           wrong);
    if (registered) EventUnregister(registered);
}

}  // namespace

int wmain(int argc, WCHAR** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qxl-adv-client PATH\\QXL_ADV.dll\n");
        // Wrong usage shares status 2 with a library that does not load, which keeps 1 for failed
        // checks.
        return 2;
    }
    const HMODULE library = LoadLibraryW(argv[1]);
    if (!library) {
        std::fprintf(stderr, "qxl-adv-client: %s does not load (error %lu)\n",
                     Utf8(argv[1]).c_str(), GetLastError());
        return 2;
    }
    Exports exports = {};
    // With a name missing, its slot is null, so none of the calls are made. LookUp has already
    // reported the failure, and the exit status will be 1.
    if (LookUp(library, exports)) {
        CheckRegistry(exports);
        CheckServiceManager(exports);
        CheckEvents(exports);
        CheckEventSetInformation(exports);
    }
    // Has to come last, because the address of the library's own function in `exports` is no
    // longer valid once the library is unloaded.
    Report(FreeLibrary(library), "the library unloads");
    return Failures == 0 ? 0 : 1;
}
