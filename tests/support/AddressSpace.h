// A limit on the address space of the process, for tests that run out of memory on purpose:
// they do it in a child process under such a limit, never by exhausting the machine.
#pragma once

#include <sys/resource.h>

#include <cstddef>
#include <fstream>
#include <string>

// Why this build cannot run under an address-space limit, or nothing when it can: the
// sanitizers reserve more address space than any such limit leaves.
inline const char* AddressSpaceLimitUnavailable() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "the sanitizer reserves more address space than any limit leaves";
#else
    return nullptr;
#endif
}

// The bytes of address space the process holds now (VmSize), or 0 when unknown.
inline std::size_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// Lets the process hold at most `extra` bytes of address space more than it holds now.
inline bool LimitAddressSpaceToMore(std::size_t extra) {
    const std::size_t in_use = AddressSpaceInUse();
    const rlimit limit{in_use + extra, in_use + extra};
    return in_use != 0 && setrlimit(RLIMIT_AS, &limit) == 0;
}
