// The layer's one seam to its test side (src/platform/testing). The program never installs the
// table, so every entry is null there and each call site costs one atomic load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "../winmm/Winmm.h"
#include "Types.h"

struct NarrixWaveOut;

namespace NarrixLayer {

struct LayerHooks {
    // waveOutOpen, after the argument checks: opens the device (the configured one through
    // OpenConfiguredDevice, or one of the test's) or returns why it cannot.
    MMRESULT (*open_wave_out)(const WAVEFORMATEX& format, std::unique_ptr<NarrixWaveOut>& device);
    // OutputDebugStringW, after the sink: the message as passed (never null).
    void (*debug_output)(LPCWSTR message);
    // GetModuleFileNameW: replaces the program file's path (UTF-8) when it returns true.
    bool (*program_file)(std::string& path);
    // The layer's clock in milliseconds, when a test drives it (true) instead of real time.
    bool (*clock)(uint64_t& milliseconds);
    // The error the named call must fail with, or 0: failures on demand.
    DWORD (*refusal)(const char* call);
    // MessageBeep.
    void (*beep)(UINT type);
    // A program misused memory or objects the system owns (the clipboard's, for one); the call
    // concerned fails or is undone. Without the hook the fault goes to stderr.
    void (*fault)(const char* what);
};

// The installed table, or null (always, in the program).
const LayerHooks* InstalledHooks();
// Installs the table for the rest of the process; the table must outlive every thread.
void InstallHooks(const LayerHooks* hooks);

// The error a test asked the named call to fail with, or 0 (always 0 in the program). A call
// that fails this way sets the error as its last error and returns its failure value.
DWORD Refusal(const char* call);
// Whether the named call is to fail; if so, its error is now the thread's last error.
bool Refused(const char* call);

// Reports a fault of the program (see LayerHooks::fault).
void Fault(const char* what);

}  // namespace NarrixLayer
