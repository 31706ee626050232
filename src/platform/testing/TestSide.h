// What the test side's own sources share.
#pragma once

#include <memory>
#include <string>

#include "../layer/machinery/Hooks.h"
#include "TestHooks.h"

struct NarrixWaveOut;

namespace NarrixTestSide {

// Installs the layer's hook table; every entry point of the test interface calls it first.
void InstallHooks();

// Hook entries (one source file each).
MMRESULT OpenWaveOut(const WAVEFORMATEX& format, std::unique_ptr<NarrixWaveOut>& device);
void RecordDebugOutput(LPCWSTR message);
bool ProgramFile(std::string& path);
bool DrivenClockNow(uint64_t& milliseconds);
DWORD RefusalOf(const char* call);
void RecordBeep(UINT type);
void RecordFault(const char* what);

// Gives the registry a file of the process's own (removed at exit), so that no test reads or
// writes the user's registry unless it names that file itself.
void IsolateRegistry();

// Hold points: a test arms one, the next thread passing it waits there until released.
bool AnyHoldArmed();  // cheap
void PassHoldPoint(const std::string& point);
void ArmHold(const std::string& point);
bool WaitUntilHeld(const std::string& point, NarrixTest::milliseconds timeout);
void ReleaseHold(const std::string& point);

}  // namespace NarrixTestSide
