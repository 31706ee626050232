/*
 * Hands the layer one static table of test functions and isolates the registry; while that table
 * stays installed, further calls return at once.
 */
#include "TestSide.h"

namespace NarrixTestSide {

void InstallHooks() {
    static const NarrixLayer::LayerHooks kHooks = {
        .open_wave_out = OpenWaveOut,
        .debug_output = RecordDebugOutput,
        .program_file = ProgramFile,
        .clock = DrivenClockNow,
        .refusal = RefusalOf,
        .beep = RecordBeep,
        .fault = RecordFault,
    };
    if (NarrixLayer::InstalledHooks() == &kHooks) return;
    NarrixLayer::InstallHooks(&kHooks);
    IsolateRegistry();
}

}  // namespace NarrixTestSide
