// The stored sound of a voice (the weights file its model names), which the runtime maps into
// memory, guarded against being cut short underfoot. A file that shrinks while it is mapped
// makes every access past its new end a bus error, which would end the process; a guarded
// mapping's pages that fault so read as zeros instead, and the fault is counted, so that the
// run that met it can fail. Engine-internal.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One mapping of a file into the process.
struct TavixFileMapping {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    std::string device;  // the file's device and inode: its identity
    std::uint64_t inode = 0;
    bool executable = false;  // code: a library's, never a voice's
    std::string path;         // as the system names it (links followed)
};

// The file mappings of the process now; none where the system cannot list them.
std::vector<TavixFileMapping> TavixFileMappings();

// The mappings in `after` that are not in `before` and hold data: of files that the process
// does not run code from.
std::vector<TavixFileMapping> TavixAddedDataMappings(const std::vector<TavixFileMapping>& before,
                                                     const std::vector<TavixFileMapping>& after);

// Guards the mappings; returns the guard's number (0 when nothing could be guarded: no
// mappings, no room, or a system without bus errors for files cut short).
int TavixGuardMappings(const std::vector<TavixFileMapping>& mappings);

// Ends the guard; harmless for 0. Call before the mappings go.
void TavixEndGuard(int guard);

// The faults the guard has turned into zeros so far.
std::uint64_t TavixGuardedFaults(int guard);
